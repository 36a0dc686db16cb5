// The document's report run end to end: a report held in memory over the
// in-memory table, run by CKesDoc::RunReport to the real text driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "document/kes_export.h"
#include "document/rep_io.h"
#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

// Records come through the composite's fetch from the table's data layer,
// calculations and the page counter are evaluated by the engine, and the
// lines come out of the text driver in order.
TEST_F(DocRun, RunsTheReportOverTheTableToTheTextDriver) {
  const std::string text = runToText();
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(doc.m_runRecordsProcessed, 5);
  EXPECT_EQ(wordsByLine(text), (std::vector<std::string>{"Amounts", "Page 101", "Row 1 1.50 3.00",
                                                         "Row 2 3.00 6.00", "Row 3 4.50 9.00",
                                                         "Row 4 6.00 12.00", "Row 5 7.50 15.00", "End",
                                                         "Footer"}))
      << text;
}

// A second copy reads the records again from the data layer's restarted
// query; a record line with a condition field prints only for the records
// where the engine finds it true.
TEST_F(DocRun, CopiesRestartTheQueryAndConditionsComeFromTheEngine) {
  doc.bandLine(2).conditionField = c->IndexOfField(big);
  doc.m_runSettings.copies = 2;
  const std::string text = runToText();
  EXPECT_TRUE(messages.empty()) << messages[0];
  const std::vector<std::string> copy = {"Amounts", "Page 101", "Row 3 4.50 9.00", "Row 4 6.00 12.00",
                                         "Row 5 7.50 15.00", "End", "Footer"};
  std::vector<std::string> both = copy;
  both.insert(both.end(), copy.begin(), copy.end());
  EXPECT_EQ(wordsByLine(text), both) << text;
}

// The run takes the report's page settings each time: with Headers/Footers
// in Summary off the summary ends the report without a page footer; the
// text export's "No margins/page breaks" flag saved with the report leaves
// a printed run's page ends alone.
TEST_F(DocRun, RunTakesTheReportsPageSettings) {
  struct Case {
    int32_t summary;
    uint16_t noMargins;
    std::vector<std::string> tail;
  } cases[] = {
      {0, 0, {"Row 5 7.50 15.00", "End", "Footer"}},
      {1, 0, {"Row 5 7.50 15.00", "End"}},
      {0, 1, {"Row 5 7.50 15.00", "End", "Footer"}},
  };
  for (const Case& k : cases) {
    doc.reportFiles().m_pageRecord.summary = k.summary;
    doc.repIO()->m_kept.mail.noMargins = k.noMargins;
    const std::string text = runToText();
    std::vector<std::string> lines = wordsByLine(text);
    ASSERT_GE(lines.size(), k.tail.size()) << text;
    EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(k.tail.size()), lines.end()), k.tail)
        << "summary " << k.summary << " no margins " << k.noMargins << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
  }
}

// The page settings' stored forms reach the run: the options stored as 0
// when on, the fixed record height in the report's measure as 1/720 inch,
// the default memo font, the export type and options.
TEST_F(DocRun, FillRunSettingsFromThePageRecords) {
  struct Case {
    uint8_t measureMode;
    int32_t recordHeight, recordLines, compress, recordBreak, summary;
    int32_t fixed720;
  } cases[] = {
      {1, 100, 0, 0, 0, 0, 720},   // hundredths of an inch
      {0, 254, 1, 1, 1, 1, 720},   // tenths of a millimetre
      {1, 0, 1, 0, 1, 0, 0},
  };
  for (const Case& k : cases) {
    PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
    doc.m_page.measureMode = k.measureMode;
    pr.recordHeight = k.recordHeight;
    pr.recordLines = k.recordLines;
    pr.compress = k.compress;
    pr.recordBreak = k.recordBreak;
    pr.summary = k.summary;
    doc.output().m_defaultFontIndex = 3;
    doc.m_docFonts.defaultSize = 100;
    doc.exportSettings()->m_exportType = 8;
    doc.exportSettings()->m_viewerOptions = 1;
    RunSettings s;
    doc.FillRunSettings(s);
    EXPECT_EQ(s.fixedRecordHeight, k.fixed720) << k.recordHeight;
    EXPECT_EQ(s.suppressRecordLines, k.recordLines == 0);
    EXPECT_EQ(s.compressLines, k.compress == 0);
    EXPECT_EQ(s.breakRecordAcrossPages, k.recordBreak == 0);
    EXPECT_EQ(s.headersInSummary, k.summary == 0);
    EXPECT_EQ(s.defaultFont, 3);
    EXPECT_EQ(s.defaultSize, 100);
    EXPECT_EQ(s.exportType, 8);
    EXPECT_EQ(s.exportOptions, 1u);
  }
}

