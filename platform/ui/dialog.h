/*
** Dialogs with numbered controls.
**
** A dialog is a table of controls (id, kind, text, flags) declared once in
** a template, and a class whose handlers react to initialisation,
** commands, notifications, timers and painting. Everything the program
** does to a control, and everything a user does to it, goes through the
** model here; a back end (platform/ui/host.h) only shows it. The Qt back
** end mirrors the model into widgets and feeds the user's input back
** through the same user-input calls that the scripted back end of the
** tests makes, so one dialog class runs unchanged on both.
**
** Two calling styles are served:
**   - dialog classes derive from Dialog and override the handlers;
**   - plain dialog procedures (DialogProc) run by template name or number
**     through ProcDialog, which turns every event into one call of the
**     procedure.
**
** Texts are Windows-1252 byte strings throughout, a letter outside it
** kept as one escape (platform/codepage.h); the Qt back end converts at
** its boundary. An edit's limit counts characters (a kept letter is one),
** and its caret and selection are byte offsets into its text that never
** fall inside a kept letter. Ids need not be unique (static labels often
** share -1); lookups take the first control with the id.
*/
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QWidget;

namespace kes {

namespace gdi {
struct Metafile;
}

// Command ids with a fixed meaning in every dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdDialogHelp = 300;  // the program's own Help button

enum class ControlKind : uint8_t {
  Static,          // text label, icon place or etched frame
  GroupBox,
  PushButton,
  DefPushButton,   // the default push button
  CheckBox,        // automatic two-state box
  ThreeState,      // automatic three-state box
  RadioButton,     // automatic; a run of radio buttons forms a group
  Edit,            // single-line edit
  MultiEdit,       // multi-line edit
  ListBox,         // single selection
  MultiListBox,    // multiple selection
  ComboDropDown,   // edit plus list
  ComboDropList,   // list only
  UpDown,          // a pair of arrows beside its buddy (the control before it)
  MonthCalendar,
  DateTimePicker,
  ListView,        // report view with columns
  TreeView,
  OwnerDrawList,   // list box whose items the dialog paints
  OwnerDrawButton, // button that the dialog paints
  ProgressBar,
  Slider,
};

// Flags of a declared control.
enum ControlFlag : unsigned {
  kCtlDisabled = 1u << 0,
  kCtlHidden = 1u << 1,
  kCtlGroupStart = 1u << 2,  // starts a new radio group
  kCtlReadOnly = 1u << 3,
  kCtlSort = 1u << 4,        // list and combo keep their items sorted
  kCtlPassword = 1u << 5,
  kCtlEtched = 1u << 6,      // static drawn as an etched frame
  kCtlSameRow = 1u << 7,     // automatic layout: beside the previous control
  kCtlOwnerDraw = 1u << 8,   // combo box whose items the dialog paints
  kCtlTimeOnly = 1u << 9,    // date-time picker showing a time
  kCtlNumber = 1u << 10,     // edit accepting digits only
  kCtlWantReturn = 1u << 11, // multi-line edit takes Enter
  kCtlDragRows = 1u << 12,   // list view whose current row can be dragged out
};

// What a row dragged out of a list view (kCtlDragRows) carries: its
// index as text, under this type. A window that takes the drop asks the
// dialog that owns the list.
inline constexpr char kDialogRowMimeType[] = "application/x-kes-dialog-row";

// One control of a template: {id, kind, text, flags, box, limit, rect},
// the later fields optional.
struct ControlDecl {
  constexpr ControlDecl() = default;
  constexpr ControlDecl(int id_, ControlKind kind_, std::string_view text_ = {},
                        unsigned flags_ = 0, int box_ = 0, int limit_ = 0, QRect rect_ = {})
      : id(id_), kind(kind_), text(text_), flags(flags_), box(box_), limit(limit_), rect(rect_) {}
  int id = -1;
  ControlKind kind = ControlKind::Static;
  std::string_view text;
  unsigned flags = 0;
  int box = 0;     // id of the group box it sits in, 0 for none
  int limit = 0;   // edit text limit, 0 for none
  QRect rect;      // explicit place in pixels; empty for the automatic layout
};

struct DialogTemplate {
  constexpr DialogTemplate(std::string_view name_, int number_, std::string_view caption_,
                           std::span<const ControlDecl> controls_, QSize size_ = {})
      : name(name_), number(number_), caption(caption_), controls(controls_), size(size_) {}
  std::string_view name;   // template name, or empty for a numbered one
  int number = 0;          // template number, 0 for a named one
  std::string_view caption;
  std::span<const ControlDecl> controls;
  QSize size;              // explicit client size; empty for automatic
};

// Templates that plain dialog procedures are run by. A template is
// registered by a static DialogTemplateRegistration in the file of the
// procedure that uses it, so it is present whenever the procedure is.
const DialogTemplate* findDialogTemplate(std::string_view name);
const DialogTemplate* findDialogTemplate(int number);
struct DialogTemplateRegistration {
  explicit DialogTemplateRegistration(const DialogTemplate& t);
};

// Command notifications (the code that comes with a control's command).
enum class Notify : uint8_t {
  Clicked,      // buttons; also menu-like commands
  DoubleClick,  // list boxes, buttons
  Change,       // edit text changed (also by the program, as the system does)
  KillFocus,
  SetFocus,
  SelChange,    // list and combo selection changed by the user
  DropDown,     // combo list about to open
  CloseUp,
  EditChange,   // combo edit text changed by the user
};

// Notifications of the common controls.
enum class NotifyCode : uint8_t {
  DeltaPos,     // up-down arrow: delta +1 up, -1 down
  ItemChanged,  // list view selection of an item changed
  Click,        // list view click
  DoubleClick,  // list view or tree view double click
  ColumnClick,
  SelChanged,   // tree view selection
  DateChange,   // date-time picker
  Select,       // month calendar day chosen
  Scroll,       // slider moved
};

struct NotifyInfo {
  NotifyCode code = NotifyCode::Click;
  int delta = 0;     // DeltaPos
  int pos = 0;       // DeltaPos: position before the step; Scroll: new position
  int item = -1;     // list view row, tree item handle
  int subItem = 0;   // list view column
  bool selected = false;  // ItemChanged: new selection state
};

// What an owner-drawn control asks to have painted.
struct DrawItemInfo {
  int controlId = 0;
  int item = -1;         // -1: the button itself or an empty list
  intptr_t itemData = 0;
  std::string text;
  bool selected = false;
  bool focused = false;
  bool disabled = false;
  QPainter* painter = nullptr;  // null when nothing is shown (scripted)
  QRect rect;
};

struct DialogDate {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const DialogDate&) const = default;
};

