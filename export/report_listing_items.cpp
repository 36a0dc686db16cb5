// The listing's FIELD INFORMATION: one row per layout item band line by
// band line, the fonts used, the tables of OLE objects, pictures, lines,
// boxes and charts, the computed fields, the column types and the line
// information.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "export/report_listing.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"
#include "output/field_picture.h"
#include "output/kesdoc_output.h"
#include "output/report_run.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Caps the font table. ListingFontNumber hands out numbers 1 to 100, then answers 0 for the rest
// of the section.
constexpr int kListingFontPairs = 100;

std::string listingColourName(int index) {
  return index >= 0 && index < 16 ? listingString(colorTable[index].nameId) : std::string("??");
}

// The type word's string id: the short words of the rows and the column
// types, or the long words of the computed fields.
uint32_t listingTypeWordId(uint32_t type, bool shortWord) {
  // The first matching bit decides, so the order of the tests matters when a type carries more
  // than one. The short form differs from the long one just for numeric, logical and the final
  // default; date, date-time, time and memo use one string for both.
  if (type & kKindNumeric) return shortWord ? 2045 : 8;
  if (type & kKindDate) return 10;
  if (type & kKindLogical) return shortWord ? 2044 : 11;
  if (type & kKindDateTime) return 800;
  if (type & kKindTime) return 801;
  if (type & kKindMemo) return 12;
  return shortWord ? 2046 : 9;
}

// Strips blanks at the end only; tabs and line breaks stay, which is why the formula text goes
// through StripTabsAndLineBreaks first.
std::string listingTrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// ---- The section ----

void ReportListing::ListingFieldInformation() {
  // The rows fill two collections as they print: this local set of object lists and m_fontPairs.
  // The tables after the rows are printed from them, so the rows have to run first.
  ObjectLists lists;
  // Font numbers start again at 1 for each listing; pairs left from an earlier run would otherwise
  // show up in this one's font table.
  m_fontPairs.clear();
  ListingLine(listingString(2092));
  ListingNewLine();
  ListingIndent(3);
  ListingPutString(formatMessageText(resourceString(2025), {FormatArg(ListingUnitWord())}));
  ListingNewLine();
  ListingIndent(3);
  ListingPutString(listingString(2026));
  const LayoutItem* item = m_c->readingHead();
  if (!item) {
    ListingNewLine();
    ListingIndent(8);
    ListingPutString(listingString(kListingNone));
  } else {
    // Walks two sequences in step: band lines by number, and items in reading order through the
    // single cursor item. The cursor is never reset, so each branch must leave it at the first
    // item beyond the current line.
    for (int line = 0; line < kMaxBandLines; ++line) {
      const BandLine& b = m_doc.bandLine(line);
      if (b.kind == kBandEnd) break;
      // Items of earlier lines (a list out of order) are passed over.
      while (item && item->bandLine < line) item = item->nextInReading;
      // A new-page line gets one row with its own wording. Items attached to it are stepped over
      // without being printed, so they add nothing to the font or object tables.
      if (b.flags & kLineNewPage) {
        ListingNewLine();
        ListingIndent(3);
        ListingPrintf("%-6.6s %3d ", ListingBandName(line).c_str(), line + 1);
        ListingPutString(listingString(2029));
        while (item && item->bandLine == line) item = item->nextInReading;
        continue;
      }
      // An empty line still gets a row, so the line numbers in the listing run without gaps. A
      // null item means the items have run out, and the remaining lines all come through here.
      if (!item || item->bandLine != line) {
        ListingNewLine();
        ListingIndent(3);
        ListingPrintf("%-6.6s %3d ", ListingBandName(line).c_str(), line + 1);
        ListingPutString(listingString(2030));
        continue;
      }
      for (; item && item->bandLine == line; item = item->nextInReading) {
        ListingLayoutItemRow(item, lists);
        // A refused run ends the section at once: the font table, object tables, computed fields
        // and line information are not printed.
        if (runState() == kRunDriverRefused) return;
      }
    }
  }
  // Runs even when the report has no items; then m_fontPairs and the lists are empty, the font
  // table shows just its headings, and ListingObjectLists prints nothing.
  ListingFontNames();
  ListingObjectLists(lists);
  ListingNewLine();
  ListingNewLine();
  ListingComputedFields();
  if (!m_xbase) ListingFieldDataTypes();
  ListingLineInformation();
}