// The run converts its device values at the resolution of the job the
// loaded driver reads: a printer's at its own offsets, an HTML or RTF
// export's at theirs, where the printer's offsets hold the file's name.
TEST_F(DocRun, FillRunSettingsTakesTheResolutionOfTheDriversJob) {
  struct Case {
    bool exporting;
    uint8_t type;
    size_t dpiX, dpiY, name, nameSize;
  } cases[] = {
      {false, kExportTypeHtml, kJobPrinterDpiX, kJobPrinterDpiY, 0, 0},
      {true, kExportTypeHtml, kJobHtmlDpiX, kJobHtmlDpiY, kJobHtmlFileName, kJobHtmlFileNameSize},
      {true, kExportTypeRtf, kJobRtfDpiX, kJobRtfDpiY, kJobRtfFileName, kJobRtfFileNameSize},
  };
  OutputJobRecord job;
  OutputJobRecord* const saved = doc.output().m_pJobRecord;
  doc.output().m_pJobRecord = &job;
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type) * 10 + k.exporting);
    job.clear();
    if (k.name) job.setText(k.name, k.nameSize, "/home/someone/reports/" + std::string(200, 'x') + ".htm");
    job.set(k.dpiX, 300);
    job.set(k.dpiY, 200);
    doc.m_bExportRun = k.exporting;
    doc.exportSettings()->m_exportType = k.type;
    RunSettings s;
    doc.FillRunSettings(s);
    EXPECT_EQ(s.units.deviceX, 300);
    EXPECT_EQ(s.units.deviceY, 200);
  }
  doc.m_bExportRun = false;
  doc.output().m_pJobRecord = saved;
}

// Records laid across step right by at most the layout's width: a record
// width from a damaged report puts the next record no further than 254
// columns on, not thousands of blank columns out.
TEST_F(DocRun, RecordsAcrossStepNoFurtherThanTheLayoutsWidth) {
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  pr.recordColumnsLess1 = 2;
  doc.m_page.measureMode = 1;
  for (int32_t width : {300, 9999, 65424}) {
    SCOPED_TRACE(width);
    pr.recordWidth = width;
    const std::string text = runToText();
    size_t longest = 0;
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      longest = std::max(longest, end - at);
    }
    EXPECT_NE(text.find("Row 2"), std::string::npos) << text;
    EXPECT_LE(longest, size_t(3 * kLayoutColumns)) << text.substr(0, 400);
  }
}

// A grouped run hands the charted fields to every chart from the group
// step: group 1 on BIG (false, false, true, true, true), group 2 on NAME
// (a break at every record). From the second record on, each break feeds
// the record before it (its charted field AMOUNT, its previous value),
// then the computed field (every record), the count of group 2 and, where
// group 1 broke, the sum of group 1 as finished for its footer, before the
// reset; the end of the report feeds the last record and every depth.
TEST_F(DocRun, GroupStepFeedsTheChartsAtBreaksAndAtTheEnd) {
  // A total of a source, reset by a group level and charted at its end.
  auto total = [&](const char* title, uint8_t type, FieldRecord* source, uint8_t level) {
    FieldRecord* t = field(title, kKindNumeric | kKindNotColumn);
    t->flags = kFlagTotal;
    t->totalType = type;
    t->linkedField = c->IndexOfField(source);
    t->resetLevel = level;
    t->chartLevel = int8_t(level);
    return t;
  };
  FieldRecord* bigSum = total("BIGSUM", kTotalSum, amount, 0);
  FieldRecord* nameCount = total("NAMECOUNT", kTotalCount, name, 1);
  FieldRecord* onTotal = calc("ONTOTAL", "BIGSUM * 2");
  ASSERT_TRUE(onTotal->kind & kKindOnTotal);
  onTotal->chartLevel = 8;
  for (FieldRecord* f : {bigSum, nameCount, onTotal, amount}) f->options |= kOptFeedsChart;
  amount->keepPrevious = 1;
  doc.m_groups[0].field = c->IndexOfField(big);
  doc.m_groups[1].field = c->IndexOfField(name);
  c->FreeValueBuffers();
  prepare();
  doc.m_charts.push_back(std::make_unique<ChartEntry>());
  static std::vector<std::pair<int, double>> fed;
  fed.clear();
  c->m_pfnChartAccumulate = [](CKesComposite& composite, ChartEntry&, int index) {
    const FieldRecord* f = composite.FieldByIndex(uint32_t(index));
    fed.emplace_back(index, loadDouble(f->previousValue ? f->previousValue : f->value));
  };
  runToText();
  const int a = c->IndexOfField(amount), s = c->IndexOfField(bigSum), n = c->IndexOfField(nameCount),
            t = c->IndexOfField(onTotal);
  EXPECT_EQ(fed, (std::vector<std::pair<int, double>>{{a, 1.5}, {t, 3}, {n, 1},               //
                                                      {a, 3}, {t, 9}, {n, 1}, {s, 4.5},        // group 1 breaks
                                                      {a, 4.5}, {t, 9}, {n, 1},                //
                                                      {a, 6}, {t, 21}, {n, 1},                 //
                                                      {a, 7.5}, {t, 36}, {n, 1}, {s, 18}}));  // the end
  // With the charts held the totals do not go to them.
  fed.clear();
  c->m_chartHold = true;
  runToText();
  c->m_chartHold = false;
  EXPECT_EQ(fed.size(), 10u);
  for (const auto& [index, value] : fed) EXPECT_TRUE(index == t || index == a) << index;
  c->m_pfnChartAccumulate = nullptr;
  doc.m_charts.clear();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}
