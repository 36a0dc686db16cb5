#include "dialogs/fields/place_field.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

bool AltKeyHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier; }

FieldRecord* PlaceDroppedField(CKesDoc& doc, FieldRecord* field, intptr_t dropPoint) {
  CKesDocView* view = doc.view(CKesDoc::kLayoutView);
  if (view) view->MoveCursorToPoint(int16_t(dropPoint & 0xFFFF), int16_t((dropPoint >> 16) & 0xFFFF), false, false);
  FieldRecord* placed = PlaceFieldOnLayout(doc, view, field, false);
  if (QWidget* layout = doc.dialogs().LayoutViewWindow()) layout->setFocus();
  return placed;
}

FieldRecord* PlaceFieldOnLayout(CKesDoc& doc, CKesDocView* view, FieldRecord* field, bool altHeld) {
  CKesComposite* c = doc.composite();
  if (!c || !field) return nullptr;
  const int position = c->IndexOfField(field);
  doc.m_lastPlacedField = position;

  // A field already on the layout is placed again as a copy.
  FieldRecord* f = field;
  if (!(field->flags & kFlagNewField)) {
    f = doc.CloneFieldItem(field);
    if (!f) {
      doc.messages().ShowMessageId(kStrNoMemoryForField);
      return nullptr;
    }
  }

  f->style = 0;
  f->typeface = doc.output().m_defaultFontIndex;
  f->faceName.clear();
  f->pointSize = 0;
  doc.AttachItemFont(f);
  const int line = std::clamp(int(doc.m_cursor.line), 0, kMaxBandLines - 1);
  f->bandLine = uint8_t(line);
  f->flags &= uint8_t(~kFlagNewField);
  f->itemFlags = (f->itemFlags & ~uint32_t(kItemSelected | kItemDeleted | kItemCut)) | kItemUntrimmed | kItemField;
  f->left = doc.m_cursor.x;
  CKesDoc::ItemExtent e = doc.MeasureItem(f, f->font);
  f->descent = e.descent;
  f->bottom = doc.m_cursor.y + e.descent;
  f->top = f->bottom - e.height;
  f->right = f->left + e.width;
  if (doc.m_snapTo && !altHeld) doc.SnapItemToGrid(f);

  // A character or memo field ends within the page, one character at least.
  const int pageRight = int(doc.m_rowUnit);
  if (!(f->kind & (kKindNumeric | kKindLogical | kKindDate | kKindDateTime | kKindTime))) {
    while (f->width > 1 && f->left < pageRight && f->right > pageRight) {
      --f->width;
      f->right = f->left + doc.MeasureItem(f, f->font).width;
      f->format = kFormatLongText;
      f->options &= ~uint32_t(kOptSizedInches | kOptSizedMm);
    }
  }

  f->length = uint8_t(std::clamp(doc.GetFieldWidthChars(f), 0, 255));
  doc.FitItemToText(f);
  // A field kept at its right edge or centre grows to the left as it is
  // snapped and fitted: it is moved right to start at the cursor (by whole
  // columns while snapping), clear of what stands left of the cursor,
  // such as the field placed before it.
  if (f->left < doc.m_cursor.x) {
    int shift = doc.m_cursor.x - f->left;
    if (doc.m_snapTo && !altHeld) {
      const int column = std::max(doc.ColumnWidthPixels(), 1);
      shift = (shift + column - 1) / column * column;
    }
    if (f->right + shift < int(doc.m_rowUnit)) f->left += shift, f->right += shift;
  }
  // A field placed where a text or field of its line stands goes right of
  // it, a column clear (and of the items it meets there): a new field never
  // covers one placed before, where both would print over each other.
  for (bool moved = true; moved;) {
    moved = false;
    for (const LayoutItem* it = c->readingHead(); it; it = it->nextInReading) {
      if (it == f || it->bandLine != line || (it->itemFlags & (kItemAnyGraphic | kItemDeletedOrCut)) ||
          it->right < f->left || it->left > f->right)
        continue;
      int to = it->right + 1 + std::max(doc.ColumnWidthPixels(), 1);
      if (doc.m_snapTo && !altHeld) to = doc.SnapToColumn(to + std::max(doc.ColumnWidthPixels(), 1) / 2);
      if (to <= f->left || f->right + (to - f->left) >= int(doc.m_rowUnit)) break;
      f->right += to - f->left;
      f->left = to;
      moved = true;
      break;
    }
  }
  c->InsertReadingOrder(f);
  doc.ExtendBandLines(kBandRecord, line);
  doc.m_cursor.current = f;
  doc.m_pCurrentItem = f;
  if (!view) return f;

  const BandLine& b = doc.bandLine(line);
  if (b.heightMode != 0 && f->bottom > b.bottom && doc.RecalcLinePositions(false, -1)) view->RefreshAllPanes();
  else view->InvalidateItem(f);
  view->UpdateCaret();
  doc.SetModifiedFlag(true);
  UndoEntry entry;
  entry.type = kUndoInsert;
  entry.count = 1;
  entry.data = std::vector<LayoutItem*>{f};
  doc.PushUndoEntry(std::move(entry));
  return f;
}

}  // namespace kes
