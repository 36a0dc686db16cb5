/*
** TRANSFORM and FLIP (see builtins_picture.h).
**
** The picture state is set up afresh by every TRANSFORM call, so it lives
** in the call. The picture is read from the second work string, the
** number text is formatted into the first (by the number texts of
** builtins_numeric.h) and the result is built in the third, never longer
** than the edition's text limit: a template or a suffix that would pass
** it is cut there.
*/
#include "expr/builtins_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/builtin_routines.h"
#include "platform/char_case.h"
#include "platform/codepage.h"

namespace kes {

namespace {

constexpr const char* kDefaultNumberTemplate = "9999999999.99";
constexpr int kDefaultIntegerDigits = 10, kDefaultDecimals = 2;
// With an empty template, a number text whose point comes after more
// characters than this is the result as it stands.
constexpr int kPlainNumberText = 10;

// A result text that stops growing at its limit.
struct ResultText {
  char* text;
  size_t limit;
  size_t n = 0;
  void add(char ch) {
    if (n < limit) text[n++] = ch;
  }
  void add(const char* s) {
    while (*s) add(*s++);
  }
  void add(const char* s, size_t count) {
    for (size_t i = 0; i < count; ++i) add(s[i]);
  }
};

// The state of one TRANSFORM call: the fill of digit positions, the
// function codes and whether the suffix has been written.
struct PictureState {
  char pictureFill = ' ';
  bool pictureCredit = false;   // C: " CR" after a number that is not negative
  bool pictureDebit = false;    // X: " DB" after a negative number
  bool pictureParens = false;   // (: a negative number in parentheses
  bool pictureMinus = false;    // the number text holds a minus
  bool pictureSuffixDone = false;
  bool leftJustify = false;     // B
  bool blankWhenZero = false;   // Z
  bool upperCase = false;       // !
  bool insertLiterals = false;  // R

  // Counts a digit position; a "$" or "*" becomes the fill. True for the
  // point.
  bool CountPictureDigit(char ch, int* counter) {
    if (ch == '.') return true;
    if (ch == '9' || ch == '#' || ch == '$' || ch == '*') {
      ++*counter;
      if ((ch == '$' || ch == '*') && pictureFill == ' ') pictureFill = ch;
    }
    return false;
  }

  void AppendPictureSuffix(ResultText& out) {
    if (pictureSuffixDone) return;
    pictureSuffixDone = true;
    if (pictureMinus) {
      if (pictureParens) out.add(')');
      else if (pictureDebit) out.add(" DB");
    } else if (pictureCredit) {
      out.add(" CR");
    }
  }

