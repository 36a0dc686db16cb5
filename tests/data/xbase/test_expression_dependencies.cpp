// The dependency walk of the Xbase edition over tables of the scan tree:
// the level a calculation is evaluated at (the file whose record makes it
// final), its page and position dependencies, its self reference, and the
// lookup mark that gives it a lookup cache entry in a run.
#include <gtest/gtest.h>

#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "expr/value_model.h"
#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// ORD the master; CUST a lookup on CUSTNO; LINE, LINE2 (the same table
// under a second alias) and NOTE scans on ORDNO; DEEP a scan under LINE.
struct DependencyTables : Related {
  int line2 = -1, deep = -1;
  void SetUp() override {
    Related::SetUp();
    ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
    makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
    std::string line2Index, deepIndex;
    ASSERT_EQ(open(keyedTable("line2", kSampleLines, &line2Index), &line2, "LINE2"), 0);
    ASSERT_EQ(open(keyedTable("deep", kSampleLines, &deepIndex), &deep, "DEEP"), 0);
    ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
    ASSERT_EQ(relate(line2, ord, "ORDNO", line2Index, 2, kRelNoMatchSkip), 0);
    ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
    ASSERT_EQ(relate(deep, line, "ORDNO", deepIndex, 2, kRelNoMatchSkip), 0);
  }
};

}  // namespace