struct ListItem {
  std::string text;
  intptr_t data = 0;
  bool selected = false;  // multi-selection lists
};

struct ListViewRow {
  std::vector<std::string> cells;  // cell 0 is the item text
  intptr_t data = 0;
  bool selected = false;
  int image = 0;  // icon id shown before the item text, 0 none
};

struct ListViewColumn {
  std::string text;
  int width = 0;
};

struct TreeNode {
  int handle = 0;
  int parent = 0;  // 0: a root item
  std::string text;
  intptr_t data = 0;
  bool expanded = false;
};

// A control's colour when none is set (the style's).
inline constexpr uint32_t kNoControlColour = 0xFFFFFFFFu;

// The live state of one control.
struct DialogControl {
  int id = -1;
  ControlKind kind = ControlKind::Static;
  unsigned flags = 0;
  int box = 0;
  QRect rect;
  std::string text;
  bool enabled = true;
  bool visible = true;
  int check = 0;          // 0, 1 or 2 (indeterminate)
  int limit = 0;          // edit: characters it takes, 0 no limit ("\r\n" counts two)
  bool modified = false;  // edit modify flag
  // edit: the selection, or the caret when equal, as byte offsets into
  // text on the boundaries of its characters
  int selStart = 0, selEnd = 0;
  int iconId = 0;         // stock icon shown by a static (0 none)
  // Picture shown by a static, scaled to the control (none: its text).
  std::shared_ptr<const gdi::Metafile> metafile;
  std::vector<ListItem> items;  // list, combo
  int curSel = -1;
  int itemHeight = 0;           // owner-drawn entries' height, 0: the style's
  // Background and text colours (Windows colour values), or none.
  uint32_t backColour = kNoControlColour, textColour = kNoControlColour;
  int low = 0, high = 100, pos = 0;  // up-down, slider, progress
  // A slider's arrow-key and page steps and its tick spacing (0: no ticks).
  int lineStep = 1, pageStep = 10, tickEvery = 0;
  DialogDate date;
  bool dateSet = false;
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
  std::vector<TreeNode> nodes;
  int treeSelection = 0;
  int nextHandle = 1;
  // Replacement handling of typed characters (the numeric-only edit),
  // each its Unicode code point (8 for backspace): answers false to drop
  // the character. Null: every character is taken.
  using CharProc = bool (*)(class Dialog& dlg, int id, char32_t ch);
  CharProc charProc = nullptr;
  // Replacement handling of a list's clicks and keys (a list that draws
  // its own check boxes): a left click in an item's row (item set, key 0),
  // a key pressed while the list has the focus (key a Qt key code, ch
  // its character or 0) or a right button press anywhere on the list
  // (rightButton), or the left button's press, the pointer's moves while
  // it is down and its release (mouse, with the pointer's screen point).
  // A character is its Unicode code point.
  // A combo box's keys and characters come the same way. Answers true
  // when it took the input; false leaves it to the list. Null: the list
  // handles everything.
  enum class Mouse : uint8_t { None, Press, Move, Release };
  struct ListInput {
    int item = -1;
    int key = 0;
    char32_t ch = 0;
    bool rightButton = false;
    Mouse mouse = Mouse::None;
    int screenX = 0, screenY = 0;
  };
  using ListInputProc = bool (*)(class Dialog& dlg, int id, const ListInput& input);
  ListInputProc listInputProc = nullptr;

