// Mapped reads. This file stands alone (no test support, no Qt): it is
// also built with the mapped file's own source as the release build
// compiles it, optimised and without sanitizers (test_platform_optimised),
// where the optimiser sees the whole guarded read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mapped_file.h"

using namespace kes;

namespace {

// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end.
class OwnFolder {
 public:
  OwnFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kes-mapped-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~OwnFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

// A mapped file reads what the file holds within the mapped length, and
// fails a read past it or of pages the file lost after the mapping (another
// program cut it short, to a page, or to nothing) instead of ending the
// program; many reads in a row still read right.
TEST(File, MappedReadsStopAtTheEndAndSurviveAShortenedFile) {
  OwnFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = folder.path() + "/f.bin";
  std::string bytes(3 * 65536, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
  auto write = [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  write();
  MappedFile m;
  EXPECT_FALSE(m.Map(path, 0));
  EXPECT_FALSE(m.Map(path + ".missing", 10));
  ASSERT_TRUE(m.Map(path, int64_t(bytes.size())));
  char b[8] = {};
  struct Case {
    int64_t offset;
    size_t count;
    bool ok;
  };
  for (const Case& c : {Case{0, 3, true}, Case{int64_t(bytes.size()) - 2, 2, true}, Case{int64_t(bytes.size()) - 2, 3, false},
                        Case{-1, 1, false}, Case{int64_t(bytes.size()), 1, false}}) {
    std::memset(b, 0, sizeof b);
    EXPECT_EQ(m.Read(c.offset, b, c.count), c.ok) << c.offset << "+" << c.count;
    if (c.ok) EXPECT_EQ(std::string(b, c.count), bytes.substr(size_t(c.offset), c.count)) << c.offset;
  }
  for (int n = 0; n < 40000; ++n) {
    const int64_t at = int64_t(size_t(n) * 7919 % (bytes.size() - 4));
    ASSERT_TRUE(m.Read(at, b, 4)) << at;
    ASSERT_EQ(std::string(b, 4), bytes.substr(size_t(at), 4)) << at;
  }
  // Cut to its first page, then to nothing: a read of a lost page fails,
  // and the pages left still read.
  for (const off_t cut : {off_t(4096), off_t(0)}) {
    SCOPED_TRACE(cut);
    write();
    ASSERT_TRUE(m.Map(path, int64_t(bytes.size())));
    ASSERT_TRUE(m.Read(65536, b, 1));
    ASSERT_EQ(truncate(path.c_str(), cut), 0);
    EXPECT_EQ(m.Read(10, b, 4), cut > 0);
    EXPECT_FALSE(m.Read(2 * 65536 + 5, b, 4));
    EXPECT_FALSE(m.Read(65536, b, 1));
  }
  m.Unmap();
  EXPECT_FALSE(m.Read(0, b, 1));
}
