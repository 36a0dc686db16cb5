// Damaged reports never overrun: random band kinds, widths, decimals,
// texts longer than their items and thousands of items on one line, run
// to the recording driver under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "tests/output/run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Bare numbers stand among the named kinds, so a line's band may be one that has no constant here.
const uint8_t kKinds[] = {kBandTitle, kBandPageHeader, 20, kBandRecord, 70, kBandSummary, kBandPageFooter, 0, 3, 200, 254};
const uint32_t kTypes[] = {0, kKindNumeric, kKindLogical, kKindDate, kKindMemo, kKindDateTime, kKindTime};

// Every value comes from the caller's generator in sequence, so adding or removing a draw changes
// everything drawn after it, later rounds included.
void randomReport(RunFixture& t, std::mt19937& rng) {
  MemoryReport& r = t.report;
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  // The index of the last line, not a count: 0 to 255 gives 1 to 256 lines, hence the inclusive
  // loop.
  r.last = pick(256);
  for (int i = 0; i <= r.last; ++i) {
    BandLine& b = r.lines[size_t(i)];
    b.kind = kKinds[pick(int(std::size(kKinds)))];
    b.flags = uint8_t(rng());
    b.heightMode = uint8_t(pick(3));
    // Ranges from -1000 to 68999, past both ends of an unsigned 16-bit value.
    b.height = pick(70000) - 1000;
    b.conditionField = pick(3) - 1;
    b.bottom = pick(70000) - 1000;
  }
  // Places from the layout, as damaged as the rest.
  auto place = [&](LayoutItem* item) {
    item->bottom = pick(70000) - 1000;
    item->top = pick(70000) - 1000;
    item->lineHeight = pick(100) - 10;
    item->descent = pick(100) - 10;
  };
  // About one round in four puts 3000 items on the single line `crowded`; the others scatter 40.
  const int items = pick(4) == 0 ? 3000 : 40;
  const int crowded = pick(r.last + 1);
  for (int i = 0; i < items; ++i) {
    const int line = items > 100 ? crowded : pick(r.last + 1);
    const int left = pick(70000) - 1000;
    if (pick(2)) {
      TextItem* t1 = r.text(line, left, std::string(size_t(pick(2000)), char('!' + pick(94))), uint32_t(rng()) & 0x7FF);
      t1->textFlags = uint8_t(rng());
      t1->style = uint8_t(rng());
      t1->right = left + pick(70000);
      place(t1);
    } else {
      // Type and value buffer are drawn separately, so a numeric field may be given the name's
      // bytes; the width runs from -100 to 1899.
      FieldRecord* f = r.field(line, left, kTypes[pick(int(std::size(kTypes)))], uint32_t(rng()), pick(2000) - 100,
                               pick(2) ? r.nameValue : r.amountValue, uint32_t(rng()) & 0x7FF);
      f->itemFlags |= kItemField;
      f->decimals = uint8_t(rng());
      f->format2 = uint32_t(rng());
      f->options = uint32_t(rng()) & 0x5;
      place(f);
    }
  }
  for (uint8_t& b : r.nameValue) b = uint8_t(rng());
  // Keeps a zero in the last byte, so a string read from the random bytes ends within the buffer.
  r.nameValue[sizeof r.nameValue - 1] = 0;
  // Byte 0x1b also opens the position codes inside a text run, so the second name resembles 31 of
  // them.
  r.names = {"", std::string(31, '\x1b'), "x"};
  r.amounts = {1e300, -0.0, 123.456};
  t.run.m_settings.across = pick(4);
  t.run.m_settings.columnWidth = pick(500);
  t.run.m_settings.pageRepeat = pick(3);
  t.run.m_settings.compressLines = pick(2);
}

}  // namespace

TEST(DamagedReport, RandomReportsRunWithoutOverrunningAnything) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 30; ++round) {
    RunFixture t;
    randomReport(t, rng);
    t.run.RunReport();
    // Every text run handed to the driver is shorter than 65,535 bytes.
    const std::string log = "\n" + t.log();
    for (size_t at = 0; (at = log.find("\n14(\"", at)) != std::string::npos; ++at) {
      const size_t end = log.find(")\n", at);
      ASSERT_NE(end, std::string::npos);
      // Searches back from the end because the text itself may hold quotes and commas; for
      // 14("a",5) the number read is 5.
      const size_t quote = log.rfind("\",", end);
      ASSERT_NE(quote, std::string::npos);
      EXPECT_LT(std::stol(log.substr(quote + 2, end - quote - 2)), 65535) << round;
    }
  }
}
