// Copy and Paste between report windows, each its own program start, as
// a person does it on one X display (a private Xvfb: the offscreen
// platform keeps its clipboard inside its process). One start of this
// test program copies a field of a kxb report (clicked, Edit > Copy) and
// keeps serving the clipboard; another start pastes it into another kxb
// report (Edit > Paste, the cursor beside its order number) and saves it,
// and a third into a ksq report over the same orders in SQLite. Each
// pasted report, printed by another run of its program, shows every
// order's customer number as the data has it. The clipboard's text is
// the field's name for other programs.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "composite/composite.h"
#include "platform/ui/clipboard.h"
#include "samples/sample_data.h"
#include "tests/app/program_frame.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

#include "tests/app/private_display.h"

using namespace kes;

namespace frame_clipboard {

constexpr uint32_t kCmdCopy = 30120, kCmdPaste = 30130, kCmdSaveAs = 30020;
constexpr int kOrders = 12;
constexpr char kRoleVariable[] = "KES_CLIPBOARD_ROLE", kFolderVariable[] = "KES_CLIPBOARD_FOLDER";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Clicks the middle of the placed field named name.
bool clickField(test::ProgramFrame& p, const std::string& name) {
  const LayoutItem* item = nullptr;
  for (LayoutItem* i = p.doc().composite()->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == name) item = i;
  if (!item) return false;
  const CKesDoc::LayoutCursor& cursor = p.doc().m_cursor;
  QTest::mouseClick(p.frame()->layoutView(), Qt::LeftButton, {},
                    QPoint((item->left + item->right) / 2 - cursor.scrollX, (item->top + item->bottom) / 2 - cursor.scrollY));
  return p.doc().m_selection.total == 1;
}

// The start that copies: CUSTNO of its report, then the clipboard served
// until the test says the pastes are done.
void copyRole(const std::string& folder) {
  test::ProgramFrame p(Edition::Xbase, {}, folder + "/copy.kss");
  ASSERT_TRUE(p.started);
  p.frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.frame()));
  ASSERT_TRUE(clickField(p, "CUSTNO"));
  ASSERT_TRUE(p.choose(kCmdCopy));
  test::writeFile(folder + "/copied", "");
  ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(folder + "/pasted"); }));
}

// A start that pastes into its report (kxb or ksq) beside the order
// number and saves it as report; the clipboard's text beside it.
void pasteRole(const std::string& folder, Edition e, const std::string& report) {
  if (e == Edition::Sql) ASSERT_TRUE(test::sampleDatabase());
  const std::string script = e == Edition::Sql ? test::sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\n")
                                               : folder + "/paste.kss";
  test::ProgramFrame p(e, {}, script);
  ASSERT_TRUE(p.started);
  p.frame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.frame()));
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Right, Qt::ControlModifier);
  // Paste is offered once the other start's items are on the clipboard.
  ASSERT_TRUE(test::waitUntil([&] { return p.choose(kCmdPaste); }));
  test::writeFile(report + ".text", clipboardText());
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(kCmdSaveAs));
  EXPECT_TRUE(p.host.messages().empty()) << testing::PrintToString(p.messages());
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
  if (name == "copy") copyRole(folder);
  if (name == "kxb") pasteRole(folder, Edition::Xbase, folder + "/pasted.kxb");
  if (name == "ksq") pasteRole(folder, Edition::Sql, folder + "/pasted.ksq");
}

TEST(FrameClipboard, AFieldCopiedInOneWindowPastesIntoAnotherKxbAndKsqWindow) {
  using namespace frame_clipboard;
  if (!test::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed: no display shared by two program starts";
  ASSERT_TRUE(test::sampleDatabase());
  test::PrivateDisplay display;
  ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
  const std::string folder = test::scratchDir("frame_clipboard"), data = folder + "/data";
  std::filesystem::create_directories(data);
  samples::writeXbaseSet(data, kOrders, true);
  // The copied report places the customer number beside the order number.
  test::writeFile(folder + "/copy.kss", "[Report]\nMasterTable=" + data +
                                            "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,2,2,,6,0,0\n");
  test::writeFile(folder + "/paste.kss", "[Report]\nMasterTable=" + data + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n");

  test::Running copier(role(display.name, folder, "copy"));
  ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(folder + "/copied") || copier.ended(); }))
      << test::readFile(folder + "/copy.out");
  ASSERT_TRUE(test::fileExists(folder + "/copied")) << test::readFile(folder + "/copy.out");
  for (const char* name : {"kxb", "ksq"})
    EXPECT_EQ(test::run(role(display.name, folder, name)), 0) << test::readFile(folder + "/" + name + ".out");
  test::writeFile(folder + "/pasted", "");
  EXPECT_EQ(copier.wait(), 0) << test::readFile(folder + "/copy.out");

  // Other programs read the field's name.
  EXPECT_EQ(test::readFile(folder + "/pasted.kxb.text"), "ORDERS->CUSTNO");

  // kxb: the customer number of each order as the table has it.
  const std::map<std::string, std::string> kxb = printedLines("kxb", folder + "/pasted.kxb", folder);
  const int customers = samples::customerCount(kOrders);
  for (int n = 1; n <= kOrders; ++n) {
    const std::string order = samples::orderKey(n);
    ASSERT_TRUE(kxb.count(order)) << order << testing::PrintToString(kxb);
    EXPECT_EQ(kxb.at(order), std::to_string(samples::makeOrder(n, customers).customer)) << order;
  }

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
