// Align of the selected layout items to one reference item: the edge or
// centre of each is moved to the reference's, its size kept, after the
// Align undo entry holding their places.
#include "layout/item_edits.h"

#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

namespace {

enum AlignEdge { kLeft, kCenter, kRight, kTop, kMiddle, kBottom };

// The start of a span of size size centred on the reference's centre
// (both halves truncated).
int32_t centredStart(int32_t refStart, int32_t refEnd, int32_t size) {
  const int32_t centre = refStart + (refEnd - refStart) / 2;
  return centre - size / 2;
}

}  // namespace

bool CanAlignSelection(const CKesDoc& doc, int edge) {
  if (!doc.m_bReportLoaded || doc.m_selection.total < 2 || edge < kLeft || edge > kBottom) return false;
  if (edge < kTop) return true;
  const CKesComposite* c = doc.composite();
  if (!c) return false;
  int line = -1;
  for (const LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (!(i->itemFlags & kItemSelected)) continue;
    if (line >= 0 && i->bandLine != line) return false;
    line = i->bandLine;
  }
  return true;
}

bool AlignSelection(CKesDoc& doc, int edge) {
  CKesComposite* c = doc.composite();
  if (!c || !CanAlignSelection(doc, edge)) return false;
  LayoutItem* reference = doc.m_cursor.current;
  if (reference && (reference->itemFlags & kItemDeletedOrCut)) reference = nullptr;
  std::vector<UndoPositionRecord> records;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (!(i->itemFlags & kItemSelected)) continue;
    if (!reference) reference = i;
    if (i != reference) records.push_back({i, i->bandLine, i->left, i->top, i->right, i->bottom});
  }
  if (records.empty()) return false;
  const int32_t count = int32_t(records.size());
  if (!doc.PushUndoEntry(UndoEntry{kUndoAlign, count, 0, records})) return false;
  const LayoutItem& r = *reference;
  for (const UndoPositionRecord& rec : records) {
    LayoutItem& i = *rec.item;
    const int32_t width = i.right - i.left, height = i.bottom - i.top;
    switch (edge) {
      case kLeft: i.left = r.left; break;
      case kRight: i.left = r.right - width; break;
      case kCenter: i.left = centredStart(r.left, r.right, width); break;
      case kTop: i.top = r.top; break;
      case kBottom: i.top = r.bottom - height; break;
      case kMiddle: i.top = centredStart(r.top, r.bottom, height); break;
    }
    i.right = i.left + width;
    i.bottom = i.top + height;
  }
  c->BuildReadingOrder(true);
  doc.SetModifiedFlag(true);
  return true;
}

}  // namespace kes
