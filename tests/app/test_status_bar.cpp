// The status bar's prompts and position text, as tables.
#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QTest>

#include <cstring>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/status_bar.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "layout/object_transfer.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/app/program_frame.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

// A status bar joined to a document and a layout view without the main window. Members are built
// in the order written, so the application comes before the widgets and app before doc, which
// refers into it; keep that order when adding members.
struct BarFixture {
  // The widgets below need the application first.
  struct AppFirst {
    AppFirst() { test::ensureApp(); }
  } appFirst;
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  CKesView view;
  KesStatusBar bar;
  uint16_t state = 0;
  CKesComposite* c = nullptr;

  BarFixture() {
    EXPECT_TRUE(doc.CreateReportObjects());
    // The composite is fetched only after CreateReportObjects() has succeeded in making the
    // report's objects.
    c = doc.composite();
    view.AttachDocument(nullptr, &doc);
    bar.AttachDocument(&doc);
    bar.SetFrameState(&state, &view);
    // There is no data source here, so this function supplies the column type that the SQL edition
    // prints after \"DB:\".
    bar.m_columnTypeName = [](const FieldRecord& f) { return f.type() == kKindNumeric ? "NUMERIC" : "VARCHAR"; };
    doc.m_bReportLoaded = true;
    for (int i = 0; i < 3; ++i) doc.bandLine(i).kind = kBandRecord;
  }
  int table(const char* alias) {
    int slot = c->NewTableSlot();
    std::strcpy(c->tableSlot(slot)->alias, alias);
    return slot;
  }
  // Fields are numbered in the order they are created, and the band line conditions below refer to
  // them by that number. The composite makes the record, so tests do not delete it.
  FieldRecord* field(const char* name, uint32_t kind, int slot) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->tableSlot = uint8_t(slot);
    return f;
  }
  std::string prompt(const LayoutItem* item) {
    char out[335];
    // Makes an untouched buffer read as an empty string if no prompt is written.
    out[0] = 0;
    bar.GetPromptText(item, out, sizeof out);
    return out;
  }
};

}  // namespace

TEST(StatusBar, FieldPrompts) {
  // The table name appears only when the report has a second table, joined with a dot in the SQL
  // edition and with an arrow in Xbase. Only the SQL edition adds the database type.
  struct Case {
    Edition edition;
    int tables;
    const char* expected;
  } cases[] = {
      {Edition::Sql, 1, "AMOUNT:  (Numeric / 8.2) (DB: NUMERIC)"},
      {Edition::Sql, 2, "ORDERS.AMOUNT:  (Numeric / 8.2) (DB: NUMERIC)"},
      {Edition::Xbase, 1, "AMOUNT:  (Numeric / 8.2) "},
      {Edition::Xbase, 2, "ORDERS->AMOUNT:  (Numeric / 8.2) "},
  };
  for (const Case& k : cases) {
    // Set before the fixture so that the document is built in that edition, and ended after the
    // fixture is gone.
    EditionScope scope(k.edition);
    BarFixture f;
    f.table("ORDERS");
    if (k.tables == 2) f.table("CUSTOMER");
    FieldRecord* amount = f.field("AMOUNT", kKindNumeric, 0);
    // A width of 10 with 2 decimals is printed as 8.2.
    amount->columnWidth = 10;
    amount->decimals = 2;
    EXPECT_EQ(f.prompt(amount), k.expected);
    // A duplicate describes the field it duplicates.
    FieldRecord* dup = f.c->CreateDuplicateField(amount);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(f.prompt(dup), k.expected);
  }
}

