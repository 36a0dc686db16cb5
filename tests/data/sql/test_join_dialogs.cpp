// The Joins and Join dialogs and the Master Table dialog over the sample
// database: a join made through the dialogs as a user makes it prints what
// SQLite's own join gives; the pair lists, the type filters of the field
// lists, the eleventh pair, the radios; a master table replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "data/sql/join_dialogs.h"
#include "data/sql/join_routines.h"
#include "data/sql/select_to_field_dialog.h"
#include "model/table_slot.h"
#include "platform/ui/qt_host.h"
#include "tests/data/sql/sample_report_fixture.h"
#include "tests/data/sql/sql_report.h"
#include "tests/document/doc_run_fixture.h"
#include "tests/document/field_list_listener.h"

using namespace kes;
using namespace kes::test;

namespace {

enum : int {
  kJdList = 200, kJdEdit = 203, kJdDelete = 201, kJdNew = 202, kJdDescription = 205,
  kJnFromTable = 202, kJnToTable = 203, kJnAlias = 204, kJnExact = 206, kJnApprox = 207, kJnHigh = 208,
  kJnLow = 209, kJnOnLeft = 210, kJnNone = 211, kJnOnRight = 212, kJnOptions = 214, kJnFromList = 215,
  kJnToList = 216, kJnDeletePair = 217, kJnFromField = 1015, kJnToField = 1016, kJnChooseFrom = 1027,
  kJnChooseTo = 1028, kJnChooseTable = 1289,
  kJdPickerList = 1241, kJdTableList = 200,
};

struct JoinDialogs : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(sampleDatabase()); }
  SampleReport r{SampleSource::Sql};
  // The dependents dialog's modes as asked, answered from a queue (none
  // left: declined).
  std::vector<int> dependentsModes;
  std::deque<int> dependentsAnswers;
  void SetUp() override {
    ASSERT_EQ(r.attach("ORDERS"), 0);
    r.doc.m_settings.dictionary = 0;
    r.doc.m_reportDialogs.dependentsDialog = [this](CKesDoc&, int mode) {
      dependentsModes.push_back(mode);
      if (dependentsAnswers.empty()) return 0;
      const int answer = dependentsAnswers.front();
      dependentsAnswers.pop_front();
      return answer;
    };
  }
  ScriptedDialogHost& host() { return r.host; }

  // Select Field answers with the field of a table's alias and a name.
  void pickFrom(const std::string& alias, const std::string& name) {
    host().onDialog("#10099", [alias, name](Dialog& d) {
      int row = d.rowCount(kJdPickerList) - 1;
      while (row >= 0 && !(equalNoCaseAscii(d.rowText(kJdPickerList, row, 0).substr(2), name) &&
                           equalNoCaseAscii(d.rowText(kJdPickerList, row, 1), alias)))
        --row;
      ASSERT_GE(row, 0) << alias << "." << name;
      d.userSelectRow(kJdPickerList, row);
      d.userClick(kIdOk);
    });
  }
  // The table list answers with a table.
  void pickTable(const std::string& table) {
    host().onDialog("ListTables", [table](Dialog& d) {
      const int at = d.findStringExact(kJdTableList, -1, table);
      ASSERT_GE(at, 0) << table;
      d.userSelect(kJdTableList, at);
      d.userClick(kIdOk);
    });
  }
  // Select To Field answers with a name; the names it offered are kept.
  std::vector<std::string> offered;
  void pickTo(const std::string& name) {
    host().onDialog("#10142", [this, name](Dialog& d) {
      offered.clear();
      int at = -1;
      for (int row = 0; row < d.rowCount(1241); ++row) {
        offered.push_back(toUpper1252(d.rowText(1241, row, 0)));
        if (equalNoCaseAscii(d.rowText(1241, row, 0), name)) at = row;
      }
      ASSERT_GE(at, 0) << name;
      d.userSelectRow(1241, at);
      d.userClick(kIdOk);
    });
  }
  std::vector<std::string> items(Dialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(id); ++i) out.push_back(d.itemText(id, i));
    return out;
  }
  // The order numbers with the joined customer's name, in order.
  void placeOrdersWithNames() {
    FieldRecord* ordno = nullptr;
    FieldRecord* name = nullptr;
    for (FieldRecord* f = r.c->firstField(); f; f = f->nextInList) {
      if (f->tableSlot == 0 && equalNoCaseAscii(f->name, "ORDNO")) ordno = f;
      if (f->tableSlot == 1 && equalNoCaseAscii(f->name, "NAME")) name = f;
    }
    ASSERT_TRUE(ordno && name);
    r.bands({kBandRecord});
    r.place(ordno, 0, 0, 8);
    r.place(name, 0, 10, 30);
    r.doc.m_sortFields[0] = r.index(ordno);
  }
  // What SQLite's own join gives for them.
  static std::vector<std::string> joinedRows() {
    return sampleRows("SELECT o.ordno, c.name FROM orders o JOIN customer c ON c.custno = o.custno ORDER BY o.ordno");
  }
  std::string problems() {
    std::string out;
    for (const std::string& p : host().problems()) out += p + "; ";
    for (const auto& m : host().messages()) out += "box: " + m.text + "; ";
    return out;
  }
};

