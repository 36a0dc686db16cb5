// The report wizard bridge over real master tables (SQLite through ODBC,
// a DBF file) with a stand-in wizard: a shell script that records its
// arguments, keeps a copy of the input file and answers with a script and
// an exit status the test chose. Then our own wizard, keswiz, driven by
// QTest over the input the bridge wrote.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/instant_report.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/report_script.h"
#include "app/start_dialog.h"
#include "app/wizard_bridge.h"
#include "composite/composite.h"
#include "dialogs/report/print_dialog.h"
#include "document/kes_doc.h"
#include "keswiz/wizard_input.h"
#include "keswiz/wizard_window.h"
#include "layout/band_view.h"
#include "model/field_record.h"
#include "platform/edition.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/program_start.h"
#include "tests/app/xbase_document.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/document/field_list_listener.h"
#include "tests/document/text_run.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;

namespace {

// A stand-in wizard in its own folder: it writes its arguments, one a
// line, to "args", copies the input to "input" with its mode to "mode",
// copies "script" (when there) to the output path and ends with the
// status in "status".
struct StandInWizard {
  std::string dir;
  explicit StandInWizard(const std::string& name) : dir(scratchDir(name)) {
    const std::string program = dir + "/wizard.sh";
    writeFile(program, "#!/bin/sh\n"
                       "d='" + dir + "'\n"
                       "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                       "cp \"$1\" \"$d/input\"\n"
                       "stat -c %a \"$1\" > \"$d/mode\"\n"
                       "if [ -f \"$d/script\" ]; then cp \"$d/script\" \"$2\"; fi\n"
                       "exit $(cat \"$d/status\")\n");
    chmod(program.c_str(), 0755);
    const std::string ini = libraryManager().iniPath();
    writePrivateProfileString("Special", "WizardEXE", program.c_str(), ini);
    writePrivateProfileString("Special", "WizardRecordLimit", nullptr, ini);
    writePrivateProfileString("Special", "SaveWizScript", nullptr, ini);
    answer(1, "");
  }
  void answer(int status, const std::string& script) {
    writeFile(dir + "/status", std::to_string(status) + "\n");
    if (script.empty()) std::remove((dir + "/script").c_str());
    else writeFile(dir + "/script", script);
  }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(dir + "/args"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string input() const { return readFile(dir + "/input"); }
};

std::string shown(const ScriptedDialogHost& host) {
  std::string all;
  for (const auto& m : host.messages()) all += m.text + "|";
  return all;
}

// Runs the wizard to its end as the frame's timer would see it.
void finishWizard(WizardBridge& bridge) {
  if (bridge.IsRunning()) {
    EXPECT_TRUE(bridge.pollTimer().isActive());
    EXPECT_EQ(bridge.pollTimer().interval(), 2000);
    ASSERT_TRUE(bridge.process().wait(test::kHangBoundMs));
    bridge.PollWizard();
  }
  EXPECT_FALSE(bridge.IsRunning());
  EXPECT_FALSE(bridge.pollTimer().isActive());
}

// The fields placed on the layout, in reading order.
std::vector<std::string> placedFields(CKesComposite& c) {
  c.BuildReadingOrder(true);
  std::vector<std::string> out;
  for (LayoutItem* it = c.readingHead(); it; it = it->nextInReading)
    if (it->itemFlags & kItemField) out.push_back(static_cast<FieldRecord*>(it)->name);
  return out;
}

std::string pageWidthText(const CKesDoc& doc) {
  const int tenths = PrintableWidthTenths(doc);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "0";
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char* kColumnScript = "[Report]\r\n[Record]\r\nCharField=name,F,0\r\nNumField=custno,F,3,2\r\n";

// ---- The SQL edition over SQLite ----

struct WizardSql : SqlRunReport {
  EditionScope edition{Edition::Sql};
  StandInWizard wizard{"wizard_sql"};
  WizardBridge bridge{doc, [] { return static_cast<CMainFrame*>(nullptr); }};

  // CUSTOMER of n records; the names of the first run past 50 characters
  // (within their column's 60).
  void customers(int n) {
    run("drop table if exists customer");
    run("create table customer (custno integer, name varchar(60), credit numeric(10,2), born date)");
    if (n > 0)
      run("insert into customer select i * 100000, 'Customer ' || i || ' ' || substr('" + std::string(60, 'x') +
          "', 1, 45), i * 10.25, '2024-03-0' || (i % 9 + 1) from (with recursive r(i) as (select 1 "
          "union all select i + 1 from r where i < " + std::to_string(n) + ") select i from r)");
    ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
    ASSERT_EQ(attach("customer"), 0);
    doc.ApplyNewReportDefaults(false, false);
    // SQLite reports no width for an integer: the width a source gives
    // its small whole numbers.
    field("custno")->width = 6;
    field("credit")->width = 10;
    field("credit")->decimals = 2;
  }
};

TEST_F(WizardSql, InputFileByteForByteTwentyRowsAtLimitZeroAndTheScriptBuildsTheReport) {
  customers(25);
  writePrivateProfileString("Special", "WizardRecordLimit", "0", libraryManager().iniPath());
  wizard.answer(0, kColumnScript);
  FieldListListener insertField(doc);
  ASSERT_TRUE(insertField.open);
  ASSERT_TRUE(bridge.RunWizard()) << shown(host);
  // The Insert Field window closes as the wizard starts.
  EXPECT_FALSE(insertField.isOpen());
  EXPECT_EQ(doc.dialogs().InsertFieldWindow(), nullptr);
  const std::string script = doc.m_scriptPath;
  EXPECT_NE(script.find("/WZO"), std::string::npos) << script;
  finishWizard(bridge);

  // Program, then input, output and the quoted master as arguments of
  // their own, the input made "WZI" after the output.
  const std::vector<std::string> args = wizard.args();
  ASSERT_EQ(args.size(), 3u) << readFile(wizard.dir + "/args");
  EXPECT_NE(args[0].find("/WZI"), std::string::npos) << args[0];
  EXPECT_EQ(args[1], script);
  EXPECT_EQ(args[2], "\"customer\"");
  EXPECT_EQ(readFile(wizard.dir + "/mode"), "600\n");

  const std::string input = wizard.input();
  const std::string head = "[System]\r\nProduct=1\r\nPitch=10\r\nPageWidth=" + pageWidthText(doc) +
                           "\r\nWindow=0\r\n\r\n"
                           "[TableDef]\r\ncustno=1,6,0\r\nname=0,60\r\ncredit=1,8,2\r\nborn=2," +
                           std::to_string(field("born")->width) + "\r\n";
  ASSERT_EQ(input.substr(0, head.size()), head);
  // The name cut to 50 characters; the whole number of width 6 printed at
  // width 20 (and given its width back); the date by its format.
  const std::string row1 = "\r\n[Row1]\r\ncustno=100000\r\nname=" + ("Customer 1 " + std::string(60, 'x')).substr(0, 50) +
                           "\r\ncredit=10.25\r\nborn=";
  EXPECT_EQ(input.substr(head.size(), row1.size()), row1);
  EXPECT_EQ(field("custno")->width, 6);
  EXPECT_EQ(countOf(input, "[Row"), 20);
  EXPECT_NE(input.find("\r\n[Row20]\r\ncustno=2000000\r\n"), std::string::npos);
  EXPECT_EQ(countOf(input, "\n"), countOf(input, "\r\n"));

  // Status 0 with a script: the report is built, the script and the input
  // file are gone.
  EXPECT_EQ(placedFields(*c), (std::vector<std::string>{"name", "custno"}));
  EXPECT_FALSE(fileExists(script));
  EXPECT_FALSE(fileExists(args[0]));
  EXPECT_TRUE(host.messages().empty());
}

// An empty table gives the field list and no row; status 1, or 0 without
// a script, builds nothing; a wizard that cannot be started is named.
TEST_F(WizardSql, EmptyTableCancelsAndAProgramThatDoesNotStart) {
  customers(0);
  for (int status : {1, 0}) {
    wizard.answer(status, "");
    ASSERT_TRUE(bridge.RunWizard()) << shown(host);
    finishWizard(bridge);
    const std::string input = wizard.input();
    EXPECT_EQ(countOf(input, "[Row"), 0);
    EXPECT_TRUE(input.ends_with("born=2," + std::to_string(field("born")->width) + "\r\n")) << input;
    EXPECT_TRUE(placedFields(*c).empty()) << status;
    EXPECT_FALSE(fileExists(doc.m_scriptPath));
    EXPECT_FALSE(fileExists(wizard.args()[0]));
  }
  EXPECT_TRUE(host.messages().empty());

  const std::string gone = wizard.dir + "/none/keswiz";
  writePrivateProfileString("Special", "WizardEXE", gone.c_str(), libraryManager().iniPath());
  EXPECT_FALSE(WizardBridge::IsWizardAvailable());
  EXPECT_FALSE(bridge.RunWizard());
  EXPECT_FALSE(bridge.IsRunning());
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Cannot execute Report Wizards.\r\nError code: 2");
}

// A write that fails (the file size limit here) is named with the input
// file's path; nothing is started and no file stays.
TEST_F(WizardSql, AnInputFileThatCannotBeWrittenIsNamedAndNothingStarts) {
  customers(25);
  wizard.answer(0, kColumnScript);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool started = bridge.RunWizard();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(started);
  EXPECT_FALSE(bridge.IsRunning());
  ASSERT_EQ(host.messages().size(), 1u) << shown(host);
  const std::string text = host.messages()[0].text;
  const std::string head = "Cannot write the Report Wizards' input file\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_FALSE(fileExists(text.substr(head.size())));
  EXPECT_FALSE(fileExists(doc.m_scriptPath));
  EXPECT_FALSE(fileExists(wizard.dir + "/args"));
}

// Our own wizard over the bridge's input: two fields ticked, a title
// typed, Finish; the script it writes builds a report of those two.
TEST_F(WizardSql, KeswizWritesAColumnReportOfTheTickedFields) {
  customers(3);
  wizard.answer(1, "");
  ASSERT_TRUE(bridge.RunWizard()) << shown(host);
  finishWizard(bridge);
  const std::vector<std::string> args = wizard.args();
  const std::string inputPath = wizard.dir + "/input";

  WizardInput input;
  std::string problem;
  ASSERT_TRUE(ReadWizardInput(inputPath, input, problem)) << problem;
  ASSERT_EQ(input.fields.size(), 4u);
  ASSERT_EQ(input.rows.size(), 3u);
  EXPECT_EQ(input.rows[2][0], "300000");

  const std::string output = scratchDir("keswiz") + "/WZOtest.tmp";
  WizardWindow window(input, output, args[2]);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kHangBoundMs));
  EXPECT_EQ(window.titleEdit()->text(), "customer");
  EXPECT_FALSE(window.finishButton()->isEnabled());
  QListWidget* list = window.fieldList();
  for (int row : {2, 1}) {
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Space);
  }
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
  EXPECT_TRUE(window.finishButton()->isEnabled());
  window.titleEdit()->clear();
  QTest::keyClicks(window.titleEdit(), "Customers \"born\"");
  window.grab().save(QString(KES_BINARY_DIR) + "/keswiz_window.png");
  QTest::mouseClick(window.finishButton(), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Accepted);

