// The key-expression tools of linked tables (see link_key_fields.h).
#include "dialogs/fields/link_key_fields.h"

#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "data/files/ndx_writer.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

using C = InsertFieldControls;

// The prompt and table lines stay in the template because the lookup value dialog shares it. This
// picker leaves them hidden.
constexpr ControlDecl kInsertFieldControls[] = {
    {C::kIdList, ControlKind::ListView, ""},
    {C::kIdPromptLine, ControlKind::Static, "Select a lookup value from the list", kCtlHidden},
    {C::kIdTableLine, ControlKind::Static, "", kCtlHidden},
    {C::kIdInsert, ControlKind::DefPushButton, "Insert"},
    {kIdCancel, ControlKind::PushButton, "&Cancel", kCtlSameRow},
    {C::kIdHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};

constexpr char kCannotOpen[] = "Cannot open database file";
constexpr char kCannotCreate[] = "Cannot create database index file";

// How each type letter is listed; memo fields are not.
struct FieldForm {
  char letter;
  const char* word;
  enum Length { Width, WidthDecimals, None } length;
};
// The last member picks the length text: Width prints one number, WidthDecimals prints width and
// decimals as "7.2", None prints nothing. A letter missing from this table falls back to
// kUnknownForm.
constexpr FieldForm kFieldForms[] = {
    {'B', "Double", FieldForm::Width},   {'C', "Char", FieldForm::Width},
    {'D', "Date", FieldForm::Width},     {'L', "Logical", FieldForm::None},
    {'N', "Numeric", FieldForm::WidthDecimals}, {'T', "Datetime", FieldForm::Width},
    {'Y', "Currency", FieldForm::WidthDecimals},
};
constexpr FieldForm kUnknownForm{0, "Unknown", FieldForm::Width};

}  // namespace

const DialogTemplate kInsertDatabaseFieldTemplate{"", 10136, "Insert Database Field", kInsertFieldControls};
static const DialogTemplateRegistration kInsertFieldRegistration(kInsertDatabaseFieldTemplate);

// Builds both the one-line text of the field list and the separate column texts of the picker. A
// numeric field PRICE of length 10 with 2 decimals gives "PRICE (Numeric/ 7.2)"; a logical field
// PAID gives "PAID (Logical)".
std::vector<DbfFieldEntry> DbfFieldEntries(const std::vector<XbaseDescriptor>& fields) {
  std::vector<DbfFieldEntry> out;
  for (const XbaseDescriptor& f : fields) {
    // Skipping memo fields means an entry's index can be lower than the field's index in the
    // table, so an entry must be matched to its field by name.
    if (f.type == 'M') continue;
    const FieldForm* form = &kUnknownForm;
    for (const FieldForm& k : kFieldForms)
      if (k.letter == f.type) form = &k;
    // A number's width less its decimals and point; currency as stored.
    int width = int(f.length);
    // Length 10 with 2 decimals leaves 10 - 3 = 7 digits before the point. Without decimals there
    // is no point to take off, and the full length stands.
    if (f.type == 'N' && f.decimals) width -= f.decimals + 1;
    char length[32] = "";
    if (form->length == FieldForm::Width) std::snprintf(length, sizeof length, "%d", width);
    else if (form->length == FieldForm::WidthDecimals) std::snprintf(length, sizeof length, "%d.%d", width, f.decimals);
    DbfFieldEntry e;
    e.name = f.name;
    e.typeWord = form->word;
    e.length = length;
    e.listText = f.name + " (" + form->word + (form->length == FieldForm::None ? "" : std::string("/ ") + length) + ")";
    out.push_back(std::move(e));
  }
  return out;
}

void FillDbfFieldList(CKesDoc& doc, Dialog& dlg, int id, bool combo) {
  (void)combo;  // combo and list boxes fill alike here
  // Cleared before the table is opened, so a failed open cannot leave the fields of an earlier
  // table on show.
  dlg.resetContent(id);
  XbaseTableReader table;
  if (!table.Open(doc.keyTablePath)) {
    doc.messages().ShowErrorOwned(dlg.owner(), kCannotOpen);
    return;
  }
  for (const DbfFieldEntry& e : DbfFieldEntries(table.fields())) dlg.addString(id, e.listText);
  dlg.setCurSel(id, -1);
}

