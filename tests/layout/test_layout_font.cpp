// Format > Font and the format bar's font changes over the selected
// texts and fields: the font dialog driven through the scripted host (its
// sizes refused or taken, Cancel changing nothing), one Format undo entry
// for the whole selection, the line-draw face's character set kept
// through a change and its Undo, the style toggle by its button, the size
// lists a face offers; the dialog's window grabbed (font_windows/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>

#include "dialogs/fields/font_dialog.h"
#include "document/undo_list.h"
#include "platform/codepage.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

// Drives font changes at three levels: the menu command or OnFormatFont for the whole path,
// RunFontDialog alone for what the dialog answers, and ApplyFontToSelection for the change without
// a dialog. A script registered with the host waits until the dialog opens, so it has to be in
// place before the call that opens it. The tests then read the items and the undo stack directly.
// The last test drops the scripted host and looks at the real Qt window instead.
constexpr uint32_t kFontCmd = 30502, kFontUndoCmd = 30100;
// The last test finds the face and size controls by the object names ctl1136 and ctl1138, so a
// change to either number has to be made there too.
enum : int { kFdFace = 1136, kFdStyle = 1137, kFdSize = 1138, kFdColour = 1139, kFdStrike = 1040, kFdUnderline = 1041 };

struct LayoutFontChanges : test::LayoutViewFixture {
  void SetUp() override {
    test::LayoutViewFixture::SetUp();
    // Three faces: the layout's, the line-draw face and a face that lists
    // its sizes (8, 10 and 12 points).
    doc.m_docFonts.printerFonts = [] {
      return PrinterFonts{true, 300, 300,
                          {test::viewFace("DejaVu Sans"), test::viewFace("Courier-LD"), test::viewFace("DejaVu Serif")}};
    };
    // The table is rebuilt only after printerFonts is replaced, so that it holds the three faces
    // above and the lookups below can find them.
    doc.ResetFontTable(false);
    // These table indices serve as typeface values on items and also as rows of the dialog's face
    // list, so the tests rely on both having the same order.
    serif = doc.FindFontIndex("DejaVu Serif", false);
    lineDraw = doc.FindFontIndex("Courier-LD", false);
    sans = doc.FindFontIndex("DejaVu Sans", false);
    // The entry is raw bytes: a count, then one byte per size in whole points. Item sizes are in
    // tenths, so the 10 here answers to a pointSize of 100.
    uint8_t* e = doc.output().m_FontTable.entry(size_t(serif));
    e[kFontSizeCount] = 3;
    e[kFontSizes] = 8, e[kFontSizes + 1] = 10, e[kFontSizes + 2] = 12;
    // The document opens its font dialog through this member; with it set, the menu command and
    // OnFormatFont reach the scripts registered for DFONT.
    doc.m_fontDialog = RunFontDialog;
  }
  LayoutUndoStack& undoStack() { return *doc.m_pUndoStack; }
  int serif = -1, lineDraw = -1, sans = -1;
};

TEST_F(LayoutFontChanges, FormatFontChangesEverySelectedTextAndOneUndoRestoresThem) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* a = text("Amount", 0, 2);
  TextItem* b = text("Customer name", 1, 2);
  TextItem* d = text("Date", 2, 2);
  TextItem* untouched = text("Left alone", 2, 30);
  BoxItem* frame = box(0, 300, 2, 380, 18);
  open();
  // The list type is spelled out because a braced mix of TextItem and BoxItem pointers has no
  // single type to deduce.
  for (LayoutItem* i : std::initializer_list<LayoutItem*>{a, b, d, frame}) doc.SetItemSelected(i, true);
  struct Was {
    TextItem* item;
    int32_t face, size, width;
    uint8_t style;
  };
  // Taken after the selection and before the change. The order matters: was[1] is the customer
  // name and was[3] the unselected text in the checks below.
  std::vector<Was> was;
  for (TextItem* t : {a, b, d, untouched}) was.push_back({t, t->typeface, t->pointSize, t->right - t->left, t->style});

  int shown = 0;
  host->onDialog("DFONT", [&](Dialog& dlg) {
    ++shown;
    EXPECT_EQ(dlg.count(kFdFace), 3);
    EXPECT_EQ(dlg.itemText(kFdFace, dlg.curSel(kFdFace)), "DejaVu Sans") << "starts from the first item's face";
    EXPECT_EQ(dlg.text(kFdSize), "10");
    EXPECT_EQ(dlg.count(kFdColour), 16);
    dlg.setCurSel(kFdFace, serif);
    dlg.setCurSel(kFdStyle, 3);  // Bold Italic
    dlg.setText(kFdSize, "14");
    dlg.checkButton(kFdUnderline, 1);
    dlg.setCurSel(kFdColour, 9);  // Red
    dlg.userClick(kIdOk);
  });
  ASSERT_TRUE(view->SendCommand(kFontCmd));
  EXPECT_EQ(shown, 1) << "one dialog for the whole selection";
  for (TextItem* t : {a, b, d}) {
    EXPECT_EQ(t->typeface, serif);
    // The dialog takes points and the item keeps tenths: 14 typed becomes 140.
    EXPECT_EQ(t->pointSize, 140);
    // The style list and the underline box end up as bits of the one style value.
    EXPECT_EQ(t->style, kStyleBold | kStyleItalic | kStyleUnderline);
    EXPECT_EQ(t->colour, 9);
    EXPECT_NE(t->font, 0u);
  }
  EXPECT_GT(b->right - b->left, was[1].width) << "refitted to the larger font";
  EXPECT_EQ(a->font, b->font) << "one screen font shared";
  EXPECT_EQ(untouched->typeface, was[3].face);
  EXPECT_EQ(untouched->pointSize, was[3].size);
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(undoStack().undo.size(), 1u);
  EXPECT_EQ(undoStack().undo.back().type, kUndoFormat);
  EXPECT_EQ(undoStack().undo.back().count, 3) << "the box is not a text";

  ASSERT_TRUE(view->SendCommand(kFontUndoCmd));
  // The unselected text is in this list too, so Undo is also shown to leave it alone. Widths are
  // compared because the change had refitted the texts.
  for (const Was& w : was) {
    EXPECT_EQ(w.item->typeface, w.face) << w.item->text;
    EXPECT_EQ(w.item->pointSize, w.size) << w.item->text;
    EXPECT_EQ(w.item->style, w.style) << w.item->text;
    EXPECT_EQ(w.item->right - w.item->left, w.width) << w.item->text;
  }
}

