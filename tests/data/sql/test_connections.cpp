// Connections of the SQL edition against the SQLite ODBC driver, in the
// private ODBC set-up of the tests.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>

#include "data/sql/composite_sql.h"
#include "data/sql/login_dialog.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

constexpr int kMaxOwnerNameLength = 32;  // the ODBC info type SQL_MAX_OWNER_NAME_LEN

using namespace kes;

namespace {

// The sources a test writes go again with the fixture.
struct ConnectionsFixture : test::OwnOdbcSetup, ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  ConnectionsFixture() { test::ensureApp(); }
  ~ConnectionsFixture() override { sql.StopQueryLibrary(); }

  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    for (const auto& m : host.messages()) texts.push_back(m.text);
    return texts;
  }
};

TEST_F(ConnectionsFixture, ConnectReuseAndDisconnect) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1) << testing::PrintToString(shown());
  EXPECT_EQ(sql.ConnectionCount(), 1);
  ConnectionRecord* r = sql.FindConnection("KesTest");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->libraryConnection, 0);
  EXPECT_NE(r->connectString.find("DSN=KesTest"), std::string::npos);
  EXPECT_EQ(r->dbmsName, "SQLite");
  EXPECT_EQ(sql.FindConnection("kestest"), nullptr);  // names compare exactly
  // The same name with the same extra attributes is the same connection.
  EXPECT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  EXPECT_EQ(sql.ConnectionCount(), 1);
  EXPECT_EQ(sql.FindConnection("KesTest"), r);
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  sql.BeginConnectionWalk();
  std::string names;
  while (const char* n = sql.NextConnectionName()) names += std::string(n) + ",";
  EXPECT_EQ(names, "KesTest,KesOther,");

  EXPECT_EQ(sql.DisconnectDataSource("KesTest"), 1);
  EXPECT_EQ(sql.DisconnectDataSource("KesTest"), 0);
  EXPECT_EQ(sql.ConnectionCount(), 1);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(host.dialogs().empty());
}

// What a failed connect shows, by how it was asked for: a silent connect
// never prompts; an interactive one asks for a login, cancelled silently.
// A name that is no plain name never reaches a connect string, and the
// refusal says so.
TEST_F(ConnectionsFixture, FailedConnects) {
  struct Case {
    const char* name;
    int prompt, reportErrors;
    int loginAnswer;  // 0: no login dialog expected
    int result;
    size_t messages;
    std::string said = "DB access: ";  // how the message begins
  } cases[] = {
      {"NoSuchSource", 0, 0, 0, 0, 0},
      {"NoSuchSource", 0, 1, 0, 0, 1},
      {"KesBadPath", 0, 1, 0, 0, 1},
      {"KesBadPath", 1, 1, kIdCancel, -1, 0},
      {"KesBadPath", 1, 1, kIdOk, 0, 1},
      {"x;LoadExt=/tmp/none.so", 1, 1, 0, -1, 1, "Not a data source name: 'x;LoadExt=/tmp/none.so'"},
      {"x;LoadExt=/tmp/none.so", 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " prompt " + std::to_string(c.prompt));
    host.clearMessages();
    int logins = 0;
    host.onDialog("SQLLOGIN", [&](Dialog& d) {
      ++logins;
      d.userType(LoginDialog::kIdUserName, "someone");
      d.userType(LoginDialog::kIdPassword, "secret");
      d.userClick(c.loginAnswer ? c.loginAnswer : kIdCancel);
    });
    EXPECT_EQ(sql.ConnectDataSource(c.name, c.prompt, c.reportErrors, nullptr), c.result);
    EXPECT_EQ(logins, c.loginAnswer ? 1 : 0);
    ASSERT_EQ(host.messages().size(), c.messages);
    if (c.messages) EXPECT_EQ(host.messages()[0].text.substr(0, c.said.size()), c.said);
    EXPECT_EQ(sql.ConnectionCount(), 0);
  }
  EXPECT_TRUE(host.problems().empty());
}

TEST_F(ConnectionsFixture, StoredConnectTextKeepsOnlyLoginAndDatabase) {
  std::string stored = "DSN=KesTest;LoadExt=" + box.dir + "/none.so;DATABASE=" + box.testDb;
  ASSERT_EQ(sql.ConnectDataSource("Stored", 0, 1, stored.c_str()), 1)
      << testing::PrintToString(shown());
  ConnectionRecord* r = sql.FindConnection("Stored");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->connectString.find("none.so"), std::string::npos) << r->connectString;
}

