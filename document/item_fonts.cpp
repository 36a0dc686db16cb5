/*
** The font table of the current printer, the default face and size, and
** the screen fonts of the layout's field and text items.
*/
#include "document/item_fonts.h"

#include <algorithm>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "platform/char_case.h"
#include "platform/handles.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoScreenFont = 603;

// Window-style family bits of a face.
constexpr uint8_t kFixedPitch = 0x01, kVariablePitch = 0x02;

}  // namespace

// ---- Screen fonts ----

DocFonts::DocFonts() = default;

// The handle table holds plain pointers into m_fonts, so the ids go in this body, before the map's
// own destruction frees the fonts behind them.
DocFonts::~DocFonts() {
  for (auto& [id, font] : m_fonts) handleTable().remove(id);
}

// The map owns the ScreenFont and the handle table only points at it. When canCreate refuses, or
// the handle table gives no id, the result is 0 and nothing is kept: the unique_ptr frees the font
// on return.
uint32_t DocFonts::Create(const gdi::LogicalFont& lf) {
  if (canCreate && !canCreate(lf)) return 0;
  auto f = std::make_unique<ScreenFont>();
  f->logical = lf;
  f->font = gdi::makeFont(lf);
  f->metrics = gdi::textMetrics(f->font);
  const uint32_t id = handleTable().add(f.get());
  if (id) m_fonts.emplace(id, std::move(f));
  return id;
}

// Id 0 and the stock font are passed over, and the handle is removed only if the map really held
// the id. Deleting the same id twice in a row therefore does nothing the second time.
void DocFonts::Delete(uint32_t id) {
  if (id == 0 || id == m_stock) return;
  if (m_fonts.erase(id)) handleTable().remove(id);
}

const ScreenFont* DocFonts::Get(uint32_t id) const {
  auto it = m_fonts.find(id);
  return it == m_fonts.end() ? nullptr : it->second.get();
}

// Made at the first call and kept in m_stock. It does not ask canCreate, so the fallback is still
// there when other fonts are refused.
uint32_t DocFonts::StockFont() {
  if (!m_stock) {
    gdi::LogicalFont lf;
    lf.face = "Sans Serif";
    lf.height = -11;
    auto f = std::make_unique<ScreenFont>();
    f->logical = lf;
    f->font = gdi::makeFont(lf);
    f->metrics = gdi::textMetrics(f->font);
    m_stock = handleTable().add(f.get());
    m_fonts.emplace(m_stock, std::move(f));
  }
  return m_stock;
}

std::vector<PrinterFontFamily> SystemPrinterFamilies() {
  std::vector<PrinterFontFamily> families;
  for (const gdi::FontFace& face : gdi::fontFaces()) {
    PrinterFontFamily f;
    f.face = face.face;
    f.fontType = face.scalable ? kTrueTypeFontType : kRasterFontType;
    for (size_t i = 0; i < face.weights.size(); ++i) {
      PrinterFontVariant v;
      v.weight = face.weights[i];
      // The italics list may be shorter than the weights list; a weight without a matching entry
      // counts as upright.
      v.italic = i < face.italics.size() && face.italics[i];
      v.pitchAndFamily = face.fixedPitch ? kFixedPitch : kVariablePitch;
      f.variants.push_back(v);
    }
    families.push_back(std::move(f));
  }
  return families;
}

// ---- The font table ----

