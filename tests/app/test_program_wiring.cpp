// The programs' wiring as start-up makes it: the SQL edition with its data
// layer (as ksq's main sets it up), the Xbase edition without one. Every
// link, hook and override a built routine calls is installed, and each
// one reaches the routine it stands for: the default data folder for a
// bare table name, the status bar's prompt, the table list, the file
// dialog and the data-source chooser when a table is to be located.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/sql_edition.h"
#include "app/status_bar.h"
#include "data/sql/composite_sql.h"
#include "document/kes_export.h"
#include "layout/layout_views.h"
#include "document/rep_io.h"
#include "platform/commands/commands.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/edition_scope.h"
#include "tests/document/outside_programs.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"
#include "tests/app/program_start.h"

using namespace kes;
using test::IniKey;
using test::ProgramStart;

namespace {

TablePathLinks& paths(CKesDoc& doc) { return doc.repIO()->tablePaths().m_pathLinks; }
KesDocFileLinks& files(CKesDoc& doc) { return doc.fileDialogs().FileLinks(); }

// A link a built routine calls, the programs that must install it, and
// whether the program did. A link added anywhere is one more row:
//   KES_LINK(kBoth, <expression naming it on doc>),
// for example KES_LINK(kSql, doc.composite()->dataAccess().reportReadSources()).
enum Programs { kSql = 1, kXbase = 2, kBoth = 3 };
struct Link {
  const char* name;
  int programs;
  bool (*isSet)(CKesDoc& doc);
};
#define KES_LINK(programs, expr) Link{#expr, programs, [](CKesDoc& doc) { return bool(expr); }}

// The table-path rules' links: one row each.
constexpr Link kPathLinks[] = {
    KES_LINK(kBoth, paths(doc).masterTablePath),
    KES_LINK(kBoth, paths(doc).reportFilePath),
    KES_LINK(kBoth, paths(doc).defaultPictureDir),
    KES_LINK(kBoth, paths(doc).defaultPictureExtension),
    KES_LINK(kBoth, paths(doc).relativeTablePaths),
    KES_LINK(kBoth, paths(doc).userSqlReport),
    KES_LINK(kBoth, paths(doc).alwaysSameDataSource),
    KES_LINK(kBoth, paths(doc).readerHasUserSql),
    KES_LINK(kBoth, paths(doc).storedDataSourceName),
    KES_LINK(kBoth, paths(doc).storedDatabaseDirectory),
    KES_LINK(kBoth, paths(doc).GetDatabaseName),
    KES_LINK(kBoth, paths(doc).UsesDirPrefix),
    KES_LINK(kBoth, paths(doc).IsFileDataSource),
    KES_LINK(kBoth, paths(doc).DataSourceDescription),
    KES_LINK(kBoth, paths(doc).FindDataSourceIndex),
    KES_LINK(kBoth, paths(doc).GetCurrentDataSourceName),
    KES_LINK(kBoth, paths(doc).SelectDataSource),
    KES_LINK(kBoth, paths(doc).DataSourceFileFilterId),
    KES_LINK(kBoth, paths(doc).DataSourceFileExtension),
    KES_LINK(kBoth, paths(doc).RunTableListDialog),
    KES_LINK(kBoth, paths(doc).EditStatement),
    KES_LINK(kBoth, paths(doc).ChooseDataSource),
    KES_LINK(kBoth, paths(doc).SetPrompt),
    KES_LINK(kBoth, paths(doc).defaultDataDir),
    KES_LINK(kBoth, paths(doc).ResolveTablePath),
};
// The file choosers' links: one row each.
constexpr Link kFileLinks[] = {
    KES_LINK(kBoth, files(doc).reportFromLibrary),
    KES_LINK(kBoth, files(doc).currentReportPath),
    KES_LINK(kBoth, files(doc).defaultDataDirPath),
    KES_LINK(kBoth, files(doc).alwaysUseReportDataSource),
    KES_LINK(kBoth, files(doc).useReportDataSource),
    KES_LINK(kBoth, files(doc).readReportDataSource),
    KES_LINK(kBoth, files(doc).dataSourceNames),
    KES_LINK(kBoth, files(doc).connectDataSource),
};
// Every std::function of these structs has a row: a link added to one of
// them without its row stops the build here.
static_assert(sizeof(TablePathLinks) == std::size(kPathLinks) * sizeof(std::function<void()>));
static_assert(sizeof(KesDocFileLinks) == std::size(kFileLinks) * sizeof(std::function<void()>));
// The report's dialogs: one row each.
constexpr Link kDialogLinks[] = {
    KES_LINK(kBoth, doc.m_reportDialogs.security),
    KES_LINK(kBoth, doc.m_reportDialogs.fileProperties),
    KES_LINK(kBoth, doc.m_reportDialogs.undoList),
    KES_LINK(kBoth, doc.m_reportDialogs.containerTable),
    KES_LINK(kXbase, doc.m_reportDialogs.indexTag),
    KES_LINK(kBoth, doc.m_reportDialogs.resolveTablePath),
    KES_LINK(kBoth, doc.m_reportDialogs.locateMissingFile),
    KES_LINK(kBoth, doc.m_reportDialogs.locateMissingXbaseFile),
    KES_LINK(kBoth, doc.m_reportDialogs.locateMissingPicture),
    KES_LINK(kBoth, doc.m_reportDialogs.offerOtherDataSource),
    KES_LINK(kBoth, doc.m_reportDialogs.statusDialog),
    KES_LINK(kBoth, doc.m_reportDialogs.progressDialog),
    KES_LINK(kXbase, doc.m_reportDialogs.indexBuildWindow),
    KES_LINK(kBoth, doc.m_reportDialogs.expressionEditor),
    KES_LINK(kBoth, doc.m_reportDialogs.totalFieldSheet),
    KES_LINK(kBoth, doc.m_reportDialogs.parameterSheet),
    KES_LINK(kBoth, doc.m_reportDialogs.dependentsDialog),
    KES_LINK(kBoth, doc.m_reportDialogs.purgeCalculations),
    KES_LINK(kBoth, doc.m_reportDialogs.recordSelection),
    KES_LINK(kBoth, doc.m_reportDialogs.sortOrder),
    KES_LINK(kBoth, doc.m_reportDialogs.groupOrder),
    KES_LINK(kBoth, doc.m_reportDialogs.recordLayout),
    KES_LINK(kBoth, doc.m_reportDialogs.pageSetup),
    KES_LINK(kBoth, doc.m_reportDialogs.calculationList),
    // The SQL edition's data layer installs these; the Xbase edition's
    // Database dialogs (Master Table, Relations, the relation count).
    KES_LINK(kBoth, doc.m_reportDialogs.masterTable),
    KES_LINK(kBoth, doc.m_reportDialogs.joins),
    KES_LINK(kBoth, doc.m_reportDialogs.joinCount),
};
static_assert(sizeof(ReportDialogLinks) == std::size(kDialogLinks) * sizeof(std::function<void()>));

// The other links and hooks start-up installs, and the data layers.
const Link kOtherLinks[] = {
    KES_LINK(kBoth, doc.m_setStatusPrompt),
    KES_LINK(kBoth, doc.m_parameterEntryScreen),
    KES_LINK(kBoth, doc.m_runPrintDialog),
    KES_LINK(kBoth, doc.m_bandLineDialogs.chooseBand),
    KES_LINK(kBoth, doc.m_bandLineDialogs.bandLineSheet),
    KES_LINK(kBoth, doc.m_lineBoxDialog),
    KES_LINK(kBoth, doc.m_fontDialog),
    KES_LINK(kBoth, doc.libraryLinks().clipImage),
    KES_LINK(kBoth, doc.libraryLinks().readEntry),
    KES_LINK(kBoth, doc.libraryLinks().saveEntry),
    KES_LINK(kBoth, doc.m_chartEditor),
    KES_LINK(kBoth, doc.exportSettings()->m_exportCommand),
    KES_LINK(kBoth, doc.exportSettings()->m_runExport),
    KES_LINK(kBoth, doc.exportSettings()->m_showSheet),
    KES_LINK(kBoth, doc.exportSettings()->m_loadDriver),
    KES_LINK(kBoth, doc.exportSettings()->m_dbfNamesDialog),
    KES_LINK(kBoth, doc.exportSettings()->m_prepareExportFile),
    KES_LINK(kBoth, doc.m_layoutViewLinks.restoreResize),
    KES_LINK(kBoth, doc.m_layoutViewLinks.hitTestItem),
    KES_LINK(kBoth, doc.m_layoutViewLinks.writeReportSpecification),
    KES_LINK(kBoth, doc.m_layoutViewLinks.clientPointOf),
    KES_LINK(kBoth, doc.m_layoutViewLinks.followFieldDrag),
    KES_LINK(kBoth, doc.m_layoutViewLinks.showRulers),
    KES_LINK(kBoth, doc.composite()->m_pfnConditionText),
    KES_LINK(kBoth, doc.newReportLinks().newReport),
    KES_LINK(kBoth, doc.newReportLinks().chooseData),
    KES_LINK(kBoth, doc.newReportLinks().setupData),
    KES_LINK(kBoth, doc.newReportLinks().runScript),
    KES_LINK(kBoth, doc.newReportLinks().startWizard),
    KES_LINK(kBoth, doc.dialogs().UiLinks().showLibraryPrompt),
    KES_LINK(kBoth, doc.dialogs().UiLinks().showItemPrompt),
    KES_LINK(kBoth, doc.dialogs().UiLinks().syncCursor),
    KES_LINK(kBoth, doc.dialogs().UiLinks().closeTitleScreen),
    KES_LINK(kBoth, doc.dialogs().UiLinks().rebuildActionBar),
    KES_LINK(kBoth, doc.dialogs().UiLinks().closeLayoutCaret),
    KES_LINK(kBoth, doc.dialogs().UiLinks().fillTypefaceList),
    KES_LINK(kBoth, doc.dialogs().UiLinks().updateFrameTitle),
    // The Options dialogs and the recent-file list.
    KES_LINK(kBoth, doc.m_runPreferences),
    KES_LINK(kBoth, doc.m_runFileSettings),
    KES_LINK(kBoth, doc.m_runDefaultSettings),
    KES_LINK(kBoth, doc.m_runStartDialog),
    KES_LINK(kBoth, doc.m_addToRecentFileList),
    // The run's status lines and the engine's refreshes.
    KES_LINK(kBoth, doc.composite()->m_pfnPassStatus),
    KES_LINK(kBoth, doc.composite()->m_pfnRunStatusLine),
    KES_LINK(kBoth, doc.composite()->m_pfnRunStatusText),
    KES_LINK(kBoth, doc.composite()->expr().m_pfnRefreshRunState),
    KES_LINK(kBoth, doc.composite()->expr().m_pfnResetMemoValues),
    KES_LINK(kXbase, doc.composite()->expr().m_pfnAnalyzeDependencies),
    KES_LINK(kBoth, doc.composite()->m_pfnFormatInsertValue),
    // The charts' answers to the run and the definition checks.
    KES_LINK(kBoth, doc.composite()->m_pfnChartAccumulate),
    KES_LINK(kBoth, doc.composite()->m_pfnChartUsesField),
    KES_LINK(kBoth, doc.composite()->m_pfnChartTitle),
    KES_LINK(kBoth, doc.composite()->m_pfnChartFieldRoles),
    KES_LINK(kBoth, doc.composite()->m_pfnChartReset),
    KES_LINK(kSql, doc.m_stopQueryLibrary),
    // The SQL edition's data layer answers the report's reader, writer and
    // new-report flow.
    KES_LINK(kSql, dynamic_cast<KesCompositeSql*>(&doc.composite()->dataAccess())),
    KES_LINK(kSql, doc.composite()->dataAccess().reportReadSources()),
    KES_LINK(kSql, doc.composite()->dataAccess().reportDataSources()),
    KES_LINK(kSql, doc.composite()->dataAccess().newReportSources()),
};

// The names of the rows the program left unset.
std::vector<std::string> unsetLinks(CKesDoc& doc, Programs program) {
  std::vector<std::string> unset;
  for (std::span<const Link> table : {std::span<const Link>(kPathLinks), std::span<const Link>(kFileLinks),
                                       std::span<const Link>(kDialogLinks), std::span<const Link>(kOtherLinks)})
    for (const Link& l : table)
      if ((l.programs & program) && !l.isSet(doc)) unset.push_back(l.name);
  return unset;
}

std::string workingFolder() {
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" : std::string();
}

}  // namespace

