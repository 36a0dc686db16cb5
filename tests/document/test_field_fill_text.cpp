// How fields and new text items stand on the layout: a field's width in
// characters and its fill text (its picture, or fill characters as many
// as fit its measure in the driver's units), and text items made by the
// document.
#include <gtest/gtest.h>

#include <string>

#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/count_allocations.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::DriverModule;

namespace {

struct FieldWidths : ::testing::Test {
  CKesDoc doc;
  void SetUp() override { ASSERT_TRUE(doc.CreateReportObjects()); }
  FieldRecord* field(uint32_t kind, int width, int decimals, uint32_t format, uint32_t format2 = 0) {
    FieldRecord* f = doc.composite()->NewFieldRecord();
    f->kind = kind;
    f->width = width;
    f->decimals = uint8_t(decimals);
    f->format = format;
    f->format2 = format2;
    return f;
  }
};

}  // namespace

// Numbers, dates, datetimes and times are as wide as their picture by the
// document's settings; other fields as their width.
TEST_F(FieldWidths, NumbersDatesAndTimesMeasureTheirPicture) {
  doc.m_settings.locale.currency = "DM ";
  doc.m_settings.locale.thousand = '.';
  doc.m_settings.locale.decimal = ',';
  doc.composite()->m_hardSpace = '_';
  struct Case {
    uint32_t kind;
    int width, decimals;
    uint32_t format, format2;
    const char* picture;
    int chars;
  } cases[] = {
      {kKindNumeric, 3, 0, 0x3006, 0, "(DM 999)", 8},
      {kKindNumeric, 3, 0, 0x3005, 0, "999", 3},
      {kKindNumeric, 3, 1, 0x3005, 0, "99,9", 4},
      {kKindNumeric, 3, 0, 0x3001, 0, "xE+xx", 5},
      {kKindNumeric, 3, 2, 0x3001, 0, "x,xxE+xx", 8},
      {kKindNumeric, 7, 2, 0x3007, 0, "(99.999,99)", 11},
      {kKindNumeric, 5, 1, 0x3004, 0, "9999,9%", 7},
      {kKindNumeric, 4, 0, 0x3002, 0, "9999", 4},
      {kKindDate, 8, 0, 0x2010, 0, "dd/mm/yyyy", 10},
      {kKindDate, 8, 0, 0x0306, 0, ">mmmmmmmm dd, yyyy", 18},
      {kKindDate, 8, 0, 0xA000, 0, "m/d/y", 5},
      {kKindDateTime, 8, 0, 0x2000, 0x30, "dd/mm/yy h:mm_am", 16},
      {kKindTime, 8, 0, 0, 0x5, "hh:mm:ss_am", 11},
      {kKindTime, 2, 0, 0, 0x8000, "hh:mm:ss am", 11},
      {0, 12, 0, 0x10, 0, "<xxxxxxxxxxx", 12},
      {kKindMemo, 30, 0, 0x40, 0, "=mmmmmmmmmmmmmmmmmmmmmmmmmmmmm", 30},
      {kKindLogical, 3, 0, 0x30, 0, ">??", 3},
  };
  for (const Case& c : cases) {
    FieldRecord* f = field(c.kind, c.width, c.decimals, c.format, c.format2);
    EXPECT_EQ(doc.GetFieldWidthChars(f), c.chars) << c.picture;
    std::string picture;
    EXPECT_EQ(doc.BuildFieldPictureText(f, picture), c.chars) << c.picture;
    EXPECT_EQ(picture, c.picture);
  }
}

TEST_F(FieldWidths, FillTextWithoutMeasuring) {
  FieldRecord* text = field(0, 6, 0, 0x10);
  std::string fill;
  // Not measured: the picture, whatever the type.
  EXPECT_EQ(doc.BuildFieldFillText(text, false, '#', fill), 6);
  EXPECT_EQ(fill, "<xxxxx");
  // Measured without a driver: as many fill characters as the width, at
  // most 254; numbers still show their picture.
  EXPECT_EQ(doc.BuildFieldFillText(text, true, '#', fill), 6);
  EXPECT_EQ(fill, "######");
  text->width = 300;
  EXPECT_EQ(doc.BuildFieldFillText(text, true, '#', fill), 254);
  EXPECT_EQ(fill, std::string(254, '#'));
  FieldRecord* number = field(kKindNumeric, 5, 2, 0x3005);
  EXPECT_EQ(doc.BuildFieldFillText(number, true, '#', fill), 6);
  EXPECT_EQ(fill, "999.99");
}

