// Copy and Paste between report windows, each its own program start, as
// a person does it on one X display (a private Xvfb: the offscreen
// platform keeps its clipboard inside its process). One start of this
// test program copies a field of a kxb report (clicked, Edit > Copy) and
// keeps serving the clipboard; another start pastes it into another kxb
// report (Edit > Paste, the cursor beside its order number) and saves it,
// and a third into a ksq report over the same orders in SQLite. Each
// pasted report, printed by another run of its program, shows every
// order's customer number as the data has it. The clipboard's text is
// the field's name for other programs. A field copied in ksq pastes into
// kxb the same way, also from a report over a SELECT statement of the
// user's; pasted into a report without such a column, it is named to the
// user and nothing is pasted. A column is found by its name in any case,
// in the one table that has it when the tables are called otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/start_dialog.h"
#include "composite/composite.h"
#include "platform/ui/clipboard.h"
#include "samples/sample_data.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_start.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

#include "tests/app/private_display.h"

using namespace kes;

namespace frame_clipboard {

constexpr uint32_t kCmdCopy = 30120, kCmdPaste = 30130, kCmdSaveAs = 30020, kCmdNewUserSql = 32002;
constexpr int kOrders = 12;
constexpr char kRoleVariable[] = "KES_CLIPBOARD_ROLE", kFolderVariable[] = "KES_CLIPBOARD_FOLDER";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Clicks the middle of the placed field named name (in any case).
bool clickField(test::ProgramFrame& p, const std::string& name) {
  const LayoutItem* item = nullptr;
  for (LayoutItem* i = p.doc().composite()->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemField) &&
        QString::fromStdString(static_cast<FieldRecord*>(i)->name).compare(QString::fromStdString(name),
                                                                           Qt::CaseInsensitive) == 0)
      item = i;
  if (!item) return false;
  const CKesDoc::LayoutCursor& cursor = p.doc().m_cursor;
  QTest::mouseClick(p.frame()->layoutView(), Qt::LeftButton, {},
                    QPoint((item->left + item->right) / 2 - cursor.scrollX, (item->top + item->bottom) / 2 - cursor.scrollY));
  return p.doc().m_selection.total == 1;
}

// The start that copies: the customer number of its report (kxb's
// copy.kss, or ksq's made by File > New User SQL over a statement on the
// sample orders), or the field named of a script's report, then the
// clipboard served until the test that started it says the pastes are
// done, or has gone (the pastes, each a start of its own, take as long as
// they take).
void copyRole(const std::string& folder, Edition e, const std::string& script = {},
              const std::string& field = "CUSTNO") {
  const pid_t starter = getppid();
  if (e == Edition::Sql) ASSERT_TRUE(test::sampleDatabase());
  test::ProgramFrame p(e, {}, !script.empty() ? script : e == Edition::Sql ? std::string() : folder + "/copy.kss");
  ASSERT_TRUE(p.started);
  if (e == Edition::Sql && script.empty()) {
    p.answerNewReportData();
    p.host.onDialog("ListTables", [](Dialog& d) {
      d.userType(203, "select ordno, custno from orders");
      d.userClick(kIdOk);
    });
    p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdInstant); });
    ASSERT_TRUE(p.choose(kCmdNewUserSql));
    ASSERT_TRUE(p.doc().m_bUserSqlReport) << testing::PrintToString(p.messages());
  }
  p.frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.frame(), test::kHangBoundMs));
  ASSERT_TRUE(clickField(p, field));
  ASSERT_TRUE(p.choose(kCmdCopy));
  test::writeFile(folder + "/copied", "");
  // (Against a hang: the two pastes, each within a run's bound.)
  ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(folder + "/pasted") || getppid() != starter; },
                              test::kRunBound * 3));
  EXPECT_EQ(getppid(), starter) << "the test that started it has gone";
}

// A start that pastes into its report (kxb or ksq; kxb's script named;
// ksq's over the orders, joined to their customers when asked) beside the
// order number and saves it as report; the clipboard's text beside it,
// and the messages it showed.
void pasteRole(const std::string& folder, Edition e, const std::string& kxbScript, const std::string& report,
               bool joinCustomers = false) {
  if (e == Edition::Sql) ASSERT_TRUE(test::sampleDatabase());
  const std::string script =
      e == Edition::Sql ? test::sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\n") : folder + "/" + kxbScript;
  test::ProgramFrame p(e, {}, script);
  ASSERT_TRUE(p.started);
  if (joinCustomers) {
    constexpr uint32_t kCmdJoins = 30610;
    test::answerNewJoin(p.host, "customer", "custno");
    ASSERT_TRUE(p.choose(kCmdJoins));
  }
  p.frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.frame(), test::kHangBoundMs));
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Right, Qt::ControlModifier);
  // Paste is offered once the other start's items are on the clipboard.
  ASSERT_TRUE(test::waitUntil([&] { return p.choose(kCmdPaste); }));
  test::writeFile(report + ".text", clipboardText());
  std::string said;
  for (const auto& m : p.host.messages()) said += m.text + "\n";
  test::writeFile(report + ".said", said);
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(kCmdSaveAs));
}

