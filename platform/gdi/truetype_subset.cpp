/*
 * Builds TrueType files in memory by two paths that end in assembleSfnt, which writes the table
 * directory, the padding and the checksums. subsetTrueType reads a font's own tables, follows
 * composite glyphs to their components and copies the outlines in use. trueTypeFromOutlines makes
 * the tables from painter paths through Contours and glyphRecord. Numbers are big-endian: be16 and
 * be32 read them and give 0 past the end of the data, while the put helpers write into bytes that
 * must already exist.
 */
#include "platform/gdi/truetype_subset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kes::gdi {

namespace {

uint16_t be16(const QByteArray& b, size_t at) {
  if (at + 2 > size_t(b.size())) return 0;
  auto p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
  return uint16_t((p[0] << 8) | p[1]);
}
uint32_t be32(const QByteArray& b, size_t at) {
  if (at + 4 > size_t(b.size())) return 0;
  auto p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, uint16_t(v >> 16));
  put16(s, at + 2, uint16_t(v));
}
void append32(std::string& s, uint32_t v) {
  s.resize(s.size() + 4);
  put32(s, s.size() - 4, v);
}
// Adds the bytes up as big-endian 32-bit words, wrapping at 32 bits. A last partial word is filled
// with zeros, so 5 bytes count as two words, the second with one real byte.
uint32_t checksum(const std::string& s, size_t at, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? uint8_t(s[at + i + k]) : 0);
    sum += word;
  }
  return sum;
}

// Where each glyph's outline lies in glyf; false when loca does not fit.
bool glyphSpans(const QByteArray& head, const QByteArray& loca, const QByteArray& glyf, int count,
                std::vector<uint32_t>& offsets) {
  // The field at byte 50 of head tells the form of loca: long entries are byte offsets, short ones
  // hold half the offset and are doubled below.
  const bool longForm = be16(head, 50) == 1;
  // One entry more than there are glyphs, because glyph g runs from entry g to entry g + 1. Two
  // equal entries mean a glyph without an outline.
  const size_t need = size_t(count + 1) * (longForm ? 4 : 2);
  if (size_t(loca.size()) < need) return false;
  offsets.resize(size_t(count) + 1);
  for (int g = 0; g <= count; ++g)
    offsets[size_t(g)] = longForm ? be32(loca, size_t(g) * 4) : uint32_t(be16(loca, size_t(g) * 2)) * 2;
  // Later code subtracts these offsets and indexes glyf with them untested, so they must not fall
  // and must end inside the table.
  for (int g = 0; g < count; ++g)
    if (offsets[size_t(g)] > offsets[size_t(g) + 1] || offsets[size_t(g) + 1] > uint32_t(glyf.size()))
      return false;
  return true;
}


struct SfntTable {
  const char* tag;
  std::string data;
};

