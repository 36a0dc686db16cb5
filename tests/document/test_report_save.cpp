// The document's saves through the report writer (a report file and a
// library entry written from a real document and composite) and its
// reads of a report file back through the report reader.
#include <gtest/gtest.h>

#include <algorithm>

#include <QWidget>

#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "resources/strings.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/document/report_contents.h"
#include "tests/document/sourced_table.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// The table and the composite point at each other: SetUp gives the table its composite, then the
// composite its data access. With CITY as the one column, a save has a single field to write, and
// a test can take the source away through sourced.connected. ReportRead builds on the same setup.
struct ReportSave : DataflowFixture {
  SourcedTable sourced;
  std::unique_ptr<QWidget> frame;
  void SetUp() override {
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    sourced.composite = c;
    c->SetDataAccess(&sourced);
    column("CITY", 0, 12);
    doc.repIO()->m_summary.title = "Cities";
  }
};

}  // namespace

TEST_F(ReportSave, TheDocumentWritesAReportFile) {
  std::string dir = scratchDir("docsave");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/r.ksq"), 0);
  EXPECT_TRUE(doc.repIO()->m_bSaved);
  auto r = CompoundFileReader::Open(dir + "/r.ksq");
  ASSERT_TRUE(r);
  std::string contents, summary;
  ASSERT_TRUE(r->ReadStream("Contents", contents));
  // The name of this stream begins with the control character 5, written as an octal escape, and
  // is not found without it.
  ASSERT_TRUE(r->ReadStream("\005SummaryInformation", summary));
  std::vector<Record> records = splitRecords(contents);
  EXPECT_EQ(records.front().type, 1u);
  EXPECT_EQ(records.back().type, kRecordEnd);
  // The explicit length of 7 keeps the NUL after the six letters, which a string made from the
  // plain literal would drop. The text flag is part of the stored type, so it has to be in the
  // number searched for.
  EXPECT_EQ(ofType(records, 52 | kRecordTextFlag)[0], std::string("MEMORY\0", 7));
  // The substring runs to the end of the record, so this pins both the offset of the name, byte
  // 63, and that nothing follows its NUL.
  EXPECT_EQ(ofType(records, 122)[0].substr(63), std::string("CITY\0", 5));
  EXPECT_NE(summary.find("Cities"), std::string::npos);
  EXPECT_EQ(doc.repIO()->m_summary.revision, 1u);

  // Without a data source the save fails and the file stays as it was.
  const std::string old = readFile(dir + "/r.ksq");
  // The old bytes were read before the source is taken away, so the comparison below shows that
  // the failed save left the earlier file intact. WriteToStorage answers 0 for success and 1 here,
  // and m_bSaved falls back to false although the first save had set it.
  sourced.connected = false;
  EXPECT_EQ(doc.repIO()->WriteToStorage(dir + "/r.ksq"), 1);
  EXPECT_FALSE(doc.repIO()->m_bSaved);
  EXPECT_EQ(readFile(dir + "/r.ksq"), old);
}

TEST_F(ReportSave, TheDocumentWritesALibraryEntry) {
  std::string path = scratchDir("doclib") + "/r.kp6";
  ReportFiles& rf = doc.reportFiles();
  // The library has to exist before an entry can go into it. The handle is closed at once because
  // WriteToLibrary gets a path and not a handle.
  rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  // Success is 1 here and failure 0, the reverse of WriteToStorage.
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "Cities"), 1);
  LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, nullptr, 512);
  LibraryDirectoryNode* node = rf.FindLibraryEntry(h, "Cities");
  ASSERT_TRUE(node);
  // readChain is given a slot number and no handle, so the open library is put in the document's
  // report files for the length of the read. It is taken out again before the handle is closed,
  // which keeps a closed handle from staying behind there.
  rf.m_pReportLibrary = h;
  std::vector<Record> records = splitRecords(recordsOf(readChain(rf, node->firstSlot)));
  rf.m_pReportLibrary = nullptr;
  // The caller owns the node that FindLibraryEntry returns; its first slot has been used by now.
  delete node;
  rf.CloseLibrary(h);
  EXPECT_EQ(records.back().type, kRecordEnd);
  // In the library form the name is in record 113 from byte 15 and ends the record without a NUL,
  // unlike record 122 of the report file.
  EXPECT_EQ(ofType(records, 113)[0].substr(15), "CITY");

  // A library that cannot be opened: its message, its name in the status
  // bar, and nothing written.
  std::string prompt;
  // The callback holds a reference to the local string, and the document outlives the test body,
  // so the callback is removed again before the test ends.
  doc.m_setStatusPrompt = [&prompt](const std::string& text) { prompt = text; };
  EXPECT_EQ(doc.repIO()->WriteToLibrary(scratchDir("doclib2") + "/none.kp6", "Cities"), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, 24), "Cannot open library file");
  EXPECT_EQ(prompt, "none.kp6");
  doc.m_setStatusPrompt = nullptr;
}

