#include "platform/gdi/pdf_writer.h"

#include <libdeflate.h>

#include <QGradient>
#include <QPainterPath>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/gdi/page_deflater.h"
#include "platform/gdi/truetype_subset.h"

namespace kes::gdi {

namespace {

// The deflate level of content streams and images: the fastest level
// makes the smallest difference in size for page text and rules (and is
// still smaller than zlib's fastest).
constexpr int kDeflateLevel = 1;
// Pages handed to the deflating thread at a time, at most, and the content
// that hands a batch over sooner.
constexpr size_t kBatchPages = 16;
constexpr size_t kBatchBytes = size_t(1) << 20;
constexpr size_t kDirectChars = 0x800;   // characters looked up in a flat table

const char kHex[] = "0123456789ABCDEF";

void appendHex4(std::string& s, uint32_t v) {
  char b[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
  s.append(b, 4);
}

void appendInt(std::string& s, int64_t v) {
  char b[24];
  const auto end = std::to_chars(b, b + sizeof b, v).ptr;
  s.append(b, size_t(end - b));
}

int64_t millis(double v) { return std::llround(v * 1000); }

// A number in thousandths as PDF writes it: no trailing zeros.
void appendMillis(std::string& s, int64_t m) {
  if (m < 0) {
    s.push_back('-');
    m = -m;
  }
  appendInt(s, m / 1000);
  int64_t frac = m % 1000;
  if (!frac) return;
  char f[4] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
  size_t digits = 4;
  while (f[digits - 1] == '0') --digits;
  s.append(f, digits);
}

// A number as PDF writes it: up to three decimals, no trailing zeros.
void appendNumber(std::string& s, double v) { appendMillis(s, millis(v)); }

std::string numberText(double v) {
  std::string s;
  appendNumber(s, v);
  return s;
}

// A colour's red, green and blue as three numbers and the operator.
void appendColour(std::string& s, QRgb c, const char* op) {
  for (int v : {qRed(c), qGreen(c), qBlue(c)}) {
    appendMillis(s, (int64_t(v) * 1000 + 127) / 255);
    s.push_back(' ');
  }
  s.append(op);
  s.push_back('\n');
}

// Whether any pixel of an image lets what is below show.
bool seeThrough(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < argb.height(); ++row) {
    const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
    for (int col = 0; col < argb.width(); ++col)
      if (qAlpha(line[col]) != 255) return true;
  }
  return false;
}

// The PostScript name of a face (name id 6), spaces and delimiters left out.
std::string postScriptName(const QRawFont& raw) {
  QByteArray name = raw.fontTable("name");
  auto be16 = [&](int at) {
    return at + 2 <= name.size() ? (uint8_t(name[at]) << 8) | uint8_t(name[at + 1]) : 0;
  };
  std::string found;
  int count = be16(2), strings = be16(4);
  for (int i = 0; i < count && found.empty(); ++i) {
    int rec = 6 + i * 12;
    int platform = be16(rec), nameId = be16(rec + 6), length = be16(rec + 8), offset = be16(rec + 10);
    int at = strings + offset;
    if (nameId != 6 || at + length > name.size()) continue;
    if (platform == 1) {
      found.assign(name.constData() + at, size_t(length));
    } else if (platform == 3 || platform == 0) {
      for (int k = 0; k + 1 < length; k += 2) found.push_back(char(name[at + k + 1]));
    }
  }
  if (found.empty()) {
    // A face without a name table (Type 1): family and style, the
    // foundry Qt adds in brackets left out.
    QString family = raw.familyName();
    if (int bracket = family.indexOf(u" ["); bracket > 0) family.truncate(bracket);
    found = (family + u'-' + raw.styleName()).toStdString();
  }
  std::string clean;
  for (char c : found)
    if (c > ' ' && c < 127 && !std::strchr("()<>[]{}/%#", c)) clean.push_back(c);
  if (!clean.empty() && clean.back() == '-') clean.pop_back();
  return clean.empty() ? std::string("Font") : clean;
}

// The function of a gradient's stops over 0..1, padded with the end
// colours: one interpolation, or several stitched.
std::string gradientFunction(const QGradientStops& given) {
  QGradientStops stops;
  for (const QGradientStop& s : given) {
    const double at = std::clamp(s.first, 0.0, 1.0);
    // A stop where the last one is replaces it as the colour from there.
    if (!stops.isEmpty() && at <= stops.back().first) stops.back().second = s.second;
    else stops.push_back({at, s.second});
  }
  if (stops.isEmpty()) return {};
  if (stops.front().first > 0) stops.prepend({0.0, stops.front().second});
  if (stops.back().first < 1 || stops.size() == 1) stops.push_back({1.0, stops.back().second});
  auto colour = [](std::string& s, const QColor& c) {
    s += '[';
    appendNumber(s, c.redF());
    s += ' ';
    appendNumber(s, c.greenF());
    s += ' ';
    appendNumber(s, c.blueF());
    s += ']';
  };
  auto piece = [&](const QColor& a, const QColor& b) {
    std::string f = "<< /FunctionType 2 /Domain [0 1] /C0 ";
    colour(f, a);
    f += " /C1 ";
    colour(f, b);
    return f + " /N 1 >>";
  };
  if (stops.size() == 2) return piece(stops[0].second, stops[1].second);
  std::string functions, bounds, encode;
  for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
    functions += piece(stops[i].second, stops[i + 1].second);
    encode += "0 1 ";
    if (i > 0) {
      appendNumber(bounds, stops[i].first);
      bounds += ' ';
    }
  }
  return "<< /FunctionType 3 /Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds + "] /Encode [" +
         encode + "] >>";
}

}  // namespace

