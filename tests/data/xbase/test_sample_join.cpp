// The walk over the generator's sample sets: ORDERS with its CUSTOMER
// (a numeric link through CUSTOMER's index) and a scan of its LINES (a
// character link) gives every order the customer and the lines SQLite's
// join over sample.db gives, in the same order, with NTX and CDX indexes,
// and allocates nothing per record.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expr/value_model.h"
#include "tests/data/xbase/relation_fixture.h"
#include "tests/support/allocation_control.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;
using kes::test::g_allocations;

TEST_F(Related, SampleOrdersJoinTheirCustomersAndLinesAsSqliteDoes) {
  const std::string folder = scratchDir("samples");
  test::Command command = test::buildProgram("kes_samples", test::home(), {folder, "3000"});
  command.env = {};
  ASSERT_EQ(test::run(command), 0);
  const std::vector<std::string> want = sqliteRows(
      folder + "/sample.db",
      "SELECT o.ordno, c.name, l.lineno, l.item FROM orders o JOIN customer c ON c.custno = o.custno"
      " JOIN lines l ON l.ordno = o.ordno ORDER BY o.ordno, l.lineno");
  ASSERT_GT(want.size(), 3000u);
  for (bool foxPro : {false, true}) {
    SCOPED_TRACE(foxPro ? "CDX" : "NTX");
    const std::string set = folder + (foxPro ? "/foxpro" : "/dbase3");
    const char* ext = foxPro ? ".CDX" : ".NTX";
    for (int s = kFileSlots - 1; s >= 0; --s)
      if (x().fileSlot(s)) x().CloseFileSlot(s, true);
    ASSERT_EQ(open(set + "/ORDERS.DBF", &ord, "ORDERS"), 0);
    ASSERT_EQ(open(set + "/CUSTOMER.DBF", &cust, "CUSTOMER"), 0);
    ASSERT_EQ(open(set + "/LINES.DBF", &line, "LINES"), 0);
    ASSERT_EQ(x().DefineRelation(cust, position(ord, "CUSTNO"), set + "/CUSTOMER" + ext, 0, kRelNoMatchMask, 0,
                                 foxPro ? "CUSTNO" : ""),
              0);
    ASSERT_EQ(x().DefineRelation(line, position(ord, "ORDNO"), set + "/LINES" + ext, 2, kRelNoMatchSkip, 0,
                                 foxPro ? "ORDNO" : ""),
              0);
    ASSERT_EQ(prepare(), 0);
    const FieldRecord* lineNo = c->FieldByIndex(uint32_t(position(line, "LINENO")));
    std::vector<std::string> got;
    int status;
    // Past the first records (index pages are taken as they are first
    // read) nothing is allocated per record.
    g_allocations = 0;
    for (;;) {
      g_countAllocations = got.size() >= 100;
      status = x().mfrdnext(nullptr, nullptr, 0);
      g_countAllocations = false;
      if (status) break;
      char n[32];
      std::snprintf(n, sizeof n, "%d", int(loadDouble(lineNo->value)));
      got.push_back(text("ORDNO", ord) + "|" + text("NAME", cust) + "|" + n + "|" + text("ITEM", line));
    }
    EXPECT_EQ(status, 3075);
    EXPECT_EQ(g_allocations, 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;

    // The same pass fetched as a run fetches it, each combination kept in
    // the components file: nothing is allocated per record either.
    c->m_runMode = 1;
    std::string components;
    ASSERT_EQ(c->OpenRecordFile(&components, false), 0);
    ASSERT_EQ(c->OpenRunData(true), 0);
    size_t fetched = 0;
    g_allocations = 0;
    for (;;) {
      g_countAllocations = fetched >= 100;
      status = c->FetchNextRecord(nullptr);
      g_countAllocations = false;
      if (status) break;
      ++fetched;
    }
    EXPECT_EQ(status, 3075);
    EXPECT_EQ(fetched, want.size());
    EXPECT_EQ(g_allocations, 0);
  }
}
