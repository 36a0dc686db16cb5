// Editing the layout in the program's main frame with its keys and mouse:
// text typed at one spot and then another and after a click on a line's
// edge, band lines picked and the selection dropped before Delete, undo
// of a line delete, Undo and Redo of each edit (a duplicate's copy taken
// away and brought back with its move), Redo after the band lines
// changed, a picture resized, saved and reopened, a pasted picture's file
// asked at Save, fields inserted one after another, Object Properties
// and Picture Properties accepted on objects of the report, a line made
// one inch tall in a metric and an inch report printed alike.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/format_bar.h"
#include "app/recent_file_list.h"
#include "dialogs/charts/chart_data_page.h"
#include "dialogs/report/undo_list_dialog.h"
#include "document/undo_list.h"
#include "layout/band_view.h"
#include "layout/edit_text.h"
#include "layout/object_transfer.h"
#include "layout/ruler_bar.h"
#include "platform/char_case.h"
#include "platform/gdi/picture_table.h"
#include "platform/ui/property_sheet.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_start.h"

using namespace kes;
using test::ProgramStart;

namespace {

std::string framedText(const LayoutItem* i) {
  return i->isText() ? static_cast<const TextItem*>(i)->text : static_cast<const FieldRecord*>(i)->name;
}

// The live (not deleted, not cut) text items with this text.
std::vector<TextItem*> textsReading(CKesDoc& doc, const std::string& text) {
  std::vector<TextItem*> out;
  for (TextItem* t = doc.textItems(); t; t = t->nextInList)
    if (!(t->itemFlags & kItemDeletedOrCut) && t->text == text) out.push_back(t);
  return out;
}

// The report's frame over ORDERS.DBF (NAME, AMOUNT): a title line and
// the record line, from a script named on the command line.
struct FrameLayout {
  std::string dir;
  std::unique_ptr<ProgramStart> p;
  CKesView* view = nullptr;

  explicit FrameLayout(const char* folder, const std::string& opened = "script",
                       const std::vector<test::IniKey>& keys = {},
                       const std::string& sections = "[Title]\nTextField=\"Orders\",F,0\n"
                                                     "[Record]\nCharField=NAME,F,0.3\nNumField=AMOUNT,F,3,0,,8,0,0\n") {
    dir = test::scratchDir(folder);
    ixw::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 8, 0}};
    std::vector<std::string> rows;
    for (int i = 1; i <= 5; ++i)
      rows.push_back(ixw::recordBytes(false, {ixw::charValue("Name " + std::to_string(i), 12), ixw::numberValue(i, 8, 0)}));
    test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, rows));
    test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + sections);
    // "script" the report script, a saved report's path that report,
    // anything else the table alone.
    const bool report = opened.size() > 4 && opened.compare(opened.size() - 4, 4, ".kxb") == 0;
    p = std::make_unique<ProgramStart>(
        Edition::Xbase, keys, report ? opened : dir + (opened == "script" ? "/orders.kss" : "/ORDERS.DBF"));
    p->frame().resize(1100, 800);
    p->frame().show();
    p->frame().activateWindow();
    QApplication::processEvents();
    view = p->frame().layoutView();
  }
  CKesDoc& doc() { return p->doc(); }
  // A point of the view at document pixels.
  QPoint at(int x, int y) const {
    const CKesDoc& d = p->doc();
    return {x - d.m_cursor.scrollX, y - d.m_cursor.scrollY};
  }
  QPoint middleOf(const LayoutItem* i) const { return at((i->left + i->right) / 2, (i->top + i->bottom) / 2); }
  // The middle of band line n, inches across.
  QPoint onLine(int line, double inches) {
    const BandLine& b = doc().bandLine(line);
    return at(int(inches * doc().m_pixelsPerInchX), b.bottom - b.pixelHeight / 2);
  }
  void click(QPoint where) { QTest::mouseClick(view, Qt::LeftButton, {}, where); }
  // Keys go where the application sends them: the widget with the focus.
  QWidget* keyTarget() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w : view;
  }
  void type(const char* keys) {
    for (; *keys; ++keys) QTest::keyClick(keyTarget(), *keys);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(keyTarget(), k, m); }
  LayoutItem* itemReading(const std::string& text) {
    for (LayoutItem* i = doc().composite()->readingHead(); i; i = i->nextInReading)
      if (((i->itemFlags & kItemField) || !(i->itemFlags & kItemNotText)) && framedText(i) == text) return i;
    return nullptr;
  }
  LayoutUndoStack& stacks() { return *doc().m_pUndoStack; }
  // A click in the band pane on the middle of band line n.
  void clickLine(int line, Qt::KeyboardModifiers keys = {}) {
    CBandView* pane = p->frame().bandPane();
    const BandLine& b = doc().bandLine(line);
    QTest::mouseClick(pane, Qt::LeftButton, keys,
                      QPoint(pane->width() / 2, b.bottom - b.pixelHeight / 2 - doc().m_cursor.scrollY + pane->GetRulerOffset()));
  }
  // Insert > Picture from File of a picture of that size, written for it,
  // placed at its own size by a click on a band line.
  void placePicture(const std::string& name, QSize size, int line, double inches) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const std::string file = dir + "/" + name;
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    p->host.answerFile(file);
    ASSERT_TRUE(p->choose(30460));
    click(onLine(line, inches));
  }
  // The frame's rows where a black separator crosses the band pane's
  // marker strip, from the frame's window as last painted.
  std::vector<int> paneRows() {
    QApplication::processEvents();
    CMainFrame& frame = p->frame();
    CBandView* pane = frame.bandPane();
    const QImage shown = frame.screen()->grabWindow(frame.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = pane->mapTo(&frame, QPoint(pane->width() - 3, 0));
    std::vector<int> rows;
    for (int y = origin.y(); y < origin.y() + pane->height() && y < shown.height(); ++y)
      if ((shown.pixel(origin.x(), y) & 0xFFFFFF) == 0) rows.push_back(y);
    return rows;
  }
  // Where the layout's bands meet, in the frame's rows.
  std::vector<int> layoutRows() {
    std::vector<int> rows;
    const CKesDoc& d = doc();
    for (int i = 0; i <= d.lastBandLine(); ++i)
      if (d.bandLine(i + 1).kind != d.bandLine(i).kind) {
        const BandLine& next = d.bandLine(i + 1);
        rows.push_back(view->mapTo(&p->frame(), QPoint(0, next.bottom - next.pixelHeight - d.m_cursor.scrollY)).y());
      }
    return rows;
  }
  std::vector<int> selectedLines() {
    std::vector<int> lines;
    for (int i = 0; i < kMaxBandLines; ++i)
      if (doc().bandLine(i).flags & kBandLineSelected) lines.push_back(i);
    return lines;
  }
  // Each item on the layout as text@line, in reading order.
  std::vector<std::string> placed() {
    std::vector<std::string> out;
    for (LayoutItem* i = doc().composite()->readingHead(); i; i = i->nextInReading)
      if (!(i->itemFlags & kItemAnyGraphic)) out.push_back(framedText(i) + "@" + std::to_string(i->bandLine));
    return out;
  }
};

// The title, two record lines and the summary, each with its own items.
constexpr char kFourLines[] =
    "[Title]\nTextField=\"Orders\",F,0\n"
    "[Record]\nCharField=NAME,F,0.3\nNumField=AMOUNT,F,3,0,,8,0,0\n"
    "[Record]\nTextField=\"Second\",F,4.5\n"
    "[Summary]\nTextField=\"Total\",F,0\n";

}  // namespace