bool FillDbfFieldPicker(CKesDoc& doc, Dialog& dlg, const std::string& path, char typeLetter) {
  using C = InsertFieldControls;
  const QRect screen = dialogHost().desktopRect();
  const QRect w = dlg.windowRect();
  // The corner is worked out for the window with its frame, while moveWindow gets the size without
  // it. CornerOf counts from the screen's own corner, hence the desktop's topLeft added
  // afterwards.
  const QSize outer = w.size().grownBy(dialogHost().dialogFrame(dlg));
  if (!w.isEmpty())
    dlg.moveWindow(QRect(InsertDatabaseFieldDlg::CornerOf(screen.size(), outer) + screen.topLeft(), w.size()));

  // The columns share the width as 24, 10 and 6 parts of 40. The floor of 400 gives 240, 100 and
  // 60 even when the list control is narrower.
  const int width = std::max(dlg.controlRect(C::kIdList).width(), 400);
  dlg.insertColumn(C::kIdList, 0, "Name", width * 24 / 40);
  dlg.insertColumn(C::kIdList, 1, "Type", width * 10 / 40);
  dlg.insertColumn(C::kIdList, 2, "Length", width * 6 / 40);

  XbaseTableReader table;
  if (!table.Open(path)) {
    doc.messages().ShowErrorOwned(dlg.owner(), kCannotOpen);
    dlg.endDialog(-1);
    return false;
  }
  std::vector<XbaseDescriptor> wanted;
  // The filter runs before DbfFieldEntries, which drops memo fields in any case, so asking for
  // type 'M' gives an empty list.
  for (const XbaseDescriptor& f : table.fields())
    if (!typeLetter || f.type == typeLetter) wanted.push_back(f);
  table.Close();
  for (const DbfFieldEntry& e : DbfFieldEntries(wanted)) {
    const int row = dlg.insertRow(C::kIdList, dlg.rowCount(C::kIdList), e.name);
    dlg.setRowText(C::kIdList, row, 1, e.typeWord);
    dlg.setRowText(C::kIdList, row, 2, e.length);
  }
  return true;
}

InsertDatabaseFieldDlg::InsertDatabaseFieldDlg(CKesDoc& doc) : Dialog(kInsertDatabaseFieldTemplate), m_doc(doc) {}

QPoint InsertDatabaseFieldDlg::CornerOf(QSize screen, QSize window) {
  int left = screen.width() - window.width() - 4;
  // The double remainder keeps the step downward for negative values too: 1413 becomes 1408, and
  // -3 becomes -8 where a single remainder would give 0.
  left -= ((left % 8) + 8) % 8;  // down to a multiple of 8
  return {left, screen.height() - window.height() - 4};
}

bool InsertDatabaseFieldDlg::onInitDialog(intptr_t) {
  // On failure the picker has already ended the dialog with -1, so nothing more is set up.
  if (!FillDbfFieldPicker(m_doc, *this, m_doc.keyTablePath, 0)) return false;
  // Counted once for onListKey; nothing in this class adds or removes rows afterwards.
  m_rowCount = rowCount(C::kIdList);
  m_selectedRow = -1;
  enable(C::kIdInsert, false);
  return true;
}

// With nothing selected (-1), Down gives 0 and Up gives max(-2, 0) = 0. On the last of five rows,
// Down stays at 4.
int ListKeyTargetRow(int key, int selected, int rowCount) {
  if (rowCount == 0) return -1;
  if (key == Qt::Key_Down) return std::min(selected + 1, rowCount - 1);
  if (key == Qt::Key_Up) return std::max(selected - 1, 0);
  return -1;
}

void InsertDatabaseFieldDlg::onListKey(int key) {
  const int row = ListKeyTargetRow(key, m_selectedRow, m_rowCount);
  // m_selectedRow is not set here; onNotify sets it when the list reports the change.
  if (row >= 0 && row != m_selectedRow) userSelectRow(C::kIdList, row);
}

