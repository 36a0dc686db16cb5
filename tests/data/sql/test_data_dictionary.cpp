// The data dictionary over a SQLite source: dictionary tables, memo and
// compound index written with the sample writers, applied to the fields
// of attached tables; damaged dictionaries give their message once and
// change nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "expr/opcodes.h"
#include "platform/ui/qt_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/support/dictionary_files.h"

namespace kes::test {
namespace {

// Takes off trailing blanks only, so that stored expression texts can be compared without their
// padding.
std::string ddTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The base set-up comes first because it provides the composite that c points to. The expression
// engine must run before a table is attached, since the dictionary's formulas are compiled then.
struct DataDictionaryTest : SqlRunReport {
  void SetUp() override {
    SqlRunReport::SetUp();
    ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  }
  // Only sets the paths in doc's settings; the dictionary is read when a table is attached, so
  // this must come before attach.
  void use(const DictFiles& d) { useDictionary(doc.m_settings.block, d); }
  // The table is dropped first, so one left by an earlier test does no harm. hid stands first on
  // purpose: hiding it also has to move the start of the table's field list.
  void makeTable() {
    run("drop table if exists dsales");
    run("create table dsales (hid integer, ab integer, name varchar(20), amount double)");
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) out.push_back(f->name);
    return out;
  }
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
};

TEST(DataDictionaryRules, NumbersAndFormatWords) {
  // Digits are gathered across whatever stands between them, and a minus sign negates even at the
  // end: " 12-" gives -12 and "1+2" gives 12, not 3. Text without digits gives 0.
  struct {
    const char* text;
    int value;
  } numbers[] = {{" 12-", -12}, {"1+2", 12}, {"", 0}, {"x7y", 7}, {"-", 0}, {"  40", 40}};
  for (auto n : numbers) EXPECT_EQ(ParseDictionaryNumber(n.text), n.value) << n.text;

  // For a number the letter replaces the low four bits and the rest stays: 0x3005 with C becomes
  // 0x3007, with S 0x3001. An unknown letter, or a character field, returns the attribute
  // unchanged.
  struct {
    char type, letter;
    uint32_t attribute, word;
  } words[] = {
      {'D', 'A', 0x0100, 0xA100},  // the date code keeps the attribute's bits 8-11
      {'D', 'K', 0x0000, 0x0118},  {'D', 'r', 0x0000, 0x0001},  {'D', 'Z', 0x5A3C, 0x5A3C},
      {'N', 'C', 0x3005, 0x3007},  {'N', 'S', 0x3005, 0x3001},  {'N', 'X', 0x3005, 0x3005},
      {'C', 'A', 0x1234, 0x1234},
  };
  for (auto w : words)
    EXPECT_EQ(DictionaryFormatWord(w.type, w.letter, w.attribute), w.word) << w.type << w.letter;
}

TEST_F(DataDictionaryTest, AppliesRowsHidesFieldsAndAddsCalculations) {
  makeTable();
  // A formula longer than 1,023 characters that compiles, and one too long
  // to compile at all.
  std::string longFormula = "amount";
  while (longFormula.size() < 1500) longFormula += " + 0";
  // Both texts start at 6 characters and grow by 4 a turn, so they end at 1502 and 3002
  // characters.
  std::string tooLong = "amount";
  while (tooLong.size() < 3000) tooLong += " + 0";
  std::vector<DictRowSpec> rows(10);
  // The fourth value is the hide flag: the lower-case "y" here hides the field, while the "F" of
  // the deleted row would not.
  rows[0] = dictRow("DSALES", "HID", "hidden", "y");
  rows[1] = dictRow("DSALES", "AB", "Access level");
  rows[1].security = "100";
  rows[1].extended = "T";
  rows[2] = dictRow("DSALES", "NAME", "old name", "F");
  rows[2].deleted = true;
  rows[3] = dictRow("DSALES", "NAME", "Customer name");
  rows[3].instHide = "Y";
  rows[3].filterHide = "t";
  rows[3].sizeDisp = " 12-";
  rows[3].alignDisp = "C";
  rows[4] = dictRow("DSALES", "AMOUNT", "Amount");
  rows[4].type = "N";
  rows[4].formDisp = "C";
  rows[4].decDisp = "3";
  rows[4].sizeDisp = "1+2";
  rows[4].alignDisp = "R";
  rows[5] = dictRow("DSALES", "DOUBLED", "Twice the amount");
  rows[5].formula = "amount * 2";
  // This row belongs to a table but its formula uses none of its fields, so it is dropped.
  // EVERYWHERE has no table name and is kept at report level with an equally constant formula.
  rows[6] = dictRow("DSALES", "NOTABLE", "refers to no table");
  rows[6].formula = "1 + 1";
  rows[7] = dictRow("", "EVERYWHERE", "for every table");
  rows[7].formula = "2 * 3";
  rows[8] = dictRow("DSALES", "LONGCALC", "long");
  rows[8].formula = longFormula;
  rows[9] = dictRow("DSALES", "TOOLONG", "too long");
  rows[9].formula = tooLong;
  // Another user's and another source's rows are not this report's.
  DictRowSpec other = dictRow("DSALES", "NAME", "someone else's");
  other.owner = "GUEST";
  rows.push_back(other);
  DictRowSpec otherSource = dictRow("DSALES", "AMOUNT", "another source");
  otherSource.source = "KESOTHER";
  rows.push_back(otherSource);
  DictRowSpec tableForEvery = dictRow("", "BADEVERY", "refers to a table");
  // A calculation for every table may not name a field of one table, so this row must add nothing
  // even though amount exists here.
  tableForEvery.formula = "amount + 1";
  rows.push_back(tableForEvery);
  use(writeFieldDictionary("dd_apply", rows));

  ASSERT_EQ(attach("dsales"), 0);
  // The streamed text is evaluated only when the check fails, which means there is a message, so
  // front() is not called on an empty list.
  EXPECT_TRUE(host.messages().empty()) << shownTexts().front();
  TableSlot* t = c->tableSlot(0);
  ASSERT_NE(t, nullptr);
  // The hidden first field is gone and the table's fields start at the next.
  EXPECT_EQ(field("hid"), nullptr);
  ASSERT_NE(t->firstField, nullptr);
  EXPECT_EQ(t->firstField->name, "ab");
  // The four columns less the hidden hid; DOUBLED belongs to the same slot but is not counted.
  EXPECT_EQ(t->fieldCount, 3);

  FieldRecord* ab = field("ab");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->comment, "Access level");
  // The stored level is shifted by the row's field name, each capital counting its code less 32: A
  // gives 33 and B gives 34, so "100" becomes 100 - 67 = 33. The name counts as written in the
  // row, AB, not as the column's ab.
  EXPECT_EQ(ab->securityLevel, 100 - (('A' - 32) + ('B' - 32)));
  EXPECT_EQ(ab->dictExtended, 1);

