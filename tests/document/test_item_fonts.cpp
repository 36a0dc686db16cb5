// The document's fonts over a scripted printer: the default face and
// size, the screen fonts the items share, the failure of a screen font,
// and the faces items keep across a new printer.
#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "platform/gdi/font.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

PrinterFontFamily trueType(const std::string& face) {
  PrinterFontFamily f{face, kTrueTypeFontType, {}};
  for (auto [w, italic] : {std::pair{400, false}, {700, false}, {400, true}}) {
    PrinterFontVariant v;
    v.weight = w;
    v.italic = italic;
    f.variants.push_back(v);
  }
  return f;
}

PrinterFontFamily rasterSizes(const std::string& face, std::initializer_list<int> points) {
  PrinterFontFamily f{face, kRasterFontType | kDeviceFontType, {}};
  for (int p : points) {
    PrinterFontVariant v;
    v.height = p * 300 / 72 + 1;
    f.variants.push_back(v);
  }
  return f;
}

struct ItemFonts : test::ExprFixture {
  std::vector<PrinterFontFamily> printer;
  void SetUp() override {
    ExprFixture::SetUp();
    doc.m_docFonts.printerFonts = [this] { return PrinterFonts{true, 300, 300, printer}; };
  }
  void TearDown() override {
    doc.DeleteAllFontObjects(true);
    ExprFixture::TearDown();
  }
  void useTable(std::vector<PrinterFontFamily> families, const std::string& face, int points) {
    printer = std::move(families);
    doc.m_settings.faceName = face;
    doc.m_settings.defaultPoints = uint16_t(points);
    doc.ResetFontTable(false);
  }
  TextItem* text(const char* s, uint8_t style, int size, const std::string& face = {}) {
    TextItem* t = doc.CreateTextItem(s, 0, 0, int(std::strlen(s)), style, 0, false);
    t->pointSize = size;
    t->faceName = face;
    doc.AttachItemFont(t);
    return t;
  }
  std::string faceOf(const LayoutItem* item) {
    return std::string(fontEntryFace(doc.output().m_FontTable.entry(size_t(item->typeface))));
  }
};

}  // namespace

// A configured face the printer lacks gives way to the face the system
// draws in its place; the size is the nearest the default face offers.
TEST_F(ItemFonts, DefaultFaceAndSize) {
  const std::string substitute = gdi::substituteFace("Arial");
  ASSERT_FALSE(substitute.empty());
  // Without a face of its own, the first device face (the raster "Dot
  // Matrix", at its nearest size), unless the system's substitute for the
  // unknown face is the one in the table: that depends on the fonts the
  // machine has.
  const bool sameSubstitute = gdi::substituteFace("No Such Face") == substitute;
  const std::string unknown = sameSubstitute ? substitute : "Dot Matrix";
  struct Case {
    std::string configured;
    int points;
    std::string face;
    int size;
  };
  const Case cases[] = {
      {"Arial", 120, substitute, 120},
      {"courier new", 90, "Courier New", 90},
      {"Dot Matrix", 90, "Dot Matrix", 80},
      {"No Such Face", 110, unknown, sameSubstitute ? 110 : 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.configured);
    useTable({trueType("0 First"), trueType("Courier New"), rasterSizes("Dot Matrix", {8, 10, 12}),
              trueType(substitute)},
             k.configured, k.points);
    const FontTable& t = doc.output().m_FontTable;
    EXPECT_EQ(fontEntryFace(t.entry(size_t(doc.output().m_defaultFontIndex))), k.face);
    EXPECT_EQ(doc.m_docFonts.defaultSize, k.size);
    EXPECT_NE(doc.m_docFonts.defaultFont, 0u);
    EXPECT_GT(doc.m_docFonts.defaultLineHeight, 0);
  }
}

// Items asking the same face, style and size share one screen font; a
// face the printer lacks takes the default face at its nearest size.
TEST_F(ItemFonts, ItemsShareTheirScreenFonts) {
  useTable({trueType("Courier New"), rasterSizes("Dot Matrix", {8, 10, 12}), trueType("Times")}, "Times", 100);
  TextItem* bold1 = text("one", kStyleBold, 140, "Courier New");
  TextItem* bold2 = text("two", kStyleBold, 140, "courier new");
  TextItem* italic = text("three", kStyleItalic, 140, "Courier New");
  TextItem* plain = text("four", 0, 0);
  TextItem* gone = text("five", 0, 110, "Vanished");
  TextItem* dots = text("six", 0, 90, "Dot Matrix");
  EXPECT_NE(bold1->font, 0u);
  EXPECT_EQ(bold2->font, bold1->font);
  EXPECT_NE(italic->font, bold1->font);
  EXPECT_EQ(faceOf(bold2), "Courier New");
  EXPECT_EQ(plain->font, doc.m_docFonts.defaultFont);
  EXPECT_EQ(plain->pointSize, 100);
  EXPECT_EQ(faceOf(gone), "Times");
  EXPECT_EQ(gone->pointSize, 110);
  EXPECT_TRUE(gone->faceName.empty());
  EXPECT_EQ(faceOf(dots), "Dot Matrix");
  EXPECT_EQ(dots->pointSize, 80);
  EXPECT_GT(bold1->lineHeight, bold1->descent);
  // A bigger size gives a taller line.
  TextItem* big = text("seven", kStyleBold, 360, "Courier New");
  EXPECT_GT(big->lineHeight, bold1->lineHeight);
}

// A screen font that cannot be made is told once and the item takes the
// default font.
TEST_F(ItemFonts, ScreenFontThatCannotBeMade) {
  useTable({trueType("Courier New"), trueType("Times")}, "Times", 100);
  doc.m_docFonts.canCreate = [](const gdi::LogicalFont& lf) { return lf.weight != 700; };
  messages.clear();
  TextItem* t = text("bold", kStyleBold, 100, "Courier New");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Insufficient memory to create screen font");
  EXPECT_EQ(t->font, doc.m_docFonts.defaultFont);
  EXPECT_EQ(faceOf(t), "Times");
  doc.m_docFonts.canCreate = nullptr;
}

// Across a new printer each item keeps its face by name: a face the new
// printer has is found again at its new place in the table.
TEST_F(ItemFonts, ItemsKeepTheirFacesAcrossANewPrinter) {
  useTable({trueType("Courier New"), trueType("Times")}, "Times", 100);
  doc.m_bReportLoaded = true;
  TextItem* courier = text("a", kStyleBold, 120, "Courier New");
  TextItem* times = text("b", kStyleItalic, 120, "Times");
  const size_t before = doc.m_docFonts.LiveCount();
  printer = {trueType("Arial Black"), trueType("Book"), trueType("Courier New")};
  doc.ResetFontTable(true);
  EXPECT_EQ(faceOf(courier), "Courier New");
  EXPECT_EQ(courier->typeface, 2);
  EXPECT_NE(courier->font, 0u);
  // Times is gone: the default face (the first entry) takes it.
  EXPECT_EQ(faceOf(times), "Arial Black");
  EXPECT_TRUE(courier->faceName.empty());
  EXPECT_LE(doc.m_docFonts.LiveCount(), before);
  doc.m_bReportLoaded = false;
}
