/*
 * Finds texts by number in a table compiled into the program. Lookups use a binary search over a
 * copy sorted by id, after a scan of the edition's own short list where that applies. The buffer
 * loader builds on the same lookup and hands out a shared text buffer, so a later load into that
 * buffer replaces the text.
 */
#include "resources/strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/edition.h"
#include "platform/helpers.h"

namespace kes {

namespace {

constexpr StringEntry kTable[] = {
#include "strings_all.inc"
};

// Consulted first in the Xbase edition.
constexpr StringEntry kXbaseTable[] = {
#include "xbase_strings.inc"
};

const std::vector<StringEntry>& sorted() {
  static const std::vector<StringEntry> table = [] {
    std::vector<StringEntry> t(std::begin(kTable), std::end(kTable));
    // A stable sort keeps entries with equal ids in table order, so the lookup returns the first
    // of them.
    std::stable_sort(t.begin(), t.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return t;
  }();
  return table;
}

}  // namespace

std::string_view resourceString(uint32_t id) {
  if (isXbase()) {
    for (const StringEntry& e : kXbaseTable)
      if (e.id == id) return e.text;
  }
  const auto& t = sorted();
  auto it = std::lower_bound(t.begin(), t.end(), id,
                             [](const StringEntry& e, uint32_t v) { return e.id < v; });
  return (it != t.end() && it->id == id) ? it->text : std::string_view();
}

bool hasResourceString(uint32_t id) {
  const auto& t = sorted();
  // The comparison reads ids only, so the probe's empty text plays no part.
  return std::binary_search(t.begin(), t.end(), StringEntry{id, {}},
                            [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
}

const StringEntry* resourceStrings(size_t* count) {
  *count = std::size(kTable);
  return kTable;
}

char* loadTextBuffer(uint32_t id, int buffer) {
  char* b = textBuffer(buffer);
  std::memset(b, 0, kTextBufferSize);
  std::string_view text = resourceString(id);
  // Longer texts are cut; the cleared bytes after the copy end the text.
  size_t n = text.size() < kTextBufferSize - 2 ? text.size() : kTextBufferSize - 2;
  if (n) std::memcpy(b, text.data(), n);
  return b;
}

}  // namespace kes
