// The record walk over related tables: the combinations a master with a
// lookup and two scans delivers, each no-match rule, the failures of a
// whole empty scan group and of a lookup, abort, stored record-number
// lists read back, record-order scopes, and damaged indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "expr/criteria_stream.h"
#include "platform/bytes.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

TEST_F(Related, LookupAndTwoScansDeliverEveryCombination) {
  relateSample();
  ASSERT_EQ(prepare(), 0);
  int status = 0;
  // ORD, CUST, LINE, NOTE: every line of an order with the notes blank,
  // then every note with the lines blank; order 2 has no customer.
  std::vector<Combination> want = {{1, 2, 1, 0}, {1, 2, 3, 0}, {2, 0, 0, 1}, {3, 1, 2, 0}, {3, 1, 0, 2}};
  EXPECT_EQ(walk(&status), want);
  EXPECT_EQ(status, 3075);
}

TEST_F(Related, FieldValuesFollowTheCombination) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(prepare(), 0);
  std::vector<std::string> seen;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0)
    seen.push_back(text("ORDNO", ord) + " " + text("NAME", cust) + " " + text("TEXT", line));
  EXPECT_EQ(seen, (std::vector<std::string>{"A0001 ANN x1", "A0001 ANN x2", "A0003 BOB y1"}));
}

TEST_F(Related, NoMatchRulesOfALookup) {
  struct Case {
    uint8_t rule;
    std::vector<Combination> combinations;
    int status;
  };
  const Case cases[] = {
      {kRelNoMatchBlank, {{1, 2}, {2, 0}, {3, 1}}, 3075},
      {kRelNoMatchSkip, {{1, 2}, {3, 1}}, 3075},
      {kRelNoMatchMask, {{1, 2}}, 3073},
  };
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  x().CloseFileSlot(note, true);
  x().CloseFileSlot(line, true);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.rule));
    x().RemoveRelation(cust);
    ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, k.rule), 0);
    ASSERT_EQ(x().PrepareFilesForRun(true), 0);
    int status = 0;
    EXPECT_EQ(walk(&status), k.combinations);
    EXPECT_EQ(status, k.status);
    if (status == 3073) {
      EXPECT_EQ(c->m_nStatus, 3073);
      EXPECT_EQ(x().m_failedSlot, cust);
      EXPECT_EQ(x().LinkFailureText("Look-up failure", "9"),
                "Look-up failure\r\nLink field: ord->CUSTNO\r\nRelated file alias: CUST\r\nData: 9");
    }
  }
}

TEST_F(Related, BlankScanGroupsAndTheEmptyGroupFailure) {
  // Order 4 has neither lines nor notes.
  auto orders = kSampleOrders;
  orders.push_back({"A0004", 1});
  makeTables(orders, kSampleCustomers, kSampleLines, kSampleNotes);
  x().CloseFileSlot(cust, true);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip | kRelTerminateEmpty), 0);
  ASSERT_EQ(prepare(), 0);
  int status = 0;
  // Slots 0, 2, 3: with the blank rule an empty line group still delivers
  // its order once; the notes of order 4 end the run, as the lines are
  // empty too.
  std::vector<Combination> want = {{1, 1, 0}, {1, 3, 0}, {2, 0, 0}, {2, 0, 1}, {3, 2, 0}, {3, 0, 2}, {4, 0, 0}};
  EXPECT_EQ(walk(&status), want);
  EXPECT_EQ(status, 3082);
  EXPECT_EQ(x().m_failedSlot, note);
}

TEST_F(Related, AbortStopsTheWalk) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  int polls = 0;
  auto stop = [](void* n) { return ++*static_cast<int*>(n) > 0; };
  EXPECT_EQ(x().mfrdnext(stop, &polls, 0), 3074);
  EXPECT_GE(polls, 1);
}

// Every combination's record-number list, then each read back in reverse
// gives its values again.
void readListsBack(Related& r) {
  ASSERT_EQ(r.x().RecordNumberWords(), 4);
  std::vector<std::vector<uint32_t>> lists;
  std::vector<std::string> values;
  while (r.x().mfrdnext(nullptr, nullptr, 0) == 0) {
    std::vector<uint32_t> list(4);
    r.x().SaveRecordNumbers(list.data());
    lists.push_back(list);
    values.push_back(r.sampleValues());
  }
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_EQ(lists[0][0], 1u | kEntryGroupStart | kEntryGroupOpen);
  EXPECT_EQ(lists[2][2] & kEntryRecordMask, 0u);
  for (size_t i = lists.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    ASSERT_EQ(r.x().ReadRecordCombination(lists[i].data(), 0), 0);
    EXPECT_EQ(r.sampleValues(), values[i]);
  }
  // A list naming a record past a table is reported, never read.
  std::vector<uint32_t> bad = lists[0];
  bad[1] = 77;
  EXPECT_EQ(r.x().ReadRecordCombination(bad.data(), 0), 3079);
}

