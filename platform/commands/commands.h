/*
** Commands: numbered actions that menus, toolbars and keys send, the
** handlers that carry them out and the update handlers that say whether
** they are enabled, checked and what their menu text reads.
**
** A CommandTarget is one object's table of handlers (its message map).
** A CommandRouter asks a chain of targets in order, the way the
** framework routes a command from the frame: the active view, its
** document, the frame, the application. The first target with an update
** handler decides the command's state; a command that no target handles
** is disabled, one that is handled without an update handler is enabled.
** Sending a command first asks its state and drops it when disabled, so
** a key whose command is disabled does nothing.
**
** Menu texts carry their key name after "\t" or "\b" (the backspace
** character that right-aligns it): "&Undo\bCtrl+Z".
*/
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A menu text split into its label and its key name.
struct MenuText {
  std::string label;
  std::string key;
};
MenuText splitMenuText(std::string_view text);

// The menu text and status-bar prompt of a command.
struct CommandInfo {
  constexpr CommandInfo(uint32_t id_, std::string_view menuText_, std::string_view prompt_ = {})
      : id(id_), menuText(menuText_), prompt(prompt_) {}
  uint32_t id = 0;
  std::string_view menuText;
  std::string_view prompt;
};
// Commands are registered in tables by their owners; a later table's
// entry replaces an earlier one of the same id.
void registerCommands(std::span<const CommandInfo> table);
const CommandInfo* findCommand(uint32_t id);

// The state an update handler fills in.
class CommandUpdate {
 public:
  explicit CommandUpdate(uint32_t id) : m_id(id) {}
  uint32_t id() const { return m_id; }
  void enable(bool on = true) { m_enabled = on; }
  void setCheck(int state = 1) { m_check = state; }  // 0, 1, 2 (indeterminate)
  void setRadio(bool on = true) { m_check = on ? 1 : 0; m_radio = true; }
  void setText(std::string_view text) { m_text = std::string(text); }

  bool enabled() const { return m_enabled; }
  int checked() const { return m_check; }
  bool radio() const { return m_radio; }
  const std::optional<std::string>& text() const { return m_text; }

 private:
  friend class CommandRouter;
  uint32_t m_id;
  bool m_enabled = false;
  int m_check = 0;
  bool m_radio = false;
  std::optional<std::string> m_text;
};

class CommandTarget {
 public:
  using Handler = std::function<void()>;
  using RangeHandler = std::function<void(uint32_t id)>;
  using UpdateHandler = std::function<void(CommandUpdate&)>;

  void onCommand(uint32_t id, Handler h);
  void onCommandRange(uint32_t first, uint32_t last, RangeHandler h);
  void onUpdate(uint32_t id, UpdateHandler h);
  void onUpdateRange(uint32_t first, uint32_t last, UpdateHandler h);

  // Asked before a command this target's route carries is routed: true
  // takes the command as handled and ends it there (a window that
  // swallows commands while it is frozen).
  using Filter = std::function<bool(uint32_t id)>;
  void setCommandFilter(Filter f) { m_filter = std::move(f); }
  bool filterCommand(uint32_t id) const { return m_filter && m_filter(id); }

  bool hasHandler(uint32_t id) const;
  bool hasUpdate(uint32_t id) const;
  // Run the first entry for id; false when there is none.
  bool runHandler(uint32_t id) const;
  bool runUpdate(CommandUpdate& update) const;

 private:
  struct Entry {
    uint32_t first, last;
    RangeHandler handler;
  };
  struct UpdateEntry {
    uint32_t first, last;
    UpdateHandler handler;
  };
  std::vector<Entry> m_handlers;
  std::vector<UpdateEntry> m_updates;
  Filter m_filter;
};

class CommandRouter {
 public:
  // The targets, asked in this order; null entries are skipped (a view
  // that is not there yet).
  void setRoute(std::vector<const CommandTarget*> targets) { m_route = std::move(targets); }
  const std::vector<const CommandTarget*>& route() const { return m_route; }

  CommandUpdate state(uint32_t id) const;
  // Sends a command: taken by the first target whose filter claims it,
  // else dropped when disabled; true when a filter or a handler took it.
  bool send(uint32_t id) const;

 private:
  std::vector<const CommandTarget*> m_route;
};

// Keys: Qt key codes and modifiers.
struct AccelEntry {
  int key = 0;
  unsigned modifiers = 0;
  uint32_t command = 0;
};

// Parses a key name as menus write it ("Ctrl+Shift+F7", "Delete", "Ctrl+Z").
bool parseKeyName(std::string_view name, int& key, unsigned& modifiers);

class AcceleratorTable {
 public:
  AcceleratorTable() = default;
  explicit AcceleratorTable(std::vector<AccelEntry> entries) : m_entries(std::move(entries)) {}
  void add(int key, unsigned modifiers, uint32_t command) {
    m_entries.push_back({key, modifiers, command});
  }
  // The first entry of the key wins; 0 when the key has none.
  uint32_t find(int key, unsigned modifiers) const;
  // Sends the key's command through the router; true when the key
  // belongs to the table (even when its command was disabled).
  bool translate(int key, unsigned modifiers, const CommandRouter& router) const;
  const std::vector<AccelEntry>& entries() const { return m_entries; }

 private:
  std::vector<AccelEntry> m_entries;
};

}  // namespace kes
