/*
** Collation: every comparison of texts goes through four process-wide
** hooks. By default they compare by character code, folding case when
** asked. When the sort definition file defines sort-order tables for the
** characters 128-255, the three text hooks switch to the collated
** comparison, which sorts such a character as a letter (single table), as
** two letters (expansion table) or just after a given character (weight
** table). The key hook of the index reader never switches.
**
** The hooks read the comparison switches of the evaluation context bound with
** bindCollation (identical comparison, combined case for comparing and
** for sorting) and the document's wildcard and escape characters.
** Characters below 128 are compared directly; the tables are consulted
** only for characters at or above 128, through a lookup built once. A
** letter kept as an escape (platform/codepage.h) is one character, which
** no table names; folding case folds it by Unicode's simple case folding.
**
** Texts are views: a NUL inside a view ends it, as it ends a C string.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/char_case.h"  // compareNoCase, the default sort routine
#include "platform/codepage.h"

namespace kes {

class EvalContext;

// A read position in a text; the current character is 0 at the end.
struct TextCursor {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  TextCursor() = default;
  explicit TextCursor(std::string_view s)
      : p(reinterpret_cast<const uint8_t*>(s.data())), end(p + s.size()) {}
  uint8_t cur() const { return p < end ? *p : 0; }
  void next() {
    if (p < end) ++p;
  }
  // Past the whole character (a kept letter's escape too).
  void nextChar() {
    p += cp1252CharBytes(std::string_view(reinterpret_cast<const char*>(p), size_t(end - p)), 0);
  }
  bool atEnd() const { return cur() == 0; }
  std::string_view rest() const { return {reinterpret_cast<const char*>(p), size_t(end - p)}; }
};

// One table of the sort definition: entry 0 is empty, entries 1 .. count-1
// stand in file order; lowerCount - 1 of them map to a lower-case letter.
struct SortEntry {
  uint8_t ch = 0;      // the character, 128-255
  uint8_t first = 0;   // letter, first letter of an expansion, or weight character
  uint8_t second = 0;  // second letter of an expansion
};

inline constexpr int kSortTableEntries = 128;

struct SortOrderTable {
  std::array<SortEntry, kSortTableEntries + 1> entries{};
  int count = 1;       // entries + 1
  int lowerCount = 1;  // lower-case entries + 1
  int size() const { return count - 1; }
  bool full() const { return count > kSortTableEntries; }
  void clear() { *this = SortOrderTable(); }
};

enum SortKind : uint8_t { kSortPlain = 0, kSortSingle = 1, kSortExpansion = 2, kSortWeight = 3 };

struct SortOrderTables {
  SortOrderTable single;     // sortSingleTable
  SortOrderTable expansion;  // sortExpansionTable
  SortOrderTable weight;     // sortWeightTable
  struct Lookup {
    uint8_t kind = kSortPlain;
    uint8_t index = 0;
    uint8_t folded = 0;  // found for a folded character: its letters fold too
  };
  // [fold][character]: the first entry that a lookup finds, single table
  // first, then expansions, then weights. Folded, a character finds the
  // entries of its folded form, those of lower-case letters first.
  std::array<std::array<Lookup, 256>, 2> lookup{};
  bool empty() const { return single.size() + expansion.size() + weight.size() == 0; }
  void clear();
  void buildLookup();
};

// ---- Hooks ----
using StringCompareFn = int (*)(std::string_view a, std::string_view b, int identical, int fold);
using CharCompareFn = int (*)(TextCursor& a, TextCursor& b);
using SortCompareFn = int (*)(std::string_view a, std::string_view b);
using KeyCompareFn = int (*)(const char* a, const char* b, int length, int ignored, int fold);

extern StringCompareFn StringCompareHook;
extern CharCompareFn CharCompareHook;
extern SortCompareFn SortCompareHook;
extern KeyCompareFn KeyCompareHook;

// The context whose switches the hooks read (null: all switches off).
void bindCollation(const EvalContext* context);
// Switches the three text hooks to the collated routines over tables.
void useCollatedCompare(const SortOrderTables* tables);
// Puts the default routines back and forgets the tables.
void useDefaultCompare();
bool collatedCompareActive();

// The switches a comparison reads: of the bound context, or of a given
// one (all off for none).
struct CompareSwitches {
  int identical = 0;    // identicalCompare
  int compareFold = 0;  // caseInsensitiveCompare
  int sortFold = 0;     // caseInsensitiveSort
  uint8_t many = 0, one = 0, escape = 0;  // the document's wildcards
};
CompareSwitches compareSwitches();
CompareSwitches compareSwitchesOf(const EvalContext* context);

// One plain pattern character against the text's current character:
// exactly (folding case as asked) under identical comparison, else
// through CharCompareHook, which may take two characters of either side
// for an expansion. Both cursors end past what was compared.
bool matchPatternChar(TextCursor& pattern, TextCursor& text, const CompareSwitches& s);

// ---- Comparison routines ----
int defaultStringCompare(std::string_view a, std::string_view b, int identical, int fold);
int defaultCharCompare(TextCursor& a, TextCursor& b);
int collateCompare(std::string_view a, std::string_view b, int identical, int fold);
int collateCharCompare(TextCursor& a, TextCursor& b);
int collateSortCompare(std::string_view a, std::string_view b);
int matchAt(std::string_view text, std::string_view pattern, size_t n, int identical, int fold);
int compareFixedTexts(const char* a, const char* b, int length, int fold, int systemCompare);
int compareFixedKeys(const char* a, const char* b, int length, int ignored, int fold);
int compareBytes(const void* a, const void* b, size_t length);

// 1 when the whole text matches the whole pattern: '*' (and the document's
// many-character wildcard) any run, '?' (and its one-character wildcard)
// one character, the escape character makes the next one plain.
int wildcardMatch(std::string_view pattern, std::string_view text);

// ---- Language drivers ----
// The weight of each character in the order a table's language driver
// (byte 29 of a dBASE table header) sorts its index keys in, or null for
// the drivers whose keys sort by character code.
const uint8_t* languageDriverWeights(uint8_t driver);
// Two keys of length bytes by those weights, up to the first NUL: the sign
// of the first difference. fold: A-Z weigh as a-z.
int compareWeightedKeys(const char* a, const char* b, int length, const uint8_t* weights, int fold);

// ---- Other helpers ----
int IndexCacheBudget(int requested);
using NodeCompareFn = int (*)(const void* a, const void* b);
void shellSortNodes(void** nodes, size_t count, NodeCompareFn compare);

class CFile;
// Reads up to count bytes from the file's current position: the number
// read, or -1 after a read error.
int zread(CFile& file, void* buffer, unsigned count);

}  // namespace kes
