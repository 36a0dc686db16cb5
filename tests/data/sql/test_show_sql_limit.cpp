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
  SqlCommandDialogs() : test::SqlReport(test::samplesDbWritten(40) ? "KesSamples" : "KesTest") {
    doc.dialogs().SetFrameWindow(&frame);
  }
  ~SqlCommandDialogs() override { doc.dialogs().SetFrameWindow(nullptr); }
  void SetUp() override { ASSERT_NE(r, nullptr); }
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
  setDialogHost(&host);
}
