/*
 * Takes record criteria back and forth between two forms: clauses as a dialog edits them, with
 * values as text, and the byte stream in m_criteria. TestCriteria checks clauses and may rewrite
 * them, BuildCriteriaStream writes the stream and reports whether it changed, and DescribeCriteria
 * turns the stream back into clauses. The central rule is that describing a stream and building it
 * again gives the same bytes. Fixed cases cover errors, messages and limits; random clauses and
 * random bytes cover the rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/calc/condition_text.h"
#include "composite/criteria_clauses.h"
#include "expr/criteria_stream.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

struct Clauses : EngineFixture {
  // These numbers are used as field indexes in the clauses, so they must follow the order in which
  // SetUp creates the fields.
  enum { kPrice, kName, kDue, kPaid, kNotes, kStamp, kAt, kCost };
  void SetUp() override {
    EngineFixture::SetUp();
    // Date values in the clauses are read in this order, so {1/2/2020} is the second of January.
    doc.m_settings.locale.shortDate = "M/D/Y";
    slot(0, "ORDERS");
    field("PRICE", kKindNumeric);
    field("NAME", 0);
    field("DUE", kKindDate);
    field("PAID", kKindLogical);
    field("NOTES", kKindMemo | kKindNotColumn);
    field("STAMP", kKindDateTime);
    field("AT", kKindTime);
    field("COST", kKindNumeric);
    // The readable text of the criteria is produced through this hook, so it has to be set before
    // a test asks for that text.
    c->m_pfnConditionText = FormatConditionText;
  }
  // The connector joins a clause to the one before it, 1 for and, 2 for or, and is 0 on the first
  // clause. Opening and closing are counts of parentheses.
  static CriteriaClause clause(int fieldIndex, uint8_t op, const char* values, uint8_t connector = 0,
                               uint8_t opening = 0, uint8_t closing = 0) {
    CriteriaClause k;
    k.field = fieldIndex;
    k.op = op;
    // Copies at most one byte less than the field holds, which leaves its last byte for the
    // terminating zero.
    std::strncpy(k.values, values, sizeof k.values - 1);
    k.connector = connector;
    k.opening = opening;
    k.closing = closing;
    return k;
  }
  // Checks and writes the clauses: the stream's changed flag.
  bool build(std::vector<CriteriaClause>& clauses) {
    int code = 0, index = 0;
    // Checked before building, because the check may rewrite a clause, such as an equality without
    // a value that becomes a null test.
    EXPECT_EQ(c->TestCriteria(int(clauses.size()), clauses.data(), &code, &index), 1)
        << code << " at " << index << ": " << clauses[size_t(index)].values;
    bool changed = false;
    EXPECT_EQ(c->BuildCriteriaStream(int(clauses.size()), clauses.data(), &code, &changed), 1);
    return changed;
  }
  std::vector<CriteriaClause> describe() {
    // DescribeCriteria fills an array supplied by the caller, so the number of clauses is asked
    // for first. Without clauses there is nothing to call it for.
    std::vector<CriteriaClause> out(size_t(c->CountCriteriaClauses()));
    if (!out.empty()) EXPECT_EQ(c->DescribeCriteria(int(out.size()), out.data()), 1);
    return out;
  }
};

TEST_F(Clauses, ConnectorsNullTestsAndTheReadableText) {
  std::vector<CriteriaClause> k = {clause(kPrice, kCritGreater, "5"), clause(kName, kCritEqual, "'A'", 2)};
  EXPECT_TRUE(build(k));
  int ors = 0;
  for (uint8_t b : c->m_criteria) ors += b == kCritOr;
  EXPECT_EQ(ors, 1);
  EXPECT_EQ(c->CountCriteriaClauses(), 2);
  char text[200];
  c->GetCriteriaText(text, sizeof text);
  EXPECT_STREQ(text, "Include all records where PRICE is greater than 5 or NAME is equal to 'A'");
  // The length includes the terminating zero, so it is the buffer size the text needs.
  EXPECT_EQ(c->GetCriteriaTextLength(), std::strlen(text) + 1);
  // The interpreter's QUERY value is the same text.
  EXPECT_EQ(eval("QUERY()").text(), std::string(text));
  // Writing the same clauses again changes nothing.
  EXPECT_FALSE(build(k));

  // An equality with no value is turned into a null test by the check itself, which changes the
  // operator in the caller's clause.
  CriteriaClause empty = clause(kPrice, kCritEqual, "");
  int code = 0, position = 0;
  EXPECT_EQ(c->TestCriteriaClause(&empty, &code, &position), 1);
  EXPECT_EQ(empty.op, kCritIsNull);
  EXPECT_EQ(empty.comparedTo, -3);
  std::vector<CriteriaClause> one = {empty};
  build(one);
  c->GetCriteriaText(text, sizeof text);
  EXPECT_STREQ(text, "Include all records where PRICE is null");
  // The Xbase edition has no null tests.
  setEdition(Edition::Xbase);
  CriteriaClause kept = clause(kPrice, kCritNotEqual, "");
  EXPECT_EQ(c->TestCriteriaClause(&kept, &code, &position), 1);
  EXPECT_EQ(kept.op, kCritNotEqual);
  setEdition(Edition::Sql);
  // Clauses written without a check: what cannot be read is left out.
  std::vector<CriteriaClause> unchecked = {clause(kName, kCritEqual, "'a', %% {1/2"), clause(kPrice, kCritEqual, "7", 1)};
  bool changed = false;
  EXPECT_EQ(c->BuildCriteriaStream(2, unchecked.data(), &code, &changed), 1);
  EXPECT_EQ(c->CountCriteriaClauses(), 2);
  // No clauses: the stream goes.
  EXPECT_EQ(c->BuildCriteriaStream(0, nullptr, &code, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(c->CountCriteriaClauses(), 0);
}

TEST_F(Clauses, ChecksOfOneClause) {
  struct Case {
    int field;
    uint8_t op;
    const char* values;
    int code;
    int position;
  };
  // The position is the offset within the values text: in "5,NAME" the field of the wrong type
  // begins at 2. A range needs two bounds in order, so "5" gives 17, "5," gives 18 and "20,10"
  // gives 19. A clause without a valid field has no text position and reports -1.
  const std::vector<Case> cases = {
      {kPrice, kCritInRange, "20,10", 19, 0},
      {kPrice, kCritInRange, "5", 17, 0},
      {kPrice, kCritInRange, "5,", 18, 0},
      {kPrice, kCritInList, "5", 20, 0},
      {kPrice, kCritInList, "5,COST", 16, 0},
      {kPrice, kCritInRange, "5,NAME", 9, 2},
      {kPrice, kCritEqual, "1000000000000000000", 11, 0},
      {kPrice, kCritEqual, "1e18", 11, 0},
      {kPrice, kCritEqual, "5 6", 11, 2},
      {kPrice, kCritEqual, "1,2", 15, 0},
      {kPrice, kCritEqual, "- 'x'", 11, 2},
      {kPrice, kCritEqual, "'x'", 4, 0},
      {kPrice, kCritEqual, ".T.", 10, 0},
      {kPrice, kCritEqual, "NAME", 9, 0},
      {kPrice, kCritGreater, "", 18, 0},
      {kName, kCritEqual, "5", 5, 0},
      {kName, kCritEqual, "'abc", 2, 0},
      {kName, kCritInRange, "'b','a'", 19, 0},
      {kDue, kCritEqual, "{13/45/2020}", 7, 0},
      {kDue, kCritEqual, "5", 6, 0},
      {kStamp, kCritEqual, "{1/2/2020}", 30, 0},
      {kAt, kCritEqual, "{1/2/2020}", 31, 0},
      {-1, kCritEqual, "5", 1, -1},
      {kPrice, kCritEqual, "NOSUCH", 11, 0},
  };
  for (const Case& k : cases) {
    CriteriaClause cl = clause(k.field, k.op, k.values);
    // Starting at -9 shows that both results were written, since -1 is itself an expected
    // position.
    int code = -9, position = -9;
    EXPECT_EQ(c->TestCriteriaClause(&cl, &code, &position), 0) << k.values;
    EXPECT_EQ(code, k.code) << k.values;
    EXPECT_EQ(position, k.position) << k.values;
  }
  // A null test does not read its values, so "ignored" passes although it is neither a literal nor
  // a field.
  const std::vector<CriteriaClause> valid = {
      clause(kPrice, kCritInRange, "-5,10.5"), clause(kPrice, kCritInList, "1,2,3"),
      clause(kPrice, kCritEqual, "COST"),     clause(kNotes, kCritEqual, "NAME"),
      clause(kDue, kCritEqual, "{*/@/2020}"), clause(kDue, kCritInRange, "{1/2/2020},{1/3/2020}"),
      clause(kPaid, kCritEqual, ".F."),       clause(kName, kCritIsNotNull, "ignored"),
      // A bound given as a field: its order is known only at run time.
      clause(kPrice, kCritInRange, "COST,10"), clause(kPrice, kCritInRange, "20,COST"),
  };
  // Taken by value, since the check may rewrite the clause and the list is const.
  for (CriteriaClause cl : valid) {
    int code = 0, position = 0;
    EXPECT_EQ(c->TestCriteriaClause(&cl, &code, &position), 1) << cl.values << " " << code;
  }
}

