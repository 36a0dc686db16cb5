// The memo reader over dBASE III, dBASE IV and FoxPro memo files.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/files/memo_reader.h"
#include "samples/writers/index_files.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

// A table path whose memo file holds the given bytes.
std::string tableWithMemo(const std::string& memoBytes, const char* extension = "DBT") {
  std::string dir = scratchDir("memo");
  writeFile(dir + "/t." + extension, memoBytes);
  return dir + "/t.dbf";
}

std::string readMemo(KesAppMemoReader& m, int64_t start) {
  m.memoStartPosition = start;
  std::string text;
  char c;
  for (int mode = kMemoStart; m.ReadMemoChar(&c, mode) != 0; mode = kMemoContinue) {
    text += c;
    if (text.size() > 100000) break;
  }
  EXPECT_EQ(m.ReadMemoChar(&c, kMemoContinue), 0);  // stays at its end
  return text;
}

// A dBASE III memo file whose header carries its version mark 3 at byte 16
// and some other value where the dBASE IV form keeps its block size.
std::string dbt3Marked(uint16_t at20) {
  std::string b = ixw::dbt3File({"x"}).bytes;
  b[16] = 3;
  ixw::put16(b, 20, at20);
  return b;
}

TEST(MemoReader, KindsAndBlockSizes) {
  struct Case {
    uint8_t version;
    const char* extension;
    std::string bytes;
    int kind, blockSize;
  } cases[] = {
      {0x83, "DBT", ixw::dbt3File({"x"}).bytes, MemoKindDbase3, 512},
      {0x8B, "DBT", ixw::dbt4File({"x"}, 1024).bytes, MemoKindDbase4, 1024},
      {0xCB, "DBT", ixw::dbt4File({"x"}, 512).bytes, MemoKindDbase4, 512},
      {0xF5, "FPT", ixw::fptFile({"x"}, 64).bytes, MemoKindFoxPro, 64},
      // A .FPT stands in for a missing .DBT.
      {0x83, "FPT", ixw::fptFile({"x"}, 32).bytes, MemoKindFoxPro, 32},
      // Beside a table not marked dBASE III, a .DBT header in the dBASE IV
      // form gives the block size; the dBASE III form keeps 512.
      {0x84, "DBT", ixw::dbt4File({"x"}, 1024).bytes, MemoKindDbase4, 1024},
      {0x84, "DBT", ixw::dbt3File({"x"}).bytes, MemoKindDbase3, 512},
      {0x84, "DBT", dbt3Marked(1024), MemoKindDbase3, 512},
      {0x83, "DBT", ixw::dbt4File({"x"}, 1024).bytes, MemoKindDbase3, 512},
  };
  for (const Case& c : cases) {
    KesAppMemoReader m;
    ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(c.bytes, c.extension), c.version)) << int(c.version);
    EXPECT_TRUE(m.memoPresent);
    EXPECT_EQ(m.memoKind, c.kind);
    EXPECT_EQ(m.memoBlockSize, c.blockSize);
  }
  KesAppMemoReader m;
  // No memo declared, no memo file, a memo file too short for its block
  // size, a block size of 0.
  EXPECT_FALSE(m.OpenMemoFile(tableWithMemo(ixw::dbt3File({"x"}).bytes), 0x03));
  EXPECT_FALSE(m.OpenMemoFile(scratchDir("none") + "/t.dbf", 0x83));
  EXPECT_FALSE(m.OpenMemoFile(tableWithMemo("abc", "FPT"), 0xF5));
  EXPECT_FALSE(m.OpenMemoFile(tableWithMemo(std::string(512, '\0'), "FPT"), 0xF5));
  EXPECT_FALSE(m.memoPresent);
  // The memo file's name in another case.
  std::string dir = scratchDir("case");
  writeFile(dir + "/t.fpt", ixw::fptFile({"lower"}).bytes);
  ASSERT_TRUE(m.OpenMemoFile(dir + "/T.DBF", 0xF5));
}

TEST(MemoReader, TextsOfEveryKind) {
  const std::vector<std::string> memos = {"first memo", std::string(700, 'x') + "end", "",
                                          "last"};
  struct Case {
    uint8_t version;
    const char* extension;
    ixw::MemoFile file;
  } cases[] = {
      {0x83, "DBT", ixw::dbt3File(memos)},
      {0x8B, "DBT", ixw::dbt4File(memos, 512)},
      {0xF5, "FPT", ixw::fptFile(memos, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    KesAppMemoReader m;
    ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(c.file.bytes, c.extension), c.version));
    for (size_t i = 0; i < memos.size(); ++i)
      EXPECT_EQ(readMemo(m, int64_t(c.file.blocks[i]) * m.memoBlockSize), memos[i]) << i;
  }
}

