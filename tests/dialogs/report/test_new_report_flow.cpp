// File New by the preference's mode, the new report's data from a query
// definition or a report script, and the master alias of a template.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "composite/query_definition.h"
#include "dialogs/report/new_report_flow.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Drives the new-report functions directly on the fixture's document and checks the return value,
// the field list, the loaded and modified flags and the messages left behind. Everything the flow
// asks of the outside, such as connecting, building an instant report or showing rulers, goes
// through links on the document, which the tests replace with lambdas that record their arguments
// and return a chosen answer. The names method turns the field list, in list order, into strings
// of name, expression up to its first space, and comment, so one comparison covers them all; an
// expression without a space is taken whole.
struct NewReport : ExprFixture {
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) out.push_back(f->name + "=" + f->expressionText.substr(0, f->expressionText.find(' ')) + ";" + f->comment);
    return out;
  }
};

// The order counts as well as the text, because the vector is compared whole with the document's
// field list.
const std::vector<std::string> kSystemFields = {
    "DBF_kes=DBF();Master table name",         "Date_kes=DATE();Today's date",
    "Time_kes=TIME();Current time",            "Page_kes=PAGENO();Page number",
    "Recno_kes=RECNO();Report record number",  "Query_kes=QUERY();Current query expression",
    "Repname_kes=REPNAME();Current report name",
};

}  // namespace

