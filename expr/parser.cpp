/*
** The parser and code generator (see parser.h). ParseTokens shifts one
** token at a time and then applies the first reduction that fits, in the
** order Accept, Argument, Call, Parentheses, Binary, Unary, End failure,
** until the text is accepted or a reduction fails.
**
** The classes of a call's arguments are kept, in order, in the
** argument-class list until the call closes; the CASE and INLIST rules
** read the classes of the call's own first arguments from there, so a
** nested call cannot disturb them.
*/
#include "expr/parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "platform/char_case.h"
#include "expr/collation.h"
#include "expr/opcodes.h"
#include "expr/tokenizer.h"
#include "expr/user_function.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Stack bytes are either tokens or operand classes, and this test tells them apart. Flag bits are
// masked off first, so a class that also carries the logical or empty-string flag is judged by its
// six class bits alone.
bool isOperandClass(uint8_t c) {
  switch (c & kClassMask) {
    case kClassNumber: case kClassTable: case kClassCharacter: case kClassEmptyArg:
    case kClassDate: case kClassMemo: case kClassQuery: case kClassDateTime: case kClassTime:
    case kClassDatePart: case kClassTimePart: case kClassUnused: case kClassTimeFormat:
      return true;
    default:
      return false;
  }
}

// A class byte or an entry past the table gets the blank row, so reduce() can look up whatever
// byte lies in the operator position without checking it first.
const OperatorRow& operatorRow(uint8_t entry) {
  static constexpr OperatorRow kNone{};
  return entry < kOperatorTable.size() && !isOperandClass(entry) ? kOperatorTable[entry] : kNone;
}

// The six ordinary comparisons are consecutive, 15 to 20; kOpContains is 26 and has to be named
// separately.
bool isComparisonOpcode(uint8_t op) { return (op >= kOpEqual && op <= kOpGreater) || op == kOpContains; }
bool isLogicalOpcode(uint8_t op) { return op >= kOpAnd && op <= kOpNot; }

// Kind test of an argument (class masked to its six class bits).
bool argumentKindMismatch(uint8_t kind, uint8_t cls) {
  // True means the argument is refused. Kinds that are not listed fall to the default and pass
  // here; checkFixed() and checkRepeating() apply their own rules to some of those, such as
  // kArgValue.
  uint8_t c = cls & kClassMask;
  switch (kind) {
    case kArgNum: return c != kClassNumber;
    case kArgChar: return c != kClassCharacter;
    case kArgDate: return c != kClassDate && c != kClassDateTime;
    case kArgTable: return c != kClassTable;
    case kResultQuery: return c != kClassQuery;  // kind 21
    case kArgDt: return c != kClassDate && c != kClassDateTime && c != kClassTime;
    case kArgTm: return c != kClassDateTime && c != kClassTime;
    case 24: return c != kClassDatePart && c != kClassUnused;
    case 25:
    case kArgPart: return c != kClassDatePart && c != kClassTimePart && c != kClassUnused;
    case kArgTfmt: return c != kClassTimeFormat;
    default: return false;
  }
}

// Parse class of a field by its type bits.
uint8_t fieldClass(const FieldRecord* f) {
  // The first type bit that matches decides, so the order matters for a record with several bits
  // set. A field with none of these bits is character.
  if (f->kind & kKindNumeric) return kClassNumber;
  if (f->kind & kKindLogical) return kClassLogical;
  if (f->kind & kKindMemo) return kClassMemo;
  if (f->kind & kKindDate) return kClassDate;
  if (f->kind & kKindTime) return kClassTime;
  if (f->kind & kKindDateTime) return kClassDateTime;
  return kClassCharacter;
}

// Parse class of a call's result kind; lastClass serves kind 0x12.
uint8_t resultClass(uint8_t kind, uint8_t lastClass) {
  switch (kind) {
    case kResultCharacter: return kClassCharacter;
    case kResultDate: return kClassDate;
    case kResultTime: return kClassTime;
    case kResultDateTime: return kClassDateTime;
    case kResultQuery: return kClassQuery;
    // The call takes the class of its last written argument, without the empty-string flag: a
    // call's result is a computed value, not the literal that matchArgumentClass() may rewrite.
    case kResultArgument: return uint8_t(lastClass & ~kClassEmptyStringBit);
    default: return kind & kResultLogicalBit ? kClassLogical : kClassNumber;
  }
}

// Midnight is valid and the end of the day is not. A NaN fails both comparisons and is refused
// too.
bool validTime(double t) { return t >= 0 && t < kMicrosecondsPerDay; }

// Layout of a call marker, from the bottom: class of the latest argument, argument count, four
// bytes of function index (negative for a user function), then kTokFunction. The token lies on top
// so that the marker can be recognised from above.
constexpr size_t kMarkerSize = 7;
// The count must fit one byte, both in the marker and in the call instruction's operand.
constexpr uint8_t kMaxArgumentCount = 255;

}  // namespace

