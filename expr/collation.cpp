/*
** The comparison hooks, the collated comparison over the sort-order
** tables, the wildcard match and the small comparison helpers (see
** collation.h).
*/
#include "expr/collation.h"

#include "platform/file.h"

#include <cstring>

#include "expr/eval_context.h"
#include "platform/char_case.h"

namespace kes {

StringCompareFn StringCompareHook = defaultStringCompare;
CharCompareFn CharCompareHook = defaultCharCompare;
SortCompareFn SortCompareHook = compareNoCase;
KeyCompareFn KeyCompareHook = compareFixedKeys;

namespace {

const EvalContext* g_context = nullptr;
const SortOrderTables* g_tables = nullptr;

CompareSwitches switches() { return compareSwitchesOf(g_context); }

using Lookup = SortOrderTables::Lookup;

// A text read as the codes of its characters, case-folded when asked
// (foldCp1252Char), a byte at a time: the collated comparison runs over
// these bytes. A kept letter is the bytes of its escape; only a character
// of one byte is looked up in the sort-order tables. A NUL ends the text.
class CodeCursor {
 public:
  CodeCursor(std::string_view s, int fold) : s_(s), fold_(fold) { load(); }
  uint8_t cur() const { return k_ < n_ ? uint8_t(code_[k_]) : 0; }
  // The current byte is a whole character of one byte.
  bool single() const { return n_ == 1; }
  void next() {
    if (++k_ >= n_) load();
  }
  // Where the current character starts in the text.
  size_t charStart() const { return start_; }