// Another start of this test program on the display, in the role given.
test::Command role(const std::string& display, const std::string& folder, const std::string& name) {
  test::Command c;
  c.program = "/proc/self/exe";
  c.args = {"--gtest_filter=FrameClipboardRole.Run"};
  // Its own scratch folders, kept until this test's go: the ksq report
  // names the data source its start set up.
  c.env = {"DISPLAY=" + display, "KES_TEST_PLATFORM=xcb", std::string(kRoleVariable) + "=" + name,
           std::string(kFolderVariable) + "=" + folder, "KES_HOME", "WAYLAND_DISPLAY", "KES_KEEP_TEST_FILES=1"};
  c.out = c.err = folder + "/" + name + ".out";
  return c;
}

// Each order's line of a report printed by another run of program:
// order number to the rest of its line.
std::map<std::string, std::string> printedLines(const std::string& program, const std::string& report,
                                                const std::string& folder) {
  const size_t dot = report.rfind('.');
  const std::string pdf = report.substr(0, dot) + ".pdf", text = report.substr(0, dot) + ".txt";
  std::map<std::string, std::string> lines;
  EXPECT_EQ(test::run(test::buildProgram(program, folder + "/print-home", {"/G", report}, folder + "/print.out",
                                         folder + "/print.out")),
            0)
      << test::readFile(folder + "/print.out");
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) return lines;
  for (const std::string& line : test::wordsByLine(test::readFile(text))) {
    const size_t blank = line.find(' ');
    lines[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return lines;
}

}  // namespace frame_clipboard

// The roles the test below starts; alone it has nothing to do.
TEST(FrameClipboardRole, Run) {
  using namespace frame_clipboard;
  const std::string name = env(kRoleVariable), folder = env(kFolderVariable);
  if (name.empty()) GTEST_SKIP() << "started by FrameClipboard only";
  if (name == "copy") copyRole(folder, Edition::Xbase);
  if (name == "copy-ksq") copyRole(folder, Edition::Sql);
  if (name == "kxb") pasteRole(folder, Edition::Xbase, "paste.kss", folder + "/pasted.kxb");
  if (name == "ksq") pasteRole(folder, Edition::Sql, "", folder + "/pasted.ksq");
  if (name == "kxb-lines") pasteRole(folder, Edition::Xbase, "lines.kss", folder + "/lines.kxb");
  if (name == "copy-clients") copyRole(folder, Edition::Xbase, folder + "/clients.kss", "NAME");
  if (name == "ksq-joined") pasteRole(folder, Edition::Sql, "", folder + "/joined.ksq", true);
}

namespace frame_clipboard {

// The orders' data for kxb, its scripts: copy.kss places the customer
// number beside the order number, paste.kss the order number alone,
// lines.kss the order lines (no customer number).
std::string writeXbaseReports(const std::string& folder) {
  const std::string data = folder + "/data";
  std::filesystem::create_directories(data);
  samples::writeXbaseSet(data, kOrders, true);
  test::writeFile(folder + "/copy.kss", "[Report]\nMasterTable=" + data +
                                            "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,2,2,,6,0,0\n");
  test::writeFile(folder + "/paste.kss", "[Report]\nMasterTable=" + data + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n");
  test::writeFile(folder + "/lines.kss", "[Report]\nMasterTable=" + data + "/LINES.DBF\n[Record]\nCharField=ORDNO,F,0\n");
  // The customers under another name: clients.kss places their numbers
  // and names.
  std::filesystem::copy_file(data + "/CUSTOMER.DBF", data + "/CLIENTS.DBF");
  test::writeFile(folder + "/clients.kss", "[Report]\nMasterTable=" + data +
                                               "/CLIENTS.DBF\n[Record]\nNumField=CUSTNO,F,0,0,,6,0,0\nCharField=NAME,F,1\n");
  return data;
}

// Runs the copying start named copier while the pasting starts run, each
// to its end; then lets the copier go.
void copyThenPaste(const test::PrivateDisplay& display, const std::string& folder, const std::string& copier,
                   const std::vector<std::string>& pasters) {
  test::Running copying(role(display.name, folder, copier));
  ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(folder + "/copied") || copying.ended(); }))
      << test::readFile(folder + "/" + copier + ".out");
  ASSERT_TRUE(test::fileExists(folder + "/copied")) << test::readFile(folder + "/" + copier + ".out");
  for (const std::string& name : pasters)
    EXPECT_EQ(test::run(role(display.name, folder, name)), 0) << test::readFile(folder + "/" + name + ".out");
  test::writeFile(folder + "/pasted", "");
  EXPECT_EQ(copying.wait(), 0) << test::readFile(folder + "/" + copier + ".out");
}

