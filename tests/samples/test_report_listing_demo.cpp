// The report definition listing of the demo's orders report in each
// program's edition, through the recording driver: each section holds
// what the report is known to hold (its name, the data, the statement,
// the item rows, the totals, the sort and group levels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "dialogs/calc/condition_text.h"
#include "document/kes_doc.h"
#include "export/report_listing.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/samples/demo_home.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

// The text of each stored run after the font escape.
std::vector<std::string> listingDemoLines(const std::string& log, int fontIndex, int* bad) {
  std::vector<std::string> lines;
  // The prefix each stored text is expected to carry: font index 0 gives "<3:0,0,100>".
  const std::string escape = "<3:" + std::to_string(fontIndex) + ",0,100>";
  // Matches a whole log line that records call 14 with a quoted text and a number. The text group
  // is greedy, so quotes inside the text stay part of it.
  static const std::regex run("^14\\(\"(.*)\",([0-9]+)\\)$");
  std::istringstream in(log);
  for (std::string call; std::getline(in, call);) {
    std::smatch m;
    if (!std::regex_match(call, m, run)) continue;
    std::string text = m[1];
    // Counted here and not asserted, so the caller checks the count once. A text without the
    // prefix, or a second argument above 128, counts as bad.
    if (text.rfind(escape, 0) != 0 || std::stoi(m[2]) > 128) ++*bad;
    // A text without the prefix is kept whole, so the line numbers stay right and the trace still
    // shows it.
    lines.push_back(text.rfind(escape, 0) == 0 ? text.substr(escape.size()) : text);
  }
  return lines;
}

int listingDemoFind(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  // A negative start, such as the -1 of a failed search, means the first line. The start line
  // itself is searched too, so a result can equal `from`.
  for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return int(i);
  return -1;
}

std::string upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
  // undefined.
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

class DemoListing : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoListing, OrdersReportListsWhatItHolds) {
  // The parameter serves as the demo's subfolder, as the report's extension and as the choice of
  // edition.
  const std::string program = GetParam();
  const std::string demo = KES_DEMO_FOLDER;
  const std::string built = demo + "/" + program + "/orders." + program;
  ASSERT_TRUE(fileExists(built)) << "tools/demo has not run";
  const std::string home = demoSettingsHome("listing_demo_home", demo + "/samples");
  // Set before the report is opened, since the ODBC driver manager finds its data sources through
  // these variables.
  setenv("ODBCSYSINI", home.c_str(), 1);
  setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
  const std::string report = scratchDir("listing_demo") + "/orders." + program;
  // The copy keeps the name "orders." plus the extension, which the listing is searched for below.
  // copy_file fails if the target already exists.
  std::filesystem::copy_file(built, report);

  EditionScope edition{program == "kxb" ? Edition::Xbase : Edition::Sql};
  ensureApp();
  auto host = std::make_unique<ScriptedDialogHost>();
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  CKesComposite* c = doc.composite();
  c->m_pfnConditionText = FormatConditionText;
  std::unique_ptr<KesCompositeSql> sql;
  // The SQL edition needs its data access in place before the report is opened. `sql` is declared
  // after `doc` and so destroyed before it, which is why it is detached at the end.
  if (!isXbase()) {
    sql = std::make_unique<KesCompositeSql>(doc, *c);
    c->SetDataAccess(sql.get());
  }
  ASSERT_EQ(doc.OnOpenDocument(report), 1) << (host->messages().empty() ? "" : host->messages()[0].text);

  DriverModule driver("libkesrecord.so");
  doc.output().m_hOutputDriver = driver.handle();
  // Empties the log, so that it holds the calls of this listing alone.
  resetRecording(driver);
  EXPECT_EQ(ReportListing(doc).WriteReportSpecification(0), 1);
  int bad = 0;
  const std::vector<std::string> lines =
      listingDemoLines(recordingLog(driver), std::max(0, doc.FindFixedPitchFont()), &bad);
  // `driver` goes out of scope before `doc`, so the document must not keep its handle.
  doc.output().m_hOutputDriver = nullptr;
  EXPECT_EQ(bad, 0);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE(all);

