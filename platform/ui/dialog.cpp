/*
 * Keeps a dialog's state as plain DialogControl records, apart from whatever view shows them. The
 * start method copies the template into the records; after that the program's calls and the
 * user... methods change them, and an attached view is told which index changed. User input
 * generally checks that the control is usable, moves the focus, changes the state, notifies the
 * handler and then runs posted work. Handlers can change the dialog or end it, so controls are
 * looked up again after a notification. Once m_ended is set, commands and notifications are
 * dropped, while m_open lasts until finish.
 */
#include "platform/ui/dialog.h"

#include <Qt>
#include <algorithm>
#include <cstdlib>

#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/ui/host.h"

namespace kes {

// ---- templates -----------------------------------------------------------

namespace {

// The key of a text's underlined letter ("&Yes": Y), 0 for none; "&&" is
// an ampersand.
int mnemonicOf(std::string_view text) {
  // Stops one short of the end, so a trailing ampersand underlines nothing. In "Save && E&xit" the
  // pair is skipped and the x gives Qt::Key_X.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const unsigned char ch = uint8_t(text[i + 1]);
    if (ch >= 'a' && ch <= 'z') return Qt::Key_A + (ch - 'a');
    if (ch >= 'A' && ch <= 'Z') return Qt::Key_A + (ch - 'A');
    if (ch >= '0' && ch <= '9') return Qt::Key_0 + (ch - '0');
    // The first single ampersand decides: when no ASCII letter or digit follows it, later ones are
    // not looked at.
    return 0;
  }
  return 0;
}

// Holds plain pointers and owns no template. The transparent std::less<> lets a string_view be
// looked up without building a string.
struct TemplateRegistry {
  std::map<std::string, const DialogTemplate*, std::less<>> byName;
  std::map<int, const DialogTemplate*> byNumber;
};

// Made on the first call, so a registration that runs during static initialisation of another
// source file finds the maps ready.
TemplateRegistry& registry() {
  static TemplateRegistry r;
  return r;
}

// List searches compare item texts as Windows-1252 text.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return prefix.size() <= s.size() && equalNoCase1252(s.substr(0, prefix.size()), prefix);
}

// A caret position of an edit's text, clamped to it and moved back to the
// start of a kept letter it would fall inside.
int caretIn(std::string_view text, int pos) {
  // A negative position has to become 0 before the cast, or it would turn into a huge offset.
  return int(cp1252CutLength(text, size_t(std::max(pos, 0))));
}

// The start of the character before pos (pos on a boundary, above 0).
size_t previousCharStart(std::string_view text, size_t pos) {
  // Characters differ in length, so the text is walked from its start. The step of at least 1
  // guarantees that the loop ends. With one-byte characters and pos 3, before takes 0, 1 and 2,
  // and 2 is the answer.
  size_t at = 0, before = 0;
  while (at < pos) {
    before = at;
    at += std::max<size_t>(cp1252CharBytes(text, at), 1);
  }
  return before;
}

// A text cut to an edit's limit of characters (0: none), never inside a
// kept letter.
void cutToLimit(std::string& text, int limit) {
  if (limit > 0) text.resize(cp1252BytesOfChars(text, size_t(limit)));
}

}  // namespace

// Names are matched with their case; null when none is registered.
const DialogTemplate* findDialogTemplate(std::string_view name) {
  auto& r = registry().byName;
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

const DialogTemplate* findDialogTemplate(int number) {
  auto& r = registry().byNumber;
  auto it = r.find(number);
  return it == r.end() ? nullptr : it->second;
}

// Stores the address of the template, which must therefore outlive its use. An empty name or the
// number 0 leaves out that way of finding it, and a later registration of the same name or number
// replaces the earlier one.
DialogTemplateRegistration::DialogTemplateRegistration(const DialogTemplate& t) {
  if (!t.name.empty()) registry().byName[std::string(t.name)] = &t;
  if (t.number != 0) registry().byNumber[t.number] = &t;
}

// ---- controls ------------------------------------------------------------

bool DialogControl::isButton() const {
  // The kinds that checkButton accepts and that Space or an underlined letter can press.
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::ThreeState:
    case ControlKind::RadioButton:
    case ControlKind::OwnerDrawButton:
      return true;
    default:
      return false;
  }
}

// Combos and list views are not included: a combo also has a text of its own, and a list view
// keeps rows instead of items.
bool DialogControl::isList() const {
  return kind == ControlKind::ListBox || kind == ControlKind::MultiListBox ||
         kind == ControlKind::OwnerDrawList;
}

// Asked by userFocus and by the default focus in start. A direct setFocus does not ask it, so the
// program can put the focus on a control that the user could not reach.
bool DialogControl::canFocus() const {
  if (!enabled || !visible) return false;
  return kind != ControlKind::Static && kind != ControlKind::GroupBox &&
         kind != ControlKind::ProgressBar && kind != ControlKind::UpDown;
}

// ---- the dialog ------------------------------------------------------------

Dialog::Dialog(const DialogTemplate& t) : m_template(&t), m_caption(t.caption) {}

Dialog::~Dialog() {
  // Cleared before the view is destroyed, so that a call back into the dialog from the view's
  // destructor finds no view to tell.
  m_view = nullptr;
  m_ownedView.reset();
}

// The dialog owns the view from here on; m_view is the plain pointer that the other methods test
// and call.
void Dialog::adoptView(std::unique_ptr<DialogView> view) {
  m_ownedView = std::move(view);
  m_view = m_ownedView.get();
}

std::string_view Dialog::templateName() const { return m_template->name; }

int Dialog::doModal(QWidget* owner, intptr_t initParam) {
  return dialogHost().runModal(*this, owner, initParam);
}

bool Dialog::createModeless(QWidget* owner, intptr_t initParam) {
  return dialogHost().showModeless(*this, owner, initParam);
}

void Dialog::destroyWindow() {
  // Does nothing for a dialog that was never opened or has already been through finish.
  if (m_open) dialogHost().closeModeless(*this);
}

// Builds the state of a run afresh, so one Dialog object can be opened repeatedly. The order
// matters: the controls exist before the view hears of them, and the view knows them before
// onInitDialog, whose changes reach it as indexes into m_controls. The answer is true even when
// onInitDialog has already ended the dialog.
bool Dialog::start(QWidget* owner, intptr_t initParam, bool modeless) {
  m_controls.clear();
  m_explicitLayout = false;
  for (const ControlDecl& d : m_template->controls) {
    DialogControl c;
    c.id = d.id;
    c.kind = d.kind;
    c.flags = d.flags;
    c.box = d.box;
    c.rect = d.rect;
    c.text = std::string(d.text);
    c.enabled = !(d.flags & kCtlDisabled);
    c.visible = !(d.flags & kCtlHidden);
    c.limit = d.limit;
    if (c.kind == ControlKind::UpDown) {  // the system's default range runs downwards
      c.low = 100;
      c.high = 0;
    }
    // One control with a rectangle of its own is enough to make the whole layout explicit.
    if (!d.rect.isEmpty()) m_explicitLayout = true;
    // A list or combo starts without text, whatever the template declares: what it shows comes
    // from its items, or from typing.
    if (c.isList() || c.isCombo()) c.text.clear();
    m_controls.push_back(std::move(c));
  }
  m_caption = std::string(m_template->caption);
  // Takes just the size from the template and keeps the position that an earlier moveWindow gave.
  if (!m_template->size.isEmpty()) m_windowRect = QRect(m_windowRect.topLeft(), m_template->size);
  m_owner = owner;
  m_modeless = modeless;
  // Must be set before onInitDialog, because notifyCommand, notify and sendMessage drop everything
  // while the dialog is not open.
  m_open = true;
  m_ended = false;
  m_result = 0;
  m_focusId = 0;
  m_windowEnabled = true;
  // Timers and posted work left from before this run do not carry over into it.
  m_timers.clear();
  m_posted.clear();
  if (m_view) m_view->controlsCreated();
  bool defaultFocus = onInitDialog(initParam);
  // A handler that has placed the focus itself answers false; otherwise the first control in
  // template order that can take the focus gets it.
  if (!m_ended && defaultFocus) {
    for (const DialogControl& c : m_controls)
      if (c.canFocus()) {
        setFocus(c.id);
        break;
      }
  }
  // Work that onInitDialog posted is done before start returns.
  runPosted();
  return true;
}

