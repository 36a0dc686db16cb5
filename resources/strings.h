/*
** The string table: every numbered text of the program. Each subsystem
** keeps its texts in a file of its own (strings_<area>.inc); the build
** gathers every such file into one table, sorted once on first use.
*/
#pragma once

#include <cstdint>
#include <string_view>

namespace kes {

struct StringEntry {
  uint32_t id;
  std::string_view text;
};

// The text of a string id, or an empty view when the table has none.
std::string_view resourceString(uint32_t id);
bool hasResourceString(uint32_t id);

// Every entry, for the table's own checks (duplicates with two texts).
const StringEntry* resourceStrings(size_t* count);

}  // namespace kes
