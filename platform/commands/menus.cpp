/*
 * Builds Qt menus and toolbars whose actions carry a command id and send it through the router
 * when triggered. Each action also keeps its original menu text, so a refresh can undo a text set
 * by an earlier update. Menus refresh themselves as they open, while a toolbar is refreshed once
 * when built and afterwards only when updateToolBar is called. The actions and menus hold the
 * router by address, so it must outlive them.
 */
#include "platform/commands/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/codepage.h"

namespace kes {

namespace {

std::string_view entryText(const MenuEntry& e) {
  if (!e.text.empty()) return e.text;
  const CommandInfo* c = findCommand(e.id);
  return c ? c->menuText : std::string_view();
}

// Qt shows what follows a tab as the key, right-aligned.
QString actionText(std::string_view menuText) {
  // Whichever separator the menu text used, the key is joined again with a tab, the one Qt
  // understands.
  MenuText t = splitMenuText(menuText);
  QString s = toQString(t.label);
  if (!t.key.empty()) s += '\t' + toQString(t.key);
  return s;
}

QAction* commandAction(uint32_t id, std::string_view text, const CommandRouter& router,
                       QObject* parent) {
  auto* a = new QAction(actionText(text), parent);
  a->setData(QVariant::fromValue<uint>(id));
  // The whole text with its key part, from which applyState restores the action.
  a->setProperty("kesMenuText", toQString(text));
  const CommandRouter* r = &router;
  QObject::connect(a, &QAction::triggered, a, [r, id] { r->send(id); });
  return a;
}

void applyState(QAction* a, const CommandRouter& router) {
  uint32_t id = actionCommand(a);
  // Separators carry no data, so their id is 0 and they are left alone.
  if (!id) return;
  CommandUpdate u = router.state(id);
  a->setEnabled(u.enabled());
  // Must precede setChecked, which has no effect on an action that is not checkable. Once
  // checkable, an action stays so and can be shown unchecked later. Check state 2 shows as plain
  // checked.
  a->setCheckable(u.checked() != 0 || a->isCheckable());
  a->setChecked(u.checked() != 0);
  if (u.text()) a->setText(actionText(*u.text()));
  else a->setText(actionText(fromQString(a->property("kesMenuText").toString())));
}

}  // namespace

uint32_t actionCommand(const QAction* action) {
  return action && action->data().isValid() ? action->data().value<uint>() : 0;
}

QMenu* buildMenu(const MenuEntry& popup, const CommandRouter& router, QWidget* parent) {
  auto* menu = new QMenu(toQString(popup.text), parent);
  for (const MenuEntry& e : popup.entries) {
    // Entries are tested before the id, since a popup may itself have id 0. Each submenu is a
    // child of this menu and gets its own refresh on opening, which is why updateMenu skips it.
    if (!e.entries.empty()) menu->addMenu(buildMenu(e, router, menu));
    else if (e.id == 0) menu->addSeparator();
    else menu->addAction(commandAction(e.id, entryText(e), router, menu));
  }
  const CommandRouter* r = &router;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, r] { updateMenu(menu, *r); });
  return menu;
}

void buildMenuBar(QMenuBar* bar, std::span<const MenuEntry> popups, const CommandRouter& router) {
  for (const MenuEntry& p : popups) bar->addMenu(buildMenu(p, router, bar));
}

void updateMenu(QMenu* menu, const CommandRouter& router) {
  for (QAction* a : menu->actions())
    if (!a->menu()) applyState(a, router);
}

void buildToolBar(QToolBar* bar, std::span<const uint32_t> ids, const CommandRouter& router,
                  const std::function<QIcon(uint32_t)>& icon) {
  for (uint32_t id : ids) {
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    const CommandInfo* c = findCommand(id);
    // An id without a registered command still gets a button, with empty text and no tooltip from
    // here.
    QAction* a = commandAction(id, c ? c->menuText : std::string_view(), router, bar);
    if (icon) a->setIcon(icon(id));
    if (c && !c->prompt.empty()) a->setToolTip(toQString(c->prompt));
    bar->addAction(a);
  }
  updateToolBar(bar, router);
}

void updateToolBar(QToolBar* bar, const CommandRouter& router) {
  for (QAction* a : bar->actions()) applyState(a, router);
}

}  // namespace kes