TEST_F(ConnectionsFixture, TheHundredAndFirstConnectionIsRefused) {
  for (int i = 1; i <= kMaxConnections; ++i)
    ASSERT_EQ(sql.ConnectDataSource(("S" + std::to_string(i)).c_str(), 0, 1, "DSN=KesTest"), 1) << i;
  EXPECT_EQ(sql.ConnectionCount(), kMaxConnections);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(sql.ConnectDataSource("S101", 0, 1, "DSN=KesTest"), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Program error: too many connections"});
  EXPECT_EQ(sql.ConnectionCount(), kMaxConnections);
  EXPECT_EQ(sql.FindConnection("S101"), nullptr);
}

TEST_F(ConnectionsFixture, CurrentSourceConnectStringsAndEntries) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  ASSERT_EQ(sql.CurrentConnection(), sql.FindConnection("KesTest"));
  sql.CurrentConnection()->connectString = "DSN=KesTest;UID=me;PWD=pw;DATABASE=one";
  char out[64];
  EXPECT_EQ(sql.GetConnectStringWithoutLogin(out, sizeof out), 24);
  EXPECT_STREQ(out, "DSN=KesTest;DATABASE=one");
  char small[8];
  EXPECT_EQ(sql.GetConnectStringWithoutLogin(small, sizeof small), 7);
  EXPECT_STREQ(small, "DSN=Kes");
  sql.ReplaceConnectDatabase("two");
  EXPECT_STREQ(sql.GetConnectString(), "DSN=KesTest;UID=me;PWD=pw;DATABASE=two");

  // Selecting registers the source with its database; a pseudo source is
  // never registered.
  int position = -1;
  sql.FindDataSourceIndex("KesTest", &position);
  DataSourceEntry* e = sql.GetDataSourceEntry(position);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "KesTest");
  EXPECT_NE(e->databaseName.find("test.db"), std::string::npos);
  sql.SelectDataSource(std::string(kEditJoinSource).c_str());
  EXPECT_EQ(sql.FindDataSourceEntry(std::string(kEditJoinSource).c_str()), nullptr);

  char driver[8];
  EXPECT_EQ(sql.GetDriverDescription(driver, sizeof driver), 1);
  EXPECT_STREQ(driver, "SQLite3");
  // The driver has no set-up library: the source is set up in the
  // platform's own window.
  host.onDialog("ODBCSetup", [](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(sql.ConfigureDataSource("KesTest"), 1);
  EXPECT_EQ(sql.GetOdbcInfoLong(kMaxOwnerNameLength), 255);
  // The driver's errors into a caller's buffer, cut to it.
  char error[24];
  sql.ReportConnectError(error, sizeof error, nullptr);
  EXPECT_STREQ(error, "DB access: ");

  char db[300];
  EXPECT_EQ(sql.DataSourceDescription("KesOther", db, sizeof db, 0), 1);
  EXPECT_NE(std::string(db).find("other.db"), std::string::npos);
  EXPECT_FALSE(sql.IsDataSourceConnected("KesOther"));
}

TEST_F(ConnectionsFixture, MissingSourceIsWrittenWithNameDriverAndDatabaseOnly) {
  std::string db = box.dir + "/made.db";
  std::string attributes = "DSN=KesMade;DATABASE=" + db + ";LoadExt=/tmp/none.so";
  host.answer(kIdCancel);
  EXPECT_EQ(sql.EnsureDataSourceDefined("KesMade", attributes.c_str(), "SQLite3"), 1);
  EXPECT_EQ(test::readFile(box.odbcIni).find("KesMade"), std::string::npos);
  EXPECT_EQ(sql.EnsureDataSourceDefined("KesMade", attributes.c_str(), "NoSuchDriver"), 0);

  host.answer(kIdOk);
  ASSERT_EQ(sql.EnsureDataSourceDefined("KesMade", attributes.c_str(), "SQLite3"), 1);
  std::string ini = test::readFile(box.odbcIni);
  EXPECT_NE(ini.find("[KesMade]"), std::string::npos);
  EXPECT_NE(ini.find(db), std::string::npos);
  EXPECT_EQ(ini.find("LoadExt"), std::string::npos);
  // Known now: no question.
  size_t asked = host.messages().size();
  EXPECT_EQ(sql.EnsureDataSourceDefined("KesMade", attributes.c_str(), "SQLite3"), 1);
  EXPECT_EQ(host.messages().size(), asked);
  EXPECT_EQ(sql.ConnectDataSource("KesMade", 0, 1, nullptr), 1) << testing::PrintToString(shown());
}

}  // namespace

