/*
 * Checks the functions that take a user's SQL text apart, each through a table of literal cases
 * and without a database. One splits a statement into its body, result name and view columns, one
 * tells a lone SELECT from anything else, one rewrites a query so that it returns no rows, and one
 * traces a result field back to its column and table. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sql/user_statement.h"

using namespace kes;

// The statement forms: where the body sent to the driver begins, the
// result name, a REPORTVIEW's columns, and each fault with its word.
TEST(UserStatements, FormsAndFaults) {
  struct Case {
    const char* text;
    // When true the word exec stays in the body: "exec P 1, 2" is sent whole. When false the body
    // begins at offset 5, "P 1, 2". The result name is P both ways.
    bool passExec;
    int status;
    const char* body;  // the text from the body offset
    // RESULT stands in when the statement gives no name of its own; a REPORTVIEW gives its name
    // and an exec its procedure's.
    const char* resultName;
    // Empty both without a list and for "()"; a comma before the closing bracket, as in "(a,b,)",
    // adds no column.
    std::vector<std::string> columns;
    // Left empty, the position is not checked.
    const char* atFault;  // the text from the position of a fault
  } cases[] = {
      {"SELECT * FROM T", false, 0, "SELECT * FROM T", "RESULT", {}, ""},
      {"  select a from t", false, 0, "select a from t", "RESULT", {}, ""},
      {"define reportview V (a, b) as select x, y from T", false, 0, "select x, y from T", "V", {"a", "b"}, ""},
      {"DEFINE REPORTVIEW V(a,b,) AS SELECT x, y FROM T", false, 0, "SELECT x, y FROM T", "V", {"a", "b"}, ""},
      {"define reportview V () as select x from T", false, 0, "select x from T", "V", {}, ""},
      {"define reportview V a, b as select x, y from T", false, 3233, "", "", {}, "a, b as"},
      {"define reportview V (a, b as select x", false, 3233, "", "", {}, ""},
      {"define view V (a) as select x from T", false, 3235, "", "", {}, "view V"},
      {"define reportview", false, 3236, "", "", {}, ""},
      {"define reportview V (a) select x from T", false, 3237, "", "", {}, "select x"},
      {"define reportview V (a) as update T", false, 3238, "", "", {}, "update T"},
      {"exec P 1, 2", true, 0, "exec P 1, 2", "P", {}, ""},
      {"exec P 1, 2", false, 0, "P 1, 2", "P", {}, ""},
      {"exec", false, 3241, "", "", {}, ""},
      {"   ", false, 3234, "", "", {}, ""},
      {"", false, 3234, "", "", {}, ""},
      {"update T set a = 1", false, 0, "update T set a = 1", "RESULT", {}, ""},
  };
  for (const Case& k : cases) {
    ParsedStatement parsed;
    size_t position = 0;
    std::string_view text = k.text;
    EXPECT_EQ(ParseUserStatement(text, k.passExec, &parsed, &position), k.status) << k.text;
    if (k.status == 0) {
      // Offsets count from the start of the text as typed, leading blanks included: "  select a
      // from t" has its body at 2.
      EXPECT_EQ(text.substr(parsed.bodyOffset), k.body) << k.text;
      EXPECT_EQ(parsed.resultName, k.resultName) << k.text;
      EXPECT_EQ(parsed.viewColumns, k.columns) << k.text;
    } else if (*k.atFault) {
      // Only as many characters as the case gives are compared: "view V" matches at position 7 of
      // "define view V (a) ...".
      EXPECT_EQ(text.substr(position, std::string_view(k.atFault).size()), k.atFault) << k.text;
    }
  }
  // A kept word is cut to 200 characters.
  ParsedStatement parsed;
  size_t position = 0;
  std::string longName = "exec " + std::string(250, 'P');
  ASSERT_EQ(ParseUserStatement(longName, false, &parsed, &position), 0);
  // An overlong name is no fault: the status stays 0 and 200 of the 250 letters remain.
  EXPECT_EQ(parsed.resultName, std::string(200, 'P'));
}

// The describe-only form, the Part's strings exactly (blanks included).
TEST(UserStatements, OneSelectOnly) {
  struct Case {
    const char* text;
    // One closing semicolon is allowed. Semicolons inside quotes, brackets, backquotes or comments
    // do not count, while a quote or comment left open makes the answer false.
    bool single;
  } cases[] = {
      {"select * from t", true},
      {"  SELECT a from t ;  ", true},
      {"select 'it''s; fine' from t", true},
      {"select \"a;b\", [c;d], `e;f` from t -- x; y\n", true},
      {"select a /* ; */ from t", true},
      {"select a from t; delete from t", false},
      {"select a from t;;", false},
      {"select 'open; from t", false},
      {"select a /* ; from t", false},
      {"delete from t", false},
      {"exec p", false},
      {"select*from t", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSingleSelect(c.text), c.single) << c.text;
}

