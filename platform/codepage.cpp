#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/char_case.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {

// 0x80-0x9F of Windows-1252; 0 marks the five undefined positions.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Best fit for the 437 characters that 1252 lacks.
char bestFit(char16_t u) {
  switch (u) {
    case 0x2502: case 0x2551: return '|';
    case 0x2500: case 0x2550: return '-';
    case 0x2591: case 0x2592: case 0x2593: case 0x2588: case 0x2584:
    case 0x258C: case 0x2590: case 0x2580: case 0x25A0: return '#';
    case 0x20A7: return 'P';
    case 0x2310: return char(0xAC);
    case 0x03B1: return 'a';
    case 0x0393: return 'G';
    case 0x03C0: return 'p';
    case 0x03A3: return 'S';
    case 0x03C3: return 's';
    case 0x03C4: return 't';
    case 0x03A6: return 'F';
    case 0x0398: return 'T';
    case 0x03A9: return 'O';
    case 0x03B4: return 'd';
    case 0x221E: return '8';
    case 0x03C6: return 'f';
    case 0x03B5: return 'e';
    case 0x2229: return 'n';
    case 0x2261: case 0x2265: case 0x2264: case 0x2248: return '=';
    case 0x2320: case 0x2321: return '|';
    case 0x2219: return char(0xB7);
    case 0x221A: return 'v';
    case 0x207F: return 'n';
    default:
      if (u >= 0x2500 && u <= 0x257F) return '+';
      return '?';
  }
}

struct Tables {
  std::array<unsigned char, 256> oemToAnsi{};
  std::array<unsigned char, 256> ansiToOem{};
  Tables() {
    for (int c = 0; c < 256; ++c) oemToAnsi[c] = ansiToOem[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 128; ++c) ansiToOem[128 + c] = '?';
    for (int c = 0x80; c < 0x100; ++c) {
      char16_t u = highHalfOfCodePage(437)[c - 0x80];
      unsigned char a = unicodeToCp1252(u);
      oemToAnsi[c] = a ? a : static_cast<unsigned char>(bestFit(u));
      if (a && a >= 0x80) ansiToOem[a] = static_cast<unsigned char>(c);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace

char32_t cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) {
    char16_t u = kCp1252High[c - 0x80];
    return u ? u : c;
  }
  return c;
}

unsigned char unicodeToCp1252(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return static_cast<unsigned char>(u);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == u && u != 0) return static_cast<unsigned char>(0x80 + i);
  if (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0) return static_cast<unsigned char>(u);
  return 0;
}

namespace {

// The digits of an escape: 32 bytes that no case mapping, trimming or
// hard space touches, in rising order so that escapes order as their
// code points.
constexpr unsigned char kEscapeDigits[32] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                             0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
                                             0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD7, 0xF7};
constexpr unsigned char kEscapeShort = 0x81, kEscapeHigh = 0x8F, kEscapeLong = 0x9D;

int escapeDigit(unsigned char c) {
  if (c >= 0xA1 && c <= 0xB6) return c - 0xA1;
  if (c >= 0xB8 && c <= 0xBF) return c - 0xA2;
  if (c == 0xD7) return 30;
  if (c == 0xF7) return 31;
  return -1;
}

size_t writeDigits(char* out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 5) out[i] = char(kEscapeDigits[value & 31]);
  return size_t(count);
}

}  // namespace

size_t encodeCp1252Char(char32_t u, char* out) {
  const unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
  if ((b || u == 0) && b != kEscapeShort && b != kEscapeHigh && b != kEscapeLong) {
    out[0] = char(b);
    return 1;
  }
  if (u < 0x8000) {
    out[0] = char(kEscapeShort);
    return 1 + writeDigits(out + 1, u, 3);
  }
  if (u < 0x10000) {
    out[0] = char(kEscapeHigh);
    return 1 + writeDigits(out + 1, u - 0x8000, 3);
  }
  out[0] = char(kEscapeLong);
  return 1 + writeDigits(out + 1, u, 5);
}

char32_t decodeCp1252Char(std::string_view s, size_t& at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  const int digits = c == kEscapeLong ? 5 : c == kEscapeShort || c == kEscapeHigh ? 3 : 0;
  if (digits && at + size_t(digits) < s.size()) {
    uint32_t value = 0;
    int i = 1;
    for (; i <= digits; ++i) {
      const int d = escapeDigit(static_cast<unsigned char>(s[at + size_t(i)]));
      if (d < 0) break;
      value = (value << 5) | uint32_t(d);
    }
    if (i > digits && value <= 0x10FFFF) {
      at += size_t(digits) + 1;
      return c == kEscapeHigh ? value + 0x8000 : value;
    }
  }
  ++at;
  return cp1252ToUnicode(c);
}

