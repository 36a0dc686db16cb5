// Typing text on the layout: QTest keys on an offscreen layout view open
// the one-line editor, grow and narrow it, end it by Enter, Esc and Down,
// and leave text items (with their undo) in the report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "document/undo_list.h"
#include "layout/text_commit.h"
#include "platform/codepage.h"
#include "tests/layout/layout_view_fixture.h"
#include "tests/support/typed_keys.h"

using namespace kes;

namespace {

// Records the rectangles the views are told to repaint (hint 106; the
// rectangle is handed over in the layout view).
struct TypedHintLog : CKesDocView {
  const CKesDocView* holder = nullptr;
  std::vector<QRect> rects;
  void OnUpdate(CKesDocView*, int hint) override {
    const Rect& r = holder->storedRect;
    if (hint == 106) rects.push_back(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
  }
};

struct LayoutTextEdit : test::LayoutViewFixture {
  void SetUp() override {
    LayoutViewFixture::SetUp();
    c->m_hardSpace = '~';
  }
  void cursorAt(int line, int column) {
    doc.m_cursor.line = line;
    doc.m_cursor.x = doc.ColumnsToPixels(column);
    doc.m_cursor.y = doc.bandLine(line).baseline;
    doc.m_cursor.current = nullptr;
  }
  // Keys go where the application's focus would send them: the editor
  // while one is open, else the view.
  QWidget* keyTarget() { return view->textEditor() ? static_cast<QWidget*>(view->textEditor()) : view.get(); }
  void typeKeys(const char* s) {
    for (; *s; ++s) QTest::keyClick(keyTarget(), *s);
  }
  // Letters of any script, one key each.
  void typeText(const QString& s) {
    for (QChar ch : s) test::typeKeys(keyTarget(), QString(ch));
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(keyTarget(), k, m); }
  std::vector<TextItem*> liveTexts() {
    std::vector<TextItem*> out;
    for (TextItem* t = doc.textItems(); t; t = t->nextInList)
      if (!(t->itemFlags & kItemDeletedOrCut)) out.push_back(t);
    return out;
  }
};

TEST_F(LayoutTextEdit, TypedBlanksShowAndStoreTheFillCharacterAndEnterLeavesAnUndoableText) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  open();
  cursorAt(1, 4);
  typeKeys("a b");
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->text(), QString("a~b"));
  EXPECT_TRUE(view->editingInPlace());
  EXPECT_TRUE(doc.m_inPlaceEditorOpen);
  // A second editor is refused while this one is open.
  EXPECT_FALSE(view->CreateTextEditor(nullptr, 254, "x", '~'));
  EXPECT_EQ(view->textEditor()->text(), QString("a~b"));

  key(Qt::Key_Return);
  EXPECT_EQ(view->textEditor(), nullptr);
  EXPECT_FALSE(view->editingInPlace());
  auto texts = liveTexts();
  ASSERT_EQ(texts.size(), 1u);
  TextItem* t = texts[0];
  EXPECT_EQ(t->text, "a~b");
  EXPECT_EQ(t->length, 3);
  EXPECT_EQ(t->bandLine, 1);
  EXPECT_EQ(t->left, doc.ColumnsToPixels(4));
  EXPECT_EQ(t->textFlags, 0x10);
  EXPECT_EQ(doc.m_cursor.current, t);
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(doc.m_pUndoStack->undo.size(), 1u);
  const UndoEntry& e = doc.m_pUndoStack->undo.back();
  EXPECT_EQ(e.type, kUndoInsert);
  EXPECT_EQ(e.firstItem(), t);
  // The new text is in the reading order, so it paints and saves.
  bool linked = false;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) linked |= i == t;
  EXPECT_TRUE(linked);
  view->OnEditUndo();
  EXPECT_TRUE(liveTexts().empty());
}