TEST(JoinFieldFilters, WhatEachSideOfAPairMayBe) {
  FieldRecord number, text, date, logical, memo, calc, calcSql, total, duplicate, onTarget;
  number.kind = kKindNumeric;
  date.kind = kKindDate;
  logical.kind = kKindLogical;
  memo.kind = kKindMemo;
  calc.kind = kKindCalculated | kKindNumeric;
  calcSql = calc;
  calcSql.sqlText = "a + 1";
  total.kind = kKindNumeric;
  total.flags = kFlagTotal;
  duplicate.kind = kKindDuplicate;
  onTarget.kind = kKindDeleteMark;
  struct Case {
    const char* what;
    const FieldRecord& field;
    const FieldRecord* from;
    bool to, fromSide;
  };
  const Case cases[] = {
      {"number to number", number, &number, true, true},
      {"text to number", text, &number, false, true},
      {"number to text", number, &text, false, true},
      {"text to text", text, &text, true, true},
      {"date to date", date, &date, true, true},
      {"logical never a to-field", logical, &logical, false, true},
      {"memo", memo, nullptr, false, false},
      {"calculation without SQL", calc, &number, false, false},
      {"calculation with SQL", calcSql, &number, false, true},
      {"total", total, &number, false, false},
      {"duplicate", duplicate, nullptr, false, false},
      {"depends on the to-table", onTarget, nullptr, true, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(JoinToFieldFilter(k.field, k.from), k.to) << k.what;
    EXPECT_EQ(JoinFromFieldFilter(k.field), k.fromSide) << k.what;
  }
  struct Alias {
    const char* path;
    const char* alias;
  };
  for (const Alias& a : {Alias{"/data/ORDERS.DBF", "ORDERS"}, Alias{"C:\\DATA\\ORDERS.DBF", "ORDERS"},
                         Alias{"customers_of_2020.dbf", "customer"}, Alias{"orders", "orders"},
                         Alias{"/a.b/lines.x.y", "lines"}})
    EXPECT_EQ(AliasFromFileName(a.path), a.alias) << a.path;
}

// The whole way a user joins the customers to the orders: Joins opens
// the Join dialog at once, the to-table, the from-field and the to-field
// are chosen, OK; the customer's name is placed and the report prints
// each order with its customer's name, as SQLite joins them.
TEST_F(JoinDialogs, ANewJoinMadeThroughTheDialogsPrintsTheJoinedRows) {
  pickTable("customer");
  pickFrom("ORDERS", "CUSTNO");
  pickTo("CUSTNO");
  std::vector<std::string> joinLines;
  host().onDialog("#10144", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "New Join");
    EXPECT_TRUE(d.isEnabled(kJnChooseTable));
    EXPECT_TRUE(d.isEnabled(kJnChooseFrom));
    EXPECT_FALSE(d.isEnabled(kJnChooseTo));  // no to-table yet
    EXPECT_FALSE(d.isEnabled(kIdOk));
    EXPECT_TRUE(d.isEnabled(kJnOptions));
    EXPECT_FALSE(d.isVisible(kJnFromList));
    EXPECT_EQ(d.text(kJnFromTable), "orders");
    EXPECT_TRUE(d.userClick(kJnChooseTable));
    EXPECT_EQ(d.text(kJnToTable), "customer");
    EXPECT_EQ(d.text(kJnAlias), "customer");
    EXPECT_TRUE(d.isEnabled(kJnChooseTo));
    EXPECT_TRUE(d.userClick(kJnChooseFrom));
    EXPECT_EQ(toUpper1252(d.text(kJnFromField)), "CUSTNO");
    // The to-field of the from-field's name is proposed, not yet taken.
    EXPECT_EQ(toUpper1252(d.text(kJnToField)), "CUSTNO");
    EXPECT_FALSE(d.isEnabled(kIdOk));
    EXPECT_TRUE(d.userClick(kJnChooseTo));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    // Only numbers match a number.
    EXPECT_FALSE(offered.empty());
    for (const char* text : {"NAME", "CITY"}) EXPECT_EQ(std::count(offered.begin(), offered.end(), text), 0) << text;
    d.userType(kJnAlias, "CUST");
    EXPECT_TRUE(d.userClick(kIdOk));
  });
  host().onDialog("DRel", [&](Dialog& d) {
    d.runPosted();  // New opens the Join dialog by itself
    joinLines = items(d, kJdList);
    EXPECT_TRUE(d.isEnabled(kJdEdit));
    EXPECT_TRUE(d.isEnabled(kJdDelete));
    // The description reads as sentences: no tab, no run of blanks.
    const std::string description = d.text(kJdDescription);
    EXPECT_NE(description.find("If no CUST record is found, skip"), std::string::npos) << description;
    EXPECT_EQ(description.find('\t'), std::string::npos) << description;
    EXPECT_EQ(description.find("  "), std::string::npos) << description;
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunJoinsDialog(*r.sql), 0);
  ASSERT_EQ(joinLines.size(), 1u) << problems();
  EXPECT_EQ(CountReportJoins(*r.c), 1);
  EXPECT_TRUE(host().problems().empty()) << problems();
  EXPECT_TRUE(host().messages().empty()) << problems();
  ASSERT_NE(r.c->m_slots[1], nullptr);
  EXPECT_STREQ(r.c->m_slots[1]->alias, "CUST");

  placeOrdersWithNames();
  const std::vector<std::string> want = joinedRows();
  ASSERT_GE(want.size(), 10u);
  const std::string text = r.runToText("joined");
  EXPECT_EQ(wordsByLine(text), want) << text;
}