void CKesDoc::BuildFontTable() {
  // A filled table is left as it is, so a rebuild has to clear it first, as ResetFontTable does.
  // The default fonts are made anew either way.
  FontTable& table = m_output.m_FontTable;
  if (table.count() == 0) {
    PrinterFonts printer;
    if (m_docFonts.printerFonts) {
      printer = m_docFonts.printerFonts();
    } else {
      std::unique_ptr<gdi::DeviceContext> ic = gdi::DeviceContext::forPrinter(m_settings.printer, {});
      if (!ic && !m_settings.printer.empty()) {
        // The report's printer is gone: the default printer takes its place.
        m_settings.printer = gdi::defaultPrinterName();
        ic = gdi::DeviceContext::forPrinter(m_settings.printer, {});
      }
      if (ic) {
        printer.present = true;
        printer.dpiX = ic->dpiX();
        printer.dpiY = ic->dpiY();
        printer.families = SystemPrinterFamilies();
      }
    }
    if (printer.present) {
      m_docFonts.printerDpiX = int16_t(printer.dpiX);
      m_docFonts.printerDpiY = int16_t(printer.dpiY);
      // The kes:: prefix is needed: inside this method the plain name would find the member
      // function, not the free function that fills the table.
      kes::BuildFontTable(table, printer.families, printer.dpiY);
    }
  }
  // Runs without a printer too. The table is then empty and both defaults become the stock font,
  // so the ids and the line metrics are still set.
  CreateDefaultFonts();
}

// With useDefault a face the table lacks gives the default face's index; without it the caller
// gets the negative result and must test for it.
int CKesDoc::FindFontIndex(std::string_view face, bool useDefault) const {
  int index = kes::FindFontIndex(m_output.m_FontTable, face);
  return index >= 0 || !useDefault ? index : m_output.m_defaultFontIndex;
}

// Courier New is preferred; next comes the first fixed-pitch entry whose character set is ANSI (0)
// or OEM (255). With neither the answer is index 0, which need not be a fixed-pitch face.
int CKesDoc::FindFixedPitchFont() const {
  const FontTable& t = m_output.m_FontTable;
  int index = kes::FindFontIndex(t, "Courier New");
  if (index >= 0) return index;
  for (size_t i = 0; i < t.count(); ++i) {
    const uint8_t* e = t.entry(i);
    if ((e[kFontLfPitchAndFamily] & kFixedPitch) && (e[kFontLfCharSet] == 0 || e[kFontLfCharSet] == 255))
      return int(i);
  }
  return 0;
}

int CKesDoc::NearestFontSize(int index, int size) const {
  return kes::NearestFontSize(m_output.m_FontTable, index, size, m_docFonts.defaultSize);
}

// A font is enlarged by the factor the columns are widened by, so that
// text laid out in columns fills them on the screen.
int CKesDoc::FontHeightToPixels(int size) const {
  // Sizes are in 1/720 inch, and adding 360, half the divisor, rounds to the nearest pixel. A
  // scaled size of 100 at 96 dpi gives 9600 + 360 = 9960, and 9960 / 720 is 13. The product is
  // taken in 64 bits so that it cannot overflow, and size has to fit in 16 unsigned bits.
  return int((int64_t(ScreenDpiY()) * ScaleToColumnGrid(uint16_t(size)) + 360) / 720);
}

// Deletes the old defaults only where their ownership bits are set, then picks the face, the size
// and the two fonts again. Items are not told of the new ids here; they get them from
// AttachItemFont.
void CKesDoc::CreateDefaultFonts() {
  DocFonts& f = m_docFonts;
  if (f.ownership & kOwnsDefaultFont) f.Delete(f.defaultFont);
  if (f.ownership & kOwnsUnderlinedFont) f.Delete(f.underlinedFont);
  f.defaultFont = f.underlinedFont = 0;
  f.ownership = 0;
  const FontTable& table = m_output.m_FontTable;
  int index = FindFirstDeviceFont(table);
  // Stored before the configured face is looked up, because the lookup of the substitute face
  // below falls back on this index.
  m_output.m_defaultFontIndex = index;
  if (table.count()) {
    if (!m_settings.faceName.empty()) {
      // A configured face the printer lacks: the face the system draws
      // in its place, when the printer has that one.
      index = FindFontIndex(m_settings.faceName, false);
      if (index < 0) index = FindFontIndex(gdi::substituteFace(m_settings.faceName), true);
      m_output.m_defaultFontIndex = index;
    }
    f.defaultSize = int16_t(NearestFontSize(index, m_settings.defaultPoints));
    // The ownership bit is set only for a font really made here. A failed creation leaves id 0 and
    // no bit, and the stock font then fills in unowned.
    if ((f.defaultFont = CreateItemFont(index, 0, f.defaultSize))) f.ownership |= kOwnsDefaultFont;
    if ((f.underlinedFont = CreateItemFont(index, kStyleUnderline, f.defaultSize))) f.ownership |= kOwnsUnderlinedFont;
  }
  if (!f.defaultFont) f.defaultFont = f.StockFont();
  if (!f.underlinedFont) f.underlinedFont = f.StockFont();
  const ScreenFont* font = f.Get(f.defaultFont);
  f.defaultLineHeight = int16_t(font->metrics.height + font->metrics.externalLeading);
  f.defaultDescent = int16_t(font->metrics.descent);
}

