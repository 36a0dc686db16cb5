// Report scripts run over a real master table: the report each builds,
// checked on a dump of its band lines, items, fields, sort and group
// levels and page settings; the lines a script refuses and the message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "app/report_script.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/xbase_document.h"
#include "tests/document/text_run.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;
using namespace kes::ixw;

namespace {

// ORDERS.DBF: CUSTNO C(6), TOTAL N(10,2), SHIPPED D, QTY N(4), NOTE C(20).
std::string ordersTable() {
  DbfLayout layout;
  layout.fields = {{"CUSTNO", 'C', 6}, {"TOTAL", 'N', 10, 2}, {"SHIPPED", 'D', 8}, {"QTY", 'N', 4}, {"NOTE", 'C', 20}};
  auto rec = [](const char* cust, double total, int day, int qty) {
    return std::string(" ") + charValue(cust, 6) + numberValue(total, 10, 2) + dateValue(2024, 3, day) +
           numberValue(qty, 4, 0) + charValue("n", 20);
  };
  return dbfFile(layout, {rec("C1", 10.5, 1, 2), rec("C2", 20.25, 2, 3), rec("C1", 5, 3, 1)});
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// One line per band line, then one per item in reading order, then the
// sort and group levels and the page settings that scripts set.
std::string dump(CKesDoc& doc) {
  std::ostringstream out;
  for (int i = 0; i < kMaxBandLines && doc.bandLine(i).kind != kBandEnd; ++i)
    out << "band " << i << " " << int(doc.bandLine(i).kind) << (doc.bandLine(i).flags & 1 ? " newpage" : "") << "\n";
  for (LayoutItem* it = doc.composite()->readingHead(); it; it = it->nextInReading) {
    out << "item " << int(it->bandLine) << " c" << it->column << (it->itemFlags & kItemUntrimmed ? "" : " trim")
        << (it->style ? " s" + std::to_string(it->style) : "");
    if (it->isText()) {
      auto* t = static_cast<TextItem*>(it);
      out << " text '" << t->text << "' a" << hex(t->textFlags) << "\n";
      continue;
    }
    auto* f = static_cast<FieldRecord*>(it);
    out << " " << f->name << " f" << hex(f->format);
    if (f->format2) out << " t" << hex(f->format2);
    out << " w" << f->width << "." << int(f->decimals);
    if (f->isTotal())
      out << " total" << int(f->totalType) << " of " << f->linkedField << " r" << int(f->resetLevel) << " a"
          << int(f->accumulation) << (f->flags & kFlagPreprocessed ? " pre" : "") << " k" << hex(f->type());
    out << "\n";
  }
  for (int s = 0; s < 8; ++s)
    if (doc.m_sortFields[size_t(s)] != -1 || doc.m_groups[size_t(s)].field != -1)
      out << "level " << s + 1 << " sort " << doc.m_sortFields[size_t(s)] << " dir " << doc.m_sortDirections[size_t(s)]
          << " group " << doc.m_groups[size_t(s)].field << "\n";
  return out.str();
}

struct ScriptRun : ::testing::Test {
  ScriptedDialogHost host;
  std::unique_ptr<CKesDoc> doc;
  std::string dir;

  void SetUp() override {
    ensureApp();
    dir = scratchDir("script");
  }
  void TearDown() override { setEdition(Edition::Sql); }

  // A new document over ORDERS in the Xbase edition.
  void fresh() {
    setEdition(Edition::Xbase);
    newXbaseDocument(doc, dir + "/ORDERS.DBF", ordersTable());
    host.clearMessages();
    // Label stocks of the test's own, one fitting Letter, the others not.
    test::writeFile(dir + "/keslabels.ini",
                    "[Labels]\nLetter 3 up=Address,L,1,2.625,3,10,0.5,0.1875,2.75,1\n"
                    "Letter 4 up=Address,L,1,2.625,4,10,0.5,0.1875,2.75,1\n"
                    "Across 1000=Address,L,1,2.625,1000,10,0.5,0.1875,2.75,1\n"
                    "Tall label=Tall,U,30,4,1,1,0,0,4,30\n"
                    "Wide margins=Margins,L,1,2.625,3,10,50,50,2.75,1\n");
    doc->m_labelsIniPath = dir + "/keslabels.ini";
  }
  bool run(const std::string& text) {
    const std::string path = dir + "/report.kss";
    writeFile(path, text);
    doc->m_scriptPath = path;
    return RunReportScript(*doc);
  }
  std::string shown() const {
    std::string all;
    for (const auto& m : host.messages()) all += m.text + "|";
    return all;
  }
};

}  // namespace

TEST_F(ScriptRun, BuildsBandsItemsTotalsAndLevels) {
  fresh();
  ASSERT_TRUE(run("[Report]\r\nMasterTable=ORDERS.DBF\r\nReportName=Orders by customer\r\n"
                  "[Sort]\r\nSortField1=custno\r\nSortOrder1=F\r\n"
                  "[PageHeader]\r\nTextField=\"Orders, by customer\",F,1.5,1,B\r\n"
                  "[Record]\r\nCharField=CUSTNO\r\nNumField=TOTAL,T,+0.5\r\nDateField=SHIPPED,F,3,2,,4\r\n"
                  "[GroupFooter1]\r\nCalcNum=Count1,F,1,2,,,,,0,TOTAL,1,E,F\r\n"
                  "CalcNum=Sum1,F,3,2,,,,,1,TOTAL,1,A,T\r\n"
                  "[Summary]\r\nCalcNum=Double,F,0,0,,8,2,1,\"TOTAL*2\"\r\n"
                  "[Title]\r\nPointSize=14.5\r\nTextField=\"Title\"\r\n"))
      << shown();
  EXPECT_EQ(shown(), "");
  const std::string d = dump(*doc);
  // The title line goes above the page header, though written last.
  EXPECT_NE(d.find("band 0 5\nband 1 10\nband 2 60\nband 3 70\nband 4 110\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 0 c0 text 'Title' a10\n"), std::string::npos) << d;
  // Blanks are kept as the fill character, as the layout keeps them.
  EXPECT_NE(d.find("item 1 c15 s1 text 'Orders,\xB7" "by\xB7" "customer' a20\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 2 c0 CUSTNO f10 w6.0\n"), std::string::npos) << d;
  // Xbase: 10.2 gives 7 integers and 2 decimals; fixed format, left.
  EXPECT_NE(d.find(" trim TOTAL f1005 w9.2\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 2 c30 SHIPPED f315 w8.0\n"), std::string::npos) << d;
  // Count: the target's width 10 and one more digit, no decimals; Sum:
  // 10 less the decimals and their point, two more digits, 2 decimals.
  EXPECT_NE(d.find("item 3 c10 Count1 f3005 w11.0 total0 of 1 r0 a253 pre k4\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 3 c30 Sum1 f3005 w11.2 total1 of 1 r0 a252 k4\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 4 c0 Double f1001 w10.2\n"), std::string::npos) << d;
  EXPECT_NE(d.find("level 1 sort 0 dir 0 group 0\n"), std::string::npos) << d;
  EXPECT_EQ(doc->m_szReportPath, "Orders by customer");
  EXPECT_TRUE(doc->m_bReportLoaded);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ScriptRun, LinesKeysAndValuesTheScriptRefuses) {
  const std::string lineOf298 = "[Record]\r\n;" + std::string(297, 'x') + "\r\n";
  const std::string lineOf299 = "[Record]\r\n;" + std::string(298, 'x') + "\r\n";
  const std::string tooLong = "... (line longer than 298 characters)";
  std::string nineKeys = "[Record]\r\n", groups = "[Sort]\r\n";
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    nineKeys += "CalcNum=K" + n + ",F," + n + ",0,,4,0,0,\"TOTAL+" + n + "\"\r\n";
    groups += "GroupField" + n + "=K" + n + "\r\n";
  }
  nineKeys += groups + "SortField1=CUSTNO\r\n";
  struct Case {
    std::string script;
    bool built;
    std::string message;  // the text of 1147 and its line, or nothing shown
  } cases[] = {
      {"", false, ""},
      {"; comments only\r\n;\r\n", false, ""},
      {"[record]\r\nCharField=CUSTNO\r\n", true, ""},
      // A last line without its line end is read as any other, and
      // refused as any other.
      {"[Record]\r\nCharField=CUSTNO", true, ""},
      {"[Record]\r\nCharField=NOPE", false, "CharField=NOPE|2"},
      {"[Sort]\r\nSortField9=CUSTNO", false, "SortField9=CUSTNO|2"},
      {"[Record]", true, ""},
      {"Record", false, "Record|1"},
      {"[ Record]\r\n", false, "[ Record]|1"},
      {"Record\r\n", false, "Record|1"},
      {"[Record]\r\nCharField =CUSTNO\r\n", false, "CharField =CUSTNO|2"},
      {"[Record]\r\nCharField=NOPE\r\n", false, "CharField=NOPE|2"},
      {"[Record]\r\nCharField=TOTAL\r\n", false, "CharField=TOTAL|2"},
      {"[Record]\r\nCharField=CUSTNO,X\r\n", false, "CharField=CUSTNO,X|2"},
      {"[Record]\r\nCharField=CUSTNO,,\r\n", false, "CharField=CUSTNO,,|2"},  // an empty Boolean
      {"[Record]\r\nCharField=CUSTNO,F,1,6\r\n", false, "CharField=CUSTNO,F,1,6|2"},
      {"[Record]\r\nNumField=TOTAL,F,0,3\r\n", false, "NumField=TOTAL,F,0,3|2"},
      {"[Record]\r\nCharField=CUSTNO,F,1,0,BIUSB\r\n", false, "CharField=CUSTNO,F,1,0,BIUSB|2"},
      {"[Record]\r\nCharField=CUSTNO,F,25.4\r\n", false, "CharField=CUSTNO,F,25.4|2"},
      {"[Record]\r\nTextField=\"x\",F,25.3\r\nTextField=\"y\",F,+0.1\r\n", false, "TextField=\"y\",F,+0.1|3"},
      {"[Report]\r\nTextFile=" + dir + "/none.txt\r\n", false, "TextFile=" + dir + "/none.txt|2"},
      {"[Sort]\r\nSortField0=CUSTNO\r\n", false, "SortField0=CUSTNO|2"},
      {"[Sort]\r\nSortField9=CUSTNO\r\n", false, "SortField9=CUSTNO|2"},
      {"[Group]\r\nsortfield8=CUSTNO\r\n", true, ""},
      // Eight group fields and a sort field besides them: the run sorts by eight.
      {nineKeys, false, "SortField1=CUSTNO|19"},
      {"[Record]\r\nCharField=CUSTNO\r\nNewPage=T\r\n", false, "NewPage=T|3"},
      {"[PageHeader]\r\nNewPage=T\r\n", false, "NewPage=T|2"},
      {"[Record]\r\nNewPage=F\r\n", false, "NewPage=F|2"},
      {"[Record]\r\nNewPage=T\r\nTextField=\"x\"\r\n", false, "TextField=\"x\"|3"},
      {"[PageFormat]\r\nTopMargin=0.125\r\n", false, "TopMargin=0.125|2"},
      {"[PageFormat]\r\nTopMargin=100\r\n", false, "TopMargin=100|2"},
      {"[PageFormat]\r\nPageSize=4\r\n", false, "PageSize=4|2"},
      {"[Record]\r\nPointSize=3.9\r\n", false, "PointSize=3.9|2"},
      {"[Record]\r\nTextField=Hello\r\n", false, "TextField=Hello|2"},  // not quoted
      {"[Record]\r\nTextField=\"\"\r\n", false, "TextField=\"\"|2"},    // nothing between the quotes
      {"[Record]\r\nTextField=\"" + std::string(255, 'a') + "\"\r\n", false,
       "TextField=\"" + std::string(255, 'a') + "\"|2"},
      {"[Report]\r\nDataSource=Sales\r\n", false, "DataSource=Sales|2"},  // Xbase: no data sources
      {"[Actions]\r\nMenu=FileExit\r\n", false, "Menu=FileExit|2"},
      {"[RecordFormat]\r\nAveryLabel=5160\r\n", false, "AveryLabel=5160|2"},
      {"[Record]\r\nCalcNum=Big,F,0,0,,15,6,0,\"TOTAL\"\r\n", false, "CalcNum=Big,F,0,0,,15,6,0,\"TOTAL\"|2"},
      {"[Record]\r\nCalcChar=C,F,0,0,,5,1,TOTAL,G,E,T\r\n", false, "CalcChar=C,F,0,0,,5,1,TOTAL,G,E,T|2"},
      {"[Record]\r\nCalcNum=S,F,0,0,,,,,1,TOTAL,X,E,T\r\n", false, "CalcNum=S,F,0,0,,,,,1,TOTAL,X,E,T|2"},
      // The least or greatest of a field in a key of another kind.
      {"[Record]\r\nCalcDate=D,F,0,0,,0,3,TOTAL,G,E,T\r\n", false, "CalcDate=D,F,0,0,,0,3,TOTAL,G,E,T|2"},
      {"[Record]\r\nCalcNum=N,F,0,0,,,,,4,SHIPPED,G,E,T\r\n", false, "CalcNum=N,F,0,0,,,,,4,SHIPPED,G,E,T|2"},
      {"[Record]\r\nCalcChar=C,F,0,0,,8,4,SHIPPED,G,E,T\r\n", false, "CalcChar=C,F,0,0,,8,4,SHIPPED,G,E,T|2"},
      {"[Record]\r\nCalcTime=T,F,0,0,,0,3,CUSTNO,G,E,T\r\n", false, "CalcTime=T,F,0,0,,0,3,CUSTNO,G,E,T|2"},
      {"[Record]\r\nCalcNum=S,F,0,0,,,,,1,TOTAL,G,E\r\n", false, "CalcNum=S,F,0,0,,,,,1,TOTAL,G,E|2"},
      // A sum, average or spread of what is no number.
      {"[Record]\r\nCalcNum=S,F,0,0,,,,,1,CUSTNO,G,E,T\r\n", false, "CalcNum=S,F,0,0,,,,,1,CUSTNO,G,E,T|2"},
      {"[Record]\r\nCalcNum=S,F,0,0,,,,,1,SHIPPED,G,E,T\r\n", false, "CalcNum=S,F,0,0,,,,,1,SHIPPED,G,E,T|2"},
      {"[Record]\r\nCalcNum=A,F,0,0,,,,,2,SHIPPED,G,E,F\r\n", false, "CalcNum=A,F,0,0,,,,,2,SHIPPED,G,E,F|2"},
      {"[Record]\r\nCalcNum=D,F,0,0,,,,,5,NOTE,1,E,T\r\n", false, "CalcNum=D,F,0,0,,,,,5,NOTE,1,E,T|2"},
      {"[Record]\r\nCalcNum=V,F,0,0,,,,,6,SHIPPED,G,E,T\r\n", false, "CalcNum=V,F,0,0,,,,,6,SHIPPED,G,E,T|2"},
      {"[Record]\r\nCalcNum=V,F,0,0,,,,,6,QTY,G,E,T\r\n", true, ""},
      // A label stock whose labels lie past its paper.
      {"[RecordFormat]\r\nAveryLabel=Letter 4 up\r\n", false, "AveryLabel=Letter 4 up|2"},
      {"[RecordFormat]\r\nAveryLabel=Across 1000\r\n", false, "AveryLabel=Across 1000|2"},
      {"[RecordFormat]\r\nAveryLabel=Tall label\r\n", false, "AveryLabel=Tall label|2"},
      {"[RecordFormat]\r\nAveryLabel=Wide margins\r\n", false, "AveryLabel=Wide margins|2"},
      {"[RecordFormat]\r\nAveryLabel=Letter 3 up\r\n", true, ""},
      {lineOf298, true, ""},
      // A line too long: its number, its start and why, the first line too.
      {lineOf299, false, ";" + std::string(39, 'x') + tooLong + "|2"},
      {"; note\r\n[Record]\r\nTextField=\"" + std::string(300, 'a') + "\"\r\n", false,
       "TextField=\"" + std::string(29, 'a') + tooLong + "|3"},
      {std::string(299, ';') + "\r\n[Record]\r\n", false, std::string(40, ';') + tooLong + "|1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.script.substr(0, 60));
    fresh();
    EXPECT_EQ(run(k.script), k.built);
    if (k.message.empty()) {
      EXPECT_EQ(shown(), "");
    } else {
      const size_t bar = k.message.rfind('|');
      EXPECT_EQ(shown(), "Invalid parameter: " + k.message.substr(0, bar) + "\r\nScript line: " +
                             k.message.substr(bar + 1) + "|");
    }
  }
}

// A text item holds 254 characters of any script, each one letter
// however many bytes it takes; a 255th refuses the line, whose message
// shows as much of it as the message holds, in whole letters, and its
// number.
TEST_F(ScriptRun, ATextItemHolds254CharactersOfAnyScript) {
  for (const std::string letter : {"a", "\xC5\xBB", "\xD0\x96", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(letter);
    std::string text;
    for (int i = 0; i < 254; ++i) text += letter;
    fresh();
    ASSERT_TRUE(run("[Record]\r\nTextField=\"" + text + "\",F,0\r\n")) << shown();
    const TextItem* t = doc->textItems();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cp1252ToUtf8(t->text), text);
    EXPECT_EQ(t->length, 254);
    EXPECT_EQ(cp1252ToUtf8(t->shownText()), text);

    fresh();
    const std::string line = "TextField=\"" + text + letter + "\",F,0";
    EXPECT_FALSE(run("; a text one letter too long\r\n[Record]\r\n" + line + "\r\n"));
    ASSERT_EQ(host.messages().size(), 1u);
    const std::string said = cp1252ToUtf8(host.messages()[0].text);
    const std::string head = "Invalid parameter: ", tail = "\r\nScript line: 3";
    ASSERT_GT(said.size(), head.size() + tail.size()) << said;
    EXPECT_EQ(said.substr(0, head.size()), head);
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail) << said;
    // The line whole, or its start in whole letters and "...".
    std::string echoed = said.substr(head.size(), said.size() - head.size() - tail.size());
    if (echoed != line) {
      ASSERT_EQ(echoed.substr(echoed.size() - 3), "...") << echoed;
      echoed.resize(echoed.size() - 3);
      EXPECT_EQ(line.compare(0, echoed.size(), echoed), 0) << echoed;
      EXPECT_EQ((echoed.size() - 11) % letter.size(), 0u) << echoed;
      EXPECT_GE((echoed.size() - 11) / letter.size(), 60u) << echoed;
    }
  }
}

