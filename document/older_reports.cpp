/*
** Reports saved by older revisions or on another screen: the paper size
** from an older page setting, the summary's new-page line, item positions
** rescaled to this screen's grid, the printer fonts of a report laid out
** in printer characters mapped to faces of the font table (with its field
** formats, contiguity and page margins), and the stored vertical offsets
** whose meaning changed between revisions.
*/
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "output/font_table.h"
#include "output/report_run.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/profile.h"

namespace kes {

namespace {

struct Paper {
  uint16_t olderCode, code;
  int32_t height, width;                       // tenths of a millimetre
  int32_t inchHeight, inchWidth;               // hundredths of an inch
};
constexpr Paper kPapers[] = {
    {3, 1, 2794, 2159, 1100, 850},  // letter
    {4, 5, 3556, 2159, 1400, 850},  // legal
    {5, 7, 2670, 1840, 1050, 725},  // executive
    {6, 9, 2970, 2100, 1170, 830},  // A4
};

constexpr int kFaceLines = 32;
constexpr size_t kFaceLineSize = 80;
constexpr uint8_t kLineDrawFirst = 176, kLineDrawLast = 223;

int mulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return int(a);
  const int64_t p = a * b;
  return int((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

void CKesDoc::DetectPaperSize() {
  PageSettings& page = m_page;
  const Paper* found = nullptr;
  for (const Paper& p : kPapers)
    if (p.olderCode == page.paperCode) found = &p;
  if (!found) {
    const bool inch = page.measureMode == 1;
    const bool landscape = page.landscape != 0;
    for (const Paper& p : kPapers) {
      const int32_t height = inch ? (landscape ? p.inchWidth : p.inchHeight) : (landscape ? p.width : p.height);
      if (height == page.paperLength) {
        found = &p;
        break;
      }
    }
  }
  if (!found) found = &kPapers[0];
  page.paperCode = found->code;
  page.paperLength = found->height;
  page.paperWidth = found->width;
}

void CKesDoc::NoteSummaryNewPage() {
  for (int i = 0; i < kMaxBandLines && bandLine(i).kind != kBandEnd; ++i) {
    if (bandLine(i).kind != kBandSummary) continue;
    if (bandLine(i).flags & kLineNewPage) reportFiles().m_pageRecord.summary = 1;
    return;
  }
}

void CKesDoc::RescaleItemPositions(int storedX, int storedY) {
  CKesComposite& c = *composite();
  const int pitch = m_nPitch > 0 ? m_nPitch : 10;
  const int rows = m_nLinesPerInch > 0 ? m_nLinesPerInch : 10;
  const int oldColumn = (storedX + pitch - 1) / pitch, newColumn = ColumnsToPixels(1);
  const int oldRow = (storedY + rows / 2) / rows, newRow = LineHeightPixels();
  const bool columns = storedX > 0 && oldColumn > 0 && storedX != m_pixelsPerInchX;
  const bool lines = storedY > 0 && oldRow > 0 && storedY != ScreenDpiY();
  auto x = [&](int32_t v) { return mulDiv(v, int64_t(newColumn) * pitch, int64_t(oldColumn) * pitch); };
  auto y = [&](int32_t v) { return mulDiv(v, newRow, oldRow); };
  // An item's stored offset is its distance above the bottom of its band line.
  auto shift = [&](LayoutItem& item, int32_t& edge) {
    if (columns) {
      item.left = x(item.left);
      item.right = x(item.right);
    }
    if (lines) {
      const int32_t lineBottom = bandLine(item.bandLine).bottom;
      const int32_t moved = lineBottom - y(lineBottom - edge);
      if (&edge == &item.top) item.bottom += moved - item.top;
      edge = moved;
    }
  };
  for (TextItem* t = textItems(); t; t = t->nextInList) shift(*t, t->bottom);
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) shift(*f, f->bottom);
  for (auto& b : m_boxes) {
    shift(*b, b->top);
    if (lines && b->height != -1) {
      b->height = y(b->height);
      b->bottom = b->top + b->height - 1;
    }
  }
  for (auto& p : m_pictures) shift(*p, p->top);
  for (auto& e : m_charts) shift(*e, e->top);
}

void CKesDoc::ConvertFieldFormat(FieldRecord* field, int dateStyle) {
  if ((field->kind & kKindTypeMask) == kKindDate) {
    // Codes 2 and 3 were the short and long forms of the report's own
    // date style; the later codes name each form.
    const uint32_t style = uint32_t(std::clamp(dateStyle, 0, 3));
    const uint32_t code = field->format & 0x0F;
    if (code == 2) field->format = 0x1000 + 0x1000 * style;
    else if (code == 3) field->format = 0x5000 + 0x1000 * style;
    if (!(field->format & 0xF00)) field->format |= 0x100;
  } else if (field->kind & kKindNumeric) {
    field->format |= 0x3000;
  }
}

void CKesDoc::UpdateContiguity(LayoutItem* item) {
  auto widthOf = [&](LayoutItem& i) {
    if (i.itemFlags & kItemField)
      i.length = uint8_t(std::clamp(GetFieldWidthChars(static_cast<FieldRecord*>(&i)), 0, 255));
  };
  widthOf(*item);
  LayoutItem* before = item->prevInReading;
  if (before && !(before->itemFlags & kItemAnyGraphic)) widthOf(*before);
  const bool apart = !before || before->bandLine != item->bandLine || (before->itemFlags & kItemUntrimmed) ||
                     (before->itemFlags & kItemAnyGraphic) || before->column + before->length != item->column;
  if (apart) item->itemFlags |= kItemUntrimmed;
  else item->itemFlags &= ~uint32_t(kItemUntrimmed);
}

void CKesDoc::ConvertPrinterFonts(const std::string& printerFontText) {
  CKesComposite& c = *composite();
  FontTable& table = output().m_FontTable;
  // The faces are matched against the current printer's.
  if (m_printerDevice.empty() || !table.count()) {
    SelectDefaultPrinter(0);
    ResetFontTable(false);
  }
  auto faceIndex = [&](std::string_view face) -> int32_t {
    for (size_t i = 0; i < table.count(); ++i)
      if (equalNoCase1252(fontEntryFace(table.entry(i)), face)) return int32_t(i);
    return -1;
  };
  const int32_t lineDraw = faceIndex(kLineDrawFace);
  // An item without a face of its own takes the configured default face,
  // else the document's default font, never simply the table's first.
  auto defaultFace = [&]() -> int32_t {
    const int32_t configured = faceIndex(m_settings.faceName);
    if (configured >= 0) return configured;
    return table.count() ? std::clamp(output().m_defaultFontIndex, 0, int32_t(table.count()) - 1) : 0;
  };

  const int dateStyle = m_pRepIO ? m_pRepIO->m_tableRead.olderDateStyle : 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) ConvertFieldFormat(f, dateStyle);

  // The font number stood in the attribute byte above its style bits.
  auto fontFromStyle = [](LayoutItem& item) {
    item.typeface = item.style >> 3;
    item.style &= 7;
  };
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) fontFromStyle(*f);
  for (TextItem* t = textItems(); t; t = t->nextInList) fontFromStyle(*t);
  // Walking the reading order from its end, each field and text learns
  // whether it runs on from the item before it.
  c.BuildReadingOrder(true);
  for (LayoutItem* item = c.readingTail(); item; item = item->prevInReading)
    if (!(item->itemFlags & kItemAnyGraphic)) UpdateContiguity(item);