void Dialog::finish() {
  if (!m_open) return;
  // Called while the dialog still counts as open. Timers and posted work are dropped afterwards,
  // so whatever onDestroy adds goes with them.
  onDestroy();
  m_open = false;
  m_timers.clear();
  m_posted.clear();
}

// Marks the dialog as ended without closing it: finish does that later. The first result stands,
// so a second call from a nested handler cannot replace it.
void Dialog::endDialog(int result) {
  if (m_ended) return;
  m_ended = true;
  m_result = result;
  if (m_view) m_view->ended();
}

// ---- default handlers -------------------------------------------------------

bool Dialog::onInitDialog(intptr_t) { return true; }

// An override that does not pass its commands on to this one has to deal with OK and Cancel
// itself, or they do nothing.
void Dialog::onCommand(int id, Notify code) {
  if (code != Notify::Clicked) return;
  if (id == kIdOk) onOK();
  else if (id == kIdCancel) onCancel();
}

intptr_t Dialog::onNotify(int, const NotifyInfo&) { return 0; }
void Dialog::onTimer(int) {}
void Dialog::onPaint() {}
void Dialog::onDrawItem(DrawItemInfo&) {}
void Dialog::onOK() { endDialog(kIdOk); }
void Dialog::onCancel() { endDialog(kIdCancel); }
bool Dialog::onHelpInfo(int) { return false; }
bool Dialog::onContextMenu(int, QPoint) { return false; }
void Dialog::onDestroy() {}
void Dialog::onActivate(bool) {}
intptr_t Dialog::onUserMessage(int, intptr_t) { return 0; }

void Dialog::activateWindow() {
  if (m_open && m_view) m_view->activate();
}

// Calls the handler at once and returns its answer, where postMessage only queues. The 0 for a
// closed or ended dialog looks the same as a handler's 0.
intptr_t Dialog::sendMessage(int message, intptr_t param) {
  if (!m_open || m_ended) return 0;
  const intptr_t answer = onUserMessage(message, param);
  runPosted();
  return answer;
}

// Commands reach onCommand through this gate, so a handler that has called endDialog gets no
// further ones from the same input.
void Dialog::notifyCommand(int id, Notify code) {
  if (!m_open || m_ended) return;
  onCommand(id, code);
}

intptr_t Dialog::notify(int id, const NotifyInfo& info) {
  if (!m_open || m_ended) return 0;
  return onNotify(id, info);
}

void Dialog::paint() {
  // Tests m_open alone, so a dialog that has ended still paints until finish; drawItem does the
  // same.
  if (m_open) onPaint();
}

void Dialog::drawItem(DrawItemInfo& draw) {
  if (m_open) onDrawItem(draw);
}

// ---- control lookup -----------------------------------------------------------

int Dialog::indexOf(int id) const {
  // The first control with the id wins. Later ones that share it are reached by position alone, as
  // labelTarget and radioGroupOf do.
  for (size_t i = 0; i < m_controls.size(); ++i)
    if (m_controls[i].id == id) return int(i);
  return -1;
}

DialogControl* Dialog::control(int id) {
  int i = indexOf(id);
  return i < 0 ? nullptr : &m_controls[size_t(i)];
}

const DialogControl* Dialog::control(int id) const {
  int i = indexOf(id);
  return i < 0 ? nullptr : &m_controls[size_t(i)];
}

// The index is worked out from the address, so c must be the element inside m_controls and never a
// copy.
void Dialog::changed(const DialogControl& c) {
  if (m_view) m_view->controlChanged(int(&c - m_controls.data()));
}

// ---- text, numbers, state --------------------------------------------------------

std::string Dialog::text(int id) const {
  const DialogControl* c = control(id);
  if (!c) return {};
  // A drop-down list shows one of its items, so its text comes from the selection, and is empty
  // when nothing is selected.
  if (c->kind == ControlKind::ComboDropList)
    return c->curSel >= 0 && size_t(c->curSel) < c->items.size() ? c->items[size_t(c->curSel)].text
                                                                   : std::string();
  return c->text;
}

std::string Dialog::text(int id, size_t maxChars) const {
  std::string t = text(id);
  // The limit counts characters and the helper turns it into bytes, so a character stored in
  // several bytes is not split.
  t.resize(cp1252BytesOfChars(t, maxChars));
  return t;
}

void Dialog::setText(int id, std::string_view text) {
  DialogControl* c = control(id);
  if (!c) return;
  // Lists have no text to set, and the call is ignored.
  if (c->isList()) return;
  // Selects the item equal to the text without regard to case. When there is none, the old
  // selection stays.
  if (c->kind == ControlKind::ComboDropList) {
    int i = findStringExact(id, -1, text);
    if (i >= 0) setCurSel(id, i);
    return;
  }
  c->text = std::string(text);
  if (c->isEdit()) {
    // A text set by the program counts as unmodified and puts the caret at the start. Both are
    // done before the Change notification, so its handler already sees them.
    c->modified = false;
    c->selStart = c->selEnd = 0;
  }
  changed(*c);
  // The system tells the dialog of every edit change, the program's too.
  if (c->isEdit()) notifyCommand(id, Notify::Change);
}

// Reads leading blanks, a minus when isSigned, then digits up to the very end. "12 " and "12a"
// fail, and so does "-5" when unsigned. A failure gives 0, which ok alone tells from a real 0.
long Dialog::intValue(int id, bool* ok, bool isSigned) const {
  std::string t = text(id);
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (isSigned && i < t.size() && t[i] == '-') negative = true, ++i;
  size_t digits = i;
  long long value = 0;
  bool good = true;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    value = value * 10 + (t[i] - '0');
    // The negative side reaches one further: "-2147483648" passes while "2147483648" fails as a
    // signed number. Unsigned numbers go up to 4294967295.
    if (value > (isSigned ? 2147483647LL + (negative ? 1 : 0) : 4294967295LL)) good = false;
    ++i;
  }
  // No digit at all, or anything left after the digits, makes the text invalid.
  if (i == digits || i != t.size()) good = false;
  if (ok) *ok = good;
  if (!good) return 0;
  return long(negative ? -value : value);
}

void Dialog::setInt(int id, long value, bool isSigned) {
  setText(id, isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned long>(value)));
}

void Dialog::enable(int id, bool on) {
  DialogControl* c = control(id);
  // An unchanged state returns early and spares the view. A control that is disabled while it has
  // the focus keeps it: m_focusId is not touched here.
  if (!c || c->enabled == on) return;
  c->enabled = on;
  changed(*c);
}

bool Dialog::isEnabled(int id) const {
  const DialogControl* c = control(id);
  return c && c->enabled;
}

void Dialog::show(int id, bool on) {
  DialogControl* c = control(id);
  if (!c || c->visible == on) return;
  c->visible = on;
  changed(*c);
}

bool Dialog::isVisible(int id) const {
  const DialogControl* c = control(id);
  return c && c->visible;
}

// Sets the state without a Clicked notification; userClick is the path that tells the handler.
void Dialog::checkButton(int id, int state) {
  DialogControl* c = control(id);
  if (!c || !c->isButton()) return;
  c->check = state;
  changed(*c);
}

int Dialog::isChecked(int id) const {
  const DialogControl* c = control(id);
  return c ? c->check : 0;
}

// Works on a range of ids, where clickRadio goes by position. With 10, 12 and 11, button 11 is
// checked and 10 and 12 are cleared; an id outside the range clears them all.
void Dialog::checkRadioButton(int first, int last, int id) {
  for (DialogControl& c : m_controls)
    if (c.id >= first && c.id <= last && c.isButton()) {
      int want = c.id == id ? 1 : 0;
      if (c.check != want) {
        c.check = want;
        changed(c);
      }
    }
}

