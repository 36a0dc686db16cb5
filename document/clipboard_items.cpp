/*
** The layout's own clipboard: Cut, Copy, Paste and Clear of the selected
** objects and band lines, and the final removal of objects.
**
** Nothing leaves its list when it is cut or deleted: a cut object (or the
** hidden copy Copy makes) carries kItemCut, a deleted one kItemDeleted,
** and both are outside the reading order until a paste or an undo brings
** them back. A data field that leaves the layout stays in the field list
** with kFlagNewField set; its cut form is a duplicate field. Cut or copied
** band lines are held in m_cutBandLines with the table position each had,
** so that a paste puts every object on the pasted copy of its own line.
**
** zapDelete is the one place objects are freed; an undo or redo entry
** that still names one of them goes with it.
*/
#include <algorithm>
#include <new>
#include <unordered_set>

#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoMemoryForLines = 622;
constexpr uint32_t kStrTooManyLines = 725;
constexpr uint32_t kStrOnNewPageLine = 612;
constexpr int kPasteLinesTemplate = 10132;
// Highest index a line may use; growing the table and pasting into it are both held to this.
constexpr int kLastLine = kMaxBandLines - 1;

// The flag and shape tests come first because the cast to FieldRecord is valid only once they have
// passed.
bool isPlainField(const LayoutItem* item) {
  return (item->itemFlags & kItemField) && item->shape == LayoutItem::Shape::Field &&
         !static_cast<const FieldRecord*>(item)->isDuplicate();
}

}  // namespace

// Cut and deleted objects are visited too, so a caller must test the item flags itself. The
// visitor may change flags but must not free an object or take it out of its store, because the
// loops step on from it afterwards.
void CKesDoc::ForEachObject(const std::function<void(LayoutItem*)>& visit) {
  if (m_pComposite)
    for (FieldRecord* f = m_pComposite->firstField(); f; f = f->nextInList)
      if (f->itemFlags & kItemField) visit(f);
  for (TextItem* t = textItems(); t; t = t->nextInList) visit(t);
  for (auto& b : m_boxes) visit(b.get());
  for (auto& p : m_pictures) visit(p.get());
  for (auto& ch : m_charts) visit(ch.get());
  for (auto& o : m_clientItems) visit(&o->item);
}

void CKesDoc::SetFieldOffLayout(LayoutItem* item, bool off) {
  if (!isPlainField(item)) return;
  auto* f = static_cast<FieldRecord*>(item);
  if (off) f->flags |= kFlagNewField;
  else f->flags &= uint8_t(~kFlagNewField);
}

// Called for an item that is about to be freed or has just been cut, so that neither pointer goes
// on naming it.
void CKesDoc::ForgetCurrentItem(const LayoutItem* item) {
  if (m_cursor.current == item) m_cursor.current = nullptr;
  if (m_pCurrentItem == item) m_pCurrentItem = nullptr;
}

// Adds band lines until the lowest graphic object in the reading order fits. The overhang is
// rounded up to whole rows: with rows of 16 pixels and a last line ending at 320, a box ending at
// 353 needs (33 + 15) / 16 = 3 more lines. It reads line bottoms, so line positions must be
// current.
void CKesDoc::ExtendBandLinesToObjects() {
  const BandLine& last = m_bandLines[size_t(m_lastBandLine)];
  int wanted = m_lastBandLine;
  const int row = std::max(LineHeightPixels(), 1);
  for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading) {
    if (!(i->itemFlags & kItemAnyGraphic) || i->bottom <= last.bottom) continue;
    wanted = std::max(wanted, m_lastBandLine + (i->bottom - last.bottom + row - 1) / row);
  }
  if (wanted > m_lastBandLine) ExtendBandLines(last.kind, std::min(wanted, kLastLine));
}

void CKesDoc::TakeSelectedBandLines(std::vector<HeldBandLine>* buffer, bool remove) {
  const int last = m_lastBandLine;
  int at = 0;  // the table position of line k once earlier lines went
  for (int k = 0; k <= last; ++k) {
    if (!(m_bandLines[size_t(at)].flags & kBandLineSelected)) {
      ++at;
      continue;
    }
    if (buffer) buffer->push_back({m_bandLines[size_t(at)], k});
    if (!remove) {
      ++at;
      continue;
    }
    // Moving the rest down leaves the last entry doubled, so that entry is turned into an end mark
    // and cleared.
    std::copy(m_bandLines.begin() + at + 1, m_bandLines.begin() + kMaxBandLines, m_bandLines.begin() + at);
    m_bandLines[kLastLine].kind = kBandEnd;
    ClearBandLine(kLastLine);
    // Objects still on the layout follow their lines; cut and deleted
    // ones keep the line they stood on for a paste or an undo.
    for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
      if (i->bandLine > at) --i->bandLine;
  }
}

