// The field Properties sheet through the scripted host: its label, the
// page it opens at, and what OK writes to the selected fields. A setting
// the selected fields hold differently stays as each has it unless the
// user sets it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "dialogs/fields/field_pages.h"
#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/format_tables.h"
#include "dialogs/fields/item_alignment.h"
#include "dialogs/fields/param_pictures.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/field_list_listener.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;

namespace {

// Each test builds a selection with placed and placedText, then hands a script to runSheet, which
// runs the sheet over everything selected. Selections add up: a second placed call joins the first
// item instead of replacing it, so a test that wants one kind alone must first take the earlier
// items out with SetItemSelected(..., false).
struct FieldSheetFixture : test::ExprFixture {
  // Handed to RunSelectionProperties, which reads the page to open and leaves the new number here.
  // It therefore carries over from one runSheet call to the next within a test.
  int startPage = 0;

  // The field joins the reading order first and the selection last. left is worked out before
  // that, from a total that does not yet count this field: with nothing selected it is 10 * (0 +
  // 1) = 10.
  FieldRecord* placed(const char* name, uint32_t kind, uint32_t format, int width = 10, int decimals = 0) {
    FieldRecord* f = field(name, kind, kSlotReportLevel);
    f->itemFlags = kItemField | kItemUntrimmed;
    f->format = format;
    f->width = width;
    f->decimals = uint8_t(decimals);
    f->bandLine = 0;
    f->left = 10 * int(doc.m_selection.total + 1);
    c->InsertReadingOrder(f);
    doc.SetItemSelected(f, true);
    return f;
  }
  // Room is requested for the characters and a terminator, but length counts the characters alone:
  // "Total" asks for 6 and stores 5. length is one byte, so the text must stay below 256
  // characters. Unlike placed, kItemField is not set.
  TextItem* placedText(const char* text) {
    TextItem* t = doc.NewTextItem(std::strlen(text) + 1);
    t->text = text;
    t->length = uint8_t(t->text.size());
    t->itemFlags = kItemUntrimmed;
    c->InsertReadingOrder(t);
    doc.SetItemSelected(t, true);
    return t;
  }
  // Runs the sheet for the selection; script works on it, then OK.
  int runSheet(const std::function<void(PropertySheet&)>& script) {
    // The handler has to be registered before the sheet runs. A script may end the sheet itself
    // with userCancel or userOk; isEnded keeps OK from being pressed again on a finished sheet.
    // After a refused OK the sheet is still open, so the script can correct the value and leave
    // the final OK to this line.
    host->onSheet("Properties", [&](PropertySheet& s) {
      script(s);
      if (!s.isEnded()) s.userOk();
    });
    return RunSelectionProperties(doc, startPage);
  }
  // The placed items are taken out of the reading order before the base fixture tears down what it
  // owns.
  void TearDown() override {
    c->ClearReadingOrder();
    ExprFixture::TearDown();
  }
};

template <class Page>
Page& pageAt(PropertySheet& s, int index) {
  return *static_cast<Page*>(s.page(index));
}

TEST_F(FieldSheetFixture, TheLabelNamesTheFieldItsTableOrTheMultipleSelection) {
  FieldRecord* name = placed("NAME", 0, kFormatCharacter);
  EXPECT_EQ(BuildFieldPropertiesLabel(doc, *name), "NAME") << "a field of no table";
  // Two steps give the field a table: slot 0 gets its name here, and tableSlot then points the
  // field to it. Until then the label is the bare field name.
  slot(0, "CUSTOMER");
  name->tableSlot = 0;
  EXPECT_EQ(BuildFieldPropertiesLabel(doc, *name), "CUSTOMER.NAME");
  // The separator follows the edition: an arrow for Xbase, a dot for Sql. The label is built
  // afresh on each call, so switching the edition changes the next result for the same field.
  setEdition(Edition::Xbase);
  EXPECT_EQ(BuildFieldPropertiesLabel(doc, *name), "CUSTOMER->NAME");
  setEdition(Edition::Sql);
  // NAME is still selected, so the sheet now covers two fields and the label can name neither.
  placed("CITY", 0, kFormatCharacter);
  std::string shown;
  runSheet([&](PropertySheet& s) { shown = s.activePage()->text(kIdFieldLabel); });
  EXPECT_EQ(shown, "Multiple Fields Selected");
}

TEST_F(FieldSheetFixture, TheSheetOpensAtThePageLastShownOrItsFirst) {
  FieldRecord* chars = placed("NAME", 0, kFormatCharacter);
  // The pages of the character sheet, then the page each sheet opens at
  // after the character sheet showed the given page.
  std::vector<std::string> captions;
  runSheet([&](PropertySheet& s) {
    for (int i = 0; i < s.pageCount(); ++i) captions.push_back(s.page(i)->pageCaption());
    s.userSelectPage(2);  // Comment
  });
  EXPECT_EQ(captions, (std::vector<std::string>{"Width", "Alignment", "Comment", "Export"}));
  // The number kept is not simply the index shown. Comment is index 2 here, yet 3 is stored, and
  // the next character sheet turns that into its Export page. Alignment, further down, stores its
  // own index 1.
  EXPECT_EQ(startPage, 3);
  int opened = -1;
  runSheet([&](PropertySheet& s) { opened = s.activeIndex(); });
  EXPECT_EQ(opened, 3) << "the character sheet opens at Export";

  // The character field must leave the selection first; together with the numeric one it would be
  // a mixed selection, for which no sheet opens.
  doc.SetItemSelected(chars, false);
  FieldRecord* number = placed("AMOUNT", kKindNumeric, 5, 5, 0);
  startPage = 3;
  runSheet([&](PropertySheet& s) {
    opened = s.activeIndex();
    s.userSelectPage(1);
  });
  EXPECT_EQ(opened, 0) << "beyond the numeric sheet's last page: its first";
  EXPECT_EQ(startPage, 1);
  runSheet([&](PropertySheet& s) { opened = s.activeIndex(); });
  EXPECT_EQ(opened, 1) << "after Alignment every sheet opens at Alignment";

  doc.SetItemSelected(number, false);
  placedText("Total");
  // The text sheet has three pages, indices 0 to 2, so 3 matches none of them and the first page
  // is shown.
  startPage = 3;
  runSheet([&](PropertySheet& s) {
    opened = s.activeIndex();
    captions.clear();
    for (int i = 0; i < s.pageCount(); ++i) captions.push_back(s.page(i)->pageCaption());
    EXPECT_EQ(s.activePage()->text(kIdFieldLabel), "Text Field");
  });
  EXPECT_EQ(opened, 0) << "the text sheet opens at Text unless the number is 0 or 1";
  EXPECT_EQ(captions, (std::vector<std::string>{"Text", "Alignment", "Export"}));
}

// Character and numeric fields share no sheet. The host beeps once and the script is never called,
// so opened keeps its starting value.
TEST_F(FieldSheetFixture, AMixedSelectionOpensNothing) {
  placed("NAME", 0, kFormatCharacter);
  placed("AMOUNT", kKindNumeric, 5);
  bool opened = false;
  runSheet([&](PropertySheet&) { opened = true; });
  EXPECT_FALSE(opened);
  EXPECT_EQ(host->beeps(), 1);
}

TEST_F(FieldSheetFixture, WidthPageConvertsMeasuresAndRefusesWidthsOutOfRange) {
  doc.m_page.measureMode = 1;  // inches
  FieldRecord* f = placed("NAME", 0, kFormatCharacter, 15);
  // fixedWidth counts hundredths of the unit named by the option flag, and the page converts it to
  // the document's measure: 381 / 2.54 = 150, shown as 1.50 inches.
  f->options = kOptSizedMm;
  f->fixedWidth = 381;  // 3.81 cm
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.text(WidthPage::kIdWidth), "1.50");
    EXPECT_EQ(p.isChecked(WidthPage::kIdMeasure), 1);
    EXPECT_EQ(p.text(WidthPage::kIdMeasure), "&Inches");
    // Switching units converts the shown number at ten characters to the inch: 1.50 inches become
    // 15 characters, and switching back gives 1.50 again without loss.
    p.userClick(WidthPage::kIdChars);
    EXPECT_EQ(p.text(WidthPage::kIdWidth), "15");
    p.userClick(WidthPage::kIdMeasure);
    EXPECT_EQ(p.text(WidthPage::kIdWidth), "1.50");
  });
  EXPECT_EQ(f->fixedWidth, 150);
  // OK replaces the unit flag along with the number. Were the millimetre flag left set, 150 would
  // be read in the wrong unit.
  EXPECT_EQ(f->options & (kOptSizedInches | kOptSizedMm), kOptSizedInches);
  EXPECT_EQ(f->width, 15);

  // 25.5 inches are 255 characters: refused; 25.4 is the widest.
  messages.clear();
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    p.userType(WidthPage::kIdWidth, "25.5");
    // A refused OK leaves the sheet open, so the same script goes on to type 25.4, and runSheet's
    // closing OK accepts that.
    EXPECT_FALSE(s.userOk());
    EXPECT_EQ(messages[0], "Invalid field width value");
    p.userUpDown(WidthPage::kIdArrows, true);
    EXPECT_EQ(p.text(WidthPage::kIdWidth), "25.5") << "the arrows never pass 254 characters";
    p.userType(WidthPage::kIdWidth, "25.4");
  });
  // 25.4 inches are stored twice: as 2540 hundredths of an inch and as 25.4 * 10 = 254 characters,
  // the upper limit itself.
  EXPECT_EQ(f->fixedWidth, 2540);
  EXPECT_EQ(f->width, 254);

  // The valid range is 1 to 254. 0 and 255 lie just outside it; 300 cut to eight bits would be 44,
  // a valid width, so the whole number has to be checked.
  for (const char* bad : {"0", "255", "300"}) {
    runSheet([&](PropertySheet& s) {
      Dialog& p = *s.activePage();
      p.userClick(WidthPage::kIdChars);
      p.userType(WidthPage::kIdWidth, bad);
      EXPECT_FALSE(s.userOk()) << bad;
      // Without this Cancel, runSheet would press OK once more on the refused value. The width is
      // still 254 from the accepted run above.
      s.userCancel();
    });
    EXPECT_EQ(f->width, 254) << bad;
  }
}

