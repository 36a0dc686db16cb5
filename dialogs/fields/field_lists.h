/*
** The report's fields in a dialog's list box: grouped under table
** headings ("ALIAS...") that open and close, or by kind under the
** headings "Fields...", "Calculations...", "Totals..." and
** "Parameters...", or in one flat list. A field line reads "S U NAME":
** S is "?" for an expression not compiled yet, U "*" for a field the
** selection criteria or the layout use; its item data is the field's
** position (-1 on headings). A field line has a blank as its second
** character and a heading never does.
**
** A list given the field-list behaviour (SubclassFieldList) answers a
** typed letter by jumping to the next unused field line starting with it,
** Space by a selection change, and the right button by opening the field
** in the data dictionary's viewer; the arrow keys move without opening or
** closing a heading.
**
** The position arrays below the list views build on (collect, filter by
** a typed beginning, sort by a column) live here too.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/fields/select_field.h"

namespace kes {

class CKesComposite;
enum class LayoutCursor;

// ---- marks and tests ------------------------------------------------------------

// 0 character, 1 date, 2 date-time, 3 logical, 4 memo, 5 numeric, 6 time.
int FieldTypeOrder(const FieldRecord& field);
// 2 a data field, 0 a calculation, 1 a parameter, 3 a total.
int FieldClass(const FieldRecord& field);
// Sets option bit 0x800 on every field the selection criteria name.
void MarkFieldsInCriteria(CKesComposite& composite);
// Which positions are in use: named by the criteria (bit 0x800, as last
// marked) or placed on the layout, the field itself or a copy of it.
std::vector<bool> FieldsInUse(const CKesComposite& composite);
// A named field, no duplicate, of the table slot (slot 0 also takes the
// fields of no table), that the filter (none: every field) accepts.
bool FieldMatchesFilter(const FieldRecord* field, int slot, const SelectFieldFilter& filter);

// A table of the report at slot (either edition's).
bool FieldListTableExists(const CKesComposite& composite, int slot);

// ---- position arrays --------------------------------------------------------------

// The positions of the fields the filter accepts, table by table (0-99),
// in field-list order within a table; marks the criteria first.
int CollectFields(CKesComposite& composite, std::vector<int>& out, const SelectFieldFilter& filter);
// The positions whose field name begins with prefix (case-blind; all for
// an empty prefix).
int FilterFieldIndexes(const CKesComposite& composite, const std::vector<int>& in, std::vector<int>& out,
                       std::string_view prefix);
// Where the first field whose name begins with text stands, -1 for none
// or an empty text.
int FindFieldByPrefix(const CKesComposite& composite, const std::vector<int>& in, std::string_view text);
// Where the field named text stands (case-blind), -1 for none or an
// empty text.
int FindFieldByName(const CKesComposite& composite, const std::vector<int>& in, std::string_view text);
// Sorts positions by key, even ascending and odd descending: 0/1 name,
// 2/3 table alias, 4/5 type, 6/7 class, 8/9 parameter order. Equal keys
// keep their order.
void SortFieldIndexes(const CKesComposite& composite, std::vector<int>& positions, int key);

// ---- list boxes ---------------------------------------------------------------------

// A field line: status character, blank, then by [Preferences] FieldLists
// (0 the name, 1 the description when there is one, 2 name ": "
// description) where the name is "U NAME" unless usage is -1, then
// " (table)" when a table text is given.
std::string FormatFieldListEntry(int mode, std::string_view name, int usage, std::string_view description,
                                 char status, std::string_view tableText);

// Fills list or combo id of dlg by the document's arrangement
// (m_fieldListSortMode: 0 by table, 1 flat and sorted, 2 by kind); the
// preselected field's line is selected (-1 and -2 select nothing; -2
// also leaves the status bar alone). Answers the field lines added.
int FillFieldList(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter);
// One group: 0 by table, 1 data fields, 2 calculations, 3 totals, 4
// parameters. Answers the preselected field's line, or -1.
int FillFieldListGroup(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter,
                       int group, bool sorted, int* added = nullptr);
// The parameter fields' plain names in field-list order; answers their count.
int FillFieldNameList(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter);

// The field of a line (the current one for -1); null for a heading or none.
FieldRecord* GetFieldListSelection(CKesDoc& doc, const Dialog& dlg, int id, int line = -1);
// Opens a field in the data dictionary's viewer: a field of a table on
// the layout that is no calculation, or a calculation over one table;
// never a total, nothing for none.
void OpenFieldInViewer(CKesDoc& doc, FieldRecord* field);
// True with nothing selected or a heading selected.
bool FieldListSelIsHeading(const Dialog& dlg, int id);
// The host's answer to the list's selection change: a table heading
// chosen by mouse or Space opens or closes (true); otherwise the chosen
// field's prompt goes to the status bar (false).
bool OnFieldListSelect(CKesDoc& doc, Dialog& dlg, int id, const SelectFieldFilter& filter);

// Gives list id of dlg the field-list behaviour; UnsubclassFieldList takes
// it back (dialogs call it as they close).
void SubclassFieldList(CKesDoc& doc, Dialog& dlg, int id);
void UnsubclassFieldList(Dialog& dlg, int id);

// A list of id kFieldDragFirstId or above also drags its field: the left
// button pressed on a line starts the drag; while it moves the cursor is
// "dragfld" over the layout view and "nodrop" over the dialog or
// elsewhere, and the layout cursor follows the pointer; a release over
// the layout view sends the dialog message 1053 with the point in the
// view's client coordinates, any other release puts the layout cursor
// back (hints 101 and 108) when it moved.
inline constexpr int kFieldDragFirstId = 400;
// The cursor the running drag shows (none before the pointer moved or
// with no drag).
std::optional<LayoutCursor> FieldDragCursor();
bool FieldDragRunning();

}  // namespace kes
