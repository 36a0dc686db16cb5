// Sessions in the program's main frame across reports: a report closed and
// opened again from the File menu's recent list runs as a fresh one does;
// the report library's Open dialog asks before the open report is given
// up; the recovery file of a report left unsaved is offered until it is
// recovered (also to a start naming that report), and written at the
// interval the settings give; a report another program holds is opened,
// or saved over, as a copy or not at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_main.h"
#include "app/recent_file_list.h"
#include "platform/paths.h"
#include "reportfile/library_file.h"
#include "samples/sample_data.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/program_start.h"
#include "tests/support/program_run.h"

using namespace kes;
using test::ProgramStart;

namespace {

// ORDERS.DBF: sixty orders, shipped ("yes") and not ("no") in turn,
// order i for i dollars.
void writeShippedOrders(const std::string& path) {
  ixw::DbfLayout layout;
  layout.fields = {{"ORDNO", 'C', 6, 0}, {"SHIPPED", 'C', 3, 0}, {"TOTAL", 'N', 8, 2}};
  std::vector<std::string> records;
  for (int i = 1; i <= 60; ++i)
    records.push_back(ixw::recordBytes(false, {ixw::charValue("A" + std::to_string(100 + i), 6),
                                               ixw::charValue(i % 2 == 0 ? "yes" : "no", 3), ixw::numberValue(i, 8, 2)}));
  test::writeFile(path, ixw::dbfFile(layout, records));
}

// The orders in the folder and a script of a report with their numbers on
// its record line; answers the script's path.
std::string ordersNumbersScript(const std::string& dir) {
  writeShippedOrders(dir + "/ORDERS.DBF");
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0.3\n");
  return dir + "/orders.kss";
}

std::vector<std::string> footerLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : test::wordsByLine(text))
    if (line.rfind("Footer", 0) == 0) out.push_back(line);
  return out;
}

}  // namespace

// A report sorted and grouped on SHIPPED with a sum in its footer: after a
// preview, File > Close and the recent list's entry, it prints its two
// groups in order with their sums, as it did before it was closed, and the
// status line no longer tells the run's counts.
TEST(FrameSessions, AReopenedReportRunsSortedByItsSortFields) {
  const std::string dir = test::scratchDir("reopen_sorted");
  writeShippedOrders(dir + "/ORDERS.DBF");
  test::writeFile(dir + "/orders.kss",
                  "[Report]\nMasterTable=" + dir +
                      "/ORDERS.DBF\n"
                      "[Record]\nCharField=ORDNO,F,0.3\nNumField=TOTAL,F,2,2,,8,2,0\n"
                      "[GroupFooter1]\nTextField=\"Footer\",F,0\nCharField=SHIPPED,F,1\n"
                      "CalcNum=ShipSum,F,2,2,,10,2,0,1,TOTAL,1,E,T\n"
                      "[Sort]\nSortField1=SHIPPED\n");
  ProgramStart p(Edition::Xbase, {}, dir + "/orders.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  const std::string report = dir + "/orders.kxb";
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), report) << p.firstMessage();

  auto reopen = [&] {
    ASSERT_TRUE(p.choose(30000));
    ASSERT_FALSE(p.doc().m_bReportLoaded);
    ASSERT_TRUE(p.choose(kCmdRecentFile1));
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    ASSERT_EQ(p.doc().pathName(), report);
  };
  ASSERT_NO_FATAL_FAILURE(reopen());
  const std::string first = p.printToPdf(dir + "/first.pdf");
  // The status line tells the run's counts, until the report is reopened:
  // then it tells of the report.
  const std::string counts = p.frame().statusBar()->paneText(0);
  EXPECT_NE(counts.find("60"), std::string::npos) << counts;
  const std::vector<std::string> footers = footerLines(first);
  // 30 orders of odd totals not shipped (900.00), 30 shipped (930.00).
  ASSERT_EQ(footers.size(), 2u) << first;
  EXPECT_NE(footers[0].find("900.00"), std::string::npos) << footers[0];
  EXPECT_NE(footers[1].find("930.00"), std::string::npos) << footers[1];

  ASSERT_TRUE(p.preview());
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_NE(p.frame().statusBar()->paneText(0), counts);
  const std::string again = p.printToPdf(dir + "/again.pdf");
  EXPECT_EQ(footerLines(again), footers) << again;
  EXPECT_EQ(again, first);
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
}