  bool isButton() const;
  bool isEdit() const { return kind == ControlKind::Edit || kind == ControlKind::MultiEdit; }
  bool isList() const;
  bool isCombo() const {
    return kind == ControlKind::ComboDropDown || kind == ControlKind::ComboDropList;
  }
  bool canFocus() const;
};

// Events of a plain dialog procedure.
enum class DialogMsg : uint8_t {
  InitDialog,  // param: the initial parameter; answer nonzero for default focus
  Command,     // id, code
  Notify,      // id, notify
  Timer,       // id
  Paint,
  DrawItem,    // id, draw
  HelpInfo,    // id: the control that had the focus (F1 without the hook)
  ContextMenu, // id: control clicked (0: the dialog), point
  Destroy,
};

struct DialogMessage {
  DialogMsg type = DialogMsg::Command;
  int id = 0;
  Notify code = Notify::Clicked;
  intptr_t param = 0;
  const NotifyInfo* notify = nullptr;
  DrawItemInfo* draw = nullptr;
  QPoint point;
};

class Dialog;
using DialogProc = intptr_t (*)(Dialog& dlg, const DialogMessage& msg);

// What a back end attaches to a dialog to show it.
class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual void controlsCreated() = 0;          // fresh controls, before init
  virtual void controlChanged(int index) = 0;  // any state of control [index]
  virtual void dialogChanged() = 0;            // caption, window state, geometry
  virtual void focusChanged(int id) = 0;
  virtual void timersChanged() = 0;
  virtual void workPosted() = 0;               // posted commands wait
  virtual void ended() = 0;                    // endDialog was called
  virtual void activate() {}                   // a modeless window to the front, focused
};

class Dialog {
 public:
  explicit Dialog(const DialogTemplate& t);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // ---- running ------------------------------------------------------
  // Runs the dialog modally through the current back end; the result of
  // endDialog, or -1 when the dialog cannot be shown.
  int doModal(QWidget* owner = nullptr, intptr_t initParam = 0);
  // Shows the dialog modelessly; false when it cannot be shown.
  bool createModeless(QWidget* owner = nullptr, intptr_t initParam = 0);
  void destroyWindow();
  void endDialog(int result);
  bool isEnded() const { return m_ended; }
  bool isOpen() const { return m_open; }
  bool isModeless() const { return m_modeless; }
  int result() const { return m_result; }
  const DialogTemplate& dialogTemplate() const { return *m_template; }
  std::string_view templateName() const;
  QWidget* owner() const { return m_owner; }

