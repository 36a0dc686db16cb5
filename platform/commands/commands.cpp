/*
 * Keeps the table of command texts, finds who handles a command along a chain of targets, and
 * turns key names and key presses into command ids. A key press runs from
 * AcceleratorTable::translate to CommandRouter::send, which asks the filters, then the state, and
 * then runs a handler. Menus can ask the same state call, so what they show agrees with what send
 * lets through. Handler, update and key tables are searched from the front, so the order of
 * registration decides between overlapping entries.
 */
#include "platform/commands/commands.h"

#include <Qt>
#include <map>

#include "platform/char_case.h"

namespace kes {

// The first tab or backspace ends the label: "&Undo\bCtrl+Z" gives "&Undo" and "Ctrl+Z". Without
// either, the whole text is the label and the key stays empty.
MenuText splitMenuText(std::string_view text) {
  size_t sep = text.find_first_of("\t\b");
  if (sep == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, sep)), std::string(text.substr(sep + 1))};
}

namespace {
// Built on first use, so a table may be registered while other static objects are still being
// constructed.
std::map<uint32_t, CommandInfo>& commandInfos() {
  static std::map<uint32_t, CommandInfo> m;
  return m;
}
}  // namespace

// An id already present is overwritten in its map node, so pointers from findCommand stay valid
// and show the new texts. The entries hold views, so the characters behind them must outlive the
// map.
void registerCommands(std::span<const CommandInfo> table) {
  for (const CommandInfo& c : table) commandInfos().insert_or_assign(c.id, c);
}

