// The tokenizer's field look-up by name over a report's field list: the
// answers of the list walked in order (case folded as the program folds,
// tables by alias or by the statement's alias, a name with a dot, hidden
// fields while a report is read, duplicates skipped, the first of repeated
// names, an ambiguous name) after the list changes in every way: a field
// renamed by assignment or by a copy of a whole field, deleted, added, the
// list stood in for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/composite.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

struct Lookup : kes::test::EngineFixture {
  struct Case {
    const char* name;
    bool strict;
    int position;  // -2 not found, -1 ambiguous
  };

  int find(const char* name, bool strict) {
    int position = -3;
    return x->FindFieldToken(name, &position, strict) ? position : -2;
  }
  void expectAll(const std::vector<Case>& cases, const char* state) {
    for (const Case& k : cases) EXPECT_EQ(find(k.name, k.strict), k.position) << state << ": " << k.name;
  }

  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORDERS");
    slot(1, "CUST");
    field("CUSTNO", kKindNumeric, 0);                                // 0
    field("Name", 0, 0);                                              // 1
    field("CUSTNO", kKindNumeric, 1);                                 // 2
    field("\xC9t\xE9", kKindCalculated | kKindNotColumn);             // 3 Été
    field("Name", kKindDuplicate, 0)->linkedField = 1;                // 4
    field("HIDDEN", kKindCalculated | kKindNotColumn)->keepPrevious = -1;  // 5
    field("A.B", kKindCalculated | kKindNotColumn);                   // 6
    field("name", kKindCalculated | kKindNotColumn);                  // 7
    field("ROWS", kKindNumeric, kSlotResultTable);                    // 8
  }
};

}  // namespace

TEST_F(Lookup, AnswersAsTheListWalkedInOrder) {
  x->statementAlias = "Q";
  x->hasStatementAlias = 1;
  const std::vector<Case> start = {
      {"CUSTNO", false, 0},        {"custno", true, -1},       {"CUST.CUSTNO", true, 2},
      {"orders.custno", true, 0},  {"NOPE.CUSTNO", false, -2}, {"CUST.NAME", false, -2},
      {"\xE9T\xC9", true, 3},      {"ETE", false, -2},         {"HIDDEN", true, 5},
      {"A.B", true, 6},            {"a.b", false, 6},          {"NAME", false, 1},
      {"NAME", true, -1},          {"ORDERS.NAME", true, 1},   {"Q.ROWS", true, 8},
      {"ROWS", true, 8},           {"ROW", false, -2},         {"", false, -2},
  };
  expectAll(start, "as made");

  // While a report is read, a field just read cannot be found.
  x->allFieldsVisible = 0;
  EXPECT_EQ(find("HIDDEN", false), -2);
  x->allFieldsVisible = 1;

  // Renamed by assignment, and by a copy of a whole field over it.
  c->FieldByIndex(3)->name = "RENAMED";
  FieldRecord copy = *c->FieldByIndex(0);
  copy.name = "COPIED";
  copy.nextInList = c->FieldByIndex(2)->nextInList;
  *c->FieldByIndex(2) = copy;
  expectAll({{"\xC9T\xC9", false, -2}, {"renamed", true, 3}, {"COPIED", true, 2},
             {"CUSTNO", true, 0}, {"CUST.CUSTNO", false, -2}},
            "renamed");

  // A deletion renumbers every later field.
  c->DeleteField(c->FieldByIndex(1), 0x2);
  expectAll({{"NAME", true, 6}, {"ORDERS.NAME", false, 6}, {"RENAMED", false, 2},
             {"HIDDEN", false, 4}, {"Q.ROWS", true, 7}},
            "deleted");

  // Added at the end, and the list stood in for by another while a
  // calculation is checked against it.
  FieldRecord* added = field("name", kKindCalculated | kKindNotColumn);
  EXPECT_EQ(find("NAME", false), 6);
  EXPECT_EQ(find("NAME", true), -1);
  added->name = "LAST";
  EXPECT_EQ(find("LAST", true), 8);
  FieldRecord argument;
  argument.name = "LAST";
  argument.kind = kKindNumeric;
  ASSERT_NE(c->CreateCalcFromText("USES", "LAST * 2", true, &argument), nullptr);
  expectAll({{"LAST", true, 8}, {"USES", true, 9}, {"NAME", false, 6}}, "list given back");
}

// The Xbase edition qualifies a name with "::" and has no name with a dot.
TEST_F(Lookup, XbaseQualifiedNames) {
  setEdition(Edition::Xbase);
  expectAll({{"CUST::CUSTNO", true, 2}, {"ORDERS::NAME", true, 1}, {"CUST.CUSTNO", false, -2},
             {"A.B", true, 6}, {"NAME", true, -1}},
            "xbase");
}