// Shift-reduce parser that emits code while it parses. shift() pushes a token or class and emits
// an operand's code at once; reduce() collapses the top of the stack and emits the operator or
// call, so the code comes out in postfix order. Stack, code buffer, argument classes and pending
// jumps live in the ParseState, which run() resets. Overflows are kept as flags that run() tests
// before each reduction, so reduce() never sees a half-pushed entry.
class ExprParser {
 public:
  ExprParser(ExprEngine& x, EvalContext& c, ParseState& s, uint8_t* value, size_t valueSize)
      : x_(x), c_(c), s_(s), value_(value), valueSize_(valueSize) {}

  int run(int* errorPosition);

 private:
  // ---- Parse stack ----
  uint8_t& at(size_t i) { return s_.stackBase[i]; }
  size_t top() const { return s_.stackUsed - 1; }
  void push(uint8_t b) {
    if (s_.stackUsed >= s_.stackSize) {
      s_.stackOverflow = true;
      return;
    }
    s_.stackBase[s_.stackUsed++] = b;
  }
  // Start of the lookahead entry (the top entry).
  size_t lookaheadStart() { return at(top()) == kTokFunction ? s_.stackUsed - kMarkerSize : top(); }
  // Moves the lookahead entry down so that it starts at to.
  void moveLookahead(size_t to) {
    // The entry may be a single byte or a seven-byte marker, and its old and new places can
    // overlap, hence memmove.
    size_t from = lookaheadStart();
    size_t n = s_.stackUsed - from;
    std::memmove(s_.stackBase + to, s_.stackBase + from, n);
    s_.stackUsed = to + n;
  }

  // ---- Code ----
  size_t codeOffset() const { return size_t(s_.code - s_.codeBase); }
  void emit(const void* bytes, size_t n) {
    // Once set, the flag blocks later writes even if they would fit, so no instruction can follow
    // a gap in the code.
    if (s_.codeOverflow || size_t(s_.codeLimit - s_.code) < n) {
      s_.codeOverflow = true;
      return;
    }
    std::memcpy(s_.code, bytes, n);
    s_.code += n;
  }
  void emitOp(uint8_t op, const void* operand = nullptr, size_t n = 0) {
    if (s_.codeOverflow) return;
    // Recorded before the opcode is written, so lastOpcode is the offset of the opcode byte and
    // not of its operands. Later rewrites of the last instruction rely on this.
    s_.lastOpcode = codeOffset();
    emit(&op, 1);
    if (n) emit(operand, n);
  }
  void emitOp32(uint8_t op, uint32_t operand) { emitOp(op, &operand, 4); }
  uint8_t lastOpcode() const { return s_.codeBase[s_.lastOpcode]; }
  FieldRecord* lastFieldPush() const {
    // A field push takes 5 bytes, so one at offset 40 must end at 45, the current offset. An
    // argument such as F+1 ends in an add opcode and gives null; (F) still qualifies, because
    // parentheses emit no code.
    if (s_.lastOpcode + 5 != codeOffset() || lastOpcode() != kOpField) return nullptr;
    return c_.FieldByIndex(loadWord(s_.codeBase + s_.lastOpcode + 1));
  }

  int fail(int code) {
    s_.reduceError = code;
    return -1;
  }

  int shift(int token);
  int reduce();
  int reduceArgument(bool closing);
  int checkArgument(size_t marker, uint8_t& cls, bool closing);
  int checkFixed(const uint8_t* kinds, size_t marker, uint8_t& cls, int b, bool closing);
  int checkCase(size_t marker, uint8_t& cls, int b, bool closing);
  int checkRepeating(const uint8_t* kinds, uint8_t& cls, int b, bool closing);
  bool matchArgumentClass(uint8_t& cls, uint8_t given);
  bool appendArgumentClass(uint8_t cls);
  // Class of argument k (from 0) of the call being reduced.
  uint8_t callArgumentClass(int b, int k) const {
    // The current argument b is not in the list yet, so the call's own classes are the last b - 1
    // entries. With 8 entries and b = 4, they start at index 5, and k = 2 reads index 7, the third
    // argument.
    return s_.argClasses[s_.argClassCount - size_t(b - 1) + size_t(k)];
  }
  int selectFunctionVariant(int32_t index, int count);
  int binaryOpcode(uint8_t op, uint8_t left, uint8_t right, uint8_t* opcodeOut, uint8_t* result);
  int endFailure();

  ExprEngine& x_;
  EvalContext& c_;
  ParseState& s_;
  uint8_t* value_;
  size_t valueSize_;
  int valueLength_ = 0;
  int tokenStart_ = 0;
};

