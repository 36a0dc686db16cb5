// Calculations translated to SQL: the walk by templates of our own (a
// golden table per opcode and function), the templates loaded from the
// settings file with and without the ODBC escapes, and translations the
// SQLite server accepts or refuses.
#include <gtest/gtest.h>

#include "expr/app_expr.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "tests/data/sql/dialect_cases.h"
#include "tests/data/sql/sql_report.h"
#include "tests/support/allocation_control.h"

using namespace kes;

namespace {

// ORDERS (ORDNO, NAME, TOTAL, NOTES memo) on KesTest, the table made on
// the server too.
struct Translate : test::SqlReport, ::testing::Test {
  void SetUp() override {
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(run("drop table if exists orders"));
    ASSERT_TRUE(run("create table orders (ordno char(6), name varchar(20), total numeric(9,2), notes text)"));
    int slot = table("orders", "ORDERS");
    column(slot, "ORDNO");
    column(slot, "NAME");
    column(slot, "TOTAL", kKindNumeric);
    column(slot, "NOTES", kKindMemo);
  }
  // Templates of our own in place of the loaded ones.
  void useTemplates(std::initializer_list<std::pair<int, const char*>> operators,
                    std::initializer_list<std::pair<int, const char*>> functions) {
    SqlTemplateTables& t = sql.templateTables();
    sql.FreeSqlTemplates();
    auto copy = [](const char* text) {
      std::unique_ptr<char[]> p(new char[std::strlen(text) + 1]);
      std::strcpy(p.get(), text);
      return p;
    };
    for (auto [op, text] : operators) t.operators[size_t(op)] = copy(text);
    for (auto [slot, text] : functions) t.functions[size_t(slot)] = copy(text);
    t.loadedFor = "KesTest";
    // A server whose case mapping and order of texts are the engine's.
    t.textRules = ServerTextRules{false, true, true, true};
  }
  FieldRecord* calc(const char* name, const char* text) {
    FieldRecord* f = c->CreateCalcFromText(name, text, false, nullptr);
    EXPECT_NE(f, nullptr) << text;
    return f;
  }
  // The walk alone: the text, or "-" when it gives up.
  std::string walk(const char* text) {
    FieldRecord* f = calc("X", text);
    if (!f) return "?";
    std::string out;
    int r = sql.TranslateCode(f->code.data(), f->code.size(), &out);
    c->DeleteField(f);
    return r == 0 ? out : "-";
  }
};

TEST_F(Translate, GoldenWalkByTemplates) {
  useTemplates({{kOpAdd, "%1 + %2"}, {kOpSubtract, "%1 - %2"}, {kOpMultiply, "%1 * %2"},
                {kOpDivide, "%1 / %2"}, {kOpNegate, "-%1"}, {kOpEqual, "%1 = %2"},
                {kOpGreater, "%1 > %2"}, {kOpAnd, "%1 AND %2"}, {kOpNot, "NOT %1"},
                {kOpConcat, "%1 || %2"}},
               {{10, "upper(%1)"}, {12, "substr(%1, %2, %3)"}, {5, "round(%1, %2)"}});
  struct Case {
    const char* text;
    const char* sql;  // "-": not translated
  } cases[] = {
      {"TOTAL + 5.0", "(\"orders\".\"TOTAL\" + 5.00)"},
      {"TOTAL + 5", "(\"orders\".\"TOTAL\" + 5)"},
      {"TOTAL * 2.5", "(\"orders\".\"TOTAL\" * 2.5)"},
      {"TOTAL / 1234567", "(\"orders\".\"TOTAL\" / 1234567)"},
      {"-TOTAL", "-\"orders\".\"TOTAL\""},
      {"TOTAL - 1 > 2 .AND. .NOT. TOTAL = 7",
       "(((\"orders\".\"TOTAL\" - 1) > 2) AND NOT (\"orders\".\"TOTAL\" = 7))"},
      // Texts compare in the report's collation without their trailing
      // blanks: the engine's.
      {"NAME = \"x\"", "-"},
      {"SUBSTR(NAME, 1, 2) > \"x\"", "-"},
      {"UPPER(NAME)", "upper(\"orders\".\"NAME\")"},
      {"SUBSTR(NAME, 2)", "substr(\"orders\".\"NAME\", 2)"},
      {"SUBSTR(NAME, 2, 3)", "substr(\"orders\".\"NAME\", 2, 3)"},
      {"ROUND(TOTAL, 2)", "round(\"orders\".\"TOTAL\", 2)"},
      {"NAME + \"O'Brien\"", "(\"orders\".\"NAME\" || 'O''Brien')"},
      {"NAME + 'say \"hi\"'", "(\"orders\".\"NAME\" || 'say \"hi\"')"},
      // No template, a memo, a function that is never translated.
      {"TOTAL ^ 2", "-"},
      {"LOWER(NAME)", "-"},
      {"PAGENO()", "-"},
  };
  for (const Case& k : cases) EXPECT_EQ(walk(k.text), k.sql) << k.text;
  // A server whose UPPER changes other letters than the engine's.
  sql.templateTables().textRules.upperAsEngine = false;
  EXPECT_EQ(walk("UPPER(NAME)"), "-");
  EXPECT_EQ(walk("SUBSTR(NAME, 2)"), "substr(\"orders\".\"NAME\", 2)");


  // A memo column gives up; so does code that runs past its end.
  int notes = c->IndexOfField(c->FieldByIndex(3));
  std::vector<uint8_t> code = {kOpField, uint8_t(notes), 0, 0, 0, kOpEnd};
  std::string out;
  EXPECT_EQ(sql.TranslateCode(code.data(), code.size(), &out), 1);
  code[1] = 2;  // TOTAL
  EXPECT_EQ(sql.TranslateCode(code.data(), code.size(), &out), 0);
  EXPECT_EQ(out, "\"orders\".\"TOTAL\"");
  EXPECT_EQ(sql.TranslateCode(code.data(), 3, &out), 1);
  // A calculation reads another one's translation; without one it gives up.
  FieldRecord* doubled = calc("DOUBLED", "TOTAL * 2");
  doubled->sqlText = "(\"orders\".\"TOTAL\" * 2)";
  EXPECT_EQ(walk("DOUBLED + 1"), "((\"orders\".\"TOTAL\" * 2) + 1)");
  doubled->sqlText.clear();
  EXPECT_EQ(walk("DOUBLED + 1"), "-");
  // A platform without "plus" translates nothing that adds.
  useTemplates({{kOpMultiply, "%1 * %2"}}, {});
  EXPECT_EQ(walk("TOTAL + 1"), "-");
  EXPECT_EQ(walk("TOTAL * 3"), "(\"orders\".\"TOTAL\" * 3)");
}

TEST_F(Translate, UserFunctionsWalkedWithTheirArguments) {
  useTemplates({{kOpAdd, "%1 + %2"}, {kOpMultiply, "%1 * %2"}}, {{10, "upper(%1)"}});
  UserFunctionRecord* twice = c->expr().NewUserFunction();
  twice->declaration = "TWICE(N_A)";
  twice->bodyText = "A * 2";
  ASSERT_EQ(c->CompileUserFunction(twice, 1, nullptr), 0);
  UserFunctionRecord* sum = c->expr().NewUserFunction();
  sum->declaration = "SUMUP(N_A, N_B)";
  sum->bodyText = "TWICE(A) + B";
  ASSERT_EQ(c->CompileUserFunction(sum, 1, nullptr), 0);
  EXPECT_EQ(walk("SUMUP(TOTAL, 1) + 3"),
            "(((\"orders\".\"TOTAL\" * 2) + 1) + 3)");
  // A function that lost its code is not walked.
  twice->code.clear();
  EXPECT_EQ(walk("SUMUP(TOTAL, 1)"), "-");
}

TEST_F(Translate, SqlExpressionDescribedByTheServer) {
  FieldRecord* f = calc("SERVED", "SQLEXP(\"upper(name) || 'x'\")");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->options & kOptCallsSqlExp);
  EXPECT_EQ(f->type(), 0u);
  EXPECT_EQ(sql.testStatementText(), "select upper(name) || 'x' from \"orders\"   where 1 = 2");
  // Its column is its text (its blanks stored as hard spaces back to
  // blanks), the identifier quotes turned into blanks.
  EXPECT_EQ(sql.QualifiedColumnName(*f, -1), "upper(name) || 'x'");
}

