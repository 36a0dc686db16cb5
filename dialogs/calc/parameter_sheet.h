/*
** The parameter field sheet: the property sheet that makes, edits or
** copies one parameter field (pages Name, Value, Presentation, and
** Validation or the value list), the working state its pages share, and
** the commit that turns that state into the field.
**
** The pages never write the field, except the Presentation and
** Validation pages' Edit buttons and the Validation page's Delete, which
** need the field to exist and act at once. Cancel takes those back: an
** edited field gets what it had when the sheet opened, a field the sheet
** made is deleted.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/field_record.h"

class QWidget;

namespace kes {

class CKesDoc;

// Data types the sheet offers, in the order of its type list.
enum ParameterType : int {
  kParamTypeCharacter = 0,
  kParamTypeNumeric = 1,
  kParamTypeDate = 2,
  kParamTypeDateTime = 3,
  kParamTypeLogical = 4,
};

// What an edited field held when its sheet opened: Cancel puts it back.
struct ParameterFieldSnapshot {
  std::string name, expressionText, validationText, defaultText;
  std::vector<uint8_t> validationCode, defaultCode;
  int32_t width = 0;
  uint8_t lengthLow = 0, decimals = 0;
  uint32_t format = 0, format2 = 0;
};

struct ParameterSheetState {
  FieldRecord* edited = nullptr;      // replaced by the committed field
  FieldRecord* copySource = nullptr;  // Copy
  std::string name, caption;
  int type = kParamTypeCharacter;
  std::string defaultText, timeText;
  int logical = 0;  // 0 True, 1 False
  int promptAtRuntime = 1, replaceDefault = 0;
  int listFlag = 0, listKind = 0;  // list kind 0 Static, 1 Dynamic
  std::string instructions, errorMessage, validation, displayFormat;
  std::string table, valueField, widthText;
  std::vector<ValueListItem> list;
  // A copy takes its source's validation unless the sheet changes it.
  bool copyValidation = false;

  // What Cancel undoes: a field made by an early commit, or the edited
  // field's opening state once an early commit changed it.
  FieldRecord* created = nullptr;
  bool editedTouched = false;
  bool wasModified = false;
  ParameterFieldSnapshot snapshot;

  // The sheet's OK rule: a name, and a list with items when one is on.
  bool okAllowed() const { return !name.empty() && (!listFlag || !list.empty()); }
};

// The mark of the value list's default item and of its dynamic item.
inline bool isDefaultItem(const ValueListItem& item) { return item.kind != 0; }
inline bool isDynamicItem(const ValueListItem& item) { return item.extended != 0; }

// The default value text shown for a parameter: its saved default when
// present, else its expression text; a character default without its
// quotes. "" without a field.
std::string parameterDefaultText(const FieldRecord* field);

// Fills a fresh state from a field (edit, or with copy true a copy).
void LoadParameterSheetState(CKesDoc& doc, ParameterSheetState& state, FieldRecord* field, bool copy);

// The name, type and default value: compiled and committed; the field is
// made on the first call for a new or copied parameter. False after a
// message (nothing changed).
bool commitParameterDefinition(CKesDoc& doc, QWidget* owner, ParameterSheetState& state);
// The whole commit of the sheet's OK.
bool commitParameterSheet(CKesDoc& doc, QWidget* owner, ParameterSheetState& state);
// Edits the validation expression in the expression editor; it must be
// logical. False when the definition or the expression did not compile.
bool editParameterValidation(CKesDoc& doc, QWidget* owner, ParameterSheetState& state);
// What Cancel does: deletes a field the sheet made, or gives the edited
// field back what it held at the opening.
void UndoParameterSheet(CKesDoc& doc, ParameterSheetState& state);

// Deletes a parameter field after the checks and questions (criteria,
// dependants, record scope). 1 when deleted, 0 when declined or refused.
int DeleteParameterField(CKesDoc& doc, QWidget* owner, FieldRecord* field);

// Runs the sheet on a parameter field (none: a new one; copy: a new one
// taking the field's settings). 1 after OK, the committed field then in
// the document's m_pEditField; else 0.
int RunParameterSheet(CKesDoc& doc, FieldRecord* field, bool copy);

// The type letter of the value fields a parameter type may use: C, N, D,
// T or L.
char parameterTypeLetter(int type);
// Select Value Field over the table of doc.valueListTablePath: 0 with the
// chosen field's name and Length text, -1 after Cancel or when the table
// cannot be opened.
int RunSelectValueFieldDialog(CKesDoc& doc, char typeLetter, std::string& name, std::string& length);

}  // namespace kes