void CKesDoc::DropTrailingBandLines(int count) {
  m_lastBandLine = std::max(m_lastBandLine - count, 0);
  for (int i = m_lastBandLine + 1; i < kMaxBandLines; ++i) {
    m_bandLines[size_t(i)].kind = kBandEnd;
    ClearBandLine(i);
  }
}

bool CKesDoc::CutOrCopy(bool cut) {
  if (m_selection.total <= 0 && m_selection.bandLines <= 0) {
    dialogs().DefaultBeep();
    return false;
  }
  // The former clipboard must go before anything new is marked, since zapDelete frees by the
  // kItemCut mark and could not tell the two sets apart.
  FlushCutObjects();
  if (m_selection.bandLines > 0) SelectItemsOnSelectedLines();
  std::vector<LayoutItem*> selected;
  ForEachObject([&](LayoutItem* i) {
    if (!(i->itemFlags & kItemSelected)) return;
    // With lines selected, the lines decide: an object selected elsewhere is dropped from the
    // selection and is not taken.
    if (m_selection.bandLines > 0 && !(m_bandLines[i->bandLine].flags & kBandLineSelected)) SetItemSelected(i, false);
    else selected.push_back(i);
  });
  int marked = 0;
  bool failed = false;
  if (!selected.empty() && cut) {
    for (LayoutItem* i : selected) {
      if (isPlainField(i)) {
        FieldRecord* copy = CloneFieldItem(static_cast<FieldRecord*>(i));
        if (!copy) {
          messages().ShowMessageId(kStrNoMemoryForField);
          failed = true;
          break;
        }
        // The duplicate goes to the clipboard in the field's place, and the field itself is only
        // deselected and flagged as off the layout. Its position in the field list, which other
        // records refer to, is thus unchanged.
        copy->itemFlags = (i->itemFlags & ~kItemSelected) | kItemCut;
        SetItemSelected(i, false);
        SetFieldOffLayout(i, true);
      } else {
        SetItemSelected(i, false);
        i->itemFlags |= kItemCut;
      }
      ForgetCurrentItem(i);
      ++marked;
    }
    // Has to run before the lines are taken: it drops the cut objects from the reading order, and
    // TakeSelectedBandLines shifts the line number of what is still in it. A shifted number would
    // no longer match the position held with its line.
    if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  } else if (!selected.empty()) {
    // Copy leaves the originals selected and marks only the new duplicates as cut, so the cursor
    // can settle on the first selected original.
    marked = DuplicateSelectedItems(false, kItemCut);
    m_cursor.current = nullptr;
    for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i && !m_cursor.current;
         i = i->nextInReading)
      if (i->itemFlags & kItemSelected) m_cursor.current = i;
  }
  // Set before the failure test, so that objects already marked when a clone failed are counted
  // and Paste can bring them back.
  m_cutItems = marked;
  if (failed) return false;
  if (m_selection.bandLines > 0) {
    try {
      // Room is taken before the first line moves, so that running out of memory cannot stop the
      // removal halfway through the table.
      m_cutBandLines.reserve(size_t(m_selection.bandLines));
    } catch (const std::bad_alloc&) {
      messages().ShowMessageId(kStrNoMemoryForLines);
      return false;
    }
    TakeSelectedBandLines(&m_cutBandLines, cut);
    // FlushCutObjects emptied the buffer earlier, so its size is exactly the number of lines just
    // removed.
    if (cut) DropTrailingBandLines(int(m_cutBandLines.size()));
  }
  if (!cut) return true;
  FinishLayoutDelete();
  return true;
}

void CKesDoc::FinishLayoutDelete() {
  m_cursor.y = 0;
  m_selection = {};
  // Positions are worked out again before the extension, which measures objects against the bottom
  // of the last line.
  RecalcLinePositions(false, -1);
  ExtendBandLinesToObjects();
  UpdateScrollBars();
  SetModifiedFlag(true);
  RefreshAllPanes();
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(1);
}

int CKesDoc::PastedLineFor(int position, int line) const {
  const int n = int(m_cutBandLines.size());
  for (int k = 0; k < n; ++k)
    if (m_cutBandLines[size_t(k)].former == line) return position + k;
  return position;
}

