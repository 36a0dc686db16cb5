// Every evaluation routine of the table run on random stacks: arguments of
// the wrong kinds, too few or too many of them, long texts, odd numbers,
// invalid days and an overflowed stack. Nothing may read or write outside
// its buffers (the sanitizer build checks), and the stack stays within
// its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "expr/builtin_table.h"
#include "tests/expr/test_builtins_fixture.h"

using namespace kes;
using kes::test::BuiltinsFixture;

namespace {

struct BuiltinRobustness : BuiltinsFixture {
  std::mt19937 random{20040305};
  FieldRecord* number = nullptr;
  FieldRecord* text = nullptr;
  FieldRecord* memoField = nullptr;

  void SetUp() override {
    BuiltinsFixture::SetUp();
    number = field("N", kKindNumeric);
    storeDouble(valueOf(number), 3.5);
    text = field("S", 0);
    text->columnWidth = 8;
    std::strcpy(reinterpret_cast<char*>(valueOf(text)), "text");
    memoField = memo("M", "memo text");
  }

  int pick(int n) { return int(random() % unsigned(n)); }

  void pushRandomElement() {
    static const double kNumbers[] = {0.0,  -0.0, 1.0, -1.5, 2.5, 7.0, 1e21, -1e300, 86400.5, 1e15,
                                      std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(), kNullNumber};
    static const int32_t kDays[] = {0, 1, 146000, kLastDayNumber, kLastDayNumber + 1, -5, kBlankDate,
                                    kMaxDateMarker, int32_t(0x80000000u)};
    static const double kTimes[] = {0.0, 1.0, 86399999999.0, 86400000000.0, -1.0, kNullNumber,
                                    std::numeric_limits<double>::infinity()};
    static const char* const kTexts[] = {"", "abc", "  a b  ", "@(C 9,999.99", "1:00:00", "3/5/2004",
                                         "*,", "\xB7\xB7", "99.9", "@!R XX-XX", "-"};
    uint32_t saved = x->nullAccumulator;
    x->nullAccumulator = uint32_t(pick(4) == 0);
    switch (pick(11)) {
      case 0: x->PushNumber(kNumbers[pick(int(std::size(kNumbers)))]); break;
      case 1: x->PushDate(kDays[pick(int(std::size(kDays)))]); break;
      case 2: x->PushDateTime(kDays[pick(int(std::size(kDays)))], kTimes[pick(int(std::size(kTimes)))]); break;
      case 3: x->PushTime(kTimes[pick(int(std::size(kTimes)))]); break;
      case 4: {
        const char* s = kTexts[pick(int(std::size(kTexts)))];
        x->PushString(s, uint32_t(std::strlen(s) + 1));
        break;
      }
      case 5: {
        std::string s(size_t(pick(2) ? 8000 : 7999), char('0' + pick(10)));
        x->PushString(s.c_str(), uint32_t(s.size() + 1));
        break;
      }
      case 6: x->PushMarker(kTagEmptyArg); break;
      case 7: {
        uint8_t constant[2] = {uint8_t(kTagDatePart + pick(4)), uint8_t(pick(13))};
        x->PushConstant(constant);
        break;
      }
      case 8: x->PushFieldRef(pick(3) == 0 ? number : pick(2) ? text : memoField); break;
      case 9: x->PushMarker(kTagEmptyMemo); break;
      default: x->PushQuery(); break;
    }
    x->nullAccumulator = saved;
  }
};

}  // namespace

TEST_F(BuiltinRobustness, RandomStacks) {
  const BuiltinFunction* table = BuiltinFunctionTable();
  for (int round = 0; round < 40; ++round) {
    for (int slot = 0; slot < kBuiltinSlots; ++slot) {
      if (!table[slot].evaluate) continue;
      // CDLL looks only for libraries a test put in place.
      x->ResetValueStack();
      int depth = pick(7);
      for (int i = 0; i < depth; ++i) pushRandomElement();
      if (pick(10) == 0) x->stackOverflow = 1;
      x->callArgCount = pick(7);
      x->opLogical = 0;
      table[slot].evaluate(*x);
      EXPECT_GE(x->stackTop, x->stackBase) << slot;
      EXPECT_LE(x->stackTop, x->stackLimit) << slot;
      // Whatever is left can be read back to the bottom.
      char buffer[8001];
      for (int guard = 0; x->stackTop > x->stackBase && !x->stackOverflow && guard < 100; ++guard) {
        if (x->IsTopString()) x->PopString(buffer);
        else x->PopElements(1);
      }
    }
  }
}
