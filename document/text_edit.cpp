/*
** Typing text on the layout: what the layout view's one-line editor
** leaves in the report when it closes. The view owns the editor window
** and opens and closes it (the document reaches it through its links);
** the document turns the editor's text into a text item, cut to the
** layout's width, and records a new text for undo.
**
** A blank is stored as the fill character the editor showed, so a text
** reads on the layout as it was typed. An emptied text item is unlinked
** and marked deleted, never freed: undo entries may still name it.
*/
#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "model/band_line.h"
#include "platform/gdi/font.h"

namespace kes {

namespace {
constexpr uint32_t kStrNoMemoryForText = 616;
}  // namespace

bool CKesDoc::BeginTextEdit(int character) {
  return m_layoutViewLinks.beginTextEdit && m_layoutViewLinks.beginTextEdit(character);
}

void CKesDoc::EndTextEdit(bool commit) {
  if (m_layoutViewLinks.endTextEdit) m_layoutViewLinks.endTextEdit(commit);
}

int CKesDoc::FitTextToLayoutWidth(std::string_view text, int x, uint32_t font) {
  if (text.empty()) return 0;
  const ScreenFont* s = m_docFonts.Get(font ? font : m_docFonts.defaultFont);
  if (!s) s = m_docFonts.Get(m_docFonts.StockFont());
  const int layoutWidth = int(m_rowUnit);
  size_t n = text.size();
  while (n > 0) {
    const double w = s ? gdi::textWidth(s->font, text.substr(0, n)) : double(n) * ColumnWidthPixels();
    if (x + w <= layoutWidth) break;
    --n;
  }
  return int(n);
}

bool CKesDoc::CommitTextEdit(std::string text, int newLeft, char fill, int* changed) {
  *changed = 0;
  CKesComposite* c = composite();
  TextItem* item = m_pEditText;
  const int x = item ? item->left : newLeft;
  const int n = FitTextToLayoutWidth(text, x, item ? item->font : 0);
  text.resize(size_t(n));
  std::replace(text.begin(), text.end(), ' ', fill);

  if (n == 0) {
    if (item) {
      if (c) c->UnlinkReadingOrder(item);
      SetItemSelected(item, false);
      item->itemFlags |= kItemDeleted;
      ForgetCurrentItem(item);
      m_pEditText = nullptr;
      *changed = RecalcLinePositions(false, -1);
    }
    m_cursor.current = nullptr;
    SetModifiedFlag(true);
    return true;
  }

  if (!item) {
    TextItem* t = NewTextItem(size_t(n) + 1);
    if (!t) {
      messages().ShowMessageId(kStrNoMemoryForText);
      return false;
    }
    t->text = std::move(text);
    t->colour = uint8_t(m_settings.defaultColour);
    t->style = 0;
    t->typeface = m_output.m_defaultFontIndex;
    AttachItemFont(t);
    const int line = std::clamp(int(m_cursor.line), 0, kMaxBandLines - 1);
    t->bandLine = uint8_t(line);
    t->length = uint8_t(n);
    t->itemFlags = kItemUntrimmed;
    t->fixedWidth = 0;
    t->left = m_cursor.x;
    t->column = PixelsToColumns(t->left);
    t->textFlags = 0x10;
    const ScreenFont* s = m_docFonts.Get(t->font);
    t->descent = s ? s->metrics.descent : m_docFonts.defaultDescent;
    t->bottom = m_cursor.y + t->descent;
    FitItemToText(t);
    if (c) c->InsertReadingOrder(t);
    ExtendBandLines(kBandRecord, line);
    const BandLine& b = m_bandLines[size_t(line)];
    // A Freeform line taller than the text keeps its items where they are.
    const bool keep = b.heightMode != 0 && t->height + t->descent < b.pixelHeight;
    *changed = RecalcLinePositions(false, keep ? line : -1);
    UndoEntry entry;
    entry.type = kUndoInsert;
    entry.count = 1;
    entry.data = std::vector<LayoutItem*>{t};
    PushUndoEntry(std::move(entry));
    item = t;
  } else {
    if (item->text.substr(0, item->length) != text) {
      item->text = std::move(text);
      item->length = uint8_t(n);
      FitItemToText(item);
    }
    std::replace(item->text.begin(), item->text.end(), ' ', fill);
  }
  m_cursor.current = item;
  m_pCurrentItem = item;
  SetModifiedFlag(true);
  return true;
}

}  // namespace kes
