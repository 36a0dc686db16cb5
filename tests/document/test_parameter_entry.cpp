// The parameter value entry screen through the scripted back end: who is
// asked, what an entry becomes, validation, saved defaults and what OK
// leaves for the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/calc/lookup_value_dialog.h"
#include "dialogs/calc/parameter_entry.h"
#include "document/parameters.h"
#include "platform/ui/host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using D = ParameterEntryDialog;

namespace {

// Plays the user of the parameter entry dialog. A test builds parameter fields on the fixture's
// document, gives prompt() a script of clicks and typing, then checks the fields, the collected
// messages and the result: 0 after OK, -1 after Cancel, 1 when the run is stopped. SetUp installs
// RunParameterEntry as the document's entry screen, so PromptForParameters goes through the real
// dialog code while the host calls the script. Fields stay in the document for the whole test, so
// a test that is done with one clears its parameter option to keep it out of the next prompt.
struct ParameterEntry : test::EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    doc.m_parameterEntryScreen = RunParameterEntry;
  }
  // A parameter asked for at run time and used by the report.
  FieldRecord* param(const char* name, const std::string& text, uint8_t flags = kParamPromptAtRuntime) {
    FieldRecord* f = calc(name, text);
    // The option, the prompt flag and the needed mark together bring a field onto the screen. The
    // first test takes away one at a time and expects the field to stay out.
    f->options2 |= kOpt2Parameter;
    f->paramFlags = flags;
    f->kind |= kKindNeeded;
    return f;
  }
  // Gives the bytes a validation runs on. A text that fails to compile is recorded as a test
  // failure, but the caller still gets whatever was written.
  std::vector<uint8_t> code(const std::string& text) {
    std::vector<uint8_t> out;
    EXPECT_EQ(compile(text, &out), 0) << text;
    return out;
  }
  // The flag behind shown is set to true and not reset here, so the caller starts it at false. It
  // must also outlive the prompt, because the registered script keeps the pointer.
  int prompt(std::function<void(Dialog&)> script, bool* shown = nullptr) {
    host->onDialog("#10138", [script, shown](Dialog& d) {
      if (shown) *shown = true;
      script(d);
    });
    // Cleared before the prompt rather than inside the script, so messages given while the screen
    // opens are still counted.
    messages.clear();
    return doc.PromptForParameters();
  }
  // Types text into the entry box and accepts it.
  static void enter(Dialog& d, const std::string& text) {
    // Accept takes the entry but leaves the dialog open, so a script can go on to read the list or
    // click OK.
    d.userType(D::kIdEntry, text);
    d.userClick(D::kIdAccept);
  }
};

// With nothing to ask, the prompt answers 0 as if OK had been clicked. The first script would set
// shown if the screen opened after all.
TEST_F(ParameterEntry, OnlyPromptedParametersTheReportUsesOpenTheScreen) {
  FieldRecord* notAsked = param("NOTASKED", "1", 0);
  FieldRecord* unused = param("UNUSED", "2");
  // UNUSED has the option and the prompt flag but no needed mark, while PLAIN is needed but is no
  // parameter.
  unused->kind &= ~uint32_t(kKindNeeded);
  FieldRecord* plain = calc("PLAIN", "3");
  plain->kind |= kKindNeeded;
  bool shown = false;
  EXPECT_EQ(prompt([](Dialog& d) { d.userClick(kIdOk); }, &shown), 0);
  EXPECT_FALSE(shown);
  (void)notAsked;

  // Asked ones are listed by prompt order; the caption stands for the name.
  FieldRecord* late = param("LATE", "'b'");
  // Created after LATE but given the lower order, so a list in creation order would fail the row
  // checks below.
  FieldRecord* early = param("EARLY", "'a'");
  late->promptOrder = 2;
  early->promptOrder = 1;
  early->prompt = "First one";
  EXPECT_EQ(prompt(
                [](Dialog& d) {
                  // Two rows, although NOTASKED, UNUSED and PLAIN are still in the document.
                  ASSERT_EQ(d.rowCount(D::kIdParameters), 2);
                  EXPECT_EQ(d.rowText(D::kIdParameters, 0, 0), "First one");
                  // The default 'a' is listed and edited without its quotes.
                  EXPECT_EQ(d.rowText(D::kIdParameters, 0, 1), "a");
                  EXPECT_EQ(d.rowText(D::kIdParameters, 1, 0), "LATE");
                  EXPECT_EQ(d.text(D::kIdCaption), "First one");
                  EXPECT_EQ(d.text(D::kIdEntry), "a");
                  d.userClick(kIdCancel);
                },
                &shown),
            -1);
  EXPECT_TRUE(shown);
}

