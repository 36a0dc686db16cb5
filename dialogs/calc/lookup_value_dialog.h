/*
** The lookup value dialog (template 10136, shared with the "Insert
** Database Field" picker): lists every record of a parameter's lookup
** table, the value column first, and hands the chosen
** row's value back through the document's lookup result text.
*/
#pragma once

#include <string>

#include "dialogs/fields/link_key_fields.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class LookupValueDialog : public Dialog {
 public:
  static constexpr int kIdInsert = InsertFieldControls::kIdInsert;
  static constexpr int kIdHelp = InsertFieldControls::kIdHelp;
  static constexpr int kIdList = InsertFieldControls::kIdList;
  static constexpr int kIdPromptLine = InsertFieldControls::kIdPromptLine;
  static constexpr int kIdTableLine = InsertFieldControls::kIdTableLine;
  static constexpr size_t kResultMax = 99;

  explicit LookupValueDialog(CKesDoc& doc);

  // Set by the caller before the dialog runs.
  char m_expectedType = 'C';  // C, N, D, T, L or Z; kept, shows nothing
  std::string m_tablePath;
  std::string m_valueField;
  std::string m_descriptionField;  // kept, not shown

  int selectedRow() const { return m_selectedRow; }
  int rowCountRead() const { return m_rowCount; }
  // The Up and Down keys of the list: the selection moves one row and
  // stays inside the list.
  void onListKey(int key);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void onOK() override;

 private:
  void placeControls();

  CKesDoc& m_doc;
  int m_selectedRow = -1;
  int m_rowCount = 0;
};

// Runs the dialog over a table and its value field. 0 after Insert (the
// value is in the document's lookup result text), -1 after Cancel or when
// the table or the field cannot be used.
int RunLookupValueDialog(CKesDoc& doc, char expectedType, const std::string& tablePath,
                         const std::string& valueField, const std::string& descriptionField);

}  // namespace kes