// The report Alpha opened from its library; File > Open on the library
// again, Delete Report on Alpha (now stored nowhere), then Open File: the
// dialog asks first. Cancel keeps the dialog and the report; Yes stores
// Alpha in the library again, then opens the file chosen.
TEST(FrameSessions, OpenFileAfterDeletingTheOpenReportAsksToSaveIt) {
  const std::string dir = test::scratchDir("library_delete");
  writeShippedOrders(dir + "/ORDERS.DBF");
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir +
                                           "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0.3\n");
  ProgramStart p(Edition::Xbase, {}, dir + "/orders.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  const std::string library = dir + "/reports.kp5", other = dir + "/other.kxb";
  ReportFiles& rf = p.doc().reportFiles();
  rf.CloseLibrary(rf.CreateLibrary(library, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  ASSERT_EQ(p.doc().repIO()->WriteToLibrary(library, "Alpha"), 1);
  ASSERT_EQ(p.doc().repIO()->WriteToLibrary(library, "Beta"), 1);
  p.host.answerFile(other);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), other);

  // Alpha from the library.
  p.host.onDialog("DREPREAD", [](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "Alpha"));
    d.userClick(kIdOk);
  });
  p.host.answerFile(library);
  ASSERT_TRUE(p.choose(32001));
  ASSERT_TRUE(p.doc().m_bFromLibrary) << p.firstMessage();
  ASSERT_EQ(p.doc().m_szReportPath, "Alpha");
  ASSERT_FALSE(p.doc().IsModified());

  bool keptAfterCancel = false;
  p.host.clearMessages();
  p.host.onDialog("DREPREAD", [&](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "Alpha"));
    p.host.answer(kIdYes);
    d.userClick(203);
    p.host.answerFile(other);
    p.host.answer(kIdCancel);
    d.userClick(202);
    keptAfterCancel = !d.isEnded() && p.doc().m_szReportPath == "Alpha";
    p.host.answerFile(other);
    p.host.answer(kIdYes);
    d.userClick(202);
  });
  p.host.answerFile(library);
  ASSERT_TRUE(p.choose(32001));
  std::vector<std::string> shown;
  for (const auto& m : p.host.messages()) shown.push_back(m.text + " | " + m.caption);
  EXPECT_EQ(shown, (std::vector<std::string>{"Delete report 'Alpha'? | Delete Report",
                                             "Save changes to report 'Alpha'? | Open",
                                             "Save changes to report 'Alpha'? | Open"}));
  EXPECT_TRUE(keptAfterCancel);
  EXPECT_EQ(p.doc().pathName(), other);
  EXPECT_FALSE(p.doc().m_bFromLibrary);
  LibraryHandle* h = rf.OpenLibrary(library, kLibShareDenyWrite, kLibRead, nullptr, 512);
  ASSERT_NE(h, nullptr);
  LibraryDirectoryNode* alpha = rf.FindLibraryEntry(h, "Alpha");
  EXPECT_NE(alpha, nullptr) << "Alpha saved again";
  ReportFiles::FreeLibraryNodes(alpha);
  rf.CloseLibrary(h);
}

// A new report left unsaved when the program is told to end is kept in a
// recovery file, offered at the next start. Recovered and saved, it is
// offered no more and its file is gone; it never stands in File's recent
// list. Refused, it stays as it was and is offered again; a start that
// names another report opens that report and asks nothing.
TEST(FrameSessions, TheRecoveryFileIsOfferedUntilRecoveredAndSaved) {
  const std::string dir = test::scratchDir("recovery_offered");
  writeShippedOrders(dir + "/ORDERS.DBF");
  const std::string script = dir + "/orders.kss";
  test::writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0.3\n");
  const std::string ini = libraryManager().iniPath();
  auto recoveryFile = [&] { return profileString(ini, "Save List", "AutoSavedFile", "", 261); };
  auto listsRecovery = [](CKesApp& app) {
    for (int i = 0; i < app.recentFileList()->size(); ++i)
      if ((*app.recentFileList())[i].find("Autosave-") != std::string::npos) return true;
    return false;
  };
  // Starts with the answer to the recovery question queued; the questions
  // asked as it started.
  auto start = [&](const std::string& line, int answer, bool fresh = false) {
    auto p = std::make_unique<ProgramStart>(Edition::Xbase, std::vector<test::IniKey>{}, line, !fresh,
                                            [answer](ScriptedDialogHost& h) { h.answer(answer); });
    EXPECT_TRUE(p->started) << p->firstMessage();
    return p;
  };
  auto askedRecovery = [](ProgramStart& p) {
    return !p.host.messages().empty() && p.host.messages()[0].caption == "Auto Recovery";
  };
  // A report built and left unsaved; then the request to end.
  auto leaveUnsaved = [&](bool fresh) {
    auto p = start(script, kIdNo, fresh);
    EXPECT_FALSE(askedRecovery(*p));
    ASSERT_TRUE(p->doc().IsModified());
    closeMainWindowOnRequest(p->app);
    p->app.ExitInstance(0);
    ASSERT_FALSE(recoveryFile().empty());
    ASSERT_TRUE(test::fileExists(recoveryFile()));
  };

  // Recovered, then saved.
  ASSERT_NO_FATAL_FAILURE(leaveUnsaved(true));
  const std::string kept = recoveryFile();
  {
    auto p = start("", kIdYes);
    EXPECT_TRUE(askedRecovery(*p));
    ASSERT_TRUE(p->doc().m_bReportLoaded);
    EXPECT_FALSE(listsRecovery(p->app));
    // Untitled still: Save asks for a name, as Save As does.
    EXPECT_EQ(p->doc().title(), "Untitled");
    p->host.answerFile(dir + "/recovered.kxb");
    ASSERT_TRUE(p->choose(30010));
    EXPECT_EQ(p->host.fileRequests().size(), 1u);
    EXPECT_TRUE(test::fileExists(dir + "/recovered.kxb"));
    EXPECT_FALSE(test::fileExists(settingsFolder() + "Untitled.KXB"));
    EXPECT_FALSE(p->doc().IsModified()) << p->firstMessage();
    EXPECT_FALSE(test::fileExists(kept));
    EXPECT_EQ(recoveryFile(), "");
    EXPECT_FALSE(listsRecovery(p->app));
    p->app.ExitInstance(0);
  }
  {
    auto p = start("", kIdYes);
    EXPECT_TRUE(p->host.messages().empty()) << p->firstMessage();
    EXPECT_FALSE(p->doc().m_bReportLoaded);
    EXPECT_FALSE(listsRecovery(p->app));
  }

  // Refused: kept, and offered again.
  ASSERT_NO_FATAL_FAILURE(leaveUnsaved(false));
  const std::string refused = recoveryFile();
  const std::string refusedBytes = test::readFile(refused);
  {
    auto p = start("", kIdNo);
    EXPECT_TRUE(askedRecovery(*p));
    EXPECT_FALSE(p->doc().m_bReportLoaded);
    EXPECT_EQ(test::readFile(refused), refusedBytes);
    EXPECT_EQ(recoveryFile(), refused);
  }
  // Another report named on the command line: that one, no question.
  {
    auto p = start(dir + "/recovered.kxb", kIdYes);
    EXPECT_FALSE(askedRecovery(*p));
    ASSERT_TRUE(p->doc().m_bReportLoaded) << p->firstMessage();
    EXPECT_EQ(p->doc().pathName(), dir + "/recovered.kxb");
    EXPECT_FALSE(p->doc().IsModified());
    EXPECT_EQ(test::readFile(refused), refusedBytes);
  }
  {
    auto p = start("", kIdNo);
    EXPECT_TRUE(askedRecovery(*p));
  }
}

