// Formatted text appended to a buffer the caller keeps, as the export
// drivers build their markup: no allocation once the buffer has grown.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace kes {

inline void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void appendf(std::string& out, const char* format, ...) {
  char buf[200];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

}  // namespace kes