struct PdfWriter::Face {
  QRawFont raw;
  uint32_t fontId = 0;
  // A TrueType face is embedded as a subset that keeps the face's glyph
  // ids; any other face as a font made from its outlines, whose glyph of
  // each code is the outline that code shows.
  bool trueType = false;
  // The next code to try for a character that cannot take its glyph's id
  // (in a TrueType face from the glyph count up: no glyph of the face has
  // such an id), and the next one below when those ran out.
  uint32_t nextFreeCode = 0;
  uint32_t lowFreeCode = 0;
  // Per character: its code + 1 (0: not looked up yet) and the advance in
  // thousandths of the em. In a TrueType face a code is the glyph's id,
  // unless an earlier character took that (a character without a glyph of
  // its own shows the missing glyph, as a character that shares one shows
  // that): then a code of its own, so that each code maps to one
  // character in the text layer.
  struct Glyph {
    uint32_t code = 0;
    float advance = 0;
    // The code's two bytes as a string holds them, escaped.
    uint8_t length = 0;
    char bytes[4] = {};
  };
  std::vector<Glyph> direct;
  std::unordered_map<char32_t, Glyph> others;
  // Glyphs used, for the embedded font: their advances.
  std::unordered_map<uint32_t, float> usedGlyphs;
  // Codes written: the glyph each shows and the character it stands for.
  struct Code {
    uint32_t glyph;
    char32_t character;
    float advance;
  };
  std::unordered_map<uint32_t, Code> codes;

  // The highest code a face writes: a made font holds a glyph for each.
  static constexpr uint32_t kLastCode = 0xFFFE;

  // A code no character took yet: from nextFreeCode up, then from
  // lowFreeCode up; the missing glyph's code when every code is taken.
  uint32_t freeCode() {
    while (nextFreeCode <= kLastCode && codes.count(nextFreeCode)) ++nextFreeCode;
    if (nextFreeCode <= kLastCode) return nextFreeCode++;
    while (lowFreeCode <= kLastCode && codes.count(lowFreeCode)) ++lowFreeCode;
    return lowFreeCode <= kLastCode ? lowFreeCode++ : 0;
  }

  const Glyph& glyph(char32_t c) {
    Glyph& g = c < kDirectChars ? direct[c] : others[c];
    if (g.code) return g;
    QChar units[2];
    int n = 0;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      units[n++] = QChar(QChar::highSurrogate(c));
      units[n++] = QChar(QChar::lowSurrogate(c));
    } else {
      units[n++] = QChar(char16_t(c));
    }
    quint32 id = 0;
    int found = 1;
    if (!raw.glyphIndexesForChars(units, n, &id, &found) || found != 1) id = 0;
    QPointF adv;
    raw.advancesForGlyphIndexes(&id, &adv, 1, QRawFont::UseDesignMetrics);
    g.advance = float(adv.x() * 1000.0 / raw.pixelSize());
    const uint32_t code = trueType && !codes.count(id) ? id : freeCode();
    g.code = code + 1;
    for (char b : {char(code >> 8), char(code)}) {
      if (b == '(' || b == ')' || b == '\\') {
        g.bytes[g.length++] = '\\';
      } else if (b == '\r') {
        // A bare carriage return in a string reads as a line feed.
        g.bytes[g.length++] = '\\';
        b = 'r';
      }
      g.bytes[g.length++] = b;
    }
    usedGlyphs.emplace(id, g.advance);
    codes.emplace(code, Code{id, c, g.advance});
    return g;
  }
};

namespace {

// The box a made font shows for a character its face has no glyph for,
// where the face's own missing glyph is empty: a frame within the advance,
// up to the capitals' height, in thousandths of the em with y downwards.
QPainterPath missingGlyphBox(double advance, double capHeight) {
  QPainterPath box;
  const double left = advance * 0.1, right = advance * 0.9, top = -(capHeight > 0 ? capHeight : 700.0);
  const double stroke = std::max(20.0, advance * 0.08);
  if (right - left <= 2 * stroke) return box;
  box.moveTo(left, 0);
  box.lineTo(right, 0);
  box.lineTo(right, top);
  box.lineTo(left, top);
  box.closeSubpath();
  // The inside the other way round: a hole.
  box.moveTo(left + stroke, -stroke);
  box.lineTo(left + stroke, top + stroke);
  box.lineTo(right - stroke, top + stroke);
  box.lineTo(right - stroke, -stroke);
  box.closeSubpath();
  return box;
}

// The characters of UTF-16 text one at a time: a pair of surrogates is
// one character.
template <typename Each>
void eachCharacter(const char16_t* text, size_t length, Each each) {
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (QChar::isHighSurrogate(c) && i + 1 < length && QChar::isLowSurrogate(text[i + 1]))
      c = QChar::surrogateToUcs4(char16_t(c), text[++i]);
    each(c);
  }
}

// A character as the text layer's CMap names it: UTF-16, big-endian.
void appendUtf16Hex(std::string& s, char32_t c) {
  if (c >= 0x10000 && c <= 0x10FFFF) {
    appendHex4(s, QChar::highSurrogate(c));
    appendHex4(s, QChar::lowSurrogate(c));
  } else {
    appendHex4(s, uint32_t(c));
  }
}

}  // namespace

PdfWriter::PdfWriter() = default;

