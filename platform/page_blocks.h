/*
** Memory for a long run of objects, taken from the system in large pages
** where it gives them.
**
** A first write to a page the program has not touched before costs a
** fault into the system, and in a virtual machine that fault may cost
** more than the work the program then does on the page: a hundred
** thousand field records, 4 KiB page by page, spent more time in those
** faults than in being made. A large page (2 MiB) costs one fault. Where
** the system keeps large pages for the memory that asks for them, or
** gives none, the memory is made of ordinary pages and works the same.
*/
#pragma once

#include <cstddef>

namespace kes {

// The size of a large page: the block size that takePageBlock serves
// best.
inline constexpr size_t kLargePage = size_t(2) << 20;

// bytes of zeroed memory aligned to a large page, in whole large pages
// (bytes rounded up); null when the system has no memory for it.
void* takePageBlock(size_t bytes);
// Gives back memory takePageBlock took, with the size asked for.
void givePageBlock(void* at, size_t bytes);

}  // namespace kes
