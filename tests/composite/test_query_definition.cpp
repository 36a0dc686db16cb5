/*
 * Pins the stored form of a query definition and how loading copes with damaged blocks. Save
 * writes tagged, NUL-ended entries and scrambles the block; Load takes the same bytes back. The
 * tests therefore use plain() to read saved bytes as text and again to build blocks for Load.
 * Further cases cover passwords in the connect string and random bytes given straight to
 * FromBlock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <string>
#include <vector>

#include "composite/query_definition.h"
#include "platform/tempfiles.h"

using namespace kes;

namespace {
QueryDefinition sample(const char* connect = "DSN=Sales;UID=ann") {
  QueryDefinition q;
  q.name = "Orders";
  q.dataSource = "Sales";
  q.query = "SELECT * FROM ORDERS";
  q.connect = connect;
  return q;
}
// Works in both directions, because the byte map is its own inverse. The string is taken by value,
// so the caller's stream stays scrambled and can still be loaded.
std::string plain(std::string bytes) {
  QueryDefinition::ScrambleBlock(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}
}  // namespace

TEST(QueryDefinition, BlockLayoutAndRoundTrip) {
  QueryDefinition q = sample();
  // 6, 5, 17 and 20 are the lengths of the four values. 36 is the four tags with their equals
  // signs (5 + 12 + 8 + 6 = 31), a NUL after each value and the closing NUL: 84 bytes in all.
  EXPECT_EQ(q.StoredSize(), 6u + 5 + 17 + 20 + 36);
  std::string stream;
  ASSERT_TRUE(q.Save(&stream));
  EXPECT_EQ(plain(stream), std::string("NAME=Orders\0DATA_SOURCE=Sales\0CONNECT=DSN=Sales;UID=ann\0"
                                       "QUERY=SELECT * FROM ORDERS\0\0",
                                       q.StoredSize()));
  QueryDefinition back;
  EXPECT_TRUE(back.Load(&stream));
  EXPECT_EQ(back.name, "Orders");
  EXPECT_EQ(back.dataSource, "Sales");
  EXPECT_EQ(back.query, "SELECT * FROM ORDERS");
  EXPECT_EQ(back.connect, "DSN=Sales;UID=ann");
}

// The byte map is part of the file format: its values are pinned.
TEST(QueryDefinition, ScrambleIsFixedAndItsOwnInverse) {
  uint8_t bytes[] = {'N', 'A', 'M', 'E', '=', 0, 0xFF, 0x12};
  ASSERT_TRUE(QueryDefinition::ScrambleBlock(bytes, sizeof bytes));
  const uint8_t expected[] = {0xB1, 0x41, 0x81, 0x01, 0x86, 0x55, 0xAA, 0x74};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  QueryDefinition::ScrambleBlock(all.data(), all.size());
  QueryDefinition::ScrambleBlock(all.data(), all.size());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(all[size_t(i)], i);
  EXPECT_FALSE(QueryDefinition::ScrambleBlock(nullptr, 4));
}

TEST(QueryDefinition, IncompleteAndReorderedBlocks) {
  QueryDefinition q = sample("");
  EXPECT_EQ(q.StoredSize(), 0u);
  std::string stream = "untouched";
  EXPECT_FALSE(q.Save(&stream));
  EXPECT_EQ(stream, "untouched");
  EXPECT_FALSE(sample().Save(nullptr));

  std::string reordered = plain(std::string("QUERY=SELECT 1\0CONNECT=DSN=A\0OTHER=x\0DATA_SOURCE=A\0NAME=N\0\0", 58));
  QueryDefinition r;
  EXPECT_TRUE(r.Load(&reordered));
  EXPECT_EQ(r.name, "N");
  EXPECT_EQ(r.query, "SELECT 1");

  std::string partial = plain(std::string("NAME=N\0QUERY=Q\0\0", 16));
  // r still holds the values of the previous load. Load reports failure for the missing entries
  // yet keeps those it found, and the old connect string DSN=A is gone.
  EXPECT_FALSE(r.Load(&partial));
  EXPECT_EQ(r.name, "N");
  EXPECT_EQ(r.query, "Q");
  EXPECT_TRUE(r.connect.empty());

  // A block without its ending NUL stops at the block's end.
  std::string cut = plain("NAME=Nobody");
  EXPECT_FALSE(r.Load(&cut));
  EXPECT_EQ(r.name, "Nobody");
}

TEST(QueryDefinition, PasswordsStayOutOfSavedBytesUnlessKept) {
  // The second password has blanks around its equals sign and a semicolon inside braces, so
  // cutting at the first semicolon would leave b} behind.
  QueryDefinition q = sample("DSN=Sales;UID=ann;PWD=s3cret;Password = {a;b};Port=5");
  EXPECT_EQ(q.ConnectForDisplay(), "DSN=Sales;UID=ann;Port=5");
  std::string stream;
  ASSERT_TRUE(q.Save(&stream));
  std::string text = plain(stream);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("{a;b}"), std::string::npos);
  EXPECT_NE(text.find("CONNECT=DSN=Sales;UID=ann;Port=5"), std::string::npos);

  std::string dir = privateTempFolder();
  std::string path = dir + "kept.kqy";
  q.keepPassword = true;
  ASSERT_TRUE(q.SaveToFile(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QueryDefinition back;
  EXPECT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.connect, q.connect);
  EXPECT_EQ(back.ConnectForDisplay(), "DSN=Sales;UID=ann;Port=5");
}

// Random blocks never read past their end (the sanitizers watch).
TEST(QueryDefinition, RandomBlocksStayInBounds) {
  uint32_t seed = 12345;
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> block(size_t(seed % 97));
    for (auto& b : block) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
      if (b % 5 == 0) b = 0x55;  // NUL once unscrambled
    }
    QueryDefinition q;
    q.FromBlock(block.data(), block.size());
    // An empty block never enters the inner loop, so without this step the seed would stay put and
    // each later round would be empty too.
    seed = seed * 1103515245u + 12345u;
  }
}