PdfWriter::~PdfWriter() { close(); }

void PdfWriter::fail() {
  if (!failed_) error_ = errno;
  failed_ = true;
}

void PdfWriter::write(const char* data, size_t length) {
  if (!file_ || failed_) return;
  if (std::fwrite(data, 1, length, file_) != length) fail();
  offset_ += length;
}

uint32_t PdfWriter::reserveObject() {
  objectOffsets_.push_back(0);
  return uint32_t(objectOffsets_.size());
}

void PdfWriter::startObject(uint32_t id) {
  objectOffsets_[id - 1] = offset_;
  std::string& s = pageText_;
  s.clear();
  appendInt(s, id);
  s.append(" 0 obj\n");
  write(s);
}

bool PdfWriter::open(const std::string& path, double widthPt, double heightPt, int dpiX, int dpiY,
                     const std::string& title) {
  close();
  error_ = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error_ = errno;
    return false;
  }
  // Left uninitialised: a small report touches only the pages it writes.
  constexpr size_t kFileBuffer = size_t(1) << 18;
  if (!fileBuffer_) fileBuffer_.reset(new char[kFileBuffer]);
  std::setvbuf(file_, fileBuffer_.get(), _IOFBF, kFileBuffer);
  failed_ = false;
  offset_ = 0;
  width_ = widthPt;
  height_ = heightPt;
  scaleX_ = 72.0 / (dpiX > 0 ? dpiX : 72);
  scaleY_ = 72.0 / (dpiY > 0 ? dpiY : 72);
  objectOffsets_.clear();
  pageObjects_.clear();
  faces_.clear();
  faceIndex_.clear();
  images_.clear();
  alphaStates_.clear();
  patterns_.clear();
  pageOpen_ = false;
  title_ = title;
  content_.reserve(1 << 16);
  write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  pagesId_ = reserveObject();
  resourcesId_ = reserveObject();
  infoId_ = reserveObject();
  return !failed_;
}

void PdfWriter::close() {
  // Pages not yet written are dropped with the file.
  pageDeflater_.reset();
  pendingObjects_.clear();
  batchObjects_.clear();
  pageEnds_.clear();
  content_.clear();
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (zip_) libdeflate_free_compressor(zip_);
  zip_ = nullptr;
}

void PdfWriter::beginPage() {
  if (pageOpen_) return;
  pageOpen_ = true;
  state_ = State{};
  saved_.clear();
  inText_ = false;
  plainLine_ = false;
  clip_ = 0;
  // Device units from the top-left corner, as on the printer.
  num(scaleX_);
  content_.append("0 0 ");
  num(-scaleY_);
  content_.append("0 ");
  num(height_);
  op("cm");
}

void PdfWriter::writeStream(uint32_t id, const std::string& dict, const char* data, size_t length, bool deflate) {
  if (deflate) {
    // One compressor for the document: the stream is whole in memory, so
    // it is deflated in one call, with the zlib wrapper FlateDecode reads.
    if (!zip_ && !(zip_ = libdeflate_alloc_compressor(kDeflateLevel))) {
      failed_ = true;
      return;
    }
    const size_t bound = libdeflate_zlib_compress_bound(zip_, length);
    if (deflatedSize_ < bound) {
      // Grown without being filled: only what the compressor writes is touched.
      deflated_.reset(new char[bound]);
      deflatedSize_ = bound;
    }
    length = libdeflate_zlib_compress(zip_, data, length, deflated_.get(), deflatedSize_);
    if (length == 0) {
      failed_ = true;
      return;
    }
    data = deflated_.get();
  }
  writeStreamObject(id, dict, data, length, deflate);
}

void PdfWriter::writeStreamObject(uint32_t id, const std::string& dict, const char* data, size_t length,
                                  bool deflated) {
  startObject(id);
  std::string& s = pageText_;
  s.assign("<<");
  s.append(dict);
  if (deflated) s.append(" /Filter /FlateDecode");
  s.append(" /Length ");
  appendInt(s, int64_t(length));
  s.append(" >>\nstream\n");
  write(s);
  write(data, length);
  write("\nendstream\nendobj\n", 18);
}

void PdfWriter::writePageObject(uint32_t page, uint32_t contents) {
  startObject(page);
  std::string& p = pageText_;
  p.assign("<< /Type /Page /Parent ");
  appendInt(p, pagesId_);
  p.append(" 0 R /MediaBox [0 0 ");
  appendNumber(p, width_);
  p.push_back(' ');
  appendNumber(p, height_);
  p.append("] /Resources ");
  appendInt(p, resourcesId_);
  p.append(" 0 R /Contents ");
  appendInt(p, contents);
  p.append(" 0 R >>\nendobj\n");
  write(p);
}

void PdfWriter::writeBatch() {
  size_t begin = 0;
  for (size_t i = 0; i < batchObjects_.size(); ++i) {
    writeStream(batchObjects_[i].first, "", content_.data() + begin, pageEnds_[i] - begin, true);
    writePageObject(batchObjects_[i].second, batchObjects_[i].first);
    begin = pageEnds_[i];
  }
  batchObjects_.clear();
  pageEnds_.clear();
  content_.clear();
}

void PdfWriter::handOverBatch() {
  writePendingPages();
  if (!pageDeflater_) pageDeflater_ = std::make_unique<PageDeflater>(kDeflateLevel);
  if (!pageDeflater_->submit(content_, pageEnds_)) {
    writeBatch();
    return;
  }
  pendingObjects_.swap(batchObjects_);
  batchObjects_.clear();
}

