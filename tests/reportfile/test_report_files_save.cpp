// Report files and library entries: the summary information byte for
// byte, a compound file that replaces the old one only when complete, and
// a library entry that replaces the old one only when complete.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>

#include "platform/bytes.h"
#include "platform/compound_file.h"
#include "reportfile/summary_info.h"
#include "tests/reportfile/writer_fixture.h"
#include "tests/support/program_run.h"

using namespace kes;
using namespace kes::test;

namespace {

const char* kFormatIdHex = "E0 85 9F F2 F9 4F 68 10 AB 91 08 00 2B 27 B3 D9";

std::string text(const std::string& s, size_t at, size_t n) { return hex(s.substr(at, n)); }

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The value of a property of the stream's one section.
std::string propertyValue(const std::string& stream, uint32_t id) {
  ByteReader r(stream);
  r.seek(52);
  uint32_t count = r.u32();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pid = r.u32(), offset = r.u32();
    if (pid != id) continue;
    ByteReader v(stream);
    v.seek(48 + offset);
    if (v.u32() == 64) return std::to_string(v.u64());
    uint32_t n = v.u32();
    return v.text(n);
  }
  return "?";
}

}  // namespace

TEST(SummaryInfo, StreamByteForByte) {
  SummaryInformation info;
  info.subject = "abc";
  info.author = "abcd";
  info.lastAuthor = "x";
  info.revision = 7;
  const uint64_t now = fileTimeOf(984146707);
  std::string s = BuildSummaryInfo(info, now);
  EXPECT_EQ(info.revision, 8u);
  ASSERT_EQ(s.size(), 48u + 212u);
  EXPECT_EQ(text(s, 0, 8), "FE FF 00 00 01 00 02 00");
  EXPECT_EQ(text(s, 8, 16), kFormatIdHex);
  EXPECT_EQ(text(s, 24, 4), "01 00 00 00");
  EXPECT_EQ(text(s, 28, 16), kFormatIdHex);
  EXPECT_EQ(text(s, 44, 4), "30 00 00 00");
  EXPECT_EQ(text(s, 48, 88),
            "D4 00 00 00 0A 00 00 00 "
            "02 00 00 00 58 00 00 00 03 00 00 00 64 00 00 00 04 00 00 00 70 00 00 00 "
            "05 00 00 00 80 00 00 00 06 00 00 00 8C 00 00 00 08 00 00 00 94 00 00 00 "
            "09 00 00 00 A0 00 00 00 0C 00 00 00 AC 00 00 00 0D 00 00 00 B8 00 00 00 "
            "12 00 00 00 C4 00 00 00");
  EXPECT_EQ(text(s, 48 + 88, 12), "1E 00 00 00 04 00 00 00 00 00 00 00");           // empty title
  EXPECT_EQ(text(s, 48 + 100, 12), "1E 00 00 00 04 00 00 00 61 62 63 00");          // 3 characters: 4
  EXPECT_EQ(text(s, 48 + 112, 16), "1E 00 00 00 08 00 00 00 61 62 63 64 00 00 00 00");  // 4 characters: 8
  EXPECT_EQ(text(s, 48 + 140, 8), "1E 00 00 00 00 00 00 00");                        // empty comments
  EXPECT_EQ(text(s, 48 + 160, 12), "1E 00 00 00 04 00 00 00 38 00 00 00");          // revision "8"
  // 9 March 2001 14:05:07 UTC as a FILETIME, created and saved.
  EXPECT_EQ(text(s, 48 + 172, 12), "40 00 00 00 80 2B 05 F2 A1 A8 C0 01");
  EXPECT_EQ(text(s, 48 + 184, 12), "40 00 00 00 80 2B 05 F2 A1 A8 C0 01");
  EXPECT_EQ(s.substr(48 + 196), std::string("\x1E\0\0\0\x08\0\0\0Kestrin\0", 16));
}

TEST(SummaryInfo, RevisionCountsSavesAndTheCreationTimeIsKept) {
  WriterBench b;
  b.host.addTable(0, "orders", "ORD", 0, 0);
  b.host.addField("ID", 0, kKindNumeric);
  std::string path = scratchDir("summary") + "/r.ksq";
  SummaryInformation info;
  info.revision = 7;
  std::vector<std::string> revisions, created, saved;
  for (std::time_t t : {std::time_t(984146707), std::time_t(984146800)}) {
    b.host.clock = t;
    ASSERT_EQ(b.writer.WriteReportFile(path, info), 0);
    auto r = CompoundFileReader::Open(path);
    ASSERT_TRUE(r);
    std::string s;
    ASSERT_TRUE(r->ReadStream("\005SummaryInformation", s));
    revisions.push_back(propertyValue(s, 9));
    created.push_back(propertyValue(s, 12));
    saved.push_back(propertyValue(s, 13));
  }
  EXPECT_EQ(revisions, (std::vector<std::string>{"8", "9"}));
  EXPECT_EQ(created[1], created[0]);  // the first save's time stays the creation time
  EXPECT_EQ(saved[0], created[0]);
  EXPECT_NE(saved[1], saved[0]);
}

