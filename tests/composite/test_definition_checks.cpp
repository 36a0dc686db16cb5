// The checks of a report's definition before a run, the sort-and-group
// level table, calculations made from text and the test of whether a
// changed field forces the data to be read again.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/edition.h"
#include "tests/document/dataflow_fixture.h"

namespace kes::test {
namespace {

// A data source that sorts, optionally asking the report to sort anyway.
struct SortingTable : MemoryTable {
  // The switch behind WantsLocalSort(). With CanSort() true, it turns the expected result for a
  // sort on REGION from -1 into -2.
  bool local = false;
  bool CanSort() const override { return true; }
  bool WantsLocalSort() const override { return local; }
};

// One definition shared by the tests: PRE and GRAND are pre-processed totals of AMOUNT, RUNNING is
// a running one, and OFPRE totals PRE. ONPRE and ONRUNNING stand for a total each, while TWICE
// depends on a column alone. Tests bend this definition with sortOn, groupOn and filterOn.
struct DefinitionChecks : DataflowFixture {
  FieldRecord *region = nullptr, *amount = nullptr, *cust = nullptr;
  FieldRecord *running = nullptr, *pre = nullptr, *grand = nullptr, *ofPre = nullptr;
  FieldRecord *onPre = nullptr, *onRunning = nullptr, *twice = nullptr;
  std::vector<FieldRecord*> extra;

  // Fills in a total by hand. The link is stored as a field index, so the target must already be
  // in the composite's list when this is called. Levels count from 0: a reset of 0 belongs to the
  // first group, m_groups[0].
  FieldRecord* total(const char* name, FieldRecord* target, uint8_t reset, bool preprocessed) {
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn);
    t->flags = uint8_t(kFlagTotal | (preprocessed ? kFlagPreprocessed : 0));
    t->totalType = kTotalSum;
    t->linkedField = c->IndexOfField(target);
    t->resetLevel = reset;
    t->accumulation = kLevelAutomatic;
    if (target->isTotal()) t->kind |= kKindOnTotal;
    return t;
  }
  // A calculation standing for a total (as the evaluation order leaves it).
  FieldRecord* onTotal(const char* name, FieldRecord* t) {
    FieldRecord* f = field(name, kKindNumeric | kKindCalculated | kKindNotColumn | kKindOnTotal);
    f->linkedField = c->IndexOfField(t);
    // The flag follows the total, so ONPRE counts as pre-processed and ONRUNNING does not.
    // IsRunningTotalRelated must tell the two apart.
    if (t->flags & kFlagPreprocessed) f->flags |= kFlagPreprocessed;
    return f;
  }

  // Order matters here. Columns come before the totals that link to them, REGION must be the first
  // field and C7 the last, because later tests compare firstField() with region and the last index
  // with extra.back().
  void SetUp() override {
    DataflowFixture::SetUp();
    region = column("REGION", 0);
    amount = column("AMOUNT", kKindNumeric);
    cust = column("CUST", kKindNumeric);
    running = total("RUNNING", amount, kLevelGrand, false);
    pre = total("PRE", amount, 0, true);
    grand = total("GRAND", amount, kLevelGrand, true);
    ofPre = total("OFPRE", pre, kLevelGrand, false);
    // Replaces the automatic level that total() sets. Two cases below lower it to 1 to make OFPRE
    // accumulate deeper than PRE resets.
    ofPre->accumulation = kLevelEveryRecord;
    onPre = onTotal("ONPRE", pre);
    onRunning = onTotal("ONRUNNING", running);
    twice = calc("TWICE", "AMOUNT * 2");
    for (const char* name : {"C1", "C2", "C3", "C4", "C5", "C6", "C7"})
      extra.push_back(column(name, kKindNumeric));
  }

  int index(const FieldRecord* f) { return c->IndexOfField(f); }
  // Replaces the whole sort: unused slots become -1, and a field without a given direction gets 1,
  // ascending. There are eight slots, so at most eight fields may be passed.
  void sortOn(std::vector<FieldRecord*> fields, std::vector<int16_t> directions = {}) {
    doc.m_sortFields.fill(-1);
    doc.m_sortDirections.fill(1);
    for (size_t i = 0; i < fields.size(); ++i) {
      doc.m_sortFields[i] = index(fields[i]);
      if (i < directions.size()) doc.m_sortDirections[i] = directions[i];
    }
  }
  // Replaces all groups. The position in the list is the level number that resetLevel and
  // accumulation refer to, so with {region, cust} level 1 is CUST.
  void groupOn(std::vector<FieldRecord*> fields) {
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry{};
    for (size_t i = 0; i < fields.size(); ++i) doc.m_groups[i].field = index(fields[i]);
  }
  // Sets the selection to "field equals 1", or to no selection at all when given null.
  void filterOn(FieldRecord* f) {
    c->m_criteria = f ? Criteria().clause(index(f), kCritEqual, [](Criteria& k) { k.number(1); }).end().bytes
                      : std::vector<uint8_t>{};
  }

