#include <gtest/gtest.h>

#include <cstring>

#include "expr/value_model.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::ExprFixture;

namespace {

struct Stack : ExprFixture {
  size_t depth() const { return size_t(x->stackTop - x->stackBase); }
  void pushText(const char* s) { x->PushString(s, uint32_t(std::strlen(s) + 1)); }
  std::string popText() {
    char buffer[8001];
    return x->PopString(buffer);
  }
};

}  // namespace

TEST_F(Stack, PushPopVectors) {
  x->PushNumber(2.5);
  x->PushDate(146097);
  x->PushTime(3.6e9);
  x->PushDateTime(10, 60e6);
  pushText("abc");
  EXPECT_EQ(depth(), 10u + 6 + 10 + 14 + (4 + 6));
  EXPECT_EQ(x->ElementSize(x->stackTop), 10u);
  EXPECT_TRUE(x->IsTopString());
  EXPECT_EQ(popText(), "abc");
  EXPECT_TRUE(x->IsTopDateOrTime());
  DateTimeValue dt = x->PopDateTime();
  EXPECT_EQ(dt.day, 10);
  EXPECT_EQ(dt.time, 60e6);
  EXPECT_TRUE(x->IsTopTime());
  EXPECT_EQ(x->PopTime(), 3.6e9);
  EXPECT_TRUE(x->IsTopDate());
  EXPECT_EQ(x->PopDate(), 146097);
  EXPECT_TRUE(x->IsTopNumeric());
  EXPECT_EQ(x->PopNumber(), 2.5);
  EXPECT_EQ(depth(), 0u);
  EXPECT_EQ(x->nullAccumulator, 0u);
  EXPECT_EQ(x->stackOverflow, 0);
  x->PushNumber(2.5);
  EXPECT_EQ(x->PopInteger(), 3);
  x->PushNumber(-2.5);
  EXPECT_EQ(x->PopInteger(), -2);
  uint8_t code[2] = {kTagTimePart, 9};
  x->nullAccumulator = 1;
  x->PushConstant(code);
  x->nullAccumulator = 0;
  uint8_t tag = 0;
  EXPECT_EQ(x->PopConstant(&tag), 9);
  EXPECT_EQ(tag, kTagTimePart);
  EXPECT_EQ(x->nullAccumulator, 0u);  // a constant's null byte is not carried
}

// A null operand makes the result null, and the flag stays for the rest
// of the evaluation even when a later operation ignores the operand.
TEST_F(Stack, NullPropagation) {
  FieldRecord* f = field("N", kKindNumeric);
  storeDouble(valueOf(f), 4.0);
  f->valueStatus = 1;
  x->PushReference(kTagFieldRef, f, x->FieldNullFlags(f, true));
  x->PushNumber(1.0);
  double b = x->PopNumber(), a = x->PopNumber();
  EXPECT_EQ(a, 0.0);  // a null element reads as the neutral value
  x->PushNumber(a + b);
  EXPECT_EQ(x->stackTop[-2], 1);
  x->PopNumber();
  x->PushNumber(7.0);  // ignores the operand's value, not its nullness
  EXPECT_EQ(x->stackTop[-2], 1);
  // Previous-value flags come from bits 4 and 6.
  f->valueStatus = 0x50;
  EXPECT_EQ(x->FieldNullFlags(f, false), 5);
  EXPECT_EQ(x->FieldNullFlags(f, true), 0);
}

