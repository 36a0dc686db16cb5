/*
** Formatting of message texts the way the system's wsprintf does it:
** %[-][#][0][width][.precision][h|l]type with the types c, d, i, u, x, X
** and s, and "%%" for a percent sign. The arguments are typed values
** given alongside, never read from the format, so a text from outside
** (a file name, a report's own text) used as a format can at worst print
** a wrong number, never reach memory it should not. An argument of the
** wrong kind prints as the kind asked for (a number as its digits, a text
** as 0); a missing one prints nothing for %s and 0 for numbers.
*/
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kes {

struct FormatArg {
  enum class Kind { Number, Text } kind;
  long long number = 0;
  std::string_view text;

  FormatArg(int v) : kind(Kind::Number), number(v) {}
  FormatArg(long v) : kind(Kind::Number), number(v) {}
  FormatArg(long long v) : kind(Kind::Number), number(v) {}
  FormatArg(unsigned v) : kind(Kind::Number), number(v) {}
  FormatArg(unsigned long v) : kind(Kind::Number), number(static_cast<long long>(v)) {}
  FormatArg(const char* s) : kind(Kind::Text), text(s ? s : "") {}
  FormatArg(std::string_view s) : kind(Kind::Text), text(s) {}
  FormatArg(const std::string& s) : kind(Kind::Text), text(s) {}
};

// The bytes of a formatted message: the 520-byte formatting buffer less
// its NUL.
inline constexpr size_t kMessageTextLimit = 519;

// The formatted text, cut to at most maxLength bytes between characters
// (a kept letter is never cut in half).
std::string formatMessageText(std::string_view format, std::initializer_list<FormatArg> args,
                              size_t maxLength = kMessageTextLimit);

}  // namespace kes
