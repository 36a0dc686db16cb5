/*
 * Shows the program's messages as modal boxes. A helper loads or formats the text, picks owner and
 * type, and passes them to ShowMessageDialog, which stores caption, icon and focus in the object,
 * points g_boxDoc at it and runs the dialog. The dialog procedure finds the document through that
 * global, has LayoutMessageDialog fit the box to the text, and ends with the id of the clicked
 * button. Boxes can nest, because the stored fields and the global are put back when the inner one
 * closes. MessageBoxId bypasses this and uses the system's box.
 */
#include "document/doc_messages.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "platform/helpers.h"
#include "platform/ui/host.h"
#include "platform/ui/metrics.h"
#include "resources/strings.h"

namespace kes {

namespace {

// ---- the eight templates ----------------------------------------------------
// Every box has the etched frame 202, the icon place 201 and the text 200;
// the places below are overwritten by the layout.

constexpr int kText = 200, kIconPlace = 201, kFrame = 202;
// The layout leaves the icon where it stands and starts the text 5 to the right of it.
constexpr QRect kFrameRect(5, 10, 260, 60), kIconRect(15, 20, 32, 32), kTextRect(55, 20, 200, 32);
constexpr QRect kButton1(20, 80, 75, 23), kButton2(105, 80, 75, 23), kButton3(190, 80, 75, 23);

#define KES_BOX_STATICS                                                        \
  ControlDecl{kFrame, ControlKind::Static, "", kCtlEtched, 0, 0, kFrameRect},  \
      ControlDecl{kIconPlace, ControlKind::Static, "", 0, 0, 0, kIconRect},    \
      ControlDecl{kText, ControlKind::Static, "", 0, 0, 0, kTextRect}

constexpr ControlDecl kExMess[] = {
    KES_BOX_STATICS,
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, kButton1},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, kButton2},
};
constexpr ControlDecl kYnyMess[] = {
    KES_BOX_STATICS,
    {kIdYes, ControlKind::DefPushButton, "&Yes", 0, 0, 0, kButton1},
    {kIdNo, ControlKind::PushButton, "&No", 0, 0, 0, kButton2},
};
constexpr ControlDecl kYnnMess[] = {
    KES_BOX_STATICS,
    {kIdYes, ControlKind::PushButton, "&Yes", 0, 0, 0, kButton1},
    {kIdNo, ControlKind::DefPushButton, "&No", 0, 0, 0, kButton2},
};
constexpr ControlDecl kYncMess[] = {
    KES_BOX_STATICS,
    {kIdYes, ControlKind::DefPushButton, "&Yes", 0, 0, 0, kButton1},
    {kIdNo, ControlKind::PushButton, "&No", 0, 0, 0, kButton2},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, kButton3},
};
constexpr ControlDecl kInfoMess[] = {
    KES_BOX_STATICS,
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, kButton1},
};
constexpr ControlDecl kOkCan[] = {
    KES_BOX_STATICS,
    {kIdOk, ControlKind::PushButton, "OK", 0, 0, 0, kButton1},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, kButton2},
};
constexpr ControlDecl kIgnore[] = {
    KES_BOX_STATICS,
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, kButton1},
    {kIdCancel, ControlKind::PushButton, "&Ignore", 0, 0, 0, kButton2},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, kButton3},
};
constexpr ControlDecl kYnchMess[] = {
    KES_BOX_STATICS,
    {kIdYes, ControlKind::DefPushButton, "&Yes", 0, 0, 0, kButton1},
    {kIdNo, ControlKind::PushButton, "&No", 0, 0, 0, kButton2},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, kButton3},
};
#undef KES_BOX_STATICS

