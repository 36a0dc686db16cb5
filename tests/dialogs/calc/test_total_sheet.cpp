// The total field sheet and the commit of a total: automatic names, the
// type, format and width a total takes from its target, the checks and
// their messages (nothing stored after each), a rename carried into
// expressions, the pages' enabling and the summary text, Auto Total of
// several selected fields on a new group footer line, and Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "composite/purge.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/edit_reset_dialog.h"
#include "dialogs/calc/multi_total_sheet.h"
#include "dialogs/calc/purge_dialog.h"
#include "dialogs/calc/total_sheet.h"
#include "model/band_line.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "tests/dialogs/calc/calc_fixture.h"
#include "tests/document/field_list_listener.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

// Control numbers have meaning only within their own page or dialog: 1016 is the comment box here
// and the status text in the changes dialog further down, and 1015 names the target box in both
// sheets.
constexpr int kTotSummary = 1017, kTotName = 1268, kTotComment = 1016, kTotTarget = 1015;

struct TotalSheetTest : CalcDialogs {
  FieldRecord* region = nullptr;
  FieldRecord* paid = nullptr;

  void SetUp() override {
    CalcDialogs::SetUp();
    region = field("REGION", 0);
    region->width = 10;
    paid = field("PAID", kKindLogical);
    paid->width = 1;
    price->decimals = 2;
    price->format = kFormatNumeric2;
    doc.bandLine(0).kind = kBandRecord;
    doc.RecountBandLines();
  }

  // A page-number field (the evaluation order refuses it: tests that
  // store a total do without it).
  FieldRecord* pageNumberField() { return field("PAGENO", kKindNumeric | kKindPageNo | kKindNotColumn, kSlotReportLevel); }
  // The reset, accumulation and processing settings keep their defaults, which give a running
  // grand total taken at every record. Tests overwrite what they need afterwards.
  TotalSettings settingsOf(const char* name, int type, FieldRecord* target) {
    TotalSettings s;
    s.name = name;
    s.type = type;
    s.target = target;
    return s;
  }
  // Returns 1 when the total was stored and 0 when it was refused. A null `edited` creates a new
  // total; otherwise that field is changed in place. The undo record is dropped on return, so a
  // commit made here stands.
  int commit(const TotalSettings& s, FieldRecord* edited = nullptr) {
    TotalCommitUndo undo;
    return CommitTotal(doc, nullptr, 0, edited, s, undo);
  }
  // The comparison is exact, case included, and the first match in list order is returned. Null
  // means that no such field exists.
  FieldRecord* named(const char* name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  // Runs the sheet with a script; the sheet is cancelled unless it ended.
  int runSheet(FieldRecord* edit, FieldRecord* target, bool autoTotal, std::function<void(PropertySheet&)> script) {
    // The script is copied into the handler, which runs once the sheet opens in the call below. A
    // failed ASSERT in a script merely leaves the script, so the cancel that follows also keeps
    // the modal sheet from staying open.
    host->onSheet("Total Field", [script](PropertySheet& s) {
      script(s);
      if (!s.isEnded()) s.userCancel();
    });
    return RunTotalFieldSheet(doc, edit, nullptr, target, autoTotal);
  }
  // A field item selected on the record line at a column.
  void placeSelected(FieldRecord* f, int left) {
    // Selecting on the item alone is not enough for Auto Total: the callers also rebuild the
    // reading order once their fields are placed.
    f->bandLine = 0;
    f->left = left;
    f->right = left + 40;
    f->itemFlags |= kItemSelected;
  }
};

TEST_F(TotalSheetTest, AutomaticNamesFillBelowTheLowestThenAboveTheHighest) {
  doc.ResetAutoTotalNumbers();
  // What counts is the word Total in any case followed by exactly five digits. 5, 6 and 9 are
  // noted; a letter among the digits, "Totals" and the short "Tot" are passed over.
  for (const char* name : {"Total00005", "Total00006", "TOTAL00009", "Total0000X", "Totals1234", "Tot"})
    doc.TrackAutoTotalNumber(name);
  EXPECT_EQ(doc.autoTotalNumbers().lowest, 5);
  EXPECT_EQ(doc.autoTotalNumbers().highest, 9);
  EXPECT_TRUE(doc.CanAllocateAutoTotalNumbers(5));
  EXPECT_EQ(doc.autoTotalNumbers().candidate, 1);  // asking changes nothing
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(doc.NextAutoTotalNumber());
  // The numbers below the lowest come first, 1 to 4, and then those above the highest, from 10.
  // The gap at 7 and 8 is not filled, because the counter knows just the two ends and not which
  // numbers between them are taken.
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 10, 11}));

  doc.ResetAutoTotalNumbers();
  doc.TrackAutoTotalNumber("TOTAL12345");
  doc.TrackAutoTotalNumber("Total1234X");
  EXPECT_EQ(doc.autoTotalNumbers().lowest, 12345);
  EXPECT_EQ(doc.autoTotalNumbers().highest, 12345);

  doc.ResetAutoTotalNumbers();
  EXPECT_EQ(doc.NextAutoTotalNumber(), 1);
  // Nothing is free below 1 and a single five-digit number is left above 99998. One can be
  // allocated but not two, and after 99999 the answer is 0, which means no number is left.
  doc.setAutoTotalNumbers({1, 99998, 99999});
  EXPECT_TRUE(doc.CanAllocateAutoTotalNumbers(1));
  EXPECT_FALSE(doc.CanAllocateAutoTotalNumbers(2));
  EXPECT_EQ(doc.NextAutoTotalNumber(), 99999);
  EXPECT_EQ(doc.NextAutoTotalNumber(), 0);
}

// Groups 1 to 8 are choices 2 to 9 and stored codes 0 to 7, so choice 9 is stored as 7. Page is
// code 254 in both sets, yet it is choice 1 for a reset and choice 10 for an accumulation, so the
// two conversions cannot stand in for each other.
TEST_F(TotalSheetTest, ChoicesAndStoredCodesConvertBothWays) {
  const int resets[][2] = {{0, 255}, {1, 254}, {2, 0}, {9, 7}};
  for (const auto& r : resets) {
    EXPECT_EQ(ResetCodeOfChoice(r[0]), r[1]);
    EXPECT_EQ(ResetChoiceOfCode(r[1]), r[0]);
  }
  const int accumulations[][2] = {{0, 252}, {1, 253}, {2, 0}, {9, 7}, {10, 254}};
  for (const auto& a : accumulations) {
    EXPECT_EQ(AccumulationCodeOfChoice(a[0]), a[1]);
    EXPECT_EQ(AccumulationChoiceOfCode(a[1]), a[0]);
  }
}