  // ---- handlers -----------------------------------------------------
  // Answer true to put the focus on the first control that takes it.
  virtual bool onInitDialog(intptr_t param);
  // Default: 1 runs onOK, 2 runs onCancel.
  virtual void onCommand(int id, Notify code);
  // Answer nonzero to refuse an up-down step.
  virtual intptr_t onNotify(int id, const NotifyInfo& info);
  virtual void onTimer(int id);
  virtual void onPaint();
  virtual void onDrawItem(DrawItemInfo& draw);
  virtual void onOK();      // default endDialog(1)
  virtual void onCancel();  // default endDialog(2)
  // F1 that no message filter took: the control that had the focus.
  virtual bool onHelpInfo(int focusId);
  virtual bool onContextMenu(int controlId, QPoint screenPoint);
  virtual void onDestroy();
  // The window became active (true) or lost the activation (false).
  virtual void onActivate(bool active);
  // A message of the program's own (numbered like the system's user
  // messages) with its parameter; answers what the handler gives.
  virtual intptr_t onUserMessage(int message, intptr_t param);

  // ---- controls: state -------------------------------------------------
  DialogControl* control(int id);
  const DialogControl* control(int id) const;
  bool hasControl(int id) const { return control(id) != nullptr; }
  std::vector<DialogControl>& controls() { return m_controls; }
  const std::vector<DialogControl>& controls() const { return m_controls; }
  // The control a label's underlined letter gives the focus to: the next
  // control after it that is not itself a label or picture, when it is
  // one of the kinds that take the focus (an index into controls(), -1
  // for none). Whether it takes it now is its state's affair.
  int labelTarget(size_t label) const;
  // Whether a text underlines a letter ("&Field:" does, "A && B" does not).
  static bool hasMnemonic(std::string_view text);

  std::string text(int id) const;
  // The first maxChars characters of a control's text (a kept letter is
  // one), as a reader with room for that many takes it.
  std::string text(int id, size_t maxChars) const;
  void setText(int id, std::string_view text);
  // The system's integer reading: leading blanks, a minus sign when
  // signed, digits, nothing after. ok (when given) tells success.
  long intValue(int id, bool* ok = nullptr, bool isSigned = true) const;
  void setInt(int id, long value, bool isSigned = true);
  void enable(int id, bool on = true);
  bool isEnabled(int id) const;
  void show(int id, bool on = true);
  bool isVisible(int id) const;
  void checkButton(int id, int state);
  int isChecked(int id) const;
  void checkRadioButton(int first, int last, int id);
  void setFocus(int id);
  int focusId() const { return m_focusId; }
  void setDefaultButton(int id);
  int defaultButton() const;
  void setIcon(int id, int stockIconId);
  // A static's picture; the previous one is let go.
  void setMetafile(int id, std::shared_ptr<const gdi::Metafile> picture);
  std::shared_ptr<const gdi::Metafile> metafile(int id) const;

  // edits
  void limitText(int id, int limit);
  void setSel(int id, int start, int end);  // end -1: to the end
  std::pair<int, int> sel(int id) const;
  void replaceSel(int id, std::string_view text);
  bool isModified(int id) const;
  void setModified(int id, bool modified);
  // Character handling of an edit (see DialogControl::CharProc); answers
  // the previous one.
  DialogControl::CharProc setCharProc(int id, DialogControl::CharProc proc);
  // Click and key handling of a list (see DialogControl::ListInputProc);
  // answers the previous one.
  DialogControl::ListInputProc setListInputProc(int id, DialogControl::ListInputProc proc);

  // lists and combos (index based, -1 for none)
  int addString(int id, std::string_view text);
  int insertString(int id, int index, std::string_view text);  // -1 appends
  int deleteString(int id, int index);  // remaining count, -1 on error
  void resetContent(int id);
  // First item from after `start` that begins with text (case ignored),
  // wrapping round; -1 when none.
  int findString(int id, int start, std::string_view text) const;
  int findStringExact(int id, int start, std::string_view text) const;
  int selectString(int id, int start, std::string_view text);
  int setCurSel(int id, int index);  // -1 on an index out of range
  int curSel(int id) const;
  int count(int id) const;
  std::string itemText(int id, int index) const;
  int setItemData(int id, int index, intptr_t data);
  intptr_t itemData(int id, int index) const;
  // A control's background and text colours (Windows colour values;
  // kNoControlColour: the style's).
  void setControlColours(int id, uint32_t background, uint32_t text = kNoControlColour);
  // Height of an owner-drawn list's or combo's entries, in pixels.
  void setItemHeight(int id, int height);
  // Paints an owner-drawn control again (its samples follow another
  // control's choice).
  void redrawControl(int id);
  // multi-selection lists
  int setItemSel(int id, int index, bool on);  // index -1: every item
  bool itemSel(int id, int index) const;
  int selCount(int id) const;
  std::vector<int> selItems(int id) const;