// The font file of the tables (sorted by tag; an empty table other than
// glyf is left out), with the checksums and the head's adjustment.
std::string assembleSfnt(const SfntTable* tables, size_t n) {
  auto kept = [](const SfntTable& t) { return !t.data.empty() || std::strcmp(t.tag, "glyf") == 0; };
  size_t present = 0;
  for (size_t i = 0; i < n; ++i) present += kept(tables[i]);
  std::string out(12 + 16 * present, '\0');
  uint16_t power = 1, log2 = 0;
  // Finds the largest power of two not above the table count for the directory's search fields.
  // Six tables give power 4 and log2 2, so the fields become 64, 2 and 96 - 64 = 32.
  while (power * 2 <= present) {
    power = uint16_t(power * 2);
    ++log2;
  }
  put32(out, 0, 0x00010000);
  put16(out, 4, uint16_t(present));
  put16(out, 6, uint16_t(power * 16));
  put16(out, 8, log2);
  put16(out, 10, uint16_t(present * 16 - power * 16));
  size_t entry = 12, headAt = 0;
  for (size_t i = 0; i < n; ++i) {
    const SfntTable& t = tables[i];
    if (!kept(t)) continue;
    const size_t at = out.size();
    if (std::strcmp(t.tag, "head") == 0) headAt = at;
    out.append(t.data);
    std::memcpy(&out[entry], t.tag, 4);
    put32(out, entry + 4, checksum(out, at, t.data.size()));
    put32(out, entry + 8, uint32_t(at));
    put32(out, entry + 12, uint32_t(t.data.size()));
    entry += 16;
    // Padding follows once the directory entry is written, so the entry keeps the true length
    // while the next table starts on a multiple of four.
    out.resize((out.size() + 3) & ~size_t(3), '\0');
  }
  // The sum is taken while the adjustment field is still 0, as both builders leave it; the value
  // stored then brings the whole file's sum to 0xB1B0AFBA. A headAt of 0 can only mean that there
  // is no head, since the directory comes first.
  if (headAt) put32(out, headAt + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
  return out;
}

void append16(std::string& s, uint16_t v) {
  s.push_back(char(v >> 8));
  s.push_back(char(v));
}

// The points of one glyph's contours: on-curve flags and coordinates.
struct Contours {
  std::vector<int16_t> x, y;
  std::vector<uint8_t> on;
  std::vector<uint16_t> ends;
  // Painter paths run y downwards and TrueType upwards, so y changes its sign here. Coordinates
  // are rounded to whole font units.
  void add(double px, double py, bool onCurve) {
    x.push_back(int16_t(std::lround(px)));
    y.push_back(int16_t(std::lround(-py)));
    on.push_back(onCurve ? 1 : 0);
  }
  // start is the index of the contour's first point. TrueType joins the last point to the first by
  // itself, so a repeated start point would only add an edge of no length.
  void close(size_t start) {
    // A closing point on the start point is the start point.
    if (x.size() - start > 1 && on.back() && x.back() == x[start] && y.back() == y[start]) {
      x.pop_back();
      y.pop_back();
      on.pop_back();
    }
    // Each entry is the index of a contour's last point: contours of 4 and 3 points give 3 and 6.
    // Nothing is added when there are no points, so glyphRecord can call close before its first
    // contour.
    if (x.size() > start) ends.push_back(uint16_t(x.size() - 1));
  }
};

// A cubic from p0 to p3 as two quadratic curves, split at its middle.
void addCubic(Contours& c, QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
  // Repeated halving gives m, the cubic's point at its middle, and the control points of both
  // halves.
  const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, d = (p2 + p3) / 2, e = (a + b) / 2, f = (b + d) / 2,
                m = (e + f) / 2;
  const QPointF halves[2][4] = {{p0, a, e, m}, {m, f, d, p3}};
  for (const auto& h : halves) {
    // The one control point that stands for the cubic's two. In one dimension, a half with points
    // 0, 2, 4, 6 gives (3 * 6 - 0 - 6) / 4 = 3, which is exact here because that cubic is a raised
    // quadratic. The half's start is not added, being the previous point already.
    const QPointF q = (3 * (h[1] + h[2]) - h[0] - h[3]) / 4;
    c.add(q.x(), q.y(), false);
    c.add(h[3].x(), h[3].y(), true);
  }
}

// Turns a path into a simple glyph record: contour count, box, contour ends, an empty instruction
// part, flags, then x and y. The result is empty, and box is left as it was, when the path has no
// points or more than 16-bit indexes can number.
std::string glyphRecord(const QPainterPath& path, int16_t box[4]) {
  Contours c;
  size_t start = 0;
  QPointF last;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      c.close(start);
      start = c.x.size();
      c.add(e.x, e.y, true);
    } else if (e.isLineTo()) {
      c.add(e.x, e.y, true);
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      // Qt stores a cubic as three elements: two control points and the end. All three are used up
      // here, and the continue keeps last on the curve's end instead of its first control point.
      addCubic(c, last, QPointF(e.x, e.y), path.elementAt(i + 1), path.elementAt(i + 2));
      i += 2;
      last = path.elementAt(i);
      continue;
    }
    last = QPointF(e.x, e.y);
  }
  c.close(start);
  if (c.ends.empty() || c.x.size() > 0xFFFF) return {};
  box[0] = *std::min_element(c.x.begin(), c.x.end());
  box[1] = *std::min_element(c.y.begin(), c.y.end());
  box[2] = *std::max_element(c.x.begin(), c.x.end());
  box[3] = *std::max_element(c.y.begin(), c.y.end());
  std::string g;
  append16(g, uint16_t(c.ends.size()));
  for (int k = 0; k < 4; ++k) append16(g, uint16_t(box[k]));
  for (uint16_t end : c.ends) append16(g, end);
  append16(g, 0);   // no instructions
  // Only the on-curve bit is set. With the other flag bits clear, a reader expects each coordinate
  // as a signed 16-bit difference from the one before: x values 100, 250, 50 are written as 100,
  // 150, -200.
  for (uint8_t on : c.on) g.push_back(char(on));
  int16_t prev = 0;
  for (int16_t v : c.x) {
    append16(g, uint16_t(int16_t(v - prev)));
    prev = v;
  }
  prev = 0;
  for (int16_t v : c.y) {
    append16(g, uint16_t(int16_t(v - prev)));
    prev = v;
  }
  g.resize((g.size() + 3) & ~size_t(3), '\0');
  return g;
}