// Returns 0 or an error code. Overflow is not reported here but left in the flags for run(). The
// value buffer already has the layout of the instruction's operands, so most cases copy it
// straight into the code.
int ExprParser::shift(int token) {
  switch (token) {
    case kTokStart: case kTokPlus: case kTokMinus: case kTokDivide: case kTokMultiply:
    case kTokPower: case kTokPercent: case kTokOpen: case kTokClose: case kTokComma:
    case kTokEnd: case kTokEqual: case kTokNotEqual: case kTokLessEqual: case kTokGreaterEqual:
    case kTokLess: case kTokGreater: case kTokAnd: case kTokOr: case kTokNot: case kTokContains:
      // A separator directly after '(' or ',' means an argument was left out. An explicit empty
      // argument is pushed and emitted, so f() reaches the call check as one empty argument and
      // f(a,,b) as three. reduceArgument() removes each comma it handles, which is why '(' is
      // normally the byte found here.
      if ((token == kTokComma || token == kTokClose) && s_.stackUsed &&
          (at(top()) == kTokOpen || at(top()) == kTokComma)) {
        push(kClassEmptyArg);
        emitOp(kOpEmptyArg);
      }
      push(uint8_t(token));
      return 0;
    case kTokNumber:
      push(kClassNumber);
      emitOp(kOpNumber, value_, 9);
      return 0;
    case kTokFunction: {
      int32_t index = tokenInt(value_);
      // The class and count start at zero; checkArgument() and reduceArgument() update them in
      // place on the stack.
      uint8_t marker[kMarkerSize] = {0, 0, 0, 0, 0, 0, uint8_t(kTokFunction)};
      std::memcpy(marker + 2, &index, 4);
      for (uint8_t b : marker) push(b);
      if (index == 70) s_.queryOffset = tokenStart_;
      return 0;
    }
    case kTokField: {
      uint32_t position = uint32_t(tokenInt(value_));
      const FieldRecord* f = c_.FieldByIndex(position);
      if (!f) return kErrUnrecognized;
      if (f->options & kOptCallsQuery) return kErrQueryIndirect;
      if (f->options & kOptDoubtfulRelation) return kErrFieldNotInTable;
      push(fieldClass(f));
      emitOp32(kOpField, position);
      return 0;
    }
    case kTokTable:
      push(kClassTable);
      emitOp32(kOpTable, uint32_t(tokenInt(value_)));
      return 0;
    case kTokTrue:
    case kTokFalse:
      push(kClassLogical);
      emitOp(token == kTokTrue ? kOpTrue : kOpFalse);
      return 0;
    case kTokString:
      // The count includes the NUL, so a count of 1 is the empty literal. It gets its own class
      // because it may later stand for an empty memo.
      push(loadWord(value_) <= 1 ? kClassEmptyString : kClassCharacter);
      emitOp(kOpString, value_, size_t(valueLength_));
      return 0;
    case kTokDate:
      if (tokenInt(value_) == kMaxDateMarker) return kErrInvalidDate;
      push(kClassDate);
      emitOp(kOpDate, value_, 4);
      return 0;
    case kTokAmbiguous:
      return kErrAmbiguousField;
    case kTokDateTime:
      if (!isValidDay(tokenInt(value_)) || !validTime(tokenDateTimeTime(value_))) return kErrInvalidDate;
      push(kClassDateTime);
      emitOp(kOpDateTime, value_, 12);
      return 0;
    case kTokTime:
      if (!validTime(tokenTime(value_))) return kErrInvalidDate;
      push(kClassTime);
      emitOp(kOpTime, value_ + 1, 8);
      return 0;
    case kTokDatePart: {
      // The token carries three integers: the class to push, then the tag and the value, each
      // narrowed to a byte for the constant instruction.
      push(uint8_t(tokenInt(value_, 0)));
      uint8_t operand[2] = {uint8_t(tokenInt(value_, 1)), uint8_t(tokenInt(value_, 2))};
      emitOp(kOpConstant, operand, 2);
      return 0;
    }
    default:
      return kErrUnrecognized;
  }
}

bool ExprParser::appendArgumentClass(uint8_t cls) {
  if (s_.argClassCount >= s_.argClasses.size()) {
    s_.stackOverflow = true;
    return false;
  }
  s_.argClasses[s_.argClassCount++] = cls;
  return true;
}