TEST(StatusBar, CommentsCalculationsMemosAndOtherItems) {
  BarFixture f;
  f.table("ORDERS");
  FieldRecord* amount = f.field("AMOUNT", kKindNumeric, 0);
  amount->comment = "Net amount";
  FieldRecord* tax = f.field("TAX", kKindNumeric | kKindCalculated, 0);
  // The tab and the line end are dropped, not turned into blanks, so the prompt reads \"AMOUNT
  // *0.2\".
  tax->expressionText = "AMOUNT *\t0.2\r\n";
  FieldRecord* notes = f.field("NOTES", kKindMemo, 0);
  TextItem text;
  text.text = "Hello";
  text.length = 5;
  PictureItem picture;
  picture.itemFlags = kItemPicture;
  picture.path = "/pics/logo.bmp";
  // At 96 pixels to the inch this is 192 pixels. The width is printed as 1.92, which is 192 over
  // 100, as in the position text with its 10 pixel columns at pitch 10; the height is 96 over 96,
  // or 1.00.
  picture.right = 2 * gdi::screenDpiX();
  picture.bottom = gdi::screenDpiY();
  BoxItem line;
  line.itemFlags = kItemLine;
  // 144 pixels, printed as 144 over 96, or 1.50 inches; a line's length does not go by columns as
  // the picture's width does.
  line.right = gdi::screenDpiX() * 3 / 2;
  struct Case {
    const LayoutItem* item;
    const char* expected;
  } cases[] = {
      {amount, "Net amount  "},
      {tax, "TAX: AMOUNT *0.2"},
      {notes, "NOTES:    (Memo)"},
      {&text, "Text: \"Hello\""},
      {&line, "Line (Record,1.50 inches)"},
      {&picture, "Picture: logo.bmp  (Record, 1.92W x 1.00H inches)"},
  };
  for (const Case& k : cases) EXPECT_EQ(f.prompt(k.item), k.expected);
  // The comment replaces a calculation's expression when asked to.
  tax->comment = "Sales tax";
  // A calculation's comment stands alone, while the column's comment above is followed by two
  // blanks.
  EXPECT_EQ(f.prompt(tax), "Sales tax");
  // The comment is still there; only the setting brings the expression back.
  f.doc.m_settings.showCalcComment = 0;
  EXPECT_EQ(f.prompt(tax), "TAX: AMOUNT *0.2");
}

TEST(StatusBar, TotalsBandNamesAndFillCharacters) {
  BarFixture f;
  FieldRecord* amount = f.field("AMOUNT", kKindNumeric, 0);
  // A total belongs to no table: it carries the not-a-column kind, and its link to the field it
  // counts is that field's index, not a pointer.
  FieldRecord* count = f.field("N", kKindNumeric | kKindNotColumn, 0x80);
  count->flags |= kFlagTotal;
  count->linkedField = f.c->IndexOfField(amount);
  count->totalType = kTotalCount;
  count->resetLevel = kLevelGrand;
  count->accumulation = kLevelEveryRecord;
  // A condition that is not empty adds the word Conditional and the text at the end, with its
  // trailing blanks trimmed.
  count->conditionText = "AMOUNT > 0  ";
  f.doc.bandLine(1).kind = 72;
  BoxItem line;
  line.itemFlags = kItemLine;
  line.bandLine = 1;
  line.right = gdi::screenDpiX();
  f.doc.output().m_FontTable.append({"Courier-LD", 400, 700, 400, 2});
  TextItem text;
  // Byte 250 is shown as a blank. It is added as a separate char because in a hex escape the
  // following B would be read as one more digit.
  text.text = std::string("A") + char(250) + "B";
  text.length = 3;
  text.typeface = 0;
  struct Case {
    const LayoutItem* item;
    std::string expected;
  } cases[] = {
      {count, "N: Count(AMOUNT, Grand, Every, Running, Conditional) Condition: AMOUNT > 0"},
      {&line, "Line (3-GrpFoot,1.00 inches)"},
      {&text, "Text: \"A B\""},
  };
  for (const Case& k : cases) EXPECT_EQ(f.prompt(k.item), k.expected);
}