// On the title line, AAA typed at 1.2 in, then a click at 4.2 in: AAA is
// kept with its undo entry, and BBB typed there opens a new text at the
// clicked spot, ended by Enter. Undo takes BBB back, then AAA.
TEST(FrameLayoutEdits, AClickElsewhereKeepsTheTypedTextAndTypingStartsAnew) {
  FrameLayout f("typed_click");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  ASSERT_EQ(f.doc().bandLine(0).kind, kBandTitle);
  f.click(f.onLine(0, 1.2));
  f.type("AAA");
  ASSERT_NE(f.view->textEditor(), nullptr);
  f.click(f.onLine(0, 4.2));
  f.type("BBB");
  ASSERT_NE(f.view->textEditor(), nullptr) << "no editor for BBB";
  EXPECT_EQ(f.view->textEditor()->text(), QString("BBB"));
  EXPECT_TRUE(f.view->textEditor()->isVisible());
  f.key(Qt::Key_Return);
  EXPECT_EQ(f.view->textEditor(), nullptr);
  EXPECT_FALSE(f.view->editingInPlace());

  const std::vector<TextItem*> aaa = textsReading(f.doc(), "AAA"), bbb = textsReading(f.doc(), "BBB");
  ASSERT_EQ(aaa.size(), 1u);
  ASSERT_EQ(bbb.size(), 1u);
  EXPECT_EQ(aaa[0]->bandLine, 0);
  EXPECT_EQ(bbb[0]->bandLine, 0);
  EXPECT_NEAR(aaa[0]->left, 1.2 * f.doc().m_pixelsPerInchX, f.doc().ColumnsToPixels(1));
  EXPECT_NEAR(bbb[0]->left, 4.2 * f.doc().m_pixelsPerInchX, f.doc().ColumnsToPixels(1));
  EXPECT_EQ(textsReading(f.doc(), "Orders").size(), 1u);
  ASSERT_EQ(f.stacks().undo.size(), 2u);
  for (const UndoEntry& e : f.stacks().undo) EXPECT_EQ(e.type, kUndoInsert);

  f.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(textsReading(f.doc(), "BBB").empty());
  EXPECT_EQ(textsReading(f.doc(), "AAA").size(), 1u);
  f.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(textsReading(f.doc(), "AAA").empty());
  EXPECT_EQ(textsReading(f.doc(), "Orders").size(), 1u);
}

// Five texts typed on the title line, then Edit > Undo List: the list
// names them newest first with "1 action to undo"; Cancel undoes nothing;
// the fourth line chosen reads "4 actions to undo" and OK takes the four
// newest texts away, the first one and the title staying.
TEST(FrameLayoutEdits, EditUndoListUndoesTheActionsChosenInItsList) {
  FrameLayout f("undo_list_menu");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  const char* const typed[] = {"AAA", "BBB", "CCC", "DDD", "EEE"};
  for (int i = 0; i < 5; ++i) {
    f.click(f.onLine(0, 1.2 + i));
    f.type(typed[i]);
  }
  f.key(Qt::Key_Return);
  ASSERT_EQ(f.stacks().undo.size(), 5u);
  QAction* item = nullptr;
  for (QMenu* m : f.p->frame().menuBar()->findChildren<QMenu*>())
    if (m->title() == "&Edit")
      for (QAction* a : m->actions())
        if (actionCommand(a) == 30101) item = a;
  ASSERT_NE(item, nullptr) << "no Undo List in the Edit menu";
  EXPECT_EQ(item->text().toStdString(), "Undo &List...");
  for (const int answer : {kIdCancel, kIdOk}) {
    SCOPED_TRACE(answer == kIdOk ? "OK" : "Cancel");
    f.p->host.onDialog("#10103", [answer](Dialog& d) {
      ASSERT_EQ(d.count(UndoListDialog::kIdList), 5);
      EXPECT_EQ(d.itemText(UndoListDialog::kIdList, 0), "Insert Text \"EEE\"");
      EXPECT_EQ(d.itemText(UndoListDialog::kIdList, 4), "Insert Text \"AAA\"");
      EXPECT_EQ(d.text(UndoListDialog::kIdCount), "1 action to undo");
      d.userSelect(UndoListDialog::kIdList, 3);
      EXPECT_EQ(d.text(UndoListDialog::kIdCount), "4 actions to undo");
      d.userClick(answer);
    });
    ASSERT_TRUE(f.p->choose(30101));
    EXPECT_EQ(f.p->dialogsShown().back(), "#10103");
  }
  EXPECT_EQ(f.stacks().undo.size(), 1u);
  for (const char* text : {"BBB", "CCC", "DDD", "EEE"}) EXPECT_TRUE(textsReading(f.doc(), text).empty()) << text;
  EXPECT_EQ(textsReading(f.doc(), "AAA").size(), 1u);
  EXPECT_EQ(textsReading(f.doc(), "Orders").size(), 1u);
}

// A band line clicked in the band pane, then Escape: the line is no
// longer selected, and Delete removes nothing.
TEST(FrameLayoutEdits, EscapeClearsTheBandLineSelectionBeforeDelete) {
  FrameLayout f("escape_lines");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  CBandView* pane = f.p->frame().bandPane();
  ASSERT_NE(pane, nullptr);
  const int last = f.doc().lastBandLine();
  const BandLine& record = f.doc().bandLine(1);
  ASSERT_EQ(record.kind, kBandRecord);
  const QPoint onRecord(pane->width() / 2,
                        record.bottom - record.pixelHeight / 2 - f.doc().m_cursor.scrollY + pane->GetRulerOffset());
  QTest::mouseClick(pane, Qt::LeftButton, {}, onRecord);
  ASSERT_EQ(f.doc().m_selection.bandLines, 1);
  ASSERT_TRUE(f.doc().bandLine(1).flags & kBandLineSelected);

  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.doc().m_selection.bandLines, 0);
  EXPECT_FALSE(f.doc().bandLine(1).flags & kBandLineSelected);
  f.key(Qt::Key_Delete);
  EXPECT_EQ(f.doc().lastBandLine(), last);
  EXPECT_EQ(f.doc().bandLine(1).kind, kBandRecord);
  EXPECT_NE(f.itemReading("NAME"), nullptr);
}

// The record line picked in the band pane, then one of the ways the
// selection is dropped: a click on empty layout, a press on an object,
// Escape with a tool armed (the line picked after arming it). The pane
// then shows no line picked and Band Line Justify is off; Ctrl+click on
// the summary line and Delete take the summary line with its text and the
// objects chosen, and no other line. Undo puts every item back on its own
// line.
TEST(FrameLayoutEdits, DroppingTheSelectionDropsTheBandLinesPickedBefore) {
  struct Case {
    const char* path;
    std::function<void(FrameLayout&)> drop;
    std::vector<std::string> left;  // after Delete
  } cases[] = {
      {"a click on empty layout",
       [](FrameLayout& f) {
         f.clickLine(1);
         f.click(f.onLine(0, 5.0));
       },
       {"Orders@0", "NAME@1", "AMOUNT@1", "Second@2"}},
      {"a press on an object",
       [](FrameLayout& f) {
         f.clickLine(1);
         f.click(f.middleOf(f.itemReading("Orders")));
         EXPECT_TRUE(f.itemReading("Orders")->itemFlags & kItemSelected);
       },
       {"NAME@1", "AMOUNT@1", "Second@2"}},
      {"Escape with a tool armed",
       [](FrameLayout& f) {
         ASSERT_TRUE(f.p->choose(30450));
         f.clickLine(1);
         ASSERT_EQ(f.selectedLines(), std::vector<int>{1});
         f.key(Qt::Key_Escape);
         EXPECT_EQ(f.doc().m_toolMode, 0u);
       },
       {"Orders@0", "NAME@1", "AMOUNT@1", "Second@2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    FrameLayout f("stale_lines", "script", {}, kFourLines);
    ASSERT_TRUE(f.p->started) << f.p->firstMessage();
    ASSERT_EQ(f.doc().lastBandLine(), 3);
    const std::vector<std::string> before = f.placed();
    k.drop(f);
    EXPECT_TRUE(f.selectedLines().empty());
    EXPECT_EQ(f.doc().m_selection.bandLines, 0);
    QAction* justify = f.p->commandItem(30510);
    ASSERT_NE(justify, nullptr);
    EXPECT_FALSE(justify->isEnabled());

    f.clickLine(3, Qt::ControlModifier);
    EXPECT_EQ(f.selectedLines(), std::vector<int>{3});
    EXPECT_EQ(f.doc().m_selection.bandLines, 1);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(f.doc().lastBandLine(), 2);
    EXPECT_EQ(f.doc().bandLine(1).kind, kBandRecord);
    EXPECT_EQ(f.placed(), k.left);
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.doc().lastBandLine(), 3);
    EXPECT_EQ(f.placed(), before);
  }
}

// A record line picked with its two fields, one field then deselected
// with Ctrl+click: Delete takes the line with both its fields, and Undo
// puts both back on it, the next line's text on its own; Redo and Undo
// again do the same.
TEST(FrameLayoutEdits, UndoOfADeletedLinePutsEachItemBackOnItsOwnLine) {
  FrameLayout f("undo_lines", "script", {}, kFourLines);
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  const std::vector<std::string> before = f.placed();
  f.clickLine(1);
  ASSERT_TRUE(f.itemReading("NAME")->itemFlags & kItemSelected);
  QTest::mouseClick(f.view, Qt::LeftButton, Qt::ControlModifier, f.middleOf(f.itemReading("NAME")));
  ASSERT_FALSE(f.itemReading("NAME")->itemFlags & kItemSelected);
  ASSERT_EQ(f.selectedLines(), std::vector<int>{1});
  f.key(Qt::Key_Delete);
  const std::vector<std::string> deleted{"Orders@0", "Second@1", "Total@2"};
  EXPECT_EQ(f.placed(), deleted);
  f.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.placed(), before);
  EXPECT_EQ(f.doc().bandLine(1).kind, kBandRecord);
  f.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.placed(), deleted);
  EXPECT_EQ(f.doc().lastBandLine(), 2);
  f.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.placed(), before);
  EXPECT_EQ(f.doc().lastBandLine(), 3);
}