TEST_F(ScriptRun, WhatTheLinesBeforeABadOneBuiltStays) {
  fresh();
  EXPECT_FALSE(run("[Record]\r\nCharField=CUSTNO\r\nTextField=\"far\",F,25.3\r\nTextField=\"y\",F,+0.1\r\n"
                   "CharField=QTY\r\n"));
  const std::string d = dump(*doc);
  EXPECT_NE(d.find("CUSTNO"), std::string::npos) << d;
  EXPECT_NE(d.find("'far'"), std::string::npos) << d;
  EXPECT_EQ(d.find("'y'"), std::string::npos) << d;
  EXPECT_EQ(d.find("QTY"), std::string::npos) << d;
  // A script that is not there: nothing said, nothing built.
  fresh();
  doc->m_scriptPath = dir + "/missing.kss";
  EXPECT_FALSE(RunReportScript(*doc));
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(dump(*doc), "");
}

// A script placing many items orders them once, not after each: 20,000
// fields on two bands take seconds, where ordering the items after each
// one took hours.
TEST_F(ScriptRun, ManyItemsAreOrderedOnce) {
  fresh();
  std::string script;
  for (const char* band : {"[Record]\r\n", "[PageHeader]\r\n"}) {
    script += band;
    for (int i = 0; i < 10000; ++i) script += "CharField=CUSTNO,F," + std::to_string(i % 25) + "\r\n";
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run(script)) << shown();
  // Only the hours-long ordering reaches the bound, not a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHangBound);
  int items = 0, previousKey = INT32_MIN;
  for (LayoutItem* it = doc->composite()->readingHead(); it; it = it->nextInReading, ++items) {
    const int32_t key = doc->composite()->GetReadingKey(it);
    EXPECT_LE(previousKey, key);
    previousKey = key;
  }
  EXPECT_EQ(items, 20000);
  // The page header went in above the record band and took its items down.
  int onLine[2] = {};
  for (LayoutItem* it = doc->composite()->readingHead(); it; it = it->nextInReading) ++onLine[std::min<int>(it->bandLine, 1)];
  EXPECT_EQ(onLine[0], 10000);
  EXPECT_EQ(onLine[1], 10000);
}