// The condition 1 = 2 is never true, so the query yields its columns without rows. An existing
// condition goes into brackets, so an OR inside it could not let rows through, and each SELECT of
// a UNION gets its own condition.
TEST(UserStatements, DescribeOnlyForms) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"select a from t where x > 1 order by a", "select a from t where  ( 1 = 2 ) and ( x > 1  ) order by a"},
      {"select a from t", "select a from t where 1 = 2 "},
      {"select a from t group by a", "select a from t  where 1 = 2 group by a"},
      {"select a from t union select b from u",
       "select a from t  where 1 = 2 union select b from u where 1 = 2 "},
      {"SELECT a FROM t WHERE b = 1 UNION SELECT c FROM u ORDER  BY 1",
       "SELECT a FROM t WHERE  ( 1 = 2 ) and ( b = 1  ) UNION SELECT c FROM u  where 1 = 2 ORDER  BY 1"},
      {"select a from t order x", "select a from t order x where 1 = 2 "},
  };
  // Blanks count in this comparison, so a change of spacing alone fails it.
  for (const Case& k : cases) EXPECT_EQ(MakeDescribeOnlyStatement(k.in), k.out) << k.in;
}

// The column, table and qualifier of a result field.
TEST(UserStatements, ColumnAndTableOfAField) {
  struct Case {
    const char* body;
    // Counted from 0. A number past the list, such as 5 for "select a from t", still succeeds,
    // with FIELD as the column.
    int n;
    // The qualifier is the one written before the column; a bare column takes the first table's
    // own name even where that table has an alias, as b does in the last case.
    const char *column, *table, *qualifier;
  } cases[] = {
      {"select c.x, d.y from cust c, dept d", 1, "y", "dept", "d"},
      {"select c.x, d.y from cust c, dept d", 0, "x", "cust", "c"},
      {"select x, y from orders where x > 1", 1, "y", "orders", "orders"},
      {"select * from orders", 0, "FIELD", "orders", "orders"},
      {"select o.* from orders o", 0, "FIELD", "orders", "o"},
      {"select z.a from \"my table\"", 0, "a", "z", "z"},
      {"select a from t", 5, "FIELD", "t", "t"},
      // Tables joined by JOIN, with their join kinds, aliases and
      // conditions; a column named anew keeps its own name.
      {"select o.ordno, c.credit as limit_, o.total t from orders o join customer c on o.custno = c.custno", 1,
       "credit", "customer", "c"},
      {"select o.ordno, c.credit as limit_, o.total t from orders o join customer c on o.custno = c.custno", 2,
       "total", "orders", "o"},
      {"select x.a from t1 LEFT OUTER JOIN t2 AS x USING (k) order by 1", 0, "a", "t2", "x"},
      {"select b from first f natural join second s", 0, "b", "first", "first"},
  };
  for (const Case& k : cases) {
    StatementColumn out;
    ASSERT_TRUE(ResolveUserSqlColumnTable(k.body, k.n, "FIELD", '"', &out)) << k.body;
    EXPECT_EQ(out.column, k.column) << k.body;
    EXPECT_EQ(out.table, k.table) << k.body;
    EXPECT_EQ(out.qualifier, k.qualifier) << k.body;
  }
  StatementColumn out;
  // An exec has no select list to trace, so the call returns false instead of falling back to
  // FIELD.
  EXPECT_FALSE(ResolveUserSqlColumnTable("exec P", 0, "FIELD", '"', &out));
  // A calculation reads no one column, though it names one.
  for (const char* computed : {"select l.price / 3 as third from lines l", "select avg(price) over () from lines",
                               "select l.price*2 from lines l", "select (select max(total) from orders) as most from t",
                               "select price + tax total from lines"})
    EXPECT_FALSE(ResolveUserSqlColumnTable(computed, 0, "FIELD", '"', &out)) << computed;
}