bool ExprParser::matchArgumentClass(uint8_t& cls, uint8_t given) {
  // The empty-string flag is ignored in the comparison and then cleared in the stack byte, so an
  // empty literal that matched a character argument counts as plain character from here on.
  if ((cls & ~kClassEmptyStringBit) == (given & ~kClassEmptyStringBit)) {
    cls &= uint8_t(~kClassEmptyStringBit);
    return true;
  }
  // An empty string literal where a memo is required becomes the empty
  // memo; the literal is the last instruction of the argument.
  if ((given & kClassMask) == kClassMemo && cls == kClassEmptyString && lastOpcode() == kOpString &&
      s_.lastOpcode + 6 == codeOffset()) {
    cls = kClassMemo;
    s_.codeBase[s_.lastOpcode] = kOpEmptyMemo;
    s_.code = s_.codeBase + s_.lastOpcode + 1;
    return true;
  }
  return false;
}

// kinds[0] is the number of declared arguments and kinds[b] describes argument b, counted from 1.
// cls refers to the stack byte, so a match may change it, and the last instruction may be
// rewritten as well.
int ExprParser::checkFixed(const uint8_t* kinds, size_t marker, uint8_t& cls, int b, bool closing) {
  int n = kinds[0];
  if (b > n) return kErrTooManyArguments;
  uint8_t kind = kinds[b];
  uint8_t k = kind & kArgKindMask;
  uint8_t c = cls & kClassMask;
  if (c == kClassEmptyArg) {
    // An empty argument passes if it is optional, or if the slot is kArgNone and the call closes
    // here, which is how f() fits a function without arguments.
    if (!(kind & kArgOptional) && !(k == kArgNone && closing)) return kErrRequiredArgument;
  } else {
    if (argumentKindMismatch(k, cls)) return kErrInvalidArgument;
    switch (k) {
      case kArgValue:
        if (c == kClassMemo || c == kClassTable) return kErrInvalidArgument;
        break;
      case kArgAny:
        if (c == kClassTable) return kErrInvalidArgument;
        break;
      case kArgText:
        if (c != kClassCharacter && c != kClassMemo) return kErrInvalidArgument;
        break;
      case kArgSame:
        // The marker still holds the class of the preceding argument, because reduceArgument()
        // overwrites it after this check.
        if (!matchArgumentClass(cls, at(marker))) return kErrInvalidArgument;
        break;
      case kArgNone:
        return kErrTooManyArguments;
      default:
        break;
    }
  }
  bool last = b == n;
  if (!last && (kind & kArgPrevious)) {
    FieldRecord* f = lastFieldPush();
    if (!f) return kErrFieldRequired;
    f->kind |= kKindDoubleBuffer;
  }
  // The field push becomes kOpPreviousField in place, which works because both instructions are 5
  // bytes with the same operand. The field record itself is marked as double-buffered, and that
  // mark is not undone if the parse fails later.
  if (last && (k == kArgField || (kind & kArgPrevious))) {
    FieldRecord* f = lastFieldPush();
    if (!f) return kErrFieldRequired;
    int32_t index = int32_t(loadWord(&at(marker + 2)));
    if (index == kSlotPrevious || (kind & kArgPrevious)) {
      s_.codeBase[s_.lastOpcode] = kOpPreviousField;
      f->kind |= kKindDoubleBuffer;
    }
  }
  return 0;
}

// Argument 1 is the tested value, even arguments are compared with it, odd ones from 3 are
// results, and the closing argument is the default. CASE(x, 1, "a", 2, "b", "c") closes with b =
// 6: "c" is checked against argument 3, as "b" was. Closing with an odd count or fewer than four
// arguments is an error.
int ExprParser::checkCase(size_t, uint8_t& cls, int b, bool closing) {
  uint8_t c = cls & kClassMask;
  if (c == kClassTable) return kErrInvalidArgument;
  if (c == kClassEmptyArg) return kErrRequiredArgument;
  if (closing) {
    if (b < 4 || b % 2) return kErrArgumentCount;
    return matchArgumentClass(cls, callArgumentClass(b, 2)) ? 0 : kErrInvalidArgument;
  }
  if (b == 1) return c == kClassMemo ? kErrInvalidArgument : 0;
  if (b % 2 == 0) {
    if (c == kClassMemo) return kErrInvalidArgument;
    return matchArgumentClass(cls, callArgumentClass(b, 0)) ? 0 : kErrInvalidArgument;
  }
  if (b == 3) return 0;
  return matchArgumentClass(cls, callArgumentClass(b, 2)) ? 0 : kErrInvalidArgument;
}

int ExprParser::checkRepeating(const uint8_t* kinds, uint8_t& cls, int b, bool closing) {
  // kinds[0] holds the group length as a negative byte: 0xFF is a group of 1 and 0xFE a group of
  // 2. With a group of 2, argument 5 has k = 0 and uses kinds[1].
  int group = 256 - kinds[0];
  int k = (b - 1) % group;
  uint8_t kind = kinds[1 + k];
  uint8_t c = cls & kClassMask;
  if (c == kClassEmptyArg) return kErrRequiredArgument;
  if (argumentKindMismatch(kind & 0xDF, cls)) return kErrInvalidArgument;
  if ((kind & kArgKindMask) == kArgValue) {
    // The first group fixes the classes. A kArgValue argument in a later group must have the same
    // class as the one at its position in the first group.
    if (b <= group) {
      if (c == kClassMemo || c == kClassTable) return kErrInvalidArgument;
    } else if (c != (callArgumentClass(b, k) & kClassMask)) {
      return kErrInvalidArgument;
    }
  }
  if (closing && b % group) return kErrRequiredArgument;
  return 0;
}