// Gives the text for a row's format column. Numeric and plain text or logical fields answer with a
// fixed word chosen by their format bits; date and time fields build a sample picture, which then
// passes through the clean-up loop at the end.
std::string ReportListing::ListingFieldFormat(const FieldRecord& field) const {
  const uint32_t type = field.type();
  if (type & kKindNumeric) {
    switch (field.format & kNumCodeMask) {
      case kNumExponential: return listingString(2047);
      case kNumGeneral: return listingString(55);
      case kNumPercent: return listingString(59);
      case kNumFixed: return listingString(60);
      case kNumCurrency: return listingString(57);
      case kNumComma: return listingString(58);
      default: return "??";
    }
  }
  const KesDocPictures pictures = m_doc.Pictures();
  // Shared by date-time and pure time fields. The locale flag wins; otherwise the field's own time
  // flags in format2 shape the picture.
  auto timeSample = [&] {
    std::string time;
    if (field.format2 & kTimeByLocale)
      pictures.BuildIntlTimePictureText(time, -1);
    else
      pictures.BuildTimePictureText(field.format2 & kTimeOwnFlags, time, -1);
    return time;
  };
  std::string sample;
  if (type & (kKindDate | kKindDateTime)) {
    // Two of the date codes are pictures that the document builds itself. The others are composed
    // from translated day, month and year pieces, with the high four bits of format choosing
    // between two strings for one of them.
    const uint32_t code = field.format & kDateCodeMask;
    if (code == kDateCodeLongPicture || code == kDateCodeShortPicture)
      pictures.BuildDatePictureText(code, sample, -1);
    else
      ComposeDateText(listingString(1394), listingString(1392), listingString((field.format & 0xF0) ? 1395 : 1393), sample, code);
    if (type & kKindDateTime) sample += " " + timeSample();
  } else if (type & kKindTime) {
    sample = timeSample();
  } else {
    switch (field.format & 0xF0) {
      case 0x10: return listingString(123);
      case 0x20: return listingString(124);
      case 0x30: return listingString(125);
      case 0x40: return listingString(2063);
      default: return "??";
    }
  }
  // The marker character may stand inside a picture but must not reach the listing, so it is
  // printed as a blank. Calculated fields show their sample in upper case.
  for (char& c : sample) {
    if (uint8_t(c) == m_marker) c = ' ';
    if (field.isCalculated()) c = char(std::toupper(uint8_t(c)));
  }
  return sample;
}

