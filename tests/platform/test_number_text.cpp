// Rounding to places as the user reads a figure, against Python's decimal
// module: products of prices with rates (95 %, 115 %, 7.5 %, 17.5 %, a
// third), positive and negative, at 0 to 3 places. Python reads each
// double at 15 significant digits and rounds that half up; the fixed text
// must be its text, and RoundAtPlaces the double nearest to it. Figures
// shown with more digits than the reading's 15 show the reading and
// zeros. The figures as read and their spread (deviations and variances)
// against Python's statistics module over those readings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "tests/support/testsupport.h"

using namespace kes;

TEST(NumberText, RoundsTheFifteenDigitReadingLikePythonsDecimal) {
  const std::string dir = test::scratchDir("number_text");
  std::string lines;
  int count = 0;
  for (const double rate : {0.95, 1.15, 0.075, 0.175, 1.0 / 3}) {
    for (int k = 0; k < 400; ++k) {
      const int cents = k == 0 ? 226890 : 10 + 20 * (k * 7919 % 49999) + k % 7;
      for (const double sign : {1.0, -1.0}) {
        const double x = sign * (cents / 100.0) * rate;
        const int places = k % 4;
        char shortest[40], fixed[64], rounded[40];
        *std::to_chars(shortest, shortest + sizeof shortest - 1, x).ptr = 0;
        ASSERT_GT(FormatFixedNumber(x, 0, places, fixed, sizeof fixed), 0);
        *std::to_chars(rounded, rounded + sizeof rounded - 1, RoundAtPlaces(x, places)).ptr = 0;
        lines += std::string(shortest) + " " + std::to_string(places) + " " + fixed + " " + rounded + "\n";
        ++count;
      }
    }
  }
  test::writeFile(dir + "/figures.txt", lines);
  test::writeFile(dir + "/check.py", R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
wrong = []
for line in open(sys.argv[1]):
    x, places, fixed, rounded = line.split()
    read = Decimal(format(float(x), '.15g')).quantize(Decimal(1).scaleb(-int(places)), rounding=ROUND_HALF_UP)
    if read == 0:
        read = abs(read)
    if fixed != str(read) or float(rounded) != float(read):
        wrong.append('%s at %s: %s %s for %s' % (x, places, fixed, rounded, read))
open(sys.argv[2], 'w').write('\n'.join(wrong))
)");
  const int rc = std::system(("/usr/bin/python3 '" + dir + "/check.py' '" + dir + "/figures.txt' '" + dir +
                              "/wrong.txt' 2>'" + dir + "/check.err'").c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << test::readFile(dir + "/check.err");
  EXPECT_EQ(test::readFile(dir + "/wrong.txt"), "");
  EXPECT_EQ(count, 4000);
  // The case in point; a figure rounded past its 15th digit keeps what the
  // double holds (its text is its reading, below).
  char out[64];
  FormatFixedNumber(2268.90 * 0.95, 0, 2, out, sizeof out);
  EXPECT_STREQ(out, "2155.46");
  EXPECT_EQ(RoundAtPlaces(2268.90 * 0.95, 2), 2155.46);
  EXPECT_EQ(RoundAtPlaces(9007199254740991.0, 0), 9007199254740991.0);
  FormatFixedNumber(9007199254740991.0, 0, 0, out, sizeof out);
  EXPECT_STREQ(out, "9007199254740990");
  EXPECT_EQ(RoundAtPlaces(1234.5, -2), 1200.0);
  EXPECT_EQ(RoundAtPlaces(0.006, 2), 0.01);
  EXPECT_EQ(RoundAtPlaces(0.004, 2), 0.0);
  EXPECT_EQ(RoundAtPlaces(-0.004, 2), 0.0);
}

namespace {

// Runs a Python check over dir/figures.txt; what it wrote to dir/wrong.txt
// (empty when every line holds).
std::string pythonCheck(const std::string& dir, const char* program) {
  test::writeFile(dir + "/check.py", program);
  const int rc = std::system(("/usr/bin/python3 '" + dir + "/check.py' '" + dir + "/figures.txt' '" + dir +
                              "/wrong.txt' 2>'" + dir + "/check.err'").c_str());
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return "check failed: " + test::readFile(dir + "/check.err");
  return test::readFile(dir + "/wrong.txt");
}

std::string shortest(double x) {
  char text[40];
  *std::to_chars(text, text + sizeof text - 1, x).ptr = 0;
  return text;
}

}  // namespace

// Figures of 1e-6 to 1e19 shown with 0 to 12 decimals: where the places
// shown reach past the 15th significant digit, the text is the 15-digit
// reading and zeros, never the 16th and 17th digits of the double.
TEST(NumberText, FiguresPastTheFifteenthDigitShowTheReading) {
  const std::string dir = test::scratchDir("number_text_reading");
  std::vector<double> figures = {100000000001.0 / 3, 1234567890.123456789, 33333333333.666698, 9007199254740993.0,
                                 9223372036854775807.0, 899999999999991.25, -109999999999998.75, 0.1 + 0.2,
                                 20000000003.175};
  for (int k = 1; k <= 300; ++k)
    figures.push_back((k % 2 ? 1 : -1) * (k * 7919 % 99991 + 1.0 / (k % 9 + 2)) * std::pow(10.0, k % 21 - 6));
  std::string lines;
  for (const double x : figures) {
    for (int places = 0; places <= 12; ++places) {
      char fixed[80];
      ASSERT_GT(FormatFixedNumber(x, 0, places, fixed, sizeof fixed), 0);
      lines += shortest(x) + " " + std::to_string(places) + " " + fixed + "\n";
    }
  }
  test::writeFile(dir + "/figures.txt", lines);
  EXPECT_EQ(pythonCheck(dir, R"(
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 80
wrong = []
for line in open(sys.argv[1]):
    x, places, fixed = line.split()
    read = Decimal(format(float(x), '.15g')).quantize(Decimal(1).scaleb(-int(places)), rounding=ROUND_HALF_UP)
    if read == 0:
        read = abs(read)
    if fixed != format(read, 'f'):
        wrong.append('%s at %s: %s for %s' % (x, places, fixed, read))
open(sys.argv[2], 'w').write('\n'.join(wrong))
)"),
            "");
  char out[64];
  FormatFixedNumber(100000000001.0 / 3, 0, 8, out, sizeof out);
  EXPECT_STREQ(out, "33333333333.66670000");
  FormatExponentNumber(100000000001.0 / 3, 17, out, sizeof out);
  EXPECT_STREQ(out, "3.33333333336667000E+10");
  FormatExponentNumber(-1.0 / 3, 2, out, sizeof out);
  EXPECT_STREQ(out, "-3.33E-01");
}

// Each figure as read, as two doubles, against its 15-digit reading; the
// variance and deviation of sets of figures against Python's statistics
// over the readings: within half an ulp of the double's figure, and the
// deviation at two places rounded half up as the exact one is. The sets:
// two or four figures of 1e-3 to 1e11 whose deviation is exactly 11.715,
// runs of cents, of thirds (no short decimals) and of large figures with
// a small spread.
TEST(NumberText, FiguresAsReadAndTheirSpread) {
  const std::string dir = test::scratchDir("number_text_spread");
  std::vector<std::vector<double>> sets;
  for (const double mean : {0.005, 7.5, 1000.0, 123456.78, 5000000.0, 98765432.1, 100000000000.5})
    for (int k = 0; k < 12; ++k) {
      const double m = mean + k * 1234.57;
      sets.push_back({m - 11.715, m + 11.715});
      sets.push_back({m - 2.343, m + 16.401, m + 2.343, m - 16.401});
    }
  for (int k = 1; k <= 30; ++k) {
    std::vector<double> cents, thirds, close;
    for (int i = 0; i < 5 + k; ++i) {
      cents.push_back((i * 7919 % 10007 + k) / 100.0);
      thirds.push_back((i * 31 + k) / 3.0);
      close.push_back(987654321.0 + (i * 7 % 11) / 1000.0 * k);
    }
    sets.insert(sets.end(), {cents, thirds, close, {-0.5 * k}});
  }
  std::string lines;
  for (const std::vector<double>& set : sets) {
    FigureSpread spread;
    for (size_t i = 0; i < set.size(); ++i) {
      double high = 0, low = 0;
      FigureAsRead(set[i], &high, &low);
      lines += "read " + shortest(set[i]) + " " + shortest(high) + " " + shortest(low) + "\n";
      spread.Add(set[i], i == 0);
    }
    lines += "set";
    for (const double x : set) lines += " " + shortest(x);
    lines += " | " + shortest(spread.Variance(int64_t(set.size()))) + " " +
             shortest(spread.Deviation(int64_t(set.size()))) + "\n";
  }
  test::writeFile(dir + "/figures.txt", lines);
  EXPECT_EQ(pythonCheck(dir, R"(
import statistics, sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 80
wrong, halves = [], 0
def near(ours, exact):
    return abs(Decimal(ours) - exact) <= abs(exact) * Decimal(2) ** -52
for line in open(sys.argv[1]):
    words = line.split()
    if words[0] == 'read':
        read = Decimal(format(float(words[1]), '.15g'))
        if abs(Decimal(float(words[2])) + Decimal(float(words[3])) - read) > abs(read) * Decimal('1e-30'):
            wrong.append(line.strip())
        continue
    figures = [Decimal(format(float(x), '.15g')) for x in words[1:words.index('|')]]
    variance, deviation = (float(x) for x in words[words.index('|') + 1:])
    exact = statistics.pvariance(figures)
    root = exact.sqrt()
    cent = Decimal('0.01')
    halves += root == Decimal('11.715')
    shown = Decimal(format(deviation, '.15g')).quantize(cent, rounding=ROUND_HALF_UP)
    if not near(variance, exact) or not near(deviation, root) or shown != root.quantize(cent, rounding=ROUND_HALF_UP):
        wrong.append('%s: %r %r for %s %s' % (line.strip(), variance, deviation, exact, root))
if halves != 168:
    wrong.append('%d sets of deviation 11.715' % halves)
open(sys.argv[2], 'w').write('\n'.join(wrong))
)"),
            "");
}