TEST_F(Stack, DatesAndTimesReadAsEachOther) {
  struct Case {
    int32_t day;
    int32_t expected;
    bool null;
  } dates[] = {
      {511279, 511279, false}, {511280, 0, true}, {-1, kBlankDate, true},
      {kBlankDate, kBlankDate, false}, {int32_t(0x80000000), 0, true},
  };
  for (const Case& k : dates) {
    x->nullAccumulator = 0;
    x->PushDate(k.day);
    EXPECT_EQ(x->PopDate(), k.expected) << k.day;
    EXPECT_EQ(x->nullAccumulator != 0, k.null) << k.day;
  }
  x->nullAccumulator = 0;
  x->PushDate(kBlankDate);
  DateTimeValue v = x->PopDateTime();
  EXPECT_EQ(v.day, kBlankDate);
  EXPECT_TRUE(KesAppExpr::IsNullNumber(v.time));
  EXPECT_EQ(x->nullAccumulator, 0u);
  x->PushTime(kNullNumber);
  v = x->PopDateTime();
  EXPECT_EQ(v.day, kBlankDate);
  EXPECT_EQ(x->nullAccumulator, 0u);
  x->PushTime(-5.0);
  EXPECT_EQ(x->PopTime(), 0.0);
  EXPECT_EQ(x->nullAccumulator, 1u);
  x->nullAccumulator = 0;
  x->PushNumber(kNullNumber);
  EXPECT_EQ(x->PopNumber(), 0.0);
  EXPECT_EQ(x->nullAccumulator, 0u);
  x->PushNumber(kNullNumber);
  EXPECT_TRUE(KesAppExpr::IsNullNumber(x->PopNumberRaw()));

  // A blank date field reads as the blank datetime; its previous value
  // (kept blank, time 0) reads as a null datetime.
  FieldRecord* f = field("D", kKindDate);
  uint8_t* value = valueOf(f, true);
  storeDay(value, kBlankDate);
  storeDay(value + kDateValueSize, kBlankDate);
  x->PushFieldRef(f);
  v = x->PopDateTime();
  EXPECT_EQ(v.day, kBlankDate);
  EXPECT_EQ(x->nullAccumulator, 0u);
  x->PushReference(kTagPrevious, f, 0);
  v = x->PopDateTime();
  EXPECT_EQ(v.day, 0);
  EXPECT_EQ(x->nullAccumulator, 1u);
}

TEST_F(Stack, FieldReferences) {
  FieldRecord* logical = field("L", kKindLogical);
  valueOf(logical)[0] = 1;
  x->PushFieldRef(logical);
  EXPECT_TRUE(x->IsTopNumeric());
  EXPECT_EQ(x->PopNumberRaw(), 1.0);
  FieldRecord* text = field("T");
  text->columnWidth = 10;
  std::strcpy(reinterpret_cast<char*>(valueOf(text)), "hello");
  x->PushFieldRef(text);
  EXPECT_TRUE(x->IsTopString());
  EXPECT_EQ(popText(), "hello");
  // The Xbase edition pads a table column's text to its width.
  setEdition(Edition::Xbase);
  text->width = 8;
  x->PushFieldRef(text);
  EXPECT_EQ(popText(), "hello   ");
  setEdition(Edition::Sql);
  // A previous-value reference reads the second half of a doubled buffer.
  FieldRecord* number = field("N", kKindNumeric);
  uint8_t* value = valueOf(number, true);
  storeDouble(value, 1.0);
  storeDouble(value + 8, 2.0);
  x->PushReference(kTagPrevious, number, 0);
  EXPECT_EQ(x->PopNumber(), 2.0);
  // A field without a previous value in its buffer reads the neutral value.
  FieldRecord* single = field("S", kKindNumeric);
  storeDouble(valueOf(single), 3.0);
  x->PushReference(kTagPrevious, single, 0);
  EXPECT_EQ(x->PopNumber(), 0.0);
}

TEST_F(Stack, OverflowStoresNothingAndStaysHarmless) {
  std::vector<uint8_t> small(2 * (textBytesOf(16) + 1) + 64);
  ASSERT_EQ(x->PlaceValueStack(small.data(), small.size(), 16), 0);
  size_t room = size_t(x->stackLimit - x->stackBase);
  EXPECT_EQ(room, 64u);
  x->PushNumber(1.0);
  std::string big(60, 'x');
  uint8_t* before = x->stackTop;
  x->PushString(big.c_str(), uint32_t(big.size() + 1));
  EXPECT_EQ(x->stackOverflow, 1);
  EXPECT_EQ(x->stackTop, before);
  x->PushNumber(2.0);  // stores nothing while overflowed
  EXPECT_EQ(x->stackTop, before);
  EXPECT_TRUE(x->IsTopString());
  EXPECT_TRUE(x->IsTopDate());
  EXPECT_EQ(x->PopNumber(), 0.0);
  EXPECT_NE(x->PopFieldRef(), nullptr);
  EXPECT_TRUE(x->TestNullMarker());
  EXPECT_GE(x->stackTop, x->stackBase);
  // A string longer than the longest string is cut when popped.
  x->ResetValueStack();
  std::string fits(30, 'y');
  x->PushString(fits.c_str(), uint32_t(fits.size() + 1));
  EXPECT_EQ(popText(), std::string(16, 'y'));
  // Popping an empty stack is treated as an overflow, never a read below it.
  EXPECT_EQ(x->PopNumber(), 0.0);
  EXPECT_EQ(x->stackOverflow, 1);
  EXPECT_EQ(x->stackTop, x->stackBase);
}

