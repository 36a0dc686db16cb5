/*
** Comparison of two values of one field type, with the numeric tolerance
** and the date patterns of the selection criteria, and the match of a
** memo field's text against a pattern (see expr_engine.h).
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/char_case.h"
#include "expr/collation.h"

namespace kes {

// Orders stored values and matches memo text, with the kind bits choosing the path.
// CompareTypedValues sends numbers to CompareNumbers, which also settles the time part of times
// and datetimes, and copies texts into the two compare buffers before the collation compares them.
// SetFloatCompTolerance prepares the two members CompareNumbers reads: a positive tolerance counts
// steps between neighbouring doubles, a negative one is a power of ten relative to the larger
// value. MatchWildcard prepares the pattern and moves the memo window, while anchoredMemoMatch
// tests one window position.
void ExprEngine::SetFloatCompTolerance(int code) {
  m_numericTolerance = 0.0;
  if (code >= -30 && code <= -10) {
    m_floatCompTolerance = code;
    m_numericTolerance = std::pow(10.0, code);
  } else {
    // Zero becomes 1, which means exact comparison, since no distance is above 0 and below 1. A
    // negative code outside -30 to -10 is exact too, because the relative tolerance stays 0.0.
    m_floatCompTolerance = code == 0 ? 1 : code;
  }
}

int ExprEngine::CompareNumbers(double x, double y) const {
  if (KesAppExpr::IsNullNumber(x)) x = 0.0;
  if (KesAppExpr::IsNullNumber(y)) y = 0.0;
  // Two infinities of one sign subtract to NaN and so count as equal.
  double d = x - y;
  if (d == 0.0 || std::isnan(d)) return 0;
  int tolerance = m_floatCompTolerance;
  if (tolerance > 0) {
    int64_t bx, by;
    std::memcpy(&bx, &x, 8);
    std::memcpy(&by, &y, 8);
    // Units in the last place: only values of one sign are that close.
    if ((bx < 0) == (by < 0)) {
      // The unsigned subtraction gives the distance in representable steps. With a tolerance of 4,
      // values 3 steps apart are equal and values 4 steps apart are not.
      uint64_t units = bx > by ? uint64_t(bx) - uint64_t(by) : uint64_t(by) - uint64_t(bx);
      if (units > 0 && units < uint64_t(tolerance)) return 0;
    }
  } else if (tolerance < 0) {
    // With code -10, 1000 and 1000.00000001 differ by about 1e-11 of their size and count as
    // equal. An infinite operand gives no finite ratio, so the sign of d decides.
    double relative = std::fabs(d) / std::max(std::fabs(x), std::fabs(y));
    if (std::isfinite(relative) && relative < m_numericTolerance) return 0;
  }
  return d < 0 ? -1 : 1;
}

// Only b may hold a date pattern, so the operands are not interchangeable. The sign carries the
// result.
int ExprEngine::CompareTypedValues(const uint8_t* a, const uint8_t* b, uint32_t type) {
  type &= kKindTypeMask;
  if (type & kKindNumeric) return CompareNumbers(loadDouble(a), loadDouble(b));
  if (type & kKindLogical) return int(a[0]) - int(b[0]);
  if (type & (kKindDate | kKindDateTime | kKindTime)) {
    int32_t da = loadDay(a), db = loadDay(b);
    bool withTime = type & (kKindDateTime | kKindTime);
    double ta = withTime ? loadDouble(a + 4) : 0.0, tb = withTime ? loadDouble(b + 4) : 0.0;
    auto blank = [&](int32_t day, double time) {
      if (type & kKindDate) return day == kBlankDate;
      if (type & kKindDateTime) return day == kBlankDate && KesAppExpr::IsNullNumber(time);
      return KesAppExpr::IsNullNumber(time);
    };
    bool blankA = blank(da, ta), blankB = blank(db, tb);
    // Blanks are settled before any pattern or day test: two are equal, and one alone sorts below
    // every other value.
    if (blankA) return blankB ? 0 : -1;
    if (blankB) return 1;
    if ((type & kKindTime) || uint32_t(db) < kPatternThreshold) {
      if (!(type & kKindTime) && da != db) return da < db ? -1 : 1;
      if (type & kKindDate) return 0;
      return CompareNumbers(ta, tb);
    }
    // b is a pattern: compare the parts it names, year first.
    if (!isValidDay(da)) return da < 0 ? -1 : 1;
    // The low bytes hold day and month, the 15 bits above them the year, and the top bit is
    // dropped. 0xFFFF03FE reads as this year, month 3, any day.
    uint32_t pattern = uint32_t(db);
    int yearCode = int((pattern >> 16) & 0x7FFF), month = int((pattern >> 8) & 0xFF),
        day = int(pattern & 0xFF);
    DateRecord today;
    KesAppExpr::GetToday(&today);
    DateRecord parts;
    KesAppExpr::DayNumberToDate(da, &parts);
    int want[3], have[3] = {parts.year, parts.month, parts.day};
    bool any[3] = {yearCode == 0x7FFE, month == 254, day == 254};
    // Year codes below 1600 are offsets from 1600, so 424 and 2024 both mean 2024.
    want[0] = yearCode == 0x7FFF ? today.year : yearCode < 1600 ? yearCode + 1600 : yearCode;
    want[1] = month == 255 ? today.month : month;
    want[2] = day == 255 ? today.day : day;
    // The first named part that differs decides; a part that accepts anything is passed over, so a
    // later part can still decide.
    for (int i = 0; i < 3; ++i)
      if (!any[i] && have[i] != want[i]) return have[i] < want[i] ? -1 : 1;
    return (type & kKindDateTime) ? CompareNumbers(ta, tb) : 0;
  }
  // Texts (character and memo): trailing blanks cut, hard spaces blanks.
  char* x = m_compareBuffer1.data();
  char* y = m_compareBuffer2.data();
  size_t limit = m_compareBuffer1.size() - 1;
  copyText(x, reinterpret_cast<const char*>(a), limit);
  copyText(y, reinterpret_cast<const char*>(b), limit);
  // Hard spaces are converted before trimming, otherwise those at the end would survive TrimRight.
  HardSpacesToBlanks(x);
  HardSpacesToBlanks(y);
  size_t nx = TrimRight(x), ny = TrimRight(y);
  return StringCompareHook(std::string_view(x, nx), std::string_view(y, ny), ctx().collation().comparisons,
                           ctx().collation().compareCase);
}

bool ExprEngine::anchoredMemoMatch(const char* pattern, const uint8_t* window,
                                         bool wildcards, bool prefix) {
  CompareSwitches s = compareSwitchesOf(m_context);
  TextCursor p(pattern);
  TextCursor t;
  t.p = window;
  // The length is bounded because a full window need not contain a NUL.
  t.end = window + strnlen(reinterpret_cast<const char*>(window), kMemoCells);
  while (!p.atEnd()) {
    uint8_t c = p.cur();
    if (wildcards && (c == '?' || (s.one && c == s.one))) {
      if (t.atEnd()) return false;
      p.next();
      t.nextChar();
      continue;
    }
    // Stepping over the escape sends the next character straight to matchPatternChar, past the
    // wildcard test above. An escape at the very end stands for itself.
    if (wildcards && s.escape && c == s.escape && p.p + 1 < p.end && p.p[1]) p.next();
    if (t.atEnd() || !matchPatternChar(p, t, s)) return false;
  }
  return t.atEnd() || prefix;
}

bool ExprEngine::MatchWildcard(const char* pattern, FieldRecord* field, bool like) {
  // Only a memo has a window to read (a mismatched kind matches nothing).
  if (!field || !field->isMemo()) return false;
  if (!field->value) return !pattern[0];
  if (!pattern[0]) return memoIsEmpty(field);
  if (!fillMemo(field, -1)) {
    resetMemoValues();
    return false;
  }
  CompareSwitches s = compareSwitchesOf(m_context);
  // The pattern is changed below, so the work is done on a copy.
  char* p = stringBuffer3;
  copyText(p, pattern, size_t(maxStringBytes));
  HardSpacesToBlanks(p);
  auto isMany = [&](char c) { return c == '*' || (s.many && uint8_t(c) == s.many); };
  bool floating = false, prefix = false;
  if (like) {
    if (isMany(*p)) {
      floating = true;
      ++p;
    }
    size_t n = std::strlen(p);
    if (n > 0 && isMany(p[n - 1])) {
      // An odd run of escapes makes the last character literal, an even run leaves it a wildcard.
      // With a backslash as escape, ab\* keeps its star, while ab\\* loses it and becomes a prefix
      // match.
      size_t escapes = 0;
      while (s.escape && escapes + 1 < n && uint8_t(p[n - 2 - escapes]) == s.escape) ++escapes;
      if (escapes % 2 == 0) {
        prefix = true;
        p[n - 1] = 0;
      }
    }
  }
  bool match;
  if (!floating) {
    match = anchoredMemoMatch(p, field->value, like, prefix);
  } else {
    // The window moves on one cell per failed try: *cd on abcd is tried at abcd, bcd and cd. The
    // match comes before the end test, so an empty remaining pattern can still match at the end of
    // the text.
    for (;;) {
      match = anchoredMemoMatch(p, field->value, true, prefix);
      if (match || field->value[0] == 0 || !fillMemo(field, 1)) break;
    }
  }
  resetMemoValues();
  return match;
}

}  // namespace kes
