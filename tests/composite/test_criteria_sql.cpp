#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

// A data source that folds case in its SELECT and names a lower-case
// function.
struct FoldingSource : kes::test::MemoryTable {
  bool fold = false;
  bool CanModifySelect() const override { return fold; }
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override {
    *before = "LOWER(";
    *after = ")";
    return true;
  }
};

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
    n = c->IndexOfField(name), a = c->IndexOfField(amount), f = c->IndexOfField(flag);
    m = c->IndexOfField(memo), w = c->IndexOfField(when);
  }
  // The WHERE text of a selection and the engine's share.
  std::pair<std::string, int> where(Criteria criteria) {
    c->m_criteria = criteria.end().bytes;
    EXPECT_EQ(c->criteria().CompileCriteria(), 0);
    std::string statement = "SELECT * FROM T ";
    int engine = c->criteria().AppendCriteriaSql(&statement, "where");
    EXPECT_EQ(c->criteria().AppendCriteriaSql(nullptr, "where"), engine);
    return {statement.substr(16), engine};
  }
};

}  // namespace

TEST_F(CriteriaSql, TranslatablePartsGoToTheWhereClause) {
  auto text = [](const char* t) { return [t](Criteria& k) { k.text(t); }; };
  struct Case {
    Criteria criteria;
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
  FieldRecord* calcField = calc("K", "AMOUNT * 2");
  int k = c->IndexOfField(calcField);
  auto above = [](Criteria& o) { o.number(1); };
  EXPECT_EQ(where(Criteria().clause(k, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  // A calculation the data source computes goes into the statement.
  calcField->options |= kOptCallsSqlExp;
  EXPECT_EQ(where(Criteria().clause(k, kCritGreater, above)).second, 0);
  // A deleted field stays with the engine.
  EXPECT_EQ(where(Criteria().clause(-1, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  // A report reading its own statement gets no WHERE text at all.
  doc.m_bUserSqlReport = true;
  EXPECT_EQ(where(Criteria().clause(a, kCritGreater, above)), (std::pair<std::string, int>{"", 1}));
  doc.m_bUserSqlReport = false;
}

TEST_F(CriteriaSql, CaseFoldingWrapsColumnsAndValues) {
  source.fold = true;
  c->m_compareCase = 1;
  auto text = [](const char* t) { return [t](Criteria& k) { k.text(t); }; };
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text("ABC"))).first,
            "where (LOWER(\"T\".\"NAME\") = 'abc') ");
  EXPECT_EQ(where(Criteria().clause(n, kCritEqual, text(""))).first, "where (\"T\".\"NAME\" is null) ");
  EXPECT_EQ(where(Criteria().clause(n, kCritIsNotNull, [](Criteria& k) { k.logical(true); })).first,
            "where (\"T\".\"NAME\" is not null) ");
  // Without the source's own like over expressions, a folded like stays
  // with the engine.
  EXPECT_EQ(where(Criteria().clause(n, kCritLike, text("A*"))), (std::pair<std::string, int>{"", 1}));
  c->m_compareCase = 0;
}

TEST_F(CriteriaSql, EscapedWildcardsStay) {
  doc.m_escapeChar = '\\';
  EXPECT_EQ(where(Criteria().clause(n, kCritLike, [](Criteria& k) { k.text("a\\*b\\\\*"); })).first,
            "where (\"T\".\"NAME\" like 'a\\*b\\\\%') ");
  doc.m_escapeChar = 0;
}
