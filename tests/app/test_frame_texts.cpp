// Texts of the main frame over a report: the status line after the text
// editor closes and after an Open that failed, the band pane wide enough
// for its band names, the Undo item of a typed text, Group Order only with
// a report, and a field standing in a box painted whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app/status_bar.h"
#include "dialogs/fields/sort_group_dialogs.h"
#include "dialogs/report/install_report_dialogs.h"
#include "document/rep_io.h"
#include "layout/band_view.h"
#include "layout/edit_text.h"
#include "layout/layout_views.h"
#include "layout/line_box_tool.h"
#include "platform/codepage.h"
#include "platform/commands/menus.h"
#include "tests/app/layout_frame_report.h"
#include "tests/support/typed_keys.h"

using namespace kes;
using test::LayoutFrameReport;

namespace {

// ORDERS grouped by SHIPPED: a page header, the group header named
// "1GH-SHIPPED", the record line and a summary.
constexpr char kGroupedScript[] =
    "[PageHeader]\nTextField=\"Orders\",F,0,0,B\n"
    "[GroupHeader1]\nCharField=SHIPPED,F,0\n"
    "[Record]\nCharField=NAME,F,0.5\n"
    "[Record]\n"
    "[Summary]\nTextField=\"Total\",F,0\n"
    "[Sort]\nSortField1=SHIPPED\n";

struct FrameTexts : LayoutFrameReport {
  CKesView* view = nullptr;
  void open(const char* folder) {
    ixw::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 20, 0}, {"SHIPPED", 'C', 10, 0}};
    ASSERT_NO_FATAL_FAILURE(build(folder, layout,
                                  {ixw::recordBytes(false, {ixw::charValue("Ann", 20), ixw::charValue("Yes", 10)})},
                                  kGroupedScript));
    view = frame->layoutView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QCoreApplication::processEvents();
  }
  QPoint client(int x, int y) const { return {x - doc.m_cursor.scrollX, y - doc.m_cursor.scrollY}; }
  int recordLine() const {
    for (int i = 0; i <= doc.lastBandLine(); ++i)
      if (doc.bandLine(i).kind == kBandRecord) return i;
    return -1;
  }
  QPoint emptyOn(int line) const { return client(doc.ColumnsToPixels(60), doc.bandLine(line).baseline - 2); }
  void type(const char* text) {
    for (const char* p = text; *p; ++p) {
      QWidget* target = view->textEditor() ? static_cast<QWidget*>(view->textEditor()) : view;
      QTest::keyClicks(target, QString(QChar(*p)));
    }
  }
  void key(int k) {
    QWidget* target = view->textEditor() ? static_cast<QWidget*>(view->textEditor()) : view;
    QTest::keyClick(target, Qt::Key(k));
  }
};

}  // namespace

// The editor's instruction leaves the status line with the editor, by
// Enter as by Escape.
TEST_F(FrameTexts, TheEditorsInstructionGoesWithTheEditor) {
  ASSERT_NO_FATAL_FAILURE(open("texts_editor"));
  const std::string instruction = "Edit text field. Press Enter when done, Esc to cancel";
  for (int end : {Qt::Key_Escape, Qt::Key_Return}) {
    QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(recordLine() + 1));
    type("Note");
    ASSERT_NE(view->textEditor(), nullptr);
    EXPECT_EQ(frame->statusBar()->paneText(0), instruction);
    key(end);
    EXPECT_EQ(view->textEditor(), nullptr);
    EXPECT_NE(frame->statusBar()->paneText(0), instruction) << end;
    EXPECT_NE(frame->statusBar()->promptText(), instruction) << end;
  }
}

// Typing on the layout takes 254 letters of any script; the next one
// beeps and the status line says how much a text holds.
TEST_F(FrameTexts, ATextAtItsLimitBeepsAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(open("texts_full"));
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(recordLine() + 1));
  const QString letters = QString(127, QChar(0x0416)) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(127);
  test::typeKeys(view, letters.left(1));
  ASSERT_NE(view->textEditor(), nullptr);
  test::typeKeys(view->textEditor(), letters.mid(1));
  EXPECT_EQ(view->textEditor()->text(), letters);
  const int beeps = host.beeps();
  test::typeKeys(view->textEditor(), QString(QChar(0x0416)));
  EXPECT_EQ(host.beeps(), beeps + 1);
  EXPECT_EQ(view->textEditor()->text(), letters);
  EXPECT_EQ(frame->statusBar()->paneText(0),
            "Enter up to 254 characters. You do not need to add quotes or delimiters.");
  key(Qt::Key_Escape);
}

// A text item of 254 letters a script placed (Cyrillic, Chinese, emoji:
// 1,270 bytes held) is saved and read back whole, and shown whole.
TEST_F(FrameTexts, ATextOf254LettersIsSavedWhole) {
  std::string letters;
  for (int i = 0; i < 254; ++i) letters += i % 3 == 0 ? "\xD0\x96" : i % 3 == 1 ? "\xE4\xB8\xAD" : "\xF0\x9F\x98\x80";
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}};
  ASSERT_NO_FATAL_FAILURE(build("texts_long_saved", layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 20)})},
                                "[Record]\nTextField=\"" + letters + "\",F,0\nCharField=NAME,F,1\n"));
  ASSERT_NO_FATAL_FAILURE(saveAndReopen("long.kxb"));
  const TextItem* t = doc.textItems();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cp1252ToUtf8(t->text), letters);
  EXPECT_EQ(t->length, 254);
  EXPECT_EQ(cp1252ToUtf8(t->shownText()), letters);
  // Chosen on the layout, it is named on the status line as far as the
  // line holds it, in whole letters.
  view = frame->layoutView();
  QTest::mouseClick(view, Qt::LeftButton, {}, client(t->left + 4, t->bottom - t->descent - 2));
  ASSERT_EQ(doc.m_cursor.current, t);
  const std::string prompt = cp1252ToUtf8(frame->statusBar()->paneText(0)), head = "Text: \"";
  ASSERT_GT(prompt.size(), head.size() + 20) << prompt;
  EXPECT_EQ(prompt.substr(0, head.size()), head);
  EXPECT_EQ(letters.compare(0, prompt.size() - head.size(), prompt, head.size()), 0) << prompt;
}

