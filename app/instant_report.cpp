/*
 * Builds a whole columnar report in one pass over an open master table. The band kinds are set
 * first, then the record columns are placed from left to right, the sums are derived from the
 * placed columns, and the title, footer and count are added around them. The reading order links
 * these stages: it is rebuilt after the columns so that the sums can walk it, and again at the end
 * for the current item and the width check. Positions are kept both in columns and in pixels, and
 * widths are measured in the document's screen font.
 */
#include "app/instant_report.h"

#include <algorithm>
#include <string>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "output/item_alignment.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/font.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrPrinted = 16, kStrRecordsPrinted = 22, kStrPage = 49;
constexpr uint32_t kStrNoMemoryForInstant = 651, kStrFieldsWontFit = 744;
constexpr uint32_t kStrMasterTableName = 321, kStrTodaysDate = 322, kStrCurrentTime = 323,
                   kStrPageNumber = 324, kStrRecordNumber = 325, kStrCurrentQuery = 8325,
                   kStrReportName = 8326;

// The record count goes two lines above the last line: on 7 without sums (9 - 2), on 9 with them
// (11 - 2), which leaves 6 and 7 to the rules and sums.
constexpr int kTitleLine = 0, kPrintedLine = 1, kHeadingLine = 4, kRecordLine = 5;
constexpr int kSumRuleLine = 6, kSumLine = 7;
constexpr int kLastLineWithoutSums = 9, kLastLineWithSums = 11;
constexpr int kMaxColumnWidth = 254;
constexpr uint8_t kStyleUnderlined = 0x04;
// The same value as alignmentTextFlags(2): (2 + 1) << 4 is 0x30.
constexpr uint8_t kTextRight = 0x30;

constexpr uint8_t kLinesWithoutSums[] = {kBandTitle,   kBandTitle,   kBandTitle,      kBandTitle,
                                         kBandPageHeader, kBandRecord, kBandSummary, kBandSummary,
                                         kBandPageFooter, kBandPageFooter};

// Text flags of an alignment (0 left, 1 centred, 2 right).
uint8_t alignmentTextFlags(int alignment) { return uint8_t((alignment + 1) << 4); }

// Places a field item on a line at a column.
void placeField(CKesDoc& doc, FieldRecord* f, int line, int column) {
  f->bandLine = uint8_t(line);
  f->column = column;
  // The pixel position is derived from the column, so the two must be changed together.
  f->left = doc.ColumnsToPixels(column);
  // Clearing the new-field mark also matters for the sums: their loop passes over fields that
  // still carry it.
  f->flags &= uint8_t(~kFlagNewField);
  f->savedMarks &= uint16_t(~kSavedNotPlaced);
}

// A text item printed at its position; false after the message.
bool putText(CKesDoc& doc, std::string_view text, int line, int column, uint8_t style, uint8_t textFlags) {
  return doc.CreateTextItem(text, line, column, int(cp1252CharCount(text)), style, textFlags, false) != nullptr;
}

// A placed field's anchor moved past a caption: numbers anchor at their
// right edge, so the field's own width is added.
void moveAfterCaption(CKesDoc& doc, FieldRecord* f, std::string_view caption) {
  // With a caption 5 columns wide and a field of 4 the anchor is column 9. The field's width must
  // be set before this call.
  f->column = TextWidthColumns(doc, caption) + FieldWidthColumns(doc, f);
  f->left = doc.ColumnsToPixels(f->column);
}

// The master table's name for the title: with owner names only the part
// after the last ".".
std::string masterTableName(CKesComposite& c) {
  const TableSlot* slot = c.tableSlot(0);
  std::string name = slot ? std::string(slot->path) : std::string();
  if (c.dataAccess().SupportsOwnerNames()) {
    // The last dot counts, so "a.b.orders" gives "orders"; a name without a dot stays whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
  }
  return name;
}