TEST_F(Clauses, MessagesOfBothEditions) {
  EXPECT_STREQ(CriteriaErrorMessage(19), "Range out of order");
  EXPECT_STREQ(CriteriaErrorMessage(24), "Cannot filter on running total if any totals are pre-processed");
  // A code without a message of its own gives an empty text, not a null pointer.
  EXPECT_STREQ(CriteriaErrorMessage(12), "");
  setEdition(Edition::Xbase);
  EXPECT_STREQ(CriteriaErrorMessage(24), "Cannot query on running total if any totals are pre-processed");
  EXPECT_STREQ(CriteriaErrorMessage(26), "Invalid running total query");
  EXPECT_STREQ(CriteriaErrorMessage(19), "Range out of order");
  setEdition(Edition::Sql);
}

TEST_F(Clauses, ParenthesesAndWarnings) {
  // Three parentheses are opened, 2 + 1, and two closed, 1 + 1, which gives error 21. Raising the
  // last closing count to 2 balances them.
  std::vector<CriteriaClause> k = {clause(kPrice, kCritEqual, "1", 0, 2), clause(kPrice, kCritEqual, "2", 1, 1, 1),
                                   clause(kPrice, kCritEqual, "3", 2, 0, 1)};
  int code = 0, index = -1;
  EXPECT_EQ(c->TestCriteria(3, k.data(), &code, &index), 0);
  EXPECT_EQ(code, 21);
  EXPECT_EQ(index, 0);
  k[2].closing = 2;
  EXPECT_EQ(c->TestCriteria(3, k.data(), &code, &index), 1);
  // A running total while another total is pre-processed: a warning.
  FieldRecord* running = field("RUNNING", kKindNumeric | kKindNotColumn);
  running->flags = kFlagTotal;
  FieldRecord* pre = field("PRE", kKindNumeric | kKindNotColumn);
  pre->flags = kFlagTotal | kFlagPreprocessed;
  k.push_back(clause(c->IndexOfField(running), kCritGreater, "1", 1));
  // Even the warning makes the check return 0; only the code tells it from an error. The index
  // points at the clause on the running total.
  EXPECT_EQ(c->TestCriteria(4, k.data(), &code, &index), 0);
  EXPECT_EQ(code, 24);
  EXPECT_EQ(index, 3);
}