// The related sample (ORDERS, a CUSTOMER lookup, the LINES and LINEB
// scans, a line tied to each scan): CUSTOMER set to Skip in the relation
// editor. The lines tied to the scans keep their ties, also once the
// report is saved and opened again.
TEST(FrameSessions, ARelationEditKeepsTheScanLinesTies) {
  const std::string dir = test::scratchDir("relation_skip");
  std::filesystem::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, std::filesystem::copy_options::recursive);
  // The report's tables and indexes stand beside it: it opens as it is.
  ProgramStart p(Edition::Xbase, {}, dir + "/related.kxb", false, [](ScriptedDialogHost&) {});
  ASSERT_TRUE(p.started) << p.firstMessage();
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  // Each band line's scan file, as the report holds it.
  auto ties = [&] {
    std::vector<int> out;
    for (int i = 0; i <= p.doc().lastBandLine(); ++i) out.push_back(p.doc().bandLine(i).options);
    return out;
  };
  const std::vector<int> before = ties();
  ASSERT_GE(std::count_if(before.begin(), before.end(), [](int t) { return t != 0; }), 2);

  std::string edited;
  p.host.onDialog("DRel", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i)
      if (d.itemText(200, i).find("CUSTOMER") != std::string::npos) {
        d.userSelect(200, i);
        d.userDoubleClick(200, i);
        edited = d.itemText(200, i);
        break;
      }
    d.userClick(kIdCancel);
  });
  p.host.onDialog("DRelate", [](Dialog& d) {
    d.userClick(207);  // Skip
    d.userClick(kIdOk);
    if (!d.isEnded()) d.userClick(kIdCancel);
  });
  ASSERT_TRUE(p.choose(30610));
  ASSERT_NE(edited.find("skip"), std::string::npos) << edited << " / " << p.firstMessage();
  EXPECT_EQ(ties(), before);

  const std::string saved = dir + "/skipped.kxb";
  p.host.answerFile(saved);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), saved) << p.firstMessage();
  ASSERT_TRUE(p.choose(30000));
  ASSERT_TRUE(p.choose(kCmdRecentFile1));
  ASSERT_EQ(p.doc().pathName(), saved) << p.firstMessage();
  EXPECT_EQ(ties(), before);
}

// The related sample: ORDERS and its lookup CUSTOMER both hold CUSTNO.
// Database > Query with a condition on CUSTOMER's CUSTNO: the list's line
// names the field as ALIAS->FIELD.
TEST(FrameSessions, AQueryLineNamesTheTableOfItsField) {
  const std::string dir = test::scratchDir("query_line");
  std::filesystem::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, std::filesystem::copy_options::recursive);
  ProgramStart p(Edition::Xbase, {}, dir + "/related.kxb", false, [](ScriptedDialogHost&) {});
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  constexpr int kChooseField = 1259, kOperator = 204, kValue = 1079, kPickerRows = 1241;
  p.host.onDialog("DQEdit", [&p](Dialog& d) {
    p.host.onDialog("#10099", [](Dialog& f) {
      for (int row = 0; row < f.rowCount(kPickerRows); ++row)
        if (f.rowText(kPickerRows, row, 0).substr(2) == "CUSTNO" && f.rowText(kPickerRows, row, 1) == "CUSTOMER")
          f.userSelectRow(kPickerRows, row);
      f.userClick(kIdOk);
    });
    d.userClick(kChooseField);
    d.userSelect(kOperator, d.findStringExact(kOperator, -1, "not equal to"));
    d.userType(kValue, "5");
    d.userClick(kIdOk);
  });
  std::vector<std::string> lines;
  p.host.onDialog("DQList", [&lines](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) lines.push_back(d.itemText(200, i));
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(p.choose(30640));
  EXPECT_EQ(lines, std::vector<std::string>{"CUSTOMER->CUSTNO is not equal to 5"}) << p.firstMessage();
}