// Prints one row from left to right: band, line, position, width, name, and for fields and text
// also type, format, font, attributes and colour. A graphic is put into its list in passing and
// its row ends after the name.
void ReportListing::ListingLayoutItemRow(const LayoutItem* item, ObjectLists& lists) {
  ListingNewLine();
  ListingIndent(3);
  ListingPrintf("%-6.6s ", ListingBandName(item->bandLine).c_str());
  ListingPrintf("%3d ", item->bandLine + 1);
  // The converted position is in hundredths of the listing's unit, so 250 prints as 2.50.
  ListingPrintf("%5.2f ", m_doc.PixelsToMeasureX(item->left) / 100.0);
  const uint32_t kind = itemKind(item->itemFlags);
  // Both the kind flag and the shape must agree, because the static_cast to FieldRecord below
  // relies on this test.
  const bool isField = (kind & kItemField) && item->shape == LayoutItem::Shape::Field;
  const bool isText = item->isText();
  const FieldRecord* field = isField ? static_cast<const FieldRecord*>(item) : nullptr;
  const std::string chr = listingString(2635);
  // The width column.
  if (field) {
    // Numeric fields show their own width, while date and time fields show the length of the
    // layout item. Other fields show a measured size if they were sized in inches or millimetres,
    // else their width in characters.
    const uint32_t type = field->type();
    if (type & (kKindNumeric | kKindDate | kKindDateTime | kKindTime)) {
      ListingPrintf("%3d %s", (type & kKindNumeric) ? int(field->width) : int(item->length), chr.c_str());
      ListingIndent(2);
    } else if (field->options & (kOptSizedInches | kOptSizedMm)) {
      // The clamp comes before the cast because a negative width would turn into a huge unsigned
      // number.
      const std::string measured = ListingScaledNumber(uint32_t(std::max(0, item->fixedWidth)), 2, 2);
      ListingPrintf("%5.5s %s", measured.c_str(), listingString((field->options & kOptSizedMm) ? 2073 : 2072).c_str());
      ListingIndent(1);
    } else {
      ListingPrintf("%3d %s", int(field->width), chr.c_str());
      ListingIndent(2);
    }
  } else if (isText) {
    ListingPrintf("%3d %s", int(item->length), chr.c_str());
    ListingIndent(2);
  } else {
    // Fills the whole width column. If the word in chr has three letters, the other branches also
    // take 3 + 1 + 3 + 2 = 9 places; a word of another length shifts the columns after it.
    ListingIndent(9);
  }
  // The name column; a graphic's row ends after it.
  const int nameWidth = m_xbase ? 20 : 30;
  if (field) {
    ListingFieldName(field);
    ListingIndent(1);
  } else if (isText) {
    std::string text = m_doc.GetTextItemText(*static_cast<const TextItem*>(item));
    for (char& c : text)
      if (uint8_t(c) == m_marker) c = ' ';
    // Long texts keep their start and end in three dots within the column: with a width of 20, a
    // text of 25 characters becomes its first 17 plus "...".
    if (int(text.size()) > nameWidth) text = text.substr(0, size_t(nameWidth - 3)) + "...";
    ListingPrintf(m_xbase ? "%-20.20s" : "%-30.30s", text.c_str());
    ListingIndent(1);
  } else {
    std::string name;
    if (kind & kItemOle) {
      // No object server runs here: an embedded object gives no type name.
      if (CKesCntrItem* ole = m_doc.FindClientItemFor(*item)) lists.ole.push_back(ole);
    } else if ((kind & kItemPicture) && item->shape == LayoutItem::Shape::Picture) {
      const auto* picture = static_cast<const PictureItem*>(item);
      // Lists are filled in row order, and ListingObjectLists walks them in that same order. For
      // charts, lines and boxes the list size after the push is the number shown, so the row and
      // the later table agree.
      lists.pictures.push_back(picture);
      const char* shown = m_doc.fileDialogs().DisplayFileName(picture->path.c_str());
      name = shown ? shown : "";
      if (name.size() > 20) name = name.substr(0, 17) + "..";
    } else if ((kind & kItemChart)) {
      lists.charts.push_back(static_cast<const ChartEntry*>(item));
      char text[40];
      std::snprintf(text, sizeof text, "%s%-17d", listingString(7044).c_str(), int(lists.charts.size()));
      name = text;
    } else if ((kind & kItemLine) && item->shape == LayoutItem::Shape::Box) {
      lists.lines.push_back(static_cast<const BoxItem*>(item));
      char text[40];
      std::snprintf(text, sizeof text, "%s%-16d", listingString(46).c_str(), int(lists.lines.size()));
      name = text;
    } else if ((kind & kItemBox) && item->shape == LayoutItem::Shape::Box) {
      lists.boxes.push_back(static_cast<const BoxItem*>(item));
      char text[40];
      std::snprintf(text, sizeof text, "%s%-17d", listingString(175).c_str(), int(lists.boxes.size()));
      name = text;
    }
    ListingPrintf("%-20.20s", name.c_str());
    ListingIndent(1);
    // Only fields and texts get past this point, which is what allows the cast to TextItem further
    // down.
    return;
  }
  // Type letter and format.
  std::string format;
  if (field) {
    // The type column is the first byte of the translated word, so translations need different
    // first letters to be told apart.
    ListingPrintf("%c ", listingString(listingTypeWordId(field->type(), true))[0]);
    format = ListingFieldFormat(*field);
  } else {
    ListingPrintf("%c ", listingString(128)[0]);
    switch (static_cast<const TextItem*>(item)->textFlags & 0xF0) {
      case 0x10: format = listingString(2060); break;
      case 0x20: format = listingString(2061); break;
      case 0x30: format = listingString(2062); break;
      default: format = "??"; break;
    }
  }
  ListingPrintf("%-11s ", format.c_str());
  // Looking up the number also registers the font, so this call is what fills the table printed by
  // ListingFontNames.
  ListingPrintf("%3d ", ListingFontNumber(item->typeface, item->pointSize));
  // Attribute strings are joined in a fixed order that isn't the order of the bits: 0x01, 0x04,
  // 0x02, 0x08. A style of 0x06 gives string 2066 followed by 2067, and a style with none of the
  // four bits gets 2064.
  std::string attributes;
  if (item->style & 0x01) attributes += listingString(2065);
  if (item->style & 0x04) attributes += listingString(2066);
  if (item->style & 0x02) attributes += listingString(2067);
  if (item->style & 0x08) attributes += listingString(3400);
  if (attributes.empty()) attributes = listingString(2064);
  ListingPrintf("%-4s ", attributes.c_str());
  ListingPrintf("%s ", listingString((item->itemFlags & kItemUntrimmed) ? 2075 : 2074).c_str());
  ListingPrintf("%-5.5s", listingColourName(item->colour).c_str());
}

// Returns the 1-based place of the face and size pair, adding it if it is new. The same face in
// two sizes takes two numbers. The size test comes before the search, so once 100 pairs are stored
// the answer is 0 for known pairs as well.
int ReportListing::ListingFontNumber(int fontIndex, int size) {
  if (int(m_fontPairs.size()) >= kListingFontPairs) return 0;
  const std::pair<int, int> pair{fontIndex, size};
  auto it = std::find(m_fontPairs.begin(), m_fontPairs.end(), pair);
  if (it != m_fontPairs.end()) return int(it - m_fontPairs.begin()) + 1;
  m_fontPairs.push_back(pair);
  return int(m_fontPairs.size());
}

