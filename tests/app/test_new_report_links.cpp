// The new-report links of both editions and the command line's report
// scripts, tables and query definitions: the master table opened before
// the builder runs, and the messages of what builds nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/new_report_links.h"
#include "composite/query_definition.h"
#include "dialogs/report/new_report_flow.h"
#include "model/table_slot.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// ORDERS.DBF of three records, in its own folder.
std::string ordersTable(const std::string& dir) {
  ixw::DbfLayout layout;
  layout.fields = {{"ORDERNO", 'N', 6, 0}, {"CUSTOMER", 'C', 10, 0}, {"TOTAL", 'N', 10, 2}};
  std::vector<std::string> records;
  for (int i = 1; i <= 3; ++i)
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(i, 6, 0), ixw::charValue("C" + std::to_string(i), 10),
                                               ixw::numberValue(i * 10.5, 10, 2)}));
  const std::string path = dir + "/ORDERS.DBF";
  test::writeFile(path, ixw::dbfFile(layout, records));
  return path;
}

std::vector<std::string> masterFields(CKesComposite& c) {
  std::vector<std::string> names;
  TableSlot* t = c.m_slots.empty() ? nullptr : c.m_slots[0];
  FieldRecord* f = t ? t->firstField : nullptr;
  for (int i = 0; f && i < t->fieldCount; ++i, f = f->nextInList) names.push_back(f->name);
  return names;
}

// The Xbase edition's application with the links installed and the
// builders replaced by probes that record the master table they find.
struct XbaseStart {
  test::EditionScope edition{Edition::Xbase};
  ScriptedDialogHost host;
  CKesApp app;
  std::vector<std::string> built;  // "script:" or "instant:" and the master's fields
  XbaseStart() {
    test::ensureApp();
    EXPECT_TRUE(app.doc().CreateReportObjects());
    InstallNewReportLinks(app.doc());
    auto probe = [this](const char* kind) {
      std::string seen = kind;
      for (const std::string& n : masterFields(*app.doc().composite())) seen += " " + n;
      built.push_back(seen);
      return true;
    };
    app.doc().newReportLinks().runScript = [probe] { return probe("script:"); };
    app.doc().newReportLinks().instantReport = [probe] { return probe("instant:"); };
  }
  int build(const std::string& line) {
    if (!app.ParseCommandLine(line)) return -1;
    return app.OpenCommandLineReport();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    for (const auto& m : host.messages()) texts.push_back(m.text);
    return texts;
  }
};

}  // namespace