// Calculations a script makes are ordered by their dependencies once the
// script ends, whether it ends well or at a bad line: each comes after
// what it reads, and ordering again changes nothing.
TEST_F(ScriptRun, CalculationsAreOrderedWhenTheScriptEnds) {
  struct State {
    std::vector<std::string> lists;
    std::vector<std::string> fields;
  };
  auto state = [this] {
    CKesComposite* c = doc->composite();
    State s;
    auto names = [](FieldRecord* f) {
      std::string out;
      for (int n = 0; f && n < 100; f = f->nextInOrder, ++n) out += f->name + " ";
      return out;
    };
    s.lists.push_back(names(c->m_prePass1));
    s.lists.push_back(names(c->m_prePass2));
    for (FieldRecord* f : c->m_levelLists) s.lists.push_back(names(f));
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      s.fields.push_back(f->name + " " + std::to_string(f->tableSlot) + " " + hex(f->kind) + " " +
                         std::to_string(f->linkedField));
    return s;
  };
  const std::string calcs =
      "[Record]\r\nCalcNum=Double,F,0,0,,8,2,1,\"TOTAL*2\"\r\n"
      "CalcNum=Plus,F,10,0,,8,2,1,\"Double+QTY\"\r\n"
      "CalcNum=Answer,F,20,0,,8,2,1,\"6*7\"\r\n"
      "[Summary]\r\nCalcNum=SumPlus,F,0,0,,,,,1,Plus,G,E,T\r\n";
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good);
    fresh();
    EXPECT_EQ(run(calcs + (good ? "" : "CalcNum=Bad,F,30,0,,8,2,1,\"Nothing+1\"\r\n")), good) << shown();
    const State after = state();
    std::string all = " ";
    for (const std::string& list : after.lists) all += list + "| ";
    const size_t doubled = all.find(" Double "), plus = all.find(" Plus "), answer = all.find(" Answer ");
    ASSERT_NE(doubled, std::string::npos) << all;
    ASSERT_NE(plus, std::string::npos) << all;
    ASSERT_NE(answer, std::string::npos) << all;
    EXPECT_LT(doubled, plus) << all;
    ASSERT_EQ(doc->composite()->OrderByDependency(), nullptr);
    const State again = state();
    EXPECT_EQ(after.lists, again.lists);
    EXPECT_EQ(after.fields, again.fields);
  }
}