void ReportListing::ListingFontNames() {
  ListingNewLine();
  ListingNewLine();
  ListingIndent(8);
  ListingPutString(listingString(2027));
  ListingNewLine();
  ListingIndent(8);
  ListingPutString(listingString(2028));
  const FontTable& fonts = m_doc.output().m_FontTable;
  // Prints the pairs in the order they were first met, so i + 1 is the number the rows already
  // show.
  for (size_t i = 0; i < m_fontPairs.size(); ++i) {
    const auto& [index, size] = m_fontPairs[i];
    // The sign is tested before the conversion to size_t. A font without an entry keeps its row
    // with a blank face, so the numbers after it still match.
    const uint8_t* entry = index >= 0 ? fonts.entry(size_t(index)) : nullptr;
    const std::string face = entry ? std::string(fontEntryFace(entry)) : std::string();
    ListingNewLine();
    ListingIndent(8);
    // Sizes are held in tenths: 120 prints as 12.0.
    ListingPrintf("%d %-20s %4.1f", int(i) + 1, face.c_str(), size / 10.0);
  }
}

// ---- The object tables ----

void ReportListing::writeSized(const std::string& name, int32_t width, int32_t height, uint16_t scaling, bool first) {
  ListingNewLine();
  ListingIndent(8);
  ListingWriteWrapped(nullptr, name, 10, false, 10, true);
  // The sizes start 26 places in. A name of 10 characters is followed by 16 blanks, and one of 25
  // by a single blank; a longer name leaves no room, so the sizes move to a new line with the full
  // indent.
  if (name.size() > 25) {
    ListingNewLine();
    ListingIndent(8);
    ListingIndent(26);
  } else {
    ListingIndent(26 - int(name.size()));
  }
  // Scaling values 0 to 2 pick strings 2636 to 2638; a higher value leaves the column blank.
  const std::string scale = scaling <= 2 ? listingString(2636 + scaling) : std::string();
  const std::string unit = ListingUnitWord();
  if (first)
    ListingPrintf("%5.2f %s  %5.2f %s  %-7s", width / 100.0, unit.c_str(), height / 100.0, unit.c_str(),
                  scale.c_str());
  else
    ListingPrintf("%5.2f     %5.2f     %-7s", width / 100.0, height / 100.0, scale.c_str());
}

// Each kind of object gets its own table, and a kind that did not occur prints no heading. Lines
// and boxes share one.
void ReportListing::ListingObjectLists(const ObjectLists& lists) {
  auto heading = [this](uint32_t a, uint32_t b, uint32_t c) {
    ListingNewLine();
    for (uint32_t id : {a, b, c}) {
      ListingNewLine();
      ListingIndent(8);
      ListingPutString(listingString(id));
    }
  };
  if (!lists.ole.empty()) {
    heading(3410, 3411, 3412);
    bool first = true;
    for (const CKesCntrItem* ole : lists.ole) {
      // An OLE object has no name to show, so its row is indented by the full 26 places.
      writeSized(std::string(), ole->storedWidth, ole->storedHeight, ole->scaling, first);
      first = false;
    }
  }
  if (!lists.pictures.empty()) {
    heading(3401, 3402, 3403);
    bool first = true;
    for (const PictureItem* p : lists.pictures) {
      writeSized(p->path, p->xinch, p->yinch, p->fitMode, first);
      first = false;
    }
  }
  if (!lists.lines.empty() || !lists.boxes.empty()) {
    heading(2042, 3405, 3404);
    const std::string unit = ListingUnitWord();
    int n = 0;
    for (const BoxItem* l : lists.lines) {
      ++n;
      ListingNewLine();
      ListingIndent(8);
      ListingPrintf("%s%-2d", listingString(46).c_str(), n);
      // Runs once for the horizontal extent and once for the vertical. A straight line has zero in
      // one of them, and that column is filled with 7 blanks, the width of "  %5.2f" for values
      // below 100.
      for (int32_t extent : {l->right - l->left, l->bottom - l->top}) {
        const int32_t measure = extent;
        if (measure != 0)
          ListingPrintf("  %5.2f", measure / 100.0);
        else
          ListingIndent(7);
        if (n == 1)
          ListingPrintf("%3s", unit.c_str());
        else
          ListingIndent(3);
      }
      ListingIndent(4);
      // The stored width is mapped to a line weight counted from 1: 0 and 1 give 1, 2 gives 2, 4
      // gives 3.
      ListingPrintf("%d", l->lineWidth / 2 + 1);
      ListingIndent(4);
      ListingPrintf("%-5.5s", listingColourName(l->lineColour).c_str());
    }
    n = 0;
    for (const BoxItem* b : lists.boxes) {
      ++n;
      // The unit is printed once in the shared table. If there were lines, the first of them
      // already shows it, so the first box shows it only when there are none.
      const bool unitHere = n == 1 && lists.lines.empty();
      ListingNewLine();
      ListingIndent(8);
      ListingPrintf("%s%-3d", listingString(175).c_str(), n);
      ListingIndent(2);
      ListingPrintf("%5.2f", (b->right - b->left) / 100.0);
      if (unitHere)
        ListingPrintf("%3s", unit.c_str());
      else
        ListingIndent(3);
      ListingIndent(2);
      ListingPrintf("%5.2f", (b->bottom - b->top) / 100.0);
      if (unitHere)
        ListingPrintf("%3s", unit.c_str());
      else
        ListingIndent(3);
      ListingIndent(4);
      ListingPrintf("%d", b->lineWidth / 2 + 1);
      ListingIndent(4);
      ListingPrintf("%-5.5s", listingColourName(b->lineColour).c_str());
      ListingIndent(2);
      ListingPrintf("%-5.5s", listingColourName(b->fillColour).c_str());
      ListingIndent(2);
      ListingPrintf("%-5.5s", b->shadeBackground == 255 ? listingString(2085).c_str() : listingColourName(b->shadeBackground).c_str());
      ListingIndent(2);
      std::string sides;
      // The low four bits hold the sides. All four or none give a word; anything else gives
      // letters in the order T, R, B, L, so 0x09 prints "BL".
      const uint16_t bits = b->borderFlags & 0x0F;
      if (bits == 0x0F)
        sides = listingString(2237);
      else if (bits == 0)
        sides = listingString(2085);
      else
        for (auto [bit, letter] : {std::pair{0x04, 'T'}, {0x02, 'R'}, {0x08, 'B'}, {0x01, 'L'}})
          if (bits & bit) sides += letter;
      ListingPrintf("%-4s", sides.c_str());
      ListingIndent(5);
      // Maps the stored pattern code to the number shown in the listing. The codes are distinct,
      // so at most one number is printed, and a code that isn't in the table leaves the column
      // blank.
      static constexpr std::pair<uint8_t, int> kPatterns[] = {{255, 1}, {0, 6}, {1, 7}, {2, 5}, {3, 2}, {4, 3}, {5, 4}};
      for (auto [code, number] : kPatterns)
        if (b->pattern == code) ListingPrintf("%d", number);
    }
  }
  if (!lists.charts.empty()) {
    ListingNewLine();
    ListingNewLine();
    ListingIndent(8);
    ListingPutString(listingString(1651));
    int n = 0;
    // The count runs in list order, so chart n here is the one labelled n in its layout row.
    for (const ChartEntry* chart : lists.charts) {
      ++n;
      ListingChartType(n, *chart);
      ListingChartFields(*chart);
      ListingChartTitles(*chart);
      ListingChartSize(*chart);
      ListingChartFont(*chart);
    }
  }
}