// The layout as the user sees it: each live item, a text or field by its
// text or name, a graphic by its kind, with its band line and place.
std::vector<std::string> layoutState(CKesDoc& doc) {
  std::vector<std::string> out;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading) {
    std::string what = (i->itemFlags & kItemPicture)  ? "picture"
                       : (i->itemFlags & kItemBox)    ? "box"
                       : (i->itemFlags & kItemChart)  ? "chart"
                       : (i->itemFlags & kItemAnyGraphic) ? "graphic"
                                                          : framedText(i);
    out.push_back(what + "@" + std::to_string(i->bandLine) + ":" + std::to_string(i->left) + "," +
                  std::to_string(i->top) + "-" + std::to_string(i->right) + "," + std::to_string(i->bottom));
  }
  return out;
}

// After a first edit (a text typed), each edit of the layout is taken
// back by Ctrl+Z, which leaves the first edit alone, and done again by
// Ctrl+Y, which the Edit menu offers; a second Ctrl+Z takes it back again.
TEST(FrameLayoutEdits, UndoAndRedoTakeEveryEditBackAndForth) {
  const auto typeAt = [](FrameLayout& f, int line, double inches, const char* text) {
    f.click(f.onLine(line, inches));
    f.type(text);
    f.key(Qt::Key_Return);
  };
  const auto drag = [](FrameLayout& f, QPoint from, QPoint to) {
    QTest::mousePress(f.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(f.view, (from + to) / 2);
    QTest::mouseMove(f.view, to);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, to);
  };
  struct Case {
    const char* edit;
    std::function<void(FrameLayout&)> make;
  } cases[] = {
      {"a text typed", [&](FrameLayout& f) { typeAt(f, 1, 5.0, "New"); }},
      {"a field inserted",
       [](FrameLayout& f) {
         f.click(f.onLine(1, 5.5));
         f.key(Qt::Key_Insert);
         Dialog* insert = f.p->host.modeless("#10090");
         ASSERT_NE(insert, nullptr);
         for (int row = 0; row < insert->rowCount(1241); ++row)
           if (insert->rowText(1241, row, 0).substr(2) == "NAME") insert->userSelectRow(1241, row);
         insert->userClick(kIdOk);
         insert->userClick(kIdCancel);
       }},
      {"a text edited in place",
       [](FrameLayout& f) {
         QTest::mouseDClick(f.view, Qt::LeftButton, {}, f.middleOf(f.itemReading("Orders")));
         ASSERT_NE(f.view->textEditor(), nullptr);
         f.key(Qt::Key_A, Qt::ControlModifier);
         f.type("Sales");
         f.key(Qt::Key_Return);
       }},
      {"a text emptied",
       [](FrameLayout& f) {
         QTest::mouseDClick(f.view, Qt::LeftButton, {}, f.middleOf(f.itemReading("Orders")));
         ASSERT_NE(f.view->textEditor(), nullptr);
         f.key(Qt::Key_A, Qt::ControlModifier);
         f.key(Qt::Key_Delete);
         f.key(Qt::Key_Return);
       }},
      {"a box drawn",
       [&](FrameLayout& f) {
         ASSERT_TRUE(f.p->choose(30450));
         drag(f, f.onLine(1, 5.0), f.onLine(1, 6.5) + QPoint(0, 6));
       }},
      {"a picture placed", [](FrameLayout& f) { f.placePicture("undone.png", QSize(60, 30), 1, 6.0); }},
      {"a field duplicated and moved",
       [](FrameLayout& f) {
         f.click(f.middleOf(f.itemReading("NAME")));
         ASSERT_TRUE(f.p->choose(30160));
         for (int k = 0; k < 5; ++k) f.key(Qt::Key_Right);
         f.key(Qt::Key_Return);
       }},
      {"a chart placed",
       [&](FrameLayout& f) {
         f.p->host.onSheet("Chart", [&f](PropertySheet& s) {
           for (int i = 0; i < s.pageCount(); ++i)
             if (s.page(i)->dialogTemplate().number == 939) {
               s.userSelectPage(i);
               f.p->host.onDialog("#10099", [](Dialog& d) {
                 for (int row = 0; row < d.rowCount(1241); ++row)
                   if (d.rowText(1241, row, 0).substr(2) == "AMOUNT") d.userSelectRow(1241, row);
                 d.userClick(kIdOk);
               });
               s.page(i)->userClick(CDataPage::kIdcAdd);
             }
           s.userOk();
         });
         ASSERT_TRUE(f.p->choose(30470));
         drag(f, f.onLine(1, 5.0), f.onLine(1, 7.0) + QPoint(0, 60));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.edit);
    FrameLayout f("undo_redo");
    ASSERT_TRUE(f.p->started) << f.p->firstMessage();
    typeAt(f, 0, 3.0, "First");
    const std::vector<std::string> before = layoutState(f.doc());
    k.make(f);
    const std::vector<std::string> after = layoutState(f.doc());
    ASSERT_NE(after, before) << f.p->firstMessage();
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layoutState(f.doc()), before);
    QAction* redo = f.p->commandItem(30180);
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(redo->isEnabled());
    f.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(layoutState(f.doc()), after);
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layoutState(f.doc()), before);
  }
}