  // list views
  int insertColumn(int id, int column, std::string_view text, int width);
  // A column heading's text (the width stays).
  bool setColumnText(int id, int column, std::string_view text);
  std::string columnText(int id, int column) const;
  int insertRow(int id, int row, std::string_view text, intptr_t data = 0);
  bool setRowText(int id, int row, int column, std::string_view text);
  std::string rowText(int id, int row, int column) const;
  bool deleteRow(int id, int row);
  void deleteAllRows(int id);
  int rowCount(int id) const;
  intptr_t rowData(int id, int row) const;
  bool setRowData(int id, int row, intptr_t data);
  // The icon before a row's text (an icon id of host.h, 0 none).
  bool setRowImage(int id, int row, int image);
  int rowImage(int id, int row) const;
  bool setRowSelected(int id, int row, bool on);
  // Next selected row after `after` (-1 from the start), -1 when none.
  int nextSelectedRow(int id, int after = -1) const;

  // tree views (handles are 1 and up; 0 is none)
  int insertTreeItem(int id, int parent, std::string_view text, intptr_t data = 0);
  void deleteAllTreeItems(int id);
  int treeSelection(int id) const;
  bool selectTreeItem(int id, int handle);
  const TreeNode* treeItem(int id, int handle) const;
  std::vector<int> treeChildren(int id, int parent) const;

  // up-down, slider, progress
  void setRange(int id, int low, int high);
  void setPos(int id, int pos);
  int pos(int id) const;
  // A slider's steps: arrow keys, Page Up and Down, and the ticks shown.
  void setSliderSteps(int id, int line, int page, int tickEvery);

  // month calendar and date-time picker
  void setDate(int id, const DialogDate& date);
  DialogDate date(int id) const;

  // ---- the dialog window ----------------------------------------------
  std::string caption() const { return m_caption; }
  void setCaption(std::string_view caption);
  // Screen rectangle of the dialog window; empty until a back end or the
  // dialog itself places it.
  QRect windowRect() const { return m_windowRect; }
  void moveWindow(const QRect& r);
  void setControlRect(int id, const QRect& r);
  QRect controlRect(int id) const;
  // Where the back end has put the window and a control, without taking
  // the layout over.
  void noteWindowRect(const QRect& r) { m_windowRect = r; }
  void noteControlRect(int id, const QRect& r);
  // True once the dialog has placed controls itself: the back end then
  // keeps every control where the model says.
  bool explicitLayout() const { return m_explicitLayout; }
  void enableWindow(bool on);
  bool isWindowEnabled() const { return m_windowEnabled; }
  // Hides an open modeless window and shows it again (a window never
  // shown is not shown by this).
  void showWindow(bool on);
  // Brings an open modeless window to the front and gives it the input.
  void activateWindow();
  bool isWindowShown() const { return m_windowShown; }
  void setTimer(int timerId, int milliseconds);
  void killTimer(int timerId);
  const std::map<int, int>& timers() const { return m_timers; }
  // Hands a message of the program's own to the open dialog at once;
  // 0 when the dialog is not open.
  intptr_t sendMessage(int message, intptr_t param);
  // Queues a command to run once the current event is handled.
  void postCommand(int id, Notify code = Notify::Clicked);
  // Queues a message of the program's own the same way (onUserMessage).
  void postMessage(int message, intptr_t param);
  void runPosted();
  // Type of the system's message box this dialog is (-1: not one);
  // the scripted back end answers and records message boxes by it.
  int messageBoxType() const { return m_messageBoxType; }
  const std::string& messageBoxText() const { return m_messageBoxText; }
  void markMessageBox(int type, std::string_view text) {
    m_messageBoxType = type;
    m_messageBoxText = std::string(text);
  }
  // Painting, asked by the back end.
  void paint();
  void drawItem(DrawItemInfo& draw);

