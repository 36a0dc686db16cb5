// Quoted names, literals and templates of SQL text, as tables of cases.
#include <gtest/gtest.h>

#include <array>

#include "data/sql/sql_text.h"

using namespace kes;

namespace {

// With `qualified` set, a dot splits the name and each part is quoted by itself, while without it
// the dot stays inside one identifier. A part that already comes in well-formed quotes is kept as
// it is, so "\"main\".orders" does not get its first part quoted twice.
TEST(SqlNames, QuotedForTheDriver) {
  struct Case {
    const char* name;
    char quote;
    bool qualified;
    const char* out;  // null: refused
  } cases[] = {
      {"orders", '"', true, "\"orders\""},
      {"main.orders", '"', true, "\"main\".\"orders\""},
      {"main.orders", '"', false, "\"main.orders\""},
      {"\"main\".orders", '"', true, "\"main\".\"orders\""},
      {"\"a.b\".\"c\"\"d\"", '"', true, "\"a.b\".\"c\"\"d\""},
      {"\"kept\"", '"', false, "\"kept\""},
      // Quotes that do not pair make one identifier, its quotes doubled.
      {"orders\"; drop table customer; --", '"', true, "\"orders\"\"; drop table customer; --\""},
      {"\"open", '"', true, "\"\"\"open\""},
      {"\"a\"b", '"', false, "\"\"\"a\"\"b\""},
      {"a..b", '"', true, "\"a..b\""},
      {"na`me", '`', false, "`na``me`"},
      // Without a quote character only plain names pass.
      {"orders", 0, false, "orders"},
      {"main.orders", 0, true, "main.orders"},
      {"main.orders", 0, false, nullptr},
      {"my orders", 0, true, nullptr},
      {"orders;drop", 0, true, nullptr},
      {"", 0, true, nullptr},
  };
  for (const Case& c : cases) {
    // The leading "x" shows that the name is appended to what is there, and that a refused name
    // leaves the string untouched.
    std::string out = "x";
    bool ok = AppendSqlName(out, c.name, c.quote, c.qualified);
    EXPECT_EQ(ok, c.out != nullptr) << c.name;
    EXPECT_EQ(out, c.out ? "x" + std::string(c.out) : "x") << c.name;
  }
}

TEST(SqlLiterals, StringsAndNumbers) {
  std::string s;
  AppendSqlString(s, "O'Brien");
  EXPECT_EQ(s, "'O''Brien'");
  // A whole value is padded to its decimals, so 5 with 2 gives 5.00, while a value with a fraction
  // keeps just the digits it needs, so 2.5 with 2 stays 2.5.
  struct Case {
    double value;
    int decimals;
    const char* out;
  } cases[] = {{5, 2, "5.00"}, {5, 0, "5"}, {2.5, 2, "2.5"}, {-5, 2, "-5.00"},
               {1234567, 0, "1234567"}, {123456.78, 3, "123456.78"}, {0.1, 2, "0.1"}};
  for (const Case& c : cases) EXPECT_EQ(FormatSqlNumber(c.value, c.decimals), c.out) << c.value;
}

TEST(SqlTemplates, Placeholders) {
  std::string_view two[] = {"a", "b"};
  // Besides the numbered arguments, %% gives one percent sign, %0 ends the text there, and a
  // percent sign before another letter or at the end is dropped, in the first case together with
  // the letter.
  struct Case {
    const char* text;
    const char* out;  // null: a placeholder without an argument
  } cases[] = {
      {"%1 + %2", "a + b"}, {"%2%%%1", "b%a"},  {"x%qy", "xy"}, {"end%", "end"},
      {"f(%1)%0 ignored", "f(a)"}, {"%3", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    bool ok = ExpandSqlTemplate(c.text, two, out);
    EXPECT_EQ(ok, c.out != nullptr) << c.text;
    // After a failure only the return value is checked, not what was left in the output.
    if (c.out) EXPECT_EQ(out, c.out) << c.text;
  }
  // Optional arguments that expand to nothing leave commas before the closing bracket; these go,
  // as do blanks after it.
  struct Trail {
    const char *in, *out;
  } trails[] = {{"substr(a, 2,  )  ", "substr(a, 2)"},
                {"f(a,  ,  )", "f(a)"},
                {"f(a, b)", "f(a, b)"},
                {")", ")"}};
  for (const Trail& t : trails) {
    std::string text = t.in;
    CloseEmptyArguments(text);
    EXPECT_EQ(text, t.out) << t.in;
  }
  // The second part runs only to the next placeholder: for "f(%1, %2)" it is ", " without the
  // closing bracket.
  std::string before, after;
  SplitAtPlaceholder("LCASE(%1)", &before, &after);
  EXPECT_EQ(before, "LCASE(");
  EXPECT_EQ(after, ")");
  SplitAtPlaceholder("f(%1, %2)", &before, &after);
  EXPECT_EQ(after, ", ");
}

// Each call gets its own escape, nested ones too, closed after its matching bracket. One unknown
// or unsupported function empties the whole template, while text without a call passes unchanged.
TEST(SqlTemplates, OdbcEscapesOnAndOff) {
  struct Case {
    const char* text;
    const char* on;   // every function supported
    const char* off;  // only LENGTH supported
  } cases[] = {
      {"UCASE(%1)", "{fn UCASE(%1)}", ""},
      {"LENGTH(%1)", "{fn LENGTH(%1)}", "{fn LENGTH(%1)}"},
      {"LTRIM(RTRIM(%1))", "{fn LTRIM({fn RTRIM(%1)})}", ""},
      {"%1 LIKE %2", "%1 LIKE %2", "%1 LIKE %2"},
      {"NOSUCH(%1)", "", ""},
      {"CONCAT(%1, (%2))", "{fn CONCAT(%1, (%2))}", ""},
  };
  // The callback is given an entry's index in the function table, so LENGTH is looked up first to
  // compare against.
  const int length = FindOdbcScalarFunction("LENGTH");
  ASSERT_GE(length, 0);
  for (const Case& c : cases) {
    std::string on = c.text, off = c.text;
    WrapOdbcEscapes(on, [](int) { return true; });
    WrapOdbcEscapes(off, [&](int entry) { return entry == length; });
    EXPECT_EQ(on, c.on) << c.text;
    EXPECT_EQ(off, c.off) << c.text;
  }
  // A word matches the first entry that begins with it.
  EXPECT_EQ(OdbcScalarFunctions()[size_t(FindOdbcScalarFunction("atan"))].name, std::string("ATAN"));
  EXPECT_EQ(OdbcScalarFunctions().size(), 50u);
}

}  // namespace
