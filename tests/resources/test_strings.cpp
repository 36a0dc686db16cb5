#include <gtest/gtest.h>

#include <map>

#include "resources/strings.h"

TEST(StringTable, LookupAndNoIdWithTwoTexts) {
  EXPECT_EQ(kes::resourceString(619), "Insufficient memory");
  EXPECT_TRUE(kes::resourceString(4000000000u).empty());
  size_t n = 0;
  const kes::StringEntry* all = kes::resourceStrings(&n);
  std::map<uint32_t, std::string_view> seen;
  for (size_t i = 0; i < n; ++i) {
    auto [it, fresh] = seen.emplace(all[i].id, all[i].text);
    if (!fresh) {
      EXPECT_EQ(it->second, all[i].text) << "string " << all[i].id << " has two texts";
    }
  }
}