void Dialog::setFocus(int id) {
  if (id != 0 && !control(id)) id = 0;  // no such control: nothing has the focus
  // Setting the focus where it already is sends no notifications.
  if (id == m_focusId) return;
  int old = m_focusId;
  // Changed before the handlers run, so a KillFocus handler already finds the new control as the
  // focused one.
  m_focusId = id;
  // Edits, lists and combos hear of focus changes; buttons and other kinds get no notification.
  auto tell = [this](int cid, Notify code) {
    const DialogControl* c = control(cid);
    if (c && (c->isEdit() || c->isList() || c->isCombo())) notifyCommand(cid, code);
  };
  if (old) tell(old, Notify::KillFocus);
  if (m_view) m_view->focusChanged(id);
  // The KillFocus handler or the view may have moved the focus on, in which case this control is
  // not told that it has it.
  if (m_focusId == id) tell(id, Notify::SetFocus);
}

// Demotes any other default button and promotes the named one if it is a plain push button. An id
// of another kind leaves the dialog without a default, and Enter then falls back to kIdOk in
// userKey.
void Dialog::setDefaultButton(int id) {
  for (DialogControl& c : m_controls) {
    if (c.kind == ControlKind::DefPushButton && c.id != id) {
      c.kind = ControlKind::PushButton;
      changed(c);
    } else if (c.id == id && c.kind == ControlKind::PushButton) {
      c.kind = ControlKind::DefPushButton;
      changed(c);
    }
  }
}

int Dialog::defaultButton() const {
  for (const DialogControl& c : m_controls)
    if (c.kind == ControlKind::DefPushButton) return c.id;
  return 0;
}

void Dialog::setIcon(int id, int stockIconId) {
  DialogControl* c = control(id);
  if (!c || c->iconId == stockIconId) return;
  c->iconId = stockIconId;
  changed(*c);
}

void Dialog::setMetafile(int id, std::shared_ptr<const gdi::Metafile> picture) {
  DialogControl* c = control(id);
  // Pictures are compared by pointer, so an equal picture in another object still counts as new.
  if (!c || c->metafile == picture) return;
  c->metafile = std::move(picture);
  changed(*c);
}

std::shared_ptr<const gdi::Metafile> Dialog::metafile(int id) const {
  const DialogControl* c = control(id);
  return c ? c->metafile : nullptr;
}

// ---- edits ------------------------------------------------------------------

void Dialog::limitText(int id, int limit) {
  DialogControl* c = control(id);
  if (!c || c->limit == limit) return;
  // Applies to later user input only. The text already there is not cut, and setText and
  // replaceSel do not look at the limit.
  c->limit = limit;
  changed(*c);
}

// Both ends are byte positions, clamped to the text. A negative end means the end of the text, so
// 0 and -1 select everything; 4 and 1 in "hello" are swapped to 1 and 4.
void Dialog::setSel(int id, int start, int end) {
  DialogControl* c = control(id);
  if (!c) return;
  int n = int(c->text.size());
  if (start < 0) {  // -1 removes the selection, keeping the caret
    c->selStart = c->selEnd;
  } else {
    c->selStart = caretIn(c->text, start);
    c->selEnd = end < 0 ? n : caretIn(c->text, end);
    if (c->selEnd < c->selStart) std::swap(c->selStart, c->selEnd);
  }
  changed(*c);
}

std::pair<int, int> Dialog::sel(int id) const {
  const DialogControl* c = control(id);
  return c ? std::pair{c->selStart, c->selEnd} : std::pair{0, 0};
}

void Dialog::replaceSel(int id, std::string_view text) {
  DialogControl* c = control(id);
  if (!c || !c->isEdit()) return;
  size_t a = size_t(caretIn(c->text, c->selStart));
  // Kept at or above a, so that the length b - a cannot wrap around.
  size_t b = size_t(std::max(caretIn(c->text, c->selEnd), int(a)));
  c->text.replace(a, b - a, text);
  c->selStart = c->selEnd = int(a + text.size());
  // Unlike setText, an insertion by the program counts as a modification.
  c->modified = true;
  changed(*c);
  notifyCommand(id, Notify::Change);
}

bool Dialog::isModified(int id) const {
  const DialogControl* c = control(id);
  return c && c->modified;
}

void Dialog::setModified(int id, bool modified) {
  if (DialogControl* c = control(id)) c->modified = modified;
}

DialogControl::CharProc Dialog::setCharProc(int id, DialogControl::CharProc proc) {
  DialogControl* c = control(id);
  if (!c) return nullptr;
  // Handed back so that the new procedure can call the earlier one, or the caller can restore it.
  // Null stands both for no control and for no earlier procedure.
  DialogControl::CharProc old = c->charProc;
  c->charProc = proc;
  return old;
}

DialogControl::ListInputProc Dialog::setListInputProc(int id, DialogControl::ListInputProc proc) {
  DialogControl* c = control(id);
  if (!c) return nullptr;
  DialogControl::ListInputProc old = c->listInputProc;
  c->listInputProc = proc;
  return old;
}

// ---- lists and combos ------------------------------------------------------------

int Dialog::addString(int id, std::string_view text) {
  DialogControl* c = control(id);
  if (!c || !(c->isList() || c->isCombo())) return -1;
  size_t at = c->items.size();
  // The new item goes after those that compare equal: "b" added to "a", "B", "c" lands at index 2.
  if (c->flags & kCtlSort) {
    at = 0;
    while (at < c->items.size() && compareNoCase(text, c->items[at].text) >= 0) ++at;
  }
  c->items.insert(c->items.begin() + long(at), ListItem{std::string(text), 0, false});
  // The selection stays with its item: with item 2 selected, an insertion at 1 makes it 3. No
  // selection (-1) is below any position and stays.
  if (c->curSel >= int(at)) ++c->curSel;
  changed(*c);
  return int(at);
}

int Dialog::insertString(int id, int index, std::string_view text) {
  DialogControl* c = control(id);
  if (!c || !(c->isList() || c->isCombo())) return -1;
  // An index equal to the count appends, as a negative one does. The sort flag is not looked at
  // here, so the caller keeps the order of a sorted list.
  if (index > int(c->items.size())) return -1;
  size_t at = index < 0 ? c->items.size() : size_t(index);
  c->items.insert(c->items.begin() + long(at), ListItem{std::string(text), 0, false});
  if (c->curSel >= int(at)) ++c->curSel;
  changed(*c);
  return int(at);
}

int Dialog::deleteString(int id, int index) {
  DialogControl* c = control(id);
  if (!c || index < 0 || size_t(index) >= c->items.size()) return -1;
  c->items.erase(c->items.begin() + index);
  // Deleting the selected item leaves nothing selected; deleting one above it moves the index down
  // with its item.
  if (c->curSel == index) c->curSel = -1;
  else if (c->curSel > index) --c->curSel;
  changed(*c);
  // The number of items left, not the index that was deleted.
  return int(c->items.size());
}

void Dialog::resetContent(int id) {
  DialogControl* c = control(id);
  if (!c) return;
  c->items.clear();
  c->curSel = -1;
  // A combo that can be typed in keeps its typed text when its items go.
  if (c->kind == ControlKind::ComboDropList) c->text.clear();
  changed(*c);
}

int Dialog::findString(int id, int start, std::string_view text) const {
  const DialogControl* c = control(id);
  if (!c || c->items.empty()) return -1;
  int n = int(c->items.size());
  // The search starts after start, wraps around and looks at start itself last: with 5 items and
  // start 3 the order is 4, 0, 1, 2, 3. Any start outside the list begins at 0.
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    if (startsWithNoCase(c->items[size_t(i)].text, text)) return i;
  }
  return -1;
}

