/*
 * Checks how an ODBC driver is recognised from a settings file and what is then assumed about it.
 * The first tests need no driver: they match database name, version and driver file against
 * sections in a scratch file, turn a section's keys into a flag word and an option word, and strip
 * quotes from identifiers. The last two go through a real SQLite source and must connect and then
 * select it before asking, because the answers depend on the current connection.
 */
#include <gtest/gtest.h>

#include "data/sql/composite_sql.h"
#include "data/sql/driver_profile.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// Expected when a section sets none of the keys. The cases below clear or add bits against this
// word, so a changed default shows in all of them.
constexpr uint32_t kDefaultFlags = kProfileAddWhereFalse | kProfileUseFileExt |
                                   kProfileSupportsMaxRows | kProfileApprox | kProfileModifySelect |
                                   kProfileLikeWithExpression | kProfileDbAnsi;
constexpr uint32_t kDefaultOptions = kOptionPassExec | kOptionListSystemTables;

// gtest builds a new fixture for each test, so each starts from a freshly written file. An entry
// under [Platforms] pairs a section name with a database kind; Oracle has an entry but no section
// of its own and must still be found. Colons in a value separate alternatives.
struct PlatformFile : ::testing::Test {
  std::string ini = test::scratchDir("sqlini") + "/ksqsql.ini";
  PlatformFile() {
    test::writeFile(ini,
                    "[Platforms]\n"
                    "Jet dBASE=dBASE\n"
                    "Oracle=oracle\n"
                    "MSSQL=SQL Server\n"
                    "Versioned=Progress\n"
                    "Styled=Nothing known\n"
                    "[Jet dBASE]\nDataSourceDriver=ODBCJT32.DLL:ODBCJT16.DLL\n"
                    "DataSourceOuterJoinStyle=3\nDBAnsi=0\nAlwaysPreFetch=1\n"
                    "[MSSQL]\nDataSourceDBMS=Microsoft SQL Server\n"
                    "DataSourceDBMSVersion=06.50:07.00\nDataSourceOuterJoinStyle=2\n"
                    "AddWhereFalse=0\nPassExec=0\nQSwitch=1\n"
                    "[Versioned]\nDataSourceDBMSVersion=9.9\n"
                    "[Styled]\nDataSourceOuterJoinStyle=1\n");
  }
};

// Keys present in a section must agree together: for MSSQL the version 07.00 is in the list
// 06.50:07.00 and matches, while 08.00 fails although the name fits. A section with a single key
// is judged by that key, so dBASE III reaches Jet dBASE through its driver file. Letter case is
// ignored, but the file ending counts.
TEST_F(PlatformFile, MatchingByDbmsVersionAndDriver) {
  struct Case {
    const char *dbms, *version, *driver;
    const char* section;
    // The kind comes from the [Platforms] value, apart from the match itself: Styled is found, yet
    // its value names no known kind and gives None.
    DbmsKind kind;
  } cases[] = {
      {"dBASE III", "", "odbcjt16.dll", "Jet dBASE", DbmsKind::DBase},
      {"Text", "1.0", "ODBCJT32.DLL", "Jet dBASE", DbmsKind::DBase},
      {"Text", "1.0", "odbcjt32.so", "", DbmsKind::None},
      {"ORACLE", "7", "x.so", "Oracle", DbmsKind::Oracle},
      {"Oracle7", "7", "x.so", "", DbmsKind::None},
      {"Microsoft SQL Server", "07.00", "any.dll", "MSSQL", DbmsKind::SqlServer},
      {"Microsoft SQL Server", "08.00", "any.dll", "", DbmsKind::None},
      {"Anything", "9.9", "any.dll", "Versioned", DbmsKind::Progress},
      // A section with none of the three keys matches its own name only.
      {"styled", "1", "s.so", "Styled", DbmsKind::None},
      {"SQLite", "3", "sqlite3odbc.so", "", DbmsKind::None},
  };
  for (const Case& c : cases) {
    // Both results start with values that no case expects, so a miss has to overwrite them to
    // pass.
    std::string section = "stale";
    DbmsKind kind = DbmsKind::Text;
    EXPECT_EQ(MatchPlatformSection(ini, c.dbms, c.version, c.driver, &section, &kind),
              *c.section != 0)
        << c.dbms;
    EXPECT_EQ(section, c.section) << c.dbms;
    EXPECT_EQ(kind, c.kind) << c.dbms;
  }
}

