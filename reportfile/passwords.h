/*
** Report passwords in their stored form.
**
** A report carries a designer and a runtime password (at most 30
** characters, compared case-sensitively; empty means not set). The report
** record holds each as a 9-character time prefix followed by the password,
** with the two 4-bit halves of every byte swapped. This form is part of
** the report file format: files written here and by earlier versions read
** alike. It hides the password from a casual look at the file and nothing
** more; the prefix makes two stores of one password differ.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

inline constexpr size_t kPasswordMax = 30;
inline constexpr size_t kPasswordPrefix = 9;

// Every byte with its two halves swapped; applying it twice gives the text.
std::string PasswordScramble(std::string_view text);

// The stored form of a password at a given time of day (UTC): designer
// prefix "%2d%2d%2d%3d" (hour, minute, second, milliseconds), runtime
// prefix "%3d%2d%2d%2d" (milliseconds, hour, minute, second). At most 39
// characters; an empty password gives an empty form.
std::string PasswordStoredForm(std::string_view password, bool designer, int hour, int minute,
                               int second, int millisecond);
// The same at the current time of the system clock.
std::string PasswordStoredFormNow(std::string_view password, bool designer);

// The password of a stored form: the prefix is skipped, never read. A
// damaged form longer than 39 characters gives its first 30 characters.
std::string PasswordFromStoredForm(std::string_view stored);

}  // namespace kes
