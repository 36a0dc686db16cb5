// The table list ("ListTables", "NoTables") over the private SQLite and
// PostgreSQL sources, and its window-free parts over recorded catalogue
// rows of the kinds this machine has no driver for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "data/sql/odbc_admin.h"
#include "data/sql/select_to_field_dialog.h"
#include "data/sql/table_list_dialog.h"
#include "platform/library_manager.h"
#include "platform/ui/qt_host.h"
#include "tests/data/sql/sql_report.h"
#include "tests/support/pg_sandbox.h"

using namespace kes;

namespace {

// Library type codes of the catalogue: 1 table, 2 view, 8 system table.
bool tlSystemType(const char* type) { return std::string_view(type) == "8"; }

// Builds a catalogue row in the form the filter reads: owner, name and type parted by '\1'.
// Without an owner its separator goes too, so a row has either three parts or two, and the type is
// last in both.
std::string tlEntry(std::string_view owner, std::string_view name, std::string_view type) {
  std::string e;
  if (!owner.empty()) e.append(owner).push_back('\1');
  e.append(name).push_back('\1');
  e.append(type);
  return e;
}

TEST(TableListForms, FilterPassOverRecordedCatalogues) {
  // A server's catalogue: two owners, a system table, a name with blanks
  // and quotes, trailing blanks, an empty name, a row without an owner.
  const std::vector<std::string> rows = {
      tlEntry("dbo", "orders   ", "1"),   tlEntry("dbo", "sysobjects", "8"), tlEntry("sales", "Q \"1\" 'x'", "2"),
      tlEntry("sales", "", "1"),          tlEntry("", "loose", "1"),         tlEntry("dbo", "customer", "1"),
      "no type separator",
  };
  // The filter's values are, in order: list the system tables instead of the user's, put the owner
  // in front of the name, and the one owner to keep, where an empty text keeps them all.
  struct Case {
    const char* what;
    TableEntryFilter filter;
    std::vector<std::string> kept;
    bool systemFound;
  };
  // The kept names stay in the order of the rows. "orders" loses its trailing blanks, while the
  // row with an empty name and the one without a separator drop out. "loose" has no owner and
  // passes an owner filter, so it is all that "DBO" leaves. A system table is reported as found
  // even when the filter leaves it out of the list.
  const Case cases[] = {
      {"every owner", {false, true, ""}, {"dbo.orders", "sales.Q \"1\" 'x'", "loose", "dbo.customer"}, true},
      {"one owner, bare names", {false, false, "dbo"}, {"orders", "loose", "customer"}, true},
      {"owner compared exactly", {false, false, "DBO"}, {"loose"}, true},
      {"system tables", {true, true, ""}, {"dbo.sysobjects"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = false;
    EXPECT_EQ(FilterTableEntries(rows, c.filter, tlSystemType, &found), c.kept);
    EXPECT_EQ(found, c.systemFound);
  }
  // Starts as true to show that the call clears it when no row is a system table.
  bool found = true;
  EXPECT_TRUE(FilterTableEntries({tlEntry("", "a", "1")}, {}, tlSystemType, &found).size() == 1);
  EXPECT_FALSE(found);
  // The owner is the text before the dot, given once however many tables it has. Entries without a
  // dot, the system tables' entry among them, add none.
  EXPECT_EQ(OwnersOfEntries({"<<System tables>>", "dbo.a", "sales.b", "dbo.c", "bare"}),
            (std::vector<std::string>{"dbo", "sales"}));
}

TEST(TableListForms, ChosenTableAsTheSourceNamesIt) {
  struct Case {
    bool sqlServer, oracle;
    const char *qualifier, *owner, *table, *out;
  };
  // The parts are joined by dots and empty ones are left out with their dot. With the Oracle flag
  // the owner PUBLIC is dropped in either case of letters, so DUAL stands alone, while SCOTT stays
  // in front of EMP.
  const Case cases[] = {
      {true, false, "pubs", "dbo", "authors", "pubs.dbo.authors"},
      {true, false, "", "dbo", "authors", "dbo.authors"},
      {false, true, "", "PUBLIC", "DUAL", "DUAL"},
      {false, true, "", "public", "DUAL", "DUAL"},
      {false, true, "", "SCOTT", "EMP", "SCOTT.EMP"},
      {false, false, "", "PUBLIC", "t", "PUBLIC.t"},  // only Oracle's PUBLIC goes
      {false, false, "", "", "t", "t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChosenTableText(c.sqlServer, c.oracle, c.qualifier, c.owner, c.table), c.out) << c.out;
  // Line breaks and tabs alone make a statement empty; a single blank does not.
  EXPECT_TRUE(IsEmptyStatement("\r\n\t\r\n"));
  EXPECT_TRUE(IsEmptyStatement(""));
  EXPECT_FALSE(IsEmptyStatement("  "));  // blanks are text
  EXPECT_FALSE(IsEmptyStatement("\nselect 1"));
}

// Gives the tests two tables that stay from run to run, and makes sure that tl_later is absent,
// because one test creates it to find out whether the list comes from the cache.
struct TableListSqlite : test::SqlReport, ::testing::Test {
  TableListSqlite() {
    exec("create table if not exists tl_orders (a integer)");
    exec("create table if not exists tl_customer (a integer)");
    exec("drop table if exists tl_later");
  }
  // Returns void because ASSERT_EQ can be used only in such a function. A failure leaves exec but
  // not its caller, so the test goes on with the failure recorded.
  void exec(const char* text) {
    char error[256] = {0};
    ASSERT_EQ(sql.ExecuteStatement(text, error, sizeof error), 0) << text << ": " << error;
    sql.EndStatement();
  }
  // Copies the entries out of the control, so that they can be compared after the dialog has
  // closed or its list has been filled anew.
  std::vector<std::string> items(Dialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(id); ++i) out.push_back(d.itemText(id, i));
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(TableListSqlite, ChoosesATableAndListsFromTheCacheUntilTheSourceIsSelected) {
  std::vector<std::string> listed;
  // The script runs inside RunTableListDialog, when the dialog opens. Its results go to variables
  // outside it, so these must live until that call returns.
  host.onDialog("ListTables", [&](Dialog& d) {
    listed = items(d, 200);
    EXPECT_EQ(d.caption(), "Master Table");
    EXPECT_EQ(d.windowRect().size(), QSize(304, 264));  // cut below Cancel, beside the list
    EXPECT_FALSE(d.isVisible(203));
    EXPECT_FALSE(d.isVisible(208));
    EXPECT_FALSE(d.isVisible(210));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    d.userSelect(200, d.findStringExact(200, -1, "tl_orders"));
    d.userClick(kIdOk);
  });
  KesCompositeSql::TableListRequest request;
  request.listMode = 2;
  ASSERT_EQ(sql.RunTableListDialog(request), kIdOk);
  EXPECT_EQ(request.table, "tl_orders");
  EXPECT_TRUE(has(listed, "tl_customer"));
  // Sorted without regard to case, after the system tables' entry if any.
  std::vector<std::string> users(listed.begin() + (listed[0] == "<<System tables>>" ? 1 : 0), listed.end());
  // The comparison is a strict "less", so names equal but for their case may stand in either
  // order.
  EXPECT_TRUE(std::is_sorted(users.begin(), users.end(),
                             [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; }));

  // A table made now is not seen while the cache holds...
  exec("create table tl_later (a integer)");
  // The request carries the last choice back, so it is reset before use. The table set here is the
  // one the dialog should open on.
  request = {};
  request.table = "tl_customer";
  int selectedAt = -1;
  // This script serves both of the next runs, first with the cache still filled and then after the
  // source has been selected again.
  host.onDialog("ListTables", [&](Dialog& d) {
    listed = items(d, 200);
    selectedAt = d.curSel(200);
    d.userClick(kIdCancel);
  });
  // Cancel in "ListTables" comes back as 0, unlike in "NoTables", where the call returns
  // kIdCancel.
  EXPECT_EQ(sql.RunTableListDialog(request), 0);
  EXPECT_FALSE(has(listed, "tl_later"));
  ASSERT_GE(selectedAt, 0);
  EXPECT_EQ(listed[size_t(selectedAt)], "tl_customer");  // the table it came with
  // ... and is once the source is selected again.
  sql.SelectDataSource("KesTest");
  EXPECT_EQ(sql.RunTableListDialog(request), 0);
  EXPECT_TRUE(has(listed, "tl_later"));
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(TableListSqlite, NoMasterTableLeavesTheTableAsItCame) {
  host.onDialog("ListTables", [&](Dialog& d) {
    EXPECT_TRUE(d.isVisible(210));
    // The control works as a switch: the first click disables the list, the second enables it
    // again, and the third leaves it disabled for OK. OK stays enabled with no table selected, and
    // the request then keeps the table it came with.
    d.userClick(210);
    EXPECT_FALSE(d.isEnabled(200));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    d.userClick(210);
    EXPECT_TRUE(d.isEnabled(200));
    d.userClick(210);
    d.userClick(kIdOk);
  });
  KesCompositeSql::TableListRequest request;
  request.table = "kept";
  request.listMode = 1;
  request.noMasterOption = true;
  EXPECT_EQ(sql.RunTableListDialog(request), kIdOk);
  EXPECT_EQ(request.table, "kept");
}

TEST_F(TableListSqlite, StatementModeRefusesAnEmptyStatementAndCopiesAndPastes) {
  bool stayedOpen = false;
  host.onDialog("ListTables", [&](Dialog& d) {
    EXPECT_FALSE(d.isVisible(200));
    EXPECT_FALSE(d.isVisible(205));
    EXPECT_TRUE(d.isVisible(203));
    EXPECT_TRUE(d.isVisible(208));
    EXPECT_EQ(d.text(203), "select 1");
    EXPECT_EQ(d.windowRect().size(), QSize(616, 264));
    // The order matters: the statement is copied while the field still holds "select 1". Later the
    // field is emptied before the paste, so the text found there can only have come from the copy.
    d.userClick(208);  // copy
    d.userType(203, "\r\n\t\r\n");
    d.userClick(kIdOk);
    // Noted before the script goes on, since the second OK does end the dialog. The first one met
    // only line breaks and tabs and gave the message instead.
    stayedOpen = !d.isEnded();
    d.userType(203, "");
    d.userClick(209);  // paste
    EXPECT_EQ(d.text(203), "select 1");
    EXPECT_EQ(d.windowRect().size(), QSize(616, 264));
    d.userType(203, "   ");
    d.userClick(kIdOk);
  });
  KesCompositeSql::TableListRequest request;
  request.userSql = true;
  request.statement = "select 1";
  EXPECT_EQ(sql.RunTableListDialog(request), kIdOk);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Empty statement");
  // The three blanks are accepted as a statement and come back uncut.
  EXPECT_EQ(request.statement, "   ");
}

TEST_F(TableListSqlite, ASourceWithoutTablesShowsNoTablesAndCancelClosesIt) {
  // Connecting reports success as 1, whereas the statement and fetch calls use 0.
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesOther");
  // With this option off the system tables are not listed either. The source has no tables of its
  // own, so nothing is left to list and "NoTables" opens in place of "ListTables".
  sql.CurrentConnection()->profileOptions &= ~kOptionListSystemTables;
  std::vector<std::string> values;
  host.onDialog("NoTables", [&](Dialog& d) {
    // Control 202 shows the source's name and 204 its driver.
    values = {d.text(202), d.text(204)};
    d.userClick(kIdCancel);
  });
  KesCompositeSql::TableListRequest request;
  EXPECT_EQ(sql.RunTableListDialog(request), kIdCancel);
  EXPECT_EQ(values, (std::vector<std::string>{"KesOther", "SQLite3"}));
  // Cancel closes the connection that was opened for this source, and no source is current
  // afterwards, not even the one that was before.
  EXPECT_FALSE(sql.IsDataSourceConnected("KesOther"));
  EXPECT_EQ(sql.CurrentConnection(), nullptr);
}

// Configure in "NoTables" for a source whose driver is gone: the
// message, the connection closed, the table list ended with 200.
TEST_F(TableListSqlite, NoTablesConfigureWithoutTheDriverSaysSoAndCloses) {
  // The connection is made while the driver is still registered; the file is changed only
  // afterwards.
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesOther");
  sql.CurrentConnection()->profileOptions &= ~kOptionListSystemTables;
  // Must exist before the file is rewritten, because its destructor puts the setup back, also when
  // an assertion ends the test early.
  const test::OwnOdbcSetup setup;  // put back when the test ends
  std::string gone = test::readFile(box.odbcIni);
  // 16 is the length of "KesOther=SQLite3": 8 for the name, 1 for the sign and 7 for the driver.
  // Another driver name here would need another count.
  gone.replace(gone.find("KesOther=SQLite3"), 16, "KesOther=NoSuchDriver");
  test::writeOdbcFile(box.odbcIni, gone);
  host.onDialog("NoTables", [](Dialog& d) { d.userClick(200); });
  KesCompositeSql::TableListRequest request;
  // 200 is the id of the Configure button in "NoTables". In "ListTables" the same number is the
  // list of tables.
  EXPECT_EQ(sql.RunTableListDialog(request), 200);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Unable to find or load the setup DLL for KesOther");
  EXPECT_FALSE(sql.IsDataSourceConnected("KesOther"));
  EXPECT_EQ(sql.CurrentConnection(), nullptr);
}

// Ten thousand tables fill the list in order, the second time from the
// cache (how fast is measured by the benchmarks, not here).
TEST_F(TableListSqlite, TenThousandTablesFillInOrderAlsoFromTheCache) {
  std::vector<std::string> rows;
  // The rows run backwards from t9999 to t0, so a list that merely kept their order would fail the
  // checks of its first and last entries.
  for (int i = 0; i < 10000; ++i) rows.push_back(tlEntry("", "t" + std::to_string(9999 - i), "1"));
  // Filled directly, so the dialog lists these rows without ten thousand tables having to exist in
  // the database.
  sql.m_tableListCache = rows;
  KesCompositeSql::TableListRequest request;
  int listed = 0;
  host.onDialog("ListTables", [&](Dialog& d) {
    listed = d.count(200);
    EXPECT_EQ(d.itemText(200, 0), "t0");
    // Fills the list a second time while the dialog is open. The count must stay at 10000: entries
    // added to the old ones would make 20000.
    ASSERT_EQ(sql.FillTableList(d, 200, true), 1);
    EXPECT_EQ(d.count(200), 10000);
    EXPECT_EQ(d.itemText(200, 0), "t0");
    EXPECT_EQ(d.itemText(200, 9999), "t9999");
    d.userClick(kIdCancel);
  });
  sql.RunTableListDialog(request);
  EXPECT_EQ(listed, 10000);
}

// Each window of the table list and of the administrator on the Qt back
// end, grabbed to sqldlg_windows/ in the build folder.
TEST_F(TableListSqlite, WindowsOnScreen) {
  QtDialogHost qt;
  // The Qt host replaces the scripted one for this test. It is a local object, so the scripted
  // host has to be set again before the test returns.
  setDialogHost(&qt);
  const QString dir = QString(KES_BINARY_DIR) + "/sqldlg_windows";
  QDir().mkpath(dir);
  std::vector<std::string> grabbed;
  // Arms the grab for the next modal window and must come before the call that opens it, since
  // that call returns only when the window has closed. The file name and folder are captured by
  // value because the lambda runs after grabNext has returned.
  auto grabNext = [&](const char* file) {
    test::whenModalShows([&grabbed, dir, file](QWidget* w) {
      QImage image = w->grab().toImage();
      EXPECT_GT(image.width(), 100) << file;
      image.save(dir + "/" + file + ".png");
      grabbed.push_back(file);
      // Closing the window ends its modal loop; without this the dialog call would wait for a
      // user.
      w->close();
    });
  };
  KesCompositeSql::TableListRequest request;
  request.listMode = 1;
  request.noMasterOption = true;
  grabNext("list_tables");
  sql.RunTableListDialog(request);
  request = {};
  request.userSql = true;
  request.statement = "select *\r\nfrom tl_orders";
  grabNext("list_tables_statement");
  sql.RunTableListDialog(request);
  grabNext("administrator");
  sql.ManageDataSources(1, nullptr);
  grabNext("data_source_setup");
  RunDataSourceSetup(doc, nullptr, "KesTest");
  grabNext("data_sources");
  sql.RunDataSourceListDialog(0, nullptr);
  // The windows for KesTest are done by now. From here KesOther is current, with the system
  // tables' option off, so that the same call brings up "NoTables".
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesOther");
  sql.CurrentConnection()->profileOptions &= ~kOptionListSystemTables;
  grabNext("no_tables");
  request = {};
  sql.RunTableListDialog(request);
  grabNext("select_to_field");
  RunSelectToFieldDialog(doc, nullptr, ToFieldList{{{"CUSTNO", 5}, {"CITY", 0}, {"SINCE", 1}}, 1});
  setDialogHost(&host);
  // The whole list is compared, so a window that did not appear, or appeared out of turn, fails
  // the test.
  EXPECT_EQ(grabbed, (std::vector<std::string>{"list_tables", "list_tables_statement", "administrator",
                                               "data_source_setup", "data_sources", "no_tables",
                                               "select_to_field"}));
}

// The report is held by pointer and made in SetUp, so no connection is tried before the server is
// known to be there.
struct TableListPg : ::testing::Test {
  const test::PgSandbox& pg = test::pgSandbox();
  std::unique_ptr<test::SqlReport> report;
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and the test body is not run, so the body can use the report without
    // asking whether it was made.
    if (!pg.available) GTEST_SKIP() << "PostgreSQL tests skipped: " << pg.why;
    // The schema is made anew each time, because a test compares the list of tlsales exactly and a
    // leftover table would break it.
    ASSERT_TRUE(test::pgExecute(pg,
                                "DROP SCHEMA IF EXISTS tlsales CASCADE; CREATE SCHEMA tlsales;"
                                "CREATE TABLE IF NOT EXISTS public.tl_a (x integer);"
                                "CREATE TABLE tlsales.tl_b (x integer);"));
    report = std::make_unique<test::SqlReport>(pg.dsn.c_str());
    ASSERT_NE(report->r, nullptr);
  }
};

TEST_F(TableListPg, OwnersAndSystemTables) {
  KesCompositeSql& sql = report->sql;
  std::vector<std::string> owners, allForm, oneOwner, system;
  bool ownersEnabled = false;
  // One run of the dialog goes through four states: all owners, one owner, all owners again, then
  // the system tables. Each list is copied before the next selection replaces it.
  report->host.onDialog("ListTables", [&](Dialog& d) {
    for (int i = 0; i < d.count(205); ++i) owners.push_back(d.itemText(205, i));
    ownersEnabled = d.isEnabled(205);
    EXPECT_EQ(d.windowRect().size(), QSize(304, 320));  // down to the owners
    for (int i = 0; i < d.count(200); ++i) allForm.push_back(d.itemText(200, i));
    // Choosing an owner fills the list again with that owner's tables, now named without the
    // owner: "tl_b" instead of "tlsales.tl_b".
    d.userSelect(205, d.findStringExact(205, -1, "tlsales"));
    for (int i = 0; i < d.count(200); ++i) oneOwner.push_back(d.itemText(200, i));
    d.userSelect(205, 0);
    ASSERT_EQ(d.itemText(200, 0), "<<System tables>>");
    d.userSelect(200, 0);
    // OK on the "<<System tables>>" entry does not end the dialog. It fills the list with the
    // system tables, and the second OK chooses one of them.
    d.userClick(kIdOk);
    ASSERT_FALSE(d.isEnded());
    for (int i = 0; i < d.count(200); ++i) system.push_back(d.itemText(200, i));
    d.userSelect(200, d.findStringExact(200, -1, "pg_catalog.pg_class"));
    d.userClick(kIdOk);
  });
  KesCompositeSql::TableListRequest request;
  ASSERT_EQ(sql.RunTableListDialog(request), kIdOk);
  // At least the entry for all owners, public and tlsales.
  ASSERT_GE(owners.size(), 3u);
  EXPECT_EQ(owners[0], "<<All Owners>>");
  EXPECT_TRUE(ownersEnabled);
  auto has = [](const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); };
  EXPECT_TRUE(has(allForm, "public.tl_a"));
  EXPECT_TRUE(has(allForm, "tlsales.tl_b"));
  EXPECT_EQ(oneOwner, (std::vector<std::string>{"<<System tables>>", "tl_b"}));
  EXPECT_FALSE(has(system, "<<System tables>>"));
  EXPECT_FALSE(has(system, "public.tl_a"));
  EXPECT_EQ(request.table, "pg_catalog.pg_class");

  // One owner chosen: the bare name comes back with its owner. The owners
  // are the user tables' again, though the last run listed system tables.
  report->host.onDialog("ListTables", [&](Dialog& d) {
    // The owner is chosen first, since that fills the list again; before it, the bare name "tl_b"
    // would not be found.
    d.userSelect(205, d.findStringExact(205, -1, "tlsales"));
    d.userSelect(200, d.findStringExact(200, -1, "tl_b"));
    d.userClick(kIdOk);
  });
  request = {};
  ASSERT_EQ(sql.RunTableListDialog(request), kIdOk);
  EXPECT_EQ(request.table, "tlsales.tl_b");
  EXPECT_TRUE(report->host.messages().empty());
}

}  // namespace

// A source whose tables are files in folders ("JoinAcrossDir" in its
// driver's profile) lists through "ListDSTables": its own tables, then a
// compatible source's through the pseudo-connection, the current source
// current again afterwards; a requested other source opens listing its
// tables. Two SQLite sources under a profile that sets the key.
namespace {

// Keeps a copy of the library manager while the tests work with a changed profile, and the
// destructor puts it back. That happens after TearDown, so the tables are dropped with the changed
// profile still in force.
struct SourceTableList : TableListSqlite {
  CExplicitLibraryManager saved = libraryManager();
  void SetUp() override {
    const std::string folder = test::scratchDir("dsprofile");
    std::string ini = test::readFile(saved.programDirectory() + "ksqsql.ini");
    // The 9 skips "[SQLite]" and its line break, so the key becomes the first line of that
    // section. The changed text goes to a scratch folder and the program's own profile stays as it
    // is.
    ini.replace(ini.find("[SQLite]\n") + 9, 0, "JoinAcrossDir=1\n");
    test::writeFile(folder + "/ksqsql.ini", ini);
    libraryManager() = CExplicitLibraryManager(folder + "/");
    char error[256] = {0};
    ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
    sql.SelectDataSource("KesOther");
    for (const char* s : {"create table if not exists ds_far (a integer)", "create table if not exists ds_near (a integer)"}) {
      ASSERT_EQ(sql.ExecuteStatement(s, error, sizeof error), 0) << error;
      sql.EndStatement();
    }
    // The tables were made in KesOther, but the tests start from KesTest. The caches are dropped
    // so that the lists are read again from the sources.
    sql.SelectDataSource("KesTest");
    sql.DropTableListCaches(true);
  }
  // KesOther is left without tables, as the other tests expect it.
  void TearDown() override { test::dropTablesOf(sql, "KesOther", {"ds_far", "ds_near"}); }
  ~SourceTableList() override { libraryManager() = saved; }
};

}  // namespace

TEST_F(SourceTableList, ListsItsOwnTablesAndThoseOfACompatibleSource) {
  ASSERT_EQ(sql.GetJoinAcrossDir(), 1);
  std::vector<std::string> first, second;
  std::string label;
  // Set up before the table list runs, because the click on 211 opens "DSlist" from inside it.
  // That click returns after this script has chosen KesOther, so the list can be read straight
  // away.
  host.onDialog("DSlist", [&](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "KesOther"));
    d.userClick(kIdOk);
  });
  host.onDialog("ListDSTables", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Master Table");
    first = items(d, 200);
    label = d.text(214) + " " + d.text(215);
    d.userClick(211);  // Data Source...
    second = items(d, 200);
    EXPECT_EQ(d.text(214) + " " + d.text(215), "Data Source: KesOther");
    EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
    // The text is wrapped in a std::string to get a C string; the temporary lives until the call
    // has returned. The pseudo-connection is closed again while the dialog still shows KesOther's
    // tables.
    EXPECT_FALSE(sql.IsDataSourceConnected(std::string(kSetJoinSource).c_str()));
    d.userSelect(200, d.findStringExact(200, -1, "ds_near"));
    d.userClick(kIdOk);
  });
  KesCompositeSql::TableListRequest request;
  EXPECT_EQ(sql.RunTableListDialog(request), kIdOk);
  EXPECT_EQ(label, "Data Source: KesTest");
  EXPECT_TRUE(has(first, "tl_orders"));
  EXPECT_FALSE(has(first, "ds_near"));
  EXPECT_TRUE(has(second, "ds_near"));
  EXPECT_TRUE(has(second, "ds_far"));
  EXPECT_FALSE(has(second, "tl_orders"));
  // The source's folder (here its database file) in front of the name.
  EXPECT_EQ(request.table, box.otherDb + "/ds_near");
  int otherIndex = -1;
  sql.FindDataSourceIndex("KesOther", &otherIndex);
  // The index tells the caller which source the table is from, since the current source is still
  // KesTest.
  EXPECT_EQ(request.dataSourceIndex, otherIndex);
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(SourceTableList, ARequestedOtherSourceOpensWithItsTables) {
  std::vector<std::string> listed;
  std::string label;
  host.onDialog("ListDSTables", [&](Dialog& d) {
    listed = items(d, 200);
    label = d.text(214) + " " + d.text(215);
    EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
    d.userClick(kIdCancel);
  });
  KesCompositeSql::TableListRequest request;
  // The dialog opens with KesOther's tables at once, without the detour through "DSlist". KesTest
  // is nevertheless current both while it is open and after Cancel.
  request.requestedDataSource = "KesOther";
  EXPECT_EQ(sql.RunTableListDialog(request), 0);
  EXPECT_EQ(label, "Data Source: KesOther");
  EXPECT_TRUE(has(listed, "ds_far"));
  EXPECT_FALSE(has(listed, "tl_orders"));
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  EXPECT_FALSE(sql.IsDataSourceConnected(std::string(kEditJoinSource).c_str()));
}

TEST_F(SourceTableList, WindowOnScreen) {
  QtDialogHost qt;
  setDialogHost(&qt);
  const QString dir = QString(KES_BINARY_DIR) + "/sqldlg_windows";
  QDir().mkpath(dir);
  bool grabbed = false;
  // Armed before the dialog call, which returns only because the lambda closes the window.
  test::whenModalShows([&grabbed, dir](QWidget* w) {
    w->grab().toImage().save(dir + "/list_ds_tables.png");
    grabbed = true;
    w->close();
  });
  KesCompositeSql::TableListRequest request;
  request.noMasterOption = true;
  sql.RunTableListDialog(request);
  // The scripted host is set again before the local Qt host goes out of scope.
  setDialogHost(&host);
  EXPECT_TRUE(grabbed);
}