int Dialog::findStringExact(int id, int start, std::string_view text) const {
  const DialogControl* c = control(id);
  if (!c || c->items.empty()) return -1;
  int n = int(c->items.size());
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    // Same order as findString, but the whole item has to match, not just its beginning.
    if (equalNoCase1252(c->items[size_t(i)].text, text)) return i;
  }
  return -1;
}

int Dialog::selectString(int id, int start, std::string_view text) {
  int i = findString(id, start, text);
  // No match leaves the selection alone, and a match sends no SelChange.
  if (i >= 0) setCurSel(id, i);
  return i;
}

// The program's way to select: no SelChange is sent, unlike in userSelect. An index out of range
// clears the selection and answers -1, the same answer as for clearing it with -1 on purpose.
int Dialog::setCurSel(int id, int index) {
  DialogControl* c = control(id);
  if (!c) return -1;
  if (index < -1 || index >= int(c->items.size())) {
    c->curSel = -1;
    if (c->isCombo()) c->text.clear();
    changed(*c);
    return -1;
  }
  c->curSel = index;
  if (c->isCombo()) c->text = index >= 0 ? c->items[size_t(index)].text : std::string();
  // A multiple-selection list keeps a flag per item, so the flags are brought into line: this item
  // alone, or none for -1.
  if (c->kind == ControlKind::MultiListBox)
    for (size_t i = 0; i < c->items.size(); ++i) c->items[i].selected = int(i) == index;
  changed(*c);
  return index;
}

int Dialog::curSel(int id) const {
  const DialogControl* c = control(id);
  return c ? c->curSel : -1;
}

void Dialog::setControlColours(int id, uint32_t background, uint32_t text) {
  if (DialogControl* c = control(id)) {
    c->backColour = background;
    c->textColour = text;
    changed(*c);
  }
}

void Dialog::setItemHeight(int id, int height) {
  if (DialogControl* c = control(id)) {
    c->itemHeight = height;
    changed(*c);
  }
}

void Dialog::redrawControl(int id) {
  if (const DialogControl* c = control(id)) changed(*c);
}

int Dialog::count(int id) const {
  const DialogControl* c = control(id);
  if (!c) return -1;
  // A list view keeps its entries in rows; its items are not what it shows.
  if (c->kind == ControlKind::ListView) return int(c->rows.size());
  return int(c->items.size());
}

std::string Dialog::itemText(int id, int index) const {
  const DialogControl* c = control(id);
  if (!c || index < 0 || size_t(index) >= c->items.size()) return {};
  return c->items[size_t(index)].text;
}

int Dialog::setItemData(int id, int index, intptr_t data) {
  DialogControl* c = control(id);
  if (!c || index < 0 || size_t(index) >= c->items.size()) return -1;
  c->items[size_t(index)].data = data;
  return 0;
}

intptr_t Dialog::itemData(int id, int index) const {
  const DialogControl* c = control(id);
  // The -1 for a missing item cannot be told from a stored -1, so callers that store it need to
  // check the index first.
  if (!c || index < 0 || size_t(index) >= c->items.size()) return -1;
  return c->items[size_t(index)].data;
}

int Dialog::setItemSel(int id, int index, bool on) {
  DialogControl* c = control(id);
  if (!c || c->kind != ControlKind::MultiListBox) return -1;
  // Index -1 sets all items at once and leaves curSel where it was.
  if (index == -1) {
    for (ListItem& it : c->items) it.selected = on;
  } else {
    if (index < 0 || size_t(index) >= c->items.size()) return -1;
    c->items[size_t(index)].selected = on;
    c->curSel = index;
  }
  changed(*c);
  return 0;
}

bool Dialog::itemSel(int id, int index) const {
  const DialogControl* c = control(id);
  if (!c || index < 0 || size_t(index) >= c->items.size()) return false;
  if (c->kind == ControlKind::MultiListBox) return c->items[size_t(index)].selected;
  return c->curSel == index;
}

int Dialog::selCount(int id) const { return int(selItems(id).size()); }

std::vector<int> Dialog::selItems(int id) const {
  std::vector<int> out;
  const DialogControl* c = control(id);
  if (!c) return out;
  // Gives the indexes in rising order. Kinds other than a multiple-selection list yield at most
  // one, the current selection.
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->kind == ControlKind::MultiListBox ? c->items[i].selected : int(i) == c->curSel)
      out.push_back(int(i));
  return out;
}

// ---- list views --------------------------------------------------------------

int Dialog::insertColumn(int id, int column, std::string_view text, int width) {
  DialogControl* c = control(id);
  if (!c || c->kind != ControlKind::ListView) return -1;
  // A position outside the columns appends. Existing rows keep their cells at the same indexes, so
  // inserting a column in the middle does not shift their texts along.
  size_t at = column < 0 || size_t(column) > c->columns.size() ? c->columns.size() : size_t(column);
  c->columns.insert(c->columns.begin() + long(at), ListViewColumn{std::string(text), width});
  changed(*c);
  return int(at);
}

bool Dialog::setColumnText(int id, int column, std::string_view text) {
  DialogControl* c = control(id);
  if (!c || c->kind != ControlKind::ListView || column < 0 || size_t(column) >= c->columns.size()) return false;
  if (c->columns[size_t(column)].text == text) return true;
  c->columns[size_t(column)].text = std::string(text);
  changed(*c);
  return true;
}

std::string Dialog::columnText(int id, int column) const {
  const DialogControl* c = control(id);
  if (!c || column < 0 || size_t(column) >= c->columns.size()) return {};
  return c->columns[size_t(column)].text;
}

int Dialog::insertRow(int id, int row, std::string_view text, intptr_t data) {
  DialogControl* c = control(id);
  if (!c || c->kind != ControlKind::ListView) return -1;
  size_t at = row < 0 || size_t(row) > c->rows.size() ? c->rows.size() : size_t(row);
  ListViewRow r;
  // The text becomes the cell of column 0; further cells are added by setRowText.
  r.cells.emplace_back(text);
  r.data = data;
  c->rows.insert(c->rows.begin() + long(at), std::move(r));
  changed(*c);
  return int(at);
}

bool Dialog::setRowText(int id, int row, int column, std::string_view text) {
  DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size() || column < 0) return false;
  auto& cells = c->rows[size_t(row)].cells;
  // A row holds just as many cells as were set. Setting column 3 in a row with one cell makes
  // four, and columns 1 and 2 are empty.
  if (cells.size() <= size_t(column)) cells.resize(size_t(column) + 1);
  cells[size_t(column)] = std::string(text);
  changed(*c);
  return true;
}

std::string Dialog::rowText(int id, int row, int column) const {
  const DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size() || column < 0) return {};
  const auto& cells = c->rows[size_t(row)].cells;
  return size_t(column) < cells.size() ? cells[size_t(column)] : std::string();
}

bool Dialog::deleteRow(int id, int row) {
  DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return false;
  c->rows.erase(c->rows.begin() + row);
  changed(*c);
  return true;
}

void Dialog::deleteAllRows(int id) {
  DialogControl* c = control(id);
  if (!c) return;
  c->rows.clear();
  changed(*c);
}

int Dialog::rowCount(int id) const {
  const DialogControl* c = control(id);
  return c ? int(c->rows.size()) : 0;
}

intptr_t Dialog::rowData(int id, int row) const {
  const DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return 0;
  return c->rows[size_t(row)].data;
}

bool Dialog::setRowData(int id, int row, intptr_t data) {
  DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return false;
  c->rows[size_t(row)].data = data;
  return true;
}

bool Dialog::setRowImage(int id, int row, int image) {
  DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return false;
  // An unchanged image is a success too, but the view is not troubled with it.
  if (c->rows[size_t(row)].image != image) {
    c->rows[size_t(row)].image = image;
    changed(*c);
  }
  return true;
}

int Dialog::rowImage(int id, int row) const {
  const DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return 0;
  return c->rows[size_t(row)].image;
}

bool Dialog::setRowSelected(int id, int row, bool on) {
  DialogControl* c = control(id);
  if (!c || row < 0 || size_t(row) >= c->rows.size()) return false;
  c->rows[size_t(row)].selected = on;
  changed(*c);
  return true;
}

