// Half cents rounded as the user reads them, in both programs: prices
// whose 95 percent ends in a half cent (2268.90 x 0.95 = 2155.455, which
// a double holds as 2155.45499999999970...), in a SQLite table written by
// Python's sqlite3 module (ksq) and a dBASE table written by python3-dbf
// (kxb). The calculation printed with two decimals and ROUND(x, 2)
// printed with four, each record and the sum of the rounded figures,
// print what Python's decimal module gives for the 15-significant-digit
// reading of the same double rounded half up (which the program checks
// is the exact decimal product rounded half up, and that the binary
// value's own rounding differs for some of them). Figures of more than 15
// digits, averages beside their sums and deviations of exact halves are
// checked the same way, each against Python's decimal and statistics.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Writes the tables and the expected figures: dir/expected.txt holds a
// line "ID P95 R2" a record and a last line "sum S", dir/PRODUCTS.DBF the
// dBASE table, the test source's PRODUCTS the SQLite one.
const char* const kMakeTables = R"(
import dbf, sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
database, folder = sys.argv[1], sys.argv[2]
# Prices whose cents are 10 modulo 20 make a half cent at 95 percent;
# 2268.90 first, then a spread from 0.10 to 9999.90.
cents = [226890] + [10 + 20 * (k * 7919 % 49999) for k in range(1, 400)]
cent, tenth = Decimal('0.01'), Decimal('0.0001')
rows, expected, binary_differs, total = [], [], 0, Decimal(0)
for i, c in enumerate(cents, 1):
    price = Decimal(c) / 100
    x = float(price) * 0.95
    read = Decimal(format(x, '.15g')).quantize(cent, rounding=ROUND_HALF_UP)
    assert read == (price * Decimal('0.95')).quantize(cent, rounding=ROUND_HALF_UP)
    binary_differs += Decimal(x).quantize(cent, rounding=ROUND_HALF_UP) != read
    rows.append((i, price))
    expected.append('%d %s %s' % (i, read, read.quantize(tenth)))
    total += read
assert binary_differs > 0
db = sqlite3.connect(database)
db.execute('drop table if exists PRODUCTS')
db.execute('create table PRODUCTS (ID integer, PRICE numeric(9,2))')
db.executemany('insert into PRODUCTS values (?, ?)', [(i, str(p)) for i, p in rows])
db.commit()
t = dbf.Table(folder + '/PRODUCTS.DBF', 'ID N(6,0); PRICE N(9,2)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for i, p in rows:
    t.append((i, float(p)))
t.close()
with open(folder + '/expected.txt', 'w') as out:
    out.write('\n'.join(expected) + '\nsum %s\n' % total)
)";

const char* const kReport =
    "[Record]\nNumField=ID,F,0,0,,6,0,0\n"
    "CalcNum=P95,F,1.0,0,,9,2,0,\"PRICE * 0.95\"\n"
    "CalcNum=R2,F,2.5,0,,9,4,0,\"ROUND(PRICE * 0.95, 2)\"\n"
    "[Summary]\nTextField=\"sum\",F,0\nCalcNum=SUMR2,F,2.5,0,,12,2,0,1,R2,G,E,T\n";

// Runs dir/make.py (the program) with the test source's database and dir.
void makeWithPython(const std::string& dir, const char* program) {
  test::writeFile(dir + "/make.py", program);
  const std::string command = "/usr/bin/python3 '" + dir + "/make.py' '" + test::odbcSandbox().testDb + "' '" + dir +
                              "' >'" + dir + "/make.out' 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << test::readFile(dir + "/make.out");
}

// The lines each program printed of dir/ksq.kss and dir/kxb.kss that start
// with one of the marks, against dir/expected.txt.
void expectBothPrint(const std::string& dir, const std::vector<std::string>& marks) {
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  for (const char* program : {"ksq", "kxb"}) {
    SCOPED_TRACE(program);
    std::vector<std::string> printed;
    for (const std::string& line : test::printWithProgram(program, dir, std::string(program) + ".kss"))
      for (const std::string& mark : marks)
        if (line.rfind(mark + " ", 0) == 0) printed.push_back(line);
    EXPECT_EQ(printed, expected);
  }
}

// Python's figure a report prints: the double nearest the exact figure,
// read at 15 significant digits, rounded half up at the places shown.
const char* const kShown = R"py(
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 80
def shown(exact, places):
    read = Decimal(format(float(exact), '.15g')).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return format(abs(read) if read == 0 else read, 'f')
)py";

}  // namespace