intptr_t InsertDatabaseFieldDlg::onNotify(int id, const NotifyInfo& info) {
  if (id != C::kIdList) return Dialog::onNotify(id, info);
  switch (info.code) {
    case NotifyCode::ItemChanged:
      // A deselection counts only for the row held as selected. When the selection moves from row
      // 2 to row 5, the two notices may come in either order and 5 remains.
      if (info.selected) m_selectedRow = info.item;
      else if (info.item == m_selectedRow) m_selectedRow = -1;
      enable(C::kIdInsert, m_selectedRow >= 0);
      break;
    case NotifyCode::DoubleClick:
      if (info.item >= 0) {
        // onOK reads m_selectedRow, so the clicked row has to be selected before it is called.
        if (info.item != m_selectedRow) userSelectRow(C::kIdList, info.item);
        onOK();
      }
      break;
    default:
      break;
  }
  return 0;
}

void InsertDatabaseFieldDlg::onCommand(int id, Notify code) {
  if (id == C::kIdHelp) {
    onHelpInfo(id);
    return;
  }
  Dialog::onCommand(id, code);
}

bool InsertDatabaseFieldDlg::onHelpInfo(int) {
  showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
  return true;
}

void InsertDatabaseFieldDlg::onOK() {
  // Without a selection the dialog stays open and pickedFieldName keeps its value.
  if (m_selectedRow < 0) return;
  std::string name = rowText(C::kIdList, m_selectedRow, 0);
  if (name.size() > kNameMax) name.resize(kNameMax);
  m_doc.pickedFieldName = name;
  endDialog(0);
}

void InsertDatabaseFieldDlg::onCancel() { endDialog(-1); }

int InsertDatabaseFieldDialog(CKesDoc& doc, QWidget* parent) {
  InsertDatabaseFieldDlg dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(parent ? parent : doc.dialogs().GetFrameWindowHandle());
  doc.dialogs().EndModalDialog();
  // Only the 0 from onOK counts as a pick; any other result is reported as -1.
  return result == 0 ? 0 : -1;
}

// Reads the present expression from the index, lets the editor change it in place, then builds the
// index anew. False covers a cancelled edit as well as a failure.
bool EditLinkKeyExpression(QWidget* owner, CKesDoc& doc, const LinkKeyRelation& relation) {
  std::string expression;
  {
    XbaseTableReader table;
    if (!table.Open(relation.tablePath)) {
      doc.messages().ShowErrorOwned(owner, kCannotOpen);
      return false;
    }
    NdxIndex index;
    // An index that cannot be opened is no error here: the editor then starts with an empty
    // expression. The enclosing block ends both readers before the editor runs.
    if (index.Open(relation.indexPath) == 0) expression = index.header().expression;
  }
  // Field lists filled from the editor read this path. It is not put back afterwards, unlike the
  // condition text.
  doc.keyTablePath = relation.tablePath;
  std::string* outer = doc.m_pszConditionText;
  // The pointer leads to a local string, so the former one must be back in place before this
  // function returns.
  doc.m_pszConditionText = &expression;
  // With no expression editor installed the answer is 0, the same as a cancelled edit.
  const int accepted = doc.m_reportDialogs.expressionEditor ? doc.m_reportDialogs.expressionEditor(doc, 4) : 0;
  doc.m_pszConditionText = outer;
  if (accepted == 0) return false;

  // The link keeps the edited expression; its index is built before the
  // next run.
  const std::string upper = toUpper1252(expression);
  CKesComposite* c = doc.composite();
  if (XbaseFileSlot* s = c && relation.slot > 0 ? c->xbase().fileSlot(relation.slot) : nullptr) {
    // The link's index is closed before CreateLinkKeyIndex writes the same relation's index file
    // below.
    c->xbase().CloseLinkIndex(relation.slot);
    if (s->keyIndexFlag) s->keyExpression = upper;
  }
  XbaseTableReader table;
  if (!table.Open(relation.tablePath)) {
    doc.messages().ShowErrorOwned(owner, kCannotOpen);
    return false;
  }
  table.Close();
  if (CreateLinkKeyIndex(relation.tablePath, upper, relation.indexPath) != 0) {
    doc.messages().ShowErrorOwned(owner, kCannotCreate);
    return false;
  }
  return true;
}

}  // namespace kes
