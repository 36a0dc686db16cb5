#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QWidget>

#include "document/kes_doc.h"
#include "composite/memo_text.h"
#include "model/value_header.h"
#include "platform/tempfiles.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

struct Fetch : kes::test::DataflowFixture {
  FieldRecord *amount = nullptr, *name = nullptr, *doubled = nullptr;

  // Ten rows: AMOUNT 10, 20 ... 100; NAME "R1" ... "R10".
  void tenRows() {
    amount = column("AMOUNT", kKindNumeric);
    name = column("NAME", 0, 10);
    doubled = calc("DOUBLED", "AMOUNT * 2");
    for (int i = 1; i <= 10; ++i)
      table.rows.push_back({{10.0 * i, "", false}, {0, "R" + std::to_string(i), false}});
  }
  void select(const Criteria& criteria) {
    c->m_criteria = criteria.bytes;
    ASSERT_EQ(c->criteria().CompileCriteria(), 0);
  }
  // Every status of a pass until the first non-zero one, which is returned.
  int drain(std::vector<double>* values = nullptr, FetchAbortCallback abort = nullptr) {
    for (int guard = 0; guard < 1000; ++guard) {
      int s = c->FetchNextRecord(abort);
      if (s) return s;
      if (values) values->push_back(loadDouble(doubled->value));
    }
    return -1;
  }
  static std::vector<uint32_t> positions(const std::string& path) {
    std::string bytes = kes::test::readFile(path);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
      out.push_back(loadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + i));
    return out;
  }
};

}  // namespace