// A report another window holds (a second program has it open), named on
// the command line: No opens nothing and leaves the window empty and
// unnamed, with nothing to save; Yes makes the copy the report (its path,
// name and title), and Save writes the copy. The held report stays byte
// for byte as it was.
TEST(FrameSessions, AReportAnotherWindowHoldsIsOpenedAsACopyOrNotAtAll) {
  const std::string dir = test::scratchDir("held_report");
  writeShippedOrders(dir + "/ORDERS.DBF");
  test::writeFile(dir + "/orders.kss",
                  "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0.3\n");
  const std::string held = dir + "/orders.kxb", copy = dir + "/Copy of orders.kxb";
  std::remove(copy.c_str());
  {
    ProgramStart p(Edition::Xbase, {}, dir + "/orders.kss");
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.host.answerFile(held);
    ASSERT_TRUE(p.choose(30020));
    ASSERT_EQ(p.doc().pathName(), held) << p.firstMessage();
  }
  const std::string before = test::readFile(held);

  test::Running window(test::buildProgram("kxb", dir + "/home", {held}, dir + "/stdout", dir + "/stderr"));
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(test::waitUntil([&] { return window.holdsLock(held) || window.ended(); }));
  ASSERT_TRUE(window.holdsLock(held)) << test::readFile(dir + "/stderr");

  const std::string question = held + " is being used. Do you want to make a copy?";
  auto start = [&](int answer) {
    auto p = std::make_unique<ProgramStart>(Edition::Xbase, std::vector<test::IniKey>{}, held, false,
                                            [answer](ScriptedDialogHost& h) { h.answer(answer); });
    EXPECT_TRUE(p->started) << p->firstMessage();
    EXPECT_EQ(p->firstMessage(), question);
    return p;
  };
  {
    auto p = start(kIdNo);
    EXPECT_FALSE(p->doc().m_bReportLoaded);
    EXPECT_EQ(p->doc().pathName(), "");
    EXPECT_EQ(p->doc().m_szReportPath, "");
    EXPECT_EQ(p->doc().title(), p->doc().dialogs().ProgramTitle());
    EXPECT_FALSE(p->choose(30010));
    EXPECT_FALSE(test::fileExists(copy));
  }
  EXPECT_EQ(test::readFile(held), before);
  {
    auto p = start(kIdYes);
    ASSERT_TRUE(p->doc().m_bReportLoaded);
    EXPECT_EQ(p->doc().pathName(), copy);
    EXPECT_EQ(p->doc().m_szReportPath, copy);
    EXPECT_EQ(p->doc().title(), "Copy of orders.kxb");
    EXPECT_EQ(test::readFile(copy), before);
    p->doc().SetModifiedFlag(true);
    ASSERT_TRUE(p->choose(30010));
    EXPECT_FALSE(p->doc().IsModified()) << p->firstMessage();
    EXPECT_TRUE(p->host.fileRequests().empty());
    EXPECT_NE(test::readFile(copy), before);  // its summary counts the save
  }
  EXPECT_EQ(test::readFile(held), before);
  window.terminate();
  EXPECT_EQ(window.wait(), 0) << test::readFile(dir + "/stderr");
  EXPECT_EQ(test::readFile(held), before);
}

// [Preferences] AutoSave gives the minutes: with a report open the
// auto-save timer runs at that interval, and its tick writes the recovery
// copy, named in [Save List] AutoSavedFile by its absolute path: beside a
// report file, and for a report a script named beside the script, after
// the script's name. A normal end removes it.
TEST(FrameSessions, AutoSaveRunsAtTheMinutesOfTheSettings) {
  const std::string dir = test::scratchDir("auto_save");
  writeShippedOrders(dir + "/ORDERS.DBF");
  const std::string body = "[Record]\nCharField=ORDNO,F,0.3\n";
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + body);
  test::writeFile(dir + "/named.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\nReportName=Monthly\n" + body);
  {
    ProgramStart p(Edition::Xbase, {}, dir + "/orders.kss");
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.host.answerFile(dir + "/orders.kxb");
    ASSERT_TRUE(p.choose(30020));
  }
  // The script is named from the folder the program started in.
  struct InFolder {
    std::string was = currentFolder();
    explicit InFolder(const std::string& folder) { EXPECT_EQ(chdir(folder.c_str()), 0); }
    ~InFolder() { EXPECT_EQ(chdir(was.c_str()), 0); }
  } inFolder(dir);
  const std::string ini = libraryManager().iniPath();
  struct Case {
    std::string line, recovery;
  } cases[] = {
      {dir + "/orders.kxb", dir + "/Autosave-orders.kxb"},
      {"named.kss", dir + "/Autosave-named.kss.kxb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::remove(c.recovery.c_str());
    ProgramStart p(Edition::Xbase, {{"Preferences", "AutoSave", "1"}}, c.line);
    ASSERT_TRUE(p.started) << p.firstMessage();
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    p.doc().SetModifiedFlag(true);
    // The menus' and bars' refresh starts the timer.
    p.commandItem(30010);
    const QTimer& timer = p.frame().layoutView()->autoSaveTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 60 * 1000);
    p.frame().layoutView()->OnTimer(CKesView::kAutoSaveTimer);
    EXPECT_EQ(profileString(ini, "Save List", "AutoSavedFile", "", 261), c.recovery);
    EXPECT_TRUE(test::fileExists(c.recovery));
    EXPECT_TRUE(p.doc().IsModified());
    // Closed without saving: the copy goes with the report.
    p.host.answer(kIdNo);
    ASSERT_TRUE(p.choose(30000));
    EXPECT_FALSE(test::fileExists(c.recovery));
    EXPECT_EQ(profileString(ini, "Save List", "AutoSavedFile", "", 261), "");
  }
}