// A default font that an item still uses loses its ownership bit, so CreateDefaultFonts makes a
// new default without deleting the old font, and the item's id stays valid. The true argument
// matters: with false, IsFontInUse answers yes for the default fonts without looking at the items.
void CKesDoc::ReleaseDefaultFonts() {
  DocFonts& f = m_docFonts;
  if (m_output.m_FontTable.count() && m_bReportLoaded) {
    if (f.defaultFont && IsFontInUse(f.defaultFont, true, 0)) f.ownership &= uint8_t(~kOwnsDefaultFont);
    if (f.underlinedFont && IsFontInUse(f.underlinedFont, true, 0)) f.ownership &= uint8_t(~kOwnsUnderlinedFont);
  }
  CreateDefaultFonts();
}

void CKesDoc::ResetFontTable(bool rebuildItems) {
  // Must come before the table is cleared: the items' face names are read out of the old table
  // through their indexes, which mean nothing in the new one.
  if (rebuildItems) DeleteAllFontObjects(false);
  m_output.m_FontTable.clear();
  BuildFontTable();
  if (rebuildItems) {
    RecalcItemMetrics(0, 0, 0);
    RefreshAllPanes();
  }
  // The format bar offers the new table's faces.
  if (m_bReportLoaded && dialogs().UiLinks().fillTypefaceList) dialogs().UiLinks().fillTypefaceList();
}

// ---- Screen fonts of the items ----

uint32_t CKesDoc::CreateItemFont(int index, int style, int size) {
  // A negative index or a missing entry gives 0 without a message; the message below is only for a
  // font that could not be made.
  const uint8_t* e = index >= 0 ? m_output.m_FontTable.entry(size_t(index)) : nullptr;
  if (!e) return 0;
  gdi::LogicalFont lf;
  lf.face = std::string(fontEntryFace(e));
  const int pixels = FontHeightToPixels(size);
  // The negative sign asks for a character height, as in GDI, where a height of 0 would mean a
  // default size. A size that rounds to 0 pixels therefore becomes -1.
  lf.height = pixels ? -pixels : -1;
  // Bold is used only if the face's entry has a bold weight; otherwise the font gets 400, the
  // regular weight. Italic below depends on the entry in the same way, while underline and
  // strikeout need nothing from the face.
  const int bold = fontEntryWeight(e, kFontBoldWeight);
  lf.weight = (style & kStyleBold) && bold ? bold : 400;
  lf.italic = (style & kStyleItalic) && fontEntryWeight(e, kFontItalicWeight);
  lf.underline = style & kStyleUnderline;
  lf.strikeOut = style & kStyleStrikeOut;
  const uint32_t id = m_docFonts.Create(lf);
  if (!id) messages().ShowMessageId(kStrNoScreenFont);
  return id;
}

// Unlike CreateItemFont this shows no message when the font cannot be made, but hands back the
// stock font.
uint32_t CKesDoc::CreateSansSerifFont(int height, int weight) {
  gdi::LogicalFont lf;
  lf.face = "MS Sans Serif";
  lf.height = height;
  lf.weight = weight;
  const uint32_t id = m_docFonts.Create(lf);
  return id ? id : m_docFonts.StockFont();
}

