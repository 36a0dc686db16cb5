// Database > Show SQL and Limit Result through the document's commands,
// over the sample generator's database: the statement shown and copied
// whole, a selection that cannot be compiled, and the limit texts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "data/sql/show_sql_dialog.h"
#include "data/sql/value_lists_dialog.h"
#include "expr/criteria_stream.h"
#include "platform/codepage.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"
#include "tests/data/sql/sql_report.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct SqlCommandDialogs : test::SqlReport, ::testing::Test {
  // The main window the boxes the main window owns are shown over.
  QWidget frame;
  static const char* source() { return test::sampleDatabase() ? "KesSamples" : "KesTest"; }
  SqlCommandDialogs() : test::SqlReport(source()) {
    doc.dialogs().SetFrameWindow(&frame);
  }
  ~SqlCommandDialogs() override { doc.dialogs().SetFrameWindow(nullptr); }
  void SetUp() override { ASSERT_NE(r, nullptr); }
  // The samples stay as the generator wrote them for the other tests.
  void TearDown() override { test::dropTablesOf(sql, source(), {"vl_items"}); }
  // The texts of the message boxes shown so far.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
};

}  // namespace

TEST_F(SqlCommandDialogs, ShowSqlCopiesTheWholeStatementAndStaysOpen) {
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  setClipboardText("before");
  std::string shown, copied;
  bool openAfterCopy = false;
  host.onDialog("DShowSQL", [&](Dialog& d) {
    shown = d.text(ShowSqlDialog::kIdStatement);
    EXPECT_EQ(d.focusId(), kIdCancel);
    EXPECT_TRUE(d.control(ShowSqlDialog::kIdStatement)->flags & kCtlReadOnly);
    d.userClick(ShowSqlDialog::kIdCopy);
    copied = clipboardText();
    openAfterCopy = !d.isEnded();
    d.userClick(kIdCancel);
  });
  doc.OnShowSql();
  ASSERT_EQ(host.dialogs().size(), 1u);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_TRUE(openAfterCopy);
  EXPECT_EQ(shown, sql.statementText());
  EXPECT_EQ(copied, shown);
  ASSERT_NE(copied.find("\r\n"), std::string::npos) << "the statement runs over more than one line";
  EXPECT_EQ(c->criteria().criteriaTree(), nullptr) << "the compiled selection is freed";
  // The copied text is the report's query: it reads every order.
  char error[300] = {0};
  ASSERT_EQ(sql.ExecuteStatement(copied.c_str(), error, sizeof error), 0) << error;
  int rows = 0;
  while (sql.FetchNextRow() == 0) ++rows;
  sql.EndStatement();
  EXPECT_EQ(std::to_string(rows), test::sqliteRows(box.samplesDb, "select count(*) from orders").at(0));
}

TEST_F(SqlCommandDialogs, ShowSqlShowsNothingWithoutAStatementOrWithABadSelection) {
  // No master table: no statement, no dialog and no message.
  doc.OnShowSql();
  EXPECT_TRUE(host.dialogs().empty());
  EXPECT_TRUE(host.messages().empty());

  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  // Thirty nested brackets are more than the compiler's stack holds.
  std::vector<uint8_t> stream(30, uint8_t('('));
  stream.push_back(kCriteriaFieldRef);
  stream.insert(stream.end(), {0, 0, 0, 0, 1, kCritNumber, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, kCritClauseEnd});
  stream.insert(stream.end(), 30, uint8_t(')'));
  stream.push_back(kCritEnd);
  c->m_criteria = stream;
  doc.OnShowSql();
  for (const auto& d : host.dialogs()) EXPECT_NE(d.name, "DShowSQL");
  EXPECT_EQ(shownTexts(), std::vector<std::string>{std::string(resourceString(741))});
}

