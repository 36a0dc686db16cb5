// A report over a SQLite table through ODBC, saved and opened again: the
// stored data source connected, the master table opened from it, the
// fields found among its columns.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>

#include "data/sql/statement_dialog.h"
#include "document/doc_files.h"
#include "document/rep_io.h"
#include "document/report_data_source.h"
#include "platform/compound_file.h"
#include "tests/data/sql/sql_report.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;

namespace {

struct SqlReportRead : SqlRunReport {
  std::unique_ptr<QWidget> frame;
  void SetUp() override {
    SqlRunReport::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
  }
  // A report file whose "Contents" holds these records (type, body)
  // between a header of revision 8.2 and the end record.
  std::string reportFile(const std::vector<std::pair<unsigned, std::string>>& records) {
    auto frame1 = [](unsigned type, const std::string& body) {
      return std::string{char(type & 0xFF), char(type >> 8), char(body.size() & 0xFF), char(body.size() >> 8)} + body;
    };
    std::string contents = frame1(1, std::string{8, 2});
    for (const auto& [type, body] : records) contents += frame1(type, body);
    contents += frame1(2, "");
    const std::string path = scratchDir("sqlreadstmt") + "/r.ksq";
    int error = 0;
    auto w = CompoundFileWriter::Create(path, &error);
    EXPECT_TRUE(w && w->BeginStream("Contents") && w->Write(contents.data(), contents.size()) && w->EndStream() &&
                w->Commit());
    return path;
  }
  std::vector<std::pair<std::string, uint32_t>> fieldsOf(int slot) const {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->tableSlot == slot) out.emplace_back(f->name, f->kind & (kKindTypeMask | kKindNeeded));
    return out;
  }
};

}  // namespace

TEST_F(SqlReportRead, AReportSavedOverSqliteOpensWithItsTableAndFields) {
  sales(3);
  ASSERT_EQ(attach("sales"), 0);
  FieldRecord* amount = field("amount");
  ASSERT_TRUE(amount);
  amount->kind |= kKindNeeded;
  const auto before = fieldsOf(0);
  const std::string path = scratchDir("sqlread") + "/sales.ksq";
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);

  // The connection is dropped: the read connects again by the stored name.
  c->ClearDataModel();
  sql.DisconnectDataSource(source);
  ASSERT_FALSE(sql.IsDataSourceConnected(source));
  ASSERT_EQ(doc.repIO()->ReadFromStorage(path), 0) << host.messages().size();
  EXPECT_TRUE(sql.IsDataSourceConnected(source));
  ASSERT_TRUE(c->m_slots[0]);
  EXPECT_STREQ(c->m_slots[0]->path, "sales");
  EXPECT_EQ(fieldsOf(0), before);
  // The field read back is the needed one; the ids it was stored under are
  // resolved and cleared once the read ends.
  ASSERT_TRUE(field("amount"));
  EXPECT_TRUE(field("amount")->kind & kKindNeeded);
  EXPECT_EQ(field("amount")->storedId, 0);
}

// A statement stored in the report is shown before it runs: Run opens it
// as the master table, Cancel ends the read and leaves no half report.
TEST_F(SqlReportRead, AStoredStatementRunsOnlyWhenConfirmed) {
  sales(2);
  using namespace std::string_literals;
  const std::string path = reportFile({
      {91, "KesTest\0"s},
      {86, "select id, name from sales\0"s},
      {52, "RESULT\0"s},
  });
  for (int button : {kIdOk, kIdCancel}) {
    SCOPED_TRACE(button);
    int shown = 0;
    host.onDialog("SQLSTATEMENT", [&](Dialog& d) {
      ++shown;
      EXPECT_EQ(d.text(StatementDialog::kIdStatement), "select id, name from sales");
      d.userClick(button);
    });
    const int result = doc.repIO()->ReadFromStorage(path);
    EXPECT_EQ(shown, 1);
    if (button == kIdOk) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(doc.m_bUserSqlReport);
      EXPECT_EQ(fieldsOf(0), (std::vector<std::pair<std::string, uint32_t>>{{"id", kKindNumeric | kKindNeeded}, {"name", kKindNeeded}}));
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(c->firstField(), nullptr);
      EXPECT_EQ(c->m_slots[0], nullptr);
    }
  }
}

