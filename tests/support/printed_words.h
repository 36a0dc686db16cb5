// The words of a printed text (pdftotext's) in order, whatever lines and
// columns they stand in: for checking that every word of a wrapped value
// printed, and in its order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace kes::test {

inline std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(" \t\r\n\f", at), text.size());
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

inline std::vector<std::string> wordsOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return wordsOf(text);
}

}  // namespace kes::test
