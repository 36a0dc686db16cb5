// The report reader's record loop on streams assembled here, in both
// forms, with a host that records what it was asked; and the tolerant
// parse of the summary information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "reportfile/record_stream.h"
#include "reportfile/report_files.h"
#include "reportfile/report_reader.h"
#include "reportfile/summary_info.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// One call of HandleRecord as the reader made it. The type is kept as it was passed, after any
// renumbering or clearing of flags, so the tests can compare it with the type written.
struct Handled {
  RecordHandler handler;
  uint32_t type;
  uint32_t length;
};

// Stands in for the report behind the reader: it loads nothing, counts the calls that clear,
// discard or finish, and returns the results a test has set. With the defaults every call
// succeeds.
struct ReaderHost : ReportReaderHost {
  std::vector<Handled> records;
  std::vector<std::string> warnings, errors;
  int cleared = 0, discarded = 0, installed = 0, restored = 0, finished = 0;
  uint32_t failType = 0;  // a handler returns failResult for this type
  int failResult = 0;
  int finishResult = 0;

  void BeginRead() override {}
  void ResetReaderState(bool) override {}
  void ClearDataModel() override { ++cleared; }
  void InstallFieldDeletedCallback() override { ++installed; }
  void RestoreFieldDeletedCallback() override { ++restored; }
  int HandleRecord(RecordHandler h, uint32_t type, const uint8_t*, uint32_t length,
                   ReadContext&) override {
    // Noted before the result is chosen, so a record whose handler fails is in the list too.
    records.push_back({h, type, length});
    return type == failType ? failResult : 0;
  }
  int FinishRecords(ReadContext&) override {
    ++finished;
    return finishResult;
  }
  void EndReadState() override {}
  void DiscardReport() override { ++discarded; }
  void ShowWarning(const std::string& t) override { warnings.push_back(t); }
  void ShowError(const std::string& t) override { errors.push_back(t); }
  void SetWaitCursor(bool) override {}
  bool IsXbase() override { return xbase; }
  bool xbase = false;
};

// A record stream in the file form.
struct Stream {
  std::string bytes;
  // Appends type and length as two bytes each, low byte first, then the data: rec(0x4000 | 98,
  // "ab") gives 62 40 02 00 61 62. The length field holds at most 65,535, so longer data would get
  // a wrong length. Returning the stream lets a test chain its records in file order.
  Stream& rec(uint32_t type, std::string data = {}) {
    bytes += char(type & 0xFF);
    bytes += char(type >> 8);
    bytes += char(data.size() & 0xFF);
    bytes += char(data.size() >> 8);
    bytes += data;
    return *this;
  }
  // Record 1 carries the revision and the minor revision in one byte each. The reader expects it
  // first; a stream that opens with another type gives result 4.
  Stream& header(int revision, int minor = 0) { return rec(1, std::string{char(revision), char(minor)}); }
  Stream& end() { return rec(2); }
};

// Runs one whole read in its constructor and keeps host and reader for the checks. The host and
// the files are declared before the reader because members are built in that order and the reader
// is given both.
struct Read {
  ReaderHost host;
  ReportFiles files;
  ReportReader reader{host, files};
  int result = 0;
  explicit Read(const std::string& bytes, bool xbase = false) {
    // Set before ReadReport, since the edition decides how types are read while the records go by.
    host.xbase = xbase;
    MemoryRecordSource source(bytes.data(), bytes.size());
    result = reader.ReadReport(source, false);
  }
};

}  // namespace

