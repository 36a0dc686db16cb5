// TrueType subsets: the glyphs asked for (and the components of composite
// glyphs) keep their outlines under their own ids, every other glyph is
// empty; a damaged font gives no subset.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRawFont>
#include <functional>

#include "platform/gdi/truetype_subset.h"
#include "tests/support/testsupport.h"

using namespace kes::gdi;

namespace {

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

quint32 glyphOf(const QRawFont& f, char16_t c) {
  QChar ch(c);
  quint32 id = 0;
  int n = 1;
  f.glyphIndexesForChars(&ch, 1, &id, &n);
  return id;
}

TEST(TrueTypeSubset, KeepsTheOutlinesAskedForUnderTheirIds) {
  kes::test::ensureApp();
  QRawFont font(QString(kFontFile), 100);
  ASSERT_TRUE(font.isValid());
  auto tables = [&](const char* tag) { return font.fontTable(tag); };
  const int count = trueTypeGlyphCount(tables);
  ASSERT_GT(count, 1000);
  const quint32 a = glyphOf(font, u'A'), eAcute = glyphOf(font, u'\u00E9'), b = glyphOf(font, u'B'),
                e = glyphOf(font, u'e');
  std::vector<uint8_t> used(size_t(count), 0);
  used[a] = used[eAcute] = 1;
  const std::string subset = subsetTrueType(tables, used);
  ASSERT_FALSE(subset.empty());
  ASSERT_LT(subset.size(), size_t(font.fontTable("glyf").size()) / 10);

  QRawFont small(QByteArray(subset.data(), int(subset.size())), 100);
  ASSERT_TRUE(small.isValid());
  EXPECT_EQ(small.pathForGlyph(a), font.pathForGlyph(a));
  EXPECT_EQ(small.pathForGlyph(eAcute), font.pathForGlyph(eAcute));
  EXPECT_FALSE(small.pathForGlyph(a).isEmpty());
  EXPECT_TRUE(small.pathForGlyph(b).isEmpty());
  // The accented letter is a composite of the plain letter and the accent:
  // its components are kept though nobody asked for them.
  EXPECT_TRUE(used[e]);
  EXPECT_EQ(small.pathForGlyph(e), font.pathForGlyph(e));
  EXPECT_TRUE(used[0]);
  // Advances come along unchanged.
  QPointF original, kept;
  font.advancesForGlyphIndexes(&a, &original, 1);
  small.advancesForGlyphIndexes(&a, &kept, 1);
  EXPECT_EQ(kept, original);
}

TEST(TrueTypeSubset, ADamagedFontGivesNoSubset) {
  kes::test::ensureApp();
  QRawFont font(QString(kFontFile), 100);
  ASSERT_TRUE(font.isValid());
  struct Case {
    const char* what;
    std::function<QByteArray(const char*, QByteArray)> change;
  };
  const Case cases[] = {
      {"no glyf", [](const char* tag, QByteArray t) { return qstrcmp(tag, "glyf") == 0 ? QByteArray() : t; }},
      {"short loca", [](const char* tag, QByteArray t) { return qstrcmp(tag, "loca") == 0 ? t.left(t.size() / 2) : t; }},
      {"short glyf", [](const char* tag, QByteArray t) { return qstrcmp(tag, "glyf") == 0 ? t.left(t.size() / 2) : t; }},
      {"short head", [](const char* tag, QByteArray t) { return qstrcmp(tag, "head") == 0 ? t.left(40) : t; }},
      {"no hmtx", [](const char* tag, QByteArray t) { return qstrcmp(tag, "hmtx") == 0 ? QByteArray() : t; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> used(10, 1);
    EXPECT_TRUE(subsetTrueType([&](const char* tag) { return c.change(tag, font.fontTable(tag)); }, used).empty())
        << c.what;
  }
}

}  // namespace