TEST_F(FieldSheetFixture, DifferentWidthsOrUnitsShowEmptyAndStay) {
  FieldRecord* a = placed("A", 0, kFormatCharacter, 10);
  FieldRecord* b = placed("B", 0, kFormatCharacter, 20);
  // Widths 10 and 20 have no common value, so the box is empty. The OK that follows reads an empty
  // box as no change, not as a width of 0.
  runSheet([&](PropertySheet& s) { EXPECT_EQ(s.activePage()->text(WidthPage::kIdWidth), ""); });
  EXPECT_EQ(a->width, 10);
  EXPECT_EQ(b->width, 20);
  // The same number in characters and in a measure is no common width.
  b->width = 10;
  b->options = kOptSizedInches;
  b->fixedWidth = 10;
  // The empty script presses OK on an untouched sheet. Field a must not pick up the inches flag,
  // nor b lose its 0.10 inch width, although both hold the number 10.
  runSheet([](PropertySheet&) {});
  EXPECT_EQ(a->options & kOptSizedInches, 0u);
  EXPECT_EQ(b->fixedWidth, 10);
}

TEST_F(FieldSheetFixture, CommentPageWritesOnlyATypedComment) {
  // Kind 0 makes this a table field, while the next one is calculated. One table field in the
  // selection is enough to disable the comment box for the whole selection.
  FieldRecord* column = placed("NAME", 0, kFormatCharacter);
  column->comment = "From the dictionary";
  FieldRecord* calc = placed("FULL", kKindCalculated, kFormatCharacter);
  calc->comment = "Own";
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(2);
    EXPECT_FALSE(s.activePage()->isEnabled(CommentPage::kIdComment)) << "a table field's comment is read-only";
  });
  EXPECT_EQ(calc->comment, "Own") << "a dictionary comment is not copied";

  doc.SetItemSelected(column, false);
  FieldRecord* calc2 = placed("OTHER", kKindCalculated, kFormatCharacter);
  calc2->comment = "Else";
  // With only the two calculated fields selected the box can be edited, but nothing is typed, so
  // OK leaves both comments as they are.
  runSheet([](PropertySheet&) {});
  EXPECT_EQ(calc->comment, "Own");
  EXPECT_EQ(calc2->comment, "Else");
  // An open Insert Field window hears of the change (1052, no field).
  auto listening = std::make_unique<test::FieldListListener>(doc);
  ASSERT_TRUE(listening->open);
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(2);
    EXPECT_EQ(s.activePage()->text(CommentPage::kIdComment), "") << "different comments show as none";
    s.activePage()->userType(CommentPage::kIdComment, "Both");
  });
  EXPECT_EQ(calc->comment, "Both");
  EXPECT_EQ(calc2->comment, "Both");
  EXPECT_EQ(listening->heard, (std::vector<std::pair<int, intptr_t>>{{1052, -1}}));
}