TEST(ReportReader, ResultsAndStateLeftByHeaderAndStreamFaults) {
  struct Case {
    const char* name;
    std::string bytes;
    int result;
    int errors;     // 726 shown
    int cleared;    // data model cleared when the records began
    int discarded;  // text items and data model freed at the end
  };
  // The rows fall into groups. A bad or missing header gives 4 before the data model is touched,
  // so nothing is cleared or discarded. A stream that stops before its end record gives -1 with
  // the message, and what was loaded is discarded. A refused type also discards but gives 4
  // without a message. In "body cut short" the head promises 9 bytes and 2 follow. Revisions 0 and
  // 8 are taken, 9 is not.
  const Case cases[] = {
      {"empty stream", "", 4, 0, 0, 0},
      {"cut head", std::string("\x01\x00\x02", 3), 4, 0, 0, 0},
      {"first record not the header", Stream().rec(3, "\x08").end().bytes, 4, 0, 0, 0},
      {"revision 9", Stream().header(9).end().bytes, 4, 0, 0, 0},
      {"header longer than 700", Stream().rec(1, std::string(701, '\x08')).end().bytes, 4, 0, 0, 0},
      {"header without revision", Stream().rec(1).end().bytes, 4, 0, 0, 0},
      {"revision 0", Stream().header(0).end().bytes, 0, 0, 1, 0},
      {"revision 8.2", Stream().header(8, 2).end().bytes, 0, 0, 1, 0},
      {"ends after the header", Stream().header(8).bytes, -1, 1, 1, 1},
      {"body cut short", Stream().header(8).bytes + std::string("\x62\x00\x09\x00" "ab", 6), -1, 1, 1, 1},
      {"record 7 refused", Stream().header(8).rec(7, "x").end().bytes, 4, 0, 1, 1},
      {"record 54 refused", Stream().header(8).rec(54, "x").end().bytes, 4, 0, 1, 1},
      {"record 7 variant refused", Stream().header(8).rec(0x8007, "x").end().bytes, 4, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(c.bytes);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(int(r.host.errors.size()), c.errors);
    if (c.errors) EXPECT_EQ(r.host.errors[0], "Error reading report");
    EXPECT_EQ(r.host.cleared, c.cleared);
    EXPECT_EQ(r.host.discarded, c.discarded);
    // The callback is put back on every way out once it was installed.
    EXPECT_EQ(r.host.installed, r.host.restored);
    EXPECT_TRUE(r.host.warnings.empty());
  }
}

// The Xbase edition reads record 7, its oldest total, with the field
// records (also with the variant bit) and passes over record 54.
TEST(ReportReader, TheXbaseEditionReadsRecord7AndPassesOver54) {
  // Three records follow the header but two reach the host: 54 is dropped without an error or a
  // discard, while both forms of 7 arrive with their type unchanged. Without the Xbase flag the
  // same types end the read with 4.
  Read r(Stream().header(6).rec(54, "x").rec(7, "t").rec(0x8007, "v").end().bytes, true);
  ASSERT_EQ(r.result, 0);
  EXPECT_TRUE(r.host.errors.empty());
  EXPECT_EQ(r.host.discarded, 0);
  ASSERT_EQ(r.host.records.size(), 2u);
  EXPECT_EQ(r.host.records[0].handler, RecordHandler::FieldOrItem);
  EXPECT_EQ(r.host.records[0].type, 7u);
  EXPECT_EQ(r.host.records[1].handler, RecordHandler::FieldOrItem);
  EXPECT_EQ(r.host.records[1].type, 0x8007u);
}

TEST(ReportReader, RecordsGoToTheHandlerOfTheirType) {
  // Eight records go in and seven come out, in stream order, because type 3 has no handler in this
  // edition. Revision 6 is chosen so that the renumbering of 63 takes place.
  Read r(Stream()
             .header(6)
             .rec(3, "skipped")
             .rec(63, "dsn")
             .rec(0x8005, "v")
             .rec(0x4000 | 98, "comment")
             .rec(111, "j")
             .rec(105, "m")
             .rec(86, "sql")
             .rec(129, "i")
             .end()
             .bytes);
  ASSERT_EQ(r.result, 0);
  const std::vector<std::pair<RecordHandler, uint32_t>> expected = {
      {RecordHandler::DataSource, 82},  // 63 read as 82 before revision 7
      {RecordHandler::FieldOrItem, 0x8005},
      {RecordHandler::ReportSettings, 98},  // the text flag cleared in the file form
      {RecordHandler::Join, 111},
      {RecordHandler::MasterTable, 105},
      {RecordHandler::DataSource, 86},
      {RecordHandler::PageAndBand, 129},
  };
  ASSERT_EQ(r.host.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.host.records[i].handler, expected[i].first) << i;
    EXPECT_EQ(r.host.records[i].type, expected[i].second) << i;
  }
  EXPECT_EQ(r.host.finished, 1);
  EXPECT_TRUE(r.host.warnings.empty());

  // From revision 7 on, 63 keeps its number and belongs to another handler, so the same record
  // changes its meaning with the header alone.
  Read r7(Stream().header(7).rec(63, "x").end().bytes);
  ASSERT_EQ(r7.host.records.size(), 1u);
  EXPECT_EQ(r7.host.records[0].handler, RecordHandler::PageAndBand);
  EXPECT_EQ(r7.host.records[0].type, 63u);
}

