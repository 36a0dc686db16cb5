/*
 * Runs two modal pickers that let the user choose one field of the report. Select Field copies its
 * settings from a request object into a window, whose list control does the filtering and
 * searching; each change of selection is taken into one result, and that is what the caller gets
 * back. The Insert Field picker works on a list box with headings and leaves its choice in the
 * document instead. The filters and the placement helper near the end serve these pickers and
 * their callers.
 */
#include "dialogs/fields/select_field.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "composite/composite.h"
#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/field_lists.h"
#include "dialogs/fields/link_key_fields.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// ---- Select Field (10099) ----------------------------------------------------

constexpr int kIdGoToLabel = 1267, kIdGoTo = 1268, kIdFieldList = 1241;
// The picker's timer that puts the caret after the Go To Field text it
// opened with.
constexpr int kTimerCaretAfterGoTo = 1;

constexpr ControlDecl kSelectControls[] = {
    {kIdGoToLabel, ControlKind::Static, "Go To Field:", 0, 0, 0, QRect(8, 11, 84, 20)},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 129, QRect(96, 8, 240, 24)},
    {kIdFieldList, ControlKind::ListView, "", 0, 0, 0, QRect(8, 40, 500, 232)},
    {kIdOk, ControlKind::DefPushButton, "&OK", 0, 0, 0, QRect(520, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "&Cancel", 0, 0, 0, QRect(520, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(520, 72, 88, 26)},
};
const DialogTemplate kSelectTemplate{"", 10099, "Select Group Field", kSelectControls, QSize(616, 280)};
const DialogTemplateRegistration kSelectRegistration(kSelectTemplate);

// The window behind SelectFieldDialog. It keeps a reference to the request, not a copy, so the
// request must outlive it; DoModal ensures this by holding the window as a local while the request
// runs it.
class SelectFieldWindow : public Dialog {
 public:
  SelectFieldWindow(CKesDoc& doc, const SelectFieldDialog& request)
      : Dialog(kSelectTemplate), m_doc(doc), m_request(request) {}
  int result() const { return m_result; }

  // The picker opens over the window it serves (the back end centres it).
  bool onInitDialog(intptr_t) override {
    m_list.Init(*this, kIdFieldList, m_doc, m_request.m_filter, m_request.m_initialField, 4);
    // Takes the initial field as the result at once, so OK without touching the list answers that
    // field.
    takeCurrent();
    setFocus(kIdFieldList);
    // A caption id wins over a caption text. With neither set, the template's "Select Group Field"
    // stays.
    if (m_request.m_captionId) setCaption(resourceString(uint32_t(m_request.m_captionId)));
    else if (!m_request.m_caption.empty()) setCaption(m_request.m_caption);
    if (!m_request.m_okText.empty()) setText(kIdOk, m_request.m_okText);
    // What the user began to type in the caller goes on in the box.
    if (!m_request.m_goToText.empty()) {
      setFocus(kIdGoTo);
      setText(kIdGoTo, m_request.m_goToText);
      // Called directly so that the list follows the starting text without depending on a change
      // notification from setText.
      goTo();
      // The caret goes after it once the window shows (which selects the
      // whole text of the box it focuses), so that what follows is added.
      setTimer(kTimerCaretAfterGoTo, 0);
    }
    return false;
  }

  // Only notifications of the field list are handled here. An item change counts when the item
  // became selected and the list accepts it; the change that reports the old row losing its
  // selection is passed over, so the result is not taken twice.
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdFieldList) return Dialog::onNotify(id, info);
    if (info.code == NotifyCode::ColumnClick) {
      m_list.OnColumnClickNotify(info.subItem);
    } else if (info.code == NotifyCode::ItemChanged && info.selected && m_list.SelectItemFromNotify(info.item)) {
      takeCurrent();
    } else if (info.code == NotifyCode::DoubleClick) {
      // The row is taken before the dialog closes, because the caller receives whatever m_result
      // holds at that moment.
      if (m_list.SelectItemFromNotify(info.item)) takeCurrent();
      onOK();
    }
    return 0;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdGoTo && code == Notify::Change) return goTo();
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_request.m_helpTopic));
      return;
    }
    Dialog::onCommand(id, code);
  }

  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_request.m_helpTopic));
    return true;
  }

  void onTimer(int id) override {
    if (id != kTimerCaretAfterGoTo) return Dialog::onTimer(id);
    // The timer is needed once, so it is stopped on its first tick.
    killTimer(id);
    const int end = int(text(kIdGoTo).size());
    // An equal start and end leave a caret and no selection: after "Cus" both are 3, and the next
    // letter is added instead of replacing the text.
    setSel(kIdGoTo, end, end);
  }

  // Nothing is checked here: with no field selected m_result is -1, which the caller reads like a
  // cancel.
  void onOK() override { endDialog(1); }

  // Takes back the item prompt that takeCurrent showed while the user moved through the list. The
  // end code 2 differs from OK's 1, so DoModal answers -1.
  void onCancel() override {
    if (auto& prompt = m_doc.dialogs().UiLinks().showItemPrompt) prompt(nullptr);
    m_result = -1;
    endDialog(2);
  }

 private:
  // Lets the list search for the text in the box, then takes the row it arrived at, so that the
  // result and the prompt follow the typing.
  void goTo() {
    m_list.TakeGoToText(kIdGoTo);
    takeCurrent();
    enable(kIdOk, true);
  }

  // The one place where the selection becomes the result. The prompt is shown only when a link is
  // installed, the document has a composite and a field is selected; the result is set in any
  // case.
  void takeCurrent() {
    m_result = m_list.currentField();
    auto& prompt = m_doc.dialogs().UiLinks().showItemPrompt;
    CKesComposite* c = m_doc.composite();
    if (prompt && c && m_result >= 0) prompt(c->FieldByIndex(uint32_t(m_result)));
  }

  CKesDoc& m_doc;
  const SelectFieldDialog& m_request;
  FieldListCtrl m_list;
  int m_result = -1;
};