// The two rows with mode 2 differ only in what the instant link returns. On true the field list
// stays empty, since the stub builds nothing, yet the report counts as loaded; on false the blank
// report's system fields appear, and the report is modified, unlike the blank one of mode 3.
TEST_F(NewReport, EachModeLeavesANewReportOrNothing) {
  struct Case {
    int mode;
    bool userSql, startup, instantBuilt;
    int result;
    bool systemFields, loaded, modified;
  } cases[] = {
      {0, false, false, false, 0, false, false, false},  // no preference: nothing
      {1, true, false, false, 0, false, false, false},   // New User-SQL with the wizard mode
      {3, false, true, false, 0, false, false, false},   // the start-up call
      {1, false, false, false, 0, false, false, false},  // the wizard did not start
      {3, false, false, false, 1, true, true, false},    // blank: never modified
      {2, false, false, false, 1, true, true, true},     // instant failed: blank instead
      {2, false, false, true, 1, false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // The rows share one document, so the fields and the loaded flag of the row before must go
    // first; otherwise a row that expects nothing would see them.
    c->ClearDataModel();
    doc.m_bReportLoaded = false;
    doc.m_settings.fileNewMode = k.mode;
    doc.m_bNewUserSql = k.userSql;
    doc.newReportLinks().instantReport = [&] { return k.instantBuilt; };
    EXPECT_EQ(NewReportFlow(doc, "ORDERS", true, k.startup, false), k.result);
    EXPECT_EQ(names(), k.systemFields ? kSystemFields : std::vector<std::string>{});
    EXPECT_EQ(doc.m_bReportLoaded, k.loaded);
    EXPECT_EQ(doc.IsModified(), k.modified);
    if (k.loaded) EXPECT_EQ(doc.title(), "Untitled");
  }
}

TEST_F(NewReport, CancelledSaveQuestionKeepsTheLoadedReport) {
  doc.m_settings.fileNewMode = 3;
  field("CITY");
  doc.m_bReportLoaded = true;
  doc.SetModifiedFlag(true);
  // The answer has to be in place before the flow runs, because the question comes up inside the
  // call. The field made above has neither expression nor comment, hence "CITY=;" below.
  host->answer(kIdCancel);
  EXPECT_EQ(NewReportFlow(doc, "ORDERS", true, false, false), 0);
  EXPECT_TRUE(doc.m_bReportLoaded);
  EXPECT_EQ(names(), std::vector<std::string>{"CITY=;"});
}

// Below eight letters an underscore is added. At eight, the last letter that is not A becomes A,
// as in ABCDEFGH to ABCDEFGA; if only A's follow the first letter, that letter stays and the last
// one becomes B.
TEST(NewReportAlias, NextAliasAppendsOrReplacesTheLastOtherLetter) {
  struct Case {
    const char *before, *after;
  } cases[] = {
      {"CUST", "CUST_"},         {"ABCDEFG", "ABCDEFG_"},   {"ABCDEFGH", "ABCDEFGA"},
      {"XAAAAAAA", "XAAAAAAB"},  {"XAAAAABA", "XAAAAAAA"},  {"C_______", "C______A"},
  };
  for (const Case& k : cases) {
    // Eight letters and the terminator: strncpy writes no terminator after a full eight letters,
    // so the zeroed ninth byte ends the string.
    char alias[9] = {};
    std::strncpy(alias, k.before, 8);
    NextUniqueAlias(alias);
    EXPECT_STREQ(alias, k.after) << k.before;
  }
}

// Case does not count in the comparison: "cust" clashes with "CUST" in slot 1, then "cust_" with
// "Cust_" in slot 5, which leaves "cust__". Slot 5 lies past slots this test does not fill, so a
// search that stopped at the first gap would miss it.
TEST_F(NewReport, MasterAliasClashIsResolvedAgainstEverySlot) {
  TableSlot* master = slot(0, "cust");
  slot(1, "CUST");
  slot(5, "Cust_");
  ResolveMasterAliasClash(doc);
  EXPECT_STREQ(master->alias, "cust__");
}

// Both aliases of the cycle are taken by other slots, so no step finds a free one. What matters is
// that the call returns; either alias is accepted.
TEST_F(NewReport, MasterAliasClashThatCyclesEnds) {
  // The replacement rule turns one alias into the other and back.
  TableSlot* master = slot(0, "XAAAAAAB");
  slot(1, "XAAAAAAA");
  slot(2, "XAAAAAAB");
  ResolveMasterAliasClash(doc);
  EXPECT_TRUE(std::string(master->alias) == "XAAAAAAA" || std::string(master->alias) == "XAAAAAAB");
}

// Deletion needs both a good definition and the temporary folder: the bad file there is kept, and
// so is the good one elsewhere.
TEST_F(NewReport, QueryDefinitionFileIsDeletedOnlyFromTheTemporaryFolder) {
  QueryDefinition q;
  q.name = "Orders";
  q.dataSource = "KesTest";
  q.connect = "DSN=KesTest";
  q.query = "select * from orders";
  const std::string own = scratchDir("newreport");
  struct Case {
    std::string path;
    bool good;
    int result;
    bool kept;
  } cases[] = {
      {tempFolder() + "/kesq_good.kqy", true, 1, false},
      {tempFolder() + "/kesq_bad.kqy", false, 0, true},
      {own + "/mine.kqy", true, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    messages.clear();
    if (k.good) ASSERT_TRUE(q.SaveToFile(k.path));
    else writeFile(k.path, "not a query definition");
    EXPECT_EQ(TakeQueryDefinitionFile(doc, k.path), k.result);
    EXPECT_EQ(fileExists(k.path), k.kept);
    EXPECT_EQ(messages[0], k.good ? "" : "Error in Drovane Query definition");
    if (k.good) EXPECT_EQ(doc.m_query.query, q.query);
    // Clears away the files that were kept; for the one already deleted the call merely fails, and
    // its result is ignored.
    std::remove(k.path.c_str());
  }
}

TEST_F(NewReport, QueryDefinitionConnectsWithItsConnectStringAndShowsItsStatement) {
  doc.m_query.name = "Orders";
  doc.m_query.dataSource = "KesTest";
  doc.m_query.connect = "DSN=KesTest;DRIVER=/tmp/x.so";
  doc.m_query.query = "select * from orders";
  std::vector<std::string> connects, selected;
  // Captured by reference, so the same connect link refuses the first run and accepts the second
  // once this is set to 1.
  int answer = 0;
  bool confirmed = false;
  std::string statement;
  doc.newReportLinks().connect = [&](const std::string& s, const std::string& cs, bool prompt) {
    connects.push_back(s + "|" + cs + "|" + (prompt ? "p" : ""));
    return answer;
  };
  doc.newReportLinks().selectSource = [&](const std::string& s) { selected.push_back(s); };
  doc.newReportLinks().setupData = [&](const std::string&, const std::string& text, bool, bool confirm) {
    statement = text;
    confirmed = confirm;
    return 0;
  };
  doc.m_settings.fileNewMode = 3;
  doc.m_newReportMode = 2;
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, true), 0);
  EXPECT_EQ(messages[0], "Unable to connect to Drovane Query data source");
  answer = 1;
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, true), 1);
  // Both runs pass the connect string on unchanged and without asking for a prompt, which would
  // show as "p" after the last bar.
  EXPECT_EQ(connects, (std::vector<std::string>{"KesTest|DSN=KesTest;DRIVER=/tmp/x.so|",
                                                "KesTest|DSN=KesTest;DRIVER=/tmp/x.so|"}));
  EXPECT_EQ(selected.back(), "KesTest");
  EXPECT_EQ(statement, "select * from orders");
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(doc.m_queryName, "Orders");
}

