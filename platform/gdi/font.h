/*
** Fonts with metrics. A logical font describes a face the way a font
** table entry or a layout item asks for it: face name (Windows-1252),
** height in device pixels (negative: the character height without
** internal leading, as a point size turns into; positive: the whole cell),
** weight, style flags. It becomes a QFont sized for a device of a given
** resolution; the metrics and widths are measured in that device's pixels.
**
** Hinting is off, so that metrics scale with the size: a font measured at
** one resolution and drawn at another keeps its proportions.
*/
#pragma once

#include <QFont>
#include <string>
#include <string_view>
#include <vector>

namespace kes::gdi {

struct LogicalFont {
  std::string face;
  int height = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

QFont makeFont(const LogicalFont& lf);

struct TextMetrics {
  int height = 0;           // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
};

TextMetrics textMetrics(const QFont& font);
// Advance width of Windows-1252 text, in the font's pixels (fractional).
double textWidth(const QFont& font, std::string_view cp1252);
double charWidth(const QFont& font, unsigned char cp1252);
// Advance width of one character by its code point (a letter Windows-1252
// lacks), in the font's pixels, as Qt lays it out.
double codePointWidth(const QFont& font, char32_t u);

// A face the system offers, with what the font table of a report needs.
struct FontFace {
  std::string face;
  bool fixedPitch = false;
  bool scalable = true;        // outline font (TrueType-like)
  bool hasBold = false;
  bool hasItalic = false;
  std::vector<int> weights;    // Windows weights of its styles
  std::vector<bool> italics;   // whether each of those styles is italic
};

// Every face of the system, sorted by name without regard to case.
std::vector<FontFace> fontFaces();
// The face the system draws when asked for a face (the face itself when
// it is installed).
std::string substituteFace(std::string_view face);

}  // namespace kes::gdi