const CommandInfo* findCommand(uint32_t id) {
  auto& m = commandInfos();
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// ---- targets -----------------------------------------------------------------

void CommandTarget::onCommand(uint32_t id, Handler h) {
  // Kept as a range of one id, so runHandler has a single kind of entry to search; the wrapper
  // drops the id.
  m_handlers.push_back({id, id, [h = std::move(h)](uint32_t) { h(); }});
}

// Both ends belong to the range. An entry added later for an id inside it is not reached, as the
// search stops at the first match.
void CommandTarget::onCommandRange(uint32_t first, uint32_t last, RangeHandler h) {
  m_handlers.push_back({first, last, std::move(h)});
}

void CommandTarget::onUpdate(uint32_t id, UpdateHandler h) {
  m_updates.push_back({id, id, std::move(h)});
}

void CommandTarget::onUpdateRange(uint32_t first, uint32_t last, UpdateHandler h) {
  m_updates.push_back({first, last, std::move(h)});
}

bool CommandTarget::hasHandler(uint32_t id) const {
  for (const Entry& e : m_handlers)
    if (id >= e.first && id <= e.last) return true;
  return false;
}

bool CommandTarget::hasUpdate(uint32_t id) const {
  for (const UpdateEntry& e : m_updates)
    if (id >= e.first && id <= e.last) return true;
  return false;
}

bool CommandTarget::runHandler(uint32_t id) const {
  for (const Entry& e : m_handlers)
    if (id >= e.first && id <= e.last) {
      RangeHandler h = e.handler;  // the handler may change this table
      h(id);
      return true;
    }
  return false;
}

bool CommandTarget::runUpdate(CommandUpdate& update) const {
  for (const UpdateEntry& e : m_updates)
    if (update.id() >= e.first && update.id() <= e.last) {
      // Called in place, without the copy runHandler makes, so an update handler must not add
      // update entries to this same target.
      e.handler(update);
      return true;
    }
  return false;
}

// ---- routing -------------------------------------------------------------------

CommandUpdate CommandRouter::state(uint32_t id) const {
  CommandUpdate u(id);
  // An update handler anywhere on the route goes before a plain handler: if the first target only
  // handles command 5 and the third has an update handler for it, the third decides the state.
  for (const CommandTarget* t : m_route) {
    if (!t) continue;
    if (t->hasUpdate(id)) {
      u.m_enabled = true;  // an update handler starts from enabled
      t->runUpdate(u);
      return u;
    }
  }
  for (const CommandTarget* t : m_route)
    if (t && t->hasHandler(id)) {
      u.m_enabled = true;
      return u;
    }
  return u;
}

bool CommandRouter::send(uint32_t id) const {
  // Filters come before the state, so a target can claim even a command that is disabled.
  for (const CommandTarget* t : m_route)
    if (t && t->filterCommand(id)) return true;
  if (!state(id).enabled()) return false;
  // The route is copied: a handler may change it (a view that closes).
  std::vector<const CommandTarget*> route = m_route;
  // An update handler can enable a command that no target handles; the loop then finds nothing and
  // the result is false.
  for (const CommandTarget* t : route)
    if (t && t->runHandler(id)) return true;
  return false;
}

// ---- keys -------------------------------------------------------------------------

namespace {

struct KeyName {
  std::string_view name;
  int key;
};

constexpr KeyName kKeyNames[] = {
    {"Delete", Qt::Key_Delete},     {"Del", Qt::Key_Delete},        {"Insert", Qt::Key_Insert},
    {"Ins", Qt::Key_Insert},        {"Enter", Qt::Key_Return},      {"Return", Qt::Key_Return},
    {"Esc", Qt::Key_Escape},        {"Escape", Qt::Key_Escape},     {"Tab", Qt::Key_Tab},
    {"Space", Qt::Key_Space},       {"Home", Qt::Key_Home},         {"End", Qt::Key_End},
    {"PgUp", Qt::Key_PageUp},       {"Page Up", Qt::Key_PageUp},    {"PgDn", Qt::Key_PageDown},
    {"Page Down", Qt::Key_PageDown}, {"Up", Qt::Key_Up},            {"Down", Qt::Key_Down},
    {"Left", Qt::Key_Left},         {"Right", Qt::Key_Right},       {"Backspace", Qt::Key_Backspace},
};

}  // namespace

// On failure key stays 0, but modifiers may already hold what was read before the bad part.
bool parseKeyName(std::string_view name, int& key, unsigned& modifiers) {
  modifiers = 0;
  key = 0;
  // Modifiers first, each followed by "+".
  for (;;) {
    size_t plus = name.find('+');
    // A plus at the very end is no separator, so "Ctrl+" leaves the loop whole and fails as a key
    // name further down.
    if (plus == std::string_view::npos || plus + 1 >= name.size()) break;
    std::string_view mod = name.substr(0, plus);
    if (equalNoCaseAscii(mod, "Ctrl")) modifiers |= Qt::ControlModifier;
    else if (equalNoCaseAscii(mod, "Shift")) modifiers |= Qt::ShiftModifier;
    else if (equalNoCaseAscii(mod, "Alt")) modifiers |= Qt::AltModifier;
    else return false;
    name.remove_prefix(plus + 1);
  }
  if (name.size() == 1) {
    char c = upperAscii(name[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      key = c;  // Qt's letter and digit keys are their upper-case codes
      return true;
    }
    return false;
  }
  // "F12" gives n = 1, then 12, and so Key_F1 + 11; "F" alone leaves n at 0 and is refused. A
  // short name starting with F never reaches kKeyNames.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 24) return false;
    key = Qt::Key_F1 + (n - 1);
    return true;
  }
  for (const KeyName& k : kKeyNames)
    if (equalNoCaseAscii(k.name, name)) {
      key = k.key;
      return true;
    }
  return false;
}

uint32_t AcceleratorTable::find(int key, unsigned modifiers) const {
  // Other modifier bits, such as the one Qt sets for keypad keys, are ignored on both sides of the
  // comparison.
  const unsigned mask = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  // The keypad's Enter counts as Return, which is also what parseKeyName yields for "Enter"; table
  // entries must therefore use Key_Return.
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  // Shift+Tab comes as a key of its own.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    modifiers |= Qt::ShiftModifier;
  }
  for (const AccelEntry& e : m_entries)
    if (e.key == key && (e.modifiers & mask) == (modifiers & mask)) return e.command;
  return 0;
}

bool AcceleratorTable::translate(int key, unsigned modifiers, const CommandRouter& router) const {
  uint32_t id = find(key, modifiers);
  if (!id) return false;
  // The result of send is ignored: the key counts as used even if its command did not run.
  router.send(id);
  return true;
}

}  // namespace kes
