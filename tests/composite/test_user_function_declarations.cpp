/*
 * Exercises how the expression engine parses a user function's declaration, compiles its body and
 * keeps the list of function records. Parsing puts temporary argument fields in place of the
 * report's fields, and ending the compile puts the report's fields back. Several tests therefore
 * compare the field list or index before and after. Where a test calls the parser directly, it has
 * to end the compile itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

struct UserFunctionDeclarations : EngineFixture {
  FieldRecord* price = nullptr;
  FieldRecord* name = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    // The order of creation matters: later tests expect PRICE at index 0 and NAME at index 1, as
    // the last field of the list.
    slot(0, "ORDERS");
    price = field("PRICE", kKindNumeric);
    name = field("NAME");
  }
  // The report's own fields, in list order.
  std::vector<FieldRecord*> reportFields() const {
    std::vector<FieldRecord*> list;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) list.push_back(f);
    return list;
  }
};

TEST_F(UserFunctionDeclarations, DeclarationsGiveTheirCountKindsOrError) {
  struct Case {
    std::string declaration;
    int error;
    // Zero-based offset of the offending character or argument, or -1 when there is no error or no
    // single place to point at.
    int position;
    const char* name;
    // The argument count first, then one kind per argument: an N_ and a C_ argument give {2, 1,
    // 4}.
    std::vector<uint8_t> kinds;
  };
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  // Positions count from the start of the text: in "F(N_A, C_A)" the second argument starts at 7,
  // and it fails because both names are A once the type prefix is off. The 25-letter name is
  // accepted but cut to its first 20 letters, A to T.
  const std::vector<Case> cases = {
      {"TOTALDUE(N_AMOUNT, C_CUSTOMER)", 0, -1, "TOTALDUE", {2, 1, 4}},
      {"  Today2 ( )", 0, -1, "Today2", {1, 6}},
      {"ALLKINDS(l_a, d_b, m_c, t_d, a_e, c_f)", 0, -1, "ALLKINDS", {6, 65, 7, 9, 23, 22, 4}},
      {"F(N_A,)", 8, 6, nullptr, {}},
      {"F(,N_A)", 8, 2, nullptr, {}},
      {"F(X_A)", 3, 2, nullptr, {}},
      {"F(N_1A)", 3, 2, nullptr, {}},
      {"F(N_A, C_A)", 6, 7, nullptr, {}},
      {"F N_A)", 2, -1, nullptr, {}},
      {"F(N_A", 4, -1, nullptr, {}},
      {"UPPER(C_A)", 1, 0, nullptr, {}},
      {"SUBSTRING2(C_A)", 9, 0, nullptr, {}},
      {"MY FN(N_A)", 5, 2, nullptr, {}},
      {" (N_A)", 5, 0, nullptr, {}},
      {"F-G(N_A)", 5, 1, nullptr, {}},
      {longName + "(N_A)", 0, -1, "ABCDEFGHIJKLMNOPQRST", {1, 1}},
  };
  const std::vector<FieldRecord*> before = reportFields();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.declaration);
    std::string functionName;
    // Starting values that no case expects, so a parse that leaves the position unset shows up.
    int count = -1, position = 99;
    std::vector<uint8_t> kinds;
    int error = c->ParseUserFunctionDeclaration(k.declaration, &functionName, &count, &position, 0, &kinds);
    EXPECT_EQ(error, k.error);
    EXPECT_EQ(position, k.position);
    if (!error) {
      EXPECT_EQ(functionName, k.name);
      EXPECT_EQ(kinds, k.kinds);
      EXPECT_EQ(count, int(k.kinds[0]));
      EXPECT_TRUE(c->compilingUserFunction());
    }
    // Runs after failed parses too, so ending a compile must also work when the declaration was
    // refused.
    c->EndUserFunctionCompile();
    EXPECT_FALSE(c->compilingUserFunction());
    // Compares pointers, so the same records must be back in the same order, not just equal names.
    EXPECT_EQ(reportFields(), before);
    EXPECT_EQ(c->fieldCount(), int(before.size()));
  }
}

TEST_F(UserFunctionDeclarations, ArgumentsStandInForTheFieldsUntilTheCompileEnds) {
  c->BuildFieldIndex();
  std::string functionName;
  int count = 0, position = 0;
  std::vector<uint8_t> kinds;
  ASSERT_EQ(c->ParseUserFunctionDeclaration("F(N_PRICE, D_DUE)", &functionName, &count, &position, 0, &kinds), 0);
  ASSERT_EQ(c->fieldCount(), 2);
  EXPECT_EQ(c->FieldByIndex(0)->name, "PRICE");
  // The argument shares the report field's name but is a separate record.
  EXPECT_NE(c->FieldByIndex(0), price);
  EXPECT_EQ(c->FieldByIndex(1)->name, "DUE");
  EXPECT_EQ(c->FieldByIndex(1)->kind, kKindNotColumn | kKindDate);
  c->EndUserFunctionCompile();
  EXPECT_EQ(c->fieldCount(), 2);
  EXPECT_EQ(c->FieldByIndex(0), price);
  EXPECT_EQ(c->FieldByIndex(1), name);
  // A field made after the compile is linked behind the report's last.
  FieldRecord* added = field("ADDED");
  // Fails if the list's end still pointed at an argument field.
  EXPECT_EQ(name->nextInList, added);
}

TEST_F(UserFunctionDeclarations, AnotherUserFunctionsNameIsTakenButItsOwnIsNot) {
  UserFunctionRecord* first = x->NewUserFunction();
  first->name = "NETPRICE";
  first->argKinds = {1, 1};
  UserFunctionRecord* second = x->NewUserFunction();
  std::string functionName;
  int count = 0, position = 0;
  std::vector<uint8_t> kinds;
  // The match ignores case, and the id passed names the one function whose own name doesn't count
  // as taken.
  EXPECT_EQ(c->ParseUserFunctionDeclaration("netprice(N_A)", &functionName, &count, &position, second->id, &kinds), 1);
  EXPECT_EQ(c->ParseUserFunctionDeclaration("NETPRICE(N_A)", &functionName, &count, &position, first->id, &kinds), 0);
  c->EndUserFunctionCompile();
  // With -1 the name passes although the first function holds it.
  EXPECT_EQ(c->ParseUserFunctionDeclaration("NETPRICE(N_A)", &functionName, &count, &position, -1, &kinds), 0);
  c->EndUserFunctionCompile();
}

TEST_F(UserFunctionDeclarations, BodyReadsItsArgumentsAndTheirPreviousValues) {
  const std::vector<FieldRecord*> before = reportFields();
  UserFunctionRecord* u = x->NewUserFunction();
  u->declaration = "CHANGE(C_LABEL, N_PRICE)";
  u->bodyText = "PRICE - PREVIOUS(PRICE)";
  ASSERT_EQ(c->CompileUserFunction(u, 1, nullptr), 0);
  EXPECT_EQ(u->name, "CHANGE");
  // PRICE carries the extra 0x20 because the body reads its previous value; LABEL, never used,
  // stays plain 4.
  EXPECT_EQ(u->argKinds, (std::vector<uint8_t>{2, 4, 1 | 0x20}));
  EXPECT_EQ(u->resultKind, 1);
  std::vector<std::pair<uint8_t, int32_t>> pushes;
  forEachInstruction(u->code, [&](const uint8_t* p) {
    if (*p == kOpField || *p == kOpPreviousField || *p == kOpArgument || *p == kOpArgumentPrevious)
      pushes.emplace_back(*p, operand32(p));
    return false;
  });
  // Operands are zero-based argument positions, so PRICE, the second argument, is 1, and no report
  // field is pushed.
  EXPECT_EQ(pushes, (std::vector<std::pair<uint8_t, int32_t>>{{kOpArgument, 1}, {kOpArgumentPrevious, 1}}));
  // CompileUserFunction ends the compile itself, unlike a bare parse.
  EXPECT_FALSE(c->compilingUserFunction());
  EXPECT_EQ(reportFields(), before);
  EXPECT_EQ(price->kind, kKindNumeric);

  // A body naming a report field (not an argument) does not compile and
  // keeps no code.
  u->bodyText = "NAME + LABEL";
  // Starts true so that the false below must come from the call, placing the error in the body.
  bool inDeclaration = true;
  EXPECT_NE(c->CompileUserFunction(u, 1, nullptr, &inDeclaration), 0);
  EXPECT_FALSE(inDeclaration);
  EXPECT_TRUE(u->code.empty());
  EXPECT_EQ(reportFields(), before);
}

TEST_F(UserFunctionDeclarations, FreeingAFunctionUnlinksIt) {
  UserFunctionRecord* a = x->NewUserFunction();
  UserFunctionRecord* b = x->NewUserFunction();
  UserFunctionRecord* d = x->NewUserFunction();
  b->bodyText = "1";
  b->code = {kOpEnd};
  x->FreeUserFunctionCode(b);
  EXPECT_TRUE(b->bodyText.empty());
  EXPECT_TRUE(b->code.empty());
  x->FreeUserFunction(b);
  // New records join at the tail, so removing the middle one must leave a linked to d; removing a
  // then moves the head.
  EXPECT_EQ(x->userFunctions(), a);
  EXPECT_EQ(a->next, d);
  x->FreeUserFunction(a);
  EXPECT_EQ(x->userFunctions(), d);
  EXPECT_EQ(x->FindUserFunctionById(uint32_t(d->id)), d);
}

TEST(ArgumentNames, TypeLetterUnderscoreLetterThenNameCharacters) {
  // 0 means valid. Lower-case n_a is refused here, although the declaration parser accepts l_a.
  const std::vector<std::pair<const char*, int>> cases = {
      {"N_A", 0}, {"C_NAME_2", 0}, {"A_\xC9T\xC9", 0}, {"N_", 1}, {"NA", 1}, {"X_A", 1},
      {"N_1", 1}, {"N__", 1}, {"N_A-B", 1}, {"N_A B", 1}, {"n_a", 1}, {"", 1},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(ExprEngine::IsValidArgumentName(text), expected) << text;
}

}  // namespace