// A field sized in a measure gets as many fill characters as the driver
// says fit: its width in the driver's units (ordinal 4) over the width of
// one fill character in the item's font (ordinal 3).
TEST_F(FieldWidths, FillTextMeasuredByTheDriver) {
  DriverModule rec("libkesrecord.so");
  doc.output().m_hOutputDriver = rec.handle();
  FieldRecord* f = field(0, 6, 0, 0x10);
  f->typeface = 2;
  f->style = 0x1;
  f->pointSize = 100;
  std::string fill;
  struct Case {
    uint32_t options;
    int fixedWidth;
    int charWidth;     // ordinal 3's answer; ordinal 4 answers the width it gets
    int count;
    const char* log;
  } cases[] = {
      {kOptSizedInches, 150, 20, 7, "4(150)\n3(35,2,1,100)\n"},
      {kOptSizedInches, 160, 20, 8, "4(160)\n3(35,2,1,100)\n"},
      {kOptSizedMm, 254, 20, 5, "4(100)\n3(35,2,1,100)\n"},   // 254 tenths of a millimetre: one inch
      {kOptSizedInches, 150, 200, 1, "4(150)\n3(35,2,1,100)\n"},  // none fits: one
      {kOptSizedInches, 150, 0, 254, "4(150)\n3(35,2,1,100)\n"},  // at most 254
      {kOptSizedInches, 0, 20, 6, ""},                             // no layout width: the width
      {0, 150, 20, 6, ""},                                         // not in a measure: the width
  };
  for (const Case& c : cases) {
    kes::test::resetRecording(rec);
    kes::test::forceAnswer(rec, kOrdCharWidth, c.charWidth);
    f->options = c.options;
    f->fixedWidth = c.fixedWidth;
    EXPECT_EQ(doc.BuildFieldFillText(f, true, '#', fill), c.count) << c.fixedWidth << " " << c.charWidth;
    EXPECT_EQ(fill, std::string(size_t(c.count), '#'));
    EXPECT_EQ(kes::test::recordingLog(rec), c.log);
  }
  // A driver without ordinals 3 and 4 leaves the width.
  DriverModule bare("libkes_ver3.so");
  doc.output().m_hOutputDriver = bare.handle();
  f->options = kOptSizedInches;
  f->fixedWidth = 150;
  EXPECT_EQ(doc.BuildFieldFillText(f, true, '#', fill), 6);
  doc.output().m_hOutputDriver = nullptr;
}

namespace {

struct TextItems : FieldWidths {
  std::unique_ptr<ScriptedDialogHost> host;
  void SetUp() override {
    FieldWidths::SetUp();
    kes::test::ensureApp();
    host = std::make_unique<ScriptedDialogHost>();
    doc.m_pixelsPerInchX = 96;
    doc.m_nPitch = 15;  // columns of (96 + 14) / 15 = 7 pixels
  }
  std::vector<TextItem*> items() {
    std::vector<TextItem*> out;
    for (TextItem* t = doc.textItems(); t; t = t->nextInList) out.push_back(t);
    return out;
  }
};

}  // namespace