 private:
  void load() {
    k_ = 0;
    n_ = 0;
    start_ = at_;
    if (at_ >= s_.size() || s_[at_] == 0) return;
    if (fold_) {
      n_ = foldCp1252Char(s_, at_, code_);
    } else {
      n_ = cp1252CharBytes(s_, at_);
      std::memcpy(code_, s_.data() + at_, n_);
      at_ += n_;
    }
  }
  std::string_view s_;
  int fold_;
  size_t at_ = 0, start_ = 0, n_ = 0, k_ = 0;
  char code_[kLongestCp1252Char] = {};
};

Lookup lookUp(uint8_t c, bool single, int fold) {
  if (c < 128 || !single || !g_tables) return Lookup{};
  return g_tables->lookup[fold ? 1 : 0][c];
}

// The entry a lookup found; one found for a folded character has its
// letters folded too, as the text it is compared with.
SortEntry entryOf(Lookup l) {
  const SortOrderTable& t = l.kind == kSortSingle      ? g_tables->single
                            : l.kind == kSortExpansion ? g_tables->expansion
                                                       : g_tables->weight;
  SortEntry e = t.entries[l.index];
  if (l.folded) {
    e.first = lowerAscii(e.first);
    e.second = lowerAscii(e.second);
  }
  return e;
}

// Two expansions of different letters: upper-case entries before
// lower-case ones, else in file order; folded, case no longer tells them
// apart and the file order alone does.
int compareExpansions(Lookup l1, Lookup l2) {
  const int e1 = l1.index, e2 = l2.index;
  if (l1.folded || l2.folded) return e1 - e2;
  int lower = g_tables->expansion.lowerCount;
  if (e1 >= lower && e2 < lower) return -1;
  if (e1 < lower && e2 >= lower) return 1;
  return e1 - e2;
}

// An expansion E against the other text's character c (looked up as
// other); may step the other text past the second letter it matched.
int compareExpansionWithChar(const SortEntry& e, Lookup other, uint8_t c, CodeCursor& cursor, int sign,
                             int fold) {
  if (other.kind == kSortWeight) {
    int w = entryOf(other).first;
    return w == e.first ? sign : sign * (w - e.first);
  }
  int v = other.kind == kSortSingle ? entryOf(other).first : c;
  if (v != e.first) return sign * (v - e.first);
  cursor.next();
  int n = cursor.cur();
  if (n >= 128) {
    Lookup l = lookUp(uint8_t(n), cursor.single(), fold);
    if (l.kind == kSortWeight) {
      n = entryOf(l).first;
      return n == e.second ? sign : sign * (n - e.second);
    }
    if (l.kind == kSortSingle) n = entryOf(l).first;
  }
  return n == e.second ? 0 : sign * (n - e.second);
}

// The order of the current characters of two texts, case-folded when
// asked: 0 for the same character, else the difference of the first byte
// of their codes that differs (the end of a text is the smallest). Both
// cursors stay.
int compareChars(const TextCursor& a, const TextCursor& b, int fold) {
  const std::string_view x = a.rest(), y = b.rest();
  char fx[kLongestCp1252Char], fy[kLongestCp1252Char];
  auto code = [fold](std::string_view s, char* out) -> size_t {
    if (s.empty() || s[0] == 0) return 0;
    size_t at = 0;
    if (fold) return foldCp1252Char(s, at, out);
    const size_t n = cp1252CharBytes(s, 0);
    std::memcpy(out, s.data(), n);
    return n;
  };
  const size_t nx = code(x, fx), ny = code(y, fy);
  for (size_t i = 0; i < std::max(nx, ny); ++i) {
    const int cx = i < nx ? uint8_t(fx[i]) : 0, cy = i < ny ? uint8_t(fy[i]) : 0;
    if (cx != cy) return cx - cy;
  }
  return 0;
}

}  // namespace

void SortOrderTables::clear() {
  single.clear();
  expansion.clear();
  weight.clear();
  buildLookup();
}

// The one-byte character c folds to, or 0 when it folds to an escape.
static uint8_t foldedByte(uint8_t c) {
  const char in = char(c);
  char out[kLongestCp1252Char];
  size_t at = 0;
  return foldCp1252Char(std::string_view(&in, 1), at, out) == 1 ? uint8_t(out[0]) : 0;
}

void SortOrderTables::buildLookup() {
  const SortOrderTable* tables[3] = {&single, &expansion, &weight};
  // Later tables only fill what earlier ones left plain; within a table
  // the first entry wins.
  auto& exact = lookup[0];
  exact.fill(Lookup{});
  for (int k = 0; k < 3; ++k) {
    const SortOrderTable& t = *tables[k];
    for (int i = 1; i < t.count; ++i) {
      Lookup& l = exact[t.entries[size_t(i)].ch];
      if (l.kind == kSortPlain && t.entries[size_t(i)].ch >= 128) l = Lookup{uint8_t(k + 1), uint8_t(i), 0};
    }
  }
  // Folding case compares folded characters: each entry stands for its
  // character folded, an entry of a lower-case letter before the others
  // of its table, so that a file that maps only the capitals (or lists
  // them first) sorts both cases by its tables.
  auto& folded = lookup[1];
  folded.fill(Lookup{});
  for (int k = 0; k < 3; ++k) {
    const SortOrderTable& t = *tables[k];
    for (const bool lowerEntries : {true, false}) {
      for (int i = 1; i < t.count; ++i) {
        const SortEntry& e = t.entries[size_t(i)];
        if (isLowerLetter(e.first) != lowerEntries || e.ch < 128) continue;
        const uint8_t c = foldedByte(e.ch);
        if (c < 128) continue;
        Lookup& l = folded[c];
        if (l.kind == kSortPlain) l = Lookup{uint8_t(k + 1), uint8_t(i), 1};
      }
    }
  }
}

CompareSwitches compareSwitchesOf(const EvalContext* context) {
  return context ? context->compareSwitches() : CompareSwitches();
}

CompareSwitches compareSwitches() { return switches(); }

void bindCollation(const EvalContext* context) { g_context = context; }

void useCollatedCompare(const SortOrderTables* tables) {
  g_tables = tables;
  StringCompareHook = collateCompare;
  CharCompareHook = collateCharCompare;
  SortCompareHook = collateSortCompare;
}

void useDefaultCompare() {
  g_tables = nullptr;
  StringCompareHook = defaultStringCompare;
  CharCompareHook = defaultCharCompare;
  SortCompareHook = compareNoCase;
}

bool collatedCompareActive() { return g_tables != nullptr; }

int defaultStringCompare(std::string_view a, std::string_view b, int, int fold) {
  if (fold) return compareNoCase(a, b);
  TextCursor p(a), q(b);
  while (p.cur() && p.cur() == q.cur()) {
    p.next();
    q.next();
  }
  return int(p.cur()) - int(q.cur());
}

int defaultCharCompare(TextCursor& a, TextCursor& b) { return compareChars(a, b, switches().compareFold) ? 1 : 0; }

int collateCompare(std::string_view sa, std::string_view sb, int identical, int fold) {
  if (!g_tables) return defaultStringCompare(sa, sb, identical, fold);
  CodeCursor a(sa, fold), b(sb, fold);
  int tie = 0;
  for (;;) {
    while (b.cur() && a.cur() == b.cur()) {
      a.next();
      b.next();
    }
    int c1 = a.cur(), c2 = b.cur();
    if (c2 == 0) return c1 ? c1 : (identical ? tie : 0);
    if (c1 == 0) return -c2;
    if (c1 < 128 && c2 < 128) return c1 - c2;
    Lookup l1 = lookUp(uint8_t(c1), a.single(), fold), l2 = lookUp(uint8_t(c2), b.single(), fold);
    if (l1.kind == kSortExpansion && l2.kind == kSortExpansion) {
      const SortEntry e1 = entryOf(l1), e2 = entryOf(l2);
      if (e1.first != e2.first || e1.second != e2.second) return compareExpansions(l1, l2);
      if (tie == 0) tie = int(l1.index) - int(l2.index);
    } else if (l1.kind == kSortExpansion) {
      int r = compareExpansionWithChar(entryOf(l1), l2, uint8_t(c2), b, -1, fold);
      if (r) return r;
      if (tie == 0) tie = 1;
    } else if (l2.kind == kSortExpansion) {
      int r = compareExpansionWithChar(entryOf(l2), l1, uint8_t(c1), a, 1, fold);
      if (r) return r;
      if (tie == 0) tie = -1;
    } else {
      int v1 = l1.kind == kSortPlain ? c1 : entryOf(l1).first;
      int v2 = l2.kind == kSortPlain ? c2 : entryOf(l2).first;
      if (v1 != v2) return v1 - v2;
      bool w1 = l1.kind == kSortWeight, w2 = l2.kind == kSortWeight;
      if (w1 && !w2) return 1;
      if (w2 && !w1) return -1;
      if (w1 && w2) return int(l1.index) - int(l2.index);
      if (tie == 0) {
        bool s1 = l1.kind == kSortSingle, s2 = l2.kind == kSortSingle;
        if (s1 && s2) tie = int(l1.index) - int(l2.index);
        else if (s1) tie = 1;
        else if (s2) tie = -1;
      }
    }
    a.next();
    b.next();
  }
}

int collateSortCompare(std::string_view a, std::string_view b) {
  return collateCompare(a, b, 1, switches().sortFold);
}

int collateCharCompare(TextCursor& a, TextCursor& b) {
  const int fold = switches().compareFold;
  CodeCursor x(a.rest(), fold), y(b.rest(), fold);
  int c1 = x.cur(), c2 = y.cur();
  // A kept letter: no table names it; its code decides.
  if (!x.single() || !y.single()) return compareChars(a, b, fold);
  if (c1 == c2) return 0;
  if ((c1 < 128 && c2 < 128) || !g_tables) return c1 - c2;
  Lookup l1 = lookUp(uint8_t(c1), true, fold), l2 = lookUp(uint8_t(c2), true, fold);
  int r;
  if (l1.kind == kSortExpansion && l2.kind == kSortExpansion) {
    return compareExpansions(l1, l2);
  } else if (l1.kind == kSortExpansion) {
    r = compareExpansionWithChar(entryOf(l1), l2, uint8_t(c2), y, -1, fold);
  } else if (l2.kind == kSortExpansion) {
    r = compareExpansionWithChar(entryOf(l2), l1, uint8_t(c1), x, 1, fold);
  } else {
    int v1 = l1.kind == kSortSingle ? entryOf(l1).first : c1;
    int v2 = l2.kind == kSortSingle ? entryOf(l2).first : c2;
    return v1 - v2;
  }
  // An expansion that matched two characters of the other text took its
  // second one too.
  if (x.charStart() > 0) a.nextChar();
  if (y.charStart() > 0) b.nextChar();
  return r;
}

int matchAt(std::string_view text, std::string_view pattern, size_t n, int identical, int fold) {
  return StringCompareHook(text.substr(0, n), pattern.substr(0, n), identical, fold);
}

bool matchPatternChar(TextCursor& p, TextCursor& t, const CompareSwitches& s) {
  bool equal = s.identical ? compareChars(p, t, s.compareFold) == 0 : CharCompareHook(p, t) == 0;
  p.nextChar();
  t.nextChar();
  return equal;
}

// Greedy match that returns to the last many-character wildcard on a
// mismatch: no recursion, and linear work per wildcard.
int wildcardMatch(std::string_view pattern, std::string_view text) {
  CompareSwitches s = switches();
  auto isMany = [&](uint8_t c) { return c == '*' || (s.many && c == s.many); };
  auto isOne = [&](uint8_t c) { return c == '?' || (s.one && c == s.one); };
  TextCursor p(pattern), t(text);
  TextCursor starPattern, starText;
  bool haveStar = false;
  for (;;) {
    if (p.atEnd()) {
      if (t.atEnd()) return 1;
    } else if (isMany(p.cur())) {
      while (isMany(p.cur())) p.next();
      haveStar = true;
      starPattern = p;
      starText = t;
      continue;
    } else if (!t.atEnd()) {
      TextCursor p2 = p, t2 = t;
      bool ok;
      if (isOne(p2.cur())) {
        p2.next();
        t2.nextChar();
        ok = true;
      } else {
        if (s.escape && p2.cur() == s.escape && p2.p + 1 < p2.end && p2.p[1]) p2.next();
        ok = matchPatternChar(p2, t2, s);
      }
      if (ok) {
        p = p2;
        t = t2;
        continue;
      }
    }
    // Mismatch: let the last wildcard take one more character.
    if (!haveStar || starText.atEnd()) return 0;
    starText.nextChar();
    p = starPattern;
    t = starText;
  }
}

int compareBytes(const void* a, const void* b, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < length; ++i)
    if (p[i] != q[i]) return int(p[i]) - int(q[i]);
  return 0;
}