// Looks for another item with the same face index, style and size. The default fonts are left out
// because CreateDefaultFonts may delete them under an item that counts on a font of its own. The
// walk cannot stop early, so the test of found keeps the first match.
uint32_t CKesDoc::FindSharedItemFont(const LayoutItem* item, int index, int size) const {
  uint32_t found = 0;
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* other, bool) {
    if (!found && other != item && other->font && other->typeface == index && other->style == item->style &&
        other->pointSize == size && other->font != m_docFonts.defaultFont && other->font != m_docFonts.underlinedFont)
      found = other->font;
  });
  return found;
}

// Settles face and size against the current table, then gives the item a shared or new font, or
// else one of the default fonts. With styledOnly, items without bold, italic or strikeout go
// straight to the defaults. The default fonts must exist before this is called.
LayoutItem* CKesDoc::AttachItemFont(LayoutItem* item, bool styledOnly) {
  const FontTable& table = m_output.m_FontTable;
  DocFonts& f = m_docFonts;
  // Underline alone does not count as styled, since the document's underlined default font already
  // serves it.
  const bool styled = item->style & (kStyleBold | kStyleItalic | kStyleStrikeOut);
  if (table.count() && (!styledOnly || styled)) {
    // The face kept by name, else the face of a font of the item's own (a
    // new attachment keeps it), else the default face (an item on the
    // default fonts follows them).
    const bool ownFont = item->font && item->font != f.defaultFont && item->font != f.underlinedFont;
    const uint8_t* current = ownFont && item->typeface >= 0 ? table.entry(size_t(item->typeface)) : nullptr;
    std::string asked = !item->faceName.empty() ? std::move(item->faceName)
                        : current              ? std::string(fontEntryFace(current))
                                               : std::string(fontEntryFace(table.entry(size_t(m_output.m_defaultFontIndex))));
    // The name may have been moved from above, which leaves the string's content unspecified;
    // clearing it makes sure the next attachment does not take it for a kept face.
    item->faceName.clear();
    const int index = FindFontIndex(asked, true);
    const int size = NearestFontSize(index, item->pointSize ? item->pointSize : f.defaultSize);
    if (item->isText()) {
      auto* text = static_cast<TextItem*>(item);
      // Line-draw faces use other character codes, so the text is recoded when the face found is
      // not of the kind asked for. Losing the line-draw face converts the text from OEM; gaining
      // one turns the template fill character into code 250, the code ConvertOemText turns back
      // into a space.
      const bool askedLineDraw = equalNoCaseAscii(asked, kLineDrawFace);
      const bool gotLineDraw = isLineDrawFace(table.entry(size_t(index)));
      if (askedLineDraw && !gotLineDraw) {
        ConvertOemText(text);
      } else if (!askedLineDraw && gotLineDraw) {
        const char fill = char(Pictures().GetTemplateFillChar(index));
        std::replace(text->text.begin(), text->text.end(), fill, char(250));
      }
    }
    // A plain item with the default face and size needs no font of its own. With default size 120,
    // a plain item of size 120 in the default face falls through to the defaults, while a bold one
    // gets its own font.
    if (index != m_output.m_defaultFontIndex || size != f.defaultSize || styled) {
      // Cut to the low four bits before the search, because FindSharedItemFont compares the whole
      // style value.
      item->style &= 0x0F;
      uint32_t font = FindSharedItemFont(item, index, size);
      if (!font) font = CreateItemFont(index, item->style, size);
      // Get gives null for id 0, so a font that could not be made sends the item on to the default
      // fonts below.
      if (const ScreenFont* s = f.Get(font)) {
        item->font = font;
        item->pointSize = size;
        item->typeface = index;
        item->lineHeight = s->metrics.height + s->metrics.externalLeading;
        item->descent = s->metrics.descent;
        return item;
      }
    }
  }
  // Size and face index are overwritten along with the font, so that they describe the font the
  // item really has.
  item->font = (item->style & kStyleUnderline) ? f.underlinedFont : f.defaultFont;
  item->pointSize = f.defaultSize;
  item->lineHeight = f.defaultLineHeight;
  item->descent = f.defaultDescent;
  item->typeface = m_output.m_defaultFontIndex;
  return item;
}