void PdfWriter::writePendingPages() {
  if (!pageDeflater_ || !pageDeflater_->pending()) return;
  const size_t deflated = pageDeflater_->collect();
  for (size_t i = 0; i < pendingObjects_.size(); ++i) {
    if (i >= deflated) {
      failed_ = true;
      break;
    }
    size_t length = 0;
    const char* data = pageDeflater_->page(i, length);
    writeStreamObject(pendingObjects_[i].first, "", data, length, true);
    writePageObject(pendingObjects_[i].second, pendingObjects_[i].first);
  }
  pendingObjects_.clear();
}

bool PdfWriter::endPage() {
  if (!file_) return false;
  beginPage();
  endText();
  unclipped();
  const uint32_t contents = reserveObject(), page = reserveObject();
  pageObjects_.push_back(page);
  pageOpen_ = false;
  pageEnds_.push_back(content_.size());
  batchObjects_.emplace_back(contents, page);
  if (pageObjects_.size() == 1)
    writeBatch();
  else if (pageEnds_.size() >= kBatchPages || content_.size() >= kBatchBytes)
    handOverBatch();
  return !failed_;
}

void PdfWriter::num(double v) {
  appendNumber(content_, v);
  content_.push_back(' ');
}

void PdfWriter::op(const char* s) {
  content_.append(s);
  content_.push_back('\n');
}

void PdfWriter::setFill(QRgb c) {
  const QRgb rgb = c & 0xFFFFFF;
  if (state_.fillPattern || rgb != state_.fill) {
    appendColour(content_, rgb, "rg");
    state_.fill = rgb;
    state_.fillPattern = 0;
  }
  setAlpha(qAlpha(c), state_.strokeAlpha);
}

void PdfWriter::setStroke(QRgb c) {
  const QRgb rgb = c & 0xFFFFFF;
  if (rgb != state_.stroke) {
    appendColour(content_, rgb, "RG");
    state_.stroke = rgb;
  }
  setAlpha(state_.fillAlpha, qAlpha(c));
}

void PdfWriter::setAlpha(int fill, int stroke) {
  if (fill == state_.fillAlpha && stroke == state_.strokeAlpha) return;
  uint32_t& id = alphaStates_[fill * 256 + stroke];
  if (!id) id = reserveObject();
  content_.append("/G");
  appendInt(content_, id);
  op(" gs");
  state_.fillAlpha = fill;
  state_.strokeAlpha = stroke;
}

void PdfWriter::setFillPattern(uint32_t pattern) {
  if (state_.fillPattern == pattern) return;
  content_.append("/Pattern cs /P");
  appendInt(content_, pattern);
  op(" scn");
  state_.fillPattern = pattern;
}

void PdfWriter::setLine(double width, int cap, int join, double miter, const std::string& dash) {
  const size_t before = content_.size();
  auto value = [&](int64_t v, int64_t& now, const char* name) {
    if (v == now) return;
    appendMillis(content_, v);
    content_.append(name);
    now = v;
  };
  value(millis(width), state_.width, " w ");
  int64_t c = state_.cap, j = state_.join;
  value(int64_t(cap) * 1000, c, " J ");
  value(int64_t(join) * 1000, j, " j ");
  state_.cap = int(c);
  state_.join = int(j);
  value(millis(std::max(1.0, miter)), state_.miter, " M ");
  if (dash != state_.dash) {
    content_.append(dash);
    content_.append(" d ");
    state_.dash = dash;
  }
  if (content_.size() != before) content_.back() = '\n';
}

void PdfWriter::setFont(int faceIndex, double size, double stretch) {
  const int64_t s = millis(size), h = millis(stretch * 100);
  if (faceIndex != state_.font || s != state_.size) {
    content_.append("/F");
    appendInt(content_, faceIndex);
    content_.push_back(' ');
    appendMillis(content_, s);
    op(" Tf");
    state_.font = faceIndex;
    state_.size = s;
  }
  if (h != state_.stretch) {
    appendMillis(content_, h);
    op(" Tz");
    state_.stretch = h;
  }
}

void PdfWriter::beginText() {
  if (inText_) return;
  op("BT");
  inText_ = true;
  plainLine_ = false;
}

void PdfWriter::endText() {
  if (!inText_) return;
  op("ET");
  inText_ = false;
  plainLine_ = false;
}

void PdfWriter::save() {
  op("q");
  saved_.push_back(state_);
}

