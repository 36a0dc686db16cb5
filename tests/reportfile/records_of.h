// The records of a report stream read back from a library chain.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace kes::test {

// Cuts a library chain's padding: the records' own lengths tell where the
// stream ends.
inline std::string recordsOf(const std::string& chain) {
  size_t at = 0;
  while (at + 4 <= chain.size()) {
    unsigned type = uint8_t(chain[at]) | uint8_t(chain[at + 1]) << 8;
    unsigned len = uint8_t(chain[at + 2]) | uint8_t(chain[at + 3]) << 8;
    if (type == 0) break;
    at += 4 + len;
  }
  return chain.substr(0, std::min(at, chain.size()));
}

}  // namespace kes::test
