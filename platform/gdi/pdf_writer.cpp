#include "platform/gdi/pdf_writer.h"

#include <zlib.h>

#include <QPainterPath>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/gdi/truetype_subset.h"

namespace kes::gdi {

namespace {

// The deflate level of content streams and images: the fastest level
// makes the smallest difference in size for page text and rules.
constexpr int kDeflateLevel = 1;
constexpr size_t kDirectChars = 0x800;   // characters looked up in a flat table

const char kHex[] = "0123456789ABCDEF";

void appendHex4(std::string& s, uint32_t v) {
  char b[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
  s.append(b, 4);
}

// A number as PDF writes it: up to three decimals, no trailing zeros.
void appendNumber(std::string& s, double v) {
  int64_t m = std::llround(v * 1000);
  if (m < 0) {
    s.push_back('-');
    m = -m;
  }
  char b[32];
  int n = 0;
  int64_t whole = m / 1000, frac = m % 1000;
  do {
    b[n++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (n) s.push_back(b[--n]);
  if (frac) {
    s.push_back('.');
    int digits = 3;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    char f[3];
    for (int i = digits - 1; i >= 0; --i) {
      f[i] = char('0' + frac % 10);
      frac /= 10;
    }
    s.append(f, size_t(digits));
  }
}

std::string numberText(double v) {
  std::string s;
  appendNumber(s, v);
  return s;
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

}  // namespace

struct PdfWriter::Face {
  QRawFont raw;
  uint32_t fontId = 0;
  bool trueType = false;
  // Per character: glyph id + 1 (0: not looked up yet) and the advance in
  // thousandths of the em.
  struct Glyph {
    uint32_t id = 0;
    float advance = 0;
  };
  std::vector<Glyph> direct;
  std::unordered_map<uint32_t, Glyph> others;
  // Glyphs used: the first character each stands for, and its advance.
  std::unordered_map<uint32_t, std::pair<char16_t, float>> used;

  const Glyph& glyph(char16_t c) {
    Glyph& g = c < kDirectChars ? direct[c] : others[c];
    if (g.id) return g;
    QChar ch(c);
    quint32 id = 0;
    int n = 1;
    if (!raw.glyphIndexesForChars(&ch, 1, &id, &n) || n != 1) id = 0;
    QPointF adv;
    raw.advancesForGlyphIndexes(&id, &adv, 1, QRawFont::UseDesignMetrics);
    g.id = id + 1;
    g.advance = float(adv.x() * 1000.0 / raw.pixelSize());
    used.emplace(id, std::make_pair(c, g.advance));
    return g;
  }
};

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
  write(std::to_string(id) + " 0 obj\n");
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
  fileBuffer_.resize(1 << 18);
  std::setvbuf(file_, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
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
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void PdfWriter::beginPage() {
  if (pageOpen_) return;
  pageOpen_ = true;
  content_.clear();
  fillSet_ = false;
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
    z_stream z{};
    if (deflateInit(&z, kDeflateLevel) != Z_OK) {
      failed_ = true;
      return;
    }
    deflated_.resize(deflateBound(&z, uLong(length)));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(length);
    z.next_out = reinterpret_cast<Bytef*>(deflated_.data());
    z.avail_out = uInt(deflated_.size());
    int rc = ::deflate(&z, Z_FINISH);
    size_t out = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
      failed_ = true;
      return;
    }
    data = deflated_.data();
    length = out;
  }
  startObject(id);
  write("<<" + dict + (deflate ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(length) +
        " >>\nstream\n");
  write(data, length);
  write("\nendstream\nendobj\n");
}

bool PdfWriter::endPage() {
  if (!file_) return false;
  beginPage();
  const uint32_t contents = reserveObject(), page = reserveObject();
  writeStream(contents, "", content_.data(), content_.size(), true);
  startObject(page);
  std::string p = "<< /Type /Page /Parent " + std::to_string(pagesId_) + " 0 R /MediaBox [0 0 " +
                  numberText(width_) + " " + numberText(height_) + "] /Resources " + std::to_string(resourcesId_) +
                  " 0 R /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
  write(p);
  pageObjects_.push_back(page);
  pageOpen_ = false;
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
  c &= 0xFFFFFF;
  if (fillSet_ && fillColour_ == c) return;
  fillSet_ = true;
  fillColour_ = c;
  num(qRed(c) / 255.0);
  num(qGreen(c) / 255.0);
  num(qBlue(c) / 255.0);
  op("rg");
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
  for (size_t i = 0; i < length; ++i) sum += f.glyph(text[i]).advance;
  return sum * pixelSize / 1000.0;
}

void PdfWriter::text(int faceIndex, double pixelSize, double x, double y, const char16_t* text, size_t length,
                     QRgb colour) {
  if (faceIndex < 0 || size_t(faceIndex) >= faces_.size() || length == 0) return;
  beginPage();
  Face& f = *faces_[size_t(faceIndex)];
  setFill(colour);
  content_.append("BT /F");
  content_.append(std::to_string(faceIndex));
  content_.push_back(' ');
  num(pixelSize);
  content_.append("Tf 1 0 0 -1 ");
  num(x);
  num(y);
  content_.append("Tm <");
  for (size_t i = 0; i < length; ++i) appendHex4(content_, f.glyph(text[i]).id - 1);
  op("> Tj ET");
}

void PdfWriter::fillRect(double x, double y, double w, double h, QRgb colour) {
  if (w <= 0 || h <= 0) return;
  beginPage();
  setFill(colour);
  num(x);
  num(y);
  num(w);
  num(h);
  op("re f");
}

void PdfWriter::line(double x1, double y1, double x2, double y2, QRgb colour, int dash) {
  // A cosmetic pen's dashes, in dots.
  static const char* kDashes[] = {"[]", "[4 2]", "[1 2]", "[4 2 1 2]", "[4 2 1 2 1 2]"};
  beginPage();
  colour &= 0xFFFFFF;
  content_.append("q ");
  num(qRed(colour) / 255.0);
  num(qGreen(colour) / 255.0);
  num(qBlue(colour) / 255.0);
  content_.append("RG 0 w 2 J 2 j ");
  content_.append(kDashes[dash >= 0 && dash < 5 ? dash : 0]);
  content_.append(" 0 d ");
  num(x1);
  num(y1);
  content_.append("m ");
  num(x2);
  num(y2);
  op("l S Q");
}

uint32_t PdfWriter::writeImage(const QImage& image) {
  const bool alpha = image.hasAlphaChannel();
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

void PdfWriter::image(const QImage& image, const QRectF& target, const QRect* source) {
  if (image.isNull() || target.isEmpty() || !file_) return;
  QRect part = source ? source->intersected(image.rect()) : image.rect();
  if (part.isEmpty()) return;
  ImageKey key{image.cacheKey(), part.x(), part.y(), part.width(), part.height()};
  auto found = images_.find(key);
  uint32_t id;
  if (found != images_.end()) {
    id = found->second;
  } else {
    id = writeImage(part == image.rect() ? image : image.copy(part));
    images_.emplace(key, id);
  }
  beginPage();
  content_.append("q ");
  num(target.width());
  content_.append("0 0 ");
  num(-target.height());
  num(target.left());
  num(target.top() + target.height());
  content_.append("cm /Im");
  content_.append(std::to_string(id));
  op(" Do Q");
}

void PdfWriter::writeFace(Face& f) {
  QRawFont& raw = f.raw;
  std::vector<uint8_t> usedFlags;
  std::vector<uint32_t> glyphs;
  for (const auto& u : f.used) glyphs.push_back(u.first);
  std::sort(glyphs.begin(), glyphs.end());
  usedFlags.resize(glyphs.empty() ? 1 : glyphs.back() + 1, 0);
  for (uint32_t g : glyphs) usedFlags[g] = 1;
  auto tables = [&](const char* tag) { return raw.fontTable(tag); };
  std::string program;
  if (f.trueType) {
    program = subsetTrueType(tables, usedFlags);
  } else {
    std::vector<GlyphOutline> outlines;
    for (uint32_t g : glyphs) outlines.push_back({g, raw.pathForGlyph(g), double(f.used[g].second)});
    uint32_t count = std::max<uint32_t>(uint32_t(std::max(0, trueTypeGlyphCount(tables))), uint32_t(usedFlags.size()));
    program = trueTypeFromOutlines(outlines, count, int(std::lround(raw.ascent())), int(std::lround(raw.descent())));
  }
  if (program.empty()) {
    failed_ = true;
    return;
  }
  // A subset tag from the face's number, six capitals.
  std::string tag;
  for (uint32_t n = uint32_t(f.fontId) * 2654435761u, i = 0; i < 6; ++i, n /= 26) tag.push_back(char('A' + n % 26));
  const std::string name = tag + "+" + postScriptName(raw);
  const uint32_t cid = reserveObject(), descriptor = reserveObject(), file = reserveObject(),
                 toUnicode = reserveObject();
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
  startObject(descriptor);
  write("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
        scaled(s16(head, 36)) + " " + scaled(s16(head, 38)) + " " + scaled(s16(head, 40)) + " " + scaled(s16(head, 42)) +
        "] /ItalicAngle " + numberText(italicAngle) + " /Ascent " +
        std::to_string(std::lround(raw.ascent() * em / raw.pixelSize())) + " /Descent " +
        std::to_string(-std::lround(raw.descent() * em / raw.pixelSize())) + " /CapHeight " + scaled(capHeight) +
        " /StemV " + std::string(raw.weight() >= QFont::Bold ? "120" : "80") + " /FontFile2 " +
        std::to_string(file) + " 0 R >>\nendobj\n");

  std::string widths = "[";
  for (uint32_t g : glyphs) {
    widths += std::to_string(g) + " [" + numberText(f.used[g].second) + "] ";
  }
  widths += "]";
  startObject(cid);
  write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /DW 0 /W " + widths + " >>\nendobj\n");

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (size_t at = 0; at < glyphs.size(); at += 100) {
    const size_t n = std::min<size_t>(100, glyphs.size() - at);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t i = at; i < at + n; ++i) {
      cmap += '<';
      appendHex4(cmap, glyphs[i]);
      cmap += "> <";
      appendHex4(cmap, f.used[glyphs[i]].first);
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
  std::string resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
  for (size_t i = 0; i < faces_.size(); ++i) {
    Face& f = *faces_[i];
    writeFace(f);
    resources += " /F" + std::to_string(i) + " " + std::to_string(f.fontId) + " 0 R";
  }
  resources += " >> /XObject <<";
  for (const auto& image : images_)
    resources += " /Im" + std::to_string(image.second) + " " + std::to_string(image.second) + " 0 R";
  resources += " >> >>\nendobj\n";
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