// Counts the argument in the marker, then picks the rule by kinds[0]: 0 for the CASE pattern, 0x80
// and above for a repeating group, anything else for a fixed list. It runs once for each argument,
// since each run raises the count.
int ExprParser::checkArgument(size_t marker, uint8_t& cls, bool closing) {
  uint8_t& count = at(marker + 1);
  if (count == kMaxArgumentCount) return kErrTooManyArguments;
  int b = ++count;
  int32_t index = int32_t(loadWord(&at(marker + 2)));
  const uint8_t* kinds = nullptr;
  if (index < 0) {
    const UserFunctionRecord* u = x_.FindUserFunctionById(uint32_t(-index));
    if (!u || u->argKinds.empty()) return kErrInvalidUserFunction;
    kinds = u->argKinds.data();
  } else {
    kinds = BuiltinFunctionTable()[index].argKinds;
    if (!kinds) return kErrUnrecognized;
  }
  if (kinds[0] == 0) return checkCase(marker, cls, b, closing);
  if (kinds[0] >= 0x80) return checkRepeating(kinds, cls, b, closing);
  return checkFixed(kinds, marker, cls, b, closing);
}

// Chooses the built-in slot and also drops the call's classes from the list. It must run once for
// each closed call, user functions included, or an enclosing call would read the wrong classes.
int ExprParser::selectFunctionVariant(int32_t index, int count) {
  int slot = index;
  if (index == kSlotDteAdd && count == 3 && s_.argClassCount >= 3) {
    uint8_t part = s_.argClasses[s_.argClassCount - 3] & kClassMask;
    uint8_t value = s_.argClasses[s_.argClassCount - 1] & kClassMask;
    // A time value with a date part, or a date value with a time part, needs both halves and goes
    // to the date-time variant. A time value with a time part goes to the time variant; a date
    // value with a date part keeps the original slot.
    if (value == kClassDateTime || (value == kClassTime && part == kClassDatePart) ||
        (value == kClassDate && part == kClassTimePart))
      slot = kSlotDteAddDateTime;
    else if (value == kClassTime)
      slot = kSlotDteAddTime;
  }
  s_.argClassCount -= std::min<size_t>(size_t(count), s_.argClassCount);
  return slot;
}