// A dBASE source under UseCommonDlg: the to-table is a file from the
// open-file dialog, joined on the master table's source; the same file
// again changes nothing. An open Insert Field window hears of the join.
TEST_F(JoinDialogs, AFileSourceTakesTheToTableAsAFile) {
  FieldListListener listening(r.doc);
  ASSERT_TRUE(listening.open);
  ConnectionRecord* source = r.sql->CurrentConnection();
  ASSERT_NE(source, nullptr);
  const DbmsKind kind = source->kind;
  source->kind = DbmsKind::DBase;
  r.doc.m_bUseCommonDlg = true;
  host().answerFile("customer");
  host().answerFile("customer");
  pickFrom("ORDERS", "CUSTNO");
  pickTo("CUSTNO");
  host().onDialog("#10144", [&](Dialog& d) {
    EXPECT_TRUE(d.userClick(kJnChooseTable));
    EXPECT_EQ(d.text(kJnToTable), "customer");
    EXPECT_EQ(d.text(kJnAlias), "customer");
    EXPECT_TRUE(d.isEnabled(kJnChooseTo));
    EXPECT_TRUE(d.userClick(kJnChooseFrom));
    EXPECT_TRUE(d.userClick(kJnChooseTo));
    ASSERT_TRUE(d.isEnabled(kIdOk));
    // The same file again keeps the pair and OK.
    EXPECT_TRUE(d.userClick(kJnChooseTable));
    EXPECT_EQ(toUpper1252(d.text(kJnToField)), "CUSTNO");
    EXPECT_TRUE(d.isEnabled(kIdOk));
    // No answer left: the dialog is cancelled and nothing changes.
    EXPECT_TRUE(d.userClick(kJnChooseTable));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    d.userClick(kIdOk);
  });
  const int result = RunJoinDialog(*r.sql, 0);
  source->kind = kind;
  EXPECT_EQ(result, 1) << problems();
  ASSERT_EQ(host().fileRequests().size(), 3u);
  EXPECT_EQ(host().fileRequests()[0].title, "Related Table");
  EXPECT_EQ(host().fileRequests()[0].helpTopic, 1044);
  EXPECT_EQ(host().fileRequests()[0].defaultExt, "DBF");
  for (const auto& shown : host().dialogs()) EXPECT_NE(shown.name, "ListTables");
  EXPECT_EQ(CountReportJoins(*r.c), 1);
  ASSERT_NE(r.c->m_slots[1], nullptr);
  EXPECT_STREQ(r.c->m_slots[1]->path, "customer");
  EXPECT_EQ(r.c->m_slots[1]->dataSource, r.c->m_slots[0]->dataSource);
  EXPECT_EQ(listening.heard, (std::vector<std::pair<int, intptr_t>>{{1052, -1}}));
}