size_t cp1252BytesOfChars(std::string_view s, size_t chars) {
  size_t at = 0;
  for (size_t n = 0; n < chars && at < s.size(); ++n) decodeCp1252Char(s, at);
  return at;
}

size_t cp1252CutLength(std::string_view s, size_t max) {
  if (max >= s.size()) return s.size();
  size_t at = 0;
  while (at < max) {
    size_t next = at;
    decodeCp1252Char(s, next);
    if (next > max) break;
    at = next;
  }
  return at;
}

size_t cp1252CharBytes(std::string_view s, size_t at) {
  if (at >= s.size()) return 0;
  size_t next = at;
  decodeCp1252Char(s, next);
  return next - at;
}

size_t cp1252CharStart(std::string_view s, size_t i) {
  if (i >= s.size() || escapeDigit(static_cast<unsigned char>(s[i])) < 0) return i;
  // An escape is a lead byte and its digits: the first byte before i that
  // is no digit may lead one that reaches past i.
  for (size_t back = 1; back < kLongestCp1252Char && back <= i; ++back) {
    const size_t from = i - back;
    if (escapeDigit(static_cast<unsigned char>(s[from])) >= 0) continue;
    size_t at = from;
    decodeCp1252Char(s, at);
    return at > i ? from : i;
  }
  return i;
}

size_t cp1252CharCount(std::string_view s) {
  size_t n = 0;
  for (size_t at = 0; at < s.size(); ++n) decodeCp1252Char(s, at);
  return n;
}

// Qt's tables give a letter whose full mapping is several characters
// unchanged: of those, the Greek small letters with iota subscript take
// their simple upper case from their title case, and capital I with dot
// above lowers simply to i.
char32_t upperCodePoint(char32_t u) {
  const char32_t upper = QChar::toUpper(u);
  if (upper != u || !QChar::isLower(u)) return upper;
  return QChar::toTitleCase(u);
}
char32_t lowerCodePoint(char32_t u) { return u == 0x0130 ? U'i' : QChar::toLower(u); }
char32_t foldCodePoint(char32_t u) { return QChar::toCaseFolded(u); }
bool isLetterCodePoint(char32_t u) { return QChar::isLetter(u); }
bool isLowerCodePoint(char32_t u) { return QChar::isLower(u); }
bool isUpperCodePoint(char32_t u) { return QChar::isUpper(u); }

// The two 1252 letters whose capital 1252 lacks: the micro sign (Greek
// capital mu) and f with hook (capital f with hook).
static bool upperOutside1252(uint8_t c) { return c == 0x83 || c == 0xB5; }

size_t caseCp1252Char(std::string_view s, size_t& at, bool upper, char* out) {
  const size_t from = at;
  const char32_t u = decodeCp1252Char(s, at);
  if (at - from == 1 && !(upper && upperOutside1252(uint8_t(s[from])))) {
    out[0] = upper ? upper1252(s[from]) : lower1252(s[from]);
    return 1;
  }
  return encodeCp1252Char(upper ? upperCodePoint(u) : lowerCodePoint(u), out);
}

