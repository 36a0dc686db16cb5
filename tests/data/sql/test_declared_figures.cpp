// The figures of exact numeric columns taken from the catalogue's type
// names, where the SQLite ODBC driver describes NUMERIC(p,s) as a
// floating number without decimals.
#include <gtest/gtest.h>

#include "data/sql/declared_figures.h"
#include "tests/data/sql/sql_report_fixture.h"

using namespace kes;

namespace {

TEST(DeclaredFigures, FromTheEndOfATypeName) {
  struct Case {
    const char* name;
    bool declared;
    int precision, scale;
  } cases[] = {
      {"NUMERIC(10,2)", true, 10, 2},  {"decimal ( 8 , 3 ) ", true, 8, 3}, {"NUMBER(5,0)", true, 5, 0},
      {"NUMERIC", false, 0, 0},        {"VARCHAR(20)", false, 0, 0},       {"TIME(3)", false, 0, 0},
      {"NUMERIC(2,10)", false, 0, 0},  {"NUMERIC(,2)", false, 0, 0},       {"NUMERIC(10,)", false, 0, 0},
      {"NUMERIC(10,2,1)", false, 0, 0}, {"(10,2)", false, 0, 0},           {"NUMERIC(99999999999,2)", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& k : cases) {
    int p = -1, s = -1;
    EXPECT_EQ(TypeNameFigures(k.name, &p, &s), k.declared) << k.name;
    if (k.declared) EXPECT_EQ(std::make_pair(p, s), std::make_pair(k.precision, k.scale)) << k.name;
  }
}

TEST(DeclaredFigures, ExactNumericTypeNames) {
  for (const char* name : {"DECIMAL", "decimal(8,2)", "Numeric (30, 20)", "NUMERIC", "dec(5)", " decimal "})
    EXPECT_TRUE(IsExactNumericTypeName(name)) << name;
  for (const char* name : {"VARCHAR(20)", "DOUBLE", "NUMBER(5,2)", "DECIMALS", "", "DATE"})
    EXPECT_FALSE(IsExactNumericTypeName(name)) << name;
}

// SQLite's affinity of a declared type: the first rule that holds.
TEST(DeclaredFigures, AffinityOfATypeName) {
  struct Case {
    const char* name;
    TypeAffinity affinity;
  } cases[] = {
      {"INTEGER", TypeAffinity::Integer},   {"BIGINT", TypeAffinity::Integer},  {"point", TypeAffinity::Integer},
      {"CHARINT", TypeAffinity::Integer},   {"VARCHAR(20)", TypeAffinity::Text}, {"clob", TypeAffinity::Text},
      {"TEXT", TypeAffinity::Text},         {"BLOB", TypeAffinity::None},        {"", TypeAffinity::None},
      {"  ", TypeAffinity::None},           {"REAL", TypeAffinity::Real},        {"FLOATING", TypeAffinity::Real},
      {"double precision", TypeAffinity::Real}, {"NUM", TypeAffinity::Numeric}, {"NUMBER", TypeAffinity::Numeric},
      {"MONEY", TypeAffinity::Numeric},     {"CURRENCY", TypeAffinity::Numeric}, {"DECIMAL(10,2)", TypeAffinity::Numeric},
      {"STRING", TypeAffinity::Numeric},
  };
  for (const Case& k : cases) EXPECT_EQ(SqliteTypeAffinity(k.name), k.affinity) << k.name;
}

using TableFigures = test::SqlRunReport;

// A column declared NUMERIC(10,2) keeps its two decimals and its width;
// a plain double and an integer stay as described; values arrive whole.
TEST_F(TableFigures, DeclaredNumericKeepsItsDecimals) {
  run("drop table if exists accounts");
  run("create table accounts (id integer, credit NUMERIC(10,2), ratio double, wide NUMERIC(30,20))");
  run("insert into accounts values (1, 1234.5, 0.25, 1.5)");
  ASSERT_EQ(attach("accounts"), 0);
  struct Want {
    const char* name;
    int width, decimals;
  } wants[] = {{"id", 6, 0}, {"credit", 10, 2}, {"ratio", 6, 0}, {"wide", 19, 9}};
  for (const Want& w : wants) {
    FieldRecord* f = field(w.name);
    ASSERT_NE(f, nullptr) << w.name;
    EXPECT_EQ(f->type(), kKindNumeric) << w.name;
    EXPECT_EQ(std::make_pair(int(f->width), int(f->decimals)), std::make_pair(w.width, w.decimals)) << w.name;
  }
  ASSERT_EQ(sql.OpenResultSet(), 0);
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
  EXPECT_EQ(number("credit"), 1234.5);
  EXPECT_EQ(number("ratio"), 0.25);
  sql.CloseResultSet();
  EXPECT_TRUE(host.messages().empty());
}

// SQLite's driver describes a DECIMAL column as text: its declared type
// makes it a number, with the declared figures (or, declared without
// figures, the described width and the decimals its values hold: one for
// 2.5 and -7), and each value arrives whole, sign and point too.
TEST_F(TableFigures, DecimalDescribedAsTextIsANumber) {
  run("drop table if exists prices");
  run("create table prices (item varchar(4), price decimal(8,2), bare DECIMAL)");
  run("insert into prices values ('a', -123456.78, 2.5), ('b', 12.5, -7)");
  ASSERT_EQ(attach("prices"), 0);
  struct Want {
    const char* name;
    uint32_t type;
    int width, decimals;
  } wants[] = {{"item", 0, 4, 0}, {"price", kKindNumeric, 8, 2}, {"bare", kKindNumeric, 19, 1}};
  for (const Want& w : wants) {
    FieldRecord* f = field(w.name);
    ASSERT_NE(f, nullptr) << w.name;
    EXPECT_EQ(f->type(), w.type) << w.name;
    EXPECT_EQ(std::make_pair(int(f->width), int(f->decimals)), std::make_pair(w.width, w.decimals)) << w.name;
  }
  ASSERT_EQ(sql.OpenResultSet(), 0);
  std::vector<std::pair<double, double>> rows;
  while (c->FetchNextRecord(nullptr) == 0) rows.emplace_back(number("price"), number("bare"));
  sql.CloseResultSet();
  EXPECT_EQ(rows, (std::vector<std::pair<double, double>>{{-123456.78, 2.5}, {12.5, -7}}));
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