// Edit > Duplicate Fields on the order number, five columns right, Enter:
// the text export has the column twice. Edit > Undo takes the copy away
// (one order number on the layout, the column once in the export, read
// by Python's csv reader); a second Undo takes back the move made before;
// Redo twice brings the move and the copy back. In both programs.
TEST(FrameLayoutEdits, UndoOfADuplicateTakesTheCopyAwayAndRedoBringsItBack) {
  constexpr uint32_t kCmdMoveFields = 30150, kCmdDuplicateFields = 30160, kCmdUndo = 30100, kCmdRedo = 30180,
                     kCmdCopy = 30120;
  constexpr int kIdTextData = 1198;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("duplicate_undo");
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    SCOPED_TRACE(e == Edition::Sql ? "ksq" : "kxb");
    test::ProgramFrame p(e, {},
                         test::sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,2,0,,6,0,0\n"));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << testing::PrintToString(p.messages());
    CKesDoc& doc = p.doc();
    auto placed = [&](const char* name) {
      std::vector<LayoutItem*> items;
      for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
        if ((i->itemFlags & kItemField) && equalNoCase1252(static_cast<FieldRecord*>(i)->name, name)) items.push_back(i);
      return items;
    };
    auto click = [&](LayoutItem* i) {
      QTest::mouseClick(p.frame()->layoutView(), Qt::LeftButton, {},
                        QPoint((i->left + i->right) / 2 - doc.m_cursor.scrollX, (i->top + i->bottom) / 2 - doc.m_cursor.scrollY));
    };
    auto moveFive = [&](uint32_t command, LayoutItem* i) {
      click(i);
      ASSERT_TRUE(p.choose(command));
      for (int k = 0; k < 5; ++k) p.key(Qt::Key_Right);
      p.key(Qt::Key_Return);
    };
    // The names of the delimited export's first line.
    int exports = 0;
    auto exported = [&] {
      const std::string csv = dir + "/export" + std::to_string(exports++) + ".csv";
      EXPECT_TRUE(p.exportFromSheet(kIdTextData, csv)) << testing::PrintToString(p.messages());
      return test::programOutput("/usr/bin/python3",
                                 {"-c", "import csv,sys; print(','.join(next(csv.reader(open(sys.argv[1], newline='')))).lower())",
                                  QString::fromStdString(csv)});
    };
    ASSERT_EQ(placed("ORDNO").size(), 1u);
    ASSERT_EQ(placed("CUSTNO").size(), 1u);
    LayoutItem* custno = placed("CUSTNO").front();
    const int custnoLeft = custno->left;
    ASSERT_NO_FATAL_FAILURE(moveFive(kCmdMoveFields, custno));
    const int custnoMoved = custno->left;
    ASSERT_GT(custnoMoved, custnoLeft);
    // The order numbers' places: the field's, then its copy's.
    auto lefts = [&] {
      std::vector<int> out;
      for (const LayoutItem* i : placed("ORDNO")) out.push_back(i->left);
      return out;
    };
    const int ordnoLeft = placed("ORDNO").front()->left;
    ASSERT_NO_FATAL_FAILURE(moveFive(kCmdDuplicateFields, placed("ORDNO").front()));
    const std::vector<int> duplicated = lefts();
    ASSERT_EQ(duplicated.size(), 2u);
    EXPECT_EQ(duplicated.front(), ordnoLeft);
    EXPECT_EQ(duplicated.back(), ordnoLeft + 5 * doc.ColumnsToPixels(1));
    EXPECT_EQ(exported(), "ordno,ordno,custno\n");

    ASSERT_TRUE(p.choose(kCmdUndo));
    EXPECT_EQ(placed("ORDNO").size(), 1u);
    EXPECT_EQ(exported(), "ordno,custno\n");
    ASSERT_TRUE(p.choose(kCmdUndo));
    EXPECT_EQ(custno->left, custnoLeft);
    EXPECT_EQ(placed("ORDNO").size(), 1u);

    ASSERT_TRUE(p.choose(kCmdRedo));
    EXPECT_EQ(custno->left, custnoMoved);
    ASSERT_TRUE(p.choose(kCmdRedo));
    EXPECT_EQ(lefts(), duplicated);
    // The copy is the selection again, as the duplicate left it: Edit >
    // Copy is offered.
    p.openMenus();
    ASSERT_NE(p.menuAction(kCmdCopy), nullptr);
    EXPECT_TRUE(p.menuAction(kCmdCopy)->isEnabled());
    EXPECT_EQ(exported(), "ordno,ordno,custno\n");
  }
}

// The instant report over ORDERS.DBF: "Page " dragged right in the page
// footer and the drag undone, then a line added under the empty summary
// line (Shift+F11), then Redo: the move is refused, since the lines under
// it changed, and "Page " stays in the page footer where Undo put it.
TEST(FrameLayoutEdits, RedoKeepsAnItemInsideTheBandsWhenTheLinesChanged) {
  FrameLayout f("redo_lines", "table");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  LayoutItem* page = f.itemReading("Page ");
  ASSERT_NE(page, nullptr);
  int emptySummary = -1;
  for (int i = 0; i <= f.doc().lastBandLine() && emptySummary < 0; ++i) {
    bool empty = true;
    for (LayoutItem* it = f.doc().composite()->readingHead(); it; it = it->nextInReading)
      if (it->bandLine == i) empty = false;
    if (f.doc().bandLine(i).kind == kBandSummary && empty) emptySummary = i;
  }
  ASSERT_GE(emptySummary, 0);
  const int lines = f.doc().lastBandLine();
  const int footerLine = page->bandLine;
  ASSERT_EQ(f.doc().bandLine(footerLine).kind, kBandPageFooter);
  const QRect before(QPoint(page->left, page->top), QPoint(page->right, page->bottom));

  const QPoint from = f.middleOf(page);
  QTest::mousePress(f.view, Qt::LeftButton, {}, from);
  QTest::mouseMove(f.view, from + QPoint(20, 0));
  QTest::mouseMove(f.view, from + QPoint(60, 0));
  QTest::mouseRelease(f.view, Qt::LeftButton, {}, from + QPoint(60, 0));
  ASSERT_GT(page->left, before.left());
  ASSERT_EQ(page->bandLine, footerLine);
  f.key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(page->left, before.left());

  f.click(f.onLine(emptySummary, 2.0));
  ASSERT_EQ(f.doc().m_cursor.line, emptySummary);
  f.key(Qt::Key_F11, Qt::ShiftModifier);
  ASSERT_EQ(f.doc().lastBandLine(), lines + 1);
  ASSERT_EQ(page->bandLine, footerLine + 1);
  f.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_LE(page->bandLine, f.doc().lastBandLine());
  EXPECT_EQ(f.doc().bandLine(page->bandLine).kind, kBandPageFooter);
  EXPECT_EQ(page->bandLine, footerLine + 1);
  EXPECT_EQ(page->left, before.left());
}

// At a pitch of 12 an inch is not 100 layout pixels: an embedded object
// whose width does not come back whole from hundredths of an inch, F9,
// OK without a change leaves its size and the report as they were,
// however often.
TEST(FrameLayoutEdits, ObjectPropertiesUnchangedLeavesTheObjectAlone) {
  FrameLayout f("object_ok", "script", {{"Defaults", "RulPit", "12"}});
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  // A size that hundredths of an inch do not give back, the picture's own.
  const QSize perInch = f.doc().ObjectPixelsPerInch();
  auto lost = [](int pixels, int inch) { return pixels * 100 / inch * inch / 100 != pixels; };
  int width = 61, height = 31;
  while (width < 300 && !lost(width, perInch.width())) ++width;
  while (height < 300 && !lost(height, perInch.height())) ++height;
  ASSERT_TRUE(lost(width, perInch.width())) << perInch.width();
  QImage photo(width, height, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  const std::string file = f.dir + "/photo.png";
  ASSERT_TRUE(photo.save(QString::fromStdString(file)));
  f.doc().m_cursor.line = 1;
  CKesCntrItem* o = InsertObjectFile(f.doc(), file, false);
  ASSERT_NE(o, nullptr) << f.p->firstMessage();
  ASSERT_EQ(o->item.right - o->item.left, width);
  f.doc().SetModifiedFlag(false);
  QApplication::processEvents();

  int shown = 0;
  f.p->host.onDialog("#7000", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdOk);
  });
  for (int round = 0; round < 3; ++round) {
    f.click(f.middleOf(&o->item));
    ASSERT_EQ(f.doc().m_selection.total, 1);
    f.key(Qt::Key_F9);
    EXPECT_EQ(o->item.right - o->item.left, width) << round;
    EXPECT_EQ(o->item.bottom - o->item.top, height) << round;
  }
  EXPECT_EQ(shown, 3);
  EXPECT_FALSE(f.doc().IsModified());
}