  // What a check must leave as it was.
  using FieldState = std::tuple<uint32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint8_t, int32_t, uint8_t>;
  // A snapshot by value of what the cases change. The sqlText of a field is not part of it, so a
  // case that sets that text needs its own cleanup.
  struct Definition {
    std::vector<FieldState> fields;
    std::array<int32_t, 8> sorts;
    std::array<int16_t, 8> directions;
    std::vector<int32_t> groups;
    std::vector<uint8_t> criteria;
    bool operator==(const Definition&) const = default;
  };
  Definition definition() {
    // Fields are recorded by list position, without name or pointer. A snapshot can therefore be
    // restored only while the list holds the same fields in the same order.
    Definition d;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      d.fields.emplace_back(f->kind, f->options, f->options2, f->flags, f->resetLevel, f->accumulation,
                            f->linkedField, f->tableSlot);
    d.sorts = doc.m_sortFields;
    d.directions = doc.m_sortDirections;
    for (const GroupLevelEntry& g : doc.m_groups) d.groups.push_back(g.field);
    d.criteria = c->m_criteria;
    return d;
  }
  void restore(const Definition& d) {
    // The index runs beside the list walk, matching the order in which definition() stored the
    // states.
    size_t i = 0;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i)
      std::tie(f->kind, f->options, f->options2, f->flags, f->resetLevel, f->accumulation, f->linkedField,
               f->tableSlot) = d.fields[i];
    doc.m_sortFields = d.sorts;
    doc.m_sortDirections = d.directions;
    for (size_t g = 0; g < 8; ++g) doc.m_groups[g].field = d.groups[g];
    c->m_criteria = d.criteria;
  }

  struct Levels {
    int result = 0;
    std::vector<FieldRecord*> fields;
    std::vector<int32_t> directions;
  };
  // Copies the level table up to its first null entry, or all kSortGroupLevels entries when it is
  // full, so that cases can compare plain vectors.
  Levels levels() {
    FieldRecord* table[kSortGroupLevels];
    int32_t directions[kSortGroupLevels];
    Levels out;
    out.result = c->PrepareSortGroupLevels(table, directions);
    for (int i = 0; i < kSortGroupLevels && table[i]; ++i) {
      out.fields.push_back(table[i]);
      out.directions.push_back(directions[i]);
    }
    return out;
  }
};

