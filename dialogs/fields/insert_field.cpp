/*
 * Runs the modeless window that places fields at the layout cursor while the layout stays usable.
 * OpenInsertFieldWindow checks the cursor, then brings up the open window or creates one and hands
 * its ownership to the document's dialogs object. The Insert button, a double click and a drop all
 * lead to insert, which places the current field, advances the cursor and refills the list. The Go
 * To text and the list selection drive each other, and m_writingBack breaks that loop. Messages
 * sent to the window keep its list and the item prompt in step with the document.
 */
#include "dialogs/fields/insert_field.h"

#include <QWidget>
#include <algorithm>
#include <memory>

#include "composite/composite.h"
#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/place_field.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "model/band_line.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"

namespace kes {

namespace {

constexpr int kIdFieldList = 1241, kIdGoToLabel = 1267, kIdGoTo = 1268, kIdCloseAfter = 201;
constexpr uint32_t kStrSelectAField = 631;
constexpr uint32_t kHelpInsertFieldWindow = 1019;
constexpr uint8_t kBandLineNewPage = 0x01;

constexpr ControlDecl kInsertFieldControls[] = {
    {kIdGoToLabel, ControlKind::Static, "Go To Field:", 0, 0, 0, QRect(8, 11, 84, 20)},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 129, QRect(96, 8, 240, 24)},
    {kIdFieldList, ControlKind::ListView, "", kCtlDragRows, 0, 0, QRect(8, 40, 500, 232)},
    {kIdCloseAfter, ControlKind::CheckBox, "Close &dialog after inserting field", 0, 0, 0, QRect(8, 280, 300, 22)},
    {kIdOk, ControlKind::DefPushButton, "&Insert", 0, 0, 0, QRect(520, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "&Close", 0, 0, 0, QRect(520, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(520, 72, 88, 26)},
};
const DialogTemplate kInsertFieldTemplate{"", 10090, "Insert Field", kInsertFieldControls, QSize(616, 310)};
const DialogTemplateRegistration kInsertFieldRegistration(kInsertFieldTemplate);

void focusLayoutView(CKesDoc& doc) {
  QWidget* view = doc.dialogs().LayoutViewWindow();
  if (!view) return;
  // Activation comes first, because a widget receives the keyboard focus only while its window is
  // active.
  view->activateWindow();
  view->setFocus();
}

class InsertFieldWindow : public Dialog {
 public:
  explicit InsertFieldWindow(CKesDoc& doc) : Dialog(kInsertFieldTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t) override {
    PlacePickerBottomRight(*this, m_doc.dialogs().MainWindow(), 1);
    m_list.Init(*this, kIdFieldList, m_doc, fieldFilterDefault, -1, 4);
    setFocus(kIdFieldList);
    checkButton(kIdCloseAfter, m_doc.m_settings.closeInsertDialog ? 1 : 0);
    enable(kIdOk, true);
    showPrompt();
    return false;
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdFieldList) return Dialog::onNotify(id, info);
    if (info.code == NotifyCode::Click) {
      m_list.OnClickNotify(info.item);
    } else if (info.code == NotifyCode::ColumnClick) {
      m_list.OnColumnClickNotify(info.subItem);
    } else if (info.code == NotifyCode::DoubleClick) {
      // Selects the row under the pointer first, since insert takes whatever field is current in
      // the list.
      m_list.SelectItemFromNotify(info.item);
      insert();
    }
    return 0;
  }

  void onCommand(int id, Notify code) override {
    // Has to precede the next test, which drops every notification that is not a click.
    if (id == kIdGoTo && code == Notify::Change) return goTo();
    if (code != Notify::Clicked) return;
    if (id == kIdDialogHelp) {
      showHelpTopic(m_doc.dialogs().HelpFile(), kHelpInsertFieldWindow);
      return;
    }
    Dialog::onCommand(id, code);
  }

  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpInsertFieldWindow);
    return true;
  }

  void onOK() override { insert(); }
  void onCancel() override { close(); }

  intptr_t onUserMessage(int message, intptr_t param) override {
    if (message == kMsgFieldListChanged) {
      m_list.Refill(fieldFilterDefault);
      // A negative param means a refill without a new selection. The edit text is written only
      // when it differs from the filter text.
      if (param >= 0 && m_list.SelectField(int(param)) && text(kIdGoTo) != m_list.filterText()) {
        // Setting the text can raise a Change notification. The flag makes goTo ignore it, so the
        // list does not take its own text back as user input.
        m_writingBack = true;
        setText(kIdGoTo, m_list.filterText());
        m_writingBack = false;
      }
      enable(kIdOk, true);
      showPrompt();
      return 1;
    }
    if (message == kMsgFieldListSelect) {
      showPrompt();
      return 1;
    }
    if (message == kMsgFieldDropped) {
      // The point's two words are signed: a drop left of or above the
      // client area's origin stays there.
      const int x = int16_t(param & 0xFFFF), y = int16_t((param >> 16) & 0xFFFF);
      // The cursor must move before insert runs, because insert places the field at the cursor.
      if (CKesDocView* view = m_doc.view(CKesDoc::kLayoutView)) view->MoveCursorToPoint(x, y, false, false);
      insert(true);
      return 1;
    }
    return 0;
  }