const DialogTemplate kTemplates[] = {
    {"DEx_Mess", 0, "", kExMess, {}},     {"DYNY_Mess", 0, "", kYnyMess, {}},
    {"DYNN_Mess", 0, "", kYnnMess, {}},   {"DYNC_Mess", 0, "", kYncMess, {}},
    {"DInfo_Mess", 0, "", kInfoMess, {}}, {"DOk_Can", 0, "", kOkCan, {}},
    {"DIgnore", 0, "", kIgnore, {}},      {"DYNCH_Mess", 0, "Dialog", kYnchMess, {}},
};
// Must stay below kTemplates: objects in one translation unit are initialised in the order they
// are defined.
const DialogTemplateRegistration kRegistrations[] = {
    DialogTemplateRegistration(kTemplates[0]), DialogTemplateRegistration(kTemplates[1]),
    DialogTemplateRegistration(kTemplates[2]), DialogTemplateRegistration(kTemplates[3]),
    DialogTemplateRegistration(kTemplates[4]), DialogTemplateRegistration(kTemplates[5]),
    DialogTemplateRegistration(kTemplates[6]), DialogTemplateRegistration(kTemplates[7]),
};

// Type -> template, stock icon and the control that takes the focus.
struct BoxType {
  std::string_view templateName;
  int icon;
  int focus;
};
// Indexed by box type, so the order has to follow the kMsg values. Types 0 and 5 share DEx_Mess
// and differ only in the icon. The focus id is the default button of the template: type 2 gives
// DYNN_Mess, the question icon and focus on No.
constexpr BoxType kBoxTypes[] = {
    {"DEx_Mess", kIconExclamation, kIdOk},  {"DYNY_Mess", kIconQuestion, kIdYes},
    {"DYNN_Mess", kIconQuestion, kIdNo},    {"DYNC_Mess", kIconQuestion, kIdYes},
    {"DInfo_Mess", kIconInformation, kIdOk}, {"DEx_Mess", kIconStop, kIdOk},
    {"DOk_Can", kIconExclamation, kIdCancel}, {"DIgnore", kIconStop, kIdOk},
    {"DYNCH_Mess", kIconQuestion, kIdYes},
};

constexpr size_t kFormatLimit = kMessageTextLimit;
constexpr size_t kFatalLimit = 99;    // the fatal-error helpers' 100 bytes

// Travels through the dialog's integer parameter as a pointer. Both it and the text it views are
// locals of ShowMessageDialog, which outlive the modal run.
struct BoxParam {
  KesDocMessages* doc;
  std::string_view text;
};

// The document whose box is up; one box at a time.
KesDocMessages* g_boxDoc = nullptr;