TEST_F(DefinitionChecks, EachCheckGivesItsCodeAndLeavesTheDefinitionAlone) {
  struct Case {
    const char* what;
    std::function<void()> define;
    int code;
  };
  // The lambdas change the fixture when the loop calls them, not while this table is built, so
  // each case starts from the restored baseline.
  const std::vector<Case> cases = {
      {"nothing to refuse", [&] { sortOn({region}); groupOn({region}); }, 0},
      {"sorted on a pre-processed total", [&] { sortOn({region, pre}); groupOn({region}); }, 0},
      {"sorted on a running total", [&] { sortOn({running}); }, 3198},
      {"grouped on a field over a running total", [&] { groupOn({onRunning}); }, 3199},
      {"accumulation at a group level the report lacks",
       [&] {
         // REGION and CUST are levels 0 and 1, so nothing stands at level 3.
         groupOn({region, cust});
         pre->accumulation = 3;
       },
       3191},
      {"reset at a group level whose field is a pre-processed total",
       [&] {
         // Level 1 is then GRAND, itself a pre-processed total and so no field that records can be
         // grouped by.
         groupOn({region, grand});
         pre->resetLevel = 1;
       },
       3194},
      {"groups in another order than the sort puts them",
       [&] {
         // PRE now stands for CUST, the group at level 1. The sort thus puts CUST first and REGION
         // second, while the groups ask for REGION and then CUST.
         pre->resetLevel = 1;
         sortOn({pre, region});
         groupOn({region, cust});
       },
       3190},
      {"sorted on a total that also reads a column",
       [&] {
         onPre->options |= 0x2;
         sortOn({onPre});
         groupOn({region});
       },
       3192},
      {"selection on a running total beside pre-processed totals", [&] { filterOn(running); }, 3195},
      {"selection on a pre-processed total of a lower level", [&] { filterOn(pre); }, 3196},
      {"pre-processed total of a total accumulated below the total's reset",
       [&] {
         // The flag turns OFPRE from a running total into a pre-processed one. It would accumulate
         // at level 1, while the PRE it reads resets at level 0.
         ofPre->flags |= kFlagPreprocessed;
         ofPre->accumulation = 1;
       },
       3197},
      // The first check that fails wins.
      {"running total both selected on and sorted on",
       [&] {
         // Alone, the selection gives 3195 and the sort 3198. Getting 3195 shows that the
         // selection is checked first.
         filterOn(running);
         sortOn({running});
       },
       3195},
      {"unsupported combination and a sort on a running total",
       [&] {
         // Here 3197 wins over 3198: the combination of totals is checked before the sort fields.
         ofPre->flags |= kFlagPreprocessed;
         ofPre->accumulation = 1;
         sortOn({running});
       },
       3197},
      {"a sort on a running total and a total at a missing level",
       [&] {
         // Here 3198 wins over 3191: the sort fields are checked before the levels of the totals.
         pre->accumulation = 3;
         sortOn({running});
       },
       3198},
  };
  const Definition baseline = definition();
  for (const Case& k : cases) {
    k.define();
    const Definition before = definition();
    // Clears the code of the previous case, so that it cannot pass for a result of this one.
    c->m_nStatus = 0;
    // The criteria are handed over explicitly here, while ValidateForRun takes none as an
    // argument. Both must come to the same code.
    EXPECT_EQ(c->ValidateDefinition(nullptr, false, c->m_criteria.data(), uint16_t(c->m_criteria.size())),
              k.code)
        << k.what;
    EXPECT_EQ(c->ValidateForRun(nullptr, false), k.code) << k.what;
    // The comparison is with the state after define(), since the case itself has already moved
    // away from the baseline.
    EXPECT_TRUE(definition() == before) << k.what;
    restore(baseline);
  }
  // With false as the last argument of ValidateForRun, the refusals above come back as codes
  // without a message.
  EXPECT_TRUE(messages.empty());
}