// Options >>: the pair lists with their empty last row; the to-field list
// follows the from-field's type; the eleventh pair is refused; the radios
// follow Exact and Approximate.
TEST_F(JoinDialogs, PairListsTypesTheEleventhPairAndTheRadios) {
  pickTable("customer");
  host().onDialog("#10144", [&](Dialog& d) {
    d.userClick(kJnChooseTable);
    EXPECT_TRUE(d.userClick(kJnOptions));
    EXPECT_FALSE(d.isEnabled(kJnOptions));
    EXPECT_TRUE(d.isVisible(kJnFromList));
    EXPECT_TRUE(d.isEnabled(kJnFromList));
    EXPECT_EQ(items(d, kJnFromList), std::vector<std::string>{""});
    EXPECT_EQ(d.curSel(kJnFromList), 0);
    EXPECT_FALSE(d.isEnabled(kJnExact));  // no pair yet
    EXPECT_FALSE(d.isEnabled(kJnDeletePair));
    // A numeric from-field: only numeric to-fields.
    pickFrom("ORDERS", "SHIPPED");
    d.userClick(kJnChooseFrom);
    pickTo("ACTIVE");
    d.userClick(kJnChooseTo);
    EXPECT_FALSE(offered.empty());
    for (const char* text : {"NAME", "CITY", "SINCE"})
      EXPECT_EQ(std::count(offered.begin(), offered.end(), text), 0) << text;
    EXPECT_EQ(items(d, kJnFromList).size(), 2u);
    EXPECT_EQ(toUpper1252(d.itemText(kJnToList, 0)), "ACTIVE");
    EXPECT_TRUE(d.isEnabled(kJnExact));
    EXPECT_TRUE(d.isEnabled(kJnDeletePair));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    // Approximate (when the driver offers it) checks High Match and
    // disables the unmatched radios; Exact gives them back.
    if (d.isEnabled(kJnApprox)) {
      d.userClick(kJnApprox);
      EXPECT_EQ(d.isChecked(kJnHigh), 1);
      EXPECT_EQ(d.isChecked(kJnNone), 1);
      EXPECT_FALSE(d.isEnabled(kJnNone));
      EXPECT_FALSE(d.isEnabled(kJnOnLeft));
      d.userClick(kJnExact);
      EXPECT_FALSE(d.isEnabled(kJnHigh));
      EXPECT_TRUE(d.isEnabled(kJnNone));
    }
    // Ten pairs fill up; the eleventh is refused with its message.
    for (int i = 1; i <= 10; ++i) {
      d.userSelect(kJnFromList, d.count(kJnFromList) - 1);
      pickFrom("ORDERS", "SHIPPED");
      d.userClick(kJnChooseFrom);
    }
    EXPECT_EQ(d.count(kJnFromList), 11);  // ten pairs and the empty row
    ASSERT_FALSE(host().messages().empty());
    EXPECT_EQ(host().messages().back().text, "Too many join pairs");
    EXPECT_FALSE(d.isEnabled(kJnApprox));  // several pairs: exact only
    EXPECT_FALSE(d.isEnabled(kIdOk));      // pairs without to-field
    // A pair deleted moves the rest up.
    d.userSelect(kJnFromList, 0);
    d.userClick(kJnDeletePair);
    EXPECT_EQ(d.count(kJnFromList), 10);
    d.userClick(kIdCancel);
  });
  host().onDialog("DRel", [&](Dialog& d) {
    d.runPosted();
    EXPECT_EQ(d.count(kJdList), 0);
  });
  // Cancelled with only the master table: the Joins dialog closes too.
  EXPECT_EQ(RunJoinsDialog(*r.sql), 0);
  EXPECT_EQ(CountReportJoins(*r.c), 0);
  EXPECT_TRUE(host().problems().empty()) << problems();
}