// Argument (closing false) and Call (closing true): the top is ',' or
// ')', below it the argument, '(' and the call marker.
int ExprParser::reduceArgument(bool closing) {
  size_t t = top();
  size_t marker = t - 2 - kMarkerSize;
  uint8_t& cls = at(t - 1);
  int32_t index = int32_t(loadWord(&at(marker + 2)));
  if (int e = checkArgument(marker, cls, closing)) return fail(e);
  bool folds = index == kSlotInlist || index == kSlotCase;
  int b = at(marker + 1);
  // Stored after the check, which needs the previous argument's class here, and before the call
  // closes, when resultClass() may return it.
  at(marker) = cls;
  // A full list is reported as a completed reduction; run() finds the overflow flag on its next
  // turn and stops.
  if (!appendArgumentClass(cls)) return 1;
  // Emitted after checkArgument(), because the empty-memo rewrite must still find the literal as
  // the last instruction.
  if (folds) emitOp(kOpFold);
  if (!closing) {
    // '(' and the marker stay, ready for the next argument.
    s_.stackUsed -= 2;  // the argument and the ','
    if (index == kSlotIif && b == 1) {
      if (s_.jumpTop + 1 >= kMaxPendingIifs) return fail(kErrNestedIif);
      emitOp32(kOpJumpIfEmpty, 0);
      // Remembers where the jump's offset field lies. The zero written there is a placeholder
      // until the target is known.
      s_.jumps[size_t(++s_.jumpTop)] = codeOffset() - 4;
    } else if (index == kSlotIif && b == 2 && s_.jumpTop >= 0 && !s_.codeOverflow) {
      size_t pending = s_.jumps[size_t(s_.jumpTop)];
      // The 5 skips the jump emitted next, so the conditional jump lands on the third argument.
      // With the field at 20 and the code now at 34, 34 + 5 - 20 = 19 is stored, and 20 + 19 = 39
      // is the first byte after that jump. The new pending field is then at 35. After a code
      // overflow the remembered offset may not be a placeholder, hence the test above.
      storeWord(s_.codeBase + pending, uint32_t(codeOffset() + 5 - pending));
      emitOp32(kOpJump, 0);
      s_.jumps[size_t(s_.jumpTop)] = codeOffset() - 4;
    }
    return 1;
  }
  // The call closes.
  const uint8_t* kinds = index < 0 ? x_.FindUserFunctionById(uint32_t(-index))->argKinds.data()
                                   : BuiltinFunctionTable()[index].argKinds;
  // Omitted trailing arguments are written out as empty ones, so a fixed-list call carries its
  // full count: f(a) with two further optional arguments is emitted with b = 3. Their classes are
  // appended too, to match the number dropped later. CASE and repeating calls keep the count as
  // written.
  if (kinds[0] >= 1 && kinds[0] < 0x80) {
    for (int k = b + 1; k <= kinds[0]; ++k) {
      if (!(kinds[k] & kArgOptional)) return fail(kErrRequiredArgument);
      emitOp(kOpEmptyArg);
      if (!appendArgumentClass(kClassEmptyArg)) return 1;
    }
    b = std::max(b, int(kinds[0]));
  }
  // The jump after the second argument is aimed at the call instruction, which is emitted below.
  // Taking the entry off the jump stack makes the enclosing IIF's jump current again.
  if (index == kSlotIif && s_.jumpTop >= 0) {
    size_t pending = s_.jumps[size_t(s_.jumpTop--)];
    if (!s_.codeOverflow) storeWord(s_.codeBase + pending, uint32_t(codeOffset() - pending));
  }
  uint8_t kind;
  uint8_t op;
  uint32_t word;
  if (index < 0) {
    const UserFunctionRecord* u = x_.FindUserFunctionById(uint32_t(-index));
    kind = u->resultKind;
    op = kOpUserCall;
    word = uint32_t(-index);
    selectFunctionVariant(index, b);
  } else {
    int slot = selectFunctionVariant(index, b);
    kind = BuiltinFunctionTable()[slot].resultKind;
    op = kOpBuiltin;
    word = uint32_t(slot);
  }
  uint8_t result = resultClass(kind, at(marker));
  if (result & kClassLogicalBit) word |= kCallLogical;
  uint8_t operand[5];
  storeWord(operand, word);
  operand[4] = uint8_t(b);
  emitOp(op, operand, 5);
  // The marker's first byte becomes the call's result, and everything above it is dropped, so the
  // call now looks like any other operand.
  at(marker) = result;
  s_.stackUsed = marker + 1;
  return 1;
}

// Checks the pair of classes and turns the general operator into the one for those classes. The
// order of the operands counts: a memo may stand left of a character value but not right of it,
// and number minus date is refused while date minus number is allowed.
int ExprParser::binaryOpcode(uint8_t op, uint8_t left, uint8_t right, uint8_t* opcodeOut,
                             uint8_t* result) {
  uint8_t l = left & kClassMask, r = right & kClassMask;
  auto dateLike = [](uint8_t c) { return c == kClassDate || c == kClassDateTime; };
  bool sameKind = l == r && (l == kClassNumber || l == kClassCharacter || l == kClassDate ||
                             l == kClassDateTime || l == kClassTime);
  bool allowed = sameKind || (r == kClassNumber && dateLike(l)) ||
                 (r == kClassDate && (l == kClassDateTime || l == kClassNumber)) ||
                 (r == kClassDateTime && (l == kClassDate || l == kClassNumber)) ||
                 (r == kClassCharacter && l == kClassMemo);
  if (!allowed) return kErrInvalidOperation;
  uint8_t opcode = op;
  if (opcode == kOpContains && l != kClassCharacter) return kErrInvalidOperation;
  uint8_t cls = l;
  if (dateLike(l) || dateLike(r)) {
    if (dateLike(l) && dateLike(r)) {
      // Two dates subtract to a number; apart from that they can only be compared.
      if (opcode == kOpSubtract) {
        opcode = kOpDateMinusDate;
        cls = kClassNumber;
      } else if (!(opcode >= kOpEqual && opcode <= kOpGreater)) {
        return kErrInvalidOperation;
      }
    } else if (opcode == kOpAdd) {
      opcode = kOpDatePlusNumber;
      cls = kClassDate;
    } else if (opcode == kOpSubtract && dateLike(l)) {
      opcode = kOpDateMinusNumber;
    } else {
      return kErrInvalidOperation;
    }
  } else if (l == kClassCharacter && r == kClassCharacter) {
    if (opcode == kOpAdd) opcode = kOpConcat;
    else if (opcode == kOpSubtract) opcode = kOpConcatTrim;
    else if (!isComparisonOpcode(opcode)) return kErrInvalidOperation;
  } else if (l == kClassMemo) {
    if (opcode != kOpEqual && opcode != kOpNotEqual) return kErrInvalidOperation;
  }
  // The result is never the empty literal itself, whatever its left side.
  *result = isComparisonOpcode(opcode) || isLogicalOpcode(opcode) ? uint8_t(kClassLogical)
                                                                  : uint8_t(cls & kClassMask);
  *opcodeOut = opcode;
  return 0;
}