// A numeric sum gets ten places more than its target, 8 to 18 and 3 to 13, but a target of 19
// stays at 19. A count, and the sum of a logical field, is 10 wide without decimals whatever the
// target. Average, maximum and minimum keep the target's width and format, and a maximum or
// minimum takes its type too, so the maximum of a date is a date.
TEST_F(TotalSheetTest, NewTotalTakesTypeFormatAndWidthFromItsTarget) {
  struct Case {
    int type;
    uint32_t targetKind;
    int targetWidth;
    int width;
    int decimals;
    uint32_t format;
    uint32_t kindType;
  };
  const Case cases[] = {
      {kTotalSum, kKindNumeric, 8, 18, 2, kFormatNumeric2, kKindNumeric},
      {kTotalSum, kKindNumeric, 3, 13, 2, kFormatNumeric2, kKindNumeric},
      {kTotalSum, kKindNumeric, 19, 19, 2, kFormatNumeric2, kKindNumeric},
      {kTotalAverage, kKindNumeric, 8, 8, 2, kFormatNumeric2, kKindNumeric},
      {kTotalCount, kKindNumeric, 8, 10, 0, kFormatNumeric, kKindNumeric},
      {kTotalCount, 0, 12, 10, 0, kFormatNumeric, kKindNumeric},
      {kTotalSum, kKindLogical, 1, 10, 0, kFormatNumeric, kKindNumeric},
      {kTotalMaximum, kKindDate, 8, 8, 2, kFormatNumeric2, kKindDate},
      {kTotalMinimum, 0, 10, 10, 2, kFormatNumeric2, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    FieldRecord* target = field(("T" + std::to_string(n)).c_str(), k.targetKind);
    target->width = k.targetWidth;
    target->decimals = 2;
    target->format = kFormatNumeric2;
    const std::string name = "TOT" + std::to_string(n++);
    ASSERT_EQ(commit(settingsOf(name.c_str(), k.type, target)), 1) << name;
    FieldRecord* t = named(name.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, k.width) << name;
    EXPECT_EQ(int(t->decimals), k.decimals) << name;
    EXPECT_EQ(t->format, k.format) << name;
    EXPECT_EQ(t->type(), k.kindType) << name;
    EXPECT_TRUE(t->kind & kKindNotColumn);
    EXPECT_EQ(t->flags, kFlagNewField | kFlagTotal);
    // The target is stored as a field index and not as a pointer, hence the conversion before
    // comparing.
    EXPECT_EQ(t->linkedField, c->IndexOfField(target));
    EXPECT_EQ(int(t->totalType), k.type);
  }
  // The streamed text is evaluated only when the check fails, so messages[0] is not read while the
  // list is empty.
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(TotalSheetTest, RefusedCommitsStoreNothing) {
  FieldRecord* pageNo = pageNumberField();
  FieldRecord* grand = totalOf("GRANDSUM", price);
  // Each row breaks one rule. "price" clashes with PRICE although the case differs, and a total
  // that resets at Group 1 cannot total GRANDSUM, which runs on to the end of the report.
  grand->resetLevel = kLevelGrand;
  struct Case {
    const char* name;
    FieldRecord* target;
    int reset;
    const char* condition;
    const char* message;
  };
  const Case cases[] = {
      {"T1", pageNo, 255, "", "Cannot total page number-related field"},
      {"", price, 255, "", "Field name required"},
      {"1abc", price, 255, "", "Not a valid report field name"},
      {"price", price, 255, "", "Field name already used"},
      {"T1", grand, 0, "", "Reset level inconsistent with field GRANDSUM"},
      {"T1", price, 255, "PRICE >", "Total condition error: "},
      {"T1", nullptr, 255, "", "You must select a field name"},
  };
  for (const Case& k : cases) {
    messages.clear();
    // Together with the count after the commit this shows that a refusal leaves no half-made field
    // behind.
    const int before = c->fieldCount();
    TotalSettings s = settingsOf(k.name, kTotalSum, k.target);
    s.resetCode = k.reset;
    s.condition = k.condition;
    EXPECT_EQ(commit(s), 0) << k.message;
    EXPECT_EQ(c->fieldCount(), before) << k.message;
    ASSERT_EQ(messages.size(), 1u) << k.message;
    // This tests for a prefix: the condition message goes on with further text after the colon,
    // while the other messages are given whole.
    EXPECT_EQ(messages[0].rfind(k.message, 0), 0u) << messages[0];
  }
}

TEST_F(TotalSheetTest, OncePerPageNeedsATotalOverATotal) {
  ASSERT_EQ(commit(settingsOf("PLAIN", kTotalSum, price)), 1);
  FieldRecord* plain = named("PLAIN");
  TotalSettings s = settingsOf("PLAIN", kTotalSum, price);
  s.accumulationCode = kLevelPage;
  // The edit is refused because PLAIN totals an ordinary field. The check after it makes sure that
  // the existing total keeps its old accumulation.
  EXPECT_EQ(commit(s, plain), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Invalid frequency for this total");
  EXPECT_EQ(plain->accumulation, kLevelEveryRecord);

  // Group 1 (code 0) is kept per composite record in the SQL edition,
  // and refused there over a total.
  s.accumulationCode = 0;
  EXPECT_EQ(commit(s, plain), 1);
  EXPECT_EQ(plain->accumulation, kLevelEveryRecord);
  messages.clear();
  const int before = c->fieldCount();
  TotalSettings over = settingsOf("OVER", kTotalSum, plain);
  over.accumulationCode = 0;
  // The same code 0 that was accepted for PLAIN is refused here, the difference being that this
  // target is itself a total.
  EXPECT_EQ(commit(over), 0);
  EXPECT_EQ(messages[0], "Invalid frequency for this total");
  EXPECT_EQ(c->fieldCount(), before);
}

TEST_F(TotalSheetTest, EditingRenamesInExpressionsAndRederivesTheFormat) {
  ASSERT_EQ(commit(settingsOf("AMOUNT", kTotalCount, price)), 1);
  FieldRecord* total = named("AMOUNT");
  // This calculation refers to the total by name within its text, so a rename that did not reach
  // expressions would leave it naming a field that no longer exists.
  FieldRecord* calc = c->CreateCalcFromText("DOUBLED", "AMOUNT * 2", false, nullptr);
  ASSERT_NE(calc, nullptr);
  // A duplicate shows the same total a second time. It has to follow the rename and the new width,
  // otherwise the two copies would disagree.
  FieldRecord* copy = c->CreateDuplicateField(total);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(total->width, 10);

  TotalSettings s = settingsOf("REVENUE", kTotalSum, price);
  s.comment = "net";
  doc.SetModifiedFlag(false);
  ASSERT_EQ(commit(s, total), 1);
  EXPECT_EQ(total->name, "REVENUE");
  EXPECT_EQ(total->comment, "net");
  EXPECT_EQ(total->width, 18);  // Count to Sum: the target's width and room for the sum
  EXPECT_NE(calc->expressionText.find("REVENUE"), std::string::npos) << calc->expressionText;
  EXPECT_EQ(copy->name, "REVENUE");
  EXPECT_EQ(copy->width, 18);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(TotalSheetTest, SummaryTextAndTargetFilter) {
  TotalEditState s;
  s.name = "T1";
  for (int level = 0; level < 8; ++level) s.groupCaptions[size_t(level)] = "Group " + std::to_string(level + 1);
  s.groupCaptions[1] = "REGION";
  EXPECT_EQ(TotalSummaryText(s), "");
  s.target = price;
  s.type = kTotalStdDev;
  EXPECT_EQ(TotalSummaryText(s), "T1: Std Deviation(PRICE, Grand, Every, Running)");
  // Choice 3 is the second group, 3 - 2 = index 1, whose caption was set to REGION. Accumulation
  // choice 10 is Page.
  s.resetChoice = 3;
  s.accumulationChoice = 10;
  s.preprocessed = 1;
  s.condition = "PRICE > 1";
  // A condition shows twice, as a word in the list and as a line of its own after a carriage
  // return and line feed. Clearing it below removes both.
  EXPECT_EQ(TotalSummaryText(s), "T1: Std Deviation(PRICE, REGION, Page, Preprocessed, Condition)\r\nCondition: PRICE > 1");
  s.resetChoice = 1;
  s.accumulationChoice = 2;
  s.condition.clear();
  EXPECT_EQ(TotalSummaryText(s), "T1: Std Deviation(PRICE, Page, Group 1, Preprocessed)");

  FieldRecord* total = totalOf("SUMPRICE", price);
  FieldRecord* memoField = memo("NOTES", "x");
  FieldRecord* pageNo = pageNumberField();
  // The filter has to know which total is being edited, or that total could be chosen as its own
  // target.
  s.edited = total;
  struct Case {
    FieldRecord* field;
    int type;
    bool accepted;
  };
  // Sum and variance need a number or a logical value, while count and maximum also accept text.
  // The page number, the memo and the edited total are turned down even for a count, the least
  // demanding type.
  const Case cases[] = {
      {price, kTotalSum, true},      {paid, kTotalVariance, true},  {region, kTotalSum, false},
      {region, kTotalCount, true},   {region, kTotalMaximum, true}, {pageNo, kTotalCount, false},
      {memoField, kTotalCount, false}, {total, kTotalCount, false},
  };
  for (const Case& k : cases) {
    s.type = k.type;
    EXPECT_EQ(totalTargetFilter(doc, s, *k.field), k.accepted) << k.field->name << " " << k.type;
  }
}

TEST_F(TotalSheetTest, NewSheetEnablesByTargetAndStoresOnOk) {
  // Without a target OK stays off; a character target disables the
  // arithmetic types; a Page reset forces a running total.
  EXPECT_EQ(runSheet(nullptr, nullptr, false, [](PropertySheet& s) {
              EXPECT_EQ(s.caption(), "New Total");
              EXPECT_EQ(s.pageCount(), 6);
              EXPECT_TRUE(s.applyHidden());
              s.page(0)->userType(kTotName, "T1");
              // A name by itself does not make the total complete; OK stays off until there is a
              // target as well.
              EXPECT_FALSE(s.okEnabled());
            }),
            0);
  EXPECT_EQ(named("T1"), nullptr);

  EXPECT_EQ(runSheet(nullptr, region, false, [](PropertySheet& s) {
              s.page(0)->userType(kTotName, "BYREGION");
              EXPECT_TRUE(s.okEnabled());
              ASSERT_TRUE(s.userSelectPage(1));
              Dialog& t = *s.page(1);
              EXPECT_EQ(t.text(kTotTarget), "REGION");
              // These buttons stand for types that calculate with values, which a character field
              // cannot supply. Count is still available and is the type in force, as the summary
              // below shows.
              for (int id : {61, 62, 65, 66}) EXPECT_FALSE(t.isEnabled(id)) << id;
              EXPECT_TRUE(t.isEnabled(63));
              ASSERT_TRUE(s.userSelectPage(2));
              s.page(2)->userClick(61);  // Page
              ASSERT_TRUE(s.userSelectPage(4));
              // With the reset on Page, the second button, pre-processed, is switched off and
              // running stays checked. A script cannot pick the combination that the commit would
              // have to refuse.
              EXPECT_FALSE(s.page(4)->isEnabled(61));
              EXPECT_EQ(s.page(4)->isChecked(60), 1);
              EXPECT_EQ(s.page(4)->text(kTotSummary), "BYREGION: Count(REGION, Page, Every, Running)");
              s.userOk();
            }),
            1);
  FieldRecord* t = named("BYREGION");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->resetLevel, kLevelPage);
  EXPECT_EQ(t->accumulation, kLevelEveryRecord);
  EXPECT_EQ(t->flags & kFlagPreprocessed, 0);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

TEST_F(TotalSheetTest, EditSheetStartsFromTheTotalAndStaysOpenOnFailure) {
  ASSERT_EQ(commit(settingsOf("COUNTED", kTotalCount, price)), 1);
  FieldRecord* total = named("COUNTED");
  total->comment = "old";
  EXPECT_EQ(runSheet(total, nullptr, false, [](PropertySheet& s) {
              EXPECT_EQ(s.caption(), "Edit Total");
              Dialog& name = *s.page(0);
              EXPECT_EQ(name.text(kTotName), "COUNTED");
              EXPECT_EQ(name.text(kTotComment), "old");
              // The name is made invalid and the type is changed on another page before OK, so
              // that the refusal happens with a good change pending.
              name.userType(kTotName, "price");  // taken
              ASSERT_TRUE(s.userSelectPage(1));
              s.page(1)->userClick(61);  // Sum
              s.userOk();
              EXPECT_FALSE(s.isEnded());
              // Only the name is entered again. That the total ends up as a Sum shows that the
              // choice on page 1 outlived the refused OK.
              s.userSelectPage(0);
              s.page(0)->userType(kTotName, "SUMMED");
              s.userOk();
            }),
            1);
  EXPECT_EQ(messages[0], "Field name already used");
  EXPECT_EQ(total->name, "SUMMED");
  EXPECT_EQ(int(total->totalType), kTotalSum);
  EXPECT_EQ(total->width, 18);
}

TEST_F(TotalSheetTest, AutoTotalOfThreeFieldsAtGroupTwo) {
  FieldRecord* qty = field("QTY", kKindNumeric);
  qty->width = 5;
  placeSelected(price, 10);
  placeSelected(qty, 100);
  placeSelected(paid, 200);
  // The reading order has to be built after the fields are placed, since the totals are named in
  // that order: PRICE at 10, QTY at 100, PAID at 200.
  c->BuildReadingOrder(true);
  doc.m_selection.total = 3;
  ASSERT_TRUE(CanAutoTotal(doc));
  // With the lowest at 5, numbers 1 to 4 are free. The three totals take 1 to 3, and the last
  // check of the test finds 4 to be next.
  doc.setAutoTotalNumbers({5, 9, 1});
  const int before = c->fieldCount();
  EXPECT_EQ(runSheet(nullptr, nullptr, true, [](PropertySheet& s) {
              EXPECT_EQ(s.caption(), "Auto Total");
              EXPECT_EQ(s.pageCount(), 3);
              EXPECT_EQ(s.page(0)->text(kTotName), "Total00001");
              // One name cannot serve three totals, so the box shows the first automatic name and
              // is closed to typing. With a single selected field it is open, as the next test
              // shows.
              EXPECT_FALSE(s.page(0)->isEnabled(kTotName));
              EXPECT_FALSE(s.page(0)->isEnabled(kTotComment));
              EXPECT_TRUE(s.okEnabled());
              ASSERT_TRUE(s.userSelectPage(1));
              EXPECT_FALSE(s.page(1)->isEnabled(kTotTarget));
              s.page(1)->userClick(61);  // Sum
              ASSERT_TRUE(s.userSelectPage(2));
              s.page(2)->userClick(63);  // Group 2
              s.userOk();
            }),
            1);
  ASSERT_EQ(c->fieldCount(), before + 3);
  // Group 2 has index 1, so its footer kind is the Group 1 footer plus one. The line goes directly
  // below the record line.
  EXPECT_EQ(doc.bandLine(1).kind, kBandGroupFooter1 + 1);
  const char* names[] = {"Total00001", "Total00002", "Total00003"};
  FieldRecord* targets[] = {price, qty, paid};
  for (int i = 0; i < 3; ++i) {
    FieldRecord* t = named(names[i]);
    ASSERT_NE(t, nullptr) << names[i];
    EXPECT_EQ(t->linkedField, c->IndexOfField(targets[i]));
    // The stored level is zero-based: Group 2 is 1.
    EXPECT_EQ(t->resetLevel, 1);
    EXPECT_EQ(t->accumulation, kLevelEveryRecord);
    EXPECT_EQ(int(t->bandLine), 1);
    EXPECT_EQ(t->left, targets[i]->left);
    EXPECT_EQ(t->itemFlags & kItemSelected, 0u);
    // A total made by a plain commit carries kFlagNewField. Here the totals were put on a line,
    // and the flag is off again.
    EXPECT_EQ(t->flags & kFlagNewField, 0);
  }
  EXPECT_EQ(doc.NextAutoTotalNumber(), 4);
}

TEST_F(TotalSheetTest, CancelledAutoTotalGivesItsNumbersBack) {
  placeSelected(price, 10);
  c->BuildReadingOrder(true);
  doc.ResetAutoTotalNumbers();
  const int before = c->fieldCount();
  EXPECT_EQ(runSheet(nullptr, nullptr, true, [](PropertySheet& s) {
              EXPECT_EQ(s.page(0)->text(kTotName), "Total00001");
              EXPECT_TRUE(s.page(0)->isEnabled(kTotName));
              s.userCancel();
            }),
            0);
  EXPECT_EQ(c->fieldCount(), before);
  EXPECT_EQ(doc.bandLine(1).kind, kBandEnd);
  // The sheet had already shown Total00001. Handing out 1 once more proves that the cancel
  // returned the number and left no gap.
  EXPECT_EQ(doc.NextAutoTotalNumber(), 1);
}

TEST_F(TotalSheetTest, AutoTotalWithARefusedNameOpensNoLine) {
  placeSelected(price, 10);
  c->BuildReadingOrder(true);
  EXPECT_EQ(runSheet(nullptr, nullptr, true, [](PropertySheet& s) {
              s.page(0)->userType(kTotName, "1st");
              // OK is pressed twice with the same bad name, which accounts for the two messages
              // expected below. A line opened at each attempt would show up as extra band lines.
              s.userOk();
              s.userOk();
              EXPECT_FALSE(s.isEnded());
              s.page(0)->userType(kTotName, "FIRST");
              s.userOk();
            }),
            1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Not a valid report field name");
  EXPECT_EQ(doc.bandLine(1).kind, kBandSummary);
  // The end mark directly after the summary line shows that three presses of OK inserted a single
  // line. It is a summary line because the total was left with its grand reset.
  EXPECT_EQ(doc.bandLine(2).kind, kBandEnd);
  ASSERT_NE(named("FIRST"), nullptr);
  EXPECT_EQ(int(named("FIRST")->bandLine), 1);
}

// Edit Reset moves every total of one level, or none.
TEST_F(TotalSheetTest, EditResetMovesAllOrNothing) {
  FieldRecord* grand = totalOf("GRANDSUM", price);
  grand->resetLevel = kLevelGrand;
  FieldRecord* group1 = totalOf("G1SUM", price);
  group1->resetLevel = 0;
  FieldRecord* a = totalOf("A2", price);
  a->resetLevel = 1;
  // B2 totals another total and accumulates at its Group 1 breaks. Moving it to Group 1 therefore
  // puts it at the same level as its target, which is allowed.
  FieldRecord* b = totalOf("B2", group1);
  b->resetLevel = 1;
  b->accumulation = 0;  // at each Group 1 break
  b->kind |= kKindOnTotal;
  // The buttons from 60 choose the level to move from and those from 70 the level to move to, in
  // the same order: Grand, Page, then the groups. 63 with 72 thus means Group 2 to Group 1. A
  // refused OK leaves the dialog open, so it is cancelled and the result is 0.
  auto run = [&](int fromRadio, int toRadio) {
    host->onDialog("#10126", [=](Dialog& d) {
      EXPECT_EQ(d.isChecked(60), 1);
      EXPECT_EQ(d.isChecked(70), 1);
      d.userClick(fromRadio);
      d.userClick(toRadio);
      d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    return RunEditResetDialog(doc);
  };
  // Group 2 to Group 1 with one Group 2 total over a Grand total:
  // refused, nothing moves.
  FieldRecord* over = totalOf("C2", grand);
  over->resetLevel = 1;
  over->accumulation = 0;
  over->kind |= kKindOnTotal;
  doc.SetModifiedFlag(false);
  EXPECT_EQ(run(63, 72), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "C2: Reset level inconsistent with field GRANDSUM");
  // A2 and B2 could have moved without trouble, yet they stay with C2: the levels are not changed
  // until all the totals of that level have been checked.
  for (FieldRecord* f : {a, b, over}) EXPECT_EQ(f->resetLevel, 1) << f->name;
  EXPECT_FALSE(doc.IsModified());

  // Without it both move, one of them over a Group 1 total.
  c->DeleteField(over);
  messages.clear();
  EXPECT_EQ(run(63, 72), 1);
  EXPECT_EQ(a->resetLevel, 0);
  EXPECT_EQ(b->resetLevel, 0);
  EXPECT_TRUE(messages.empty()) << messages[0];

  // A total that controls a group cannot become a page total.
  messages.clear();
  // A2 was moved to Group 1 just above, which is why the next run starts from button 62. Making it
  // the field of a group turns it into a control field, and the group is released again
  // afterwards.
  doc.m_groups[0].field = c->IndexOfField(a);
  EXPECT_EQ(run(62, 71), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "A2: Cannot use page total field to control line printing");
  doc.m_groups[0].field = -1;

  // From a level no total uses: nothing moves, still ends with OK.
  messages.clear();
  // Button 69 is the last group, which no total here uses. An empty move is no error, so the
  // result is still 1.
  EXPECT_EQ(run(69, 70), 1);
  EXPECT_TRUE(doc.IsModified());
}

// Purge Calculations: only unused fields of the ticked kinds go, after
// the dependents dialog listed them; its Cancel keeps them all.
TEST_F(TotalSheetTest, PurgeDeletesOnlyUnusedFieldsOfTheTickedKinds) {
  c->m_dependents = DependentsDialog::Sink();
  FieldRecord* used = calc("USEDCALC", "PRICE * 2");
  ASSERT_NE(used, nullptr);
  FieldRecord* spare = calc("SPARECALC", "PRICE * 3");
  ASSERT_NE(spare, nullptr);
  spare->flags |= kFlagNewField;  // on no band line
  FieldRecord* total = totalOf("SPARETOT", price);
  total->flags |= kFlagNewField;
  FieldRecord* needed = totalOf("NEEDEDTOT", price);
  needed->flags |= kFlagNewField;
  EXPECT_EQ(GetPurgeableKinds(*c), kPurgeCalculations | kPurgeTotals);
  // The mark is set by hand to show that a needed field is passed over. It does not last: the
  // dialog works the need out afresh, and further down the same total is purged.
  needed->kind |= kKindNeeded;
  EXPECT_EQ(MarkUnusedForPurge(*c, kPurgeTotals | kPurgeCalculations), 0);
  // Marking works with two bits, and a field that stays must carry neither of them. A bit left
  // behind would be seen by the next operation that looks for marked fields.
  EXPECT_FALSE(needed->kind & (kKindWorkMark | kKindDeleteMark));
  EXPECT_FALSE(used->kind & (kKindWorkMark | kKindDeleteMark));
  EXPECT_TRUE(total->kind & kKindDeleteMark);
  ClearPurgeMarks(*c);

  // One script serves both runs, with the button of the dependents dialog as the difference. Both
  // times two fields must be listed, SPARETOT and NEEDEDTOT, because SPARECALC is of the kind that
  // is not being purged.
  auto run = [&](int dependentsButton) {
    std::vector<std::string> listed;
    host->onDialog("DDelCon", [&listed, dependentsButton](Dialog& d) {
      for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
      d.userClick(dependentsButton);
    });
    host->onDialog("DPURGE", [](Dialog& d) {
      EXPECT_TRUE(d.isEnabled(200));
      EXPECT_TRUE(d.isEnabled(201));
      EXPECT_FALSE(d.isEnabled(202));  // no parameter fields
      d.userClick(201);
      d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    const int result = RunPurgeDialog(doc);
    EXPECT_EQ(listed.size(), 2u);
    return result;
  };
  const int before = c->fieldCount();
  // It hears what the document tells open field lists. A cancelled purge must stay silent, and a
  // completed one is announced a single time.
  auto listening = std::make_unique<test::FieldListListener>(doc);
  EXPECT_EQ(run(kIdCancel), 0);
  EXPECT_EQ(c->fieldCount(), before);
  EXPECT_TRUE(listening->heard.empty());
  // The marks were set before the user was asked, so a Cancel has to take them off again as well
  // as keep the fields.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;

  doc.SetModifiedFlag(false);
  EXPECT_EQ(run(kIdOk), 1);
  EXPECT_EQ(c->fieldCount(), before - 2);
  EXPECT_EQ(named("SPARETOT"), nullptr);
  EXPECT_EQ(named("NEEDEDTOT"), nullptr);  // unused once the run state is refreshed
  EXPECT_NE(named("SPARECALC"), nullptr);
  EXPECT_NE(named("USEDCALC"), nullptr);
  EXPECT_TRUE(doc.IsModified());
  // An open Insert Field window drops the purged fields.
  EXPECT_EQ(listening->heard, (std::vector<std::pair<int, intptr_t>>{{1052, -1}}));
}

// ---- Several totals at once ------------------------------------------------

constexpr int kMultiAvailable = 1245, kMultiSelected = 1246, kMultiAdd = 1269, kMultiRemove = 1028,
              kMultiDescription = 1236, kMultiNames = 1257, kMultiTargetName = 1015, kMultiChooseTarget = 1027,
              kMultiChanges = 1241, kMultiStatus = 1016;

// Adds three stored totals that differ in type, target and level, so one choice applied to several
// of them can suit some and not others. REGION controls Group 1, which leaves the higher groups
// unassigned unless a test assigns them.
struct MultiTotalTest : TotalSheetTest {
  FieldRecord* byRegion = nullptr;  // a count over a character field, Group 1
  FieldRecord* sumPrice = nullptr;  // a grand sum
  FieldRecord* maxDate = nullptr;   // a maximum with a condition

  void SetUp() override {
    TotalSheetTest::SetUp();
    doc.m_groups[0].field = c->IndexOfField(region);
    TotalSettings a = settingsOf("BYREGION", kTotalCount, region);
    a.resetCode = 0;
    a.comment = "regions";
    ASSERT_EQ(commit(a), 1);
    ASSERT_EQ(commit(settingsOf("SUMPRICE", kTotalSum, price)), 1);
    TotalSettings m = settingsOf("MAXDATE", kTotalMaximum, odate);
    m.condition = "PRICE > 1";
    ASSERT_EQ(commit(m), 1);
    byRegion = named("BYREGION");
    sumPrice = named("SUMPRICE");
    maxDate = named("MAXDATE");
    messages.clear();
  }

  // Picks totals by name on the Total Fields page.
  static void pickTotals(PropertySheet& s, std::vector<std::string> names) {
    // The row is looked up again for each name, because an added total leaves the available list
    // and the rows below it move up. The first two characters of a row text precede the name and
    // are skipped. Adding one at a time makes the order of `names` the order of the picked list.
    Dialog& p = *s.page(0);
    for (const std::string& name : names) {
      for (int r = 0; r < p.rowCount(kMultiAvailable); ++r)
        if (p.rowText(kMultiAvailable, r, 0).substr(2) == name) p.userSelectRow(kMultiAvailable, r);
      p.userClick(kMultiAdd);
    }
  }
  struct ChangeRow {
    std::vector<std::string> cells;
    int image;
    std::string status;
  };
  // Runs the sheet; the changes dialog's rows are read, then its button
  // (OK or Cancel) pressed.
  int runMulti(std::function<void(PropertySheet&)> script, std::vector<ChangeRow>* rows = nullptr,
               int changesButton = kIdOk) {
    // A row is selected before it is read, since the status box describes the selected row.
    // Without a `rows` vector the loop is skipped and just the button is pressed.
    host->onDialog("#10112", [rows, changesButton](Dialog& d) {
      for (int r = 0; rows && r < d.rowCount(kMultiChanges); ++r) {
        d.userSelectRow(kMultiChanges, r);
        ChangeRow row{{}, d.rowImage(kMultiChanges, r), d.text(kMultiStatus)};
        for (int col = 0; col < 7; ++col) row.cells.push_back(d.rowText(kMultiChanges, r, col));
        rows->push_back(row);
      }
      d.userClick(changesButton);
    });
    host->onSheet("Edit Multiple Totals", [script](PropertySheet& s) {
      script(s);
      if (!s.isEnded()) s.userCancel();
    });
    return RunMultiTotalSheet(doc);
  }
};

// State 0 is fine, 1 is a warning that still allows storing, and 2 is a refusal. The status picks
// the text and is -1 for OK. With two groups assigned, reset code 2 means Group 3, so a
// pre-processed total there gives a warning, while a running one passes. If both levels are
// unassigned, as with 7 and 5, the accumulation is the one reported.
TEST_F(MultiTotalTest, CheckChangeStatesAndTexts) {
  doc.m_groups[1].field = c->IndexOfField(odate);  // two group levels in use
  struct Case {
    int type;
    FieldRecord* target;
    int reset, accumulation, processing;
    int state, status;
    const char* text;
  };
  const Case cases[] = {
      {kTotalSum, region, 255, 253, 0, 2, 0, "Target type inconsistant with total type"},
      {kTotalAverage, nullptr, 255, 253, 0, 2, 0, "Target type inconsistant with total type"},
      {kTotalCount, region, 255, 253, 0, 0, -1, "OK"},
      {kTotalMaximum, odate, 255, 253, 1, 0, -1, "OK"},
      {kTotalVariance, paid, 1, 1, 1, 0, -1, "OK"},  // Group 2 is assigned
      {kTotalSum, price, 2, 253, 1, 1, 1, "Pre-processed total resets at unassigned group level"},
      {kTotalSum, price, 255, 2, 1, 1, 2, "Pre-processed total accumulated at unassigned group level"},
      {kTotalSum, price, 7, 5, 1, 1, 2, "Pre-processed total accumulated at unassigned group level"},
      {kTotalSum, price, 2, 253, 0, 0, -1, "OK"},  // running: any level
      {kTotalSum, price, 254, 253, 1, 2, 3, "Pre-processed total cannot be a page total"},
      {kTotalSum, price, 254, 253, 0, 0, -1, "OK"},
  };
  for (const Case& k : cases) {
    PlannedTotal p;
    p.type = k.type;
    p.target = k.target;
    p.reset = k.reset;
    p.accumulation = k.accumulation;
    p.processing = k.processing;
    // The starting value is none of the expected ones, so the check has to write a status even
    // when the answer is OK.
    int status = 99;
    EXPECT_EQ(SelectedTotalChangesDialog::CheckChange(doc, p, &status), k.state) << k.text;
    EXPECT_EQ(status, k.status) << k.text;
    EXPECT_STREQ(SelectedTotalChangesDialog::StatusText(status), k.text);
  }
}

TEST_F(MultiTotalTest, NoChangeEverywhereStoresEveryTotalAsItWas) {
  const std::string condition = maxDate->conditionText;
  std::vector<ChangeRow> rows;
  EXPECT_EQ(runMulti(
                [](PropertySheet& s) {
                  EXPECT_EQ(s.caption(), "Edit Multiple Totals");
                  EXPECT_EQ(s.pageCount(), 7);
                  EXPECT_TRUE(s.applyHidden());
                  EXPECT_FALSE(s.okEnabled());
                  pickTotals(s, {"MAXDATE", "BYREGION"});
                  EXPECT_TRUE(s.okEnabled());
                  // The other pages list the picked totals and start on No Change.
                  for (int page = 1; page < 6; ++page) {
                    // Pages 1 to 5 put No Change on button 60, which moves the real choices up by
                    // one: Sum is 61 in the single total sheet but 62 here.
                    ASSERT_TRUE(s.userSelectPage(page));
                    EXPECT_EQ(s.page(page)->count(kMultiNames), 2) << page;
                    EXPECT_EQ(s.page(page)->isChecked(60), 1) << page;
                  }
                  s.userOk();
                },
                &rows),
            1);
  ASSERT_EQ(rows.size(), 2u);
  // In the order picked (the names are not sorted here).
  const std::vector<std::string> first = {"MAXDATE", "ODATE", "Max", "Grand", "Composite", "Run.", "PRICE > 1"};
  const std::vector<std::string> second = {"BYREGION", "REGION", "Cnt", "Grp. 1", "Composite", "Run.", ""};
  EXPECT_EQ(rows[0].cells, first);
  EXPECT_EQ(rows[1].cells, second);
  EXPECT_EQ(rows[0].image, kIconRowFine);
  EXPECT_EQ(rows[1].status, "OK");
  EXPECT_EQ(byRegion->comment, "regions");
  EXPECT_EQ(int(byRegion->totalType), kTotalCount);
  EXPECT_EQ(byRegion->resetLevel, 0);
  // Only the beginning is compared, so the stored text may have something after the old condition
  // but must not lose any of it.
  EXPECT_EQ(maxDate->conditionText.substr(0, condition.size()), condition);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

TEST_F(MultiTotalTest, ARefusedRowStaysAsItWasAndTheOthersAreStored) {
  std::vector<ChangeRow> rows;
  EXPECT_EQ(runMulti(
                [](PropertySheet& s) {
                  pickTotals(s, {"BYREGION", "SUMPRICE"});
                  ASSERT_TRUE(s.userSelectPage(1));
                  // Sum suits SUMPRICE but not BYREGION, whose target is a character field. The
                  // one choice therefore splits the two rows.
                  s.page(1)->userClick(62);  // Sum
                  ASSERT_TRUE(s.userSelectPage(5));
                  s.page(5)->userClick(62);  // Pre-processed
                  s.userOk();
                },
                &rows),
            1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].image, kIconRowRefused);
  EXPECT_EQ(rows[0].status, "Target type inconsistant with total type");
  EXPECT_EQ(rows[1].image, kIconRowFine);
  EXPECT_EQ(rows[1].cells[2], "Sum");
  EXPECT_EQ(rows[1].cells[5], "Prep.");
  EXPECT_EQ(int(byRegion->totalType), kTotalCount);
  // Pre-processing alone would have been possible for BYREGION. It is not stored either, because a
  // refused row is left out as a whole.
  EXPECT_EQ(byRegion->flags & kFlagPreprocessed, 0);
  EXPECT_TRUE(sumPrice->flags & kFlagPreprocessed);
}

TEST_F(MultiTotalTest, PreprocessedAtAnUnassignedGroupIsStoredWithAWarning) {
  // One group level in use; both totals move to Group 3, pre-processed.
  std::vector<ChangeRow> rows;
  EXPECT_EQ(runMulti(
                [](PropertySheet& s) {
                  pickTotals(s, {"SUMPRICE", "MAXDATE"});
                  ASSERT_TRUE(s.userSelectPage(3));
                  EXPECT_EQ(s.page(3)->text(63), "REGION (Group 1)");
                  // Button 63 is Group 1, so 65 is Group 3, stored as level 2. REGION is the sole
                  // group field, and so the level is unassigned.
                  s.page(3)->userClick(65);  // Group 3
                  ASSERT_TRUE(s.userSelectPage(5));
                  s.page(5)->userClick(62);
                  s.userOk();
                },
                &rows),
            1);
  ASSERT_EQ(rows.size(), 2u);
  for (const ChangeRow& r : rows) {
    EXPECT_EQ(r.image, kIconRowWarning);
    EXPECT_EQ(r.status, "Pre-processed total resets at unassigned group level");
    EXPECT_EQ(r.cells[3], "Grp. 3");
  }
  EXPECT_EQ(sumPrice->resetLevel, 2);
  EXPECT_EQ(maxDate->resetLevel, 2);

  // Pre-processed page totals: every row refused, nothing stored.
  rows.clear();
  EXPECT_EQ(runMulti(
                [](PropertySheet& s) {
                  // Processing is left on No Change here. The totals were stored as pre-processed
                  // by the first run, and that kept setting is what makes a page reset impossible.
                  // The sheet still ends with 1 although no row could be stored.
                  pickTotals(s, {"SUMPRICE", "MAXDATE"});
                  ASSERT_TRUE(s.userSelectPage(3));
                  s.page(3)->userClick(62);  // PageTotal
                  s.userOk();
                },
                &rows),
            1);
  for (const ChangeRow& r : rows) EXPECT_EQ(r.image, kIconRowRefused);
  EXPECT_EQ(sumPrice->resetLevel, 2);
}

TEST_F(MultiTotalTest, TargetPageNeedsAPickedFieldAndOffersNoPickedTotal) {
  FieldRecord* over = nullptr;
  // OVERSUM totals SUMPRICE. If it were offered as the new target of SUMPRICE, the two totals
  // would depend on each other in a circle.
  ASSERT_EQ(commit(settingsOf("OVERSUM", kTotalSum, sumPrice)), 1);
  over = named("OVERSUM");
  std::vector<std::string> offered;
  host->onDialog("#10099", [&offered](Dialog& d) {
    for (int r = 0; r < d.rowCount(1241); ++r) offered.push_back(d.rowText(1241, r, 0).substr(2));
    for (int r = 0; r < d.rowCount(1241); ++r)
      if (d.rowText(1241, r, 0).substr(2) == "PAID") d.userSelectRow(1241, r);
    d.userClick(kIdOk);
  });
  std::vector<ChangeRow> rows;
  EXPECT_EQ(runMulti(
                [](PropertySheet& s) {
                  pickTotals(s, {"SUMPRICE"});
                  ASSERT_TRUE(s.userSelectPage(2));
                  Dialog& t = *s.page(2);
                  EXPECT_FALSE(t.isEnabled(kMultiChooseTarget));
                  t.userClick(61);
                  EXPECT_FALSE(s.okEnabled());
                  // Choosing to change the target without naming a field leaves the page
                  // incomplete, so OK is refused even when it is pressed directly.
                  EXPECT_FALSE(s.userOk());
                  t.userClick(kMultiChooseTarget);
                  EXPECT_EQ(t.text(kMultiTargetName), "PAID");
                  EXPECT_TRUE(s.okEnabled());
                  s.userOk();
                },
                &rows),
            1);
  // Neither the picked total nor what totals it is offered.
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "SUMPRICE"), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "OVERSUM"), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "PRICE"), 1);
  EXPECT_EQ(sumPrice->linkedField, c->IndexOfField(paid));
  EXPECT_EQ(over->linkedField, c->IndexOfField(sumPrice));
}

TEST_F(MultiTotalTest, CancelInTheChangesKeepsEveryChoice) {
  int shown = 0;
  // The changes dialog is answered with Cancel the first time and OK the second. runMulti gives
  // the same answer at every showing, so this test registers its own handlers.
  host->onDialog("#10112", [&shown](Dialog& d) { d.userClick(++shown == 1 ? kIdCancel : kIdOk); });
  FieldRecord* summed = sumPrice;
  host->onSheet("Edit Multiple Totals", [summed](PropertySheet& s) {
    pickTotals(s, {"SUMPRICE"});
    ASSERT_TRUE(s.userSelectPage(1));
    s.page(1)->userClick(64);  // Minimum
    ASSERT_TRUE(s.userSelectPage(6));
    Dialog& cond = *s.page(6);
    EXPECT_FALSE(cond.isEnabled(1270));
    cond.userClick(1184);  // No Change off
    EXPECT_TRUE(cond.isEnabled(1270));
    EXPECT_FALSE(cond.isEnabled(1028));
    EXPECT_FALSE(s.userOk());
    EXPECT_FALSE(s.isEnded());
    // Cancel leads back to the page that was open, with the Minimum chosen on page 1 still
    // checked. The second OK can then store it without any choice being made again.
    EXPECT_EQ(s.activeIndex(), 6);
    EXPECT_EQ(s.page(1)->isChecked(64), 1);
    EXPECT_EQ(int(summed->totalType), kTotalSum);  // nothing stored yet
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(RunMultiTotalSheet(doc), 1);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(int(sumPrice->totalType), kTotalMinimum);
}

TEST_F(MultiTotalTest, TotalFieldsPageMovesTotalsBothWaysAndDescribesThem) {
  // The description box takes a background colour from the total's level and processing while this
  // setting is on, which is what the colour checks rely on.
  doc.m_settings.bandColoursTotals = 1;
  runMulti([](PropertySheet& s) {
    Dialog& p = *s.page(0);
    EXPECT_EQ(p.rowCount(kMultiAvailable), 3);
    EXPECT_EQ(p.rowCount(kMultiSelected), 0);
    p.userSelectRow(kMultiAvailable, 2);  // MAXDATE
    EXPECT_NE(p.text(kMultiDescription).find(" Condition: PRICE > 1"), std::string::npos) << p.text(kMultiDescription);
    EXPECT_EQ(p.control(kMultiDescription)->backColour, 0xD0FFD0u);  // grand, running
    p.userClick(kMultiAdd);
    // The list is in the order the totals were made, so MAXDATE was row 2. With it gone, BYREGION
    // is still row 0.
    p.userSelectRow(kMultiAvailable, 0);  // BYREGION
    EXPECT_EQ(p.control(kMultiDescription)->backColour, 0x80A080u);  // group 1, running
    p.userClick(kMultiAdd);
    EXPECT_EQ(p.rowCount(kMultiAvailable), 1);
    EXPECT_EQ(p.rowCount(kMultiSelected), 2);
    EXPECT_EQ(p.focusId(), kMultiAvailable);
    p.userSelectRow(kMultiSelected, 0);
    p.userClick(kMultiRemove);
    EXPECT_TRUE(s.okEnabled());
    // No row is selected by hand before the second Remove, so the first one must have left the
    // remaining row selected. With the picked list empty, OK goes off again.
    p.userClick(kMultiRemove);
    EXPECT_EQ(p.rowCount(kMultiSelected), 0);
    EXPECT_EQ(p.rowCount(kMultiAvailable), 3);
    EXPECT_FALSE(s.okEnabled());
  });
}

// The Target Field box is filled by "..." only: what is typed into it is
// not taken (and the box shows no caret to take it), so the target stays
// as chosen and the summary with it; in the real window as with the
// scripted host.
struct TotalSheetOnBothHosts : TotalSheetTest, ::testing::WithParamInterface<test::HostKind> {
  // The base class sets everything up with the scripted host first. For the Qt run that host is
  // then given up, so the sheet opens as a real window.
  void SetUp() override {
    TotalSheetTest::SetUp();
    if (GetParam() == test::HostKind::Qt) host.reset();
  }
};

TEST_P(TotalSheetOnBothHosts, TheTargetBoxTakesNoTypedText) {
  std::string typed, summary;
  test::workDialog(
      GetParam(), host.get(), {"Total Field", "New Total"},
      [&](test::BoxUser& user) {
        user.type(kTotName, "T1");
        user.page(1);
        user.type(kTotTarget, "TOTAL");
        typed = user.text(kTotTarget);
        // Leaving the page and coming back makes the sheet go through the page's contents once
        // more. Typed text that had been taken in would then appear in the summary.
        user.page(0);
        user.page(1);
        summary = user.text(kTotSummary);
        user.click(kIdCancel);
      },
      [&] { RunTotalFieldSheet(doc, nullptr, nullptr, region, false); }, true);
  EXPECT_EQ(typed, "REGION");
  EXPECT_EQ(summary, "T1: Count(REGION, Grand, Every, Running)");
}

// The same test body runs once per host, and hostKindName gives the two runs readable names.
INSTANTIATE_TEST_SUITE_P(BothHosts, TotalSheetOnBothHosts,
                         ::testing::Values(test::HostKind::Scripted, test::HostKind::Qt), test::hostKindName);

}  // namespace
