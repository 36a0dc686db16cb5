// The data-source administrator over the test's private odbc.ini, and the
// data-source list that opens it ("DSlist"): a source added there comes
// back selected and connects.
#include <gtest/gtest.h>

#include "data/sql/odbc_admin.h"
#include "outside/ksqlib/ksqlib.h"
#include "tests/data/sql/sql_report.h"

using namespace kes;

namespace {

// The sandbox's own drivers and sources, whichever tests ran before.
struct OdbcAdmin : test::OwnOdbcSetup, test::SqlReport, ::testing::Test {
  std::string iniBefore = test::readFile(box.odbcIni);
  bool listedSource(const std::string& name) {
    for (const OdbcKey& s : UserDataSources())
      if (s.key == name) return true;
    return false;
  }
};

TEST(OdbcAdminKeys, KeyLinesAreReadOrRefusedWhole) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<OdbcKey> keys;
  };
  const Case cases[] = {
      {"Database=/tmp/a.db\r\n\r\n  StepAPI = 1 \n", true, {{"Database", "/tmp/a.db"}, {"StepAPI", "1"}}},
      {"Timeout=", true, {{"Timeout", ""}}},
      {"Database=/a\nDriver=/usr/lib/evil.so", false, {}},
      {"no equals sign", false, {}},
      {"[ODBC Data Sources]=x", false, {}},
      {"Key;=1", false, {}},
      {"Database=a\ndatabase=b", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<OdbcKey> keys = {{"untouched", ""}};
    const std::string problem = ParseOdbcKeyLines(c.text, &keys);
    EXPECT_EQ(problem.empty(), c.ok) << c.text << ": " << problem;
    if (c.ok) EXPECT_EQ(keys, c.keys) << c.text;
    else EXPECT_EQ(keys, (std::vector<OdbcKey>{{"untouched", ""}})) << c.text;
  }
}

