// The report script reference (samples/reports/SCRIPT_REFERENCE.md) kept
// true: each example of it is run by both programs over the sample data
// and prints what it says, and its lists of number, date and time formats
// are the programs' own, in their order.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/fields/format_tables.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "resources/strings.h"
#include "tests/app/edition_scope.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::string& page() {
  static const std::string text = test::readFile(std::string(KES_FIXTURES) + "/../../samples/reports/SCRIPT_REFERENCE.md");
  return text;
}

// The page's complete examples: its code blocks marked "kss".
std::vector<std::string> examples() {
  std::vector<std::string> out;
  const std::string open = "```kss\n", close = "\n```";
  for (size_t at = page().find(open); at != std::string::npos; at = page().find(open, at + 1)) {
    const size_t start = at + open.size(), end = page().find(close, start);
    if (end == std::string::npos) break;
    out.push_back(page().substr(start, end - start + 1));
  }
  return out;
}

// An example as a program runs it over the test's sample data.
std::string forProgram(const std::string& script, const std::string& program) {
  return test::scriptForProgram(script, program, test::odbcSandbox().dir + "/samples");
}

Rows query(const std::string& sql) {
  return test::sqliteColumns(test::odbcSandbox().samplesDb, sql);
}

const std::string kMoney = "(-?[0-9,]+\\.[0-9]{2})";

// The items of a numbered list the page gives after a heading, up to the
// next paragraph: table cells "| 0 dd-mmm-yy | 1 ... |" or a sentence
// "0 Fixed, 1 Scientific, ...". The numbers must run from 0.
std::vector<std::string> listedAfter(const std::string& heading) {
  std::vector<std::string> items;
  const size_t at = page().find(heading);
  if (at == std::string::npos) return items;
  const size_t from = at + heading.size();
  const std::string text = page().substr(from, page().find("\n\n", from + 2) - from);
  const bool table = text.find('|') != std::string::npos;
  std::string cell;
  std::istringstream cells(text);
  const std::regex numbered("\\s*(\\d+) (.*[^.\\s])\\s*\\.?\\s*");
  while (std::getline(cells, cell, table ? '|' : ',')) {
    std::smatch m;
    if (std::regex_match(cell, m, numbered) && std::stoul(m[1]) == items.size()) items.push_back(m[2]);
  }
  return items;
}

}  // namespace

// Both examples, each printed by both programs: the grouped report's
// counts and sums per customer and its grand sum equal SQLite's over the
// same rows, and it is numbered; the labels stand three across.
TEST(ScriptReference, ItsExamplesPrintWhatItSays) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::vector<std::string> scripts = examples();
  ASSERT_EQ(scripts.size(), 2u);
  const std::string dir = test::scratchDir("script_reference");
  const Rows customers = query("select custno, count(*), printf('%.2f', sum(total)) from orders"
                               " group by custno order by custno");
  const Rows grand = query("select printf('%.2f', sum(total)) from orders");
  const Rows labels = query("select name, city, custno from customer order by custno limit 3");
  ASSERT_EQ(labels.size(), 3u);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    test::writeFile(dir + "/grouped.kss", forProgram(scripts[0], program));
    std::vector<std::string> lines = test::printWithProgram(program, dir, "grouped.kss");
    EXPECT_EQ(test::lineFigures(lines, "Customer ([0-9]+) orders ([0-9]+) sum " + kMoney), customers);
    EXPECT_EQ(test::lineFigures(lines, "Grand total " + kMoney), grand);
    EXPECT_FALSE(test::lineFigures(lines, "Page 1").empty());

    test::writeFile(dir + "/labels.kss", forProgram(scripts[1], program));
    lines = test::printWithProgram(program, dir, "labels.kss");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], labels[0][0] + " " + labels[1][0] + " " + labels[2][0]);
    EXPECT_EQ(lines[1], labels[0][1] + " " + labels[1][1] + " " + labels[2][1]);
    EXPECT_EQ(lines[2], "Customer no. " + labels[0][2] + " Customer no. " + labels[1][2] + " Customer no. " +
                            labels[2][2]);
  }
}

// The format numbers the page gives are the positions in the lists of
// Field Properties, which the script's keys take.
TEST(ScriptReference, ItsFormatListsAreTheProgramsOwn) {
  test::EditionScope edition(Edition::Xbase);
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  std::vector<std::string> numbers, dates, times;
  for (const NumberStyle& n : numberStyleTable) numbers.emplace_back(resourceString(n.nameId));
  for (int i = 0; i < int(dateFormatTable.size()); ++i) dates.push_back(dateFormatText(i));
  for (int i = 0; i < int(timeFormatTable.size()); ++i) {
    // The lists show a blank of a picture as a dot.
    std::string text = timeFormatText(doc, i);
    for (char& c : text)
      if (c == '\xB7') c = ' ';
    times.push_back(text);
  }
  EXPECT_EQ(listedAfter("Number formats:"), numbers);
  EXPECT_EQ(listedAfter("Date formats, by number:"), dates);
  EXPECT_EQ(listedAfter("Time formats, by number:"), times);
}
