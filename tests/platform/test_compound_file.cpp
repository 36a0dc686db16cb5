// The archive form of strings and the compound-file container.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/compound_file.h"
#include "tests/support/testsupport.h"

using namespace kes;

// The length prefix grows in steps: one byte up to 254, then FF and a little-endian u16 up to
// 65534, then FF FF FF and a u32. A length equal to a step's marker has to take the next form, so
// 255 is written FF FF 00.
TEST(Archive, StringPrefixByLength) {
  struct Case {
    size_t length;
    std::string prefix;
  } cases[] = {
      {0, std::string("\x00", 1)},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {65534, "\xFF\xFE\xFF"},
      {65535, std::string("\xFF\xFF\xFF\xFF\xFF\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'a');
    ByteWriter w;
    archiveWriteString(w, text);
    EXPECT_EQ(w.str(), c.prefix + text) << c.length;
    ByteReader r(w.buffer());
    std::string back;
    EXPECT_TRUE(archiveReadString(r, back));
    EXPECT_EQ(back, text);
    EXPECT_TRUE(r.atEnd());
  }
}

TEST(Archive, CutStringFailsTheReader) {
  // The three are cut in different places: five characters promised but three present, a u16
  // length with one byte missing, and a u32 length of 9 followed by a single character.
  for (std::string bytes : {std::string("\x05" "abc"), std::string("\xFF\x10"), std::string("\xFF\xFF\xFF\x09\x00\x00\x00" "x", 8)}) {
    ByteReader r(bytes);
    std::string back;
    EXPECT_FALSE(archiveReadString(r, back));
  }
}

namespace {

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    // Hidden names are listed too, so a temporary file with a leading dot would be noticed; "."
    // and ".." are skipped.
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.' && e->d_name[1] != 0)) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool writeTwoStreams(CompoundFileWriter& w, std::string_view a, std::string_view b) {
  // Beginning the second stream without ending the first is deliberate here: only the last one
  // gets an EndStream. The caller still has to commit.
  return w.BeginStream("\005SummaryInformation") && w.Write(a.data(), a.size()) && w.BeginStream("Contents") &&
         w.Write(b.data(), b.size()) && w.EndStream();
}

}  // namespace

TEST(CompoundFile, StreamsReadBackAndTheSignatureIsKnown) {
  std::string dir = test::scratchDir("cf");
  std::string path = dir + "/r.ksq";
  std::string big(70000, 'x');
  // As 7 is odd, the pattern runs through all 256 byte values, zeros included, before it repeats.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  auto w = CompoundFileWriter::Create(path, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(writeTwoStreams(*w, "summary", big));
  ASSERT_TRUE(w->Commit());
  EXPECT_TRUE(isCompoundFile(path));
  auto r = CompoundFileReader::Open(path);
  ASSERT_TRUE(r);
  std::string s;
  ASSERT_TRUE(r->ReadStream("Contents", s));
  EXPECT_EQ(s, big);
  ASSERT_TRUE(r->ReadStream("\005SummaryInformation", s));
  EXPECT_EQ(s, "summary");
  EXPECT_FALSE(r->ReadStream("Missing", s));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"r.ksq"});

  test::writeFile(dir + "/plain", "not a compound file at all");
  EXPECT_FALSE(isCompoundFile(dir + "/plain"));
  EXPECT_FALSE(CompoundFileReader::Open(dir + "/plain"));
  EXPECT_FALSE(isCompoundFile(dir + "/none"));
}

// The target keeps its old content until Commit. Abort and plain destruction must both remove the
// temporary file, and a committed save keeps the old file's mode, 0640 here.
TEST(CompoundFile, AnUnfinishedSaveLeavesTheOldFileAndNoTemporaryFile) {
  std::string dir = test::scratchDir("cf2");
  std::string path = dir + "/r.ksq";
  test::writeFile(path, "old report");
  chmod(path.c_str(), 0640);
  {
    auto w = CompoundFileWriter::Create(path, nullptr);
    ASSERT_TRUE(w);
    // A temporary file in the target's own folder is on the same file system, which a rename over
    // the target would need.
    EXPECT_EQ(w->temporaryPath().substr(0, dir.size() + 1), dir + "/");
    ASSERT_TRUE(writeTwoStreams(*w, "s", "c"));
    // The old report and the temporary file exist side by side until the save ends.
    EXPECT_EQ(filesIn(dir).size(), 2u);
    w->Abort();
  }
  {
    auto w = CompoundFileWriter::Create(path, nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(writeTwoStreams(*w, "s", "c"));
  }  // dropped without a commit
  EXPECT_EQ(test::readFile(path), "old report");
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"r.ksq"});

  auto w = CompoundFileWriter::Create(path, nullptr);
  ASSERT_TRUE(writeTwoStreams(*w, "s", "c"));
  ASSERT_TRUE(w->Commit());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(isCompoundFile(path));

  int error = 0;
  EXPECT_FALSE(CompoundFileWriter::Create(dir + "/no/such/r.ksq", &error));
  EXPECT_EQ(error, ENOENT);
}

namespace {

// Everything written to standard error while fn runs.
template <typename Fn>
std::string stderrOf(Fn fn) {
  // The redirection is made on descriptor 2, so output of C libraries is caught as well. This
  // first flush keeps earlier buffered text out of the sink; the one after fn must come before
  // descriptor 2 is restored, or late text would miss it.
  std::fflush(stderr);
  std::string path = test::scratchDir("cferr") + "/stderr";
  FILE* sink = std::fopen(path.c_str(), "w");
  const int saved = dup(2);
  dup2(fileno(sink), 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);
  return test::readFile(path);
}

}  // namespace

TEST(CompoundFile, ADamagedFileIsRefusedWithoutNoiseOnStandardError) {
  std::string dir = test::scratchDir("cf3");
  std::string path = dir + "/r.ksq";
  auto w = CompoundFileWriter::Create(path, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(writeTwoStreams(*w, "summary", std::string(70000, 'x')));
  ASSERT_TRUE(w->Commit());
  std::string bytes = test::readFile(path);
  // Point the header's first allocation-table sector far past the end.
  bytes.replace(0x4C, 4, std::string("\x00\x01\x00\x00", 4));
  test::writeFile(path, bytes);
  std::string noise = stderrOf([&] {
    auto r = CompoundFileReader::Open(path);
    std::string s;
    // Refusing at Open or at ReadStream are both accepted; only handing back the stream's content
    // would be wrong.
    if (r) EXPECT_FALSE(r->ReadStream("Contents", s));
  });
  EXPECT_EQ(noise, "");
}