// The totals pre-pass over ten rows writes exactly the positions of the
// selected rows; a later pass replays them by position.
TEST_F(Fetch, ComponentsFileHoldsTheSelectedPositions) {
  tenRows();
  int a = c->IndexOfField(amount), n = c->IndexOfField(name);
  // AMOUNT > 25 and AMOUNT <= 80 and NAME not equal to "R5"
  select(Criteria()
             .clause(a, kCritGreater, [](Criteria& k) { k.number(25); })
             .op(kCritAnd)
             .clause(a, kCritLessEqual, [](Criteria& k) { k.number(80); })
             .op(kCritAnd)
             .clause(n, kCritNotEqual, [](Criteria& k) { k.text("R5"); })
             .end());
  prepare();
  c->m_runMode = 1;
  std::string path;
  ASSERT_EQ(c->OpenRecordFile(&path, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  std::vector<double> values;
  EXPECT_EQ(drain(&values), 3075);
  EXPECT_EQ(values, (std::vector<double>{60, 80, 120, 140, 160}));
  EXPECT_EQ(c->recordsRead(), 10);
  EXPECT_EQ(c->recordsAccepted(), 5);
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(positions(path), (std::vector<uint32_t>{3, 4, 6, 7, 8}));
  // A private file in the process's private folder.
  EXPECT_EQ(path.rfind(privateTempFolder(), 0), 0u);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The report run replays the positions.
  c->ResetRecordRange(false);
  c->m_runMode = 3;
  table.fetches = 0;
  ASSERT_EQ(c->OpenRecordFileForRead(&path), 0);
  ASSERT_EQ(c->OpenRunData(false), 0);
  values.clear();
  EXPECT_EQ(drain(&values), 3075);
  EXPECT_EQ(values, (std::vector<double>{60, 80, 120, 140, 160}));
  EXPECT_EQ(table.fetches, 5);
  c->DeleteWorkFiles();
  EXPECT_FALSE(kes::test::fileExists(path));
}

TEST_F(Fetch, EmptyTableMakesAnEmptyComponentsFile) {
  amount = column("AMOUNT", kKindNumeric);
  doubled = calc("DOUBLED", "AMOUNT * 2");
  prepare();
  c->m_runMode = 1;
  std::string path;
  ASSERT_EQ(c->OpenRecordFile(&path, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3075);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(kes::test::fileExists(path));
  EXPECT_EQ(kes::test::readFile(path), "");
}

TEST_F(Fetch, DamagedComponentsFileStopsThePass) {
  tenRows();
  prepare();
  std::string path = kes::test::scratchDir("components") + "/damaged.TMP";
  // Two whole entries, then two bytes of a third.
  kes::test::writeFile(path, std::string("\x02\0\0\0\x05\0\0\0\x07\0", 10));
  c->m_runMode = 3;
  ASSERT_EQ(c->OpenRecordFileForRead(&path), 0);
  ASSERT_EQ(c->OpenRunData(false), 0);
  std::vector<double> values;
  EXPECT_EQ(drain(&values), 3187);
  EXPECT_EQ(values, (std::vector<double>{40, 100}));
  EXPECT_STREQ(c->GetEngineErrorText(3187), "Cannot read components file");
}

TEST_F(Fetch, AbortAfterTheFirstStageWinsOverAcceptance) {
  tenRows();
  prepare();
  ASSERT_EQ(c->OpenRecordFile(nullptr, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  static int polls;
  polls = 0;
  auto abortAtOnce = [](CKesComposite&) { return ++polls >= 1; };
  EXPECT_EQ(c->FetchNextRecord(abortAtOnce), 3074);
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(c->abortLatched());
  EXPECT_EQ(c->recordsRead(), 1);
  EXPECT_EQ(c->recordsAccepted(), 0);
  // The answer stays latched until the next fetch; a quiet callback then
  // fetches the next row.
  auto quiet = [](CKesComposite&) { return false; };
  EXPECT_EQ(c->FetchNextRecord(quiet), 0);
  EXPECT_FALSE(c->abortLatched());
  EXPECT_EQ(loadDouble(doubled->value), 40.0);
}

TEST_F(Fetch, DataLayerErrorsAndTheEndOfRows) {
  tenRows();
  prepare();
  table.failAtRow = 2;
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3079);
  // A report without a master table has no rows.
  c->m_slots[0]->path[0] = 0;
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3075);
}

// The three stages in the report run: the group step before the record,
// the totals (when their condition holds) and what depends on them, the
// group step after the total-related stage.
TEST_F(Fetch, StagesOrderCalculationsTotalsAndGroupSteps) {
  tenRows();
  FieldRecord* total = field("SUMAMT", kKindNumeric | kKindNotColumn);
  total->flags = kFlagTotal;
  total->linkedField = c->IndexOfField(amount);
  std::vector<uint8_t> condition;
  ASSERT_EQ(compile("AMOUNT > 15", &condition), 0);
  total->conditionCode = condition;
  total->conditionKind = kKindLogical;
  FieldRecord* share = calc("SHARE", "AMOUNT / SUMAMT");
  prepare();
  EXPECT_TRUE(share->kind & kKindOnTotal);
  static std::vector<std::string> steps;
  steps.clear();
  c->m_pfnGroupStep = [](CompositeHost&, FieldRecord* t, int phase) {
    steps.push_back(t ? "total " + t->name : "phase " + std::to_string(phase));
    return 0;
  };
  c->m_accumulateTotals = true;
  c->m_runMode = 3;
  ASSERT_EQ(c->OpenRunData(true), 0);
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // AMOUNT 10: the condition fails
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // AMOUNT 20
  EXPECT_EQ(steps, (std::vector<std::string>{"phase 1", "phase 2", "phase 1", "total SUMAMT", "phase 2"}));
  // A failing group step ends the fetch with its status.
  c->m_pfnGroupStep = [](CompositeHost&, FieldRecord*, int phase) { return phase == 1 ? 3201 : 0; };
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3201);
  c->m_pfnGroupStep = nullptr;
}

TEST_F(Fetch, TotalsIndexEndingInsideAnEntry) {
  tenRows();
  prepare();
  std::string folder = kes::test::scratchDir("totals");
  doc.m_totalsIndexFile = folder + "/GF1.IDX";
  kes::test::writeFile(doc.m_totalsIndexFile, std::string("\0\0\0\0\x09\0", 6));
  c->m_totalsFilePath = folder + "/T.TOT";
  kes::test::writeFile(c->m_totalsFilePath, std::string(64, '\0'));
  ASSERT_TRUE(c->m_totalsFile.Open(c->m_totalsFilePath, true));
  // One level: the deepest record carries its range.
  c->m_deepestLevel = 0;
  c->m_sortedTotals = true;
  ASSERT_EQ(c->OpenRecordFile(nullptr, true), 0);
  int32_t first = -1, count = -1;
  EXPECT_EQ(c->NextTotalsRange(&first, &count), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(c->NextTotalsRange(&first, &count), 3186);
  c->m_sortedTotals = false;
  doc.m_totalsIndexFile.clear();
}

TEST_F(Fetch, EngineMessages) {
  kes::test::ShownTexts& shown = messages;
  FieldRecord* f = field("PRICE", kKindNumeric);
  struct Case {
    int code, evalResult;
    const char* text;  // null: nothing shown
  } cases[] = {
      {3074, 0, nullptr},
      {3075, 0, nullptr},
      {3079, 0, nullptr},
      {3081, 8, "Evaluate stack overflow on field 'PRICE'"},
      {3178, 0, "Cannot write components file"},
      {3091, 0, "Cannot open database table (table may be in use)"},
  };
  for (const Case& k : cases) {
    shown.clear();
    c->m_firstEvalError = k.evalResult;
    c->m_failingField = f;
    c->ReportEngineError(k.code);
    if (!k.text) {
      EXPECT_TRUE(shown.empty()) << k.code;
    } else {
      ASSERT_EQ(shown.size(), 1u) << k.code;
      EXPECT_EQ(shown[0], k.text);
    }
  }
  // Any other interpreter failure is the fatal error over the frame.
  QWidget frame;
  doc.dialogs().SetFrameWindow(&frame);
  shown.clear();
  c->m_firstEvalError = 3;
  c->ReportEngineError(3081);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Fatal error. Save your report, and exit the program (2)");
  doc.dialogs().SetFrameWindow(nullptr);
}

TEST_F(Fetch, PassStatusLines) {
  static std::vector<std::string> lines;
  lines.clear();
  c->m_pfnPassStatus = [](CompositeHost&, const char* text) { lines.emplace_back(text); };
  for (int kind : {0, 1, 2, 3, 4}) c->ShowPassStatus(kind);
  doc.m_sortFields[0] = 0;
  c->ShowPassStatus(0);
  doc.m_sortFields[0] = -1;
  EXPECT_EQ(lines, (std::vector<std::string>{"Fetching", "Sorting Totals", "Totaling", "Merging",
                                             "Merging Totals", "Sorting"}));
}

namespace {
struct OneMemoText : MemoTextSource {
  std::string text;
  const uint8_t* TextInMemory(const FieldRecord&, int64_t, int64_t, int64_t* size) override {
    *size = int64_t(text.size());
    return reinterpret_cast<const uint8_t*>(text.data());
  }
  int ReadAt(const FieldRecord&, int64_t, int64_t, uint8_t*, int) override { return -1; }
};
}  // namespace

// The next record puts the memo windows back: a memo printed part of the
// way becomes the previous value from its first word (its window was read
// through and left at the start first), and an insert in the middle of
// being copied ends, so none of it runs into the next record's text.
TEST_F(Fetch, MemoWindowsStartAgainForTheNextRecord) {
  tenRows();
  OneMemoText source;
  for (int i = 0; i < 120; ++i) source.text += "w" + std::to_string(i) + " ";
  FieldRecord* notes = field("NOTES", kKindMemo);
  FieldRecord* other = field("OTHER", kKindMemo);
  for (FieldRecord* m : {notes, other}) {
    m->memoStart = 0;
    m->memoLimit = int32_t(source.text.size());
  }
  notes->keepPrevious = 1;
  c->SetMemoSource(&source);
  prepare();
  ASSERT_NE(notes->previousValue, nullptr);
  ASSERT_EQ(c->OpenRunData(true), 0);
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
  // The run prints 100 characters of the memo.
  ASSERT_EQ(c->FillMemoWindow(notes, notes->value, -1, false), 0);
  ASSERT_EQ(c->FillMemoWindow(notes, notes->value, 0, false), 0);
  ASSERT_EQ(c->FillMemoWindow(notes, notes->value, 100, false), 0);
  ASSERT_NE(std::string(reinterpret_cast<char*>(notes->value)).substr(0, 3), "w0 ");
  // The other memo stands inside an insert.
  ValueHeader* o = headerOf(other->value);
  o->insertField = amount;
  o->flags |= 0x8;
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
  ValueHeader* p = headerOf(notes->previousValue);
  EXPECT_EQ(p->position, p->start);
  ASSERT_EQ(c->FillMemoWindow(notes, notes->previousValue, 0, false), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(notes->previousValue)).substr(0, 6), "w0 w1 ");
  EXPECT_EQ(o->insertField, nullptr);
  EXPECT_EQ(o->flags & 0x8, 0);
  // The previous value read part of the way starts again at the next fetch.
  ASSERT_EQ(c->FillMemoWindow(notes, notes->previousValue, 50, false), 0);
  c->ResetMemoValues();
  EXPECT_EQ(p->position, p->start);
  c->SetMemoSource(nullptr);
}