// A glyph's outline without its hinting instructions: renderers draw the
// subset unhinted, as they draw the outlines of fonts made from paths.
void appendUnhinted(std::string& out, const QByteArray& glyf, size_t at, size_t end) {
  // The record is copied whole and then cut inside out, while the parsing goes on reading glyf. A
  // record that does not parse stays as copied. The caller's span must already lie within glyf.
  const size_t start = out.size();
  out.append(glyf.constData() + at, end - at);
  if (end - at < 10) return;
  const int16_t contours = int16_t(be16(glyf, at));
  if (contours >= 0) {
    // The instruction length follows the 10 header bytes and one 16-bit end per contour. With 2
    // contours it sits at byte 14 and the instructions start at byte 16; they are removed and the
    // length becomes 0.
    const size_t lengthAt = at + 10 + size_t(contours) * 2;
    if (lengthAt + 2 > end) return;
    const size_t length = be16(glyf, lengthAt);
    if (lengthAt + 2 + length > end) return;
    out.erase(start + (lengthAt - at) + 2, length);
    put16(out, start + (lengthAt - at), 0);
    return;
  }
  // A composite: the instructions follow the last component.
  size_t p = at + 10;
  // Bit 0x20 says that another component follows; starting with it set lets the loop read the
  // first one.
  for (uint16_t flags = 0x20; (flags & 0x20) && p + 4 <= end;) {
    flags = be16(glyf, p);
    // Bit 0x100 announces instructions after the components. It has to go, because the cut below
    // removes them.
    put16(out, start + (p - at), uint16_t(flags & ~0x100));
    // A component takes 4 bytes for flags and glyph id, 4 or 2 for its arguments, and 2, 4, 8 or 0
    // for its scale. Flags 0x09 give 4 + 4 + 2 = 10 bytes.
    p += 4 + ((flags & 0x01) ? 4 : 2);
    p += (flags & 0x08) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
  }
  if (p <= end) out.resize(start + (p - at));
}

}  // namespace

int trueTypeGlyphCount(const FontTableSource& table) { return be16(table("maxp"), 4); }

std::string subsetTrueType(const FontTableSource& table, std::vector<uint8_t>& used) {
  const QByteArray head = table("head"), loca = table("loca"), glyf = table("glyf");
  const int count = trueTypeGlyphCount(table);
  std::vector<uint32_t> offsets;
  if (count <= 0 || head.size() < 54 || !glyphSpans(head, loca, glyf, count, offsets)) return {};
  // The caller's flags are brought to one per glyph. Glyph 0 is kept since TrueType shows it for
  // missing characters.
  used.resize(size_t(count), 0);
  used[0] = 1;
  // Components of composites, to any depth: a worklist of glyphs to scan.
  std::vector<uint16_t> work;
  // A glyph is flagged before it is pushed, so it enters the list at most once and composites that
  // name each other in a circle still come to an end.
  for (int g = 0; g < count; ++g)
    if (used[size_t(g)]) work.push_back(uint16_t(g));
  while (!work.empty()) {
    const uint16_t g = work.back();
    work.pop_back();
    size_t at = offsets[g];
    const size_t end = offsets[size_t(g) + 1];
    // Only composites have a negative contour count; simple, empty and cut-off glyphs name no
    // components.
    if (end - at < 10 || int16_t(be16(glyf, at)) >= 0) continue;
    at += 10;
    for (uint16_t flags = 0x20; (flags & 0x20) && at + 4 <= end;) {
      flags = be16(glyf, at);
      const uint16_t component = be16(glyf, at + 2);
      if (component < count && !used[component]) {
        used[component] = 1;
        work.push_back(component);
      }
      at += 4 + ((flags & 0x01) ? 4 : 2);
      at += (flags & 0x08) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
    }
  }

  std::string newGlyf, newLoca;
  newLoca.reserve(size_t(count + 1) * 4);
  for (int g = 0; g < count; ++g) {
    // Unused glyphs get an offset too. It equals the next glyph's, so they read as empty and the
    // ids after them do not move.
    append32(newLoca, uint32_t(newGlyf.size()));
    if (!used[size_t(g)]) continue;
    appendUnhinted(newGlyf, glyf, offsets[size_t(g)], offsets[size_t(g) + 1]);
    newGlyf.resize((newGlyf.size() + 3) & ~size_t(3), '\0');
  }
  append32(newLoca, uint32_t(newGlyf.size()));
  std::string newHead(head.constData(), size_t(head.size()));
  // The copied head carries the full font's adjustment, which would otherwise count in the new
  // checksums.
  put32(newHead, 8, 0);    // checkSumAdjustment, set below
  put16(newHead, 50, 1);   // long loca

  std::array<SfntTable, 6> tables = {{{"glyf", std::move(newGlyf)}, {"head", std::move(newHead)}, {"hhea", {}},
                                      {"hmtx", {}}, {"loca", std::move(newLoca)}, {"maxp", {}}}};
  // hhea, hmtx and maxp are copied unchanged, which works because the glyph count and ids stay the
  // same.
  for (SfntTable& t : tables) {
    if (t.data.empty() && std::strcmp(t.tag, "glyf") != 0) {
      QByteArray b = table(t.tag);
      t.data.assign(b.constData(), size_t(b.size()));
    }
  }
  if (tables[2].data.empty() || tables[3].data.empty() || tables[5].data.empty()) return {};
  return assembleSfnt(tables.data(), tables.size());
}

