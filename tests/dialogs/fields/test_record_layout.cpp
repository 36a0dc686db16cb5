// Label stocks and the Record Layout dialog: a table of stock values as
// the file holds them (sizes rounded half up, counts limited, broken
// fields making the stock unreadable), the stock applied to a report
// (columns, record size, margins, the printer's paper, Pin margins), the
// dialog driven through the scripted host (order and columns, the size
// limits by measure, copies, a stock chosen, nothing changed) and its Qt
// window with a stock picked from the list's popup and with a stock
// chosen before (grabbed into record_layout_windows/).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <map>

#include "dialogs/fields/paper_sizes.h"
#include "platform/gdi/devmode.h"
#include "dialogs/fields/record_layout.h"
#include "dialogs/fields/label_stocks.h"
#include "document/report_dialogs.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

enum : int {
  kRlColumns = 203, kRlWidth = 205, kRlHeight = 207, kRlCompress = 210, kRlSuppress = 211, kRlSummary = 213,
  kRlBreak = 214, kRlDimensions = 215, kRlByNumber = 216, kRlByField = 217, kRlCopies = 218, kRlLabels = 220,
  kRlAcross = 221, kRlDown = 222, kRlPickField = 1027,
};

constexpr char kRlLetterValue[] = "Address labels,L,1,2.625,3,10,0.5,0.1875,2.75,1";

TEST(LabelStockValues, ParsedAsTheFileRulesSay) {
  struct StockCase {
    const char* value;
    bool readable;
    uint16_t width = 0, height = 0;
    int across = 0, down = 0;
    uint16_t leftRight = 0;
    const char* description = "";
    const char* described = "";
  };
  const StockCase cases[] = {
      {kRlLetterValue, true, 263, 100, 3, 10, 19, "Address labels",
       "Address labels (Letter, 3 across, 10 down, 2.63 x 1.00 In)"},
      {"Labels,A,38,70,3,8,13,0,70,38", true, 700, 380, 3, 8, 0, "Labels", "Labels (A4, 3 across, 8 down, 7.00 x 3.80 Cm)"},
      {"Zero and many,U,1,2,0,5000,0,0,2,1", true, 200, 100, 1, 999, 0, "Zero and many", ""},
      {"Wide,U,1,2,150,1,0,0,2,1", true, 200, 100, 99, 1, 0, "Wide", ""},
      {"Huge,m,1,99999,1,1,0,0,2,1", true, 9999, 100, 1, 1, 0, "Huge", ""},
      // Blanks, '=' and tabs before a field, ';' and blanks after it.
      {"= Padded ;,\tl ;, 1 ,4,2,10,0.5,0.15625,4.1875,1 ;", true, 400, 100, 2, 10, 16, "Padded", ""},
      {"A description longer than twenty-five,U,1,2,1,1,0,0,2,1", true, 200, 100, 1, 1, 0,
       "A description longer than", ""},
      {"Two points,L,1.2.3,2,1,1,0,0,2,1", false},
      {"Letters,L,1,2in,1,1,0,0,2,1", false},
      {"Empty,L,,2,1,1,0,0,2,1", false},
      {"Unknown kind,X,1,2,1,1,0,0,2,1", false},
      {"No kind,,1,2,1,1,0,0,2,1", false},
      {"Nine fields,L,1,2,1,1,0,0,2", false},
      // Past 74 characters the rest is not read: the last comma is lost.
      {"A very long description that runs on and on,L,1,2.625,3,10,0.5,0.1875,2.75,1", false},
  };
  for (const StockCase& k : cases) {
    LabelStock s;
    ASSERT_EQ(ParseLabelStock("Stock", k.value, s), k.readable) << k.value;
    if (!k.readable) continue;
    EXPECT_EQ(s.labelWidth, k.width) << k.value;
    EXPECT_EQ(s.labelHeight, k.height) << k.value;
    EXPECT_EQ(s.across, k.across) << k.value;
    EXPECT_EQ(s.down, k.down) << k.value;
    EXPECT_EQ(s.leftRightMargin, k.leftRight) << k.value;
    EXPECT_EQ(s.description, k.description) << k.value;
    if (*k.described) EXPECT_EQ(DescribeLabelStock(s), k.described) << k.value;
  }
  LabelStock s;
  ASSERT_TRUE(ParseLabelStock("A name of twenty chars", kRlLetterValue, s));
  EXPECT_EQ(s.name, "A name of twent");
}

