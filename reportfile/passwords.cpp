/*
 * Turns report passwords into the bytes a report stores and back again. A store formats the time
 * of day and the password into one text and swaps the halves of its bytes; recovery cuts off the
 * time and swaps again. ReportFiles keeps the two results as members, so StorePasswords has to run
 * before they are written and RecoverPasswords after they are read.
 */
#include "reportfile/passwords.h"

#include <cassert>
#include <chrono>
#include <cstdio>

#include "reportfile/report_files.h"

namespace kes {

std::string PasswordScramble(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The unsigned copy keeps the right shift from dragging in a sign bit for bytes above 0x7F.
    // For example 'A', 0x41, becomes 0x14.
    auto b = static_cast<unsigned char>(c);
    c = static_cast<char>((b >> 4) | ((b & 0x0F) << 4));
  }
  return out;
}

std::string PasswordStoredForm(std::string_view password, bool designer, int hour, int minute,
                               int second, int millisecond) {
  if (password.empty()) return {};
  // 40 bytes with the NUL: the prefix and at most 30 characters.
  char text[kPasswordPrefix + kPasswordMax + 1];
  // The length goes to "%.*s" as a precision because a string_view need not end in a NUL. Longer
  // passwords are cut to 30 characters without an error.
  int n = password.size() > kPasswordMax ? int(kPasswordMax) : int(password.size());
  // The widths add up to 9 in both orders, as long as each value fits its field. Designer at
  // 9:05:07 and 42 ms gives " 9 5 7 42", padded with blanks, not zeros.
  if (designer)
    std::snprintf(text, sizeof text, "%2d%2d%2d%3d%.*s", hour, minute, second, millisecond, n,
                  password.data());
  else
    std::snprintf(text, sizeof text, "%3d%2d%2d%2d%.*s", millisecond, hour, minute, second, n,
                  password.data());
  return PasswordScramble(text);
}

std::string PasswordStoredFormNow(std::string_view password, bool designer) {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  auto ms = duration_cast<milliseconds>(now).count();
  // The count since the epoch is reduced to one UTC day. A remainder of 3,723,004 ms splits into 1
  // h, 2 min, 3 s and 4 ms.
  auto ofDay = ms % (24LL * 3600 * 1000);
  int millisecond = int(ofDay % 1000);
  int second = int(ofDay / 1000 % 60);
  int minute = int(ofDay / 60000 % 60);
  int hour = int(ofDay / 3600000);
  return PasswordStoredForm(password, designer, hour, minute, second, millisecond);
}

std::string PasswordFromStoredForm(std::string_view stored) {
  // A form with no byte after the prefix reads as no password, which also covers the empty form.
  if (stored.size() <= kPasswordPrefix) return {};
  return PasswordScramble(stored.substr(kPasswordPrefix, kPasswordMax));
}

// ---- The stored forms of a report ----

void ReportFiles::StorePasswords(std::string_view designer, std::string_view runtime) {
  m_strDesignerStoredForm = PasswordStoredFormNow(designer, true);
  m_strRuntimeStoredForm = PasswordStoredFormNow(runtime, false);
}

void ReportFiles::RecoverPasswords(std::string& designer, std::string& runtime) const {
  designer = PasswordFromStoredForm(m_strDesignerStoredForm);
  runtime = PasswordFromStoredForm(m_strRuntimeStoredForm);
}

}  // namespace kes
