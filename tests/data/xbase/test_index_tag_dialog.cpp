// "Key Expression": the tags of an index file in the combo, the current
// tag preselected, OK copying at most 32 characters, Cancel leaving the
// caller's buffer; centred as "File Open" when a tag is chosen for an index
// file, in the screen's lower right corner beside the expression editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

TEST_F(TagDialogFixture, BesideTheEditorTheCurrentTagIsSelectedAndALongNameIsCut) {
  host.onDialog("DGetTag", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Key Expression");
    ASSERT_GE(d.curSel(200), 0);
    EXPECT_EQ(items(d)[size_t(d.curSel(200))], "ORDDATE");
    d.userType(200, std::string(40, 'T'));
    d.userClick(kIdOk);
  });
  char tag[kIndexTagBufferSize] = "orddate";  // found whatever its letter case
  EXPECT_EQ(RunIndexTagDialog(doc, path, tag, true), 1);
  EXPECT_EQ(std::string(tag), std::string(32, 'T'));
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