// A picture copied with Ctrl+C and Ctrl+V, then given another file in
// Picture Properties (F9): the first copy keeps its own picture, also
// once another picture is loaded.
TEST(FrameLayoutEdits, ACopiedPictureKeepsItsImageWhenTheOtherGetsAFile) {
  FrameLayout f("picture_copy");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  QImage red(40, 30, QImage::Format_RGB32), blue(64, 20, QImage::Format_RGB32), green(24, 24, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  green.fill(Qt::green);
  const std::string redFile = f.dir + "/red.png", blueFile = f.dir + "/blue.png", greenFile = f.dir + "/green.png";
  ASSERT_TRUE(red.save(QString::fromStdString(redFile)));
  ASSERT_TRUE(blue.save(QString::fromStdString(blueFile)));
  ASSERT_TRUE(green.save(QString::fromStdString(greenFile)));

  // Picture from File, a click on the record line.
  f.p->host.answerFile(redFile);
  ASSERT_TRUE(f.p->choose(30460));
  // The pictures on the layout (a copied one is held aside as cut).
  auto placed = [&] {
    std::vector<PictureItem*> out;
    for (auto& p : f.doc().m_pictures)
      if (!(p->itemFlags & kItemDeletedOrCut)) out.push_back(p.get());
    return out;
  };
  f.click(f.onLine(1, 5.0));
  ASSERT_EQ(placed().size(), 1u) << f.p->firstMessage();
  PictureItem* original = placed()[0];
  f.click(f.middleOf(original));
  f.key(Qt::Key_C, Qt::ControlModifier);
  f.click(f.onLine(0, 5.0));
  f.key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(placed().size(), 2u);
  PictureItem* copy = placed()[0] == original ? placed()[1] : placed()[0];
  ASSERT_NE(copy->bandLine, original->bandLine);
  ASSERT_EQ(copy->picture, original->picture);

  f.p->host.onDialog("DIMGMOD", [&](Dialog& d) {
    d.setText(201, blueFile);
    d.userClick(kIdOk);
  });
  f.click(f.middleOf(copy));
  ASSERT_EQ(f.doc().m_selection.total, 1);
  f.key(Qt::Key_F9);
  ASSERT_EQ(copy->path, blueFile) << f.p->firstMessage();
  // Another picture loaded takes whatever place is free.
  f.p->host.answerFile(greenFile);
  ASSERT_TRUE(f.p->choose(30460));
  f.click(f.onLine(1, 6.5));
  ASSERT_EQ(placed().size(), 3u) << f.p->firstMessage();
  PictureItem* third = placed().back();

  // What a picture item shows: its image's size and colour.
  auto shows = [&](const PictureItem* p) {
    const QImage* i = f.doc().pictures().imageAt(p->picture);
    if (!i || i->isNull()) return std::string("nothing");
    return std::to_string(i->width()) + "x" + std::to_string(i->height()) + " " +
           QColor(i->pixel(0, 0)).name().toStdString();
  };
  EXPECT_EQ(original->path, redFile);
  EXPECT_EQ(shows(original), "40x30 #ff0000");
  EXPECT_EQ(shows(copy), "64x20 #0000ff");
  EXPECT_EQ(shows(third), "24x24 #00ff00");
}

// A 200 x 100 picture placed with Picture from File, its bottom-right
// corner dragged up and left: it is fitted anew to the smaller frame, its
// size stored in hundredths of an inch; Undo and Redo take the resize
// back and forth; saved, closed and opened again it has its new size.
TEST(FrameLayoutEdits, AResizedPictureKeepsItsSizeOnceSavedAndReopened) {
  FrameLayout f("picture_resize");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  ASSERT_NO_FATAL_FAILURE(f.placePicture("wide.png", QSize(200, 100), 1, 3.0));
  ASSERT_EQ(f.doc().m_pictures.size(), 1u) << f.p->firstMessage();
  PictureItem* picture = f.doc().m_pictures[0].get();
  auto size = [](const LayoutItem* i) { return QSize(i->right - i->left + 1, i->bottom - i->top + 1); };
  ASSERT_EQ(size(picture), QSize(200, 100));
  f.click(f.middleOf(picture));
  ASSERT_TRUE(picture->itemFlags & kItemSelected);

  const QPoint corner = f.at(picture->right + 1, picture->bottom + 1);
  QTest::mousePress(f.view, Qt::LeftButton, {}, corner);
  QTest::mouseMove(f.view, corner - QPoint(30, 10));
  QTest::mouseMove(f.view, corner - QPoint(62, 22));
  QTest::mouseRelease(f.view, Qt::LeftButton, {}, corner - QPoint(62, 22));
  const QSize resized = size(picture);
  ASSERT_LT(resized.width(), 200);
  // Zoomed, it keeps its shape.
  EXPECT_NEAR(resized.width(), 2 * resized.height(), 2);
  const double inch = f.doc().ColumnWidthPixels() * f.doc().m_nPitch;
  EXPECT_NEAR(picture->xinch, resized.width() * 100 / inch, 1);

  f.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(size(picture), QSize(200, 100));
  f.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(size(picture), resized);

  const std::string saved = f.dir + "/resized.kxb";
  f.p->host.answerFile(saved);
  ASSERT_TRUE(f.p->choose(30020));
  ASSERT_EQ(f.doc().pathName(), saved) << f.p->firstMessage();
  ASSERT_TRUE(f.p->choose(30000));
  ASSERT_TRUE(f.p->choose(kCmdRecentFile1));
  ASSERT_TRUE(f.doc().m_bReportLoaded) << f.p->firstMessage();
  ASSERT_EQ(f.doc().m_pictures.size(), 1u);
  EXPECT_EQ(size(f.doc().m_pictures[0].get()), resized);
}

// A picture pasted from the clipboard (Edit > Paste Clipboard Image):
// Save As first asks for the file the picture is kept in, which then
// names it; the next Save asks nothing more.
TEST(FrameLayoutEdits, SavingAsksWhereAPastedPictureIsKept) {
  FrameLayout f("clip_save");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QGuiApplication::clipboard()->setImage(image);
  f.click(f.onLine(1, 5.0));
  ASSERT_TRUE(f.p->choose(30170));
  ASSERT_EQ(f.doc().m_pictures.size(), 1u) << f.p->firstMessage();
  const PictureItem* pasted = f.doc().m_pictures[0].get();
  const std::string kept = f.dir + "/logo.png";
  int asked = 0;
  f.p->host.onDialog("DCLIPIMG", [&](Dialog& d) {
    ++asked;
    d.setText(200, kept);
    d.userClick(kIdOk);
  });
  f.p->host.answerFile(f.dir + "/pasted.kxb");
  ASSERT_TRUE(f.p->choose(30020));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pasted->path, kept);
  EXPECT_EQ(QImage(QString::fromStdString(kept)).size(), QSize(30, 20));
  EXPECT_EQ(f.doc().pathName(), f.dir + "/pasted.kxb") << f.p->firstMessage();
  f.doc().SetModifiedFlag(true);
  ASSERT_TRUE(f.p->choose(30010));
  EXPECT_EQ(asked, 1);
}

// A line drawn under the title and a box drawn around the record line's
// fields with the Insert tools: Print Preview shows them whole, at the
// whole page and at the page's width, against the page shown without them.
TEST(FrameLayoutEdits, PrintPreviewShowsTheLinesAndBoxesThatPrint) {
  FrameLayout f("preview_rules");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  auto grabbed = [&](int zoom) {
    f.doc().m_savedPreviewZoom = zoom;
    QImage shot;
    EXPECT_TRUE(f.p->preview([&](CPreview& v) { shot = v.viewport()->grab().toImage(); })) << f.p->firstMessage();
    return shot.convertToFormat(QImage::Format_RGB32);
  };
  // The longest run, across or down, of pixels dark in after that are not
  // in before.
  auto longestAdded = [](const QImage& before, const QImage& after, bool across) {
    const int w = std::min(before.width(), after.width()), h = std::min(before.height(), after.height());
    int longest = 0;
    for (int a = 0; a < (across ? h : w); ++a)
      for (int b = 0, run = 0; b < (across ? w : h); ++b) {
        const int x = across ? b : a, y = across ? a : b;
        run = qGray(after.pixel(x, y)) < 128 && qGray(before.pixel(x, y)) >= 128 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    return longest;
  };
  const QImage plainPage = grabbed(0), plainWidth = grabbed(1);

  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(f.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(f.view, (from + to) / 2);
    QTest::mouseMove(f.view, to);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, to);
  };
  const int inch = f.doc().m_pixelsPerInchX;
  const BandLine& title = f.doc().bandLine(0);
  ASSERT_TRUE(f.p->choose(30440));
  drag(f.at(0, title.bottom - 2), f.at(6 * inch, title.bottom - 2));
  ASSERT_TRUE(f.p->choose(30450));
  const BandLine& record = f.doc().bandLine(1);
  drag(f.at(inch / 10, record.bottom - record.pixelHeight + 1), f.at(4 * inch, record.bottom - 1));
  ASSERT_EQ(f.doc().m_boxes.size(), 2u);

  const QImage rulesPage = grabbed(0), rulesWidth = grabbed(1);
  // The whole page is 11 inches down the view, the page's width 8.5
  // across it: the rule six inches long, the box's sides 5 records high.
  const double pageInch = rulesPage.height() / 11.0, widthInch = rulesWidth.width() / 8.5;
  EXPECT_GT(longestAdded(plainPage, rulesPage, true), 5 * pageInch);
  EXPECT_GT(longestAdded(plainPage, rulesPage, false), 0.5 * pageInch);
  EXPECT_GT(longestAdded(plainWidth, rulesWidth, true), 5 * widthInch);
  EXPECT_GT(longestAdded(plainWidth, rulesWidth, false), 0.5 * widthInch);
}