TEST_F(FieldSheetFixture, NumberFormatPageShowsAndKeepsMixedFormats) {
  // width counts all digits, so the page shows 10 - 2 = 8 integer digits beside the 2 decimals. In
  // format the low code 7 is Comma, and 0x3000 is the alignment, which this page must carry
  // through unchanged.
  FieldRecord* comma = placed("A", kKindNumeric, 7 | 0x3000, 10, 2);
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.text(NumberFormatPage::kIdIntegers), "8");
    EXPECT_EQ(p.text(NumberFormatPage::kIdDecimals), "2");
    EXPECT_EQ(p.itemText(NumberFormatPage::kIdStyle, p.curSel(NumberFormatPage::kIdStyle)), "Comma");
    EXPECT_FALSE(p.isEnabled(NumberFormatPage::kIdLeadingZeros));
  });
  EXPECT_EQ(comma->format, 7u | 0x3000);

  // The Comma field is still selected, so the sheet covers three fields. 0x100 turns leading zeros
  // on; 0x200 works the other way round and turns Show Zero off. Integer digits are 8, 5 and 5, so
  // that box is empty, and the state 2 of a check box means indeterminate.
  FieldRecord* fixed = placed("B", kKindNumeric, 5 | 0x100, 5, 0);
  FieldRecord* fixed2 = placed("C", kKindNumeric, 5 | 0x100 | 0x200, 5, 0);
  // Leading zeros off, on, on; Show Zero on, on, off: both indeterminate.
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.text(NumberFormatPage::kIdIntegers), "");
    EXPECT_EQ(p.curSel(NumberFormatPage::kIdStyle), -1);
    EXPECT_EQ(p.isChecked(NumberFormatPage::kIdLeadingZeros), 2);
    EXPECT_EQ(p.isChecked(NumberFormatPage::kIdShowZero), 2);
  });
  EXPECT_EQ(comma->format, 7u | 0x3000);
  EXPECT_EQ(comma->width, 10);
  EXPECT_EQ(comma->decimals, 2);
  EXPECT_EQ(fixed->format, 5u | 0x100);
  EXPECT_EQ(fixed2->format, 5u | 0x100 | 0x200);

  // A style chosen goes to all; the sizes left empty stay.
  runSheet([&](PropertySheet& s) { s.activePage()->userSelect(NumberFormatPage::kIdStyle, 2); });
  EXPECT_EQ(comma->format, 6u | 0x3000);
  EXPECT_EQ(fixed->format, 6u) << "leading zeros exist only for Fixed";
  EXPECT_EQ(fixed->width, 5);
  EXPECT_EQ(comma->width, 10);
}