TEST_F(Related, StoredRecordNumberListsReadBackTheSameValues) {
  relateSample();
  ASSERT_EQ(prepare(), 0);
  readListsBack(*this);
}

// A slot freed past the related tables, then one below them (the tables
// in slots 0, 2, 3 and 4): the lists still cover every table to the last.
TEST_F(Related, StoredRecordNumberListsSkipFreedSlots) {
  ASSERT_EQ(x().AllocateFileSlot(1), 1);
  relateSample();
  ASSERT_EQ(note, 4);
  ASSERT_EQ(x().AllocateFileSlot(9), 9);
  x().FreeFileSlot(9);
  x().FreeFileSlot(1);
  ASSERT_EQ(prepare(), 0);
  readListsBack(*this);
}

TEST_F(Related, RecordOrderScopeAndDeletedRecords) {
  ixw::DbfLayout layout{0x03, {{"N", 'N', 4}}};
  std::vector<std::string> rows;
  for (int i = 1; i <= 25; ++i) rows.push_back(ixw::recordBytes(i == 12 || i == 30, {ixw::numberValue(i, 4, 0)}));
  ASSERT_EQ(open(table("m.dbf", layout, rows), &ord), 0);
  struct Case {
    uint32_t start, end;
    bool deleted, undeleted;
    std::vector<uint32_t> records;
  };
  const Case cases[] = {
      {10, 20, false, true, {10, 11, 13, 14, 15, 16, 17, 18, 19, 20}},
      {10, 20, true, false, {12}},
      {24, 0x7FFFFFFF, false, true, {24, 25}},
  };
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  for (const Case& k : cases) {
    x().m_scopeStart = k.start;
    x().m_scopeEnd = k.end;
    x().m_readDeleted = k.deleted;
    x().m_readUndeleted = k.undeleted;
    ASSERT_EQ(x().PrepareFilesForRun(true), 0);
    std::vector<uint32_t> got;
    int s;
    while ((s = x().mfrdnext(nullptr, nullptr, 0)) == 0) got.push_back(x().fileSlot(0)->currentRecord);
    EXPECT_EQ(s, 3075);
    EXPECT_EQ(got, k.records);
  }
}

TEST_F(Related, IndexEntryOutsideTheTableIsADamagedIndex) {
  // Every customer key points 50 records past its record.
  makeTables(kSampleOrders, kSampleCustomers, {}, {}, 50);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(prepare(), 0);
  EXPECT_EQ(x().mfrdnext(nullptr, nullptr, 0), 3107);
  EXPECT_EQ(x().m_failedSlot, cust);
}

TEST_F(Related, UnreadableIndexPageStopsTheRun) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, {});
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(prepare(), 0);
  // The page goes after the index was opened: the search cannot read it.
  std::filesystem::resize_file(lineIndex, 1024);
  int status = 0;
  walk(&status);
  EXPECT_EQ(status, 3110);
  EXPECT_EQ(x().m_failedSlot, line);
}

TEST_F(Related, MatchLengthComparesTheFirstCharacters) {
  // SMITH with a match length of 3 finds the keys that begin with SMI.
  makeTables({{"SMITH", 1}, {"SMYTH", 1}}, kSampleCustomers, {{"SMX01", "x"}, {"SMI02", "b"}, {"SMI01", "a"}},
             kSampleNotes);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  x().fileSlot(line)->matchLength = 3;
  ASSERT_EQ(prepare(), 0);
  std::vector<std::string> seen;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0) seen.push_back(text("ORDNO", ord) + " " + text("TEXT", line));
  EXPECT_EQ(seen, (std::vector<std::string>{"SMITH a", "SMITH b"}));
}

