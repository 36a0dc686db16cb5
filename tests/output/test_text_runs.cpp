// Escape sequences, reading text runs and placing their text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/escapes.h"
#include "output/run_layout.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using kes::test::RunBuilder;

// Arguments are two bytes, low byte first: 300 becomes 0x2C, 1. The first argument is written even
// when it is -1, as FF FF; after it, the first -1 ends the sequence.
TEST(EscapeSequence, WritesTheArgumentsThatAreNotMinusOne) {
  struct Case {
    int code, a1, a2, a3;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {1, 120, -1, -1, {27, 1, 120, 0}},
      {12, 255, 0, 128, {27, 12, 255, 0, 0, 0, 128, 0}},
      {7, 300, 0, -1, {27, 7, 0x2C, 1, 0, 0}},
      {3, 5, -1, 9, {27, 3, 5, 0}},  // a missing second ends the sequence
      {8, -1, -1, -1, {27, 8, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // Ten bytes are enough: escape and code take two, three arguments take six. The returned end
    // marks what was written, so stray zeros of the buffer are not compared.
    uint8_t buf[10] = {};
    uint8_t* end = EscapeSequence(buf, c.code, c.a1, c.a2, c.a3);
    EXPECT_EQ(std::vector<uint8_t>(buf, end), c.bytes) << "code " << c.code;
  }
}

namespace {

// The tokens of a run, written out: text as is, escapes as <code:args>.
std::string tokens(const uint8_t* run, size_t length, bool* truncated = nullptr) {
  std::string out;
  TextRunReader reader(run, length);
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Text) {
      out.append(reinterpret_cast<const char*>(t.text), t.length);
      continue;
    }
    out += "<" + std::to_string(t.code);
    for (int i = 0; i < t.argumentCount; ++i) out += (i ? "," : ":") + std::to_string(t.args[i]);
    out += ">";
  }
  // Asked only once next() has returned false, when the reader has stopped at the end or at a cut
  // escape.
  if (truncated) *truncated = reader.truncated();
  return out;
}

}  // namespace

TEST(TextRunReader, ReadsEveryCodeAndTheDoubledEscape) {
  // The literals are split after \x1B because a following b would be read as another hex digit.
  auto run = RunBuilder()
                 .esc(1, 10).esc(3, 2, 1, 200).esc(12, 1, 2, 3).text("a\x1B\x1B" "b")
                 .esc(4, 500).text("c").bare(4).bare(5).text("d").esc(8, 40)
                 .bare(6).text("e").esc(7, 30, 0).esc(10, 6).bare(9).text("f")
                 .bytes();
  EXPECT_EQ(tokens(run.data(), run.size()),
            "<1:10><3:2,1,200><12:1,2,3>a\x1B" "b<4:500>c<4><5>d<8:40><6>e<7:30,0><10:6><9>f");
}

TEST(TextRunReader, StopsAtAnEscapeCutByTheEndOfTheRun) {
  // The parts end at bytes 2, 10, 12, 16, 18 and 20; the expected texts and cuts below follow from
  // these limits.
  auto whole = RunBuilder().text("ab").esc(3, 1, 2, 3).text("cd").esc(4, 9).bare(4).bytes();
  whole.push_back(kEsc);
  whole.push_back(kEsc);
  // Every prefix, each in a buffer that ends where the run does.
  for (size_t n = 0; n <= whole.size(); ++n) {
    // A buffer of exactly n bytes lets a memory checker catch a read past the run.
    std::unique_ptr<uint8_t[]> run(new uint8_t[n ? n : 1]);
    std::copy(whole.begin(), whole.begin() + long(n), run.get());
    bool cut = false;
    std::string read = tokens(run.get(), n, &cut);
    std::string expected = n <= 2 ? std::string("ab", n)
                           : n < 10 ? "ab"
                           : n < 14 ? "ab<3:1,2,3>" + std::string("cd", std::min<size_t>(2, n - 10))
                           : n < 16 ? "ab<3:1,2,3>cd"
                           : n < 18 ? "ab<3:1,2,3>cd<4:9>"
                           : n < 20 ? "ab<3:1,2,3>cd<4:9><4>"
                                    : "ab<3:1,2,3>cd<4:9><4>\x1B";
    EXPECT_EQ(read, expected) << "length " << n;
    // Lengths 14 and 18 both end in the bytes ESC 4, yet only 14 is cut: at 18 an earlier code 4
    // has already brought its argument, and this one stands bare. The reader has to remember what
    // came before.
    bool inside = (n > 2 && n < 10) || (n > 12 && n < 16) || n == 17 || n == 19;
    EXPECT_EQ(cut, inside) << "length " << n;
  }
}

namespace {

// Ten units a character, escape x as is, pieces recorded as "text@x".
struct GridMeasure : RunMeasure {
  double textWidth(const RunStyle&, const uint8_t*, size_t length) override { return 10.0 * double(length); }
  double positionX(int x) override { return x; }
  double blockWidth(int width) override { return width; }
  void draw(const RunPiece& p) override {
    placed += std::string(reinterpret_cast<const char*>(p.text), p.length) + "@" + std::to_string(int(p.x)) +
              (p.style.font >= 0 ? "/f" + std::to_string(p.style.font) : "") + " ";
  }
  std::string placed;
};

std::string layoutOf(const std::vector<uint8_t>& run) {
  // A new measure and layout for each run, so no font, pen position or open block carries over to
  // the next case.
  GridMeasure m;
  TextRunLayout layout;
  layout.layout(run.data(), run.size(), m);
  return m.placed;
}

}  // namespace

// At ten units a character, the right block "12" and "3" is 30 wide and starts at 100 - 30 = 70.
// The centred "abcd" starts at 100 - 20 = 80. The justified "ab c" and " d" are 60 wide in a block
// of 100, so each of the two blanks gains 20: c moves from 30 to 50, d from 50 to 90, and the text
// after the block goes on at 100.
TEST(TextRunLayout, PlacesLeftRightCentredAndJustifiedText) {
  struct Case {
    const char* what;
    std::vector<uint8_t> run;
    std::string placed;
  } cases[] = {
      {"left, then on from the pen", RunBuilder().esc(1, 5).text("ab").esc(12, 0, 0, 0).text("c").bytes(), "ab@5 c@25 "},
      {"right block ends at x, suffix follows",
       RunBuilder().bare(5).esc(3, 1, 0, 100).text("12").esc(3, 2, 0, 100).text("3").esc(8, 100).text("-").bytes(),
       "12@70/f1 3@90/f2 -@100/f2 "},
      {"centred block", RunBuilder().bare(6).text("abcd").esc(7, 100, 0).bytes(), "abcd@80 "},
      {"justified block widens its blanks",
       RunBuilder().esc(1, 0).esc(4, 100).text("ab c").esc(3, 1, 0, 0).text(" d").bare(4).text("e").bytes(),
       "ab @0 c@50  @60/f1 d@90/f1 e@100/f1 "},
      {"justified block too narrow stays as it is",
       RunBuilder().esc(4, 10).text("a b").bare(4).bytes(), "a @0 b@20 "},
      {"unclosed block is left text", RunBuilder().esc(1, 40).bare(5).text("xy").bytes(), "xy@40 "},
      {"a new position closes nothing it cannot", RunBuilder().bare(6).text("a").esc(1, 50).text("b").bytes(),
       "a@0 b@50 "},
  };
  for (const Case& c : cases) EXPECT_EQ(layoutOf(c.run), c.placed) << c.what;
}
