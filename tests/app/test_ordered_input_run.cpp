// A sorted Xbase report over a real table whose records may already come
// in the sort's order: the printed records, group totals (running and
// pre-processed) and grand total are those of the sorted records, equal
// keys in table order, whatever the order the table holds them in. A
// table found in order is read as it stands: the sort makes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>

#include "app/report_script.h"
#include "composite/record_sort.h"
#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "output/job_record.h"
#include "output/report_run.h"
#include "platform/edition.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/xbase_document.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/output/run_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;
using namespace kes::ixw;

namespace {

struct Sale {
  std::string region;
  int amount;  // whole units
  bool deleted = false;
};

// SALES.DBF: ID C(5) (the record number), REGION C(3), AMOUNT N(6,2).
std::string salesTable(const std::vector<Sale>& rows) {
  DbfLayout layout;
  layout.fields = {{"ID", 'C', 5}, {"REGION", 'C', 3}, {"AMOUNT", 'N', 6, 2}};
  std::vector<std::string> records;
  for (size_t i = 0; i < rows.size(); ++i)
    records.push_back(recordBytes(rows[i].deleted, {charValue(std::to_string(10001 + i), 5),
                                                    charValue(rows[i].region, 3), numberValue(rows[i].amount, 6, 2)}));
  return dbfFile(layout, records);
}

// The report sorted and grouped by region: each record's id and amount,
// the region and its sum before it print in its header, its running sum
// and count in its footer, the grand sum in the summary.
const char kScript[] =
    "[Report]\r\nMasterTable=SALES.DBF\r\n[Sort]\r\nSortField1=REGION\r\n"
    "[GroupHeader1]\r\nCharField=REGION\r\nCalcNum=Before,F,1,2,,,,,1,AMOUNT,1,A,F\r\n"
    "[Record]\r\nCharField=ID\r\nNumField=AMOUNT,F,1\r\n"
    "[GroupFooter1]\r\nTextField=\"Total\",F,0\r\nCalcNum=Sum1,F,1,2,,,,,1,AMOUNT,1,A,T\r\n"
    "CalcNum=Count1,F,3,2,,,,,0,AMOUNT,1,A,T\r\n"
    "[Summary]\r\nTextField=\"Grand\",F,0\r\nCalcNum=Grand,F,1,2,,,,,1,AMOUNT,G,A,T\r\n";

// The sort's files as it makes them.
struct FileWatch : SortWatch {
  int files = 0;
  void fileCreated(int, WorkFile&, const std::string&) override { ++files; }
};

std::string money(long units) {
  char b[32];
  std::snprintf(b, sizeof b, "%ld.00", units);
  return b;
}

struct OrderedInputRun : ::testing::Test {
  ScriptedDialogHost host;
  std::unique_ptr<EditionScope> xbase;
  std::unique_ptr<CKesDoc> doc;
  std::string dir;
  FileWatch watch;

  void SetUp() override {
    ensureApp();
    xbase = std::make_unique<EditionScope>(Edition::Xbase);
    dir = scratchDir("ordered_input_run");
  }

  // The report over the rows (with a selection of the amounts above 0) run
  // to the recording driver: its lines, the pages' ends left out.
  std::string run(const std::vector<Sale>& rows, bool selection) {
    newXbaseDocument(doc, dir + "/SALES.DBF", salesTable(rows));
    CKesComposite* c = doc->composite();
    writeFile(dir + "/report.kss", kScript);
    doc->m_scriptPath = dir + "/report.kss";
    EXPECT_TRUE(RunReportScript(*doc));
    if (selection) {
      FieldRecord* amount = nullptr;
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
        if (f->fileSlot == 0 && f->name == "AMOUNT") amount = f;
      c->m_criteria = Criteria().clause(c->IndexOfField(amount), kCritGreater, [](Criteria& k) { k.number(0); })
                          .end()
                          .bytes;
    }
    // The smallest pool: the larger tables fill several.
    c->m_sortPoolSize = 1;
    c->m_sortWatch = &watch;
    watch = FileWatch();
    DriverModule rec{"libkesrecord.so"};
    doc->output().m_hOutputDriver = rec.handle();
    doc->output().m_pJobRecord->set(kJobFillChar, ' ');
    resetRecording(rec);
    EXPECT_EQ(doc->PrepareRun(), 0);
    EXPECT_EQ(doc->RunReport(), kRunGoOn);
    doc->output().m_hOutputDriver = nullptr;
    c->m_sortWatch = nullptr;
    return std::regex_replace(recordedPages(recordingLog(rec)), std::regex("\\| "), "");
  }

  // What the report prints: the rows kept, sorted by region (equal regions
  // in table order); nothing at all without a record (the run says so).
  static std::string expected(const std::vector<Sale>& rows, bool selection) {
    std::vector<size_t> kept;
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].deleted && (!selection || rows[i].amount > 0)) kept.push_back(i);
    std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) { return rows[a].region < rows[b].region; });
    if (kept.empty()) return "";
    std::string out;
    long grand = 0;
    for (size_t at = 0; at < kept.size();) {
      const std::string& region = rows[kept[at]].region;
      size_t end = at;
      long sum = 0;
      for (; end < kept.size() && rows[kept[end]].region == region; ++end) sum += rows[kept[end]].amount;
      out += region + " " + money(sum) + "; ";
      for (size_t k = at; k < end; ++k) out += std::to_string(10001 + kept[k]) + " " + money(rows[kept[k]].amount) + "; ";
      out += "Total " + money(sum) + " " + std::to_string(end - at) + "; ";
      grand += sum;
      at = end;
    }
    return out + "Grand " + money(grand) + "; ";
  }
};

// Sales in region blocks A to F, 500 each; amounts 1 to 7.
Sale sale(size_t i) { return {std::string(1, char('A' + i / 500)), int(i % 7) + 1}; }

}  // namespace

// Tables in order and out of it, printed sorted. A table whose records
// come in order (counting only those read: not the deleted ones, not those
// the selection rejects) is read as it stands and the sort writes no file;
// a record out of order anywhere (the first, or the last after several
// pools in order) sorts the table.
TEST_F(OrderedInputRun, PrintsTheSortedRecordsAndReadsATableInOrderAsItStands) {
  const size_t kRows = 3000;
  struct Case {
    const char* name;
    size_t rows;
    std::function<Sale(size_t)> row;
    bool selection, inOrder;
  } cases[] = {
      {"in order", kRows, sale, false, true},
      {"last record out of order", kRows, [&](size_t i) { return i + 1 == kRows ? Sale{"A", 3} : sale(i); }, false,
       false},
      {"first record out of order", kRows, [](size_t i) { return i == 0 ? Sale{"Z", 3} : sale(i); }, false, false},
      {"equal keys", kRows, [](size_t i) { return Sale{"M", int(i % 5) + 1}; }, false, true},
      {"empty", 0, sale, false, true},
      {"one record", 1, sale, false, true},
      {"deleted record out of order", kRows, [](size_t i) { return i == 1700 ? Sale{"A", 3, true} : sale(i); }, false,
       true},
      {"rejected records out of order", kRows, [](size_t i) { return i % 100 == 50 ? Sale{"Z", 0} : sale(i); }, true,
       true},
      {"selection keeps a record out of order", kRows, [](size_t i) { return i == 2500 ? Sale{"A", 4} : sale(i); },
       true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Sale> rows;
    for (size_t i = 0; i < k.rows; ++i) rows.push_back(k.row(i));
    EXPECT_EQ(run(rows, k.selection), expected(rows, k.selection));
    EXPECT_EQ(watch.files == 0, k.inOrder) << watch.files;
  }
}