TEST(RoundedAsRead, HalfCentsPrintAsTheirDecimalInBothPrograms) {
  const std::string dir = test::scratchDir("rounded_as_read");
  makeWithPython(dir, kMakeTables);
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  ASSERT_EQ(expected.size(), 401u);
  ASSERT_EQ(expected[0], "1 2155.46 2155.4600");
  test::writeFile(dir + "/ksq.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=PRODUCTS\n") + kReport);
  test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/PRODUCTS.DBF\n" + kReport);
  for (const char* program : {"ksq", "kxb"}) {
    SCOPED_TRACE(program);
    std::vector<std::string> printed;
    for (const std::string& line : test::printWithProgram(program, dir, std::string(program) + ".kss"))
      if (line.rfind("sum ", 0) == 0 || (!line.empty() && line[0] >= '1' && line[0] <= '9')) printed.push_back(line);
    EXPECT_EQ(printed, expected);
  }
}


// Figures shown with more places than their 15 significant digits print
// that reading and zeros: a stored 1234567890.123456789 (a SQLite REAL and
// a Visual FoxPro double) and 100000000001 / 3 at 8 places, the thirds
// through a field, STR and TRANSFORM.
TEST(RoundedAsRead, FiguresPastTheFifteenthDigitPrintTheirReading) {
  const std::string dir = test::scratchDir("reading_digits");
  makeWithPython(dir, (std::string(kShown) + R"py(
import dbf, sqlite3, sys
database, folder = sys.argv[1], sys.argv[2]
stored = [float(v) for v in ('100000000001', '1234567890.123456789', '0.30000000000000004', '9876543210.98765')]
db = sqlite3.connect(database)
db.execute('drop table if exists DIGITS')
db.execute('create table DIGITS (ID integer, V real)')
db.executemany('insert into DIGITS values (?, ?)', list(enumerate(stored, 1)))
db.commit()
t = dbf.Table(folder + '/DIGITS.DBF', 'ID N(3,0); V B', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for row in enumerate(stored, 1):
    t.append(row)
t.close()
thirds = [(i * 100000000000 + 1) / 3 for i in range(1, 5)]
lines = ['V%d %s %s %s %s' % (i, shown(x, 8), shown(t, 8), shown(t, 8), shown(t, 8))
         for i, x, t in zip(range(1, 5), stored, thirds)]
assert lines[0].split()[2] == '33333333333.66670000' and lines[1].split()[1] == '1234567890.12346000'
open(folder + '/expected.txt', 'w').write('\n'.join(lines) + '\n')
)py").c_str());
  const char* const report =
      "[Record]\nPointSize=8.0\nCalcChar=Mark,F,0,0,,3,\"'V'+LTRIM(STR(ID,3))\"\nNumField=V,F,0.4,0,,12,8,0\n"
      "CalcNum=Third,F,2.0,0,,12,8,0,\"(ID * 100000000000 + 1) / 3\"\n"
      "CalcChar=Str,F,3.6,0,,22,\"STR((ID * 100000000000 + 1) / 3, 22, 8)\"\n"
      "CalcChar=Pic,F,5.4,0,,24,\"TRANSFORM((ID * 100000000000 + 1) / 3, '99999999999999.99999999')\"\n";
  test::writeFile(dir + "/ksq.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=DIGITS\n") + report);
  test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/DIGITS.DBF\n" + report);
  expectBothPrint(dir, {"V1", "V2", "V3", "V4"});
}

// 14.315, 0.5, 100000000001, 1e15 and -1e15: the sum is kept exact, and
// the average, running in the summary and pre-processed in the title, is
// that sum over the count (a plain sum of doubles would give
// 20000000003.175); the deviation prints its 15-digit reading.
TEST(RoundedAsRead, AnAverageIsTheSumBesideItOverTheCount) {
  const std::string dir = test::scratchDir("average_of_sum");
  makeWithPython(dir, (std::string(kShown) + R"py(
import dbf, sqlite3, statistics, sys
database, folder = sys.argv[1], sys.argv[2]
values = [Decimal(v) for v in ('14.315', '0.5', '100000000001', '1e15', '-1e15')]
db = sqlite3.connect(database)
db.execute('drop table if exists FIGURES')
db.execute('create table FIGURES (V real)')
db.executemany('insert into FIGURES values (?)', [(float(v),) for v in values])
db.commit()
t = dbf.Table(folder + '/FIGURES.DBF', 'V B', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for v in values:
    t.append((float(v),))
t.close()
total = sum(values)
plain = 0.0
for v in values:
    plain += float(v)
assert shown(Decimal(plain) / 5, 6) != shown(total / 5, 6)
assert shown(total / 5, 6) == '20000000003.163000'
open(folder + '/expected.txt', 'w').write('pre %s\nall 5 %s %s %s\n' % (
    shown(total / 5, 6), shown(total, 4), shown(total / 5, 6), shown(statistics.pstdev(values), 2)))
)py").c_str());
  const char* const report =
      "[Title]\nTextField=\"pre\",F,0\nCalcNum=PreAvg,F,3.0,2,,12,6,0,2,V,G,E,F\n"
      "[Summary]\nTextField=\"all\",F,0\nCalcNum=N,F,0.6,2,,3,0,0,0,V,G,E,T\n"
      "CalcNum=S,F,2.6,2,,14,4,0,1,V,G,E,T\nCalcNum=A,F,4.6,2,,12,6,0,2,V,G,E,T\n"
      "CalcNum=D,F,7.0,2,,16,2,0,5,V,G,E,T\n";
  test::writeFile(dir + "/ksq.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=FIGURES\n") + report);
  test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/FIGURES.DBF\n" + report);
  expectBothPrint(dir, {"pre", "all"});
}

// Groups of two or four figures whose population deviation is exactly
// 11.715 (around means from 0.005 to 3999999999.995) and groups of cents:
// the deviation, pre-processed in the header and running in the footer,
// and the variance round as Python's statistics module gives them,
// 11.715 to 11.72 (a running mean and spread of doubles gives 11.71 for
// some), beside each group's count and average.
TEST(RoundedAsRead, DeviationsOfExactHalvesRoundUp) {
  const std::string dir = test::scratchDir("deviation_halves");
  makeWithPython(dir, (std::string(kShown) + R"py(
import dbf, math, sqlite3, statistics, sys
database, folder = sys.argv[1], sys.argv[2]
groups = []
for mean in ('0.005', '7.5', '1000', '123456.78', '5000000.005', '98765432.1', '3999999999.995'):
    m = Decimal(mean)
    groups.append([m - Decimal('11.715'), m + Decimal('11.715')])
    groups.append([m - Decimal('2.343'), m + Decimal('16.401'), m + Decimal('2.343'), m - Decimal('16.401')])
for k in range(1, 7):
    groups.append([Decimal((i * 7919 + k) % 100003) / 100 for i in range(3 + k)])
rows, lines, low = [], [], 0
for g, figures in enumerate(groups, 1):
    rows += [(g, f) for f in figures]
    deviation = statistics.pstdev(figures)
    n, mean, spread = 0, 0.0, 0.0
    for f in figures:
        n += 1
        delta = float(f) - mean
        mean += delta / n
        spread += delta * (float(f) - mean)
    low += shown(math.sqrt(spread / n), 2) != shown(deviation, 2)
    lines.append('head %d %s' % (g, shown(deviation, 2)))
    lines.append('foot %d %d %s %s %s' % (g, len(figures), shown(sum(figures) / len(figures), 6),
                                          shown(deviation, 2), shown(statistics.pvariance(figures), 5)))
assert low > 0
assert sum(line.split()[-2] == '11.72' for line in lines if line.startswith('foot')) == 14
db = sqlite3.connect(database)
db.execute('drop table if exists SPREADS')
db.execute('create table SPREADS (G integer, V real)')
db.executemany('insert into SPREADS values (?, ?)', [(g, float(f)) for g, f in rows])
db.commit()
t = dbf.Table(folder + '/SPREADS.DBF', 'G N(3,0); V N(19,3)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for g, f in rows:
    t.append((g, float(f)))
t.close()
open(folder + '/expected.txt', 'w').write('\n'.join(lines) + '\n')
)py").c_str());
  const char* const report =
      "[GroupHeader1]\nTextField=\"head\",F,0\nNumField=G,F,0.6,0,,3,0,0\n"
      "CalcNum=PreDev,F,2.0,2,,8,2,0,5,V,1,E,F\n"
      "[GroupFooter1]\nTextField=\"foot\",F,0\nNumField=G,F,0.6,0,,3,0,0\nCalcNum=N,F,1.2,2,,3,0,0,0,V,1,E,T\n"
      "CalcNum=A,F,3.2,2,,12,6,0,2,V,1,E,T\nCalcNum=D,F,4.4,2,,8,2,0,5,V,1,E,T\n"
      "CalcNum=Var,F,6.0,2,,8,5,0,6,V,1,E,T\n[Sort]\nSortField1=G\n";
  test::writeFile(dir + "/ksq.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=SPREADS\n") + report);
  test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/SPREADS.DBF\n" + report);
  expectBothPrint(dir, {"head", "foot"});
}
