#include <gtest/gtest.h>

#include <QWidget>

#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "document/rep_io.h"
#include "tests/reportfile/report_doc.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::ReportDoc;

TEST(TablePaths, RootsAndNames) {
  struct Case {
    const char* path;
    size_t afterRoot;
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
    EXPECT_EQ(CKesRepIO::PathAfterRoot(c.path), c.afterRoot) << c.path;
    EXPECT_EQ(CKesRepIO::FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(CKesRepIO::IsDriveRoot(c.path), c.root) << c.path;
  }

  std::string p = "C:\\OLD\\ORDERS.DBF";
  CKesRepIO::ReplaceDirectory(p, "D:\\NEW");
  EXPECT_EQ(p, "D:\\NEW\\ORDERS.DBF");
  p = "C:\\OLD\\ORDERS.DBF";
  CKesRepIO::ReplaceDirectory(p, "/srv/data");
  EXPECT_EQ(p, "/srv/data/ORDERS.DBF");
}

TEST(TablePaths, RelativeToABase) {
  struct Case {
    const char* path;
    const char* base;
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
  for (const Case& c : cases) EXPECT_EQ(CKesRepIO::PathRelativeTo(c.path, c.base), c.stored) << c.path << " / " << c.base;
}

TEST(TablePaths, StoredTypesToKinds) {
  ReportDoc doc;
  CKesRepIO io(&doc);
  const int sql[][2] = {{1, 10}, {4, 1}, {8, 4}, {9, 8}, {10, 2}, {14, 2}, {11, 12},
                        {15, 12}, {12, 13}, {13, 14}, {2, 3}, {0, 3}, {99, 3}};
  for (auto [type, kind] : sql) EXPECT_EQ(io.TableKindFromType(type, "X.DBF"), kind) << type;

  setEdition(Edition::Xbase);
  struct Case {
    int type;
    const char* path;
    bool override;
    int kind;
  } xbase[] = {{1, "X.DBF", false, 2},  {2, "x.dbf", false, 3}, {4, "X.DBF", false, 1},
               {1, "X.TXT", false, 6},  {2, "X", false, 7},     {4, "X.TXT", false, 5},
               {4, "X.TXT", true, 1},   {5, "X.DBF", false, 1}, {6, "X.DBF", false, 2},
               {8, "X.DBF", false, 4},  {3, "X.DBF", false, 3}};
  for (const Case& c : xbase) EXPECT_EQ(io.TableKindFromType(c.type, c.path, c.override), c.kind) << c.type << c.path;
  setEdition(Edition::Sql);
}

TEST(TablePaths, StoredPathsCompletedAgainstTheMaster) {
  ReportDoc doc;
  CKesRepIO io(&doc);
  std::string master = "C:\\DATA\\CUST.DBF";
  io.m_pathLinks.masterTablePath = [&] { return master; };
  io.m_pathLinks.GetDatabaseName = [] { return std::string("C:\\DB"); };
  struct Case {
    const char* master;
    const char* stored;
    const char* resolved;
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
    EXPECT_EQ(io.ResolveStoredPath(path), c.kind) << c.stored;
    EXPECT_EQ(path, c.resolved) << c.stored;
  }
  setEdition(Edition::Xbase);
  master = "CUST";
  std::string path = "ORDERS";
  io.ResolveStoredPath(path);
  EXPECT_EQ(path, "ORDERS");  // the Xbase edition has no database to fall back on
  setEdition(Edition::Sql);
}

TEST(TablePaths, PathModes) {
  ReportDoc doc;
  doc.CreateReportObjects();
  CKesRepIO io(&doc);
  TablePathLinks& L = io.m_pathLinks;
  bool dirPrefix = true;
  std::string database = "C:\\DB1";
  L.masterTablePath = [] { return std::string("C:\\DATA\\CUST.DBF"); };
  L.reportFilePath = [] { return std::string("/home/u/reports/sales.ksq"); };
  doc.FileLinks().defaultDataDirPath = [] { return std::string("/home/u/data/"); };
  L.UsesDirPrefix = [&] { return dirPrefix; };
  L.storedDatabaseDirectory = [] { return std::string("E:\\STORED"); };
  L.storedDataSourceName = [] { return std::string("Sales"); };
  L.DataSourceDescription = [](const std::string& s) { return s == "Sales" ? std::string("C:\\DB1") : std::string(); };
  L.GetDatabaseName = [&] { return database; };
  struct Case {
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
    std::string path = "unchanged";
    TablePathTarget target{&path, nullptr, false};
    EXPECT_EQ(io.BuildTablePathByKind(c.mode, &target, c.stored, 0, nullptr), 0) << c.mode;
    EXPECT_EQ(path, c.built) << c.mode << " " << c.stored;
  }
  dirPrefix = true;
  database = "C:\\DB2";
  EXPECT_EQ(io.BuildTablePathByKind(13, nullptr, "ORDERS.DBF", 0, nullptr), 0);
  EXPECT_EQ(io.m_szPathBuffer, "C:\\DB1\\ORDERS.DBF");
  database.clear();  // no database name: the destination stays
  io.m_szPathBuffer = "kept";
  io.BuildTablePathByKind(11, nullptr, "ORDERS.DBF", 0, nullptr);
  EXPECT_EQ(io.m_szPathBuffer, "kept");
  L.storedDataSourceName = [] { return std::string("Gone"); };
  io.BuildTablePathByKind(11, nullptr, "ORDERS.DBF", 0, nullptr);
  EXPECT_EQ(io.m_szPathBuffer, "");
  // Modes 3, 5, 6 and 7 let the user locate the table; cancel gives 1.
  EXPECT_EQ(io.BuildTablePathByKind(5, nullptr, "ORDERS.DBF", 0, nullptr), 1);
  EXPECT_EQ(io.m_szPathBuffer, "ORDERS.DBF");
}

namespace {
// A document whose boxes and file dialogs the test answers.
struct AskingDoc {
  ScriptedDialogHost host;
  std::unique_ptr<QWidget> frame;
  ReportDoc doc;
  CKesRepIO io{&doc};
  std::vector<std::string> prompts;
  AskingDoc() {
    kes::test::ensureApp();
    frame = std::make_unique<QWidget>();
    doc.SetFrameWindow(frame.get());
    doc.CreateReportObjects();
    io.m_pathLinks.SetPrompt = [this](const std::string& t) { prompts.push_back(t); };
  }
};
}  // namespace

TEST(TablePaths, LocatingATable) {
  AskingDoc a;
  TablePathLinks& L = a.io.m_pathLinks;
  bool fileSource = true, answer = true;
  std::vector<int> listModes;
  L.IsFileDataSource = [&] { return fileSource; };
  L.relativeTablePaths = [] { return true; };
  L.GetDatabaseName = [] { return std::string("/srv/db"); };
  L.DataSourceFileFilterId = [] { return 208u; };
  L.DataSourceFileExtension = [] { return std::string("TXT"); };
  L.GetCurrentDataSourceName = [] { return std::string("Files"); };
  L.FindDataSourceIndex = [](const std::string& s) { return s == "Files" ? 3 : -1; };
  L.RunTableListDialog = [&](int mode, std::string& table, int32_t& source) {
    listModes.push_back(mode);
    table = "dbo.ORDERS";
    source = 5;
    return answer;
  };

  std::string path = "C:\\OLD\\CUST.DBF";
  int32_t source = -1;
  TablePathTarget master{&path, &source, true};
  a.host.answerFile("/srv/db/new.txt");
  EXPECT_EQ(a.io.ResolveTablePath(master, 0, "Cannot find it"), 0);
  EXPECT_EQ(path, "/srv/db/new.txt");
  EXPECT_EQ(source, 3);
  EXPECT_TRUE(a.doc.IsModified());
  EXPECT_EQ(a.prompts, (std::vector<std::string>{"CUST.DBF"}));
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot find it");
  ASSERT_EQ(a.host.fileRequests().size(), 1u);
  const FileDialogRequest& r = a.host.fileRequests()[0];
  EXPECT_EQ(r.title, "Master  Table");
  EXPECT_EQ(r.initialDir, "/srv/db");
  EXPECT_EQ(r.defaultExt, "TXT");

  // Otherwise the table list of the current source chooses.
  fileSource = false;
  TablePathTarget related{&path, &source, false};
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 0);
  EXPECT_EQ(path, "dbo.ORDERS");
  EXPECT_EQ(source, 5);
  EXPECT_EQ(listModes, (std::vector<int>{4}));

  answer = false;
  a.doc.SetModifiedFlag(false);
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 1);
  EXPECT_EQ(path, "dbo.ORDERS");
  EXPECT_FALSE(a.doc.IsModified());
  fileSource = true;
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 1);  // the file dialog cancelled
  EXPECT_EQ(a.host.fileRequests().back().title, "Related Table");
}

