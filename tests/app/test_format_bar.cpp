// The format bar controller: the state table from the selection, the
// point-size list and its commit.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "app/format_bar.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "document/item_fonts.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/commands/menus.h"
#include "platform/helpers.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct BarFixture {
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  std::unique_ptr<CMainFrame> frame;
  FormatBarController* bar = nullptr;

  BarFixture() {
    test::ensureApp();
    EXPECT_TRUE(doc.CreateReportObjects());
    FontTable& fonts = doc.output().m_FontTable;
    fonts.append({"Arial"});
    size_t fixed = fonts.append({"Courier Fixed"});
    uint8_t* e = fonts.entry(fixed);
    const uint8_t sizes[] = {8, 10, 12};
    e[kFontSizeCount] = 3;
    std::copy(std::begin(sizes), std::end(sizes), e + kFontSizes);
    frame = std::make_unique<CMainFrame>(app);
    bar = frame->formatBar();
    doc.m_bReportLoaded = true;
    frame->show();
    frame->ShowFormatBar(true);
  }
  TextItem* text(int face, int size, uint8_t style, bool trimmed, bool selected = true) {
    TextItem* t = doc.CreateTextItem("x", 0, 0, 1, style, 0, trimmed);
    t->typeface = face;
    t->pointSize = size;
    if (selected) t->itemFlags |= kItemSelected;
    doc.composite()->InsertReadingOrder(t);
    return t;
  }
  std::vector<std::string> sizes() const {
    std::vector<std::string> out;
    for (int i = 0; i < bar->pointSizeCombo()->count(); ++i)
      out.push_back(fromQString(bar->pointSizeCombo()->itemText(i)));
    return out;
  }
};

}  // namespace

TEST(FormatBar, StateTableFollowsTheSelection) {
  BarFixture f;
  TextItem* a = f.text(0, 100, 1, true);
  TextItem* b = f.text(0, 120, 0, true);
  f.bar->UpdateState();
  struct Case {
    uint32_t id;
    bool enabled;
    int check;
  } cases[] = {
      {20202, true, 2},  // one of two bold
      {20203, true, 0}, {20205, true, 1}, {20206, true, 0},
      {20208, false, 0},  // justify needs word-wrapped fields only
      {20209, true, 1},   // both trimmed
      {20210, true, 0},  {20211, false, 0}, {20212, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.bar->state(c.id).enabled, c.enabled) << c.id;
    EXPECT_EQ(f.bar->state(c.id).check, c.check) << c.id;
  }
  EXPECT_EQ(f.bar->typefaceIndex(), 0);
  EXPECT_EQ(f.bar->pointSize(), -1);  // two sizes
  // Trim with every item trimmed untrims them all; bold with some bold
  // makes all bold.
  f.frame->router().send(20209);
  EXPECT_TRUE((a->itemFlags & kItemUntrimmed) && (b->itemFlags & kItemUntrimmed));
  f.frame->router().send(20202);
  EXPECT_TRUE((a->style & 1) && (b->style & 1));
  // Two typefaces, one with a fixed size list: no typeface, no sizes.
  b->typeface = 1;
  f.bar->UpdateState();
  EXPECT_EQ(f.bar->typefaceIndex(), -1);
  EXPECT_EQ(f.bar->typefaceCombo()->currentIndex(), -1);
  EXPECT_EQ(f.bar->pointSizeCombo()->count(), 0);
  EXPECT_FALSE(f.bar->pointSizeCombo()->isEnabled());
}

TEST(FormatBar, WordWrappedFieldsEnableJustifyNotCenter) {
  BarFixture f;
  FieldRecord* memo = f.doc.composite()->NewFieldRecord();
  memo->format = 0x40;  // a character field shown word-wrapped
  memo->itemFlags |= kItemSelected;
  f.doc.composite()->InsertReadingOrder(memo);
  f.bar->UpdateState();
  EXPECT_FALSE(f.bar->state(20206).enabled);
  EXPECT_TRUE(f.bar->state(20208).enabled);
  f.text(0, 100, 0, true);
  f.bar->UpdateState();
  EXPECT_TRUE(f.bar->state(20206).enabled);
  EXPECT_FALSE(f.bar->state(20208).enabled);
}

TEST(FormatBar, SizeListIsInNumericOrderAndCommitsChecked) {
  BarFixture f;
  TextItem* a = f.text(0, 95, 0, true);
  TextItem* b = f.text(0, 95, 0, true);
  f.text(0, 1050, 0, true, false);  // an unselected 105-point item is listed too
  f.bar->UpdateState();
  EXPECT_EQ(f.sizes(), (std::vector<std::string>{"  8", "  9", "  9.5", " 10", " 11", " 12", " 14", " 16",
                                                 " 18", " 20", " 22", " 24", " 26", " 28", " 36", " 48",
                                                 " 72", "105"}));
  EXPECT_EQ(fromQString(f.bar->pointSizeCombo()->currentText()), "  9.5");
  struct Case {
    const char* typed;
    int applied;  // -1: refused with a beep
  } cases[] = {{"10.5", 105}, {"4", 40}, {"500", 5000}, {"3.9", -1}, {"500.1", -1}, {"abc", -1}};
  for (const Case& c : cases) {
    const int beeps = f.host.beeps();
    const int before = a->pointSize;
    f.bar->pointSizeCombo()->setEditText(c.typed);
    f.frame->OnPointSizeNotify(kCmdPointSizeEnter);
    if (c.applied < 0) {
      EXPECT_EQ(f.host.beeps(), beeps + 1) << c.typed;
      EXPECT_EQ(a->pointSize, before) << c.typed;
    } else {
      EXPECT_EQ(a->pointSize, c.applied) << c.typed;
      EXPECT_EQ(b->pointSize, c.applied) << c.typed;
    }
  }
  // The next refresh lists 10.5 among the sizes.
  a->pointSize = b->pointSize = 105;
  f.bar->UpdateState();
  const std::vector<std::string> s = f.sizes();
  EXPECT_NE(std::find(s.begin(), s.end(), " 10.5"), s.end());
}

