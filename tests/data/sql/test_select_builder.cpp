// The report's SELECT as golden SQL, over the profile of the SQLite ODBC
// driver (double quotes, outer joins in the FROM clause, no expressions
// in ORDER BY) with its switches changed case by case; join levels and
// the FROM order.
#include <gtest/gtest.h>

#include <functional>

#include "tests/data/sql/sql_report.h"

using namespace kes;

namespace {

// The statements' structure, each column named as it is (the SQLite
// profile's form of a number or date as stored is kept aside, for the
// case that checks it).
struct Report : test::SqlReport {
  // Copied while the template is still whole: the base and the members are set up before the
  // constructor's body clears it. Without an r it is simply empty.
  std::string storedForm = r ? r->storedValueTemplate : std::string();
  Report() {
    // A fatal gtest assertion can't stand in a constructor, so a null r is only stepped over here;
    // SetUp, or the loop over the golden cases, stops the test before r is used.
    if (r) r->storedValueTemplate.clear();
  }
  // Chooses how an outer join is written: 1 gives *= and 2 gives (+) in the WHERE clause, while 6
  // sets the separate outer join flag. Both settings are cleared first, so no earlier style, the
  // profile's own included, mixes with the new one; another value leaves both off.
  void style(int s) {
    r->profileFlags &= ~(kProfileOuterJoinStyleMask | kProfileOuterJoins);
    if (s == 1 || s == 2) r->profileFlags |= uint32_t(s) << kProfileOuterJoinStyleShift;
    if (s == 6) r->profileFlags |= kProfileOuterJoins;
  }
  // Appends a sort key at the first entry that holds -1, so keys rank in the order of the calls.
  // The -1 behind the last key is not written here: the list must already be filled with it and
  // have an entry free. Direction 0 sorts descending.
  void sortBy(int field, int direction) {
    int i = 0;
    while (doc.m_sortFields[size_t(i)] != -1) ++i;
    doc.m_sortFields[size_t(i)] = field;
    doc.m_sortDirections[size_t(i)] = int16_t(direction);
  }
};

// gtest makes a new fixture for each test, so the profile flags, joins and names a test changes
// are gone in the next one.
struct Builder : Report, ::testing::Test {
  void SetUp() override { ASSERT_NE(r, nullptr); }
};

// ORDERS (ordno, custno, total) and CUSTOMER (custno, name).
struct OrdersAndCustomer : Report {
  int oOrdno = -1, oCustno = -1, oTotal = -1, cCustno = -1, cName = -1;
  // Tables take their slots in the order of the calls, orders 0 and customer 1, and the columns
  // take their places in the select list likewise. ordno and name get no numeric kind: they are
  // the text keys of the sort cases.
  OrdersAndCustomer() {
    table("orders", "ORDERS");
    oOrdno = column(0, "ordno");
    oCustno = column(0, "custno", kKindNumeric);
    oTotal = column(0, "total", kKindNumeric);
    table("customer", "CUSTOMER");
    cCustno = column(1, "custno", kKindNumeric);
    cName = column(1, "name");
  }
};

// The opening shared by the cases of modes 0 and 1. The two spaces after select belong to the
// expected text, since statements are compared character by character; modes 2 and 3 break lines
// inside this part and spell it out themselves.
constexpr const char* kAllColumns =
    "select  \"orders\".\"ordno\", \"orders\".\"custno\", \"orders\".\"total\", "
    "\"customer\".\"custno\", \"customer\".\"name\" from ";

// Each case changes a fresh report through its setUp, builds the statement in its mode and
// compares both the returned number and the text. No case sets sortKeys, so 0 is expected
// throughout, even where an ORDER BY is written.
TEST(SelectBuilder, GoldenStatements) {
  struct Case {
    const char* what;
    std::function<void(OrdersAndCustomer&)> setUp;
    int mode;
    std::string sql;
    int sortKeys = 0;
  } cases[] = {
      {"inner join",
       [](auto& t) { t.join(1, 0, kRelationInner, t.oCustno, t.cCustno); }, 0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\" "},
      {"left outer join in the FROM clause",
       [](auto& t) { t.join(1, 0, kRelationOuter, t.oCustno, t.cCustno); }, 0,
       std::string(kAllColumns) +
           "{oj \"orders\"  left outer join \"customer\" on \"orders\".\"custno\" = "
           "\"customer\".\"custno\" } "},
      {"reverse outer join in the FROM clause",
       [](auto& t) { t.join(1, 0, kRelationReverseOuter, t.oCustno, t.cCustno); }, 0,
       "select  \"orders\".\"ordno\", \"orders\".\"custno\", \"orders\".\"total\", "
       "\"customer\".\"custno\", \"customer\".\"name\" from "
       "{oj \"customer\"  left outer join \"orders\" on \"customer\".\"custno\" = "
       "\"orders\".\"custno\" } "},
      {"plus style",
       [](auto& t) {
         // The join leaves the FROM clause for the WHERE clause, and (+) follows the customer's
         // column, the side that may have no matching row.
         t.style(2);
         t.join(1, 0, kRelationOuter, t.oCustno, t.cCustno);
       },
       0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\"(+) "},
      {"asterisk style",
       [](auto& t) {
         // Here the asterisk stands on the side of orders, whose rows are all kept, so the mark is
         // on the opposite side from the plus style.
         t.style(1);
         t.join(1, 0, kRelationOuter, t.oCustno, t.cCustno);
       },
       0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"orders\".\"custno\" *= \"customer\".\"custno\" "},
      {"approximate high match",
       [](auto& t) { t.join(1, 1, kRelationInner, t.oCustno, t.cCustno); }, 0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"customer\".\"custno\" = (select min(\"custno\") from "
           "\"customer\" k_e_s_s_u_b_1 where k_e_s_s_u_b_1.\"custno\" >= \"orders\".\"custno\") "},
      {"approximate low match",
       [](auto& t) { t.join(1, 2, kRelationInner, t.oCustno, t.cCustno); }, 0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"customer\".\"custno\" = (select max(\"custno\") from "
           "\"customer\" k_e_s_s_u_b_1 where k_e_s_s_u_b_1.\"custno\" <= \"orders\".\"custno\") "},
      // Text keys are sorted by the engine (the server's order of texts is
      // not the engine's, nor are its ties in reading order): no ORDER BY,
      // with or without the report's case folding.
      {"text sort keys left to the engine",
       [](auto& t) {
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
         t.sortBy(t.cName, 1);
         t.sortBy(t.oOrdno, 0);
       },
       0,
       std::string(kAllColumns) + "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\" "},
      {"text sort keys left to the engine, case kept",
       [](auto& t) {
         t.c->m_sortCase = 0;
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
         // The numeric key ranks first, yet the statement has no ORDER BY at all: one text key
         // among the keys leaves the whole sort to the engine. The same total as the only key is
         // sorted by the server in the next case.
         t.sortBy(t.oTotal, 1);
         t.sortBy(t.cName, 1);
       },
       0,
       std::string(kAllColumns) + "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\" "},
      {"numeric sort key by name",
       [](auto& t) {
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
         t.sortBy(t.oTotal, 0);
       },
       0,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\" "
           "order by  \"orders\".\"total\" desc"},
      {"join test",
       [](auto& t) {
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
         // The sort key must not show up in the join test: the expected text ends with the
         // condition (1 = 2), which no row meets, so the server checks the statement without
         // returning records.
         t.sortBy(t.oTotal, 1);
       },
       1,
       std::string(kAllColumns) +
           "\"orders\", \"customer\"  where \"orders\".\"custno\" = \"customer\".\"custno\" and (1 = 2)"},
      {"Show SQL line breaks",
       [](auto& t) { t.join(1, 0, kRelationInner, t.oCustno, t.cCustno); }, 3,
       "select\r\n  \"orders\".\"ordno\", \"orders\".\"custno\", \"orders\".\"total\", "
       "\"customer\".\"custno\", \"customer\".\"name\"\r\n from \r\n\"orders\", \"customer\"  \r\n"
       "where\r\n \"orders\".\"custno\" = \"customer\".\"custno\" \r\n\r\n"},
      // The run's statement reads numbers (and dates) as stored: a REAL in
      // every digit its double holds; the statement shown names the columns.
      {"numbers as stored in the run's statement",
       [](auto& t) {
         // Puts back the template the constructor cleared. The three numeric columns are then
         // wrapped in the select list, while ordno and name stay bare, and so do the columns of
         // the WHERE clause, which compares the values themselves.
         t.r->storedValueTemplate = t.storedForm;
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
       },
       0,
       "select  \"orders\".\"ordno\", case typeof(\"orders\".\"custno\") when 'real' then "
       "printf('%!.17g', \"orders\".\"custno\") else \"orders\".\"custno\" end, case typeof(\"orders\".\"total\") "
       "when 'real' then printf('%!.17g', \"orders\".\"total\") else \"orders\".\"total\" end, case "
       "typeof(\"customer\".\"custno\") when 'real' then printf('%!.17g', \"customer\".\"custno\") else "
       "\"customer\".\"custno\" end, \"customer\".\"name\" from \"orders\", \"customer\"  where "
       "\"orders\".\"custno\" = \"customer\".\"custno\" "},
      {"numbers named in the statement shown",
       [](auto& t) {
         t.r->storedValueTemplate = t.storedForm;
         t.join(1, 0, kRelationInner, t.oCustno, t.cCustno);
       },
       3,
       "select\r\n  \"orders\".\"ordno\", \"orders\".\"custno\", \"orders\".\"total\", "
       "\"customer\".\"custno\", \"customer\".\"name\"\r\n from \r\n\"orders\", \"customer\"  \r\n"
       "where\r\n \"orders\".\"custno\" = \"customer\".\"custno\" \r\n\r\n"},
      {"listing line breaks",
       [](auto& t) { t.join(1, 0, kRelationOuter, t.oCustno, t.cCustno); }, 2,
       "select\n \"orders\".\"ordno\", \"orders\".\"custno\", \"orders\".\"total\", "
       "\"customer\".\"custno\", \"customer\".\"name\"\nfrom \n{oj \"orders\"  left outer join "
       "\"customer\" on \"orders\".\"custno\" = \"customer\".\"custno\" } \n"},
  };
  for (const Case& k : cases) {
    // A new report for each case, since setUp changes flags, joins and sort keys that would
    // otherwise carry over into the cases after it.
    OrdersAndCustomer t;
    ASSERT_NE(t.r, nullptr);
    k.setUp(t);
    EXPECT_EQ(t.sql.BuildSelectStatement(k.mode), k.sortKeys) << k.what;
    // Mode 1 leaves its result in a text of its own; the other modes share statementText().
    EXPECT_EQ(k.mode == 1 ? t.sql.testStatementText() : t.sql.statementText(), k.sql) << k.what;
  }
}

// With a single table the columns need no qualifier, unless the profile flag demands one. A quote
// inside a name is doubled, so na"me becomes "na""me" and stays one identifier.
TEST_F(Builder, OneTableUnqualifiedAndNamesQuoted) {
  table("orders", "ORDERS");
  column(0, "ordno");
  column(0, "na\"me");
  EXPECT_EQ(sql.BuildSelectStatement(0), 0);
  EXPECT_EQ(sql.statementText(), "select  \"ordno\", \"na\"\"me\" from \"orders\"  ");
  r->profileFlags |= kProfileAlwaysQualifyColList;
  sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.statementText(),
            "select  \"orders\".\"ordno\", \"orders\".\"na\"\"me\" from \"orders\"  ");
  // A driver without a quote character takes plain names only.
  r->profileFlags &= ~kProfileAlwaysQualifyColList;
  r->identifierQuote.clear();
  // The build still returns 0 for a name it can't write, so the return value doesn't tell: the
  // empty statement and nameRefused() do. Once the column has a plain name, the next build resets
  // the refusal.
  EXPECT_EQ(sql.BuildSelectStatement(0), 0);
  EXPECT_EQ(sql.statementText(), "");
  EXPECT_TRUE(sql.nameRefused());
  c->FieldByIndex(1)->name = "name";
  sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.statementText(), "select  ordno, name from orders  ");
  EXPECT_FALSE(sql.nameRefused());
}

