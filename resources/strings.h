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

// The text of a string id, or an empty view when the table has none. The
// Xbase edition words a few texts its own way (xbase_strings.inc).
std::string_view resourceString(uint32_t id);
bool hasResourceString(uint32_t id);

// Loads string id into text buffer 0 or 1 (at most 254 characters) and
// returns it; a missing id leaves the buffer empty. Any other buffer number
// is treated as 1.
char* loadTextBuffer(uint32_t id, int buffer);

// Every entry, for the table's own checks (duplicates with two texts).
const StringEntry* resourceStrings(size_t* count);

// A table's text in a code page that cannot be read (its path and mark).
inline constexpr uint32_t kStrUnreadableCodePage = 61960;

// "Insufficient memory", shown by the run and its preparation.
inline constexpr uint32_t kStrNoMemory = 619;

}  // namespace kes