// Places the fields of the master table on the record line, each under
// its name, from column 0 until the layout is full.
void placeColumns(CKesDoc& doc, CKesComposite& c) {
  // The limit goes through pixels and back so that it carries the same rounding as the measured
  // widths.
  const int widest = doc.PixelsToColumns(doc.ColumnsToPixels(kMaxColumnWidth));
  const bool inches = doc.m_page.measureMode == 1;
  int next = 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (f->options2 & kOpt2InstantHide) continue;
    f->length = uint8_t(doc.GetFieldWidthChars(f));
    // A slot below kAlignLeft is treated as left-aligned.
    const int alignment = std::max(GetItemAttributeSlot(f), int(kAlignLeft));
    f->options &= ~uint32_t(kOptSizedInches | kOptSizedMm);
    f->style = 0;
    // The column is as wide as the wider of its heading and its data, but at most 254.
    const int e = std::min(std::max(TextWidthColumns(doc, f->name), FieldWidthColumns(doc, f)), kMaxColumnWidth);
    // A first column that is not left-aligned gets one more column. Right-aligned with e = 8, it
    // ends and anchors at 9 and the next starts at 11; centred, it anchors at (8 + 1) / 2 = 4.
    const int extra = next == 0 && alignment != kAlignLeft ? 1 : 0;
    const int end = next + e + extra;
    // The first field that does not fit ends the loop, so later, narrower fields are not tried
    // either.
    if (end - 1 >= widest) break;
    const int anchor = alignment == kAlignLeft ? next : alignment == kAlignCentre ? next + (e + extra) / 2 : end;
    placeField(doc, f, kRecordLine, anchor);
    if (!putText(doc, f->name, kHeadingLine, anchor, kStyleUnderlined, alignmentTextFlags(alignment))) return;
    if (f->isMemo()) {
      const int unit = inches ? kUnitHundredthsInch : kUnitTenthsMm;
      f->fixedWidth = int32_t(
          ConvertUnitsAtPitch(uint16_t(f->width), unit, kUnitChars, 10, doc.m_page.landscape != 0).value);
      // Records the unit fixedWidth was just converted to; both follow the page's measure mode.
      f->options |= inches ? kOptSizedInches : kOptSizedMm;
    }
    // Leaves two blank columns between neighbours.
    next = end + 2;
  }
}

}  // namespace

int TextWidthColumns(CKesDoc& doc, std::string_view text) {
  std::string measured(text);
  std::replace(measured.begin(), measured.end(), ' ', 'a');
  DocFonts& fonts = doc.m_docFonts;
  // Falls back from the default font to the stock font, and without either to one column per byte
  // of text.
  const ScreenFont* font = fonts.Get(fonts.defaultFont);
  if (!font) font = fonts.Get(fonts.StockFont());
  const int pixels = font ? int(gdi::textWidth(font->font, measured)) : doc.ColumnsToPixels(int(text.size()));
  // With columns of 8 pixels, 43 pixels give (43 + 4) / 8 = 5 columns and 44 give 6.
  return doc.PixelsToColumns(pixels + doc.ColumnsToPixels(1) / 2);
}

int FieldWidthColumns(CKesDoc& doc, FieldRecord* field) {
  std::string fill;
  // Blanks in the fill text are measured as "a" by TextWidthColumns, so an empty-looking field
  // still has its real width.
  doc.BuildFieldFillText(field, true, ' ', fill);
  return TextWidthColumns(doc, fill);
}

FieldRecord* CreateSystemCalc(CKesDoc& doc, std::string_view name, std::string_view expression, int width,
                              int line, int column, uint32_t itemFlags, uint32_t descriptionId) {
  CKesComposite* c = doc.composite();
  FieldRecord* f = c ? c->CreateCalcFromText(name, expression, false, nullptr) : nullptr;
  if (!f) {
    doc.messages().ShowMessageId(kStrNoMemoryForInstant);
    return nullptr;
  }
  // Off the layout, the width, item flags and colour arguments play no part; the field is only
  // marked as new and not placed.
  if (line < 0) {
    f->flags |= kFlagNewField;
    f->savedMarks |= kSavedNotPlaced;
  } else {
    placeField(doc, f, line, column);
    if (width > 0) f->width = width;
    // Taken after the width is set, so that the length reflects it.
    f->length = uint8_t(doc.GetFieldWidthChars(f));
    f->style = 0;
    f->itemFlags |= itemFlags;
    f->colour = uint8_t(doc.m_settings.defaultColour);
  }
  const std::string_view description = descriptionId ? resourceString(descriptionId) : std::string_view();
  if (!description.empty()) f->comment.assign(description);
  return f;
}

