// The document's saves through the report writer: a report file and a
// library entry written from a real document and composite.
#include <gtest/gtest.h>

#include <QWidget>

#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct SourcedTable : MemoryTable {
  FakeSources sources;
  bool connected = true;
  ReportDataSources* reportDataSources() override { return connected ? &sources : nullptr; }
};

struct ReportSave : DataflowFixture {
  SourcedTable sourced;
  std::unique_ptr<QWidget> frame;
  void SetUp() override {
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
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
  ASSERT_TRUE(r->ReadStream("\005SummaryInformation", summary));
  std::vector<Record> records = splitRecords(contents);
  EXPECT_EQ(records.front().type, 1u);
  EXPECT_EQ(records.back().type, kRecordEnd);
  EXPECT_EQ(ofType(records, 52 | kRecordTextFlag)[0], std::string("MEMORY\0", 7));
  EXPECT_EQ(ofType(records, 122)[0].substr(63), std::string("CITY\0", 5));
  EXPECT_NE(summary.find("Cities"), std::string::npos);
  EXPECT_EQ(doc.repIO()->m_summary.revision, 1u);

  // Without a data source the save fails and the file stays as it was.
  const std::string old = readFile(dir + "/r.ksq");
  sourced.connected = false;
  EXPECT_EQ(doc.repIO()->WriteToStorage(dir + "/r.ksq"), 1);
  EXPECT_FALSE(doc.repIO()->m_bSaved);
  EXPECT_EQ(readFile(dir + "/r.ksq"), old);
}

TEST_F(ReportSave, TheDocumentWritesALibraryEntry) {
  std::string path = scratchDir("doclib") + "/r.kp6";
  ReportFiles& rf = doc.reportFiles();
  rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "Cities"), 1);
  LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, nullptr, 512);
  LibraryDirectoryNode* node = rf.FindLibraryEntry(h, "Cities");
  ASSERT_TRUE(node);
  rf.m_pReportLibrary = h;
  std::vector<Record> records = splitRecords(recordsOf(readChain(rf, node->firstSlot)));
  rf.m_pReportLibrary = nullptr;
  delete node;
  rf.CloseLibrary(h);
  EXPECT_EQ(records.back().type, kRecordEnd);
  EXPECT_EQ(ofType(records, 113)[0].substr(15), "CITY");

  // A library that cannot be opened: its message, and nothing written.
  EXPECT_EQ(doc.repIO()->WriteToLibrary(scratchDir("doclib2") + "/none.kp6", "Cities"), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, 24), "Cannot open library file");
}