// A join of two pairs made by the routines, as a stored report has one.
struct JoinDialogsTwoPairs : JoinDialogs {
  void SetUp() override {
    JoinDialogs::SetUp();
    JoinDefinition j;
    j.path = "customer";
    j.alias = "CUST";
    j.dataSourceIndex = r.c->m_slots[0]->dataSource;
    FieldRecord* custno = r.field("CUSTNO");
    ASSERT_NE(custno, nullptr);
    j.pairs.push_back({custno, custno->name, false});
    j.pairs.push_back({custno, custno->name, false});
    ASSERT_EQ(AddJoin(*r.sql, j), 0);
    // Fields not on the layout, as a report made by the program has them.
    for (FieldRecord* f = r.c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  }
  // The copy a test made goes again: the other tests see the samples'
  // tables only.
  void TearDown() override { dropTablesOf(*r.sql, "KesSamples", {"jd_orders_copy"}); }
};

TEST_F(JoinDialogsTwoPairs, AnEditOfSeveralPairsOpensWithTheListsAndExactOnly) {
  host().onDialog("#10144", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Edit Join");
    EXPECT_TRUE(d.isVisible(kJnFromList));
    EXPECT_FALSE(d.isEnabled(kJnOptions));
    EXPECT_EQ(d.count(kJnFromList), 3);
    EXPECT_EQ(d.curSel(kJnFromList), 2);  // the empty row after the pairs
    EXPECT_EQ(d.curSel(kJnToList), 2);
    EXPECT_EQ(d.isChecked(kJnExact), 1);
    EXPECT_FALSE(d.isEnabled(kJnApprox));
    EXPECT_EQ(d.text(kJnAlias), "CUST");
    EXPECT_EQ(d.text(kJnToTable), "customer");
    EXPECT_TRUE(d.isEnabled(kJnChooseTo));
    EXPECT_TRUE(d.isEnabled(kIdOk));
    // The unmatched choice changes; OK keeps the pairs.
    d.userClick(kJnNone);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunJoinDialog(*r.sql, 1), 1);
  EXPECT_EQ(CountJoinPairs(*r.c, 1), 2);
  EXPECT_TRUE(host().problems().empty()) << problems();
}

// The from-field picker of a pair opens at the pair's from-field.
TEST_F(JoinDialogsTwoPairs, TheFromFieldPickerOpensAtTheCurrentFromField) {
  std::string shown = "none";
  host().onDialog("#10099", [&](Dialog& d) {
    const int row = d.nextSelectedRow(kJdPickerList);
    shown = row < 0 ? "no row" : d.rowText(kJdPickerList, row, 1) + "." + d.rowText(kJdPickerList, row, 0).substr(2);
    d.userClick(kIdCancel);
  });
  host().onDialog("#10144", [&](Dialog& d) {
    d.userSelect(kJnFromList, 1);
    d.userClick(kJnChooseFrom);
    d.userClick(kIdCancel);
  });
  RunJoinDialog(*r.sql, 1);
  EXPECT_EQ(toUpper1252(shown), "ORDERS.CUSTNO");
}

// Delete: the question, declined then answered; a key of the master
// keeps Clear of the Master Table dialog off while the join exists.
TEST_F(JoinDialogsTwoPairs, DeleteAsksAndClearStaysOffForJoinKeys) {
  host().onDialog("Database", [&](Dialog& d) {
    EXPECT_TRUE(d.isEnabled(214));   // Table...
    EXPECT_FALSE(d.isEnabled(226));  // Clear: CUSTNO keys the join
    EXPECT_EQ(d.text(201), r.c->m_slots[0]->alias);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunMasterTableDialog(*r.sql), 0);
  // No field of the customers is on the layout: the question, declined.
  host().onDialog("DRel", [&](Dialog& d) {
    EXPECT_EQ(d.count(kJdList), 1);
    EXPECT_EQ(d.curSel(kJdList), 0);
    host().answer(7);
    d.userClick(kJdDelete);
    EXPECT_EQ(d.count(kJdList), 1);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunJoinsDialog(*r.sql), 0);
  ASSERT_EQ(host().messages().size(), 1u);
  EXPECT_EQ(host().messages()[0].text, "Delete join?");
  EXPECT_EQ(host().messages()[0].caption, "Delete Join");
  // The customer's name on the layout goes with the join: the dependents
  // dialog asks instead, declined once, then confirmed.
  FieldRecord* name = r.field("NAME");
  ASSERT_NE(name, nullptr);
  name->flags &= uint8_t(~kFlagNewField);
  host().onDialog("DRel", [&](Dialog& d) {
    d.userClick(kJdDelete);
    EXPECT_EQ(d.count(kJdList), 1);
    dependentsAnswers.push_back(1);
    d.userClick(kJdDelete);
    EXPECT_EQ(d.count(kJdList), 0);
    EXPECT_FALSE(d.isEnabled(kJdEdit));
    EXPECT_FALSE(d.isEnabled(kJdDelete));
    EXPECT_EQ(d.text(kJdDescription), "");
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunJoinsDialog(*r.sql), 0);
  EXPECT_EQ(dependentsModes, (std::vector<int>{3, 3}));
  EXPECT_EQ(CountReportJoins(*r.c), 0);
  // The declined deletion left no marks behind: the master's fields are
  // all there, the customer's are gone.
  EXPECT_NE(r.field("CUSTNO"), nullptr);
  EXPECT_NE(r.field("NOTES"), nullptr);
  EXPECT_EQ(r.field("NAME"), nullptr);
  EXPECT_EQ(host().messages().size(), 1u) << problems();
  host().onDialog("Database", [&](Dialog& d) {
    EXPECT_TRUE(d.isEnabled(226));  // no join left
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunMasterTableDialog(*r.sql), 0);
}

// Master Table moves the joined report to a copy of the orders table: the
// join stays and the report prints the same rows.
TEST_F(JoinDialogsTwoPairs, MasterTableMovesTheReportToACopy) {
  const std::vector<std::string> schema = sampleRows("SELECT sql FROM sqlite_master WHERE name = 'orders'");
  ASSERT_EQ(schema.size(), 1u);
  std::string copy = schema[0];
  copy.replace(copy.find("orders"), 6, "jd_orders_copy");
  for (const std::string& text : {std::string("drop table if exists jd_orders_copy"), copy,
                                  std::string("insert into jd_orders_copy select * from orders")}) {
    char error[256] = {0};
    ASSERT_EQ(r.sql->ExecuteStatement(text.c_str(), error, sizeof error), 0) << text << ": " << error;
    r.sql->EndStatement();
  }
  r.sql->SelectDataSource("KesSamples");  // the table list reads the catalogue again
  placeOrdersWithNames();
  const std::vector<std::string> before = joinedRows();
  // A run before the change: its value buffers must not outlive the
  // fields the change replaces.
  EXPECT_EQ(wordsByLine(r.runToText("master_before")), before);

  pickTable("jd_orders_copy");
  host().onDialog("Database", [&](Dialog& d) {
    d.userClick(214);
    EXPECT_EQ(d.text(200), "jd_orders_copy");
    d.userType(201, "");
    d.userClick(kIdOk);
  });
  FieldListListener listening(r.doc);
  EXPECT_EQ(RunMasterTableDialog(*r.sql), 1);
  EXPECT_EQ(listening.heard, (std::vector<std::pair<int, intptr_t>>{{1052, -1}}));
  EXPECT_TRUE(host().problems().empty()) << problems();
  EXPECT_TRUE(dependentsModes.empty());  // every field has its column in the copy
  EXPECT_STREQ(r.c->m_slots[0]->path, "jd_orders_copy");
  EXPECT_STREQ(r.c->m_slots[0]->alias, "jd_order");  // the file name, 8 characters
  EXPECT_EQ(CountReportJoins(*r.c), 1);
  const std::string after = r.runToText("master_after");
  EXPECT_GT(before.size(), 10u);
  EXPECT_EQ(wordsByLine(after), before);
}

// The dialogs on the Qt back end, grabbed to joins_windows/ in the build
// folder.
TEST_F(JoinDialogsTwoPairs, WindowsOnScreen) {
  QtDialogHost qt;
  setDialogHost(&qt);
  const QString dir = QString(KES_BINARY_DIR) + "/joins_windows";
  QDir().mkpath(dir);
  std::vector<std::string> grabbed;
  auto grabNext = [&](const char* file) {
    test::whenModalShows([&grabbed, dir, file](QWidget* w) {
      w->grab().toImage().save(dir + "/" + file + ".png");
      grabbed.push_back(file);
      w->close();
    });
  };
  grabNext("joins");
  RunJoinsDialog(*r.sql);
  grabNext("join_edit_full");
  RunJoinDialog(*r.sql, 1);
  grabNext("join_new_compact");
  RunJoinDialog(*r.sql, 0);
  grabNext("master_table");
  RunMasterTableDialog(*r.sql);
  setDialogHost(&host());
  EXPECT_EQ(grabbed, (std::vector<std::string>{"joins", "join_edit_full", "join_new_compact", "master_table"}));
}

}  // namespace

namespace {

// The from-field picker of the Join dialog on the Qt back end: its caption
// and its place, centred over the Join dialog it serves, which owns it.
TEST_F(JoinDialogsTwoPairs, FromFieldPickerOnScreen) {
  QtDialogHost qt;
  setDialogHost(&qt);
  QString title;
  QRect at, area, joinAt;
  QWidget* owner = nullptr;
  QWidget* joinWindow = nullptr;
  QTimer::singleShot(200, [&] {
    QWidget* join = QApplication::activeModalWidget();
    ASSERT_NE(join, nullptr);
    joinWindow = join;
    joinAt = join->frameGeometry();
    QTimer::singleShot(200, [&] {
      QWidget* picker = QApplication::activeModalWidget();
      ASSERT_NE(picker, nullptr);
      title = picker->windowTitle();
      at = picker->frameGeometry();
      owner = picker->parentWidget();
      area = picker->screen()->availableGeometry();
      QDir().mkpath(QString(KES_BINARY_DIR) + "/joins_windows");
      picker->grab().save(QString(KES_BINARY_DIR) + "/joins_windows/select_from_field.png");
      picker->close();
    });
    if (auto* choose = join->findChild<QPushButton*>(QString("ctl%1").arg(kJnChooseFrom))) choose->click();
    join->close();
  });
  RunJoinDialog(*r.sql, 0);
  setDialogHost(&host());
  EXPECT_EQ(title, "Select From Field");
  EXPECT_TRUE(area.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_EQ(owner, joinWindow);
  EXPECT_LE((at.center() - joinAt.center()).manhattanLength(), 8)
      << at.x() << "," << at.y() << " over " << joinAt.x() << "," << joinAt.y();
}

}  // namespace
