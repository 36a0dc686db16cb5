// The printer's paper table and Page Setup: 68 papers listed and 69 none,
// unnamed papers named from the string table, a user-defined paper's
// size in the report's measure; the dialog driven through the scripted
// host (margins kept in the report's measure, a new paper's size, the
// orientation into the stored device settings, the preview offsets reset
// only on a paper or orientation change, refused margins, Cancel, no
// printer), the document's command reaching it through the installed
// command, and its Qt window grabbed (page_setup_windows/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>

#include "dialogs/fields/page_setup.h"
#include "dialogs/fields/paper_sizes.h"
#include "document/report_dialogs.h"
#include "output/job_record.h"
#include "platform/gdi/devmode.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

enum : int {
  kPsPaper = 1137, kPsSource = 1138, kPsUserSize = 1139, kPsPortrait = 1056, kPsLandscape = 1057, kPsMargins = 1072,
  kPsLeft = 1155, kPsRight = 1156, kPsTop = 1157, kPsBottom = 1158,
};

struct PageSetupHints : CKesDocView {
  std::vector<int> hints;
  void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
};

struct PageSetupDialogs : test::ExprFixture {
  std::vector<gdi::PrinterPaper> papers{{1, "Letter", 2794, 2159}, {9, "A4", 2970, 2100}, {5, "Legal", 3556, 2159}};
  PageSetupHints view;
  void SetUp() override {
    ExprFixture::SetUp();
    doc.m_printerPapers = [this] { return papers; };
    doc.m_printerDevice = "Office";
    doc.m_printerExists = [](const std::string& name) { return name == "Office"; };
    doc.m_reportDialogs.pageSetup = OnFilePageSetup;
    doc.m_page.measureMode = 0;  // centimetres
    doc.m_page.paperCode = 9, doc.m_page.paperLength = 2970, doc.m_page.paperWidth = 2100;
    doc.m_page.leftMargin = doc.m_page.rightMargin = doc.m_page.topMargin = doc.m_page.bottomMargin = 250;
    doc.AddView(&view, CKesDoc::kPreviewWindow);
    doc.dialogs().UiLinks().horizontalRulerShown = [this] { return rulerShown; };
  }
  bool rulerShown = false;
  void TearDown() override {
    doc.RemoveView(&view);
    ExprFixture::TearDown();
  }
  // Moves the preview's offsets away from their start.
  void scrollPreview() {
    ZoomState z = jobZoomState(doc.output().JobData(), kJobZoomFitWidth);
    z.scrollX = z.scrollY = 120;
    setJobZoomState(doc.output().JobData(), kJobZoomFitWidth, z);
  }
  int previewScrollX() { return jobZoomState(doc.output().JobData(), kJobZoomFitWidth).scrollX; }
};