  FieldRecord* name = field("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->comment, "Customer name");  // the deleted row is passed over
  EXPECT_EQ(name->width, -12);
  // The two hide flags set one bit each; "Y" and "t" both count as yes.
  EXPECT_EQ(name->options2 & 0x6u, 0x6u);
  EXPECT_EQ(name->dictExtended, 0);

  FieldRecord* amount = field("amount");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->comment, "Amount");
  EXPECT_EQ(amount->width, 12);
  EXPECT_EQ(amount->decimals, 3);
  // formDisp "C" sets the low four bits to 7, by the rule for number fields checked in
  // DictionaryFormatWord.
  EXPECT_EQ(amount->format & 0xFu, 7u);

  FieldRecord* doubled = field("DOUBLED");
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(doubled->tableSlot, 0);
  EXPECT_EQ(doubled->comment, "Twice the amount");
  EXPECT_TRUE(doubled->options2 & kOpt2TableCalc);
  EXPECT_FALSE(doubled->code.empty());
  // The bare field name of the row is stored with the table's alias before it, which ties the
  // calculation to this slot.
  EXPECT_EQ(ddTrimmed(doubled->expressionText), std::string(t->alias) + ".amount * 2");

  FieldRecord* every = field("EVERYWHERE");
  ASSERT_NE(every, nullptr);
  EXPECT_EQ(every->tableSlot, kSlotReportLevel);

  FieldRecord* longCalc = field("LONGCALC");
  ASSERT_NE(longCalc, nullptr);
  // The text alone has 1502 characters before an alias is added, so passing 1500 shows that it was
  // not cut on the way.
  EXPECT_GT(ddTrimmed(longCalc->expressionText).size(), 1500u);
  for (const char* dropped : {"NOTABLE", "TOOLONG", "BADEVERY"}) EXPECT_EQ(field(dropped), nullptr) << dropped;

  // DOUBLED's code reads the table's amount at its place in the list.
  std::vector<uint32_t> read;
  // The field's place follows the opcode byte as a word. Hiding hid moves the later fields up, so
  // the code must hold the place amount has in the finished list.
  forEachInstruction(doubled->code, [&](const uint8_t* p) {
    if (*p == kOpField) read.push_back(loadWord(p + 1));
    return false;
  });
  EXPECT_EQ(read, std::vector<uint32_t>{uint32_t(c->IndexOfField(amount))});
}