void PdfWriter::restore() {
  op("Q");
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

void PdfWriter::unclipped() {
  if (!clip_) return;
  endText();
  restore();
  clip_ = 0;
}

int PdfWriter::face(const QFont& font) {
  QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return -1;
  std::string key = (raw.familyName() + u'|' + raw.styleName()).toStdString() + '|' +
                    std::to_string(int(raw.weight())) + '|' + std::to_string(int(raw.style()));
  auto found = faceIndex_.find(key);
  if (found != faceIndex_.end()) return found->second;
  auto f = std::make_unique<Face>();
  // Measured at a thousand units to the em, unhinted.
  raw.setPixelSize(1000);
  f->raw = raw;
  f->trueType = !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty();
  f->direct.resize(kDirectChars);
  // Codes of their own start above the face's glyph ids; a made font's
  // at 1, its code 0 being the missing glyph.
  f->nextFreeCode =
      f->trueType ? uint32_t(std::max(trueTypeGlyphCount([&raw](const char* tag) { return raw.fontTable(tag); }), 1)) : 1;
  f->fontId = reserveObject();
  faces_.push_back(std::move(f));
  int index = int(faces_.size()) - 1;
  faceIndex_.emplace(std::move(key), index);
  return index;
}

double PdfWriter::advance(int faceIndex, double pixelSize, const char16_t* text, size_t length) {
  if (faceIndex < 0 || size_t(faceIndex) >= faces_.size()) return 0;
  Face& f = *faces_[size_t(faceIndex)];
  double sum = 0;
  eachCharacter(text, length, [&](char32_t c) { sum += f.glyph(c).advance; });
  return sum * pixelSize / 1000.0;
}

// The glyph ids as a string of two bytes each.
void PdfWriter::glyphs(Face& f, const char16_t* text, size_t length) {
  const size_t at = content_.size();
  content_.resize(at + 1 + 4 * length);
  char* out = content_.data() + at;
  *out++ = '(';
  eachCharacter(text, length, [&](char32_t c) {
    const Face::Glyph& g = f.glyph(c);
    std::memcpy(out, g.bytes, sizeof g.bytes);
    out += g.length;
  });
  content_.resize(size_t(out - content_.data()));
  op(")Tj");
}

void PdfWriter::text(int faceIndex, double pixelSize, double x, double y, const char16_t* text, size_t length,
                     QRgb colour) {
  if (faceIndex < 0 || size_t(faceIndex) >= faces_.size() || length == 0) return;
  beginPage();
  unclipped();
  setFill(colour | 0xFF000000u);
  beginText();
  setFont(faceIndex, pixelSize, 1);
  // The text matrix flips device units upright; a run after another moves
  // from the start of that one.
  const int64_t mx = millis(x), my = millis(y);
  if (plainLine_) {
    if (mx != lineX_ || my != lineY_) {
      appendMillis(content_, mx - lineX_);
      content_.push_back(' ');
      appendMillis(content_, lineY_ - my);
      op(" Td");
    }
  } else {
    content_.append("1 0 0 -1 ");
    appendMillis(content_, mx);
    content_.push_back(' ');
    appendMillis(content_, my);
    op(" Tm");
  }
  lineX_ = mx;
  lineY_ = my;
  plainLine_ = true;
  glyphs(*faces_[size_t(faceIndex)], text, length);
}

void PdfWriter::text(int faceIndex, double pixelSize, const QTransform& m, const char16_t* text, size_t length,
                     QRgb colour, double stretch) {
  if (faceIndex < 0 || size_t(faceIndex) >= faces_.size() || length == 0) return;
  beginPage();
  setFill(colour);
  beginText();
  setFont(faceIndex, pixelSize, stretch);
  for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx()}) num(v);
  appendNumber(content_, m.dy());
  op(" Tm");
  plainLine_ = false;
  glyphs(*faces_[size_t(faceIndex)], text, length);
}

void PdfWriter::fillRect(double x, double y, double w, double h, QRgb colour) {
  if (w <= 0 || h <= 0) return;
  beginPage();
  unclipped();
  endText();
  setFill(colour | 0xFF000000u);
  num(x);
  num(y);
  num(w);
  num(h);
  op("re f");
}

void PdfWriter::line(double x1, double y1, double x2, double y2, QRgb colour, int dash) {
  // A cosmetic pen's dashes, in dots.
  static const char* kDashes[] = {"[] 0", "[4 2] 0", "[1 2] 0", "[4 2 1 2] 0", "[4 2 1 2 1 2] 0"};
  beginPage();
  unclipped();
  endText();
  setStroke(colour | 0xFF000000u);
  setLine(0, 2, 2, 10, kDashes[dash >= 0 && dash < 5 ? dash : 0]);
  num(x1);
  num(y1);
  content_.append("m ");
  num(x2);
  num(y2);
  op("l S");
}

void PdfWriter::pathOps(const QPainterPath& path) {
  const int n = path.elementCount();
  QPointF start, last;
  int segments = 0;
  // A subpath that ends where it began is closed, as Qt strokes it.
  auto endSubpath = [&] {
    if (segments > 1 && last == start) op("h");
    segments = 0;
  };
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.isMoveTo()) {
      endSubpath();
      start = last = e;
      num(e.x);
      num(e.y);
      op("m");
    } else if (e.isCurveTo() && i + 2 < n) {
      for (int k = 0; k < 3; ++k) {
        num(path.elementAt(i + k).x);
        num(path.elementAt(i + k).y);
      }
      op("c");
      last = path.elementAt(i + 2);
      i += 2;
      ++segments;
    } else {
      num(e.x);
      num(e.y);
      op("l");
      last = e;
      ++segments;
    }
  }
  endSubpath();
}

void PdfWriter::clip(uint64_t id, const std::vector<QPainterPath>& paths) {
  beginPage();
  if (id == clip_) return;
  // A painter sets the same clip again for each item it draws.
  if (id && clip_ && paths == clipPaths_) {
    clip_ = id;
    return;
  }
  unclipped();
  if (!id) return;
  endText();
  save();
  for (const QPainterPath& p : paths) {
    pathOps(p);
    op(p.fillRule() == Qt::OddEvenFill ? "W* n" : "W n");
  }
  clip_ = id;
  clipPaths_ = paths;
}