  // Reads the function codes of a picture that begins with "@": the
  // template is the text after the first blank (none: empty).
  const char* ReadFunctionCodes(const char* picture) {
    if (picture[0] != '@') return picture;
    const char* p = picture + 1;
    for (; *p && *p != ' '; ++p) {
      switch (upper1252(*p)) {
        case 'C': pictureCredit = true; break;
        case 'X':
          pictureDebit = true;
          pictureParens = false;
          break;
        case '(':
          pictureParens = true;
          pictureDebit = false;
          break;
        case 'B': leftJustify = true; break;
        case 'Z': blankWhenZero = true; break;
        case '!': upperCase = true; break;
        case 'R': insertLiterals = true; break;
        default: break;
      }
    }
    return *p ? p + 1 : p;
  }
};

// Moves the first run of blanks of the result to its end.
void moveFirstBlanksToEnd(ResultText& out) {
  char* begin = out.text;
  char* end = out.text + out.n;
  char* first = std::find(begin, end, ' ');
  char* after = first;
  while (after < end && *after == ' ') ++after;
  size_t run = size_t(after - first);
  std::memmove(first, after, size_t(end - after));
  std::memset(end - run, ' ', run);
}

void transformNumber(ExprEngine& c, PictureState& st, const char* picture, ResultText& out) {
  double x = c.PopNumber();
  bool emptyTemplate = !*picture;
  const char* tpl = emptyTemplate ? kDefaultNumberTemplate : picture;
  int integerDigits = 0, decimals = 0;
  if (emptyTemplate) {
    integerDigits = kDefaultIntegerDigits;
    decimals = kDefaultDecimals;
  } else {
    const char* p = tpl;
    while (*p && !st.CountPictureDigit(*p++, &integerDigits)) {
    }
    for (; *p; ++p) st.CountPictureDigit(*p, &decimals);
  }
  int width = integerDigits + decimals + (decimals ? 1 : 0);
  // The number text, right-aligned in width; a text that does not fit the
  // width (or no number at all) overflows.
  char* number = c.stringBuffer1;
  size_t capacity = size_t(c.maxStringBytes) + 1;
  int length = FormatFixedNumber(x, width, decimals, number, capacity);
  bool written = length >= 0 && size_t(length) < capacity;
  if (!written) number[0] = 0;
  bool overflow = !written || length > width;
  char* minus = std::strchr(number, '-');
  st.pictureMinus = written ? minus != nullptr : std::signbit(x);

  char prefix = 0;
  if (st.pictureMinus) {
    if (st.pictureParens) prefix = '(';
    if ((st.pictureParens || st.pictureDebit) && minus) *minus = ' ';
  } else {
    if (x == 0 && st.blankWhenZero) {
      for (int i = 0; i < width; ++i) out.add(st.pictureFill);
      return;
    }
    if (st.pictureParens) prefix = ' ';
  }

  const char* point = std::strchr(number, '.');
  if (!point) point = std::strchr(number, ',');
  if (emptyTemplate && point && point - number > kPlainNumberText) {
    out.add(number);
  } else {
    if (prefix) out.add(prefix);
    const char* cursor = number;
    bool digitSeen = false;
    for (const char* t = tpl; *t; ++t) {
      char ch = overflow ? '*' : (*cursor ? *cursor : ' ');
      switch (*t) {
        case '$':
        case '*':
        case '9':
        case '#':
          out.add(ch == ' ' ? st.pictureFill : ch);
          if (isDigit(ch)) digitSeen = true;
          if (*cursor) ++cursor;
          break;
        case '.':
          if (*cursor) ++cursor;
          if (x == 0 && integerDigits > 0 && out.n > 0) {
            out.text[out.n - 1] = '0';
            digitSeen = true;
          }
          out.add('.');
          break;
        case ',':
          out.add(!overflow && !digitSeen ? st.pictureFill : ',');
          break;
        default:
          out.add(*t);
          break;
      }
    }
  }
  if (st.leftJustify) moveFirstBlanksToEnd(out);
  st.AppendPictureSuffix(out);
}

// Each position of the template takes one character of the text (a kept
// letter whole); a result at its limit ends before a character that does
// not fit.
void transformText(ExprEngine& c, const PictureState& st, const char* picture, ResultText& out) {
  const std::string_view s = c.HardSpacesToBlanks(c.PopString(c.stringBuffer1));
  char one[kLongestCp1252Char];
  size_t at = 0;
  auto take = [&](bool upper) {
    const size_t from = at;
    const std::string_view ch = upper ? std::string_view(one, caseCp1252Char(s, at, true, one))
                                      : s.substr(from, cp1252CharBytes(s, from));
    if (!upper) at += ch.size();
    if (out.n + ch.size() <= out.limit) out.add(ch.data(), ch.size());
    else out.n = out.limit;
  };
  if (!*picture) {
    while (at < s.size()) take(st.upperCase);
    return;
  }
  // The template ends where the text is used up.
  for (const char* t = picture; *t && at < s.size(); ++t) {
    if (*t == 'x' || *t == 'X') {
      take(st.upperCase);
    } else if (*t == '!') {
      take(true);
    } else {
      out.add(*t);
      if (!st.insertLiterals) at += cp1252CharBytes(s, at);
    }
  }
}

void pushResult(ExprEngine& c, const ResultText& out) {
  c.PushString(out.text, uint32_t(out.n + 1));
}

}  // namespace

int EvalTransform(ExprEngine& c) {
  if (c.callArgCount != 2) return 2;
  PictureState st;
  const char* picture = st.ReadFunctionCodes(c.HardSpacesToBlanks(c.PopString(c.stringBuffer2)));
  ResultText out{c.stringBuffer3, size_t(BuiltinTextLimit(c))};
  if (c.IsTopNumeric()) {
    transformNumber(c, st, picture, out);
  } else if (c.IsTopString()) {
    transformText(c, st, picture, out);
  } else {
    c.PopElements(1);
    out.add(picture);
  }
  pushResult(c, out);
  return 0;
}

int EvalFlip(ExprEngine& c) {
  if (c.callArgCount != 2) return 2;
  const char* sep = c.HardSpacesToBlanks(c.PopString(c.stringBuffer2));
  const char* s = c.HardSpacesToBlanks(c.PopString(c.stringBuffer1));
  ResultText out{c.stringBuffer3, size_t(BuiltinTextLimit(c))};
  // The part after a position: leading white space skipped, trailing
  // blanks cut.
  auto addAfter = [&](const char* from) {
    from = KesAppExpr::SkipWhiteSpace(from);
    size_t n = std::strlen(from);
    while (n > 0 && from[n - 1] == ' ') --n;
    out.add(from, n);
  };
  const char* at = nullptr;
  if (sep[0] == '*' && sep[1]) {
    if ((at = std::strchr(s, sep[1]))) {
      size_t n = size_t(at - s);
      while (n > 0 && s[n - 1] == ' ') --n;
      out.add(s, n);
    }
  } else if (sep[0] && sep[1] == '*') {
    if ((at = std::strchr(s, sep[0]))) addAfter(at + 1);
  } else if (sep[0]) {
    if ((at = std::strchr(s, sep[0]))) {
      addAfter(at + 1);
      out.add(' ');
      out.add(s, size_t(at - s));
    }
  }
  if (!at) out.add(s);
  pushResult(c, out);
  return 0;
}

}  // namespace kes
