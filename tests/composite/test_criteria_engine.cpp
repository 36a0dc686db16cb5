/*
 * Compiles selections from an infix token stream into a prefix tree, then checks the tree's
 * layout, the error codes and whether the current record is selected. A Criteria builder makes the
 * bytes, compileStream hands them to the composite, and the tree is then printed by shape or
 * applied by RecordMatchesCriteria, which answers 0 for a match. Other tests work on the stream
 * itself, where field references are renumbered, replaced or resolved after a load. A test that
 * adds columns and then stores values has to free and prepare the value buffers in between. Tests
 * that switch the edition switch it back themselves.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "expr/app_expr.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

// The shape of a compiled tree: AND(...), OR(...), and each clause as its
// operator and field ("1:F0").
std::string shape(const uint8_t*& p, const uint8_t* end) {
  // The top bit is masked off, so an operator prints the same with or without it.
  uint8_t op = *p++ & 0x7F;
  // Lengths below 128 take one byte. From 128 on, the first byte carries the top bit and the high
  // seven bits, and the second byte the low eight: 0x80 0x80 gives 0 << 8 | 128 = 128.
  auto length = [&]() {
    size_t n = *p++;
    if (n & 0x80) n = (n & 0x7F) << 8 | *p++;
    return n;
  };
  if (op == kCritAnd || op == kCritOr) {
    size_t children = length();
    // The length counts bytes, not children, so the loop runs to an end position.
    const uint8_t* nodeEnd = p + children;
    std::string out = op == kCritAnd ? "AND(" : "OR(";
    bool first = true;
    while (p < nodeEnd) {
      if (!first) out += ",";
      first = false;
      // The call moves p past the child because p is a reference; without that the loop would
      // never reach nodeEnd.
      out += shape(p, nodeEnd);
    }
    return out + ")";
  }
  const uint8_t* clauseEnd = end;
  if (op == kCritInList || op == kCritNotInList) {
    size_t children = length();
    clauseEnd = p + children;
  }
  // In the tree the operator comes before its field. The reference is one marker byte and a
  // four-byte number, hence the read at p + 1 and the step of 5.
  std::string out = std::to_string(op) + ":F" + std::to_string(loadU32(p + 1));
  p += 5;
  // A range has two operands and other clauses one. A list has as many as fit its byte length, so
  // it is skipped by jumping to its end.
  int operands = (op == kCritInRange || op == kCritNotInRange) ? 2 : 1;
  if (op == kCritInList || op == kCritNotInList) p = clauseEnd;
  else
    for (int k = 0; k < operands; ++k) p += CriteriaTokenLength(p, size_t(end - p));
  return out;
}

// Three numeric columns A, B and C at positions 0, 1 and 2, which is how the streams and the
// printed shapes (F0, F1, F2) name them. prepare comes after the columns because the tests write
// straight into their value buffers.
struct Selection : kes::test::DataflowFixture {
  FieldRecord *a = nullptr, *b = nullptr, *cc = nullptr;
  void SetUp() override {
    DataflowFixture::SetUp();
    a = column("A", kKindNumeric);
    b = column("B", kKindNumeric);
    cc = column("C", kKindNumeric);
    prepare();
  }
  // Supplies only the operand, the number 1. The operator is the second argument of clause, so
  // this also serves clauses that test for something other than equality.
  static void equalTo(Criteria& k) { k.number(1); }
  // Returns the compiler's code: 0 when there is a tree, 2 for a malformed stream, 3 for one
  // nested too deeply.
  int compileStream(const Criteria& criteria) {
    c->m_criteria = criteria.bytes;
    return c->criteria().CompileCriteria();
  }
  // Needs a successful compile first: after a failed one criteriaTree is null and shape would read
  // through it.
  std::string treeShape() {
    const uint8_t* p = c->criteria().criteriaTree();
    return shape(p, p + c->criteria().criteriaTreeSize());
  }
  // Passing false has clauses on totals judged as well, so a 0 here means that the whole selection
  // holds.
  bool selected() { return c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), false) == 0; }
};

}  // namespace

// The tree must show the grouping even where the stream has no parentheses, and a run of the same
// connective becomes one node: three clauses joined by AND give AND(1:F0,1:F1,1:F2), not a nested
// pair.
TEST_F(Selection, AndBindsTighterThanOr) {
  struct Case {
    std::function<void(Criteria&)> build;
    const char* shape;
  } cases[] = {
      {[](Criteria& k) { k.clause(0, 1, equalTo).op(kCritOr).clause(1, 1, equalTo).op(kCritAnd).clause(2, 1, equalTo); },
       "OR(1:F0,AND(1:F1,1:F2))"},
      {[](Criteria& k) { k.clause(0, 1, equalTo).op(kCritAnd).clause(1, 1, equalTo).op(kCritAnd).clause(2, 1, equalTo); },
       "AND(1:F0,1:F1,1:F2)"},
      {[](Criteria& k) {
         // The parentheses leave no node of their own; they only change which clauses the OR
         // takes.
         k.op('(').clause(0, 1, equalTo).op(kCritOr).clause(1, 1, equalTo).op(')').op(kCritAnd).clause(2, 1, equalTo);
       },
       "AND(OR(1:F0,1:F1),1:F2)"},
      {[](Criteria& k) { k.clause(0, kCritIsNull, [](Criteria& o) { o.logical(true); }); }, "13:F0"},
  };
  for (const Case& k : cases) {
    Criteria criteria;
    k.build(criteria);
    // An assertion that ends the test, because treeShape cannot run without a tree.
    ASSERT_EQ(compileStream(criteria.end()), 0) << k.shape;
    EXPECT_EQ(treeShape(), k.shape);
  }
  // The Xbase edition: one precedence, from the left.
  setEdition(Edition::Xbase);
  // The same stream as the first case above. There F1 and F2 were joined first; read from the
  // left, F0 or F1 is grouped first and the AND takes the result.
  Criteria criteria;
  criteria.clause(0, 1, equalTo).op(kCritOr).clause(1, 1, equalTo).op(kCritAnd).clause(2, 1, equalTo);
  ASSERT_EQ(compileStream(criteria.end()), 0);
  EXPECT_EQ(treeShape(), "AND(OR(1:F0,1:F1),1:F2)");
  // The compile below is meant for the SQL edition again.
  setEdition(Edition::Sql);
  // No selection at all: one 0 byte.
  ASSERT_EQ(compileStream(Criteria()), 0);
  // An empty stream is not an error: unlike a failed compile it leaves a tree, and that tree
  // selects the record.
  EXPECT_EQ(c->criteria().criteriaTreeSize(), 1u);
  EXPECT_EQ(c->criteria().criteriaTree()[0], 0);
  EXPECT_TRUE(selected());
}

// Covers unbalanced parentheses, a connective with nothing after it, operators without their
// operands, clauses with no connective between them and an unknown operator.
TEST_F(Selection, MalformedAndTooComplexStreams) {
  struct Case {
    std::function<void(Criteria&)> build;
    int result;
  } cases[] = {
      {[](Criteria& k) { k.op(')').clause(0, 1, equalTo); }, 2},
      {[](Criteria& k) { k.op('(').clause(0, 1, equalTo); }, 2},
      {[](Criteria& k) {
         // These thirty pairs are balanced, so the stream is well formed and the code is 3 for its
         // depth, not 2.
         for (int i = 0; i < 30; ++i) k.op('(');
         k.clause(0, 1, equalTo);
         for (int i = 0; i < 30; ++i) k.op(')');
       },
       3},
      {[](Criteria& k) { k.clause(0, 1, equalTo).op(kCritAnd); }, 2},
      {[](Criteria& k) { k.ref(0).op(1).op(2).number(1).op('*'); }, 2},
      {[](Criteria& k) { k.op(1).number(1).op('*'); }, 2},
      {[](Criteria& k) { k.clause(0, 1, equalTo).clause(1, 1, equalTo); }, 2},
      {[](Criteria& k) { k.clause(0, 1, equalTo).op(99); }, 2},
  };
  for (const Case& k : cases) {
    Criteria criteria;
    k.build(criteria);
    // The subtraction binds tighter than the shift, so a failure prints the index of the case.
    EXPECT_EQ(compileStream(criteria.end()), k.result) << &k - cases;
    EXPECT_EQ(c->criteria().criteriaTree(), nullptr);
  }
  // A text that runs past the end of the stream.
  c->m_criteria = {kCriteriaFieldRef, 0, 0, 0, 0, 1, kCritText, 'a', 'b'};
  // The bytes are written by hand because the text must lack its closing 0 byte: the compiler has
  // to stop at the end of the stream and not search on for it.
  EXPECT_EQ(c->criteria().CompileCriteria(), 2);
}

// Both sides of the point where a length grows to two bytes. The list holds a five-byte reference
// and two texts, each with a marker and a closing 0: 5 + (1 + 59 + 1) * 2 = 127, and one more
// letter gives 128.
TEST_F(Selection, ChildLengthsAboveOneTwentySevenTakeTwoBytes) {
  FieldRecord* name = column("NAME", 0, 80);
  int n = c->IndexOfField(name);
  for (auto [first, second, bytes] : {std::tuple{59, 59, 127}, std::tuple{60, 59, 128}}) {
    Criteria criteria;
    // The bindings are captured through named copies because a lambda could not capture structured
    // bindings directly before C++20.
    criteria.clause(n, kCritInList, [&, first = first, second = second](Criteria& k) {
      k.text(std::string(size_t(first), 'x')).text(std::string(size_t(second), 'y'));
    });
    ASSERT_EQ(compileStream(criteria.end()), 0);
    const uint8_t* tree = c->criteria().criteriaTree();
    EXPECT_EQ(tree[0], kCritInList);
    if (bytes < 128) {
      EXPECT_EQ(tree[1], bytes);
      EXPECT_EQ(c->criteria().criteriaTreeSize(), size_t(2 + bytes));
    } else {
      // 128 has no high bits, so the first byte is the bare flag and the second holds the whole
      // value. The header then takes three bytes instead of two.
      EXPECT_EQ(tree[1], 0x80);
      EXPECT_EQ(tree[2], 0x80);
      EXPECT_EQ(c->criteria().criteriaTreeSize(), size_t(3 + bytes));
    }
  }
}

TEST_F(Selection, RangesNullsListsAndPatterns) {
  // Both bounds belong to the range: 10 and 20 are selected, 9.99 and 20.01 are not, and the
  // negated operator turns this round.
  auto range = [](uint8_t op) {
    return Criteria().clause(0, op, [](Criteria& k) { k.number(10).number(20); }).end();
  };
  struct Case {
    uint8_t op;
    double value;
    bool selected;
  } cases[] = {
      {kCritInRange, 10, true},     {kCritInRange, 20, true},       {kCritInRange, 9.99, false},
      {kCritInRange, 20.01, false}, {kCritNotInRange, 9.99, true},  {kCritNotInRange, 20.01, true},
      {kCritNotInRange, 15, false},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(compileStream(range(k.op)), 0);
    storeDouble(a->value, k.value);
    EXPECT_EQ(selected(), k.selected) << int(k.op) << " " << k.value;
  }

  // Bounds given as fields (B and C) are read from the record.
  ASSERT_EQ(compileStream(Criteria().clause(0, kCritInRange, [](Criteria& k) { k.ref(1).ref(2); }).end()), 0);
  // The tree is compiled once and only the record changes, so the bounds must be fetched at each
  // test. With A at 15, the range 15..15 still matches.
  for (auto [low, high, selectedOne] : {std::tuple{10.0, 20.0, true}, std::tuple{16.0, 20.0, false},
                                         std::tuple{0.0, 14.0, false}, std::tuple{15.0, 15.0, true}}) {
    storeDouble(a->value, 15);
    storeDouble(b->value, low);
    storeDouble(cc->value, high);
    EXPECT_EQ(selected(), selectedOne) << low << ".." << high;
  }

  // A null value fails both equal to and not equal to, and is null.
  storeDouble(a->value, kNullNumber);
  // A null is stored here as both the special number and a status of 1; the status is put back
  // after the null cases.
  a->valueStatus = 1;
  for (auto [op, expected] : {std::pair{kCritEqual, false}, std::pair{kCritNotEqual, false},
                              std::pair{kCritIsNull, true}, std::pair{kCritIsNotNull, false}}) {
    ASSERT_EQ(compileStream(Criteria().clause(0, op, equalTo).end()), 0);
    EXPECT_EQ(selected(), expected) << int(op);
  }
  a->valueStatus = 0;

  FieldRecord* name = column("NAME", 0, 20);
  FieldRecord* when = column("WHEN", kKindDate);
  FieldRecord* other = column("OTHER", 0, 20);
  // SetUp prepared the buffers before these columns existed, so they are freed and prepared again
  // before values are written.
  c->FreeValueBuffers();
  prepare();
  // The two blanks at the end are deliberate: the name must still equal "Smith" in the list and
  // the value of OTHER, which has none.
  std::strcpy(reinterpret_cast<char*>(name->value), "Smith  ");
  std::strcpy(reinterpret_cast<char*>(other->value), "Smith");
  int32_t day = 0;
  ASSERT_EQ(KesAppExpr::DateToDayNumber(DateRecord{2024, 3, 15, 0}, &day), 0);
  storeDay(when->value, day);
  int nm = c->IndexOfField(name), w = c->IndexOfField(when), o = c->IndexOfField(other);
  // Date operands with the top bit set are packed rather than day numbers. These two differ only
  // in the byte at bit 8, 3 or 4, the month: the record's 15 March 2024 meets the first and not
  // the second. The last case below uses a plain day number, day + 1.
  auto march = int32_t(0x80000000u | (0x7FFEu << 16) | (3u << 8) | 254u);
  auto april = int32_t(0x80000000u | (0x7FFEu << 16) | (4u << 8) | 254u);
  struct Match {
    Criteria criteria;
    bool selected;
  } matches[] = {
      {Criteria().clause(nm, kCritInList, [](Criteria& k) { k.text("Jones").text("Smith"); }), true},
      {Criteria().clause(nm, kCritNotInList, [](Criteria& k) { k.text("Jones").text("Smith"); }), false},
      {Criteria().clause(nm, kCritLike, [](Criteria& k) { k.text("Sm?th"); }), true},
      {Criteria().clause(nm, kCritLike, [](Criteria& k) { k.text("S*h"); }), true},
      {Criteria().clause(nm, kCritNotLike, [](Criteria& k) { k.text("J*"); }), true},
      {Criteria().clause(nm, kCritEqual, [&](Criteria& k) { k.ref(o); }), true},
      {Criteria().clause(nm, kCritGreater, [](Criteria& k) { k.text("Smit"); }), true},
      {Criteria().clause(w, kCritEqual, [&](Criteria& k) { k.date(march); }), true},
      {Criteria().clause(w, kCritEqual, [&](Criteria& k) { k.date(april); }), false},
      {Criteria().clause(w, kCritLess, [&](Criteria& k) { k.date(day + 1); }), true},
  };
  for (Match& m : matches) {
    ASSERT_EQ(compileStream(m.criteria.end()), 0);
    EXPECT_EQ(selected(), m.selected) << treeShape();
  }
}

TEST_F(Selection, TotalsWaitForTheirPass) {
  FieldRecord* total = field("SUM", kKindNumeric | kKindNotColumn);
  total->flags = kFlagTotal;
  // The total is linked to field 0, column A.
  total->linkedField = 0;
  c->FreeValueBuffers();
  prepare();
  storeDouble(total->value, 5);
  ASSERT_EQ(compileStream(Criteria().clause(c->IndexOfField(total), kCritGreater, [](Criteria& k) { k.number(10); }).end()), 0);
  // The total is 5 and the clause asks for more than 10, so judging it gives 1, not selected.
  EXPECT_EQ(c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), false), 1);
  // With true, clauses on totals are put aside and the record passes for now. The 0 does not mean
  // that 5 is above 10.
  EXPECT_EQ(c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), true), 0);
  // So does a clause whose range ends at the total.
  storeDouble(a->value, 7);
  ASSERT_EQ(compileStream(Criteria().clause(0, kCritInRange, [&](Criteria& k) { k.number(1).ref(c->IndexOfField(total)); }).end()), 0);
  // A is 7 and the range runs from 1 to the total's 5, so the clause fails once it is judged. The
  // total counts even though it is only an operand.
  EXPECT_EQ(c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), false), 1);
  EXPECT_EQ(c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), true), 0);
}

// The stream refers to fields 3, 4, 2 and 5 in that order, the 2 being an operand. Taking out
// field 3 turns its reference into -1 and lowers those above it by one, which gives -1, 3, 2, 4.
TEST_F(Selection, ReferenceWalks) {
  Criteria criteria;
  criteria.clause(3, 1, equalTo).op(kCritOr).clause(4, kCritEqual, [](Criteria& k) { k.ref(2); }).op(kCritAnd)
      .clause(5, 1, equalTo).end();
  std::vector<uint8_t> s = criteria.bytes;
  EXPECT_TRUE(KesCompositeCriteria::RenumberCriteriaRefs(s.data(), s.size(), 3));
  std::vector<int32_t> refs;
  // The list comes through the void pointer rather than a capture, and the callback hands back the
  // number it was given.
  auto collect = [](int32_t r, void* list) {
    static_cast<std::vector<int32_t>*>(list)->push_back(r);
    return r;
  };
  EXPECT_TRUE(KesCompositeCriteria::WalkCriteriaRefs(s.data(), s.size(), collect, &refs));
  EXPECT_EQ(refs, (std::vector<int32_t>{-1, 3, 2, 4}));
  KesCompositeCriteria::ReplaceCriteriaRef(s.data(), s.size(), 2, 7);
  EXPECT_TRUE(KesCompositeCriteria::CountCriteriaRefs(s.data(), s.size(), 7));
  EXPECT_FALSE(KesCompositeCriteria::CountCriteriaRefs(s.data(), s.size(), 2));
  EXPECT_FALSE(KesCompositeCriteria::WalkCriteriaRefs(nullptr, 0, collect, &refs));

  // After a load: stored keys become positions; a missing key is -1.
  std::vector<uint8_t> loaded = Criteria().clause(30, 1, equalTo).op(kCritOr).clause(10, 1, equalTo).end().bytes;
  // The index in this array is the position: key 30 becomes 2 and key 10 becomes 0. The result is
  // true only when a key was not found, as with 99 below, and the document is then flagged as
  // changed.
  int32_t keys[] = {10, 20, 30};
  EXPECT_FALSE(c->criteria().ResolveCriteriaAfterLoad(loaded.data(), loaded.size(), keys));
  EXPECT_TRUE(KesCompositeCriteria::CountCriteriaRefs(loaded.data(), loaded.size(), 2));
  EXPECT_TRUE(KesCompositeCriteria::CountCriteriaRefs(loaded.data(), loaded.size(), 0));
  std::vector<uint8_t> missing = Criteria().clause(99, 1, equalTo).end().bytes;
  EXPECT_TRUE(c->criteria().ResolveCriteriaAfterLoad(missing.data(), missing.size(), keys));
  EXPECT_TRUE(doc.m_criteriaChanged);

  // Hard spaces of a stored text become blanks.
  std::vector<uint8_t> spaced = Criteria().clause(0, 1, [](Criteria& k) { k.text("a\xb7" "b"); }).end().bytes;
  c->criteria().CheckCriteriaLiterals(spaced.data(), spaced.size());
  // The text starts at byte 7, after five bytes of reference, the operator and the text marker.
  // Reading it as a C string relies on its closing 0.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(spaced.data() + 7)), "a b");
}

// Three totals linked to A, differing in whether they are preprocessed and in reset level, show
// which of them each question about a selection picks out.
TEST_F(Selection, TotalsInTheSelection) {
  FieldRecord* running = field("RUN", kKindNumeric | kKindNotColumn);
  running->flags = kFlagTotal;
  running->linkedField = 0;
  running->resetLevel = 3;
  FieldRecord* grand = field("GRAND", kKindNumeric | kKindNotColumn);
  grand->flags = kFlagTotal | kFlagPreprocessed;
  grand->linkedField = 0;
  FieldRecord* low = field("LOW", kKindNumeric | kKindNotColumn);
  low->flags = kFlagTotal | kFlagPreprocessed;
  low->linkedField = 0;
  low->resetLevel = 1;
  int r = c->IndexOfField(running), g = c->IndexOfField(grand), l = c->IndexOfField(low);
  // These questions are asked of the stream, not of a tree, so nothing is compiled here.
  auto on = [](int f) { return Criteria().clause(f, kCritGreater, equalTo).end().bytes; };
  std::vector<uint8_t> sr = on(r), sg = on(g), sl = on(l), sa = on(0);
  EXPECT_TRUE(c->criteria().CriteriaNeedsScan(sr.data(), sr.size()));
  EXPECT_FALSE(c->criteria().CriteriaNeedsScan(sg.data(), sg.size()));
  EXPECT_TRUE(c->criteria().CriteriaUsesMarkedFields(sg.data(), sg.size()));
  EXPECT_FALSE(c->criteria().CriteriaUsesMarkedFields(sa.data(), sa.size()));
  EXPECT_FALSE(c->criteria().CriteriaUsesLowerTotalLevel(sg.data(), sg.size()));
  EXPECT_TRUE(c->criteria().CriteriaUsesLowerTotalLevel(sl.data(), sl.size()));
  EXPECT_FALSE(c->criteria().FieldUsesLowerTotalLevel(0));

  // A change of the running total's target would break the filter.
  EXPECT_EQ(c->criteria().CheckTotalFilterChange(a, sr.data(), sr.size()),
            "Change would cause invalid running total filter");
  // The running total is linked to A alone, so a change of B draws no message.
  EXPECT_EQ(c->criteria().CheckTotalFilterChange(b, sr.data(), sr.size()), "");
  // The check must leave no working marks behind on the fields, whichever answer it gave.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark));

  // Cleared first, so that a mark seen below can only come from MarkCriteriaFields.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind &= ~uint32_t(kKindNeeded);
  c->criteria().MarkCriteriaFields(sg.data(), sg.size());
  EXPECT_TRUE(grand->isNeeded());
  // Marking stops at the total named in the clause and does not go on to the column it is linked
  // to.
  EXPECT_FALSE(a->isNeeded());
}

TEST_F(Selection, XbaseTextsWithWildcardsMatchAsPatterns) {
  FieldRecord* name = column("NAME", 0, 20);
  c->FreeValueBuffers();
  prepare();
  std::strcpy(reinterpret_cast<char*>(name->value), "Smith");
  setEdition(Edition::Xbase);
  int n = c->IndexOfField(name);
  ASSERT_EQ(compileStream(Criteria().clause(n, kCritEqual, [](Criteria& k) { k.text("Sm*"); }).end()), 0);
  // The stream said equal; the wildcard in the text made the compiler write a pattern clause
  // instead.
  EXPECT_EQ(c->criteria().criteriaTree()[0], kCritLike);
  EXPECT_TRUE(selected());
  // This edition refuses the null test as malformed, while the SQL edition compiles it.
  ASSERT_EQ(compileStream(Criteria().clause(n, kCritIsNull, [](Criteria& k) { k.logical(true); }).end()), 2);
  setEdition(Edition::Sql);
}

// Streams read from report files are not trusted: any byte sequence
// compiles to a tree or an error code, and a compiled tree is tested and
// rendered without reading outside it.
TEST_F(Selection, ArbitraryStreamsAreHandledSafely) {
  FieldRecord* name = column("NAME", 0, 20);
  column("NOTES", kKindMemo);
  column("WHEN", kKindDateTime);
  c->FreeValueBuffers();
  prepare();
  std::strcpy(reinterpret_cast<char*>(name->value), "Smith");
  // A fixed seed gives the same streams on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // The unsigned product wraps by definition. The low bits of such a generator repeat after
    // short cycles, so the result is taken from bit 8 upwards. It lies in 0 to n - 1, and n must
    // not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int compiled = 0;
  for (int round = 0; round < 20000; ++round) {
    Criteria k;
    int tokens = 1 + int(next(24));
    for (int t = 0; t < tokens; ++t) {
      switch (next(12)) {
        case 0: k.op(uint8_t(1 + next(14))); break;
        case 1: k.op(next(2) ? kCritAnd : kCritOr); break;
        case 2: k.op(next(2) ? '(' : ')'); break;
        case 3: k.op(kCritClauseEnd); break;
        // Gives -1 to 6: -1 is a missing field and 6 lies one past the six columns made here.
        case 4: k.ref(int32_t(next(8)) - 1); break;
        case 5: k.number(double(next(100))); break;
        case 6: k.text(std::string(next(5), 'S'), next(2) ? kCritText : kCritMemoText); break;
        // Half of the dates are packed, with the top bit set, and half are plain day numbers.
        case 7: k.date(int32_t(next(2) ? 0x80000000u | next(0x7FFFFFFF) : next(600000))); break;
        case 8: k.logical(next(2)); break;
        case 9: k.op(kCritDateTime).number(1).op(0).op(0).op(0); break;
        case 10: k.op(kCritTime); break;  // cut short at the end
        default: k.op(uint8_t(next(256))); break;
      }
    }
    // The bytes are taken without calling end(), so a stream may simply stop after its last token.
    c->m_criteria = k.bytes;
    int r = c->criteria().CompileCriteria();
    ASSERT_TRUE(r >= 0 && r <= 3);
    if (r != 0) continue;
    ++compiled;
    // The answers are dropped, as a random stream has no expected one; the calls only have to stay
    // within the tree.
    c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), next(2));
    std::string sql;
    c->criteria().AppendCriteriaSql(&sql, "where");
    c->criteria().RecordMatchesCriteria(c->criteria().criteriaTree(), false);
  }
  // Guards the test itself: if nearly all streams were refused, matching and rendering would
  // hardly be exercised.
  EXPECT_GT(compiled, 100);
}
