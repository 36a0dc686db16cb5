// The font table built from a scripted list of printer faces, byte for
// byte, and the nearest point size a face offers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/font_table.h"

using namespace kes;

namespace {

// One expected entry, packed at the offsets the drivers read.
struct Expected {
  const char* face;
  uint32_t regular, bold, italic;
  int32_t lfHeight;
  uint8_t outPrecision, clipPrecision, quality, pitch;
  uint8_t flags;
  std::vector<uint8_t> sizes;
};

std::vector<uint8_t> pack(const Expected& x) {
  std::vector<uint8_t> e(95, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) e[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, x.regular);
  put32(4, x.bold);
  put32(8, x.italic);
  put32(12, uint32_t(x.lfHeight));
  put32(28, 400);
  e[36] = x.outPrecision;
  e[37] = x.clipPrecision;
  e[38] = x.quality;
  e[39] = x.pitch;
  std::memcpy(&e[40], x.face, std::strlen(x.face));
  e[72] = uint8_t(x.sizes.size());
  e[73] = x.flags;
  for (size_t i = 0; i < x.sizes.size(); ++i) e[75 + i] = x.sizes[i];
  return e;
}

PrinterFontVariant variant(int height, int weight, bool italic = false, uint8_t charSet = 0) {
  PrinterFontVariant v;
  v.height = height;
  v.internalLeading = 2;
  v.weight = weight;
  v.italic = italic;
  v.charSet = charSet;
  v.outPrecision = 3;
  v.clipPrecision = 2;
  v.quality = 1;
  v.pitchAndFamily = 0x22;
  return v;
}

// A raster variant of the 300 dpi printer whose size is the given points.
PrinterFontVariant rasterPoints(int points, int weight = 400) {
  PrinterFontVariant v = variant(points * 300 / 72 + 3, weight);
  v.pitchAndFamily = 0x31;
  return v;
}

std::vector<uint8_t> tableBytes(const FontTable& t) {
  std::vector<uint8_t> all;
  for (size_t i = 0; i < t.count(); ++i) all.insert(all.end(), t.entry(i), t.entry(i) + 95);
  return all;
}

}  // namespace

TEST(FontTableBuild, ScriptedPrinterFacesGiveTheExactTable) {
  const std::vector<PrinterFontFamily> families = {
      {"Times New Roman", kTrueTypeFontType,
       {variant(50, 400, false, 0), variant(50, 700), variant(50, 400, true), variant(50, 700, true)}},
      {"arial", kTrueTypeFontType, {variant(40, 400), variant(40, 700)}},
      // The same face again in another character set: no second entry.
      {"Arial", kTrueTypeFontType, {variant(40, 400, false, 161), variant(40, 900, true, 161)}},
      // A screen bitmap face cannot print.
      {"Fixedsys", kRasterFontType, {variant(16, 400)}},
      {"Line Printer", kRasterFontType | kDeviceFontType,
       {rasterPoints(12, 500), rasterPoints(8, 500), rasterPoints(10, 500), rasterPoints(8, 500)}},
      {"Heavy Sans", kTrueTypeFontType, {variant(30, 800), variant(30, 600)}},
  };
  FontTable table;
  BuildFontTable(table, families, 300);

  // The weights of every variant of a face count, whatever its family
  // entry; the character set and styles of the first are cleared.
  const std::vector<Expected> expected = {
      {"arial", 400, 900, 900, 40, 3, 2, 1, 0x22, 0x02, {}},
      {"Heavy Sans", 0, 600, 400, 30, 3, 2, 1, 0x22, 0x02, {}},
      {"Line Printer", 400, 700, 400, 53, 3, 2, 1, 0x31, 0x01, {12, 8, 10}},
      {"Times New Roman", 400, 700, 700, 50, 3, 2, 1, 0x22, 0x02, {}},
  };
  std::vector<uint8_t> want;
  for (const Expected& x : expected) {
    std::vector<uint8_t> e = pack(x);
    want.insert(want.end(), e.begin(), e.end());
  }
  ASSERT_EQ(table.count(), expected.size());
  EXPECT_EQ(tableBytes(table), want);
  EXPECT_EQ(FindFontIndex(table, "LINE printer"), 2);
  EXPECT_EQ(FindFontIndex(table, "Fixedsys"), -1);
  EXPECT_EQ(FindFirstDeviceFont(table), 2);
}

// Only 19 sizes fit in an entry: the twentieth stops the face's
// enumeration, and no later variant of it counts.
TEST(FontTableBuild, TwentiethRasterSizeStopsTheFace) {
  PrinterFontFamily f{"Dot Matrix", kRasterFontType | kDeviceFontType, {}};
  for (int p = 6; p < 26; ++p) f.variants.push_back(rasterPoints(p));
  f.variants.push_back(rasterPoints(30, 700));
  FontTable table;
  BuildFontTable(table, {f}, 300);
  ASSERT_EQ(table.count(), 1u);
  const uint8_t* e = table.entry(0);
  EXPECT_EQ(e[72], 19);
  EXPECT_EQ(e[75], 6);
  EXPECT_EQ(e[75 + 18], 24);
  EXPECT_EQ(fontEntryWeight(e, kFontBoldWeight), 700);
  EXPECT_EQ(FindFirstDeviceFont(table), 0);
}

TEST(FontTableBuild, SortsManyFacesWithoutCase) {
  const char* faces[] = {"delta", "Alpha", "echo", "Charlie", "bravo", "Golf", "foxtrot", "hotel", "India"};
  std::vector<PrinterFontFamily> families;
  for (const char* f : faces) families.push_back({f, kTrueTypeFontType, {variant(40, 400)}});
  FontTable table;
  BuildFontTable(table, families, 300);
  std::vector<std::string> order;
  for (size_t i = 0; i < table.count(); ++i) order.emplace_back(fontEntryFace(table.entry(i)));
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "bravo", "Charlie", "delta", "echo", "foxtrot", "Golf",
                                             "hotel", "India"}));
}

TEST(FontTableBuild, NearestSizeOfAFace) {
  FontTable table;
  BuildFontTable(table,
                 {{"Printer 8-10-12", kRasterFontType | kDeviceFontType,
                   {rasterPoints(8), rasterPoints(10), rasterPoints(12)}},
                  {"Scalable", kTrueTypeFontType, {variant(40, 400)}}},
                 300);
  ASSERT_EQ(table.count(), 2u);
  struct Case {
    int index, size, defaultSize, nearest;
  };
  const Case cases[] = {
      {0, 90, 120, 80},    // tie goes to the smaller
      {0, 110, 120, 100},  // tie
      {0, 300, 120, 120},  // none above
      {0, 40, 120, 80},    // none below
      {0, 100, 120, 100},  // listed
      {0, 105, 120, 100},  // whole points
      {0, 0, 100, 100},    // 0 asks for the default size
      {0, 0, 0, 120},
      {1, 95, 120, 95},    // a scalable face takes any size
      {1, 0, 140, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.size);
    EXPECT_EQ(NearestFontSize(table, c.index, c.size, c.defaultSize), c.nearest);
  }
  EXPECT_EQ(NearestFontSize(FontTable(), 0, 90, 0), 120);
}
