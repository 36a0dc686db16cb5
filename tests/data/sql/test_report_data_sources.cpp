// The connection layer's answers to the report writer, and a report file
// written from a document whose master table comes through ODBC.
#include <gtest/gtest.h>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "platform/ui/scripted_host.h"
#include "tests/reportfile/writer_fixture.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// Members are built in the order written, so CreateReportObjects has run before sql takes a
// reference to the composite. They are destroyed in reverse, so sql goes before doc.
struct ReportSources : ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  ReportSources() { test::ensureApp(); }
  ~ReportSources() override {
    // The writing test hands the composite a pointer to sql. It is cleared here, because the
    // composite lives on in doc after sql is destroyed.
    doc.composite()->SetDataAccess(nullptr);
    sql.StopQueryLibrary();
  }
};

}  // namespace

TEST_F(ReportSources, TheCurrentConnectionAnswersTheWriter) {
  ReportDataSources* s = sql.reportDataSources();
  ASSERT_NE(s, nullptr);
  std::string name;
  EXPECT_FALSE(s->CurrentDataSourceName(name));  // nothing connected yet
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  EXPECT_TRUE(s->CurrentDataSourceName(name));
  EXPECT_EQ(name, "KesTest");
  // "DSN=KesTest" is 11 characters long; whatever follows it in the connect string is left
  // unchecked.
  EXPECT_EQ(s->ConnectStringWithoutLogin().substr(0, 11), "DSN=KesTest");
  int position = -1;
  // DataSourceInfo takes a position rather than a name, so the name is looked up first. Position
  // 99 below stands for one that has no source.
  sql.FindDataSourceIndex("KesTest", &position);
  std::string database;
  ASSERT_TRUE(s->DataSourceInfo(position, name, database));
  EXPECT_EQ(name, "KesTest");
  EXPECT_NE(database.find("test.db"), std::string::npos);
  EXPECT_FALSE(s->DataSourceInfo(99, name, database));
  EXPECT_FALSE(s->IsSqlServerSource());
}

TEST_F(ReportSources, AReportOverSqliteIsWrittenThroughOdbc) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  CKesComposite& c = *doc.composite();
  // This makes sql the data access that the composite offers while the report is written.
  c.SetDataAccess(&sql);
  ASSERT_EQ(c.NewTableSlot(), 0);
  // Only the path is filled in; the test attaches no table and adds no fields.
  std::strcpy(c.m_slots[0]->path, "orders");
  std::string path = test::scratchDir("odbcsave") + "/r.ksq";
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  auto r = CompoundFileReader::Open(path);
  ASSERT_TRUE(r);
  std::string contents;
  ASSERT_TRUE(r->ReadStream("Contents", contents));
  std::vector<test::Record> records = test::splitRecords(contents);
  // The explicit length 8 keeps the terminating zero in the comparison: seven letters and the
  // zero. "orders" below is compared the same way with 7.
  EXPECT_EQ(test::ofType(records, 91 | kRecordTextFlag)[0], std::string("KesTest\0", 8));
  EXPECT_EQ(test::ofType(records, 138 | kRecordTextFlag)[0].substr(0, 11), "DSN=KesTest");
  EXPECT_EQ(test::ofType(records, 52 | kRecordTextFlag)[0], std::string("orders\0", 7));
  c.FreeTableSlot(0);
}