// Fields are found by name in any case, the first of the list that is no
// duplicate, also the calculations and totals the script made itself and
// the fields it placed again; a calculation may not take a name in use.
TEST_F(ScriptRun, FieldsAreFoundByNameInAnyCase) {
  const std::string made =
      "[Record]\r\nCharField=custno,F,0\r\nCalcNum=Ratio,F,5,0,,8,2,1,\"TOTAL*2\"\r\nCharField=CustNo,F,10\r\n"
      "CalcNum=Twice,F,15,0,,8,2,1,\"RATIO*2\"\r\n[Summary]\r\nCalcNum=SumRatio,F,0,0,,,,,1,ratio,G,E,T\r\n"
      "CalcNum=MaxTwice,F,5,0,,,,,4,TWICE,G,E,T\r\n[Sort]\r\nSortField1=Custno\r\n";
  fresh();
  ASSERT_TRUE(run(made)) << shown();
  const std::string d = dump(*doc);
  for (const char* expected : {" Ratio f", " Twice f", " SumRatio f", " MaxTwice f", "level 1 sort 0"})
    EXPECT_NE(d.find(expected), std::string::npos) << expected << "\n" << d;
  for (const char* taken : {"CalcNum=RATIO,F,30,0,,8,2,1,\"1\"", "CalcNum=sumratio,F,30,0,,8,2,1,\"1\"",
                            "CalcNum=CUSTNO,F,30,0,,8,2,1,\"1\""}) {
    SCOPED_TRACE(taken);
    fresh();
    EXPECT_FALSE(run(made + "[Record]\r\n" + taken + "\r\n"));
    EXPECT_NE(shown().find(taken), std::string::npos) << shown();
  }
}