// The link writes two bars even when all its values are empty, so an empty login means it was not
// called: without a master table the user name is not handed over. Overlong values are cut, the
// table name from 300 to 260 letters and the user name from 90 to 79.
TEST_F(NewReport, ScriptMasterTableAndLoginForTheNextConnect) {
  const std::string dir = scratchDir("newscript");
  struct Case {
    std::string file, text;
    int result;
    std::string master, login;
  } cases[] = {
      {"full.ini", "[Report]\nMasterTable=ORDERS\nDataSource=KesTest\nUserName=ann\nPassword=s3cret\n", 1,
       "ORDERS", "KesTest|ann|s3cret"},
      {"nomaster.ini", "[Report]\nDataSource=KesTest\nUserName=ann\n", 0, "", ""},
      // The first [Report] section in any case, its keys in any case,
      // values trimmed and unquoted; a later section of that name is not
      // read, as a settings file's is not.
      {"first.ini",
       "[Other]\nMasterTable=NOT\r\n[report]\r\n; a note\r\n  masterTABLE = \"ORD ERS\" \r\n"
       "DataSource=KesTest\r\nDataSource=Later\r\n[Report]\r\nUserName=bob\r\n",
       1, "ORD ERS", "KesTest||"},
      {"long.ini", "[Report]\nMasterTable=" + std::string(300, 'M') + "\nUserName=" + std::string(90, 'u') + "\n", 1,
       std::string(260, 'M'), "|" + std::string(79, 'u') + "|"},
      {"missing.ini", "", 0, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    messages.clear();
    const std::string path = dir + "/" + k.file;
    // An empty text stands for a file that is not written, which brings up the message about
    // opening it.
    if (!k.text.empty()) writeFile(path, k.text);
    std::string master, login;
    doc.newReportLinks().scriptLogin = [&](const std::string& s, const std::string& u, const std::string& p) {
      login = s + "|" + u + "|" + p;
    };
    EXPECT_EQ(GetScriptMasterTable(doc, path, master), k.result);
    EXPECT_EQ(master, k.master);
    EXPECT_EQ(login, k.login);
    EXPECT_EQ(messages[0], k.text.empty() ? "Cannot open script file\r\n" + path : "");
  }
}

// A new report shows the rulers as a report opened does; a report built by
// a script, whose band lines were refreshed before it counted as loaded,
// refreshes the band pane again once it is, so the pane takes its width.
TEST_F(NewReport, ANewReportShowsTheRulersAndTheBandPane) {
  // Stores the loaded flag as it is at the moment of each hint, since the test is about the order
  // of the two.
  struct Pane : CKesDocView {
    std::vector<std::pair<int, bool>> hints;  // hint, report loaded then
    CKesDoc* doc = nullptr;
    void OnUpdate(CKesDocView*, int hint) override { hints.emplace_back(hint, doc->m_bReportLoaded); }
  } pane;
  // Must be set before the view is added, because OnUpdate reads the document through it.
  pane.doc = &doc;
  doc.AddView(&pane, CKesDoc::kBandPane);
  int rulers = 0;
  doc.m_layoutViewLinks.showRulers = [&](bool fromFlags) { rulers += fromFlags ? 1 : 0; };

  doc.m_settings.fileNewMode = 3;
  ASSERT_EQ(NewReportFlow(doc, "ORDERS", true, false, false), 1);
  EXPECT_EQ(rulers, 1);

  rulers = 0;
  pane.hints.clear();
  // Back to a report not yet loaded, so that a hint paired with true can only come after
  // FinishNewReport has set the flag.
  doc.m_bReportLoaded = false;
  doc.m_masterTablePath = "ORDERS";
  FinishNewReport(doc);
  EXPECT_EQ(rulers, 1);
  EXPECT_NE(std::find(pane.hints.begin(), pane.hints.end(), std::pair{108, true}), pane.hints.end());

  // Without a master table the script's report is not there: nothing shows.
  rulers = 0;
  doc.m_bReportLoaded = false;
  doc.m_masterTablePath.clear();
  FinishNewReport(doc);
  EXPECT_EQ(rulers, 0);
  // The document belongs to the fixture and outlives this local view, so the view has to be taken
  // off before it goes out of scope.
  doc.RemoveView(&pane);
}