  void onActivate(bool active) override {
    CKesDocView* view = m_doc.view(CKesDoc::kLayoutView);
    if (!view) return;
    if (active) view->FinishPendingWork();
    else view->UpdateCaret();
  }

  // Saved on destruction, so the choice holds however the window goes away, and onInitDialog
  // restores it next time.
  void onDestroy() override { m_doc.m_settings.closeInsertDialog = isChecked(kIdCloseAfter) ? 1 : 0; }

 private:
  void insert(bool dropped = false) {
    CKesComposite* c = m_doc.composite();
    const int current = m_list.currentField();
    // The field stays null without a composite or a current row, and the user is then asked to
    // select one.
    FieldRecord* field = c && current >= 0 ? c->FieldByIndex(uint32_t(current)) : nullptr;
    if (!field) {
      m_doc.messages().ShowMessageId(kStrSelectAField, nullptr);
      setFocus(kIdFieldList);
      return;
    }
    CKesDocView* view = m_doc.view(CKesDoc::kLayoutView);
    if (const FieldRecord* placed = PlaceFieldOnLayout(m_doc, view, field, AltKeyHeld())) {
      // The next field goes a column right of this one: Insert, Insert,
      // Insert places a row.
      const int column = std::max(m_doc.ColumnsToPixels(1), 1);
      // With a right edge of 99 and a column of 8 pixels the next field starts at 108.
      int x = placed->right + 1 + column;
      if (m_doc.m_snapTo) x = m_doc.SnapToColumn(x);
      // Clamped after snapping, which may push x past the end. With a row of 800 and a column of 8
      // the cursor stops at 792, short of the row end that OpenInsertFieldWindow refuses. The
      // inner max keeps the upper bound from falling below 0, which std::clamp requires.
      m_doc.m_cursor.x = std::clamp(x, 0, std::max(int(m_doc.m_rowUnit) - column, 0));
      if (view) view->UpdateCaret();
    }
    // The placed field's row takes its "* " mark.
    m_list.Refill(fieldFilterDefault);
    // Returns at once, because the code below works on controls that close has destroyed.
    if (isChecked(kIdCloseAfter)) return close();
    // A field dropped on the layout leaves the keys there; otherwise the
    // window stays for the next field, whose name the keys type over the
    // last one's.
    if (dropped) return focusLayoutView(m_doc);
    setFocus(kIdGoTo);
    setSel(kIdGoTo, 0, -1);
  }

  void close() {
    focusLayoutView(m_doc);
    destroyWindow();
    // Clears the registration only if it still names this window, so a different one registered
    // meanwhile is kept.
    if (m_doc.dialogs().InsertFieldWindow() == this) m_doc.dialogs().SetInsertFieldWindow(nullptr);
  }

  void goTo() {
    if (m_writingBack) return;
    m_list.TakeGoToText(kIdGoTo);
    enable(kIdOk, true);
    showPrompt();
  }

  void showPrompt() {
    auto& prompt = m_doc.dialogs().UiLinks().showItemPrompt;
    CKesComposite* c = m_doc.composite();
    const int current = m_list.currentField();
    // The prompt link may be unset, so it is tested before the call.
    if (prompt && c && current >= 0) prompt(c->FieldByIndex(uint32_t(current)));
  }

  CKesDoc& m_doc;
  FieldListCtrl m_list;
  bool m_writingBack = false;
};

}  // namespace

bool OpenInsertFieldWindow(CKesDoc& doc) {
  KesDocDialogs& dialogs = doc.dialogs();
  const CKesDoc::LayoutCursor& cursor = doc.m_cursor;
  // Keeps the line inside the band line table before it is used as an index.
  const int line = std::clamp(int(cursor.line), 0, kMaxBandLines - 1);
  // No field can start on a line flagged as a new page or at or beyond the row's end. The user
  // gets a beep and the prompt for the item at the cursor.
  if ((doc.bandLine(line).flags & kBandLineNewPage) || cursor.x >= int(doc.m_rowUnit)) {
    dialogs.DefaultBeep();
    if (auto& prompt = dialogs.UiLinks().showItemPrompt) prompt(cursor.current);
    return false;
  }
  doc.EndTextEdit(true);
  // Only one such window is kept: an open one is brought forward and its list takes the focus.
  if (Dialog* open = dialogs.InsertFieldWindow(); open && open->isOpen()) {
    open->activateWindow();
    open->setFocus(kIdFieldList);
    return true;
  }
  auto window = std::make_unique<InsertFieldWindow>(doc);
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  // On failure the unique_ptr frees the window, and nothing has been registered yet.
  if (!window->createModeless(owner)) return false;
  // The pointer is registered before the move, after which window.get() would be null.
  dialogs.SetInsertFieldWindow(window.get());
  dialogs.KeepInsertFieldWindow(std::move(window));
  dialogs.InsertFieldWindow()->activateWindow();
  return true;
}

}  // namespace kes