TEST_F(LayoutTextEdit, EscapeEmptyAndUnchangedEditsOfAnExistingText) {
  lines({kBandRecord, kBandRecord});
  TextItem* kept = text("Keep", 0, 2);
  TextItem* gone = text("Gone", 1, 2);
  open();
  // Esc: the item stays as it was, and is painted again.
  doc.m_pEditText = kept;
  ASSERT_TRUE(doc.BeginTextEdit(0));
  EXPECT_EQ(view->textEditor()->text(), QString("Keep"));
  typeKeys("er");
  key(Qt::Key_Escape);
  EXPECT_EQ(view->textEditor(), nullptr);
  EXPECT_EQ(kept->text, "Keep");
  EXPECT_EQ(doc.m_pEditText, nullptr);
  EXPECT_GT(test::LayoutViewFixture::inked(shot(), QRect(QPoint(kept->left, kept->top), QPoint(kept->right, kept->bottom))), 10);

  // Changed text: the item takes it and refits; blanks become fill.
  doc.m_pEditText = kept;
  ASSERT_TRUE(doc.BeginTextEdit(0));
  const int narrow = kept->right - kept->left;
  typeKeys(" it");
  key(Qt::Key_Tab);
  EXPECT_EQ(kept->text, "Keep~it");
  EXPECT_EQ(kept->length, 7);
  EXPECT_GT(kept->right - kept->left, narrow);

  // Emptied: the item leaves the layout (kept for undo entries that
  // name it, never freed here).
  doc.m_pEditText = gone;
  ASSERT_TRUE(doc.BeginTextEdit(0));
  for (int i = 0; i < 4; ++i) key(Qt::Key_Backspace);
  key(Qt::Key_Return);
  EXPECT_TRUE(gone->itemFlags & kItemDeleted);
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) EXPECT_NE(i, gone);

  // A new text emptied before Enter adds nothing.
  const size_t undoBefore = doc.m_pUndoStack->undo.size();
  cursorAt(1, 20);
  typeKeys("x");
  key(Qt::Key_Backspace);
  key(Qt::Key_Return);
  EXPECT_EQ(liveTexts().size(), 1u);
  EXPECT_EQ(doc.m_pUndoStack->undo.size(), undoBefore);
}

TEST_F(LayoutTextEdit, TheEditorGrowsStopsAtTheRightEdgeAndRepaintsWhatNarrowingUncovers) {
  lines({kBandRecord, kBandRecord});
  doc.m_printableWidth = 200;
  doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(200));
  open(400, 200);
  cursorAt(0, 20);
  typeKeys("W");
  CEditText* editor = view->textEditor();
  ASSERT_NE(editor, nullptr);
  const QRect first = editor->geometry();
  typeKeys("WWW");
  const QRect grown = editor->geometry();
  EXPECT_GT(grown.width(), first.width());
  EXPECT_EQ(grown.left(), first.left());
  EXPECT_EQ(grown.top(), first.top());
  EXPECT_EQ(grown.height(), first.height());

  // Narrowing: every view repaints the strip it leaves.
  TypedHintLog log;
  log.holder = view.get();
  doc.AddView(&log, CKesDoc::kPreviewWindow);
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  doc.RemoveView(&log);
  const QRect narrowed = editor->geometry();
  EXPECT_LT(narrowed.width(), grown.width());
  const QRect strip(QPoint(narrowed.right() + 1, grown.top()), grown.bottomRight());
  bool repainted = false;
  for (const QRect& r : log.rects) repainted |= r.contains(strip);
  EXPECT_TRUE(repainted);
  // Growing repaints nothing of the kind.
  log.rects.clear();
  doc.AddView(&log, CKesDoc::kPreviewWindow);
  typeKeys("W");
  doc.RemoveView(&log);
  EXPECT_TRUE(log.rects.empty());

  // Past the right edge the editor keeps its width and scrolls its text.
  for (int i = 0; i < 60; ++i) typeKeys("W");
  const QRect full = editor->geometry();
  EXPECT_LE(full.right(), view->clientWidth());
  typeKeys("WWWW");
  EXPECT_EQ(editor->geometry(), full);
  EXPECT_EQ(editor->cursorPosition(), editor->text().size());
}

TEST_F(LayoutTextEdit, DownKeepsTheTextAndMovesTheCursorALineDown) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  open();
  cursorAt(0, 3);
  typeKeys("Up");
  key(Qt::Key_Down);
  EXPECT_EQ(view->textEditor(), nullptr);
  QCoreApplication::processEvents();  // the posted cursor command
  EXPECT_EQ(doc.m_cursor.line, 1);
  auto texts = liveTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "Up");
  EXPECT_EQ(texts[0]->bandLine, 0);
}