void CKesDoc::AttachAllItemFonts(bool styledOnly) {
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* item, bool) { AttachItemFont(item, styledOnly); });
}

// Two questions in one. With everyItem, any item holding the font counts and kindMask is ignored.
// Without it, the default fonts always count as used, and items with a flag in kindMask are
// skipped, so the answer tells whether anything outside those kinds needs the font.
bool CKesDoc::IsFontInUse(uint32_t font, bool everyItem, uint32_t kindMask) const {
  if (!everyItem && (font == m_docFonts.defaultFont || font == m_docFonts.underlinedFont)) return true;
  bool used = false;
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* item, bool) {
    if (!everyItem && (item->itemFlags & kindMask)) return;
    used = used || item->font == font;
  });
  return used;
}

// Frees the fonts held only by items of the kinds in kindMask. It does nothing while there are
// undo steps or when the font table is empty.
void CKesDoc::ReleaseUnusedFonts(uint32_t kindMask) {
  if (!m_output.m_FontTable.count() || (m_pUndoStack && !m_pUndoStack->undo.empty())) return;
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* item, bool) {
    if (!(item->itemFlags & kindMask) || !item->font) return;
    const uint32_t font = item->font;
    if (IsFontInUse(font, false, kindMask)) return;
    m_docFonts.Delete(font);
    // Clears the id in every item that shared the font, so no item keeps a deleted id and the
    // outer walk does not come to this font again.
    forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* other, bool) {
      if (other->font == font) other->font = 0;
    });
  });
}

// Takes each font once: the inner walk sets the id to 0 in all items that share it, so the outer
// walk passes them by. With dropFaces false a default font used by an item is left at 0, and the
// caller has to make the defaults again, as ResetFontTable does through BuildFontTable.
void CKesDoc::DeleteAllFontObjects(bool dropFaces) {
  DocFonts& f = m_docFonts;
  const FontTable& table = m_output.m_FontTable;
  // An item losing its font keeps its face by name, so that the next
  // attachment finds it in a rebuilt table.
  auto release = [&](LayoutItem* item, bool field) {
    // The cast to FieldRecord is reached only for fields, as text items come through here too. A
    // field still marked new does not keep its face.
    const bool keepFace =
        !dropFaces && m_bReportLoaded && !(field && (static_cast<FieldRecord*>(item)->flags & kFlagNewField));
    // The index must still belong to the table the item was attached with; a negative one is read
    // as entry 0.
    if (keepFace) item->faceName = std::string(fontEntryFace(table.entry(size_t(std::max(item->typeface, 0)))));
    item->font = 0;
  };
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* item, bool) {
    const uint32_t font = item->font;
    if (!font) return;
    if (font == f.defaultFont) {
      // A default font without its ownership bit is not deleted here, but the document still lets
      // go of its id.
      if (f.ownership & kOwnsDefaultFont) f.Delete(font);
      f.defaultFont = 0;
      f.ownership &= uint8_t(~kOwnsDefaultFont);
    } else if (font == f.underlinedFont) {
      if (f.ownership & kOwnsUnderlinedFont) f.Delete(font);
      f.underlinedFont = 0;
      f.ownership &= uint8_t(~kOwnsUnderlinedFont);
    } else {
      f.Delete(font);
    }
    forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* other, bool field) {
      if (other->font == font) release(other, field);
    });
  });
  if (dropFaces) CreateDefaultFonts();
}

}  // namespace kes