  // Face lists: the report's own section of the substitution file, or
  // the one line of the report's pitch.
  const std::string file = isXbase() ? "kxbfif.ini" : "ksqfif.ini";
  std::vector<std::string> lines;
  const bool named = !printerFontText.empty();
  if (named && profileValue(file, printerFontText, "1")) {
    for (int n = 1; n <= kFaceLines; ++n)
      lines.push_back(profileString(file, printerFontText, std::to_string(n), "", kFaceLineSize + 1));
  } else if (!named) {
    const int code = reportFiles().m_pageRecord.pitchCode;
    int compressed = getPrivateProfileInt("None", "CompPitch", 10, file);
    if (compressed < 4 || compressed > 30) compressed = 10;
    m_nPitch = code == 2 ? compressed : code == 1 ? 12 : 10;
    lines.push_back(profileString(file, "None", code == 2 ? "Compressed" : code == 1 ? "12" : "10", "",
                                  kFaceLineSize + 1));
  }
  // The first face of the item's list that the font table has, kept by
  // name for the fonts attached later; a list naming none of them leaves
  // no name, so the item takes the default font. Without any list, the
  // configured default face.
  auto assignFace = [&](LayoutItem& item) {
    if (!named) {
      item.typeface = 0;
      item.pointSize = 120 / std::max(m_nPitch, 1) * 10;
    }
    if (lines.empty()) {
      item.faceName = m_settings.faceName;
      item.typeface = defaultFace();
      return;
    }
    const std::string& list = lines[named ? size_t(std::clamp(item.typeface, 0, kFaceLines - 1)) : 0];
    int32_t found = -1;
    for (size_t start = 0; start <= list.size() && found < 0;) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      std::string face = list.substr(start, comma - start);
      face.erase(0, face.find_first_not_of(' '));
      face.erase(face.find_last_not_of(' ') + 1);
      if (!face.empty()) found = faceIndex(face);
      start = comma + 1;
    }
    item.faceName = found >= 0 ? std::string(fontEntryFace(table.entry(size_t(found)))) : std::string();
    item.typeface = found >= 0 ? found : defaultFace();
  };
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) assignFace(*f);
  for (TextItem* t = textItems(); t; t = t->nextInList) {
    const bool drawn = named && lineDraw >= 0 && !t->text.empty() && uint8_t(t->text[0]) >= kLineDrawFirst &&
                       uint8_t(t->text[0]) <= kLineDrawLast;
    if (drawn) {
      t->typeface = lineDraw;
      t->faceName = std::string(fontEntryFace(table.entry(size_t(lineDraw))));
      continue;
    }
    assignFace(*t);
    if (t->typeface != lineDraw || lineDraw < 0) ConvertOemText(t);
  }

  std::replace(m_settings.locale.currency.begin(), m_settings.locale.currency.end(), char(250), ' ');

  // The page: an older report keeps its line width where later ones keep
  // the right margin. The page is its paper's width for the report's own
  // paper codes, else the line width; the margin is what the line leaves.
  PageSettings& page = m_page;
  const int32_t lineWidth = page.rightMargin;
  int32_t pageWidth = lineWidth;
  for (const Paper& p : kPapers)
    if (p.olderCode == page.paperCode)
      pageWidth = page.measureMode == 1
                      ? int32_t(ConvertUnitsAtPitch(uint16_t(p.width), kUnitHundredthsInch, kUnitTenthsMm, m_nPitch,
                                                    false).value)
                      : p.width;
  page.paperWidth = pageWidth;
  page.rightMargin = std::max(pageWidth - page.leftMargin - lineWidth, 0);
  if (page.printDestination == 1) page.printDestination = 0;
  page.paperSource = 1;
  reportFiles().m_pageRecord.convertedFonts = 1;
}