// A character link finds and steps through its keys by the report's text
// comparison: with comparisons of combined case (the sort definition's
// COMPARECASE) AB001 finds Ab001 beside it and XY001 the key xy001 the
// index stops on; with distinct case only the same bytes match.
TEST_F(Related, CharacterLinksCompareByTheReportsTextComparison) {
  makeTables({{"AB001", 1}, {"XY001", 1}}, kSampleCustomers, {{"xy001", "c"}, {"AB001", "a"}, {"Ab001", "b"}},
             kSampleNotes);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(prepare(), 0);
  struct Case {
    int compareCase;
    std::vector<std::string> seen;
  } const cases[] = {{1, {"AB001 a", "AB001 b", "XY001 c"}}, {0, {"AB001 a"}}};
  for (const Case& k : cases) {
    c->m_compareCase = k.compareCase;
    ASSERT_EQ(x().PrepareFilesForRun(true), 0);
    std::vector<std::string> seen;
    while (x().mfrdnext(nullptr, nullptr, 0) == 0 && seen.size() < 10)
      seen.push_back(text("ORDNO", ord) + " " + text("TEXT", line));
    EXPECT_EQ(seen, k.seen) << "case rule " << k.compareCase;
  }
}

// BlankThruDBFieldsOnly: a file on its blank record carries it to a lookup
// linked by the file's own field always, and to one linked by a
// calculation over the file only when the setting is 0. At 1 (the
// default) the calculation's value, empty over a blank record, is looked
// up: here it finds the note with an empty key.
TEST_F(Related, BlankThruDbFieldsOnlyDecidesWhatACalculatedLinkCarries) {
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  auto notes = kSampleNotes;
  notes.push_back({"", "n0"});
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, notes);
  x().CloseFileSlot(line, true);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  FieldRecord* link = c->CreateCalcFromText("NOTEKEY", "IIF(TRIM(CUST->NAME) = \"ANN\", \"A0003\", \"A0002\")",
                                            false, nullptr);
  ASSERT_TRUE(link);
  ASSERT_EQ(x().DefineRelation(note, c->IndexOfField(link), noteIndex, 0, kRelNoMatchBlank, 0, ""), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  const std::string ini = libraryManager().iniPath();
  struct Case {
    const char* setting;
    std::vector<std::string> seen;
  } const cases[] = {{nullptr, {"A0001 ANN n2", "A0002  n0", "A0003 BOB n1"}},
                     {"1", {"A0001 ANN n2", "A0002  n0", "A0003 BOB n1"}},
                     {"0", {"A0001 ANN n2", "A0002  ", "A0003 BOB n1"}}};
  for (const Case& k : cases) {
    writePrivateProfileString("Database", "BlankThruDBFieldsOnly", k.setting, ini);
    doc.ReadPreferences();
    ASSERT_EQ(x().PrepareFilesForRun(true), 0);
    std::vector<std::string> seen;
    while (x().mfrdnext(nullptr, nullptr, 0) == 0 && seen.size() < 10)
      seen.push_back(text("ORDNO", ord) + " " + text("NAME", cust) + " " + text("TEXT", note));
    EXPECT_EQ(seen, k.seen) << (k.setting ? k.setting : "not set");
  }
  writePrivateProfileString("Database", "BlankThruDBFieldsOnly", nullptr, ini);
  x().ReleaseRunBuffers();
}

// DELETED, SCANNING and RECCOUNT read the named table's state as the walk
// leaves it: deleted lines delivered when asked for, the scan group of
// LINE open while its lines are delivered, NOTE's while its notes are.
TEST_F(Related, TableBuiltinsFollowTheWalk) {
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  auto lines = kSampleLines;
  lines[2].deleted = true;  // A0001's x2
  makeTables(kSampleOrders, kSampleCustomers, lines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  x().m_readDeleted = true;
  struct Calc {
    const char* name;
    const char* text;
    FieldRecord* field = nullptr;
  };
  // The logical ones as numbers, to read them alike.
  Calc calcs[] = {{"DEL", "IIF(DELETED(LINE), 1, 0)"},
                  {"SCANL", "IIF(SCANNING(LINE), 1, 0)"},
                  {"SCANN", "IIF(SCANNING(NOTE), 1, 0)"},
                  {"CNTL", "RECCOUNT(LINE)"},
                  {"CNTC", "RECCOUNT(CUST)"}};
  for (Calc& k : calcs) {
    k.field = c->CreateCalcFromText(k.name, k.text, false, nullptr);
    ASSERT_TRUE(k.field) << k.text;
  }
  ASSERT_EQ(prepare(), 0);
  std::vector<std::string> out;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0 && out.size() < 10) {
    std::string row = text("ORDNO", ord) + " " + text("TEXT", line) + text("TEXT", note);
    for (Calc& k : calcs) {
      ASSERT_EQ(c->EvaluateCalcField(k.field), 0) << k.text;
      row += " " + std::to_string(int(loadDouble(k.field->value)));
    }
    out.push_back(row);
  }
  x().ReleaseRunBuffers();
  EXPECT_EQ(out, (std::vector<std::string>{"A0001 x1 0 1 0 3 2", "A0001 x2 1 1 0 3 2", "A0002 n1 0 0 1 3 2",
                                           "A0003 y1 0 1 0 3 2", "A0003 n2 0 0 1 3 2"}));
}

