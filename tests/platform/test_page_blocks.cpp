// Large-page blocks, each made ready on a helper thread while the one
// before is used: every block taken is aligned, zeroed, whole and apart
// from the others, and stays the caller's once the source is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/page_blocks.h"

using namespace kes;

TEST(PageBlocks, BlocksMadeAheadComeZeroedAlignedAndApart) {
  constexpr size_t kBytes = kLargePage + 4096;  // rounded to two large pages
  std::vector<unsigned char*> taken;
  {
    PageBlockSource source(kBytes);
    for (int i = 0; i < 4; ++i) {
      auto* block = static_cast<unsigned char*>(source.Take());
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePage, 0u);
      EXPECT_TRUE(std::all_of(block, block + kBytes, [](unsigned char c) { return c == 0; })) << "block " << i;
      for (const unsigned char* other : taken) EXPECT_TRUE(block + kBytes <= other || other + kBytes <= block);
      std::memset(block, 0xA5, kBytes);
      taken.push_back(block);
    }
  }
  for (unsigned char* block : taken) {
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[kBytes - 1], 0xA5);
    givePageBlock(block, kBytes);
  }
}