// Values that would be described past a clause's values field leave the
// stream undescribed.
TEST_F(Clauses, ValuesDescribedPastTheFieldAreNotDescribed) {
  // Each ".5" is described as "0.5", one character longer. A list that just fits the field as
  // typed therefore no longer fits when it is described.
  std::string list = ".5";
  while (list.size() + 3 < kCriteriaValuesSize) list += ",.5";
  std::vector<CriteriaClause> k = {clause(kPrice, kCritInList, list.c_str())};
  build(k);
  std::vector<CriteriaClause> d(1);
  EXPECT_EQ(c->DescribeCriteria(1, d.data()), 0);
  // A short list shows the same lengthening with room to spare: 6 characters become 8.
  k = {clause(kPrice, kCritInList, ".5,.25")};
  build(k);
  EXPECT_EQ(c->DescribeCriteria(1, d.data()), 1);
  EXPECT_STREQ(d[0].values, "0.5,0.25");
}

TEST_F(Clauses, TextsWithEveryQuoteAreDescribedInBrackets) {
  // The first text contains an apostrophe and the second both kinds of quote, so neither quote
  // character could enclose them all. Brackets can.
  std::vector<CriteriaClause> k = {clause(kName, kCritInList, "\"it's\",'say \"hi\"'"),
                                   clause(kNotes, kCritEqual, "'plain'", 1)};
  build(k);
  const std::vector<uint8_t> first = c->m_criteria;
  std::vector<CriteriaClause> d = describe();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_STREQ(d[0].values, "[it's],[say \"hi\"]");
  EXPECT_STREQ(d[1].values, "[plain]");
  // The stream does not keep which delimiter was typed: 'plain' comes back as [plain] and still
  // builds the same bytes.
  EXPECT_FALSE(build(d));
  EXPECT_EQ(c->m_criteria, first);
}