TEST_F(LayoutFontChanges, TheDialogRefusesSizesOutsideFourToFiveHundredPointsAndCancelChangesNothing) {
  lines({kBandRecord});
  TextItem* a = text("Amount", 0, 2);
  open();
  doc.SetItemSelected(a, true);
  struct SizeCase {
    const char* typed;
    int tenths;  // -1: refused
  };
  // Both limits are tested from either side in tenths: 3.9 is 39, just under 40, and 500.5 is
  // 5005, just over 5000. A leading space is accepted, while trailing letters as in 12pt refuse
  // the whole entry.
  const SizeCase cases[] = {{"3", -1}, {"3.9", -1}, {"500.5", -1}, {"abc", -1}, {"", -1}, {"12pt", -1},
                            {"4", 40}, {"10.5", 105}, {" 500", 5000}};
  for (const SizeCase& k : cases) {
    CKesDoc::ChosenFont chosen{sans, 100, 0, 0};
    // Cleared for each case, so that messages[0] is this case's refusal and an accepted size can
    // be checked for silence.
    messages.clear();
    bool endedAtFirstOk = false;
    host->onDialog("DFONT", [&](Dialog& dlg) {
      dlg.setText(kFdSize, k.typed);
      dlg.userClick(kIdOk);
      // A refused size keeps the dialog open after OK. The script then has to cancel it, which is
      // why a refused case answers kIdCancel.
      endedAtFirstOk = dlg.isEnded();
      if (!endedAtFirstOk) dlg.userClick(kIdCancel);
    });
    const int answer = RunFontDialog(doc, chosen);
    if (k.tenths < 0) {
      EXPECT_EQ(answer, kIdCancel) << k.typed;
      EXPECT_FALSE(endedAtFirstOk) << k.typed;
      EXPECT_EQ(messages[0], "Size must be between 4 and 500 points.") << k.typed;
      // The caller's 100 is still there after a refusal, so nothing typed is written back before a
      // valid OK.
      EXPECT_EQ(chosen.pointSize, 100) << k.typed;
    } else {
      EXPECT_EQ(answer, kIdOk) << k.typed;
      EXPECT_EQ(chosen.pointSize, k.tenths) << k.typed;
      EXPECT_TRUE(messages.empty()) << k.typed;
    }
  }

  const int32_t width = a->right - a->left;
  host->onDialog("DFONT", [&](Dialog& dlg) {
    dlg.setCurSel(kFdFace, serif);
    dlg.setText(kFdSize, "24");
    dlg.userClick(kIdCancel);
  });
  // OnFormatFont returns 0 when the dialog is cancelled; the next test sees 1 for a change that
  // was made.
  EXPECT_EQ(doc.OnFormatFont(), 0);
  EXPECT_EQ(a->typeface, sans);
  EXPECT_EQ(a->pointSize, 100);
  EXPECT_EQ(a->right - a->left, width);
  EXPECT_TRUE(undoStack().undo.empty()) << "a cancelled dialog leaves no undo step";
}