  // ---- user input: what a user does, as both back ends feed it ----------
  // Each answers false (and changes nothing) when the control is missing,
  // hidden or disabled, or the window is disabled.
  bool userClick(int id);
  bool userDoubleClick(int id, int index = -1);
  bool userType(int id, std::string_view text);   // replaces the text, like paste
  // The text an edit's own editing left (a deletion, a paste, an undo)
  // with the caret or selection there; cut to the limit. selStart -1: the
  // caret after the text.
  bool userEdit(int id, std::string_view text, int selStart, int selEnd);
  // One typed character, its Unicode code point (8: backspace; '\r' a
  // line break of a multi-line edit), at the caret or over the selection.
  bool userChar(int id, char32_t ch);
  // The caret moved or text was selected in an edit (mouse, arrow keys):
  // the edit keeps it, nobody is told.
  bool userSelectText(int id, int start, int end);
  bool userSelect(int id, int index);              // list/combo selection
  bool userToggleItem(int id, int index);          // multi-list item
  bool userClickItem(int id, int index);           // left click in a list's item row
  bool userListKey(int id, int key, char32_t ch);  // key in a focused list, its character
  // The right button pressed on a list or a list view: only its input
  // handling sees it (false without one).
  bool userListRightButton(int id);
  // The left button pressed on a list (after its click), the pointer moved
  // while it is down, and released, at a screen point: true when the
  // list's input hook took it.
  bool userListMouse(int id, DialogControl::Mouse phase, int screenX, int screenY);
  bool userDropDown(int id);
  bool userCloseUp(int id);  // a combo's list closed (after a choice or none)
  bool userFocus(int id);
  bool userUpDown(int id, bool up);
  bool userSelectRow(int id, int row);
  bool userColumnClick(int id, int column);        // a list view's column heading
  bool userSelectTreeItem(int id, int handle);
  bool userSetDate(int id, const DialogDate& date);
  bool userSlide(int id, int pos);
  bool userKey(int key, unsigned modifiers);       // Qt key codes
  bool userContextMenu(int id, QPoint screenPoint);
  void userTimer(int timerId);
  bool userClose();                                // the window's close box
  // The window is activated (or focused) or deactivated; answers false
  // while the dialog is not open. Disabled windows are told as well.
  bool userActivate(bool active);

  // ---- back end ---------------------------------------------------------
  // The back end's view of the open window; owned by the dialog when it
  // is adopted (modeless windows), else by the back end for one run.
  void attachView(DialogView* view) { m_view = view; }
  void adoptView(std::unique_ptr<DialogView> view);
  DialogView* view() const { return m_view; }
  // Called by the back end when the window comes up: fresh controls,
  // onInitDialog, focus.
  bool start(QWidget* owner, intptr_t initParam, bool modeless);
  // Called by the back end when the window is gone.
  void finish();

 protected:
  void notifyCommand(int id, Notify code);
  intptr_t notify(int id, const NotifyInfo& info);

 private:
  int indexOf(int id) const;
  void changed(const DialogControl& c);
  bool usable(const DialogControl* c) const;
  void clickRadio(DialogControl& c);
  std::vector<DialogControl*> radioGroupOf(const DialogControl& c);
  // A plain letter typed on a button: the control it underlines acts.
  bool pressMnemonic(int key, unsigned modifiers);

  const DialogTemplate* m_template;
  std::vector<DialogControl> m_controls;
  std::string m_caption;
  QRect m_windowRect;
  QWidget* m_owner = nullptr;
  DialogView* m_view = nullptr;
  std::unique_ptr<DialogView> m_ownedView;
  int m_focusId = 0;
  int m_result = 0;
  bool m_ended = false;
  bool m_open = false;
  bool m_modeless = false;
  bool m_explicitLayout = false;
  bool m_windowEnabled = true;
  bool m_windowShown = true;
  int m_messageBoxType = -1;
  std::string m_messageBoxText;
  std::map<int, int> m_timers;
  struct PostedWork {
    int id;           // command id, or message number
    Notify code;
    bool isMessage;
    intptr_t param;
  };
  std::deque<PostedWork> m_posted;
};

// A plain dialog procedure run over a template.
class ProcDialog : public Dialog {
 public:
  ProcDialog(const DialogTemplate& t, DialogProc proc) : Dialog(t), m_proc(proc) {}
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void onTimer(int id) override;
  void onPaint() override;
  void onDrawItem(DrawItemInfo& draw) override;
  bool onHelpInfo(int focusId) override;
  bool onContextMenu(int controlId, QPoint screenPoint) override;
  void onDestroy() override;

 private:
  DialogProc m_proc;
};

}  // namespace kes