// A script of many calculations of their own names is read in time linear
// in its lines: each calculation walks the field list a few steps at the
// most, never the whole list (which made 100,000 of them quadratic).
TEST_F(ScriptRun, ManyNamedCalculationsAreReadInLinearTime) {
  const int calculations = 4000;
  fresh();
  std::string script = "[Summary]\r\n";
  for (int i = 0; i < calculations; ++i)
    script += "CalcNum=Named" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"" +
              std::to_string(i) + "\"\r\n";
  const uint64_t before = doc->composite()->fieldListSteps();
  ASSERT_TRUE(run(script)) << shown();
  EXPECT_LT(doc->composite()->fieldListSteps() - before, uint64_t(10 * calculations));
}

// A chain of calculations, each reading the one before it, is read in
// time linear in its length too (finding the field each reference names
// once walked the list to it), and ordered link after link in one list.
TEST_F(ScriptRun, AChainOfCalculationsIsReadInLinearTimeAndOrderedLinkByLink) {
  const int calculations = 4000;
  fresh();
  std::string script = "[Summary]\r\nCalcNum=Link0,F,0,0,,8,0,0,\"QTY+1\"\r\n";
  for (int i = 1; i < calculations; ++i)
    script += "CalcNum=Link" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"Link" +
              std::to_string(i - 1) + "+1\"\r\n";
  const uint64_t before = doc->composite()->fieldListSteps();
  ASSERT_TRUE(run(script)) << shown();
  EXPECT_LT(doc->composite()->fieldListSteps() - before, uint64_t(10 * calculations));
  CKesComposite* c = doc->composite();
  std::vector<const FieldRecord*> lists = {c->m_prePass1, c->m_prePass2};
  lists.insert(lists.end(), c->m_levelLists.begin(), c->m_levelLists.end());
  const FieldRecord* list = nullptr;
  for (const FieldRecord* first : lists)
    for (const FieldRecord* f = first; f && !list; f = f->nextInOrder)
      if (f->name == "Link0") list = first;
  ASSERT_NE(list, nullptr);
  int next = 0;
  for (const FieldRecord* f = list; f; f = f->nextInOrder)
    if (const std::string_view name = f->name; name.starts_with("Link"))
      EXPECT_EQ(name, "Link" + std::to_string(next++));
  EXPECT_EQ(next, calculations);
  EXPECT_EQ(c->OrderByDependency(), nullptr);
}