TEST(ReportFile, ContentsHoldsTheRecordsAndASecondSaveIsIdentical) {
  WriterBench b;
  b.host.addTable(0, "orders", "ORD", 0, 0);
  b.host.addField("ID", 0, kKindNumeric);
  std::string dir = scratchDir("save");
  SummaryInformation info;
  info.title = "T";
  ASSERT_EQ(b.writer.WriteReportFile(dir + "/a.ksq", info), 0);
  info.revision = 0;
  info.createdKnown = 0;
  ASSERT_EQ(b.writer.WriteReportFile(dir + "/b.ksq", info), 0);
  EXPECT_EQ(readFile(dir + "/a.ksq"), readFile(dir + "/b.ksq"));
  auto r = CompoundFileReader::Open(dir + "/a.ksq");
  ASSERT_TRUE(r);
  std::string contents;
  ASSERT_TRUE(r->ReadStream("Contents", contents));
  b.fileForm();
  EXPECT_EQ(contents, b.contents.bytes);  // nothing after the end record
  EXPECT_EQ(splitRecords(contents).back().type, kRecordEnd);
}

// A save that fails keeps the old file, leaves no temporary file and says
// which file and why: a record that cannot be written, a folder that
// takes no new file, a disk that takes no more bytes (a file-size limit
// stands for the full disk: the write fails in the system all the same).
TEST(ReportFile, AFailedSaveSaysWhyAndLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(WriterBench&, const std::string& dir)> fail;
    std::string reason;
    bool readOnly = false;  // the superuser saves as another user
  } cases[] = {
      {"a record fails half-way", [](WriterBench& b, const std::string&) { b.host.failPageRecords = 1; },
       "Input/output error"},
      {"read-only folder", [](WriterBench&, const std::string& dir) { chmod(dir.c_str(), 0555); },
       "Permission denied", true},
      {"full disk",
       [](WriterBench&, const std::string&) {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 512;  // the container's header and no more
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "File too large"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriterBench b;
    b.host.addTable(0, "orders", "ORD", 0, 0);
    b.host.addField("ID", 0, kKindNumeric);
    std::string dir = scratchDir("failed");
    std::string path = dir + "/r.ksq";
    SummaryInformation info;
    ASSERT_EQ(b.writer.WriteReportFile(path, info), 0);
    const std::string old = readFile(path);
    b.host.fields[0]->name = "CHANGED";
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    k.fail(b, dir);
    // The superuser writes in any folder; without its rights over files it
    // is refused like anyone.
    std::optional<WithoutFileRights> modesOnly;
    if (k.readOnly) modesOnly.emplace();
    const int result = b.writer.WriteReportFile(path, info);
    modesOnly.reset();
    setrlimit(RLIMIT_FSIZE, &before);
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(b.host.errors, std::vector<std::string>{path + " (" + k.reason + ")"});
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"r.ksq"});
  }
}

TEST(LibraryEntry, AnEntryIsReplacedOrAddedOnlyWhenComplete) {
  WriterBench b;
  b.host.addTable(0, "orders", "ORD", 0, 0);
  b.host.addField("ID", 0, kKindNumeric);
  auto entry = [&](const char* name) {
    LibraryHandle* h = b.files.OpenLibrary(b.libraryPath, kLibShareDenyWrite, kLibRead, nullptr, 512);
    LibraryDirectoryNode* node = b.files.FindLibraryEntry(h, name);
    std::string bytes;
    if (node) {
      b.files.m_pReportLibrary = h;
      bytes = recordsOf(readChain(b.files, node->firstSlot));
      b.files.m_pReportLibrary = nullptr;
    }
    delete node;
    b.files.CloseLibrary(h);
    return node ? bytes : std::string("none");
  };
  ASSERT_EQ(b.writer.WriteToLibrary("R1"), 1);
  const std::string first = entry("R1");
  ASSERT_NE(first, "none");
  EXPECT_EQ(splitRecords(first).back().type, kRecordEnd);
  EXPECT_EQ(ofType(splitRecords(first), 113)[0].substr(15), "ID");

  // Replacing R1 fails half-way: R1 keeps its old records.
  b.host.fields[0]->name = "NEW";
  b.host.failPageRecords = 1;
  EXPECT_EQ(b.writer.WriteToLibrary("R1"), 0);
  EXPECT_EQ(entry("R1"), first);
  // A new name that fails does not appear.
  EXPECT_EQ(b.writer.WriteToLibrary("R2"), 0);
  EXPECT_EQ(entry("R2"), "none");
  EXPECT_EQ(b.files.m_pReportLibrary, nullptr);
  // Nor when the pages cannot be written.
  b.host.failPageRecords = 2;
  EXPECT_EQ(b.writer.WriteToLibrary("R1"), 0);
  EXPECT_EQ(b.writer.WriteToLibrary("R2"), 0);
  EXPECT_EQ(entry("R1"), first);
  EXPECT_EQ(entry("R2"), "none");

  b.host.failPageRecords = 0;
  ASSERT_EQ(b.writer.WriteToLibrary("R1"), 1);
  EXPECT_EQ(ofType(splitRecords(entry("R1")), 113)[0].substr(15), "NEW");
  ASSERT_EQ(b.writer.WriteToLibrary("R2"), 1);
  EXPECT_NE(entry("R2"), "none");
  EXPECT_TRUE(b.host.errors.empty());
}