int Dialog::nextSelectedRow(int id, int after) const {
  const DialogControl* c = control(id);
  if (!c) return -1;
  // Start with -1 and pass each answer back in: with rows 1 and 4 selected the answers are 1, 4
  // and then -1.
  for (size_t i = size_t(std::max(after + 1, 0)); i < c->rows.size(); ++i)
    if (c->rows[i].selected) return int(i);
  return -1;
}

// ---- tree views ---------------------------------------------------------------

int Dialog::insertTreeItem(int id, int parent, std::string_view text, intptr_t data) {
  DialogControl* c = control(id);
  if (!c || c->kind != ControlKind::TreeView) return 0;
  // The parent has to exist already, 0 standing for the top level. An item therefore comes after
  // its parent in nodes, and the answer 0 means that nothing was inserted.
  if (parent != 0 && !treeItem(id, parent)) return 0;
  TreeNode n;
  n.handle = c->nextHandle++;
  n.parent = parent;
  n.text = std::string(text);
  n.data = data;
  c->nodes.push_back(std::move(n));
  changed(*c);
  return c->nodes.back().handle;
}

void Dialog::deleteAllTreeItems(int id) {
  DialogControl* c = control(id);
  if (!c) return;
  // The handle counter is not reset, so a handle kept from before the clearing does not come to
  // name a new item.
  c->nodes.clear();
  c->treeSelection = 0;
  changed(*c);
}

int Dialog::treeSelection(int id) const {
  const DialogControl* c = control(id);
  return c ? c->treeSelection : 0;
}

bool Dialog::selectTreeItem(int id, int handle) {
  DialogControl* c = control(id);
  // Handle 0 clears the selection. The handler is not notified; userSelectTreeItem does that.
  if (!c || (handle != 0 && !treeItem(id, handle))) return false;
  c->treeSelection = handle;
  changed(*c);
  return true;
}

const TreeNode* Dialog::treeItem(int id, int handle) const {
  const DialogControl* c = control(id);
  if (!c) return nullptr;
  for (const TreeNode& n : c->nodes)
    if (n.handle == handle) return &n;
  return nullptr;
}

std::vector<int> Dialog::treeChildren(int id, int parent) const {
  std::vector<int> out;
  const DialogControl* c = control(id);
  if (!c) return out;
  // Parent 0 gives the top-level items. Children come in the order they were inserted.
  for (const TreeNode& n : c->nodes)
    if (n.parent == parent) out.push_back(n.handle);
  return out;
}

// ---- ranges and dates ------------------------------------------------------------

void Dialog::setRange(int id, int low, int high) {
  DialogControl* c = control(id);
  if (!c) return;
  c->low = low;
  c->high = high;
  // A range may run downwards, but std::clamp needs its bounds in order. For a range from 100 to 0
  // a position of 120 becomes 100.
  c->pos = std::clamp(c->pos, std::min(low, high), std::max(low, high));
  changed(*c);
}

void Dialog::setPos(int id, int pos) {
  DialogControl* c = control(id);
  if (!c) return;
  c->pos = std::clamp(pos, std::min(c->low, c->high), std::max(c->low, c->high));
  changed(*c);
}

void Dialog::setSliderSteps(int id, int line, int page, int tickEvery) {
  DialogControl* c = control(id);
  if (!c) return;
  c->lineStep = line;
  c->pageStep = page;
  c->tickEvery = tickEvery;
  changed(*c);
}

int Dialog::pos(int id) const {
  const DialogControl* c = control(id);
  return c ? c->pos : 0;
}

void Dialog::setDate(int id, const DialogDate& date) {
  DialogControl* c = control(id);
  if (!c) return;
  // Stores the date without a notification; userSetDate is the path that sends one.
  c->date = date;
  c->dateSet = true;
  changed(*c);
}

DialogDate Dialog::date(int id) const {
  const DialogControl* c = control(id);
  return c ? c->date : DialogDate{};
}

// ---- the window --------------------------------------------------------------------

void Dialog::setCaption(std::string_view caption) {
  m_caption = std::string(caption);
  if (m_view) m_view->dialogChanged();
}

void Dialog::moveWindow(const QRect& r) {
  m_windowRect = r;
  if (m_view) m_view->dialogChanged();
}

void Dialog::setControlRect(int id, const QRect& r) {
  DialogControl* c = control(id);
  if (!c) return;
  c->rect = r;
  // One control placed by the program switches the whole dialog to explicit layout.
  m_explicitLayout = true;
  changed(*c);
}

QRect Dialog::controlRect(int id) const {
  const DialogControl* c = control(id);
  return c ? c->rect : QRect();
}

void Dialog::noteControlRect(int id, const QRect& r) {
  // Records a rectangle without telling the view or switching to explicit layout, so a view that
  // reports where it placed a control does not get its own report back.
  if (DialogControl* c = control(id)) c->rect = r;
}

void Dialog::enableWindow(bool on) {
  if (m_windowEnabled == on) return;
  // While this is false, usable refuses user input on the controls, but the program's own calls
  // still work.
  m_windowEnabled = on;
  if (m_view) m_view->dialogChanged();
}

void Dialog::showWindow(bool on) {
  if (m_windowShown == on) return;
  m_windowShown = on;
  if (m_view) m_view->dialogChanged();
}

void Dialog::setTimer(int timerId, int milliseconds) {
  // Setting a timer that is already there replaces its interval.
  m_timers[timerId] = milliseconds;
  if (m_view) m_view->timersChanged();
}

void Dialog::killTimer(int timerId) {
  // The view is told only when there was such a timer.
  if (m_timers.erase(timerId) && m_view) m_view->timersChanged();
}

void Dialog::postCommand(int id, Notify code) {
  // Queued, not called: the handler gets it when runPosted next runs.
  m_posted.push_back({id, code, false, 0});
  if (m_view) m_view->workPosted();
}

void Dialog::postMessage(int message, intptr_t param) {
  // The code is a filler here; the true after it marks the entry as a message.
  m_posted.push_back({message, Notify::Clicked, true, param});
  if (m_view) m_view->workPosted();
}

void Dialog::runPosted() {
  // Tested again on each turn because a handler may end the dialog, after which the rest is not
  // run. Work posted by a handler is done in the same loop.
  while (!m_posted.empty() && m_open && !m_ended) {
    // Copied and removed before it runs: the handler may post more work or come back into
    // runPosted, which would otherwise run the same entry twice.
    const PostedWork work = m_posted.front();
    m_posted.pop_front();
    if (work.isMessage) onUserMessage(work.id, work.param);
    else notifyCommand(work.id, work.code);
  }
}

// ---- user input ---------------------------------------------------------------------

bool Dialog::usable(const DialogControl* c) const {
  return c && c->enabled && c->visible && m_windowEnabled && m_open && !m_ended;
}

// A group is a run of neighbouring radio buttons that ends at another kind of control or before
// the next group start flag. For A (start), B, C (start), D, the group of B is A and B. The
// control passed in must be an element of m_controls, since its index is worked out from its
// address.
std::vector<DialogControl*> Dialog::radioGroupOf(const DialogControl& c) {
  std::vector<DialogControl*> group;
  size_t i = size_t(&c - m_controls.data());
  size_t first = i;
  while (first > 0 && !(m_controls[first].flags & kCtlGroupStart) &&
         m_controls[first - 1].kind == ControlKind::RadioButton)
    --first;
  for (size_t k = first; k < m_controls.size(); ++k) {
    if (k > first && (m_controls[k].kind != ControlKind::RadioButton ||
                      (m_controls[k].flags & kCtlGroupStart)))
      break;
    group.push_back(&m_controls[k]);
  }
  return group;
}

void Dialog::clickRadio(DialogControl& c) {
  for (DialogControl* r : radioGroupOf(c)) {
    // Checks this button and clears the others of its group, telling the view only of those that
    // differ.
    int want = r == &c ? 1 : 0;
    if (r->check != want) {
      r->check = want;
      changed(*r);
    }
  }
}