// A script (any case of ".kss") or a table named on the command line opens
// its master table and then runs its builder (the script's marks the
// report loaded itself).
TEST(NewReportLinks, XbaseScriptAndTableOpenTheMasterBeforeTheBuilder) {
  const std::string dir = test::scratchDir("linksxb");
  const std::string table = ordersTable(dir);
  test::writeFile(dir + "/orders.Kss", "[Report]\nMasterTable=" + table + "\nDataSource=Elsewhere\n");
  struct Case {
    std::string line, built;
  } cases[] = {
      {dir + "/orders.Kss", "script: ORDERNO CUSTOMER TOTAL"},
      {table, "instant: ORDERNO CUSTOMER TOTAL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    XbaseStart s;
    EXPECT_EQ(s.build(k.line), 1);
    EXPECT_EQ(s.built, std::vector<std::string>{k.built});
    if (k.line == table) EXPECT_TRUE(s.app.doc().m_bReportLoaded);
    EXPECT_FALSE(s.app.commandLineBuildFailed());
    EXPECT_EQ(s.shown(), std::vector<std::string>{});
  }
}

// A missing script, a script without a master table and a master table
// that does not open give their messages, run no builder and build nothing.
TEST(NewReportLinks, ScriptsThatBuildNothingSaySo) {
  const std::string dir = test::scratchDir("linksbad");
  test::writeFile(dir + "/nomaster.kss", "[Report]\nReportName=Orders\n");
  test::writeFile(dir + "/wrongkey.kss", "[Report]\nTitle=Orders\n");
  test::writeFile(dir + "/notable.kss", "[Report]\nMasterTable=" + dir + "/NONE.DBF\n");
  test::writeFile(dir + "/NOTDBF.DBF", "this is no table");
  test::writeFile(dir + "/folder.kss", "[Report]\nMasterTable=" + dir + "/FOLDER.DBF\n");
  ASSERT_EQ(mkdir((dir + "/FOLDER.DBF").c_str(), 0755), 0);
  // A table whose header gives records longer than the file holds.
  ASSERT_EQ(mkdir((dir + "/damaged").c_str(), 0755), 0);
  std::string damaged = test::readFile(ordersTable(dir + "/damaged"));
  damaged[10] = char(0xFF);
  test::writeFile(dir + "/damaged/ORDERS.DBF", damaged);
  // A table that does not open is named, with the reason.
  const std::string noTable = "Cannot open database table (table may be in use): ";
  struct Case {
    std::string line;
    std::vector<std::string> shown;
  } cases[] = {
      // A missing script is named, and nothing is said of its content.
      {dir + "/missing.kss", {"Cannot open script file\r\n" + dir + "/missing.kss (No such file or directory)"}},
      {dir + "/nomaster.kss", {"No master table specified"}},
      // A line before the master table's that the script cannot have is named.
      {dir + "/wrongkey.kss", {"Invalid parameter: Title=Orders\r\nScript line: 2", "No master table specified"}},
      {dir + "/notable.kss", {noTable + dir + "/NONE.DBF (No such file or directory)"}},
      {dir + "/folder.kss", {noTable + dir + "/FOLDER.DBF (Is a directory)"}},
      {dir + "/NOTDBF.DBF", {noTable + dir + "/NOTDBF.DBF (Not a database file)"}},
      {dir + "/damaged/ORDERS.DBF", {noTable + dir + "/damaged/ORDERS.DBF (Not a database file)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    XbaseStart s;
    EXPECT_EQ(s.build(k.line), 0);
    EXPECT_EQ(s.shown(), k.shown);
    EXPECT_EQ(s.built, std::vector<std::string>{});
    EXPECT_TRUE(s.app.commandLineBuildFailed());
    EXPECT_FALSE(s.app.doc().m_bReportLoaded);
    EXPECT_EQ(masterFields(*s.app.doc().composite()), std::vector<std::string>{});
  }
}

// Without a name the Xbase edition asks for the table in its file dialog;
// a cancelled dialog chooses nothing.
TEST(NewReportLinks, XbaseChoiceWithoutANameAsksForTheTable) {
  const std::string dir = test::scratchDir("linkschoose");
  const std::string table = ordersTable(dir);
  XbaseStart s;
  CKesDoc& doc = s.app.doc();
  doc.m_settings.fileNewMode = 2;
  s.host.answerFile(table);
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, false), 1);
  EXPECT_EQ(s.built, std::vector<std::string>{"instant: ORDERNO CUSTOMER TOTAL"});
  s.host.cancelFile();
  EXPECT_FALSE(PromptMasterFile(doc, {}, false));
}

// The SQL edition: a script's data source is connected with the script's
// login, its master table opened; a query definition's statement opens as
// the master; a table that does not open builds nothing.
struct SqlLinks : test::SqlRunReport {
  std::vector<std::string> built;
  SqlLinks() {
    InstallNewReportLinks(doc);
    doc.newReportLinks().runScript = [this] { return probe("script:"); };
    doc.newReportLinks().instantReport = [this] { return probe("instant:"); };
  }
  bool probe(const char* kind) {
    std::string seen = kind;
    for (const std::string& n : masterFields(*c)) seen += " " + n;
    built.push_back(seen);
    return true;
  }
  int script(const std::string& path) {
    std::string master;
    if (!GetScriptMasterTable(doc, path, master)) return -1;
    doc.m_newReportMode = 10;
    return NewReportFlow(doc, master, false, false, false);
  }
};

TEST_F(SqlLinks, ScriptAndQueryDefinitionOpenTheirData) {
  sales(3);
  sql.DisconnectDataSource(source);
  const std::string dir = test::scratchDir("linkssql");
  test::writeFile(dir + "/sales.kss", "[Report]\nDataSource=KesTest\nMasterTable=sales\n");
  EXPECT_EQ(script(dir + "/sales.kss"), 1);
  EXPECT_EQ(built, std::vector<std::string>{"script: id name amount"});
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");

  QueryDefinition q;
  q.name = "Big sales";
  q.dataSource = "KesTest";
  q.connect = "DSN=KesTest";
  q.query = "select name, amount from sales where amount > 2";
  ASSERT_TRUE(q.SaveToFile(dir + "/big.kqy"));
  ASSERT_EQ(TakeQueryDefinitionFile(doc, dir + "/big.kqy"), 1);
  doc.m_newReportMode = 2;
  doc.m_bReportLoaded = false;
  int shown = 0;
  host.onDialog("SQLSTATEMENT", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdOk);
  });
  EXPECT_EQ(NewReportFlow(doc, {}, false, false, true), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(built.back(), "instant: name amount");

  built.clear();
  doc.m_bReportLoaded = false;
  test::writeFile(dir + "/none.kss", "[Report]\nDataSource=KesTest\nMasterTable=no_such_table\n");
  EXPECT_EQ(script(dir + "/none.kss"), 0);
  EXPECT_EQ(built, std::vector<std::string>{});
  EXPECT_FALSE(host.messages().empty());
}

