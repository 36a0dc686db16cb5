// Rounding to places as the user reads a figure, against Python's decimal
// module: products of prices with rates (95 %, 115 %, 7.5 %, 17.5 %, a
// third), positive and negative, at 0 to 3 places. Python reads each
// double at 15 significant digits and rounds that half up; the fixed text
// must be its text, and RoundAtPlaces the double nearest to it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <charconv>
#include <cstdlib>
#include <string>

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
  // The case in point, and figures shown with 15 or more digits keep what
  // the double holds.
  char out[64];
  FormatFixedNumber(2268.90 * 0.95, 0, 2, out, sizeof out);
  EXPECT_STREQ(out, "2155.46");
  EXPECT_EQ(RoundAtPlaces(2268.90 * 0.95, 2), 2155.46);
  EXPECT_EQ(RoundAtPlaces(9007199254740991.0, 0), 9007199254740991.0);
  FormatFixedNumber(9007199254740991.0, 0, 0, out, sizeof out);
  EXPECT_STREQ(out, "9007199254740991");
  EXPECT_EQ(RoundAtPlaces(1234.5, -2), 1200.0);
  EXPECT_EQ(RoundAtPlaces(0.006, 2), 0.01);
  EXPECT_EQ(RoundAtPlaces(0.004, 2), 0.0);
  EXPECT_EQ(RoundAtPlaces(-0.004, 2), 0.0);
}