// The focus moves first, then the state changes, then Clicked is sent, so the handler of the click
// reads the new state. Kinds that are not pressed just take the focus and send no Clicked.
bool Dialog::userClick(int id) {
  DialogControl* c = control(id);
  if (!usable(c)) return false;
  switch (c->kind) {
    case ControlKind::Static:  // a label that tells of clicks
      break;
    case ControlKind::CheckBox:
      userFocus(id);
      c = control(id);
      c->check = c->check ? 0 : 1;
      changed(*c);
      break;
    case ControlKind::ThreeState:
      userFocus(id);
      c = control(id);
      // Goes round 0, 1, 2 and back to 0.
      c->check = (c->check + 1) % 3;
      changed(*c);
      break;
    case ControlKind::RadioButton:
      userFocus(id);
      clickRadio(*control(id));
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::OwnerDrawButton:
      userFocus(id);
      break;
    default:  // edits, lists and the rest only take the focus
      return userFocus(id);
  }
  notifyCommand(id, Notify::Clicked);
  runPosted();
  return true;
}

bool Dialog::userDoubleClick(int id, int index) {
  DialogControl* c = control(id);
  if (!usable(c)) return false;
  if (c->isList()) {
    // The item is selected first, with its own SelChange, so the DoubleClick handler finds it as
    // the selection. A negative index stands for a double click on no item.
    if (index >= 0 && !userSelect(id, index)) return false;
    notifyCommand(id, Notify::DoubleClick);
  } else if (c->kind == ControlKind::ListView || c->kind == ControlKind::TreeView) {
    if (c->kind == ControlKind::ListView && index >= 0) userSelectRow(id, index);
    // For a tree, index is an item handle, and handles of items are above 0.
    if (c->kind == ControlKind::TreeView && index > 0) userSelectTreeItem(id, index);
    NotifyInfo info;
    info.code = NotifyCode::DoubleClick;
    info.item = index;
    notify(id, info);
  } else {
    // On any other kind a double click counts as a single one.
    return userClick(id);
  }
  runPosted();
  return true;
}

bool Dialog::userType(int id, std::string_view text) {
  DialogControl* c = control(id);
  // Typing into an edit replaces its whole text, and the -1 puts the caret at its end.
  if (c && c->isEdit()) return userEdit(id, text, -1, -1);
  if (!usable(c) || (c->flags & kCtlReadOnly) || c->kind != ControlKind::ComboDropDown) return false;
  std::string t(text);
  cutToLimit(t, c->limit);
  userFocus(id);
  c = control(id);
  c->text = t;
  // The selection follows the typed text: the item that equals it without regard to case, or -1.
  c->curSel = findStringExact(id, -1, t);
  changed(*c);
  // A combo reports typing as EditChange, where an edit sends Change.
  notifyCommand(id, Notify::EditChange);
  runPosted();
  return true;
}

bool Dialog::userEdit(int id, std::string_view text, int selStart, int selEnd) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isEdit() || (c->flags & kCtlReadOnly)) return false;
  std::string t(text);
  // Cut before anything is stored, so the selection below is worked out from the text that is
  // really kept.
  cutToLimit(t, c->limit);
  userFocus(id);
  c = control(id);
  const int n = int(t.size());
  c->text = std::move(t);
  c->modified = true;
  c->selStart = selStart < 0 ? n : caretIn(c->text, selStart);
  // Never before the start, so the two positions stay in order whatever the caller passes.
  c->selEnd = selStart < 0 ? n : std::max(caretIn(c->text, selEnd), c->selStart);
  changed(*c);
  notifyCommand(id, Notify::Change);
  runPosted();
  return true;
}

bool Dialog::userSelectText(int id, int start, int end) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isEdit()) return false;
  // Records a selection that the user made, in either direction. The view is not told of it, and
  // no notification is sent.
  c->selStart = caretIn(c->text, std::min(start, end));
  c->selEnd = caretIn(c->text, std::max(start, end));
  return true;
}

bool Dialog::userChar(int id, char32_t ch) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isEdit() || (c->flags & kCtlReadOnly)) return false;
  userFocus(id);
  c = control(id);
  // The procedure sees the character first and may refuse it by answering false; nothing is then
  // inserted or erased.
  if (c->charProc && !c->charProc(*this, id, ch)) return false;
  c = control(id);  // the procedure may have changed the dialog
  if (!c) return false;
  size_t a = size_t(caretIn(c->text, c->selStart));
  size_t b = size_t(std::max(caretIn(c->text, c->selEnd), int(a)));
  // Controls and the C1 range are no characters of a text.
  const bool printable = ch >= 32 && ch != 127 && !(ch >= 0x80 && ch < 0xA0) && ch <= 0x10FFFF;
  if (ch == 8) {  // backspace; a line break goes whole, a kept letter too
    // Without a selection, backspace takes the character before the caret.
    if (a == b && a > 0) a = previousCharStart(c->text, a);
    // When just the '\n' of a line break would go, the '\r' before it goes too: in "ab\r\n" with
    // the caret at 4, a moves to 3 and then to 2, which leaves "ab".
    if (a == b - 1 && a > 0 && c->text[a] == '\n' && c->text[a - 1] == '\r') --a;
    c->text.erase(a, b - a);
  } else if (printable || ((c->kind == ControlKind::MultiEdit) && (ch == '\r' || ch == '\t'))) {
    std::string add;
    if (ch == '\r') {
      // Enter is stored as the two-byte line break that backspace above removes as one.
      add = "\r\n";
    } else {
      char one[kLongestCp1252Char];
      add.assign(one, encodeCp1252Char(ch, one));
    }
    if (c->limit > 0) {
      const std::string_view t = c->text;
      // The length the text would have: all characters, less the selected ones, plus the new ones.
      // With a limit of 5, typing over two selected letters of "hello" gives 4 and fits; without a
      // selection it gives 6 and is refused with a beep.
      const size_t chars = cp1252CharCount(t) - cp1252CharCount(t.substr(a, b - a)) + cp1252CharCount(add);
      if (chars > size_t(c->limit)) {
        dialogHost().beep();
        return false;
      }
    }
    c->text.replace(a, b - a, add);
    a += add.size();
  } else {
    return false;
  }
  // The caret ends up behind the inserted character, or where the erased ones began.
  c->selStart = c->selEnd = int(a);
  c->modified = true;
  changed(*c);
  notifyCommand(id, Notify::Change);
  runPosted();
  return true;
}

// The user's way to select, with focus and SelChange. The notification goes out even when the item
// was already selected; userListKey tests for that itself.
bool Dialog::userSelect(int id, int index) {
  DialogControl* c = control(id);
  if (!usable(c) || !(c->isList() || c->isCombo())) return false;
  if (index < 0 || size_t(index) >= c->items.size()) return false;
  userFocus(id);
  c = control(id);
  c->curSel = index;
  if (c->isCombo()) c->text = c->items[size_t(index)].text;
  if (c->kind == ControlKind::MultiListBox)
    for (size_t i = 0; i < c->items.size(); ++i) c->items[i].selected = int(i) == index;
  changed(*c);
  notifyCommand(id, Notify::SelChange);
  runPosted();
  return true;
}

bool Dialog::userClickItem(int id, int index) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isList() || index < 0 || size_t(index) >= c->items.size()) return false;
  // The hook is asked before the list's own handling. The focus is moved first, so the hook runs
  // with the list focused, and its answer true means that the click is used up.
  if (c->listInputProc) {
    userFocus(id);
    c = control(id);
    DialogControl::ListInput input;
    input.item = index;
    if (c && c->listInputProc && c->listInputProc(*this, id, input)) {
      runPosted();
      return true;
    }
    if (!(c = control(id))) return false;
  }
  // A plain click in a multiple-selection list turns that one item on or off; in the other lists
  // it selects the item.
  return c->kind == ControlKind::MultiListBox ? userToggleItem(id, index) : userSelect(id, index);
}