int compareFixedTexts(const char* a, const char* b, int length, int fold, int systemCompare) {
  // Keys are cut to 251 bytes so that both fit their 252-byte buffers.
  char k1[252], k2[252];
  size_t n = length < 0 ? 0 : length > 251 ? 251 : size_t(length);
  std::memcpy(k1, a, n);
  std::memcpy(k2, b, n);
  k1[n] = k2[n] = 0;
  if (!systemCompare) {
    if (!fold) return std::strcmp(k1, k2);
    for (size_t i = 0;; ++i) {
      int c1 = uint8_t(k1[i]), c2 = uint8_t(k2[i]);
      c1 = lowerAscii(uint8_t(c1));
      c2 = lowerAscii(uint8_t(c2));
      if (c1 != c2 || c1 == 0) return c1 - c2;
    }
  }
  // The locale comparison: letters first by their folded form, then, for
  // texts equal but for case, lower case before upper case.
  int caseOrder = 0;
  for (size_t i = 0;; ++i) {
    uint8_t c1 = uint8_t(k1[i]), c2 = uint8_t(k2[i]);
    uint8_t f1 = lower1252(c1), f2 = lower1252(c2);
    if (f1 != f2) return int(f1) - int(f2);
    if (c1 == 0) return fold ? 0 : caseOrder;
    if (c1 != c2 && caseOrder == 0) caseOrder = isLowerLetter(c1) ? -1 : 1;
  }
}