// A typed text is undone as "Insert Text", in the Edit menu as in the
// Undo drop-down.
TEST_F(FrameTexts, TheUndoOfATypedTextNamesAText) {
  ASSERT_NO_FATAL_FAILURE(open("texts_undo"));
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(recordLine() + 1));
  type("Note");
  key(Qt::Key_Return);
  ASSERT_FALSE(view->UndoTexts().empty());
  EXPECT_EQ(view->UndoTexts().front(), "Insert Text \"Note\"");
  EXPECT_EQ(*frame->router().state(30100).text(), "&Undo Insert Text\bCtrl+Z");
}

// Group Order waits for a report.
TEST_F(FrameTexts, GroupOrderOnlyWithAReport) {
  ASSERT_NO_FATAL_FAILURE(open("texts_group_order"));
  doc.m_reportDialogs.groupOrder = [](CKesDoc& d) { return RunGroupOrderDialog(d); };
  QAction* group = menuCommand(30630);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isEnabled());
  doc.m_bReportLoaded = false;
  group = menuCommand(30630);
  EXPECT_FALSE(group->isEnabled());
  doc.m_bReportLoaded = true;
}

// Every band name fits the band pane beside the strip of its markers.
TEST_F(FrameTexts, TheBandPaneIsWideEnoughForItsNames) {
  ASSERT_NO_FATAL_FAILURE(open("texts_band_pane"));
  QCoreApplication::processEvents();
  CBandView* pane = frame->bandPane();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->isVisible());
  std::vector<std::string> names;
  for (int i = 0; i <= doc.lastBandLine(); ++i)
    if (doc.bandLine(i + 1).kind != doc.bandLine(i).kind) names.push_back(doc.GetBandLineName(doc.bandLine(i).kind));
  EXPECT_NE(std::find(names.begin(), names.end(), "1GH-SHIPPED"), names.end());
  for (const std::string& name : names)
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(QString::fromStdString(name)) + 1 + 12, pane->width()) << name;
  frame->grab().save(QString(KES_BINARY_DIR) + "/frame_band_pane.png");
}

// Open of a report whose table cannot be found, the search for it
// cancelled, fails; the status line then names no file of it.
TEST_F(FrameTexts, AFailedOpenLeavesNoFileNameOnTheStatusLine) {
  ASSERT_NO_FATAL_FAILURE(open("texts_failed_open"));
  InstallReportDialogs(doc);
  const std::string report = dir + "/orders.kxb";
  ASSERT_EQ(doc.repIO()->WriteToStorage(report), 0);
  ASSERT_EQ(std::remove((dir + "/ORDERS.DBF").c_str()), 0);
  doc.SetModifiedFlag(false);
  host.answerFile(report);
  host.cancelFile();  // the table is not located
  QAction* openCommand = menuCommand(32001);
  ASSERT_NE(openCommand, nullptr);
  openCommand->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(host.fileRequests().size(), 2u);
  EXPECT_FALSE(doc.m_bReportLoaded);
  const std::string pane = frame->statusBar()->paneText(0);
  EXPECT_EQ(pane.find("ORDERS"), std::string::npos) << pane;
}

// A box over the part of a field's sample text that runs past the field's
// rectangle: repainting the box's area (as when it is deselected) paints
// the text there as the whole layout does.
TEST_F(FrameTexts, ABoxsAreaRepaintsTheFieldTextUnderIt) {
  ASSERT_NO_FATAL_FAILURE(open("texts_box_over_field"));
  LayoutItem* name = nullptr;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == "NAME") name = i;
  ASSERT_NE(name, nullptr);
  // The sample text runs past the field's rectangle, under the box.
  name->right = name->left + 20;
  const QPoint corner = client(name->right + 6, name->top - 4);
  BoxItem* box = CreateLineBox(doc, corner.x(), corner.y(), corner.x() + 60, corner.y() + (name->bottom - name->top) + 8,
                               kItemBox);
  ASSERT_NE(box, nullptr);
  doc.DeselectAllItems();
  const QRect area = QRect(client(box->left, box->top), client(box->right, box->bottom)).adjusted(-2, -2, 2, 2);
  QImage whole(view->size(), QImage::Format_RGB32);
  view->render(&whole);
  QImage part = whole.copy();
  part.fill(Qt::white);
  view->render(&part, area.topLeft(), QRegion(area));
  frame->grab().save(QString(KES_BINARY_DIR) + "/frame_box_over_field.png");
  int differing = 0, dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      differing += whole.pixel(x, y) != part.pixel(x, y) ? 1 : 0;
      dark += qGray(whole.pixel(x, y)) < 100 ? 1 : 0;
    }
  EXPECT_GT(dark, 0);
  EXPECT_EQ(differing, 0);
}