// Brings back everything marked as cut and leaves it selected, which is how the callers recognise
// the pasted set. With place false the old line numbers stay, and the caller moves the objects
// itself.
void CKesDoc::RestoreCutObjects(bool place, int position) {
  ForEachObject([&](LayoutItem* i) {
    if (!(i->itemFlags & kItemCut)) return;
    i->itemFlags &= ~kItemCut;
    if (place) i->bandLine = uint8_t(PastedLineFor(position, i->bandLine));
    SetItemSelected(i, true);
  });
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
}

bool CKesDoc::PasteBandLines() {
  const int n = int(m_cutBandLines.size());
  // Refused as a whole when the unused entries do not suffice: 4 held lines do not go into 3 free
  // ones.
  if (kLastLine - m_lastBandLine < n) {
    messages().ShowMessageId(kStrTooManyLines);
    return false;
  }
  // Stays -1 when there is no dialog or it sets no kind, and the paste then ends with layout and
  // clipboard unchanged.
  m_chosenBandKind = -1;
  int position = m_bandLineDialogs.chooseBand ? m_bandLineDialogs.chooseBand(*this, kPasteLinesTemplate) : 0;
  if (m_chosenBandKind < 0) return false;
  if (position >= kMaxBandLines && !FindBandLinePosition(uint8_t(m_chosenBandKind), &position, true)) return false;
  if (m_chosenBandKind == kBandPageHeader || m_chosenBandKind == kBandPageFooter) {
    // The lines' charts would stand on a page header or footer.
    std::vector<LayoutItem*> held;
    ForEachObject([&](LayoutItem* i) {
      if (i->itemFlags & kItemCut) held.push_back(i);
    });
    for (LayoutItem* i : held)
      if ((i->itemFlags & kItemChart) && i->shape == LayoutItem::Shape::Chart) {
        ShowChartError(kChartOnPageBand, static_cast<ChartEntry*>(i));
        return false;
      }
  }
  // One past the last line is allowed and means the lines are appended.
  position = std::clamp(position, 0, m_lastBandLine + 1);
  DeselectAllItems();
  ClearBandLineSelection();
  // Done while the cut objects are still outside the reading order, so only objects already on the
  // layout make room. The pasted ones get their lines in RestoreCutObjects.
  for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
    if (i->bandLine >= position) i->bandLine = uint8_t(std::min(i->bandLine + n, kLastLine));
  std::copy_backward(m_bandLines.begin() + position, m_bandLines.begin() + kMaxBandLines - n,
                     m_bandLines.begin() + kMaxBandLines);
  for (int k = 0; k < n; ++k) {
    BandLine& b = m_bandLines[size_t(position + k)];
    b = m_cutBandLines[size_t(k)].line;
    // Pasted lines take the band chosen in the dialog, not the one they were cut from. They are
    // selected so that the copy Paste makes next picks them up again.
    b.kind = uint8_t(m_chosenBandKind);
    b.flags |= kBandLineSelected;
  }
  m_bandLines[kMaxBandLines].kind = kBandEnd;
  m_selection.bandLines = n;
  RecountBandLines();
  // Must come before the buffer is cleared, because PastedLineFor looks up the former positions in
  // it.
  RestoreCutObjects(true, position);
  m_cutBandLines.clear();
  // Its undo takes the lines out with what stands on them.
  PushUndoEntry({kUndoInsertLines, n, 0, UndoInsertedLines{position}, {}});
  if (m_selection.boxes || m_selection.pictures || m_selection.oleItems) ExtendBandLinesToObjects();
  m_cutItems = 0;
  return true;
}

