/*
 * Cuts expression texts into tokens and checks the codes, the value bytes and how far the text
 * pointer has moved. Most tests go through tokens, which normalizes the text first and then calls
 * TokenizeExpression until the end code comes or the pointer stands still; others call it directly
 * to watch the pointer or to pass a small buffer. Name look-up is tested against the tables and
 * fields made in SetUp, and the table of built-in functions in both editions. The edition is a
 * setting shared by the whole program, so a test that needs a certain one sets it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "expr/builtin_table.h"
#include "expr/tokenizer.h"
#include "expr/user_function.h"
#include "resources/strings.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::ExprFixture;

namespace {

// The value holds exactly the number of bytes the tokenizer reported, so its size can be checked
// as well as its content.
struct Token {
  int code;
  std::vector<uint8_t> value;
};

struct Tokenizer : ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    slot(0, "ORDERS");
    // Eight letters long on purpose: the text longaliasx.name in the streams below still finds
    // this table, although its name is longer.
    slot(1, "LONGALIA");
    field("AMOUNT", kKindNumeric, 0);  // 0
    field("NAME", 0, 0);               // 1
    field("NAME", 0, 1);               // 2
    // A field that has the name of a logical word: yes then gives a field token, while ON remains
    // a constant.
    field("YES", kKindLogical, 1);     // 3
    field("D", kKindDate, 0);          // 4
    ctx.localeValues.shortDate = "M/D/Y";
    // This call must come after the date format is set, because it takes the order of day, month
    // and year from it.
    x->LoadDateOrder();
  }
  std::vector<Token> tokens(const char* text, bool strict = true) {
    EXPECT_EQ(x->NormalizeExpressionText(text), 0) << text;
    const char* p = KesAppExpr::SkipWhiteSpace(x->compileText());
    std::vector<Token> out;
    std::vector<uint8_t> value(8005);
    // The limit of 100 tokens keeps a tokenizer that never reports its end from hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
      int size = 0;
      const char* before = p;
      int code = x->TokenizeExpression(&p, value.data(), value.size(), &size, strict);
      if (code == kTokEnd) break;
      // The token is stored before the check for a pointer that stands still, so an error that
      // stops the text is the last entry: "NOSUCH + 1" gives the single code 12.
      out.push_back({code, std::vector<uint8_t>(value.begin(), value.begin() + size)});
      if (p == before) break;  // the token stopped the text
    }
    return out;
  }
  std::vector<int> codes(const char* text, bool strict = true) {
    std::vector<int> out;
    for (const Token& t : tokens(text, strict)) out.push_back(t.code);
    return out;
  }
};

using Codes = std::vector<int>;

}  // namespace

TEST_F(Tokenizer, TokenStreams) {
  struct Case {
    const char* text;
    // Some streams are easy to misread. "=<" is two tokens, 17 and 21, and not the 19 of "<=". A
    // doubled quote ends one string and starts another. SUBS is accepted as a short form, but SUB
    // is too short and gives an error.
    Codes codes;
  } cases[] = {
      {"2 ** 3 ^ 4", {13, 5, 13, 5, 13}},
      {"AMOUNT <> 1 # 2", {15, 18, 13, 18, 13}},
      {"1 =< 2", {13, 17, 21, 13}},
      {"1 <= 2 >= 3 > 4 % 5", {13, 19, 13, 20, 13, 22, 13, 6, 13}},
      {"'a''b'", {31, 31}},
      {"\"x\" $ [y z]", {31, 30, 31}},
      {".T. TRUE yes ON", {26, 26, 15, 26}},  // YES is a field here
      {".f. .or. NOT no .and. off", {27, 24, 25, 27, 23, 27}},
      {"SUBS(AMOUNT, 1)", {14, 7, 15, 9, 13, 8}},
      {"SUBS(NAME, 1)", {14, 7, 36}},  // the ambiguous name stops the parse
      {"orders.name + longalia.name", {15, 1, 15}},
      {"longaliasx.name", {15}},
      {"DTEADD(year, 1, D)", {14, 7, 41, 9, 13, 9, 15, 8}},
      {"DATE()", {14, 7, 8}},
      {"{12/25/2001} {10:30pm} {12/25/2001 10:30 pm}", {33, 40, 39}},
      {"{13/45/2001}", {12}},
      {"{12/25/2001", {12}},
      {"'open", {}},
      {"NOSUCH + 1", {12}},
      {"SUB(1)", {12}},
      {"ORDERS", {16}},
      {"!x!", {12}},
  };
  for (const Case& k : cases) {
    // An open quote is already refused by the normalizing step with error 13. The helper expects
    // that step to succeed, so this case is checked apart.
    if (std::strcmp(k.text, "'open") == 0) {
      EXPECT_EQ(x->NormalizeExpressionText(k.text), 13);
      continue;
    }
    EXPECT_EQ(codes(k.text), k.codes) << k.text;
  }
}

TEST_F(Tokenizer, Values) {
  auto t = tokens("12.50 12. 7 1.2.3");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].code, kTokNumber);
  // The indicator is the number of decimals plus one, and 0 when there is no point: 12.50 gives 3,
  // "12." gives 1 and 7 gives 0.
  EXPECT_EQ(t[0].value[0], 3);  // decimals indicator
  EXPECT_EQ(tokenNumber(t[0].value.data()), 12.5);
  EXPECT_EQ(t[1].value[0], 1);
  EXPECT_EQ(t[2].value[0], 0);
  EXPECT_EQ(t[2].value.size(), 9u);
  EXPECT_EQ(t[3].code, kTokError);  // not a number, and no such name
  t = tokens("'a b' SUBS( ORDERS.AMOUNT YEAR");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].value.size(), 3u + kTokenValueExtra);
  EXPECT_EQ(tokenStringLength(t[0].value.data()), 3u);
  // Normalizing has turned the blank inside the quotes into the hard space, byte b7.
  EXPECT_STREQ(tokenString(t[0].value.data()), "a\xb7" "b");
  EXPECT_EQ(tokenInt(t[1].value.data()), 12);  // SUBSTR
  EXPECT_EQ(tokenInt(t[3].value.data()), 0);
  // A date word carries three numbers: its kind, then 24 and 1 for YEAR, the same pair that the
  // parser tests list as k24,1.
  EXPECT_EQ(tokenInt(t[4].value.data(), 0), kWordDatePart);
  EXPECT_EQ(tokenInt(t[4].value.data(), 1), 24);
  EXPECT_EQ(tokenInt(t[4].value.data(), 2), 1);
  t = tokens("{12/25/2001 10:30 pm} {10:30pm}");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].value.size(), 12u);
  // Half past ten in the evening is 22.5 hours, at 3600e6 microseconds an hour.
  EXPECT_EQ(tokenDateTimeTime(t[0].value.data()), 22.5 * 3600e6);
  EXPECT_EQ(t[1].value.size(), 9u);
  EXPECT_EQ(tokenTime(t[1].value.data()), 22.5 * 3600e6);
}

TEST_F(Tokenizer, AmbiguityAndStrictness) {
  auto t = tokens("NAME", true);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, kTokAmbiguous);
  t = tokens("NAME", false);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, kTokField);
  // When not strict, the first field of that name is taken, number 1 in the table of slot 0, and
  // not number 2.
  EXPECT_EQ(tokenInt(t[0].value.data()), 1);
  // Strict: an unknown name leaves the text at the name; not strict: past it.
  ASSERT_EQ(x->NormalizeExpressionText("NOSUCH + 1"), 0);
  const char* p = x->compileText();
  std::vector<uint8_t> value(64);
  int size;
  EXPECT_EQ(x->TokenizeExpression(&p, value.data(), value.size(), &size, true), kTokError);
  // A strict caller can use the unmoved pointer as the position of the error; the other mode skips
  // the name, so the scan can go on.
  EXPECT_EQ(p, x->compileText());
  EXPECT_EQ(x->TokenizeExpression(&p, value.data(), value.size(), &size, false), kTokError);
  EXPECT_STREQ(p, "+ 1");
}

TEST_F(Tokenizer, FunctionsAndTables) {
  // A table name is preferred after a function whose first argument is a
  // table (Xbase edition).
  setEdition(Edition::Xbase);
  // The field now has the name of a table. Inside RECCOUNT the table wins (16), and after the plus
  // sign the same word is the field (15).
  field("ORDERS", kKindNumeric, 1);
  EXPECT_EQ(codes("RECCOUNT(ORDERS) + ORDERS"), (Codes{14, 7, 16, 8, 1, 15}));
  EXPECT_EQ(codes("orders->amount"), (Codes{15}));
  EXPECT_EQ(codes("LIKE(1)"), (Codes{12}));
  setEdition(Edition::Sql);
  EXPECT_EQ(codes("LIKE(1)"), (Codes{14, 7, 13, 8}));
  // User functions: exact names, then abbreviations of four letters.
  UserFunctionRecord* u = x->NewUserFunction();
  u->name = "MYFUNC";
  u->argKinds = {1, 1};
  int index = 0;
  // Cleared so that the value checked below comes from the one look-up that follows.
  x->nameGrowthReserve = x->functionGrowthReserve = 0;
  EXPECT_EQ(x->FindFunctionToken("myfunc", &index), 1);
  // User functions come back as negative numbers and built-ins as positive slots, so one number
  // tells the two apart.
  EXPECT_EQ(index, -u->id);
  EXPECT_EQ(x->functionGrowthReserve, 14);
  EXPECT_EQ(x->FindFunctionToken("MYFU", &index), 1);
  // Three letters are refused even though no other function is meant to answer to them; four is
  // the least for a short form.
  EXPECT_EQ(x->FindFunctionToken("MYF", &index), 0);
  EXPECT_EQ(x->FindFunctionToken("DTEADD", &index), 1);
  EXPECT_EQ(index, 119);
}

TEST_F(Tokenizer, GrowthReserves) {
  field("CALC", kKindNumeric | kKindCalculated | kKindNotColumn, 0);
  x->nameGrowthReserve = 0;
  int position;
  ASSERT_EQ(x->FindFieldToken("CALC", &position, true), 1);
  EXPECT_EQ(x->nameGrowthReserve, 8 + 1 + 26);
  // The reserve is cleared again, otherwise the figure from CALC could still be in it when the
  // qualified name is checked.
  x->nameGrowthReserve = 0;
  ASSERT_EQ(x->FindFieldToken("ORDERS.AMOUNT", &position, true), 1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(x->nameGrowthReserve, 2);
}

// Over-long names and literals are refused or cut, never copied past a
// buffer.
TEST_F(Tokenizer, LongInput) {
  std::string name(3000, 'N');
  const char* p = name.c_str();
  std::vector<uint8_t> value(64);
  int size;
  EXPECT_EQ(x->TokenizeExpression(&p, value.data(), value.size(), &size, true), kTokError);
  std::string literal = "'" + std::string(300, 'x') + "' + 1";
  p = literal.c_str();
  EXPECT_EQ(x->TokenizeExpression(&p, value.data(), value.size(), &size, true), kTokString);
  // The value is cut to fill the 64 bytes, yet the pointer has passed the whole literal, so the
  // rest of the text is read from the right place.
  EXPECT_EQ(size, 64);
  EXPECT_STREQ(p, "+ 1");
  setEdition(Edition::Xbase);
  std::vector<uint8_t> big(9000);
  p = literal.c_str();
  EXPECT_EQ(x->TokenizeExpression(&p, big.data(), big.size(), &size, true), kTokString);
  // Here the buffer has room for all 300 characters; the limit of 254 comes from the edition.
  EXPECT_EQ(tokenStringLength(big.data()), 254u);
  std::string brace = "{" + std::string(5000, '1') + "}";
  p = brace.c_str();
  EXPECT_EQ(x->TokenizeExpression(&p, big.data(), big.size(), &size, true), kTokError);
}

TEST(BuiltinTable, SlotsAndNames) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    setEdition(e);
    // The table is fetched after the switch, since its content depends on the edition.
    const BuiltinFunction* t = BuiltinFunctionTable();
    int empty = 0, classic = 0, named = 0;
    for (int s = 0; s < kBuiltinSlots; ++s) {
      // Even an empty slot has a name, an empty string, so the first letter can be read below
      // without a check for null.
      ASSERT_NE(t[s].name, nullptr) << s;
      if (t[s].descriptionId == -1) {
        ++empty;
        EXPECT_EQ(t[s].argKinds, nullptr);
      }
      if (t[s].name[0]) ++named;
      classic += t[s].classicSubset;
    }
    // One entry past the last slot has a null name, which marks the end for code that walks the
    // table.
    EXPECT_EQ(t[kBuiltinSlots].name, nullptr);
    EXPECT_EQ(empty, e == Edition::Sql ? 28 : 18);
    EXPECT_EQ(classic, 33);
    // Of the slots that serve DTEADD, the name finds the one for dates; those for date-times and
    // times are checked through their slot constants.
    EXPECT_EQ(FindBuiltinByName("dTeAdD"), 119);
    EXPECT_EQ(t[kSlotDteAddDateTime].resultKind, kResultDateTime);
    EXPECT_EQ(t[kSlotDteAddTime].resultKind, kResultTime);
    EXPECT_EQ(t[kSlotDteAddTime].descriptionId, t[kSlotDteAdd].descriptionId);
    EXPECT_EQ(FindBuiltinByName(""), -1);
    EXPECT_EQ(FindBuiltinByName("NOSUCH"), -1);
    // In both editions named and empty slots add up to 136: 108 and 28, or 118 and 18.
    EXPECT_EQ(named, e == Edition::Sql ? 108 : 118);
    // Every described built-in's description is in the string table.
    for (int s = 0; s < kBuiltinSlots; ++s) {
      if (t[s].descriptionId >= 0) {
        EXPECT_FALSE(resourceString(uint32_t(t[s].descriptionId)).empty()) << s;
      }
    }
  }
  setEdition(Edition::Xbase);
  for (const char* sqlOnly : {"LIKE", "SQLEXP", "ISNULL", "KES"}) EXPECT_EQ(FindBuiltinByName(sqlOnly), -1);
  EXPECT_EQ(FindBuiltinByName("ISBLANK"), 76);
  // Slot 29 is RECNO in the parser tests; in this edition its first argument is a table.
  EXPECT_EQ(FirstArgumentKind(BuiltinFunctionTable()[29].argKinds), kArgTable);
  setEdition(Edition::Sql);
  EXPECT_EQ(FindBuiltinByName("KES"), 106);
}