// ---- Charts ----

void ReportListing::ListingChartType(int n, const ChartEntry& entry) {
  ListingNewLine();
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s%-3d", listingString(7044).c_str(), n);
  // An entry may have no chart object. Its numbered heading is printed all the same, and of the
  // other chart methods only ListingChartSize still writes something, the size line.
  if (!entry.chart) return;
  const CKesChart& c = *entry.chart;
  int type = 0, style = 0;
  uint32_t legend = 0, horizontal = 0, vertical = 0, bars = 0, labels = 0;
  c.GetChartType(&type);
  c.GetChartStyle(&style);
  c.GetDisplayOptions(&legend, &horizontal, &vertical, &bars, &labels);
  // Starts as the word for a type the switch doesn't name, such as 5, 7 or 10. The 3D types share
  // the word of their flat partner and differ in threeD alone: 1 and 2, 3 and 4, 6 and 13, 8 and
  // 14.
  uint32_t typeWord = 1659;
  bool threeD = false;
  switch (type) {
    case 1: typeWord = 1652; break;
    case 2: typeWord = 1652, threeD = true; break;
    case 3: typeWord = 1653; break;
    case 4: typeWord = 1653, threeD = true; break;
    case 6: typeWord = 1654; break;
    case 8: typeWord = 1655; break;
    case 9: typeWord = 1656; break;
    case 11: typeWord = 1657; break;
    case 12: typeWord = 1658; break;
    case 13: typeWord = 1654, threeD = true; break;
    case 14: typeWord = 1655, threeD = true; break;
    default: break;
  }
  // Styles 1 to 9 map to strings 1660 to 1668, so style 3 reads 1662; outside that range the word
  // is left out.
  const std::string styleWord = style >= 1 && style <= 9 ? listingString(1660 + uint32_t(style) - 1) : std::string();
  std::string barsText;
  // The bars setting is shown for types 3 and 4 alone; for others the text stays empty.
  if (type == 3 || type == 4) barsText = listingString(1669) + " = " + listingString(bars ? 1670 : 1671) + ",";
  // One word tells which grid lines are on: both, horizontal only, vertical only, or none.
  const uint32_t grid = horizontal && vertical ? 1675 : horizontal ? 1670 : vertical ? 1671 : 1676;
  char text[256];
  std::snprintf(text, sizeof text, "%s (%s, %s %s, %s = %s)", listingString(typeWord).c_str(), styleWord.c_str(),
                barsText.c_str(), listingString(threeD ? 1672 : 1673).c_str(), listingString(1674).c_str(), listingString(grid).c_str());
  ListingPutString(text);
}

