// "Key Expression": the tags of an index file in a drop-down list (on
// both dialog hosts), the current tag preselected, Cancel leaving the
// caller's buffer; centred as "File Open" when a tag is chosen for an index
// file, in the screen's lower right corner beside the expression editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "composite/composite.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/relations_dialog.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/index_files.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct TagDialogFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::string path = test::scratchDir("tags") + "/ORDERS.CDX";
  TagDialogFixture() {
    test::ensureApp();
    setEdition(Edition::Xbase);
    doc.CreateReportObjects();
    InstallXbaseDialogs(doc);
    doc.composite()->indexReader().ansiData = 1;
    std::vector<ixw::TagSpec> tags;
    for (const char* name : {"ORDNO", "CUSTNO", "ORDDATE"}) {
      ixw::TagSpec t;
      t.name = name;
      t.fox.keyLength = 7;
      t.fox.expression = name;
      t.entries = {{ixw::textKey("0000001", 7), 1}};
      tags.push_back(t);
    }
    test::writeFile(path, ixw::cdxFile(tags));
  }
  std::vector<std::string> items(Dialog& d) {
    std::vector<std::string> out;
    for (const ListItem& s : d.control(200)->items) out.push_back(s.text);
    return out;
  }
};

TEST_F(TagDialogFixture, ChooseIndexTagListsTheTagsAndCopiesTheChosenOne) {
  host.onDialog("DGetTag", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "File Open");
    EXPECT_EQ(d.text(201), "ORDERS.CDX");
    std::vector<std::string> tags = items(d);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"CUSTNO", "ORDDATE", "ORDNO"}));
    EXPECT_EQ(d.curSel(200), 0);  // an empty tag: the first entry
    const std::vector<std::string> shown = items(d);
    d.userSelect(200, int(std::find(shown.begin(), shown.end(), "CUSTNO") - shown.begin()));
    d.userClick(kIdOk);
  });
  char tag[kIndexTagBufferSize] = "OLD";
  EXPECT_TRUE(doc.ChooseIndexTag(path.c_str(), tag));
  EXPECT_STREQ(tag, "CUSTNO");
  EXPECT_TRUE(host.problems().empty());
}

TEST_F(TagDialogFixture, CancelKeepsTheCallersTag) {
  host.onDialog("DGetTag", [&](Dialog& d) {
    d.userSelect(200, 0);
    d.userClick(kIdCancel);
  });
  char tag[kIndexTagBufferSize] = "KEEP";
  EXPECT_FALSE(doc.ChooseIndexTag(path.c_str(), tag));
  EXPECT_STREQ(tag, "KEEP");
  EXPECT_EQ(RunIndexTagDialog(doc, path, tag, true), 0);
  EXPECT_STREQ(tag, "KEEP");
  // Without the dialog layer's link nothing is asked: a cancel.
  doc.m_reportDialogs.indexTag = nullptr;
  EXPECT_FALSE(doc.ChooseIndexTag(path.c_str(), tag));
  EXPECT_STREQ(tag, "KEEP");
}

// The tags are a list: a name the index does not hold cannot be typed,
// and OK hands back the tag selected.
TEST_F(TagDialogFixture, BesideTheEditorTheCurrentTagIsSelectedAndNoneCanBeTyped) {
  host.onDialog("DGetTag", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Key Expression");
    ASSERT_GE(d.curSel(200), 0);
    EXPECT_EQ(items(d)[size_t(d.curSel(200))], "ORDDATE");
    EXPECT_FALSE(d.userType(200, "NOSUCH"));
    EXPECT_EQ(d.text(200), "ORDDATE");
    d.userClick(kIdOk);
  });
  char tag[kIndexTagBufferSize] = "orddate";  // found whatever its letter case
  EXPECT_EQ(RunIndexTagDialog(doc, path, tag, true), 1);
  EXPECT_STREQ(tag, "ORDDATE");
}

// On screen the tag box is a drop-down list: not editable, its keys pick a
// tag by its first letter.
TEST_F(TagDialogFixture, OnScreenTheTagBoxIsAList) {
  QWidget frame;
  doc.dialogs().SetFrameWindow(&frame);
  setDialogHost(nullptr);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* win = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "File Open") win = w;
    ASSERT_NE(win, nullptr);
    auto* tags = win->findChild<QComboBox*>("ctl200");
    auto* ok = win->findChild<QPushButton*>("ctl1");
    if (!tags || !ok) {
      win->close();
      FAIL() << "no tag list or OK";
    }
    seen = true;
    EXPECT_FALSE(tags->isEditable());
    EXPECT_EQ(tags->lineEdit(), nullptr);
    EXPECT_EQ(tags->count(), 3);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "C");
    QApplication::sendEvent(tags, &press);
    EXPECT_EQ(tags->currentText(), "CUSTNO");
    ok->click();
  });
  char tag[kIndexTagBufferSize] = "";
  EXPECT_TRUE(doc.ChooseIndexTag(path.c_str(), tag));
  setDialogHost(&host);
  doc.dialogs().SetFrameWindow(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_STREQ(tag, "CUSTNO");
}

// Reading a key expression by a tag the index does not hold says the tag
// is missing, not that the file cannot be opened.
TEST_F(TagDialogFixture, AnUnknownTagIsNamedAsTheMissingPart) {
  CKesComposite& c = *doc.composite();
  struct Case {
    std::string index, tag;
    int status;
    const char* shown;
  } const cases[] = {{path, "CUSTNO", 0, nullptr},
                     {path, "NOSUCH", 3116, "Index tag not found"},
                     {path, "", 3116, "Index tag not found"},
                     {path + ".gone", "CUSTNO", 3106, "Cannot open index file (file may be in use)"}};
  for (const Case& k : cases) {
    std::string expression;
    EXPECT_EQ(c.ReadIndexExpression(expression, k.index, k.tag), k.status) << k.tag;
    if (k.shown) EXPECT_STREQ(c.GetEngineErrorText(k.status), k.shown) << k.tag;
    else EXPECT_EQ(expression, "CUSTNO");
  }
}

// The lower right corner: 4 pixels in from the right edge and down to a
// multiple of 8, one inch above the bottom; sizes count both edges.
TEST(TagDialogCorner, LeftAlignedToEightTopOneInchUp) {
  struct Case {
    QSize screen, dialog;
    int dpi;
    QPoint at;
  } cases[] = {
      {{1024, 768}, {300, 200}, 96, {712, 471}},    // 719 -> 712
      {{1920, 1080}, {251, 120}, 120, {1664, 839}},  // 1664 stays
      {{200, 200}, {300, 150}, 96, {-112, -47}},     // -105 -> -112
  };
  for (const Case& c : cases) EXPECT_EQ(IndexTagDialogCorner(c.screen, c.dialog, c.dpi), c.at);
}

}  // namespace