TEST_F(ParameterEntry, EntryModesShowTheirControlsAndHints) {
  struct Case {
    const char* text;
    int mode;
    bool entry, radios, time;
    const char* hintStart;
  } cases[] = {
      {"'abc'", kEntryCharacter, true, false, false, "Enter up to 254"},
      {"12", kEntryNumeric, true, false, false, "Enter only digits"},
      {"{01/02/2024}", kEntryDate, true, false, false, "Enter a date value"},
      {".T.", kEntryLogical, false, true, false, "Select a logical"},
  };
  // The type of the default value picks the entry mode: a quoted text, a number, a date in braces
  // or a logical constant. A logical value hides the entry box and shows the radio buttons
  // instead.
  for (const Case& k : cases) {
    FieldRecord* f = param("P", k.text);
    prompt([&](Dialog& d) {
      auto& e = static_cast<D&>(d);
      EXPECT_EQ(e.mode(), k.mode) << k.text;
      EXPECT_EQ(d.isVisible(D::kIdEntry), k.entry) << k.text;
      EXPECT_EQ(d.isVisible(D::kIdTrue), k.radios) << k.text;
      EXPECT_EQ(d.isVisible(D::kIdCalendarButton), k.mode == kEntryDate) << k.text;
      // Finding the text at position 0 makes this a test of how the hint begins, so the rest of
      // the hint is free to differ.
      EXPECT_EQ(d.text(D::kIdHint).rfind(k.hintStart, 0), 0u) << d.text(D::kIdHint);
      d.userClick(kIdCancel);
    });
    // Without this the next round's P would share the list with the earlier ones.
    f->options2 &= ~uint32_t(kOpt2Parameter);
  }
}

// A date's hint names the form the short date setting shows, the one the
// entry holds: M/D/Y shows 1/2/24, so the hint asks for M/D/YY.
TEST_F(ParameterEntry, TheDateHintNamesTheFormShown) {
  struct Case {
    const char* setting;
    const char* form;
    const char* shown;  // the entry for 2 January 2024, or null
  } cases[] = {{"M/D/Y", "M/D/YY", "1/2/24"}, {"MM/dd/yyyy", "MM/DD/YYYY", "01/02/2024"}, {"dd.MM.yyyy", "DD.MM.YYYY", nullptr},
               {"yyyy-MM-dd", "YYYY-MM-DD", nullptr}, {"d' de 'M' de 'yyyy", "D de M de YYYY", nullptr}};
  // One field serves all the settings, since each round is cancelled with nothing accepted.
  FieldRecord* f = param("P", "{01/02/2024}");
  for (const Case& k : cases) {
    doc.m_settings.locale.shortDate = k.setting;
    prompt([&](Dialog& d) {
      // Letters come out in upper case, a single Y stands for two digits, and quoted literals lose
      // their quotes: d' de 'M' de 'yyyy reads D de M de YYYY.
      EXPECT_EQ(d.text(D::kIdHint), std::string("Enter a date value as ") + k.form +
                                        " or click the calendar button to select a date value.");
      if (k.shown) EXPECT_EQ(d.text(D::kIdEntry), k.shown) << k.setting;
      d.userClick(kIdCancel);
    });
  }
  f->options2 &= ~uint32_t(kOpt2Parameter);
}