bool AddGroupSum(CKesDoc& doc, FieldRecord* s, int index) {
  CKesComposite* c = doc.composite();
  FieldRecord* t = doc.AddTempField();
  if (!t) {
    doc.messages().ShowMessageId(kStrNoMemoryForInstant);
    return false;
  }
  t->itemFlags = kItemField | kItemUntrimmed;
  t->flags = kFlagTotal;
  t->kind = kKindNumeric | kKindNotColumn;
  t->format = s->format;
  t->bandLine = kSumLine;
  t->style = 0;
  t->totalType = kTotalSum;
  // The total refers to its source by index in the field list, not by pointer.
  t->linkedField = c->IndexOfField(s);
  t->resetLevel = kLevelGrand;
  t->accumulation = kLevelEveryRecord;
  t->tableSlot = s->tableSlot;
  t->name = "GrSum" + std::to_string(index + 1);
  t->width = s->width;
  t->decimals = s->decimals;
  // One more digit for the sum while there is room: width 8 with 2 decimals becomes 9, width 18
  // with 2 decimals stays 18.
  if (s->width + s->decimals < 20) ++t->width;
  t->length = uint8_t(doc.GetFieldWidthChars(t));
  t->column = s->column;
  t->left = s->left;
  t->colour = uint8_t(doc.m_settings.defaultColour);
  // The clamp keeps a negative width from turning into a huge unsigned length.
  const std::string rule(size_t(std::clamp(t->width, 0, kMaxColumnWidth)), '-');
  return putText(doc, rule, kSumRuleLine, s->column, 0, kTextRight);
}

int PrintableWidthTenths(const CKesDoc& doc) {
  const PageSettings& p = doc.m_page;
  const int source = p.measureMode == 1 ? kUnitHundredthsInch : kUnitTenthsMm;
  // At pitch 10 one character is a tenth of an inch, so converting to characters yields tenths.
  auto tenths = [](int32_t value, int unit) {
    return int(ConvertUnitsAtPitch(uint16_t(value), kUnitChars, unit, 10, false).value);
  };
  // The paper width is in tenths of a millimetre whatever the measure mode; only the margins
  // follow it. Paper of 2159 with margins of 50 hundredths of an inch gives 85 - 5 - 5 = 75.
  return tenths(p.paperWidth, kUnitTenthsMm) - tenths(p.leftMargin, source) - tenths(p.rightMargin, source);
}

