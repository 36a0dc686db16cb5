// The fields of a record export: the filter and the column descriptions.
#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// GoogleTest builds a new fixture for each test, so the band kinds, settings and fields one test
// changes in doc do not carry over to the next.
struct ExportFields : ::testing::Test {
  CKesDoc doc;
  // c and x are borrowed from doc and stay null until SetUp has run CreateReportObjects; a failed
  // assertion there makes GoogleTest skip the test body.
  CKesComposite* c = nullptr;
  CKesExport* x = nullptr;
  void SetUp() override {
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
    x = doc.exportSettings();
    const int kinds[] = {kBandPageHeader, kBandRecord, kBandSummary, 72, kBandPageFooter};
    for (int i = 0; i < 5; ++i) doc.bandLine(i).kind = uint8_t(kinds[i]);
  }
  // The need flag is or-ed into the kind, so one value carries both the data type and whether the
  // field is needed.
  FieldRecord* field(uint32_t kind, int line, bool needed = false) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = "F";
    f->kind = kind | (needed ? kKindNeeded : 0);
    f->bandLine = uint8_t(line);
    return f;
  }
};

}  // namespace

// With bandOnly set, the band alone places a field and need does not count: summary and footer
// pass though not needed. With bandOnly 0, needed fields pass from other bands too, so header
// joins text. The export type then drops kinds: type 1 takes neither memo nor time, types 2 and 10
// take time but no memo, types 6 and 7 take both.
TEST_F(ExportFields, FilterByBandTypeAndNeed) {
  FieldRecord* text = field(0, 1, true);
  FieldRecord* memo = field(kKindMemo, 1, true);
  FieldRecord* time = field(kKindTime, 1, true);
  FieldRecord* header = field(0, 0, true);
  FieldRecord* summary = field(kKindNumeric, 2, false);
  FieldRecord* footer = field(0, 3, false);
  // A plain text item on the same line as text, expected to fail in every row.
  TextItem plain;
  plain.bandLine = 1;
  struct Case {
    uint8_t type;
    int bandOnly;
    uint8_t band;
    std::vector<int> expected;  // text, memo, time, header, summary, footer, plain
  } cases[] = {
      {1, 1, 60, {1, 0, 0, 0, 0, 0, 0}},
      {2, 1, 60, {1, 0, 1, 0, 0, 0, 0}},
      {6, 1, 60, {1, 1, 1, 0, 0, 0, 0}},
      {7, 1, 60, {1, 1, 1, 0, 0, 0, 0}},
      {6, 1, 110, {0, 0, 0, 0, 1, 0, 0}},
      {7, 1, 72, {0, 0, 0, 0, 0, 1, 0}},
      {6, 1, 10, {0, 0, 0, 0, 0, 0, 0}},
      {10, 0, 60, {1, 0, 1, 1, 0, 0, 0}},
      {1, 0, 60, {1, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    x->m_exportType = k.type;
    x->m_bandOnly = k.bandOnly;
    // All four band settings get the same value, so a row holds whichever of them its export type
    // reads.
    x->m_dbfBand = x->m_worksheetBand = x->m_merge.band = x->m_textData.band = k.band;
    // The order must match the columns of expected, and each row needs seven values, as the loop
    // indexes both together.
    const LayoutItem* items[] = {text, memo, time, header, summary, footer, &plain};
    for (size_t i = 0; i < std::size(items); ++i)
      EXPECT_EQ(x->ExportFieldFilter(*items[i]), k.expected[i]) << int(k.type) << " band " << int(k.band) << " item " << i;
  }
}

// Each field is described for both targets. They differ for times, 'C' in DBF but 'T' in a
// worksheet, and for date-times, 'D' of width 8 against kColumnDateTime of width 19. A text of
// format 0x40 takes columnWidth 30 over width 12 unless columnWidth is 0; format 0x30 keeps 12.
TEST_F(ExportFields, DbfAndWorksheetColumns) {
  struct Case {
    uint32_t kind;
    uint32_t format, format2;
    int32_t width, columnWidth;
    uint8_t decimals;
    uint8_t dbfType;
    int32_t dbfWidth, dbfDecimals;
    uint8_t wksType;
    int32_t wksWidth, wksDecimals, wksSubtype;
  } cases[] = {
      {kKindNumeric, 0x2, 0, 10, 0, 2, 'N', 10, 2, 'N', 10, 2, 2},
      {kKindNumeric, 0x7, 0, 6, 0, 0, 'N', 6, 0, 'N', 6, 0, 6},
      {kKindNumeric, 0x3, 0, 6, 0, 0, 'N', 6, 0, 'N', 6, 0, 0},
      {kKindDate, 0xA000, 0, 10, 0, 0, 'D', 10, 0, 'D', 10, 0, 11},
      {kKindDate, 0x5, 0, 10, 0, 0, 'D', 10, 0, 'D', 10, 0, 8},
      {kKindDate, 0x7004, 0, 10, 0, 0, 'D', 10, 0, 'D', 10, 0, 0},
      {kKindDateTime, 0x9000, 0, 19, 0, 0, 'D', 8, 0, kColumnDateTime, 19, 0, 10},
      {kKindLogical, 0, 0, 1, 0, 0, 'L', 1, 0, 'L', 1, 0, 0},
      {kKindMemo, 0, 0, 10, 0, 0, 'M', 10, 0, 'M', 10, 0, 0},
      {kKindTime, 0, 0x8001, 8, 0, 0, 'C', 8, 0, 'T', 8, 0, 15},
      {kKindTime, 0, 0x0001, 8, 0, 0, 'C', 8, 0, 'T', 8, 0, 12},
      {kKindTime, 0, 0x0002, 8, 0, 0, 'C', 8, 0, 'T', 8, 0, 13},
      {0, 0x40, 0, 12, 30, 0, 'C', 30, 0, 'C', 30, 0, 0},
      {0, 0x40, 0, 12, 0, 0, 'C', 12, 0, 'C', 12, 0, 0},
      {0, 0x30, 0, 12, 30, 0, 'C', 12, 0, 'C', 12, 0, 0},
  };
  for (const Case& k : cases) {
    FieldRecord f;
    f.name = "COLUMN";
    f.kind = k.kind;
    f.format = k.format;
    f.format2 = k.format2;
    f.width = k.width;
    f.columnWidth = k.columnWidth;
    f.decimals = k.decimals;
    ExportFieldDescription d;
    // A value no case expects, so the DBF description must itself write the 0 checked below.
    d.subtype = 99;
    EXPECT_EQ(CKesExport::DescribeDbfField(f, d), 1);
    EXPECT_EQ(d.name, f.name.c_str());
    EXPECT_EQ(d.type, k.dbfType) << k.kind << " " << k.format;
    EXPECT_EQ(d.width, k.dbfWidth) << k.kind;
    EXPECT_EQ(d.decimals, k.dbfDecimals) << k.kind;
    EXPECT_EQ(d.subtype, 0);
    // d still holds the DBF result here, so the worksheet description has to overwrite whatever
    // differs.
    EXPECT_EQ(CKesExport::DescribeWorksheetField(f, d), 1);
    EXPECT_EQ(d.type, k.wksType) << k.kind << " " << k.format;
    EXPECT_EQ(d.width, k.wksWidth) << k.kind;
    EXPECT_EQ(d.decimals, k.wksDecimals) << k.kind;
    EXPECT_EQ(d.subtype, k.wksSubtype) << k.kind << " " << k.format << " " << k.format2;
  }
}

// A numeric column is wider than its field: width 10 with 2 decimals gives 12, width 5 without
// decimals gives 6.
TEST_F(ExportFields, TextDataColumns) {
  FieldRecord* amount = field(kKindNumeric, 1);
  amount->width = 10;
  amount->decimals = 2;
  FieldRecord* count = field(kKindNumeric, 1);
  count->width = 5;
  FieldRecord* name = field(0, 1);
  name->width = 12;
  name->format = 0x40;
  name->columnWidth = 0;
  ExportFieldDescription d;
  x->DescribeTextDataField(*amount, d);
  EXPECT_EQ(d.type, 'N');
  EXPECT_EQ(d.width, 12);
  EXPECT_EQ(d.decimals, 2);
  x->DescribeTextDataField(*count, d);
  EXPECT_EQ(d.width, 6);
  // The setting is read at each description, so the same amount field now measures 20 instead of
  // 12.
  doc.m_settings.csvKeepNumFormats = 1;
  x->DescribeTextDataField(*amount, d);
  EXPECT_EQ(d.width, 20);
  // The data source's column width where the field's texts fit in it;
  // none (0) or a long text's 65,535 gives the field's width, the longest
  // text the export writes.
  for (const auto& [column, width] : {std::pair{0, 12}, {65535, 12}, {8, 8}}) {
    name->columnWidth = column;
    x->DescribeTextDataField(*name, d);
    EXPECT_EQ(d.type, 'C');
    EXPECT_EQ(d.width, width) << column;
  }
}

// Dates are measured with four-digit years unless their own format is to
// be kept; the field's format and the date picture stay as they were.
TEST_F(ExportFields, TextDataDatesMeasureFourDigitYears) {
  doc.m_settings.locale.shortDate = "mm/dd/yy";
  FieldRecord* date = field(kKindDate, 1);
  date->width = 8;
  date->format = 0x0004;
  // A second field measures the expected widths through the document itself, which leaves the
  // format of date untouched for the check in the loop.
  FieldRecord* probe = field(kKindDate, 1);
  probe->format = 0xA000;
  const int fourDigits = doc.WidestPrintedDate(probe);
  probe->format = 0x0004;
  const int own = doc.WidestPrintedDate(probe);
  // Option 2 also writes the picture's years with four letters.
  doc.m_settings.locale.shortDate = "mm/dd/yyyy";
  probe->format = 0xA000;
  const int fourLetters = doc.WidestPrintedDate(probe);
  // The two-digit picture must be back before the loop, or options 0 and 1 would be described
  // under another picture than the one their widths were measured with.
  doc.m_settings.locale.shortDate = "mm/dd/yy";
  ExportFieldDescription d;
  for (int keep : {0, 1, 2}) {
    doc.m_settings.csvKeepDateFormats = keep;
    x->DescribeTextDataField(*date, d);
    EXPECT_EQ(d.type, 'D');
    EXPECT_EQ(d.width, keep == 1 ? own : keep == 2 ? fourLetters : fourDigits) << keep;
    EXPECT_EQ(date->format, 0x0004u);
    EXPECT_EQ(doc.m_settings.locale.shortDate, "mm/dd/yy");
  }
  // The loop leaves csvKeepDateFormats at 2, so the date-time is described under that option, and
  // its format2 must come back unchanged.
  FieldRecord* stamp = field(kKindDateTime, 1);
  stamp->format2 = 0x0003;
  x->DescribeTextDataField(*stamp, d);
  EXPECT_EQ(d.type, kColumnDateTime);
  EXPECT_EQ(stamp->format2, 0x0003u);
}

// Each run of lower-case y becomes four, so "y.m.d y" gives "yyyy.m.d yyyy"; a run of four,
// capital letters and an empty picture stay as they are.
TEST(ExportFieldPictures, FourDigitYears) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"mm/dd/yy", "mm/dd/yyyy"}, {"yyyy-mm-dd", "yyyy-mm-dd"}, {"y.m.d y", "yyyy.m.d yyyy"},
      {"MM/DD/YY", "MM/DD/YY"},   {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(CKesExport::FourDigitYearPicture(k.in), k.out) << k.in;
}
