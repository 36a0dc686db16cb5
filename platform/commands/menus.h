/*
** Menus, toolbars and key handling built from commands.
**
** A menu is a tree of entries: a command (its text from the entry or else
** from the command table), a separator, or a popup with entries of its
** own. Choosing an entry sends its command through the router; a popup
** asks the router for the state of its entries each time it opens, so
** update handlers set enable, check and text as the menu is shown.
** Toolbars are rows of command buttons refreshed the same way.
*/
#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/commands/commands.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace kes {

struct MenuEntry {
  MenuEntry(uint32_t id_ = 0, std::string_view text_ = {}, std::vector<MenuEntry> entries_ = {})
      : id(id_), text(text_), entries(std::move(entries_)) {}
  uint32_t id = 0;                 // 0 with no entries: a separator
  std::string_view text;           // empty: the command table's text
  std::vector<MenuEntry> entries;  // not empty: a popup
};

// The popup's menu with its entries; owned by parent.
QMenu* buildMenu(const MenuEntry& popup, const CommandRouter& router, QWidget* parent);
void buildMenuBar(QMenuBar* bar, std::span<const MenuEntry> popups, const CommandRouter& router);
// Brings every command entry of a menu up to date.
void updateMenu(QMenu* menu, const CommandRouter& router);

// Buttons for the ids (0: a separator); icon gives each command's image.
void buildToolBar(QToolBar* bar, std::span<const uint32_t> ids, const CommandRouter& router,
                  const std::function<QIcon(uint32_t)>& icon = {});
void updateToolBar(QToolBar* bar, const CommandRouter& router);

// The command id an action sends, 0 for none.
uint32_t actionCommand(const QAction* action);

}  // namespace kes