// The desktop session ends with a modified report: where the session lets
// the program ask, the save question decides (Cancel keeps the session
// from ending, Yes saves and lets it end); where it does not, the changes
// go to the recovery file and the session ends.
TEST(FrameSessions, ADesktopLogoutAsksToSaveAModifiedReport) {
  const std::string dir = test::scratchDir("session_end");
  ProgramStart p(Edition::Xbase, {}, ordersNumbersScript(dir));
  ASSERT_TRUE(p.started) << p.firstMessage();
  const std::string report = dir + "/orders.kxb";
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), report) << p.firstMessage();
  p.doc().SetModifiedFlag();
  p.host.clearMessages();
  p.host.answer(kIdCancel);
  EXPECT_FALSE(p.frame().OnQueryEndSession(true));
  ASSERT_EQ(p.host.messages().size(), 1u);
  EXPECT_NE(p.host.messages()[0].text.find("Save changes"), std::string::npos) << p.host.messages()[0].text;
  EXPECT_TRUE(p.doc().IsModified());
  // Yes writes the report (its file's time moves on from a day ago).
  const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(report, dayAgo);
  p.host.answer(kIdYes);
  EXPECT_TRUE(p.frame().OnQueryEndSession(true)) << p.host.messages().back().text;
  EXPECT_FALSE(p.doc().IsModified());
  EXPECT_GT(std::filesystem::last_write_time(report), dayAgo);

  p.doc().SetModifiedFlag();
  p.host.clearMessages();
  EXPECT_TRUE(p.frame().OnQueryEndSession(false));
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  const std::string recovery = profileString(libraryManager().iniPath(), "Save List", "AutoSavedFile", "", 261);
  ASSERT_FALSE(recovery.empty());
  EXPECT_TRUE(test::fileExists(recovery));
}

// The status bar tells of the report in front, or nothing: its place
// while a report is open, blank once it is closed; a run's counts only
// until the next run starts, which tells its own.
TEST(FrameSessions, TheStatusBarTellsOfTheReportInFrontOrNothing) {
  const std::string dir = test::scratchDir("status_front");
  ProgramStart p(Edition::Xbase, {}, ordersNumbersScript(dir));
  ASSERT_TRUE(p.started) << p.firstMessage();
  KesStatusBar& bar = *p.frame().statusBar();
  bar.Refresh();
  p.frame().OnIdleUpdate();
  EXPECT_EQ(bar.paneText(1).rfind("Line:", 0), 0u) << bar.paneText(1);
  ASSERT_FALSE(p.printToPdf(dir + "/first.pdf").empty());
  const std::string counts = bar.paneText(0);
  ASSERT_NE(counts.find("60"), std::string::npos) << counts;
  // A run that tells no counts of its own leaves none of the last one.
  p.doc().composite()->m_pfnRunStatusText = nullptr;
  ASSERT_FALSE(p.printToPdf(dir + "/second.pdf").empty());
  EXPECT_EQ(bar.paneText(0), "");
  p.host.answer(kIdNo);  // not saved
  ASSERT_TRUE(p.choose(30000));
  ASSERT_FALSE(p.doc().m_bReportLoaded) << p.firstMessage();
  p.frame().OnIdleUpdate();
  EXPECT_EQ(bar.paneText(1), "");
  EXPECT_EQ(bar.paneText(0), "");
}

namespace {

// The report file of the edition over its orders (their numbers on the
// record line), built from a script and saved at dir/name.
std::string savedOrdersReport(Edition e, const std::string& dir, const std::string& name) {
  std::string script;
  if (e == Edition::Sql) {
    EXPECT_TRUE(test::sampleDatabase());
    script = dir + "/orders.kss";
    test::writeFile(script, "[Report]\nDataSource=KesSamples\nMasterTable=orders\n[Record]\nCharField=ordno,F,0.3\n");
  } else {
    script = ordersNumbersScript(dir);
  }
  const std::string report = dir + "/" + name + (e == Edition::Sql ? ".ksq" : ".kxb");
  ProgramStart p(e, {}, script);
  EXPECT_TRUE(p.started) << p.firstMessage();
  p.host.answerFile(report);
  EXPECT_TRUE(p.choose(30020)) << p.firstMessage();
  EXPECT_TRUE(test::fileExists(report));
  return report;
}

// A text typed on the report's first line (inches across), as a click
// there and the keys do, ended by Enter.
void typeOnFirstLine(ProgramStart& p, const char* text, double inches = 0.2) {
  p.frame().resize(1100, 800);
  p.frame().show();
  p.frame().activateWindow();
  QApplication::processEvents();
  CKesView* view = p.frame().layoutView();
  const BandLine& line = p.doc().bandLine(0);
  const QPoint at(int(inches * p.doc().m_pixelsPerInchX) - p.doc().m_cursor.scrollX,
                  line.bottom - line.pixelHeight / 2 - p.doc().m_cursor.scrollY);
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  // Keys go where the application sends them: the widget with the focus.
  auto target = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : view; };
  for (const char* c = text; *c; ++c) QTest::keyClick(target(), *c);
  QTest::keyClick(target(), Qt::Key_Return);
}

// The menus' refresh, which starts the auto-save timer, then its tick.
void autoSaveTick(ProgramStart& p) {
  p.commandItem(30010);
  p.frame().layoutView()->OnTimer(CKesView::kAutoSaveTimer);
}

// The recovery file [Save List] AutoSavedFile names.
std::string recordedCopy() { return profileString(libraryManager().iniPath(), "Save List", "AutoSavedFile", "", 261); }

