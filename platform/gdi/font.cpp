/*
 * Turns requests for a face into QFonts sized in pixels, measures them, and lists the faces
 * installed. The measuring functions take a font such as makeFont returns: textMetrics subtracts
 * pixelSize(), which Qt gives as -1 for a font sized in points. Windows-1252 text is converted to
 * Unicode before it is measured. The listing and the substitution both reduce family names with
 * plainFontFamily, so their results can be compared.
 */
#include "platform/gdi/font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/helpers.h"

namespace kes::gdi {

QFont makeFont(const LogicalFont& lf) {
  QFont f(toQString(lf.face));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  // Height 0 keeps these 16 pixels; -13 gives 13.
  int px = 16;
  if (lf.height < 0) {
    px = -lf.height;
  } else if (lf.height > 0) {
    // A cell height: the em size whose ascent and descent make that height.
    QFont probe(f);
    // The large probe keeps rounding small. If its cell measures 1250, a height of 20 becomes 20 *
    // 1000 / 1250 = 16 pixels.
    probe.setPixelSize(1000);
    double cell = QFontMetricsF(probe).height();
    px = cell > 0 ? int(std::lround(lf.height * 1000.0 / cell)) : lf.height;
  }
  // Qt refuses a pixel size of zero or less, which a tiny cell height can round to.
  f.setPixelSize(std::max(1, px));
  f.setWeight(QFont::Weight(std::clamp(lf.weight > 0 ? lf.weight : 400, 1, 1000)));
  f.setItalic(lf.italic);
  f.setUnderline(lf.underline);
  f.setStrikeOut(lf.strikeOut);
  return f;
}

TextMetrics textMetrics(const QFont& font) {
  QFontMetricsF fm(font);
  TextMetrics m;
  // Rounded up separately so neither part is clipped: 14.2 and 3.1 give 15 + 4 = 19, not 18.
  m.ascent = int(std::ceil(fm.ascent()));
  m.descent = int(std::ceil(fm.descent()));
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - font.pixelSize());
  m.externalLeading = std::max(0, int(std::lround(fm.leading())));
  m.aveCharWidth = int(std::lround(fm.averageCharWidth()));
  m.maxCharWidth = int(std::lround(fm.maxWidth()));
  return m;
}

double textWidth(const QFont& font, std::string_view cp1252) {
  return QFontMetricsF(font).horizontalAdvance(toQString(cp1252));
}

double charWidth(const QFont& font, unsigned char c) {
  return QFontMetricsF(font).horizontalAdvance(QChar(char16_t(cp1252ToUnicode(c))));
}

double codePointWidth(const QFont& font, char32_t u) {
  return QFontMetricsF(font).horizontalAdvance(QString::fromUcs4(&u, 1));
}

std::vector<FontFace> fontFaces() {
  std::vector<FontFace> faces;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    // A family several foundries offer is listed once, by its plain name,
    // with the styles of all of them.
    const std::string name = fromQString(family);
    const std::string_view plain = plainFontFamily(name);
    auto same = std::find_if(faces.begin(), faces.end(), [&](const FontFace& f) { return f.face == plain; });
    const bool known = same != faces.end();
    // The reference holds only for this family's pass, since a later emplace_back may move the
    // elements.
    FontFace& face = known ? *same : faces.emplace_back();
    if (!known) {
      face.face = std::string(plain);
      face.fixedPitch = QFontDatabase::isFixedPitch(family);
      face.scalable = QFontDatabase::isSmoothlyScalable(family);
    }
    for (const QString& style : QFontDatabase::styles(family)) {
      const int w = QFontDatabase::weight(family, style);
      const bool italic = QFontDatabase::italic(family, style);
      bool listed = false;
      // weights and italics run in parallel, so a style counts as listed only when both match at
      // the same index.
      for (size_t i = 0; i < face.weights.size(); ++i) listed = listed || (face.weights[i] == w && face.italics[i] == italic);
      if (w > 0 && !listed) {
        face.weights.push_back(w);
        face.italics.push_back(italic);
      }
      // Medium (500) does not count as bold; 600 does.
      if (w > 500) face.hasBold = true;
      if (italic) face.hasItalic = true;
    }
  }
  std::sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) {
    return QString::compare(toQString(a.face), toQString(b.face), Qt::CaseInsensitive) < 0;
  });
  return faces;
}

std::string substituteFace(std::string_view face) {
  QFont f(toQString(face));
  return std::string(plainFontFamily(fromQString(QFontInfo(f).family())));
}

}  // namespace kes::gdi