bool CKesDoc::PasteObjects() {
  DeselectAllItems();
  ClearBandLineSelection();
  RestoreCutObjects(false, 0);
  // Everything else was deselected above, so the selected items are exactly the pasted ones. They
  // are gathered in reading order, and the first serves as the reference for placing the group.
  std::vector<LayoutItem*> items;
  for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i; i = i->nextInReading)
    if (i->itemFlags & kItemSelected) items.push_back(i);
  m_cutItems = 0;
  if (items.empty()) return false;
  struct Place {
    int32_t left, top, right, bottom;
    uint8_t line;
  };
  std::vector<Place> before;
  for (const LayoutItem* i : items) before.push_back({i->left, i->top, i->right, i->bottom, i->bandLine});
  const LayoutItem* ref = items.front();
  const bool refGraphic = ref->itemFlags & kItemAnyGraphic;
  int dx = m_cursor.x - GetItemAnchorX(ref);
  int dLine = m_cursor.line - ref->bandLine;
  // Graphics are set by their top edge, other items by their baseline, which lies descent pixels
  // above the bottom.
  const int dy = m_cursor.y - (refGraphic ? ref->top : ref->bottom - ref->descent);
  const int width = ColumnsToPixels(kLayoutColumns);
  // One shift serves the whole group, so the items keep their distances. It is cut back where an
  // item would leave the layout: at a width of 800, an item ending at 780 allows a dx of at most
  // 800 - 1 - 780 = 19. The left limit is applied after the right one.
  for (const LayoutItem* i : items) {
    dx = std::min(dx, width - 1 - i->right);
    dx = std::max(dx, -i->left);
    dLine = std::min(dLine, m_lastBandLine - i->bandLine);
    dLine = std::max(dLine, -int(i->bandLine));
  }
  for (LayoutItem* i : items) {
    i->left += dx, i->right += dx;
    i->bandLine = uint8_t(i->bandLine + dLine);
    const BandLine& b = m_bandLines[i->bandLine];
    const int height = i->bottom - i->top;
    if (i->itemFlags & kItemAnyGraphic) {
      // Only a line with a nonzero heightMode takes the vertical shift as it is; otherwise the
      // object is aligned to the line's bottom or top row.
      if (b.heightMode != 0) {
        i->top += dy, i->bottom += dy;
      } else if (TestItemKindFlag(i, 0) && i->bottom - i->top <= std::max(i->right - i->left, 0)) {
        i->top = i->bottom = b.bottom;
      } else {
        i->top = b.topRow();
        i->bottom = i->top + height;
      }
      if (i->top < 0) i->top = 0, i->bottom = height;
      // The vertical move can carry a graphic onto another line than dLine gave, so its line is
      // read back from its top edge. A result below the last line is ignored.
      const int line = BandLineFromY(i->top);
      if (line <= m_lastBandLine) i->bandLine = uint8_t(line);
    } else {
      // With heightMode 0 the baselines are made to meet: baseline 200, descent 4 and height 16
      // give bottom 204 and top 188. Otherwise the item moves by dy but stops at the line's
      // bottom.
      i->bottom = b.heightMode == 0 ? b.baseline + i->descent : std::min(b.bottom, i->bottom + dy);
      i->top = i->bottom - height;
      if (m_snapTo) SnapItemToGrid(i);
    }
  }
  if (ChartEntry* refused = ChartOnPageBand(items)) {
    // Refused as the chart editor refuses the place: the items go back to
    // the clipboard as they were.
    for (size_t k = 0; k < items.size(); ++k) {
      LayoutItem* i = items[k];
      i->left = before[k].left, i->top = before[k].top, i->right = before[k].right, i->bottom = before[k].bottom;
      i->bandLine = before[k].line;
      SetItemSelected(i, false);
      i->itemFlags |= kItemCut;
    }
    // The count was zeroed above; without it the next Paste would find the clipboard empty.
    m_cutItems = int(items.size());
    if (m_pComposite) m_pComposite->BuildReadingOrder(true);
    ShowChartError(kChartOnPageBand, refused);
    return false;
  }
  // Recorded only after the chart check, so a refused paste leaves no undo entry.
  PushUndoEntry({kUndoInsert, int32_t(items.size()), 0, items, {}});
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  ExtendBandLinesToObjects();
  for (LayoutItem* i : items)
    if (m_bandLines[i->bandLine].flags & kLineNewPage) {
      messages().ShowMessageId(kStrOnNewPageLine);
      break;
    }
  return true;
}

bool CKesDoc::Paste() {
  if (m_cutBandLines.empty() && m_cutItems <= 0) {
    dialogs().DefaultBeep();
    return false;
  }
  // Held lines take precedence over the object count, because the objects cut with them are pasted
  // along with them.
  const bool lines = !m_cutBandLines.empty();
  const bool pasted = lines ? PasteBandLines() : PasteObjects();
  // The pasted set is copied at once: the next Paste gives another.
  if (pasted) CutOrCopy(false);
  SetModifiedFlag(true);
  if (!m_cutBandLines.empty()) m_cursor.y = 0;
  RecalcLinePositions(false, -1);
  UpdateScrollBars();
  RefreshAllPanes();
  m_cursor.current = nullptr;
  for (LayoutItem* i = m_pComposite ? m_pComposite->readingHead() : nullptr; i && !m_cursor.current;
       i = i->nextInReading)
    if (i->itemFlags & kItemSelected) m_cursor.current = i;
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
  return pasted;
}

