/*
** Popup (context) menus built when they open and gone after use. The
** entries' enable and check states come from a command router as the
** menu opens; the chosen command's id is answered and the caller sends
** it. A test installs a picker in place of the real menu: it sees the
** entries with their states and answers the id it chooses (0: none).
*/
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/commands/commands.h"

class QWidget;

namespace kes {

struct PopupMenuItem {
  uint32_t id = 0;  // 0: a separator
  std::string text;
  bool enabled = true;
  int check = 0;
};

using PopupMenuPicker = std::function<uint32_t(const std::vector<PopupMenuItem>& items, QPoint screen)>;
// Installs a picker (null: the real menu again); answers the previous one.
PopupMenuPicker setPopupMenuPicker(PopupMenuPicker picker);

// Shows the items at a screen point, their states from the router when one
// is given, and answers the chosen command (0 when none was chosen or the
// chosen one is disabled).
uint32_t trackPopupMenu(std::vector<PopupMenuItem> items, QPoint screen, QWidget* owner,
                        const CommandRouter* router);

}  // namespace kes
