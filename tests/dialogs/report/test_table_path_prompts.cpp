// The document asking the user for the tables, text files, pictures and
// data sources a stored report names but that cannot be found.
#include <gtest/gtest.h>

#include <QWidget>

#include "dialogs/report/install_report_dialogs.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {
// A document whose boxes and file dialogs the test answers.
struct AskingDoc {
  // Members are destroyed in reverse order, so io goes before the document it points to, and the
  // frame and the host outlive both.
  ScriptedDialogHost host;
  // Held by pointer because a QWidget may be made only once the application exists, which
  // ensureApp() sees to in the constructor body.
  std::unique_ptr<QWidget> frame;
  CKesDoc doc;
  CKesRepIO io{&doc};
  std::vector<std::string> prompts;
  AskingDoc() {
    kes::test::ensureApp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.CreateReportObjects();
    InstallReportDialogs(doc);
    // Records the names the user is asked for. The lambda holds this, so the object must stay
    // where it was built.
    io.tablePaths().m_pathLinks.SetPrompt = [this](const std::string& t) { prompts.push_back(t); };
  }
};
}  // namespace

TEST(TablePaths, LocatingATable) {
  AskingDoc a;
  TablePathLinks& L = a.io.tablePaths().m_pathLinks;
  bool fileSource = true, answer = true;
  std::vector<int> listModes;
  // Read through a reference, so the test can switch between the file dialog and the table list by
  // changing fileSource.
  L.IsFileDataSource = [&] { return fileSource; };
  L.relativeTablePaths = [] { return true; };
  L.GetDatabaseName = [] { return std::string("/srv/db"); };
  L.DataSourceFileFilterId = [] { return 208u; };
  L.DataSourceFileExtension = [] { return std::string("TXT"); };
  L.GetCurrentDataSourceName = [] { return std::string("Files"); };
  // Only "Files" is known, as index 3; a located file must end up with the index of the current
  // source.
  L.FindDataSourceIndex = [](const std::string& s) { return s == "Files" ? 3 : -1; };
  L.RunTableListDialog = [&](int mode, std::string& table, int32_t& source) {
    listModes.push_back(mode);
    table = "dbo.ORDERS";
    source = 5;
    return answer;
  };

  std::string path = "C:\\OLD\\CUST.DBF";
  int32_t source = -1;
  // The last value marks the master table and selects the dialog title, "Master Table" or "Related
  // Table".
  TablePathTarget master{&path, &source, true};
  // Queued before the call, because the file dialog opens and is answered inside it.
  a.host.answerFile("/srv/db/new.txt");
  // 0 means the path was replaced; 1 means the user gave up.
  EXPECT_EQ(a.io.ResolveTablePath(master, 0, "Cannot find it"), 0);
  EXPECT_EQ(path, "/srv/db/new.txt");
  EXPECT_EQ(source, 3);
  EXPECT_TRUE(a.doc.IsModified());
  // The prompt names the file without its folder, so C:\\OLD\\CUST.DBF is asked for as CUST.DBF.
  EXPECT_EQ(a.prompts, (std::vector<std::string>{"CUST.DBF"}));
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot find it");
  ASSERT_EQ(a.host.fileRequests().size(), 1u);
  const FileDialogRequest& r = a.host.fileRequests()[0];
  EXPECT_EQ(r.title, "Master Table");
  EXPECT_EQ(r.initialDir, "/srv/db");
  EXPECT_EQ(r.defaultExt, "TXT");

  // Otherwise the table list of the current source chooses.
  fileSource = false;
  TablePathTarget related{&path, &source, false};
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 0);
  EXPECT_EQ(path, "dbo.ORDERS");
  EXPECT_EQ(source, 5);
  // The single entry also shows that the file source above never opened the table list.
  EXPECT_EQ(listModes, (std::vector<int>{4}));

  answer = false;
  a.doc.SetModifiedFlag(false);
  // Giving up must leave the path and the modified flag as they were.
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 1);
  EXPECT_EQ(path, "dbo.ORDERS");
  EXPECT_FALSE(a.doc.IsModified());
  fileSource = true;
  // No file answer is queued any more, which the host treats as Cancel.
  EXPECT_EQ(a.io.ResolveTablePath(related, 0, nullptr), 1);  // the file dialog cancelled
  EXPECT_EQ(a.host.fileRequests().back().title, "Related Table");
}