TEST_F(DependencyTables, LevelsFollowTheScanTree) {
  // The tree: ORD -> (LINE -> DEEP), LINE2, NOTE; CUST read with ORD.
  EXPECT_EQ(c->ScanAncestorOfSlot(c->SlotPosition(cust)), ord);
  EXPECT_EQ(c->ScanAncestorOfSlot(c->SlotPosition(deep)), deep);
  EXPECT_EQ(c->ScanGroupStartOfSlot(c->SlotPosition(note)), line);
  EXPECT_EQ(c->ScanGroupStartOfSlot(c->SlotPosition(deep)), deep);
  EXPECT_EQ(c->SlotPosition(57), kFileSlots);

  struct Case {
    const char* text;
    int level;       // a slot, or 254/255
    uint32_t bits;   // the dependency bits expected among 0xC41
  };
  const Case cases[] = {
      {"ORD::CUSTNO + 1", ord, 0},
      {"CUST::NAME", cust, 0},
      // A lookup read with the master leaves the level at the master.
      {"TRIM(ORD::ORDNO) + CUST::NAME", ord, 0},
      // A scan file's field makes the value final at that file.
      {"TRIM(ORD::ORDNO) + LINE::TEXT", line, 0},
      {"TRIM(CUST::NAME) + DEEP::TEXT + ORD::ORDNO", deep, 0},
      // Files on one depth under different scan parents: the start of
      // their scan group.
      {"TRIM(NOTE::TEXT) + LINE2::TEXT", line, 0},
      {"TRIM(LINE2::TEXT) + NOTE::TEXT", line, 0},
      {"PAGENO() + 1", kSlotPageLevel, kKindPageNo},
      {"RECNO()", kSlotPageLevel, kKindRecno},
      {"RECNO(LINE)", line, 0},
      {"RECNO(LINE) + ORD::CUSTNO", line, 0},
      {"1 + 2", kSlotReportLevel, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    FieldRecord* f = c->CreateCalcFromText("D" + std::to_string(++n), k.text, false, nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tableSlot, k.level);
    EXPECT_EQ(f->kind & (kKindRecno | kKindPageNo | kKindPrevious | kKindOnTotal), k.bits);
    EXPECT_FALSE(f->flags & kFlagCallsLookup);
    // The evaluation order's walk agrees with the compile entry's.
    uint8_t level = 0;
    uint32_t bits = 0;
    int last = 0, length = 0;
    EXPECT_FALSE(c->AnalyzeExpressionDependencies(f->code, &length, &bits, &level, &last, f, nullptr));
    EXPECT_EQ(level, k.level);
    EXPECT_EQ(length, int(f->code.size()));
    EXPECT_EQ(last, -1);
  }
}

TEST_F(DependencyTables, SelfReferenceAndLookupMarks) {
  FieldRecord* f = c->CreateCalcFromText("SELF", "1", false, nullptr);
  ASSERT_TRUE(f);
  const int own = c->IndexOfField(f);
  // SELF + 1, as the compiler writes a reference to the field itself.
  std::vector<uint8_t> code = {kOpField, 0, 0, 0, 0, kOpNumber, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOpAdd, kOpEnd};
  storeWord(&code[1], uint32_t(own));
  uint8_t level = 0;
  uint32_t bits = 0;
  c->AnalyzeExpressionDependencies(code, nullptr, &bits, &level, nullptr, f, nullptr);
  EXPECT_EQ(level, kSlotPageLevel);
  EXPECT_TRUE(f->flags & kFlagSelfReference);
  // With a file it keeps the file's level.
  FieldRecord* custno = field("CUSTNO");
  ASSERT_TRUE(custno);
  storeWord(&code[1], uint32_t(c->IndexOfField(custno)));
  c->AnalyzeExpressionDependencies(code, nullptr, &bits, &level, nullptr, f, nullptr);
  EXPECT_EQ(level, ord);
  EXPECT_FALSE(f->flags & kFlagSelfReference);
  // Empty code: no outputs, the field's second-code flag.
  level = 77;
  EXPECT_FALSE(c->AnalyzeExpressionDependencies({}, nullptr, nullptr, &level, nullptr, f, nullptr));
  EXPECT_EQ(level, 77);

  // A lookup built-in marks its calculation, and a user function that
  // calls one marks the function and every calculation calling it.
  FieldRecord* direct = c->CreateCalcFromText("DIRECT", R"(NLOOKUP("A0001", "ORDNO", "line", "line.ntx"))", false, nullptr);
  ASSERT_TRUE(direct);
  EXPECT_TRUE(direct->flags & kFlagCallsLookup);
  UserFunctionRecord* u = c->expr().NewUserFunction();
  u->declaration = "LINETEXT(C_K)";
  u->bodyText = R"(CLOOKUP(K, "TEXT", "line", "line.ntx"))";
  ASSERT_EQ(c->CompileUserFunction(u, 1, nullptr), 0);
  EXPECT_TRUE(u->typeWord & kFunctionCallsLookup);
  FieldRecord* through = c->CreateCalcFromText("THROUGH", "LINETEXT(ORD::ORDNO)", false, nullptr);
  ASSERT_TRUE(through);
  EXPECT_TRUE(through->flags & kFlagCallsLookup);
  FieldRecord* plain = c->CreateCalcFromText("PLAIN", "TRIM(ORD::ORDNO)", false, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->flags & kFlagCallsLookup);
  // Recompiled without the lookup, the function loses its mark.
  u->bodyText = "K";
  ASSERT_EQ(c->CompileUserFunction(u, 1, nullptr), 0);
  EXPECT_FALSE(u->typeWord & kFunctionCallsLookup);
}

// A run gives every needed calculation that calls a lookup its cache
// entry: the lookup answers for each order (before, the cache stayed empty
// and every lookup of a run answered blank).
TEST_F(DependencyTables, ARunLooksUpThroughTheMarkedCalculation) {
  FieldRecord* first = c->CreateCalcFromText("FIRSTLINE", R"(CLOOKUP(ORD::ORDNO, "TEXT", "line", "line.ntx"))", false, nullptr);
  ASSERT_TRUE(first);
  first->kind |= kKindNeeded;
  ASSERT_EQ(prepare(), 0);
  std::vector<std::string> out;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0 && out.size() < 10) {
    ASSERT_EQ(c->EvaluateCalcField(first), 0);
    std::string t = reinterpret_cast<const char*>(first->value);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out.push_back(text("ORDNO", ord) + ":" + t);
  }
  x().ReleaseRunBuffers();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "A0001:x1");
  EXPECT_NE(std::find(out.begin(), out.end(), "A0003:y1"), out.end());
}
