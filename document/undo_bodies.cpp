// Taking back the layout's moves, deletes, inserts, band lines, format changes
// and texts edited in place, and doing each again. An object an entry
// names stays in its list marked kItemDeleted while it is off the layout;
// the entry's data is freed with the entry once its body has run. Each
// body pushes the entry that reverses it onto the other stack, so every
// action goes back and forth as often as the user asks.
#include <algorithm>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "platform/codepage.h"

namespace kes {

namespace {

// After an undo that leaves the layout as it stands: reading order, line
// positions, modified, every pane repainted.
void afterUndo(CKesDoc& doc) {
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(true);
  doc.RecalcLinePositions(false, -1);
  doc.SetModifiedFlag(true);
  doc.RefreshAllPanes();
}

// The stack an entry goes to: the redo stack while undoing.
void pushTo(CKesDoc& doc, bool toRedo, UndoEntry entry) {
  if (!doc.m_pUndoStack) return;
  doc.m_pUndoStack->Push(toRedo ? doc.m_pUndoStack->redo : doc.m_pUndoStack->undo, std::move(entry));
}

// The deleted ones of the items back on the layout, selected alone.
std::vector<LayoutItem*> bringBack(CKesDoc& doc, const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> back;
  back.reserve(items.size());
  doc.DeselectAllItems();
  for (LayoutItem* i : items) {
    if (!i || !(i->itemFlags & kItemDeleted)) continue;
    CKesDoc::SetFieldOffLayout(i, false);
    i->itemFlags &= ~kItemDeleted;
    doc.SetItemSelected(i, true);
    back.push_back(i);
  }
  return back;
}

// The items off the layout, marked deleted.
std::vector<LayoutItem*> takeAway(CKesDoc& doc, const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> gone;
  gone.reserve(items.size());
  doc.DeselectAllItems();
  for (LayoutItem* i : items) {
    if (!i || (i->itemFlags & kItemDeleted)) continue;
    i->itemFlags = (i->itemFlags & ~kItemSelected) | kItemDeleted;
    CKesDoc::SetFieldOffLayout(i, true);
    doc.ForgetCurrentItem(i);
    gone.push_back(i);
  }
  return gone;
}

}  // namespace

// Every item back to its recorded place, selected alone; the places it
// leaves become a Move entry of the other stack. The copies of a
// Duplicate Fields leave the layout with its move taken back and return
// with it done again, so no copy is left standing on its source.
void CKesDoc::RestoreItemPositions(const std::vector<UndoPositionRecord>& records, bool toRedo,
                                   const std::vector<LayoutItem*>& copies) {
  if (toRedo) takeAway(*this, copies);
  else bringBack(*this, copies);
  // The items selected are those of the reading order: it takes in the
  // copies brought back before the selection goes to the moved items.
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  DeselectAllItems();
  std::vector<UndoPositionRecord> left;
  left.reserve(records.size());
  for (const UndoPositionRecord& r : records) {
    LayoutItem* item = r.item;
    if (!item) continue;
    left.push_back({item, item->bandLine, item->left, item->top, item->right, item->bottom});
    item->bandLine = uint8_t(r.bandLine);
    item->left = r.left, item->top = r.top, item->right = r.right, item->bottom = r.bottom;
    if (!(item->itemFlags & kItemDeleted)) SetItemSelected(item, true);
  }
  pushTo(*this, toRedo, {kUndoMove, int32_t(left.size()), 0, std::move(left), {}, copies});
  RecalcLinePositions(false, -1);
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  SetModifiedFlag(true);
  UpdateViewsWithHint(103);
}

void CKesDoc::UndoMove(const std::vector<UndoPositionRecord>& records, const std::vector<LayoutItem*>& copies) {
  RestoreItemPositions(records, true, copies);
}

void CKesDoc::RedoMove(const std::vector<UndoPositionRecord>& records, const std::vector<LayoutItem*>& copies) {
  RestoreItemPositions(records, false, copies);
}

void CKesDoc::UndoDelete(const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> back = bringBack(*this, items);
  pushTo(*this, true, {kUndoDelete, int32_t(items.size()), 0, std::move(back), {}});
  afterUndo(*this);
}

void CKesDoc::RedoDelete(const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> gone = takeAway(*this, items);
  PushUndoEntry({kUndoDelete, int32_t(items.size()), 0, std::move(gone), {}});
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  FinishLayoutDelete();
}

void CKesDoc::UndoInsert(const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> gone = takeAway(*this, items);
  pushTo(*this, true, {kUndoInsert, int32_t(items.size()), 0, std::move(gone), {}});
  afterUndo(*this);
}

void CKesDoc::RedoInsert(const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> back = bringBack(*this, items);
  PushUndoEntry({kUndoInsert, int32_t(items.size()), 0, std::move(back), {}});
  ExtendBandLinesToObjects();
  afterUndo(*this);
}

// A drawn line or box goes or comes back with the rectangle recorded; the
// one it has now goes with the reversing entry.
static void toggleLineBox(CKesDoc& doc, int32_t type, const std::vector<UndoPositionRecord>& records, bool undo) {
  doc.DeselectAllItems();
  std::vector<UndoPositionRecord> now;
  for (const UndoPositionRecord& r : records) {
    LayoutItem* i = r.item;
    if (!i || ((i->itemFlags & kItemDeleted) != 0) == undo) continue;
    now.push_back({i, i->bandLine, i->left, i->top, i->right, i->bottom});
    i->bandLine = uint8_t(r.bandLine);
    i->left = r.left, i->top = r.top, i->right = r.right, i->bottom = r.bottom;
    if (undo) {
      i->itemFlags = (i->itemFlags & ~kItemSelected) | kItemDeleted;
      doc.ForgetCurrentItem(i);
    } else {
      i->itemFlags &= ~kItemDeleted;
      doc.SetItemSelected(i, true);
    }
  }
  pushTo(doc, undo, {type, int32_t(now.size()), 0, std::move(now), {}});
  if (!undo) doc.ExtendBandLinesToObjects();
  afterUndo(doc);
}

void CKesDoc::UndoInsertLineBox(int32_t type, const std::vector<UndoPositionRecord>& records) {
  toggleLineBox(*this, type, records, true);
}

void CKesDoc::RedoInsertLineBox(int32_t type, const std::vector<UndoPositionRecord>& records) {
  toggleLineBox(*this, type, records, false);
}

void CKesDoc::RestoreFormats(const std::vector<UndoFormatRecord>& records, bool toRedo) {
  DeselectAllItems();
  std::vector<UndoFormatRecord> now;
  now.reserve(records.size());
  for (const UndoFormatRecord& r : records) {
    LayoutItem* i = r.item;
    if (!i) continue;
    now.push_back({i, i->style, i->typeface, i->pointSize, i->font});
    i->style = r.style;
    ConvertTextForFace(i, i->typeface, r.typeface);
    i->typeface = r.typeface;
    i->pointSize = r.pointSize;
    i->font = r.font;
    if (const ScreenFont* f = m_docFonts.Get(r.font)) i->lineHeight = f->metrics.height + f->metrics.externalLeading;
    FitItemToText(i);
    SetItemSelected(i, true);
  }
  pushTo(*this, toRedo, {kUndoFormat, int32_t(now.size()), 0, std::move(now), {}});
  afterUndo(*this);
}

void CKesDoc::RestoreTexts(const std::vector<UndoTextRecord>& records, bool toRedo) {
  DeselectAllItems();
  std::vector<UndoTextRecord> now;
  now.reserve(records.size());
  for (const UndoTextRecord& r : records) {
    if (!r.item || !r.item->isText()) continue;
    auto* t = static_cast<TextItem*>(r.item);
    now.push_back({t, std::string(t->shownText())});
    t->text = r.text;
    t->length = uint8_t(std::min<size_t>(cp1252CharCount(r.text), 255));
    FitItemToText(t);
    if (!(t->itemFlags & kItemDeleted)) SetItemSelected(t, true);
  }
  pushTo(*this, toRedo, {kUndoEditText, int32_t(now.size()), 0, std::move(now), {}});
  afterUndo(*this);
}

void CKesDoc::TakeOutSelectedLines(UndoDeletedLines& block) {
  SelectItemsOnSelectedLines();
  std::vector<LayoutItem*> selected;
  for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
    if (i->itemFlags & kItemSelected) selected.push_back(i);
  block.items = takeAway(*this, selected);
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  TakeSelectedBandLines(&block.lines, true);
  DropTrailingBandLines(int(block.lines.size()));
}

void CKesDoc::PutBackLines(UndoDeletedLines& block) {
  // In the order they were taken, each at its former place: the lines
  // below it, and the items on them, move down one.
  for (const HeldBandLine& held : block.lines) {
    const int b = std::clamp(held.former, 0, kMaxBandLines - 1);
    std::copy_backward(m_bandLines.begin() + b, m_bandLines.begin() + kMaxBandLines - 1,
                       m_bandLines.begin() + kMaxBandLines);
    m_bandLines[size_t(b)] = held.line;
    for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
      if (i->bandLine >= b && i->bandLine < kMaxBandLines - 1) ++i->bandLine;
  }
  m_bandLines[kMaxBandLines].kind = kBandEnd;
  RecountBandLines();
  int selectedLines = 0;
  for (int i = 0; i <= m_lastBandLine; ++i)
    if (m_bandLines[size_t(i)].flags & kBandLineSelected) ++selectedLines;
  bringBack(*this, block.items);
  m_selection.bandLines = selectedLines;
}

void CKesDoc::UndoDeleteLines(UndoDeletedLines& block) {
  m_lastDeletedLines = int32_t(block.lines.size());
  // The redo takes the same lines (at their places once back) and items.
  UndoDeletedLines again{block.items, block.lines};
  PutBackLines(block);
  pushTo(*this, true, {kUndoDeleteLines, int32_t(again.lines.size()), 0, std::move(again), {}});
  afterUndo(*this);
}

void CKesDoc::RedoDeleteLines(const UndoDeletedLines& block) {
  DeselectAllItems();
  ClearBandLineSelection();
  for (const HeldBandLine& held : block.lines)
    if (held.former >= 0 && held.former <= m_lastBandLine) {
      m_bandLines[size_t(held.former)].flags |= kBandLineSelected;
      ++m_selection.bandLines;
    }
  for (LayoutItem* i : block.items)
    if (i && !(i->itemFlags & kItemDeleted)) SetItemSelected(i, true);
  if (m_selection.bandLines > 0) DeleteSelectedItems();
}

void CKesDoc::UndoInsertLines(int count, int firstLine) {
  DeselectAllItems();
  ClearBandLineSelection();
  const int first = std::clamp(firstLine, 0, m_lastBandLine);
  const int last = std::min(first + count - 1, m_lastBandLine);
  for (int i = first; i <= last; ++i) m_bandLines[size_t(i)].flags |= kBandLineSelected;
  m_selection.bandLines = last - first + 1;
  // The items placed on the new lines since (or pasted with them) go too.
  UndoDeletedLines block;
  TakeOutSelectedLines(block);
  const int32_t taken = int32_t(block.lines.size());
  pushTo(*this, true, {kUndoInsertLines, taken, 0, std::move(block), {}});
  FinishLayoutDelete();
}

void CKesDoc::RedoInsertLines(UndoDeletedLines& block) {
  if (block.lines.empty()) return;
  const int first = block.lines.front().former;
  const int32_t count = int32_t(block.lines.size());
  PutBackLines(block);
  PushUndoEntry({kUndoInsertLines, count, 0, UndoInsertedLines{first}, {}});
  ExtendBandLinesToObjects();
  afterUndo(*this);
}

}  // namespace kes