TEST(StatusBar, BandLinePromptNeedsOneCondition) {
  BarFixture f;
  f.field("PAID", kKindLogical, 0);
  f.field("LATE", kKindLogical, 0);
  struct Case {
    int field0, field1;
    bool whenFalse0, whenFalse1;
    const char* expected;  // null: no prompt, pane cleared
  } cases[] = {
      {0, 0, false, false, "Print when PAID is TRUE"},
      {1, 1, true, true, "Print when LATE is FALSE"},
      {0, 1, false, false, nullptr},
      {0, 0, false, true, nullptr},
      {-1, -1, false, false, nullptr},
  };
  for (const Case& k : cases) {
    // An earlier text is put in first, so an empty pane proves that it was cleared and not merely
    // never filled.
    f.bar.SetPrompt("old");
    for (int i : {0, 1}) {
      BandLine& b = f.doc.bandLine(i);
      // Both lines get bit 0x04; 0x08 is added where the line prints when the field is false.
      b.flags = 0x04 | ((i ? k.whenFalse1 : k.whenFalse0) ? 0x08 : 0);
      b.conditionField = i ? k.field1 : k.field0;
    }
    // With no item given, the prompt comes from the band lines' condition.
    f.bar.ShowItemPrompt(nullptr, false);
    EXPECT_EQ(f.bar.paneText(0), k.expected ? k.expected : "") << k.field0 << k.field1;
  }
}

TEST(StatusBar, PositionTextAndLibraryPrompt) {
  BarFixture f;
  // The position has pane 1 to itself, and simple mode has just one pane.
  f.bar.SetSimpleMode(false);
  // Lines count from 0 inside the document and from 1 in the text, so 2 is shown as 3.
  f.doc.m_cursor.line = 2;
  f.doc.m_cursor.x = gdi::screenDpiX() * 5 / 4;
  f.bar.UpdateLinePosition();
  // 120 pixels are 12 columns of 10 pixels at pitch 10: 1.2 inches.
  EXPECT_EQ(f.bar.positionText(), "Line:   3   Inch: 1.20");
  // The same place again does not rebuild the text.
  f.bar.SetText(1, "kept");
  f.bar.UpdateLinePosition();
  EXPECT_EQ(f.bar.positionText(), "kept");
  f.doc.m_page.measureMode = 0;
  // The cursor has not moved, so the place check alone would keep the old text; Refresh() rebuilds
  // it. 1.2 inches times 2.54 is 3.048, shown as 3.05.
  f.bar.Refresh();
  EXPECT_EQ(f.bar.positionText(), "Line:   3   Cent: 3.05");

  f.doc.m_settings.libraryPath = "/reports/STANDARD.KP6";
  f.bar.ShowLibraryPrompt();
  // Only the file name after the last slash is shown.
  EXPECT_EQ(f.bar.paneText(0), "Library: STANDARD.KP6");
  f.doc.m_settings.libraryPath.clear();
  f.bar.ShowLibraryPrompt();
  EXPECT_EQ(f.bar.paneText(0), "Library:  (None)");
}

TEST(StatusBar, SimpleModeKeepsTheInstruction) {
  BarFixture f;
  f.bar.SetSimpleMode(false);
  f.bar.SetPrompt(std::string(150, 'p').c_str());
  // A prompt of 150 characters is cut to 100.
  EXPECT_EQ(f.bar.promptText().size(), 100u);
  f.bar.ShowSimpleText("Mark the lines");
  EXPECT_TRUE(f.bar.simpleMode());
  EXPECT_EQ(f.bar.paneCount(), 1);
  // In simple mode a new prompt is remembered but not shown, and Refresh() does not bring it out
  // either. Leaving the mode puts it into pane 0.
  f.bar.SetPrompt("something else");
  f.bar.Refresh();
  EXPECT_EQ(f.bar.paneText(0), "Mark the lines");
  f.bar.LeaveSimpleMode();
  EXPECT_FALSE(f.bar.simpleMode());
  EXPECT_EQ(f.bar.paneCount(), 4);
  EXPECT_EQ(f.bar.paneText(0), "something else");
  // Offscreen the platform tells no lock state.
  EXPECT_EQ(f.bar.paneText(2), "");
  EXPECT_EQ(f.bar.paneText(3), "");
}