// In the real window the list of parameters shows each name whole: its
// columns share the list's width (40 and 60 percent), and the window is
// no wider than a screen for its long hint.
TEST_F(ParameterEntry, TheWindowShowsTheNamesWhole) {
  param("SmallestTotal", "0");
  param("Region", "'West'");
  // From here prompt() cannot be used, as it registers its script through the host.
  host.reset();  // the Qt back end
  // Filled while the window is up and checked after PromptForParameters returns, when the window
  // has been closed.
  int listWidth = 0, nameColumn = 0, nameWidth = 0, windowWidth = 0;
  // Must be set up before the prompt, which does not return until the modal window closes. The
  // close() at the end of this callback lets it go on.
  test::whenModalShows([&](QWidget* w) {
    auto* list = w->findChild<QTreeWidget*>("ctl1241");
    ASSERT_NE(list, nullptr);
    w->activateWindow();
    test::waitUntil([&] { return w->isActiveWindow(); });
    // The columns are measured once the horizontal scroll bar is gone, that is when both fit into
    // the list's width.
    EXPECT_TRUE(test::waitUntil([&] { return !list->horizontalScrollBar()->isVisible(); }))
        << list->columnWidth(0) << "+" << list->columnWidth(1) << " in " << list->viewport()->width();
    listWidth = list->viewport()->width();
    nameColumn = list->columnWidth(0);
    nameWidth = list->fontMetrics().horizontalAdvance("SmallestTotal");
    windowWidth = w->width();
    w->grab().save(QString(KES_BINARY_DIR) + "/parameter_entry.png");
    w->close();
  });
  doc.PromptForParameters();
  // The 12 pixels ask for some room around the name, beyond the bare width of its letters.
  EXPECT_GT(nameColumn, nameWidth + 12) << nameColumn << " of " << listWidth;
  EXPECT_LE(windowWidth, 800);
}

