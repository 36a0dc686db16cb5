// A Polish word typed key by key into the record selection's condition
// editor, in the real windows of each program: ksq's Database > Filter >
// Insert Condition over a SQLite table (UTF-8), kxb's Database > Query >
// Insert Selection Rule over dBASE tables of Windows-1250 and of DOS 852.
// The report, saved through File > Save As and printed by its program,
// prints exactly the records whose city is the word typed, as sqlite3 and
// python3-dbf read the tables.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/app/user_steps.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/typed_keys.h"

using namespace kes;
using namespace kes::test;

namespace typed_letters {

constexpr uint32_t kCmdSelection = 30640, kCmdSaveAs = 30020;
constexpr int kIdConditionField = 1259, kIdOperator = 204, kIdValue = 1079;
const char* const kTyped = "Żory";

// Python writes the tables and the records a selection of the typed city
// keeps, as it reads them back ("number city" a line).
constexpr const char* kXbaseWriter = R"(
import dbf, sys
cities = [('1', 'Żory'), ('2', 'Zory'), ('3', 'Gdańsk'), ('4', 'Żory'), ('5', 'Żyrardów'), ('6', 'Łódź')]
for table, page in (('CITY1250', 'cp1250'), ('CITY852', 'cp852')):
    path = sys.argv[1] + '/' + table + '.DBF'
    t = dbf.Table(path, 'NO C(4); CITY C(20)', dbf_type='db3', codepage=page)
    t.open(mode=dbf.READ_WRITE)
    for row in cities:
        t.append(row)
    t.close()
    t = dbf.Table(path)
    t.open()
    with open(sys.argv[1] + '/' + table + '.txt', 'w', encoding='utf-8') as out:
        for r in t:
            if r.city.rstrip() == sys.argv[2]:
                out.write(r.no.rstrip() + ' ' + r.city.rstrip() + '\n')
    t.close()
)";

struct Program {
  const char* name;   // for the test's name
  Edition edition;
  const char* table;  // kxb: the table's name in its folder
};

class TypedLetters : public ::testing::TestWithParam<Program> {};

TEST_P(TypedLetters, AWordTypedIntoTheConditionEditorSelectsItsRecords) {
  const Program& program = GetParam();
  const bool sql = program.edition == Edition::Sql;
  const std::string dir = scratchDir(std::string("typed_letters_") + program.name);
  std::vector<std::string> expected;
  std::string script;
  if (sql) {
    odbcSandbox();
    const std::string db = odbcSandbox().testDb;
    ASSERT_TRUE(sqliteScript(db, dir + "/cities.sql",
                             "drop table if exists typed_cities;\n"
                             "create table typed_cities (no varchar(4), city varchar(20));\n"
                             "insert into typed_cities values ('1','Żory'),('2','Zory'),('3','Gdańsk'),('4','Żory'),"
                             "('5','Żyrardów'),('6','Łódź');\n"));
    expected = sqliteRows(db, std::string("select no || ' ' || city from typed_cities where city = '") + kTyped +
                                  "' order by rowid");
    script = "[Report]\nDataSource=KesTest\nMasterTable=typed_cities\n[Record]\nCharField=no,F,0\nCharField=city,F,1\n";
  } else {
    writeFile(dir + "/make.py", kXbaseWriter);
    const int rc = std::system(
        ("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "' '" + kTyped + "' >'" + dir + "/make.out' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << readFile(dir + "/make.out");
    expected = wordsByLine(readFile(dir + "/" + program.table + ".txt"));
    script = "[Report]\nMasterTable=" + dir + "/" + program.table + ".DBF\n[Record]\nCharField=NO,F,0\nCharField=CITY,F,1\n";
  }
  ASSERT_EQ(expected.size(), 2u);
  writeFile(dir + "/cities.kss", script);

  ProgramFrame p(program.edition, {}, dir + "/cities.kss", true);
  ASSERT_TRUE(p.started);
  QMenuBar* bar = p.frame()->menuBar();

  // The condition: the city field, "equal to", the word typed key by key.
  const QString conditionWindow = sql ? "Insert Condition" : "Insert Selection Rule";
  std::string shown;
  UserSteps selection;
  selection.add(conditionWindow, [](QWidget& w) { return post(w, kIdConditionField); });
  selection.add("Select Field Name", pickField(sql ? "city" : "CITY"));
  selection.add(conditionWindow, [&](QWidget& w) {
    auto* value = control<QLineEdit>(w, kIdValue);
    if (!chooseComboEntry(w, kIdOperator, "equal to") || !value || !value->isVisible()) return false;
    QTest::mouseClick(value, Qt::LeftButton);
    typeKeys(value, QString::fromUtf8(kTyped));
    shown = value->text().toStdString();
    return click(w, kIdOk);
  });
  selection.add(sql ? "Filter" : "Query", [](QWidget& w) { return click(w, kIdOk); });
  chooseMenu(bar, selection, "&Database", kCmdSelection);
  EXPECT_EQ(shown, kTyped);

  const std::string report = dir + "/cities." + (sql ? "ksq" : "kxb");
  UserSteps save;
  save.add("Save As", typeFileName(report));
  chooseMenu(bar, save, "&File", kCmdSaveAs);
  ASSERT_TRUE(fileExists(report));

  EXPECT_EQ(printWithProgram(sql ? "ksq" : "kxb", dir, report.substr(dir.size() + 1)), expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, TypedLetters,
                         ::testing::Values(Program{"ksq", Edition::Sql, ""}, Program{"kxb1250", Edition::Xbase, "CITY1250"},
                                           Program{"kxb852", Edition::Xbase, "CITY852"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace typed_letters
