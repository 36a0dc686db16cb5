// Select Field over a scripted host: the four columns and the filter, the
// initial field, Go To shrinking to a beginning that matches, Cancel; and
// the Insert Field picker's fields, sort buttons and refusal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "dialogs/fields/select_field.h"
#include "platform/ui/scripted_host.h"
#include "tests/data/xbase/xbase_fixture.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

constexpr int kPickGoTo = 1268, kPickList = 1241;
constexpr int kQuickList = 200, kQuickAZ = 1075, kQuickTable = 1076, kQuickType = 1074;

struct SelectFieldPick : test::ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    slot(0, "CUST");
    slot(1, "ORD");
    field("NAME", 0, 0);
    field("AMOUNT", kKindNumeric, 1);
    field("ADDRESS", 0, 0);
    field("ORDDATE", kKindDate, 1);
    FieldRecord* hidden = field("HIDDEN", 0, 0);
    hidden->options |= kOptDoubtfulRelation;
    FieldRecord* calc = field("TAXCALC", kKindCalculated | kKindNumeric, 0);
    (void)calc;
    FieldRecord* dup = field("NAME", kKindDuplicate, 0);
    (void)dup;
    field("NOTES", kKindMemo | kKindNotColumn, 1);
  }
  static std::vector<std::string> names(const Dialog& d) {
    std::vector<std::string> out;
    for (int r = 0; r < d.rowCount(kPickList); ++r) out.push_back(d.rowText(kPickList, r, 0).substr(2));
    return out;
  }
  int run(SelectFieldDialog& dlg, std::function<void(Dialog&)> script) {
    host->onDialog("#10099", std::move(script));
    return dlg.DoModal();
  }
};

TEST_F(SelectFieldPick, ListsTheFilteredFieldsInFourColumnsAndAnswersTheChosenPosition) {
  FieldRecord* onLayout = c->FieldByIndex(0);
  onLayout->itemFlags |= kItemField;
  c->InsertReadingOrder(onLayout);
  SelectFieldDialog dlg(doc);
  dlg.m_filter = fieldFilterDefault;
  dlg.m_captionId = 2676;
  dlg.m_okText = "Insert";
  EXPECT_EQ(run(dlg,
                [](Dialog& d) {
                  EXPECT_EQ(d.caption(), "Select Field Name");
                  EXPECT_EQ(d.text(kIdOk), "Insert");
                  // Table by table, field-list order within a table; no duplicates.
                  EXPECT_EQ(names(d), (std::vector<std::string>{"NAME", "ADDRESS", "TAXCALC", "AMOUNT", "ORDDATE",
                                                                 "NOTES"}));
                  EXPECT_EQ(d.rowText(kPickList, 3, 1), "ORD");
                  EXPECT_EQ(d.rowText(kPickList, 3, 2), "Num");
                  EXPECT_EQ(d.rowText(kPickList, 4, 2), "Date");
                  EXPECT_EQ(d.rowText(kPickList, 2, 3), "Calc");
                  EXPECT_EQ(d.rowText(kPickList, 5, 2), "Memo");
                  EXPECT_EQ(d.rowText(kPickList, 0, 3), "Field");
                  // A field on the layout is starred.
                  EXPECT_EQ(d.rowText(kPickList, 0, 0), "* NAME");
                  EXPECT_EQ(d.rowText(kPickList, 1, 0), "  ADDRESS");
                  // With no initial field the first shown is selected.
                  EXPECT_EQ(d.nextSelectedRow(kPickList), 0);
                  d.userSelectRow(kPickList, 4);
                  d.userClick(kIdOk);
                }),
            3);
  // A double click ends as OK does.
  EXPECT_EQ(run(dlg, [](Dialog& d) { d.userDoubleClick(kPickList, 1); }), 2);
  c->ClearReadingOrder();
}

