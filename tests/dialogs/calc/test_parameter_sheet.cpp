// The parameter field sheet: the default constant each type commits and
// reads back, the OK rule, the Value page's corrections and page
// exchange, the static and dynamic value lists, Select Value Field over a
// real table, the validation expression, copying, Cancel taking back what
// the Edit and Delete buttons did early, and the deletion of a parameter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/parameter_entry.h"
#include "dialogs/calc/parameter_list.h"
#include "dialogs/calc/parameter_sheet.h"
#include "document/parameters.h"
#include "platform/edition.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "samples/writers/dbf_writer.h"
#include "tests/dialogs/calc/calc_fixture.h"
#include "tests/document/field_list_listener.h"
#include "tests/platform/ui/both_hosts.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

// Controls of the sheet's pages.
constexpr int kPsName = 1268, kPsCaption = 1273;
constexpr int kPsType = 1186, kPsDefault = 1015, kPsHint = 1271, kPsTrue = 62, kPsFalse = 63, kPsReplace = 1185,
              kPsPrompt = 1187, kPsDefineList = 1184, kPsStatic = 60, kPsDynamic = 61;
constexpr int kPsEdit = 1270, kPsFormat = 1275, kPsValidation = 1015, kPsDeleteValidation = 1028;
constexpr int kPsItems = 1241, kPsMoveDown = 1030, kPsSetDefault = 1029, kPsNew = 1033, kPsDelete = 1028,
              kPsItemValue = 1015, kPsItemDescription = 1016, kPsEditorOk = 1034, kPsTableButton = 1296,
              kPsValueFieldButton = 1300, kPsValueFieldShown = 1018;