void PdfWriter::fillPath(const QPainterPath& path, const Fill& fill) {
  if (path.isEmpty()) return;
  beginPage();
  endText();
  if (fill.pattern) {
    setFillPattern(fill.pattern);
    setAlpha(fill.alpha, state_.strokeAlpha);
  } else {
    setFill((fill.colour & 0xFFFFFF) | (uint32_t(qAlpha(fill.colour) * fill.alpha / 255) << 24));
  }
  pathOps(path);
  op(path.fillRule() == Qt::OddEvenFill ? "f*" : "f");
}

void PdfWriter::strokePath(const QPainterPath& path, const Stroke& s) {
  if (path.isEmpty()) return;
  beginPage();
  endText();
  setStroke(s.colour);
  std::string dash = "[";
  for (double d : s.dashes) {
    appendNumber(dash, d);
    dash += ' ';
  }
  if (dash.size() > 1) dash.pop_back();
  dash += "] ";
  appendNumber(dash, s.dashes.empty() ? 0 : s.dashOffset);
  setLine(s.width, s.cap, s.join, s.miterLimit, dash);
  pathOps(path);
  op("S");
}

std::string PdfWriter::matrixText(const QTransform& toDevice) const {
  // Pattern space maps to the page's default space, not to the content's.
  const QTransform m = toDevice * QTransform(scaleX_, 0, 0, -scaleY_, 0, height_);
  std::string s;
  for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()}) {
    if (!s.empty()) s += ' ';
    // Pattern cells are small: more decimals than content coordinates.
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", std::abs(v) < 1e-9 ? 0.0 : v);
    s += b;
  }
  return s;
}

void PdfWriter::writePattern(uint32_t id, const std::string& dict, const std::string& content) {
  if (content.empty()) {
    startObject(id);
    write("<<" + dict + " >>\nendobj\n");
  } else {
    writeStream(id, dict, content.data(), content.size(), true);
  }
}

// A pattern of one tile of size units repeated, drawn by content with the
// resources given; the same pattern asked for again is the one written.
uint32_t PdfWriter::tilingPattern(QSize size, const std::string& resources, const QTransform& toDevice,
                                  const std::string& content) {
  const std::string w = std::to_string(size.width()), h = std::to_string(size.height());
  const std::string dict = " /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + w + " " + h +
                           "] /XStep " + w + " /YStep " + h + " /Resources << " + resources + " >> /Matrix [" +
                           matrixText(toDevice) + "]";
  uint32_t& id = patterns_[dict + content];
  if (!id) {
    id = reserveObject();
    writePattern(id, dict, content);
  }
  return id;
}

uint32_t PdfWriter::cellPattern(const QImage& mask, QRgb colour, const QTransform& cellToDevice) {
  if (mask.isNull() || !file_) return 0;
  std::string content;
  appendColour(content, colour, "rg");
  // The cells as a stencil: set bits paint.
  const int w = mask.width(), h = mask.height();
  content += std::to_string(w) + " 0 0 -" + std::to_string(h) + " 0 " + std::to_string(h) + " cm\nBI /W " +
             std::to_string(w) + " /H " + std::to_string(h) + " /IM true /BPC 1 /D [1 0] ID\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 8) {
      int bits = 0;
      for (int k = 0; k < 8; ++k) bits = (bits << 1) | (x + k < w && qAlpha(mask.pixel(x + k, y)) ? 1 : 0);
      content.push_back(char(bits));
    }
  content += "\nEI\n";
  return tilingPattern(mask.size(), "", cellToDevice, content);
}

uint32_t PdfWriter::imagePattern(const QImage& tile, const QTransform& pixelToDevice) {
  if (tile.isNull() || !file_) return 0;
  const uint32_t image = imageObject(tile, tile.rect());
  const std::string w = std::to_string(tile.width()), h = std::to_string(tile.height());
  const std::string name = "/Im" + std::to_string(image);
  return tilingPattern(tile.size(), "/XObject << " + name + " " + std::to_string(image) + " 0 R >>", pixelToDevice,
                       "q " + w + " 0 0 -" + h + " 0 " + h + " cm " + name + " Do Q\n");
}

uint32_t PdfWriter::gradientPattern(const QGradient& g, const QTransform& toDevice) {
  if (!file_) return 0;
  std::string coords;
  auto point = [&](QPointF p) {
    appendNumber(coords, p.x());
    coords += ' ';
    appendNumber(coords, p.y());
    coords += ' ';
  };
  int type = 0;
  if (g.type() == QGradient::LinearGradient) {
    const auto& l = static_cast<const QLinearGradient&>(g);
    point(l.start());
    point(l.finalStop());
    type = 2;
  } else if (g.type() == QGradient::RadialGradient) {
    const auto& r = static_cast<const QRadialGradient&>(g);
    point(r.focalPoint());
    appendNumber(coords, r.focalRadius());
    coords += ' ';
    point(r.center());
    appendNumber(coords, r.radius());
    type = 3;
  } else {
    return 0;
  }
  const std::string function = gradientFunction(g.stops());
  if (function.empty()) return 0;
  const std::string dict = " /PatternType 2 /Shading << /ShadingType " + std::to_string(type) +
                           " /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + function +
                           " /Extend [true true] >> /Matrix [" + matrixText(toDevice) + "]";
  uint32_t& id = patterns_[dict];
  if (!id) {
    id = reserveObject();
    writePattern(id, dict, {});
  }
  return id;
}

