/*
** Typing text on the layout: what the layout view's one-line editor
** leaves in the report when it closes. The view owns the editor window
** and opens and closes it (the document reaches it through its links);
** its text becomes a text item of the document, cut to the layout's
** width; a new text, a changed one and an emptied one are each recorded
** for undo.
**
** A blank is stored as the fill character the editor showed, so a text
** reads on the layout as it was typed. An emptied text item is unlinked
** and marked deleted, never freed: undo entries may still name it.
*/
#include "layout/text_commit.h"

#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "model/band_line.h"
#include "platform/codepage.h"
#include "platform/gdi/font.h"

namespace kes {

namespace {
constexpr uint32_t kStrNoMemoryForText = 616;
}  // namespace

int FitTextToLayoutWidth(CKesDoc& doc, std::string_view text, int x, uint32_t font) {
  if (text.empty()) return 0;
  const ScreenFont* s = doc.m_docFonts.Get(font ? font : doc.m_docFonts.defaultFont);
  if (!s) s = doc.m_docFonts.Get(doc.m_docFonts.StockFont());
  const int layoutWidth = int(doc.m_rowUnit);
  size_t n = text.size();
  while (n > 0) {
    const std::string_view start = text.substr(0, n);
    const double w =
        s ? gdi::textWidth(s->font, start) : double(cp1252CharCount(start)) * doc.ColumnWidthPixels();
    if (x + w <= layoutWidth) break;
    n = cp1252CutLength(text, n - 1);  // one character less
  }
  return int(n);
}

bool CommitTextEdit(CKesDoc& doc, std::string text, int newLeft, char fill, int* changed) {
  *changed = 0;
  CKesComposite* c = doc.composite();
  TextItem* item = doc.m_pEditText;
  const int x = item ? item->left : newLeft;
  text.resize(cp1252BytesOfChars(text, kMaxTextItemChars));
  const int n = FitTextToLayoutWidth(doc, text, x, item ? item->font : 0);
  text.resize(size_t(n));
  const auto chars = uint8_t(cp1252CharCount(text));
  std::replace(text.begin(), text.end(), ' ', fill);

  if (n == 0) {
    if (item) {
      if (c) c->UnlinkReadingOrder(item);
      doc.SetItemSelected(item, false);
      item->itemFlags |= kItemDeleted;
      doc.ForgetCurrentItem(item);
      doc.m_pEditText = nullptr;
      *changed = doc.RecalcLinePositions(false, -1);
      // An emptied text is a deleted one: its undo brings it back.
      doc.PushUndoEntry({kUndoDelete, 1, 0, std::vector<LayoutItem*>{item}, {}});
    }
    doc.m_cursor.current = nullptr;
    doc.SetModifiedFlag(true);
    return true;
  }

  if (!item) {
    TextItem* t = doc.NewTextItem(size_t(n) + 1);
    if (!t) {
      doc.messages().ShowMessageId(kStrNoMemoryForText);
      return false;
    }
    t->text = std::move(text);
    t->colour = uint8_t(doc.m_settings.defaultColour);
    t->style = 0;
    t->typeface = doc.output().m_defaultFontIndex;
    doc.AttachItemFont(t);
    const int line = std::clamp(int(doc.m_cursor.line), 0, kMaxBandLines - 1);
    t->bandLine = uint8_t(line);
    t->length = chars;
    t->itemFlags = kItemUntrimmed;
    t->fixedWidth = 0;
    t->left = doc.m_cursor.x;
    t->column = doc.PixelsToColumns(t->left);
    t->textFlags = 0x10;
    const ScreenFont* s = doc.m_docFonts.Get(t->font);
    t->descent = s ? s->metrics.descent : doc.m_docFonts.defaultDescent;
    t->bottom = doc.m_cursor.y + t->descent;
    doc.FitItemToText(t);
    if (c) c->InsertReadingOrder(t);
    doc.ExtendBandLines(kBandRecord, line);
    const BandLine& b = doc.bandLine(line);
    // A Freeform line taller than the text keeps its items where they are.
    const bool keep = b.heightMode != 0 && t->height + t->descent < b.pixelHeight;
    *changed = doc.RecalcLinePositions(false, keep ? line : -1);
    UndoEntry entry;
    entry.type = kUndoInsert;
    entry.count = 1;
    entry.data = std::vector<LayoutItem*>{t};
    doc.PushUndoEntry(std::move(entry));
    item = t;
  } else {
    if (item->shownText() != text) {
      doc.PushUndoEntry({kUndoEditText, 1, 0, std::vector<UndoTextRecord>{{item, std::string(item->shownText())}}, {}});
      item->text = std::move(text);
      item->length = chars;
      doc.FitItemToText(item);
    }
    std::replace(item->text.begin(), item->text.end(), ' ', fill);
  }
  doc.m_cursor.current = item;
  doc.m_pCurrentItem = item;
  doc.SetModifiedFlag(true);
  return true;
}

}  // namespace kes
