// The record sort over the in-memory table: the order of the sort work
// file (keys, directions, nulls, unordered numbers, long texts, equal keys
// across run files), the runs and merge groups it makes, and the failures
// that must leave no run file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <functional>
#include <set>
#include <unistd.h>

#include "composite/record_sort.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/run_dialogs.h"
#include "composite/run_abort.h"
#include "platform/bytes.h"
#include "platform/helpers.h"
#include "platform/tempfiles.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

using Row = std::vector<test::MemoryTable::Cell>;

struct Watch : SortWatch {
  std::vector<int> created;                 // run numbers, -1 the sort work file
  std::vector<std::array<int, 3>> groups;   // first, last, output
  int poolsSorted = 0;
  std::function<void(int, WorkFile&, const std::string&)> onCreate;
  std::function<void()> onGroup;
  void fileCreated(int run, WorkFile& file, const std::string& path) override {
    created.push_back(run);
    if (run >= 0 && groups.empty()) ++built;
    if (onCreate) onCreate(run, file, path);
  }
  void mergeGroup(int first, int last, int output) override {
    groups.push_back({first, last, output});
    if (onGroup) onGroup();
  }
  void poolSorted(size_t) override { ++poolsSorted; }
  // The run files written before the merge began.
  int runsBuilt() const { return built; }
  int built = 0;
};