  // The number and its heading stand right-aligned at the column's edge.
  EXPECT_NE(readFile(output).find("TextField=\"credit\",F,5.30,2,U\r\n"), std::string::npos) << readFile(output);
  EXPECT_NE(readFile(output).find("NumField=credit,F,5.30,2\r\n"), std::string::npos) << readFile(output);
  doc.m_scriptPath = output;
  addTestFonts(doc.output());  // a printer's fonts: items are laid out by them
  ASSERT_TRUE(RunReportScript(doc)) << readFile(output);
  EXPECT_TRUE(host.messages().empty());
  // The title, the headings and the two fields in list order.
  EXPECT_EQ(placedFields(*c), (std::vector<std::string>{"name", "credit"}));
  std::vector<std::string> texts;
  for (LayoutItem* it = c->readingHead(); it; it = it->nextInReading)
    if (it->isText()) texts.push_back(static_cast<TextItem*>(it)->text);
  // A blank is kept as the fill character, as the layout keeps a typed one.
  EXPECT_EQ(texts, (std::vector<std::string>{"Customers\xB7'born'", "name", "credit"}));
  // It prints: the long name cut to its column of 40, the number beside it.
  std::string printed;
  ASSERT_EQ(runReportToText(doc, scratchDir("keswiz") + "/report.txt", printed, true), kRunGoOn);
  const std::vector<std::string> lines = wordsByLine(printed);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Customer 2 " + std::string(29, 'x') + " 20.50"), lines.end())
      << printed;
  // The heading and the numbers under it end in the same column.
  auto endColumn = [&](const std::string& word) {
    const size_t at = printed.find(word);
    return at == std::string::npos ? std::string::npos : at + word.size() - (printed.rfind('\n', at) + 1);
  };
  EXPECT_NE(endColumn("credit"), std::string::npos) << printed;
  EXPECT_EQ(endColumn("credit"), endColumn("20.50")) << printed;