// The first two names differ in case only and the third holds a backslash, so the aliases given as
// table()'s second argument follow the names in FROM and qualify the columns. In the golden cases
// the names are distinct and the aliases stay unused.
TEST_F(Builder, AliasesForClashingOrPathLikeNames) {
  table("customer", "CUST1");
  int a = column(0, "custno", kKindNumeric);
  table("CUSTOMER", "CUST2");
  int b = column(1, "custno", kKindNumeric);
  table("dir\\lines", "LINES");
  int l = column(2, "custno", kKindNumeric);
  // Lists of linked fields end with -1. The second one links the third table to the second, not to
  // the master.
  int32_t ab[] = {a, b, -1}, bl[] = {b, l, -1};
  ASSERT_EQ(c->SetRelationLinks(1, 0, kRelationInner, ab), 0);
  ASSERT_EQ(c->SetRelationLinks(2, 0, kRelationInner, bl), 0);
  sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.statementText(),
            "select  \"CUST1\".\"custno\", \"CUST2\".\"custno\", \"LINES\".\"custno\" from "
            "\"customer\" \"CUST1\", \"CUSTOMER\" \"CUST2\", \"dir\\lines\" \"LINES\"  "
            "where \"CUST1\".\"custno\" = \"CUST2\".\"custno\" and \"CUST2\".\"custno\" = "
            "\"LINES\".\"custno\" ");
  EXPECT_EQ(sql.TableReference(0), "\"CUST1\"");
  // A driver that folds names to lower case gets the aliases so where they
  // are made and where they qualify a column alike.
  r->profileFlags = (r->profileFlags & ~(3u << kProfileIdentifierCaseShift)) | (1u << kProfileIdentifierCaseShift);
  sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.statementText().substr(0, 40), "select  \"cust1\".\"custno\", \"cust2\".\"custn");
  EXPECT_NE(sql.statementText().find("\"customer\" \"cust1\","), std::string::npos) << sql.statementText();
  // The name comes back without quotes, unlike TableReference's, and its backslash part is kept:
  // only a DBase source, in the cases of the next test, drops the directory from the short name.
  EXPECT_EQ(sql.TableNameForSql(2, true), "dir\\lines");
}