// A number shows with the decimals it was typed with and every digit of
// it, however narrow its default (0 is one digit wide); one wider than any
// picture is refused with a message.
TEST_F(ParameterEntry, NumbersKeepTheirTypedDecimalsAndRefuseOtherCharacters) {
  FieldRecord* amount = param("AMOUNT", "0");
  struct Case {
    const char* typed;
    int decimals;
    const char* shown;
  } cases[] = {{"0.50", 2, "0.50"}, {"-1.5", 1, "-1.5"}, {"12", 0, "12"}, {"500", 0, "500"},
               {".5", 0, nullptr}, {"000123456.25", 2, "123456.25"}};
  // The same field takes each number in turn, so its decimals have to go down as well as up: 2
  // after 0.50, 1 after -1.5, 0 after 12.
  for (const Case& k : cases) {
    std::string shown;
    EXPECT_EQ(prompt([&](Dialog& d) {
                enter(d, k.typed);
                shown = d.rowText(D::kIdParameters, 0, 1);
                d.userClick(kIdOk);
              }),
              0);
    EXPECT_EQ(amount->decimals, k.decimals) << k.typed;
    // The expression keeps the characters as typed while the list shows the number: 000123456.25
    // is stored with its zeros and listed as 123456.25. Just the start of the stored text is
    // compared.
    EXPECT_EQ(amount->expressionText.substr(0, std::string(k.typed).size()), k.typed);
    if (k.shown) EXPECT_EQ(shown, k.shown) << k.typed;
    EXPECT_TRUE(messages.empty()) << k.typed;
  }
  std::string shown;
  prompt([&](Dialog& d) {
    // 21 digits, one more than the 20 the message allows.
    enter(d, "123456789012345678901");
    shown = d.rowText(D::kIdParameters, 0, 1);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(shown, "0");  // the default, with its own decimals, not those last typed
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The number has more digits than a parameter's value shows (20 at most).");
  prompt([&](Dialog& d) {
    // The letter is kept out of the box itself, with no need of Accept. The selection (2, 2) is an
    // empty one, the caret standing behind the 12.
    d.userType(D::kIdEntry, "12a");
    EXPECT_EQ(d.text(D::kIdEntry), "12");
    EXPECT_EQ(d.sel(D::kIdEntry), std::make_pair(2, 2));
    d.userClick(kIdCancel);
  });
}

// A text that is no value of the parameter's type is refused with what it
// is not, and OK does not run the report with the value the parameter
// had: the screen stays open until the entry is one, or Cancel.
TEST_F(ParameterEntry, TextsThatAreNoValueKeepTheScreenOpen) {
  // Neither field gets a prompt order, so the row numbers in the cases rest on the order of
  // creation: 0 is AMOUNT, 1 is FROM.
  param("AMOUNT", "5");
  param("FROM", "{01/02/2024}");
  struct Case {
    int row;
    const char* typed;
    const char* message;
  } cases[] = {{0, "-", "Incorrect Numeric value"},
               {0, ".", "Incorrect Numeric value"},
               {1, "02/30/2024", "Invalid date value: 02/30/2024"},
               {1, "13/01/2024", "Invalid date value: 13/01/2024"}};
  for (const Case& k : cases) {
    bool stayed = false;
    EXPECT_EQ(prompt([&](Dialog& d) {
                // The row is chosen before typing, because the entry box belongs to the current
                // parameter.
                d.userSelectRow(D::kIdParameters, k.row);
                d.userType(D::kIdEntry, k.typed);
                // OK without Accept: it has to take the pending entry itself, and so has to refuse
                // it too.
                d.userClick(kIdOk);
                stayed = !d.isEnded();
                // Clicked just when OK left the dialog open. The expected -1 is then this Cancel's
                // answer, and stayed tells the two ways of ending apart.
                if (stayed) d.userClick(kIdCancel);
              }),
              -1)
        << k.typed;
    EXPECT_TRUE(stayed) << k.typed;
    ASSERT_EQ(messages.size(), 1u) << k.typed;
    EXPECT_EQ(messages[0], k.message);
  }
}

TEST_F(ParameterEntry, LogicalAndDateTimeTextsAreRead) {
  // Upper and lower case count the same in these words, and the dots of .t. are accepted. The
  // short y is not true although yes is, and an empty text is false.
  for (const char* t : {"t", "TRUE", ".t.", "On", "yes"}) EXPECT_TRUE(IsTrueText(t)) << t;
  for (const char* t : {"false", "", "No", "y"}) EXPECT_FALSE(IsTrueText(t)) << t;
  // With am or pm the hour is turned into a 24-hour one: 12 pm stays 12, 12 am becomes 0, 01 PM
  // becomes 13. Without either it is taken as it stands. Braces are dropped, and a date alone
  // means midnight.
  struct Case {
    const char* text;
    const char* date;
    int h, m, s;
  } cases[] = {
      {"01/02/2024 12:30:00 pm", "01/02/2024", 12, 30, 0},
      {"{01/02/2024 12:30:00 am}", "01/02/2024", 0, 30, 0},
      {"01/02/2024 01:05:09 PM", "01/02/2024", 13, 5, 9},
      {"01/02/2024 11:59:58", "01/02/2024", 11, 59, 58},
      {"01/02/2024", "01/02/2024", 0, 0, 0},
  };
  for (const Case& k : cases) {
    DateTimeEntry e = SplitDateTimeText(k.text);
    EXPECT_EQ(e.date, k.date) << k.text;
    EXPECT_EQ(e.hour, k.h) << k.text;
    EXPECT_EQ(e.minute, k.m) << k.text;
    EXPECT_EQ(e.second, k.s) << k.text;
  }
  // False chosen on the screen compiles the logical constant.
  FieldRecord* flag = param("FLAG", ".T.");
  EXPECT_EQ(prompt([](Dialog& d) {
              EXPECT_EQ(d.isChecked(D::kIdTrue), 1);
              d.userClick(D::kIdFalse);
              d.userClick(kIdOk);
            }),
            0);
  // The constant is written as a word, though the default was given as .T.
  EXPECT_EQ(flag->expressionText.substr(0, 5), "False");
}

TEST_F(ParameterEntry, TheCalendarWritesTheDateInTheLocalesOrder) {
  param("DAY", "{01/02/2024}");
  // 3 February has a different day and month, so a swapped order shows: month first gives
  // 2/3/2024, day first 3/2/2024. The day and month are written without leading zeros even for
  // dd/MM.
  for (auto order : {std::pair{"M/d/yyyy", "2/3/2024"}, std::pair{"dd/MM/yyyy", "3/2/2024"}}) {
    const std::string expected = order.second;
    doc.m_settings.locale.shortDate = order.first;
    prompt([&](Dialog& d) {
      d.userClick(D::kIdCalendarButton);
      EXPECT_TRUE(d.isVisible(D::kIdCalendar));
      // Picking a day does two things at once: it fills the entry and hides the calendar again.
      d.userSetDate(D::kIdCalendar, DialogDate{2024, 2, 3});
      EXPECT_EQ(d.text(D::kIdEntry), expected);
      EXPECT_FALSE(d.isVisible(D::kIdCalendar));
      d.userClick(kIdCancel);
    });
  }
}

TEST_F(ParameterEntry, AnyTextCanBeEnteredAndItsSqlTextIsQuoted) {
  FieldRecord* who = param("WHO", "'nobody'");
  // Starts filled, so that OK has to replace the old SQL text along with the expression.
  who->sqlText = "'nobody'";
  // The expression's delimiter is one the text does not contain: single quotes for plain, double
  // quotes once there is an apostrophe, brackets when both kinds occur. The SQL text stays in
  // single quotes and doubles each one inside, so O'Brien becomes 'O''Brien'. A parenthesis behind
  // a quote thus remains part of the literal.
  struct Case {
    const char* typed;
    const char* expression;
    const char* sql;
  } cases[] = {
      {"O'Brien", "\"O'Brien\"", "'O''Brien'"},
      {"x') or (1=1", "\"x') or (1=1\"", "'x'') or (1=1'"},
      {"say \"hi\" it's", "[say \"hi\" it's]", "'say \"hi\" it''s'"},
      {"plain", "'plain'", "'plain'"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(prompt([&](Dialog& d) {
                enter(d, k.typed);
                // The list shows the value as typed, its blanks as blanks.
                EXPECT_EQ(d.rowText(D::kIdParameters, 0, 1), k.typed);
                d.userClick(kIdOk);
              }),
              0);
    EXPECT_EQ(who->expressionText.substr(0, std::string(k.expression).size()), k.expression);
    EXPECT_EQ(who->sqlText, k.sql);
    EXPECT_TRUE(messages.empty()) << messages[0];
  }
}

TEST_F(ParameterEntry, AValueThatDoesNotCompileIsShownAndNotTaken) {
  FieldRecord* amount = param("AMOUNT", "5");
  // A copy of the whole text, so the last check also notices anything added behind the 5.
  const std::string before = amount->expressionText;
  prompt([&](Dialog& d) {
    enter(d, "-");
    // Counted inside the script: the refusal is given at Accept, before the dialog ends.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(static_cast<D&>(d).current(), 0);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(amount->expressionText, before);
}

TEST_F(ParameterEntry, ValidationStopsAcceptAndOk) {
  FieldRecord* amount = param("AMOUNT", "1");
  amount->validationText = "AMOUNT > 5";
  // The text and its compiled form are separate members and both have to be set. The next test
  // leaves the code out and expects the run to stop.
  amount->validationCode = code("AMOUNT > 5");
  amount->paramText2 = "Must be over five";
  FieldRecord* other = param("OTHER", "2");
  // Keeps AMOUNT in the first row and gives Accept another parameter to move on to.
  other->promptOrder = 1;
  // The default fails at opening: its message comes before the screen.
  EXPECT_EQ(prompt([&](Dialog& d) {
              ASSERT_EQ(messages.size(), 1u);
              EXPECT_EQ(messages[0], "Must be over five");
              enter(d, "3");
              // A refused Accept stays on AMOUNT instead of going on to OTHER.
              EXPECT_EQ(static_cast<D&>(d).current(), 0);
              d.userClick(kIdOk);
              // One message from opening with 1, one from Accept with 3 and one from OK with the
              // same 3. The 7 that follows passes and adds none.
              EXPECT_EQ(messages.size(), 3u);  // Accept and OK each say it once
              enter(d, "7");
              d.userClick(kIdOk);
            }),
            0);
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(amount->expressionText.substr(0, 1), "7");

  // Without its own message the parameter's failure reads 2606.
  amount->paramText2.clear();
  // The 7 taken above does not help here: the prompt starts from the designed 1 again, which fails
  // at opening.
  prompt([&](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(messages[0], "Parameter does not pass validation");
}

TEST_F(ParameterEntry, AValidationWithoutCodeStopsTheRunNamingTheParameter) {
  FieldRecord* amount = param("AMOUNT", "1");
  amount->validationText = "AMOUNT > 5";
  bool shown = false;
  // The answer 1 differs from both OK and Cancel: the prompt ended because the parameter could not
  // be checked.
  EXPECT_EQ(prompt([](Dialog& d) { d.userClick(kIdOk); }, &shown), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("AMOUNT"), std::string::npos);
}

TEST_F(ParameterEntry, EachPromptStartsFromTheDesignedDefaultUnlessReplaced) {
  FieldRecord* amount = param("AMOUNT", "10");
  prompt([](Dialog& d) {
    enter(d, "20");
    d.userClick(kIdOk);
  });
  // The run gets the 20 in the expression, while the designed 10 moves to the default text. The
  // next prompt opens with that 10, and the document does not count as modified.
  EXPECT_EQ(amount->expressionText.substr(0, 2), "20");
  EXPECT_EQ(amount->defaultText.substr(0, 2), "10");
  EXPECT_FALSE(doc.IsModified());
  prompt([](Dialog& d) {
    EXPECT_EQ(d.text(D::kIdEntry), "10");
    d.userClick(kIdCancel);
  });

  // Replace Default: the chosen entry becomes the list's only default and
  // the report is changed.
  FieldRecord* size = param("SIZE", "'S'", kParamPromptAtRuntime | kParamReplaceDefault);
  // Puts SIZE before AMOUNT, so it is the current parameter when the screen opens.
  size->promptOrder = -1;
  size->options2 |= kOpt2ValueList;
  // Kind 1 marks a default. S and L both start with it, so the checks below show that choosing M
  // clears every other mark, not just the first.
  std::vector<ValueListItem> list(3);
  list[0].value = "S", list[0].kind = 1;
  list[1].value = "M";
  list[2].value = "L", list[2].kind = 1;
  size->valueList = new std::vector<ValueListItem>(list);
  EXPECT_EQ(prompt([](Dialog& d) {
              EXPECT_TRUE(d.isVisible(D::kIdValueList));
              EXPECT_FALSE(d.isVisible(D::kIdEntry));
              d.userSelectRow(D::kIdValueList, 1);
              d.userClick(D::kIdAccept);
              // Cancel after Accept: the run is off, but the new default has already been taken
              // and stays.
              d.userClick(kIdCancel);
            }),
            -1);
  ASSERT_EQ(size->valueList->size(), 3u);
  EXPECT_EQ((*size->valueList)[0].kind, 0);
  EXPECT_EQ((*size->valueList)[1].kind, 1);
  EXPECT_EQ((*size->valueList)[2].kind, 0);
  EXPECT_EQ(size->expressionText.substr(0, 3), "'M'");
  // With the default replaced there is no designed value to come back to, so none is kept aside.
  EXPECT_TRUE(size->defaultText.empty());
  EXPECT_TRUE(doc.IsModified());
  // The list was allocated by this test. It is freed and the pointer cleared, so the field is not
  // left pointing at freed memory.
  delete size->valueList;
  size->valueList = nullptr;
}

// The value list shows which entry is chosen: at first the list's
// default, then each row the user clicks.
TEST_F(ParameterEntry, TheChosenEntryOfTheValueListIsMarked) {
  FieldRecord* size = param("SIZE", "'M'");
  size->options2 |= kOpt2ValueList;
  std::vector<ValueListItem> list(3);
  list[0].value = "S";
  list[1].value = "M", list[1].kind = 1;
  list[2].value = "L";
  size->valueList = new std::vector<ValueListItem>(list);
  // Turns the list's icons into one character per row, so a whole state compares as a string. A
  // row with neither icon gives '?' and fails the comparison.
  auto marks = [](const Dialog& d) {
    std::string m;
    for (int r = 0; r < d.rowCount(D::kIdValueList); ++r)
      m += d.rowImage(D::kIdValueList, r) == kIconRowChosen      ? 'C'
           : d.rowImage(D::kIdValueList, r) == kIconRowNotChosen ? '.'
                                                                 : '?';
    return m;
  };
  std::vector<std::string> seen;
  prompt([&](Dialog& d) {
    seen.push_back(marks(d));
    // From the default in row 1 down to the last row and then up to the first, so the old mark has
    // to go in both directions.
    for (int row : {2, 0}) {
      d.userSelectRow(D::kIdValueList, row);
      seen.push_back(marks(d));
    }
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{".C.", "..C", "C.."}));
  delete size->valueList;
  size->valueList = nullptr;
}

// A dynamic value list: Lookup opens the lookup dialog on the list's
// table and field, and the value chosen there, without its trailing
// blanks, becomes the entry; a table that cannot be found leaves it.
TEST_F(ParameterEntry, LookupTakesTheValueChosenInTheListsTable) {
  const std::string dir = test::scratchDir("paramlookup");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10}, {"CODE", 'C', 4}};
  // Each record starts with a blank, the DBF mark of a record that is not deleted. The fields
  // follow at their full width, which is where the trailing blanks come from.
  test::writeFile(dir + "/CUST.DBF", ixw::dbfFile(layout, {" " + ixw::charValue("Ann", 10) + ixw::charValue("A1", 4),
                                                           " " + ixw::charValue("Bob", 10) + ixw::charValue("B2", 4)}));
  FieldRecord* who = param("WHO", "'A1'");
  who->options2 |= kOpt2ValueList;
  // A dynamic list is a single extended item: text3 holds the table's path, text4 the field and
  // text5 its width as text.
  std::vector<ValueListItem> list(1);
  list[0].extended = 1;
  list[0].text3 = dir + "/CUST.DBF";
  list[0].text4 = "CODE";
  list[0].text5 = "4";
  who->valueList = new std::vector<ValueListItem>(list);
  std::string tablePath;
  // The lookup dialog opens from inside the entry dialog's script, so its own script has to be
  // registered before the prompt starts.
  host->onDialog("#10136", [&](Dialog& d) {
    tablePath = static_cast<LookupValueDialog&>(d).m_tablePath;
    EXPECT_EQ(static_cast<LookupValueDialog&>(d).m_expectedType, 'C');
    // Row 1 is Bob's record. Its CODE is stored as B2 and two blanks, and the entry must read B2.
    d.userSelectRow(LookupValueDialog::kIdList, 1);
    d.userClick(LookupValueDialog::kIdInsert);
  });
  EXPECT_EQ(prompt([](Dialog& d) {
              EXPECT_TRUE(d.isVisible(D::kIdLookup));
              EXPECT_FALSE(d.isVisible(D::kIdValueList));
              d.userClick(D::kIdLookup);
              EXPECT_EQ(d.text(D::kIdEntry), "B2");
              d.userClick(kIdOk);
            }),
            0);
  EXPECT_EQ(tablePath, dir + "/CUST.DBF");
  EXPECT_EQ(doc.valueListFieldName, "CODE");
  EXPECT_EQ(doc.valueListFieldWidth, "4");
  EXPECT_EQ(who->expressionText.substr(0, 4), "'B2'");

  // A number from a numeric column, stored right-aligned: the entry
  // holds the number alone and Accept takes it.
  ixw::DbfLayout numbers;
  numbers.fields = {{"QTY", 'N', 8, 0}};
  test::writeFile(dir + "/QTY.DBF", ixw::dbfFile(numbers, {" " + ixw::numberValue(12, 8, 0),
                                                           " " + ixw::numberValue(345, 8, 0)}));
  FieldRecord* qty = param("QTY", "1");
  qty->options2 |= kOpt2ValueList;
  list[0].text3 = dir + "/QTY.DBF";
  list[0].text4 = "QTY";
  list[0].text5 = "8";
  qty->valueList = new std::vector<ValueListItem>(list);
  // Takes WHO off the screen so that QTY is the current parameter. It is put back for the missing
  // table below.
  who->options2 &= ~uint32_t(kOpt2Parameter);
  // Replaces the script used for WHO: the type expected now follows QTY's numeric default.
  host->onDialog("#10136", [&](Dialog& d) {
    EXPECT_EQ(static_cast<LookupValueDialog&>(d).m_expectedType, 'N');
    d.userSelectRow(LookupValueDialog::kIdList, 1);
    d.userClick(LookupValueDialog::kIdInsert);
  });
  EXPECT_EQ(prompt([](Dialog& d) {
              d.userClick(D::kIdLookup);
              // In the 8-wide column 345 stands behind five blanks, which must not reach the
              // entry.
              EXPECT_EQ(d.text(D::kIdEntry), "345");
              d.userClick(D::kIdAccept);
              d.userClick(kIdOk);
            }),
            0);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(qty->expressionText.substr(0, 3), "345");
  delete qty->valueList;
  qty->valueList = nullptr;
  who->options2 |= kOpt2Parameter;

  (*who->valueList)[0].text3 = dir + "/MISSING.DBF";
  // The entry is A1 again and not the B2 chosen earlier, as each prompt begins with the designed
  // default. The failed lookup leaves the dialog open.
  EXPECT_EQ(prompt([&](Dialog& d) {
              d.userClick(D::kIdLookup);
              EXPECT_EQ(messages[0], "Lookup table not available.");
              EXPECT_EQ(d.text(D::kIdEntry), "A1");
              d.userClick(kIdCancel);
            }),
            -1);
  delete who->valueList;
  who->valueList = nullptr;
}

}  // namespace

namespace {

TEST_F(ParameterEntry, OkMakesTheRunReadAgainOnlyWhenAnEnteredValueSortsTheRecords) {
  FieldRecord* amount = param("AMOUNT", "1");
  // The report sorts by this calculation and not by AMOUNT itself, so the link to the entered
  // value has to be followed through the formula.
  FieldRecord* key = calc("SORTKEY", "AMOUNT + 1");
  FieldRecord* label = param("LABEL", "'x'");
  label->promptOrder = -1;  // first: the opening takes its value
  doc.m_sortFields[0] = c->IndexOfField(key);
  struct Case {
    // LABEL has no part in the sort key, so a new value for it leaves the pending file in place.
    // AMOUNT feeds SORTKEY and drops it.
    FieldRecord* entered;
    bool dropped;
  } cases[] = {{label, false}, {amount, true}};
  for (const Case& k : cases) {
    // Set anew each round, since the check reads whether OK emptied the name.
    doc.m_pendingTempFile = "pending.tmp";
    prompt([&](Dialog& d) {
      // LABEL is current from the start, so only AMOUNT, in row 1, has to be opened first.
      if (k.entered == amount) d.userDoubleClick(D::kIdParameters, 1);
      enter(d, k.entered == label ? "y" : "2");
      d.userClick(kIdOk);
    });
    EXPECT_EQ(doc.m_pendingTempFile.empty(), k.dropped) << k.entered->name;
    // No dependency mark outlives the question.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      EXPECT_EQ(f->kind & (kKindWorkMark | kKindDeleteMark), 0u) << f->name;
  }
}

}  // namespace