TEST_F(FieldSheetFixture, NumberFormatPageRefusesInvalidDigits) {
  FieldRecord* f = placed("A", kKindNumeric, 5, 5, 0);
  // Each row breaks one limit. 0/0 has no digit at all; 4/16 keeps to 20 digits in total but has
  // more than 15 decimals, which gets its own message; 18/3 has allowed decimals but makes 21
  // digits.
  struct Case {
    const char *integers, *decimals, *message;
  } cases[] = {
      {"0", "0", "Invalid integer/decimal value"},
      {"4", "16", "Maximum decimal places is 15"},
      {"18", "3", "Invalid integer/decimal value"},
  };
  for (const Case& k : cases) {
    // Cleared for each row, so that messages[0] is the first message of this row and not one left
    // from the row before.
    messages.clear();
    runSheet([&](PropertySheet& s) {
      Dialog& p = *s.activePage();
      p.userType(NumberFormatPage::kIdIntegers, k.integers);
      p.userType(NumberFormatPage::kIdDecimals, k.decimals);
      EXPECT_FALSE(s.userOk());
      s.userCancel();
    });
    EXPECT_EQ(messages[0], k.message) << k.integers << "/" << k.decimals;
    EXPECT_EQ(f->width, 5);
  }
  // The largest valid pair with 15 decimals: 5 + 15 = 20 digits, stored as width 20. The up arrow
  // stops at 15, so OK afterwards still succeeds.
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    p.userType(NumberFormatPage::kIdDecimals, "15");
    p.userType(NumberFormatPage::kIdIntegers, "5");
    p.userUpDown(NumberFormatPage::kIdDecArrows, true);
    EXPECT_EQ(p.text(NumberFormatPage::kIdDecimals), "15") << "16 decimals are not valid";
  });
  EXPECT_EQ(f->width, 20);
  EXPECT_EQ(f->decimals, 15);
}

TEST_F(FieldSheetFixture, DateFormatKeepsAlignmentAndMixedFormats) {
  // 0x2010 is the date code and 0x300 the alignment. Choosing yy-mm-dd replaces only the code,
  // with 0x4000, which gives 0x4300.
  FieldRecord* a = placed("A", kKindDate, 0x2010 | 0x300);
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.itemText(DateFormatPage::kIdList, p.curSel(DateFormatPage::kIdList)), "dd/mm/yyyy");
    EXPECT_EQ(p.count(DateFormatPage::kIdList), 24);
    p.userSelect(DateFormatPage::kIdList, 16);  // yy-mm-dd
  });
  EXPECT_EQ(a->format & 0xFFFF, 0x4300u);

  // Two different codes leave the list with no row selected. OK still applies the format page
  // after Alignment has been shown, so no selection has to mean that nothing is written.
  FieldRecord* b = placed("B", kKindDate, 0x0017);
  runSheet([&](PropertySheet& s) {
    EXPECT_EQ(s.activePage()->curSel(DateFormatPage::kIdList), -1);
    s.userSelectPage(1);
  });
  EXPECT_EQ(a->format, 0x4300u) << "OK from Alignment keeps each date's format";
  EXPECT_EQ(b->format, 0x0017u);
}

TEST_F(FieldSheetFixture, UnknownCodesAndLostDuplicatesAreLeftAlone) {
  // 0x77 is not in the date table, so no row is selected and OK treats it like a mixed selection:
  // code and alignment bits both survive.
  FieldRecord* date = placed("A", kKindDate, 0x0077 | 0x200);
  runSheet([&](PropertySheet& s) { EXPECT_EQ(s.activePage()->curSel(DateFormatPage::kIdList), -1); });
  EXPECT_EQ(date->format, 0x0077u | 0x200) << "an unknown date code is not replaced";

  doc.SetItemSelected(date, false);
  // The duplicate's linkedField, 999, leads to no field. Both fields count as calculated, so the
  // box can be edited, but the comment reaches CALC alone and the duplicate's own record stays
  // empty.
  FieldRecord* lost = placed("COPY", kKindDuplicate | kKindCalculated, kFormatCharacter);
  lost->linkedField = 999;
  FieldRecord* calc = placed("CALC", kKindCalculated, kFormatCharacter);
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(2);
    s.activePage()->userType(CommentPage::kIdComment, std::string(150, 'x'));
  });
  EXPECT_EQ(calc->comment, std::string(100, 'x')) << "a comment holds at most 100 characters";
  EXPECT_TRUE(lost->comment.empty());
}

