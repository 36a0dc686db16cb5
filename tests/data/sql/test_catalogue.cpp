// The enumeration of data sources and the table catalogue, against the
// SQLite ODBC driver.
#include <gtest/gtest.h>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// Members are built in declaration order, so the report objects exist before sql takes the
// composite from doc, and sql is destroyed before the doc it refers to. The destructor stops the
// library while both are still alive.
struct Catalogue : ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  Catalogue() { test::ensureApp(); }
  ~Catalogue() override { sql.StopQueryLibrary(); }
};

TEST_F(Catalogue, EnumeratesTheSources) {
  ASSERT_EQ(sql.StartQueryLibrary(), 1);
  // Each name is copied into a string at once, so the list does not depend on how long the library
  // keeps its text.
  std::vector<std::string> names;
  while (const char* n = sql.NextDataSourceName()) names.push_back(n);
  EXPECT_NE(std::find(names.begin(), names.end(), "KesTest"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "KesBadPath"), names.end());
  EXPECT_EQ(sql.NextDataSourceName(), nullptr);  // the enumeration is closed
  EXPECT_EQ(sql.CountDataSources(), int(names.size()));
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(Catalogue, TablesThroughTheLibraryAndThroughOdbc) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  char error[200];
  ASSERT_EQ(sql.ExecuteStatement("create table if not exists listed (a integer)", error, sizeof error), 0)
      << error;
  ASSERT_EQ(sql.ExecuteStatement("create view if not exists listed_view as select a from listed", error,
                                 sizeof error),
            0)
      << error;
  // Both catalogue paths run over the same connection and must find the same two objects, but
  // their rows differ: ODBC gives an owner and a type word, the library a type number.
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "odbc" : "library");
    sql.SetOdbcCatalog(odbc);
    ASSERT_EQ(sql.ListTables(nullptr), 0);
    std::vector<std::string> rows;
    while (sql.FetchNextRow() == 0) {
      const char* text = sql.ColumnText(2, 4, '|');
      ASSERT_NE(text, nullptr);
      rows.push_back(text);
    }
    sql.EndStatement();
    // Owner (NULL, so empty), name and type.
    std::string table = odbc ? "|listed|TABLE" : "listed|1";
    std::string view = odbc ? "|listed_view|VIEW" : "listed_view|2";
    EXPECT_NE(std::find(rows.begin(), rows.end(), table), rows.end()) << testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), view), rows.end()) << testing::PrintToString(rows);
  }
  sql.SetOdbcCatalog(false);
  // A type text is read by the catalogue mode in force: "8" is a system table for the library but
  // not through ODBC, where the words SYSTEM TABLE count.
  EXPECT_TRUE(sql.IsSystemTableType("8"));
  EXPECT_FALSE(sql.IsSystemTableType("1"));
  sql.SetOdbcCatalog(true);
  EXPECT_TRUE(sql.IsSystemTableType("SYSTEM TABLE"));
  EXPECT_FALSE(sql.IsSystemTableType("8"));
  sql.SetOdbcCatalog(false);
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