TEST_F(Builder, TableNamesByKindOfSource) {
  struct Case {
    DbmsKind kind;
    bool useFileExt;
    const char *master, *path, *full, *shortName;
  } cases[] = {
      {DbmsKind::None, true, "m", "main.orders", "main.orders", "main.orders"},
      {DbmsKind::None, true, "m", "a.b.c", "b.c", "b.c"},
      {DbmsKind::None, false, "m", "orders.tab", "orders", "orders"},
      {DbmsKind::None, false, "m", "\"ord.x\"", "\"ord\"", "\"ord\""},
      {DbmsKind::SqlServer, true, "db1.dbo.orders", "db1.dbo.cust", "dbo.cust", "dbo.cust"},
      {DbmsKind::SqlServer, true, "db1.dbo.orders", "db2.dbo.cust", "db2.dbo.cust", "db2.dbo.cust"},
      {DbmsKind::DBase, false, "m", "C:\\data.x\\orders.dbf", "C:\\data.x\\orders", "orders"},
      {DbmsKind::DBase, true, "m", "C:\\data\\orders.dbf", "C:\\data\\orders.dbf", "orders"},
  };
  table("", "M");
  table("", "T");
  for (const Case& k : cases) {
    r->kind = k.kind;
    // The flag is set or cleared for every case, because all cases work on the same report.
    if (k.useFileExt) r->profileFlags |= kProfileUseFileExt;
    else r->profileFlags &= ~kProfileUseFileExt;
    std::strcpy(c->m_slots[0]->path, k.master);
    std::strcpy(c->m_slots[1]->path, k.path);
    EXPECT_EQ(sql.TableNameForSql(1, false), k.full) << k.path;
    EXPECT_EQ(sql.TableNameForSql(1, true), k.shortName) << k.path;
  }
}

