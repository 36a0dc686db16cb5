/*
** Comparison hooks and value helpers shared by the engine: the fixed-width
** key comparison the index reader calls through KeyCompareHook, the plain
** byte comparison, and the block read with retry used by the file readers.
**
** Only what the file readers call is here so far; the collated text
** comparison and the other hooks come with the expression language.
*/
#pragma once

#include <cstddef>

namespace kes {

class CFile;

// Compares two keys of length bytes as texts ending at their first NUL
// (at most 251 bytes are looked at), as unsigned characters; with caseFlag
// the letters A to Z compare equal to a to z. With systemCompare the
// locale's comparison is used instead. Negative, 0 or positive.
int compareFixedTexts(const char* key1, const char* key2, int length, int caseFlag,
                      int systemCompare);

// The key comparison hook: (key 1, key 2, length, ignored word, case flag).
using KeyCompareFn = int (*)(const char*, const char*, int, int, int);
extern KeyCompareFn KeyCompareHook;

// The difference of the first unequal bytes (unsigned), 0 when equal.
int compareBytes(const void* a, const void* b, size_t length);

// Reads up to count bytes from the file's current position: the number
// read, or -1 after a read error.
int zread(CFile& file, void* buffer, unsigned count);

}  // namespace kes