// Counts the parentheses still on the stack to choose the message; pairs already reduced are gone.
// "(1+2" leaves one '(' and is reported as unbalanced.
int ExprParser::endFailure() {
  int open = 0, close = 0;
  size_t i = s_.stackUsed;
  while (i > 0) {
    uint8_t b = at(i - 1);
    if (b == kTokFunction && i >= kMarkerSize) {
      // A marker is skipped whole, since its count or index bytes could have the same value as a
      // parenthesis token.
      i -= kMarkerSize;
      continue;
    }
    if (b == kTokOpen) ++open;
    else if (b == kTokClose) ++close;
    --i;
  }
  return fail(open == close ? kErrSyntax : kErrUnbalanced);
}

// 1 when a reduction was made, 0 when none applies, -1 on error.
int ExprParser::reduce() {
  size_t t = top();
  uint8_t look = at(t);
  size_t la = lookaheadStart();
  // Accept.
  if (look == kTokEnd && la >= 2 && at(la - 2) == kTokStart) {
    uint8_t c = at(la - 1) & kClassMask;
    // The whole text is now one operand between the start and end tokens. A table, an empty
    // argument or a date part cannot be the value of an expression and falls through to the
    // failure below.
    if (isOperandClass(at(la - 1)) &&
        (c == kClassNumber || c == kClassCharacter || c == kClassDate || c == kClassMemo ||
         c == kClassQuery || c == kClassDateTime || c == kClassTime)) {
      emitOp(kOpEnd);
      s_.stackUsed -= 3;
      s_.done = true;
      return 1;
    }
  }
  // Argument and Call.
  if ((look == kTokComma || look == kTokClose) && t >= 2 + kMarkerSize && isOperandClass(at(t - 1)) &&
      at(t - 2) == kTokOpen && at(t - 3) == kTokFunction)
    return reduceArgument(look == kTokClose);
  // Parentheses.
  if (look == kTokClose && t >= 3 && at(t - 2) == kTokOpen && at(t - 3) != kTokFunction &&
      isOperandClass(at(t - 1))) {
    uint8_t c = at(t - 1) & kClassMask;
    if (c == kClassNumber || c == kClassCharacter || c == kClassDate || c == kClassQuery ||
        c == kClassDateTime || c == kClassTime) {
      // The operand takes the place of '(' with its flag bits intact, and no code is emitted.
      at(t - 2) = at(t - 1);
      s_.stackUsed = t - 1;
      return 1;
    }
  }
  // An operand on top has to wait for the token after it: in 2+3*4, the 3 belongs to the '*',
  // which is not known until it has been read.
  if (!isOperandClass(look) && la >= 3) {
    uint8_t lookPrecedence = operatorRow(look).binaryPrecedence;
    uint8_t right = at(la - 1), op = at(la - 2), left = at(la - 3);
    // Binary.
    const OperatorRow& row = operatorRow(op);
    // Equal precedence reduces at once, so operators of the same level group from the left: 8-3-2
    // is (8-3)-2.
    if (isOperandClass(right) && isOperandClass(left) && row.binaryPrecedence &&
        row.binaryPrecedence >= lookPrecedence) {
      uint8_t opcode, result;
      if (int e = binaryOpcode(row.binaryOpcode, left, right, &opcode, &result)) return fail(e);
      emitOp(opcode);
      at(la - 3) = result;
      moveLookahead(la - 2);
      return 1;
    }
    // Unary.
    if (isOperandClass(right) && (right & kClassMask) == kClassNumber && row.unaryPrecedence &&
        !isOperandClass(left) && row.unaryPrecedence >= lookPrecedence) {
      emitOp(row.unaryOpcode);
      at(la - 2) = right;
      moveLookahead(la - 1);
      return 1;
    }
  }
  // After the end token there is nothing left to shift, so a stack that cannot be reduced is an
  // error.
  if (look == kTokEnd) return endFailure();
  return 0;
}