void ReportListing::ListingChartFields(const ChartEntry& entry) {
  if (!entry.chart) return;
  const CKesChart& c = *entry.chart;
  int label = -1, value = -1, sort = -1, subLabel = -1, subValue = -1, subSort = -1;
  uint32_t ascending = 0, subAscending = 0, combine = 0, subCombine = 0;
  ListingNewLine();
  ListingIndent(8);
  ListingPutString(listingString(1677));
  const int series = c.SeriesCount();
  for (int i = 0; i < series; ++i) {
    int v = -1;
    // Each call overwrites the label, sort and sub-series variables and gives a fresh value field.
    // The loop prints every value field, while the lines after it use what the last series left
    // behind.
    c.GetSeriesFields(i, &label, &v, &sort, &ascending, &subLabel, &subValue, &subSort, &subAscending);
    ListingNewLine();
    ListingIndent(10);
    ListingFieldName(fieldAt(v));
    value = v;
  }
  (void)value;
  c.GetCombineDuplicates(&combine, &subCombine);
  // Writes the label, sort and order lines for the main series and again for the sub-series. The
  // value line is optional because the main series has already listed its value fields above.
  auto fieldLines = [&](uint32_t valueLabel, uint32_t labelLabel, uint32_t sortLabel, int labelField, int sortField,
                        uint32_t up, uint32_t dups, bool withValue, int valueField) {
    if (withValue) {
      ListingNewLine();
      ListingIndent(8);
      ListingPutString(listingString(valueLabel));
      ListingPutString(fieldNameText(fieldAt(valueField)));
    }
    ListingNewLine();
    ListingIndent(8);
    ListingPutString(listingString(labelLabel));
    ListingPutString(fieldNameText(fieldAt(labelField)));
    ListingNewLine();
    ListingIndent(8);
    ListingPutString(listingString(sortLabel));
    ListingPutString(fieldNameText(fieldAt(sortField)));
    ListingNewLine();
    ListingIndent(10);
    ListingPrintf("(%s, %s = %s)", listingString(up ? 1680 : 1681).c_str(), listingString(1682).c_str(), listingString(dups ? 1683 : 1684).c_str());
  };
  // withValue is false here, so the 0 and -1 are placeholders that are never read. The sub-series
  // block follows only if its value index is not negative and leads to a field.
  fieldLines(0, 1678, 1679, label, sort, ascending, combine, false, -1);
  if (subValue >= 0 && fieldAt(subValue))
    fieldLines(1685, 1686, 1687, subLabel, subSort, subAscending, subCombine, true, subValue);
}

void ReportListing::ListingChartTitles(const ChartEntry& entry) {
  if (!entry.chart) return;
  std::string title, category, value, depth;
  uint32_t direction = 0, legend = 0, horizontal = 0, vertical = 0, bars = 0, labels = 0;
  entry.chart->GetTitles(&title, &category, &value, &depth, &direction);
  entry.chart->GetDisplayOptions(&legend, &horizontal, &vertical, &bars, &labels);
  auto row = [this](uint32_t label, const std::string& text) {
    ListingNewLine();
    ListingIndent(8);
    ListingPrintf("%s: ", listingString(label).c_str());
    ListingPutString(text);
  };
  row(1688, title);
  row(1689, category);
  row(1690, value);
  // Continues the line of the value title, so it has to come straight after that row. Zero gives
  // 1691; otherwise bit 0x04 decides, so 0x06 gives 1693 and 0x02 gives 1692.
  ListingPrintf(" (%s)", listingString(direction == 0 ? 1691 : (direction & 0x04) ? 1693 : 1692).c_str());
  row(1694, listingString(legend ? 1683 : 1684));
  row(1695, listingString(labels ? 1683 : 1684));
}

// The size comes from the layout entry, not the chart, so it is printed before the test for a
// missing chart object.
void ReportListing::ListingChartSize(const ChartEntry& entry) {
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s %5.2f x %5.2f%3s", listingString(1696).c_str(), (entry.right - entry.left) / 100.0,
                (entry.bottom - entry.top) / 100.0, ListingUnitWord().c_str());
  if (!entry.chart) return;
  uint32_t anchor = 0, user = 0;
  double minimum = 0, maximum = 0;
  entry.chart->GetAnchor(&anchor);
  entry.chart->GetValueRange(&minimum, &maximum, &user);
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s: %s", listingString(1697).c_str(), listingString(anchor ? 1699 : 1698).c_str());
  ListingNewLine();
  ListingIndent(8);
  // Only the value 1 prints the limits themselves. Any other non-zero value prints the same word
  // without numbers, and zero prints string 1701.
  if (user == 1)
    ListingPrintf("%s: %s, %f - %f", listingString(1700).c_str(), listingString(1702).c_str(), minimum, maximum);
  else
    ListingPrintf("%s: %s", listingString(1700).c_str(), listingString(user ? 1702 : 1701).c_str());
}