TEST_F(TextItems, ANewTextItemJoinsTheDocumentsList) {
  doc.output().m_FontTable.append({"Arial"});
  doc.output().m_FontTable.append({"Times New Roman"});
  doc.output().m_defaultFontIndex = 1;
  TextItem* first = doc.CreateTextItem("Total", 3, 5, 5, 0x1, 0x20, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "Total");
  EXPECT_EQ(first->bandLine, 3);
  EXPECT_EQ(first->column, 5);
  EXPECT_EQ(first->left, 35);
  EXPECT_EQ(first->length, 5);
  EXPECT_EQ(first->style, 0x1);
  EXPECT_EQ(first->itemFlags, kItemUntrimmed);
  EXPECT_TRUE(first->isText());
  EXPECT_EQ(first->textFlags, 0x20);
  EXPECT_EQ(first->typeface, 1);
  EXPECT_EQ(first->fixedWidth, 0);
  TextItem* second = doc.CreateTextItem("Net amount", 0, 0, 10, 0, 0, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->itemFlags, 0u);  // trimmed
  EXPECT_EQ(second->left, 0);
  EXPECT_EQ(second->text, "Net amount");  // not the line-draw face: as given
  EXPECT_EQ(items(), (std::vector<TextItem*>{first, second}));
  EXPECT_TRUE(host->messages().empty());
}

// In the printer's line-draw face a text is kept in the OEM character set
// and its blanks become the face's own blank mark.
TEST_F(TextItems, TextInTheLineDrawFaceIsOemWithBlankMarks) {
  doc.output().m_FontTable.append({"Arial"});
  doc.output().m_FontTable.append({"Courier-LD", 400, 700, 400, 2});
  doc.output().m_defaultFontIndex = 1;
  TextItem* t = doc.CreateTextItem("Net \xE9t\xE9", 0, 0, 7, 0, 0, false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, "Net\xFA\x82t\x82");
  // Leaving the face gives the text back with the report's fill character.
  doc.ConvertOemText(t);
  EXPECT_EQ(t->text, "Net\xB7\xE9t\xE9");
}

TEST_F(TextItems, WithoutMemoryNoItemAndTheMessage) {
  doc.CreateTextItem("First", 0, 0, 5, 0, 0, false);
  kes::test::g_failNothrowAllocations = 1;
  TextItem* t = doc.CreateTextItem("Second", 0, 0, 6, 0, 0, false);
  EXPECT_EQ(kes::test::g_failNothrowAllocations, 0);  // the item's allocation was the one refused
  kes::test::g_failNothrowAllocations = 0;
  EXPECT_EQ(t, nullptr);
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Insufficient memory for full instant report");
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(items()[0]->text, "First");
}

TEST_F(TextItems, AddedFieldsAndCopiesOfFieldItems) {
  CKesComposite& c = *doc.composite();
  const int before = c.fieldCount();
  FieldRecord* added = doc.AddTempField();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(c.fieldCount(), before + 1);
  kes::test::g_failNothrowAllocations = 1;
  EXPECT_EQ(doc.AddTempField(), nullptr);
  kes::test::g_failNothrowAllocations = 0;
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Insufficient memory for additional field");

  added->name = "Amount";
  added->kind = kKindNumeric;
  added->format = 0x3005;
  added->format2 = 0x10;
  added->decimals = 2;
  added->width = 9;
  added->options = kOptSizedInches;
  added->bandLine = 4;
  added->left = 70;
  added->typeface = 2;
  added->savedMarks = kSavedNotPlaced;
  added->nextInReading = added;  // a place in the reading order the copy must not take
  FieldRecord* copy = doc.CloneFieldItem(added);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isDuplicate());
  EXPECT_EQ(copy->linkedField, c.IndexOfField(added));
  EXPECT_EQ(copy->value, added->value);
  EXPECT_EQ(copy->format, 0x3005u);
  EXPECT_EQ(copy->format2, 0x10u);
  EXPECT_EQ(copy->decimals, 2);
  EXPECT_EQ(copy->width, 9);
  EXPECT_EQ(copy->options, uint32_t(kOptSizedInches));
  EXPECT_EQ(copy->bandLine, 4);
  EXPECT_EQ(copy->left, 70);
  EXPECT_EQ(copy->typeface, 2);
  EXPECT_EQ(copy->itemFlags, uint32_t(kItemField | kItemUntrimmed));
  EXPECT_EQ(copy->savedMarks, 0);
  EXPECT_EQ(copy->nextInReading, nullptr);
  EXPECT_EQ(doc.CloneFieldItem(nullptr), nullptr);
}