bool holdsText(CKesDoc& doc, const std::string& text) {
  for (TextItem* t = doc.textItems(); t; t = t->nextInList)
    if (!(t->itemFlags & kItemDeletedOrCut) && t->text == text) return true;
  return false;
}

}  // namespace

class FrameSessionsBoth : public testing::TestWithParam<Edition> {};

// Timed auto-save of the report named on the command line: a text typed,
// the tick writes the recovery file, the program ends without closing (as
// a kill does). A start naming that report asks the recovery question: No
// opens the report as saved and keeps the recovery file as it was, through
// the menus' refresh, ticks and a normal end, to be offered again; a start
// naming another report asks nothing; Yes restores the typed text.
TEST_P(FrameSessionsBoth, TheReportNamedOnTheCommandLineIsOfferedItsRecoveryFile) {
  const Edition e = GetParam();
  const std::string dir = test::scratchDir(e == Edition::Sql ? "recovery_named_ksq" : "recovery_named_kxb");
  const std::string report = savedOrdersReport(e, dir, "orders"), other = savedOrdersReport(e, dir, "other");
  const std::string recovery = dir + "/Autosave-" + std::string(fileNamePart(report));
  const std::string ini = libraryManager().iniPath();
  const std::vector<test::IniKey> autoSave = {{"Preferences", "AutoSave", "1"}};
  {
    ProgramStart p(e, autoSave, report);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    typeOnFirstLine(p, "Kept");
    ASSERT_TRUE(holdsText(p.doc(), "Kept"));
    autoSaveTick(p);
    ASSERT_TRUE(test::fileExists(recovery));
  }
  const std::string kept = test::readFile(recovery);
  const std::string question = "Kestrin has detected an auto recovery file for the report named '" +
                               std::string(fileNamePart(report)) + "'.\nDo you want Kestrin to try and recover this report?";
  auto start = [&](const std::string& line, int answer) {
    auto p = std::make_unique<ProgramStart>(e, autoSave, line, true, [answer](ScriptedDialogHost& h) { h.answer(answer); });
    EXPECT_TRUE(p->started) << p->firstMessage();
    EXPECT_TRUE(p->doc().m_bReportLoaded) << p->firstMessage();
    return p;
  };
  {
    auto p = start(report, kIdNo);
    EXPECT_EQ(p->firstMessage(), question);
    EXPECT_EQ(p->doc().pathName(), report);
    EXPECT_FALSE(holdsText(p->doc(), "Kept"));
    EXPECT_FALSE(p->doc().IsModified());
    autoSaveTick(*p);
    EXPECT_EQ(test::readFile(recovery), kept);
    p->frame().close();
    EXPECT_EQ(test::readFile(recovery), kept);
    EXPECT_EQ(profileString(ini, "Save List", "AutoSavedFile", "", 261), recovery);
  }
  {
    auto p = start(other, kIdYes);
    EXPECT_TRUE(p->host.messages().empty()) << p->firstMessage();
    EXPECT_EQ(p->doc().pathName(), other);
  }
  EXPECT_EQ(test::readFile(recovery), kept);
  {
    auto p = start(report, kIdYes);
    EXPECT_EQ(p->firstMessage(), question);
    EXPECT_EQ(p->doc().pathName(), report);
    EXPECT_TRUE(holdsText(p->doc(), "Kept"));
    EXPECT_TRUE(p->doc().IsModified());
    // Recovered, the copy stays until the report is saved or closed.
    autoSaveTick(*p);
    EXPECT_TRUE(test::fileExists(recovery));
  }
}

// A report typed on, its copy written by the tick, the program ended
// without closing (as a kill does); a start naming no report recovers it
// (Yes). Typed on again, the next tick writes the recovery file over, and
// File > Close answered No removes it and empties [Save List]
// AutoSavedFile: the next start asks nothing, and the report file is as
// it was. Recovered again and saved, the ticks go on writing the copy,
// which a start after another kill recovers with the text typed last.
TEST_P(FrameSessionsBoth, ARecoveredReportIsAutoSavedOnAndItsCopyGoesAtANormalClose) {
  const Edition e = GetParam();
  const std::string dir = test::scratchDir(e == Edition::Sql ? "recovered_on_ksq" : "recovered_on_kxb");
  const std::string report = savedOrdersReport(e, dir, "budget");
  const std::string recovery = dir + "/Autosave-" + std::string(fileNamePart(report));
  const std::vector<test::IniKey> autoSave = {{"Preferences", "AutoSave", "1"}};
  auto start = [&](const std::string& line) {
    return std::make_unique<ProgramStart>(e, autoSave, line, true, [](ScriptedDialogHost& h) { h.answer(kIdYes); });
  };
  const std::string question = "Kestrin has detected an auto recovery file for the report named '" +
                               std::string(fileNamePart(report)) + "'.\nDo you want Kestrin to try and recover this report?";
  {
    auto p = start(report);
    ASSERT_TRUE(p->doc().m_bReportLoaded) << p->firstMessage();
    typeOnFirstLine(*p, "First");
    autoSaveTick(*p);
    ASSERT_TRUE(test::fileExists(recovery));
  }
  const std::string saved = test::readFile(report);
  {
    auto p = start("");
    EXPECT_EQ(p->firstMessage(), question);
    ASSERT_TRUE(holdsText(p->doc(), "First"));
    const std::string recovered = test::readFile(recovery);
    typeOnFirstLine(*p, "Second", 2.0);
    ASSERT_TRUE(holdsText(p->doc(), "Second"));
    autoSaveTick(*p);
    EXPECT_TRUE(test::readFile(recovery) != recovered) << "the tick wrote no copy";
    EXPECT_EQ(recordedCopy(), recovery);
    p->host.answer(kIdNo);
    ASSERT_TRUE(p->choose(30000));
    EXPECT_FALSE(test::fileExists(recovery));
    EXPECT_EQ(recordedCopy(), "");
  }
  EXPECT_EQ(test::readFile(report), saved);
  {
    auto p = start("");
    EXPECT_TRUE(p->host.messages().empty()) << p->firstMessage();
    EXPECT_FALSE(p->doc().m_bReportLoaded);
  }
  {
    auto p = start(report);
    typeOnFirstLine(*p, "Third", 2.0);
    autoSaveTick(*p);
    ASSERT_TRUE(test::fileExists(recovery));
  }
  {
    auto p = start("");
    EXPECT_EQ(p->firstMessage(), question);
    ASSERT_TRUE(holdsText(p->doc(), "Third"));
    ASSERT_TRUE(p->choose(30010));
    EXPECT_FALSE(p->doc().IsModified());
    EXPECT_FALSE(test::fileExists(recovery));
    typeOnFirstLine(*p, "Fourth", 4.0);
    autoSaveTick(*p);
    EXPECT_TRUE(test::fileExists(recovery));
    EXPECT_EQ(recordedCopy(), recovery);
  }
  auto p = start("");
  EXPECT_EQ(p->firstMessage(), question);
  EXPECT_TRUE(holdsText(p->doc(), "Fourth"));
}