// ksq over the samples: orders joined to customer (Database > Joins)
// places none of customer's columns; its name placed with Insert Field,
// then Ctrl+Z: the layout, the printed report and the report saved and
// opened again are as they were before the insert.
TEST(FrameLayoutEdits, UndoingAnInsertedFieldOfAJoinedTableLeavesNothing) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("joined_undo");
  test::writeFile(dir + "/orders.kss",
                  "[Report]\nDataSource=KesSamples\nMasterTable=orders\n[PageHeader]\nTextField=\"Orders\",F,0\n"
                  "[Record]\nCharField=ordno,F,0.3\nNumField=total,F,2,2,,12,2,0\n");
  ProgramStart p(Edition::Sql, {}, dir + "/orders.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  p.frame().resize(1100, 800);
  CKesView* view = p.frame().layoutView();
  CKesComposite& c = *p.doc().composite();
  // The items of the layout: fields by name, texts by their text.
  auto layoutItems = [&] {
    std::vector<std::string> out;
    for (LayoutItem* i = c.readingHead(); i; i = i->nextInReading)
      if (!(i->itemFlags & kItemDeletedOrCut)) out.push_back(framedText(i) + "@" + std::to_string(i->bandLine));
    return out;
  };
  auto placedFields = [&] {
    std::vector<std::string> out;
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
      if (!(f->flags & kFlagNewField) && !(f->itemFlags & kItemDeletedOrCut)) out.push_back(f->name);
    return out;
  };

  p.answerNewJoin("customer", "custno");
  ASSERT_TRUE(p.choose(30610));
  ASSERT_NE(c.GetRelation(1), nullptr) << p.firstMessage();
  const std::vector<std::string> items = layoutItems(), fields = placedFields();
  // The join offers customer's columns for placing; it places none.
  EXPECT_EQ(fields, (std::vector<std::string>{"ordno", "total"}));
  const std::string before = p.printToPdf(dir + "/before.pdf");
  ASSERT_NE(before.find("Orders"), std::string::npos) << p.firstMessage();

  // Insert Field at 4.5 inches on the record line: customer's name.
  int recordLine = 0;
  while (recordLine < p.doc().lastBandLine() && p.doc().bandLine(recordLine).kind != kBandRecord) ++recordLine;
  const BandLine& record = p.doc().bandLine(recordLine);
  ASSERT_EQ(record.kind, kBandRecord);
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint(int(4.5 * p.doc().m_pixelsPerInchX) - p.doc().m_cursor.scrollX,
                           record.bottom - record.pixelHeight / 2 - p.doc().m_cursor.scrollY));
  QTest::keyClick(view, Qt::Key_Insert);
  Dialog* insert = p.host.modeless("#10090");
  ASSERT_NE(insert, nullptr);
  int nameRow = -1;
  for (int row = 0; row < insert->rowCount(1241) && nameRow < 0; ++row)
    if (insert->rowText(1241, row, 0).substr(2) == "name") nameRow = row;
  ASSERT_GE(nameRow, 0);
  insert->userSelectRow(1241, nameRow);
  insert->userClick(kIdOk);
  insert->userClick(kIdCancel);
  ASSERT_NE(std::find(placedFields().begin(), placedFields().end(), "name"), placedFields().end());

  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(layoutItems(), items);
  EXPECT_EQ(placedFields(), fields);
  EXPECT_EQ(p.printToPdf(dir + "/undone.pdf"), before);

  const std::string saved = dir + "/undone.ksq";
  p.host.answerFile(saved);
  ASSERT_TRUE(p.choose(30020));
  ASSERT_EQ(p.doc().pathName(), saved) << p.firstMessage();
  ASSERT_TRUE(p.choose(30000));
  ASSERT_TRUE(p.choose(kCmdRecentFile1));
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  EXPECT_EQ(layoutItems(), items);
  EXPECT_EQ(p.printToPdf(dir + "/reopened.pdf"), before);
}

// The sample orders' fields inserted one after another from the Insert
// Field window, the cursor placed once at the record line's start: each
// starts where the cursor stood, right of the one before, in both
// programs.
TEST(FrameLayoutEdits, FieldsInsertedOneAfterAnotherStandClearOfEachOther) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    SCOPED_TRACE(e == Edition::Sql ? "ksq" : "kxb");
    ProgramStart p(e, {}, test::sampleOrdersScript(e, "[Title]\nTextField=\"Orders\",F,0\n[Record]\n[Summary]\n"));
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.frame().resize(1100, 800);
    p.frame().show();
    CKesView* view = p.frame().layoutView();
    const BandLine& record = p.doc().bandLine(1);
    ASSERT_EQ(record.kind, kBandRecord);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, record.bottom - 3 - p.doc().m_cursor.scrollY));
    QTest::keyClick(view, Qt::Key_Insert);
    Dialog* insert = p.host.modeless("#10090");
    ASSERT_NE(insert, nullptr);
    const LayoutItem* before = nullptr;
    for (int row = 0; row < insert->rowCount(1241); ++row) {
      const std::string name = insert->rowText(1241, row, 0).substr(2);
      SCOPED_TRACE(name);
      const int cursor = p.doc().m_cursor.x;
      insert->userSelectRow(1241, row);
      insert->userClick(kIdOk);
      const LayoutItem* placed = p.doc().m_cursor.current;
      ASSERT_NE(placed, nullptr);
      ASSERT_EQ(placed->bandLine, 1);
      EXPECT_GE(placed->left, cursor);
      if (before) EXPECT_GT(placed->left, before->right);
      before = placed;
    }
    insert->userClick(kIdCancel);
  }
}

// A click on the edge row of a band line, where the rectangle of an item
// of the line above or below reaches, then typing: the text is typed on
// the line clicked and is undone by Ctrl+Z; no item was selected.
TEST(FrameLayoutEdits, TypingAfterAClickOnALinesEdgeMakesAText) {
  struct Case {
    const char* where;
    int line;            // the line whose edge row is clicked
    bool bottomRow;      // its last row, else its first
    const char* beside;  // the item of the other line whose x is clicked
  } cases[] = {{"the record line's last row, over the next line's text", 1, true, "Second"},
               {"the title line's last row, over the record line's field", 0, true, "NAME"},
               {"the second line's first row, over the record line's field", 2, false, "NAME"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    FrameLayout f("edge_typing", "script", {}, kFourLines);
    ASSERT_TRUE(f.p->started) << f.p->firstMessage();
    const LayoutItem* other = f.itemReading(k.beside);
    ASSERT_NE(other, nullptr);
    // An x over the other item and clear of every item of the line clicked.
    int x = -1;
    for (int at = other->left + 2; at < other->right - 2 && x < 0; ++at) {
      bool clear = true;
      for (LayoutItem* i = f.doc().composite()->readingHead(); i; i = i->nextInReading)
        if (i->bandLine == k.line && at >= i->left - 4 && at <= i->right + 4) clear = false;
      if (clear) x = at;
    }
    ASSERT_GE(x, 0);
    const BandLine& b = f.doc().bandLine(k.line);
    f.click(f.at(x, k.bottomRow ? b.bottom : b.topRow()));
    EXPECT_EQ(f.doc().m_selection.total, 0);
    EXPECT_EQ(f.doc().m_cursor.line, k.line);
    const size_t entries = f.stacks().undo.size();
    f.type("Edge");
    f.key(Qt::Key_Return);
    LayoutItem* typed = f.itemReading("Edge");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->bandLine, k.line);
    ASSERT_EQ(f.stacks().undo.size(), entries + 1);
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.itemReading("Edge"), nullptr);
  }
}