TEST_F(ScriptRun, NoRoomForAnotherBandLine) {
  fresh();
  std::string script;
  for (int i = 0; i < 257; ++i) script += "[Record]\r\n";
  EXPECT_FALSE(run(script));
  EXPECT_EQ(shown(), "Cannot create band line|Invalid parameter: [Record]\r\nScript line: 257|");
  EXPECT_EQ(doc->lastBandLine(), 255);
}

TEST_F(ScriptRun, LineEndsCommasAndRelativePositions) {
  fresh();
  // CR, LF, CR + any character; a quoted comma; "+0" after an item.
  ASSERT_TRUE(run("[Record]\rXTextField=\"a, b\",T,0,2\nCharField=CUSTNO,F,+0\r\n"
                  "CharField=NOTE,F,+0.25,5,u\r\n[Record]\r\nNewPage=T\r\n"))
      << shown();
  const std::string d = dump(*doc);
  EXPECT_NE(d.find("band 0 60\nband 1 60 newpage\n"), std::string::npos) << d;
  EXPECT_NE(d.find("item 0 c0 trim text 'a,\xB7" "b' a30\n"), std::string::npos) << d;
  // Each relative item starts where the one before it ends.
  int custno = -1, note = -1;
  for (LayoutItem* it = doc->composite()->readingHead(); it; it = it->nextInReading) {
    if (it->isText()) continue;
    const auto* f = static_cast<FieldRecord*>(it);
    if (f->name == "CUSTNO") custno = it->column;
    if (f->name == "NOTE") {
      note = it->column;
      EXPECT_EQ(f->format, 0x240u);
      EXPECT_EQ(it->style, 0x04);
    }
  }
  EXPECT_GT(custno, 0);
  EXPECT_GT(note, custno + 2) << d;
}