namespace {

// The two methods work as a pair: one gives the document unusual values, the other puts plain ones
// back between a save and a read. A value that is set but not put back would still be in the
// document for the second save, and the test would pass even if the reader skipped its record.
struct ReportRead : ReportSave {
  // Report-level values other than a new report's.
  void setReportValues() {
    LocaleSettings& l = doc.m_settings.locale;
    l.decimal = ',';
    l.thousand = '.';
    l.negCurrency = 5;
    l.currency = "EUR ";
    l.currencyBefore = false;
    l.longDate = "dd MMMM yyyy";
    l.shortDate = "D.M.Y";
    l.am = "vorm.";
    l.pm = "nachm.";
    l.timeSeparator = '.';
    l.timeFlags = 1 | 2;
    doc.m_settings.trueText = "Ja";
    doc.m_settings.falseText = "Nein";
    c->m_hardSpace = 160;
    // Ten characters are copied without a terminator; forgetReportValues clears the whole array.
    std::memcpy(doc.m_szSerialNumber, "AB12CD34EF", 10);
    doc.m_snapTo = 0;
    doc.m_nLinesPerInch = 8;
    doc.repIO()->m_datetimeAnswer = 2;
    doc.repIO()->m_summary.comments = std::string(3000, 'c');  // longer than 700 bytes
    // A stored paper source and label column count of 0 are read as 1.
    doc.m_page.paperSource = 1;
    // Starting from 1 makes the first save hold what a read gives back. From 0, the first file
    // would store 0 and the second 1, and the comparison would fail.
    doc.reportFiles().m_pageRecord.labelColumns = 1;
  }
  // The document's report-level values back to those of a new report.
  void forgetReportValues() {
    doc.m_settings.locale = LocaleSettings{};
    doc.m_settings.trueText = "T";
    doc.m_settings.falseText = "F";
    c->m_hardSpace = 183;
    std::memset(doc.m_szSerialNumber, 0, sizeof doc.m_szSerialNumber);
    doc.m_snapTo = 1;
    doc.m_nLinesPerInch = 10;
    doc.repIO()->m_datetimeAnswer = 0;
    doc.repIO()->ResetSummaryInfo();
  }
};

}  // namespace

// The reader is checked through the writer: save, forget, read, save again, then compare the two
// files record by record. A value the reader loses shows up as a differing record, named by its
// type. The header records are left out of the comparison.
TEST_F(ReportRead, ReportLevelRecordsReadBackWriteTheSameRecords) {
  setReportValues();
  const std::string dir = scratchDir("docread");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/a.ksq"), 0);
  forgetReportValues();
  ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/a.ksq"), 0);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(doc.repIO()->m_summary.title, "Cities");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/b.ksq"), 0);

  const std::vector<Record> a = afterHeader(contentsOf(dir + "/a.ksq"));
  const std::vector<Record> b = afterHeader(contentsOf(dir + "/b.ksq"));
  // Equal sizes are required before the loop, which indexes both lists by the first one's length.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type) << i;
    EXPECT_EQ(a[i].data, b[i].data) << "record " << a[i].type;
  }
}