TEST_F(PlatformFile, FlagWordsAndDefaults) {
  // The outer join style sits in the flag word from bit 8 up: style 2 gives 0x200 and style 1
  // gives 0x100. A key set to 0 clears its default bit, as PassExec does in the option word.
  struct Case {
    const char* section;
    uint32_t flags, options;
  } cases[] = {
      {"", kDefaultFlags, kDefaultOptions},
      {"Not There", kDefaultFlags, kDefaultOptions},
      // Style 3 counts as none.
      {"Jet dBASE", kDefaultFlags & ~kProfileDbAnsi, kDefaultOptions | kOptionAlwaysPreFetch},
      {"MSSQL", ((kDefaultFlags & ~kProfileAddWhereFalse) | kProfileQSwitch) | 2u << 8,
       kDefaultOptions & ~kOptionPassExec},
      {"Styled", kDefaultFlags | 1u << 8, kDefaultOptions},
  };
  for (const Case& c : cases) {
    uint32_t flags = 0, options = 0;
    ReadProfileKeys(ini, c.section, &flags, &options);
    EXPECT_EQ(flags, c.flags) << c.section;
    EXPECT_EQ(options, c.options) << c.section;
  }
  uint32_t flags = 0, options = 0;
  // With the file, Styled would add 0x100; plain defaults show that the section name alone adds
  // nothing.
  ReadProfileKeys("", "Styled", &flags, &options);  // no settings file
  EXPECT_EQ(flags, kDefaultFlags);
}

// Quotes are removed in pairs wherever they stand, and the dot between parts stays. An opening
// quote without a partner is kept.
TEST(Identifiers, Unquoting) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"\"owner\".\"table\"", "owner.table"},
      {"\"owner\".table", "owner.table"},
      {"\"table\"", "table"},
      {"table", "table"},
      {"my\"table\"", "mytable"},
      {"\"open", "\"open"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    UnquoteIdentifierText(text, '"');
    EXPECT_EQ(text, c.out) << c.in;
  }
  std::string text = "\"a\"";
  UnquoteIdentifierText(text, 0);  // a driver without a quote
  EXPECT_EQ(text, "\"a\"");
}

// The profile of the SQLite ODBC driver with the shipped settings file.
struct SqliteProfile : ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  // Members are initialised in declaration order, so the report objects exist before the next line
  // dereferences the composite.
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  SqliteProfile() { test::ensureApp(); }
  // The body runs while sql and doc are still alive; sql, declared last, is destroyed first.
  ~SqliteProfile() override { sql.StopQueryLibrary(); }
};

TEST_F(SqliteProfile, AnswersOfTheDriverAndTheShippedSection) {
  // Without a current connection.
  EXPECT_EQ(sql.GetOuterJoinStyle(), 7);
  EXPECT_EQ(sql.GetIdentifierQuote(), "");
  EXPECT_EQ(sql.GetCurrentDataSourceName(), nullptr);

  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  ConnectionRecord* r = sql.CurrentConnection();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->dbmsName, "SQLite");
  EXPECT_EQ(r->driverFile, "sqlite3odbc.so");
  EXPECT_EQ(r->profileSection, "SQLite");
  EXPECT_STREQ(sql.GetProfileSectionName(), "SQLite");
  EXPECT_STREQ(sql.GetConnectionInfoText(2), "SQLite");
  EXPECT_EQ(sql.GetConnectionInfoText(4), nullptr);
  EXPECT_EQ(sql.GetIdentifierQuote(), "\"");
  EXPECT_EQ(r->qualifierSeparator, ".");
  EXPECT_EQ(sql.GetOuterJoinStyle(), 6);
  EXPECT_FALSE(sql.ExpressionsInOrderBy());
  EXPECT_TRUE(sql.SupportsOwnerNames());
  EXPECT_EQ(sql.GetIdentifierCase(), 1);
  EXPECT_TRUE(sql.AddWhereFalse());
  EXPECT_TRUE(sql.PassExec());
  EXPECT_FALSE(sql.IsFileDataSource());
  EXPECT_EQ(sql.DataSourceFileFilterId(), 294u);
  EXPECT_STREQ(sql.DataSourceFileExtension(), "");
  EXPECT_STREQ(sql.GetDataSourceDriverText(), "SQLite3");
  char term[31];
  sql.GetDataSourceDBTerm(term, sizeof term);
  EXPECT_STREQ(term, "Database");
  // The quote character is taken from the current connection, so this needs the source selected
  // above.
  std::string name = "\"main\".\"table\"";
  sql.UnquoteIdentifier(name);
  EXPECT_EQ(name, "main.table");

  // Sources of the same driver are compatible; an unknown one is not.
  EXPECT_TRUE(sql.IsCompatibleDataSource("kestest"));
  // This source is not connected here, so compatibility does not depend on an open connection.
  EXPECT_TRUE(sql.IsCompatibleDataSource("KesOther"));
  EXPECT_FALSE(sql.IsCompatibleDataSource("NoSuchSource"));
}

TEST_F(SqliteProfile, PseudoConnectionToAnotherDatabase) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  ConnectionRecord* pseudo = nullptr;
  ASSERT_EQ(sql.OpenPseudoConnection(box.otherDb.c_str(), std::string(kEditJoinSource).c_str(), &pseudo),
            1);
  ASSERT_NE(pseudo, nullptr);
  EXPECT_EQ(pseudo->name, kEditJoinSource);
  EXPECT_NE(pseudo->connectString.find("Database=" + box.otherDb), std::string::npos)
      << pseudo->connectString;
  EXPECT_EQ(sql.ConnectionCount(), 2);
  // The pseudo connection counts as a connection but gets no entry among the data sources.
  EXPECT_EQ(sql.FindDataSourceEntry(std::string(kEditJoinSource).c_str()), nullptr);
}

}  // namespace