TEST_F(LayoutFontChanges, TheLineDrawFaceTakesOemTextAndGivesItBackOnChangeAndOnUndo) {
  lines({kBandRecord});
  // A hex escape runs on over every hex digit after it. Here a space and an r end the two escapes;
  // a letter from a to f in their place would be swallowed.
  const std::string ansi = "Caf\xE9 \xC4rger";  // "Café Ärger" in Windows-1252
  std::string oem = ansi;
  ansiToOem(oem);
  // If the conversion left the bytes alone, the later text checks would pass without proving
  // anything.
  ASSERT_NE(oem, ansi);
  TextItem* a = text(ansi.c_str(), 0, 2);
  open();
  doc.SetItemSelected(a, true);
  auto chooseFace = [&](int face) {
    // Only registers the script; it runs at the next OnFormatFont. The face is captured by value
    // because chooseFace has returned by then.
    host->onDialog("DFONT", [face](Dialog& dlg) {
      dlg.setCurSel(kFdFace, face);
      dlg.userClick(kIdOk);
    });
  };
  chooseFace(lineDraw);
  ASSERT_EQ(doc.OnFormatFont(), 1);
  EXPECT_EQ(a->text, oem);
  chooseFace(serif);
  doc.SetItemSelected(a, true);
  ASSERT_EQ(doc.OnFormatFont(), 1);
  EXPECT_EQ(a->text, ansi);
  // Undo of the move away gives the line-draw face its OEM text back; the
  // next Undo gives the first face its own text.
  ASSERT_TRUE(view->SendCommand(kFontUndoCmd));
  EXPECT_EQ(a->typeface, lineDraw);
  EXPECT_EQ(a->text, oem);
  ASSERT_TRUE(view->SendCommand(kFontUndoCmd));
  EXPECT_EQ(a->typeface, sans);
  EXPECT_EQ(a->text, ansi);
}

// A face or size of -1 leaves each item's own in place, and a style of 0 toggles nothing. The last
// argument is the button's state before the click, so true clears the bit and false sets it.
TEST_F(LayoutFontChanges, TheFormatBarsStyleToggleFollowsItsButtonAndKeepsFaceAndSize) {
  lines({kBandRecord, kBandRecord});
  TextItem* bold = text("Bold", 0, 2);
  TextItem* plain = text("Plain", 1, 2);
  open();
  bold->style = kStyleBold | kStyleUnderline;
  doc.SetItemSelected(bold, true);
  doc.SetItemSelected(plain, true);
  // Button down: bold cleared on every item, bold or not.
  doc.ApplyFontToSelection(-1, -1, kStyleBold, true);
  EXPECT_EQ(bold->style, kStyleUnderline);
  EXPECT_EQ(plain->style, 0);
  // Button up: set on every item; the other bits stay.
  doc.ApplyFontToSelection(-1, -1, kStyleBold, false);
  EXPECT_EQ(bold->style, kStyleBold | kStyleUnderline);
  EXPECT_EQ(plain->style, kStyleBold);
  EXPECT_EQ(bold->typeface, sans);
  EXPECT_EQ(plain->pointSize, 100);
  // A face and size from the bar; no toggle.
  doc.ApplyFontToSelection(serif, 120, 0, false);
  EXPECT_EQ(plain->typeface, serif);
  EXPECT_EQ(bold->pointSize, 120);
  EXPECT_EQ(bold->style, kStyleBold | kStyleUnderline);
  // Each of the three calls leaves one entry, however many items it touches.
  EXPECT_EQ(undoStack().undo.size(), 3u);
  EXPECT_EQ(undoStack().undo.back().count, 2);
}

TEST_F(LayoutFontChanges, FontHasPointSizeAnswersFromTheFacesList) {
  struct SizeQuery {
    int tenths, face;
    bool has;
  };
  // Tenths must match a listed whole size exactly: 105 fails although 10 is listed. SetUp gives
  // the sans face no sizes, and the indices -1 and 99 lie outside the table; these answer false as
  // well.
  const SizeQuery queries[] = {{100, serif, true}, {80, serif, true}, {120, serif, true}, {105, serif, false},
                               {110, serif, false}, {100, sans, false}, {100, -1, false}, {100, 99, false}};
  for (const SizeQuery& q : queries) EXPECT_EQ(doc.FontHasPointSize(q.tenths, q.face), q.has) << q.tenths << " " << q.face;
  doc.output().m_FontTable.clear();
  EXPECT_FALSE(doc.FontHasPointSize(100, 0)) << "no font table";
}

// The dialog on the Qt back end: its faces, the serif face's own sizes,
// the colour list; grabbed for a look.
TEST_F(LayoutFontChanges, FontWindowShowsTheTablesFacesAndSizes) {
  // Without the scripted host the dialog opens as a real Qt window that can be grabbed.
  host.reset();
  // QPixmap's save does not create folders, so the folder has to exist first.
  QDir().mkpath(QString(KES_BINARY_DIR) + "/font_windows");
  CKesDoc::ChosenFont chosen{serif, 100, kStyleBold, 12};
  bool checked = false;
  // Registered before RunFontDialog, which does not return until the window closes; the close at
  // the end of this callback lets the test go on.
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(QString(KES_BINARY_DIR) + "/font_windows/dfont.png");
    auto* sizes = w->findChild<QComboBox*>("ctl1138");
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->count(), 3);
    EXPECT_EQ(sizes->currentText(), "10");
    auto* faces = w->findChild<QComboBox*>("ctl1136");
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->currentText(), "DejaVu Serif");
    checked = true;
    w->close();
  });
  RunFontDialog(doc, chosen);
  // Fails the test if the callback never ran or stopped before its last check.
  EXPECT_TRUE(checked);
}

}  // namespace