TEST_F(OdbcAdmin, ASourceAddedInTheAdministratorComesUpSelectedAndConnects) {
  const std::string database = box.dir + "/added.db";
  std::vector<std::string> drivers;
  host.onDialog("DSlist", [&](Dialog& d) {
    EXPECT_TRUE(d.isEnabled(201));
    d.userClick(201);
    EXPECT_EQ(d.itemText(200, d.curSel(200)), "KesAdded");
    d.userClick(kIdOk);
  });
  host.onDialog("ODBCAdmin", [&](Dialog& d) {
    for (int i = 0; i < d.count(201); ++i) drivers.push_back(d.itemText(201, i));
    EXPECT_FALSE(d.isEnabled(203));  // nothing selected to configure
    d.userClick(202);
    d.userClick(kIdOk);
  });
  int setups = 0;
  host.onDialog("ODBCSetup", [&](Dialog& d) {
    if (setups++ == 0) {
      d.userType(210, "Kes;Bad");  // refused with a message, the dialog stays
      d.userSelect(211, d.findStringExact(211, -1, "SQLite3"));
      d.userType(212, "Database=" + database + "\r\nStepAPI=1\r\n");
      d.userClick(kIdOk);
      ASSERT_FALSE(d.isEnded());
    }
    d.userType(210, "KesAdded");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(sql.RunDataSourceListDialog(1, nullptr), 0);
  EXPECT_EQ(drivers, std::vector<std::string>{"SQLite3"});
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesAdded");
  EXPECT_EQ(host.messages().size(), 1u);  // the refused name
  const std::vector<OdbcKey> keys = UserDataSourceKeys("KesAdded");
  EXPECT_NE(std::find(keys.begin(), keys.end(), OdbcKey{"Database", database}), keys.end());
  EXPECT_NE(test::readFile(box.odbcIni).find("KesAdded=SQLite3"), std::string::npos);
  EXPECT_FALSE(listedSource("Kes;Bad"));

  // Configured in the same window (a driver without a setup library of
  // its own), then removed.
  sql.SelectDataSource(nullptr);
  sql.DisconnectDataSource("KesAdded");
  host.onDialog("ODBCSetup", [&](Dialog& d) {
    EXPECT_FALSE(d.isEnabled(210));
    EXPECT_NE(d.text(212).find("StepAPI=1"), std::string::npos);
    d.userType(212, "Database=" + database + "\r\nTimeout=2000\r\n");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(sql.ConfigureDataSource("KesAdded"), 1);
  EXPECT_EQ(UserDataSourceKeys("KesAdded"),
            (std::vector<OdbcKey>{{"Database", database}, {"Timeout", "2000"}}));
  host.onDialog("ODBCAdmin", [&](Dialog& d) {
    for (int row = 0; row < d.rowCount(200); ++row)
      if (d.rowText(200, row, 0) == "KesAdded") d.userSelectRow(200, row);
    EXPECT_TRUE(d.isEnabled(204));
    d.userClick(204);
    d.userClick(kIdOk);
  });
  host.answer(kIdYes);
  sql.ManageDataSources(1, nullptr);
  EXPECT_FALSE(listedSource("KesAdded"));
  EXPECT_TRUE(listedSource("KesTest"));
}

TEST_F(OdbcAdmin, ASourceWhoseDriverIsGoneIsNeitherWrittenNorConfigured) {
  std::string ini = iniBefore;
  ini.insert(ini.find("[ODBC Data Sources]\n") + 20, "KesGone=NoSuchDriver\n");
  test::writeOdbcFile(box.odbcIni, ini + "\n[KesGone]\nDriver=NoSuchDriver\n");
  EXPECT_EQ(sql.ConfigureDataSource("KesGone"), 0);
  EXPECT_FALSE(WriteUserDataSource("KesNew", "NoSuchDriver", {}).empty());
  EXPECT_FALSE(listedSource("KesNew"));
  EXPECT_TRUE(host.dialogs().empty());
}

// The list of sources compatible with the current one: the current one
// among them; the chosen source's database comes back, and the source
// stays connected as the list connected it.
TEST_F(OdbcAdmin, ACompatibleSourceIsChosenWithItsDatabase) {
  std::vector<std::string> listed;
  std::string caption;
  host.onDialog("DSlist", [&](Dialog& d) {
    caption = d.caption();
    for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
    d.userSelect(200, d.findStringExact(200, -1, "KesOther"));
    d.userClick(kIdOk);
  });
  std::string name, description;
  EXPECT_EQ(sql.ChooseCompatibleDataSource(nullptr, 0, &name, &description, 261), 0);
  EXPECT_EQ(caption, "Available Data Source Connections");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "KesTest"), listed.end());
  EXPECT_EQ(name, "KesOther");
  EXPECT_EQ(description, box.otherDb);
  EXPECT_TRUE(sql.IsDataSourceConnected("KesOther"));
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  EXPECT_FALSE(sql.m_compatibleSourcesOnly);
}

// One source to list: for a master table the list connects it by itself,
// shown to nobody; for a plain choice the list is shown.
TEST_F(OdbcAdmin, OneListedSourceConnectsByItselfForAMasterTable) {
  sql.SelectDataSource(nullptr);
  sql.DisconnectDataSource("KesTest");
  test::writeOdbcFile(box.odbcIni, "[ODBC Data Sources]\nKesTest=SQLite3\n\n[KesTest]\nDriver=SQLite3\nDatabase=" +
                                   box.testDb + "\n");
  int shown = 0;
  host.onDialog("DSlist", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdCancel);
  });
  int listed = 0;
  EXPECT_EQ(sql.RunDataSourceListDialog(1, &listed), 0);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(listed, 1);
  EXPECT_STREQ(sql.GetCurrentDataSourceName(), "KesTest");
  EXPECT_FALSE(doc.dialogs().WaitCursorOn());
  sql.SelectDataSource(nullptr);
  sql.DisconnectDataSource("KesTest");
  EXPECT_EQ(sql.RunDataSourceListDialog(0, nullptr), 2);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(host.messages().empty());
}

// The list's ends: a library that cannot start is a failure with no
// chosen name; a failed connect leaves no wait cursor behind.
TEST_F(OdbcAdmin, DataSourceListFailuresEndWithOneAndTheCursorRestored) {
  sql.m_chosenDataSourceName = "KesTest";
  sql.SelectDataSource(nullptr);
  sql.DisconnectDataSource("KesTest");
  qeLibTerm();
  EXPECT_EQ(sql.RunDataSourceListDialog(1, nullptr), 1);
  EXPECT_TRUE(sql.m_chosenDataSourceName.empty());
  ASSERT_EQ(qeLibInit(), 0);
  host.clearMessages();

  host.onDialog("DSlist", [&](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "KesBadPath"));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(sql.RunDataSourceListDialog(1, nullptr), 1);
  EXPECT_FALSE(doc.dialogs().WaitCursorOn());
}

}  // namespace
