/*
 * Expands a printf-style format in one left-to-right pass. Plain characters are copied, and each
 * specification is parsed into flags, width, precision and size before its type turns the next
 * argument into a field. Precision and sign are settled on that field first and padding to the
 * width comes last, so the padding counts them. The output limit is tested between steps, so the
 * last field may overshoot and is trimmed at the end.
 */
#include "resources/message_format.h"

#include <vector>

#include "platform/codepage.h"

namespace kes {

namespace {

std::string digits(unsigned long long v, unsigned base, bool upper) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  // The loop body runs once even for 0, so zero gives "0" and not an empty text.
  do {
    s.insert(s.begin(), d[v % base]);
    v /= base;
  } while (v);
  return s;
}

}  // namespace

std::string formatMessageText(std::string_view format, std::initializer_list<FormatArg> args,
                              size_t maxLength) {
  std::vector<FormatArg> argv(args);
  size_t next = 0;
  std::string out;
  size_t i = 0;
  while (i < format.size() && out.size() < maxLength) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= format.size()) break;  // a lone '%' at the end prints nothing
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    bool left = false, alt = false, zero = false;
    for (; i < format.size(); ++i) {
      if (format[i] == '-') left = true;
      else if (format[i] == '#') alt = true;
      else if (format[i] == '0') zero = true;
      else break;
    }
    size_t width = 0;
    // The test before each digit keeps the width at 9999 or less, which bounds the padding a
    // format can ask for.
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 1000)
      width = width * 10 + size_t(format[i++] - '0');
    bool hasPrecision = false;
    size_t precision = 0;
    if (i < format.size() && format[i] == '.') {
      hasPrecision = true;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 1000)
        precision = precision * 10 + size_t(format[i++] - '0');
    }
    bool isShort = false;
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) isShort = format[i++] == 'h';
    // A specification that ends before its type prints nothing.
    if (i >= format.size()) break;
    char type = format[i++];
    // Null once the arguments run out; the cases below then work from 0 or an empty field.
    const FormatArg* a = next < argv.size() ? &argv[next] : nullptr;
    std::string field;
    bool numeric = true;
    long long n = a && a->kind == FormatArg::Kind::Number ? a->number : 0;
    switch (type) {
      case 'd':
      case 'i': {
        // Cuts the value to 16 or 32 bits before printing: 70000 under %hd gives 4464.
        if (isShort) n = static_cast<short>(n);
        else n = static_cast<int>(n);
        // Negating in unsigned arithmetic yields the magnitude without signed overflow.
        unsigned long long mag = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                       : static_cast<unsigned long long>(n);
        field = digits(mag, 10, false);
        // Precision zeros go in before the sign, so -7 under %.3d becomes -007.
        if (hasPrecision && field.size() < precision) field.insert(0, precision - field.size(), '0');
        if (n < 0) field.insert(field.begin(), '-');
        ++next;
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        // Negative numbers wrap to the unsigned size: -1 prints as 4294967295 under %u and as ffff
        // under %hx.
        unsigned long long v = isShort ? static_cast<unsigned short>(n) : static_cast<unsigned>(n);
        field = digits(v, type == 'u' ? 10 : 16, type == 'X');
        if (hasPrecision && field.size() < precision) field.insert(0, precision - field.size(), '0');
        if (alt && type != 'u' && v) field.insert(0, type == 'X' ? "0X" : "0x");
        ++next;
        break;
      }
      case 'c':
      case 'C':
        numeric = false;
        // A zero character adds nothing, so no NUL lands inside the text.
        if (static_cast<char>(n)) field = std::string(1, static_cast<char>(n));
        ++next;
        break;
      case 's':
      case 'S':
        numeric = false;
        if (a && a->kind == FormatArg::Kind::Text) field = std::string(a->text);
        else if (a) field = std::to_string(a->number);
        if (hasPrecision && field.size() > precision) field.resize(precision);
        ++next;
        break;
      default:
        // Not a type: the system prints the character itself.
        field = std::string(1, type);
        // No argument is consumed here, so the next specification still gets it.
        numeric = false;
        break;
    }
    if (field.size() < width) {
      size_t pad = width - field.size();
      if (left) field.append(pad, ' ');
      else if (zero && numeric && !hasPrecision) {
        // Zeros go in after a minus sign: -42 under %06d becomes -00042.
        size_t at = !field.empty() && field[0] == '-' ? 1 : 0;
        field.insert(at, pad, '0');
      } else {
        field.insert(0, pad, ' ');
      }
    }
    out += field;
  }
  if (out.size() > maxLength) out.resize(cp1252CutLength(out, maxLength));
  return out;
}

}  // namespace kes
