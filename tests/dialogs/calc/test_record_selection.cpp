// The record selection dialogs driven through the scripted back end: the
// condition editor (what OK writes for each kind of value, what a stored
// clause shows again, the field and operator rules) and the list of
// conditions (insert, append, delete, verify, OK).
#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "composite/criteria_clauses.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/record_selection.h"
#include "expr/criteria_stream.h"
#include "platform/codepage.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

// Control ids of the condition editor and the list.
enum : int {
  kSelPrompt = 200, kSelConnector = 201, kSelOpening = 202, kSelField = 1260, kSelChooseField = 1259,
  kSelOperator = 204, kSelClosing = 206, kSelOther = 1282, kSelChooseOther = 1284, kSelValue = 1079,
  kSelTrue = 1080, kSelDate = 1301, kSelDateCalendar = 1293, kSelFrom = 1016, kSelTo = 1015,
  kSelFromDate = 1298, kSelToDate = 1300, kSelFromTime = 1288, kSelToTime = 1290, kSelDateTime = 1292,
  kSelList = 1100, kSelAdd = 1027, kSelEdit = 1028, kSelCalendar = 1400, kSelFromCalendar = 1297, kSelToCalendar = 1299,
  kSelFromField = 1285, kSelChooseFrom = 1286, kSelToField = 1294, kSelChooseTo = 1295,
  // The numbers 200 to 206 serve both dialogs: 200 is the prompt in the editor and the list of
  // lines in the list dialog. An id means something only together with the Dialog it is passed to,
  // so nested scripts must not mix up their two Dialog variables.
  kListLines = 200, kListInsert = 201, kListAppend = 202, kListEdit = 203, kListDelete = 204, kListVerify = 206,
  kPickerList = 1241,
};
// The height, 126 in all, of the editor's window while no value controls show. The tests compare
// for equality when the editor is collapsed and for greater when it is expanded, so the exact
// expanded height stays free.
constexpr int kCollapsedHeight = 88 + 26 + 12;

// Fixture for tests of the condition editor alone. A test hands a clause and a script to edit(),
// which runs the editor, and then looks at the clause left in state.working. The tests of the list
// dialog build on it.
struct RecordSelection : CalcDialogs {
  // These are field indexes, stored as such in CriteriaClause::field, so their order must follow
  // the order of the document's fields. NAME to TITLE follow the field() calls in SetUp; PRICE and
  // ODATE stand before them. A field put in between shifts the indexes behind it and needs its
  // place here too.
  enum { kPrice, kOdate, kName, kPaid, kStamp, kNotes, kAt, kCost, kDue, kTitle };
  // Shared by the edit() calls of one test. Its working clause goes in as the start value and
  // comes out as the result, so a test can reopen what an earlier call stored.
  RecordSelectionState state;

  void SetUp() override {
    CalcDialogs::SetUp();
    // Fixed because the expected date texts depend on it: February 3 is written as 2/3/2004 under
    // this order. It also decides which editor form opens.
    doc.m_settings.locale.shortDate = "M/D/Y";
    field("NAME", 0)->width = 20;
    field("PAID", kKindLogical);
    field("STAMP", kKindDateTime);
    field("NOTES", kKindMemo | kKindNotColumn);
    field("AT", kKindTime);
    field("COST", kKindNumeric);
    field("DUE", kKindDate);
    field("TITLE", 0)->width = 20;
    c->m_pfnConditionText = FormatConditionText;
  }

  // Builds a clause from its parts; comparedTo keeps its default. A text longer than the buffer is
  // cut, and the buffer's last byte is not written here, so the terminator of a cut text comes
  // from CriteriaClause's own initial state.
  static CriteriaClause clauseOf(int fieldIndex, uint8_t op, const char* values, uint8_t connector = 0) {
    CriteriaClause k;
    k.field = fieldIndex;
    k.op = op;
    k.connector = connector;
    std::strncpy(k.values, values, sizeof k.values - 1);
    return k;
  }
  // The editor over a working clause under a script: its result.
  int edit(const CriteriaClause& working, std::function<void(Dialog&)> script, bool connector = false) {
    // Callers may pass state.working itself to reopen the last result; the assignment then copies
    // the clause onto itself.
    state.working = working;
    state.connectorAllowed = connector;
    // The script has to be registered before the editor runs, since the editor returns only once
    // the script has ended it with OK (result 1) or Cancel (result 0). The name fits a month-first
    // date order only; a day-first order opens DQEdit_UK.
    host->onDialog("DQEdit", std::move(script));
    return RunConditionEditor(doc, state, nullptr, -1);
  }
  // Select Field answers with the field of a name.
  void pickField(const std::string& name) {
    // Only registers the answer, so it must come before the click that opens the picker. The name
    // is captured by value because the script runs after this function has returned.
    host->onDialog("#10099", [name](Dialog& d) {
      // Searches from the last row upwards and ends at -1 when no row matches. Each row's text has
      // two characters in front of the field name, which substr(2) drops before the compare.
      int row = d.rowCount(kPickerList) - 1;
      while (row >= 0 && d.rowText(kPickerList, row, 0).substr(2) != name) --row;
      // ASSERT returns from this lambda only: the picker is then left without an answer, while the
      // test that opened it goes on.
      ASSERT_GE(row, 0) << name;
      d.userSelectRow(kPickerList, row);
      d.userClick(kIdOk);
    });
  }
  static void chooseOperator(Dialog& d, const char* text) {
    // Looks for the whole text, so that "is null" or "equal to" cannot hit a longer operator that
    // contains it. If the operator is not offered for the field, the ASSERT leaves this helper
    // only and the calling script continues.
    int row = d.findStringExact(kSelOperator, -1, text);
    ASSERT_GE(row, 0) << text;
    d.userSelect(kSelOperator, row);
  }
  static std::vector<std::string> items(Dialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(id); ++i) out.push_back(d.itemText(id, i));
    return out;
  }
  // Takes a 24-hour time. The date parts are zero, and the read-back checks compare the whole
  // DialogDate, so they also expect a time control to report zeros for year, month and day.
  static DialogDate timeOf(int h, int m, int s) { return DialogDate{0, 0, 0, h, m, s}; }
  // Gives an empty string when no message was shown, so a missing message fails the compare
  // instead of indexing an empty list.
  std::string lastMessage() const { return messages.empty() ? std::string() : messages[messages.size() - 1]; }
};

