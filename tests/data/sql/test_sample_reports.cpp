// The demo's report shapes end to end in both editions, over the same
// generated data: their printed counts and sums equal, to the cent, what
// SQLite's own GROUP BY gives over sample.db.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/data/sql/sample_report_fixture.h"
#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct SampleReports : ::testing::TestWithParam<SampleSource> {
  static void SetUpTestSuite() { ASSERT_TRUE(sampleDatabase()); }
};

std::string paramName(const ::testing::TestParamInfo<SampleSource>& info) {
  return info.param == SampleSource::Sql ? "Sql" : info.param == SampleSource::Dbase ? "Dbase" : "FoxPro";
}

// Orders grouped by SHIPPED and CUSTNO, with a count and a sum of TOTAL in
// each group footer and in the summary, a page header and a page footer
// with the page number.
void buildGroupedOrders(SampleReport& r) {
  ASSERT_EQ(r.attach("ORDERS"), 0);
  FieldRecord* ordno = r.field("ORDNO");
  FieldRecord* custno = r.field("CUSTNO");
  FieldRecord* shipped = r.field("SHIPPED");
  FieldRecord* total = r.field("TOTAL");
  ASSERT_TRUE(ordno && custno && shipped && total);
  CKesDoc& doc = r.doc;
  r.bands({kBandPageHeader, kBandGroupHeader1, kBandRecord, kBandGroupFooter1 + 1, kBandGroupFooter1,
           kBandSummary, kBandPageFooter});
  doc.m_sortFields[0] = r.index(shipped);
  doc.m_sortFields[1] = r.index(custno);
  doc.m_groups[0].field = r.index(shipped);
  doc.m_groups[1].field = r.index(custno);
  r.text(0, 0, "Orders by shipping and customer");
  r.text(1, 0, "Shipped:");
  r.place(shipped, 1, 10, 5);
  r.place(ordno, 2, 2, 8);
  r.place(custno, 2, 12, 6);
  r.place(total, 2, 20, 12, 2);
  r.text(3, 0, "Customer");
  r.place(r.c->CreateAutoTotal(kTotalCount, 1, total), 3, 12, 6);
  r.place(r.c->CreateAutoTotal(kTotalSum, 1, total), 3, 20, 12, 2);
  // The group field in its footer shows the group's value.
  r.place(r.doc.CloneFieldItem(custno), 3, 40, 6);
  r.text(4, 0, "Shipped");
  r.place(r.c->CreateAutoTotal(kTotalCount, 0, total), 4, 12, 6);
  r.place(r.c->CreateAutoTotal(kTotalSum, 0, total), 4, 20, 12, 2);
  r.text(5, 0, "Grand");
  r.place(r.c->CreateAutoTotal(kTotalCount, kLevelGrand, total), 5, 12, 6);
  r.place(r.c->CreateAutoTotal(kTotalSum, kLevelGrand, total), 5, 20, 12, 2);
  r.text(6, 0, "Page");
  r.place(r.calc("PAGED", "PAGENO()"), 6, 6, 4);
}

}  // namespace

TEST_P(SampleReports, GroupedOrdersPrintSqlitesGroupTotals) {
  SampleReport r(GetParam());
  buildGroupedOrders(r);
  if (HasFatalFailure()) return;
  const std::string text = r.runToText("grouped");
  const std::string pdf = r.runToPdf("grouped");
  EXPECT_TRUE(r.host.messages().empty()) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);

  // Customer count sum custno, per customer within shipped; Shipped count
  // sum per shipped; Grand count sum.
  std::vector<std::string> want;
  const std::vector<std::string> customers = sampleRows(
      "SELECT shipped, count(*), printf('%.2f', sum(total)), custno FROM orders GROUP BY shipped, custno "
      "ORDER BY shipped, custno");
  const std::vector<std::string> shipped =
      sampleRows("SELECT shipped, count(*), printf('%.2f', sum(total)) FROM orders GROUP BY shipped ORDER BY shipped");
  ASSERT_EQ(shipped.size(), 2u);
  for (const std::string& s : shipped) {
    const std::string key = s.substr(0, s.find(' '));
    for (const std::string& k : customers)
      if (k.substr(0, k.find(' ')) == key) want.push_back("Customer " + k.substr(k.find(' ') + 1));
    want.push_back("Shipped " + s.substr(s.find(' ') + 1));
  }
  want.push_back("Grand " + sampleRows("SELECT count(*), printf('%.2f', sum(total)) FROM orders")[0]);
  const std::vector<std::string> lines = wordsByLine(text);
  EXPECT_EQ(labelledLines(lines, {"Customer", "Shipped", "Grand"}), want) << text;
  // Several pages, each with its header and its numbered footer.
  const long pages = std::count(text.begin(), text.end(), '\f');
  EXPECT_GE(pages, 3) << text;
  EXPECT_EQ(long(labelledLines(lines, {"Orders"}).size()), pages);
  EXPECT_EQ(labelledLines(lines, {"Page"}).back(), "Page " + std::to_string(pages));
  // The printer library prints the same totals.
  EXPECT_EQ(labelledLines(wordsByLine(pdf), {"Customer", "Shipped", "Grand"}), want) << pdf;
}