uint32_t PdfWriter::writeImage(const QImage& image) {
  const bool alpha = seeThrough(image);
  QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width(), h = rgb.height();
  std::string pixels;
  pixels.reserve(size_t(w) * size_t(h) * 3);
  for (int row = 0; row < h; ++row)
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(row)), size_t(w) * 3);
  uint32_t mask = 0;
  const std::string size = " /Width " + std::to_string(w) + " /Height " + std::to_string(h);
  if (alpha) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::string a;
    a.reserve(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
      const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
      for (int col = 0; col < w; ++col) a.push_back(char(qAlpha(line[col])));
    }
    mask = reserveObject();
    writeStream(mask, " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                a.data(), a.size(), true);
  }
  const uint32_t id = reserveObject();
  writeStream(id,
              " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
                  (mask ? " /SMask " + std::to_string(mask) + " 0 R" : std::string()),
              pixels.data(), pixels.size(), true);
  return id;
}

uint32_t PdfWriter::imageObject(const QImage& image, const QRect& part) {
  ImageKey key{image.cacheKey(), part.x(), part.y(), part.width(), part.height()};
  auto found = images_.find(key);
  if (found != images_.end()) return found->second;
  const uint32_t id = writeImage(part == image.rect() ? image : image.copy(part));
  images_.emplace(key, id);
  return id;
}

void PdfWriter::image(const QImage& image, const QRectF& target, const QRect* source) {
  if (image.isNull() || target.isEmpty() || !file_) return;
  QRect part = source ? source->intersected(image.rect()) : image.rect();
  if (part.isEmpty()) return;
  const uint32_t id = imageObject(image, part);
  beginPage();
  unclipped();
  endText();
  setAlpha(255, state_.strokeAlpha);
  content_.append("q ");
  num(target.width());
  content_.append("0 0 ");
  num(-target.height());
  num(target.left());
  num(target.top() + target.height());
  content_.append("cm /Im");
  appendInt(content_, id);
  op(" Do Q");
}

void PdfWriter::image(const QImage& image, const QTransform& m, int alpha) {
  if (image.isNull() || !file_) return;
  const uint32_t id = imageObject(image, image.rect());
  beginPage();
  endText();
  setAlpha(alpha, state_.strokeAlpha);
  // The unit square's top row is the image's first: y flips.
  const QTransform unit = QTransform(1, 0, 0, -1, 0, 1) * m;
  content_.append("q ");
  for (double v : {unit.m11(), unit.m12(), unit.m21(), unit.m22(), unit.dx(), unit.dy()}) num(v);
  content_.append("cm /Im");
  appendInt(content_, id);
  op(" Do Q");
}

void PdfWriter::writeFace(Face& f) {
  QRawFont& raw = f.raw;
  auto tables = [&](const char* tag) { return raw.fontTable(tag); };
  std::string program;
  if (f.trueType) {
    std::vector<uint8_t> usedFlags;
    for (const auto& u : f.usedGlyphs) {
      if (u.first >= usedFlags.size()) usedFlags.resize(u.first + 1, 0);
      usedFlags[u.first] = 1;
    }
    if (usedFlags.empty()) usedFlags.push_back(0);
    program = subsetTrueType(tables, usedFlags);
  } else {
    // Glyph k of the made font is the outline code k shows; a character
    // the face has no glyph for shows the face's missing glyph, or a box
    // where that is empty.
    std::vector<GlyphOutline> outlines;
    uint32_t count = 1;
    for (const auto& [code, c] : f.codes) count = std::max(count, code + 1);
    outlines.reserve(f.codes.size());
    for (const auto& [code, c] : f.codes) {
      QPainterPath path = raw.pathForGlyph(c.glyph);
      if (c.glyph == 0 && path.isEmpty()) path = missingGlyphBox(c.advance, raw.capHeight());
      outlines.push_back({code, path, double(c.advance)});
    }
    std::sort(outlines.begin(), outlines.end(),
              [](const GlyphOutline& a, const GlyphOutline& b) { return a.id < b.id; });
    program = trueTypeFromOutlines(outlines, count, int(std::lround(raw.ascent())), int(std::lround(raw.descent())));
  }
  int box[4] = {0, 0, 0, 0};
  if (program.empty() || !fontBox(program, box)) {
    failed_ = true;
    return;
  }
  // A subset tag from the face's number, six capitals.
  std::string tag;
  for (uint32_t n = uint32_t(f.fontId) * 2654435761u, i = 0; i < 6; ++i, n /= 26) tag.push_back(char('A' + n % 26));
  const std::string name = tag + "+" + postScriptName(raw);
  // The codes in order; each a glyph of its own unless a code stands
  // apart from its glyph, and then the map from codes to glyphs says it.
  std::vector<uint32_t> codes;
  bool apart = false;
  for (const auto& [code, c] : f.codes) {
    codes.push_back(code);
    apart = apart || (f.trueType && c.glyph != code);
  }
  std::sort(codes.begin(), codes.end());
  const uint32_t cid = reserveObject(), descriptor = reserveObject(), file = reserveObject(),
                 toUnicode = reserveObject(), cidToGid = apart ? reserveObject() : 0;
  writeStream(file, " /Length1 " + std::to_string(program.size()), program.data(), program.size(), true);

  const double em = 1000.0;
  QByteArray head = raw.fontTable("head"), os2 = raw.fontTable("OS/2"), post = raw.fontTable("post");
  auto s16 = [](const QByteArray& b, int at) {
    return at + 2 <= b.size() ? int16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])) : int16_t(0);
  };
  const double upem = std::max<int>(16, uint16_t(s16(head, 18)));
  auto scaled = [&](int v) { return std::to_string(std::lround(v * em / upem)); };
  int flags = 32;   // non-symbolic
  if (raw.style() != QFont::StyleNormal) flags |= 64;
  const double italicAngle = s16(post, 4) + (uint16_t(s16(post, 6)) / 65536.0);
  const int capHeight = os2.size() >= 90 ? s16(os2, 88) : int(raw.ascent() * upem / raw.pixelSize());
  // The box is the embedded font's: a subset keeps the face's head table,
  // a font made from outlines has the box of the glyphs it holds.
  startObject(descriptor);
  write("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
        std::to_string(box[0]) + " " + std::to_string(box[1]) + " " + std::to_string(box[2]) + " " +
        std::to_string(box[3]) + "] /ItalicAngle " + numberText(italicAngle) + " /Ascent " +
        std::to_string(std::lround(raw.ascent() * em / raw.pixelSize())) + " /Descent " +
        std::to_string(-std::lround(raw.descent() * em / raw.pixelSize())) + " /CapHeight " + scaled(capHeight) +
        " /StemV " + std::string(raw.weight() >= QFont::Bold ? "120" : "80") + " /FontFile2 " +
        std::to_string(file) + " 0 R >>\nendobj\n");

  std::string widths = "[";
  for (uint32_t code : codes) widths += std::to_string(code) + " [" + numberText(f.codes[code].advance) + "] ";
  widths += "]";
  if (apart) {
    // Two bytes a code, big-endian: the glyph it shows.
    std::string map(2 * (size_t(codes.back()) + 1), '\0');
    for (uint32_t code : codes) {
      map[2 * code] = char(f.codes[code].glyph >> 8);
      map[2 * code + 1] = char(f.codes[code].glyph);
    }
    writeStream(cidToGid, "", map.data(), map.size(), true);
  }
  startObject(cid);
  write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        std::to_string(descriptor) + " 0 R /CIDToGIDMap " +
        (apart ? std::to_string(cidToGid) + " 0 R" : std::string("/Identity")) + " /DW 0 /W " + widths +
        " >>\nendobj\n");

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (size_t at = 0; at < codes.size(); at += 100) {
    const size_t n = std::min<size_t>(100, codes.size() - at);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t i = at; i < at + n; ++i) {
      cmap += '<';
      appendHex4(cmap, codes[i]);
      cmap += "> <";
      appendUtf16Hex(cmap, f.codes[codes[i]].character);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  writeStream(toUnicode, "", cmap.data(), cmap.size(), true);

  startObject(f.fontId);
  write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
        std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>\nendobj\n");
}