// The same report made under an inch and a metric set-up ([Defaults]
// DefMeas) with its second line made one inch tall in Band Line
// Properties (1.00 inches, 2.54 centimetres; the Height page names the
// report's unit on its button): the metric report measures
// in its own unit, with the default margins of half an inch (12.7 mm), and
// prints as the inch report does: its first text 36 points from the
// page's corner, the text below the tall line as far down.
TEST(FrameLayoutEdits, AMetricReportPrintsAtTheSizeOfTheSameReportInInches) {
  struct Measure {
    const char* defaults;
    int measureMode;
    const char* oneInch;
    const char* unitButton;
  } measures[] = {{"1", 1, "1.00", "&Inches"}, {"0", 0, "2.54", "C&entimeters"}};
  std::map<std::string, std::pair<double, double>> placed[2];
  for (size_t m = 0; m < std::size(measures); ++m) {
    const Measure& k = measures[m];
    SCOPED_TRACE(k.oneInch);
    FrameLayout f("measure", "script", {{"Defaults", "DefMeas", k.defaults}, {"Defaults", "SnapTo", "0"}},
                  "[PageHeader]\nTextField=\"Corner\",F,0\n[PageHeader]\n[PageHeader]\nTextField=\"Below\",F,0\n"
                  "[Record]\nCharField=NAME,F,0\n");
    ASSERT_TRUE(f.p->started) << f.p->firstMessage();
    EXPECT_EQ(f.doc().m_page.measureMode, k.measureMode);
    f.clickLine(1);
    ASSERT_EQ(f.selectedLines(), std::vector<int>{1});
    f.p->host.onSheet("Band Line Properties", [&](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(1));
      Dialog& height = *s.page(1);
      EXPECT_EQ(height.text(62), k.unitButton);
      height.userClick(61);  // Freeform
      height.userClick(62);  // in the report's measure
      height.userType(1264, k.oneInch);
      s.userOk();
    });
    ASSERT_TRUE(f.p->choose(30504));  // Format > Properties
    ASSERT_EQ(f.doc().bandLine(1).heightMode, 2);
    const std::string pdf = f.dir + "/measure.pdf";
    ASSERT_FALSE(f.p->printToPdf(pdf).empty()) << f.p->firstMessage();
    const std::vector<std::vector<test::PdfWord>> pages = test::pdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    for (const test::PdfWord& w : pages[0]) placed[m].emplace(w.text, std::make_pair(w.xMin, w.yMin));
    ASSERT_TRUE(placed[m].count("Corner") && placed[m].count("Below")) << pdf;
    EXPECT_NEAR(placed[m]["Corner"].first, 36.0, 0.5);
    EXPECT_NEAR(placed[m]["Corner"].second, 36.0, 0.5);
    EXPECT_GT(placed[m]["Below"].second - placed[m]["Corner"].second, 72.0);
  }
  for (const char* word : {"Corner", "Below", "Name"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(placed[0].count(word) && placed[1].count(word));
    EXPECT_NEAR(placed[1][word].first, placed[0][word].first, 0.5);
    EXPECT_NEAR(placed[1][word].second, placed[0][word].second, 0.5);
  }
}

// A height typed in Band Line Properties is the line's height, whatever
// the rows the report snaps to: 20.5 points shows 20.5 when the sheet
// opens again, 1.25 inches shows 1.25, and each line is that tall; a
// height too small for the line's text grows to hold it.
TEST(FrameLayoutEdits, ATypedLineHeightStaysAsTyped) {
  FrameLayout f("typed_height", "script", {},
                "[PageHeader]\nTextField=\"First\",F,0\n[PageHeader]\nTextField=\"Second\",F,0\n"
                "[PageHeader]\nTextField=\"Third\",F,0\n[Record]\nCharField=NAME,F,0.3\n");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  ASSERT_NE(f.doc().m_snapTo, 0);
  struct Case {
    int line;
    int unitButton;  // 62 the report's measure, 63 points
    const char* typed;
    const char* shown;  // null: too small for the text
    const char* text;
  } cases[] = {{0, 63, "20.5", "20.5", "First"}, {1, 62, "1.25", "1.25", "Second"}, {2, 63, "2.0", nullptr, "Third"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    f.clickLine(k.line);
    ASSERT_EQ(f.selectedLines(), std::vector<int>{k.line});
    bool closed = false;
    f.p->host.onSheet("Band Line Properties", [&](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(1));
      Dialog& height = *s.page(1);
      height.userClick(61);  // Freeform
      height.userClick(k.unitButton);
      height.userType(1264, k.typed);
      closed = s.userOk();
    });
    ASSERT_TRUE(f.p->choose(30504));  // Format > Properties
    ASSERT_TRUE(closed);
    const BandLine& line = f.doc().bandLine(k.line);
    std::string shown;
    f.p->host.onSheet("Band Line Properties", [&](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(1));
      shown = s.page(1)->text(1264);
      s.userCancel();
    });
    ASSERT_TRUE(f.p->choose(30504));
    const LayoutItem* text = f.itemReading(k.text);
    ASSERT_NE(text, nullptr);
    if (k.shown) {
      EXPECT_EQ(shown, k.shown);
      EXPECT_EQ(line.pixelHeight, f.doc().UnitsToPixels(line.height, line.heightMode));
    } else {
      EXPECT_GE(line.pixelHeight, text->lineHeight - text->descent) << shown;
    }
  }
}

// "Orders" clicked and made bold with the format bar's B: B shows
// pressed. Undo takes the bold back and B shows released.
TEST(FrameLayoutEdits, UndoOfABoldChangeReleasesTheFormatBarsBold) {
  FrameLayout f("undo_bold");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  f.p->frame().ShowFormatBar(true);
  QAction* bold = nullptr;
  for (QAction* a : f.p->frame().formatBar()->actions())
    if (actionCommand(a) == 20202) bold = a;
  ASSERT_NE(bold, nullptr);
  auto* item = static_cast<TextItem*>(f.itemReading("Orders"));
  ASSERT_NE(item, nullptr);
  f.click(f.middleOf(item));
  ASSERT_TRUE(item->itemFlags & kItemSelected);
  ASSERT_TRUE(bold->isEnabled());
  EXPECT_FALSE(bold->isChecked());
  bold->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(item->style & 1);
  EXPECT_TRUE(bold->isChecked());
  f.key(Qt::Key_Z, Qt::ControlModifier);
  f.p->app.OnIdle(0);  // the bars' refresh as idle time brings it
  EXPECT_FALSE(item->style & 1);
  EXPECT_FALSE(bold->isChecked());
}

