// The page look-ahead in an Xbase run over a real table: a report grouped
// by region (not sorted, so the records read ahead come back from the
// record cache file), with a sum and an average in the region footer. On
// a short page the region's last record goes to the next page with its
// footer; the values printed are those of the run without the look-ahead.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/report_script.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "output/group_totals.h"
#include "output/job_record.h"
#include "output/report_run.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/xbase_document.h"
#include "tests/output/run_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;
using namespace kes::ixw;

namespace {

// SALES.DBF: REGION C(5), SHOP C(3), AMOUNT N(6,2), in region order.
std::string salesTable(const std::vector<std::pair<std::string, double>>& rows) {
  DbfLayout layout;
  layout.fields = {{"REGION", 'C', 5}, {"SHOP", 'C', 3}, {"AMOUNT", 'N', 6, 2}};
  std::vector<std::string> records;
  char shop = 'A';
  for (auto& [region, amount] : rows)
    records.push_back(recordBytes(false, {charValue(region, 5), charValue(std::string(1, shop++), 3),
                                          numberValue(amount, 6, 2)}));
  return dbfFile(layout, records);
}

// The report grouped by region; sorted, it reads its records through the
// sorted record file.
std::string script(bool sorted) {
  return std::string("[Report]\r\nMasterTable=SALES.DBF\r\n") +
         (sorted ? "[Sort]\r\nSortField1=REGION\r\n" : "[Group]\r\nGroupField1=REGION\r\n") +
         "[GroupHeader1]\r\nCharField=REGION\r\n"
         "[Record]\r\nCharField=SHOP\r\nNumField=AMOUNT,F,1\r\n"
         "[GroupFooter1]\r\nTextField=\"Total\",F,0\r\nCalcNum=Sum1,F,1,2,,,,,1,AMOUNT,1,A,T\r\n"
         "CalcNum=Avg1,F,3,2,,,,,2,AMOUNT,1,A,T\r\n";
}

struct LookAheadRun : ::testing::Test {
  ScriptedDialogHost host;
  std::unique_ptr<EditionScope> xbase;
  std::unique_ptr<CKesDoc> doc;
  std::string dir;

  void SetUp() override {
    ensureApp();
    xbase = std::make_unique<EditionScope>(Edition::Xbase);
    dir = scratchDir("look_ahead_run");
  }

  // The report over the rows, built by its script.
  void load(const std::vector<std::pair<std::string, double>>& rows, bool sorted) {
    newXbaseDocument(doc, dir + "/SALES.DBF", salesTable(rows));
    writeFile(dir + "/report.kss", script(sorted));
    doc->m_scriptPath = dir + "/report.kss";
    ASSERT_TRUE(RunReportScript(*doc));
  }
  // The report run on pages of pageHeight to the recording driver, with
  // the look-ahead or without it.
  std::string pages(const std::vector<std::pair<std::string, double>>& rows, int pageHeight, bool lookAhead,
                    bool sorted) {
    load(rows, sorted);
    // Break Record Area Across Pages turns the look-ahead off; a record of
    // one line prints the same either way.
    if (!lookAhead) doc->reportFiles().m_pageRecord.recordBreak = 0;
    DriverModule rec{"libkesrecord.so"};
    doc->output().m_hOutputDriver = rec.handle();
    doc->output().m_pJobRecord->set(kJobFillChar, ' ');
    doc->output().m_pJobRecord->set(kJobPageHeight, pageHeight);
    doc->m_topMargin720 = doc->m_bottomMargin720 = 0;
    resetRecording(rec);
    EXPECT_EQ(doc->PrepareRun(), 0);
    EXPECT_EQ(doc->RunReport(), kRunGoOn);
    doc->output().m_hOutputDriver = nullptr;
    return recordedPages(recordingLog(rec));
  }
};

}  // namespace