TEST_F(Builder, JoinLevelsAndFromOrder) {
  // A to B to C, D and E joined only to each other, F joined through a
  // calculation (a key without a table counts as the master's).
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) table(name, name);
  int k[6];
  for (int s = 0; s < 6; ++s) k[s] = column(s, "k", kKindNumeric);
  FieldRecord* calc = c->NewFieldRecord();
  calc->name = "CALC";
  calc->kind = kKindCalculated | kKindNumeric;
  // The calculation belongs to no table, so F's level can't come from a slot; it is counted from
  // the master's level 0 and becomes 1.
  calc->tableSlot = kSlotReportLevel;
  int calcAt = c->IndexOfField(calc);
  join(1, 0, kRelationInner, k[0], k[1]);
  join(2, 0, kRelationInner, k[1], k[2]);
  join(3, 0, kRelationInner, k[4], k[3]);
  join(4, 0, kRelationInner, k[3], k[4]);
  join(5, 0, kRelationInner, calcAt, k[5]);
  c->ComputeJoinLevels();
  // A level is one more than that of the table joined from: A 0, B 1, C 2. D and E never lead back
  // to A, so they keep 255, and their circle must not keep the computation from ending.
  const int levels[] = {0, 1, 2, 255, 255, 1};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(c->m_slots[size_t(s)]->joinLevel, levels[s]) << s;
}

TEST_F(Builder, FromOrderKeepsOuterPairsTogether) {
  for (const char* name : {"a", "b", "c", "d"}) table(name, name);
  int k[4];
  for (int s = 0; s < 4; ++s) k[s] = column(s, "k", kKindNumeric);
  join(1, 0, kRelationInner, k[0], k[1]);   // B inner to A
  join(2, 0, kRelationOuter, k[3], k[2]);   // C keeps D's records: after D
  join(3, 0, kRelationInner, k[0], k[3]);   // D inner to A
  sql.OrderTablesForFrom();
  std::vector<int> order;
  for (int s : sql.fromOrder()) {
    if (s == kFromOrderEnd) break;
    order.push_back(s);
  }
  // B comes first, then D directly followed by C, the outer pair with the kept side in front, and
  // A last. Slot order would put C before D and tear the pair's direction.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));
  // Without an outer join the slots stand in slot order.
  join(2, 0, kRelationInner, k[3], k[2]);
  // The second join of slot 2 takes the place of its outer one, and the order has to be computed
  // again to show it. Four tables fill entries 0 to 3, so the end mark stands at 4.
  sql.OrderTablesForFrom();
  EXPECT_EQ(sql.fromOrder()[0], 0);
  EXPECT_EQ(sql.fromOrder()[2], 2);
  EXPECT_EQ(sql.fromOrder()[4], kFromOrderEnd);
}

}  // namespace