struct RecordLayoutDialogs : test::ExprFixture {
  std::string labels;
  void SetUp() override {
    ExprFixture::SetUp();
    labels = test::scratchDir("labels") + "/keslabels.ini";
    writeLabels(std::string("[Labels]\nLetter 3x10=") + kRlLetterValue +
                "\nA4 70=Address,A,38,70,3,7,13,0,70,38\n"
                "Pin 1 up=Continuous,P,0.9375,3.5,1,1,0,4,3.5,1\n"
                "Pin too wide=Continuous,P,0.9375,3.5,2,1,0,4,3.625,1\n"
                "A long stock name=Long,U,1,2,1,1,0,0,2,1\n"
                // Labels past their paper (1000 across is read as 99).
                "Across 1000=Address,L,1,2.625,1000,10,0.5,0.1875,2.75,1\n"
                "Letter 4 up=Address,L,1,2.625,4,10,0.5,0.1875,2.75,1\n"
                "Tall label=Tall,U,30,4,1,1,0,0,4,30\n"
                "Wide margins=Margins,L,1,2.625,3,10,50,50,2.75,1\n");
    doc.m_labelsIniPath = labels;
    doc.m_printerPapers = [] {
      return std::vector<gdi::PrinterPaper>{{9, "A4", 2970, 2100}, {1, "Letter", 2794, 2159}, {5, "Legal", 3556, 2159}};
    };
    doc.m_page.measureMode = 1;
    doc.m_page.paperCode = 5, doc.m_page.paperLength = 3556, doc.m_page.paperWidth = 2159;
    doc.m_reportDialogs.recordLayout = RunRecordLayout;
  }
  void writeLabels(const std::string& text) { test::writeFile(labels, text); }
  PageRecordSettings& pr() { return doc.reportFiles().m_pageRecord; }
};

TEST_F(RecordLayoutDialogs, ApplyingAStockSetsColumnsSizesMarginsAndPaper) {
  ASSERT_TRUE(ApplyLabelStock(doc, "Letter 3x10", false));
  EXPECT_EQ(pr().labelStockName, "Letter 3x10");
  EXPECT_EQ(pr().recordColumnsLess1, 2);
  EXPECT_EQ(pr().recordWidth, 275);
  EXPECT_EQ(pr().recordHeight, 100);
  EXPECT_EQ(doc.m_page.topMargin, 50);
  EXPECT_EQ(doc.m_page.leftMargin, 19);
  EXPECT_EQ(doc.m_page.paperCode, 1) << "the printer's Letter paper";
  EXPECT_EQ(doc.m_page.paperLength, 2794);

  ASSERT_TRUE(ApplyLabelStock(doc, "Letter 3x10", true));
  EXPECT_EQ(pr().labelColumns, 3);
  EXPECT_EQ(pr().recordColumnsLess1, 0);

  // A4 millimetres into a metric report: hundredths of a centimetre.
  doc.m_page.measureMode = 0;
  ASSERT_TRUE(ApplyLabelStock(doc, "A4 70", false));
  EXPECT_EQ(pr().recordWidth, 700);
  EXPECT_EQ(doc.m_page.paperCode, 9);
  // ... and into an inch report.
  doc.m_page.measureMode = 1;
  ASSERT_TRUE(ApplyLabelStock(doc, "A4 70", false));
  EXPECT_EQ(pr().recordWidth, 276);

  // Pin: margins centre the labels on the form.
  ASSERT_TRUE(ApplyLabelStock(doc, "Pin 1 up", false));
  EXPECT_EQ(doc.m_page.leftMargin, 25);
  EXPECT_EQ(doc.m_page.topMargin, 3);

  // The report keeps 15 characters of a name and finds the stock by them.
  ASSERT_TRUE(ApplyLabelStock(doc, "A long stock name", false));
  EXPECT_EQ(pr().labelStockName, "A long stock na");
  ASSERT_TRUE(ApplyLabelStock(doc, pr().labelStockName, false));

  // An unknown stock changes nothing; an empty name clears the stock.
  const PageSettings page = doc.m_page;
  const PageRecordSettings records = pr();
  EXPECT_FALSE(ApplyLabelStock(doc, "Nowhere", false));
  EXPECT_TRUE(page == doc.m_page);
  EXPECT_TRUE(records == pr());
  EXPECT_FALSE(ApplyLabelStock(doc, "", false));
  EXPECT_TRUE(pr().labelStockName.empty());
}