bool Dialog::userListKey(int id, int key, char32_t ch) {
  DialogControl* c = control(id);
  // Combos and list views have their keys handled here only when a hook is set; lists do with or
  // without one.
  const bool hooked = c && c->listInputProc && (c->isCombo() || c->kind == ControlKind::ListView);
  if (!usable(c) || !(c->isList() || hooked)) return false;
  userFocus(id);
  c = control(id);
  if (c && c->listInputProc) {
    DialogControl::ListInput input;
    input.key = key;
    input.ch = ch;
    if (c->listInputProc(*this, id, input)) {
      runPosted();
      return true;
    }
    c = control(id);
  }
  // A list view keeps its own keys.
  if (!c || c->items.empty() || c->kind == ControlKind::ListView) return false;
  // The list's own keys: the arrows move the selection, a character
  // selects the next item that begins with it.
  int to = -1;
  // With nothing selected, Up and Down both give item 0. At either end the result equals the
  // current item.
  if (key == Qt::Key_Up) to = std::max(0, c->curSel - 1);
  else if (key == Qt::Key_Down) to = std::min(int(c->items.size()) - 1, c->curSel + 1);
  else if (ch > 32) {
    char one[kLongestCp1252Char];
    // The search begins after the current item, so pressing the same letter again steps through
    // the items that start with it.
    to = findString(id, c->curSel, std::string_view(one, encodeCp1252Char(ch, one)));
  }
  // False when the selection would not move, so the caller can tell that the key did nothing.
  return to >= 0 && to != c->curSel && userSelect(id, to);
}

bool Dialog::userListRightButton(int id) {
  DialogControl* c = control(id);
  if (!usable(c) || !(c->isList() || c->kind == ControlKind::ListView) || !c->listInputProc) return false;
  DialogControl::ListInput input;
  input.rightButton = true;
  // Asks the hook alone: the focus and the selection stay as they are.
  const bool taken = c->listInputProc(*this, id, input);
  runPosted();
  return taken;
}

bool Dialog::userListMouse(int id, DialogControl::Mouse phase, int screenX, int screenY) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isList() || !c->listInputProc) return false;
  DialogControl::ListInput input;
  input.mouse = phase;
  input.screenX = screenX;
  input.screenY = screenY;
  // The hook may end the dialog (a field dropped and placed): nothing of
  // it is touched afterwards.
  return c->listInputProc(*this, id, input);
}

bool Dialog::userToggleItem(int id, int index) {
  DialogControl* c = control(id);
  if (!usable(c) || c->kind != ControlKind::MultiListBox) return false;
  if (index < 0 || size_t(index) >= c->items.size()) return false;
  userFocus(id);
  c = control(id);
  // The other items keep their state, in contrast to userSelect, which leaves one item selected.
  c->items[size_t(index)].selected = !c->items[size_t(index)].selected;
  c->curSel = index;
  changed(*c);
  notifyCommand(id, Notify::SelChange);
  runPosted();
  return true;
}

bool Dialog::userDropDown(int id) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isCombo()) return false;
  userFocus(id);
  // Sent after the focus has moved and before posted work runs, so a handler may still change the
  // items at this point.
  notifyCommand(id, Notify::DropDown);
  runPosted();
  return true;
}

bool Dialog::userCloseUp(int id) {
  DialogControl* c = control(id);
  if (!usable(c) || !c->isCombo()) return false;
  notifyCommand(id, Notify::CloseUp);
  runPosted();
  return true;
}

bool Dialog::userFocus(int id) {
  DialogControl* c = control(id);
  // Labels, group boxes, progress bars and up-down controls answer false here. Callers such as
  // userClick go on regardless, as the missing focus does not undo the click.
  if (!usable(c) || !c->canFocus()) return false;
  setFocus(id);
  return true;
}

bool Dialog::userUpDown(int id, bool up) {
  DialogControl* c = control(id);
  if (!usable(c) || c->kind != ControlKind::UpDown) return false;
  NotifyInfo info;
  info.code = NotifyCode::DeltaPos;
  info.pos = c->pos;
  // Up moves towards high, wherever that lies. For 0 to 10 it gives 1; for the default 100 to 0 it
  // gives -1, because high is below low.
  info.delta = (c->high >= c->low) == up ? 1 : -1;
  // The handler is asked before the position moves, and a non-zero answer forbids the step.
  if (notify(id, info) == 0) {
    c = control(id);
    if (c && c->pos == info.pos) {  // unless the handler placed it itself
      int lo = std::min(c->low, c->high), hi = std::max(c->low, c->high);
      // Stops at the ends of the range and does not wrap around.
      c->pos = std::clamp(c->pos + info.delta, lo, hi);
      changed(*c);
    }
  }
  runPosted();
  return true;
}

bool Dialog::userColumnClick(int id, int column) {
  DialogControl* c = control(id);
  if (!usable(c) || c->kind != ControlKind::ListView || column < 0 || size_t(column) >= c->columns.size())
    return false;
  NotifyInfo info;
  info.code = NotifyCode::ColumnClick;
  info.subItem = column;
  notify(id, info);
  runPosted();
  return true;
}

bool Dialog::userSelectRow(int id, int row) {
  DialogControl* c = control(id);
  if (!usable(c) || c->kind != ControlKind::ListView) return false;
  if (row < 0 || size_t(row) >= c->rows.size()) return false;
  userFocus(id);
  // The changed rows are collected first and reported once all flags are set, so a handler never
  // sees the selection half moved. Going from row 2 to row 5 sends ItemChanged for 2 (now
  // unselected), ItemChanged for 5 (now selected), then Click for 5.
  std::vector<int> changedRows;
  c = control(id);
  for (size_t i = 0; i < c->rows.size(); ++i) {
    bool want = int(i) == row;
    if (c->rows[i].selected != want) {
      c->rows[i].selected = want;
      changedRows.push_back(int(i));
    }
  }
  changed(*c);
  for (int r : changedRows) {
    NotifyInfo info;
    info.code = NotifyCode::ItemChanged;
    info.item = r;
    info.selected = r == row;
    notify(id, info);
  }
  // Sent even when the row was already selected and no ItemChanged went out.
  NotifyInfo click;
  click.code = NotifyCode::Click;
  click.item = row;
  notify(id, click);
  runPosted();
  return true;
}

bool Dialog::userSelectTreeItem(int id, int handle) {
  DialogControl* c = control(id);
  // The handle must name an item of this tree; 0 does not, so the user cannot clear the selection
  // this way.
  if (!usable(c) || c->kind != ControlKind::TreeView || !treeItem(id, handle)) return false;
  userFocus(id);
  c = control(id);
  c->treeSelection = handle;
  changed(*c);
  NotifyInfo info;
  info.code = NotifyCode::SelChanged;
  info.item = handle;
  notify(id, info);
  runPosted();
  return true;
}

bool Dialog::userSetDate(int id, const DialogDate& date) {
  DialogControl* c = control(id);
  if (!usable(c) ||
      (c->kind != ControlKind::MonthCalendar && c->kind != ControlKind::DateTimePicker))
    return false;
  c->date = date;
  c->dateSet = true;
  changed(*c);
  NotifyInfo info;
  // The two date controls report the same event under different codes.
  info.code = c->kind == ControlKind::MonthCalendar ? NotifyCode::Select : NotifyCode::DateChange;
  notify(id, info);
  runPosted();
  return true;
}

bool Dialog::userSlide(int id, int pos) {
  DialogControl* c = control(id);
  if (!usable(c) || c->kind != ControlKind::Slider) return false;
  c->pos = std::clamp(pos, std::min(c->low, c->high), std::max(c->low, c->high));
  changed(*c);
  NotifyInfo info;
  info.code = NotifyCode::Scroll;
  // The position after clamping, which may differ from the one passed in.
  info.pos = c->pos;
  notify(id, info);
  runPosted();
  return true;
}