// File > Open of the SQL edition: the dialog shows the source a report was
// saved with; another one chosen there opens the report over that source's
// table, the one shown (or picked again) over the report's own.
TEST_F(SqlReportRead, TheOpenCommandReadsTheReportOverTheSourceChosen) {
  // "sales" of five rows in KesOther, of three in KesTest; KesOther is
  // left without tables, as the other tests expect it.
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  struct DropOtherSales {
    KesCompositeSql& sql;
    ~DropOtherSales() { dropTablesOf(sql, "KesOther", {"sales"}); }
  } dropOtherSales{sql};
  sql.SelectDataSource("KesOther");
  sales(5);
  sql.SelectDataSource(source);
  sales(3);
  ASSERT_EQ(attach("sales"), 0);
  const std::string path = scratchDir("sqlopenover") + "/sales.ksq";
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  doc.m_readReportSameDataSource = false;
  const std::vector<std::string> names = doc.fileDialogs().FileLinks().dataSourceNames();
  auto entry = [&](const char* name) {
    return int(std::find(names.begin(), names.end(), name) - names.begin());
  };
  ASSERT_LT(entry("KesOther"), int(names.size()));
  struct Case {
    int pick;  // the box's entry chosen; -1 leaves the one shown
    const char* over;
    std::vector<int> rows;
  } cases[] = {
      {entry("KesOther"), "KesOther", {1, 2, 3, 4, 5}},
      {-1, "KesTest", {1, 2, 3}},
      {entry("KesTest"), "KesTest", {1, 2, 3}},
      {entry("KesOther"), "KesOther", {1, 2, 3, 4, 5}},
  };
  int round = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pick);
    // A copy each time: the report open answers for its own file with the
    // source it is open over.
    const std::string copy = path + std::to_string(++round) + ".ksq";
    writeFile(copy, readFile(path));
    host.clearMessages();
    sql.SelectDataSource(k.over == std::string("KesTest") ? "KesOther" : "KesTest");
    doc.SetModifiedFlag(false);
    host.answerFile(copy, 0, false, k.pick);
    ASSERT_EQ(doc.PromptOpenReport(), 1) << (host.messages().empty() ? "" : host.messages()[0].text);
    const FileDialogRequest& shown = host.fileResults().back();
    EXPECT_EQ(shown.comboSelection, k.pick < 0 ? entry("KesTest") : k.pick);
    EXPECT_STREQ(sql.GetCurrentDataSourceName(), k.over);
    ASSERT_TRUE(c->m_slots[0]);
    EXPECT_EQ(sql.OpenResultSet(), 0);
    EXPECT_EQ(ids(), k.rows);
    sql.CloseResultSet();
    EXPECT_FALSE(doc.repIO()->m_bKeepDataSource);
  }
  EXPECT_TRUE(host.problems().empty()) << host.problems()[0];

  // The library's Open dialog makes its choice current the same way and
  // reads with the flag set: the entry is read over the source chosen.
  sql.SelectDataSource(source);
  ASSERT_TRUE(UseReportDataSource(doc, "KesOther"));
  const std::string copy = path + "lib.ksq";
  writeFile(copy, readFile(path));
  doc.repIO()->m_bKeepDataSource = true;
  doc.m_bOpenDialogActive = true;
  ASSERT_EQ(doc.OnOpenDocument(copy), 1);
  doc.m_bOpenDialogActive = false;
  doc.repIO()->m_bKeepDataSource = false;
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesOther");
  EXPECT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  sql.CloseResultSet();
}