TEST_F(ScriptRun, PageAndRecordFormat) {
  fresh();
  ASSERT_TRUE(run("[PageFormat]\r\nPageSize=3\r\nTopMargin=1.25\r\nLeftMargin=0.5\r\nLandscape=t\r\n"
                  "InterlineSpacing=T\r\nPreviewZoom=2\r\n"
                  "[RecordFormat]\r\nRecordsAcross=3\r\nPrintColsAcross=T\r\nRecordWidth=2.5\r\nRecordHeight=1\r\n"
                  "CompressRecordGroup=T\r\nSuppressRecordLines=F\r\nHeadFootSummary=T\r\nAveryLabel=\r\n"
                  "[Actions]\r\nMenu=fileprint\r\nMenu=FilePrintPreview\r\n[Record]\r\nCharField=CUSTNO\r\n"))
      << shown();
  const PageSettings& page = doc->m_page;
  EXPECT_EQ(page.paperCode, 9);
  EXPECT_EQ(page.topMargin, 125);
  EXPECT_EQ(page.leftMargin, 50);
  EXPECT_EQ(page.landscape, 1);
  EXPECT_EQ(doc->m_savedPreviewZoom, 2);
  const PageRecordSettings& pr = doc->reportFiles().m_pageRecord;
  EXPECT_EQ(pr.recordColumnsLess1, 2);
  EXPECT_EQ(pr.labelColumns, 1);
  EXPECT_EQ(pr.recordWidth, 250);
  EXPECT_EQ(pr.recordHeight, 100);
  EXPECT_EQ(pr.compress, 0);
  EXPECT_EQ(pr.recordLines, 1);
  EXPECT_EQ(pr.summary, 0);
  // Down order keeps the three columns.
  fresh();
  ASSERT_TRUE(run("[RecordFormat]\r\nRecordsAcross=3\r\nPrintColsAcross=F\r\n"));
  EXPECT_EQ(doc->reportFiles().m_pageRecord.recordColumnsLess1, 0);
  EXPECT_EQ(doc->reportFiles().m_pageRecord.labelColumns, 3);
}

TEST_F(ScriptRun, MetricReportsGetMarginsAndRecordSizesInTheirOwnMeasure) {
  fresh();
  doc->m_page.measureMode = 2;
  ASSERT_TRUE(run("[PageFormat]\r\nTopMargin=1\r\n[RecordFormat]\r\nRecordWidth=2\r\n"));
  EXPECT_EQ(doc->m_page.topMargin, 254);  // tenths of a millimetre
  EXPECT_EQ(doc->reportFiles().m_pageRecord.recordWidth, 508);
}

TEST_F(ScriptRun, DateTimeAndTimeTotalsKeepTheirType) {
  fresh();
  ASSERT_TRUE(run("[Summary]\r\nCalcDate=D,F,0,0,,2,4,SHIPPED,G,E,T\r\n"
                  "CalcDateTime=DT,F,2,0,,0,1,4,SHIPPED,G,E,T\r\nCalcTime=T,F,4,0,,8,3,SHIPPED,G,E,T\r\n"))
      << shown();
  const std::string d = dump(*doc);
  EXPECT_NE(d.find("D f104 w8.0 total4 of 2 r255 a253 k200\n"), std::string::npos) << d;
  EXPECT_NE(d.find("DT f101 t36 w8.0 total4 of 2 r255 a253 k10000\n"), std::string::npos) << d;
  EXPECT_NE(d.find("T f100 t8000 w8.0 total3 of 2 r255 a253 k20000\n"), std::string::npos) << d;
}