bool PdfWriter::finish() {
  if (!file_) return false;
  if (pageOpen_ || pageObjects_.empty()) endPage();
  writePendingPages();
  writeBatch();
  std::string resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
  for (size_t i = 0; i < faces_.size(); ++i) {
    Face& f = *faces_[i];
    writeFace(f);
    resources += " /F" + std::to_string(i) + " " + std::to_string(f.fontId) + " 0 R";
  }
  resources += " >> /XObject <<";
  for (const auto& image : images_)
    resources += " /Im" + std::to_string(image.second) + " " + std::to_string(image.second) + " 0 R";
  resources += " >>";
  if (!alphaStates_.empty()) {
    resources += " /ExtGState <<";
    for (const auto& [alphas, id] : alphaStates_) {
      resources += " /G" + std::to_string(id) + " " + std::to_string(id) + " 0 R";
      startObject(id);
      write("<< /Type /ExtGState /ca " + numberText((alphas >> 8) / 255.0) + " /CA " +
            numberText((alphas & 255) / 255.0) + " >>\nendobj\n");
    }
    resources += " >>";
  }
  if (!patterns_.empty()) {
    resources += " /Pattern <<";
    for (const auto& pattern : patterns_)
      resources += " /P" + std::to_string(pattern.second) + " " + std::to_string(pattern.second) + " 0 R";
    resources += " >>";
  }
  resources += " >>\nendobj\n";
  startObject(resourcesId_);
  write(resources);

  startObject(pagesId_);
  write("<< /Type /Pages /Count " + std::to_string(pageObjects_.size()) + " /Kids [");
  std::string kids;
  for (size_t i = 0; i < pageObjects_.size(); ++i) {
    kids += std::to_string(pageObjects_[i]) + " 0 R ";
    if (kids.size() > 4000 || i + 1 == pageObjects_.size()) {
      write(kids);
      kids.clear();
    }
  }
  write("] >>\nendobj\n");
  std::string title;
  for (char c : title_) {
    if (c == '(' || c == ')' || c == '\\') title.push_back('\\');
    title.push_back(c);
  }
  startObject(infoId_);
  write("<< /Title (" + title + ") /Producer (Kestrin) >>\nendobj\n");
  const uint32_t catalog = reserveObject();
  startObject(catalog);
  write("<< /Type /Catalog /Pages " + std::to_string(pagesId_) + " 0 R >>\nendobj\n");

  const uint64_t xref = offset_;
  write("xref\n0 " + std::to_string(objectOffsets_.size() + 1) + "\n0000000000 65535 f \n");
  char entry[24];
  for (uint64_t at : objectOffsets_) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    write(entry, 20);
  }
  write("trailer\n<< /Size " + std::to_string(objectOffsets_.size() + 1) + " /Root " + std::to_string(catalog) +
        " 0 R /Info " + std::to_string(infoId_) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  if (std::fflush(file_) != 0) fail();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  return !failed_;
}

}  // namespace kes::gdi