// Lines of 120 on pages of 780: the region header and four records leave
// room for E, but not for E and the region's footer. Without the look-ahead
// the footer stands alone at the top of page 2. The last record, G, fits
// with its footer, as the look-ahead finds at the end of the data.
TEST_F(LookAheadRun, RegionsLastRecordGoesToTheNextPageWithItsFooter) {
  const std::vector<std::pair<std::string, double>> rows = {
      {"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"South", 6}, {"South", 7}};
  for (bool sorted : {false, true}) {
    EXPECT_EQ(pages(rows, 780, true, sorted),
              "North; A 1.00; B 2.00; C 3.00; D 4.00; | E 5.00; Total 15.00 3.00; South; F 6.00; G 7.00; "
              "Total 13.00 6.50; | ")
        << sorted;
    EXPECT_EQ(pages(rows, 780, false, sorted),
              "North; A 1.00; B 2.00; C 3.00; D 4.00; E 5.00; | Total 15.00 3.00; South; F 6.00; G 7.00; "
              "Total 13.00 6.50; | ")
        << sorted;
  }
}

// The last record of the data fits, but not with its region's footer: the
// look-ahead meets the end of the data and moves it.
TEST_F(LookAheadRun, LastRecordOfTheDataGoesWithTheLastFooter) {
  EXPECT_EQ(pages({{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}}, 780, true, false),
            "North; A 1.00; B 2.00; C 3.00; D 4.00; | E 5.00; Total 15.00 3.00; | ");
}

// The run looks ahead only when a used level's footer shows something, no
// used level starts pages of its own, records print one to a row without
// breaking across pages and the record band has lines but no New Page Line.
TEST_F(LookAheadRun, RunPreparationSwitchesTheLookAhead) {
  struct Case {
    const char* name;
    std::function<void(CKesDoc&)> change;
    bool on;
  };
  auto lineOf = [](CKesDoc& d, int kind) {
    for (int i = 0; i <= d.lastBandLine(); ++i)
      if (d.bandLine(i).kind == kind) return i;
    return -1;
  };
  const Case cases[] = {
      {"as built", [](CKesDoc&) {}, true},
      {"Reset Page", [](CKesDoc& d) { d.m_groups[0].settings |= kGroupResetPage; }, false},
      {"Swap Footer", [](CKesDoc& d) { d.m_groups[0].settings |= kGroupSwapFooter; }, false},
      {"Swap Header", [](CKesDoc& d) { d.m_groups[0].settings |= kGroupSwapHeader; }, false},
      {"Print Once", [](CKesDoc& d) { d.m_groups[0].settings |= kGroupPrintOnce; }, true},
      {"Suppress Record Lines", [](CKesDoc& d) { d.reportFiles().m_pageRecord.recordLines = 0; }, false},
      {"two across", [](CKesDoc& d) { d.reportFiles().m_pageRecord.recordColumnsLess1 = 1; }, false},
      {"record New Page Line",
       [&](CKesDoc& d) { d.bandLine(lineOf(d, kBandRecord)).flags |= kLineNewPage; }, false},
      {"no group", [](CKesDoc& d) { d.m_groups[0].field = -1; }, false},
      {"footer without items",
       [&](CKesDoc& d) {
         const int footer = lineOf(d, kBandGroupFooter1);
         for (LayoutItem* it = d.composite()->readingHead(); it; it = it->nextInReading)
           if (it->bandLine == footer) it->bandLine = uint8_t(lineOf(d, kBandRecord));
       },
       false},
  };
  for (const Case& k : cases) {
    load({{"North", 1}, {"South", 2}}, false);
    k.change(*doc);
    ASSERT_EQ(doc->PrepareRun(), 0) << k.name;
    ASSERT_EQ(doc->PrepareXbaseRun(), 0) << k.name;
    EXPECT_EQ(doc->composite()->m_recordCacheOn, k.on) << k.name;
    doc->ResetXbaseFiles();
    EXPECT_FALSE(doc->composite()->m_recordCacheOn) << k.name;
  }
}

// A record export of the grouped report prepares its files without the
// look-ahead, which the printed run's preparation of the same report
// switches on; each region's footer line becomes a record, its fields the
// region's values though the next region's first record has been read.
TEST_F(LookAheadRun, RecordExportPreparesItsFilesWithoutTheLookAhead) {
  struct Sink : RecordExportSink {
    CKesComposite* c = nullptr;
    std::vector<std::string> rows;
    std::vector<bool> lookAhead;
    void BeginRecord() override {
      rows.emplace_back();
      lookAhead.push_back(c->m_recordCacheOn);
    }
    int32_t PutField(const LayoutItem&, const char* value, const char*, int32_t, bool) override {
      rows.back() += std::string(value) + "|";
      return 0;
    }
    void ShowWriteError() override {}
  };
  RecordExportSettings settings;
  settings.type = 6;
  settings.band = kBandGroupFooter1;
  for (bool exportPreparation : {true, false}) {
    SCOPED_TRACE(exportPreparation);
    load({{"North", 1}, {"North", 2}, {"South", 4}}, false);
    Sink sink;
    sink.c = doc->composite();
    ASSERT_EQ(doc->PrepareRun(), 0);
    CKesExport* e = doc->exportSettings();
    const int exported =
        exportPreparation ? doc->RunRecordExport(sink, settings, [e] { return e->PrepareXbaseRecordExport(); })
                          : doc->RunRecordExport(sink, settings);
    EXPECT_EQ(exported, 1);
    EXPECT_EQ(sink.rows, (std::vector<std::string>{"3.00|1.50|", "4.00|4.00|"}));
    EXPECT_EQ(sink.lookAhead, std::vector<bool>(2, !exportPreparation));
    EXPECT_FALSE(doc->composite()->m_recordCacheOn);
  }
}