namespace {

// Where folding and a server's lowering part, over the characters a text
// may hold: the folded forms and the lowered forms of the characters that
// fold otherwise than they lower (each sorted), and the ASCII characters
// an order against which such a character turns round.
struct FoldParting {
  std::vector<char32_t> folded, lowered;
  std::array<bool, 128> ordersApart{};
};

char32_t engineFolded(char32_t u) {
  char one[kLongestCp1252Char], folded[kLongestCp1252Char];
  size_t at = 0, back = 0;
  const size_t n = foldCp1252Char(std::string_view(one, encodeCp1252Char(u, one)), at, folded);
  return decodeCp1252Char(std::string_view(folded, n), back);
}

char32_t serverLowered(char32_t u, ServerLowering lowering) {
  if (lowering == ServerLowering::Unicode) return lowerCodePoint(u);
  return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

FoldParting makeFoldParting(ServerLowering lowering, bool beyond1252) {
  FoldParting p;
  auto take = [&](char32_t u) {
    const char32_t f = engineFolded(u), l = serverLowered(u, lowering);
    if (f == l) return;
    p.folded.push_back(f);
    p.lowered.push_back(l);
    // An ASCII character c orders against u one way folded and the
    // other lowered where it lies from the lower of the two forms to the
    // higher (any character above ASCII stands above every ASCII one).
    const char32_t low = std::min(f, l), high = std::max(f, l);
    for (char32_t c = 1; c < 128; ++c)
      if (c >= low && (high >= 128 || c <= high)) p.ordersApart[c] = true;
  };
  if (beyond1252) {
    // Every letter with a case lies below U+20000.
    for (char32_t u = 1; u < 0x20000; ++u)
      if (u < 0xD800 || u > 0xDFFF) take(u);
  } else {
    for (int b = 1; b < 256; ++b) take(cp1252ToUnicode(uint8_t(b)));
  }
  std::sort(p.folded.begin(), p.folded.end());
  std::sort(p.lowered.begin(), p.lowered.end());
  return p;
}

// Each made once, when first asked for.
const FoldParting& foldParting(ServerLowering lowering, bool beyond1252) {
  if (lowering == ServerLowering::Unicode) {
    if (beyond1252) {
      static const FoldParting p = makeFoldParting(ServerLowering::Unicode, true);
      return p;
    }
    static const FoldParting p = makeFoldParting(ServerLowering::Unicode, false);
    return p;
  }
  if (beyond1252) {
    static const FoldParting p = makeFoldParting(ServerLowering::Ascii, true);
    return p;
  }
  static const FoldParting p = makeFoldParting(ServerLowering::Ascii, false);
  return p;
}

}  // namespace

bool foldsAsServerLowers(std::string_view text, ServerLowering lowering, bool beyond1252) {
  const FoldParting& p = foldParting(lowering, beyond1252);
  for (size_t at = 0; at < text.size();) {
    const char32_t u = decodeCp1252Char(text, at);
    if (std::binary_search(p.folded.begin(), p.folded.end(), engineFolded(u)) ||
        std::binary_search(p.lowered.begin(), p.lowered.end(), serverLowered(u, lowering)))
      return false;
  }
  return true;
}

bool ordersAsServerLowers(std::string_view text, ServerLowering lowering, bool beyond1252) {
  const FoldParting& p = foldParting(lowering, beyond1252);
  for (size_t at = 0; at < text.size();) {
    const char32_t u = engineFolded(decodeCp1252Char(text, at));
    if (u >= 128 || p.ordersApart[u]) return false;
  }
  return true;
}

std::string caseCp1252Text(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  char one[kLongestCp1252Char];
  for (size_t at = 0; at < s.size();) out.append(one, caseCp1252Char(s, at, upper, one));
  return out;
}

size_t foldCp1252Char(std::string_view s, size_t& at, char* out) {
  const size_t from = at;
  const char32_t u = decodeCp1252Char(s, at);
  if (at - from == 1 && !detail::foldsApart(uint8_t(s[from]))) {
    out[0] = lower1252(s[from]);
    return 1;
  }
  return encodeCp1252Char(foldCodePoint(u), out);
}

namespace detail {

namespace {

// The order of two folded characters' codes: bytewise, so that escapes
// order among themselves as their code points; none is the smallest.
int compareCodes(const char* a, size_t na, const char* b, size_t nb) {
  if (const int c = std::memcmp(a, b, std::min(na, nb))) return c;
  return na == nb ? 0 : na < nb ? -1 : 1;
}

}  // namespace

int compareFoldedFrom(std::string_view a, std::string_view b, size_t at) {
  // A NUL ends a text here as in the byte loop.
  a = a.substr(0, a.find('\0'));
  b = b.substr(0, b.find('\0'));
  char fa[kLongestCp1252Char], fb[kLongestCp1252Char];
  for (size_t i = at, j = at, index = at;; ++index) {
    const size_t na = i < a.size() ? foldCp1252Char(a, i, fa) : 0;
    const size_t nb = j < b.size() ? foldCp1252Char(b, j, fb) : 0;
    if (na == 0 && nb == 0) return 0;
    if (const int c = compareCodes(fa, na, fb, nb)) return c < 0 ? -int(index + 1) : int(index + 1);
  }
}

bool equalFoldedFrom(std::string_view a, std::string_view b, size_t at) {
  char fa[kLongestCp1252Char], fb[kLongestCp1252Char];
  size_t i = at, j = at;
  while (i < a.size() && j < b.size())
    if (compareCodes(fa, foldCp1252Char(a, i, fa), fb, foldCp1252Char(b, j, fb)) != 0) return false;
  return i == a.size() && j == b.size();
}

}  // namespace detail

std::string cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (size_t i = 0; i < s.size();) appendUtf8(out, decodeCp1252Char(s, i));
  return out;
}

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// One character of UTF-8 at s[i]: its code point and length. A broken
// sequence gives U+FFFD for its longest start that a valid sequence could
// have (at least one byte): the second byte's range rules out overlong
// forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and codes
// past U+10FFFF (F4 90-BF, F5-FF).
char32_t readUtf8(const char* s, size_t n, size_t i, size_t* length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  *length = 1;
  if (c < 0x80) return c;
  size_t len;
  unsigned char low = 0x80, high = 0xBF;
  char32_t u;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; u = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    len = 3; u = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4; u = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return kReplacementChar;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) return kReplacementChar;
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if (cc < low || cc > high) return kReplacementChar;
    low = 0x80;
    high = 0xBF;
    u = (u << 6) | (cc & 0x3F);
    *length = k + 1;
  }
  return u;
}

}  // namespace

