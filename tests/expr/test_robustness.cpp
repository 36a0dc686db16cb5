// Random texts and random sequences of stack operations, kinds mismatched
// on purpose: nothing may read or write outside its buffers (the
// sanitizer build checks) and the stack stays within its bounds.
#include <gtest/gtest.h>

#include <random>

#include "expr/tokenizer.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::ExprFixture;

namespace {
struct Robustness : ExprFixture {};
}  // namespace

TEST_F(Robustness, RandomTexts) {
  slot(0, "T");
  field("A", kKindNumeric);
  field("B C");
  field("A", 0, 0);
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(1);
  const char alphabet[] = "AaBb .,:;!{}[]'\"\\*?%_<>=#$+-/^()0123456789TtYyMmDd\xe9\xb7@pP\t\r\n";
  std::vector<uint8_t> value(8005);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // The 1 taken off sizeof keeps the closing zero out of the choice. A text has at most 39
    // characters.
    for (int k = int(rng() % 40); k > 0; --k) s += alphabet[rng() % (sizeof alphabet - 1)];
    // Only a text that normalizes reaches the tokenizer, which reads the normalized copy. The
    // calls further down get the raw text either way.
    if (x->NormalizeExpressionText(s) == 0) {
      const char* p = KesAppExpr::SkipWhiteSpace(x->compileText());
      for (int g = 0; g < 50; ++g) {
        int size;
        const char* before = p;
        // A token that does not move the pointer would come back unchanged on the next call, so
        // the loop ends there as well as at the end of the text.
        if (x->TokenizeExpression(&p, value.data(), value.size(), &size, rng() & 1) == kTokEnd ||
            p == before)
          break;
      }
    }
    // These calls rewrite the string they are given, so each starts from a fresh copy of the same
    // random text.
    std::string copy = s;
    x->QualifyFieldNames(copy, "T");
    copy = s;
    x->RenameInText(copy, true, false, false, 0, 0, false, "LONGER", "A");
    copy = s;
    x->ConvertDateLiterals(copy, int(rng() & 1));
    double time;
    int32_t day;
    x->ParseDateTimeText(s.c_str(), &time, &day);
    x->ParseTimeText(s.c_str(), rng() & 1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", s.c_str());
    x->ParseDateText(buffer);
    KesAppExpr::ParseMdyText(s.c_str(), &day);
    x->CheckCriteriaDateText(s.c_str());
    wildcardMatch(s, std::string(s.rbegin(), s.rend()));
  }
}

TEST_F(Robustness, RandomStackOperations) {
  // The area is sized for strings of 40 characters and is a heap block of its own, so the
  // sanitizer notices a step past its end.
  std::vector<uint8_t> small(2 * (textBytesOf(40) + 1) + 218);
  ASSERT_EQ(x->PlaceValueStack(small.data(), small.size(), 40), 0);
  FieldRecord* number = field("N", kKindNumeric);
  valueOf(number, true);
  FieldRecord* text = field("T");
  text->columnWidth = 5;
  valueOf(text, true);
  FieldRecord* dateTime = field("D", kKindDateTime);
  valueOf(dateTime);
  FieldRecord* fields[4] = {number, text, dateTime, memo("M", "  x")};
  std::mt19937 rng(2);
  // Forty characters and the closing zero. Strings of up to 59 are pushed below, so PopString must
  // never hand back more than the limit given to PlaceValueStack.
  char buffer[41];
  uint8_t tag, constant[2] = {kTagDatePart, 3};
  for (int i = 0; i < 30000; ++i) {
    // Resets are rare, about one step in 50, which leaves long runs in which the stack can fill up
    // or be popped when empty.
    if (rng() % 50 == 0) x->ResetValueStack();
    switch (rng() % 24) {
      case 0: x->PushNumber(rng()); break;
      case 1: x->PushDate(int32_t(rng())); break;
      case 2: x->PushTime(double(int32_t(rng()))); break;
      case 3: x->PushDateTime(int32_t(rng()), 5); break;
      case 4: {
        std::string s(rng() % 60, 'q');
        x->PushString(s.c_str(), uint32_t(s.size() + 1));
        break;
      }
      case 5: x->PushFieldRef(fields[rng() % 4]); break;
      case 6: x->PushReference(kTagPrevious, fields[rng() % 4], 0); break;
      case 7: x->PushMarker(rng() % 2 ? kTagEmptyArg : kTagEmptyMemo); break;
      case 8: x->PushQuery(); break;
      case 9: x->PushConstant(constant); break;
      case 10: x->PopNumber(); break;
      case 11: x->PopDate(); break;
      case 12: x->PopDateTime(); break;
      case 13: x->PopTime(); break;
      case 14: x->PopString(buffer); break;
      case 15: x->PopFieldRef(); break;
      case 16: x->PopTableRef(); break;
      case 17: x->PopConstant(&tag); break;
      case 18: x->TestNullMarker(); break;
      // Results are ignored here and in the other cases, since the operands are of random kinds
      // and only the bounds are checked.
      case 19: x->ValuesEqual(); break;
      case 20: x->CompareTopValues(); break;
      case 21: x->IsTopEmpty(); break;
      case 22: x->RotateStack(int(rng() % 4)); break;
      default: x->PopInteger(); break;
    }
    // The bounds are checked after every single step, so a failure points at the operation that
    // broke them.
    ASSERT_GE(x->stackTop, x->stackBase);
    ASSERT_LE(x->stackTop, x->stackLimit);
  }
}