// ---- Insert Field picker ("DQSelFld") ----------------------------------------

constexpr int kIdQuickList = 200, kIdSortGroup = 1073, kIdSortByType = 1074, kIdSortAZ = 1075, kIdSortByTable = 1076;
constexpr uint32_t kStrSelectAField = 631;
constexpr uint32_t kHelpInsertField = 1050;

constexpr ControlDecl kQuickControls[] = {
    {kIdQuickList, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 8, 220, 228)},
    {kIdSortGroup, ControlKind::GroupBox, "Sort Names:", 0, 0, 0, QRect(236, 112, 96, 92)},
    {kIdSortAZ, ControlKind::RadioButton, "&A-Z", 0, kIdSortGroup, 0, QRect(246, 132, 80, 20)},
    {kIdSortByTable, ControlKind::RadioButton, "&Table", 0, kIdSortGroup, 0, QRect(246, 154, 80, 20)},
    {kIdSortByType, ControlKind::RadioButton, "T&ype", 0, kIdSortGroup, 0, QRect(246, 176, 80, 20)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(236, 8, 96, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(236, 40, 96, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(236, 72, 96, 26)},
};
const DialogTemplate kQuickTemplate{"DQSelFld", 0, "Insert Field", kQuickControls, QSize(340, 244)};
const DialogTemplateRegistration kQuickRegistration(kQuickTemplate);

// The Insert Field picker. Its list also contains headings, which can be current without being a
// field, so OK is enabled and checked according to the row that is selected.
class QuickFieldDialog : public Dialog {
 public:
  explicit QuickFieldDialog(CKesDoc& doc) : Dialog(kQuickTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t) override {
    const int preference = m_doc.m_settings.sortFieldNames;
    // Each opening starts from the stored preference: 1 sorts by name, 2 by type, anything else by
    // table. The radio buttons later change only m_fieldListSortMode, so an order clicked here
    // does not alter the preference.
    m_doc.m_fieldListSortMode = preference == 1 ? 1 : preference == 2 ? 2 : 0;
    // The radio buttons are given as a range of ids, 1074 to 1076, with A-Z as 1075 between the
    // two ends. They must stay consecutive.
    checkRadioButton(kIdSortByType, kIdSortByTable, radioOfMode(m_doc.m_fieldListSortMode));
    FillFieldList(m_doc, *this, kIdQuickList, -1, isQuickPickField);
    // Undone in onDestroy, while the list still belongs to this dialog.
    SubclassFieldList(m_doc, *this, kIdQuickList);
    updateOk();
    if (QWidget* frame = m_doc.dialogs().MainWindow()) PlacePickerBottomRight(*this, frame, 0);
    setFocus(kIdQuickList);
    return false;
  }

  void onDestroy() override { UnsubclassFieldList(*this, kIdQuickList); }

  void onCommand(int id, Notify code) override {
    if (id == kIdQuickList && code == Notify::SelChange) {
      // Read before OnFieldListSelect, which can open or close a heading and so change the rows.
      const int row = curSel(kIdQuickList);
      // The row a list makes current as it first takes the focus is not
      // the user's choice: a heading opens or closes only once one was.
      if (m_chosenOnce || !FieldListSelIsHeading(*this, kIdQuickList))
        OnFieldListSelect(m_doc, *this, kIdQuickList, isQuickPickField);
      m_chosenOnce = row >= 0;
      updateOk();
      return;
    }
    if (id == kIdQuickList && code == Notify::DoubleClick) return onOK();
    if (code == Notify::Clicked && (id == kIdSortAZ || id == kIdSortByTable || id == kIdSortByType)) {
      m_doc.m_fieldListSortMode = id == kIdSortAZ ? 1 : id == kIdSortByType ? 2 : 0;
      // The chosen field is worked out as an argument, before the list is refilled, and is passed
      // where the first fill passes -1, so the selection can survive the new order.
      FillFieldList(m_doc, *this, kIdQuickList, chosen(), isQuickPickField);
      updateOk();
      return;
    }
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      showHelpTopic(m_doc.dialogs().HelpFile(), kHelpInsertField);
      return;
    }
    Dialog::onCommand(id, code);
  }

  // A double click comes here without going through the OK button, so the disabled button alone
  // does not keep a heading out. Without a field the message is shown and the dialog stays open;
  // pickedField is written only for a real choice.
  void onOK() override {
    const int field = chosen();
    if (field < 0) {
      m_doc.messages().ShowMessageId(kStrSelectAField, nullptr);
      setFocus(kIdQuickList);
      return;
    }
    m_doc.pickedField = field;
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  static int radioOfMode(int mode) { return mode == 1 ? kIdSortAZ : mode == 2 ? kIdSortByType : kIdSortByTable; }

  // Turns the selected record into its position in the composite, or -1 when the row yields no
  // record or the document has no composite.
  int chosen() {
    const FieldRecord* f = GetFieldListSelection(m_doc, *this, kIdQuickList);
    return f && m_doc.composite() ? m_doc.composite()->IndexOfField(f) : -1;
  }

  void updateOk() { enable(kIdOk, !FieldListSelIsHeading(*this, kIdQuickList)); }

  CKesDoc& m_doc;
  bool m_chosenOnce = false;
};

}  // namespace