// The writer writes records up to 65,535 bytes (a long comment, statement
// or mail text); the reader takes them whole.
TEST(ReportReader, RecordsLongerThan700BytesAreReadWhole) {
  // 65,535 is the largest length the two-byte field can state. The limit of 700 bytes in the fault
  // cases above applies to the header record, not to those after it.
  Read r(Stream().header(8).rec(0x4000 | 98, std::string(65535, 'c')).rec(86, std::string(5000, 's')).end().bytes);
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.host.records.size(), 2u);
  EXPECT_EQ(r.host.records[0].length, 65535u);
  EXPECT_EQ(r.host.records[1].length, 5000u);
  EXPECT_TRUE(r.host.errors.empty());
}

TEST(ReportReader, HandlerAndFixUpResults) {
  struct Case {
    const char* name;
    uint32_t failType;
    int failResult;
    int finishResult;
    int result, errors, discarded, finished;
  };
  // A nonzero handler result ends the loop and is returned as it is, so FinishRecords is not
  // reached. None of these rows discards the report, unlike a cut stream or a refused type.
  const Case cases[] = {
      // A picture that failed: nothing cleared, no message from the reader.
      {"picture failed", 128, 1, 0, 1, 0, 0, 0},
      // A handler that showed its own message.
      {"handler refused", 128, -1, 0, -1, 0, 0, 0},
      // The fix-ups stop: 726, the definition stays as loaded.
      {"fix-ups stop", 0, 0, -1, -1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderHost host;
    // Type 0 is not in the stream, so in the row with failType 0 the handler succeeds and only the
    // fix-ups can fail.
    host.failType = c.failType;
    host.failResult = c.failResult;
    host.finishResult = c.finishResult;
    ReportFiles files;
    ReportReader reader(host, files);
    std::string bytes = Stream().header(8).rec(128, "p").end().bytes;
    MemoryRecordSource source(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadReport(source, false), c.result);
    EXPECT_EQ(int(host.errors.size()), c.errors);
    EXPECT_EQ(host.discarded, c.discarded);
    EXPECT_EQ(host.finished, c.finished);
    EXPECT_EQ(host.installed, 1);
    EXPECT_EQ(host.restored, 1);
  }
}

TEST(ReportReader, EditionsDifferInTheirHandlers) {
  struct Case {
    uint32_t type;
    RecordHandler sql, xbase;
  };
  // HandlerOf is asked directly here, without a stream. It names a handler for 0x8007 in both
  // editions, though ReadReport refuses that type outside Xbase: the refusal is a separate step of
  // the loop. 0x802E is 46 with the variant bit 0x8000.
  const Case cases[] = {
      {0x8007, RecordHandler::FieldOrItem, RecordHandler::FieldOrItem},
      {118, RecordHandler::ReportSettings, RecordHandler::None},
      {3, RecordHandler::None, RecordHandler::MasterTable},
      {14, RecordHandler::None, RecordHandler::PageAndBand},
      {24, RecordHandler::None, RecordHandler::DataSource},
      {0x802E, RecordHandler::None, RecordHandler::Join},
      {0x8009, RecordHandler::None, RecordHandler::None},  // 9 has no variant
      {91, RecordHandler::DataSource, RecordHandler::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportReader::HandlerOf(c.type, false), c.sql) << c.type;
    EXPECT_EQ(ReportReader::HandlerOf(c.type, true), c.xbase) << c.type;
  }
  // The Xbase edition reads record 7 as an older total field and 63 as 63.
  ReaderHost host;
  host.xbase = true;
  ReportFiles files;
  ReportReader reader(host, files);
  // The header says revision 6, at which the other edition would turn 63 into 82, so the unchanged
  // 63 shows that Xbase skips the renumbering.
  std::string bytes = Stream().header(6).rec(7, "t").rec(63, "x").end().bytes;
  MemoryRecordSource source(bytes.data(), bytes.size());
  ASSERT_EQ(reader.ReadReport(source, false), 0);
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_EQ(host.records[0].handler, RecordHandler::FieldOrItem);
  EXPECT_EQ(host.records[1].type, 63u);
}

TEST(ReportReader, UnknownTypesAreListedOnceEachUpToFifty) {
  Stream s;
  s.header(8);
  s.rec(0x4000 | 160, "text");  // a text record of an unknown type
  // Sixty types, each written twice: the second copy must not be listed again, and the number of
  // types goes past the limit of fifty.
  for (int t = 0; t < 60; ++t) {
    s.rec(200 + t, "x");
    s.rec(200 + t, "again");
  }
  // 155 has no place in the expected list, so it must count as known even though no test data
  // gives it a meaning.
  s.rec(155, "known");
  Read r(s.end().bytes);
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.host.warnings.size(), 1u);
  const std::string& w = r.host.warnings[0];
  // The 16 skips the length of the searched words, leaving the text from the colon on.
  std::string list = w.substr(w.find("Record types are") + 16);
  std::string expected = ": 40A0";
  char buf[16];
  // The text record takes the first of the fifty places, so 49 remain: 200 to 248, printed as C8
  // to F8. The types from 249 on are left out. The first entry is 40A0 and not A0, so the list
  // shows the type with its text flag.
  for (int t = 0; t < 49; ++t) {
    std::snprintf(buf, sizeof buf, ", %X", 200 + t);
    expected += buf;
  }
  EXPECT_EQ(list, expected);
  EXPECT_EQ(w.rfind("Warning: Unrecognized report information encountered.", 0), 0u);
  EXPECT_EQ(r.reader.m_unknownTypes.size(), 50u);
}

