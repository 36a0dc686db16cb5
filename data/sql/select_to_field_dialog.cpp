// "Select To Field" (see select_to_field_dialog.h).
#include "data/sql/select_to_field_dialog.h"

#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

enum : int { kTfIdList = 1241, kTfIdGoTo = 1268 };
constexpr uint32_t kHelpSelectToField = 1190;
// Indexed by ToFieldEntry::typeOrder. The texts stand in alphabetical order, so sorting by the
// number also sorts the Type column by its text.
constexpr const char* kTfTypeTexts[] = {"Char", "Date", "DateTime", "Logical", "Memo", "Num", "Time"};
constexpr int kTfListWidth = 330;

constexpr ControlDecl kSelectToFieldControls[] = {
    {-1, ControlKind::Static, "Go To Field:", 0, 0, 0, QRect(10, 12, 90, 18)},
    {kTfIdGoTo, ControlKind::Edit, "", 0, 0, 128, QRect(100, 10, 240, 22)},
    {kTfIdList, ControlKind::ListView, "", 0, 0, 0, QRect(10, 40, kTfListWidth, 170)},
    {kIdOk, ControlKind::DefPushButton, "&OK", 0, 0, 0, QRect(62, 220, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "&Cancel", 0, 0, 0, QRect(156, 220, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(250, 220, 88, 26)},
};
const DialogTemplate kSelectToFieldTemplate{"", 10142, "Select To Field", kSelectToFieldControls, QSize(350, 256)};
const DialogTemplateRegistration kSelectToFieldRegistration(kSelectToFieldTemplate);

const char* typeText(int order) { return order >= 0 && order <= 6 ? kTfTypeTexts[order] : ""; }

// Works on m_work, a filtered and sorted copy of the caller's entries, and m_selected is a row of
// that copy. Since rows move, onOK finds the chosen entry again in m_list by name before it
// answers.
class SelectToFieldDialog : public Dialog {
 public:
  SelectToFieldDialog(CKesDoc& doc, const ToFieldList& list) : Dialog(kSelectToFieldTemplate), m_doc(doc), m_list(list) {}

  bool onInitDialog(intptr_t) override {
    const QRect screen = dialogHost().desktopRect();
    const QRect r = windowRect();
    if (!screen.isEmpty() && !r.isEmpty()) {
      // Puts the window near the lower right corner, with the left edge's offset rounded down to a
      // multiple of 8. A screen 1024 wide and a window 350 wide give 1024 - 351 - 4 = 669, so 664.
      const int left = ((screen.width() - (r.width() + 1) - 4) / 8) * 8;
      const int top = screen.height() - (r.height() + 1) - 4;
      moveWindow(QRect(QPoint(screen.left() + left, screen.top() + top), r.size()));
    }
    insertColumn(kTfIdList, 0, "Name", kTfListWidth * 8 / 10);
    insertColumn(kTfIdList, 1, "Type", kTfListWidth * 2 / 10);
    m_selected = m_list.current >= 0 && m_list.current < int(m_list.entries.size()) ? m_list.current : -1;
    m_sortMode = -1;
    m_work = m_list.entries;
    fillList();
    showSelection();
    updateOkButton();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kTfIdGoTo && code == Notify::Change) goToFieldChanged();
    else if (id == kIdDialogHelp && code == Notify::Clicked) m_doc.dialogs().ShowDialogHelp(*this, kHelpSelectToField);
    else Dialog::onCommand(id, code);
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    // While m_filling is set, the list's notices come from the dialog's own changes and must not
    // be taken for the user's selection.
    if (id != kTfIdList || m_filling) return Dialog::onNotify(id, info);
    switch (info.code) {
      case NotifyCode::ColumnClick:
        setSortMode(info.subItem == 0 ? 0 : 4);
        fillList();
        showSelection();
        break;
      case NotifyCode::Click:
      case NotifyCode::ItemChanged:
        if (info.item >= 0 && info.item < int(m_work.size()) && (info.code == NotifyCode::Click || info.selected)) {
          m_selected = info.item;
          updateOkButton();
        }
        break;
      case NotifyCode::DoubleClick:
        if (info.item >= 0 && info.item < int(m_work.size())) {
          m_selected = info.item;
          onOK();
        }
        break;
      default:
        break;
    }
    return 0;
  }

  // Ends with an index into m_list, or -1 when no row is selected. If two entries bear the same
  // name, the first one is returned.
  void onOK() override {
    int chosen = -1;
    if (m_selected >= 0 && m_selected < int(m_work.size()))
      for (size_t i = 0; i < m_list.entries.size() && chosen < 0; ++i)
        if (m_list.entries[i].name == m_work[size_t(m_selected)].name) chosen = int(i);
    endDialog(chosen);
  }
  void onCancel() override { endDialog(-1); }

 private:
  void fillList() {
    m_filling = true;
    if (DialogControl* c = control(kTfIdList); c && c->columns.size() == 2) {
      c->columns[0].text = std::string("Name") + (m_sortMode == 0 ? " ^" : m_sortMode == 1 ? " v" : "");
      c->columns[1].text = std::string("Type") + (m_sortMode == 4 ? " ^" : m_sortMode == 5 ? " v" : "");
    }
    deleteAllRows(kTfIdList);
    for (size_t i = 0; i < m_work.size(); ++i) {
      insertRow(kTfIdList, int(i), m_work[i].name);
      setRowText(kTfIdList, int(i), 1, typeText(m_work[i].typeOrder));
    }
    m_filling = false;
  }

  // A second click on a column sorts it the other way.
  void setSortMode(int key) {
    // Key 0 sorts by name and 4 by type; the number after each sorts downward. From 0 a click on
    // Name gives 1, and the next gives 0 again, since 1 differs from the key.
    m_sortMode = key == m_sortMode ? key + 1 : key;
    sortEntries();
  }

  // Names compare by byte value, so "Zip" comes before "age", though the filter ignores case. With
  // mode -1 nothing comes before anything else, and sortEntries leaves the list order as it is.
  bool before(const ToFieldEntry& a, const ToFieldEntry& b) const {
    switch (m_sortMode) {
      case 0: return a.name < b.name;
      case 1: return a.name > b.name;
      case 4: return a.typeOrder < b.typeOrder;
      case 5: return a.typeOrder > b.typeOrder;
      default: return false;
    }
  }
  // An exchange sort, as stable as the users of this list know it; the
  // selected row follows its entry.
  void sortEntries() {
    // Entries of equal rank can change places: sorted by type, Date A, Date B, Char C becomes C,
    // B, A, because C is exchanged with A.
    for (size_t i = 0; i < m_work.size(); ++i)
      for (size_t j = i + 1; j < m_work.size(); ++j)
        if (before(m_work[j], m_work[i])) swapEntries(i, j);
  }
  void swapEntries(size_t i, size_t j) {
    std::swap(m_work[i], m_work[j]);
    if (m_selected == int(i)) m_selected = int(j);
    else if (m_selected == int(j)) m_selected = int(i);
  }

  // Starts from the full list each time, so a shorter filter brings names back. An empty filter
  // lets every entry through.
  int filterEntries(const std::string& filter) {
    m_work.clear();
    for (const ToFieldEntry& e : m_list.entries)
      if (e.name.size() >= filter.size() && equalNoCase1252(std::string_view(e.name).substr(0, filter.size()), filter))
        m_work.push_back(e);
    return int(m_work.size());
  }

  void goToFieldChanged() {
    // The setText below could come back here as another change; m_writingBack stops that from
    // filtering again.
    if (m_writingBack) return;
    // Letters are cut off the end until some name fits: with CITY and COUNTRY listed, "cx" becomes
    // "c" and both stay. The loop also stops at an empty filter, which ends it when the list has
    // no entries.
    std::string filter = text(kTfIdGoTo);
    const int typed = int(filter.size());
    while (filterEntries(filter) == 0 && !filter.empty()) filter.pop_back();
    // A row past the narrower list is no selection.
    if (m_selected >= int(m_work.size())) m_selected = -1;
    sortEntries();
    fillList();
    showSelection();
    m_writingBack = true;
    setText(kTfIdGoTo, filter);
    m_writingBack = false;
    updateOkButton();
    setSel(kTfIdGoTo, typed, typed);
  }

  void showSelection() {
    if (m_selected >= 0 && m_selected < int(m_work.size())) {
      m_filling = true;
      setRowSelected(kTfIdList, m_selected, true);
      m_filling = false;
    }
  }
  void updateOkButton() { enable(kIdOk, m_selected >= 0); }

  CKesDoc& m_doc;
  // Held by reference: the caller's list must live until the modal run ends.
  const ToFieldList& m_list;
  std::vector<ToFieldEntry> m_work;
  int m_selected = -1;
  int m_sortMode = -1;
  bool m_filling = false;
  bool m_writingBack = false;
};

}  // namespace

int RunSelectToFieldDialog(CKesDoc& doc, QWidget* owner, const ToFieldList& list) {
  SelectToFieldDialog dlg(doc, list);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(owner);
  doc.dialogs().EndModalDialog();
  return result;
}

}  // namespace kes
