/*
** Select Field (10099): the report's fields that a filter accepts in a
** four-column list, narrowed by typing the beginning of a name in "Go To
** Field:", under a caller's caption, OK text and help topic. It answers
** the chosen field's position, -1 on Cancel or with nothing selected.
**
** The Insert Field picker ("DQSelFld") offers character-like fields in a
** list box grouped by table, sorted by the radio buttons; the chosen
** field is left in the document's picked-field slot.
*/
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kes {

class CKesDoc;
class Dialog;
struct FieldRecord;

// Puts a picker into the bottom-right corner of the frame, clear of a
// scroll bar's width and height (7 and 23 pixels more), its size grown by
// grow pixels each way.
void PlacePickerBottomRight(Dialog& dlg, QWidget* frame, int grow);

// A filter may carry what it tests against (the field being compared).
using SelectFieldFilter = std::function<bool(const FieldRecord& field)>;
// Every field but a duplicate.
bool defaultFieldFilter(const FieldRecord& field);
// Every field not excluded from the pickers (option bit 0x100).
bool fieldFilterDefault(const FieldRecord& field);
// The parameter fields that are not duplicates.
bool parameterFieldFilter(const FieldRecord& field);
// The Insert Field picker's fields: no duplicate, none excluded, none
// numeric, logical, date or date-time.
bool isQuickPickField(const FieldRecord& field);

class SelectFieldDialog {
 public:
  explicit SelectFieldDialog(CKesDoc& doc) : m_doc(doc) {}
  // What a caller sets before DoModal.
  int m_initialField = -1;
  SelectFieldFilter m_filter;      // none: every field
  int m_captionId = 0;             // 0: "Select Group Field"
  std::string m_caption;           // a caption of the caller's own (before the id)
  int m_helpTopic = 1019;
  std::string m_okText;            // empty: "&OK"
  std::string m_goToText;          // typed before it opened: the Go To Field box starts with it
  // The chosen field's position, -1 when cancelled or none selected.
  int DoModal(QWidget* owner = nullptr);

 private:
  CKesDoc& m_doc;
};

struct SelectFieldRequest {
  std::string title;
  std::string okText = "OK";
  int helpContext = 0;
  SelectFieldFilter filter = defaultFieldFilter;
  int initialField = -1;  // the field selected when the list opens
};

int RunSelectFieldDialog(CKesDoc& doc, const SelectFieldRequest& request, QWidget* owner = nullptr);

// The Insert Field picker: true when a field was chosen (its position in
// the document's pickedField).
bool RunQuickFieldDialog(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