TEST_F(Translate, StoredOnTheFieldWhenTheServerTakesIt) {
  // The shipped SQLite section: its own functions, no ODBC escapes.
  FieldRecord* f = calc("LABEL", "SUBSTR(NAME, 2, 3) + \"O'Brien\"");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(sql.TranslateCalcToSql(f->code.data(), f->code.size(), f, 1, nullptr), 0);
  EXPECT_EQ(f->sqlText, "(substr(\"orders\".\"NAME\", 2, 3) || 'O''Brien')");
  // SQLite's upper() and lower() change the ASCII letters alone, and its
  // LIKE ignores their case; it orders texts by their codes.
  const ServerTextRules& rules = sql.TextRules();
  EXPECT_TRUE(rules.likeIgnoresCase);
  EXPECT_FALSE(rules.upperAsEngine);
  EXPECT_FALSE(rules.lowerAsEngine);
  EXPECT_TRUE(rules.codeOrder);
  FieldRecord* capitals = calc("CAPITALS", "UPPER(NAME)");
  EXPECT_NE(sql.TranslateCalcToSql(capitals->code.data(), capitals->code.size(), capitals, 1, nullptr), 0);
  EXPECT_EQ(capitals->sqlText, "");
  std::string before, after;
  EXPECT_EQ(sql.GetLowerTemplateParts(&before, &after), 0);
  EXPECT_EQ(before + "|" + after, "lower(|)");
  EXPECT_STREQ(sql.GetDateFormatTemplate(), "'%yyyy-%mm-%dd'");
  DateRecord d;
  d.year = 2005, d.month = 1, d.day = 2;
  int32_t day = 0;
  KesAppExpr::DateToDayNumber(d, &day);
  EXPECT_EQ(sql.FormatSqlDateLiteral(day), "'2005-01-02'");

  // A text the server refuses leaves no translation.
  useTemplates({{kOpAdd, "%1 +* %2"}}, {});
  FieldRecord* g = calc("BAD", "TOTAL + 1");
  g->sqlText = "old";
  EXPECT_EQ(sql.TranslateCalcToSql(g->code.data(), g->code.size(), g, 1, nullptr), 1);
  EXPECT_EQ(g->sqlText, "");
  // AlwaysKES removes every translation; a user-SQL report keeps its own.
  useTemplates({{kOpAdd, "%1 + %2"}}, {});
  c->m_alwaysKes = 1;
  f->sqlText = "kept?";
  EXPECT_EQ(sql.TranslateCalcToSql(f->code.data(), f->code.size(), f, 1, nullptr), 1);
  EXPECT_EQ(f->sqlText, "");
  c->m_alwaysKes = 0;
  doc.m_bUserSqlReport = true;
  f->sqlText = "kept";
  EXPECT_EQ(sql.TranslateCalcToSql(f->code.data(), f->code.size(), f, 1, nullptr), 1);
  EXPECT_EQ(f->sqlText, "kept");
  doc.m_bUserSqlReport = false;
  // Without store the text goes to the caller. (The SQLite driver
  // describes an expression column without rows as text, so a numeric
  // calculation does not pass its check.)
  useTemplates({{kOpConcat, "%1 || %2"}}, {{12, "substr(%1, %2, %3)"}});
  std::string out;
  f->sqlText.clear();
  EXPECT_EQ(sql.TranslateCalcToSql(f->code.data(), f->code.size(), f, 0, &out), 0);
  EXPECT_EQ(out, "(substr(\"orders\".\"NAME\", 2, 3) || 'O''Brien')");
  EXPECT_EQ(f->sqlText, "");
  EXPECT_EQ(sql.TranslateCalcToSql(g->code.data(), g->code.size(), g, 0, &out), 1);
  // The result is kept to 2,000 characters.
  FieldRecord* h = calc("LONG", "LABEL + \"x\"");
  f->sqlText = "'" + std::string(1989, 'a') + "'";
  EXPECT_EQ(sql.TranslateCalcToSql(h->code.data(), h->code.size(), h, 1, nullptr), 0);
  EXPECT_EQ(h->sqlText.size(), 2000u);
  f->sqlText += ' ';
  EXPECT_EQ(sql.TranslateCalcToSql(h->code.data(), h->code.size(), h, 1, nullptr), 1);
}