TEST(TablePaths, MissingTextFilesAndPictures) {
  AskingDoc a;
  a.doc.FileLinks().defaultDataDirPath = [] { return std::string("/data/"); };
  a.io.m_pathLinks.defaultPictureDir = [] { return std::string("/pics"); };

  std::string path = "C:\\IN\\ORDERS.TXT";
  a.host.answerFile("/new/orders.txt");
  EXPECT_EQ(a.io.LocateMissingFile(path, 3170), 0);
  EXPECT_EQ(path, "/new/orders.txt");
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot open text file (file may be in use): ORDERS.TXT");
  const FileDialogRequest& r = a.host.fileRequests().back();
  EXPECT_EQ(r.fileName, "C:\\IN\\ORDERS.TXT");
  EXPECT_EQ(r.initialDir, "/data");
  EXPECT_EQ(r.title, "Text File");
  ASSERT_FALSE(r.filters.empty());
  EXPECT_EQ(r.filters[0].second, "*.TXT");
  EXPECT_TRUE(a.doc.IsModified());

  setEdition(Edition::Xbase);
  path = "/srv/in/orders.txt";
  a.io.LocateMissingFile(path, 3170);  // cancelled: no answer queued
  setEdition(Edition::Sql);
  EXPECT_EQ(a.host.fileRequests().back().initialDir, "/srv/in");
  EXPECT_EQ(path, "/srv/in/orders.txt");

  // A picture: OK opens the file dialog, Cancel gives up.
  path = "C:\\PICS\\LOGO.BMP";
  a.host.clearMessages();
  a.host.answer(kIdOk);
  a.host.answerFile("/pics/logo.png");
  EXPECT_NE(a.io.LocateMissingPicture(path), 0);
  EXPECT_EQ(path, "/pics/logo.png");
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot open picture file\r\nLOGO.BMP");
  EXPECT_EQ(a.host.messages()[0].type, kMsgOkCancel);
  EXPECT_EQ(a.host.fileRequests().back().title, "Picture File");
  EXPECT_EQ(a.host.fileRequests().back().initialDir, "/pics");
  a.host.answer(kIdCancel);
  path = "C:\\PICS\\LOGO.BMP";
  EXPECT_EQ(a.io.LocateMissingPicture(path), 0);
  EXPECT_EQ(path, "C:\\PICS\\LOGO.BMP");
}