// A count is a number whichever key makes it: it prints the count, as
// wide as the key gives (a date key gives none).
TEST_F(ScriptRun, CountsOfEveryKeyAreNumbers) {
  fresh();
  addTestFonts(doc->output());
  ASSERT_TRUE(run("[Summary]\r\nCalcChar=CC,F,0,0,,8,0,CUSTNO,G,E,T\r\nCalcDate=DC,F,1,0,,2,0,SHIPPED,G,E,T\r\n"
                  "CalcTime=TC,F,2.5,0,,8,0,SHIPPED,G,E,T\r\n"))
      << shown();
  const std::string d = dump(*doc);
  for (const char* count : {"CC f1005 w8.0 total0 of 0 r255 a253 k4", "DC f1005 w10.0 total0 of 2 r255 a253 k4",
                            "TC f1005 w10.0 total0 of 2 r255 a253 k4"})
    EXPECT_NE(d.find(count), std::string::npos) << count << "\n" << d;
  std::string printed;
  ASSERT_EQ(runReportToText(*doc, dir + "/report.txt", printed, true), kRunGoOn);
  EXPECT_EQ(wordsByLine(printed), std::vector<std::string>{"3 3 3"}) << printed;
}

// A script's report printed through the text driver with a printer's
// fonts: a memo placed by CharField prints as wide as its width in
// characters (given, or its own); a right-aligned item prints ending at
// its position, where an item placed left-aligned there begins.
TEST_F(ScriptRun, PlacedMemoAndRightAlignedItemsPrint) {
  setEdition(Edition::Xbase);
  DbfLayout layout;
  layout.version = 0xF5;
  layout.fields = {{"CUSTNO", 'C', 6}, {"NOTES", 'M', 10}, {"TOTAL", 'N', 10, 2}};
  const MemoFile memo = fptFile({"twenty one characters"});
  writeFile(dir + "/MEMOS.FPT", memo.bytes);
  const std::string table =
      dbfFile(layout, {recordBytes(false, {charValue("C1", 6), memoValue(memo.blocks[0]), numberValue(1234.5, 10, 2)})});
  struct Case {
    const char* record;
    std::vector<std::string> lines;  // the printed lines, words joined by one blank
  } cases[] = {
      {"CharField=NOTES,F,0,0,,25\r\n", {"twenty one characters"}},
      {"CharField=NOTES\r\n", {"twenty one characters"}},
      {"CharField=CUSTNO,F,0\r\nNumField=TOTAL,F,2,2\r\n", {"C1 1234.50"}},
      {"NumField=TOTAL,F,0,2\r\nCharField=CUSTNO,F,2\r\n", {"1234.50 C1"}},
      {"CharField=CUSTNO,F,1,2\r\n", {"C1"}},
      {"NumField=TOTAL,F,2,2\r\n[Record]\r\nCharField=CUSTNO,F,2\r\n", {"1234.50", "C1"}},
  };
  for (const Case& k : cases) {
    doc.reset();
    newXbaseDocument(doc, dir + "/MEMOS.DBF", table);
    addTestFonts(doc->output());
    ASSERT_TRUE(run(std::string("[Record]\r\n") + k.record)) << shown();
    std::string printed;
    ASSERT_EQ(runReportToText(*doc, dir + "/report.txt", printed, true), kRunGoOn) << k.record;
    EXPECT_EQ(wordsByLine(printed), k.lines) << k.record << printed;
  }
  // The number's last digit stands just left of the column where C1 begins.
  std::string printed = readFile(dir + "/report.txt");
  const size_t number = printed.find("1234.50"), c1 = printed.find("C1");
  ASSERT_NE(c1, std::string::npos);
  const size_t numberStart = printed.rfind('\n', number) + 1, c1Start = printed.rfind('\n', c1) + 1;
  EXPECT_EQ(number + 7 - numberStart, c1 - c1Start) << printed;
}

// A calculation that does not compile is refused with the compile's own
// message, naming the calculation, before the line is named.
TEST_F(ScriptRun, ACalculationThatDoesNotCompileSaysWhy) {
  struct Case {
    std::string line, why;
  } cases[] = {
      {"CalcNum=Bad,F,0,0,,8,2,1,\"Nothing+1\"", "Calculated field 'Bad' must be edited\r\nUnrecognized name or operator"},
      {"CalcChar=Open,F,0,0,,10,\"TRIM(NOTE\"", "Calculated field 'Open' must be edited\r\nUnbalanced parenthesis"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    fresh();
    EXPECT_FALSE(run("[Record]\r\n" + k.line + "\r\n"));
    EXPECT_EQ(shown(), k.why + "|Invalid parameter: " + k.line + "\r\nScript line: 2|");
  }
}