// RECNO and DBF with a table answer for that table through the engine,
// whether or not the composite holds a slot for it.
TEST_F(Related, RecnoAndDbfOfANamedTableFollowTheEngine) {
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  relateSample();
  ASSERT_EQ(c->tableSlot(cust), nullptr);
  FieldRecord* recno = c->CreateCalcFromText("CUSTREC", "RECNO(CUST)", false, nullptr);
  FieldRecord* lineRec = c->CreateCalcFromText("LINEREC", "RECNO(LINE)", false, nullptr);
  FieldRecord* dbf = c->CreateCalcFromText("CUSTDBF", "DBF(CUST)", false, nullptr);
  ASSERT_TRUE(recno && lineRec && dbf);
  // The width of DBF(CUST) is that of CUST's path, not the master's.
  EXPECT_EQ(dbf->width, int(std::string(dir + "/cust.dbf").size()));
  ASSERT_EQ(prepare(), 0);
  std::vector<std::string> out;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0 && out.size() < 10) {
    for (FieldRecord* f : {recno, lineRec, dbf}) ASSERT_EQ(c->EvaluateCalcField(f), 0);
    out.push_back(text("ORDNO", ord) + " " + std::to_string(int(loadDouble(recno->value))) + " " +
                  std::to_string(int(loadDouble(lineRec->value))));
    EXPECT_EQ(reinterpret_cast<const char*>(dbf->value), dir + "/cust.dbf");
  }
  x().ReleaseRunBuffers();
  // A0001 is ANN (CUST record 2) with lines 1 and 3; A0002's customer is
  // missing (record 0) and it has a note only; A0003 is BOB (record 1)
  // with line 2, then its note.
  EXPECT_EQ(out, (std::vector<std::string>{"A0001 2 1", "A0001 2 3", "A0002 0 0", "A0003 1 2", "A0003 1 0"}));
}

namespace {

// Selection entry streams: a clause is its field, operator, operands and
// the clause end; clauses are joined by AND and OR bytes.
struct QuerySelection {
  std::vector<uint8_t> bytes;
  QuerySelection& clause(int32_t field, uint8_t op, double number) {
    put(kCriteriaFieldRef);
    putWord(uint32_t(field));
    put(op);
    put(kCritNumber);
    uint8_t w[8];
    std::memcpy(w, &number, 8);
    bytes.insert(bytes.end(), w, w + 8);
    put(kCritClauseEnd);
    return *this;
  }
  // field in the range number .. another field.
  QuerySelection& rangeToField(int32_t field, double low, int32_t high) {
    clause(field, kCritInRange, low);
    bytes.pop_back();  // the clause end comes after the high bound
    put(kCriteriaFieldRef);
    putWord(uint32_t(high));
    put(kCritClauseEnd);
    return *this;
  }
  QuerySelection& textClause(int32_t field, uint8_t op, const std::string& text) {
    put(kCriteriaFieldRef);
    putWord(uint32_t(field));
    put(op);
    put(kCritText);
    bytes.insert(bytes.end(), text.begin(), text.end());
    put(0);
    put(kCritClauseEnd);
    return *this;
  }
  QuerySelection& put(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  void putWord(uint32_t v) {
    uint8_t w[4];
    storeU32(w, v);
    bytes.insert(bytes.end(), w, w + 4);
  }
};

struct QueryWalk : Related {
  // ORD with CUST a lookup and LINE a scan (no scan group).
  void SetUp() override {
    Related::SetUp();
    makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
    ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  }
  void select(QuerySelection& s) {
    s.put(kCritEnd);
    c->m_criteria = s.bytes;
    ASSERT_EQ(c->criteria().CompileCriteria(), 0);
  }
  // The combinations that pass the full record test, the related reads
  // and the master records dropped early, with or without the tree.
  struct Run {
    std::vector<Combination> passed;
    long relatedReads = 0, dropped = 0;
  };
  Run run(bool tree) {
    Run out;
    c->FreeValueBuffers();
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(c->BuildQueryTree(), 0);
    if (tree) c->ComputeQueryLevels();
    else c->FreeQueryTree();
    int status = 0;
    while ((status = x().mfrdnext(nullptr, nullptr, 0)) == 0 && out.passed.size() < 50) {
      if (c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), false) != 0) continue;
      Combination k;
      for (int i = 0; i < kFileSlots; ++i)
        if (XbaseFileSlot* f = x().fileSlot(i)) k.push_back(f->currentRecord);
      out.passed.push_back(k);
    }
    EXPECT_EQ(status, 3075);
    out.relatedReads = x().m_relatedReads;
    out.dropped = x().m_recordsDroppedEarly;
    return out;
  }
};

}  // namespace