  // Cancel ends the window rejected and writes nothing.
  std::remove(output.c_str());
  WizardWindow cancelled(input, output, args[2]);
  cancelled.show();
  QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
  EXPECT_FALSE(fileExists(output));
}

// ---- The Xbase edition over a DBF file ----

std::string peopleTable(int n) {
  ixw::DbfLayout layout;
  layout.fields = {{"ID", 'N', 6, 0}, {"NAME", 'C', 60}, {"PAID", 'L', 1}, {"JOINED", 'D', 8}};
  std::vector<std::string> records;
  for (int i = 1; i <= n; ++i)
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(i, 6, 0), ixw::charValue(std::string(55, char('a' + i)), 60),
                                               i % 2 ? "T" : "F", ixw::dateValue(2024, 1, i)}));
  return ixw::dbfFile(layout, records);
}

TEST(WizardXbase, ProductZeroPlainMasterLimitKeptScriptAndTheFrameDisabledWhileItRuns) {
  EditionScope edition{Edition::Xbase};
  ensureApp();
  ScriptedDialogHost host;
  StandInWizard wizard("wizard_xbase");
  const std::string dir = scratchDir("wizard_xbase_data");
  std::unique_ptr<CKesDoc> doc;
  newXbaseDocument(doc, dir + "/PEOPLE.DBF", peopleTable(5));
  const std::string ini = libraryManager().iniPath();
  writePrivateProfileString("Special", "WizardRecordLimit", "2", ini);
  writePrivateProfileString("Special", "SaveWizScript", "1", ini);
  CKesApp app;
  CMainFrame frame(app);
  WizardBridge bridge(*doc, [&frame] { return &frame; });

  // A wizard that waits for its cue keeps the frame disabled.
  wizard.answer(0, "[Report]\r\n[Record]\r\nNumField=ID\r\nCharField=NAME,F,1\r\n");
  const std::string cue = wizard.dir + "/go";
  // (A test that stops before the cue leaves it waiting as long as a hang.)
  const std::string wait = "i=0; while [ ! -f '" + cue + "' ] && [ $i -lt " + std::to_string(kHangBoundMs / 50) +
                           " ]; do sleep 0.05; i=$((i+1)); done\n";
  writeFile(wizard.dir + "/wizard.sh",
            readFile(wizard.dir + "/wizard.sh").insert(std::string("#!/bin/sh\n").size(), wait));
  ASSERT_TRUE(bridge.RunWizard()) << shown(host);
  EXPECT_FALSE(frame.isEnabled());
  bridge.PollWizard();
  EXPECT_TRUE(bridge.IsRunning());
  writeFile(cue, "");
  finishWizard(bridge);
  EXPECT_TRUE(frame.isEnabled());

  const std::vector<std::string> args = wizard.args();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[2], dir + "/PEOPLE.DBF");
  const std::string input = wizard.input();
  const std::string expected =
      "[System]\r\nProduct=0\r\nPitch=10\r\nPageWidth=" + pageWidthText(*doc) + "\r\nWindow=0\r\n\r\n"
      "[TableDef]\r\nID=1,6,0\r\nNAME=0,60\r\nPAID=3,1\r\nJOINED=2,8\r\n";
  ASSERT_EQ(input.substr(0, expected.size()), expected);
  EXPECT_NE(input.find("\r\n[Row1]\r\nID=1\r\nNAME=" + std::string(50, 'b') + "\r\nPAID="), std::string::npos)
      << input;
  EXPECT_EQ(countOf(input, "[Row"), 2);

  CKesComposite& c = *doc->composite();
  EXPECT_EQ(placedFields(c), (std::vector<std::string>{"ID", "NAME"}));
  // SaveWizScript keeps the script in the temporary folder, outside the
  // program's own that goes with it; the input file still goes. The
  // report is built from no file.
  EXPECT_TRUE(doc->m_scriptPath.empty());
  EXPECT_FALSE(fileExists(args[1]));
  EXPECT_EQ(readFile(tempFolder() + std::string(fileNamePart(args[1]))),
            "[Report]\r\n[Record]\r\nNumField=ID\r\nCharField=NAME,F,1\r\n");
  EXPECT_FALSE(fileExists(args[0]));

  // A script that fails empties the report.
  writePrivateProfileString("Special", "SaveWizScript", nullptr, ini);
  std::remove(cue.c_str());
  wizard.answer(0, "[Report]\r\n[Record]\r\nNumField=NOSUCH\r\n");
  ASSERT_TRUE(bridge.RunWizard()) << shown(host);
  writeFile(cue, "");
  finishWizard(bridge);
  EXPECT_TRUE(placedFields(c).empty());
  EXPECT_FALSE(host.messages().empty());
  EXPECT_FALSE(fileExists(doc->m_scriptPath));
  EXPECT_TRUE(frame.isEnabled());
}

}  // namespace