int BuildInstantReport(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  for (size_t i = 0; i < std::size(kLinesWithoutSums); ++i) doc.bandLine(int(i)).kind = kLinesWithoutSums[i];

  const std::string_view printed = resourceString(kStrPrinted);
  if (!putText(doc, printed, kPrintedLine, 0, 0, alignmentTextFlags(kAlignLeft))) return 0;
  const int a = TextWidthColumns(doc, printed);

  placeColumns(doc, *c);
  // The sums below walk the reading order, so the new columns have to be on it first.
  c->BuildReadingOrder(true);

  int sums = 0;
  for (LayoutItem* it = c->readingHead(); it; it = it->nextInReading) {
    if (!(it->itemFlags & kItemField)) continue;
    auto* f = static_cast<FieldRecord*>(it);
    // Only placed numeric columns with decimals that are not calculated are summed; whole-number
    // columns are passed over.
    if (f->type() != kKindNumeric || f->decimals == 0 || f->isCalculated() || (f->flags & kFlagNewField)) continue;
    // A failed sum ends the summing but not the report; the sums already made are kept.
    if (!AddGroupSum(doc, f, sums)) break;
    ++sums;
  }
  int last = kLastLineWithoutSums;
  if (sums > 0) {
    for (int i : {8, 9}) doc.bandLine(i).kind = kBandSummary;
    for (int i : {10, 11}) doc.bandLine(i).kind = kBandPageFooter;
    // The new totals depend on their source fields, so the evaluation order is worked out again; a
    // field returned here is reported as an order error.
    if (FieldRecord* cycle = c->OrderByDependency()) c->ReportEvalOrderError(cycle);
    last = kLastLineWithSums;
  }

  if (isXbase()) {
    if (!CreateSystemCalc(doc, "DBF_kes", "DBF()", 0, kTitleLine, 0, kItemUntrimmed, kStrMasterTableName))
      return 0;
  } else if (!putText(doc, masterTableName(*c), kTitleLine, 0, 0, alignmentTextFlags(kAlignLeft))) {
    return 0;
  }
  FieldRecord* date = CreateSystemCalc(doc, "Date_kes", "DATE()", 0, kPrintedLine, a, 0, kStrTodaysDate);
  if (!date) return 0;
  // The time follows the date as it prints, which may be wider than its
  // picture text.
  const int dateColumns =
      std::max(FieldWidthColumns(doc, date), TextWidthColumns(doc, std::string(size_t(doc.WidestPrintedDate(date)), ' ')));
  // With the caption 8 columns wide and the date 10, the time starts at 8 + 10 + 3 = 21.
  if (!CreateSystemCalc(doc, "Time_kes", "TIME()", 5, kPrintedLine, a + dateColumns + 3, kItemUntrimmed,
                        kStrCurrentTime))
    return 0;

  // Column 0 is provisional: the caption's width is added once the field exists and can be
  // measured.
  FieldRecord* page = CreateSystemCalc(doc, "Page_kes", "PAGENO()", 4, last, 0, 0, kStrPageNumber);
  if (!page) return 0;
  const std::string_view pageText = resourceString(kStrPage);
  moveAfterCaption(doc, page, pageText);
  if (!putText(doc, pageText, last, 0, 0, alignmentTextFlags(kAlignLeft))) return 0;
  const std::string_view recordsText = resourceString(kStrRecordsPrinted);
  if (!putText(doc, recordsText, last - 2, 0, 0, alignmentTextFlags(kAlignLeft))) return 0;
  // The record count is the one field the report does without. It is as
  // wide as any count of records: thousands print as figures, not as the
  // asterisks of a field too narrow.
  constexpr int kRecordCountWidth = 10;
  if (FieldRecord* recno =
          CreateSystemCalc(doc, "Recno_kes", "RECNO()", kRecordCountWidth, last - 2, 0, 0, kStrRecordNumber))
    moveAfterCaption(doc, recno, recordsText);

  // Line -1 keeps this field and the next off the layout, yet failing to make either still ends
  // the build with 0.
  if (!CreateSystemCalc(doc, "Query_kes", "QUERY()", 0, -1, 0, 0, kStrCurrentQuery)) return 0;
  if (!CreateSystemCalc(doc, "Repname_kes", "REPNAME()", 0, -1, 0, 0, kStrReportName)) return 0;

  c->BuildReadingOrder(true);
  doc.RecountBandLines();
  doc.RecalcItemMetrics(1, 0, 1);
  c->BuildReadingOrder(true);
  doc.UpdateViewsWithHint(108);
  doc.UpdateViewsWithHint(105);
  if (doc.view(CKesDoc::kRulerView)) doc.UpdateViewsWithHint(101);
  doc.m_pCurrentItem = c->readingHead();
  // Columns placed past the page's right edge do not print: the user is
  // told once.
  const int pageRight = doc.ColumnsToPixels(doc.m_printableWidth);
  // Runs after RecalcItemMetrics because placeField sets only the left edge, while this test needs
  // the right one.
  for (LayoutItem* it = c->readingHead(); it; it = it->nextInReading)
    if (it->right > pageRight) {
      doc.messages().ShowWarning(resourceString(kStrFieldsWontFit));
      break;
    }
  return doc.IsModified() ? 1 : 0;
}

}  // namespace kes
