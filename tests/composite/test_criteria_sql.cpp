#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "expr/collation.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

// A data source that folds case in its SELECT and names a lower-case
// function; its LIKE, LOWER and order of texts as a test sets them.
struct FoldingSource : kes::test::MemoryTable {
  // Also decides whether the SELECT may be changed, and so whether LOWER can appear in the
  // statement.
  bool fold = false;
  // By default LIKE keeps case and texts are ordered by code, so plain text clauses can go to the
  // server.
  bool likeIgnoresCase = false, lowerAsEngine = false, codeOrder = true;
  bool CanModifySelect() const override { return fold; }
  bool LikeWithExpression() const override { return true; }
  bool LikeIgnoresCase() const override { return likeIgnoresCase; }
  bool LowerAsEngine() const override { return lowerAsEngine; }
  bool OrdersTextByCode() const override { return codeOrder; }
  // The two parts go round the column, giving LOWER("T"."NAME"). The answer is the same whatever
  // fold says; the tests that leave fold off expect no LOWER all the same.
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override {
    *before = "LOWER(";
    *after = ")";
    return true;
  }
};

// One column of each kind the translation treats differently, with its position kept in a
// one-letter member for use in clauses.
struct CriteriaSql : kes::test::DataflowFixture {
  FoldingSource source;
  FieldRecord *name = nullptr, *amount = nullptr, *flag = nullptr, *memo = nullptr, *when = nullptr;
  int n = 0, a = 0, f = 0, m = 0, w = 0;
  void SetUp() override {
    DataflowFixture::SetUp();
    c->SetDataAccess(&source);
    name = column("NAME", 0, 20);
    amount = column("AMOUNT", kKindNumeric);
    flag = column("FLAG", kKindLogical);
    memo = column("NOTES", kKindMemo);
    when = column("WHEN", kKindDate);
    // Positions are looked up once all the columns are there.
    n = c->IndexOfField(name), a = c->IndexOfField(amount), f = c->IndexOfField(flag);
    m = c->IndexOfField(memo), w = c->IndexOfField(when);
  }
  // The WHERE text of a selection and the engine's share.
  std::pair<std::string, int> where(Criteria criteria) {
    c->m_criteria = criteria.end().bytes;
    EXPECT_EQ(c->criteria().CompileCriteria(), 0);
    std::string statement = "SELECT * FROM T ";
    int engine = c->criteria().AppendCriteriaSql(&statement, "where");
    // Without a statement the call only reports the engine's share, and that must agree with the
    // share found while writing.
    EXPECT_EQ(c->criteria().AppendCriteriaSql(nullptr, "where"), engine);
    // "SELECT * FROM T " is 16 characters long. When nothing was added, substr starts exactly at
    // the end and gives an empty text.
    return {statement.substr(16), engine};
  }
};

}  // namespace

TEST_F(CriteriaSql, TranslatablePartsGoToTheWhereClause) {
  // The inner lambda keeps only the pointer, which is enough because the texts passed in are
  // literals.
  auto text = [](const char* t) { return [t](Criteria& k) { k.text(t); }; };
  // A memo clause cannot be sent. Under AND it is left out: NAME = 'A' still goes, the server
  // returns too many records at worst, and the engine tests the rest. Under OR nothing may be
  // sent, since a record that matches only through the memo would never arrive.
  struct Case {
    Criteria criteria;
    // An empty text stands for null, so equality with it becomes "is null". In a list this rules
    // out "in", which cannot find nulls, and the members are joined with "or" instead. A quote
    // inside a value is doubled, which keeps the whole value within its literal.
    const char* sql;
    int engine;
  } cases[] = {
      {Criteria().clause(n, kCritEqual, text("A")).op(kCritAnd).clause(m, kCritEqual, text("x")),
       "where ((\"T\".\"NAME\" = 'A')) ", 1},
      {Criteria().clause(n, kCritEqual, text("A")).op(kCritOr).clause(m, kCritEqual, text("x")), "", 1},
      {Criteria().clause(f, kCritEqual, [](Criteria& k) { k.logical(true); }),
       "where (\"T\".\"FLAG\" <> 0) ", 0},
      {Criteria().clause(f, kCritNotEqual, [](Criteria& k) { k.logical(true); }),
       "where (\"T\".\"FLAG\" = 0) ", 0},
      {Criteria().clause(f, kCritEqual, [](Criteria& k) { k.logical(false); }),
       "where (\"T\".\"FLAG\" = 0) ", 0},
      {Criteria().clause(n, kCritEqual, text("")), "where (\"T\".\"NAME\" is null) ", 0},
      {Criteria().clause(n, kCritNotEqual, text("")), "where (\"T\".\"NAME\" is not null) ", 0},
      {Criteria().clause(n, kCritInList, [](Criteria& k) { k.text("A").text("").text("C"); }),
       "where ((\"T\".\"NAME\" = 'A' or \"T\".\"NAME\" is null or \"T\".\"NAME\" = 'C')) ", 0},
      {Criteria().clause(n, kCritNotInList, [](Criteria& k) { k.text("A").text("B"); }),
       "where (\"T\".\"NAME\" not in ('A','B')) ", 0},
      {Criteria().clause(a, kCritInRange, [](Criteria& k) { k.number(9.99).number(20); }),
       "where (\"T\".\"AMOUNT\" between 9.99 and 20) ", 0},
      {Criteria().clause(n, kCritEqual, text("O'Brien")), "where (\"T\".\"NAME\" = 'O''Brien') ", 0},
      {Criteria().clause(n, kCritEqual, text("x') or (1=1")), "where (\"T\".\"NAME\" = 'x'') or (1=1') ", 0},
      {Criteria().clause(n, kCritLike, text("Sm*th?")), "where (\"T\".\"NAME\" like 'Sm%th_') ", 0},
      {Criteria().clause(a, kCritIsNull, [](Criteria& k) { k.logical(true); }),
       "where (\"T\".\"AMOUNT\" is null) ", 0},
      {Criteria().clause(n, kCritEqual, [&](Criteria& k) { k.ref(a); }),
       "where (\"T\".\"NAME\" = \"T\".\"AMOUNT\") ", 0},
      {Criteria().clause(w, kCritGreater, [](Criteria& k) { k.date(int32_t(0x80000000u | (0x7FFFu << 16) | (255u << 8) | 1u)); }),
       "", 1},
      {Criteria().clause(a, kCritGreater, [](Criteria& k) { k.number(1); }).op(kCritAnd).op('(')
           .clause(n, kCritEqual, text("A")).op(kCritOr).clause(n, kCritEqual, text("B")).op(')'),
       "where ((\"T\".\"AMOUNT\" > 1 and (\"T\".\"NAME\" = 'A' or \"T\".\"NAME\" = 'B'))) ", 0},
  };
  for (Case& k : cases) {
    auto [sql, engine] = where(k.criteria);
    EXPECT_EQ(sql, k.sql);
    EXPECT_EQ(engine, k.engine) << k.sql;
  }
}