namespace {

// The report script's login goes into the next connect string as UID and
// PWD (plain values only) and is forgotten after that connect.
TEST_F(ConnectionsFixture, ScriptLoginUsedByOneConnect) {
  sql.SetScriptUserName("scriptuser");
  sql.SetScriptPassword("scriptpw");
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  EXPECT_NE(sql.FindConnection("KesTest")->connectString.find("PWD=scriptpw"), std::string::npos)
      << sql.FindConnection("KesTest")->connectString;
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  EXPECT_EQ(sql.FindConnection("KesOther")->connectString.find("scriptpw"), std::string::npos);

  sql.SetScriptPassword("pw;LoadExt=/tmp/none.so");
  sql.DisconnectDataSource("KesOther");
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  EXPECT_EQ(sql.FindConnection("KesOther")->connectString.find("none.so"), std::string::npos);
}

// Stopping the library ends the session: a script's login that no connect
// used and a report's database name do not reach the next session.
TEST_F(ConnectionsFixture, StopForgetsTheSessionTexts) {
  sql.SetScriptUserName("scriptuser");
  sql.SetScriptPassword("scriptpw");
  sql.SetDatabaseName("nosuchdb");
  ASSERT_EQ(sql.StartQueryLibrary(), 1);
  sql.StopQueryLibrary();
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1) << testing::PrintToString(shown());
  const std::string& connect = sql.FindConnection("KesTest")->connectString;
  EXPECT_EQ(connect.find("scriptuser"), std::string::npos) << connect;
  EXPECT_EQ(connect.find("scriptpw"), std::string::npos) << connect;
  sql.SelectDataSource("KesTest");
  EXPECT_EQ(sql.UseStoredDatabase(), 0);
  EXPECT_TRUE(shown().empty()) << testing::PrintToString(shown());
}

}  // namespace

// A source's settings are read from odbc.ini once a connection, however
// many sources the file holds: the driver manager and the driver are
// given them in the connect string and look nothing up there. The file's
// openings are counted as they happen (inotify), the user's file and the
// system's; the connection is to the source's own database, with its
// settings, and it names the source as before.
TEST_F(ConnectionsFixture, SettingsAreReadOnceAConnection) {
  std::string sources = test::readFile(box.odbcIni), others;
  for (int n = 0; n < 5000; ++n)
    others += "[Other" + std::to_string(n) + "]\nDriver=SQLite3\nDatabase=" + box.dir + "/other" +
              std::to_string(n) + ".db\nDescription=one of many\n\n";
  test::writeOdbcFile(box.odbcIni, others + sources);
  char error[256] = {0};
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  ASSERT_EQ(sql.ExecuteStatement("create table if not exists reads_marker (a integer)", error, sizeof error), 0) << error;
  sql.EndStatement();
  sql.StopQueryLibrary();

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& file : {box.odbcIni, box.dir + "/odbc.ini"})
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0) << file;
  auto opened = [&] {
    int n = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
      for (char* at = events; at < events + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++n;
    return n;
  };
  for (const char* name : {"KesTest", "KesOther"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(sql.ConnectDataSource(name, 0, 1, nullptr), 1) << testing::PrintToString(shown());
    EXPECT_EQ(opened(), 1);
    ConnectionRecord* r = sql.FindConnection(name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->connectString.rfind(std::string("DSN=") + name + ";", 0), 0u) << r->connectString;
    EXPECT_EQ(r->driverDescription, "SQLite3");
  }
  close(watch);
  // Each connection reached its own database: the marker is in KesTest's
  // only, and the source's StepAPI setting went with it.
  for (auto [name, tables] : {std::pair{"KesTest", 1L}, std::pair{"KesOther", 0L}}) {
    sql.SelectDataSource(name);
    ASSERT_EQ(sql.ExecuteStatement("select count(*) from sqlite_master where name = 'reads_marker'", error, sizeof error), 0)
        << error;
    ASSERT_EQ(sql.FetchNextRow(), 0);
    EXPECT_EQ(std::atol(sql.ColumnText(1, 1, '|')), tables) << name;
    sql.EndStatement();
  }
  EXPECT_NE(sql.FindConnection("KesTest")->connectString.find("StepAPI=1"), std::string::npos);
  EXPECT_TRUE(shown().empty());
}
