// The key-index build before a run: related tables linked through key
// indexes the system builds read the same combinations as through the
// tables' own indexes; the progress window names the table and counts
// its records; Cancel in the window stops the build, keeps the indexes it
// had and builds no further table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "data/xbase/link_key_index.h"
#include "dialogs/report/print_command.h"
#include "platform/tempfiles.h"
#include "dialogs/xbase/build_index_dialog.h"
#include "dialogs/xbase/relations_dialog.h"
#include "document/linked_indexes.h"
#include "platform/ui/scripted_host.h"
#include "tests/data/xbase/relation_fixture.h"

namespace kes::test {
namespace {

struct KeyIndexBuild : Related {
  // The progress window is reached through the links kxb installs.
  KeyIndexBuild() { InstallXbaseDialogs(doc); }
  // The slot linked through a key index of its own, made empty as a
  // report's load makes it.
  int keyRelate(int slot, const char* expression, int linkSlot, const char* linkName, int kind, uint8_t flags) {
    XbaseFileSlot* s = x().fileSlot(slot);
    s->keyIndexFlag = 1;
    s->keyExpression = expression;
    const std::string path = LinkKeyIndexPath(s->alias);
    if (CreateLinkKeyIndex(s->path, expression, path) != 0) return -1;
    return relate(slot, linkSlot, linkName, path, kind, flags);
  }
  // Every combination of a run, and the status that ended it last.
  std::vector<Combination> combinations() {
    int status = 0;
    EXPECT_EQ(prepare(), 0);
    std::vector<Combination> out = walk(&status);
    out.push_back({uint32_t(status)});
    x().ReleaseRunBuffers();
    c->FreeValueBuffers();
    return out;
  }
};

TEST_F(KeyIndexBuild, KeyIndexesReadTheCombinationsOfTheTablesOwnIndexes) {
  ensureApp();
  relateSample();
  const std::vector<Combination> own = combinations();
  ASSERT_GT(own.size(), 2u);

  c->ClearDataModel();
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(keyRelate(cust, "CUSTNO", ord, "CUSTNO", 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(keyRelate(line, "ORDNO", ord, "ORDNO", 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);

  ScriptedDialogHost host;
  std::vector<std::string> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (CBuildIndexDlg* w = CBuildIndexDlg::window())
      seen.push_back(w->caption() + "|" + w->text(CBuildIndexDlg::kIdFileName));
  });
  watch.start(0);
  ASSERT_TRUE(BuildLinkedIndexes(doc));
  watch.stop();
  EXPECT_EQ(CBuildIndexDlg::window(), nullptr);
  EXPECT_EQ(host.modeless("BuildIndex"), nullptr);
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Vantry Build in Progress|Building Vantry Index for table cust.dbf to CUST.kesx. Please wait...",
                      "Vantry Build in Progress|Building Vantry Index for table line.dbf to LINE.kesx. Please wait...",
                  }));
  for (int slot : {cust, line}) {
    ASSERT_NE(x().fileSlot(slot)->index, nullptr) << slot;
    EXPECT_EQ(x().fileSlot(slot)->indexName, LinkKeyIndexPath(x().fileSlot(slot)->alias));
  }
  EXPECT_EQ(x().fileSlot(cust)->keyType, 'N');
  EXPECT_EQ(x().fileSlot(line)->keyType, 'C');
  EXPECT_EQ(combinations(), own);

  // The next run builds them again.
  EXPECT_TRUE(BuildLinkedIndexes(doc));
  EXPECT_EQ(combinations(), own);
}