struct ParameterSheetTest : CalcDialogs {
  FieldRecord* named(const char* name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  // Runs the sheet with a script; the sheet is cancelled unless it ended.
  int runParamSheet(FieldRecord* field, bool copy, std::function<void(PropertySheet&)> script) {
    host->onSheet("Parameter Field", [script](PropertySheet& s) {
      script(s);
      if (!s.isEnded()) s.userCancel();
    });
    return RunParameterSheet(doc, field, copy);
  }
  // A parameter made through the definition commit.
  FieldRecord* makeParameter(const char* name, int type, const std::string& value) {
    ParameterSheetState s;
    s.name = name;
    s.type = type;
    s.defaultText = value;
    if (!commitParameterDefinition(doc, nullptr, s)) return nullptr;
    return s.edited;
  }
  std::string expression(const FieldRecord* f) const {
    std::string t = f->expressionText;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

// The instructions and the error message take 256 characters as they are
// typed, in the real window too, and OK stores them whole.
struct ParameterSheetOnBothHosts : ParameterSheetTest, ::testing::WithParamInterface<test::HostKind> {
  void SetUp() override {
    ParameterSheetTest::SetUp();
    if (GetParam() == test::HostKind::Qt) host.reset();
  }
};

TEST_P(ParameterSheetOnBothHosts, TextsStopAtTheirLimitWhileTyping) {
  constexpr int kInstructions = 1272, kErrorMessage = 1274;
  std::string instructions, errorMessage;
  int result = -1;
  test::workDialog(
      GetParam(), host.get(), {"Parameter Field", "New Parameter Field"},
      [&](test::BoxUser& user) {
        user.type(kPsName, "LIMITS");
        user.page(2);
        user.type(kInstructions, std::string(300, 'i'));
        instructions = user.text(kInstructions);
        user.page(3);
        user.type(kErrorMessage, std::string(300, 'e'));
        errorMessage = user.text(kErrorMessage);
        user.click(kIdOk);
      },
      [&] { result = RunParameterSheet(doc, nullptr, false); }, true);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(instructions, std::string(256, 'i'));
  EXPECT_EQ(errorMessage, std::string(256, 'e'));
  const FieldRecord* f = named("LIMITS");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->paramText1, std::string(256, 'i'));
  EXPECT_EQ(f->paramText2, std::string(256, 'e'));
}

INSTANTIATE_TEST_SUITE_P(BothHosts, ParameterSheetOnBothHosts,
                         ::testing::Values(test::HostKind::Scripted, test::HostKind::Qt), test::hostKindName);

TEST_F(ParameterSheetTest, EachTypeCommitsItsConstantAndReadsItBack) {
  struct Case {
    const char* name;
    int type;
    const char* value;
    const char* time;
    int logical;
    const char* stored;
    uint32_t kindType;
  };
  const Case cases[] = {
      {"PCHAR", kParamTypeCharacter, "ab", "", 0, "'ab'", 0},
      {"PNUM", kParamTypeNumeric, "-5.25", "", 0, "-5.25", kKindNumeric},
      {"PDATE", kParamTypeDate, "3/5/2001", "", 0, "{3/5/2001}", kKindDate},
      {"PSTAMP", kParamTypeDateTime, "3/5/2001", "1:02:03 PM", 0, "{3/5/2001 1:02:03 PM}", kKindDateTime},
      {"PYES", kParamTypeLogical, "", "", 0, "True", kKindLogical},
      {"PNO", kParamTypeLogical, "", "", 1, "False", kKindLogical},
  };
  for (const Case& k : cases) {
    ParameterSheetState s;
    s.name = k.name;
    s.type = k.type;
    s.defaultText = k.value;
    s.timeText = k.time;
    s.logical = k.logical;
    ASSERT_TRUE(commitParameterDefinition(doc, nullptr, s)) << k.name << " " << (messages.empty() ? "" : messages[0]);
    FieldRecord* f = s.edited;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isParameter()) << k.name;
    EXPECT_EQ(expression(f), k.stored) << k.name;
    EXPECT_EQ(f->type(), k.kindType) << k.name;

    // Reopened, the sheet shows what was typed, without braces or quotes.
    ParameterSheetState back;
    LoadParameterSheetState(doc, back, f, false);
    EXPECT_EQ(back.type, k.type) << k.name;
    EXPECT_EQ(back.defaultText, k.type == kParamTypeLogical ? k.stored : k.value) << k.name;
    EXPECT_EQ(back.timeText, k.time) << k.name;
    EXPECT_EQ(back.logical, k.logical) << k.name;
  }
  EXPECT_TRUE(messages.empty());
}

// A date-time parameter made on the sheet, on the real entry screen: its
// date box shows the date whole, and the time box the time whole with am
// or pm, as the hint asks for it.
TEST_F(ParameterSheetTest, ADateTimeShowsWholeOnTheEntryScreen) {
  ParameterSheetState s;
  s.name = "When";
  s.type = kParamTypeDateTime;
  s.defaultText = "3/5/2001";
  s.timeText = "1:05:09 PM";
  ASSERT_TRUE(commitParameterDefinition(doc, nullptr, s));
  s.edited->paramFlags = kParamPromptAtRuntime;
  s.edited->kind |= kKindNeeded;
  doc.m_parameterEntryScreen = RunParameterEntry;
  host.reset();  // the Qt back end
  std::string date, time;
  int dateRoom = 0, dateWidth = 0, timeRoom = 0, timeWidth = 0;
  test::whenModalShows([&](QWidget* w) {
    auto* entry = w->findChild<QLineEdit*>("ctl1015");
    auto* clock = w->findChild<QDateTimeEdit*>("ctl1283");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(clock, nullptr);
    w->activateWindow();
    test::waitUntil([&] { return w->isActiveWindow(); });
    w->grab().save(QString(KES_BINARY_DIR) + "/parameter_entry_datetime.png");
    EXPECT_TRUE(entry->isVisible() && clock->isVisible());
    date = entry->text().toStdString();
    dateRoom = entry->contentsRect().width() - entry->textMargins().left() - entry->textMargins().right();
    dateWidth = entry->fontMetrics().horizontalAdvance(entry->text());
    time = clock->text().toStdString();
    timeRoom = clock->width();
    timeWidth = clock->sizeHint().width();
    w->close();
  });
  doc.PromptForParameters();
  EXPECT_NE(date.find('3'), std::string::npos) << date;
  EXPECT_NE(date.find('5'), std::string::npos) << date;
  EXPECT_GT(dateRoom, dateWidth + 8) << date;
  EXPECT_EQ(time, "01:05:09 PM");
  EXPECT_GE(timeRoom, timeWidth) << time;
}


TEST_F(ParameterSheetTest, StoredLogicalDefaultsAndCharacterPadding) {
  // "Yes" in any case reads True; "1" and "t" read False.
  FieldRecord* flag = makeParameter("FLAG", kParamTypeLogical, "");
  ASSERT_NE(flag, nullptr);
  for (auto [stored, choice] : {std::pair{"Yes", 0}, {"YES", 0}, {".t.", 0}, {"on", 0}, {"1", 1}, {"t", 1}}) {
    flag->defaultText = stored;
    ParameterSheetState s;
    LoadParameterSheetState(doc, s, flag, false);
    EXPECT_EQ(s.logical, choice) << stored;
  }

  // An edited character default is stored as typed, the field keeping
  // its width; one padded inside its quotes (an older report's) reads
  // without the blanks.
  FieldRecord* city = makeParameter("CITY", kParamTypeCharacter, "abcdefghij");
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->width, 10);
  ParameterSheetState s;
  LoadParameterSheetState(doc, s, city, false);
  s.defaultText = "ab";
  ASSERT_TRUE(commitParameterDefinition(doc, nullptr, s));
  EXPECT_EQ(expression(city), "'ab'");
  EXPECT_EQ(city->width, 10);
  EXPECT_EQ(parameterDefaultText(city), "ab");
  city->expressionText = "'ab        '";
  EXPECT_EQ(parameterDefaultText(city), "ab");