TEST_F(SelectFieldPick, InitialFieldsFiltersThatRejectAllAndCancel) {
  SelectFieldDialog dlg(doc);
  dlg.m_filter = fieldFilterDefault;
  dlg.m_initialField = 3;
  EXPECT_EQ(run(dlg,
                [](Dialog& d) {
                  EXPECT_EQ(d.caption(), "Select Group Field");
                  EXPECT_EQ(d.nextSelectedRow(kPickList), 4);
                  d.userClick(kIdCancel);
                }),
            -1);
  // An initial field the filter rejects: nothing selected, OK answers -1.
  dlg.m_initialField = 4;  // HIDDEN
  EXPECT_EQ(run(dlg,
                [](Dialog& d) {
                  EXPECT_EQ(d.nextSelectedRow(kPickList), -1);
                  d.userClick(kIdOk);
                }),
            -1);
  dlg.m_filter = [](const FieldRecord&) { return false; };
  dlg.m_initialField = -1;
  EXPECT_EQ(run(dlg,
                [](Dialog& d) {
                  EXPECT_EQ(d.rowCount(kPickList), 0);
                  d.userClick(kIdOk);
                }),
            -1);
}

TEST_F(SelectFieldPick, GoToKeepsTheLongestBeginningThatNamesAField) {
  SelectFieldDialog dlg(doc);
  struct Case {
    const char* typed;
    const char* kept;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"a", "a", {"ADDRESS", "AMOUNT"}},
      {"ADx", "AD", {"ADDRESS"}},
      {"ordz", "ord", {"ORDDATE"}},
      {"q", "", {"NAME", "ADDRESS", "HIDDEN", "TAXCALC", "AMOUNT", "ORDDATE", "NOTES"}},
      // Windows-1252 letters begin no name: dropped, nothing breaks.
      {"\xC9\xE9", "", {"NAME", "ADDRESS", "HIDDEN", "TAXCALC", "AMOUNT", "ORDDATE", "NOTES"}},
      {"N", "N", {"NAME", "NOTES"}},
  };
  for (const Case& k : cases) {
    const int chosen = run(dlg, [&k](Dialog& d) {
      d.userType(kPickGoTo, k.typed);
      EXPECT_EQ(d.text(kPickGoTo), k.kept) << k.typed;
      EXPECT_EQ(d.sel(kPickGoTo).first, int(std::string(k.kept).size()));
      EXPECT_EQ(names(d), k.shown) << k.typed;
      EXPECT_EQ(d.nextSelectedRow(kPickList), 0);
      d.userClick(kIdOk);
    });
    EXPECT_GE(chosen, 0) << k.typed;
  }
  // The first matching field is the answer.
  EXPECT_EQ(run(dlg, [](Dialog& d) {
              d.userType(kPickGoTo, "ad");
              d.userClick(kIdOk);
            }),
            2);
}

// A name typed in full takes its field, whatever its case, before a
// longer name it begins that the list shows first (a total named after
// it on the first table); a beginning alone still takes the first shown.
TEST_F(SelectFieldPick, ANameTypedInFullTakesThatFieldBeforeALongerOne) {
  field("AMOUNTS", kKindNumeric, 0);  // listed before AMOUNT: table by table
  SelectFieldDialog dlg(doc);
  const std::pair<const char*, const char*> cases[] = {
      {"amount", "AMOUNT"}, {"AMOUNT", "AMOUNT"}, {"amounts", "AMOUNTS"}, {"amoun", "AMOUNTS"}};
  for (const auto& [typed, taken] : cases) {
    const int chosen = run(dlg, [typed = typed](Dialog& d) {
      d.userType(kPickGoTo, typed);
      d.userKey(Qt::Key_Return, 0);
    });
    ASSERT_GE(chosen, 0) << typed;
    EXPECT_EQ(c->FieldByIndex(uint32_t(chosen))->name, taken) << typed;
  }
}

