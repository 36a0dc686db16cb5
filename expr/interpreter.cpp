/*
** The interpreter: one loop over one switch that runs compiled code on the
** value stack, the call frames of user functions, and the storing of the
** final value for the caller.
**
** Operands are decoded in place, strings move through the composite's
** fixed string buffers and user-function calls use the frames allocated
** with the engine: an evaluation allocates nothing. Literals are pushed
** with a cleared null accumulator (a literal is never null); everything
** else pushes with the accumulator, so nullness flows from the operands
** to the results.
**
** The code comes from the code generator and is well formed: every
** instruction complete, jumps landing on instructions, one end opcode.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "expr/value_size.h"
#include "expr/expr_engine.h"
#include "platform/codepage.h"
#include "expr/eval_context.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "expr/collation.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"

namespace kes {

namespace {

// Literals are never null: they are pushed with a cleared accumulator.
template <class Push>
void pushLiteral(ExprEngine& x, Push push) {
  uint32_t saved = x.nullAccumulator;
  x.nullAccumulator = 0;
  push();
  // The bits gathered from earlier operands come back here, replacing whatever the push left in
  // the accumulator.
  x.nullAccumulator = saved;
}

// Truncation toward zero of a day offset, kept within the day range.
int32_t dayOffset(double n) {
  // The negated test also catches a NaN, which ends up as the upper bound. Converting a number
  // outside the int32_t range would be undefined, so the bounds come before the cast. Within them
  // 2.9 gives 2 and -2.9 gives -2.
  if (!(std::fabs(n) < 1e9)) return n < 0 ? -1000000000 : 1000000000;
  return int32_t(n);
}

}  // namespace

// ---- Call frames ----

int ExprEngine::AllocCallFrames() {
  // Returns 1 when memory runs out, without throwing; RunCompiledExpression refuses to run while
  // there are no frames.
  frames.reset(new (std::nothrow) InterpreterFrames());
  return frames ? 0 : 1;
}

void ExprEngine::FreeCallFrames() { frames.reset(); }

// Opens a frame over the top k values of the stack, leaving them in place. Returns 1, with nothing
// changed, if the frames are used up, k does not fit in seven bits or the shared slot array would
// overflow.
int ExprEngine::PushCallFrame(int k) {
  InterpreterFrames& f = *frames;
  if (f.frameDepth >= kMaxFrames - 1 || k < 0 || k > 127) return 1;
  int depth = f.frameDepth + 1;
  // The frames share one slot array back to back: if frame 0 has two arguments, frame 1 starts at
  // slot 2.
  int base = depth == 0 ? 0 : f.frameBase[size_t(depth - 1)] + (f.frameArgCounts[size_t(depth - 1)] & 0x7F);
  if (base + k > kMaxFrames) return 1;
  f.frameDepth = depth;
  // The argument count has the low seven bits; the top bit keeps the call's logical flag until
  // PopCallFrame puts it back.
  f.frameArgCounts[size_t(depth)] = uint8_t(k | (opLogical ? 0x80 : 0));
  f.frameBase[size_t(depth)] = uint8_t(base);
  // An element's size is read from its end, so the walk goes down from the top: the last argument
  // ends at stackTop, and each one before it ends where its successor starts. The slots therefore
  // hold end addresses.
  uint8_t* end = stackTop;
  for (int i = k - 1; i >= 0; --i) {
    f.argumentSlots[size_t(base + i)] = end;
    // Overflowed or damaged: the slots are never read (pushes are inert).
    if (stackOverflow || end - stackBase < 2) continue;
    size_t size = ElementSize(end);
    end = size <= size_t(end - stackBase) ? end - size : stackBase;
  }
  f.frameArgumentBase = base;
  return 0;
}

// Copies argument n, counted from 0, to the top of the stack with its null byte and tag. The
// original stays below for further uses. A bad index or a lack of room sets stackOverflow, which
// is how a push reports failure.
void ExprEngine::PushArgument(int n) {
  if (stackOverflow || !frames || frames->frameDepth < 0) return;
  InterpreterFrames& f = *frames;
  if (n < 0 || n >= (f.frameArgCounts[size_t(f.frameDepth)] & 0x7F)) {
    stackOverflow = 1;
    return;
  }
  const uint8_t* end = f.argumentSlots[size_t(f.frameArgumentBase + n)];
  size_t size = ElementSize(end);
  if (size_t(stackLimit - stackTop) < size) {
    stackOverflow = 1;
    return;
  }
  std::memmove(stackTop, end - size, size);
  stackTop += size;
}

// Pushes the argument, then turns a field reference into one to the field's previous value. An
// argument that is not a field reference stays as pushed.
void ExprEngine::PushArgumentPrevious(int n) {
  uint8_t* before = stackTop;
  PushArgument(n);
  if (stackOverflow || stackTop == before || stackTop[-1] != kTagFieldRef) return;
  FieldRecord* field;
  // An element ends with its null byte and its tag, so the field pointer lies just below those two
  // bytes. It is copied out with memcpy because the stack does not promise alignment.
  std::memcpy(&field, stackTop - 2 - kRefSize, kRefSize);
  stackTop[-1] = kTagPrevious;
  stackTop[-2] = field ? FieldNullFlags(field, false) : 1;
}

// Slides the result down over the arguments, so that the stack holds the result where the first
// argument began. Without arguments the result is already in its place.
void ExprEngine::PopCallFrame() {
  InterpreterFrames& f = *frames;
  if (f.frameDepth < 0) return;
  int depth = f.frameDepth;
  int count = f.frameArgCounts[size_t(depth)] & 0x7F;
  if (!stackOverflow && count > 0 && stackTop - stackBase >= 2) {
    uint8_t* firstEnd = f.argumentSlots[size_t(f.frameArgumentBase)];
    uint8_t* firstStart = firstEnd - ElementSize(firstEnd);
    size_t resultSize = ElementSize(stackTop);
    uint8_t* resultStart = stackTop - resultSize;
    // The result must lie at or above the first argument. If it does not, the body has disturbed
    // the stack, and that is reported as an overflow instead of moving bytes.
    if (firstStart >= stackBase && resultStart >= firstStart) {
      std::memmove(firstStart, resultStart, resultSize);
      stackTop = firstStart + resultSize;
    } else {
      stackOverflow = 1;
    }
  }
  opLogical = (f.frameArgCounts[size_t(depth)] & 0x80) ? 1 : 0;
  f.frameDepth = depth - 1;
  // The enclosing frame's base is put back so that its PushArgument calls find their own slots
  // again; outside any frame it is 0.
  f.frameArgumentBase = f.frameDepth < 0 ? 0 : f.frameBase[size_t(f.frameDepth)];
}

// ---- Helpers of the loop ----

int32_t ExprEngine::callBuiltin() {
  // The operand is a four-byte word with the id and the logical flag, then one byte with the
  // argument count. The code pointer moves past all five before the function runs.
  uint32_t word = loadWord(codePointer);
  callArgCount = codePointer[4];
  codePointer += 5;
  opLogical = (word & kCallLogical) ? 1 : 0;
  uint32_t slot = word & kCallIdMask;
  const BuiltinFunction* table = BuiltinFunctionTable();
  if (slot > uint32_t(m_highestBuiltin) || !table[slot].evaluate) return kRunUnknownFunction;
  if (table[slot].resultKind & kResultLogicalBit) opLogical = 1;
  // Null bits present before the call survive whatever the function does to the accumulator.
  // kSlotError is the exception: the accumulator stays as that function leaves it.
  uint32_t remembered = nullAccumulator;
  int code = table[slot].evaluate(*this);
  if (slot != uint32_t(kSlotError)) nullAccumulator |= remembered;
  return code;
}

// Enters the function's code instead of running it here: the loop goes on in the body until its
// end opcode reaches endUserFunction. A nonzero result stops the whole evaluation.
int32_t ExprEngine::callUserFunction() {
  uint32_t word = loadWord(codePointer);
  int count = codePointer[4];
  callArgCount = count;
  codePointer += 5;
  opLogical = (word & kCallLogical) ? 1 : 0;
  const UserFunctionRecord* u = FindUserFunctionById(word);
  // A function kept without compiled code (its library failed to load or
  // its body did not compile) cannot run: it counts as unknown.
  if (!u || u->code.empty()) return kRunUnknownFunction;
  if (PushCallFrame(count) == 0) {
    // The code pointer already stands past the operands, so the saved address is the instruction
    // after the call.
    frames->returnStack[size_t(frames->frameDepth)] = codePointer;
    codePointer = u->code.data();
    return kRunOk;
  }
  // Too deep: drop the arguments and yield a null zero of the result kind.
  for (int i = 0; i < count && !stackOverflow; ++i) {
    const uint8_t* p;
    uint8_t nullByte, tag;
    size_t size;
    if (!popElement(&p, &nullByte, &tag, &size)) break;
  }
  // The replacement goes through pushLiteral so that its null mark, set just below, does not
  // depend on the accumulator. A logical result is pushed as the number 0, as its kind is carried
  // by opLogical.
  pushLiteral(*this, [&] {
    switch (u->resultKind & ~kResultLogicalBit) {
      case kResultCharacter: PushString("", 1); break;
      case kResultDate: PushDate(0); break;
      case kResultDateTime: PushDateTime(0, 0.0); break;
      case kResultTime: PushTime(0.0); break;
      default: PushNumber(0.0); break;
    }
  });
  if (!stackOverflow) stackTop[-2] |= 1;
  return kRunOk;
}

bool ExprEngine::endUserFunction() {
  if (!frames || frames->frameDepth < 0) return false;
  // The return address must be read before PopCallFrame lowers the depth that indexes it. False
  // means that no call is open, so the end opcode belongs to the main code.
  const uint8_t* back = frames->returnStack[size_t(frames->frameDepth)];
  PopCallFrame();
  codePointer = back;
  return true;
}

// The second operand is on top and is popped first, into a buffer of its own; the result is built
// in place behind the first. Only the first operand is ever trimmed.
void ExprEngine::concatenate(bool trimFirst) {
  char* b = PopString(stringBuffer2);
  char* a = PopString(stringBuffer1);
  // At most the edition's characters in the work string's bytes, never
  // half a kept letter.
  const size_t room = size_t(maxStringBytes);
  const size_t most = isXbase() ? std::min<size_t>(size_t(maxStringLength), 254) : size_t(maxStringLength);
  const std::string_view whole(a, trimFirst ? TrimRight(a) : std::strlen(a)), tail(b);
  const size_t na = cp1252CutLength(whole.substr(0, cp1252BytesOfChars(whole, most)), room);
  // The second string gets what the first leaves over: with a limit of 254 characters and 250 in
  // the first, four more are taken, if their bytes fit as well.
  const size_t left = most - cp1252CharCount(whole.substr(0, na));
  const size_t nb = cp1252CutLength(tail.substr(0, cp1252BytesOfChars(tail, left)), room - na);
  std::memcpy(a + na, b, nb);
  a[na + nb] = 0;
  PushString(a, uint32_t(na + nb + 1));
}

// Tells whether the lower operand occurs in the top one. An empty pattern is not contained in
// anything, and hard spaces match blanks because both sides are converted first.
bool ExprEngine::containedIn() {
  char* b = HardSpacesToBlanks(PopString(stringBuffer2));
  char* a = HardSpacesToBlanks(PopString(stringBuffer1));
  const std::string_view pattern(a), text(b);
  opLogical = 1;
  const size_t m = cp1252CharCount(pattern), n = cp1252CharCount(text);
  if (m == 0 || n < m) return false;
  // At the start of each character, never inside a kept letter's code;
  // as many characters as the pattern has, whose bytes a case-blind match
  // may hold otherwise.
  size_t pos = 0;
  // left counts the characters from pos on, and the search stops when fewer remain than the
  // pattern has: five characters and a pattern of three make three tries.
  for (size_t left = n; left >= m; --left, pos += cp1252CharBytes(text, pos)) {
    const std::string_view here = text.substr(pos, cp1252BytesOfChars(text.substr(pos), m));
    if (matchAt(pattern, here, std::max(pattern.size(), here.size()), ctx().collation().comparisons,
                ctx().collation().compareCase) == 0)
      return true;
  }
  return false;
}

// ---- The final value ----

int32_t ExprEngine::storeResult(uint8_t* destination, int lengthLimit, int* previousMemoOut, int charLimit) {
  // A damaged stack is only flagged here; the end opcode turns the flag into kRunStackOverflow,
  // and the destination is not written.
  if (stackOverflow || stackTop - stackBase < 2) {
    stackOverflow = 1;
    return kRunOk;
  }
  uint8_t tag = stackTop[-1];
  FieldRecord* field = nullptr;
  if (tag == kTagEmptyMemo) {
    // The shared empty memo field stands for it.
    field = PopFieldRef();
    if (field->value) CopyValueHeader(field->value, destination);
    return kRunOk;
  }
  if ((tag == kTagFieldRef || tag == kTagPrevious) && size_t(stackTop - stackBase) >= kRefSize + 2)
    std::memcpy(&field, stackTop - 2 - kRefSize, kRefSize);
  // A reference without a field gets a type that matches none of the kinds tested below.
  uint32_t fieldType = field ? field->type() : 0xFFFFFFFF;
  bool reference = tag == kTagFieldRef || tag == kTagPrevious;
  if (tag == kTagDateTime || (reference && fieldType == kKindDateTime)) {
    DateTimeValue v = PopDateTime();
    if (nullAccumulator) v = DateTimeValue{};
    storeDay(destination, v.day);
    storeDouble(destination + 4, v.time);
  } else if (tag == kTagTime || (reference && fieldType == kKindTime)) {
    double t = PopTime();
    // A time goes where a date-time keeps its time part, after the four bytes of the day, which
    // are not written.
    storeDouble(destination + 4, nullAccumulator ? 0.0 : t);
  } else if (reference && fieldType == kKindMemo) {
    FieldRecord* f = PopFieldRef();
    if (f->value) {
      const uint8_t* from = f->value;
      if (tag == kTagPrevious) {
        // The previous value is found by an offset from the current one; an offset of 0 means that
        // the current value is used.
        int32_t offset = headerOf(f->value)->previousOffset;
        from = offset ? f->value + offset : f->value;
        *previousMemoOut = 1;
      }
      CopyValueHeader(from, destination);
    }
  } else if (reference && fieldType == kKindNumeric) {
    double v = PopNumber();
    storeDouble(destination, nullAccumulator ? 0.0 : v);
  } else if (reference && fieldType == kKindLogical) {
    double v = PopNumber();
    destination[0] = !nullAccumulator && v != 0.0 ? 1 : 0;
    // A lone field reference is not a logical instruction, so lastLogical is still 0 here and must
    // be set for whoever reads it after the run.
    lastLogical = 1;
  } else if (tag == kTagDate || (reference && fieldType == kKindDate)) {
    int32_t day = PopDateRaw();
    storeDay(destination, nullAccumulator ? 0 : day);
  } else if (tag == kTagString || (reference && fieldType == 0)) {
    // At most charLimit characters in room bytes, never half a kept letter.
    const size_t room = lengthLimit > 0 ? size_t(lengthLimit) : size_t(maxStringBytes);
    // An explicit character limit comes first, then the byte limit, then the edition's own
    // maximum. The destination needs one byte more than room for the NUL.
    const size_t most = charLimit > 0         ? size_t(charLimit)
                        : lengthLimit > 0     ? room
                        : isXbase()           ? 254
                                              : size_t(maxStringLength);
    const std::string_view text(PopString(stringBuffer1));
    // A null text is stored as empty and does not count as cut, since whole is 0 as well.
    const size_t whole = nullAccumulator ? 0 : text.size();
    const size_t n = cp1252CutLength(text.substr(0, cp1252BytesOfChars(text.substr(0, whole), most)), room);
    // The text and its NUL: the rest of a wide buffer is never read.
    std::memcpy(destination, text.data(), n);
    destination[n] = 0;
    if (n < whole) return kRunTextCut;
  } else if (tag == kTagQuery) {
    const uint8_t* p;
    uint8_t nullByte, t;
    popElement(&p, &nullByte, &t);
    size_t limit = lengthLimit > 0 ? size_t(lengthLimit) : size_t(maxStringBytes);
    char* out = reinterpret_cast<char*>(destination);
    if (ctx().criteriaStream().empty() || ctx().criteriaStream()[0] == 0) {
      size_t n = std::min(kIncludeAllText.size(), limit);
      std::memcpy(out, kIncludeAllText.data(), n);
      out[n] = 0;
    } else {
      // The size passed includes the NUL, hence the added 1.
      GetCriteriaText(out, std::min(GetCriteriaTextLength(), limit) + 1);
    }
  } else if (lastLogical) {
    // Logical operators leave a number on the stack. lastLogical decides whether it is stored as a
    // one-byte flag or as an eight-byte double.
    double v = PopNumber();
    destination[0] = !nullAccumulator && v != 0.0 ? 1 : 0;
  } else {
    double v = PopNumberRaw();
    storeDouble(destination, nullAccumulator ? 0.0 : v);
  }
  return kRunOk;
}

// ---- The loop ----

int32_t ExprEngine::RunCompiledExpression(const uint8_t* code, uint8_t* destination,
                                                int lengthLimit, uint32_t* nullOut,
                                                int* previousMemoOut, int charLimit) {
  // A local stands in when the caller does not want the flag, so storeResult can write it without
  // a test.
  int previousMemo = 0;
  if (!previousMemoOut) previousMemoOut = &previousMemo;
  *previousMemoOut = 0;
  if (!code || !frames || !stackBase) return kRunUnknownOpcode;
  EvalContext& c = ctx();
  codePointer = code;
  ResetValueStack();
  lastLogical = 0;
  interpreterRunning = 1;
  // A depth of -1 means that the main code is running. endUserFunction relies on it to tell the
  // end of the program from the end of a call.
  frames->frameDepth = -1;
  frames->frameArgumentBase = 0;
  for (;;) {
    // Cleared before each instruction, so only an instruction that sets it itself leaves a logical
    // value behind.
    opLogical = 0;
    uint8_t op = *codePointer++;
    switch (op) {
      case kOpAdd:
      case kOpSubtract: {
        // Two times (the parser pairs a time with a time only) add and
        // subtract as a clock does: the result is a time of the day.
        if (IsTopTime()) {
          // The right operand is on top. The declarators are evaluated in order, so b must be
          // declared before a, here and in the cases below.
          const double b = PopTime(), a = PopTime();
          if (isNullNumber(a) || isNullNumber(b)) {
            nullAccumulator |= 1;
            PushTime(kNullNumber);
            break;
          }
          // fmod keeps the sign of its first argument, so a negative remainder needs a day added:
          // 1:00 minus 2:00 gives minus one hour, stored as 23:00.
          double t = std::fmod(op == kOpAdd ? a + b : a - b, kMicrosecondsPerDay);
          if (t < 0) t += kMicrosecondsPerDay;
          PushTime(t);
          break;
        }
        double b = PopNumber(), a = PopNumber();
        PushNumber(op == kOpAdd ? a + b : a - b);
        break;
      }
      case kOpDivide: {
        double b = PopNumber(), a = PopNumber();
        // Division by zero does not stop the run; it yields a null zero.
        if (b == 0.0) {
          nullAccumulator |= 1;
          PushNumber(0.0);
        } else {
          PushNumber(a / b);
        }
        break;
      }
      case kOpMultiply: {
        double b = PopNumber(), a = PopNumber();
        PushNumber(a * b);
        break;
      }
      case kOpPower: {
        double y = PopNumber(), x = PopNumber();
        // Zero to the power zero, and a negative base with a fractional exponent, yield a null
        // zero; -2 to the power 3 is computed as usual and gives -8.
        if ((x == 0.0 && y == 0.0) || (x < 0.0 && y != std::trunc(y))) {
          nullAccumulator |= 1;
          PushNumber(0.0);
        } else {
          PushNumber(std::pow(x, y));
        }
        break;
      }
      case kOpUnaryPlus:
        break;
      case kOpNegate:
        PushNumber(-PopNumber());
        break;
      case kOpPercent: {
        double b = PopNumber(), a = PopNumber();
        // The second operand is a percentage of the first: 200 and 15 give 30.
        PushNumber(a * b / 100.0);
        break;
      }
      case kOpEnd: {
        if (endUserFunction()) break;
        int32_t cut = storeResult(destination, lengthLimit, previousMemoOut, charLimit);
        // Read after storeResult, because popping the final value can still add its null bits to
        // the accumulator.
        if (nullOut) *nullOut = nullAccumulator;
        interpreterRunning = 0;
        if (cut) return cut;
        return stackOverflow ? kRunStackOverflow : kRunOk;
      }
      case kOpNumber:
        // The double starts one byte into the operand, which is why nine bytes are skipped and not
        // eight.
        pushLiteral(*this, [&] { PushNumber(loadDouble(codePointer + 1)); });
        codePointer += 9;
        break;
      case kOpField: {
        FieldRecord* f = c.FieldByIndex(loadWord(codePointer));
        PushReference(kTagFieldRef, f, f ? FieldNullFlags(f, true) : 1);
        codePointer += 4;
        break;
      }
      case kOpTable: {
        uint32_t slot = loadWord(codePointer);
        PushTableRef(slot < 100 ? int(slot) : -1);
        codePointer += 4;
        break;
      }
      case kOpBuiltin:
        // On an error code the run ends at once, with neither the destination nor nullOut written.
        if (int32_t r = callBuiltin()) {
          interpreterRunning = 0;
          return r;
        }
        break;
      case kOpTrue:
      case kOpFalse:
        pushLiteral(*this, [&] { PushNumber(op == kOpTrue ? 1.0 : 0.0); });
        opLogical = 1;
        break;
      case kOpEqual:
        PushNumber(ValuesEqual() ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpNotEqual:
        PushNumber(ValuesEqual() ? 0.0 : 1.0);
        opLogical = 1;
        break;
      case kOpLessEqual:
        PushNumber(CompareTopValues() <= 0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpGreaterEqual:
        PushNumber(CompareTopValues() >= 0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpLess:
        PushNumber(CompareTopValues() < 0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpGreater:
        PushNumber(CompareTopValues() > 0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpAnd: {
        // Both operands are popped before the test. Popping inside the condition could leave the
        // first one on the stack when the second is zero.
        double b = PopNumber(), a = PopNumber();
        PushNumber(a != 0.0 && b != 0.0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      }
      case kOpOr: {
        double b = PopNumber(), a = PopNumber();
        PushNumber(a != 0.0 || b != 0.0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      }
      case kOpNot:
        PushNumber(PopNumber() == 0.0 ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpConcat:
      case kOpConcatTrim:
        concatenate(op == kOpConcatTrim);
        break;
      case kOpContains:
        PushNumber(containedIn() ? 1.0 : 0.0);
        opLogical = 1;
        break;
      case kOpString: {
        uint32_t count = loadWord(codePointer);
        pushLiteral(*this, [&] { PushString(reinterpret_cast<const char*>(codePointer + 4), count); });
        codePointer += 4 + count;
        break;
      }
      case kOpEmptyArg:
        PushMarker(kTagEmptyArg);
        break;
      case kOpDateMinusDate: {
        int32_t b = PopDate(), a = PopDate();
        if (a == kBlankDate || b == kBlankDate) {
          nullAccumulator |= 1;
          PushNumber(0.0);
        } else {
          // The subtraction is done in doubles, so two days far apart cannot overflow int32_t.
          PushNumber(double(a) - double(b));
        }
        break;
      }
      case kOpDatePlusNumber:
      case kOpDateMinusNumber: {
        int32_t day;
        double n;
        // Date plus number comes in either order; the top decides.
        bool dateOnTop = IsTopDate() || (!stackOverflow && stackTop - stackBase >= 2 &&
                                         stackTop[-1] == kTagDateTime);
        if (op == kOpDatePlusNumber && dateOnTop) {
          day = PopDate();
          n = PopNumber();
        } else {
          n = PopNumber();
          day = PopDate();
        }
        if (day == kBlankDate) {
          nullAccumulator |= 1;
          PushDate(0);
        } else {
          // The fraction is dropped toward zero: adding 2.9 moves the date by two days, and so
          // does subtracting 2.9.
          int32_t offset = dayOffset(n);
          PushDate(op == kOpDatePlusNumber ? day + offset : day - offset);
        }
        break;
      }
      case kOpFold:
        // Moves the gathered null bits into the top value's null byte and clears the accumulator,
        // so that what is computed next does not inherit them.
        if (!stackOverflow && stackTop - stackBase >= 2) stackTop[-2] |= uint8_t(nullAccumulator);
        nullAccumulator = 0;
        break;
      case kOpPreviousField: {
        FieldRecord* f = c.FieldByIndex(loadWord(codePointer));
        PushReference(kTagPrevious, f, f ? FieldNullFlags(f, false) : 1);
        codePointer += 4;
        break;
      }
      case kOpEmptyMemo:
        PushMarker(kTagEmptyMemo);
        break;
      case kOpArgument:
        PushArgument(int32_t(loadWord(codePointer)));
        codePointer += 4;
        break;
      case kOpUserCall:
        if (int32_t r = callUserFunction()) {
          interpreterRunning = 0;
          return r;
        }
        break;
      case kOpArgumentPrevious:
        PushArgumentPrevious(int32_t(loadWord(codePointer)));
        codePointer += 4;
        break;
      case kOpJumpIfEmpty:
        // Jump distances count from the operand itself, not from the next instruction: a distance
        // of 4 goes on right after the operand, and a negative one goes back.
        if (IsTopEmpty()) codePointer += int32_t(loadWord(codePointer));
        else codePointer += 4;
        break;
      case kOpJump:
        codePointer += int32_t(loadWord(codePointer));
        break;
      case kOpDate:
        pushLiteral(*this, [&] { PushDate(loadDay(codePointer)); });
        codePointer += 4;
        break;
      case kOpDateTime:
        pushLiteral(*this, [&] { PushDateTime(loadDay(codePointer), loadDouble(codePointer + 4)); });
        // Four bytes of day and eight of time.
        codePointer += 12;
        break;
      case kOpTime:
        pushLiteral(*this, [&] { PushTime(loadDouble(codePointer)); });
        codePointer += 8;
        break;
      case kOpConstant:
        PushConstant(codePointer);
        codePointer += 2;
        break;
      default:
        interpreterRunning = 0;
        return kRunUnknownOpcode;
    }
    // The end opcode of the main code returns before this line, so storeResult sees the flag of
    // the instruction before it. After a user function's end opcode the flag is the one
    // PopCallFrame restored.
    lastLogical = opLogical;
  }
}

}  // namespace kes