// Orders grouped by SHIPPED and CUSTNO, the groups in the order of their
// pre-processed sums of TOTAL, descending at both levels: the pass writes
// the group records, the group sort orders them, the printing passes read
// each group's orders in that order. SQLite's own GROUP BY gives the
// expected order and figures.
TEST_P(SampleReports, GroupsPrintInTheOrderOfTheirTotals) {
  SampleReport r(GetParam());
  ASSERT_EQ(r.attach("ORDERS"), 0);
  FieldRecord* custno = r.field("CUSTNO");
  FieldRecord* shipped = r.field("SHIPPED");
  FieldRecord* total = r.field("TOTAL");
  ASSERT_TRUE(custno && shipped && total);
  CKesDoc& doc = r.doc;
  r.bands({kBandPageHeader, kBandRecord, kBandGroupFooter1 + 1, kBandGroupFooter1, kBandSummary});
  doc.m_groups[0].field = r.index(shipped);
  doc.m_groups[1].field = r.index(custno);
  FieldRecord* statusSum = r.c->CreateAutoTotal(kTotalSum, 0, total);
  FieldRecord* customerSum = r.c->CreateAutoTotal(kTotalSum, 1, total);
  for (FieldRecord* t : {statusSum, customerSum}) t->flags |= kFlagPreprocessed;
  doc.m_sortFields[0] = r.index(statusSum);
  doc.m_sortFields[1] = r.index(customerSum);
  doc.m_sortDirections[0] = doc.m_sortDirections[1] = 0;
  r.text(0, 0, "Orders by their totals");
  r.place(total, 1, 20, 12, 2);
  r.text(2, 0, "Customer");
  r.place(r.doc.CloneFieldItem(custno), 2, 10, 6);
  r.place(r.c->CreateAutoTotal(kTotalCount, 1, total), 2, 18, 6);
  r.place(customerSum, 2, 26, 12, 2);
  r.text(3, 0, "Status");
  r.place(r.c->CreateAutoTotal(kTotalCount, 0, total), 3, 18, 6);
  r.place(statusSum, 3, 26, 12, 2);
  const std::string text = r.runToText("by_totals");
  EXPECT_TRUE(r.host.messages().empty()) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);

  const std::vector<std::string> statuses = sampleRows(
      "SELECT shipped, count(*), printf('%.2f', sum(total)) FROM orders GROUP BY shipped "
      "ORDER BY sum(total) DESC, shipped");
  ASSERT_EQ(statuses.size(), 2u);
  std::vector<std::string> want;
  for (const std::string& s : statuses) {
    const std::string key = s.substr(0, s.find(' '));
    for (const std::string& k : sampleRows("SELECT custno, count(*), printf('%.2f', sum(total)) FROM orders "
                                           "WHERE shipped = " + key + " GROUP BY custno ORDER BY sum(total) DESC, custno"))
      want.push_back("Customer " + k);
    want.push_back("Status " + s.substr(s.find(' ') + 1));
  }
  EXPECT_EQ(labelledLines(wordsByLine(text), {"Customer", "Status"}), want) << text;
}

