// The layout's context menus: the object menu of a right click on the
// layout view and the band-line menu of a right click on the band-name
// pane, and Shift+F10 opening either for the selection. Each menu is
// built from the string table when it opens; its commands are the main
// menus' own, enabled and carried out by the layout view.
#include <QMouseEvent>

#include "layout/layout_views.h"
#include "platform/commands/popup_menu.h"
#include "resources/strings.h"

namespace kes {

namespace {

struct ContextMenuRow {
  uint32_t id;    // 0: a separator
  uint32_t text;  // string id
};

// The object menu up to Alignment; Properties and the embedded object's
// entries follow by the hit and the selection.
constexpr ContextMenuRow kObjectMenuRows[] = {
    {30110, 25510}, {30120, 25511}, {30130, 25512}, {30140, 25513}, {0, 0},
    {30502, 25516}, {25018, 25518}, {25019, 25520}, {25020, 25521}, {0, 0},
};
constexpr ContextMenuRow kObjectAlignmentRow{30500, 25519};
constexpr ContextMenuRow kObjectPropertiesRow{30504, 25517};
constexpr uint32_t kCmdObjectVerb = 57872, kCmdSaveAsPicture = 32774, kStrSaveAsPicture = 7016;
// An embedded object's one verb as the menu offers it.
constexpr char kObjectVerbText[] = "&Open";

constexpr ContextMenuRow kBandLineMenuRows[] = {
    {30110, 25540}, {30120, 25541}, {30130, 25542}, {30140, 25543}, {0, 0},
    {30410, 25544}, {30420, 25545}, {30510, 25546}, {0, 0},         {30508, 25547},
};

void appendRow(std::vector<PopupMenuItem>& items, const ContextMenuRow& row) {
  PopupMenuItem item;
  item.id = row.id;
  if (row.id) item.text = std::string(resourceString(row.text).substr(0, 255));
  items.push_back(std::move(item));
}

}  // namespace

// The menu's commands go to the view's own map; only its entries' states
// are asked before the menu shows.
uint32_t CKesView::TrackContextMenu(std::vector<PopupMenuItem> items, QPoint screen, bool& openFlag) {
  CommandRouter router;
  router.setRoute({&m_commandMap});
  openFlag = true;
  const uint32_t chosen = trackPopupMenu(std::move(items), screen, window(), &router);
  openFlag = false;
  if (chosen) SendCommand(chosen);
  return chosen;
}

int CKesView::TrackObjectContextMenu(int x, int y) {
  if (!m_doc || !clientRect().contains(x, y)) return 0;
  modeWord() = 0;
  DeselectAll();
  ClearLineSelection();
  ToggleItemSelection(x, y, false);
  m_rightClickItem = HitTestItem(x, y);
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(m_rightClickItem, true);

  std::vector<PopupMenuItem> items;
  for (const ContextMenuRow& row : kObjectMenuRows) appendRow(items, row);
  if (m_rightClickItem && (m_rightClickItem->itemFlags & kItemAnyGraphic)) appendRow(items, kObjectAlignmentRow);
  appendRow(items, kObjectPropertiesRow);
  const CKesDoc::SelectionCounts& s = m_doc->m_selection;
  const LayoutItem* current = m_doc->m_cursor.current;
  if (current && (current->itemFlags & kItemOle) && s.total == 1 && s.oleItems == 1) {
    items.push_back({kCmdObjectVerb, kObjectVerbText});
    items.push_back({kCmdSaveAsPicture, std::string(resourceString(kStrSaveAsPicture))});
  }
  TrackContextMenu(std::move(items), mapToGlobal(QPoint(x, y + 2)), m_bItemMenuOpen);
  return 1;
}

bool CKesView::ShowContextMenuForSelection() {
  if (!m_doc || !m_doc->composite()) return false;
  for (LayoutItem* i = m_doc->composite()->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemSelected)
      return TrackObjectContextMenu(i->right - m_doc->m_cursor.scrollX - 4, i->bottom - m_doc->m_cursor.scrollY - 4);
  return false;
}

int CKesView::TrackBandLineContextMenu(CBandView& pane, int x, int y) {
  if (!m_doc) return 0;
  if (!pane.BeginLineSelection(x, y, false)) return 0;
  pane.EndLineSelection();
  modeWord() = 0;
  std::vector<PopupMenuItem> items;
  for (const ContextMenuRow& row : kBandLineMenuRows) appendRow(items, row);
  TrackContextMenu(std::move(items), pane.mapToGlobal(QPoint(x, y + pane.GetRulerOffset() + 2)), m_bBandMenuOpen);
  return 1;
}

bool CKesView::ShowBandLineMenuForSelection() {
  auto* pane = m_doc ? dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane)) : nullptr;
  if (!pane) return false;
  for (int i = 0; i <= m_doc->lastBandLine(); ++i)
    if (m_doc->bandLine(i).flags & kBandLineSelected)
      return TrackBandLineContextMenu(*pane, pane->width() - 12, m_doc->bandLine(i).bottom - m_doc->m_cursor.scrollY);
  return false;
}

void CKesView::OnContextMenuKey() {
  if (!m_doc) return;
  if (m_doc->m_selection.bandLines > 0) ShowBandLineMenuForSelection();
  else if (m_doc->m_selection.total > 0) ShowContextMenuForSelection();
}

}  // namespace kes
