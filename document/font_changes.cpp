/*
** Font changes of layout items: Format > Font over the selected texts
** and fields, the format bar's face, size and style changes, and the
** font of one item. Each change of a selection is one Format undo entry
** holding every changed item's style, face, size and screen font. Old
** screen fonts are not released here: the undo entry still names them.
*/
#include <algorithm>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

bool isSelectedText(const LayoutItem* i) { return (i->itemFlags & kItemSelected) && !(i->itemFlags & kItemAnyGraphic); }

}  // namespace

// Recodes a text item when exactly one of the two faces is a line-drawing face: to OEM on entering
// such a face, back to ANSI on leaving it. Fields and other items are left alone, as is everything
// when the font table has no line-drawing face.
void CKesDoc::ConvertTextForFace(LayoutItem* item, int fromFace, int toFace) const {
  if (!item->isText() || fromFace == toFace) return;
  const FontTable& table = m_output.m_FontTable;
  if (FindFontIndex(kLineDrawFace, false) < 0) return;
  // A negative face is looked up as entry 0, since size_t would turn it into a huge index.
  const bool from = isLineDrawFace(table.entry(size_t(std::max(fromFace, 0))));
  const bool to = isLineDrawFace(table.entry(size_t(std::max(toFace, 0))));
  std::string& text = static_cast<TextItem*>(item)->text;
  if (to && !from) ansiToOem(text);
  else if (from && !to) oemToAnsi(text);
}

// The table holds sizes as bytes that are a tenth of pointSize: an entry of 12 matches 120. A
// negative or unknown face answers false.
bool CKesDoc::FontHasPointSize(int pointSize, int face) const {
  const uint8_t* e = face >= 0 ? m_output.m_FontTable.entry(size_t(face)) : nullptr;
  if (!e) return false;
  // The stored count is capped at kFontMaxSizes, so a larger one cannot lead the loop past the
  // size array.
  const int n = std::min<int>(e[kFontSizeCount], int(kFontMaxSizes));
  for (int i = 0; i < n; ++i)
    if (e[kFontSizes + i] * 10 == pointSize) return true;
  return false;
}

int CKesDoc::RunFontDialog(int face, int pointSize, int style, int colour) {
  // Reset first, so that every refusal or cancel below leaves face -1, meaning nothing was chosen.
  m_chosenFont.face = -1;
  if (!m_fontDialog || m_output.m_FontTable.count() == 0) return 0;
  // The dialog offers the report's printer's faces: without that printer
  // there is nothing to choose from.
  if (!m_docFonts.printerFonts && !gdi::DeviceContext::forPrinter(m_settings.printer, {})) return 0;
  // Only the low four style bits reach the dialog.
  ChosenFont chosen{face, pointSize, uint8_t(style & 0x0F), uint8_t(colour)};
  const int answer = m_fontDialog(*this, chosen);
  if (answer != kIdOk || !m_output.m_FontTable.entry(size_t(std::max(chosen.face, 0))) || chosen.face < 0) return 0;
  m_chosenFont = chosen;
  return 1;
}

// Tries a font that items already share, then a new one, then the document's default. In the last
// case m_chosenFont is rewritten to the default face and size with no style, so that it describes
// the font returned; the colour stays.
uint32_t CKesDoc::ResolveChosenFont() {
  ChosenFont& c = m_chosenFont;
  LayoutItem probe;
  probe.style = c.style;
  uint32_t font = FindSharedItemFont(&probe, c.face, c.pointSize);
  if (!font) font = CreateItemFont(c.face, c.style, c.pointSize);
  if (font) return font;
  c.face = m_output.m_defaultFontIndex;
  c.pointSize = m_docFonts.defaultSize;
  c.style = 0;
  return m_docFonts.defaultFont;
}