// A name typed while the list has the focus goes on in the "Go To Field:"
// box (the rows' marks keep the list's own type-ahead from finding it),
// and Return takes the field it went to.
TEST_F(SelectFieldPick, TypingInTheListGoesOnInTheGoToBoxAndReturnTakesIt) {
  SelectFieldDialog dlg(doc);
  EXPECT_EQ(run(dlg,
                [](Dialog& d) {
                  ASSERT_TRUE(d.userListKey(kPickList, 0, 'o'));
                  EXPECT_EQ(d.focusId(), kPickGoTo);
                  d.userChar(kPickGoTo, 'r');
                  EXPECT_EQ(d.text(kPickGoTo), "or");
                  EXPECT_EQ(names(d), std::vector<std::string>{"ORDDATE"});
                  d.userKey(Qt::Key_Return, 0);
                }),
            3);
}

struct QuickFieldPick : SelectFieldPick {
  static std::vector<std::string> lines(const Dialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(kQuickList); ++i) out.push_back(d.itemText(kQuickList, i));
    return out;
  }
  bool runQuick(std::function<void(Dialog&)> script) {
    host->onDialog("DQSelFld", std::move(script));
    return RunQuickFieldDialog(doc);
  }
};

TEST_F(QuickFieldPick, OffersCharacterLikeFieldsSortedByTheButtonsAndRefusesAHeading) {
  doc.m_settings.sortFieldNames = 0;
  doc.pickedField = -1;
  EXPECT_TRUE(runQuick([](Dialog& d) {
    EXPECT_EQ(d.caption(), "Insert Field");
    EXPECT_EQ(d.isChecked(kQuickTable), 1);
    EXPECT_EQ(lines(d), (std::vector<std::string>{"CUST...", "    NAME", "    ADDRESS", "ORD...", "    NOTES"}));
    EXPECT_FALSE(d.isEnabled(kIdOk));
    // A heading refused: 631, the picker stays.
    d.setCurSel(kQuickList, 0);
    d.enable(kIdOk, true);
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    // A-Z keeps the chosen field and offers the same fields.
    d.userSelect(kQuickList, 2);
    EXPECT_TRUE(d.isEnabled(kIdOk));
    d.userClick(kQuickAZ);
    EXPECT_EQ(lines(d), (std::vector<std::string>{"    ADDRESS (CUST)", "    NAME (CUST)", "    NOTES (ORD)"}));
    EXPECT_EQ(d.curSel(kQuickList), 0);
    // By type: the kind headings, every one shown.
    d.userClick(kQuickType);
    EXPECT_EQ(lines(d), (std::vector<std::string>{"Fields...", "    NAME (CUST)", "    ADDRESS (CUST)",
                                                  "    NOTES (ORD)", "Calculations...", "Totals...", "Parameters..."}));
    EXPECT_EQ(d.curSel(kQuickList), 2);
    d.userSelect(kQuickList, 3);
    d.userClick(kIdOk);
  }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "You must select a field name");
  EXPECT_EQ(doc.pickedField, 7);
  // The preference is read, not written.
  EXPECT_EQ(doc.m_settings.sortFieldNames, 0);
  doc.m_settings.sortFieldNames = 1;
  EXPECT_FALSE(runQuick([](Dialog& d) {
    EXPECT_EQ(d.isChecked(kQuickAZ), 1);
    d.userClick(kIdCancel);
  }));
  // A table heading collapses its fields and opens them again.
  doc.m_settings.sortFieldNames = 0;
  runQuick([](Dialog& d) {
    // The first row made current as the list takes the focus toggles nothing.
    d.userSelect(kQuickList, 0);
    EXPECT_EQ(lines(d).size(), 5u);
    d.userSelect(kQuickList, 1);
    d.userSelect(kQuickList, 0);
    EXPECT_EQ(lines(d), (std::vector<std::string>{"CUST...", "ORD...", "    NOTES"}));
    d.userSelect(kQuickList, 2);
    d.userSelect(kQuickList, 0);
    EXPECT_EQ(lines(d).size(), 5u);
    d.userClick(kIdCancel);
  });
}

// Both pickers on the Qt back end: grabbed to PNG files to look at, with
// their titles, rows and the buttons' states.
struct FieldPickerWindows : QuickFieldPick {
  void SetUp() override {
    QuickFieldPick::SetUp();
    host.reset();  // the Qt back end
    QDir().mkpath(QString(KES_BINARY_DIR) + "/field_windows");
  }
  static int buttonEnabled(QWidget* w, const char* text) {
    for (QWidget* child : w->findChildren<QWidget*>()) {
      QVariant t = child->property("text");
      if (t.isValid() && t.toString() == QString::fromLatin1(text)) return child->isEnabled() ? 1 : 0;
    }
    return -1;
  }
  void whenShown(const char* name, std::function<void(QWidget*)> check) {
    test::whenModalShows([name, check](QWidget* w) {
      QImage image = w->grab().toImage();
      EXPECT_GT(image.width(), 300);
      image.save(QString(KES_BINARY_DIR) + "/field_windows/" + name + ".png");
      check(w);
      w->close();
    });
  }
};

TEST_F(FieldPickerWindows, SelectFieldAndInsertFieldShowTheirControls) {
  SelectFieldDialog dlg(doc);
  dlg.m_captionId = 2676;
  whenShown("select_field", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Select Field Name");
    EXPECT_EQ(buttonEnabled(w, "&OK"), 1);
    EXPECT_EQ(buttonEnabled(w, "&Cancel"), 1);
    EXPECT_EQ(buttonEnabled(w, "Go To Field:"), 1);
  });
  dlg.DoModal();
  whenShown("insert_field", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Insert Field");
    EXPECT_EQ(buttonEnabled(w, "OK"), 0);  // no field line chosen yet
    EXPECT_EQ(buttonEnabled(w, "&A-Z"), 1);
    EXPECT_EQ(buttonEnabled(w, "&Table"), 1);
  });
  RunQuickFieldDialog(doc);
}