TEST_F(KeyIndexBuild, CancelStopsTheBuildAndKeepsEveryIndexOpen) {
  ensureApp();
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(keyRelate(cust, "CUSTNO", ord, "CUSTNO", 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(keyRelate(line, "ORDNO", ord, "ORDNO", 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(keyRelate(note, "ORDNO", ord, "ORDNO", 2, kRelNoMatchSkip), 0);
  const std::string custBefore = readFile(x().fileSlot(cust)->indexName);
  const std::string lineBefore = readFile(x().fileSlot(line)->indexName);
  const std::string noteBefore = readFile(x().fileSlot(note)->indexName);

  // The user cancels once the window names the second table.
  ScriptedDialogHost host;
  int clicks = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    CBuildIndexDlg* w = CBuildIndexDlg::window();
    if (w && w->text(CBuildIndexDlg::kIdFileName).find("line.dbf") != std::string::npos && w->userClick(kIdCancel))
      ++clicks;
  });
  watch.start(0);
  EXPECT_FALSE(BuildLinkedIndexes(doc));
  watch.stop();
  EXPECT_GE(clicks, 1);
  EXPECT_EQ(CBuildIndexDlg::window(), nullptr);
  EXPECT_NE(readFile(x().fileSlot(cust)->indexName), custBefore) << "the first table was built";
  EXPECT_EQ(readFile(x().fileSlot(line)->indexName), lineBefore);
  EXPECT_EQ(readFile(x().fileSlot(note)->indexName), noteBefore);
  for (int slot : {cust, line, note}) EXPECT_NE(x().fileSlot(slot)->index, nullptr) << slot;

  // The next build starts with the flag cleared.
  watch.disconnect();
  EXPECT_TRUE(BuildLinkedIndexes(doc));
  EXPECT_NE(readFile(x().fileSlot(note)->indexName), noteBefore);
}

TEST_F(KeyIndexBuild, ATableThatCannotBeReadEndsTheBuildWithTheOldIndex) {
  ensureApp();
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(keyRelate(cust, "CUSTNO", ord, "CUSTNO", 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(keyRelate(line, "ORDNO", ord, "ORDNO", 2, kRelNoMatchSkip), 0);
  ScriptedDialogHost host;
  ASSERT_TRUE(BuildLinkedIndexes(doc));
  const std::string custBefore = readFile(x().fileSlot(cust)->indexName);
  const std::string lineBefore = readFile(x().fileSlot(line)->indexName);
  // The customer table's header now counts records its file lacks.
  std::string bytes = readFile(dir + "/cust.dbf");
  bytes[4] = 50;
  writeFile(dir + "/cust.dbf", bytes);
  EXPECT_FALSE(BuildLinkedIndexes(doc));
  EXPECT_EQ(readFile(x().fileSlot(cust)->indexName), custBefore);
  EXPECT_EQ(readFile(x().fileSlot(line)->indexName), lineBefore);
  EXPECT_NE(x().fileSlot(cust)->index, nullptr);
}

// Preview from the menu: the indexes are built behind the progress window
// first, and a Cancel there ends the command with "Report canceled".
TEST_F(KeyIndexBuild, CancelInTheWindowCancelsThePreview) {
  ensureApp();
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(keyRelate(cust, "CUSTNO", ord, "CUSTNO", 0, kRelNoMatchBlank), 0);
  ScriptedDialogHost host;
  QWidget frame;  // messages are shown over the main window
  doc.dialogs().SetFrameWindow(&frame);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (CBuildIndexDlg* w = CBuildIndexDlg::window()) w->userClick(kIdCancel);
  });
  watch.start(0);
  OnFilePrintPreview(doc);
  watch.stop();
  std::vector<std::string> shown;
  for (const auto& m : host.messages()) shown.push_back(m.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"Report canceled"}));
  EXPECT_EQ(CBuildIndexDlg::window(), nullptr);
  EXPECT_NE(x().fileSlot(cust)->index, nullptr);
  doc.dialogs().SetFrameWindow(nullptr);
}

// The window as the user sees it (Qt back end, offscreen): grabbed while
// the build runs, into the build folder (build_index.png), its caption,
// the table's line and the count of its records.
TEST_F(KeyIndexBuild, TheProgressWindowShowsTheTableAndItsCount) {
  ensureApp();
  std::vector<std::pair<int, std::string>> many;
  for (int i = 1; i <= 3000; ++i) many.push_back({(i * 7919) % 5000, "N" + std::to_string(i)});
  makeTables(kSampleOrders, many, kSampleLines, kSampleNotes);
  ASSERT_EQ(keyRelate(cust, "CUSTNO", ord, "CUSTNO", 0, kRelNoMatchBlank), 0);
  QImage shot;
  std::string title, line, count;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->windowTitle() != "Vantry Build in Progress") continue;
      title = w->windowTitle().toStdString();
      for (QLabel* label : w->findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        if (text.rfind("Building", 0) == 0) line = text;
        else if (text.find(" of ") != std::string::npos) count = text;
      }
      shot = w->grab().toImage();
    }
  });
  watch.start(0);
  ASSERT_TRUE(BuildLinkedIndexes(doc));
  watch.stop();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(QString(KES_BINARY_DIR) + "/xbase_windows");
  shot.save(QString(KES_BINARY_DIR) + "/xbase_windows/build_index.png");
  EXPECT_GT(shot.width(), 300);
  EXPECT_EQ(title, "Vantry Build in Progress");
  EXPECT_EQ(line, "Building Vantry Index for table cust.dbf to CUST.kesx. Please wait...");
  if (!count.empty()) EXPECT_NE(count.find(" of 3000"), std::string::npos) << count;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Vantry Build in Progress") EXPECT_FALSE(w->isVisible()) << "closed after the build";
}

}  // namespace
}  // namespace kes::test

namespace kes::test {
namespace {

// A key index's name comes from the stored alias: it stays in the private
// folder whatever the alias holds, and what stood under the name before
// (a link to another file included) is replaced, never written through.
TEST_F(KeyIndexBuild, KeyIndexNamesStayInThePrivateFolder) {
  const std::string folder = privateTempFolder();
  ASSERT_FALSE(folder.empty());
  struct Case {
    const char* alias;
    const char* name;
  };
  for (Case k : {Case{"CUST", "CUST.kesx"}, Case{"..\\..\\x", "______x.kesx"}, Case{"../x", "___x.kesx"},
                 Case{"a.b", "a_b.kesx"}, Case{"C:x", "C_x.kesx"}, Case{"", "KEY.kesx"}})
    EXPECT_EQ(LinkKeyIndexPath(k.alias), folder + k.name) << k.alias;

  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  XbaseFileSlot* s = x().fileSlot(cust);
  s->keyIndexFlag = 1;
  s->keyExpression = "CUSTNO";
  const std::string victim = dir + "/victim.txt";
  writeFile(victim, "keep me");
  const std::string path = LinkKeyIndexPath(s->alias);
  std::remove(path.c_str());
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_TRUE(x().CreateLinkKeyIndexFile(cust));
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_GT(readFile(path).size(), 0u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kes::test