// Takes face, style and size from m_chosenFont, not from its arguments, so the caller sets that
// first. The area is invalidated before and after, because the item's rectangle may change in
// between.
void CKesDoc::ApplyFontToItem(LayoutItem* item, uint32_t font, bool withColour) {
  InvalidateItemArea(item);
  const int oldTop = item->top;
  // Must come before typeface is overwritten, as the old face decides whether the text is recoded.
  ConvertTextForFace(item, item->typeface, m_chosenFont.face);
  item->font = font;
  item->typeface = m_chosenFont.face;
  item->style = m_chosenFont.style;
  item->pointSize = m_chosenFont.pointSize;
  if (const ScreenFont* s = m_docFonts.Get(font)) item->lineHeight = s->metrics.height + s->metrics.externalLeading;
  FitItemToText(item);
  // On the grid the item keeps its place in its band line: its top stays.
  if (m_settings.snapTo) {
    // Undoes any shift of the top by the fitting: with an old top of 40 and a new height of 16,
    // the bottom becomes 56.
    item->top = oldTop;
    item->bottom = oldTop + item->height;
  }
  if (withColour) item->colour = m_chosenFont.colour;
  SetModifiedFlag(true);
  InvalidateItemArea(item);
}

int CKesDoc::OnFormatFont() {
  CKesComposite* c = composite();
  if (!c) return 0;
  std::vector<UndoFormatRecord> before;
  uint32_t font = 0;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (!isSelectedText(i)) continue;
    // The dialog opens once, at the first selected item and with that item's font as its start. A
    // cancel returns here before any item has changed.
    if (before.empty()) {
      if (!RunFontDialog(i->typeface, i->pointSize, i->style, i->colour)) return 0;
      font = ResolveChosenFont();
    }
    // Recorded before the change, since undo needs the old values.
    before.push_back({i, i->style, i->typeface, i->pointSize, i->font});
    ApplyFontToItem(i, font, true);
  }
  if (before.empty()) return 0;
  // Counted before the vector is moved into the undo entry.
  const int32_t count = int32_t(before.size());
  PushUndoEntry({kUndoFormat, count, 0, std::move(before), {}});
  if (RecalcLinePositions(false, -1)) RefreshAllPanes();
  return 1;
}

// A negative face or a size of 0 or less keeps each item's own value, so one call can change a
// single property over a mixed selection.
void CKesDoc::ApplyFontToSelection(int face, int pointSize, int styleToggle, bool toggleDown) {
  CKesComposite* c = composite();
  if (!c || !c->readingHead()) return;
  if (styleToggle != kStyleBold && styleToggle != kStyleItalic && styleToggle != kStyleUnderline) styleToggle = 0;
  std::vector<UndoFormatRecord> before;
  uint32_t font = 0;
  ChosenFont previous{-2};
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (!isSelectedText(i)) continue;
    ChosenFont want{face >= 0 ? face : i->typeface, pointSize > 0 ? pointSize : i->pointSize, i->style, i->colour};
    // toggleDown means the style is already on, so the bit is cleared; otherwise it is set.
    if (styleToggle) want.style = uint8_t(toggleDown ? want.style & ~styleToggle : want.style | styleToggle);
    before.push_back({i, i->style, i->typeface, i->pointSize, i->font});
    m_chosenFont = want;
    if (want.face != previous.face || want.pointSize != previous.pointSize || want.style != previous.style) {
      font = ResolveChosenFont();
      previous = want;
    }
    ApplyFontToItem(i, font, false);
  }
  if (before.empty()) return;
  const int32_t count = int32_t(before.size());
  PushUndoEntry({kUndoFormat, count, 0, std::move(before), {}});
  if (RecalcLinePositions(false, -1)) RefreshAllPanes();
}

void CKesDoc::InvalidateItemArea(const LayoutItem* item) {
  CKesDocView::Rect r = ToScrolledRect(item);
  GetItemInvalidRect(item, r, true);
  UpdateViewsWithRect(106, r);
}

}  // namespace kes
