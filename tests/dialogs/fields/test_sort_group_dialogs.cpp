// Sort Order and Group Order through the scripted host: what OK stores
// (gaps closed, vanished fields dropped, duplicates refused, groups made
// from sorts), what Cancel leaves, the row operations and a row's field
// picked by "...", and the option boxes as painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QPainter>
#include <QPushButton>

#include "dialogs/fields/sort_group_dialogs.h"
#include "platform/ui/dialog.h"
#include "tests/app/edition_scope.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;

namespace {

constexpr int kSgList = 1239, kSgAscending = 208, kSgPrintOnce = 229, kSgResetPage = 237;

struct SortGroupDialogs : test::ExprFixture {
  FieldRecord* a = nullptr;
  FieldRecord* b = nullptr;
  int32_t pa = -1, pb = -1;
  void SetUp() override {
    ExprFixture::SetUp();
    a = field("A");
    b = field("B");
    field("C");
    pa = c->IndexOfField(a);
    pb = c->IndexOfField(b);
    doc.m_sortFields.fill(-1);
    doc.m_sortDirections.fill(1);
    for (GroupLevelEntry& g : doc.m_groups) g.field = -1, g.settings = 0;
    doc.SetModifiedFlag(false);
    c->SetDataChanged(false);
  }
  static std::array<int32_t, 8> fields(std::initializer_list<int32_t> used) {
    std::array<int32_t, 8> out;
    out.fill(-1);
    std::copy(used.begin(), used.end(), out.begin());
    return out;
  }
};

}  // namespace