void ReportListing::ListingChartFont(const ChartEntry& entry) {
  if (!entry.chart) return;
  std::string base;
  int palette = 0;
  entry.chart->GetFontFaces(&base, nullptr, nullptr, nullptr, nullptr);
  entry.chart->GetPalette(&palette);
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s: ", listingString(1703).c_str());
  ListingPutString(base);
  ListingNewLine();
  ListingIndent(8);
  // Palettes 0 to 10 map to strings 8010 to 8020. Outside that range the line already begun stays
  // empty.
  if (palette >= 0 && palette <= 10) ListingPrintf("%s: %s", listingString(1704).c_str(), listingString(8010 + uint32_t(palette)).c_str());
}

// ---- Computed fields ----

void ReportListing::ListingComputedFields() {
  // Counts and collects in one pass, since the summary line with the three totals is printed
  // before the first field.
  int calculated = 0, parameters = 0, totals = 0;
  std::vector<const FieldRecord*> listed;
  for (const FieldRecord* f = m_c->firstField(); f; f = f->nextInList) {
    // Duplicates are left out so that a field placed several times is counted and described once.
    // Totals are tested before parameters, so a field that is both counts as a total.
    if (f->isDuplicate() || !(f->isCalculated() || f->isTotal())) continue;
    if (f->isTotal())
      ++totals;
    else if (f->isParameter())
      ++parameters;
    else
      ++calculated;
    listed.push_back(f);
  }
  ListingIndent(5);
  ListingPutString(formatMessageText(resourceString(2037),
                                     {FormatArg(calculated), FormatArg(parameters), FormatArg(totals)}));
  ListingNewLine();
  // Orders by the collation of the current locale, not by byte value. Fields whose names compare
  // equal keep their order from the field list.
  std::stable_sort(listed.begin(), listed.end(), [](const FieldRecord* a, const FieldRecord* b) {
    return std::strcoll(a->name.c_str(), b->name.c_str()) < 0;
  });
  for (const FieldRecord* f : listed) {
    if (runState() == kRunDriverRefused) return;
    ListingComputedField(f);
  }
}

// Prints a heading line with name, type and kind, then the wrapped details: a description and
// condition for a total, the formula and any SQL text for other fields, and last the comment.
void ReportListing::ListingComputedField(const FieldRecord* field) {
  ListingNewLine();
  ListingIndent(5);
  ListingPrintf("%-10.10s(", field->name.c_str());
  ListingFieldName(field);
  ListingPutString(") ");
  ListingIndent(1);
  const std::string type = listingString(listingTypeWordId(field->type(), false));
  ListingPutString(type);
  m_lastTypeWidth = int(type.size());
  // Pads the type word to 15 places so the kind words line up: a word of 7 letters gets 8 blanks.
  // The clamp covers translations longer than 15.
  ListingIndent(std::max(0, 15 - m_lastTypeWidth));
  uint32_t kindWord;
  // This flag is looked at before the parameter test, so a calculated field that works on totals
  // gets word 2040 even if it is a parameter too.
  const bool onTotal = field->kind & kKindOnTotal;
  if (field->isTotal())
    kindWord = onTotal ? 2041 : 6;
  else if (onTotal && field->isCalculated())
    kindWord = 2040;
  else if (field->isParameter())
    kindWord = 2299;
  else
    kindWord = 7;
  ListingPutString(listingString(kindWord));
  if (field->isTotal()) {
    ListingWriteWrapped(nullptr, listingString(2641) + m_doc.DescribeField(field, true), 8, true, 8, false);
    if (!field->conditionText.empty()) {
      ListingWriteWrapped(nullptr, listingString(318) + listingTrimRight(field->conditionText), 0, true, 8, false);
      // A condition that has text but no code gets an extra line with string 2217, the same notice
      // a formula without code gets below.
      if (field->conditionCode.empty()) {
        ListingNewLine();
        ListingIndent(8);
        ListingPutString(listingString(2217));
      }
    }
  } else {
    // Tabs and line breaks go first so that the listing's own wrapping decides where the formula
    // breaks; the trim then catches blanks left at the end.
    const std::string formula = listingTrimRight(CKesDoc::StripTabsAndLineBreaks(field->expressionText));
    ListingWriteWrapped(nullptr, listingString(2640) + formula, 8, true, 8, false);
    if (field->code.empty()) {
      ListingNewLine();
      ListingIndent(8);
      ListingPutString(listingString(2217));
    }
    if (!m_xbase && !field->sqlText.empty())
      ListingWriteWrapped(nullptr, listingString(2038) + listingTrimRight(field->sqlText), 8, true, 8, false);
  }
  if (!field->comment.empty()) {
    // Works on a copy, as the field is const and its stored comment must keep the marker
    // characters.
    std::string comment = field->comment;
    for (char& c : comment)
      if (uint8_t(c) == m_marker) c = ' ';
    ListingWriteWrapped(nullptr, listingString(2639) + comment, 0, true, 8, true);
  }
}