TEST_F(RecordLayoutDialogs, OkStoresOrderColumnsSizesCopiesAndInvertedSwitches) {
  host->onDialog("DRecOpts", [](Dialog& d) {
    EXPECT_EQ(d.text(kRlDimensions), "Dimensions (Inches)");
    EXPECT_EQ(d.itemText(kRlLabels, d.curSel(kRlLabels)), "User-defined");
    EXPECT_EQ(d.count(kRlLabels), 10);
    d.setText(kRlColumns, "3");
    d.checkRadioButton(kRlAcross, kRlDown, kRlDown);
    d.setText(kRlWidth, "2.50");
    d.setText(kRlHeight, "0");
    d.userClick(kRlByNumber);
    d.setText(kRlCopies, "4");
    d.checkButton(kRlCompress, 1);
    d.checkButton(kRlSuppress, 0);
    d.checkButton(kRlSummary, 1);
    d.checkButton(kRlBreak, 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(pr().labelColumns, 3);
  EXPECT_EQ(pr().recordColumnsLess1, 0);
  EXPECT_EQ(pr().recordWidth, 250);
  EXPECT_EQ(pr().recordHeight, 0);
  EXPECT_EQ(pr().recordCopies, 4);
  EXPECT_EQ(doc.m_page.fieldIndex, -1);
  EXPECT_EQ(pr().compress, 0);
  EXPECT_EQ(pr().recordLines, 1);
  EXPECT_EQ(pr().summary, 0);
  EXPECT_EQ(pr().recordBreak, 1);

  // Across with 3 columns: 2 extra records across; the dialog showed Down.
  host->onDialog("DRecOpts", [](Dialog& d) {
    EXPECT_EQ(d.isChecked(kRlDown), 1);
    EXPECT_EQ(d.text(kRlColumns), "3");
    d.checkRadioButton(kRlAcross, kRlDown, kRlAcross);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_EQ(pr().recordColumnsLess1, 2);
  EXPECT_EQ(pr().labelColumns, 1);

  // OK with nothing changed answers 0 and leaves the report unmarked.
  doc.SetModifiedFlag(false);
  host->onDialog("DRecOpts", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 0);
  EXPECT_FALSE(doc.IsModified());
}

// A report without a record width (a script's, a new one) shows the width
// its record columns share, takes OK without a change, and keeps the width
// unset while it is left as shown: its columns go on sharing the page.
TEST_F(RecordLayoutDialogs, AReportWithoutARecordWidthShowsWhatItsColumnsShare) {
  doc.m_page.leftMargin = doc.m_page.rightMargin = 50;  // 8.5 in Legal: 7.5 in printable
  pr().recordWidth = 0;
  host->onDialog("DRecOpts", [](Dialog& d) {
    EXPECT_EQ(d.text(kRlWidth), "7.50");
    d.setText(kRlColumns, "3");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_EQ(pr().recordWidth, 0);
  EXPECT_EQ(doc.RecordColumnWidth(), 250);
  doc.SetModifiedFlag(false);
  host->onDialog("DRecOpts", [](Dialog& d) {
    EXPECT_EQ(d.text(kRlWidth), "2.50");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 0);
  EXPECT_FALSE(doc.IsModified());
  host->onDialog("DRecOpts", [](Dialog& d) {
    d.setText(kRlWidth, "2.00");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_EQ(pr().recordWidth, 200);
}

// On the PDF printer, which is on no system list, an A4 stock finds A4
// among the sheets Page Setup offers, and its margins are the page
// metrics the run reads at once (13 mm at the top).
TEST_F(RecordLayoutDialogs, AnA4StockSelectsA4OnThePdfPrinter) {
  doc.m_printerPapers = nullptr;
  doc.m_printerDevice = std::string(gdi::kPdfPrinterName);
  doc.m_topMargin720 = 0;
  ASSERT_TRUE(ApplyLabelStock(doc, "A4 70", false));
  EXPECT_EQ(doc.m_page.paperCode, 9);
  EXPECT_EQ(doc.m_page.paperWidth, 2100);
  EXPECT_EQ(doc.m_page.paperLength, 2970);
  EXPECT_NEAR(doc.m_topMargin720, 13 / 25.4 * 720, 7.2);
}

TEST_F(RecordLayoutDialogs, RefusedValuesNameTheirLimitByMeasureAndKeepTheDialogOpen) {
  struct Refusal {
    uint8_t measureMode;
    int control;
    const char* typed;
    const char* message;
  };
  const Refusal cases[] = {
      {1, kRlColumns, "0", "Invalid numeric value or value out of range"},
      {1, kRlColumns, "", "Invalid numeric value or value out of range"},
      {1, kRlWidth, "0", "Invalid numeric value or value out of range"},
      {1, kRlWidth, "100.00", "Maximum record width is 99.99 inches"},
      {0, kRlWidth, "100.00", "Maximum record width is 99.99 centimeters"},
      {1, kRlHeight, "100", "Maximum record height is 99.99 inches"},
      {0, kRlHeight, "100", "Maximum record height is 99.99 centimeters"},
      {1, kRlHeight, "1.234", "Invalid numeric value or value out of range"},
      {1, kRlCopies, "0", "Invalid numeric value or value out of range"},
  };
  for (const Refusal& k : cases) {
    doc.m_page.measureMode = k.measureMode;
    messages.clear();
    int focus = 0;
    bool open = false;
    host->onDialog("DRecOpts", [&](Dialog& d) {
      d.setText(kRlWidth, "2.00");
      d.setText(kRlHeight, "1.00");
      d.userClick(kRlByNumber);
      d.setText(k.control, k.typed);
      d.userClick(kIdOk);
      open = !d.isEnded();
      focus = d.focusId();
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(RunRecordLayoutDialog(doc), 0) << k.typed;
    EXPECT_TRUE(open) << k.typed;
    EXPECT_EQ(focus, k.control) << k.typed;
    EXPECT_EQ(messages[0], k.message) << k.typed;
  }
  // The largest sizes pass: 99.99 wide, 0 high.
  doc.m_page.measureMode = 1;
  host->onDialog("DRecOpts", [](Dialog& d) {
    d.setText(kRlWidth, "99.99");
    d.setText(kRlHeight, "0");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_EQ(pr().recordWidth, 9999);

  // Copies from a field with no field chosen.
  messages.clear();
  host->onDialog("DRecOpts", [](Dialog& d) {
    d.userClick(kRlByField);
    d.userClick(kIdOk);
    EXPECT_EQ(d.focusId(), kRlPickField);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 0);
  EXPECT_EQ(messages[0], "Record copies: Invalid field name or numeric value");
}

TEST_F(RecordLayoutDialogs, AStockFillsAndFixesTheSizesAndOkAppliesIt) {
  std::vector<std::string> prompts;
  doc.m_setStatusPrompt = [&prompts](const std::string& text) { prompts.push_back(text); };
  host->onDialog("DRecOpts", [&prompts](Dialog& d) {
    // Picked from the open list: the status line describes the stock; the
    // sizes show it once the list closes.
    d.userDropDown(kRlLabels);
    d.userSelect(kRlLabels, 1);  // Letter 3x10
    EXPECT_EQ(d.text(kRlColumns), "1");
    EXPECT_EQ(prompts, std::vector<std::string>{"Address labels (Letter, 3 across, 10 down, 2.63 x 1.00 In)"});
    d.userCloseUp(kRlLabels);
    EXPECT_EQ(prompts.back(), "");
    EXPECT_EQ(d.text(kRlColumns), "3");
    EXPECT_EQ(d.text(kRlWidth), "2.75");
    EXPECT_EQ(d.text(kRlHeight), "1.00");
    for (int id : {kRlColumns, kRlWidth, kRlHeight}) EXPECT_FALSE(d.isEnabled(id)) << id;
    EXPECT_EQ(d.isChecked(kRlAcross), 1);
    d.userSelect(kRlLabels, 0);  // User-defined frees them again
    EXPECT_TRUE(d.isEnabled(kRlWidth));
    d.userSelect(kRlLabels, 1);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  EXPECT_EQ(pr().labelStockName, "Letter 3x10");
  EXPECT_EQ(pr().recordColumnsLess1, 2);
  EXPECT_EQ(doc.m_page.paperCode, 1);
  // Reopened, the report's stock is selected; a stock chosen then
  // cancelled leaves nothing.
  const PageSettings page = doc.m_page;
  host->onDialog("DRecOpts", [](Dialog& d) {
    EXPECT_EQ(d.itemText(kRlLabels, d.curSel(kRlLabels)), "Letter 3x10");
    d.userSelect(kRlLabels, 2);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunRecordLayoutDialog(doc), 0);
  EXPECT_TRUE(page == doc.m_page);
  EXPECT_EQ(pr().labelStockName, "Letter 3x10");
}

// Stocks whose labels lie past their paper: more across than Letter
// holds (1,000 read as 99, or four of 2.75 in), a label taller than the
// report's Legal paper, margins of 50 in, a Pin stock two labels wider
// than its form. Applied, each changes nothing; chosen in Record Layout,
// OK names it and the dialog stays open. The stocks the programs come
// with each fit their paper.
TEST_F(RecordLayoutDialogs, AStockWhoseLabelsDoNotFitItsPaperIsRefused) {
  const PageSettings page = doc.m_page;
  const PageRecordSettings records = pr();
  for (const std::string name : {"Across 1000", "Letter 4 up", "Tall label", "Wide margins", "Pin too wide"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ApplyLabelStock(doc, name, false));
    messages.clear();
    bool open = false;
    int focus = 0;
    host->onDialog("DRecOpts", [&](Dialog& d) {
      for (int row = 0; row < d.count(kRlLabels); ++row)
        if (d.itemText(kRlLabels, row) == name) d.userSelect(kRlLabels, row);
      ASSERT_EQ(d.itemText(kRlLabels, d.curSel(kRlLabels)), name);
      d.userClick(kIdOk);
      open = !d.isEnded();
      focus = d.focusId();
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(RunRecordLayoutDialog(doc), 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(focus, kRlLabels);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The labels of " + name + " do not fit its paper");
    EXPECT_TRUE(page == doc.m_page);
    EXPECT_TRUE(records == pr());
  }
  doc.m_labelsIniPath = std::string(KES_BINARY_DIR) + "/bin/keslabels.ini";
  const std::vector<std::string> shipped = LabelStockNames(doc);
  EXPECT_EQ(shipped.size(), 11u);
  for (const std::string& name : shipped) EXPECT_TRUE(ApplyLabelStock(doc, name, false)) << name;
}

TEST_F(RecordLayoutDialogs, AnEmptyLabelFileIsReportedOncePerRun) {
  ResetLabelFileReportForTesting();
  writeLabels("[Labels]\n");
  for (int run = 0; run < 2; ++run) {
    messages.clear();
    host->onDialog("DRecOpts", [](Dialog& d) {
      EXPECT_EQ(d.count(kRlLabels), 1);
      d.userClick(kIdCancel);
    });
    RunRecordLayoutDialog(doc);
    EXPECT_EQ(messages.size(), run == 0 ? 1u : 0u);
    if (run == 0) EXPECT_EQ(messages[0], "Unable to read KESLABELS.INI");
  }
}

// The Qt window: the stock picked from the list's popup fills columns,
// width and height and fixes them, and OK applies it.
TEST_F(RecordLayoutDialogs, WindowShowsTheStockPickedFromItsList) {
  host.reset();
  std::map<int, std::pair<std::string, bool>> shown;
  test::whenModalShows([&](QWidget* w) {
    auto* list = w->findChild<QComboBox*>("ctl220");
    ASSERT_NE(list, nullptr);
    list->showPopup();
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window(), test::kHangBoundMs));
    const QRect row = popup->visualRect(popup->model()->index(1, 0));  // Letter 3x10
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, row.center());
    for (int id : {kRlColumns, kRlWidth, kRlHeight}) {
      auto* edit = w->findChild<QLineEdit*>("ctl" + QString::number(id));
      ASSERT_NE(edit, nullptr) << id;
      shown[id] = {edit->text().toStdString(), edit->isEnabled()};
    }
    w->grab().save(QString(KES_BINARY_DIR) + "/record_layout_windows/drecopts_picked.png");
    auto* ok = w->findChild<QPushButton*>("ctl" + QString::number(kIdOk));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QDir().mkpath(QString(KES_BINARY_DIR) + "/record_layout_windows");
  EXPECT_EQ(RunRecordLayoutDialog(doc), 1);
  using Shown = std::pair<std::string, bool>;
  EXPECT_EQ(shown, (std::map<int, Shown>{{kRlColumns, {"3", false}}, {kRlWidth, {"2.75", false}},
                                         {kRlHeight, {"1.00", false}}}));
  EXPECT_EQ(pr().labelStockName, "Letter 3x10");
  EXPECT_EQ(pr().recordColumnsLess1, 2);
}

TEST_F(RecordLayoutDialogs, WindowShowsAChosenStock) {
  host.reset();
  pr().labelStockName = "Letter 3x10";
  QDir().mkpath(QString(KES_BINARY_DIR) + "/record_layout_windows");
  bool checked = false;
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(QString(KES_BINARY_DIR) + "/record_layout_windows/drecopts.png");
    auto* list = w->findChild<QComboBox*>("ctl220");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "Letter 3x10");
    checked = true;
    w->close();
  });
  RunRecordLayout(doc);
  EXPECT_TRUE(checked);
}

}  // namespace