TEST_F(Stack, Rotation) {
  x->PushNumber(1.0);
  pushText("two");
  x->PushDate(3);
  std::vector<uint8_t> before(x->stackBase, x->stackTop);
  x->RotateStack(0);
  EXPECT_EQ(std::vector<uint8_t>(x->stackBase, x->stackTop), before);
  x->RotateStack(2);  // the number comes to the top
  EXPECT_EQ(x->PopNumber(), 1.0);
  EXPECT_EQ(x->PopDate(), 3);
  EXPECT_EQ(popText(), "two");
  x->PushNumber(1.0);
  x->RotateStack(5);  // deeper than the stack: nothing moves
  EXPECT_EQ(x->PopNumber(), 1.0);
}

TEST_F(Stack, ComparisonsOfTheTopTwo) {
  pushText("abc");
  pushText("abc  ");
  EXPECT_TRUE(x->ValuesEqual());
  EXPECT_EQ(x->opLogical, 1);
  pushText("a\xb7" "b");
  pushText("a b");
  EXPECT_TRUE(x->ValuesEqual());  // a hard space compares as a blank
  pushText("b");
  pushText("a");
  EXPECT_EQ(x->CompareTopValues(), 1);  // the second is greater
  x->PushNumber(1.0);
  x->PushNumber(2.0);
  EXPECT_EQ(x->CompareTopValues(), -1);
  // Blank dates sort low unless blankDatesHigh is set.
  x->PushDate(kBlankDate);
  x->PushDate(0);
  EXPECT_EQ(x->CompareTopValues(), -1);
  x->blankDatesHigh = 1;
  x->PushDate(kBlankDate);
  x->PushDate(0);
  EXPECT_EQ(x->CompareTopValues(), 1);
  x->PushDateTime(5, 10.0);
  x->PushDateTime(5, 20.0);
  EXPECT_EQ(x->CompareTopValues(), -1);
  x->PushDate(7);
  x->PushDateTime(7, 0.0);
  EXPECT_TRUE(x->ValuesEqual());
  // A text against a memo: the memo must equal the text.
  x->PushFieldRef(memo("M", "Smith"));
  pushText("Smith");
  EXPECT_TRUE(x->ValuesEqual());
  EXPECT_EQ(x->stackTop, x->stackBase);
}

// The Xbase edition compares two texts as text against pattern.
TEST_F(Stack, XbaseEqualityIsAPatternMatch) {
  setEdition(Edition::Xbase);
  pushText("Smith");
  pushText("S*");
  EXPECT_TRUE(x->ValuesEqual());
  pushText("Jones");
  pushText("S*");
  EXPECT_FALSE(x->ValuesEqual());
}

TEST_F(Stack, Emptiness) {
  x->PushNumber(0.0);
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushNumber(kNullNumber);
  EXPECT_TRUE(x->IsTopEmpty());
  pushText("  \xb7 ");
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushDate(kBlankDate);
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushDate(0);
  EXPECT_FALSE(x->IsTopEmpty());
  // Times and datetimes are empty when blank, never read as a memo.
  x->PushTime(kNullNumber);
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushTime(0.0);
  EXPECT_FALSE(x->IsTopEmpty());
  x->PushDateTime(kBlankDate, kNullNumber);
  EXPECT_TRUE(x->IsTopEmpty());
  FieldRecord* t = field("TM", kKindTime);
  storeDouble(valueOf(t) + 4, kNullNumber);
  x->PushFieldRef(t);
  EXPECT_TRUE(x->IsTopEmpty());
  // Memos: blanks and line breaks only are empty.
  x->PushFieldRef(memo("M1", " \r\n\t \n"));
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushFieldRef(memo("M2", "\r\n x"));
  EXPECT_FALSE(x->IsTopEmpty());
  x->PushFieldRef(memo("M3", nullptr));
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushMarker(kTagEmptyMemo);
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushMarker(kTagEmptyArg);
  EXPECT_TRUE(x->IsTopEmpty());
  x->PushQuery();
  EXPECT_FALSE(x->IsTopEmpty());
  EXPECT_EQ(x->stackTop, x->stackBase);
  EXPECT_EQ(x->stackOverflow, 0);
}

TEST_F(Stack, EmptyMemoPopsAsASharedMemoWithoutText) {
  x->PushMarker(kTagEmptyMemo);
  FieldRecord* m = x->PopFieldRef();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isMemo());
  EXPECT_EQ(headerOf(m->value)->position, -1);
  EXPECT_EQ(headerOf(m->value)->start, -1);
  x->PushMarker(kTagEmptyArg);
  EXPECT_TRUE(x->TestNullMarker());
  x->PushNumber(1);
  EXPECT_FALSE(x->TestNullMarker());
}