// Reduces as long as a rule applies and shifts a token when none does. Returns 0 or the error
// code, with the text offset of the error in errorPosition if that is not null.
int ExprParser::run(int* errorPosition) {
  const char* text = x_.compileText();
  const char* p = KesAppExpr::SkipWhiteSpace(text);
  s_.jumpTop = -1;
  s_.argClassCount = 0;
  s_.codeOverflow = s_.stackOverflow = false;
  s_.done = false;
  s_.stackUsed = 0;
  s_.code = s_.codeBase;
  s_.lastOpcode = s_.lastOpcodeBefore = 0;
  s_.reduceError = 0;
  x_.preferTableNames = 0;
  x_.nameGrowthReserve = x_.functionGrowthReserve = 0;
  tokenStart_ = int(p - text);
  int previousStart = tokenStart_;
  int error = shift(kTokStart);
  while (!error) {
    if (s_.codeOverflow) error = kErrCodeOverflow;
    else if (s_.stackOverflow) error = kErrStackOverflow;
    if (error) break;
    s_.lastOpcodeBefore = s_.lastOpcode;
    s_.reduceError = 0;
    int r = reduce();
    if (r < 0) {
      error = s_.reduceError;
      break;
    }
    if (s_.done) break;
    if (r > 0) continue;
    previousStart = tokenStart_;
    tokenStart_ = int(p - text);
    int token = x_.TokenizeExpression(&p, value_, valueSize_, &valueLength_, true);
    error = shift(token);
  }
  // Accepting emits the end opcode and leaves the loop without another overflow test, so the test
  // is repeated here.
  if (!error && s_.codeOverflow) error = kErrCodeOverflow;
  if (!error) return 0;
  x_.nameGrowthReserve = x_.functionGrowthReserve = 0;
  // These errors show up when the ',' or ')' after the argument has already been read. The
  // position therefore goes back one token, to the last token of the argument itself.
  bool before = error == kErrTooManyArguments || error == kErrInvalidArgument ||
                error == kErrArgumentCount || error == kErrFieldRequired;
  if (errorPosition) *errorPosition = before ? previousStart : tokenStart_;
  return error;
}

int ExprEngine::ParseTokens(int* errorPosition) {
  if (!m_parse.codeBase || !m_parse.stackBase) return kErrCodeOverflow;
  ExprParser parser(*this, ctx(), m_parse, m_tokenValue.data(), m_tokenValue.size());
  return parser.run(errorPosition);
}

// Built-ins are searched before user functions, so a built-in wins when names are equal apart from
// case. An unknown name gives an empty string; a function without a kind list gives its name and
// "()".
char* ExprEngine::FormatFunctionSignature(const char* name, char out[80]) {
  out[0] = 0;
  const uint8_t* kinds = nullptr;
  std::string_view word(name);
  const BuiltinFunction* table = BuiltinFunctionTable();
  const char* found = nullptr;
  for (int slot = 0; table[slot].name && !found; ++slot) {
    if (table[slot].name[0] && compareNoCase(table[slot].name, word) == 0) {
      found = table[slot].name;
      kinds = table[slot].argKinds;
    }
  }
  for (const UserFunctionRecord* u = m_userFunctions; u && !found; u = u->next) {
    if (compareNoCase(u->name, word) == 0) {
      found = u->name.c_str();
      kinds = u->argKinds.empty() ? nullptr : u->argKinds.data();
    }
  }
  if (!found) return out;
  std::string text = found;
  text += '(';
  auto label = [](uint8_t kind) -> std::string {
    // The logical bit is tested before the kind, so it decides the label whatever kind is stored
    // with it.
    if (kind & kArgLogical) return std::string(resourceString(1607));
    switch (kind & kArgKindMask) {
      case kArgNum: return std::string(resourceString(1603));
      case kArgChar: return std::string(resourceString(1602));
      case kArgDate: return std::string(resourceString(1604));
      case kArgField: return std::string(resourceString(1605));
      case kArgTable: return std::string(resourceString(1606));
      case kArgDt:
      case kArgTm: return std::string(resourceString(1612));
      case kArgPart: return std::string(resourceString(1611));
      case kArgNone: return std::string();
      default: return std::string(resourceString(1608));
    }
  };
  auto withOptional = [&](uint8_t kind) {
    std::string l = label(kind);
    if (!(kind & kArgOptional) || l.empty()) return l;
    std::string opt(resourceString(1601));
    // A resource string chooses whether the word for "optional" goes before or after the label, so
    // that translations can follow their own word order.
    return resourceString(1600) == "1" ? opt + l : l + opt;
  };
  if (kinds) {
    if (kinds[0] == 0) {
      text += std::string(resourceString(1608)) + "...";
    } else if (kinds[0] >= 0x80) {
      // Repeating functions show the first kind of the group followed by dots.
      text += withOptional(kinds[1]) + "...";
    } else {
      for (int k = 1; k <= kinds[0]; ++k) {
        if (k > 1) text += ',';
        text += withOptional(kinds[k]);
      }
    }
  }
  text += ')';
  // Longer signatures are cut at 79 characters, which leaves room for the NUL in the 80-byte
  // buffer.
  size_t n = std::min<size_t>(text.size(), 79);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return out;
}

}  // namespace kes