TEST(TablePaths, OfferingAnotherDataSource) {
  AskingDoc a;
  TablePathLinks& L = a.io.m_pathLinks;
  std::vector<int> choices;
  std::vector<std::string> selected;
  L.masterTablePath = [] { return std::string("C:\\DATA\\CUST.DBF"); };
  L.GetCurrentDataSourceName = [] { return std::string("Before"); };
  L.SelectDataSource = [&](const std::string& s) { selected.push_back(s); return true; };
  L.ChooseDataSource = [&] {
    int c = choices.front();
    choices.erase(choices.begin());
    return c;
  };

  a.host.answer(kIdYes);
  a.host.answer(kIdYes);
  choices = {1, 0};  // a failed choice asks again
  EXPECT_EQ(a.io.OfferOtherDataSource(), 0);
  ASSERT_EQ(a.host.messages().size(), 2u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot access master table 'C:\\DATA\\CUST.DBF'. Try another Data Source?");
  EXPECT_EQ(a.host.messages()[0].type, kMsgYesNo);

  a.host.answer(kIdYes);
  choices = {2};  // cancelled: the remembered source is current again
  EXPECT_EQ(a.io.OfferOtherDataSource(), 1);
  EXPECT_EQ(selected, (std::vector<std::string>{"Before"}));

  a.host.answer(kIdNo);
  L.readerHasUserSql = [] { return true; };
  EXPECT_EQ(a.io.OfferOtherDataSource(), 1);
  EXPECT_EQ(a.host.messages().back().text, "Error executing SELECT statement for report. Try another Data Source?");

  L.alwaysSameDataSource = [] { return true; };
  size_t asked = a.host.messages().size();
  EXPECT_EQ(a.io.OfferOtherDataSource(), 1);
  EXPECT_EQ(a.host.messages().size(), asked);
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
  for (const Case& c : cases) {
    std::string path = c.path;
    qualifyCatalogPath(path, c.separator, c.quote);
    EXPECT_EQ(path, c.result) << c.path;
  }
}
