/*
** The tools with which the key expression of a linked table is written:
** the table's field list (a combo or list box of the expression editor),
** the "Insert Database Field" picker (template 10136, which the lookup
** value dialog shares), and the editing of a link's key expression with
** the key index made anew from it. They read the table named by the
** document's keyTablePath through the plain table reader; memo fields
** are never listed.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/files/plain_table.h"
#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

class CKesDoc;

// Template 10136 and its controls, shared with the lookup value dialog.
struct InsertFieldControls {
  static constexpr int kIdInsert = 1;
  static constexpr int kIdHelp = 300;
  static constexpr int kIdList = 1241;
  static constexpr int kIdPromptLine = 1309;  // hidden here
  static constexpr int kIdTableLine = 1310;   // hidden here
};
extern const DialogTemplate kInsertDatabaseFieldTemplate;

// The row the Up or Down key moves a list's selection to, kept inside
// the list (no row selected: the first); -1 for another key or an empty
// list. The two dialogs of template 10136 share it.
int ListKeyTargetRow(int key, int selected, int rowCount);

// A field as the two lists show it: the field list's line, and the
// picker's name, type word and length.
struct DbfFieldEntry {
  std::string listText;
  std::string name;
  std::string typeWord;
  std::string length;
};
// One entry per field in table order, memo fields left out.
std::vector<DbfFieldEntry> DbfFieldEntries(const std::vector<XbaseDescriptor>& fields);

// Fills a combo box (combo true) or a list box with the fields of the
// document's keyTablePath, none selected. A table that cannot be opened
// leaves the control empty with "Cannot open database file".
void FillDbfFieldList(CKesDoc& doc, Dialog& dlg, int id, bool combo);

// Places a picker of template 10136 in the screen's lower right corner
// and lists the fields of a table, of one type letter or (0) all, with
// their name, type word and length. False, after "Cannot open database
// file" and with the dialog ended with -1, when the table cannot be read.
bool FillDbfFieldPicker(CKesDoc& doc, Dialog& dlg, const std::string& path, char typeLetter);

// The picker over the fields of keyTablePath: 0 after Insert (the field
// in the document's pickedFieldName), -1 after Cancel or when the table
// cannot be opened.
int InsertDatabaseFieldDialog(CKesDoc& doc, QWidget* parent);

class InsertDatabaseFieldDlg final : public Dialog {
 public:
  using C = InsertFieldControls;
  static constexpr uint32_t kHelpTopic = 1165;
  static constexpr size_t kNameMax = 100;

  explicit InsertDatabaseFieldDlg(CKesDoc& doc);
  int selectedRow() const { return m_selectedRow; }
  // The lower right corner of a screen for a window of that size.
  static QPoint CornerOf(QSize screen, QSize window);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onHelpInfo(int focusId) override;
  void onOK() override;
  void onCancel() override;
  // Up and Down inside the list.
  void onListKey(int key);

 private:
  CKesDoc& m_doc;
  int m_selectedRow = -1;
  int m_rowCount = 0;
};

// The link of a relation whose key expression is edited.
struct LinkKeyRelation {
  std::string tablePath;
  std::string indexPath;
  int slot = -1;  // the linked slot; -1 none
};
// The key expression of a link edited in the expression editor (kind 4)
// and its key index made anew, empty, from the upper-cased text: true
// when it was. "Cannot open database file" and "Cannot create database
// index file" are shown owned by the window.
bool EditLinkKeyExpression(QWidget* owner, CKesDoc& doc, const LinkKeyRelation& relation);

}  // namespace kes
