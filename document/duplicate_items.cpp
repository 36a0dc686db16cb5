// Copies of the selected layout objects: Duplicate Fields moves them,
// Copy keeps them hidden as the clipboard.
#include <memory>
#include <new>

#include "charts/kes_chart.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoMemoryForObjects = 676;

// The copy takes the source's whole layout header except its places in
// the reading order, which the next rebuild gives it.
void takeHeader(LayoutItem& copy, const LayoutItem& source) {
  // Assigned through LayoutItem references, so only the header is copied and the fields of the
  // derived type stay as they are.
  copy = source;
  copy.nextInReading = copy.prevInReading = nullptr;
}

}  // namespace

// Returns how many copies were made; 0 also stands for no composite. If memory runs out the loop
// stops, but copies already made stay and are counted.
int CKesDoc::DuplicateSelectedItems(bool deselectSources, uint32_t extraFlags, std::vector<LayoutItem*>* made) {
  CKesComposite* c = m_pComposite.get();
  if (!c) return 0;
  // The sources are collected first, because making copies relinks the reading order and moves the
  // selection, which would upset a walk over the live list.
  std::vector<LayoutItem*> sources;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemSelected) sources.push_back(i);
  int copies = 0;
  // A graphic copy is never selected; a field or text copy is selected
  // in place of its source, or not at all.
  auto finishGraphic = [&](LayoutItem& copy) {
    copy.itemFlags = (copy.itemFlags & ~kItemSelected) | extraFlags;
    c->BuildReadingOrder(true);
    if (made) made->push_back(&copy);
    ++copies;
  };
  auto finishText = [&](LayoutItem& copy, LayoutItem* source) {
    copy.itemFlags = (copy.itemFlags & ~kItemSelected) | extraFlags;
    if (deselectSources) {
      SetItemSelected(source, false);
      SetItemSelected(&copy, true);
    }
    if (made) made->push_back(&copy);
    ++copies;
  };
  for (LayoutItem* s : sources) {
    try {
      if (s->itemFlags & kItemPicture) {
        auto copy = std::make_unique<PictureItem>(*static_cast<PictureItem*>(s));
        takeHeader(*copy, *s);
        m_pictures.push_back(std::move(copy));
        finishGraphic(*m_pictures.back());
      } else if (s->itemFlags & kItemChart) {
        auto* source = static_cast<ChartEntry*>(s);
        auto copy = std::make_unique<ChartEntry>(*source);
        takeHeader(*copy, *s);
        // Gives the copy a CKesChart of its own instead of a share in the source's.
        if (source->chart) copy->chart = std::make_shared<CKesChart>(*source->chart);
        m_charts.push_back(std::move(copy));
        finishGraphic(*m_charts.back());
      } else if (s->itemFlags & kItemOle) {
        CKesCntrItem* source = FindClientItemFor(*s);
        // An object without a client item is passed over and not counted.
        if (!source) continue;
        auto copy = std::make_unique<CKesCntrItem>(*source);
        takeHeader(copy->item, *s);
        // The painter and its id belong to the source, so the copy starts without either.
        copy->painter.reset();
        copy->painterId = 0;
        finishGraphic(AddClientItem(std::move(copy))->item);
      } else if (s->itemFlags & kItemLineOrBox) {
        auto copy = std::make_unique<BoxItem>(*static_cast<BoxItem*>(s));
        takeHeader(*copy, *s);
        m_boxes.push_back(std::move(copy));
        finishGraphic(*m_boxes.back());
      } else if (s->itemFlags & kItemField) {
        auto* source = static_cast<FieldRecord*>(s);
        // A duplicate is traced back to the field it is linked to, so a copy of a copy is cloned
        // from the base field.
        FieldRecord* base = source->isDuplicate() ? c->FieldByIndex(uint32_t(source->linkedField)) : source;
        if (!base) continue;
        FieldRecord* copy = CloneFieldItem(base);
        if (!copy) {
          if (deselectSources) messages().ShowMessageId(kStrNoMemoryForField);
          break;
        }
        takeHeader(*copy, *s);
        // The clone came from the base field, whose format may differ from that of the duplicate
        // being copied, so these values are taken from the source.
        copy->format = source->format;
        copy->format2 = source->format2;
        copy->width = source->width;
        copy->decimals = source->decimals;
        copy->options = source->options;
        finishText(*copy, s);
      } else {
        // Whatever carried none of the flags above is treated as text.
        auto* source = static_cast<TextItem*>(s);
        TextItem* copy = NewTextItem(source->text.size() + 1);
        if (!copy) {
          if (deselectSources) messages().ShowMessageId(kStrNoMemoryForField);
          break;
        }
        takeHeader(*copy, *s);
        copy->textFlags = source->textFlags;
        copy->text = source->text;
        finishText(*copy, s);
      }
    } catch (const std::bad_alloc&) {
      // Pictures, charts and OLE objects report the failure in either mode; the rest, lines and
      // boxes included, only when deselectSources is set.
      if (s->itemFlags & (kItemPicture | kItemChart | kItemOle)) messages().ShowMessageId(kStrNoMemoryForObjects);
      else if (deselectSources) messages().ShowMessageId(kStrNoMemoryForField);
      break;
    }
  }
  // finishText does not rebuild the order, so field and text copies rely on this call.
  if (copies > 0) c->BuildReadingOrder(true);
  return copies;
}

}  // namespace kes