// Random clauses go through the stream and the description and come back
// as the same stream.
TEST_F(Clauses, RandomClausesRoundTrip) {
  // The fixed seed makes each run produce the same clauses, so a round number in a failure can be
  // reproduced.
  std::mt19937 random(20261213);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  auto number = [&] {
    double v = double(pick(2000000)) / double(1 + pick(1000)) * (pick(2) ? 1 : -1);
    return v;
  };
  auto text = [&] {
    std::string s;
    // Brackets stay free for the texts that hold both quotes.
    const char kChars[] = "abc XYZ'\"019-,";
    // The size less one leaves out the array's terminating zero, which would cut the text short.
    for (int i = pick(6); i > 0; --i) s += kChars[pick(int(sizeof kChars - 1))];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<CriteriaClause> k;
    int count = 1 + pick(4);
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < count; ++i) {
      // Covers kPrice to kAt and leaves out kCost. A time field falls through to the default
      // branch and gets a null test.
      int f = pick(7);
      std::string values;
      uint8_t op = kCritEqual;
      char buffer[64];
      switch (f) {
        case kPrice: {
          int kind = pick(3);
          if (kind == 0) {
            std::snprintf(buffer, sizeof buffer, "%.6f", number());
            op = uint8_t(kCritEqual + pick(6));
            values = buffer;
          } else if (kind == 1) {
            double a = number(), b = number();
            // Bounds in the wrong order would be refused with 19, and the round trip needs clauses
            // that pass the check.
            if (a > b) std::swap(a, b);
            std::snprintf(buffer, sizeof buffer, "%.3f,%.3f", a, b);
            op = kCritInRange;
            values = buffer;
          } else {
            op = kCritInList;
            values = "1,2.5,-3";
          }
          break;
        }
        case kName: case kNotes: {
          std::string t = text();
          // Quote with a character the text lacks.
          char q = t.find('\'') == std::string::npos ? '\'' : t.find('"') == std::string::npos ? '"' : 0;
          values = q ? q + t + q : (t.find_first_of("[]") == std::string::npos ? "[" + t + "]" : "'x'");
          op = f == kName && pick(2) ? kCritNotEqual : kCritEqual;
          break;
        }
        case kDue:
          // Days stop at 28, so the date exists in whichever month is picked.
          std::snprintf(buffer, sizeof buffer, "{%d/%d/%d}", 1 + pick(12), 1 + pick(28), 1900 + pick(200));
          values = pick(4) ? buffer : "{*/@/2020}";
          break;
        case kPaid: values = pick(2) ? ".T." : ".F."; break;
        case kStamp:
          std::snprintf(buffer, sizeof buffer, "{%d/%d/%d %02d:%02d:%02d}", 1 + pick(12), 1 + pick(28),
                        1950 + pick(100), pick(24), pick(60), pick(60));
          values = buffer;
          break;
        default:
          op = uint8_t(kCritIsNull + pick(2));
          break;
      }
      CriteriaClause cl = clause(f, op, values.c_str(), i ? uint8_t(1 + pick(2)) : 0);
      k.push_back(cl);
    }
    int open = 0;
    for (auto& cl : k) {
      cl.opening = uint8_t(pick(2));
      open += cl.opening;
    }
    // The last clause closes whatever was opened, which keeps the count balanced; otherwise the
    // check would answer 21.
    k.back().closing = uint8_t(open);
    build(k);
    const std::vector<uint8_t> stream = c->m_criteria;
    std::vector<CriteriaClause> d = describe();
    ASSERT_EQ(d.size(), k.size()) << round;
    // The described clauses have to build without a change, and describing the result once more
    // must give the same texts, so the values settle after one trip.
    EXPECT_FALSE(build(d)) << round;
    ASSERT_EQ(c->m_criteria, stream) << round;
    std::vector<CriteriaClause> again = describe();
    for (size_t i = 0; i < d.size(); ++i) EXPECT_STREQ(again[i].values, d[i].values) << round;
  }
}