TEST_F(CriteriaSql, EngineOnlyFields) {
  // The engine computes this formula, so the server has no column to compare and the clause stays
  // behind.
  FieldRecord* calcField = calc("K", "AMOUNT * 2");
  int k = c->IndexOfField(calcField);
  auto above = [](Criteria& o) { o.number(1); };
  EXPECT_EQ(where(Criteria().clause(k, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  // A calculation the data source computes goes into the statement.
  calcField->options |= kOptCallsSqlExp;
  // Only the share is checked here, not the text.
  EXPECT_EQ(where(Criteria().clause(k, kCritGreater, above)).second, 0);
  // A deleted field stays with the engine.
  EXPECT_EQ(where(Criteria().clause(-1, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  // A report reading its own statement gets no WHERE text at all.
  doc.m_bUserSqlReport = true;
  EXPECT_EQ(where(Criteria().clause(a, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  doc.m_bUserSqlReport = false;
}

// Folding has to reach both sides: the column is wrapped for the server and the value is lowered
// before it is written, so 'ABC' becomes 'abc'. With only one side folded, equal names would be
// missed.
TEST_F(CriteriaSql, CaseFoldingWrapsColumnsAndValues) {
  source.fold = true;
  c->m_compareCase = 1;
  auto text = [](const char* t) { return [t](Criteria& k) { k.text(t); }; };
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text("ABC"))).first,
            "where (LOWER(\"T\".\"NAME\") = 'abc') ");
  // Null tests get no wrapper, because LOWER does not change whether a value is null.
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text(""))).first, "where (\"T\".\"NAME\" is null) ");
  EXPECT_EQ(where(Criteria().clause(n, kCritIsNotNull, [](Criteria& k) { k.logical(true); })).first,
            "where (\"T\".\"NAME\" is not null) ");
  c->m_compareCase = 0;
}

// A clause on a text goes to the server only where the server judges it
// as the engine: the server's LIKE against the report's case, its LOWER
// against the letters compared, its order of texts against the codes of
// the texts compared (ASCII ones order alike in any code page), the sort
// definition file's tables (which the engine alone knows). Literals lose
// their trailing blanks, as the engine compares them.
TEST_F(CriteriaSql, TextClausesTheServerJudgesAsTheEngine) {
  auto text = [](const char* t) { return [t](Criteria& k) { k.text(t); }; };
  FieldRecord* other = column("OTHER", 0, 20);
  const int o = c->IndexOfField(other);
  // Ends before the closing bracket of the WHERE text, so each case adds its operator and operand.
  const std::string kLower = "where (LOWER(\"T\".\"NAME\")";
  struct Case {
    const char* what;
    // The first flag drives both the report's comparison and the source's ability to fold; the
    // others describe the server alone.
    bool folded, likeIgnoresCase, lowerAsEngine, codeOrder;
    Criteria criteria;
    std::string sql;  // empty: the engine's alone
  } cases[] = {
      {"a pattern, the server's LIKE keeping case", false, false, false, true,
       Criteria().clause(n, kCritLike, text("a*")), "where (\"T\".\"NAME\" like 'a%') "},
      {"a pattern, the server's LIKE ignoring case", false, true, false, true,
       Criteria().clause(n, kCritLike, text("a*")), ""},
      {"not a pattern: a null name is not like it for the engine", false, false, false, true,
       Criteria().clause(n, kCritNotLike, text("a*")), ""},
      {"a pattern of wildcards alone", false, false, false, true, Criteria().clause(n, kCritLike, text("*")), ""},
      {"a folded pattern of ASCII letters", true, true, false, true, Criteria().clause(n, kCritLike, text("A*")),
       kLower + " like 'a%') "},
      {"a folded pattern of accented letters", true, true, false, true,
       Criteria().clause(n, kCritLike, text("\xC9*")), ""},
      {"the same where the server lowers them too", true, true, true, true,
       Criteria().clause(n, kCritLike, text("\xC9*")), kLower + " like '\xE9%') "},
      {"equal, folded, to ASCII letters", true, false, false, true, Criteria().clause(n, kCritEqual, text("ABC")),
       kLower + " = 'abc') "},
      {"equal, folded, to accented letters", true, false, false, true,
       Criteria().clause(n, kCritEqual, text("\xC9mile")), ""},
      {"equal, folded, to another column", true, false, false, true,
       Criteria().clause(n, kCritEqual, [&](Criteria& k) { k.ref(o); }), ""},
      {"equal, case kept, to accented letters", false, false, false, true,
       Criteria().clause(n, kCritEqual, text("\xC9mile")), "where (\"T\".\"NAME\" = '\xC9mile') "},
      {"equal without the trailing blanks", false, false, false, true,
       Criteria().clause(n, kCritEqual, text("Mario  ")), "where (\"T\".\"NAME\" = 'Mario') "},
      {"in a list, folded, of ASCII letters", true, false, false, true,
       Criteria().clause(n, kCritInList, [](Criteria& k) { k.text("A").text("B"); }),
       "where (LOWER(\"T\".\"NAME\") in ('a','b')) "},
      {"after an ASCII text, ordered by code", false, false, false, true,
       Criteria().clause(n, kCritGreater, text("M")), "where (\"T\".\"NAME\" > 'M') "},
      {"after an ASCII text, ordered otherwise", false, false, false, false,
       Criteria().clause(n, kCritGreater, text("M")), ""},
      {"after an accented text", false, false, false, true, Criteria().clause(n, kCritGreater, text("\xC9")), ""},
      {"in a range of ASCII texts, folded", true, false, false, true,
       Criteria().clause(n, kCritInRange, [](Criteria& k) { k.text("A").text("M"); }),
       kLower + " between 'a' and 'm') "},
      {"after another column", false, false, false, true,
       Criteria().clause(n, kCritGreater, [&](Criteria& k) { k.ref(o); }), ""},
  };
  // Each round sets every flag, so no case depends on the one before it.
  for (Case& k : cases) {
    c->m_compareCase = k.folded ? 1 : 0;
    source.fold = k.folded;
    source.likeIgnoresCase = k.likeIgnoresCase;
    source.lowerAsEngine = k.lowerAsEngine;
    source.codeOrder = k.codeOrder;
    auto [sql, engine] = where(k.criteria);
    EXPECT_EQ(sql, k.sql) << k.what;
    // Each case is a single clause and cannot be split: either the text is there and the share is
    // 0, or it is empty and the share is 1.
    EXPECT_EQ(engine, k.sql.empty() ? 1 : 0) << k.what;
  }
  // The sort definition file's tables equate and order letters as no
  // server does.
  c->m_compareCase = 0;
  source.fold = false;
  SortOrderTables tables;
  // The entry pairs the accented e (0xE9) with plain e. A count of 2 takes in entry 0, which is
  // left as it was constructed.
  tables.single.entries[1] = {0xE9, 'e', 0};
  tables.single.count = 2;
  // The lookup is built from the entries, so it comes after they are filled in.
  tables.buildLookup();
  useCollatedCompare(&tables);
  // Even a text of ASCII letters stays with the engine. If the tables make "\xE9mile" equal to
  // "emile", a server comparing for equality could drop that record before the engine sees it.
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text("emile"))), (std::pair<std::string, int>{"", 1}));
  // The comparison is not part of the fixture, so it is put back here; the same clause then goes
  // to the server again.
  useDefaultCompare();
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text("emile"))).first, "where (\"T\".\"NAME\" = 'emile') ");
}

TEST_F(CriteriaSql, EscapedWildcardsStay) {
  doc.m_escapeChar = '\\';
  // Without the C++ escapes the pattern is a\*b\\*. The first star is escaped and stays a star,
  // the doubled backslash stays as it is, and only the last star is a wildcard and becomes %.
  EXPECT_EQ(where(Criteria().clause(n, kCritLike, [](Criteria& k) { k.text("a\\*b\\\\*"); })).first,
            "where (\"T\".\"NAME\" like 'a\\*b\\\\%') ");
  doc.m_escapeChar = 0;
}
