/*
 * Shows a context menu and returns the id of the chosen command, or 0, leaving it to the caller to
 * send it. An installed picker takes the place of the Qt menu and gets the same items, with their
 * states already filled in.
 */
#include "platform/commands/popup_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/codepage.h"

namespace kes {

namespace {

PopupMenuPicker& picker() {
  static PopupMenuPicker p;
  return p;
}

}  // namespace

// Hands back the previous picker, so a caller can put it back afterwards.
PopupMenuPicker setPopupMenuPicker(PopupMenuPicker p) {
  PopupMenuPicker old = std::move(picker());
  picker() = std::move(p);
  return old;
}

uint32_t trackPopupMenu(std::vector<PopupMenuItem> items, QPoint screen, QWidget* owner,
                        const CommandRouter* router) {
  // Without a router the items keep the enabled and check values they came with.
  if (router)
    for (PopupMenuItem& item : items) {
      if (!item.id) continue;
      const CommandUpdate u = router->state(item.id);
      item.enabled = u.enabled();
      item.check = u.checked();
    }
  uint32_t chosen = 0;
  if (picker()) {
    chosen = picker()(items, screen);
  } else {
    QMenu menu(owner);
    for (const PopupMenuItem& item : items) {
      if (!item.id) {
        menu.addSeparator();
        continue;
      }
      QAction* a = menu.addAction(toQString(splitMenuText(item.text).label));
      a->setData(QVariant::fromValue<uint>(item.id));
      a->setEnabled(item.enabled);
      if (item.check) {
        a->setCheckable(true);
        a->setChecked(true);
      }
    }
    // Dismissing the menu gives null, and chosen stays 0.
    if (QAction* a = menu.exec(screen)) chosen = a->data().toUInt();
  }
  // A picker may return any id, so it counts only if an item has it and that item is enabled.
  for (const PopupMenuItem& item : items)
    if (item.id == chosen && chosen) return item.enabled ? chosen : 0;
  return 0;
}

}  // namespace kes