TEST_F(DataDictionaryTest, DamagedDictionariesTellOnceAndChangeNothing) {
  makeTable();
  // Both rows are good in themselves, so when the comment stays empty and CALC is absent, the
  // damage to the files is the cause.
  std::vector<DictRowSpec> rows(2);
  rows[0] = dictRow("DSALES", "NAME", "Customer name");
  rows[1] = dictRow("DSALES", "CALC", "calc");
  rows[1].formula = "amount * 2";
  const std::string open =
      "Error opening report dictionary file.  Verify that your Options File Settings Report Dictionary "
      "settings are correct.";
  const std::string read = "Error reading report dictionary file";
  // The files are made by a function, so each set is written only when its case runs. A %s in the
  // message stands for the index path, which is known only after that.
  struct Case {
    const char* name;
    std::function<DictFiles()> make;
    std::string message;
  } cases[] = {
      {"missing",
       [] {
         std::string dir = scratchDir("dd_missing");
         return DictFiles{dir, dir + "/none.dbf", dir + "/none.cdx"};
       },
       open},
      {"no comment column", [&] { return writeFieldDictionary("dd_nocomment", rows, false); },
       "Report Dictionary error - incorrect file format"},
      {"cut short",
       [&] {
         // Forty bytes off the end leave the header promising more than the file holds.
         DictFiles d = writeFieldDictionary("dd_short", rows);
         std::string bytes = readFile(d.table);
         writeFile(d.table, bytes.substr(0, bytes.size() - 40));
         return d;
       },
       read},
      {"wrong key length",
       [&] {
         DictFiles d = writeFieldDictionary("dd_keylen", rows, true, -2);
         return d;
       },
       "Invalid report dictionary index file %s"},
      {"formula past the memo end",
       [&] {
         DictFiles d = writeFieldDictionary("dd_memo", rows);
         // The memo is replaced by one without any texts, so the reference to CALC's formula
         // points past its end.
         writeFile(d.dir + "/dictfld.fpt", ixw::fptFile({}, 64).bytes);
         return d;
       },
       read},
      {"transaction mark",
       [&] {
         DictFiles d = writeFieldDictionary("dd_mark", rows);
         std::string bytes = readFile(d.table);
         // Byte 14 of a dBASE table header marks an unfinished transaction; a table so marked is
         // refused as unreadable.
         bytes[14] = 1;
         writeFile(d.table, bytes);
         return d;
       },
       read},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    CKesDoc run;  // a program run of its own
    ASSERT_TRUE(run.CreateReportObjects());
    // attach and field work through the fixture's c, so it points to this run's composite for the
    // case and is put back at the end.
    CKesComposite* kept = c;
    c = run.composite();
    ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
    KesCompositeSql fresh{run, *c};
    c->SetDataAccess(&fresh);
    ASSERT_EQ(fresh.ConnectDataSource(source, 0, 1, nullptr), 1);
    fresh.SelectDataSource(source);
    const DictFiles files = k.make();
    use(files);
    // use writes to doc's settings, but the report under test is run, so the block is copied over
    // after that and before the first attach.
    run.m_settings.block = doc.m_settings.block;
    if (size_t at = k.message.find("%s"); at != std::string::npos) k.message.replace(at, 2, files.index);
    host.clearMessages();
    // Clearing the data model makes the second round attach the table afresh. The dictionary fails
    // again, but the count after the loop must still be one message.
    for (int twice = 0; twice < 2; ++twice) {
      c->ClearDataModel();
      ASSERT_EQ(attach("dsales"), 0);
      ASSERT_NE(field("name"), nullptr);
      EXPECT_EQ(field("name")->comment, "");
      EXPECT_EQ(field("CALC"), nullptr);
    }
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, k.message);
    c->ClearDataModel();
    // The composite must let go of fresh before fresh is stopped and leaves scope, as it holds
    // only a pointer to it.
    c->SetDataAccess(nullptr);
    fresh.StopQueryLibrary();
    c = kept;
  }
}