std::set<std::string> tempFiles() {
  std::set<std::string> names;
  if (DIR* d = opendir(privateTempFolder().c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The number as a text of width digits.
std::string wideText(int number, size_t width) {
  std::string digits = std::to_string(number);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

struct RecordSort : test::DataflowFixture {
  Watch watch;
  int abortAfter = -1;  // polls until the run aborts; -1 never

  void SetUp() override {
    DataflowFixture::SetUp();
    c->m_sortWatch = &watch;
    setRunAbortPump(
        [](void* self) {
          int& n = static_cast<RecordSort*>(self)->abortAfter;
          return n >= 0 && n-- == 0;
        },
        this);
  }
  void TearDown() override {
    setRunAbortPump(nullptr, nullptr);
    c->m_sortWatch = nullptr;
    DataflowFixture::TearDown();
  }

  // Sorts by the keys (directions: nonzero ascending); the row numbers in
  // sorted order, or nothing when the sort failed.
  std::vector<uint32_t> sort(std::vector<FieldRecord*> keys, std::vector<int32_t> directions, int* result = nullptr) {
    keys.push_back(nullptr);
    EXPECT_EQ(c->OpenRunData(true), 0);
    std::string path;
    int r = c->StartRecordSort(keys.data(), directions.data(), &path);
    if (result) *result = r;
    std::vector<uint32_t> rows;
    if (r != 0) {
      EXPECT_TRUE(path.empty());
      return rows;
    }
    std::string bytes = test::readFile(path);
    EXPECT_EQ(bytes.size() % 4, 0u);
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
      rows.push_back(loadU32(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return rows;
  }
  // The rows 1..n ordered by the key the comparison gives, equal keys in
  // reading order.
  static std::vector<uint32_t> expectedOrder(size_t n, const std::function<bool(uint32_t, uint32_t)>& before) {
    std::vector<uint32_t> rows(n);
    for (size_t i = 0; i < n; ++i) rows[i] = uint32_t(i + 1);
    std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
  }
};

}  // namespace

// Numbers sorted in both directions with few distinct keys, so that most
// records tie and only the reading order can decide; with every pool size
// the order is the same, also when a tiny pool spreads the records over
// many run files. Unordered numbers sort as 0.
TEST_F(RecordSort, NumbersKeepReadingOrderAmongEqualKeysWithAnyPool) {
  FieldRecord* n = column("N", kKindNumeric);
  const int kRows = 6000;
  auto key = [](int i) { return i % 7 == 3 ? std::nan("") : double(i % 5) - 2; };
  for (int i = 0; i < kRows; ++i) table.rows.push_back({{key(i), "", false}});
  prepare();
  auto number = [&](uint32_t row) {
    double d = key(int(row) - 1);
    return std::isnan(d) ? 0.0 : d;
  };
  struct Case {
    uint32_t pool;
    int32_t ascending;
    bool runs;  // the pool is too small for the table
  } cases[] = {{524288, 1, false}, {524288, 0, false}, {1, 1, true}, {1, 0, true}, {100, 1, true},
               // Budgets no sort takes as they stand: not whole words, and
               // larger than the largest pool.
               {524289, 1, false}, {0x7FFFFFFF, 1, false}, {0xFFFFFFFF, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "pool " << k.pool << " ascending " << k.ascending);
    c->m_sortPoolSize = k.pool;
    watch = Watch();
    auto rows = sort({n}, {k.ascending});
    EXPECT_EQ(rows, expectedOrder(kRows, [&](uint32_t a, uint32_t b) {
                return k.ascending ? number(a) < number(b) : number(a) > number(b);
              }));
    EXPECT_EQ(watch.runsBuilt() > 1, k.runs);
  }
}

// Records that come in key order are taken as they come: no pool is
// sorted, and run files are joined end to end rather than merged, in one
// pool or over many runs, equal keys in reading order. A pool with a
// record out of order is sorted, runs that do not follow on from each
// other are merged, with the same order as ever.
TEST_F(RecordSort, RecordsInKeyOrderAreNotSortedAgain) {
  FieldRecord* n = column("N", kKindNumeric);
  const int kRows = 8000;
  struct Case {
    const char* name;
    double (*key)(int row);
    int32_t ascending;
    uint32_t pool;
    bool sorts, merges;
  } cases[] = {
      {"ascending in one pool", [](int i) { return double(i / 3); }, 1, 524288, false, false},
      {"ascending over runs", [](int i) { return double(i / 3); }, 1, 1, false, false},
      {"descending over runs", [](int i) { return double(-i / 3); }, 0, 1, false, false},
      {"all equal over runs", [](int) { return 1.0; }, 1, 1, false, false},
      {"one late record out of order", [](int i) { return i == kRows - 10 ? 0.0 : double(i); }, 1, 1, true, true},
      // A run holds 1,638 records (the entries' share of the least pool):
      // each pool in order, the second not following the first.
      {"a run's first record out of order", [](int i) { return i == 1638 ? 1636.5 : double(i); }, 1, 1, false,
       true},
      {"ascending keys sorted descending", [](int i) { return double(i); }, 0, 1, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    table.rows.clear();
    for (int i = 0; i < kRows; ++i) table.rows.push_back({{k.key(i), "", false}});
    if (!n->value) prepare();
    c->m_sortPoolSize = k.pool;
    watch = Watch();
    auto rows = sort({n}, {k.ascending});
    EXPECT_EQ(rows, expectedOrder(kRows, [&](uint32_t a, uint32_t b) {
                const double x = k.key(int(a) - 1), y = k.key(int(b) - 1);
                return k.ascending ? x < y : x > y;
              }));
    EXPECT_EQ(watch.poolsSorted > 0, k.sorts);
    EXPECT_EQ(!watch.groups.empty(), k.merges);
    if (k.pool == 1) EXPECT_GT(watch.runsBuilt(), 2);
  }
}

// A value with state bits sorts by the state's weight before its value
// counts: state 0x02, then no state (by value), 0x01, 0x04.
TEST_F(RecordSort, ValueStatesOrderBeforeValues) {
  struct WithStates : test::MemoryTable {
    std::vector<uint8_t> states;
    void ConvertRowValues() override {
      MemoryTable::ConvertRowValues();
      columns[0]->valueStatus = uint8_t((columns[0]->valueStatus & ~0x7) | states[current - 1]);
    }
  } table2;
  FieldRecord* n = column("N", kKindNumeric);
  for (double v : {5.0, 1.0, 2.0, 3.0, 4.0}) table.rows.push_back({{v, "", false}});
  table2.columns = table.columns;
  table2.rows = table.rows;
  table2.states = {0, 4, 1, 2, 0};
  c->SetDataAccess(&table2);
  prepare();
  EXPECT_EQ(sort({n}, {1}), (std::vector<uint32_t>{4, 5, 1, 3, 2}));
  EXPECT_EQ(sort({n}, {0}), (std::vector<uint32_t>{2, 3, 1, 5, 4}));
  c->SetDataAccess(&table);
}

// A sort that fits the pool writes the sort work file directly.
TEST_F(RecordSort, FittingThePoolMakesNoRunFile) {
  FieldRecord* n = column("N", kKindNumeric);
  for (int i = 0; i < 300; ++i) table.rows.push_back({{double(300 - i), "", false}});
  prepare();
  auto rows = sort({n}, {1});
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows.front(), 300u);
  EXPECT_EQ(watch.created, std::vector<int>{-1});
  EXPECT_TRUE(watch.groups.empty());
}

// Texts: a null key before the empty text ascending and after every text
// descending; case combined (ties by the bytes) or distinct by the
// sort-case switch; a key of
// 1,200 characters compared on its first 1,000.
TEST_F(RecordSort, TextKeys) {
  FieldRecord* t = column("T", 0, 1200);
  const std::string m999(999, 'm');
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // "<null>" a null value
    int sortCase;
    int32_t ascending;
    std::vector<uint32_t> order;
  } cases[] = {
      {"null first", {"b", "<null>", "", "a"}, 0, 1, {2, 3, 4, 1}},
      {"null last", {"b", "<null>", "", "a"}, 0, 0, {1, 4, 3, 2}},
      {"trailing blanks", {"a  ", "a", " a"}, 0, 1, {3, 1, 2}},
      {"case distinct", {"b", "B", "a", "A"}, 0, 1, {4, 2, 3, 1}},
      // Texts equal but for their case go by their bytes, so each
      // spelling stays together for the group breaks.
      {"case combined", {"b", "B", "a", "A"}, 1, 1, {4, 3, 2, 1}},
      {"case combined, spellings together", {"alpha", "Alpha", "ALPHA", "alpha", "beta", "Alpha"}, 1, 1,
       {3, 2, 6, 1, 4, 5}},
      {"case combined, descending", {"alpha", "Alpha", "beta", "alpha"}, 1, 0, {3, 1, 4, 2}},
      // A case difference first, a letter in the second word deciding.
      {"case combined, a later letter decides", {"alphabet soup", "ALPHABET SOUP", "Alphabet Soub"}, 1, 1,
       {3, 2, 1}},
      {"whole past 1000", {m999 + "mz" + std::string(199, 'z'), m999 + "ma" + std::string(199, 'a'), m999 + "a"}, 0, 1,
       {3, 2, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    table.rows.clear();
    for (const std::string& s : k.texts) table.rows.push_back({{0, s == "<null>" ? "" : s, s == "<null>"}});
    if (!t->value) prepare();
    c->m_sortCase = k.sortCase;
    EXPECT_EQ(sort({t}, {k.ascending}), k.order);
  }
}

// A sort definition with a character order makes text keys sort by it:
// e-acute as e, before f, and after the plain e it equals.
TEST_F(RecordSort, TextKeysFollowTheSortDefinition) {
  FieldRecord* t = column("T", 0, 8);
  for (const char* s : {"caff", "caf\xe9", "cafd", "cafe"}) table.rows.push_back({{0, s, false}});
  prepare();
  EXPECT_EQ(sort({t}, {1}), (std::vector<uint32_t>{3, 4, 1, 2}));
  std::string path = test::scratchDir("srt") + "/ksq.srt";
  test::writeFile(path, "SRTCHARS = ANSI\r\ne=\xe9\r\n");
  d->LoadSortDefinitionFile(path);
  ASSERT_TRUE(collatedCompareActive());
  auto rows = sort({t}, {1});
  useDefaultCompare();
  EXPECT_EQ(rows, (std::vector<uint32_t>{3, 4, 2, 1}));
}

// The Xbase edition keys texts as they stand: trailing blanks count and
// nothing is null (the SQL edition puts the null "b" first).
TEST_F(RecordSort, XbaseTextKeysKeepTrailingBlanks) {
  FieldRecord* t = column("T", 0, 8);
  for (std::string s : {"a  ", "a", "b", "a "}) table.rows.push_back({{0, s, s == "b"}});
  prepare();
  setEdition(Edition::Xbase);
  auto rows = sort({t}, {1});
  setEdition(Edition::Sql);
  EXPECT_EQ(rows, (std::vector<uint32_t>{2, 4, 1, 3}));
}

// The Xbase edition's sort work file holds every position word its data
// layer keeps per record; the SQL edition's holds the row position alone.
TEST_F(RecordSort, WorkFileHoldsThePositionWordsOfTheEdition) {
  struct TwoWords : test::MemoryTable {
    int PositionWords() const override { return 2; }
    uint32_t PositionWord(int word) const override { return word == 1 ? current * 10 : 0; }
  } two;
  FieldRecord* n = column("N", kKindNumeric);
  for (double v : {3.0, 1.0, 2.0}) table.rows.push_back({{v, "", false}});
  two.columns = table.columns;
  two.rows = table.rows;
  c->SetDataAccess(&two);
  prepare();
  FieldRecord* keys[] = {n, nullptr};
  int32_t directions[] = {1};
  struct Case {
    Edition edition;
    std::vector<uint32_t> words;
  } cases[] = {{Edition::Sql, {2, 3, 1}}, {Edition::Xbase, {2, 20, 3, 30, 1, 10}}};
  for (const Case& k : cases) {
    setEdition(k.edition);
    ASSERT_EQ(c->OpenRunData(true), 0);
    std::string path;
    int result = c->StartRecordSort(keys, directions, &path);
    setEdition(Edition::Sql);
    ASSERT_EQ(result, 0);
    std::string bytes = test::readFile(path);
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
      words.push_back(loadU32(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    EXPECT_EQ(words, k.words);
  }
  c->SetDataAccess(&table);
}

// 45 runs with merge order 20: runs 0-19 into run 45, 20-39 into 46, and
// 40-46 into the sort work file, the status line counting the runs left.
TEST_F(RecordSort, FortyFiveRunsMergeTwentyAtATime) {
  FieldRecord* t = column("T", 0, 200);
  // A record of 12 + 1 + 200 + 1 bytes; the smallest pool keeps nine
  // tenths of 64 KiB for records: 275 to a run.
  const int kPerRun = (65536 - 65536 / 10 / 4 * 4) / 214;
  const int kRows = 44 * kPerRun + 1;
  for (int i = 0; i < kRows; ++i) table.rows.push_back({{0, wideText((i * 7919) % kRows, 200), false}});
  prepare();
  static std::vector<std::string> lines;
  lines.clear();
  c->m_pfnPassStatus = [](CompositeHost&, const char* text) { lines.emplace_back(text); };
  c->m_pfnRunStatusLine = [](CompositeHost&, int label, const char* text) {
    lines.push_back(std::to_string(label) + (text ? std::string(" ") + text : " -"));
  };
  c->m_sortPoolSize = 1;
  auto rows = sort({t}, {1});
  ASSERT_EQ(watch.runsBuilt(), 45);
  EXPECT_EQ(watch.groups, (std::vector<std::array<int, 3>>{{0, 19, 45}, {20, 39, 46}, {40, 46, -1}}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Merging", "219 45", "219 26", "219 7", "219 -"}));
  ASSERT_EQ(rows.size(), size_t(kRows));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ((rows[i] - 1) * 7919 % kRows, i) << i;
  EXPECT_EQ(tempFiles().count(std::string(fileNamePart(RecordSorter::RunFileName(0)))), 0u);
}

// Every failure ends the sort with 1 and the message (an abort shows
// none), naming the file that failed and why, and takes its run files and
// the sort work file with it: while runs are merged, and while runs of
// records that came in order are joined.
TEST_F(RecordSort, FailuresLeaveNoFilesBehind) {
  FieldRecord* t = column("T", 0, 200);
  c->m_sortPoolSize = 1;
  std::string missing;
  struct Case {
    const char* name;
    std::function<void(Watch&)> arm;
    int abortAfter;
    std::string message;  // "%s": the missing file's name
    bool inOrder = false;
  } cases[] = {
      {"run file not written",
       [&](Watch& w) {
         w.onCreate = [&](int run, WorkFile& f, const std::string& path) {
           if (run == 2) missing = path, f.FailAfterForTesting(0);
         };
       },
       -1, "Cannot create sort temporary file: %s (No space left on device)"},
      {"sort work file not written",
       [&](Watch& w) {
         w.onCreate = [&](int run, WorkFile& f, const std::string& path) {
           if (run == -1) missing = path, f.FailAfterForTesting(10);
         };
       },
       -1, "Cannot create sort temporary file: %s (No space left on device)"},
      {"run file missing",
       [&](Watch& w) {
         w.onCreate = [&](int run, WorkFile&, const std::string& path) {
           if (run == 3) missing = path, ::unlink(path.c_str());
         };
       },
       -1, "Cannot find file '%s'"},
      {"aborted while building", [](Watch&) {}, 3000, ""},
      {"aborted while merging", [this](Watch& w) { w.onGroup = [this] { abortAfter = 3; }; }, -1, ""},
      {"sort work file not written while joining",
       [&](Watch& w) {
         w.onCreate = [&](int run, WorkFile& f, const std::string& path) {
           if (run == -1) missing = path, f.FailAfterForTesting(10);
         };
       },
       -1, "Cannot create sort temporary file: %s (No space left on device)", true},
      {"run file missing while joining",
       [&](Watch& w) {
         w.onCreate = [&](int run, WorkFile&, const std::string& path) {
           if (run == 3) missing = path, ::unlink(path.c_str());
         };
       },
       -1, "Cannot find file '%s'", true},
      {"aborted while joining",
       [this](Watch& w) { w.onCreate = [this](int run, WorkFile&, const std::string&) { if (run == -1) abortAfter = 3; }; },
       -1, "", true},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    table.rows.clear();
    for (int i = 0; i < 2000; ++i) table.rows.push_back({{0, wideText(k.inOrder ? i : 2000 - i, 200), false}});
    if (!t->value) prepare();
    watch = Watch();
    k.arm(watch);
    abortAfter = k.abortAfter;
    messages.clear();
    auto before = tempFiles();
    int result = 0;
    sort({t}, {1}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_GT(watch.runsBuilt(), 2);
    EXPECT_EQ(watch.poolsSorted == 0 && watch.groups.empty(), k.inOrder);
    std::string text = k.message;
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, missing);
    if (text.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], text);
    }
    EXPECT_EQ(tempFiles(), before);
  }
  abortAfter = -1;
}

// A fetch error ends the sort: the records before it are no sorted table.
TEST_F(RecordSort, FetchErrorFailsTheSort) {
  FieldRecord* n = column("N", kKindNumeric);
  for (int i = 0; i < 50; ++i) table.rows.push_back({{double(i), "", false}});
  table.failAtRow = 20;
  prepare();
  int result = 0;
  sort({n}, {1}, &result);
  EXPECT_EQ(result, 1);
}

// Through the document's own wiring the merge shows in the run status
// dialog: "Merging" as its caption and the runs left on its third line,
// which is cleared when the merge is done.
TEST_F(RecordSort, TheRunStatusDialogFollowsTheMerge) {
  InstallReportDialogs(doc);
  FieldRecord* t = column("T", 0, 200);
  const int kPerRun = (65536 - 65536 / 10 / 4 * 4) / 214;
  const int kRows = 2 * kPerRun + 1;
  for (int i = 0; i < kRows; ++i) table.rows.push_back({{0, wideText((i * 7919) % kRows, 200), false}});
  prepare();
  c->m_sortPoolSize = 1;
  std::vector<std::string> seen;
  watch.onGroup = [&] {
    Dialog* d = host->modeless("#10013");
    ASSERT_NE(d, nullptr);
    seen.push_back(d->caption() + "|" + d->text(kRunCtl202) + "|" + d->text(kRunCtl205));
  };
  auto rows = sort({t}, {1});
  ASSERT_EQ(rows.size(), size_t(kRows));
  EXPECT_EQ(seen, (std::vector<std::string>{"Merging|Merge files remaining:|3"}));
  Dialog* d = host->modeless("#10013");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->text(kRunCtl202), "");
  EXPECT_EQ(d->text(kRunCtl205), "");
  doc.CloseStatusDialog();
}