// Does nothing while either rectangle is empty. With the frame's right edge at 1000, a picker 340
// wide and a scroll bar of 16, the left edge is 1000 - 340 - 16 - 7 = 637. The origin comes from
// the size before growing, so grow extends the picker to the right and downwards. The + 1 is there
// because QRect's right and bottom name the last pixel inside.
void PlacePickerBottomRight(Dialog& dlg, QWidget* frame, int grow) {
  const QRect w = dlg.windowRect();
  if (w.isEmpty() || !frame) return;
  const QRect f = frame->frameGeometry();
  if (f.isEmpty()) return;
  const int bar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize size(w.width() + grow, w.height() + grow);
  dlg.moveWindow(QRect(QPoint(f.right() + 1 - w.width() - bar - 7, f.bottom() + 1 - w.height() - bar - 23), size));
}

bool defaultFieldFilter(const FieldRecord& field) { return !field.isDuplicate(); }
bool parameterFieldFilter(const FieldRecord& field) { return field.isParameter() && !field.isDuplicate(); }
// Not the same test as defaultFieldFilter despite the similar name: this one lets duplicates
// through and looks only at the option bit.
bool fieldFilterDefault(const FieldRecord& field) { return !(field.options & kOptDoubtfulRelation); }
bool isQuickPickField(const FieldRecord& field) {
  return !field.isDuplicate() && !(field.options & kOptDoubtfulRelation) &&
         !(field.kind & (kKindNumeric | kKindLogical | kKindDate | kKindDateTime));
}

// Only the end code 1 lets the result out. A -1 can therefore mean a cancel or an OK with nothing
// selected.
int SelectFieldDialog::DoModal(QWidget* owner) {
  SelectFieldWindow dlg(m_doc, *this);
  return dlg.doModal(owner) == 1 ? dlg.result() : -1;
}

// Copies only what the request really sets. The default "OK" leaves the template's "&OK" with its
// access key, and a help context of 0 leaves topic 1019. The request's own default filter drops
// duplicates, whereas a SelectFieldDialog used directly starts with no filter.
int RunSelectFieldDialog(CKesDoc& doc, const SelectFieldRequest& request, QWidget* owner) {
  SelectFieldDialog dlg(doc);
  dlg.m_caption = request.title;
  if (request.okText != "OK") dlg.m_okText = request.okText;
  if (request.helpContext) dlg.m_helpTopic = request.helpContext;
  dlg.m_filter = request.filter;
  dlg.m_initialField = request.initialField;
  return dlg.DoModal(owner);
}

bool RunQuickFieldDialog(CKesDoc& doc, QWidget* owner) {
  QuickFieldDialog dlg(doc);
  return dlg.doModal(owner) == 1;
}

}  // namespace kes