// Text typed on the record line, ended by Enter, clicked on its first,
// middle or last row, the line Automatic or Freeform (20.5 and 30 points,
// whose last row is cut short by the line's bottom): every line keeps its
// height and place, and a click where the next line was lands on that
// line.
TEST(FrameLayoutEdits, TypingOnALineKeepsEveryLineWhereItWas) {
  const int line = 1;
  for (const char* height : {"", "20.5", "30"})
    for (int row : {0, 1, 2}) {
      SCOPED_TRACE(std::string(height) + " row " + std::to_string(row));
      FrameLayout f("typed_line_height", "script", {}, kFourLines);
      ASSERT_TRUE(f.p->started) << f.p->firstMessage();
      if (*height) {
        f.clickLine(line);
        f.p->host.onSheet("Band Line Properties", [&](PropertySheet& s) {
          ASSERT_TRUE(s.userSelectPage(1));
          Dialog& page = *s.page(1);
          page.userClick(61);  // Freeform
          page.userClick(63);  // points
          page.userType(1264, height);
          s.userOk();
        });
        ASSERT_TRUE(f.p->choose(30504));
        f.key(Qt::Key_Escape);
      }
      auto lines = [&] {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i <= f.doc().lastBandLine(); ++i)
          out.emplace_back(f.doc().bandLine(i).pixelHeight, f.doc().bandLine(i).bottom);
        return out;
      };
      const auto before = lines();
      const BandLine& b = f.doc().bandLine(line);
      const int y = row == 0 ? b.topRow() : row == 1 ? b.bottom - b.pixelHeight / 2 : b.bottom;
      f.click(f.at(int(6.0 * f.doc().m_pixelsPerInchX), y));
      ASSERT_EQ(f.doc().m_cursor.line, line);
      ASSERT_EQ(f.doc().m_selection.total, 0);
      f.type("Wg");
      f.key(Qt::Key_Return);
      const LayoutItem* typed = f.itemReading("Wg");
      ASSERT_NE(typed, nullptr);
      EXPECT_EQ(typed->bandLine, line);
      EXPECT_EQ(lines(), before);
      const auto& next = before[size_t(line) + 1];
      f.click(f.at(int(6.5 * f.doc().m_pixelsPerInchX), next.second - next.first / 2));
      EXPECT_EQ(f.doc().m_cursor.line, line + 1);
    }
}

// The rulers hidden with View > Rulers and shown again: the band pane's
// separators, as the screen shows them without a repaint asked for, stand
// on the rows where the layout's bands meet.
TEST(FrameLayoutEdits, TheBandPaneFollowsTheRulersAtOnce) {
  FrameLayout f("pane_rulers", "script", {}, kFourLines);
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  CMainFrame& frame = f.p->frame();
  CBandView* pane = frame.bandPane();
  ASSERT_TRUE(pane && pane->width() > 20);
  auto paneRows = [&] { return f.paneRows(); };
  auto layoutRows = [&] { return f.layoutRows(); };
  ASSERT_FALSE(layoutRows().empty());
  for (int show : {0, 1}) {
    SCOPED_TRACE(show);
    f.p->host.onSheet("Rulers", [&](PropertySheet& s) {
      Dialog& page = *s.page(0);
      for (int box : {1184, 1185, 1186, 1187})
        if (page.isChecked(box) != show) page.userClick(box);
      s.userOk();
    });
    ASSERT_TRUE(f.p->choose(32829));  // View > Rulers
    ASSERT_EQ(frame.layoutView()->topRuler()->isVisible(), show == 1);
    std::vector<int> expected = layoutRows();
    // A shown top ruler adds its own edge just above the first row.
    if (show) expected.insert(expected.begin(), f.view->mapTo(&frame, QPoint(0, -1)).y());
    EXPECT_EQ(paneRows(), expected);
  }
}

// Properties (F9) names a table's field by its table's alias and a
// calculation by its name alone, in a report read from its script and in
// the same report saved and opened again.
TEST(FrameLayoutEdits, ThePropertiesSheetNamesATablesFieldByItsAliasACalculationBare) {
  const std::string sections = "[Record]\nCharField=NAME,F,0.3\nCalcChar=Up,F,3,0,,14,\"UPPER(NAME)\"\n";
  auto labels = [](FrameLayout& f) {
    std::vector<std::string> shown;
    for (const char* field : {"NAME", "Up"}) {
      LayoutItem* item = f.itemReading(field);
      if (!item) {
        ADD_FAILURE() << field << " is not on the layout";
        continue;
      }
      f.click(f.at(0, 0));
      f.click(f.middleOf(item));
      f.p->host.onSheet("Properties", [&](PropertySheet& s) {
        shown.push_back(s.activePage()->text(310));
        s.userCancel();
      });
      EXPECT_TRUE(f.p->choose(30504));  // Format > Properties
    }
    return shown;
  };
  std::string saved;
  {
    FrameLayout f("field_label", "script", {}, sections);
    ASSERT_TRUE(f.p->started) << f.p->firstMessage();
    EXPECT_EQ(labels(f), (std::vector<std::string>{"ORDERS->NAME", "Up"}));
    saved = f.dir + "/orders.kxb";
    f.p->host.answerFile(saved);
    ASSERT_TRUE(f.p->choose(30020));  // File > Save As
    ASSERT_TRUE(test::fileExists(saved));
  }
  FrameLayout reopened("field_label", saved, {}, sections);
  ASSERT_TRUE(reopened.p->started) << reopened.p->firstMessage();
  EXPECT_EQ(labels(reopened), (std::vector<std::string>{"ORDERS->NAME", "Up"}));
}

// A picture made taller in Picture Properties (F9) takes the band lines
// down with it, and the band pane shows them so at once.
TEST(FrameLayoutEdits, APictureMadeTallerMovesTheBandPaneAtOnce) {
  FrameLayout f("picture_panes", "script", {}, kFourLines);
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  f.placePicture("tall.png", QSize(60, 30), 1, 5.0);
  PictureItem* picture = nullptr;
  for (auto& p : f.doc().m_pictures)
    if (!(p->itemFlags & kItemDeletedOrCut)) picture = p.get();
  ASSERT_NE(picture, nullptr) << f.p->firstMessage();
  // A shown top ruler adds its own edge just above the first row.
  auto expected = [&] {
    std::vector<int> rows = f.layoutRows();
    if (f.p->frame().layoutView()->topRuler()->isVisible())
      rows.insert(rows.begin(), f.view->mapTo(&f.p->frame(), QPoint(0, -1)).y());
    return rows;
  };
  const std::vector<int> before = f.layoutRows();
  ASSERT_EQ(f.paneRows(), expected());
  f.click(f.middleOf(picture));
  f.p->host.onDialog("DIMGMOD", [&](Dialog& d) {
    d.userClick(204);  // Stretch
    d.userType(206, "1.00");
    d.userType(208, "1.50");
    d.userClick(kIdOk);
  });
  f.key(Qt::Key_F9);
  ASSERT_NE(f.layoutRows(), before) << "the picture's band grew";
  EXPECT_EQ(f.paneRows(), expected());
}

// Tab and Shift+Tab step the current object through the reading order
// from the keyboard cursor, and the status bar follows the keys: the
// current object's prompt, as a click on it shows, and the cursor's band
// line and place after a cursor key.
TEST(FrameLayoutEdits, TabAndShiftTabStepTheCurrentObjectAndTheStatusBarFollows) {
  FrameLayout f("tab_steps", "script", {},
                "[Title]\nTextField=\"One\",F,0\nTextField=\"Two\",F,2\nTextField=\"Three\",F,4\n"
                "[Record]\nCharField=NAME,F,0.3\n");
  ASSERT_TRUE(f.p->started) << f.p->firstMessage();
  KesStatusBar* status = f.p->frame().statusBar();
  LayoutItem* two = f.itemReading("Two");
  LayoutItem* three = f.itemReading("Three");
  ASSERT_TRUE(two && three);
  f.click(f.middleOf(two));
  const std::string twoPrompt = status->paneText(0);
  ASSERT_FALSE(twoPrompt.empty());
  f.click(f.onLine(0, 1.0));
  f.key(Qt::Key_Tab);
  EXPECT_EQ(f.doc().m_cursor.current, two);
  f.key(Qt::Key_Tab);
  EXPECT_EQ(f.doc().m_cursor.current, three);
  EXPECT_NE(status->paneText(0), twoPrompt);
  f.key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(f.doc().m_cursor.current, two);
  EXPECT_EQ(status->paneText(0), twoPrompt);

  f.click(f.onLine(0, 1.0));
  ASSERT_TRUE(test::waitUntil([&] { return !status->paneText(1).empty(); }));
  const std::string onTitle = status->paneText(1);
  f.key(Qt::Key_Down);
  ASSERT_NE(f.doc().m_cursor.line, 0);
  EXPECT_TRUE(test::waitUntil([&] { return status->paneText(1) != onTitle; })) << onTitle;
}