int compareFixedKeys(const char* a, const char* b, int length, int, int fold) {
  return compareFixedTexts(a, b, length, fold, 0);
}

namespace {

// Windows-1252 in the dictionary order of the Western European ANSI
// driver: NUL, the blank and the controls; punctuation and symbols; the
// digits, each with its fractions and superscript; the letters, each small
// letter before its capital and the accented forms after their base
// letter; last the codes the driver has no place for (the euro sign, Z
// and z with caron, the unassigned codes).
constexpr char kWesternAnsiOrder[] =
    "\x00\x20\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
    "\xA0_\xAF\xAD-,;:!\xA1?\xBF/.\xB4`^\xA8~\xB7\xB8'\"\xAB\xBB()[]{}\xA7\xB6\xA9\xAE@"
    "\xA4\xA2$\xA3\xA5*\\&#%+\xB1\xF7\xD7<=>\xAC|\xA6\xB0\xB5\x7F"
    "\x82\x83\x84\x85\x86\x87\x88\x89\x8B\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9B"
    "0\xBC\xBD\xBE" "1\xB9" "2\xB2" "3\xB3" "456789"
    "aA\xAA\xE1\xC1\xE0\xC0\xE2\xC2\xE5\xC5\xE4\xC4\xE3\xC3\xE6\xC6" "bB" "cC\xE7\xC7"
    "dD\xF0\xD0" "eE\xE9\xC9\xE8\xC8\xEA\xCA\xEB\xCB" "fF" "gG" "hH"
    "iI\xED\xCD\xEC\xCC\xEE\xCE\xEF\xCF" "jJ" "kK" "lL" "mM" "nN\xF1\xD1"
    "oO\xBA\xF3\xD3\xF2\xD2\xF4\xD4\xF6\xD6\xF5\xD5\xF8\xD8\x9C\x8C" "pP" "qQ" "rR"
    "sS\x9A\x8A\xDF" "tT\xFE\xDE" "uU\xFA\xDA\xF9\xD9\xFB\xDB\xFC\xDC" "vV" "wW" "xX"
    "yY\xFD\xDD\xFF\x9F" "zZ"
    "\x80\x81\x8D\x8E\x8F\x90\x9D\x9E";
static_assert(sizeof kWesternAnsiOrder == 257, "every character once");

struct Weights {
  std::array<uint8_t, 256> w{};
  bool permutation = true;
};

constexpr Weights weightsOf(const char (&order)[257]) {
  Weights r;
  std::array<bool, 256> seen{};
  for (int i = 0; i < 256; ++i) {
    uint8_t c = uint8_t(order[i]);
    if (seen[c]) r.permutation = false;
    seen[c] = true;
    r.w[c] = uint8_t(i);
  }
  return r;
}

constexpr Weights kWesternAnsi = weightsOf(kWesternAnsiOrder);
static_assert(kWesternAnsi.permutation, "every character once");

}  // namespace

