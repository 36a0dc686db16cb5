#include "layout/selection_format.h"

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "output/font_table.h"

namespace kes {

namespace {

template <typename F>
void forSelectedText(CKesDoc& doc, F f) {
  if (!doc.composite()) return;
  for (LayoutItem* it = doc.composite()->readingHead(); it; it = it->nextInReading)
    if (isSelectedTextItem(it)) f(*it);
}

}  // namespace

bool isSelectedTextItem(const LayoutItem* item) {
  return item && (item->itemFlags & kItemSelected) && !(item->itemFlags & kItemAnyGraphic);
}

bool isWordWrappedField(const LayoutItem* item) {
  if (!item || !(item->itemFlags & kItemField)) return false;
  const auto* f = static_cast<const FieldRecord*>(item);
  return f->type() == 0 && ((f->format >> 4) & 0xF) == 4;
}

int itemAlignment(const LayoutItem* item) {
  uint32_t a = 1;
  if (item->itemFlags & kItemField) {
    const auto* f = static_cast<const FieldRecord*>(item);
    if (f->type() & kKindNumeric) a = (f->format >> 12) & 0xF;
    else if (f->type() & (kKindDate | kKindDateTime | kKindTime)) a = (f->format >> 8) & 0xF;
    else a = (f->format >> 4) & 0xF;
  } else if (item->isText()) {
    a = static_cast<const TextItem*>(item)->textFlags >> 4;
  } else if (item->itemFlags & kItemLineOrBox) {
    a = static_cast<const BoxItem*>(item)->alignment >> 4;
  }
  return a >= 1 && a <= 3 ? int(a) - 1 : 0;
}

void ApplyFontToSelection(CKesDoc& doc, int typeface, int pointSize, int styleToggle) {
  bool all = true;
  std::vector<UndoFormatRecord> before;
  forSelectedText(doc, [&](LayoutItem& i) {
    all = all && (i.style & styleToggle) == styleToggle;
    before.push_back({&i, i.style, i.typeface, i.pointSize, i.font});
  });
  if (before.empty()) return;
  const int32_t count = int32_t(before.size());
  doc.PushUndoEntry({kUndoFormat, count, 0, std::move(before)});
  forSelectedText(doc, [&](LayoutItem& i) {
    if (typeface >= 0) i.typeface = typeface;
    if (pointSize > 0) i.pointSize = pointSize;
    if (styleToggle) i.style = uint8_t(all ? (i.style & ~styleToggle) : (i.style | styleToggle));
    // The screen font follows the face by name.
    const FontTable& table = doc.output().m_FontTable;
    if (i.typeface >= 0 && size_t(i.typeface) < table.count())
      i.faceName = std::string(fontEntryFace(table.entry(size_t(i.typeface))));
    doc.AttachItemFont(&i);
    doc.FitItemToText(&i);
  });
  doc.RecalcLinePositions(false, -1);
  doc.SetModifiedFlag();
  doc.RefreshAllPanes();
}

void ApplyAlignmentToSelection(CKesDoc& doc, int alignment, bool, int) {
  if (!doc.composite()) return;
  for (LayoutItem* it = doc.composite()->readingHead(); it; it = it->nextInReading)
    if ((it->itemFlags & kItemSelected) && !isWordWrappedField(it)) doc.SetItemAlignment(it, alignment);
  doc.SetModifiedFlag();
}

void SetTrimOnSelection(CKesDoc& doc, bool trim) {
  forSelectedText(doc, [&](LayoutItem& i) {
    i.itemFlags = trim ? (i.itemFlags & ~kItemUntrimmed) : (i.itemFlags | kItemUntrimmed);
  });
  doc.SetModifiedFlag();
}

void DeleteSelection(CKesDoc& doc) { doc.DeleteSelection(); }

}  // namespace kes
