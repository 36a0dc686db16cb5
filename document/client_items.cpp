/*
** The document's client items in a run. No object server runs here: an
** item is drawn from the presentation picture kept with it. Each item the
** document holds has a painter in the handle table, whose id the run hands
** to the driver in the object's record; the painter leaves the table when
** the item is freed, so a stale id finds nothing.
*/
#include <QPainter>
#include <algorithm>

#include "document/kes_doc.h"
#include "document/object_items.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"

namespace kes {

namespace {

class ClientItemPainter final : public gdi::ItemPainter {
 public:
  explicit ClientItemPainter(const CKesCntrItem& item) : m_item(item) {
    m_id = handleTable().add<gdi::ItemPainter>(this);
  }
  ~ClientItemPainter() override { handleTable().remove(m_id); }
  uint32_t id() const { return m_id; }

  // Zoom and stretch fill the target; crop draws the picture at its
  // natural scale from the target's top-left corner, clipped to the target.
  bool paintItem(QPainter& painter, const QRectF& target, uint32_t) override {
    const gdi::Metafile* picture = m_item.presentation.get();
    if (!picture) return false;
    switch (m_item.scaling) {
      case 0:
      case 2: gdi::playMetafile(painter, *picture, target); return true;
      case 1: {
        if (m_item.display[0] <= 0 || m_item.display[1] <= 0) return false;
        const QRectF drawn(target.topLeft(), QSizeF(target.width() * m_item.natural[0] / m_item.display[0],
                                                    target.height() * m_item.natural[1] / m_item.display[1]));
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        gdi::playMetafile(painter, *picture, drawn);
        painter.restore();
        return true;
      }
      default: return false;
    }
  }

 private:
  const CKesCntrItem& m_item;
  uint32_t m_id = 0;
};

}  // namespace

void CKesDoc::RegisterClientItem(CKesCntrItem& item) {
  if (item.painter) return;
  auto painter = std::make_shared<ClientItemPainter>(item);
  item.painterId = painter->id();
  item.painter = std::move(painter);
}

CKesCntrItem* CKesDoc::AddClientItem(std::unique_ptr<CKesCntrItem> item) {
  if (!item) return nullptr;
  // Item numbers name the objects' storages: unique, and none a kept
  // storage of another program uses.
  auto taken = [&](uint32_t n) {
    if (n == 0) return true;
    for (const auto& c : m_clientItems)
      if (c->itemNumber == n) return true;
    const std::string name = ObjectStorageName(n);
    for (const auto& node : m_keptObjects.storages)
      if (node.name == name) return true;
    return false;
  };
  if (taken(item->itemNumber)) {
    uint32_t n = 1;
    for (const auto& c : m_clientItems) n = std::max(n, c->itemNumber + 1);
    while (taken(n)) ++n;
    item->itemNumber = n;
  }
  RegisterClientItem(*item);
  m_clientItems.push_back(std::move(item));
  return m_clientItems.back().get();
}

CKesCntrItem* CKesDoc::FindClientItemFor(const LayoutItem& item) const {
  for (const auto& c : m_clientItems)
    if (&c->item == &item) return c.get();
  return nullptr;
}

}  // namespace kes