// Two scripts build reports: each report auto-saves beside its script
// under the script's own name with the program's report extension, so
// neither writes over the other's copy: two scripts of one folder and one
// ReportName, and two scripts of one file name in two folders that name
// no report (their copies say "Untitled"; none goes to the settings
// folder). The copy of the one left last without an end is offered at
// the next start; recovered, it is the report a script without a name
// built again untitled, its ticks write on to its copy, and Save
// (Ctrl+S) asks for a report file name as for any report without a file,
// and says nothing of libraries. The other copy stays as it was.
TEST_P(FrameSessionsBoth, AScriptsReportAutoSavesBesideItsScriptAndSavesAsAnyNewReport) {
  const Edition e = GetParam();
  const bool sql = e == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "recovery_script_ksq" : "recovery_script_kxb");
  const std::string ext = sql ? ".ksq" : ".kxb";
  std::string data;
  if (sql) {
    ASSERT_TRUE(test::sampleDatabase());
    data = "DataSource=KesSamples\nMasterTable=orders\n";
  } else {
    writeShippedOrders(dir + "/ORDERS.DBF");
    data = "MasterTable=" + dir + "/ORDERS.DBF\n";
  }
  const std::vector<test::IniKey> autoSave = {{"Preferences", "AutoSave", "1"}};
  struct Case {
    const char* what;
    std::string reportName;
    std::vector<std::string> scripts;
    std::vector<std::string> copies;
  } cases[] = {
      {"named", "ReportName=Monthly\n", {dir + "/north.kss", dir + "/south.kss"},
       {dir + "/Autosave-north.kss" + ext, dir + "/Autosave-south.kss" + ext}},
      {"unnamed", "", {dir + "/east/orders.kss", dir + "/west/orders.kss"},
       {dir + "/east/Autosave-Untitled-orders.kss" + ext, dir + "/west/Autosave-Untitled-orders.kss" + ext}},
  };
  const std::string settingsCopy = settingsFolder() + "Autosave-Untitled." + std::string(sql ? "KSQ" : "KXB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool untitled = c.reportName.empty();
    for (size_t i = 0; i < 2; ++i) {
      std::filesystem::create_directories(std::string(folderPart(c.scripts[i])));
      test::writeFile(c.scripts[i], "[Report]\n" + data + c.reportName + "[Record]\nCharField=" +
                                        (sql ? "ordno" : "ORDNO") + ",F,0.3\n");
      std::remove(c.copies[i].c_str());
      ProgramStart p(e, autoSave, c.scripts[i], i == 1);
      ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
      p.doc().SetModifiedFlag(true);
      autoSaveTick(p);
      EXPECT_EQ(recordedCopy(), c.copies[i]);
      EXPECT_TRUE(test::fileExists(c.copies[i]));
    }
    const std::string first = test::readFile(c.copies[0]);
    ASSERT_FALSE(first.empty());
    const std::string& copy = c.copies[1];
    ProgramStart p(e, autoSave, "", true, [](ScriptedDialogHost& h) { h.answer(kIdYes); });
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    EXPECT_EQ(p.firstMessage(), "Kestrin has detected an auto recovery file for the report named '" +
                                    std::string(fileNamePart(copy).substr(9)) +
                                    "'.\nDo you want Kestrin to try and recover this report?");
    EXPECT_TRUE(p.doc().IsModified());
    if (untitled) {
      EXPECT_EQ(p.doc().title(), "Untitled");
      EXPECT_EQ(p.doc().pathName(), "");
    }
    autoSaveTick(p);
    EXPECT_EQ(recordedCopy(), copy);
    EXPECT_FALSE(test::fileExists(settingsCopy));
    p.host.clearMessages();
    const std::string saved = std::string(folderPart(copy)) + "saved" + ext;
    std::remove(saved.c_str());
    p.host.answerFile(saved);
    const size_t asked = p.host.fileRequests().size();
    ASSERT_TRUE(p.choose(30010));
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
    EXPECT_EQ(p.host.fileRequests().size(), asked + 1);
    EXPECT_TRUE(CKesDoc::IsCompoundFile(saved));
    EXPECT_EQ(p.doc().pathName(), saved);
    EXPECT_FALSE(p.doc().IsModified());
    EXPECT_FALSE(test::fileExists(copy));
    EXPECT_EQ(recordedCopy(), "");
    EXPECT_EQ(test::readFile(c.copies[0]), first);
  }
}