TEST(MemoReader, EdgeCasesOfThePart) {
  KesAppMemoReader m;
  // dBASE III: A, blank, B, CR, LF, 0x1A, 0x1A.
  std::string dbt3(512, '\0');
  dbt3 += std::string("A B\r\n\x1A\x1A");
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(dbt3), 0x83));
  EXPECT_EQ(readMemo(m, 512), "A B");

  // FoxPro: a memo of length 5 ends after 5 bytes without a marker.
  std::string fpt = ixw::fptFile({}).bytes;
  fpt += std::string("\0\0\0\1\0\0\0\5HELLOWORLD", 18);
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(fpt, "FPT"), 0xF5));
  EXPECT_EQ(readMemo(m, 512), "HELLO");

  // dBASE IV: a header length of 8 is an empty memo.
  std::string dbt4 = ixw::dbt4File({}).bytes;
  dbt4 += std::string("\xFF\xFF\x08\0\x08\0\0\0TEXT", 12);
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(dbt4), 0x8B));
  EXPECT_EQ(readMemo(m, 512), "");

  // Soft line breaks and control characters are dropped; OEM text is
  // read as ANSI unless the data is ANSI.
  std::string mixed = ixw::dbt3File({std::string("M\x81ller\x8D\r\nsoft\x01\x09 tab")}).bytes;
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(mixed), 0x83));
  EXPECT_EQ(readMemo(m, 512), "M\xFCllersoft tab");
  m.memoAnsiData = true;
  EXPECT_EQ(readMemo(m, 512), "M\x81llersoft tab");
}

TEST(MemoReader, MemosEndAtTheEndOfTheFile) {
  const int bs = 64;
  std::string head(512, '\0');
  ixw::put16(head, 20, bs);
  KesAppMemoReader m;
  // A block whose data length runs past the end of the file ends with
  // what the file holds.
  std::string longer = head + std::string("\xFF\xFF\0\0\0\0\0\0abc", 11);
  ixw::put32(longer, 512 + 4, 100000);
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(longer), 0x8B));
  EXPECT_EQ(readMemo(m, 512), "abc");
  // A memo past the end of the file is empty.
  EXPECT_EQ(readMemo(m, 100000), "");
  EXPECT_EQ(readMemo(m, -64), "");
  // A plain memo without its end marker runs to the end of the file.
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(std::string(512, '\0') + "open end"), 0x83));
  EXPECT_EQ(readMemo(m, 512), "open end");
  // A long memo over many read windows.
  std::string big(5000, 'y');
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(ixw::fptFile({big}, 512).bytes, "FPT"), 0xF5));
  EXPECT_EQ(readMemo(m, 512), big);
}

TEST(MemoReader, NoMemoFileReadsNothing) {
  KesAppMemoReader m;
  char c = 'x';
  EXPECT_EQ(m.ReadMemoChar(&c, kMemoStart), 0);
  EXPECT_EQ(c, 0);
  ASSERT_TRUE(m.OpenMemoFile(tableWithMemo(ixw::dbt3File({"abc"}).bytes), 0x83));
  m.CloseMemoFile();
  EXPECT_EQ(readMemo(m, 512), "");
}

// Memo files written by other programs (tests/fixtures/tables): Perl's
// XBase beside tables of version 0x84 with 1,024 and 64-byte blocks, and
// the dBASE III, IV, 7 and FoxPro files of three writers.
TEST(MemoReader, MemoFilesOfOtherWriters) {
  const std::string dir = std::string(KES_FIXTURES) + "/tables/";
  std::string lines;
  char b[16];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(b, sizeof b, "line %03d; ", i);
    lines += b;
  }
  struct Memo {
    uint32_t block;
    std::string text;
  };
  struct Case {
    const char* table;
    uint8_t version;
    int kind, blockSize;
    std::vector<Memo> memos;
  } const cases[] = {
      {"pl_memo84_1024", 0x84, MemoKindDbase4, 1024, {{1, "short text"}, {2, lines}, {3, "third"}}},
      {"pl_memo84_64", 0x84, MemoKindDbase4, 64, {{8, "short text"}, {9, lines}, {14, "third"}}},
      {"pl_db3memo", 0x83, MemoKindDbase3, 512, {{1, "perl memo"}, {2, std::string(600, 'p')}}},
      {"py_db3memo", 0x83, MemoKindDbase3, 512, {{1, "First memo"}, {2, std::string(700, 'x')}}},
      {"td_db3memo", 0x83, MemoKindDbase3, 512, {{1, "tdbf memo one"}, {2, std::string(700, 't')}}},
      {"td_db4memo", 0x8B, MemoKindDbase4, 512, {{1, "tdbf memo one"}, {2, std::string(700, 't')}}},
      {"td_db7memo", 0x8C, MemoKindDbase4, 512, {{1, "tdbf memo one"}, {2, std::string(700, 't')}}},
      {"td_fpmemo", 0xF5, MemoKindFoxPro, 64, {{8, "tdbf memo one"}, {9, std::string(700, 't')}}},
      {"py_fpmemo", 0xF5, MemoKindFoxPro, 128, {{4, "fox memo one"}, {5, std::string(150, 'y')}}},
      {"pl_fpmemo", 0xF5, MemoKindFoxPro, 512, {{1, "fox from perl"}, {2, std::string(100, 'q')}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    KesAppMemoReader m;
    ASSERT_TRUE(m.OpenMemoFile(dir + k.table + ".dbf", k.version));
    EXPECT_EQ(m.memoKind, k.kind);
    EXPECT_EQ(m.memoBlockSize, k.blockSize);
    for (const Memo& memo : k.memos)
      EXPECT_EQ(readMemo(m, int64_t(memo.block) * m.memoBlockSize), memo.text) << memo.block;
  }
}

}  // namespace
}  // namespace kes::test