// Rows A, empty, B store A, B with B's direction at level 2; without group
// fields they become the group levels, and the report is modified.
TEST_F(SortGroupDialogs, SortOkClosesGapsAndMakesGroupsOfSorts) {
  doc.m_sortFields = fields({pa, -1, pb});
  doc.m_sortDirections = {1, 1, 0, 1, 1, 1, 1, 1};
  host->onDialog("#10100", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Sort Order");
    EXPECT_EQ(d.itemText(kSgList, 0), "A");
    EXPECT_EQ(d.itemText(kSgList + 1, 0), "");
    EXPECT_FALSE(d.isChecked(kSgAscending + 2));
    for (int id : {kSgList, 1027, kSgAscending, 224, 225, 226, 227}) EXPECT_TRUE(d.isEnabled(id)) << id;
    EXPECT_TRUE(d.isEnabled(kIdOk));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunSortOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_sortFields, fields({pa, pb}));
  EXPECT_EQ(doc.m_sortDirections[1], 0);
  EXPECT_EQ(doc.m_sortDirections[2], 1);
  EXPECT_EQ(doc.m_groups[0].field, pa);
  EXPECT_EQ(doc.m_groups[1].field, pb);
  EXPECT_EQ(doc.m_groups[2].field, -1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(c->dataChanged());

  // The same order again changes nothing; a report with groups keeps them.
  doc.SetModifiedFlag(false);
  doc.m_groups[0].settings = 4;
  host->onDialog("#10100", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_EQ(RunSortOrderDialog(doc), 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.m_groups[0].settings, 4);
}

// Groups made from the sorts mark the report modified even when the sort
// order itself is unchanged.
TEST_F(SortGroupDialogs, GroupsMadeFromUnchangedSortsMarkTheReportModified) {
  doc.m_sortFields = fields({pb});
  host->onDialog("#10100", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_EQ(RunSortOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_groups[0].field, pb);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(SortGroupDialogs, DuplicateSortFieldsAreRefusedOnTheSecondRow) {
  doc.m_sortFields = fields({pa, pb, -1, -1, pb});
  int selected = -1;
  host->onDialog("#10100", [&](Dialog& d) {
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    for (int i = 0; i < 8; ++i)
      if (d.curSel(kSgList + i) == 0) selected = i;
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunSortOrderDialog(doc), 0);
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Duplicate sort fields");
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(doc.m_sortFields, fields({pa, pb, -1, -1, pb}));
  EXPECT_FALSE(doc.IsModified());
}

// Group Order: levels 1 A and 3 B with Print Once close up to A, B; a mark
// on an empty row is dropped; an unchanged OK leaves the report alone.
TEST_F(SortGroupDialogs, GroupOkClosesGapsAndDropsMarksOfEmptyRows) {
  doc.m_groups[0] = {pa, 4 | 0x40, 0};
  doc.m_groups[1] = {-1, 2, 0};
  doc.m_groups[2] = {pb, 4 | 8, 0};
  host->onDialog("#10098", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Group Order");
    EXPECT_EQ(d.itemText(kSgList + 2, 0), "B");
    for (int id : {kSgList, 1027, kSgPrintOnce, 224, 225, 226, 228}) EXPECT_TRUE(d.isEnabled(id)) << id;
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_groups[0].field, pa);
  EXPECT_EQ(doc.m_groups[0].settings, 4 | 0x40);  // bits outside the five are kept
  EXPECT_EQ(doc.m_groups[1].field, pb);
  EXPECT_EQ(doc.m_groups[1].settings, 4 | 8);
  EXPECT_EQ(doc.m_groups[2].field, -1);
  EXPECT_EQ(doc.m_groups[2].settings, 0);
  EXPECT_TRUE(doc.IsModified());

  doc.SetModifiedFlag(false);
  host->onDialog("#10098", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_FALSE(doc.IsModified());
}

// The option boxes read as check boxes: a white box, ticked (dark marks
// in it) when set, on a tile of the level's colour with band colours on
// and of white with them off.
TEST_F(SortGroupDialogs, OptionBoxesAreCheckBoxesOnTheLevelsColour) {
  doc.m_groups[0] = {pa, 4, 0};
  doc.m_groups[1] = {pb, 0, 0};
  struct Case {
    bool colours;
    int id;
    QRgb fill;
    bool checked;
  };
  const Case cases[] = {
      {true, kSgPrintOnce, qRgb(0xFF, 0xB0, 0x80), true},
      {true, kSgResetPage + 1, qRgb(0x80, 0xD0, 0x80), false},
      {false, kSgPrintOnce + 1, qRgb(255, 255, 255), false},
  };
  const QRgb base = QApplication::palette().color(QPalette::Base).rgb();
  for (const Case& k : cases) {
    doc.m_settings.bandColoursTotals = k.colours;
    host->onDialog("#10098", [&](Dialog& d) {
      QImage image(22, 22, QImage::Format_RGB32);
      image.fill(Qt::gray);
      QPainter p(&image);
      DrawItemInfo draw;
      draw.controlId = k.id;
      draw.painter = &p;
      draw.rect = QRect(0, 0, 22, 22);
      d.drawItem(draw);
      p.end();
      EXPECT_EQ(image.pixel(2, 11), k.fill) << k.id;
      int dark = 0;
      for (int y = 8; y <= 13; ++y)
        for (int x = 8; x <= 13; ++x) dark += qGray(image.pixel(x, y)) < 128;
      EXPECT_EQ(dark > 3, k.checked) << k.id;
      if (!k.checked) EXPECT_EQ(image.pixel(11, 11), base) << k.id;
      d.userClick(kIdCancel);
    });
    RunGroupOrderDialog(doc);
  }
}

// In the real window the field picker of a row opens over Sort Order and
// belongs to it, and Group... opens Group Order over Sort Order, which
// stays where it is.
TEST_F(SortGroupDialogs, PickerAndGroupOrderOpenOverSortOrder) {
  host.reset();  // the Qt back end
  QRect sortAt, sortDuringGroup, pickerAt, groupAt;
  QWidget *pickerOwner = nullptr, *groupOwner = nullptr, *sortWindow = nullptr;
  auto press = [](QWidget& window, int id) {
    if (auto* b = window.findChild<QPushButton*>(QString("ctl%1").arg(id))) b->click();
    else ADD_FAILURE() << "no button " << id;
  };
  test::ModalWait sort("Sort Order", [&](QWidget& w) {
    sortWindow = &w;
    sortAt = w.frameGeometry();
    {
      test::ModalWait picker("Select Sort Field", [&](QWidget& p) {
        pickerAt = p.frameGeometry();
        pickerOwner = p.parentWidget();
        press(p, kIdCancel);
      });
      press(w, 1027);  // "..." of row 1
      EXPECT_TRUE(picker.came());
    }
    {
      test::ModalWait group("Group Order", [&](QWidget& g) {
        groupAt = g.frameGeometry();
        groupOwner = g.parentWidget();
        sortDuringGroup = w.frameGeometry();
        press(g, kIdCancel);
      });
      press(w, 227);  // Group...
      EXPECT_TRUE(group.came());
    }
    press(w, kIdCancel);
  });
  RunSortOrderDialog(doc);
  ASSERT_TRUE(sort.came());
  EXPECT_EQ(pickerOwner, sortWindow);
  EXPECT_EQ(groupOwner, sortWindow);
  EXPECT_LE((pickerAt.center() - sortAt.center()).manhattanLength(), 8);
  EXPECT_LE((groupAt.center() - sortAt.center()).manhattanLength(), 8);
  EXPECT_EQ(sortDuringGroup, sortAt);
}

// A name typed in a row goes on in that row's picker: its "Go To Field:"
// box starts with the typed letter, Return takes the field it went to and
// the row shows it. The row's "..." has the focus once the row is chosen
// (its list when tabbed to).
TEST_F(SortGroupDialogs, ANameTypedInARowGoesOnInTheRowsPicker) {
  std::vector<std::string> goTo;
  host->onDialog("#10099", [&](Dialog& pick) {
    goTo.push_back(pick.text(1268));
    pick.userKey(Qt::Key_Return, 0);
  });
  host->onDialog("#10100", [&](Dialog& d) {
    d.userSelect(kSgList + 1, 0);
    ASSERT_EQ(d.focusId(), 1027 + 1);
    EXPECT_TRUE(d.userKey(Qt::Key_B, 0));
    EXPECT_EQ(d.itemText(kSgList + 1, 0), "B");
    ASSERT_TRUE(d.userListKey(kSgList + 2, 0, 'a'));
    EXPECT_EQ(d.itemText(kSgList + 2, 0), "A");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunSortOrderDialog(doc), 1);
  EXPECT_EQ(goTo, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(doc.m_sortFields, fields({pb, pa}));

  // In the real window: a click on row 3, then C and I typed.
  field("CITY");
  host.reset();  // the Qt back end
  doc.m_sortFields.fill(-1);
  goTo.clear();
  QString shown;
  test::ModalWait sort("Sort Order", [&](QWidget& w) {
    test::ModalWait picker("Select Sort Field", [&](QWidget& p) {
      // The next letter goes on after the first, once the caret stands
      // after it.
      auto* box = p.findChild<QLineEdit*>("ctl1268");
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(QTest::qWaitFor([box] { return !box->hasSelectedText(); }, test::kHangBoundMs));
      QTest::keyClick(p.focusWidget(), Qt::Key_I);
      goTo.push_back(box->text().toStdString());
      QTest::keyClick(p.focusWidget(), Qt::Key_Return);
    });
    auto* row = w.findChild<QListWidget*>(QString("ctl%1").arg(kSgList + 2));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->viewport()->rect().center());
    ASSERT_NE(w.focusWidget(), nullptr);
    QTest::keyClick(w.focusWidget(), Qt::Key_C);
    EXPECT_TRUE(picker.came());
    if (row->count() > 0) shown = row->item(0)->text();
    if (auto* ok = w.findChild<QPushButton*>(QString("ctl%1").arg(kIdOk))) ok->click();
  });
  RunSortOrderDialog(doc);
  ASSERT_TRUE(sort.came());
  EXPECT_EQ(goTo, std::vector<std::string>{"ci"});
  EXPECT_EQ(shown, "CITY");
  ASSERT_GE(doc.m_sortFields[0], 0);
  EXPECT_EQ(c->FieldByIndex(uint32_t(doc.m_sortFields[0]))->name, "CITY");
}

// The row operations: Delete moves the rows below up and leaves row 8
// empty and ascending; Insert on row 8 only beeps; a field gone from the
// report shows empty and is dropped; OK is the default button again after
// a row button.
TEST_F(SortGroupDialogs, RowOperationsMoveRowsAndOkStoresWhatTheyLeave) {
  std::array<int32_t, 8> eight;
  for (int i = 0; i < 8; ++i) eight[size_t(i)] = c->IndexOfField(field(("F" + std::to_string(i)).c_str()));
  doc.m_sortFields = eight;
  doc.m_sortDirections = {1, 1, 0, 0, 1, 1, 1, 0};
  host->onDialog("#10100", [&](Dialog& d) {
    d.userSelect(kSgList + 2, 0);
    d.userClick(226);  // Delete row 3
    EXPECT_EQ(d.itemText(kSgList + 2, 0), "F3");
    EXPECT_EQ(d.itemText(kSgList + 7, 0), "");
    EXPECT_TRUE(d.isChecked(kSgAscending + 7));
    EXPECT_EQ(d.defaultButton(), kIdOk);
    d.userClick(kSgAscending + 7);  // selects row 8 (and unticks it)
    d.userClick(225);               // Insert on row 8: a beep only
    EXPECT_EQ(d.itemText(kSgList + 6, 0), "F7");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunSortOrderDialog(doc), 1);
  EXPECT_TRUE(host->messages().empty());
  EXPECT_EQ(host->beeps(), 1);
  EXPECT_EQ(doc.m_sortFields[2], eight[3]);
  EXPECT_EQ(doc.m_sortDirections[2], 0);
  EXPECT_EQ(doc.m_sortFields[6], eight[7]);
  EXPECT_EQ(doc.m_sortFields[7], -1);
  EXPECT_EQ(doc.m_sortDirections[7], 1);
}

// Group Order's rows move with their marks: Insert opens an empty row
// without marks, Delete closes it again, Reset empties every row.
TEST_F(SortGroupDialogs, GroupRowsMoveWithTheirMarks) {
  doc.m_groups[0] = {pa, 4, 0};
  doc.m_groups[1] = {pb, 2 | 32, 0};
  host->onDialog("#10098", [&](Dialog& d) {
    d.userClick(kSgPrintOnce);  // selects row 1 and marks it off
    d.userClick(kSgPrintOnce);
    d.userClick(225);           // Insert: row 1 empty, A and B move down
    EXPECT_EQ(d.itemText(kSgList, 0), "");
    EXPECT_EQ(d.itemText(kSgList + 1, 0), "A");
    EXPECT_EQ(d.itemText(kSgList + 2, 0), "B");
    d.userClick(kSgResetPage);  // a mark on the empty row, never stored
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_groups[0].field, pa);
  EXPECT_EQ(doc.m_groups[0].settings, 4);
  EXPECT_EQ(doc.m_groups[1].field, pb);
  EXPECT_EQ(doc.m_groups[1].settings, 2 | 32);

  host->onDialog("#10098", [&](Dialog& d) {
    d.userClick(226);  // Delete row 1: B with its marks moves up
    EXPECT_EQ(d.itemText(kSgList, 0), "B");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_groups[0].field, pb);
  EXPECT_EQ(doc.m_groups[0].settings, 2 | 32);
  EXPECT_EQ(doc.m_groups[1].field, -1);

  host->onDialog("#10098", [&](Dialog& d) {
    d.userClick(224);  // Reset
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_EQ(doc.m_groups[0].field, -1);
  EXPECT_EQ(doc.m_groups[0].settings, 0);
}

// "..." of a row offers the fields that may sort (no memo, no running
// total) or group, under its caption, and puts the chosen one in the row.
TEST_F(SortGroupDialogs, DotsPickTheRowsFieldAmongTheCandidates) {
  FieldRecord* notes = field("NOTES", kKindMemo);
  FieldRecord* running = field("RUN", kKindNumeric);
  running->flags |= kFlagTotal;
  FieldRecord* before = field("BEFORE", kKindNumeric);
  before->flags |= kFlagTotal | kFlagPreprocessed;
  (void)notes;
  struct Case {
    const char* dialog;
    const char* caption;
    std::vector<std::string> offered;
  } cases[] = {{"#10100", "Select Sort Field", {"A", "B", "C", "BEFORE"}},
               {"#10098", "Select Group Field", {"A", "B", "C", "BEFORE"}}};
  for (const Case& k : cases) {
    std::vector<std::string> offered;
    std::string caption;
    host->onDialog("#10099", [&](Dialog& pick) {
      caption = pick.caption();
      for (int r = 0; r < pick.rowCount(1241); ++r) offered.push_back(pick.rowText(1241, r, 0).substr(2));
      pick.userSelectRow(1241, 1);  // B
      pick.userClick(kIdOk);
    });
    host->onDialog(k.dialog, [&](Dialog& d) {
      d.userClick(1027 + 1);
      EXPECT_EQ(d.itemText(kSgList + 1, 0), "B");
      EXPECT_EQ(d.curSel(kSgList + 1), 0);
      d.userClick(kIdOk);
    });
    if (std::string(k.dialog) == "#10100") RunSortOrderDialog(doc);
    else RunGroupOrderDialog(doc);
    EXPECT_EQ(caption, k.caption);
    EXPECT_EQ(offered, k.offered) << k.dialog;
    doc.m_groups[1].field = -1;
  }
  EXPECT_EQ(doc.m_sortFields[0], pb);
}

// Each dialog opens the other: Group... shows the sort rows as group
// rows of a report without groups, and Cancel of Sort Order takes them
// back; Sort... from a Group Order without rows fills them with the sort
// fields its OK made groups.
TEST_F(SortGroupDialogs, EachDialogOpensTheOther) {
  doc.m_sortFields = fields({pa, pb});
  std::string groupRows;
  host->onDialog("#10098", [&](Dialog& g) {
    groupRows = g.itemText(kSgList, 0) + "," + g.itemText(kSgList + 1, 0);
    g.userClick(kIdCancel);
  });
  host->onDialog("#10100", [](Dialog& d) {
    d.userClick(227);  // Group...
    EXPECT_EQ(d.defaultButton(), kIdOk);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunSortOrderDialog(doc), 0);
  EXPECT_EQ(groupRows, "A,B");
  EXPECT_EQ(doc.m_groups[0].field, -1) << "Cancel leaves the report without groups";

  host->onDialog("#10100", [](Dialog& d) { d.userClick(kIdOk); });
  host->onDialog("#10098", [&](Dialog& g) {
    g.userClick(228);  // Sort...
    groupRows = g.itemText(kSgList, 0) + "," + g.itemText(kSgList + 1, 0);
    g.userClick(kIdOk);
  });
  EXPECT_EQ(RunGroupOrderDialog(doc), 1);
  EXPECT_EQ(groupRows, "A,B");
  EXPECT_EQ(doc.m_groups[1].field, pb);
}

// Group Order on the Qt back end, grabbed (sort_group_windows/).
TEST_F(SortGroupDialogs, GroupOrderWindowShowsItsRows) {
  host.reset();
  QDir().mkpath(QString(KES_BINARY_DIR) + "/sort_group_windows");
  doc.m_groups[0] = {pa, 4 | 16, 0};
  doc.m_groups[1] = {pb, 2, 0};
  bool shown = false;
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(QString(KES_BINARY_DIR) + "/sort_group_windows/group_order.png");
    QWidget* ok = w->findChild<QWidget*>("ctl1");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isEnabled());
    shown = true;
    w->close();
  });
  RunGroupOrderDialog(doc);
  EXPECT_TRUE(shown);
}

// A changed sort order under a row limit of the SQL edition marks the
// result limited, so that the limited rows are read again in the new
// order; without a limit, unchanged, or in the Xbase edition it does not.
TEST_F(SortGroupDialogs, SortOkUnderARowLimitMarksTheResultLimited) {
  struct Case {
    Edition edition;
    long limit;
    bool changed, limited;
  } const cases[] = {
      {Edition::Sql, 100, true, true},
      {Edition::Sql, 0, true, false},
      {Edition::Sql, 100, false, false},
      {Edition::Xbase, 100, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.edition) << " " << k.limit << " " << k.changed);
    test::EditionScope scope(k.edition);
    doc.m_sortFields = k.changed ? fields({-1, pa}) : fields({pa});
    doc.m_groups[0].field = pa;  // groups of their own: only the sort counts
    c->m_resultRowLimit = k.limit;
    c->m_limitedResult = false;
    host->onDialog("#10100", [](Dialog& d) { d.userClick(kIdOk); });
    EXPECT_EQ(RunSortOrderDialog(doc), 1);
    EXPECT_EQ(doc.m_sortFields, fields({pa}));
    EXPECT_EQ(c->m_limitedResult, k.limited);
  }
  c->m_resultRowLimit = 0;
}