// Customer labels three across, each record 2.5 inches wide and one inch
// high: every customer once, in order, three to a line.
TEST_P(SampleReports, CustomerLabelsLieThreeAcross) {
  SampleReport r(GetParam());
  ASSERT_EQ(r.attach("CUSTOMER"), 0);
  FieldRecord* name = r.field("NAME");
  FieldRecord* city = r.field("CITY");
  ASSERT_TRUE(name && city);
  r.bands({kBandPageHeader, kBandRecord, kBandRecord});
  r.text(0, 0, "Labels");
  r.place(name, 1, 0, 24);
  r.place(city, 2, 0, 20);
  PageRecordSettings& pr = r.doc.reportFiles().m_pageRecord;
  r.doc.m_page.measureMode = 1;
  pr.recordColumnsLess1 = 2;
  pr.recordWidth = 250;
  pr.recordHeight = 100;

  const std::vector<std::string> names = sampleRows("SELECT name FROM customer ORDER BY custno");
  const std::vector<std::string> cities = sampleRows("SELECT city FROM customer ORDER BY custno");
  ASSERT_GE(names.size(), 20u);
  std::vector<std::string> want;
  for (size_t i = 0; i < names.size(); i += 3) {
    std::string n, c;
    for (size_t k = i; k < std::min(i + 3, names.size()); ++k) {
      n += (n.empty() ? "" : " ") + names[k];
      c += (c.empty() ? "" : " ") + cities[k];
    }
    want.push_back(n);
    want.push_back(c);
  }
  auto labels = [](std::vector<std::string> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), "Labels"), lines.end());
    return lines;
  };
  const std::string text = r.runToText("labels");
  EXPECT_EQ(labels(wordsByLine(text)), want) << text;
  const std::string pdf = r.runToPdf("labels");
  EXPECT_EQ(labels(wordsByLine(pdf)), want) << pdf;
  EXPECT_TRUE(r.host.messages().empty()) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);
}

// A columnar list of the customers with their count and the sum of their
// credit in the summary.
TEST_P(SampleReports, CustomerListSumsTheCredit) {
  SampleReport r(GetParam());
  ASSERT_EQ(r.attach("CUSTOMER"), 0);
  FieldRecord* custno = r.field("CUSTNO");
  FieldRecord* name = r.field("NAME");
  FieldRecord* credit = r.field("CREDIT");
  ASSERT_TRUE(custno && name && credit);
  r.bands({kBandPageHeader, kBandRecord, kBandSummary, kBandPageFooter});
  r.text(0, 0, "Customers");
  r.place(custno, 1, 0, 6);
  r.place(name, 1, 8, 30);
  r.place(credit, 1, 40, 12, 2);
  r.text(2, 0, "Total");
  r.place(r.c->CreateAutoTotal(kTotalCount, kLevelGrand, credit), 2, 8, 6);
  r.place(r.c->CreateAutoTotal(kTotalSum, kLevelGrand, credit), 2, 40, 12, 2);
  r.text(3, 0, "End");

  const std::vector<std::string> want = {
      "Total " + sampleRows("SELECT count(*), printf('%.2f', sum(credit)) FROM customer")[0]};
  const std::string text = r.runToText("list");
  EXPECT_EQ(labelledLines(wordsByLine(text), {"Total"}), want) << text;
  EXPECT_EQ(wordsByLine(text)[1], "1 " + sampleRows("SELECT name, printf('%.2f', credit) FROM customer WHERE custno = 1")[0]);
  const std::string pdf = r.runToPdf("list");
  EXPECT_EQ(labelledLines(wordsByLine(pdf), {"Total"}), want) << pdf;
  EXPECT_TRUE(r.host.messages().empty()) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);
}

INSTANTIATE_TEST_SUITE_P(Editions, SampleReports,
                         ::testing::Values(SampleSource::Sql, SampleSource::Dbase, SampleSource::FoxPro), paramName);

// Limit Result between two runs: the second run reads the data again under
// the new limit instead of reusing the totals of the first.
TEST(SampleReportLimit, AChangedRowLimitIsReadAgain) {
  ASSERT_TRUE(sampleDatabase());
  SampleReport r(SampleSource::Sql);
  ASSERT_EQ(r.attach("CUSTOMER"), 0);
  FieldRecord* custno = r.field("CUSTNO");
  ASSERT_TRUE(custno);
  r.bands({kBandRecord, kBandSummary});
  r.place(custno, 0, 0, 6);
  r.text(1, 0, "Total");
  r.place(r.c->CreateAutoTotal(kTotalCount, kLevelGrand, custno), 1, 8, 6);
  const std::string all = sampleRows("SELECT count(*) FROM customer")[0];
  std::string text = r.runToText("unlimited");
  EXPECT_EQ(labelledLines(wordsByLine(text), {"Total"}), std::vector<std::string>{"Total " + all}) << text;
  r.host.onDialog("DLimitResult", [](Dialog& d) {
    d.userClick(202);
    d.userType(201, "5");
    d.userClick(kIdOk);
  });
  r.doc.OnLimitResult();
  ASSERT_EQ(r.sql->GetMaxRows(), 5);
  text = r.runToText("limited");
  EXPECT_EQ(labelledLines(wordsByLine(text), {"Total"}), std::vector<std::string>{"Total 5"}) << text;
}