// kxb: the customer number of each order as the table has it.
void expectKxbCustomers(const std::string& report, const std::string& folder) {
  const std::map<std::string, std::string> kxb = printedLines("kxb", report, folder);
  const int customers = samples::customerCount(kOrders);
  for (int n = 1; n <= kOrders; ++n) {
    const std::string order = samples::orderKey(n);
    ASSERT_TRUE(kxb.count(order)) << order << testing::PrintToString(kxb);
    EXPECT_EQ(kxb.at(order), std::to_string(samples::makeOrder(n, customers).customer)) << order;
  }
}

// The sample data and a private display the program starts share.
class FrameClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed: no display shared by two program starts";
    ASSERT_TRUE(test::sampleDatabase());
    display = std::make_unique<test::PrivateDisplay>();
    ASSERT_NE(display->display(), nullptr) << "Xvfb did not start";
  }
  std::unique_ptr<test::PrivateDisplay> display;
};

}  // namespace frame_clipboard

using frame_clipboard::FrameClipboard;

TEST_F(FrameClipboard, AFieldCopiedInOneWindowPastesIntoAnotherKxbAndKsqWindow) {
  using namespace frame_clipboard;
  const std::string folder = test::scratchDir("frame_clipboard");
  writeXbaseReports(folder);
  copyThenPaste(*display, folder, "copy", {"kxb", "ksq"});
  for (const char* report : {"/pasted.kxb.said", "/pasted.ksq.said"}) EXPECT_EQ(test::readFile(folder + report), "");

  // Other programs read the field's name.
  EXPECT_EQ(test::readFile(folder + "/pasted.kxb.text"), "ORDERS->CUSTNO");
  expectKxbCustomers(folder + "/pasted.kxb", folder);

  // ksq: the column of its own master table, as sqlite3 reads it.
  const std::map<std::string, std::string> ksq = printedLines("ksq", folder + "/pasted.ksq", folder);
  const std::vector<std::string> rows =
      test::sqliteRows(test::odbcSandbox().samplesDb, "SELECT ordno, custno FROM orders ORDER BY ordno", " ");
  ASSERT_FALSE(rows.empty());
  int seen = 0;
  for (const std::string& row : rows) {
    const std::string order = row.substr(0, row.find(' '));
    if (!ksq.count(order)) continue;
    ++seen;
    EXPECT_EQ(ksq.at(order), row.substr(row.find(' ') + 1)) << order;
  }
  EXPECT_GT(seen, 10) << testing::PrintToString(ksq);
}

TEST_F(FrameClipboard, AFieldCopiedInKsqPastesIntoKxbOrSaysWhyItCannot) {
  using namespace frame_clipboard;
  const std::string folder = test::scratchDir("frame_clipboard_ksq");
  writeXbaseReports(folder);
  copyThenPaste(*display, folder, "copy-ksq", {"kxb", "kxb-lines"});

  // Into the orders: placed, each order's customer number printed.
  EXPECT_EQ(test::readFile(folder + "/pasted.kxb.said"), "");
  expectKxbCustomers(folder + "/pasted.kxb", folder);
  // Into the order lines, which have no customer number: the user is
  // told which field, and the report holds no field but its own.
  const std::string said = test::readFile(folder + "/lines.kxb.said");
  EXPECT_NE(said.find("custno"), std::string::npos) << said;
  EXPECT_NE(said.find("not pasted"), std::string::npos) << said;
  for (const auto& [order, rest] : printedLines("kxb", folder + "/lines.kxb", folder))
    EXPECT_EQ(rest, "") << order;
}

// The same column under other table names: the customers' NAME of
// CLIENTS.DBF, copied in kxb, pastes into a ksq report over the orders
// joined to the table customer, whose only column of that name is name;
// each order prints its customer's name as sqlite3 joins them.
TEST_F(FrameClipboard, AFieldPastesIntoTheOneColumnOfItsNameWhateverItsTableIsCalled) {
  using namespace frame_clipboard;
  const std::string folder = test::scratchDir("frame_clipboard_named");
  writeXbaseReports(folder);
  copyThenPaste(*display, folder, "copy-clients", {"ksq-joined"});
  EXPECT_EQ(test::readFile(folder + "/joined.ksq.said"), "");
  const std::map<std::string, std::string> printed = printedLines("ksq", folder + "/joined.ksq", folder);
  const std::vector<std::string> rows = test::sqliteRows(
      test::odbcSandbox().samplesDb, "SELECT ordno, name FROM orders JOIN customer USING (custno) ORDER BY ordno", " ");
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows) {
    const std::string order = row.substr(0, row.find(' '));
    ASSERT_TRUE(printed.count(order)) << order << testing::PrintToString(printed);
    EXPECT_EQ(printed.at(order), row.substr(row.find(' ') + 1)) << order;
  }
}