void CKesDoc::ConvertStoredOffsets(int revision) {
  // The reader placed every item its stored offset above its line's
  // bottom, as revision 8 means it. Revision 7 measured a picture's
  // offset to its bottom edge, and a text's or field's to its bottom
  // rather than its baseline.
  if (revision != 7) return;
  for (auto& p : m_pictures) {
    const int32_t h = p->bottom - p->top;
    p->top -= h;
    p->bottom -= h;
  }
  auto lift = [](LayoutItem& item) {
    item.top -= item.descent;
    item.bottom -= item.descent;
  };
  for (TextItem* t = textItems(); t; t = t->nextInList) lift(*t);
  for (FieldRecord* f = composite()->firstField(); f; f = f->nextInList) lift(*f);
}

void CKesDoc::ConvertOldGraphicOffsets() {
  // An older report's picture hangs from the top of its character line,
  // not from its bottom: each moves up by its band line's height (from
  // the line's last pixel row to its first).
  auto raise = [&](LayoutItem& item) {
    const int32_t by = std::max(bandLine(item.bandLine).pixelHeight - 1, 0);
    item.top -= by;
    item.bottom -= by;
  };
  for (auto& p : m_pictures) raise(*p);
  for (auto& e : m_charts) raise(*e);
  for (auto& o : m_clientItems) raise(o->item);
}

}  // namespace kes