intptr_t messageDialogProc(Dialog& dlg, const DialogMessage& msg) {
  KesDocMessages* doc = g_boxDoc;
  if (!doc) return 0;
  switch (msg.type) {
    case DialogMsg::InitDialog: {
      const auto* p = reinterpret_cast<const BoxParam*>(msg.param);
      // The layout measures the string it is given, not the control's contents, so it can run
      // before the text is set.
      doc->LayoutMessageDialog(dlg, p->text);
      dlg.setCaption(doc->MessageCaption());
      dlg.setText(kText, p->text);
      dlg.markMessageBox(doc->MessageBoxType(), p->text);
      dlg.setFocus(doc->MessageFocus());
      return 0;  // the focus is set
    }
    case DialogMsg::Paint:
      doc->DrawDialogIcon(dlg, kIconPlace, doc->MessageIcon());
      return 0;
    case DialogMsg::Command:
      if (msg.code != Notify::Clicked) return 0;
      // Help leaves the box open; a click on another control closes it with that control's id as
      // the result.
      if (msg.id == kIdDialogHelp) doc->ShowDialogHelp(dlg, kHelpTopicMessageBox);
      else dlg.endDialog(msg.id);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// ---- the box ---------------------------------------------------------------------

int KesDocMessages::ShowMessageDialog(QWidget* owner, std::string_view text,
                                      std::string_view caption, int type) {
  (void)kRegistrations;
  if (!owner) owner = m_mainWindow;
  // An unset reportLoaded link counts as no report loaded, so the title screen is closed then too.
  if (!(m_links.reportLoaded && m_links.reportLoaded()) && m_links.closeTitleScreen)
    m_links.closeTitleScreen();
  // A box shown while another is up (help's message from the first box's
  // F1) gives the first its own caption, icon and focus back after it.
  struct Saved {
    // The initialisers below read through m, so m has to stay the first member, and the object
    // must be made before the fields are changed. The destructor restores them on every way out,
    // exceptions included.
    KesDocMessages& m;
    std::string caption = m.m_boxCaption;
    int icon = m.m_boxIcon, focus = m.m_boxFocus, type = m.m_boxType;
    ~Saved() {
      m.m_boxCaption = std::move(caption);
      m.m_boxIcon = icon;
      m.m_boxFocus = focus;
      m.m_boxType = type;
    }
  } saved{*this};
  m_boxFocus = kIdOk;
  std::string_view templateName;
  // Keeps a type outside 0 to 8 from indexing past the table; the focus is then OK and the icon
  // stays what it was.
  if (type >= 0 && size_t(type) < std::size(kBoxTypes)) {
    const BoxType& t = kBoxTypes[type];
    templateName = t.templateName;
    m_boxIcon = t.icon;
    m_boxFocus = t.focus;
  }
  m_boxCaption = std::string(caption);
  m_boxType = type;
  std::string copy(text);  // the text may live in a buffer the box reloads
  BoxParam param{this, copy};
  // The outer box still needs its document for painting and clicks once this one has closed, so
  // the previous pointer is kept.
  KesDocMessages* outer = g_boxDoc;
  g_boxDoc = this;
  int result = RunModalDialog(owner, messageDialogProc, templateName,
                              reinterpret_cast<intptr_t>(&param));
  g_boxDoc = outer;
  // A failed run counts as a refusal: 0 or -1 becomes Cancel, while 7 is returned as it is.
  // Callers therefore never get a value below 1.
  return result < 1 ? kIdCancel : result;
}

// Works outward from the text: wrap and measure it, set the frame around it, put the button row
// under the frame, then size the box to hold both. The window is moved twice, first to desktop
// size and last to its final size, and only then centred.
void KesDocMessages::LayoutMessageDialog(Dialog& dlg, std::string_view text) {
  const QRect desk = dialogHost().desktopRect();
  const DialogFrameMetrics m = dialogFrameMetrics();
  // 1. The box covers the desktop, so its coordinates start at the origin.
  dlg.moveWindow(QRect(0, 0, desk.width(), desk.height()));
  // 2. Icon size; the buttons there are, and the size of the last one.
  const QRect icon = dlg.controlRect(kIconPlace);
  // Left plus width, since QRect::right() is one less: an icon at 15 and 32 wide ends at 47 here,
  // not 46.
  const int iconRight = icon.left() + icon.width();
  std::vector<int> buttons;
  QSize button(75, 23);
  for (int id : {kIdOk, kIdYes, kIdNo, kIdCancel, kIdDialogHelp})
    if (dlg.hasControl(id)) {
      buttons.push_back(id);
      // The last button found sets the size for the whole row, which works because the templates
      // give their buttons one common size.
      button = dlg.controlRect(id).size();
    }
  const int count = int(buttons.size());
  // 3. The text measured with word breaks between the icon and half the desktop.
  dlg.setControlRect(kText, QRect(dlg.controlRect(kText).topLeft(), QSize(5, icon.height())));
  const int left = iconRight + 5, top = 20;
  const int right = (desk.left() + desk.width()) / 2;
  // The lower bound of 1 keeps the wrapping width positive on a very narrow desktop. With the icon
  // ending at 47 and a desktop 1024 wide, the text wraps at 512 - 52 = 460.
  QSize measured = measureDialogText(text, std::max(1, right - left));
  // 4. Wide enough for the buttons, no wider than the desktop allows.
  int width = std::max(measured.width(), count * button.width() + 5);
  // Applied after the button minimum, so the desktop limit wins if the two conflict. Three buttons
  // of 75 ask for at least 230.
  width = std::min(width, desk.width() - (iconRight + 3 * m.dlgFrameWidth + 15));
  int height = std::max(measured.height(), icon.height());
  // 5. Text and frame.
  dlg.setControlRect(kText, QRect(left, top, width, height));
  // The extra 30 leaves a margin around icon and text. A text area of 230 by 32 beside a 32 wide
  // icon gives a frame of 292 by 62, so its bottom is at 72 and the buttons start at 82.
  const QRect frame(5, 10, width + icon.width() + 30, height + 30);
  dlg.setControlRect(kFrame, frame);
  // 6. and 7. The button row stands 10 below the frame, the box ends 10
  // below the buttons; the first button is placed so the row is centred.
  const int frameRight = frame.left() + frame.width();
  const int frameBottom = frame.top() + frame.height();
  const int boxWidth = frameRight + 2 * m.borderWidth + 10;
  const int rowTop = frameBottom + 10;
  const int boxHeight = rowTop + button.height() + 10 + m.dlgFrameHeight;
  dlg.moveWindow(QRect(0, 0, boxWidth, boxHeight));
  // The window's left frame is taken off because controls are placed relative to the client area.
  // What is subtracted next is half the row, with gaps of 10: for buttons of 75 that is 37 for
  // one, 80 for two and 122 for three.
  int x = boxWidth / 2 - m.dlgFrameWidth;
  if (count == 1) x -= button.width() / 2;
  else if (count == 2) x -= button.width() + 5;
  else if (count >= 3) x -= button.width() * 3 / 2 + 10;
  // Buttons stand in the order of the id list above, not of the template: OK, Yes, No, Cancel,
  // Help.
  for (int id : buttons) {
    dlg.setControlRect(id, QRect(QPoint(x, rowTop), button));
    x += button.width() + 10;
  }
  // 8. Over the main frame.
  CenterDialog(dlg);
}

// ---- helpers ------------------------------------------------------------------------

int KesDocMessages::showOwned(QWidget* owner, int type, const std::string& text) {
  // The wait cursor goes before the box opens, since the program now waits for the user.
  SetWaitCursor(false);
  DefaultBeep();
  return ShowMessageDialog(owner, text, m_programTitle, type);
}

// A 0 means no box was shown; it cannot be confused with an answer, because ShowMessageDialog
// returns at least 1.
int KesDocMessages::showOverFrame(int type, const std::string& text) {
  // Nothing is shown before the frame exists, unless the run makes none.
  if (!m_frame && !m_windowless) return 0;
  // In a windowless run m_frame may be null here, and ShowMessageDialog then falls back to the
  // main window.
  return showOwned(m_frame, type, text);
}

// Shows the text unformatted and drops the answer. Unlike showOwned it leaves the wait cursor
// alone, and it does not ask whether the frame exists.
int KesDocMessages::ShowMessageText(std::string_view text, QWidget* owner) {
  DefaultBeep();
  ShowMessageDialog(owner, text, m_programTitle, kMsgError);
  return 0;
}

uint32_t selectionCompileMessageId(int code) {
  constexpr uint32_t kNoMemory = 742, kTooComplex = 741, kFatal = 627;
  return code == 1 ? kNoMemory : code == 3 ? kTooComplex : kFatal;
}

int KesDocMessages::ShowMessageId(uint32_t id, QWidget* owner) {
  std::string_view text = resourceString(id);
  // Cut to 255 bytes: a string of 300 loses its last 45, a shorter one is shown whole.
  return ShowMessageText(text.substr(0, std::min<size_t>(text.size(), 255)), owner);
}

// This and the next three format first and pass no owner, so their boxes belong to the main
// window.
int KesDocMessages::ShowMessageFormat(std::string_view format, FormatArg a) {
  return ShowMessageText(formatMessageText(format, {a}, kFormatLimit));
}

int KesDocMessages::ShowMessageFormat2(std::string_view format, FormatArg a, FormatArg b) {
  return ShowMessageText(formatMessageText(format, {a, b}, kFormatLimit));
}

int KesDocMessages::ShowMessageFormat4(std::string_view format, FormatArg a, FormatArg b,
                                       FormatArg c, FormatArg d) {
  return ShowMessageText(formatMessageText(format, {a, b, c, d}, kFormatLimit));
}

int KesDocMessages::ShowMessageFormatInt(std::string_view format, int value) {
  return ShowMessageText(formatMessageText(format, {value}, kFormatLimit));
}

int KesDocMessages::MessageBoxId(uint32_t id, QWidget* owner, unsigned style) {
  std::string_view text = resourceString(id);
  DefaultBeep();
  // The user's choice is not passed back, so a style that asks a question gives the caller no
  // answer.
  dialogHost().systemMessageBox(owner ? owner : m_mainWindow,
                                text.substr(0, std::min<size_t>(text.size(), 255)), m_programTitle,
                                style);
  return 0;
}

int KesDocMessages::ShowErrorToFrame(std::string_view text) {
  // Unlike ShowError, this shows the message even before the frame exists. If no window is active
  // either, the owner is null and ShowMessageDialog takes the main window.
  QWidget* owner = m_frame ? m_frame : QApplication::activeWindow();
  return showOwned(owner, kMsgError, formatMessageText(text, {}, kFormatLimit));
}

// The frame is not tested here, so the box appears even with a null owner.
int KesDocMessages::ShowErrorOwned(QWidget* owner, std::string_view text) {
  return showOwned(owner, kMsgError, formatMessageText(text, {}, kFormatLimit));
}

int KesDocMessages::ShowErrorOwnedFormat(QWidget* owner, std::string_view format, FormatArg a) {
  return showOwned(owner, kMsgError, formatMessageText(format, {a}, kFormatLimit));
}

int KesDocMessages::ShowError(std::string_view text) {
  // The result is dropped, so the caller cannot tell whether a box appeared; ShowErrorFormat does
  // pass it on.
  showOverFrame(kMsgError, formatMessageText(text, {}, kFormatLimit));
  return 0;
}

int KesDocMessages::ShowErrorFormat(std::string_view format, FormatArg a) {
  return showOverFrame(kMsgError, formatMessageText(format, {a}, kFormatLimit));
}

int KesDocMessages::ShowErrorFormat2(std::string_view format, FormatArg a, FormatArg b) {
  return showOverFrame(kMsgError, formatMessageText(format, {a, b}, kFormatLimit));
}

// The warnings differ from the errors only in the box type. Their text is formatted even without
// arguments, so a literal percent sign must be written doubled.
int KesDocMessages::ShowWarning(std::string_view text) {
  return showOverFrame(kMsgWarning, formatMessageText(text, {}, kFormatLimit));
}

int KesDocMessages::ShowWarningFormat(std::string_view format, FormatArg a) {
  return showOverFrame(kMsgWarning, formatMessageText(format, {a}, kFormatLimit));
}

int KesDocMessages::ShowWarningFormat2(std::string_view format, FormatArg a, FormatArg b) {
  return showOverFrame(kMsgWarning, formatMessageText(format, {a, b}, kFormatLimit));
}

int KesDocMessages::ShowWarningFormat3(std::string_view format, FormatArg a, FormatArg b,
                                       FormatArg c) {
  return showOverFrame(kMsgWarning, formatMessageText(format, {a, b, c}, kFormatLimit));
}

int KesDocMessages::ShowWarningOwned(QWidget* owner, std::string_view text) {
  return showOwned(owner, kMsgWarning, formatMessageText(text, {}, kFormatLimit));
}

int KesDocMessages::ShowFatalError(int code) {
  // The code is shown in decimal after string 627.
  showOverFrame(kMsgError, formatMessageText("%s (%d)", {resourceString(627), code}, kFatalLimit));
  return 0;
}

int KesDocMessages::ShowFatalErrorCodes(int code1, int code2) {
  // Both codes are in hexadecimal, padded to four digits: 5 and 255 appear as 0005 (00ff).
  showOverFrame(kMsgError,
                formatMessageText("%s %04x (%04x)", {resourceString(627), code1, code2}, kFatalLimit));
  return 0;
}

}  // namespace kes