TEST_F(DefinitionChecks, AShownFailureIsAWarningWithTheCodesText) {
  sortOn({running});
  EXPECT_EQ(c->ValidateForRun(nullptr, true), 3198);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot sort or group on running-total-related field");
  EXPECT_EQ(host->messages()[0].type, kMsgWarning);
  // Emptied so that the last expectation speaks for the valid definition alone.
  messages.clear();
  sortOn({region});
  groupOn({region});
  EXPECT_EQ(c->ValidateForRun(nullptr, true), 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(DefinitionChecks, LevelTablesAndWhoSorts) {
  SortingTable sorting;
  sorting.composite = c;
  struct Case {
    const char* what;
    std::function<void()> define;
    DataAccess* source;
    // Result of PrepareSortGroupLevels: -1 when the report has no sorting to do, -2 when it must
    // sort the records itself, 0 when no level remains, 1 when the definition is refused.
    int result;
    std::vector<FieldRecord*> fields;
    std::vector<int32_t> directions;
  };
  // Copied after composite was set, so the copy is attached to the same composite and differs just
  // in its wish for a local sort.
  SortingTable local = sorting;
  local.local = true;
  const std::vector<Case> cases = {
      {"no sort field", [&] {}, &table, -1, {}, {}},
      {"a column, the source cannot sort", [&] { sortOn({region}, {0}); }, &table, -2, {region}, {0}},
      {"a column, the source sorts", [&] { sortOn({region}, {0}); }, &sorting, -1, {region}, {0}},
      {"a column, the source asks for a local sort", [&] { sortOn({region}); }, &local, -2, {region}, {1}},
      {"a calculation the engine evaluates", [&] { sortOn({twice}); }, &sorting, -2, {twice}, {1}},
      {"a calculation the source computes",
       [&] {
         // With SQL text the source can order by the calculation, so the -2 of the case before
         // becomes -1.
         twice->sqlText = "AMOUNT*2";
         sortOn({twice});
       },
       &sorting, -1, {twice}, {1}},
      {"a total resetting at level 2 stands for that level's group field",
       [&] {
         // Level 2 is AMOUNT, which takes the place of PRE. Its expected direction is 1 although
         // the sort gives PRE a 0.
         pre->resetLevel = 2;
         sortOn({region, cust, pre}, {0, 1, 0});
         groupOn({region, cust, amount});
       },
       &sorting, -1, {region, cust, amount}, {0, 1, 1}},
      {"a total at the grand level leaves no level", [&] { sortOn({grand}); }, &sorting, 0, {}, {}},
      {"the later of two equal levels goes; unsorted groups follow",
       [&] {
         // PRE resets at level 0 and so stands for REGION with direction 1. The later REGION with
         // direction 0 is dropped, CUST stays, AMOUNT is appended, and GRAND, a total, is not.
         sortOn({pre, region, cust}, {1, 0, 1});
         groupOn({region, cust, amount, grand});
       },
       &sorting, -1, {region, cust, amount}, {1, 1, 1}},
      {"groups beyond eight levels cannot follow the sort",
       [&] {
         // PRE stands for REGION and C1 to C7 fill the other seven levels, so CUST would have to
         // be the ninth.
         sortOn({pre, extra[0], extra[1], extra[2], extra[3], extra[4], extra[5], extra[6]});
         groupOn({region, cust, amount});
       },
       &sorting, 1, {}, {}},
      {"sorted on a running total", [&] { sortOn({region, running}); }, &sorting, 1, {}, {}},
      // Groups print whole only over records sorted by their fields.
      {"groups the sort leads with keep the sort",
       [&] {
         sortOn({region, cust}, {0, 1});
         groupOn({region});
       },
       &sorting, -1, {region, cust}, {0, 1}},
      {"a group the sort does not lead with goes first, ascending",
       [&] {
         // REGION is not in the sort at all, so it is put in front with direction 1, and CUST
         // moves back with its own 0.
         sortOn({cust}, {0});
         groupOn({region});
       },
       &sorting, -1, {region, cust}, {1, 0}},
      {"a group sorted later keeps its direction",
       [&] {
         // REGION moves to the front and takes its 0 along, where an unsorted group would get 1.
         sortOn({cust, region}, {1, 0});
         groupOn({region});
       },
       &sorting, -1, {region, cust}, {0, 1}},
      {"groups without a sort sort the records", [&] { groupOn({region, cust}); }, &sorting, -1, {region, cust},
       {1, 1}},
      {"groups alone over a source that cannot sort: the report sorts", [&] { groupOn({cust}); }, &table, -2,
       {cust}, {1}},
  };
  const Definition baseline = definition();
  for (const Case& k : cases) {
    c->SetDataAccess(k.source);
    k.define();
    Levels got = levels();
    EXPECT_EQ(got.result, k.result) << k.what;
    // A refused definition has no levels worth comparing.
    if (k.result != 1) {
      EXPECT_EQ(got.fields, k.fields) << k.what;
      EXPECT_EQ(got.directions, k.directions) << k.what;
    }
    // The report sorts itself when the engine must, or when the levels
    // depend on totals.
    int sorted = k.result == -2 || (k.result != 1 && c->m_sortedByTotals) ? 1 : 0;
    EXPECT_EQ(c->NeedsSortedPass(), sorted) << k.what;
    // restore() does not cover this text. Left in place, it would make TWICE a source-computed
    // field in later cases.
    twice->sqlText.clear();
    restore(baseline);
  }
  // The two sorting sources are locals of this test, so the composite must let go of them before
  // they are destroyed.
  c->SetDataAccess(&table);
  // Left by the sort on RUNNING, the last case refused; the successful cases after it do not clear
  // the status.
  EXPECT_EQ(c->m_nStatus, 3198);
}

TEST_F(DefinitionChecks, TheXbaseEngineSortsAndNeedsTheAppendedGroups) {
  // The edition outlives this test, so it is set back to Sql at the end for the tests that follow.
  setEdition(Edition::Xbase);
  sortOn({pre});
  groupOn({region, cust});
  // Both marks are cleared first, so a mark found afterwards was set by the call. PRE stands for
  // REGION, and CUST is the level appended from the groups.
  cust->kind &= ~uint32_t(kKindNeeded);
  region->kind &= ~uint32_t(kKindNeeded);
  Levels got = levels();
  // The same source that cannot sort gives -2 for a sorted column in the Sql edition; here the
  // engine does the sorting.
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.fields, (std::vector<FieldRecord*>{region, cust}));
  EXPECT_FALSE(region->isNeeded());  // a level of the sort itself
  EXPECT_TRUE(cust->isNeeded());
  setEdition(Edition::Sql);
}

TEST_F(DefinitionChecks, PrepareLevelsAndStartRemembersTheReportsOwnSort) {
  FieldRecord* table[kSortGroupLevels];
  int32_t directions[kSortGroupLevels];
  sortOn({region});
  EXPECT_EQ(c->PrepareLevelsAndStart(table, directions), -2);
  EXPECT_TRUE(c->m_levelsAskedSort);
  // The second call must also clear the flag, or a report without a sort would keep the answer of
  // the earlier one.
  sortOn({});
  EXPECT_EQ(c->PrepareLevelsAndStart(table, directions), -1);
  EXPECT_FALSE(c->m_levelsAskedSort);
}

TEST_F(DefinitionChecks, TotalsQuestions) {
  EXPECT_TRUE(c->HasPreProcessedTotals());
  EXPECT_TRUE(c->IsRunningTotalRelated(index(running)));
  EXPECT_TRUE(c->IsRunningTotalRelated(index(onRunning)));
  EXPECT_FALSE(c->IsRunningTotalRelated(index(pre)));
  EXPECT_FALSE(c->IsRunningTotalRelated(index(onPre)));
  EXPECT_FALSE(c->IsRunningTotalRelated(index(amount)));
  // An index of -1, as an empty sort or group slot holds, is answered with false.
  EXPECT_FALSE(c->IsRunningTotalRelated(-1));
  // Without a pre-processed total in the report even RUNNING is no longer reported: the question
  // matters just where both sorts of total meet.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags &= uint8_t(~kFlagPreprocessed);
  EXPECT_FALSE(c->HasPreProcessedTotals());
  EXPECT_FALSE(c->IsRunningTotalRelated(index(running)));
}

TEST_F(DefinitionChecks, CalculationFromText) {
  int before = c->fieldCount();
  FieldRecord* f = c->CreateCalcFromText("DOUBLED", "AMOUNT * 2", false, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(c->fieldCount(), before + 1);
  // The new field is appended, so its index equals the old count and the indexes of the existing
  // fields stay valid.
  EXPECT_EQ(c->FieldByIndex(uint32_t(before)), f);
  EXPECT_EQ(f->name, "DOUBLED");
  EXPECT_EQ(f->type(), kKindNumeric);
  EXPECT_EQ(f->kind & (kKindCalculated | kKindNotColumn | kKindNeeded),
            kKindCalculated | kKindNotColumn | kKindNeeded);
  EXPECT_FALSE(f->code.empty());
  EXPECT_EQ(f->expressionText.rfind("AMOUNT * 2", 0), 0u);
  // The source text is ten characters long; from there on the stored text may hold nothing but
  // blanks.
  EXPECT_EQ(f->expressionText.find_first_not_of(' ', 10), std::string::npos);
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  valueOf(amount);
  valueOf(f);
  storeDouble(amount->value, 21.0);
  EXPECT_EQ(c->EvaluateCalcField(f), 0);
  EXPECT_EQ(loadDouble(f->value), 42.0);
  // The data source computes it: its value is left alone.
  f->options |= kOptCallsSqlExp;
  storeDouble(amount->value, 5.0);
  EXPECT_EQ(c->EvaluateCalcField(f), 0);
  // Evaluating would have given 5 * 2 = 10. The old 42 shows that the call succeeds without
  // writing the value.
  EXPECT_EQ(loadDouble(f->value), 42.0);
  // Neither field may still point at its test buffer when the fixture is torn down.
  amount->value = f->value = nullptr;
}

TEST_F(DefinitionChecks, AFieldFromTextIsTypedAsACompiledCalculation) {
  // The texts cover a number, a date, a comparison, a string and a quotient of constants, because
  // type, format and width are derived from the expression.
  for (const char* text : {"AMOUNT * 2", "CTOD(\"01/02/2003\")", "AMOUNT > 1", "REGION + \"x\"", "3 / 7"}) {
    FieldRecord* made = c->CreateCalcFromText("MADE", text, false, nullptr);
    FieldRecord* compiled = calc("COMPILED", text);
    ASSERT_NE(made, nullptr) << text;
    EXPECT_EQ(made->type(), compiled->type()) << text;
    EXPECT_EQ(made->format, compiled->format) << text;
    EXPECT_EQ(made->format2, compiled->format2) << text;
    EXPECT_EQ(made->width, compiled->width) << text;
    EXPECT_EQ(made->decimals, compiled->decimals) << text;
    EXPECT_EQ(made->code, compiled->code) << text;
  }
}

TEST_F(DefinitionChecks, AFailedCompileLeavesNothingUnlessAListIsGiven) {
  int before = c->fieldCount();
  EXPECT_EQ(c->CreateCalcFromText("BAD", "AMOUNT *", false, nullptr), nullptr);
  EXPECT_EQ(c->fieldCount(), before);
  EXPECT_EQ(c->FieldByIndex(uint32_t(before - 1)), extra.back());
  // The rejected field must be unlinked as well as uncounted, so the last field has no successor
  // again.
  EXPECT_EQ(c->FieldByIndex(uint32_t(before - 1))->nextInList, nullptr);

  FieldRecord* f = c->CreateCalcFromText("BAD", "AMOUNT *", true, c->firstField());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(c->fieldCount(), before + 1);
  // The kept field has neither a value type nor the needed mark, both of which a successful
  // compile gives it.
  EXPECT_EQ(f->kind, uint32_t(kKindCalculated | kKindNotColumn));
  EXPECT_TRUE(f->code.empty());
  EXPECT_EQ(f->tableSlot, 0);
}

TEST_F(DefinitionChecks, AGivenListStandsInForTheFieldsDuringTheCompile) {
  // A list of its own, whose one field the report does not have.
  FieldRecord other;
  other.name = "OTHER";
  other.kind = kKindNumeric;
  other.tableSlot = 0;
  c->BuildFieldIndex();
  int before = c->fieldCount();
  // The report has no OTHER, so the name cannot be resolved and no field remains.
  EXPECT_EQ(c->CreateCalcFromText("X", "OTHER + 1", false, nullptr), nullptr);
  FieldRecord* f = c->CreateCalcFromText("X", "OTHER + 1", true, &other);
  ASSERT_NE(f, nullptr);
  // A field alone proves little, since a failed compile also returns one when a list is given. The
  // code shows that OTHER was found.
  EXPECT_FALSE(f->code.empty());
  EXPECT_EQ(f->type(), kKindNumeric);
  // The report's own list is back, indexed as before.
  EXPECT_EQ(c->fieldCount(), before + 1);
  EXPECT_EQ(c->firstField(), region);
  EXPECT_EQ(c->FieldByIndex(0), region);
  EXPECT_EQ(c->FieldByIndex(uint32_t(before)), f);
}

TEST_F(DefinitionChecks, WhichChangesForceTheDataToBeReadAgain) {
  FieldRecord* plain = column("PLAIN", kKindNumeric);
  FieldRecord* fromPlain = calc("FROMPLAIN", "PLAIN + 1");
  struct Case {
    const char* what;
    std::function<void()> define;
    FieldRecord* changed;
    bool resort;
  };
  const std::vector<Case> cases = {
      {"a field nothing sorts, groups or selects on", [] {}, plain, false},
      {"a sort field's source", [&] { sortOn({fromPlain}); }, plain, true},
      {"a group field", [&] { groupOn({plain}); }, plain, true},
      {"a field the selection reads through a calculation", [&] { filterOn(fromPlain); }, plain, true},
      {"the source of a pre-processed total", [] {}, amount, true},
      {"a sort field's source not needed in the run",
       [&] {
         // The same sort as in the second case, but with the needed marks gone the dependency on
         // PLAIN no longer counts.
         sortOn({fromPlain});
         plain->kind &= ~uint32_t(kKindNeeded);
         fromPlain->kind &= ~uint32_t(kKindNeeded);
       },
       plain, false},
  };
  // The needed marks stand as each case sets them: the document's own
  // refresh of the run state, which would take them from the layout,
  // stays out of this test.
  c->expr().m_pfnRefreshRunState = nullptr;
  // All fields are marked before the baseline is taken, so restore() brings the marks back after
  // the case that clears them.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  const Definition baseline = definition();
  for (const Case& k : cases) {
    k.define();
    // Cleared so that the flag read below can come from this call alone; it must agree with the
    // returned answer.
    c->m_dataChanged = false;
    EXPECT_EQ(c->FieldChangeNeedsResort(k.changed), k.resort) << k.what;
    EXPECT_EQ(c->m_dataChanged, k.resort) << k.what;
    // Marks set while following the dependencies must be gone again, or they would distort the
    // next question.
    EXPECT_EQ(c->CountMarkedFields(), 0) << k.what;
    restore(baseline);
  }
}

}  // namespace
}  // namespace kes::test