// File New without a name asks for the data through the dialogs: with no
// connection open the data-source list (every source not yet connected)
// connects the chosen one and makes it current, then the table list gives
// the master table. With a connection open the connected-sources dialog
// comes instead; a cancelled table list builds nothing.
TEST_F(SqlLinks, FileNewChoosesTheSourceAndTableThroughTheDialogs) {
  sales(3);
  sql.DisconnectDataSource(source);
  doc.m_newReportMode = 2;
  std::vector<std::string> listed, tables, connected;
  host.onDialog("DSlist", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
    EXPECT_TRUE(d.isEnabled(201));  // the administrator to configure with
    d.userSelect(200, d.findStringExact(200, -1, "KesTest"));
    d.userClick(kIdOk);
  });
  int tableAnswer = kIdOk;
  host.onDialog("ListTables", [&](Dialog& d) {
    tables.clear();
    for (int i = 0; i < d.count(200); ++i) tables.push_back(d.itemText(200, i));
    EXPECT_FALSE(d.isVisible(210));
    d.userSelect(200, d.findStringExact(200, -1, "sales"));
    d.userClick(tableAnswer);
  });
  host.onDialog("CurConnect", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) connected.push_back(d.itemText(200, i));
    EXPECT_EQ(d.text(kIdOk), "&Select");
    EXPECT_FALSE(d.isEnabled(202));  // the current source cannot be disconnected
    d.userClick(kIdOk);
  });
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, false), 1);
  EXPECT_EQ(built, std::vector<std::string>{"instant: id name amount"});
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  EXPECT_EQ(listed, (std::vector<std::string>{"KesBadPath", "KesOther", "KesSamples", "KesTest"}));
  EXPECT_NE(std::find(tables.begin(), tables.end(), "sales"), tables.end());
  EXPECT_EQ(doc.m_listedDataSources, 4);

  // The list offered four sources, so the open connection is offered in
  // its own dialog; the table list is cancelled.
  doc.SetModifiedFlag(false);
  tableAnswer = kIdCancel;
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, false), 0);
  EXPECT_EQ(connected, std::vector<std::string>{"KesTest"});
  EXPECT_EQ(built.size(), 1u);
  EXPECT_TRUE(host.problems().empty()) << testing::PrintToString(host.problems());
}

// [Defaults] NewReportAlwaysUseSameDS: the default source is connected
// without a data-source dialog; an empty default stops at once.
TEST_F(SqlLinks, TheDefaultDataSourceWhenEveryReportUsesIt) {
  sales(2);
  sql.DisconnectDataSource(source);
  doc.m_newReportMode = 3;
  doc.m_newReportSameDataSource = true;
  doc.m_defaultDataSource.clear();
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, false), 0);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "No default Data Source specified");
  const size_t before = host.dialogs().size();  // the message box

  doc.m_defaultDataSource = "KesTest";
  host.onDialog("ListTables", [&](Dialog& d) {
    EXPECT_TRUE(d.isVisible(210));  // a blank report may have no master table
    d.userSelect(200, d.findStringExact(200, -1, "sales"));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(NewReportFlow(doc, {}, true, false, false), 1);
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  std::vector<std::string> shown;
  for (size_t i = before; i < host.dialogs().size(); ++i) shown.push_back(host.dialogs()[i].name);
  EXPECT_EQ(shown, std::vector<std::string>{"ListTables"});
  EXPECT_EQ(masterFields(*c), (std::vector<std::string>{"id", "name", "amount"}));
}