// Both programs, as started, leave no link of the tables unset.
TEST(ProgramWiring, EveryLinkTheRoutinesCallIsInstalled) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(e == Edition::Sql ? "ksq" : "kxb");
    ProgramStart p(e);
    ASSERT_TRUE(p.started);
    EXPECT_EQ(unsetLinks(p.doc(), e == Edition::Sql ? kSql : kXbase), std::vector<std::string>{});
  }
}

// [Defaults] DataDir places a bare table name (path mode 2) and is the
// report folder while no report is open; without it the working folder
// stands in. ImgDir and ImgExt start the dialog that locates a picture.
TEST(ProgramWiring, TheDefaultFoldersOfTheSettingsAreUsed) {
  const std::string data = test::scratchDir("wiredata"), pictures = test::scratchDir("wirepics");
  struct Case {
    std::vector<IniKey> keys;
    std::string table, reportFolder, pictureDir, pictureExt;
  } cases[] = {
      {{{"Defaults", "DataDir", data}, {"Defaults", "ImgDir", pictures}, {"Defaults", "ImgExt", "GIF"}},
       data + "/ORDERS.DBF", data + "/", pictures, "GIF"},
      // ImgDir defaults to DataDir; without ImgExt pictures are BMP files.
      {{{"Defaults", "DataDir", data + "/"}}, data + "/ORDERS.DBF", data + "/", data, "BMP"},
      {{}, workingFolder() + "ORDERS.DBF", workingFolder(), "", "BMP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    ProgramStart p(Edition::Sql, k.keys);
    ASSERT_TRUE(p.started);
    TablePaths& rules = p.io().tablePaths();
    ASSERT_EQ(rules.BuildTablePathByKind(2, nullptr, "C:\\OLD\\ORDERS.DBF", 0, nullptr), 0);
    EXPECT_EQ(rules.m_szPathBuffer, k.table);
    std::string folder;
    p.doc().fileDialogs().GetReportFolder(folder);
    EXPECT_EQ(folder, k.reportFolder);

    p.host.answer(kIdOk);
    p.host.cancelFile();
    std::string picture = "C:\\PICS\\LOGO.BMP";
    EXPECT_EQ(p.io().LocateMissingPicture(picture), 0);
    ASSERT_EQ(p.host.fileRequests().size(), 1u);
    EXPECT_EQ(p.host.fileRequests()[0].initialDir, k.pictureDir);
    EXPECT_EQ(p.host.fileRequests()[0].defaultExt, k.pictureExt);
    // The picture's name was the status bar's prompt meanwhile.
    EXPECT_EQ(p.prompt(), "LOGO.BMP");
  }
}

// A table to locate on a source that is no file source: the table list
// of the current source, for the master table (mode 2) and for a related
// one (the re-selection of a related table the reader cannot find); the
// table's name is the status bar's prompt meanwhile. Cancel leaves the
// path as it was.
TEST(ProgramWiring, LocatingATableOffersTheTableList) {
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  p.use("KesTest");
  p.run("drop table if exists wired");
  p.run("create table wired (id integer)");
  const int kIdList = 200, kIdNoMaster = 210;
  std::vector<std::string> prompts;
  bool noMasterOffered = true;
  std::string pick = "wired";
  p.host.onDialog("ListTables", [&](Dialog& d) {
    prompts.push_back(p.prompt());
    noMasterOffered = d.isVisible(kIdNoMaster);
    if (pick.empty()) {
      d.userClick(kIdCancel);
      return;
    }
    d.userSelect(kIdList, d.findStringExact(kIdList, -1, pick));
    d.userClick(kIdOk);
  });
  int own = -1;
  p.sql().FindDataSourceIndex("KesTest", &own);
  ASSERT_GE(own, 0);

  std::string path = "C:\\OLD\\WIRED.DBF";
  int32_t source = -1;
  TablePathTarget master{&path, &source, true};
  EXPECT_EQ(p.io().ResolveTablePath(master, 0, nullptr), 0);
  EXPECT_EQ(path, "wired");
  EXPECT_EQ(source, own);
  EXPECT_FALSE(noMasterOffered);
  EXPECT_TRUE(p.doc().IsModified());

  path = "C:\\OLD\\LINES.DBF";
  source = -1;
  EXPECT_EQ(p.io().ReselectTable(path, &source), 0);
  EXPECT_EQ(path, "wired");
  EXPECT_EQ(source, own);

  pick.clear();
  path = "C:\\OLD\\GONE.DBF";
  EXPECT_EQ(p.io().ReselectTable(path, &source), 1);
  EXPECT_EQ(path, "C:\\OLD\\GONE.DBF");
  EXPECT_EQ(prompts, (std::vector<std::string>{"WIRED.DBF", "LINES.DBF", "GONE.DBF"}));
  EXPECT_EQ(p.dialogsShown(), (std::vector<std::string>{"ListTables", "ListTables", "ListTables"}));
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
}

// A file source whose report keeps its tables relative to the master
// table's: the file dialog, in the source's database folder, with the
// source's filter and extension and the title of the table's role; the
// file chosen becomes the path and the source's index the slot's. A
// user-SQL report gets the table list instead.
TEST(ProgramWiring, LocatingATableOfAFileSourceOffersTheFileDialog) {
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  p.use("KesTest");
  p.run("create table if not exists wired (id integer)");
  // No dBASE driver on this platform: the SQLite connection stands for one.
  p.sql().CurrentConnection()->kind = DbmsKind::DBase;
  p.doc().m_bRelativeTablePaths = true;
  int own = -1;
  p.sql().FindDataSourceIndex("KesTest", &own);
  char database[300] = {0};
  ASSERT_TRUE(p.sql().GetDatabaseName(database, sizeof database));

  const std::string chosen = test::scratchDir("wirefile") + "/CUSTOMER.DBF";
  p.host.answerFile(chosen);
  std::string path = "C:\\OLD\\CUST.DBF";
  int32_t source = -1;
  TablePathTarget related{&path, &source, false};
  EXPECT_EQ(p.io().ResolveTablePath(related, 0, nullptr), 0);
  EXPECT_EQ(path, chosen);
  EXPECT_EQ(source, own);
  ASSERT_EQ(p.host.fileRequests().size(), 1u);
  const FileDialogRequest& r = p.host.fileRequests()[0];
  EXPECT_EQ(r.initialDir, database);
  EXPECT_EQ(r.defaultExt, "DBF");
  EXPECT_EQ(r.title, "Related Table");
  ASSERT_FALSE(r.filters.empty());
  EXPECT_NE(r.filters[0].second.find("*.DBF"), std::string::npos);

  p.host.cancelFile();
  TablePathTarget master{&path, &source, true};
  EXPECT_EQ(p.io().ResolveTablePath(master, 0, nullptr), 1);
  EXPECT_EQ(p.host.fileRequests().back().title, "Master Table");
  EXPECT_EQ(path, chosen);

  p.doc().m_bUserSqlReport = true;
  p.host.onDialog("ListTables", [](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(p.io().ResolveTablePath(master, 0, nullptr), 1);
  EXPECT_EQ(p.host.fileRequests().size(), 2u);
  EXPECT_EQ(p.dialogsShown(), std::vector<std::string>{"ListTables"});
}

// A master table that cannot be reached: Yes to "Try another Data
// Source?" reaches the data-source chooser of the Database menu; a source
// added there and selected is the one the read tries next. Cancel in the
// chooser makes the source of before current again.
TEST(ProgramWiring, AnotherDataSourceIsChosenInTheDataSourceDialogs) {
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  p.use("KesTest");
  p.doc().m_masterTablePath = "orders";
  const int kIdList = 200, kIdAdd = 201;
  bool add = true;
  p.host.onDialog("CurConnect", [&](Dialog& d) {
    if (!add) {
      d.userClick(kIdCancel);
      return;
    }
    d.userClick(kIdAdd);
    d.userSelect(kIdList, d.findStringExact(kIdList, -1, "KesOther"));
    d.userClick(kIdOk);
  });
  p.host.onDialog("DSlist", [&](Dialog& d) {
    d.userSelect(kIdList, d.findStringExact(kIdList, -1, "KesOther"));
    d.userClick(kIdOk);
  });
  p.host.answer(kIdYes);
  EXPECT_EQ(p.io().OfferOtherDataSource(), 0);
  EXPECT_STREQ(p.sql().GetCurrentDataSourceName(), "KesOther");
  ASSERT_EQ(p.host.messages().size(), 1u);
  EXPECT_EQ(p.host.messages()[0].text, "Cannot access master table 'orders'. Try another Data Source?");
  EXPECT_EQ(p.dialogsShown(), (std::vector<std::string>{"DYNY_Mess", "DSlist", "CurConnect"}));

  add = false;
  p.host.answer(kIdYes);
  EXPECT_EQ(p.io().OfferOtherDataSource(), 1);
  EXPECT_STREQ(p.sql().GetCurrentDataSourceName(), "KesOther");
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
}

// A source that names its tables with a directory in front: the path
// modes take the database folder the report stored (modes 4 and 12), the
// stored source's own folder against the current one's (modes 11 and 13),
// and a bare stored name is completed with the current database.
TEST(ProgramWiring, DirectoryPrefixModesAskTheCurrentSource) {
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  p.use("KesTest");
  TablePaths& rules = p.io().tablePaths();
  CKesRepIO::TableReadState& stored = p.io().m_tableRead;
  stored.databaseName = "/srv/stored";
  stored.storedMasterSource = "KesOther";
  auto build = [&](int mode, const char* name) {
    EXPECT_EQ(rules.BuildTablePathByKind(mode, nullptr, name, 0, nullptr), 0);
    return rules.m_szPathBuffer;
  };
  // Without the prefix every one of these modes takes the name alone.
  for (int mode : {4, 11, 12, 13}) EXPECT_EQ(build(mode, "C:\\OLD\\ORDERS"), "ORDERS") << mode;
  p.sql().CurrentConnection()->profileFlags |= kProfileUsesDirPrefix;
  EXPECT_EQ(build(4, "ORDERS"), "/srv/stored/ORDERS");
  EXPECT_EQ(build(12, "C:\\OLD\\ORDERS"), "C:\\OLD\\ORDERS");
  char current[300] = {0};
  ASSERT_TRUE(p.sql().GetDatabaseName(current, sizeof current));
  char other[300] = {0};
  ASSERT_EQ(p.sql().DataSourceDescription("KesOther", other, sizeof other, 1), 1);
  ASSERT_STRNE(current, other);
  EXPECT_EQ(build(11, "C:\\OLD\\ORDERS"), std::string(other) + "/ORDERS");
  stored.storedMasterSource = "KesTest";
  EXPECT_EQ(build(13, "C:\\OLD\\ORDERS"), "ORDERS");

  // A bare name without a master table's folder: the current database.
  p.doc().m_masterTablePath.clear();
  std::string bare = "ORDERS";
  rules.ResolveStoredPath(bare);
  EXPECT_EQ(bare, std::string(current) + "/ORDERS");
}

// The SQL edition's answers to the data model through its data layer: the
// data source written into the dictionary hand-over and shown in the
// window title after a run, the connection's current database, the
// catalog form of a path where the connection separates catalog and table
// with a backslash, the pre-fetch switch that keeps the run's components
// file, and the drives of the data (none on this system's paths).
TEST(ProgramWiring, TheSqlLayerAnswersTheDataModel) {
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  CKesComposite& c = *p.doc().composite();
  DataAccess& data = c.dataAccess();
  EXPECT_EQ(data.DataSourceName(-1), "");
  p.use("KesTest");
  p.run("drop table if exists wired");
  p.run("create table wired (id integer)");
  int slot = 0;
  ASSERT_EQ(c.AttachTable("wired", &slot, true, nullptr, 0, false, 0, nullptr), 0);
  int own = -1;
  p.sql().FindDataSourceIndex("KesTest", &own);
  c.m_slots[0]->dataSource = own;
  EXPECT_EQ(data.DataSourceName(own), "KesTest");
  EXPECT_EQ(data.DataSourceName(-1), "KesTest");
  EXPECT_EQ(data.DataSourceName(own + 1), "");

  p.doc().m_szCatalogueText = "Wired";
  {
    // A dictionary program that reads the file (one that is not there
    // leaves no file).
    test::ProgramRecorder programs;
    programs.add("hollisk");
    ASSERT_EQ(c.DumpTableFields(0, ""), 1);
    EXPECT_EQ(test::readFile(c.dictFile()).substr(0, 24), "Wired\r\nWIRED\r\nS\r\nKesTest");
    c.m_slots[0]->dataSource = -1;  // the slot's source unknown: the current one
    ASSERT_EQ(c.DumpTableFields(0, ""), 1);
    EXPECT_EQ(test::readFile(c.dictFile()).substr(0, 24), "Wired\r\nWIRED\r\nS\r\nKesTest");
  }
  EXPECT_EQ(c.DataDriveMask(), 0u);

  ConnectionRecord& connection = *p.sql().CurrentConnection();
  EXPECT_EQ(data.CurrentDatabaseName(), "");
  connection.currentDatabase = "archive";
  EXPECT_EQ(data.CurrentDatabaseName(), "archive");

  std::string path = "C:\\DATA\\ORDERS";
  data.QualifyDirPrefixPath(path);
  EXPECT_EQ(path, "C:\\DATA\\ORDERS");  // SQLite separates catalogs with a point
  connection.qualifierSeparator = "\\";
  connection.identifierQuote = "\"";
  data.QualifyDirPrefixPath(path);
  EXPECT_EQ(path, "\"C:\\DATA\"\\\"ORDERS\"");

  // Without sort fields or pre-processed totals the components file goes,
  // unless the source pre-fetches its rows.
  bool followUp = false;
  for (bool preFetch : {false, true}) {
    SCOPED_TRACE(preFetch);
    if (preFetch) connection.profileOptions |= kOptionAlwaysPreFetch;
    EXPECT_EQ(data.CanPreFetch(), preFetch);
    p.doc().m_componentsFile = "/tmp/components";
    EXPECT_EQ(c.RunDataPass(nullptr, &followUp), 0);
    EXPECT_EQ(p.doc().m_componentsFile, preFetch ? "/tmp/components" : "");
  }
}

namespace {

// The layout view's state of a command: enabled, checked, its text.
struct ViewCommandState {
  bool enabled = false;
  int checked = 0;
  std::string text;
};
ViewCommandState viewCommandState(CKesView& view, uint32_t id) {
  CommandUpdate u(id);
  view.GetMessageMap().runUpdate(u);
  return {u.enabled(), u.checked(), u.text().value_or("")};
}

}  // namespace

// The Xbase edition's Database > Relations... reads so and is enabled
// while the report has its master table, so that the first relation can be
// made (never checked); it and Master Table open the Xbase dialogs.
TEST(ProgramWiring, XbaseDatabaseMenuRelations) {
  ProgramStart p(Edition::Xbase);
  ASSERT_TRUE(p.started);
  CKesView& view = *p.app.mainFrame()->layoutView();
  CKesComposite& c = *p.doc().composite();
  p.doc().m_bReportLoaded = true;
  ASSERT_NE(findCommand(30610), nullptr);
  EXPECT_EQ(findCommand(30610)->menuText, "&Relations...");
  EXPECT_FALSE(viewCommandState(view, 30610).enabled);

  const std::string dir = test::scratchDir("xbasemenu");
  ixw::DbfLayout ordLayout{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
  test::writeFile(dir + "/ord.dbf", ixw::dbfFile(ordLayout, {ixw::recordBytes(false, {ixw::charValue("A1", 5), ixw::numberValue(1, 6, 0)})}));
  ixw::DbfLayout custLayout{0x03, {{"CUSTNO", 'N', 6}, {"NAME", 'C', 10}}};
  test::writeFile(dir + "/cust.dbf", ixw::dbfFile(custLayout, {ixw::recordBytes(false, {ixw::numberValue(1, 6, 0), ixw::charValue("ANN", 10)})}));
  test::writeFile(dir + "/cust.ntx", ixw::ntxFile({{ixw::ntxNumberKey(1, 6, 0), 1}}, {6, 0, false, "CUSTNO", {}}));
  int ord = -1, cust = -1;
  ASSERT_EQ(c.xbase().mfopen(dir + "/ord.dbf", &ord, true, "ORD"), 0);
  EXPECT_TRUE(viewCommandState(view, 30610).enabled);
  EXPECT_EQ(viewCommandState(view, 30610).checked, 0);
  ASSERT_EQ(c.xbase().mfopen(dir + "/cust.dbf", &cust, true, "CUST"), 0);
  int link = 0;
  for (FieldRecord* f = c.firstField(); f && !(f->fileSlot == ord && f->name == "CUSTNO"); f = f->nextInList) ++link;
  ASSERT_EQ(c.xbase().DefineRelation(cust, link, dir + "/cust.ntx", 0, kRelNoMatchBlank, 0, ""), 0);
  EXPECT_TRUE(viewCommandState(view, 30610).enabled);
  EXPECT_EQ(viewCommandState(view, 30610).checked, 0);
  int listed = 0;
  p.host.onDialog("DRel", [&](Dialog& d) {
    listed = d.count(200);
    d.userClick(kIdCancel);
  });
  p.host.onDialog("Database", [](Dialog& d) { d.userClick(kIdCancel); });
  ASSERT_TRUE(view.SendCommand(30610));
  ASSERT_TRUE(view.SendCommand(30600));
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(p.host.problems().empty()) << p.host.problems()[0];
  ASSERT_EQ(p.host.dialogs().size(), 2u);
  EXPECT_EQ(p.host.dialogs()[1].caption, "Master Table");
  c.ClearDataModel();
}

// Database > Joins and Master Table reach their dialogs from the layout
// view: enabled with a report open, Joins checked once the report has a
// join; Joins and Sort Order greyed for a user-SQL report, whose Master
// Table item reads "S&QL select...".
TEST(ProgramWiring, DatabaseMenuJoinsAndMasterTable) {
  ASSERT_TRUE(test::sampleDatabase());
  ProgramStart p(Edition::Sql);
  ASSERT_TRUE(p.started);
  CKesView& view = *p.app.mainFrame()->layoutView();
  CKesComposite& c = *p.doc().composite();
  EXPECT_FALSE(viewCommandState(view, 30610).enabled);  // no report
  EXPECT_FALSE(viewCommandState(view, 30620).enabled);
  p.use("KesSamples");
  int slot = 0;
  ASSERT_EQ(c.AttachTable("orders", &slot, true, nullptr, 0, false, 0, nullptr), 0);
  p.doc().m_bReportLoaded = true;
  EXPECT_TRUE(viewCommandState(view, 30600).enabled);
  EXPECT_EQ(viewCommandState(view, 30600).text, "&Master Table...");
  EXPECT_EQ(viewCommandState(view, 30610).checked, 0);
  EXPECT_TRUE(viewCommandState(view, 30620).enabled);

  p.answerNewJoin("customer", "custno");
  ASSERT_TRUE(view.SendCommand(30610));
  EXPECT_TRUE(p.host.problems().empty()) << p.host.problems()[0];
  EXPECT_EQ(viewCommandState(view, 30610).checked, 1);
  ASSERT_NE(c.GetRelation(1), nullptr);

  p.doc().m_bUserSqlReport = true;
  EXPECT_FALSE(viewCommandState(view, 30610).enabled);
  EXPECT_FALSE(viewCommandState(view, 30620).enabled);  // the statement sorts
  EXPECT_TRUE(viewCommandState(view, 30601).enabled);
  EXPECT_EQ(viewCommandState(view, 30601).text, "S&QL select...");
  p.doc().m_bUserSqlReport = false;
  c.ClearDataModel();
}
