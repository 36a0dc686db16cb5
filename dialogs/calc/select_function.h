/*
** Select Function (template 10107): the built-in functions and the
** report's user functions in a list sortable by name, type and class,
** with a description of each. It answers the chosen function: a
** built-in's slot with bit 31 set, or a user function's record. The
** "Paste function arguments" box is kept by the document.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class SelectFunctionDialog : public Dialog {
 public:
  static constexpr int kIdList = 1253;
  static constexpr int kIdPasteArguments = 1184;
  static constexpr int kNoFunction = -1;
  static constexpr intptr_t kBuiltinBit = intptr_t(int32_t(0x80000000));

  SelectFunctionDialog(CKesDoc& doc, int editKind);

  // The chosen function reference, -1 for none.
  intptr_t chosen() const { return m_chosen; }
  int sortState() const { return m_sortState; }
  const std::vector<intptr_t>& entries() const { return m_entries; }

  bool onInitDialog(intptr_t param) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onHelpInfo(int focusId) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;
  void onCancel() override;
  void onDestroy() override;

  // The texts of an entry's columns (name, description, type, class) and
  // its sort key for a column.
  std::string columnText(intptr_t entry, int column) const;
  std::string sortKey(intptr_t entry, int column) const;

 private:
  void CollectEntries();
  void SortEntries();
  void ShowRows();
  void ReselectChosen();
  void OnColumnClick(int column);

  CKesDoc& m_doc;
  int m_editKind;
  std::vector<intptr_t> m_entries;
  int m_sortState = 0;
  int m_selectedRow = -1;
  intptr_t m_chosen = -1;
};

}  // namespace kes
