// A report over a SQLite table through ODBC, saved and opened again: the
// stored data source connected, the master table opened from it, the
// fields found among its columns.
#include <gtest/gtest.h>

#include <QWidget>

#include "document/rep_io.h"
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
  ASSERT_TRUE(field("amount"));
  // The id it was written under: its position in the list of the save.
  int position = 0;
  while (position < int(before.size()) && before[size_t(position)].first != "amount") ++position;
  EXPECT_EQ(field("amount")->storedId, position);
}