// ---- The wizard from the main frame ----

// A report the wizard made is an untitled report like any other: File >
// Save writes no other report's file, the PDF printer's file and Save As
// are proposed in the user's folders, never in the program's temporary
// folder (which goes when the program ends). A wizard cancelled leaves
// the window without a report, and nothing to save under the name of the
// report before it.
TEST(WizardFrame, TheWizardsReportIsUntitledAndACancelledWizardLeavesNoReport) {
  const std::string dir = scratchDir("wizard_frame");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}};
  writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 20)})}));
  writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=NAME,F,0.5\n");
  ProgramStart p(Edition::Xbase, {}, dir + "/orders.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  StandInWizard wizard("wizard_frame_program");
  const std::string before = dir + "/before.kxb";
  p.host.answerFile(before);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), before) << p.firstMessage();
  const std::string saved = readFile(before);

  // File > New, Report Wizards, the master table; the wizard's script.
  auto runWizard = [&](int status, const std::string& script) {
    wizard.answer(status, script);
    p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdWizards); });
    p.host.answerFile(dir + "/ORDERS.DBF");
    ASSERT_TRUE(p.choose(32000));
    ASSERT_TRUE(ProgramStart::waitFor([&] { return p.frame().isEnabled() && fileExists(wizard.dir + "/args"); }));
    std::remove((wizard.dir + "/args").c_str());
  };
  auto inTemporaryFolder = [](const std::string& path) { return path.starts_with(privateTempFolder()); };
  ASSERT_NO_FATAL_FAILURE(runWizard(0, "[Report]\r\n[Record]\r\nCharField=NAME,F,0\r\n"));
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  EXPECT_EQ(p.doc().title(), "Untitled");
  EXPECT_EQ(p.doc().pathName(), "");

  // Save asks for a name; Save As starts in the user's folders.
  const size_t asked = p.host.fileRequests().size();
  p.host.cancelFile();
  ASSERT_TRUE(p.choose(30010));
  ASSERT_EQ(p.host.fileRequests().size(), asked + 1);
  EXPECT_FALSE(inTemporaryFolder(p.host.fileRequests().back().initialDir)) << p.host.fileRequests().back().initialDir;
  EXPECT_EQ(readFile(before), saved);

  // The PDF printer's file: "Untitled.pdf" outside the temporary folder.
  p.host.onDialog("CommonPrintDlg", [](Dialog& d) {
    d.userSelect(CommonPrintDialog::kIdPrinter,
                 d.findStringExact(CommonPrintDialog::kIdPrinter, -1, std::string(gdi::kPdfPrinterName)));
    d.userClick(kIdOk);
  });
  p.host.cancelFile();
  ASSERT_TRUE(p.choose(CKesView::kCmdFilePrint));
  ASSERT_TRUE(ProgramStart::waitFor([&] { return p.doc().m_busy == 0; }));
  ASSERT_EQ(p.host.fileRequests().size(), asked + 2);
  const FileDialogRequest& pdf = p.host.fileRequests().back();
  EXPECT_EQ(std::string(fileNamePart(pdf.fileName)), "Untitled.pdf");
  EXPECT_FALSE(inTemporaryFolder(pdf.fileName)) << pdf.fileName;
  EXPECT_FALSE(inTemporaryFolder(pdf.initialDir)) << pdf.initialDir;

  // Cancelled: no report, no name, nothing to save.
  p.host.answer(kIdNo);  // the wizard's report is not saved
  ASSERT_NO_FATAL_FAILURE(runWizard(1, ""));
  EXPECT_FALSE(p.doc().m_bReportLoaded);
  EXPECT_EQ(p.doc().pathName(), "");
  EXPECT_EQ(p.doc().m_szReportPath, "");
  EXPECT_FALSE(p.choose(30010));
  EXPECT_FALSE(p.choose(30020));
  EXPECT_EQ(readFile(before), saved);
}

namespace kes {

// The wizard reads the designer's window from its input and stands
// centred over it, kept on the screen.
TEST(Keswiz, ReadsTheDesignersWindowAndStandsCentredOverIt) {
  const std::string path = test::scratchDir("keswiz_window") + "/input";
  test::writeFile(path, "[System]\r\nProduct=0\r\nPitch=10\r\nPageWidth=8.00\r\nWindow=6291470\r\n\r\n"
                        "[TableDef]\r\nNAME=0,20\r\n");
  WizardInput input;
  std::string problem;
  ASSERT_TRUE(ReadWizardInput(path, input, problem)) << problem;
  EXPECT_EQ(input.window, 6291470ull);
  const QRect screen(0, 0, 1280, 1024);
  struct Case {
    QRect over;
    QPoint at;
  } cases[] = {
      {QRect(100, 100, 1000, 700), QPoint(280, 210)},  // centred
      {QRect(-500, 0, 600, 400), QPoint(0, 0)},        // kept on the screen
      {QRect(1100, 900, 600, 400), QPoint(640, 544)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WizardWindow::CentredOver(c.over, QSize(640, 480), screen).topLeft(), c.at) << c.over.x();
}

}  // namespace kes