TEST_F(Translate, TemplatesOfTheSettingsFile) {
  sql.LoadTranslationTables();
  SqlTemplateTables& t = sql.templateTables();
  // [Common] for the operators, the SQLite section over [ODBC].
  EXPECT_STREQ(t.operators[kOpAdd].get(), "%1 + %2");
  EXPECT_STREQ(t.operators[kOpConcat].get(), "%1 || %2");
  EXPECT_STREQ(t.functions[10].get(), "upper(%1)");
  // [ODBC]'s MOD needs the driver's SQL_FN_NUM_MOD, which SQLite does not
  // report: no template.
  EXPECT_EQ(t.functions[40].get(), nullptr);
  EXPECT_EQ(t.loadedFor, "KesTest");
  // NOW has its template at its own slot, not at PERCOMP's before it.
  EXPECT_STREQ(FunctionTemplateKey(135), "NOW");
  EXPECT_EQ(FunctionTemplateKey(134), nullptr);
  EXPECT_STREQ(OperatorTemplateKey(kOpDateTime), "DatetimeFormat");
  EXPECT_EQ(OperatorTemplateKey(kOpEnd), nullptr);

  // A copy that cannot be made drops every template; the warning comes
  // from the second such failure in the process on.
  KesCompositeSql::ResetTemplateMemoryWarningForTesting();
  t.loadedFor.clear();
  test::g_failNothrowAllocations = 1;
  sql.LoadTranslationTables();
  test::g_failNothrowAllocations = 0;
  EXPECT_EQ(t.operators[kOpAdd].get(), nullptr);
  EXPECT_EQ(t.loadedFor, "");
  EXPECT_TRUE(host.messages().empty());
  test::g_failNothrowAllocations = 1;
  sql.LoadTranslationTables();
  test::g_failNothrowAllocations = 0;
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages().back().text, "Insufficient memory for formula translation strings");
  sql.LoadTranslationTables();
  EXPECT_STREQ(t.operators[kOpAdd].get(), "%1 + %2");
}

// The shipped SQLite section's templates where the dialects differ (the
// PostgreSQL column of the table runs in test_postgres.cpp).
TEST_F(Translate, DialectTemplatesOfSqlite) {
  sql.LoadTranslationTables();
  for (const test::DialectCase& k : test::kDialectCases)
    EXPECT_EQ(walk(k.calculation), test::dialectText(k.sqlite, "\"orders\".\"TOTAL\"")) << k.calculation;
}

}  // namespace