TEST(ReportReader, LibraryFormChainReadBack) {
  ReportFiles files;
  std::string path = kes::test::scratchDir("reader") + "/r.kp6";
  // The record stream is given no library or chain when it writes. It uses the library set here
  // and the chain allocated last, so both steps must come before the first yxput.
  files.m_pReportLibrary = files.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512);
  ASSERT_NE(files.m_pReportLibrary, nullptr);
  int32_t chain = files.AllocLibraryChain(files.m_pReportLibrary);
  RecordStream stream(files);
  const uint8_t header[2] = {8, 2};
  std::string longText(3000, 'q');
  // yxput returns 0 on success, and the || stops at the first failure, so one check covers the
  // whole chain. The header must be written first and the end record last.
  ASSERT_EQ(stream.yxput(1, 2, header) || stream.yxput(0x8005, 1, "v") ||
                stream.yxput(0x4000 | 3, 1, "t") || stream.yxput(98, uint32_t(longText.size()), longText.data()) ||
                stream.yxput(kRecordEnd, 0, nullptr),
            0);

  ReaderHost host;
  ReportReader reader(host, files);
  // Reading starts from the chain number kept at allocation. The 3,000-byte text checks that a
  // long record comes back from the library in one piece.
  LibraryRecordSource source(files, files.m_pReportLibrary, chain);
  ASSERT_EQ(reader.ReadReport(source, false), 0);
  EXPECT_EQ(reader.m_nRevision, 8);
  EXPECT_EQ(reader.m_nMinorRevision, 2);
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_EQ(host.records[0].type, 0x8005u);
  EXPECT_EQ(host.records[1].length, 3000u);
  // 0x4003 is above 155 under the library form's mask: noted, not taken.
  ASSERT_EQ(reader.m_unknownTypes.size(), 1u);
  EXPECT_EQ(reader.m_unknownTypes[0], 0x4003);

  // A chain that ends before the end record: the library error is pending,
  // so the result is 3 and the reader shows nothing.
  ReaderHost cut;
  // Allocating a second chain moves the writing to it, and only a header is put there. The first
  // chain is left as it was.
  int32_t chain2 = files.AllocLibraryChain(files.m_pReportLibrary);
  ASSERT_EQ(stream.yxput(1, 2, header), 0);
  ReportReader reader2(cut, files);
  LibraryRecordSource source2(files, files.m_pReportLibrary, chain2);
  int result = reader2.ReadReport(source2, false);
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(cut.errors.empty());
  // The header was accepted and the data model cleared before the chain ran out, so the half-read
  // report is discarded although no message is shown.
  EXPECT_EQ(cut.discarded, 1);
  // Closed only after both reads, because the record sources work through this handle; the pointer
  // is then cleared so that files does not keep a closed library.
  files.CloseLibrary(files.m_pReportLibrary);
  files.m_pReportLibrary = nullptr;
}

// ---- Summary information ----