// Polish and Russian letters typed on the layout open the editor and stay
// letters of the text item; the item takes 254 letters of any script (a
// letter outside the BMP is one), and a letter past them beeps and is
// refused.
TEST_F(LayoutTextEdit, LettersOfAnyScriptTypedOnTheLayoutStayInTheText) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  doc.m_rowUnit = uint16_t(60000);
  open();
  cursorAt(0, 2);
  typeText(QString::fromUtf8("Żory ёж"));
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->text(), QString::fromUtf8("Żory~ёж"));
  key(Qt::Key_Return);
  auto texts = liveTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(cp1252ToUtf8(texts[0]->text), "Żory~ёж");
  EXPECT_EQ(texts[0]->length, 7);

  struct Case {
    int line;
    QString letter;
  } cases[] = {{1, QString(QChar(0x0416))}, {2, QString::fromUtf8("\xF0\x9F\x98\x80")}};  // Ж, an emoji
  for (const Case& c : cases) {
    cursorAt(c.line, 2);
    const int beeps = host->beeps();
    for (int i = 0; i < 254; ++i) test::typeKeys(keyTarget(), c.letter);
    EXPECT_EQ(host->beeps(), beeps);
    test::typeKeys(keyTarget(), c.letter);
    EXPECT_EQ(host->beeps(), beeps + 1);
    key(Qt::Key_Return);
    const TextItem* typed = nullptr;
    for (TextItem* t : liveTexts())
      if (t->bandLine == c.line) typed = t;
    ASSERT_NE(typed, nullptr);
    std::string letters;
    for (int i = 0; i < 254; ++i) letters += c.letter.toStdString();
    EXPECT_EQ(cp1252ToUtf8(typed->text), letters);
    EXPECT_EQ(typed->length, 254);
  }
}

TEST_F(LayoutTextEdit, TextIsCutAtTheLayoutWidthAndATallTextBeepsInstead) {
  lines({kBandRecord, kBandRecord});
  doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(60));
  open();
  // Four columns before the layout's right edge: what fits stays.
  cursorAt(0, 56);
  typeKeys("ABCDEFGHIJKL");
  key(Qt::Key_Return);
  auto texts = liveTexts();
  ASSERT_EQ(texts.size(), 1u);
  TextItem* t = texts[0];
  EXPECT_GT(t->length, 0);
  EXPECT_LT(t->length, 12);
  EXPECT_LE(t->right, int(doc.m_rowUnit));
  EXPECT_EQ(t->text, std::string("ABCDEFGHIJKL").substr(0, t->length));
  EXPECT_EQ(FitTextToLayoutWidth(doc, "", 0, 0), 0);
  EXPECT_EQ(FitTextToLayoutWidth(doc, "ABC", int(doc.m_rowUnit), 0), 0);

  // A window lower than a line of text opens no editor.
  view->resize(400, 30);
  view->grab();
  cursorAt(1, 2);
  doc.m_cursor.current = nullptr;
  EXPECT_FALSE(doc.BeginTextEdit('Z'));
  EXPECT_EQ(view->textEditor(), nullptr);
  EXPECT_FALSE(view->editingInPlace());
}

TEST_F(LayoutTextEdit, ShiftF3TypesTheClipboardUpToTheLimitWithoutControls) {
  lines({kBandRecord, kBandRecord});
  doc.m_rowUnit = uint16_t(60000);
  open();
  cursorAt(0, 1);
  // Line breaks and tabs are dropped, a letter outside Windows-1252 stays.
  QApplication::clipboard()->setText(QString::fromUtf8("ab\r\ncd\t\xC5\x81"));
  typeKeys("x");
  key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(view->textEditor()->text(), QString::fromUtf8("xabcd\xC5\x81"));
  // F3 alone does nothing.
  key(Qt::Key_F3);
  EXPECT_EQ(view->textEditor()->text(), QString::fromUtf8("xabcd\xC5\x81"));

  // 250 held: at most 4 more of a 1,000-character paste.
  view->textEditor()->setText(QString(250, QChar('m')));
  QApplication::clipboard()->setText(QString(1000, QChar('z')));
  key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(view->textEditor()->text(), QString(250, QChar('m')) + QString(4, QChar('z')));
  key(Qt::Key_Escape);

  // In the layout (no editor) Shift+F3 opens one with the text.
  QApplication::clipboard()->setText("Pasted text");
  cursorAt(1, 2);
  ASSERT_TRUE(view->SendCommand(20100));
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->text(), QString("Pasted~text"));
  key(Qt::Key_Escape);
}

}  // namespace