// Positions are rows of the format lists, not format codes. Row -1, no selection, and row 9, one
// past the last time row, both give an empty sample.
TEST_F(FieldSheetFixture, DateAndTimeSamples) {
  struct Case {
    int position;
    const char* sample;
  } dates[] = {{6, "5 July 2004"}, {0, "05-Jul-04"}, {17, "2004-07-05"}, {13, "05/07/2004"}, {-1, ""}};
  for (const Case& k : dates) EXPECT_EQ(dateSample(doc, k.position, 2004, 7, 5), k.sample) << k.position;
  struct TimeCase {
    int position;
    const char* sample;
  } times[] = {{0, "8:15"}, {1, "08:15"}, {3, "08:15:30"}, {4, "8:15 am"}, {9, ""}};
  for (const TimeCase& k : times) EXPECT_EQ(timeSample(doc, k.position), k.sample) << k.position;
  // The two lookups differ on an unknown code: a time falls back to the Regional row, while a date
  // gives -1. The date lookup also ignores the alignment bits, so 0x2310 finds row 13 just as
  // 0x2010 does.
  EXPECT_EQ(timeFormatIndex(0x8000), kTimeRegional);
  EXPECT_EQ(timeFormatIndex(0x55), kTimeRegional) << "an unknown code shows Regional Setting";
  EXPECT_EQ(dateFormatIndex(0x2010 | 0x300), 13);
  EXPECT_EQ(dateFormatIndex(0x77), -1);
}

TEST_F(FieldSheetFixture, DateTimePageNeedsOnePartShown) {
  FieldRecord* f = placed("STAMP", kKindDateTime, 0x0001, 20);
  // 0x10 shows the date, 0x20 shows the time, and the low bits hold the time code. Both parts
  // start shown, so the first two clicks hide them; one more click on the time brings back a valid
  // state.
  f->format2 = 0x10 | 0x20 | 2;
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    p.userClick(DateTimePage::kIdShowDate);
    p.userClick(DateTimePage::kIdShowTime);
    EXPECT_FALSE(s.okEnabled());
    EXPECT_FALSE(s.userSelectPage(1)) << "the page cannot be left with neither part";
    p.userClick(DateTimePage::kIdShowTime);
    EXPECT_TRUE(s.okEnabled());
    p.userSelect(DateTimePage::kIdTimeList, 3);
  });
  // The date bit 0x10 is gone, the time bit 0x20 is back, and row 3 of the time list is code 7.
  EXPECT_EQ(f->format2, 0x20u | 7);
  // A code never set reads as centred, which the Alignment page writes.
  EXPECT_EQ(f->format & ~0xF00u, 0x0001u);
}

TEST_F(FieldSheetFixture, TimePageWritesTheChosenCode) {
  FieldRecord* f = placed("AT", kKindTime, 0, 8);
  // 0x8000 is the code of Regional Setting, the last row, 8. Choosing row 2 updates the sample at
  // once, but code 3 reaches the field only with OK.
  f->format2 = 0x8000;
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.curSel(TimeFormatPage::kIdList), kTimeRegional);
    EXPECT_EQ(p.itemText(TimeFormatPage::kIdList, 8), "Regional Setting");
    p.userSelect(TimeFormatPage::kIdList, 2);
    EXPECT_EQ(p.text(TimeFormatPage::kIdSample), "8:15:30");
  });
  EXPECT_EQ(f->format2, 3u);
}

TEST_F(FieldSheetFixture, AlignmentPageShowsMixedAndTrimsAll) {
  FieldRecord* right = placed("A", kKindNumeric, 5 | 0x3000);
  FieldRecord* left = placed("B", kKindNumeric, 5 | 0x1000);
  // The two fields now differ in alignment and in trimming. Both button groups therefore show
  // nothing chosen, and the first OK changes neither field.
  right->itemFlags &= ~kItemUntrimmed;
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(1);
    Dialog& p = *s.activePage();
    for (int id : {AlignmentPage::kIdLeft, AlignmentPage::kIdCentre, AlignmentPage::kIdRight})
      EXPECT_EQ(p.isChecked(id), 0);
    EXPECT_EQ(p.isChecked(AlignmentPage::kIdAtField) + p.isChecked(AlignmentPage::kIdAfterPrevious), 0);
    EXPECT_FALSE(p.isEnabled(AlignmentPage::kIdWordWrap));
  });
  EXPECT_EQ(right->format, 5u | 0x3000);
  EXPECT_EQ(left->format, 5u | 0x1000);
  EXPECT_EQ(right->itemFlags & kItemUntrimmed, 0u);
  EXPECT_NE(left->itemFlags & kItemUntrimmed, 0u);
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(1);
    // After Previous clears kItemUntrimmed on both fields. The alignment group is still undecided,
    // so the two groups are written independently and each field keeps its alignment bits.
    s.activePage()->userClick(AlignmentPage::kIdAfterPrevious);
  });
  EXPECT_EQ(right->itemFlags & kItemUntrimmed, 0u);
  EXPECT_EQ(left->itemFlags & kItemUntrimmed, 0u) << "trim applies with the alignment mixed";
  EXPECT_EQ(left->format, 5u | 0x1000);
}