  // System block: the report's file name, its stamp, its format revision.
  const int name = listingDemoFind(lines, "Report Name:");
  ASSERT_GE(name, 0);
  EXPECT_GE(listingDemoFind(lines, "orders." + program, name), name);
  // The stamp of the report's file stands under its name.
  EXPECT_EQ(lines[size_t(listingDemoFind(lines, "orders." + program, name) + 1)].find("            Date: "), 0u);
  EXPECT_GE(listingDemoFind(lines, "        Report Version: ", name), name);
  // The data.
  if (isXbase()) {
    // The path begins on the line after this heading. The 12 characters cut from the following
    // line are its indent, so a name split by the wrap is joined again.
    const int master = listingDemoFind(lines, "        Master File:");
    ASSERT_GE(master, 0);
    // The path wraps at column 75.
    EXPECT_NE(upper(lines[size_t(master + 1)] + lines[size_t(master + 2)].substr(12)).find("/DBASE3/ORDERS.DBF"),
              std::string::npos);
    EXPECT_GE(listingDemoFind(lines, "   QUERY INFORMATION"), 0);
  } else {
    const int select = listingDemoFind(lines, "   SELECT STATEMENT");
    ASSERT_GE(select, 0);
    const int from = listingDemoFind(lines, "from", select);
    ASSERT_GT(from, select);
    EXPECT_NE(upper(lines[size_t(from)] + lines[size_t(from + 1)]).find("\"ORDERS\""), std::string::npos);
    EXPECT_GE(listingDemoFind(lines, "        Data Source: Samples"), 0);
    EXPECT_GE(listingDemoFind(lines, "        Master Table: orders"), 0);
    const int types = listingDemoFind(lines, "        FIELD DATA TYPES");
    ASSERT_GE(types, 0);
    // Searched from the types heading, so a mention in the statement is not taken for the row. The
    // trailing space rules out longer column names.
    const int total = listingDemoFind(lines, "orders.total ", types);
    ASSERT_GT(total, types);
    EXPECT_GT(lines[size_t(total)].size(), 48u) << "no database type";
  }
  // The item rows, the totals and the levels.
  const int fields = listingDemoFind(lines, "   FIELD INFORMATION");
  ASSERT_GE(fields, 0);
  // Same indexes as `lines`, so `fields` is a valid start in both; field names then match in
  // either case.
  std::vector<std::string> upperLines;
  for (const std::string& l : lines) upperLines.push_back(upper(l));
  for (const char* field : {"ORDNO", "CUSTNO", "ORDDATE", "TOTAL"})
    EXPECT_GE(listingDemoFind(upperLines, field, fields), fields) << field;
  EXPECT_GE(listingDemoFind(lines, "Orders by shippin", fields), fields);
  EXPECT_GE(listingDemoFind(lines, "     2 Calculated, 0 Parameter, and 6 Total Fields"), 0);  // page number and count
  for (const char* total : {"CustCount", "CustSum", "StatusCount", "StatusSum", "GrandCount", "GrandSum"}) {
    // Names are looked for by at most ten characters: "StatusCount" is found as "StatusCoun",
    // while "CustSum" stays whole.
    const int entry = listingDemoFind(lines, "     " + std::string(total).substr(0, 10));
    ASSERT_GE(entry, 0) << total;
    EXPECT_NE(lines[size_t(entry)].find("Total"), std::string::npos) << total;
    EXPECT_NE(lines[size_t(entry + 1)].find("Total: "), std::string::npos) << total;
  }
  const int sort = listingDemoFind(lines, "   SORT/GROUP INFORMATION");
  ASSERT_GE(sort, 0);
  // The search starts at the heading because "     2 " also begins the line of field counts
  // checked above.
  const int first = listingDemoFind(lines, "     1 ", sort), second = listingDemoFind(lines, "     2 ", sort);
  ASSERT_GT(first, sort);
  ASSERT_GT(second, first);
  EXPECT_NE(upper(lines[size_t(first)]).find("SHIPPED"), std::string::npos);
  EXPECT_NE(upper(lines[size_t(second)]).find("CUSTNO"), std::string::npos);
  EXPECT_GE(listingDemoFind(lines, "   REGIONAL SETTINGS", sort), sort);
  // The report and data model are cleared while the data access is still attached; only then is it
  // detached and its library stopped.
  doc.ResetReport(true);
  c->ClearDataModel();
  if (sql) {
    c->SetDataAccess(nullptr);
    sql->StopQueryLibrary();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DemoListing, ::testing::Values("kxb", "ksq"));

}  // namespace
}  // namespace kes::test