bool CKesDoc::DeleteSelectedItems() {
  m_lastDeleteSelection = int16_t(m_selection.total);
  // Lines go only when the count says some are selected; a line goes with
  // every item on it, so that its undo brings back the line as it stood.
  const bool lines = m_selection.bandLines > 0;
  if (!lines) ClearBandLineSelection();
  UndoDeletedLines block;
  try {
    block.lines.reserve(size_t(std::max(m_selection.bandLines, 0)));
  } catch (const std::bad_alloc&) {
    messages().ShowMessageId(kStrNoMemoryForLines);
    return false;
  }
  TakeOutSelectedLines(block);
  if (lines) {
    m_lastDeletedLines = int32_t(block.lines.size());
    PushUndoEntry({kUndoDeleteLines, m_lastDeletedLines, 0, std::move(block), {}});
  } else if (!block.items.empty()) {
    // The count is read first, since the vector is moved into the entry.
    const int32_t count = int32_t(block.items.size());
    PushUndoEntry({kUndoDelete, count, 0, std::move(block.items), {}});
  }
  FinishLayoutDelete();
  return true;
}

bool CKesDoc::DeleteSelection() {
  if (m_selection.total <= 0 && m_selection.bandLines <= 0) return false;
  return DeleteSelectedItems();
}

// The mask says which hidden set is freed, for example kItemCut for the clipboard. Pointers to an
// object are dropped from the undo lists, the cursor and the reading order before its memory goes.
void CKesDoc::zapDelete(uint32_t mask) {
  ReleaseUnusedFonts(mask);
  CKesComposite* c = m_pComposite.get();
  // What is about to be freed: no undo or redo entry may keep naming it.
  std::unordered_set<const LayoutItem*> freed;
  ForEachObject([&](LayoutItem* i) {
    if (!(i->itemFlags & mask)) return;
    // A plain field survives this call, so undo entries that name it can stay.
    if ((i->itemFlags & kItemField) && isPlainField(i)) return;
    freed.insert(i);
  });
  if (m_pUndoStack && !freed.empty()) {
    auto namesFreed = [&](const UndoEntry& e) { return e.namesAny([&](const LayoutItem* i) { return freed.count(i) > 0; }); };
    for (std::vector<UndoEntry>* stack : {&m_pUndoStack->undo, &m_pUndoStack->redo})
      stack->erase(std::remove_if(stack->begin(), stack->end(), namesFreed), stack->end());
  }
  bool fieldsMarked = false;
  if (c) {
    // DeleteMarkedFields removes whatever carries the delete mark, so marks left by earlier work
    // must be cleared first.
    c->ClearFieldMarks(false);
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      if (!(f->itemFlags & kItemField) || !(f->itemFlags & mask)) continue;
      ForgetCurrentItem(f);
      if (f->isDuplicate()) {
        // Duplicates are only marked here and deleted together at the end, so this walk never
        // steps on from a freed record.
        f->kind |= kKindWorkMark;
        fieldsMarked = true;
      } else {
        f->itemFlags &= ~mask;
        f->flags |= kFlagNewField;
      }
    }
  }
  for (TextItem* t = textItems(); t;) {
    TextItem* next = t->nextInList;
    if (t->itemFlags & mask) {
      ForgetCurrentItem(t);
      if (c) c->UnlinkReadingOrder(t);
      m_textItems.DeleteTextItem(t);
    }
    t = next;
  }
  // The predicate also forgets and unlinks each item it accepts, because erase then destroys the
  // owner. headerOf is needed since a client item holds its LayoutItem as a member.
  auto sweep = [&](auto& list, auto headerOf) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& p) {
                                LayoutItem* i = headerOf(p);
                                if (!(i->itemFlags & mask)) return false;
                                ForgetCurrentItem(i);
                                if (c) c->UnlinkReadingOrder(i);
                                return true;
                              }),
               list.end());
  };
  auto self = [](const auto& p) -> LayoutItem* { return p.get(); };
  sweep(m_boxes, self);
  sweep(m_pictures, self);
  sweep(m_charts, self);
  sweep(m_clientItems, [](const auto& p) -> LayoutItem* { return &p->item; });
  if (fieldsMarked) {
    c->MarkDependentsFrom(true);
    c->DeleteMarkedFields();
  }
  if (c) c->BuildReadingOrder(true);
}

void CKesDoc::FlushCutObjects() {
  if (m_cutItems > 0) {
    // The count is zeroed afterwards because deleting cut duplicates can itself lower it through
    // the field-deletion hook.
    zapDelete(kItemCut);
    m_cutItems = 0;
  }
  m_cutBandLines.clear();
  m_cutBandLines.shrink_to_fit();
}

}  // namespace kes