void ReportListing::ListingFieldDataTypes() {
  ListingNewLine();
  for (uint32_t id : {3407u, 3408u, 3409u}) {
    ListingNewLine();
    ListingIndent(8);
    ListingPutString(listingString(id));
  }
  DataAccess& data = m_c->dataAccess();
  for (const FieldRecord* f = m_c->firstField(); f; f = f->nextInList) {
    // Duplicates, fields that are not columns and memo fields get no row, so ColumnTypeName is
    // asked only about the remaining ones.
    if (f->kind & (kKindDuplicate | kKindNotColumn | kKindMemo)) continue;
    ListingNewLine();
    ListingIndent(8);
    ListingFieldName(f);
    ListingIndent(1);
    ListingPrintf("%-8s ", listingString(listingTypeWordId(f->type(), true)).c_str());
    ListingPutString(data.ColumnTypeName(*f));
  }
}

// ---- Line information ----

void ReportListing::ListingLineInformation() {
  // Prints two tables through ListingBandLineTable: first the lines printed on a condition, then
  // those with a height setting. Each passes one function that picks the lines and one that writes
  // the end of the row.
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2096));
  ListingNewLine();
  ListingIndent(5);
  ListingPutString(listingString(2097));
  ListingNewLine();
  ListingNewLine();
  ListingBandLineTable(
      2031, 2032, [](const BandLine& b) { return b.conditionField >= 0 || (b.flags & kLineNoRecords); },
      [this](int, const BandLine& b) {
        // The picking function lets a line in for a condition field or for the no-records flag, so
        // a negative field here means the flag. A line with both shows its field.
        if (b.conditionField < 0) {
          ListingPrintf(m_xbase ? "%-20s" : "%-30s", "NO RECORDS FOUND");
          ListingIndent(2);
          ListingPutString(listingString(157));
        } else {
          ListingFieldName(fieldAt(b.conditionField));
          ListingIndent(2);
          ListingPutString(listingString((b.flags & kLineInverted) ? 158 : 157));
        }
      });
  if (m_xbase) ListingMultiScan();
  ListingNewLine();
  ListingNewLine();
  ListingIndent(5);
  ListingPutString(listingString(2099));
  ListingNewLine();
  ListingNewLine();
  ListingBandLineTable(
      2035, 2036, [](const BandLine& b) { return b.heightMode != 0; },
      [this](int, const BandLine& b) {
        // Clamped before it becomes unsigned. The mode then decides the scaling and the unit word;
        // modes other than 1 and 2 print the bare number.
        const uint32_t height = uint32_t(std::max(0, b.height));
        if (b.heightMode == 1)
          ListingPrintf("%s %s", ListingScaledNumber(height, 3, 1).c_str(), listingString(2076).c_str());
        else if (b.heightMode == 2)
          ListingPrintf(" %s %s", ListingScaledNumber(height, 1, 2).c_str(),
                        listingString(m_doc.m_page.measureMode == 1 ? 13 : 126).c_str());
        else
          ListingPutString(ListingScaledNumber(height, 1, 0));
      });
}

// Common frame of both line tables. It writes the band name and the 1-based line number, and the
// caller's rest function completes the row on the same line.
void ReportListing::ListingBandLineTable(uint32_t heading, uint32_t rule,
                                         const std::function<bool(const BandLine&)>& listed,
                                         const std::function<void(int line, const BandLine&)>& rest) {
  // Bounded by the table size as well as by the document's last line, so the index stays below
  // kMaxBandLines.
  const int last = std::min(m_doc.lastBandLine(), kMaxBandLines - 1);
  bool any = false;
  for (int line = 0; line <= last; ++line) {
    const BandLine& b = m_doc.bandLine(line);
    if (b.kind == kBandEnd) break;
    if (!listed(b)) continue;
    // Headings wait for the first line that qualifies. If none does, the table is replaced by the
    // single word for none.
    if (!any) {
      ListingIndent(8);
      ListingPutString(listingString(heading));
      ListingNewLine();
      ListingIndent(8);
      ListingPutString(listingString(rule));
      any = true;
    }
    ListingNewLine();
    ListingIndent(8);
    ListingPrintf("%-8.8s", ListingBandName(line).c_str());
    ListingIndent(2);
    ListingPrintf("%4d", line + 1);
    ListingIndent(2);
    rest(line, b);
  }
  if (!any) {
    ListingIndent(8);
    ListingPutString(listingString(kListingNone));
  }
}

}  // namespace kes