TEST_F(SqlCommandDialogs, LimitResultTakesDigitsOnlyAndFlagsAChange) {
  struct Case {
    long before;
    bool entire;       // click "&Entire Result Set" instead of typing
    const char* text;  // typed into the limit
    long after;
    int message;       // the box shown (the dialog stays open), 0 none
  } cases[] = {
      {0, false, "   25", 25, 0},
      {0, false, "25   ", 25, 0},
      {7, false, "25a", 7, 806},
      {7, false, "-5", 7, 806},
      {7, false, "2 5", 7, 806},
      {7, false, "1234567890", 7, 647},
      {7, false, "123456789", 123456789, 0},
      {7, false, "      12345", 7, 647},
      {7, false, "", 0, 0},
      {7, true, "", 0, 0},
      {25, false, "25", 25, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    host.clearMessages();
    sql.SetMaxRows(k.before);
    c->m_limitedResult = false;
    bool stayedOpen = false;
    host.onDialog("DLimitResult", [&](Dialog& d) {
      const bool limited = k.before != 0;
      EXPECT_EQ(d.isChecked(LimitResultDialog::kIdEntire), limited ? 0 : 1);
      EXPECT_EQ(d.isEnabled(LimitResultDialog::kIdLimit), limited);
      EXPECT_EQ(d.focusId(), limited ? LimitResultDialog::kIdLimit : kIdOk);
      if (k.entire) {
        d.userClick(LimitResultDialog::kIdEntire);
        EXPECT_FALSE(d.isEnabled(LimitResultDialog::kIdLimit));
      } else {
        d.userClick(LimitResultDialog::kIdMaximum);
        d.userType(LimitResultDialog::kIdLimit, k.text);
      }
      d.userClick(kIdOk);
      stayedOpen = !d.isEnded();
      if (stayedOpen) {
        EXPECT_EQ(d.focusId(), LimitResultDialog::kIdLimit);
        d.userClick(kIdCancel);
      }
    });
    doc.OnLimitResult();
    EXPECT_EQ(sql.GetMaxRows(), k.after);
    EXPECT_EQ(c->m_limitedResult, k.after != k.before);
    EXPECT_EQ(stayedOpen, k.message != 0);
    if (k.message) {
      EXPECT_EQ(shownTexts(), std::vector<std::string>{std::string(resourceString(uint32_t(k.message)))});
    } else {
      EXPECT_TRUE(host.messages().empty());
    }
  }
  // Cancel keeps the limit even after typing another.
  sql.SetMaxRows(3);
  c->m_limitedResult = false;
  host.onDialog("DLimitResult", [](Dialog& d) {
    d.userType(LimitResultDialog::kIdLimit, "9");
    d.userClick(kIdCancel);
  });
  doc.OnLimitResult();
  EXPECT_EQ(sql.GetMaxRows(), 3);
  EXPECT_FALSE(c->m_limitedResult);
}

// The windows as the Qt back end shows them: every control inside the
// window, the statement's scroll bar when it is longer than the box, the
// limit's edit enabled only with a maximum.
TEST_F(SqlCommandDialogs, WindowsShowTheirControlsUnclipped) {
  setDialogHost(nullptr);
  const std::string dir = test::scratchDir("sql_command_dialogs");
  auto grabbed = [&](Dialog& dlg, const std::string& name, const std::function<void()>& check) {
    QTimer::singleShot(0, [&, name] {
      QWidget* win = dialogWindow(dlg);
      ASSERT_NE(win, nullptr);
      win->grab().save(QString::fromStdString(dir + "/" + name + ".png"));
      for (const DialogControl& c : dlg.controls()) {
        QWidget* w = controlWidget(dlg, c.id);
        if (!w || c.id < 0) continue;
        EXPECT_TRUE(w->isVisible()) << name << " " << c.id;
        EXPECT_TRUE(win->rect().contains(QRect(w->mapTo(win, QPoint()), w->size()))) << name << " " << c.id;
      }
      check();
      dlg.endDialog(kIdCancel);
    });
    dlg.doModal();
  };
  std::string statement = "SELECT";
  for (int i = 0; i < 40; ++i) statement += "\r\n  orders.column" + std::to_string(i) + ",";
  statement += "\r\n  orders.total\r\nFROM orders";
  ShowSqlDialog show(doc, statement);
  grabbed(show, "show_sql", [&] {
    auto* box = qobject_cast<QPlainTextEdit*>(controlWidget(show, ShowSqlDialog::kIdStatement));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_TRUE(controlWidget(show, ShowSqlDialog::kIdCopy)->isEnabled());
    EXPECT_TRUE(controlWidget(show, kIdCancel)->isEnabled());
  });
  for (long limit : {0L, 25L}) {
    LimitResultDialog dlg(doc, limit);
    grabbed(dlg, "limit_result_" + std::to_string(limit), [&] {
      EXPECT_EQ(controlWidget(dlg, LimitResultDialog::kIdLimit)->isEnabled(), limit != 0);
      auto* edit = qobject_cast<QLineEdit*>(controlWidget(dlg, LimitResultDialog::kIdLimit));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(fromQString(edit->text()), limit ? "25" : "");
    });
  }
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  ValueListsDialog lists(doc, sql);
  grabbed(lists, "value_lists", [&] {
    EXPECT_GT(lists.count(ValueListsDialog::kIdColumns), 2);
    EXPECT_TRUE(controlWidget(lists, ValueListsDialog::kIdGetValues)->isEnabled());
  });
  ValueListNameDialog name(doc, "Regions");
  grabbed(name, "value_list_name", [] {});
  setDialogHost(&host);
}

// Value Lists over a SQLite table: the columns and what each may take,
// distinct values read up to the maximum with the question before more,
// typed values checked by the column's type, and OK storing only the
// lists that changed. A column whose name holds a quote is read through
// the driver's quoting.
TEST_F(SqlCommandDialogs, ValueListsReadDistinctValuesAndCheckTypedOnes) {
  char error[300] = {0};
  for (const char* s : {"drop table if exists vl_items",
                        "create table vl_items (region text, qty integer, \"we\"\"ird\" text)",
                        "insert into vl_items values ('North', 1, 'a'), ('south', 2, 'a'), ('South', 2, null),"
                        " ('East', 3, 'b'), (null, 4, 'b'), ('North', 5, 'c')"}) {
    ASSERT_EQ(sql.ExecuteStatement(s, error, sizeof error), 0) << s << ": " << error;
    sql.EndStatement();
  }
  int slot = -1;
  ASSERT_EQ(attach("vl_items", &slot), 0);
  FieldRecord* region = named(slot, "region");
  FieldRecord* qty = named(slot, "qty");
  FieldRecord* weird = named(slot, "we\"ird");
  ASSERT_TRUE(region && qty && weird);
  qty->valueList = new std::vector<ValueListItem>{{0, 0, "7", "seven", "", "", ""}};

  auto rowOf = [](Dialog& d, const FieldRecord* f) {
    for (int i = 0; i < d.count(ValueListsDialog::kIdColumns); ++i)
      if (d.itemText(ValueListsDialog::kIdColumns, i) == f->name) return i;
    return -1;
  };
  auto values = [](Dialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(ValueListsDialog::kIdValues); ++i) out.push_back(d.itemText(ValueListsDialog::kIdValues, i));
    return out;
  };
  host.onDialog("#10059", [&](Dialog& d) {
    // The character column: distinct values without case, then with it.
    ASSERT_TRUE(d.userSelect(ValueListsDialog::kIdColumns, rowOf(d, region)));
    EXPECT_TRUE(d.isEnabled(ValueListsDialog::kIdCaseSensitive));
    EXPECT_TRUE(d.isEnabled(ValueListsDialog::kIdGetValues));
    EXPECT_FALSE(d.isEnabled(ValueListsDialog::kIdAdd));
    EXPECT_EQ(d.text(ValueListsDialog::kIdMaximum), "20");
    d.userClick(ValueListsDialog::kIdGetValues);
    EXPECT_EQ(values(d), (std::vector<std::string>{"East", "North", "South"}));
    EXPECT_EQ(d.text(ValueListsDialog::kIdCount), "3");
    d.userClick(ValueListsDialog::kIdCaseSensitive);
    d.userType(ValueListsDialog::kIdMaximum, "2");
    host.answer(kIdNo);
    d.userClick(ValueListsDialog::kIdGetValues);
    EXPECT_EQ(values(d), (std::vector<std::string>{"East", "North"}));
    host.answer(kIdYes);
    d.userClick(ValueListsDialog::kIdGetValues);
    EXPECT_EQ(values(d), (std::vector<std::string>{"East", "North", "South", "south"}));
    d.userType(ValueListsDialog::kIdMaximum, "2x");
    d.userClick(ValueListsDialog::kIdGetValues);
    EXPECT_EQ(d.count(ValueListsDialog::kIdValues), 4);
    EXPECT_EQ(d.focusId(), ValueListsDialog::kIdMaximum);
    d.userType(ValueListsDialog::kIdMaximum, "20");

    // The numeric column: digits only; Modify and Delete by the selection.
    ASSERT_TRUE(d.userSelect(ValueListsDialog::kIdColumns, rowOf(d, qty)));
    EXPECT_FALSE(d.isEnabled(ValueListsDialog::kIdCaseSensitive));
    EXPECT_EQ(values(d), std::vector<std::string>{"7"});
    for (const char* bad : {"1.5", "-3", "12a"}) {
      d.userType(ValueListsDialog::kIdValue, bad);
      d.userClick(ValueListsDialog::kIdAdd);
    }
    EXPECT_EQ(values(d), std::vector<std::string>{"7"});
    d.userType(ValueListsDialog::kIdValue, "42");
    d.userClick(ValueListsDialog::kIdAdd);
    d.userSelect(ValueListsDialog::kIdValues, 0);
    EXPECT_EQ(d.text(ValueListsDialog::kIdValue), "7");
    EXPECT_TRUE(d.isEnabled(ValueListsDialog::kIdModify));
    d.userType(ValueListsDialog::kIdValue, "8");
    d.userClick(ValueListsDialog::kIdModify);
    EXPECT_EQ(values(d), (std::vector<std::string>{"8", "42"}));
    d.userSelect(ValueListsDialog::kIdValues, 1);
    d.userClick(ValueListsDialog::kIdDelete);
    EXPECT_EQ(values(d), std::vector<std::string>{"8"});
    EXPECT_EQ(d.text(ValueListsDialog::kIdCount), "1");

    // The quoted column name reaches the driver intact.
    ASSERT_TRUE(d.userSelect(ValueListsDialog::kIdColumns, rowOf(d, weird)));
    d.userClick(ValueListsDialog::kIdGetValues);
    EXPECT_EQ(values(d), (std::vector<std::string>{"a", "b", "c"}));
    d.userClick(ValueListsDialog::kIdClearAll);
    EXPECT_FALSE(d.isEnabled(ValueListsDialog::kIdClearAll));
    d.userClick(kIdOk);
  });
  sql.RunValueLists();
  const std::string resources[] = {std::string(resourceString(7103)), std::string(resourceString(7104)),
                                   std::string(resourceString(7102))};
  const std::vector<std::string> shown = shownTexts();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_NE(shown[0].find("More than 2 values"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[2], resources[2]);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(shown[i], resources[1]);
  ASSERT_NE(region->valueList, nullptr);
  EXPECT_EQ(region->valueList->size(), 4u);
  ASSERT_EQ(qty->valueList->size(), 1u);
  EXPECT_EQ(qty->valueList->at(0).value, "8");
  // The cleared list is stored empty; a column never touched keeps none.
  EXPECT_TRUE(weird->valueList == nullptr || weird->valueList->empty());
}

// The name entry refuses an empty name with a beep and its message.
TEST_F(SqlCommandDialogs, ValueListNameRefusesAnEmptyName) {
  host.onDialog("#10058", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), resourceString(7150));
    EXPECT_EQ(d.text(ValueListNameDialog::kIdName), "Regions");
    d.userType(ValueListNameDialog::kIdName, "  ");
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    d.userType(ValueListNameDialog::kIdName, "Areas");
    d.userClick(kIdOk);
  });
  ValueListNameDialog dlg(doc, "Regions");
  EXPECT_EQ(dlg.doModal(), kIdOk);
  EXPECT_EQ(dlg.name(), "Areas");
  EXPECT_EQ(shownTexts(), std::vector<std::string>{std::string(resourceString(1191))});
  EXPECT_EQ(host.beeps(), 1);
}
