/*
 * Checks how TablePaths and qualifyCatalogPath take table paths apart and put them together, with
 * most tests looping over a table of cases. The functions called on the class itself work on plain
 * strings. Those called on an object also ask the callbacks in m_pathLinks for the master table,
 * the database and the folders, and the tests fill these with lambdas before the first call that
 * needs them. The edition lies outside the object, so a test that switches it to Xbase sets Sql
 * again before it ends.
 */
#include <gtest/gtest.h>

#include "platform/edition.h"
#include "reportfile/table_paths.h"

using namespace kes;

TEST(TablePaths, RootsAndNames) {
  struct Case {
    const char* path;
    size_t afterRoot;
    // True when at most a separator follows the root. The lone slash counts as a root but the
    // empty path does not, though both have offset 0.
    bool root;
    const char* name;
  } cases[] = {
      {"C:\\DATA\\ORDERS.DBF", 2, false, "ORDERS.DBF"},
      {"C:", 2, true, "C:"},
      {"C:\\", 2, true, ""},
      {"\\\\SRV\\SHARE\\", 11, true, ""},
      {"\\\\SRV\\SHARE", 11, true, "SHARE"},  // nothing after the root
      {"\\\\SRV", 5, true, "SRV"},
      {"\\\\SRV\\SHARE\\X.DBF", 11, false, "X.DBF"},
      {"/srv/data/orders.dbf", 0, false, "orders.dbf"},
      {"/", 0, true, ""},
      {"ORDERS.DBF", 0, false, "ORDERS.DBF"},
      {"", 0, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TablePaths::PathAfterRoot(c.path), c.afterRoot) << c.path;
    EXPECT_EQ(TablePaths::FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(TablePaths::IsDriveRoot(c.path), c.root) << c.path;
  }

  std::string p = "C:\\OLD\\ORDERS.DBF";
  // Only the file name survives. The joining separator follows the new directory's style: a
  // backslash after D:\NEW, a slash after /srv/data.
  TablePaths::ReplaceDirectory(p, "D:\\NEW");
  EXPECT_EQ(p, "D:\\NEW\\ORDERS.DBF");
  p = "C:\\OLD\\ORDERS.DBF";
  TablePaths::ReplaceDirectory(p, "/srv/data");
  EXPECT_EQ(p, "/srv/data/ORDERS.DBF");
}

TEST(TablePaths, RelativeToABase) {
  struct Case {
    const char* path;
    const char* base;
    // A shared directory leaves the bare name, and a shared drive or share alone leaves the path
    // from its root, with the leading backslash. Anything else is stored whole, as is a slash path
    // from another directory, which has no drive to drop. Drives, shares and directories match
    // without regard to case.
    const char* stored;
  } cases[] = {
      {"C:\\DATA\\ORDERS.DBF", "C:\\DATA\\CUST.DBF", "ORDERS.DBF"},
      {"C:\\DATA\\ORDERS.DBF", "C:\\OTHER\\CUST.DBF", "\\DATA\\ORDERS.DBF"},
      {"C:\\DATA\\ORDERS.DBF", "D:\\DATA\\CUST.DBF", "C:\\DATA\\ORDERS.DBF"},
      {"C:\\DATA\\ORDERS.DBF", "c:\\data\\cust.dbf", "ORDERS.DBF"},
      {"\\\\SRV\\SHARE\\X.DBF", "\\\\srv\\share\\Y.DBF", "X.DBF"},
      {"\\\\SRV\\SHARE\\A\\X.DBF", "\\\\srv\\share\\B\\Y.DBF", "\\A\\X.DBF"},
      {"\\\\SRV\\SHARE\\X.DBF", "\\\\SRV\\OTHER\\Y.DBF", "\\\\SRV\\SHARE\\X.DBF"},
      {"\\\\SRV\\SHARE\\X.DBF", "C:\\Y.DBF", "\\\\SRV\\SHARE\\X.DBF"},
      {"C:\\DATA\\ORDERS.DBF", "", "C:\\DATA\\ORDERS.DBF"},
      {"/srv/data/orders.dbf", "/srv/data/cust.dbf", "orders.dbf"},
      {"/srv/data/orders.dbf", "/srv/other/cust.dbf", "/srv/data/orders.dbf"},
      {"/srv/data/orders.dbf", "C:\\DATA\\CUST.DBF", "/srv/data/orders.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(TablePaths::PathRelativeTo(c.path, c.base), c.stored) << c.path << " / " << c.base;
}

TEST(TablePaths, StoredTypesToKinds) {
  TablePaths paths;
  // Pairs of stored type and expected kind. Type 99 stands for a number without a kind of its own
  // and gets 3, as 0 and 2 do.
  const int sql[][2] = {{1, 10}, {4, 1}, {8, 4}, {9, 8}, {10, 2}, {14, 2}, {11, 12},
                        {15, 12}, {12, 13}, {13, 14}, {2, 3}, {0, 3}, {99, 3}};
  for (auto [type, kind] : sql) EXPECT_EQ(paths.TableKindFromType(type, "X.DBF"), kind) << type;

  // In this edition the extension counts too: types 1, 2 and 4 give 2, 3 and 1 for a .DBF in
  // either case, but 6, 7 and 5 for another extension or none.
  setEdition(Edition::Xbase);
  struct Case {
    int type;
    const char* path;
    // Makes type 4 with X.TXT give 1, as a .DBF would, instead of 5.
    bool override;
    int kind;
  } xbase[] = {{1, "X.DBF", false, 2},  {2, "x.dbf", false, 3}, {4, "X.DBF", false, 1},
               {1, "X.TXT", false, 6},  {2, "X", false, 7},     {4, "X.TXT", false, 5},
               {4, "X.TXT", true, 1},   {5, "X.DBF", false, 1}, {6, "X.DBF", false, 2},
               {8, "X.DBF", false, 4},  {3, "X.DBF", false, 3}};
  for (const Case& c : xbase) EXPECT_EQ(paths.TableKindFromType(c.type, c.path, c.override), c.kind) << c.type << c.path;
  setEdition(Edition::Sql);
}

TEST(TablePaths, StoredPathsCompletedAgainstTheMaster) {
  TablePaths paths;
  std::string master = "C:\\DATA\\CUST.DBF";
  // Captured by reference, so assigning master in the loop changes what the next call sees.
  paths.m_pathLinks.masterTablePath = [&] { return master; };
  paths.m_pathLinks.GetDatabaseName = [] { return std::string("C:\\DB"); };
  struct Case {
    const char* master;
    const char* stored;
    const char* resolved;
    // 10 when a bare name was completed with a directory, 1 for the other forms. A stored path
    // with a leading backslash takes just the drive or share from the master, and one starting
    // with the byte FF stays as it is.
    int kind;
  } cases[] = {
      {"C:\\DATA\\CUST.DBF", "ORDERS.DBF", "C:\\DATA\\ORDERS.DBF", 10},
      {"C:\\DATA\\CUST.DBF", "\\ARCH\\ORDERS.DBF", "C:\\ARCH\\ORDERS.DBF", 1},
      {"C:\\DATA\\CUST.DBF", "D:\\X.DBF", "D:\\X.DBF", 1},
      {"C:\\DATA\\CUST.DBF", "\\\\SRV\\S\\X.DBF", "\\\\SRV\\S\\X.DBF", 1},
      {"C:\\DATA\\CUST.DBF", "\xFFspecial", "\xFFspecial", 1},
      {"\\\\SRV\\SHARE\\D\\CUST.DBF", "\\ARCH\\X.DBF", "\\\\SRV\\SHARE\\ARCH\\X.DBF", 1},
      {"/srv/data/cust.dbf", "orders.dbf", "/srv/data/orders.dbf", 10},
      {"/srv/data/cust.dbf", "/srv/arch/orders.dbf", "/srv/arch/orders.dbf", 1},
      {"CUST", "ORDERS", "C:\\DB\\ORDERS", 10},  // no directory: the database's
  };
  for (const Case& c : cases) {
    master = c.master;
    std::string path = c.stored;
    EXPECT_EQ(paths.ResolveStoredPath(path), c.kind) << c.stored;
    EXPECT_EQ(path, c.resolved) << c.stored;
  }
  setEdition(Edition::Xbase);
  master = "CUST";
  std::string path = "ORDERS";
  paths.ResolveStoredPath(path);
  EXPECT_EQ(path, "ORDERS");  // the Xbase edition has no database to fall back on
  setEdition(Edition::Sql);
}

TEST(TablePaths, PathModes) {
  TablePaths paths;
  TablePathLinks& L = paths.m_pathLinks;
  bool dirPrefix = true;
  std::string database = "C:\\DB1";
  L.masterTablePath = [] { return std::string("C:\\DATA\\CUST.DBF"); };
  L.reportFilePath = [] { return std::string("/home/u/reports/sales.ksq"); };
  L.defaultDataDir = [] { return std::string("/home/u/data/"); };
  L.UsesDirPrefix = [&] { return dirPrefix; };
  L.storedDatabaseDirectory = [] { return std::string("E:\\STORED"); };
  L.storedDataSourceName = [] { return std::string("Sales"); };
  // Only "Sales" has a description, and it equals the starting value of database. The mode 11 case
  // relies on that match to get a bare name.
  L.DataSourceDescription = [](const std::string& s) { return s == "Sales" ? std::string("C:\\DB1") : std::string(); };
  L.GetDatabaseName = [&] { return database; };
  struct Case {
    // Modes 1, 8 and 2 swap the stored directory for that of the master table, the report file or
    // the default data folder. Mode 4 keeps a stored directory and turns to E:\STORED only for a
    // bare name.
    int mode;
    const char* stored;
    bool dirPrefix;
    const char* built;
  } cases[] = {
      {1, "X:\\OLD\\ORDERS.DBF", true, "C:\\DATA\\ORDERS.DBF"},
      {8, "X:\\OLD\\ORDERS.DBF", true, "/home/u/reports/ORDERS.DBF"},
      {2, "X:\\OLD\\ORDERS.DBF", true, "/home/u/data/ORDERS.DBF"},
      {4, "X:\\OLD\\ORDERS.DBF", true, "X:\\OLD\\ORDERS.DBF"},
      {4, "ORDERS.DBF", true, "E:\\STORED\\ORDERS.DBF"},
      {12, "X:\\OLD\\ORDERS.DBF", false, "ORDERS.DBF"},
      {9, "X:\\OLD\\ORDERS.DBF", true, "ORDERS.DBF"},
      {15, "X:\\OLD\\ORDERS.DBF", true, "ORDERS.DBF"},
      {11, "X:\\OLD\\ORDERS.DBF", true, "ORDERS.DBF"},  // the description is the current database
      {13, "X:\\OLD\\ORDERS.DBF", false, "ORDERS.DBF"},
  };
  for (const Case& c : cases) {
    dirPrefix = c.dirPrefix;
    // No case expects this text, so a call that returned 0 without writing would fail the check.
    std::string path = "unchanged";
    TablePathTarget target{&path, nullptr, false};
    EXPECT_EQ(paths.BuildTablePathByKind(c.mode, &target, c.stored, 0, nullptr), 0) << c.mode;
    EXPECT_EQ(path, c.built) << c.mode << " " << c.stored;
  }
  dirPrefix = true;
  // The description C:\DB1 now differs from the current database, so mode 13 puts it in front of
  // the name. With a null target the result goes to m_szPathBuffer.
  database = "C:\\DB2";
  EXPECT_EQ(paths.BuildTablePathByKind(13, nullptr, "ORDERS.DBF", 0, nullptr), 0);
  EXPECT_EQ(paths.m_szPathBuffer, "C:\\DB1\\ORDERS.DBF");
  database.clear();  // no database name: the destination stays
  paths.m_szPathBuffer = "kept";
  paths.BuildTablePathByKind(11, nullptr, "ORDERS.DBF", 0, nullptr);
  EXPECT_EQ(paths.m_szPathBuffer, "kept");
  // A source without a description empties the buffer, even though the database name is still
  // empty, which alone left the buffer as it was.
  L.storedDataSourceName = [] { return std::string("Gone"); };
  paths.BuildTablePathByKind(11, nullptr, "ORDERS.DBF", 0, nullptr);
  EXPECT_EQ(paths.m_szPathBuffer, "");
  // Modes 3, 5, 6 and 7 let the user locate the table; nobody to ask is
  // a cancel, 1.
  EXPECT_EQ(paths.BuildTablePathByKind(5, nullptr, "ORDERS.DBF", 0, nullptr), 1);
  // The stored name reaches the buffer even though the call reports a cancel.
  EXPECT_EQ(paths.m_szPathBuffer, "ORDERS.DBF");
}

TEST(TablePaths, QuotedCatalogPaths) {
  struct Case {
    const char* path;
    const char* separator;
    const char* quote;
    const char* result;
  } cases[] = {
      {"C:\\DATA\\ORDERS", "\\", "`", "`C:\\DATA`\\`ORDERS`"},
      {"ORDERS", "\\", "`", "`ORDERS`"},
      {"`C:\\MY DATA`\\`MY TABLE`", "\\", "`", "`C:\\MY DATA`\\`MY TABLE`"},
      {"C:\\DATA\\`MY TABLE`", "\\", "`", "`C:\\DATA`\\`MY TABLE`"},
      {"C:\\DATA\\ORDERS", ".", "`", "C:\\DATA\\ORDERS"},
      {"C:\\DATA\\ORDERS", "\\", "", "C:\\DATA\\ORDERS"},
  };
  // The path is split at its last separator and each half quoted, and a half already in quotes is
  // not quoted again. An empty quote leaves the path unchanged.
  for (const Case& c : cases) {
    std::string path = c.path;
    qualifyCatalogPath(path, c.separator, c.quote);
    EXPECT_EQ(path, c.result) << c.path;
  }
}