TEST_F(PageSetupDialogs, SixtyEightPapersAreListedAndSixtyNineNone) {
  for (size_t count : {68u, 69u, 0u}) {
    papers.clear();
    for (size_t i = 0; i < count; ++i) papers.push_back({int(i + 1), "", 2794, 2159});
    int listed = -1;
    bool enabled = false;
    host->onDialog("PageSetupDlg", [&](Dialog& d) {
      listed = d.count(kPsPaper);
      enabled = d.isEnabled(kPsPaper);
      if (count == 68) {
        EXPECT_EQ(d.itemText(kPsPaper, 0), "Letter 8 1/2 x 11 in") << "an unnamed paper takes its code's name";
        EXPECT_EQ(d.itemText(kPsPaper, 40), "German Legal Fanfold 8 1/2 x 13 in");
        EXPECT_EQ(d.itemText(kPsPaper, 41), "");
      }
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(OnFilePageSetup(doc), 0);
    EXPECT_EQ(listed, count == 68 ? 68 : 0) << count;
    EXPECT_EQ(enabled, count == 68) << count;
  }
}

TEST_F(PageSetupDialogs, AUserDefinedPaperShowsItsSizeInTheReportsMeasure) {
  papers.push_back({gdi::kPaperUser, "Custom", 2794, 2159});
  FillPaperSizeList(doc, nullptr, 0);
  const int custom = PaperIndexOfSize(doc, gdi::kPaperUser);
  EXPECT_EQ(custom, 3);
  EXPECT_EQ(PaperIndexOfSize(doc, 77), 0);
  EXPECT_EQ(PaperSizeText(doc, custom), "User defined: 21.59 x 27.94 centimeters");
  doc.m_page.measureMode = 1;
  EXPECT_EQ(PaperSizeText(doc, custom), "User defined: 8.50 x 11.00 inches");
  EXPECT_EQ(PaperSizeText(doc, 0), "") << "a named paper shows nothing";
}

TEST_F(PageSetupDialogs, MarginsStayInTheReportsMeasureAndOnlyAChangeMarksTheReport) {
  // 2.50 cm is shown and given back as 250, untouched.
  scrollPreview();
  host->onDialog("PageSetupDlg", [](Dialog& d) {
    EXPECT_EQ(d.text(kPsMargins), "Margins (Centimeters)");
    EXPECT_EQ(d.text(kPsLeft), "2.50");
    EXPECT_EQ(d.itemText(kPsPaper, d.curSel(kPsPaper)), "A4");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(OnFilePageSetup(doc), 1);
  EXPECT_EQ(doc.m_page.leftMargin, 250);
  EXPECT_EQ(doc.m_page.bottomMargin, 250);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(view.hints, std::vector<int>{107});

  // Margins alone: modified, the preview keeps its place.
  view.hints.clear();
  host->onDialog("PageSetupDlg", [](Dialog& d) {
    d.setText(kPsLeft, "1.75");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(OnFilePageSetup(doc), 1);
  EXPECT_EQ(doc.m_page.leftMargin, 175);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(view.hints, std::vector<int>{107});
  EXPECT_EQ(previewScrollX(), 120);

  // A4 portrait to landscape: the stored device settings say so and the
  // preview's offsets go back to their start.
  host->onDialog("PageSetupDlg", [](Dialog& d) {
    d.checkRadioButton(kPsPortrait, kPsLandscape, kPsLandscape);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(OnFilePageSetup(doc), 1);
  EXPECT_EQ(doc.m_page.landscape, 1);
  ASSERT_GE(doc.m_storedDevMode.size(), gdi::kDevModeSize);
  gdi::DevMode stored;
  std::copy_n(doc.m_storedDevMode.begin(), gdi::kDevModeSize, stored.bytes.begin());
  EXPECT_EQ(stored.get(gdi::kDmOrientation), 2);
  EXPECT_EQ(stored.get(gdi::kDmPaperSize), 9);
  EXPECT_EQ(previewScrollX(), -4);

  // Another paper: its size; a horizontal ruler shown is refreshed too.
  rulerShown = true;
  view.hints.clear();
  host->onDialog("PageSetupDlg", [](Dialog& d) {
    d.userSelect(kPsPaper, 2);  // Legal
    d.userSelect(kPsSource, 3);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(OnFilePageSetup(doc), 1);
  EXPECT_EQ(doc.m_page.paperCode, 5);
  EXPECT_EQ(doc.m_page.paperLength, 3556);
  EXPECT_EQ(doc.m_page.paperWidth, 2159);
  EXPECT_EQ(doc.m_page.paperSource, gdi::kPaperSources[3].code);
  EXPECT_EQ(view.hints, (std::vector<int>{101, 107}));
}

TEST_F(PageSetupDialogs, RefusedMarginsCancelAndAMissingPrinterChangeNothing) {
  const PageSettings before = doc.m_page;
  struct MarginCase {
    int control;
    const char* typed;
  };
  const MarginCase cases[] = {{kPsLeft, "abc"}, {kPsTop, ""}, {kPsRight, "1.234"}, {kPsLeft, "19.00"}, {kPsTop, "30.00"}};
  for (const MarginCase& k : cases) {
    messages.clear();
    bool open = false;
    host->onDialog("PageSetupDlg", [&](Dialog& d) {
      d.setText(k.control, k.typed);
      d.userClick(kIdOk);
      open = !d.isEnded();
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(OnFilePageSetup(doc), 0) << k.typed;
    EXPECT_TRUE(open) << k.typed;
    EXPECT_EQ(messages[0], "Invalid numeric value or value out of range") << k.typed;
  }
  EXPECT_TRUE(before == doc.m_page);
  EXPECT_FALSE(doc.IsModified());

  int shown = 0;
  host->onDialog("PageSetupDlg", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdOk);
  });
  doc.m_printerDevice = "Gone";
  EXPECT_EQ(OnFilePageSetup(doc), 0);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(doc.m_storedDevMode.empty());
}

// The document's File > Page Setup command (30512) runs the command the
// application installs, and without it opens nothing.
TEST_F(PageSetupDialogs, TheDocumentsPageSetupCommandRunsTheInstalledCommand) {
  constexpr uint32_t kCmdPageSetup = 30512;
  int shown = 0;
  host->onDialog("PageSetupDlg", [&](Dialog& d) {
    ++shown;
    d.checkRadioButton(kPsPortrait, kPsLandscape, kPsLandscape);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(doc.GetMessageMap().runHandler(kCmdPageSetup));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(doc.m_page.landscape, 1);
  EXPECT_TRUE(doc.IsModified());

  doc.m_reportDialogs.pageSetup = nullptr;
  doc.GetMessageMap().runHandler(kCmdPageSetup);
  EXPECT_EQ(shown, 1);
}

TEST_F(PageSetupDialogs, WindowShowsPaperSourceOrientationAndMargins) {
  host.reset();
  QDir().mkpath(QString(KES_BINARY_DIR) + "/page_setup_windows");
  PageSetupChoice choice{9, 7, true, 250, 250, 100, 100};
  bool checked = false;
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(QString(KES_BINARY_DIR) + "/page_setup_windows/page_setup.png");
    auto* paper = w->findChild<QComboBox*>("ctl1137");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->currentText(), "A4");
    checked = true;
    w->close();
  });
  RunPageSetup(doc, choice);
  EXPECT_TRUE(checked);
}

}  // namespace