// A new font table with a report loaded repaints every pane of the layout
// and refills the format bar's typeface list from the table; without a
// report the list is left alone.
TEST(FormatBar, NewFontTableRefillsTheTypefaceList) {
  BarFixture f;
  struct Panes : CKesDocView {
    std::vector<int> hints;
    void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
  } panes;
  f.doc.AddView(&panes, CKesDoc::kRulerView);
  std::vector<std::string> printer = {"Book", "Gothic"};
  f.doc.m_docFonts.printerFonts = [&printer] {
    PrinterFonts p{true, 300, 300, {}};
    for (const std::string& face : printer) p.families.push_back({face, kTrueTypeFontType, {PrinterFontVariant{}}});
    return p;
  };
  auto typefaces = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < f.bar->typefaceCombo()->count(); ++i)
      out.push_back(fromQString(f.bar->typefaceCombo()->itemText(i)));
    return out;
  };
  f.doc.ResetFontTable(true);
  EXPECT_EQ(typefaces(), printer);
  EXPECT_EQ(panes.hints, (std::vector<int>{103, 108, 102}));
  f.doc.m_bReportLoaded = false;
  printer = {"Serif"};
  f.doc.ResetFontTable(true);
  EXPECT_EQ(typefaces(), (std::vector<std::string>{"Book", "Gothic"}));
  f.doc.RemoveView(&panes);
  f.doc.DeleteAllFontObjects(true);
}

// Suppress Record Lines and Compress Record/Group Lines toggle the report's
// page-settings switches through the frame's command routing; the buttons
// show the switches, also when the report changed them itself.
TEST(FormatBar, RecordLineButtonsToggleThePageSettings) {
  BarFixture f;
  PageRecordSettings& page = f.doc.reportFiles().m_pageRecord;
  auto button = [&](uint32_t id) -> QAction* {
    for (QAction* a : f.bar->actions())
      if (actionCommand(a) == id) return a;
    return nullptr;
  };
  struct Case {
    uint32_t id;
    int32_t PageRecordSettings::*option;
  } cases[] = {{20213, &PageRecordSettings::recordLines}, {20214, &PageRecordSettings::compress}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    f.doc.SetModifiedFlag(false);
    f.bar->UpdateState();
    ASSERT_TRUE(f.bar->state(c.id).enabled);
    ASSERT_NE(button(c.id), nullptr);
    EXPECT_FALSE(button(c.id)->isChecked());
    EXPECT_TRUE(f.frame->router().send(c.id));
    EXPECT_EQ(page.*c.option, 0);
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_TRUE(button(c.id)->isChecked());
    f.frame->router().send(c.id);
    EXPECT_EQ(page.*c.option, 1);
    EXPECT_FALSE(button(c.id)->isChecked());
    // A report read with the switch set shows it checked.
    page.*c.option = 0;
    updateToolBar(f.bar, f.frame->router());
    EXPECT_TRUE(button(c.id)->isChecked());
    page.*c.option = 1;
  }
  EXPECT_EQ(page.recordLines, 1);
  EXPECT_EQ(page.compress, 1);
  // Without a report there are no page settings to change.
  f.doc.m_bReportLoaded = false;
  f.bar->UpdateState();
  EXPECT_FALSE(f.bar->state(20213).enabled);
  EXPECT_FALSE(f.bar->state(20214).enabled);
}

// The system's fonts: each family once, by its plain name, though several
// foundries offer it; the default face of new texts is one of them.
TEST(FormatBar, TheSystemsFamiliesAreListedOnceByTheirPlainNames) {
  BarFixture f;
  f.doc.m_docFonts.printerFonts = [] { return PrinterFonts{true, 300, 300, SystemPrinterFamilies()}; };
  f.doc.ResetFontTable(true);
  std::vector<std::string> listed;
  for (int i = 0; i < f.bar->typefaceCombo()->count(); ++i)
    listed.push_back(fromQString(f.bar->typefaceCombo()->itemText(i)));
  ASSERT_FALSE(listed.empty());
  for (const std::string& face : listed) {
    EXPECT_EQ(plainFontFamily(face), face);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), face), 1) << face;
  }
  // A face an older report stored with its foundry finds the family.
  const std::string first = listed.front();
  EXPECT_EQ(f.doc.FindFontIndex(first + " [urw]", false), 0);
  f.doc.DeleteAllFontObjects(true);
}