// Random streams, and streams of random tokens, are described without
// reading past their end (the sanitizers watch), and whatever describes
// can be checked, shown and written back.
TEST_F(Clauses, RandomStreamsAreDescribedSafely) {
  std::mt19937 random(7);
  const uint8_t kLeads[] = {kCritAnd, kCritOr, kCritOpen, kCritClose, kCritClauseEnd, kCriteriaFieldRef, kCritText,
                            kCritMemoText, kCritNumber, kCritTime, kCritDate, kCritLogical, kCritDateTime, 1, 7, 9, 13};
  int described = 0;
  auto operand = [&](std::vector<uint8_t>& s) {
    // Entries 5 to 12 of the table are the leads that begin an operand; those before them are
    // structure and those after them match no named token.
    uint8_t lead = kLeads[5 + random() % 8];
    s.push_back(lead);
    if (lead == kCriteriaFieldRef) {
      // Two references in three lie between 0 and 8. The fixture has fields 0 to 7, so 8 is just
      // past the last one; the remaining references are any 32-bit number, written low byte first.
      uint32_t ref = random() % 3 ? random() % 9 : random();
      for (int b = 0; b < 4; ++b) s.push_back(uint8_t(ref >> (8 * b)));
    } else if (lead == kCritText || lead == kCritMemoText) {
      // Up to five bytes, some of them arbitrary. A zero among them ends the text early and leaves
      // the rest to be read as tokens.
      for (int b = int(random() % 6); b > 0; --b) s.push_back(uint8_t(random() % 3 ? 'a' + random() % 26 : random()));
      s.push_back(0);
    } else {
      // Payload sizes after the lead byte: 4 for a date, 1 for a logical, 12 for a date with time,
      // 8 for a number or a time.
      int size = lead == kCritDate ? 4 : lead == kCritLogical ? 1 : lead == kCritDateTime ? 12 : 8;
      for (int b = 0; b < size; ++b) s.push_back(uint8_t(random()));
    }
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> s;
    // Clauses of random tokens in the clause's order, then cut short or
    // with random bytes put in.
    for (int clauses = 1 + int(random() % 4), i = 0; i < clauses; ++i) {
      if (i) s.push_back(random() % 2 ? kCritAnd : kCritOr);
      for (int k = int(random() % 3); k > 0; --k) s.push_back(kCritOpen);
      s.push_back(kCriteriaFieldRef);
      uint32_t ref = random() % 4 ? random() % 9 : random();
      for (int b = 0; b < 4; ++b) s.push_back(uint8_t(ref >> (8 * b)));
      s.push_back(uint8_t(1 + random() % 14));
      // The number of operands is chosen without regard to the operator, so ranges with one bound
      // or comparisons with three values occur.
      for (int k = int(random() % 4); k > 0; --k) operand(s);
      s.push_back(kCritClauseEnd);
      for (int k = int(random() % 3); k > 0; --k) s.push_back(kCritClose);
    }
    // Rounds rotate by three: one stream stays whole, one is cut at a random shorter length,
    // possibly to nothing, and one has up to two bytes overwritten.
    if (round % 3 == 1 && !s.empty()) s.resize(random() % s.size());
    if (round % 3 == 2)
      for (int k = int(random() % 3); k > 0 && !s.empty(); --k) s[random() % s.size()] = uint8_t(random());
    if (random() % 2) s.push_back(0);
    c->m_criteria = s;
    int count = c->CountCriteriaClauses();
    if (count <= 0) continue;
    std::vector<CriteriaClause> k(static_cast<size_t>(count));
    // A stream may be refused here; the test only requires that refusing it does not read past its
    // end.
    if (!c->DescribeCriteria(count, k.data())) continue;
    ++described;
    char text[4096];
    c->GetCriteriaText(text, sizeof text);
    int code = 0, index = 0;
    // The result is not tested, since a damaged stream can describe clauses that fail the check.
    // Building from them must still succeed.
    c->TestCriteria(count, k.data(), &code, &index);
    bool changed = false;
    EXPECT_EQ(c->BuildCriteriaStream(count, k.data(), &code, &changed), 1);
  }
  // Guards against a test that passes because nearly every stream was refused: more than 50 of the
  // 3,000 must get as far as being written back.
  EXPECT_GT(described, 50);
}

}  // namespace
