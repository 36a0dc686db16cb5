// Taking back deletes, inserts and format changes of the layout, and
// doing a taken-back delete again. An object an entry names stays in its
// list marked kItemDeleted while it is off the layout; the entry's data
// is freed with the entry once its body has run.
#include <algorithm>

#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

// After an undo that leaves the layout as it stands: reading order, line
// positions, modified, every pane repainted.
static void afterUndo(CKesDoc& doc) {
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(true);
  doc.RecalcLinePositions(false, -1);
  doc.SetModifiedFlag(true);
  doc.RefreshAllPanes();
}

void CKesDoc::UndoDelete(const std::vector<LayoutItem*>& items) {
  std::vector<LayoutItem*> back;
  back.reserve(items.size());
  DeselectAllItems();
  for (LayoutItem* i : items) {
    if (!i || !(i->itemFlags & kItemDeleted)) continue;
    SetFieldOffLayout(i, false);
    i->itemFlags &= ~kItemDeleted;
    SetItemSelected(i, true);
    back.push_back(i);
  }
  if (m_pUndoStack) m_pUndoStack->Push(m_pUndoStack->redo, {kUndoDelete, int32_t(items.size()), 0, std::move(back), {}});
  afterUndo(*this);
}

void CKesDoc::RedoDelete(const std::vector<LayoutItem*>& items) {
  DeselectAllItems();
  std::vector<LayoutItem*> again;
  again.reserve(items.size());
  for (LayoutItem* i : items) {
    if (!i) continue;
    i->itemFlags = (i->itemFlags & ~kItemSelected) | kItemDeleted;
    SetFieldOffLayout(i, true);
    ForgetCurrentItem(i);
    again.push_back(i);
  }
  PushUndoEntry({kUndoDelete, int32_t(items.size()), 0, std::move(again), {}});
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  FinishLayoutDelete();
}

void CKesDoc::UndoDeleteLines(UndoDeletedLines& block) {
  m_lastDeletedLines = int32_t(block.lines.size());
  for (const HeldBandLine& held : block.lines) {
    const int b = std::clamp(held.former, 0, kMaxBandLines - 1);
    std::copy_backward(m_bandLines.begin() + b, m_bandLines.begin() + kMaxBandLines - 1,
                       m_bandLines.begin() + kMaxBandLines);
    m_bandLines[size_t(b)] = held.line;
    for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
      if (i->bandLine >= b && i->bandLine < kMaxBandLines - 1) ++i->bandLine;
    if (held.line.flags & kBandLineSelected) ++m_selection.bandLines;
  }
  m_bandLines[kMaxBandLines].kind = kBandEnd;
  block.lines.clear();
  RecountBandLines();
  if (!block.items.empty()) UndoDelete(block.items);
  else afterUndo(*this);
  block.items.clear();
}

void CKesDoc::UndoInsert(const std::vector<LayoutItem*>& items) {
  for (LayoutItem* i : items) {
    if (!i) continue;
    SetItemSelected(i, false);
    i->itemFlags |= kItemDeleted;
    SetFieldOffLayout(i, true);
    ForgetCurrentItem(i);
  }
  afterUndo(*this);
}

void CKesDoc::UndoInsertLineBox(const std::vector<UndoPositionRecord>& records) {
  DeselectAllItems();
  for (const UndoPositionRecord& r : records) {
    LayoutItem* i = r.item;
    if (!i) continue;
    i->bandLine = uint8_t(r.bandLine);
    i->left = r.left, i->top = r.top, i->right = r.right, i->bottom = r.bottom;
    i->itemFlags = (i->itemFlags & ~kItemSelected) | kItemDeleted;
    ForgetCurrentItem(i);
  }
  afterUndo(*this);
}

void CKesDoc::UndoFormat(const std::vector<UndoFormatRecord>& records) {
  DeselectAllItems();
  for (const UndoFormatRecord& r : records) {
    LayoutItem* i = r.item;
    if (!i) continue;
    i->style = r.style;
    ConvertTextForFace(i, i->typeface, r.typeface);
    i->typeface = r.typeface;
    i->pointSize = r.pointSize;
    i->font = r.font;
    if (const ScreenFont* f = m_docFonts.Get(r.font)) i->lineHeight = f->metrics.height + f->metrics.externalLeading;
    FitItemToText(i);
    SetItemSelected(i, true);
  }
  afterUndo(*this);
}

void CKesDoc::UndoInsertLines(int count, int firstLine) {
  DeselectAllItems();
  for (int i = 0; i < kMaxBandLines; ++i) m_bandLines[size_t(i)].flags &= uint8_t(~kBandLineSelected);
  const int first = std::clamp(firstLine, 0, m_lastBandLine);
  const int last = std::min(first + count - 1, m_lastBandLine);
  for (int i = first; i <= last; ++i) m_bandLines[size_t(i)].flags |= kBandLineSelected;
  m_selection.bandLines = last - first + 1;
  TakeSelectedBandLines(nullptr, true);
  DropTrailingBandLines(last - first + 1);
  FinishLayoutDelete();
}

}  // namespace kes