TEST_F(ReportRead, DamagedStreamsEndTheReadWithTheirMessage) {
  const std::string dir = scratchDir("docreadbad");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/a.ksq"), 0);
  // The header comes from a real save, so the cases that use it get past the header check and fail
  // at the record under test.
  const std::string header = splitRecords(contentsOf(dir + "/a.ksq")).front().data;
  const std::string end = record(kRecordEnd, "");
  // Byte strings containing NULs are given with their length, or they would end at the first NUL.
  // The literal before "abc" is split because a hex escape takes in every hex digit that follows,
  // and a, b and c are hex digits. A revision of 9, low byte first, is just above the limit of 8.
  struct Case {
    const char* what;
    std::string contents;
    int result;
    bool message726;
  } cases[] = {
      {"header only, no end", record(1, header), -1, true},
      {"first record not the header", record(98 | kRecordTextFlag, std::string("x\0", 2)) + end, 4, false},
      {"revision above 8", record(1, std::string("\x09\x00", 2)) + end, 4, false},
      {"formats without their texts", record(1, header) + record(129, ",.\x01") + end, -1, true},
      {"formats with a text missing its end", record(1, header) + record(129, ",.\x01" "abc") + end, -1, true},
      {"screen record cut short", record(1, header) + record(88, "\x60") + end, -1, true},
      {"report type cut short", record(1, header) + record(97, std::string("\x00\x00\x01\x00\xA0\x00", 6)) + end, -1,
       true},
      {"serial cut short", record(1, header) + record(147, "AB12") + end, -1, true},
      {"comment without its end", record(1, header) + record(98 | kRecordTextFlag, "abc") + end, -1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Messages of the case before must go, since the check below looks at the first one.
    messages.clear();
    writeContents(dir + "/bad.ksq", k.contents);
    EXPECT_EQ(doc.repIO()->ReadFromStorage(dir + "/bad.ksq"), k.result);
    const bool shown726 = !messages.empty() && messages[0].find(resourceString(726)) != std::string::npos;
    EXPECT_EQ(shown726, k.message726) << messages[0];
  }
}

TEST_F(ReportRead, ALibraryEntryReadsBackTheSameRecords) {
  setReportValues();
  doc.repIO()->m_summary.comments = "Cities by month";  // the library form's counts hold 255
  const std::string path = scratchDir("docreadlib") + "/r.kp6";
  ReportFiles& rf = doc.reportFiles();
  rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "A"), 1);
  auto entryRecords = [&](const char* name) { return openEntry(rf, path, name); };
  forgetReportValues();
  // The same open entry is read twice: first as raw records to compare with later, then by the
  // document. ReadFromLibraryEntry gets just the first slot, so the library stays open until it
  // returns.
  auto [h, first] = entryRecords("A");
  const std::vector<Record> a = afterHeader(recordsOf(readChain(rf, first)));
  ASSERT_EQ(doc.repIO()->ReadFromLibraryEntry(first), 0);
  EXPECT_TRUE(messages.empty()) << messages[0];
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h);

  // The library was closed before this save, which opens it again by path. Entry B is written from
  // what was read out of A.
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "B"), 1);
  auto [h2, first2] = entryRecords("B");
  const std::vector<Record> b = afterHeader(recordsOf(readChain(rf, first2)));
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h2);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type) << i;
    EXPECT_EQ(a[i].data, b[i].data) << "record " << a[i].type;
  }
}

// The fields the record selection uses go first in their evaluation list:
// one the selection came to use after the lists were last made is saved
// all the same, and the selection reads back whole.
TEST_F(ReportRead, AFieldTheSelectionCameToUseIsSaved) {
  FieldRecord* city = c->firstField();
  calc("EARLIER", "'a'");
  FieldRecord* compared = calc("COMPARED", "'b'");
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  // This makes sure of the starting point: COMPARED is not at the head of the first list, so the
  // selection set next makes the lists out of date.
  ASSERT_NE(c->m_prePass1, compared);
  // The clause compares CITY with another field, not a constant, and so it refers to COMPARED by
  // its index. The criteria are assigned directly, after the lists were made.
  c->m_criteria = Criteria()
                      .clause(c->IndexOfField(city), kCritEqual,
                              [&](Criteria& k) { k.ref(c->IndexOfField(compared)); })
                      .end()
                      .bytes;
  const std::string dir = scratchDir("docreadselected");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/a.ksq"), 0);
  ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/a.ksq"), 0);
  EXPECT_TRUE(messages.empty()) << messages[0];
  std::vector<std::string> names;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) names.push_back(f->name);
  // The names are sorted so that the check does not depend on the order the fields have after the
  // read. Exactly three names also shows that reading replaced the document's fields and did not
  // add to them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CITY", "COMPARED", "EARLIER"}));
  EXPECT_EQ(c->CountCriteriaClauses(), 1);
  EXPECT_FALSE(doc.m_criteriaChanged);
}