// A clause on a master field drops the orders it rejects before their
// customer and lines are read, one on the customer (a lookup) once the
// customer is read, before the lines; what passes the record test is the
// same with and without the tree.
TEST_F(QueryWalk, ClausesDropOrdersAsSoonAsTheirFieldsAreRead) {
  const int custno = position(ord, "CUSTNO");
  struct Case {
    const char* what;
    std::function<void(QuerySelection&)> build;
    long dropped;
  };
  const std::vector<Case> cases = {
      {"CUSTNO > 1", [&](QuerySelection& s) { s.clause(custno, kCritGreater, 1); }, 1},
      {"CUSTNO = 2", [&](QuerySelection& s) { s.clause(custno, kCritEqual, 2); }, 2},
      {"CUSTNO = 1 OR NAME = BOB",
       [&](QuerySelection& s) {
         s.clause(custno, kCritEqual, 1).put(kCritOr).textClause(position(cust, "NAME"), kCritEqual, "BOB");
       },
       1},
      {"CUSTNO = 1 AND NAME = BOB",
       [&](QuerySelection& s) {
         s.clause(custno, kCritEqual, 1).put(kCritAnd).textClause(position(cust, "NAME"), kCritEqual, "BOB");
       },
       3},
      {"NAME = BOB", [&](QuerySelection& s) { s.textClause(position(cust, "NAME"), kCritEqual, "BOB"); }, 2},
      // A text with a wildcard is compiled as "like".
      {"ORDNO = A0*1", [&](QuerySelection& s) { s.textClause(position(ord, "ORDNO"), kCritEqual, "A0*1"); }, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QuerySelection s;
    k.build(s);
    select(s);
    const Run without = run(false);
    const Run with = run(true);
    EXPECT_EQ(with.passed, without.passed);
    EXPECT_EQ(without.dropped, 0);
    EXPECT_EQ(with.dropped, k.dropped);
    if (k.dropped) EXPECT_LT(with.relatedReads, without.relatedReads);
    else EXPECT_EQ(with.relatedReads, without.relatedReads);
  }
  // A range whose high bound is the customer's field waits for the
  // customer: decided on the master's record alone, it would read the
  // field before the customer is, and drop orders the test accepts.
  QuerySelection s;
  s.rangeToField(custno, 1, position(cust, "CUSTNO"));
  select(s);
  const Run without = run(false), with = run(true);
  EXPECT_FALSE(without.passed.empty());
  EXPECT_EQ(with.passed, without.passed);
}

// Levels: master fields from the master's record, a lookup's fields from
// a later step; with a scan group, related fields are never known early.
TEST_F(Related, QueryLevelsFollowTheWalk) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  QuerySelection s;
  s.clause(position(ord, "CUSTNO"), kCritEqual, 1).put(kCritOr).textClause(position(cust, "NAME"), kCritEqual, "BOB");
  s.put(kCritEnd);
  c->m_criteria = s.bytes;
  ASSERT_EQ(c->criteria().CompileCriteria(), 0);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(c->BuildQueryTree(), 0);
  c->ComputeQueryLevels();
  ASSERT_EQ(c->queryLeaves().size(), 2u);
  std::vector<uint32_t> levels;
  for (const CKesComposite::QueryLeaf& leaf : c->queryLeaves()) levels.push_back(c->queryNodes()[size_t(leaf.node)].level);
  std::sort(levels.begin(), levels.end());
  EXPECT_EQ(levels[0], 0u);
  EXPECT_GT(levels[1], 0u);
  EXPECT_LT(levels[1], 0xFFFFu);
  // Order 1 (customer 1) is accepted as soon as it is read; order 2
  // (customer 9) waits for its customer.
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(c->EvaluateQuery(0), 1);

  // A second scan below the master makes a scan group.
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  c->FreeValueBuffers();
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(c->BuildQueryTree(), 0);
  c->ComputeQueryLevels();
  for (const CKesComposite::QueryLeaf& leaf : c->queryLeaves())
    if (leaf.firstField != -1) EXPECT_EQ(c->queryNodes()[size_t(leaf.node)].level, 0xFFFFu);
}