const uint8_t* languageDriverWeights(uint8_t driver) {
  switch (driver) {
    case 0x58: return kWesternAnsi.w.data();  // Western European ANSI
    default: return nullptr;
  }
}

int compareWeightedKeys(const char* a, const char* b, int length, const uint8_t* weights, int fold) {
  for (int i = 0; i < length; ++i) {
    uint8_t c1 = uint8_t(a[i]), c2 = uint8_t(b[i]);
    if (fold) c1 = lowerAscii(c1), c2 = lowerAscii(c2);
    if (c1 != c2) return int(weights[c1]) - int(weights[c2]);
    if (c1 == 0) return 0;
  }
  return 0;
}

int IndexCacheBudget(int) { return 20; }

void shellSortNodes(void** nodes, size_t count, NodeCompareFn compare) {
  for (size_t gap = count / 2; gap > 0; gap /= 2) {
    for (size_t i = gap; i < count; ++i) {
      for (size_t j = i; j >= gap && compare(nodes[j - gap], nodes[j]) >= 1; j -= gap) {
        void* t = nodes[j];
        nodes[j] = nodes[j - gap];
        nodes[j - gap] = t;
      }
    }
  }
}

int zread(CFile& file, void* buffer, unsigned count) {
  // A lock violation, the one failure the user may retry, cannot happen on
  // this platform's unlocked reads; every failure ends the read.
  int64_t n = file.Read(buffer, count);
  return n < 0 ? -1 : int(n);
}

}  // namespace kes
