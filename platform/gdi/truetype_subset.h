/*
** TrueType subsets for embedding in PDF files. The subset keeps the glyph
** ids of the font: the outlines of the glyphs not asked for are emptied
** (an empty entry in glyf/loca), so the text can name glyphs by their ids
** in the original font. Composite glyphs keep their components.
**
** Only the tables a renderer needs for outlines are kept (glyf, head,
** hhea, hmtx, loca, maxp), without hinting: the glyphs lose their
** instructions; loca is written in its long form. The font is untrusted input: a table that is missing, short or
** points outside itself yields an empty result, never a read out of bounds.
**
** A face without TrueType outlines (CFF, Type 1) is embedded as a TrueType
** font made from its glyph outlines: cubic curves split and approximated
** by quadratic ones, a thousand units to the em, each glyph at the id the
** caller gives it.
*/
#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kes::gdi {

// A font table by its four-character tag (empty when the font has none).
using FontTableSource = std::function<QByteArray(const char* tag)>;

// The glyph count of the font (maxp), 0 when unreadable.
int trueTypeGlyphCount(const FontTableSource& table);

// The subset font file of the glyphs flagged in used (one flag per glyph
// id; glyph 0 and the components of composites are added to it). Empty
// when the font has no readable TrueType outlines.
std::string subsetTrueType(const FontTableSource& table, std::vector<uint8_t>& used);

// One glyph of a made font: its outline at a thousand units to the em,
// y downwards (as QRawFont gives it), and its advance.
struct GlyphOutline {
  uint32_t id = 0;
  QPainterPath path;
  double advance = 0;
};

// A TrueType font of glyph count glyphs, the outlines given (sorted by id)
// and every other glyph empty; ascent and descent in thousandths of the em.
std::string trueTypeFromOutlines(const std::vector<GlyphOutline>& glyphs, uint32_t count, int ascent, int descent);

// The box of every glyph of a font file (its head table: xMin, yMin, xMax,
// yMax) in thousandths of the em; false when the file has no readable head.
bool fontBox(const std::string& font, int box[4]);

}  // namespace kes::gdi