namespace {

// A summary stream with the given (id, value bytes) pairs.
std::string summaryWith(const std::vector<std::pair<uint32_t, std::string>>& props) {
  ByteWriter w;
  SummaryInformation base;
  std::string head = BuildSummaryInfo(base, 0).substr(0, 48);
  w.bytes(head);
  // Offsets count from the start of the section at byte 48. There is room for at least ten pairs,
  // so with up to ten properties the values begin at 8 + 8 * 10 = 88, byte 136 of the stream; with
  // twelve they begin at 104.
  uint32_t offset = 8 + 8 * uint32_t(std::max<size_t>(props.size(), 10));
  std::string values;
  std::vector<uint32_t> offsets;
  for (auto& p : props) {
    offsets.push_back(offset + uint32_t(values.size()));
    values += p.second;
  }
  w.u32(offset + uint32_t(values.size()));
  // The count states the real number of properties; the zero pairs that fill up to ten are not
  // included in it.
  w.u32(uint32_t(props.size()));
  for (size_t i = 0; i < std::max<size_t>(props.size(), 10); ++i) {
    w.u32(i < props.size() ? props[i].first : 0);
    w.u32(i < props.size() ? offsets[i] : 0);
  }
  w.bytes(values);
  return w.str();
}

// A text value: type 30, the byte count, then the text filled with zero bytes or cut to that
// count. lpstr("T", 4) gives 1E 00 00 00 04 00 00 00 54 00 00 00.
std::string lpstr(const std::string& text, uint32_t count) {
  ByteWriter w;
  w.u32(30);
  w.u32(count);
  std::string t = text;
  t.resize(count, '\0');
  w.bytes(t);
  return w.str();
}

}  // namespace

TEST(SummaryInfoRead, WrittenStreamReadsBack) {
  SummaryInformation out;
  out.title = "Sales";
  out.subject = "By region";
  out.author = "Ann";
  out.keywords = "q1";
  out.revision = 11;
  out.created = 0x01D0000012345678ull;
  out.createdKnown = 1;
  // The saving time differs from the creation time, so a mix-up of the two would show below.
  // Building also raises the revision, hence 12 after 11.
  std::string bytes = BuildSummaryInfo(out, 0x01D0000087654321ull);
  SummaryInformation in;
  ReadSummaryInfo(bytes, in);
  EXPECT_EQ(in.title, "Sales");
  EXPECT_EQ(in.subject, "By region");
  EXPECT_EQ(in.author, "Ann");
  EXPECT_EQ(in.keywords, "q1");
  EXPECT_EQ(in.revision, 12u);
  // The creation time comes back known, so the next save keeps it.
  EXPECT_EQ(in.created, 0x01D0000012345678ull);
  EXPECT_EQ(in.createdKnown, 1);
}

TEST(SummaryInfoRead, TolerantWalk) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string title;
    uint32_t revision;
  };
  std::vector<std::pair<uint32_t, std::string>> twelve;
  for (int i = 0; i < 10; ++i) twelve.push_back({99, lpstr("x", 4)});
  // Ten properties with id 99 come first, which puts the title and the revision in places eleven
  // and twelve, beyond the pairs the reader looks at.
  twelve.push_back({2, lpstr("eleventh", 12)});
  twelve.push_back({9, lpstr("5", 4)});
  std::string badFormat = summaryWith({{2, lpstr("T", 4)}});
  // Byte 28 is the first of the section's format id; changing one bit is enough for the whole
  // section to be ignored.
  badFormat[28] ^= 1;
  // A title with a count of 1023 is taken. A count of 1024 ends the walk, so the revision "3"
  // after it is not read either. The single-title stream is 148 bytes long with its value at 136:
  // cut to 100 the value is gone, cut to 140 only its type is left.
  const Case cases[] = {
      {"digits then letters", summaryWith({{9, lpstr("12abc", 8)}}), "Untitled", 12},
      {"no leading digit", summaryWith({{9, lpstr("abc", 4)}}), "Untitled", 0},
      {"title of 1023 bytes", summaryWith({{2, lpstr(std::string(1022, 't'), 1023)}}), std::string(1022, 't'), 7},
      {"title of 1024 bytes", summaryWith({{2, lpstr(std::string(1023, 't'), 1024)}, {9, lpstr("3", 4)}}), "Untitled", 7},
      {"wrong value type ends the walk after the title",
       summaryWith({{2, lpstr("T", 4)}, {9, std::string("\x40\0\0\0", 4) + std::string(8, '\0')}, {3, lpstr("S", 4)}}), "T", 7},
      {"only ten pairs looked at", summaryWith(twelve), "Untitled", 7},
      {"format id differs", badFormat, "Untitled", 7},
      {"cut in the pairs", summaryWith({{2, lpstr("T", 4)}}).substr(0, 100), "Untitled", 7},
      {"value past the end", summaryWith({{2, lpstr("T", 4)}}).substr(0, 140), "Untitled", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SummaryInformation info;
    // Starting values that no row writes, so "Untitled" and 7 in a result mean that the property
    // was not taken. A revision of 0 therefore shows that "abc" was read and gave zero.
    info.title = "Untitled";
    info.revision = 7;
    ReadSummaryInfo(c.bytes, info);
    EXPECT_EQ(info.title, c.title);
    EXPECT_EQ(info.revision, c.revision);
  }
}