// Another program holds a report; this one has its own open. Save As onto
// the held report's name asks the question Open asks: No writes nothing
// and asks for a name again; Yes saves the copy ("Copy of" before its
// name) and makes it the report. The held report stays byte for byte.
TEST_P(FrameSessionsBoth, SaveAsOntoAReportAnotherWindowHoldsWritesItsCopyOrNothing) {
  const Edition e = GetParam();
  const std::string dir = test::scratchDir(e == Edition::Sql ? "held_save_as_ksq" : "held_save_as_kxb");
  const std::string held = savedOrdersReport(e, dir, "orders"), own = savedOrdersReport(e, dir, "own");
  const std::string copy = dir + "/Copy of " + std::string(fileNamePart(held));
  std::remove(copy.c_str());
  const std::string before = test::readFile(held);
  test::Running window(test::buildProgram(e == Edition::Sql ? "ksq" : "kxb", dir + "/home", {held}, dir + "/stdout",
                                          dir + "/stderr"));
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(test::waitUntil([&] { return window.holdsLock(held) || window.ended(); }));
  ASSERT_TRUE(window.holdsLock(held)) << test::readFile(dir + "/stderr");

  ProgramStart p(e, {}, own);
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  const std::string question = held + " is being used. Do you want to make a copy?";
  p.host.answerFile(held);
  p.host.answer(kIdNo);
  ASSERT_TRUE(p.choose(30020));
  EXPECT_EQ(p.firstMessage(), question);
  EXPECT_EQ(p.host.fileRequests().size(), 2u);  // the name asked again
  EXPECT_EQ(p.doc().pathName(), own);
  EXPECT_FALSE(test::fileExists(copy));
  EXPECT_EQ(test::readFile(held), before);

  p.host.clearMessages();
  p.host.answerFile(held);
  p.host.answer(kIdYes);
  ASSERT_TRUE(p.choose(30020));
  EXPECT_EQ(p.firstMessage(), question);
  EXPECT_EQ(p.doc().pathName(), copy);
  EXPECT_TRUE(test::fileExists(copy));
  EXPECT_EQ(test::readFile(held), before);
  window.terminate();
  EXPECT_EQ(window.wait(), 0) << test::readFile(dir + "/stderr");
  EXPECT_EQ(test::readFile(held), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameSessionsBoth, testing::Values(Edition::Sql, Edition::Xbase),
                         [](const testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });

// The related sample with its master index's tag renamed: the report asks
// for a tag of ORDERS.CDX as it is read, and says on the status bar which
// tag is missing. Cancel there ends the read: the window stays empty and
// its status bar idle, naming no file the read looked for; whether the
// report was named on the command line or chosen with File > Open.
TEST(FrameSessions, CancelInTheTagChooserLeavesTheStatusBarIdle) {
  const std::string dir = test::scratchDir("tag_cancel");
  std::filesystem::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, std::filesystem::copy_options::recursive);
  // The index as the sample generator writes it, under another tag.
  std::vector<ixw::KeyEntry> keys;
  for (int n = 1; n <= 40; ++n) keys.push_back({samples::orderKey(n), uint32_t(n)});
  ixw::FoxSpec fox;
  fox.keyLength = samples::kOrderKeyWidth;
  fox.expression = "ORDNO";
  std::filesystem::remove(dir + "/ORDERS.CDX");
  samples::writeIndexFile(dir + "/ORDERS.CDX", ixw::cdxFile({{"BYORDNO", keys, fox}}));
  const std::string report = dir + "/related.kxb";
  for (const bool onCommandLine : {true, false}) {
    SCOPED_TRACE(onCommandLine ? "command line" : "File > Open");
    std::string shownInChooser;
    ProgramStart* started = nullptr;
    auto cancelTag = [&](ScriptedDialogHost& h) {
      h.onDialog("DGetTag", [&](Dialog& d) {
        if (started) shownInChooser = started->frame().statusBar()->paneText(0);
        d.userClick(kIdCancel);
      });
    };
    ProgramStart p(Edition::Xbase, {}, onCommandLine ? report : "", false, cancelTag);
    ASSERT_TRUE(p.started) << p.firstMessage();
    if (!onCommandLine) {
      started = &p;
      EXPECT_EQ(p.frame().statusBar()->paneText(0), "");
      p.host.answerFile(report);
      ASSERT_TRUE(p.choose(32001));
      EXPECT_EQ(shownInChooser, "Saved tag name is missing: 'ORDNO' of 'ORDERS.CDX'");
    }
    EXPECT_EQ(p.dialogsShown(), std::vector<std::string>{"DGetTag"});
    EXPECT_FALSE(p.doc().m_bReportLoaded);
    EXPECT_EQ(p.frame().statusBar()->paneText(0), "");
    EXPECT_EQ(p.prompt(), "");
  }
}