// The same in the Qt window: keys pressed on the list reach the box, and
// Return answers the field typed, not the first row.
TEST_F(FieldPickerWindows, KeysOnTheListReachTheGoToBox) {
  SelectFieldDialog dlg(doc);
  QString typed;
  test::whenModalShows([&typed](QWidget* w) {
    auto* list = w->findChild<QWidget*>("ctl1241");
    ASSERT_NE(list, nullptr);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_O);
    for (Qt::Key key : {Qt::Key_R, Qt::Key_D})
      QTest::keyClick(w->focusWidget(), key);
    if (auto* box = w->findChild<QLineEdit*>("ctl1268")) typed = box->text();
    QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    if (w->isVisible()) w->close();
  });
  EXPECT_EQ(dlg.DoModal(), 3);
  EXPECT_EQ(typed, "ord");
}

}  // namespace

namespace {
struct SelectFieldXbase : kes::test::XbaseTables {};
}  // namespace

// In the Xbase edition the tables are the engine's file slots: the Table
// column names their aliases.
TEST_F(SelectFieldXbase, TheTableColumnNamesTheXbaseTablesAlias) {
  kes::test::ensureApp();
  ScriptedDialogHost host;
  ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}, {"TOTAL", 'N', 8, 2}}};
  int slot = -1;
  ASSERT_EQ(open(table("orders.dbf", layout), &slot, "ORD"), 0);
  SelectFieldDialog dlg(doc);
  dlg.m_filter = fieldFilterDefault;
  std::vector<std::string> tables;
  host.onDialog("#10099", [&](Dialog& d) {
    for (int r = 0; r < d.rowCount(kPickList); ++r) tables.push_back(d.rowText(kPickList, r, 1));
    d.userClick(kIdCancel);
  });
  dlg.DoModal();
  const std::string alias = c->xbase().fileSlot(slot)->alias;
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(tables, (std::vector<std::string>{alias, alias}));
  // With a second table the status bar's labels name the table.
  int second = -1;
  ASSERT_EQ(open(table("lines.dbf", layout), &second, "LIN"), 0);
  EXPECT_EQ(doc.QualifiedFieldLabel(*c->firstField()), alias + "->ORDNO");
}