// The steps build on each other: choosing a field enables the operator list, and choosing an
// operator expands the window and enables OK. The prompt names the next step each time.
TEST_F(RecordSelection, NewConditionCollapsedUntilFieldAndOperator) {
  pickField("PRICE");
  int result = edit(CriteriaClause(), [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Edit Condition");
    EXPECT_EQ(d.windowRect().height(), kCollapsedHeight);
    EXPECT_FALSE(d.isEnabled(kIdOk));
    EXPECT_FALSE(d.isEnabled(kSelOperator));
    EXPECT_FALSE(d.isEnabled(kSelConnector));
    EXPECT_EQ(d.text(kSelPrompt), "Select a comparison field");
    d.userClick(kSelChooseField);
    EXPECT_EQ(d.itemText(kSelField, 0), "PRICE");
    EXPECT_TRUE(d.isEnabled(kSelOperator));
    EXPECT_FALSE(d.isEnabled(kIdOk));
    EXPECT_EQ(d.text(kSelPrompt), "Select a comparison operator");
    // Numeric fields offer 1-10, 13 and 14.
    EXPECT_EQ(d.count(kSelOperator), 12);
    chooseOperator(d, "greater than");
    EXPECT_GT(d.windowRect().height(), kCollapsedHeight);
    EXPECT_TRUE(d.isEnabled(kIdOk));
    EXPECT_TRUE(d.isVisible(kSelValue));
    EXPECT_FALSE(d.isVisible(kSelFrom));
    EXPECT_EQ(d.text(kSelPrompt), "Select a field or enter a numeric value");
    EXPECT_EQ(d.focusId(), kSelValue);
    // This operator takes no value, so the window collapses again. Choosing "greater than" once
    // more must bring the value box back, ready for the 100 typed next.
    chooseOperator(d, "is null");
    EXPECT_EQ(d.windowRect().height(), kCollapsedHeight);
    chooseOperator(d, "greater than");
    d.userType(kSelValue, "100");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(state.working.field, kPrice);
  EXPECT_EQ(state.working.op, kCritGreater);
  EXPECT_STREQ(state.working.values, "100");
  // A condition edited on its own gets no connector to a line before it.
  EXPECT_EQ(state.working.connector, 0);
}

// What OK writes into the value text, per type class and operator.
TEST_F(RecordSelection, StoredValueTexts) {
  struct Case {
    int field;
    uint8_t op;
    std::function<void(Dialog&)> enter;
    std::string stored;  // UTF-8
  };
  // Letters typed one key each, as the keyboard gives them.
  auto typeKeys = [](Dialog& d, int id, const char* utf8) {
    // toUcs4 gives one code point per letter, so "ж", two bytes in UTF-8, still arrives as a
    // single key.
    for (uint u : QString::fromUtf8(utf8).toUcs4()) d.userChar(id, char32_t(u));
  };
  std::string longest;  // the value box's 52 characters, of a Cyrillic letter
  for (int i = 0; i < 52; ++i) longest += "ж";
  const std::vector<Case> cases = {
      {kStamp, kCritInRange,
       [](Dialog& d) {
         d.userType(kSelFromDate, "1/1/2003");
         // Hour 0 is written as 12 AM and hour 13 as 1 PM, and minutes and seconds get no leading
         // zero: 0:05:07 becomes 12:5:7AM and 13:00:00 becomes 1:0:0PM.
         d.userSetDate(kSelFromTime, timeOf(0, 5, 7));
         d.userType(kSelToDate, "1/1/2003");
         d.userSetDate(kSelToTime, timeOf(13, 0, 0));
       },
       "{1/1/2003 12:5:7AM},{1/1/2003 1:0:0PM}"},
      {kStamp, kCritEqual,
       [](Dialog& d) {
         d.userType(kSelDate, "2/3/2004");
         // Noon is the other special hour: 12 stays 12 and takes PM, so 12:30:00 becomes
         // 12:30:0PM.
         d.userSetDate(kSelDateTime, timeOf(12, 30, 0));
       },
       "{2/3/2004 12:30:0PM}"},
      {kOdate, kCritLess, [](Dialog& d) { d.userType(kSelDate, "2/3/2004"); }, "{2/3/2004}"},
      {kOdate, kCritInList,
       [](Dialog& d) {
         for (const char* day : {"1/2/2004", "3/4/2005"}) {
           d.userType(kSelFromDate, day);
           d.userClick(kSelAdd);
         }
       },
       "{1/2/2004},{3/4/2005}"},
      {kName, kCritEqual, [](Dialog& d) { d.userType(kSelValue, "abc"); }, "\"abc\""},
      {kName, kCritEqual, [](Dialog& d) { d.userType(kSelValue, "say \"hi\""); }, "'say \"hi\"'"},
      {kName, kCritInRange,
       [](Dialog& d) {
         d.userType(kSelFrom, "a");
         d.userType(kSelTo, "b");
       },
       "\"a\",\"b\""},
      {kName, kCritInList,
       [](Dialog& d) {
         // Text goes between double quotes unless it holds one itself, when single quotes are
         // used, as in the row for say "hi". The apostrophe in it's therefore needs nothing
         // special.
         for (const char* v : {"x", "it's"}) {
           d.userType(kSelFrom, v);
           d.userClick(kSelAdd);
         }
         // Add has to empty the entry box once it has moved the text into the list.
         EXPECT_EQ(d.text(kSelFrom), "");
       },
       "\"x\",\"it's\""},
      {kPrice, kCritInRange,
       [](Dialog& d) {
         d.userType(kSelFrom, "5");
         d.userType(kSelTo, "10");
       },
       "5,10"},
      {kPrice, kCritNotInList,
       [](Dialog& d) {
         for (const char* v : {"1", "2", "3"}) {
           d.userType(kSelFrom, v);
           d.userClick(kSelAdd);
         }
       },
       "1,2,3"},
      {kPaid, kCritEqual, [](Dialog& d) { d.userClick(kSelTrue); }, "true"},
      {kNotes, kCritLike, [](Dialog& d) { d.userType(kSelValue, "%rush%"); }, "\"%rush%\""},
      // A typed time is written between braces, unquoted.
      {kAt, kCritEqual, [](Dialog& d) { d.userType(kSelValue, "12:30:00PM"); }, "{12:30:00PM}"},
      {kAt, kCritInRange,
       [](Dialog& d) {
         // Braces the user types are not doubled, and the bare time in the other bound gets its
         // pair, so both bounds are stored in the same form.
         d.userType(kSelFrom, "{1:00:00AM}");
         d.userType(kSelTo, "2:00:00PM");
       },
       "{1:00:00AM},{2:00:00PM}"},
      {kName, kCritIsNull, [](Dialog&) {}, ""},
      // Letters outside Windows-1252, each one character of the value.
      {kName, kCritEqual, [&](Dialog& d) { typeKeys(d, kSelValue, "Żory"); }, "\"Żory\""},
      {kName, kCritEqual, [&](Dialog& d) { typeKeys(d, kSelValue, (longest + "жжж").c_str()); }, "\"" + longest + "\""},
      {kName, kCritInList,
       [&](Dialog& d) {
         // Each of these words must pass whole from the entry box through the list into the stored
         // text, so the list items keep such letters too and not just the single value box.
         for (const char* v : {"Łódź", "Омск"}) {
           typeKeys(d, kSelFrom, v);
           d.userClick(kSelAdd);
         }
       },
       "\"Łódź\",\"Омск\""},
  };
  // Each case opens the editor on a clause that already has its field and operator but no value,
  // so the script only has to fill in the value controls.
  for (const Case& k : cases) {
    CriteriaClause start = clauseOf(k.field, k.op, "");
    int result = edit(start, [&](Dialog& d) {
      k.enter(d);
      d.userClick(kIdOk);
      // A refused OK leaves the editor open. Cancel ends it then, so that the run returns and the
      // check below fails with the message that was shown.
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    EXPECT_EQ(result, 1) << k.stored << " " << lastMessage();
    // The expected texts are UTF-8 and the clause's text is not, so it is converted before the
    // compare.
    EXPECT_EQ(cp1252ToUtf8(state.working.values), k.stored);
    EXPECT_EQ(state.working.op, k.op) << k.stored;
  }
  EXPECT_TRUE(host->problems().empty());
}

// What OK refuses: the message, and the clause left as it was.
TEST_F(RecordSelection, RefusedValues) {
  struct Case {
    int field;
    uint8_t op;
    std::function<void(Dialog&)> enter;
    const char* message;
  };
  // With its two quotes such an item takes 54 characters. 24 of them with 23 commas make 1,319,
  // still within 1,325; 25 already make 1,374, so the 26 added below are clearly over.
  const std::string longItem(52, 'x');
  const std::vector<Case> cases = {
      {kName, kCritEqual, [](Dialog& d) { d.userType(kSelValue, "it's \"so\""); }, "Invalid character value"},
      {kName, kCritInRange,
       [](Dialog& d) {
         d.userType(kSelFrom, "a");
         d.userType(kSelTo, "'\"");
       },
       "Invalid character value"},
      {kPrice, kCritInList,
       [](Dialog& d) {
         d.userType(kSelFrom, "1");
         d.userClick(kSelAdd);
       },
       "List must contain at least two items"},
      // A new logical condition has neither True nor False checked.
      {-1, 0,
       [](Dialog& d) {
         // The clause starts with field -1 and operator 0, which is a new condition, so the script
         // has to choose both itself. The picker answers PAID, registered ahead of the loop.
         d.userClick(kSelChooseField);
         chooseOperator(d, "equal to");
       },
       "Invalid logical value"},
      {kPrice, kCritEqual,
       [](Dialog& d) {
         d.userType(kSelOpening, "((x");
         d.userType(kSelValue, "1");
       },
       "Only left parentheses may be entered"},
      {kPrice, kCritEqual,
       [](Dialog& d) {
         d.userType(kSelClosing, "))(");
         d.userType(kSelValue, "1");
       },
       "Only right parentheses may be entered"},
      {kPrice, kCritEqual, [](Dialog& d) { d.userType(kSelValue, "'5'"); }, "Numeric value required"},
      {kOdate, kCritEqual, [](Dialog& d) { d.userType(kSelDate, "13/45/2020"); }, "Invalid date value"},
      // 26 items of 54 characters pass the value text's 1,325: refused whole.
      {kName, kCritInList,
       [&](Dialog& d) {
         for (int i = 0; i < 26; ++i) {
           d.userType(kSelFrom, longItem);
           d.userClick(kSelAdd);
         }
       },
       "Range or list value is too long"},
  };
  pickField("PAID");
  for (const Case& k : cases) {
    // Cleared for each case, so that the message found afterwards cannot be left over from an
    // earlier one.
    messages.clear();
    CriteriaClause start = clauseOf(k.field, k.op, "");
    int result = edit(start, [&](Dialog& d) {
      k.enter(d);
      d.userClick(kIdOk);
      // The refusal shows twice: the editor is still open after OK, and the Cancel that follows
      // gives result 0 with the start clause's empty value text unchanged.
      EXPECT_FALSE(d.isEnded()) << k.message;
      d.userClick(kIdCancel);
    });
    EXPECT_EQ(result, 0) << k.message;
    EXPECT_EQ(lastMessage(), k.message);
    EXPECT_STREQ(state.working.values, "") << k.message;
  }
}

// A stored clause shows again in the controls, and OK writes it back the same.
TEST_F(RecordSelection, StoredValuesReadBack) {
  struct Case {
    int field;
    uint8_t op;
    const char* values;
    std::function<void(Dialog&)> check;
  };
  // Several rows hold spellings that OK itself does not write, such as a date with leading zeros,
  // single quotes around plain text, or TRUE in capitals. The editor has to read them all the
  // same, because a stored selection may contain them.
  const std::vector<Case> cases = {
      {kStamp, kCritInRange, "{01/01/2003 12:5:7AM},{1/1/2003 1:0:0PM}",
       [](Dialog& d) {
         // The stored 01/01/2003 shows without its leading zeros, so the box holds the date as the
         // editor writes it and not the stored characters.
         EXPECT_EQ(d.text(kSelFromDate), "1/1/2003");
         EXPECT_EQ(d.date(kSelFromTime), timeOf(0, 5, 7));
         EXPECT_EQ(d.date(kSelToTime), timeOf(13, 0, 0));
       }},
      {kStamp, kCritEqual, "{1/1/2003 12:30:00PM}",
       [](Dialog& d) { EXPECT_EQ(d.date(kSelDateTime), timeOf(12, 30, 0)); }},
      {kStamp, kCritEqual, "{1/1/2003 12:30:00AM}",
       [](Dialog& d) { EXPECT_EQ(d.date(kSelDateTime), timeOf(0, 30, 0)); }},
      {kOdate, kCritInList, "{1/2/2004},{3/4/2005},{5/6/2007}",
       [](Dialog& d) {
         EXPECT_EQ(items(d, kSelList), (std::vector<std::string>{"1/2/2004", "3/4/2005", "5/6/2007"}));
       }},
      {kName, kCritInList, "'a','b\"c'",
       [](Dialog& d) { EXPECT_EQ(items(d, kSelList), (std::vector<std::string>{"a", "b\"c"})); }},
      {kName, kCritEqual, "'it'", [](Dialog& d) { EXPECT_EQ(d.text(kSelValue), "it"); }},
      {kPrice, kCritInRange, "5,10",
       [](Dialog& d) {
         EXPECT_EQ(d.text(kSelFrom), "5");
         EXPECT_EQ(d.text(kSelTo), "10");
       }},
      {kPaid, kCritEqual, "TRUE", [](Dialog& d) { EXPECT_EQ(d.isChecked(kSelTrue), 1); }},
      {kAt, kCritEqual, "{12:30:00PM}", [](Dialog& d) { EXPECT_EQ(d.text(kSelValue), "12:30:00PM"); }},
  };
  for (const Case& k : cases) {
    const CriteriaClause start = clauseOf(k.field, k.op, k.values);
    std::string shown;
    int result = edit(start, [&](Dialog& d) {
      // A clause with field and operator opens expanded with OK enabled at once, without a step
      // from the script.
      EXPECT_GT(d.windowRect().height(), kCollapsedHeight) << k.values;
      EXPECT_TRUE(d.isEnabled(kIdOk));
      k.check(d);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(result, 1) << k.values << " " << lastMessage();
    // Written back in the editor's own form, it reads back the same.
    const std::string again = state.working.values;
    // The first OK may change the spelling: 12:30:00PM comes back as 12:30:0PM. The second round
    // therefore starts from that result and compares with it, not with the row's text, to show
    // that the form is stable after one pass.
    edit(state.working, [&](Dialog& d) {
      k.check(d);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(std::string(state.working.values), again) << k.values;
  }
}

// What survives a change of field depends on the new field's type: the same type keeps operator
// and values, another type drops the values, and the operator stays only if the new field offers
// it.
TEST_F(RecordSelection, ChangingTheConditionField) {
  // Date to date keeps the operator and the values.
  pickField("DUE");
  edit(clauseOf(kOdate, kCritInRange, "{1/2/2004},{3/4/2005}"), [&](Dialog& d) {
    d.userClick(kSelChooseField);
    EXPECT_EQ(d.itemText(kSelOperator, d.curSel(kSelOperator)), "in the range");
    EXPECT_EQ(d.text(kSelFromDate), "1/2/2004");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(state.working.field, kDue);
  EXPECT_STREQ(state.working.values, "{1/2/2004},{3/4/2005}");
  // Date to numeric empties the values and keeps an operator numbers offer.
  pickField("COST");
  edit(clauseOf(kOdate, kCritInRange, "{1/2/2004},{3/4/2005}"), [&](Dialog& d) {
    d.userClick(kSelChooseField);
    EXPECT_EQ(d.itemText(kSelOperator, d.curSel(kSelOperator)), "in the range");
    // The operator survived, but the old dates must not: the date boxes are emptied and the
    // numeric ones take their place.
    EXPECT_EQ(d.text(kSelFromDate), "");
    EXPECT_TRUE(d.isVisible(kSelFrom));
    d.userClick(kIdCancel);
  });
  // Numeric to memo: memo fields do not offer "greater than".
  pickField("NOTES");
  edit(clauseOf(kPrice, kCritGreater, "5"), [&](Dialog& d) {
    d.userClick(kSelChooseField);
    // Losing the operator puts the editor back in the state of a new condition that has a field
    // only: no selection, OK disabled, window collapsed. The six operators counted below are half
    // of what a numeric field offers.
    EXPECT_EQ(d.curSel(kSelOperator), -1);
    EXPECT_FALSE(d.isEnabled(kIdOk));
    EXPECT_EQ(d.windowRect().height(), kCollapsedHeight);
    EXPECT_EQ(d.count(kSelOperator), 6);
    d.userClick(kIdCancel);
  });
}

// A typed value and a chosen field exclude each other, and the later one wins in both directions:
// typing empties the field list, and choosing a field empties the value box.
TEST_F(RecordSelection, ComparedToField) {
  // A date typed after a field was chosen wins over the field.
  pickField("DUE");
  edit(clauseOf(kOdate, kCritEqual, ""), [&](Dialog& d) {
    d.userClick(kSelChooseOther);
    EXPECT_EQ(d.itemText(kSelOther, 0), "DUE");
    d.userType(kSelDate, "2/3/2004");
    EXPECT_EQ(d.count(kSelOther), 0);
    d.userClick(kIdOk);
  });
  EXPECT_STREQ(state.working.values, "{2/3/2004}");
  // comparedTo is -2 after a typed value was stored and the field's index after a field was, as
  // with kTitle further down.
  EXPECT_EQ(state.working.comparedTo, -2);
  // The field chosen last is stored by name.
  pickField("TITLE");
  edit(clauseOf(kName, kCritEqual, ""), [&](Dialog& d) {
    d.userType(kSelValue, "x");
    d.userClick(kSelChooseOther);
    EXPECT_EQ(d.text(kSelValue), "");
    d.userClick(kIdOk);
  });
  // A field's name is stored without quotes. That sets it apart from the text value, which would
  // be written as "TITLE" in double quotes.
  EXPECT_STREQ(state.working.values, "TITLE");
  EXPECT_EQ(state.working.comparedTo, kTitle);
  // Reopened, the field shows in its one-line list.
  edit(state.working, [&](Dialog& d) {
    EXPECT_EQ(d.itemText(kSelOther, 0), "TITLE");
    d.userClick(kIdCancel);
  });
}

// Each bound of a range is a value or a field (a range given at run time
// by two parameters): OK names the field in the values text, the clause
// check takes it, and the editor shows it in its bound again. A value
// typed into a bound replaces the bound's field.
TEST_F(RecordSelection, RangeBoundsTakeFields) {
  struct Case {
    int field;
    const char* from;  // a field's name, or the value typed
    const char* to;
    const char* values;
  } cases[] = {
      {kOdate, "DUE", "2/3/2004", "DUE,{2/3/2004}"},
      {kPrice, "5", "COST", "5,COST"},
      {kName, "TITLE", "TITLE", "TITLE,TITLE"},
  };
  for (const Case& k : cases) {
    const bool date = k.field == kOdate;
    const int fromEdit = date ? kSelFromDate : kSelFrom, toEdit = date ? kSelToDate : kSelTo;
    auto enter = [&](Dialog& d, const char* bound, int edit, int choose, int list) {
      // Decides whether a bound is a field or a typed value by these three names alone. A row that
      // uses another field needs its name added here, or the name would be typed into the box as a
      // value.
      const bool field = std::string(bound) == "DUE" || std::string(bound) == "COST" || std::string(bound) == "TITLE";
      if (!field) {
        d.userType(edit, bound);
        return;
      }
      // A value is typed first so that the check below can show that choosing the field empties
      // the box.
      d.userType(edit, date ? "1/1/2000" : "1");
      pickField(bound);
      d.userClick(choose);
      EXPECT_EQ(d.itemText(list, 0), bound);
      EXPECT_EQ(d.text(edit), "");
    };
    EXPECT_EQ(edit(clauseOf(k.field, kCritInRange, ""), [&](Dialog& d) {
      EXPECT_TRUE(d.isVisible(kSelChooseFrom) && d.isVisible(kSelChooseTo));
      enter(d, k.from, fromEdit, kSelChooseFrom, kSelFromField);
      enter(d, k.to, toEdit, kSelChooseTo, kSelToField);
      d.userClick(kIdOk);
    }), 1) << k.values << " " << lastMessage();
    EXPECT_STREQ(state.working.values, k.values);
    // Reopened: each bound as it was entered.
    edit(state.working, [&](Dialog& d) {
      // Here edit is the id of the bound's box and hides the fixture's edit() helper. The field
      // list of a bound has an entry only when the bound is a field; that tells which control
      // should show the row's text.
      for (auto [bound, edit, list] : {std::tuple{k.from, fromEdit, kSelFromField}, std::tuple{k.to, toEdit, kSelToField}}) {
        const bool field = d.count(list) > 0;
        EXPECT_EQ(field ? d.itemText(list, 0) : d.text(edit), bound) << k.values;
      }
      d.userClick(kIdCancel);
    });
  }
  // A date typed into the FROM of DUE,{2/3/2004} replaces DUE; the Xbase
  // edition's rule reads and writes the same.
  for (Edition edition : {Edition::Sql, Edition::Xbase}) {
    setEdition(edition);
    state.working = clauseOf(kOdate, kCritInRange, "DUE,{2/3/2004}");
    EXPECT_EQ(edit(state.working, [&](Dialog& d) {
      // Checked first because the replacement means nothing unless DUE was read back into the FROM
      // bound.
      ASSERT_EQ(d.count(kSelFromField), 1);
      d.userType(kSelFromDate, "1/1/2004");
      EXPECT_EQ(d.count(kSelFromField), 0);
      d.userClick(kIdOk);
    }), 1);
    EXPECT_STREQ(state.working.values, "{1/1/2004},{2/3/2004}");
  }
  // Puts the edition back so that nothing later runs under the Xbase rules.
  setEdition(Edition::Sql);
}

// Escape while the calendar shows closes the calendar alone; the next
// Escape cancels the editor.
TEST_F(RecordSelection, EscapeClosesOnlyTheCalendar) {
  for (int button : {kSelDateCalendar, kSelFromCalendar, kSelToCalendar}) {
    // The operator has to suit the button: the single date box shows for "equal to", the FROM and
    // TO boxes for a range.
    const int result = edit(clauseOf(kOdate, button == kSelDateCalendar ? kCritEqual : kCritInRange, ""), [&](Dialog& d) {
      d.userClick(button);
      ASSERT_TRUE(d.isVisible(kSelCalendar));
      d.userKey(Qt::Key_Escape, 0);
      EXPECT_FALSE(d.isVisible(kSelCalendar)) << button;
      EXPECT_FALSE(d.isEnded()) << button;
      d.userKey(Qt::Key_Escape, 0);
      EXPECT_TRUE(d.isEnded()) << button;
    });
    EXPECT_EQ(result, 0);
  }
}

TEST_F(RecordSelection, CalendarWritesTheDocumentsOrder) {
  for (const char* order : {"M/D/Y", "D.M.Y"}) {
    doc.m_settings.locale.shortDate = order;
    const bool dayFirst = order[0] == 'D';
    // Registered by hand instead of through edit(), since the form's name depends on the date
    // order and edit() knows DQEdit only.
    host->onDialog(dayFirst ? "DQEdit_UK" : "DQEdit", [&](Dialog& d) {
      d.userClick(kSelDateCalendar);
      EXPECT_TRUE(d.isVisible(kSelCalendar));
      // QRect::right() is the last column inside the rectangle, so a calendar from 10 with width
      // 20 has right() 29 and touches a button that starts at 30.
      EXPECT_EQ(d.controlRect(kSelCalendar).right() + 1, d.controlRect(kSelDateCalendar).left());
      // February 3 is a day whose two orders give different valid dates, so swapped parts would
      // show: 2/3/2004 against 3.2.2004. Picking the day also closes the calendar.
      d.userSetDate(kSelCalendar, DialogDate{2004, 2, 3});
      EXPECT_FALSE(d.isVisible(kSelCalendar));
      EXPECT_EQ(d.text(kSelDate), dayFirst ? "3.2.2004" : "2/3/2004");
      d.userClick(kIdCancel);
    });
    state.working = clauseOf(kOdate, kCritEqual, "");
    EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);
    // Confirms that the form of this date order was the one opened.
    ASSERT_EQ(host->dialogs().back().name, dayFirst ? "DQEdit_UK" : "DQEdit");
  }
}

TEST_F(RecordSelection, CalendarOpensWhollyInsideTheDialog) {
  struct Case {
    int op, button;
  } cases[] = {{kCritEqual, kSelDateCalendar}, {kCritInRange, kSelFromCalendar}, {kCritInRange, kSelToCalendar}};
  // This c is the table row and hides the fixture's member c inside the loop.
  for (const Case& c : cases) {
    edit(clauseOf(kOdate, c.op, ""), [&](Dialog& d) {
      d.userClick(c.button);
      ASSERT_TRUE(d.isVisible(kSelCalendar));
      const QRect cal = d.controlRect(kSelCalendar);
      // Control rectangles count from the dialog's own corner, so only the size of the window
      // rectangle is taken and set at 0,0; its screen position would make the test meaningless.
      EXPECT_TRUE(QRect(QPoint(0, 0), d.windowRect().size()).contains(cal)) << c.button;
      EXPECT_EQ(cal.right() + 1, d.controlRect(c.button).left()) << c.button;
      EXPECT_FALSE(cal.intersects(d.controlRect(c.button))) << c.button;
      d.userClick(kIdCancel);
    });
  }
}

TEST_F(RecordSelection, ValueListEditing) {
  // A date list's Edit copies the item back and leaves it in the list.
  edit(clauseOf(kOdate, kCritInList, "{1/2/2004},{3/4/2005}"), [&](Dialog& d) {
    d.userSelect(kSelList, 1);
    d.userClick(kSelEdit);
    EXPECT_EQ(d.text(kSelFromDate), "3/4/2005");
    EXPECT_EQ(d.count(kSelList), 2);
    d.userClick(kIdCancel);
  });
  // A numeric list's Edit moves the item into the entry edit.
  edit(clauseOf(kPrice, kCritInList, "1,2,3"), [&](Dialog& d) {
    d.userSelect(kSelList, 1);
    d.userClick(kSelEdit);
    EXPECT_EQ(d.text(kSelFrom), "2");
    // The numeric item has left the list, so it is lost from the condition unless it is added
    // again; a date item stays, as the count of 2 above shows.
    EXPECT_EQ(items(d, kSelList), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(d.focusId(), kSelFrom);
    d.userClick(kIdCancel);
  });
}

// Calls the filter that decides which fields the compare picker lists, without opening a dialog.
// It reads the condition field, the operator and the lowest total level from the state, so these
// must be set before each call.
TEST_F(RecordSelection, CompareFieldFilter) {
  FieldRecord* sum = totalOf("SUMPRICE", price);
  state.lowestTotalLevel = c->LowestTotalLevel();
  struct Case {
    int condition;
    int op;
    const FieldRecord* candidate;
    bool listed;
  };
  auto at = [&](int i) { return c->FieldByIndex(uint32_t(i)); };
  const std::vector<Case> cases = {
      {kPrice, kCritEqual, at(kCost), true},
      {kPrice, kCritEqual, at(kPrice), false},  // the condition field itself
      {kPrice, kCritEqual, at(kName), false},   // another type class
      {kPrice, kCritEqual, sum, false},         // a total, none pre-processed
      {kNotes, kCritLike, at(kName), true},     // memo compared to text
      {kNotes, kCritEqual, at(kName), true},
      {kNotes, kCritInList, at(kName), false},
      {kName, kCritEqual, at(kNotes), false},   // memo fields are never compared to
  };
  for (const Case& k : cases) {
    state.conditionField = at(k.condition);
    state.op = k.op;
    EXPECT_EQ(compareFieldFilter(*c, state, *k.candidate), k.listed) << k.condition << " " << k.candidate->name;
  }
  // A pre-processed total at the lowest reset level may be filtered on.
  sum->flags |= kFlagPreprocessed;
  EXPECT_TRUE(CanFilterOnField(*c, *sum, c->LowestTotalLevel()));
  // The same total is refused when the level passed is -1, so the flag alone is not enough: its
  // reset level has to match too.
  EXPECT_FALSE(CanFilterOnField(*c, *sum, -1));
}

TEST_F(RecordSelection, XbaseOperatorsAndCaptions) {
  setEdition(Edition::Xbase);
  // The caption comes from this id and the edition: it replaces the "Edit Condition" that the
  // other editor tests see.
  state.captionId = 247;
  edit(clauseOf(kName, kCritEqual, "'a'"), [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Insert Selection Rule");
    EXPECT_EQ(d.count(kSelOperator), 10);
    d.userClick(kIdCancel);
  });
  setEdition(Edition::Sql);
}

// The readable line of clauses a stored selection may hold.
TEST_F(RecordSelection, ConditionLines) {
  CriteriaClause unknown = clauseOf(kPrice, 0x3F, "5");
  CriteriaClause gone = clauseOf(-1, kCritEqual, "5");
  CriteriaClause nullTest = clauseOf(kName, kCritEqual, "");
  // Marks the clause as one without a value. Otherwise an empty text value shows as a pair of
  // quotes, as in the first row below; a numeric field shows nothing for an empty value in either
  // case.
  nullTest.comparedTo = -3;
  const std::vector<std::pair<CriteriaClause, std::string>> cases = {
      {clauseOf(kName, kCritNotEqual, ""), "NAME is not equal to \"\""},
      {clauseOf(kPrice, kCritNotEqual, ""), "PRICE is not equal to"},
      {nullTest, "NAME is equal to"},
      {unknown, "PRICE is ??? 5"},
      {gone, "??? is equal to 5"},
  };
  for (const auto& [clause, expected] : cases) {
    std::string line;
    FormatConditionText(*c, clause, line);
    EXPECT_EQ(line, expected);
  }
}

// ---- The list of conditions ----

struct SelectionList : RecordSelection {
  // Writes clauses as the report's selection.
  void select(std::vector<CriteriaClause> clauses) {
    int code = 0;
    bool changed = false;
    // Clauses go in through the same call that writes a real selection, with 1 for success. On
    // failure the ASSERT leaves this helper only and the test continues.
    ASSERT_EQ(c->BuildCriteriaStream(int(clauses.size()), clauses.data(), &code, &changed), 1);
  }
  // Reads back what the report really holds, not what the dialog shows: the stream is counted,
  // taken apart into clauses, and each is put into words. An empty selection skips the middle step
  // and gives no lines.
  std::vector<std::string> lines() {
    std::vector<CriteriaClause> k(size_t(c->CountCriteriaClauses()));
    if (!k.empty()) c->DescribeCriteria(int(k.size()), k.data());
    std::vector<std::string> out;
    for (const CriteriaClause& one : k) {
      std::string line;
      FormatConditionText(*c, one, line);
      out.push_back(line);
    }
    return out;
  }
  // The editor adds a clause on a field by name with a numeric value.
  void editorAdds(const std::string& name, const char* op, const char* value) {
    // The script runs after this call has returned, so name is copied into it; a reference would
    // be dangling by then. op and value are copied as pointers only, so they must point to text
    // that lives on, such as literals.
    host->onDialog("DQEdit", [=, this](Dialog& d) {
      pickField(name);
      d.userClick(kSelChooseField);
      chooseOperator(d, op);
      d.userType(kSelValue, value);
      d.userClick(kIdOk);
    });
  }
};

TEST_F(SelectionList, EmptySelectionOpensTheEditorAndCancelClosesBoth) {
  int listScripts = 0;
  // With no conditions stored the editor opens ahead of the list, and cancelling it ends the whole
  // run with 0 and an untouched document.
  host->onDialog("DQEdit", [](Dialog& d) {
    EXPECT_EQ(d.caption(), "Insert Condition");
    d.userClick(kIdCancel);
  });
  host->onDialog("DQList", [&](Dialog&) { ++listScripts; });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 0);
  EXPECT_EQ(c->CountCriteriaClauses(), 0);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(SelectionList, BuildAndReopen) {
  editorAdds("PRICE", "greater than", "100");
  host->onDialog("DQList", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Filter");
    EXPECT_EQ(items(d, kListLines), (std::vector<std::string>{"PRICE is greater than 100"}));
    EXPECT_TRUE(d.isEnabled(kListVerify));
    // Registered just before the click on Append that opens the editor a second time. The first
    // registration was for the editor that came up before the list.
    editorAdds("COST", "less than", "7");
    d.userClick(kListAppend);
    d.userClick(kListVerify);
    EXPECT_EQ(lastMessage(), "Filter okay...");
    EXPECT_EQ(host->messages().back().caption, "Verify");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 1);
  EXPECT_TRUE(doc.IsModified());
  // The script chose no connector for the second condition; appending behind another one gives it
  // "and".
  EXPECT_EQ(lines(), (std::vector<std::string>{"PRICE is greater than 100", "and COST is less than 7"}));
  // OK without a change leaves the modified flag alone.
  doc.SetModifiedFlag(false);
  host->onDialog("DQList", [&](Dialog& d) {
    EXPECT_EQ(d.count(kListLines), 2);
    d.userClick(kIdOk);
  });
  // OK returns 1 even when nothing was changed, so the result alone does not tell whether the
  // document was modified.
  EXPECT_EQ(RunRecordSelectionDialog(doc), 1);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(SelectionList, InsertInFrontAndDelete) {
  // The last argument is the connector: 0 for none, as the first line has it, 1 for "and" and 2
  // for "or".
  select({clauseOf(kPrice, kCritGreater, "5"), clauseOf(kCost, kCritLess, "9", 2)});
  host->onDialog("DQList", [&](Dialog& d) {
    editorAdds("NAME", "is not null", "");
    d.userClick(kListInsert);
    // The new line takes the front without a connector, and PRICE, which had none as the first
    // line, gets "and". Deleting the new line takes that "and" away again, so the first line stays
    // without one.
    EXPECT_EQ(items(d, kListLines), (std::vector<std::string>{"NAME is not null", "and PRICE is greater than 5",
                                                               "or COST is less than 9"}));
    EXPECT_EQ(d.curSel(kListLines), 0);
    d.userClick(kListDelete);
    EXPECT_EQ(items(d, kListLines), (std::vector<std::string>{"PRICE is greater than 5", "or COST is less than 9"}));
    d.userSelect(kListLines, 1);
    d.userClick(kListDelete);
    // The last row was deleted, so the selection moves up to the row that is left and the next
    // Delete still has a target.
    EXPECT_EQ(d.curSel(kListLines), 0);
    d.userClick(kListDelete);
    EXPECT_EQ(d.count(kListLines), 0);
    // Insert is left out of this loop, as it is the way to start again from an empty list. OK
    // still works here and stores a selection with no clauses.
    for (int id : {kListEdit, kListAppend, kListDelete, kListVerify}) EXPECT_FALSE(d.isEnabled(id)) << id;
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 1);
  EXPECT_EQ(c->CountCriteriaClauses(), 0);
}

TEST_F(SelectionList, UnbalancedParenthesesAndCancel) {
  select({clauseOf(kCost, kCritLess, "9"), clauseOf(kPrice, kCritGreater, "5", 1)});
  host->onDialog("DQList", [&](Dialog& d) {
    d.userSelect(kListLines, 1);
    // Edit the second line: "(" before it, and no ")" anywhere.
    host->onDialog("DQEdit", [](Dialog& e) {
      EXPECT_EQ(e.caption(), "Edit Condition");
      EXPECT_TRUE(e.isEnabled(kSelConnector));
      e.userType(kSelOpening, "(");
      e.userClick(kIdOk);
    });
    d.userClick(kListEdit);
    EXPECT_EQ(d.itemText(kListLines, 1), "and (PRICE is greater than 5");
    d.userClick(kListVerify);
    EXPECT_EQ(lastMessage(), "Unbalanced parentheses");
    // The failed check also moves the selection from the edited line to the first one.
    EXPECT_EQ(d.curSel(kListLines), 0);
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 0);
  // OK was refused and Cancel followed, so the report keeps its old clauses: the parenthesis was
  // only in the dialog's copy.
  EXPECT_EQ(lines(), (std::vector<std::string>{"COST is less than 9", "and PRICE is greater than 5"}));
}

TEST_F(SelectionList, DamagedSelectionShowsUnknownLines) {
  select({clauseOf(kPrice, kCritGreater, "5"), clauseOf(kCost, kCritLess, "9", 1)});
  // The first clause's field is gone from the list, the second's operator
  // is no operator.
  for (size_t i = 0; i + 5 < c->m_criteria.size(); ++i)
    if (c->m_criteria[i] == kCriteriaFieldRef) {
      // Overwrites the two bytes behind the first field reference, which hold the field's index,
      // with a value that no field here has. The break keeps the second clause's field intact.
      c->m_criteria[i + 1] = 0xEE, c->m_criteria[i + 2] = 0xEE;
      break;
    }
  // Changes every byte with this operator's value, not just the operator, so it relies on that
  // value having no other meaning in this short stream. The count of 2 below would fail if the
  // structure had suffered.
  for (size_t i = 0; i + 1 < c->m_criteria.size(); ++i)
    if (c->m_criteria[i] == kCritLess) c->m_criteria[i] = 0x3F;
  host->onDialog("DQList", [&](Dialog& d) {
    ASSERT_EQ(d.count(kListLines), 2);
    // The unknown field comes first in its line. In the second line the field is still known, so
    // the question marks stand further on, in place of the operator.
    EXPECT_EQ(d.itemText(kListLines, 0).substr(0, 3), "???");
    EXPECT_NE(d.itemText(kListLines, 1).find("???"), std::string::npos);
    d.userClick(kListDelete);
    d.userClick(kListDelete);
    EXPECT_EQ(d.count(kListLines), 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 1);
  EXPECT_EQ(c->CountCriteriaClauses(), 0);
}

}  // namespace