TEST_F(FieldSheetFixture, AlignmentPageWordWrap) {
  // 0x40 is word wrap and 0x200 the alignment. With wrap on, the same three buttons mean left,
  // right and justified, so the button with the id kIdRight stands for justified here.
  FieldRecord* f = placed("MEMO", 0, 0x240);
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(1);
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.isChecked(AlignmentPage::kIdWordWrap), 1);
    EXPECT_EQ(p.text(AlignmentPage::kIdCentre), "&Right");
    EXPECT_EQ(p.text(AlignmentPage::kIdRight), "&Justified");
    EXPECT_EQ(p.isChecked(AlignmentPage::kIdRight), 1);
    p.userClick(AlignmentPage::kIdWordWrap);
    EXPECT_EQ(p.text(AlignmentPage::kIdCentre), "&Center");
    p.userClick(AlignmentPage::kIdLeft);
  });
  // Turning wrap off and choosing Left clears both 0x40 and 0x200; within this mask only 0x10
  // remains.
  EXPECT_EQ(f->format & 0xFF0, 0x10u);
}

TEST_F(FieldSheetFixture, TextPageKeepsTheFillCharacterAndAnEmptyTextDeletes) {
  // The item stores this character where the user sees a space. The page turns it into spaces for
  // editing and back on OK, so "Sum of " becomes "Sum~of~", with both spaces replaced and 7
  // characters counted.
  c->m_hardSpace = '~';
  TextItem* t = placedText("Total~");
  runSheet([&](PropertySheet& s) {
    Dialog& p = *s.activePage();
    EXPECT_EQ(p.text(TextItemPage::kIdNewText), "Total ");
    p.userType(TextItemPage::kIdNewText, "Sum of ");
  });
  EXPECT_EQ(t->text, "Sum~of~");
  EXPECT_EQ(t->length, 7);
  // Deleting has to reach all three places that know the item: the document's text items, the
  // reading order and the selection. t must not be used after this run.
  runSheet([&](PropertySheet& s) { s.activePage()->userType(TextItemPage::kIdNewText, ""); });
  EXPECT_EQ(doc.m_textItems.count(), 0);
  EXPECT_EQ(c->readingHead(), nullptr);
  EXPECT_EQ(doc.m_selection.total, 0);
}

TEST_F(FieldSheetFixture, ExportMarkIndeterminateStays) {
  FieldRecord* a = placed("A", 0, kFormatCharacter);
  FieldRecord* b = placed("B", 0, kFormatCharacter);
  a->itemFlags |= kItemDisplayOption;
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(3);
    EXPECT_EQ(s.activePage()->isChecked(FieldExportPage::kIdRetain), 2);
  });
  EXPECT_NE(a->itemFlags & kItemDisplayOption, 0u);
  EXPECT_EQ(b->itemFlags & kItemDisplayOption, 0u);
  runSheet([&](PropertySheet& s) {
    s.userSelectPage(3);
    // The first click on an indeterminate box turns it on, so b gains the mark. The earlier run,
    // without a click, left the two fields different.
    s.activePage()->userClick(FieldExportPage::kIdRetain);
  });
  EXPECT_NE(b->itemFlags & kItemDisplayOption, 0u);
}

TEST_F(FieldSheetFixture, ApplyThenCancelKeepsWhatWasApplied) {
  FieldRecord* f = placed("A", kKindDate, 0x0001);
  // placed has already changed the document, so the flag is cleared here; otherwise IsModified
  // below would prove nothing about Apply.
  doc.SetModifiedFlag(false);
  int synced = 0;
  doc.dialogs().UiLinks().syncCursor = [&](int) { ++synced; };
  const int result = runSheet([&](PropertySheet& s) {
    s.activePage()->userSelect(DateFormatPage::kIdList, 13);
    // Apply writes row 13, code 0x2010, and keeps the sheet open. Row 17 is chosen afterwards and
    // lost with Cancel. The result is 0 although the field has changed, so 0 does not mean that
    // nothing was written.
    EXPECT_TRUE(s.userApply());
    s.activePage()->userSelect(DateFormatPage::kIdList, 17);
    s.userCancel();
  });
  // The hook holds a reference to the local counter, so it is removed before that counter goes out
  // of scope.
  doc.dialogs().UiLinks().syncCursor = nullptr;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f->format & ~0xF00u, 0x2010u);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(synced, 1);
}

// ---- the parameter picture dialogs ----