size_t utf8ToCp1252InPlace(char* s, size_t n) {
  // Every sequence read gives one byte, so the text never grows and each
  // byte is written only after its sequence has been read.
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;  // plain ASCII stays
  size_t w = i;
  while (i < n) {
    size_t len = 1;
    const char32_t u = readUtf8(s, n, i, &len);
    i += len;
    unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
    s[w++] = (b || u == 0) ? char(b) : '?';
  }
  return w;
}

size_t utf8ToCp1252Into(std::string_view in, char* out, size_t room, bool* cut) {
  size_t w = 0, i = 0;
  char one[kLongestCp1252Char];
  while (i < in.size()) {
    size_t len = 1;
    const char32_t u = readUtf8(in.data(), in.size(), i, &len);
    const size_t bytes = encodeCp1252Char(u, one);
    if (w + bytes + 1 > room) break;
    std::memcpy(out + w, one, bytes);
    w += bytes;
    i += len;
  }
  if (cut) *cut = i < in.size();
  if (room) out[w] = 0;
  return w;
}

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0, len = 1; i < s.size(); i += len) {
    // A mark read is a fault unless the bytes are the mark's own.
    if (readUtf8(s.data(), s.size(), i, &len) == kReplacementChar && s.substr(i, len) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

size_t utf8CutLength(std::string_view s) {
  // The last start of a character among the last four bytes, and whether
  // the bytes after it finish it.
  for (size_t back = 1; back <= 4 && back <= s.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needs > back ? s.size() - back : s.size();
  }
  return s.size();
}

std::string textFileToCp1252(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) return utf8ToCp1252(bytes.substr(kByteOrderMark.size()));
  const bool aboveAscii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (aboveAscii && isValidUtf8(bytes)) return utf8ToCp1252(bytes);
  return tableTextToCp1252(1252, bytes);
}

std::string utf8ToCp1252(std::string_view s) {
  // A byte of broken UTF-8 takes the four bytes of U+FFFD.
  std::string out(s.size() * 4 + 1, '\0');
  out.resize(utf8ToCp1252Into(s, out.data(), out.size()));
  return out;
}

QString toQString(std::string_view s) {
  QString out;
  out.reserve(qsizetype(s.size()));
  for (size_t i = 0; i < s.size();) {
    const char32_t u = decodeCp1252Char(s, i);
    if (u < 0x10000) out.append(QChar(char16_t(u)));
    else out.append(QString::fromUcs4(&u, 1));
  }
  return out;
}

std::string fromQString(const QString& s) {
  std::string out;
  out.reserve(size_t(s.size()));
  char one[kLongestCp1252Char];
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
      u = QChar::surrogateToUcs4(char16_t(u), s.at(++i).unicode());
    else if (QChar::isSurrogate(u))
      u = '?';
    out.append(one, encodeCp1252Char(u, one));
  }
  return out;
}

unsigned char oemToAnsiChar(unsigned char c) { return tables().oemToAnsi[c]; }
unsigned char ansiToOemChar(unsigned char c) { return tables().ansiToOem[c]; }

void oemToAnsi(char* text, size_t length) {
  const auto& t = tables().oemToAnsi;
  for (size_t i = 0; i < length; ++i) text[i] = char(t[static_cast<unsigned char>(text[i])]);
}
void ansiToOem(char* text, size_t length) {
  const auto& t = tables().ansiToOem;
  for (size_t i = 0; i < length; ++i) text[i] = char(t[static_cast<unsigned char>(text[i])]);
}
void oemToAnsi(std::string& text) { oemToAnsi(text.data(), text.size()); }
void ansiToOem(std::string& text) { ansiToOem(text.data(), text.size()); }

}  // namespace kes