  // The Xbase edition quotes with quotation marks; both read back.
  setEdition(Edition::Xbase);
  FieldRecord* town = makeParameter("TOWN", kParamTypeCharacter, "x");
  ASSERT_NE(town, nullptr);
  EXPECT_EQ(expression(town), "\"x\"");
  EXPECT_EQ(parameterDefaultText(town), "x");

  // A default that is not one constant is refused with error 68; a date
  // that is none is named as one.
  EXPECT_EQ(makeParameter("SUMMED", kParamTypeNumeric, "1+1"), nullptr);
  EXPECT_EQ(named("SUMMED"), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Default value must be a constant");
  messages.clear();
  EXPECT_EQ(makeParameter("WHEN", kParamTypeDate, "02/30/2024"), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Invalid date value: 02/30/2024");
}

TEST_F(ParameterSheetTest, NewSheetKeepsOkOffWithoutANameAndStoresEverySetting) {
  test::FieldListListener listening(doc);
  EXPECT_EQ(runParamSheet(nullptr, false,
                          [](PropertySheet& s) {
                            EXPECT_EQ(s.caption(), "New Parameter Field");
                            EXPECT_TRUE(s.applyHidden());
                            ASSERT_EQ(s.pageCount(), 4);
                            EXPECT_EQ(s.page(3)->pageCaption(), "Validation");
                            EXPECT_FALSE(s.okEnabled());
                            Dialog& name = *s.page(0);
                            name.userType(kPsName, "R");
                            EXPECT_TRUE(s.okEnabled());
                            name.userType(kPsName, "REGION");
                            name.userType(kPsCaption, "Sales region");
                            ASSERT_TRUE(s.userSelectPage(1));
                            Dialog& value = *s.page(1);
                            EXPECT_EQ(value.itemText(kPsType, 3), "DateTime");
                            value.userType(kPsDefault, "West");
                            value.userClick(kPsReplace);
                            value.userClick(kPsPrompt);  // off
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  FieldRecord* f = named("REGION");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(doc.m_pEditField, f);
  // An open Insert Field window lists the new parameter as current.
  EXPECT_EQ(listening.heard, (std::vector<std::pair<int, intptr_t>>{{1052, c->IndexOfField(f)}}));
  EXPECT_EQ(expression(f), "'West'");
  EXPECT_EQ(f->prompt, "Sales region");
  EXPECT_EQ(f->paramFlags & (kParamPromptAtRuntime | kParamReplaceDefault), kParamReplaceDefault);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

// A new DateTime parameter shows neither part until one is ticked: its
// format dialog, reached from the Presentation page, leaves both boxes
// free to tick, and OK keeps the part ticked.
TEST_F(ParameterSheetTest, ANewDateTimeParameterTicksAPartToShow) {
  bool dialogSeen = false;
  host->onDialog("PARAMDATETIMEPIC", [&](Dialog& d) {
    dialogSeen = true;
    EXPECT_FALSE(d.isChecked(203));
    EXPECT_FALSE(d.isChecked(204));
    EXPECT_TRUE(d.isEnabled(203));
    EXPECT_TRUE(d.isEnabled(204));
    d.userClick(203);  // Show Date
    EXPECT_TRUE(d.isChecked(203));
    EXPECT_TRUE(d.isEnabled(200));
    EXPECT_TRUE(d.isEnabled(204));
    d.userClick(204);  // Show Time
    d.userClick(204);  // and off again: Show Date cannot go as well
    EXPECT_FALSE(d.isEnabled(203));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(runParamSheet(nullptr, false,
                          [](PropertySheet& s) {
                            s.page(0)->userType(kPsName, "STAMP");
                            ASSERT_TRUE(s.userSelectPage(1));
                            s.page(1)->userSelect(kPsType, 3);
                            ASSERT_TRUE(s.userSelectPage(2));
                            s.page(2)->userClick(kPsEdit);
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  EXPECT_TRUE(dialogSeen);
  const FieldRecord* f = named("STAMP");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->format2 & 0x30u, 0x10u);
}

TEST_F(ParameterSheetTest, ValuePageCorrectsNumbersAndFollowsTheType) {
  runParamSheet(nullptr, false, [this](PropertySheet& s) {
    s.page(0)->userType(kPsName, "AMOUNT");
    ASSERT_TRUE(s.userSelectPage(1));
    Dialog& v = *s.page(1);
    v.userSelect(kPsType, kParamTypeNumeric);
    EXPECT_EQ(v.text(kPsHint), "Enter only digits, and an optional decimal and leading sign.");
    // What isNumericEntry refuses loses the character just typed.
    for (auto [typed, kept] : {std::pair{"12a", "12"}, {"1-", "1"}, {"-5.25", "-5.25"}, {"+.5", "+.5"}}) {
      v.userType(kPsDefault, "");
      for (const char* p = typed; *p; ++p) v.userType(kPsDefault, v.text(kPsDefault) + *p);
      EXPECT_EQ(v.text(kPsDefault), kept) << typed;
    }
    // Leaving with a lone sign is refused.
    v.userType(kPsDefault, "-");
    EXPECT_FALSE(s.userSelectPage(2));
    EXPECT_EQ(s.activeIndex(), 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[messages.size() - 1], "Incorrect Numeric value");
    v.userType(kPsDefault, "7");

    // A list swaps the fourth page; Dynamic forces the prompting.
    v.userClick(kPsDefineList);
    EXPECT_EQ(s.page(3)->dialogTemplate().number, 25480);
    EXPECT_EQ(v.text(kPsHint), "See the Validation tab to specify the default list value.");
    EXPECT_FALSE(v.isVisible(kPsDefault));
    v.userClick(kPsReplace);
    v.userClick(kPsDynamic);
    EXPECT_EQ(v.isChecked(kPsPrompt), 1);
    EXPECT_EQ(v.isChecked(kPsReplace), 0);
    EXPECT_FALSE(v.isEnabled(kPsPrompt));
    EXPECT_FALSE(v.isEnabled(kPsReplace));
    v.userClick(kPsStatic);
    EXPECT_TRUE(v.isEnabled(kPsReplace));
    EXPECT_EQ(v.isChecked(kPsReplace), 0);

    // Logical ends the list and brings the Validation page back.
    v.userSelect(kPsType, kParamTypeLogical);
    EXPECT_EQ(s.page(3)->dialogTemplate().number, 25479);
    EXPECT_EQ(v.isChecked(kPsDefineList), 0);
    EXPECT_FALSE(v.isEnabled(kPsDefineList));
    EXPECT_TRUE(v.isVisible(kPsTrue));
    EXPECT_TRUE(v.isVisible(kPsFalse));
    EXPECT_FALSE(v.isVisible(kPsDefault));
  });
}

TEST_F(ParameterSheetTest, CalendarWritesTheDayInTheReportsDateOrder) {
  for (auto [format, expected] : {std::pair{"M/d/yyyy", "3/5/2001"}, {"dd/MM/yyyy", "5/3/2001"}}) {
    doc.m_settings.locale.shortDate = format;
    runParamSheet(nullptr, false, [expected = std::string(expected)](PropertySheet& s) {
      s.page(0)->userType(kPsName, "DAY");
      ASSERT_TRUE(s.userSelectPage(1));
      Dialog& v = *s.page(1);
      v.userSelect(kPsType, kParamTypeDate);
      EXPECT_FALSE(v.isVisible(1283));  // the time picker is DateTime's
      v.userClick(1027);
      EXPECT_TRUE(v.isVisible(1289));
      DialogDate day;
      day.year = 2001, day.month = 3, day.day = 5;
      v.userSetDate(1289, day);
      EXPECT_EQ(v.text(kPsDefault), expected);
      EXPECT_FALSE(v.isVisible(1289));
    });
  }
}

TEST_F(ParameterSheetTest, StaticListEditorMovesAndKeepsOneDefault) {
  EXPECT_EQ(runParamSheet(nullptr, false,
                          [](PropertySheet& s) {
                            s.page(0)->userType(kPsName, "SIZE");
                            ASSERT_TRUE(s.userSelectPage(1));
                            s.page(1)->userClick(kPsDefineList);
                            // An empty list keeps OK off.
                            EXPECT_FALSE(s.okEnabled());
                            ASSERT_TRUE(s.userSelectPage(3));
                            Dialog& l = *s.page(3);
                            for (const char* v : {"S", "M", "L"}) {
                              l.userClick(kPsNew);
                              EXPECT_EQ(l.text(kPsEditorOk), "Add");
                              l.userType(kPsItemValue, v);
                              l.userType(kPsItemDescription, std::string("size ") + v);
                              l.userClick(kPsEditorOk);
                            }
                            EXPECT_TRUE(s.okEnabled());
                            ASSERT_EQ(l.rowCount(kPsItems), 3);
                            // Move Down twice takes the first to the end.
                            l.userSelectRow(kPsItems, 0);
                            EXPECT_FALSE(l.isEnabled(kPsSetDefault));  // already the default
                            l.userClick(kPsMoveDown);
                            l.userClick(kPsMoveDown);
                            EXPECT_EQ(l.rowText(kPsItems, 2, 0), "S");
                            EXPECT_FALSE(l.isEnabled(kPsMoveDown));
                            // Deleting the default makes the row at the selection the default.
                            l.userClick(kPsDelete);
                            EXPECT_EQ(l.rowCount(kPsItems), 2);
                            // Entering the page again keeps OK on for a list with items.
                            ASSERT_TRUE(s.userSelectPage(0));
                            ASSERT_TRUE(s.userSelectPage(3));
                            EXPECT_TRUE(s.okEnabled());
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  FieldRecord* f = named("SIZE");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->valueList, nullptr);
  ASSERT_EQ(f->valueList->size(), 2u);
  EXPECT_EQ((*f->valueList)[0].value, "M");
  EXPECT_EQ((*f->valueList)[1].value, "L");
  EXPECT_EQ((*f->valueList)[1].kind, 1);
  EXPECT_EQ((*f->valueList)[0].kind, 0);
  EXPECT_TRUE(f->options2 & kOpt2ValueList);
  // The default item's value is the default.
  EXPECT_EQ(expression(f), "'L'");
}

// The value list marks its default item, and only it, before its value:
// the first item added, the item Set Default chooses, the item that
// takes a deleted default's place, wherever Move takes it; opened again,
// the stored default.
TEST_F(ParameterSheetTest, TheValueListMarksItsDefaultItem) {
  // The marks of the rows, top down: 'D' the default's, '.' the others'.
  auto marks = [](const Dialog& l) {
    std::string m;
    for (int r = 0; r < l.rowCount(kPsItems); ++r)
      m += l.rowImage(kPsItems, r) == kIconRowFine ? 'D' : l.rowImage(kPsItems, r) == kIconRowPlain ? '.' : '?';
    return m;
  };
  std::vector<std::string> seen;
  EXPECT_EQ(runParamSheet(nullptr, false,
                          [&](PropertySheet& s) {
                            s.page(0)->userType(kPsName, "SIZE");
                            ASSERT_TRUE(s.userSelectPage(1));
                            s.page(1)->userClick(kPsDefineList);
                            ASSERT_TRUE(s.userSelectPage(3));
                            Dialog& l = *s.page(3);
                            for (const char* v : {"S", "M", "L"}) {
                              l.userClick(kPsNew);
                              l.userType(kPsItemValue, v);
                              l.userClick(kPsEditorOk);
                              seen.push_back(marks(l));
                            }
                            l.userSelectRow(kPsItems, 1);
                            l.userClick(kPsSetDefault);
                            seen.push_back(marks(l));
                            l.userClick(kPsMoveDown);
                            seen.push_back(marks(l));
                            l.userClick(kPsDelete);
                            seen.push_back(marks(l));
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  EXPECT_EQ(seen, (std::vector<std::string>{"D", "D.", "D..", ".D.", "..D", ".D"}));
  FieldRecord* f = named("SIZE");
  ASSERT_NE(f, nullptr);
  runParamSheet(f, false, [&](PropertySheet& s) {
    ASSERT_TRUE(s.userSelectPage(3));
    EXPECT_EQ(marks(*s.page(3)), ".D");
    EXPECT_EQ(s.page(3)->rowText(kPsItems, 1, 0), "L");
  });
}

TEST_F(ParameterSheetTest, DynamicListOverARealTable) {
  const std::string dir = test::scratchDir("paramlist");
  const std::string table = dir + "/CUST.DBF";
  const ixw::DbfLayout layout{0x03, {{"NAME", 'C', 20}, {"LIMIT", 'N', 10, 2}, {"QTY", 'N', 6}, {"SINCE", 'D', 8}}};
  test::writeFile(table, ixw::dbfFile(layout, {}));

  host->answerFile(table);
  host->onDialog("#10136", [](Dialog& d) {
    EXPECT_EQ(d.caption(), "Select Value Field");
    // Only the numeric fields; 10.2 shows as 7.2.
    ASSERT_EQ(d.rowCount(1241), 2);
    EXPECT_EQ(d.rowText(1241, 0, 0), "LIMIT");
    EXPECT_EQ(d.rowText(1241, 0, 1), "Numeric");
    EXPECT_EQ(d.rowText(1241, 0, 2), "7.2");
    EXPECT_FALSE(d.isEnabled(kIdOk));
    d.userSelectRow(1241, 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(runParamSheet(nullptr, false,
                          [](PropertySheet& s) {
                            s.page(0)->userType(kPsName, "CREDIT");
                            ASSERT_TRUE(s.userSelectPage(1));
                            s.page(1)->userSelect(kPsType, kParamTypeNumeric);
                            s.page(1)->userClick(kPsDefineList);
                            s.page(1)->userClick(kPsDynamic);
                            ASSERT_TRUE(s.userSelectPage(3));
                            Dialog& l = *s.page(3);
                            EXPECT_FALSE(l.isVisible(kPsItems));
                            l.userClick(kPsTableButton);
                            // A table without a value field keeps OK off.
                            EXPECT_FALSE(s.okEnabled());
                            l.userClick(kPsValueFieldButton);
                            EXPECT_EQ(l.text(kPsValueFieldShown), "LIMIT");
                            EXPECT_TRUE(s.okEnabled());
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  FieldRecord* f = named("CREDIT");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 7);
  EXPECT_EQ(expression(f), "0");
  ASSERT_NE(f->valueList, nullptr);
  ASSERT_EQ(f->valueList->size(), 1u);
  const ValueListItem& d = f->valueList->front();
  EXPECT_EQ(d.extended, 1);
  EXPECT_EQ(d.text3, table);
  EXPECT_EQ(d.text4, "LIMIT");
  EXPECT_EQ(d.text5, "7.2");
  EXPECT_EQ(f->paramFlags & (kParamPromptAtRuntime | kParamReplaceDefault), kParamPromptAtRuntime);

  // A table gone: the message, and no field chosen.
  doc.valueListTablePath = dir + "/GONE.DBF";
  std::string name, length;
  EXPECT_EQ(RunSelectValueFieldDialog(doc, 'N', name, length), -1);
  EXPECT_EQ(messages[messages.size() - 1], "Cannot open database file");
  EXPECT_TRUE(name.empty());
}

TEST_F(ParameterSheetTest, ValidationMustBeLogicalAndLeavesNoWorkField) {
  FieldRecord* p = makeParameter("LIMITP", kParamTypeNumeric, "5");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> seen;
  int round = 0;
  host->onDialog("#10097", [&](Dialog& d) {
    seen.push_back(d.text(ExpressionEditorDialog::kIdExpression));
    d.userType(ExpressionEditorDialog::kIdExpression, round++ == 0 ? "1+1" : "LIMITP > 0");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(runParamSheet(p, false,
                          [](PropertySheet& s) {
                            ASSERT_TRUE(s.userSelectPage(3));
                            s.page(3)->userClick(kPsEdit);
                            EXPECT_EQ(s.page(3)->text(kPsValidation), "LIMITP > 0");
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "1+1");  // the editor comes back on what was written
  EXPECT_EQ(messages[0], "Validate Expression must be logical type");
  EXPECT_EQ(p->validationText, "LIMITP > 0");
  EXPECT_FALSE(p->validationCode.empty());
  EXPECT_EQ(named("Ostrand__"), nullptr);

  // A copy takes every setting but the name, its validation too.
  p->prompt = "Limit";
  p->paramText2 = "Too small";
  EXPECT_EQ(runParamSheet(p, true,
                          [](PropertySheet& s) {
                            EXPECT_EQ(s.caption(), "Edit Parameter Field");
                            EXPECT_EQ(s.page(0)->text(kPsName), "");
                            EXPECT_EQ(s.page(0)->text(kPsCaption), "Limit");
                            s.page(0)->userType(kPsName, "LIMIT2");
                            EXPECT_TRUE(s.userOk());
                          }),
            1);
  FieldRecord* copy = named("LIMIT2");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(expression(copy), "5");
  EXPECT_EQ(copy->prompt, "Limit");
  EXPECT_EQ(copy->paramText2, "Too small");
  EXPECT_EQ(copy->validationText, "LIMITP > 0");
  EXPECT_EQ(copy->validationCode, p->validationCode);
}

// Cancel in the validation's expression editor leaves the validation as
// it was: none on a new one (no "Syntax error"), the one kept before, and
// after a non-logical entry the editor does not come back.
TEST_F(ParameterSheetTest, CancelInTheValidationEditorKeepsTheValidation) {
  FieldRecord* p = makeParameter("LIMITC", kParamTypeNumeric, "5");
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* before;                // the validation kept before
    std::vector<const char*> entries;  // typed and accepted, then Cancel
    int editors;                       // the editor's runs
  };
  const Case cases[] = {
      {"", {}, 1},
      {"LIMITC > 1", {}, 1},
      {"LIMITC > 1", {"1+1"}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.before) + " / " + std::to_string(k.entries.size()));
    p->validationText = k.before;
    p->validationCode.clear();
    messages.clear();
    int runs = 0;
    host->onDialog("#10097", [&](Dialog& d) {
      if (size_t(runs) < k.entries.size()) {
        d.userType(ExpressionEditorDialog::kIdExpression, k.entries[size_t(runs++)]);
        d.userClick(kIdOk);
      } else if (++runs > 4) {
        // An editor that keeps coming back is ended the only other way.
        d.userType(ExpressionEditorDialog::kIdExpression, "LIMITC > 9");
        d.userClick(kIdOk);
      } else {
        d.userClick(kIdCancel);
      }
    });
    std::string shown;
    runParamSheet(p, false, [&](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(3));
      s.page(3)->userClick(kPsEdit);
      shown = s.page(3)->text(kPsValidation);
      EXPECT_TRUE(s.userOk());
    });
    EXPECT_EQ(runs, k.editors);
    EXPECT_EQ(shown, k.before);
    EXPECT_EQ(p->validationText, k.before);
    const std::vector<std::string> expected =
        k.entries.empty() ? std::vector<std::string>{}
                          : std::vector<std::string>{"Validate Expression must be logical type"};
    std::vector<std::string> got;
    for (size_t i = 0; i < messages.size(); ++i) got.push_back(messages[i]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(named("Ostrand__"), nullptr);
  }
}

TEST_F(ParameterSheetTest, CancelTakesBackWhatTheEditButtonsDid) {
  // Presentation's Edit in a New sheet makes the field; Cancel deletes it.
  host->onDialog("PARAMCHARPIC", [](Dialog& d) { d.userClick(kIdCancel); });
  const int before = c->fieldCount();
  doc.SetModifiedFlag(false);
  runParamSheet(nullptr, false, [](PropertySheet& s) {
    s.page(0)->userType(kPsName, "EARLY");
    ASSERT_TRUE(s.userSelectPage(2));
    s.page(2)->userClick(kPsEdit);
  });
  EXPECT_EQ(named("EARLY"), nullptr);
  EXPECT_EQ(c->fieldCount(), before);
  EXPECT_FALSE(doc.IsModified());

  // An edited field: a new default committed by Edit, its width changed
  // in the picture dialog and its validation deleted all come back.
  FieldRecord* p = makeParameter("CODE", kParamTypeCharacter, "abcd");
  ASSERT_NE(p, nullptr);
  p->validationText = "LEN(CODE) > 1";
  p->validationCode = {1, 2, 3};
  doc.SetModifiedFlag(false);
  host->onDialog("PARAMCHARPIC", [](Dialog& d) {
    d.userType(1060, "12");
    d.userClick(kIdOk);
  });
  runParamSheet(p, false, [](PropertySheet& s) {
    s.page(0)->userType(kPsName, "RENAMED");
    ASSERT_TRUE(s.userSelectPage(1));
    s.page(1)->userType(kPsDefault, "zz");
    ASSERT_TRUE(s.userSelectPage(2));
    s.page(2)->userClick(kPsEdit);
    ASSERT_TRUE(s.userSelectPage(3));
    s.page(3)->userClick(kPsDeleteValidation);
    EXPECT_EQ(s.page(3)->text(kPsValidation), "");
  });
  EXPECT_EQ(p->name, "CODE");
  EXPECT_EQ(expression(p), "'abcd'");
  EXPECT_EQ(p->width, 4);
  EXPECT_EQ(p->validationText, "LEN(CODE) > 1");
  EXPECT_EQ(p->validationCode, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

TEST_F(ParameterSheetTest, ACaptionChangedInLetterCaseMarksTheReport) {
  FieldRecord* p = makeParameter("AREA", kParamTypeCharacter, "x");
  ASSERT_NE(p, nullptr);
  p->prompt = "north";
  for (auto [typed, modified] : {std::pair{"north", false}, {"North", true}, {"South", true}}) {
    ParameterSheetState s;
    LoadParameterSheetState(doc, s, p, false);
    s.caption = typed;
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(commitParameterSheet(doc, nullptr, s));
    EXPECT_EQ(doc.IsModified(), modified) << typed;
    EXPECT_EQ(p->prompt, typed);
  }
}

TEST_F(ParameterSheetTest, DeletingAParameterThatOthersUseAsksFirst) {
  FieldRecord* rate = makeParameter("RATE", kParamTypeNumeric, "2");
  ASSERT_NE(rate, nullptr);
  FieldRecord* calc = field("TAXED", kKindNumeric | kKindCalculated | kKindNotColumn, kSlotReportLevel);
  calc->linkedField = -1;
  CompileRequest r;
  r.kind = kCompileCalculation;
  r.field = calc;
  r.name = "TAXED";
  r.text = "PRICE * RATE";
  int dependants = 0;
  ASSERT_EQ(c->CompileExpression(&r, &dependants), 0);
  c->CommitExpressionEdit(nullptr, &r);

  // The dependents dialog declined: nothing goes.
  test::FieldListListener listening(doc);
  host->onDialog("DDelCon", [](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(DeleteParameterField(doc, nullptr, rate), 0);
  EXPECT_NE(named("RATE"), nullptr);
  EXPECT_NE(named("TAXED"), nullptr);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_EQ(f->kind & kKindDeleteMark, 0u) << f->name;

  // Confirmed: the parameter and what uses it go.
  host->onDialog("DDelCon", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_TRUE(listening.heard.empty());
  EXPECT_EQ(DeleteParameterField(doc, nullptr, rate), 1);
  EXPECT_EQ(named("RATE"), nullptr);
  EXPECT_EQ(named("TAXED"), nullptr);
  // An open Insert Field window drops them.
  EXPECT_EQ(listening.heard, (std::vector<std::pair<int, intptr_t>>{{1052, -1}}));
}

TEST_F(ParameterSheetTest, ParameterListOrdersMovesAndDeletes) {
  constexpr int kPlList = 1241, kPlDefault = 1015, kPlGoTo = 1268, kPlUp = 1027, kPlDown = 1030, kPlEdit = 1270,
                kPlDelete = 1028, kPlNew = 1033;
  auto orderOf = [this](const char* name) { return named(name)->promptOrder; };

  // An empty list offers only New.
  host->onDialog("#10094", [](Dialog& d) {
    EXPECT_EQ(d.caption(), "Parameter Fields");
    EXPECT_EQ(d.rowCount(kPlList), 0);
    for (int id : {kPlEdit, kPlDelete, 1037, 1036}) EXPECT_FALSE(d.isEnabled(id)) << id;
    EXPECT_EQ(d.text(kPlDefault), "");
    d.userClick(2);
  });
  RunParameterFieldsDialog(doc);

  for (auto [name, order] : {std::pair{"PA", 2}, {"PB", 0}, {"PC", 1}}) makeParameter(name, kParamTypeNumeric, "1")->promptOrder = order;
  named("PC")->options2 |= kOpt2ValueList;
  host->onDialog("#10094", [&](Dialog& d) {
    // By prompt order, the first current.
    ASSERT_EQ(d.rowCount(kPlList), 3);
    EXPECT_EQ(d.rowText(kPlList, 0, 0), "PB");
    EXPECT_EQ(d.rowText(kPlList, 2, 2), "3");
    EXPECT_EQ(d.text(kPlDefault), "1");
    EXPECT_FALSE(d.isEnabled(kPlUp));
    EXPECT_TRUE(d.isEnabled(kPlDown));
    d.userSelectRow(kPlList, 1);
    EXPECT_EQ(d.text(kPlDefault), "(Select from list)");
    d.userSelectRow(kPlList, 2);
    EXPECT_FALSE(d.isEnabled(kPlDown));

    // A prefix no name has is refused.
    d.userType(kPlGoTo, "Z");
    EXPECT_EQ(d.text(kPlGoTo), "");
    EXPECT_EQ(d.rowCount(kPlList), 3);

    // The Order column, already ascending, turns descending: the last
    // asked first.
    NotifyInfo click;
    click.code = NotifyCode::ColumnClick;
    click.subItem = 2;
    EXPECT_EQ(d.control(kPlList)->columns[2].text, "Order ^");
    d.onNotify(kPlList, click);
    EXPECT_EQ(d.control(kPlList)->columns[2].text, "Order v");
    EXPECT_EQ(d.control(kPlList)->columns[0].text, "Name");
    EXPECT_EQ(d.rowText(kPlList, 0, 0), "PA");

    // Deleting order 0 moves the others up; the last moved up takes 0.
    d.userSelectRow(kPlList, 2);  // PB
    d.userClick(kPlDelete);
    EXPECT_EQ(named("PB"), nullptr);
    EXPECT_EQ(orderOf("PC"), 0);
    EXPECT_EQ(orderOf("PA"), 1);
    d.userSelectRow(kPlList, 0);  // PA, listed first in descending order
    d.userClick(kPlUp);
    EXPECT_EQ(orderOf("PA"), 0);
    EXPECT_EQ(orderOf("PC"), 1);

    // A new parameter is asked for last, after every other.
    host->onSheet("Parameter Field", [](PropertySheet& s) {
      s.page(0)->userType(kPsName, "PD");
      s.userOk();
    });
    d.userType(kPlGoTo, "PC");  // a filter does not change the numbering
    d.userClick(kPlNew);
    EXPECT_EQ(orderOf("PD"), 2);
    d.userClick(2);
  });
  RunParameterFieldsDialog(doc);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

}  // namespace


// On the screen: the Value page's hint shows each type's text whole, the
// window growing for the longest (two lines for a date and time); the
// picture of each is kept beside the tests.
TEST_F(ParameterSheetTest, ValuePageShowsEachTypesHintWhole) {
  host.reset();
  int shown = 0;
  test::ModalWait wait("New Parameter Field", [&](QWidget& w) {
    test::QtBoxUser user(w);
    user.page(1);
    auto* type = w.findChild<QComboBox*>("ctl" + QString::number(kPsType));
    auto* hint = w.findChild<QLabel*>("ctl" + QString::number(kPsHint));
    ASSERT_TRUE(type && hint);
    for (int i = 0; i < type->count(); ++i) {
      type->setCurrentIndex(i);
      Q_EMIT type->activated(i);
      QApplication::processEvents();
      const std::string name = type->itemText(i).toStdString();
      w.grab().save(QString(KES_BINARY_DIR) + "/parameter_value_" + type->itemText(i) + ".png");
      const int lines = int(hint->text().count('\n')) + 1;
      if (hint->wordWrap()) EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << name;
      else EXPECT_GE(hint->width(), hint->fontMetrics().horizontalAdvance(hint->text())) << name;
      EXPECT_GE(hint->height(), lines * hint->fontMetrics().lineSpacing()) << name;
      EXPECT_TRUE(w.rect().contains(QRect(hint->mapTo(&w, QPoint()), hint->size()))) << name;
      ++shown;
    }
    user.click(kIdCancel);
  });
  RunParameterSheet(doc, nullptr, false);
  EXPECT_EQ(shown, 5);
}