TEST_F(FieldSheetFixture, ParamCharPictureRefusesWidthsOutsideOneTo254) {
  // The parameter dialogs take the field itself, so it is neither placed nor selected. OK writes
  // the same number to width and lengthLow; a refused value must leave both at 10.
  FieldRecord* p = field("CODE", 0, kSlotReportLevel);
  p->width = 10;
  p->lengthLow = 10;
  for (const char* bad : {"0", "255", "300"}) {
    messages.clear();
    host->onDialog("PARAMCHARPIC", [&](Dialog& d) {
      EXPECT_EQ(d.text(kIdFieldLabel), "CODE");
      d.userType(1060, bad);
      d.userClick(kIdOk);
      // A refused OK keeps the dialog open, so the script has to end it with Cancel, which returns
      // 0.
      EXPECT_FALSE(d.isEnded()) << bad;
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(RunParamCharFormatDialog(doc, *p), 0);
    EXPECT_EQ(messages[0], "Invalid field width value") << bad;
    EXPECT_EQ(p->width, 10);
    EXPECT_EQ(p->lengthLow, 10);
  }
  host->onDialog("PARAMCHARPIC", [&](Dialog& d) {
    d.userType(1060, "254");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunParamCharFormatDialog(doc, *p), 1);
  EXPECT_EQ(p->width, 254);
  EXPECT_EQ(p->lengthLow, 254);
}

TEST_F(FieldSheetFixture, ParamNumberPictureClampsAsTheNumbersChange) {
  // The numbers are corrected in place instead of being refused: 18/3 loses one decimal to fit 20
  // digits, style 1 allows one integer digit, 0/0 gains one, 25 integers are cut to 20, and 16
  // decimals to 15.
  struct Case {
    int style, integers, decimals, wantIntegers, wantDecimals;
  } cases[] = {
      {0, 18, 3, 18, 2}, {1, 5, 2, 1, 2}, {0, 0, 0, 1, 0}, {3, 25, 0, 20, 0}, {0, 4, 16, 4, 15},
  };
  for (const Case& k : cases) {
    int integers = k.integers, decimals = k.decimals;
    CheckParamNumberFormat(k.style, integers, decimals);
    EXPECT_EQ(integers, k.wantIntegers) << k.integers << "/" << k.decimals;
    EXPECT_EQ(decimals, k.wantDecimals) << k.integers << "/" << k.decimals;
  }
  FieldRecord* p = field("AMOUNT", kKindNumeric, kSlotReportLevel);
  p->width = 5;
  p->format = 5 | 0x100 | 0x200 | 0x3000;
  host->onDialog("PARAMNUMPIC", [&](Dialog& d) {
    EXPECT_TRUE(d.isEnabled(204));
    EXPECT_EQ(d.isChecked(204), 1);
    // The correction runs while typing, before OK: with 18 integer digits a 3 turns into 2 at
    // once. At these sizes control 204 is disabled, and OK drops both 0x100 and 0x200.
    d.userType(200, "18");
    d.userType(202, "3");
    EXPECT_EQ(d.text(202), "2") << "the decimals are cut to 20 digits";
    EXPECT_FALSE(d.isEnabled(204));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunParamNumberFormatDialog(doc, *p), 1);
  EXPECT_EQ(p->width, 20);
  EXPECT_EQ(p->decimals, 2);
  EXPECT_EQ(p->format, 5u | 0x3000) << "the alignment stays, the zero rules go";
}

// On screen the date parameter's sample shows the whole date of the format
// chosen, however short the one the dialog opened with: a long regional
// date chosen after mm/dd/yy stands on one line, uncut.
TEST_F(FieldSheetFixture, TheParameterDateSampleShowsTheWholeDate) {
  doc.m_settings.locale.longDate = "dddd, MMMM dd, yyyy";
  FieldRecord* p = field("WHEN", kKindDate, kSlotReportLevel);
  p->format = 0x1000;
  host.reset();  // the Qt back end
  std::string shown;
  int room = 0, needed = 0;
  // Registered before the dialog is run, because that call does not return until the dialog
  // closes. Controls are found by object name: ctl followed by the control id.
  test::whenModalShows([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("ctl200");
    auto* sample = w->findChild<QLabel*>("ctl201");
    ASSERT_TRUE(list && sample);
    list->setCurrentRow(22);  // Regional Long Date
    // Events are processed so that the new text and its layout are in place before the widths are
    // measured.
    QApplication::processEvents();
    shown = sample->text().toStdString();
    room = sample->contentsRect().width();
    needed = sample->fontMetrics().horizontalAdvance(sample->text());
    w->close();
  });
  RunParamDateFormatDialog(doc, *p);
  // The long format contains two commas, so counting them shows that the text is complete whatever
  // date is displayed. The width test then shows that it also fits on one line.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), ','), 2) << shown;
  EXPECT_GE(room, needed) << shown;
}

TEST_F(FieldSheetFixture, ParamDatePicturesKeepAlignmentAndOnePart) {
  FieldRecord* p = field("WHEN", kKindDate, kSlotReportLevel);
  p->format = 0x2010 | 0x300;
  host->onDialog("PARAMDATEPIC", [&](Dialog& d) {
    EXPECT_EQ(d.curSel(200), 13);
    d.userSelect(200, 16);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunParamDateFormatDialog(doc, *p), 1);
  EXPECT_EQ(p->format, 0x4300u);

  // Unlike the sheet's page, which lets both parts go and then disables OK, this dialog disables
  // the other check box as soon as one part is off. It also leaves format alone, whereas the sheet
  // writes an alignment into it.
  FieldRecord* s = field("STAMP", kKindDateTime, kSlotReportLevel);
  s->format = 0x0001;
  s->format2 = 0x10 | 0x20 | 2;
  host->onDialog("PARAMDATETIMEPIC", [&](Dialog& d) {
    d.userClick(203);  // Show Date off
    EXPECT_FALSE(d.isEnabled(204)) << "the other part cannot go as well";
    EXPECT_FALSE(d.isEnabled(200));
    d.userSelect(202, 3);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunParamDateTimeFormatDialog(doc, *s), 1);
  EXPECT_EQ(s->format2, 0x20u | 7);
  EXPECT_EQ(s->format, 0x0001u);
}

// PARAMTIMEPIC: the field's time code selected (Regional when it has none
// of the table), the sample on 8:15:30, OK writing the code as the whole
// second word, Cancel and Help leaving it.
TEST_F(FieldSheetFixture, ParamTimePictureWritesTheWholeSecondWord) {
  FieldRecord* t = field("AT", kKindTime, kSlotReportLevel);
  struct Case {
    uint32_t before;
    int shown, chosen;
    bool ok;
    uint32_t after;
  } cases[] = {
      {0x30 | 7, 3, 0, true, 2},           // hh:mm:ss with show bits -> h:mm alone
      {0x40, 4, 1, true, 6},               // h:mm am (code 0)
      {0x8003, 8, 8, true, 0x8000},        // no code of the table: Regional shown
      {6, 1, 4, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    t->format2 = c.before;
    int shown = -1, helpPages = 0;
    std::string caption, label, sample;
    host->onDialog("PARAMTIMEPIC", [&](Dialog& d) {
      caption = d.caption();
      label = d.text(310);
      shown = d.curSel(202);
      // Pages and messages are counted before and after the click; a difference of 0 means that
      // Help opened no page and showed no message.
      const size_t pages = host->openedPages().size() + host->messages().size();
      d.userClick(kIdDialogHelp);
      helpPages = int(host->openedPages().size() + host->messages().size() - pages);
      // Row 3 is chosen only to read its sample. The row chosen next is the one that OK writes; in
      // the last case row 4 is chosen but Cancel keeps code 6.
      d.userSelect(202, 3);
      sample = d.text(201);
      d.userSelect(202, c.chosen);
      d.userClick(c.ok ? kIdOk : kIdCancel);
    });
    EXPECT_EQ(RunParamTimeFormatDialog(doc, *t), c.ok ? 1 : 0);
    EXPECT_EQ(caption, "Format Time Parameter");
    EXPECT_EQ(label, "AT");
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(sample, "08:15:30");
    EXPECT_EQ(helpPages, 0);
    EXPECT_EQ(t->format2, c.after);
  }
}

// ---- the sheets as the user sees them ----

// Every page of the sheet for the selection, shown by the Qt back end:
// each text fits its control, and check(tab index, page) runs on it.
void showEveryPageOfFieldSheet(FieldSheetFixture& f, const std::function<void(int, QWidget*)>& check) {
  setDialogHost(nullptr);
  // Queued before the sheet is run, because RunSelectionProperties blocks; the timer fires inside
  // the sheet's own event loop, when its window already exists.
  QTimer::singleShot(0, [&] {
    QTabWidget* tabs = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Properties") tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      // The page made now asks for room; the window grows on the next pass.
      QApplication::processEvents();
      QApplication::processEvents();
      QWidget* page = tabs->currentWidget();
      for (QWidget* w : page->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(w);
        // Only visible labels and visible buttons with a caption are measured. Other widgets, such
        // as lists and edit boxes, may be narrower than their size hint without cutting off a
        // caption.
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || (button && !button->text().isEmpty()))) continue;
        EXPECT_GE(w->width(), w->sizeHint().width())
            << tabs->tabText(i).toStdString() << ": " << w->objectName().toStdString() << " is clipped";
      }
      check(i, page);
    }
    // Cancel ends the sheet so that the blocked call below returns, and it leaves the fields
    // unchanged.
    for (QPushButton* b : tabs->window()->findChildren<QPushButton*>())
      if (b->text() == "Cancel") b->click();
  });
  RunSelectionProperties(f.doc, f.startPage);
}

// A control that is missing gives false, the same as a disabled one, so a caller expecting false
// has to check separately that the page has the control.
bool enabledControl(QWidget* page, int id) {
  QWidget* w = page->findChild<QWidget*>(QString("ctl%1").arg(id));
  return w && w->isEnabled();
}

TEST_F(FieldSheetFixture, EverySheetKindShowsItsControlsUnclipped) {
  test::ensureApp();
  struct Kind {
    uint32_t kind, format;
  } kinds[] = {{0, kFormatCharacter}, {kKindNumeric, 7}, {kKindDate, 0x11}, {kKindDateTime, 1}, {kKindTime, 0}};
  for (const Kind& k : kinds) {
    FieldRecord* f = placed("AMOUNT", k.kind, k.format, 10, k.kind == kKindNumeric ? 2 : 0);
    // A date-time field needs its show bits: 0x30 shows both parts. The other kinds get time code
    // 2, which matters only to the time field.
    f->format2 = k.kind == kKindDateTime ? 0x30 : 2;
    showEveryPageOfFieldSheet(*this, [&](int, QWidget* page) {
      if (k.kind == kKindNumeric && page->findChild<QWidget*>("ctl207"))
        EXPECT_FALSE(enabledControl(page, NumberFormatPage::kIdLeadingZeros)) << "Leading Zeros is off for Comma";
      if (page->findChild<QWidget*>("ctl211"))
        EXPECT_EQ(enabledControl(page, AlignmentPage::kIdWordWrap), k.kind == 0) << "Word Wrap is for characters only";
    });
    // Left selected, this field would form a mixed selection with the next kind; no sheet would
    // open and the search for its tabs would fail.
    doc.SetItemSelected(f, false);
  }
  placedText("Total");
  showEveryPageOfFieldSheet(*this, [](int, QWidget*) {});
}

}  // namespace