std::string trueTypeFromOutlines(const std::vector<GlyphOutline>& glyphs, uint32_t count, int ascent, int descent) {
  if (count == 0 || count > 0xFFFF) return {};
  std::string glyf, loca, hmtx;
  int16_t fontBox[4] = {0, 0, 0, 0};
  uint16_t maxPoints = 0, maxContours = 0, maxAdvance = 0;
  size_t next = 0;
  for (uint32_t id = 0; id < count; ++id) {
    append32(loca, uint32_t(glyf.size()));
    uint16_t advance = 0;
    int16_t box[4] = {0, 0, 0, 0};
    // next moves only on a match, so the ids must rise without repeats: after a second glyph 3,
    // nothing further in the list would be reached.
    if (next < glyphs.size() && glyphs[next].id == id) {
      const GlyphOutline& g = glyphs[next++];
      advance = uint16_t(std::clamp<long>(std::lround(g.advance), 0, 0xFFFF));
      std::string record = glyphRecord(g.path, box);
      if (!record.empty()) {
        maxContours = std::max<uint16_t>(maxContours, uint16_t((uint8_t(record[0]) << 8) | uint8_t(record[1])));
        for (int k = 0; k < 2; ++k) fontBox[k] = std::min(fontBox[k], box[k]);
        for (int k = 2; k < 4; ++k) fontBox[k] = std::max(fontBox[k], box[k]);
        const QPainterPath& p = g.path;
        // An upper bound, not a count: a cubic's 3 elements make 4 points and are allowed 9.
        maxPoints = uint16_t(std::min<int>(0xFFFF, std::max<int>(maxPoints, p.elementCount() * 3)));
        glyf += record;
      }
    }
    maxAdvance = std::max(maxAdvance, advance);
    // Every id gets an advance and a left bearing, the latter being the box's left edge, so hhea
    // can give count as its number of metrics.
    append16(hmtx, advance);
    append16(hmtx, uint16_t(box[0]));
  }
  append32(loca, uint32_t(glyf.size()));

  std::string head(54, '\0');
  put32(head, 0, 0x00010000);
  put32(head, 12, 0x5F0F3CF5);   // magic
  put16(head, 16, 0x000B);        // baseline at y 0, integer scaling
  put16(head, 18, 1000);          // units per em
  for (int k = 0; k < 4; ++k) put16(head, size_t(36 + 2 * k), uint16_t(fontBox[k]));
  put16(head, 46, 8);             // smallest readable size
  put16(head, 48, 2);
  put16(head, 50, 1);             // long loca
  std::string hhea(36, '\0');
  put32(hhea, 0, 0x00010000);
  put16(hhea, 4, uint16_t(int16_t(ascent)));
  put16(hhea, 6, uint16_t(int16_t(-descent)));
  put16(hhea, 10, maxAdvance);
  put16(hhea, 18, 1);             // caret slope rise
  put16(hhea, 34, uint16_t(count));
  std::string maxp(32, '\0');
  put32(maxp, 0, 0x00010000);
  put16(maxp, 4, uint16_t(count));
  put16(maxp, 6, maxPoints);
  put16(maxp, 8, maxContours);
  put16(maxp, 14, 1);             // zones
  std::array<SfntTable, 6> tables = {{{"glyf", std::move(glyf)}, {"head", std::move(head)}, {"hhea", std::move(hhea)},
                                      {"hmtx", std::move(hmtx)}, {"loca", std::move(loca)}, {"maxp", std::move(maxp)}}};
  return assembleSfnt(tables.data(), tables.size());
}

bool fontBox(const std::string& font, int box[4]) {
  // This wraps the string's bytes without copying them, so file must not outlive font.
  const QByteArray file = QByteArray::fromRawData(font.data(), qsizetype(font.size()));
  const uint16_t tables = be16(file, 4);
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = 12 + 16 * i;
    if (entry + 16 > font.size()) return false;
    if (std::memcmp(font.data() + entry, "head", 4) != 0) continue;
    const size_t at = be32(file, entry + 8), length = be32(file, entry + 12);
    if (length < 54 || at > font.size() || font.size() - at < length) return false;
    const int unitsPerEm = be16(file, at + 18);
    // TrueType allows no fewer than 16 units per em; the test also keeps 0 out of the division.
    if (unitsPerEm < 16) return false;
    for (size_t k = 0; k < 4; ++k)
      box[k] = int(std::lround(int16_t(be16(file, at + 36 + 2 * k)) * 1000.0 / unitsPerEm));
    return true;
  }
  return false;
}

}  // namespace kes::gdi