TEST(TablePaths, MissingTextFilesAndPictures) {
  AskingDoc a;
  // The slash at the end is dropped before the folder goes to the dialog: "/data/" arrives as
  // "/data".
  a.doc.fileDialogs().FileLinks().defaultDataDirPath = [] { return std::string("/data/"); };
  a.io.tablePaths().m_pathLinks.defaultPictureDir = [] { return std::string("/pics"); };

  std::string path = "C:\\IN\\ORDERS.TXT";
  a.host.answerFile("/new/orders.txt");
  // 0 means found here, the opposite of LocateMissingPicture below, which returns nonzero when a
  // file was chosen.
  EXPECT_EQ(a.io.LocateMissingFile(path, 3170), 0);
  EXPECT_EQ(path, "/new/orders.txt");
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot open text file (file may be in use): ORDERS.TXT");
  const FileDialogRequest& r = a.host.fileRequests().back();
  // The dialog is offered the full stored path, while the message shows just the file name.
  EXPECT_EQ(r.fileName, "C:\\IN\\ORDERS.TXT");
  EXPECT_EQ(r.initialDir, "/data");
  EXPECT_EQ(r.title, "Text File");
  ASSERT_FALSE(r.filters.empty());
  EXPECT_EQ(r.filters[0].second, "*.TXT");
  EXPECT_TRUE(a.doc.IsModified());

  // In this edition the dialog starts in the folder of the path itself, /srv/in, and not in the
  // default data folder.
  setEdition(Edition::Xbase);
  path = "/srv/in/orders.txt";
  a.io.LocateMissingFile(path, 3170);  // cancelled: no answer queued
  // The edition is shared by the whole program, so it is set back for the tests that follow.
  setEdition(Edition::Sql);
  EXPECT_EQ(a.host.fileRequests().back().initialDir, "/srv/in");
  EXPECT_EQ(path, "/srv/in/orders.txt");

  // A picture: OK opens the file dialog, Cancel gives up.
  path = "C:\\PICS\\LOGO.BMP";
  a.host.clearMessages();
  // Two answers are needed: OK for the message box, then a file for the dialog it leads to.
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
  // After Cancel the result is 0 and the stored path is kept.
  EXPECT_EQ(a.io.LocateMissingPicture(path), 0);
  EXPECT_EQ(path, "C:\\PICS\\LOGO.BMP");
}

TEST(TablePaths, OfferingAnotherDataSource) {
  AskingDoc a;
  TablePathLinks& L = a.io.tablePaths().m_pathLinks;
  std::vector<int> choices;
  std::vector<std::string> selected;
  L.masterTablePath = [] { return std::string("C:\\DATA\\CUST.DBF"); };
  L.GetCurrentDataSourceName = [] { return std::string("Before"); };
  L.SelectDataSource = [&](const std::string& s) { selected.push_back(s); return true; };
  // Hands out the queued results in turn: 0 for chosen, 1 for failed, 2 for cancelled. front()
  // needs an entry, so choices must hold one for each time the dialog is reached.
  L.ChooseDataSource = [&] {
    int c = choices.front();
    choices.erase(choices.begin());
    return c;
  };

  // Two answers, because the failed first choice brings the question up again.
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
  // The one entry comes from the cancelled call; the successful one before it did not go back to
  // "Before".
  EXPECT_EQ(selected, (std::vector<std::string>{"Before"}));

  a.host.answer(kIdNo);
  // When the report has its own SELECT statement, the question speaks of that instead of naming
  // the master table.
  L.readerHasUserSql = [] { return true; };
  EXPECT_EQ(a.io.OfferOtherDataSource(), 1);
  EXPECT_EQ(a.host.messages().back().text, "Error executing SELECT statement for report. Try another Data Source?");

  // With the source fixed there is nothing to offer: the result is 1 and no box is shown, so no
  // answer is queued.
  L.alwaysSameDataSource = [] { return true; };
  size_t asked = a.host.messages().size();
  EXPECT_EQ(a.io.OfferOtherDataSource(), 1);
  EXPECT_EQ(a.host.messages().size(), asked);
}

TEST(TablePaths, PathModesAskThroughTheDocument) {
  AskingDoc a;
  TablePaths& paths = a.io.tablePaths();
  a.doc.fileDialogs().FileLinks().defaultDataDirPath = [] { return std::string("/home/u/data/"); };
  std::string path = "unchanged";
  // The source pointer may be null when the caller wants only the path.
  TablePathTarget target{&path, nullptr, false};
  // Kind 2 keeps the file name and replaces its folder with the default data folder:
  // X:\\OLD\\ORDERS.DBF becomes /home/u/data/ORDERS.DBF.
  EXPECT_EQ(paths.BuildTablePathByKind(2, &target, "X:\\OLD\\ORDERS.DBF", 0, nullptr), 0);
  EXPECT_EQ(path, "/home/u/data/ORDERS.DBF");

  // Mode 5: the user locates the table, here from the table list.
  bool answer = true;
  paths.m_pathLinks.RunTableListDialog = [&](int, std::string& table, int32_t&) {
    table = "dbo.ORDERS";
    return answer;
  };
  EXPECT_EQ(paths.BuildTablePathByKind(5, &target, "ORDERS.DBF", 0, "Cannot find it"), 0);
  EXPECT_EQ(path, "dbo.ORDERS");
  ASSERT_EQ(a.host.messages().size(), 1u);
  EXPECT_EQ(a.host.messages()[0].text, "Cannot find it");
  EXPECT_TRUE(a.doc.IsModified());
  answer = false;
  // Without a target there is nowhere to write a path. The name asked for is then found in
  // m_szPathBuffer, even though the user gave up.
  EXPECT_EQ(paths.BuildTablePathByKind(5, nullptr, "ORDERS.DBF", 0, nullptr), 1);
  EXPECT_EQ(paths.m_szPathBuffer, "ORDERS.DBF");
}
