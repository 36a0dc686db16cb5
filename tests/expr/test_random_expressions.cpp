// Random expressions from a vocabulary of names, literals, operators and
// calls: whatever compiles is type-checked and run. Nothing may read or
// write outside its buffers (the sanitizer build checks), and every run
// ends with a result code.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;

namespace {
struct RandomExpressions : EngineFixture {};
}  // namespace

TEST_F(RandomExpressions, CompileCheckAndRun) {
  ctx.localeValues.shortDate = "M/D/Y";
  slot(0, "T");
  auto withValue = [&](const char* name, uint32_t kind, int width) {
    FieldRecord* f = field(name, kind);
    f->width = f->columnWidth = width;
    // Doubled: PREVIOUS of the field reads the second half.
    valueOf(f, true);
    return f;
  };
  storeDouble(withValue("N", kKindNumeric, 6)->value, 3.5);
  withValue("Z", kKindNumeric, 6)->valueStatus = 1;
  std::strcpy(reinterpret_cast<char*>(withValue("S", 0, 10)->value), "ab c");
  storeDay(withValue("D", kKindDate, 8)->value, 150000);
  withValue("L", kKindLogical, 1)->value[0] = 1;
  memo("M", "some notes");
  FieldRecord* self = field("SELF", kKindCalculated | kKindNotColumn);
  userFunction("TWICE", {1, kArgNum}, kResultNumber,
               Assembler().word(kOpArgument, 0).number(2).op(kOpMultiply).op(kOpEnd).code);
  const char* const operands[] = {"N", "Z", "S", "D", "L", "M", "SELF", "T", "1", "2.5", "0", "'x'",
                                  "''", "{12/25/2001}", "{10:30}", ".T.", ".F.", "DAY", "HOURS", "HH",
                                  "DATE()", "QUERY()"};
  const char* const operators[] = {"+", "-", "*", "/", "^", "%", "=", "<>", "<", ">=", "$", ".AND.", ".OR."};
  const char* const functions[] = {"IIF", "INLIST", "CASE", "PREVIOUS", "SUBSTR", "LEFT", "DTEADD",
                                   "TWICE", "ERROR", "STOC", "LEN", "SPACE", "REPLICATE", "TRANSFORM",
                                   "ROUND", "VAL", "ABS", "MIN", "STR", "UPPER", "DTEPART"};
  std::mt19937 rng(7);
  // A random expression, mostly well formed.
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    switch (depth > 3 ? 0 : rng() % 5) {
      case 0: return operands[rng() % std::size(operands)];
      case 1: return expression(depth + 1) + " " + operators[rng() % std::size(operators)] + " " + expression(depth + 1);
      case 2: return (rng() % 2 ? "-" : "NOT ") + expression(depth + 1);
      case 3: return "(" + expression(depth + 1) + ")";
      default: {
        std::string call = std::string(functions[rng() % std::size(functions)]) + "(";
        for (int k = int(rng() % 5); k > 0; --k) call += expression(depth + 1) + (k > 1 ? ", " : "");
        return call + ")";
      }
    }
  };
  int compiled = 0, ran = 0;
  std::vector<uint8_t> code;
  uint8_t out[8100];
  for (int i = 0; i < 20000; ++i) {
    std::string text = expression(0);
    // Now and then a piece cut out or put in twice.
    if (rng() % 4 == 0 && !text.empty()) {
      size_t at = rng() % text.size(), n = rng() % 4;
      if (rng() % 2) text.erase(at, n);
      else text.insert(at, text.substr(at, n));
    }
    int at = -1, length = 0, kind = 0, linked = 0;
    uint8_t level = 0;
    FieldRecord* target = rng() % 4 ? nullptr : self;
    if (target) target->kind = kKindCalculated | kKindNotColumn;
    int e = x->ParseExpression(text, &at, &length, &kind, &level, &linked, target, nullptr, 1);
    if (e) {
      ASSERT_GE(at, 0) << text;
      ASSERT_LE(size_t(at), text.size()) << text;
      continue;
    }
    ++compiled;
    code.assign(x->compileBuffer(), x->compileBuffer() + length);
    ASSERT_EQ(code.back(), kOpEnd) << text;
    FieldRecord* check = field("CHECK", kKindCalculated | kKindNotColumn | (uint32_t(kind) & kKindTypeMask));
    x->CheckExpressionTypes(code.data(), check);
    EXPECT_GE(check->width, 1) << text;
    EXPECT_LE(check->width, 254) << text;
    ctx.removeField(check);
    // A memo result needs a memo destination; the rest run into plain memory.
    if ((uint32_t(kind) & kKindTypeMask) == kKindMemo) continue;
    uint32_t null = 0;
    int32_t r = x->RunCompiledExpression(code.data(), out, 100, &null, nullptr);
    EXPECT_TRUE(r == 0 || r == 3 || r == 16) << text << " gave " << r;
    if (r == 0) ++ran;
  }
  // The vocabulary makes enough valid expressions to mean something.
  EXPECT_GT(compiled, 4000);
  EXPECT_GT(ran, 2000);
}