// The SQL program's window over the demo's orders: a click on a field
// names its column's type as the source gives it, a field whose column
// has gone is marked "Missing ", an embedded object names its kind, and
// the lock panes show CAP and NUM as the keyboard tells them.
TEST(StatusBarInFrame, FieldTypesMissingColumnsObjectsAndLocks) {
  ASSERT_TRUE(test::sampleDatabase());
  test::ProgramFrame p(Edition::Sql, {},
                       test::sampleOrdersScript(Edition::Sql, "[Record]\nCharField=ORDNO,F,0\n"
                                                              "NumField=CUSTNO,F,1.5,0,,6,0,0\n"
                                                              "NumField=TOTAL,F,3,0,,9,2,0\n"));
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  CMainFrame* frame = p.frame();
  frame->show();
  CKesView* view = frame->layoutView();
  KesStatusBar* bar = frame->statusBar();
  CKesDoc& doc = p.doc();
  // Finds a placed field by name in reading order. The list also holds items that are not fields,
  // so the flag is tested before the cast. Case is ignored because the source gives the names in
  // lower case.
  auto placed = [&](const char* name) -> FieldRecord* {
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if ((i->itemFlags & kItemField) && equalNoCase1252(static_cast<FieldRecord*>(i)->name, name))
        return static_cast<FieldRecord*>(i);
    return nullptr;
  };
  // Clicks the middle of an item and returns the prompt. Items are placed in layout coordinates
  // and the mouse in the view's, so the scroll offset is taken off: an item from 100 to 180 with a
  // scroll of 40 is clicked at 100.
  auto clickOn = [&](const LayoutItem* i) {
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint((i->left + i->right) / 2 - doc.m_cursor.scrollX, (i->top + i->bottom) / 2 - doc.m_cursor.scrollY));
    return bar->paneText(0);
  };
  struct Case {
    const char* field;
    const char* prompt;
  } cases[] = {
      {"ORDNO", "ordno:  (Character) (DB: VarChar)"},
      {"CUSTNO", "custno:  (Numeric / 20.0) (DB: Integer)"},
      {"TOTAL", "total:  (Numeric / 20.2) (DB: Float)"},
  };
  for (const Case& k : cases) {
    FieldRecord* f = placed(k.field);
    ASSERT_NE(f, nullptr) << k.field;
    EXPECT_EQ(clickOn(f), k.prompt);
  }
  // A column the table no longer has.
  FieldRecord* ordno = placed("ORDNO");
  // Setting the option by hand marks the column as gone without changing the sample table.
  ordno->options |= kOptDoubtfulRelation;
  EXPECT_EQ(clickOn(ordno), "ordno:  (Missing Character) (DB: VarChar)");
  char text[335];
  // The result tells a missing column apart from a sound one, 1 against 0, so a caller need not
  // search the text.
  EXPECT_EQ(bar->GetPromptText(ordno, text, sizeof text), 1);
  ordno->options &= ~uint32_t(kOptDoubtfulRelation);
  EXPECT_EQ(bar->GetPromptText(ordno, text, sizeof text), 0);

  // An embedded PDF document.
  const std::string file = test::scratchDir("bar_object") + "/notes.pdf";
  test::writeFile(file, "%PDF-1.4\n%%EOF\n");
  // The clicks above may have moved the cursor, so it is put back on the first line before the
  // object is inserted.
  doc.m_cursor.line = 0;
  CKesCntrItem* object = InsertObjectFile(doc, file, false);
  ASSERT_NE(object, nullptr);
  // The description depends on the system's MIME database, so the expected words are taken from
  // there and not written out.
  const std::string kind = QMimeDatabase().mimeTypeForName("application/pdf").comment().toStdString();
  ASSERT_FALSE(kind.empty());
  // Only the start of the prompt is compared; what follows the bracket is left open.
  EXPECT_EQ(clickOn(&object->item).rfind("OLE Object: " + kind + "  (", 0), 0u) << bar->paneText(0);

  // The keyboard's locks, read when the window is idle.
  KeyboardLocks locks{true, true, false};
  // The lambda holds locks by reference, so changing the variable below is enough for the next
  // idle update to see new keys. The second value drives CAP and the third NUM.
  bar->m_lockKeys = [&] { return locks; };
  frame->OnIdleUpdate();
  EXPECT_EQ(bar->paneText(2), "CAP");
  EXPECT_EQ(bar->paneText(3), "");
  locks = {true, false, true};
  // No key event is sent: the panes change only because the idle update asks again, and a lock
  // that has been released empties its pane.
  frame->OnIdleUpdate();
  EXPECT_EQ(bar->paneText(2), "");
  EXPECT_EQ(bar->paneText(3), "NUM");
}