bool Dialog::userKey(int key, unsigned modifiers) {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  // The message filters see the key before the dialog does; a key they take gets no further
  // handling here.
  if (callMessageFilters(kFilterDialogBox, *this, key, modifiers)) {
    runPosted();
    return true;
  }
  // A button that the system would press for the key, unless disabled.
  auto press = [this](int id) {
    const DialogControl* c = control(id);
    // A control that does not exist is not an obstacle: Escape sends Cancel, and Enter OK, in a
    // dialog without such buttons too. A disabled one stops the key with a beep.
    if (c && !c->enabled) {
      dialogHost().beep();
      return;
    }
    if (c && c->isButton()) setFocus(id);
    notifyCommand(id, Notify::Clicked);
  };
  bool handled = true;
  switch (key) {
    case Qt::Key_Escape: {
      // A pop-up calendar (a month calendar that opens hidden) takes
      // Escape while it shows: it closes and the dialog stays open.
      auto popup = std::find_if(m_controls.begin(), m_controls.end(), [](const DialogControl& c) {
        return c.kind == ControlKind::MonthCalendar && (c.flags & kCtlHidden) && c.visible;
      });
      if (popup != m_controls.end()) show(popup->id, false);
      else press(kIdCancel);
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A multi-line edit takes Enter when it asks for it, and Ctrl+Enter
      // always: a new line.
      const DialogControl* f = control(m_focusId);
      // A read-only edit does not take Enter, so there the key presses a button as elsewhere.
      if (f && f->kind == ControlKind::MultiEdit && !(f->flags & kCtlReadOnly) &&
          ((f->flags & kCtlWantReturn) || (modifiers & Qt::ControlModifier))) {
        userChar(m_focusId, '\r');
        break;
      }
      // The focused push button goes first, then the default button, and kIdOk when there is
      // neither. A focused check box or radio button does not count.
      int id = (f && (f->kind == ControlKind::PushButton || f->kind == ControlKind::DefPushButton))
                   ? f->id
                   : defaultButton();
      press(id ? id : kIdOk);
      break;
    }
    case Qt::Key_Space: {
      const DialogControl* f = control(m_focusId);
      // Space presses the focused button; for any other control the key is reported as not
      // handled.
      if (f && f->isButton()) userClick(f->id);
      else handled = false;
      break;
    }
    case Qt::Key_F1:
      handled = onHelpInfo(m_focusId);
      break;
    default:
      handled = pressMnemonic(key, modifiers);
  }
  runPosted();
  return handled;
}

int Dialog::labelTarget(size_t label) const {
  // Works by index, since labels often cannot be told apart by id. Labels in a row are skipped:
  // for label, label, edit at 0, 1, 2, both labels lead to 2. The answer is -1 when no control
  // follows or the one that does is of a kind that takes no focus.
  if (label >= m_controls.size() || m_controls[label].kind != ControlKind::Static) return -1;
  size_t next = label + 1;
  while (next < m_controls.size() && m_controls[next].kind == ControlKind::Static) ++next;
  if (next >= m_controls.size()) return -1;
  switch (m_controls[next].kind) {
    case ControlKind::GroupBox:
    case ControlKind::ProgressBar:
    case ControlKind::UpDown:
      return -1;
    default:
      return int(next);
  }
}

bool Dialog::hasMnemonic(std::string_view text) { return mnemonicOf(text) != 0; }

bool Dialog::pressMnemonic(int key, unsigned modifiers) {
  // A plain letter or digit, while a button has the focus, acts as the
  // control whose text underlines it: a button is pressed, a label moves
  // the focus to the control after it.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const bool letter = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
  const DialogControl* f = control(m_focusId);
  // An edit or list with the focus needs the letter itself. A dialog without any focus goes on.
  if (!letter || (f && !f->isButton())) return false;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    const DialogControl& c = m_controls[i];
    // A disabled or hidden control is passed over, so a later one with the same letter can take
    // the key.
    if (!c.enabled || !c.visible || mnemonicOf(c.text) != key) continue;
    if (c.isButton()) {
      userClick(c.id);
      return true;
    }
    if (c.kind == ControlKind::Static) {
      const int target = labelTarget(i);
      // A label that leads nowhere does not end the search.
      if (target < 0 || !m_controls[size_t(target)].canFocus()) continue;
      userFocus(m_controls[size_t(target)].id);
      return true;
    }
  }
  return false;
}

bool Dialog::userContextMenu(int id, QPoint screenPoint) {
  if (!m_open || m_ended) return false;
  const DialogControl* c = control(id);
  // A disabled control takes no clicks: the dialog gets them.
  bool handled = onContextMenu(c && c->enabled ? id : 0, screenPoint);
  runPosted();
  return handled;
}

void Dialog::userTimer(int timerId) {
  // A tick that was still on its way when killTimer ran finds no entry and is dropped.
  if (!m_open || !m_timers.count(timerId)) return;
  onTimer(timerId);
  runPosted();
}

bool Dialog::userActivate(bool active) {
  if (!m_open || m_ended) return false;
  onActivate(active);
  runPosted();
  return true;
}

// Closing the window is a click on Cancel, and the handler decides whether the dialog ends. A
// disabled Cancel button blocks it, while a dialog without that button still gets the command.
bool Dialog::userClose() {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  const DialogControl* c = control(kIdCancel);
  if (c && !c->enabled) return false;
  notifyCommand(kIdCancel, Notify::Clicked);
  runPosted();
  return true;
}

// ---- plain dialog procedures -------------------------------------------------------

bool ProcDialog::onInitDialog(intptr_t param) {
  // Each handler of a ProcDialog packs its arguments into one DialogMessage for the procedure.
  // Here a non-zero answer asks start for the default focus.
  DialogMessage m;
  m.type = DialogMsg::InitDialog;
  m.param = param;
  return m_proc(*this, m) != 0;
}

// Replaces the default handler altogether: OK and Cancel close the dialog only if the procedure
// calls endDialog for them.
void ProcDialog::onCommand(int id, Notify code) {
  DialogMessage m;
  m.type = DialogMsg::Command;
  m.id = id;
  m.code = code;
  m_proc(*this, m);
}

intptr_t ProcDialog::onNotify(int id, const NotifyInfo& info) {
  DialogMessage m;
  m.type = DialogMsg::Notify;
  m.id = id;
  // Points at the caller's object, so the procedure may use it during the call but must not keep
  // it. Its answer goes back to the sender; for DeltaPos a non-zero one stops the step.
  m.notify = &info;
  return m_proc(*this, m);
}

void ProcDialog::onTimer(int id) {
  DialogMessage m;
  m.type = DialogMsg::Timer;
  m.id = id;
  m_proc(*this, m);
}

void ProcDialog::onPaint() {
  DialogMessage m;
  m.type = DialogMsg::Paint;
  m_proc(*this, m);
}

void ProcDialog::onDrawItem(DrawItemInfo& draw) {
  DialogMessage m;
  m.type = DialogMsg::DrawItem;
  m.id = draw.controlId;
  // Passed by address as well, so what the procedure writes into it reaches the caller.
  m.draw = &draw;
  m_proc(*this, m);
}

bool ProcDialog::onHelpInfo(int focusId) {
  DialogMessage m;
  m.type = DialogMsg::HelpInfo;
  m.id = focusId;
  // Non-zero means that the help request was handled, which userKey returns as its answer to F1.
  return m_proc(*this, m) != 0;
}

bool ProcDialog::onContextMenu(int controlId, QPoint screenPoint) {
  DialogMessage m;
  m.type = DialogMsg::ContextMenu;
  // This is 0 when the click was on no control or on a disabled one, as userContextMenu arranges.
  m.id = controlId;
  m.point = screenPoint;
  return m_proc(*this, m) != 0;
}

void ProcDialog::onDestroy() {
  DialogMessage m;
  // Sent from finish, while the controls and their texts can still be read.
  m.type = DialogMsg::Destroy;
  m_proc(*this, m);
}

}  // namespace kes