// On the Qt back end the message is an error box over the frame, grabbed
// to dictionary_message.png in the build folder.
TEST_F(DataDictionaryTest, MessageBoxOnTheScreen) {
  makeTable();
  std::string dir = scratchDir("dd_box");
  use(DictFiles{dir, dir + "/none.dbf", dir + "/none.cdx"});
  QtDialogHost qt;
  setDialogHost(&qt);
  QImage shot;
  QString shown;
  // The handler is set before attach because the box is modal: attach returns only after the
  // handler has taken the text and picture and closed the window.
  test::whenModalShows([&](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text();
    shot = w->grab().toImage();
    w->close();
  });
  EXPECT_EQ(attach("dsales"), 0);
  // The scripted host goes back before any check that can leave the test, since qt is a local
  // object and must not stay installed.
  setDialogHost(&host);
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shown.contains("Error opening report dictionary file.")) << shown.toStdString();
  shot.save(QString(KES_BINARY_DIR) + "/dictionary_message.png");
}

TEST_F(DataDictionaryTest, SwitchedOffOrUnreadableIsSilent) {
  makeTable();
  DictFiles d = writeFieldDictionary("dd_quiet", {dictRow("DSALES", "NAME", "Customer name")});
  use(d);
  // With the switch off, the valid dictionary is not applied and the comment stays empty.
  doc.m_settings.dictionary = 0;
  ASSERT_EQ(attach("dsales"), 0);
  EXPECT_EQ(field("name")->comment, "");
  doc.m_settings.dictionary = 1;
  // The superuser can read a file whatever its mode, so this part would prove nothing there and is
  // passed over.
  if (geteuid() != 0) {
    // A dictionary the user may not read is no setting to correct.
    chmod(d.table.c_str(), 0);
    c->ClearDataModel();
    ASSERT_EQ(attach("dsales"), 0);
    EXPECT_EQ(field("name")->comment, "");
    // The mode is restored because the last step of the test reads this same table.
    chmod(d.table.c_str(), 0644);
  }
  // No dictionary in the default place: the site has none.
  doc.m_settings.block.dictionaryTable = d.dir + "/gone/dictfld.dbf";
  // This missing dictfld.dbf stays silent, whereas the missing none.dbf of the damaged cases is
  // reported.
  doc.m_settings.block.dictionaryDir = d.dir + "/gone/";
  c->ClearDataModel();
  ASSERT_EQ(attach("dsales"), 0);
  // Messages are not cleared between the rounds, so this one check covers all three silent causes.
  EXPECT_TRUE(host.messages().empty());
  // The same files now apply, which shows that the silence before came from the settings and the
  // file mode, not from a bad dictionary.
  use(d);
  c->ClearDataModel();
  ASSERT_EQ(attach("dsales"), 0);
  EXPECT_EQ(field("name")->comment, "Customer name");
}

TEST_F(DataDictionaryTest, TableAliasAndCalculationsWithoutAMaster) {
  makeTable();
  run("drop table if exists \"odd name\"");
  run("create table \"odd name\" (qty integer)");
  DictRowSpec every = dictRow("", "EVERYWHERE", "for every table");
  every.formula = "2 * 3";
  DictFiles d = writeFieldDictionary("dd_alias", {every, dictRow("ODD NAME", "QTY", "Quantity")}, true, 0, 10);
  use(d);
  // Only the ADMIN row is this report's; the GUEST row must not win. The alias ends at the first
  // blank, so "SALESX REST" gives SALESX.
  writeTableDictionary(d.dir, {{"DSALES", "ADMIN", "KESTEST", "SALESX REST"},
                               {"DSALES", "GUEST", "KESTEST", "GUESTS"}});
  // Aliases come from the table dictionary where owner names are not used.
  sql.CurrentConnection()->profileFlags &= ~kProfileOwnerNames;
  ASSERT_EQ(attach("dsales"), 0);
  EXPECT_STREQ(c->tableSlot(0)->alias, "SALESX");
  ASSERT_NE(field("EVERYWHERE"), nullptr);

  // A quoted table name is looked up without its quotes; no alias row
  // leaves the made alias.
  c->ClearDataModel();
  // The row is stored as ODD NAME in capitals, so the match also disregards case.
  ASSERT_EQ(attach("\"odd name\""), 0);
  ASSERT_NE(field("qty"), nullptr);
  EXPECT_EQ(field("qty")->comment, "Quantity");

  // A report without a master table gets the calculations for every table.
  c->ClearDataModel();
  doc.m_masterTablePath.clear();
  // No table is attached here: the call itself has to bring in the calculation, at report level
  // since there is no slot to own it.
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, nullptr, false), 0);
  ASSERT_NE(field("EVERYWHERE"), nullptr);
  EXPECT_EQ(field("EVERYWHERE")->tableSlot, kSlotReportLevel);
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
}  // namespace kes::test
