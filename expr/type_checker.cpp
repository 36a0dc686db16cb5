/*
** The type checker (see type_checker.h): one pass over compiled code on a
** stack of type descriptors, following user-function calls into their
** bodies, then the result stored into the field.
**
** The descriptors live in the value stack's memory and the user-function
** frames are the interpreter's, so the pass must never run while an
** expression is evaluated. While the stack has overflowed pushes and pops
** do nothing and every instruction still steps over its operands; the end
** then gives the field its default display.
*/
#include "expr/type_checker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/helpers.h"
#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"

namespace kes {

// ---- Descriptors in the stack's memory ----

void encodeTypeDescriptor(const TypeDescriptor& d, uint8_t* out) {
  // The layout is five 32-bit words at offsets 0 to 16, two single bytes at 20 and 21, and the
  // double at 22, which is not aligned and so goes through storeDouble. decodeTypeDescriptor reads
  // the same offsets, so the two must change together.
  storeWord(out, d.typeClass);
  storeWord(out + 4, d.format);
  storeWord(out + 8, d.format2);
  storeWord(out + 12, d.length);
  storeWord(out + 16, d.width);
  out[20] = d.decimals;
  out[21] = d.integerDigits;
  storeDouble(out + 22, d.value);
}

TypeDescriptor decodeTypeDescriptor(const uint8_t* in) {
  TypeDescriptor d;
  d.typeClass = loadWord(in);
  d.format = loadWord(in + 4);
  d.format2 = loadWord(in + 8);
  d.length = loadWord(in + 12);
  d.width = loadWord(in + 16);
  d.decimals = in[20];
  d.integerDigits = in[21];
  d.value = loadDouble(in + 22);
  return d;
}

void ExprEngine::PushTypeDescriptor(const TypeDescriptor& d) {
  // The overflow flag is sticky: once set, it holds until CheckExpressionTypes clears it for the
  // next pass. One descriptor that does not fit therefore decides the outcome of the whole pass.
  if (typeCheckOverflow) return;
  if (!stackTop || size_t(stackLimit - stackTop) < kTypeDescriptorSize) {
    typeCheckOverflow = 1;
    return;
  }
  encodeTypeDescriptor(d, stackTop);
  stackTop += kTypeDescriptorSize;
}

void ExprEngine::PopTypeDescriptor(TypeDescriptor* out) {
  // On either early return *out is left as the caller had it, which is why callers hand in a
  // freshly constructed descriptor and can go on computing with it.
  if (typeCheckOverflow) return;
  // Fewer descriptors than an instruction takes: treated as an overflow.
  if (!stackTop || size_t(stackTop - stackBase) < kTypeDescriptorSize) {
    typeCheckOverflow = 1;
    return;
  }
  stackTop -= kTypeDescriptorSize;
  *out = decodeTypeDescriptor(stackTop);
}

void ExprEngine::PushKeywordConstant(uint8_t tag, uint8_t value) {
  TypeDescriptor d;
  // The keyword's tag travels in integerDigits and its value in the value member, so integerDigits
  // is not a digit count when the class is kTypeKeyword.
  d.typeClass = kTypeKeyword | kTypeConstant;
  d.integerDigits = tag;
  d.value = value;
  PushTypeDescriptor(d);
}

int32_t ExprEngine::characterCap() const {
  if (isXbase()) return ctx().wideText() ? 512 : 254;
  return maxStringLength;
}

// ---- Result builders ----

void pushNumericResultFormatted(ExprEngine& c, int i, int d, uint32_t format) {
  // Digits and decimals are forced into 19 places, giving up decimals beyond two first and integer
  // digits only after that. With i = 18 and d = 4 the sum is 22, so d becomes 2, and as 20 is
  // still too many i becomes 17. With i = 12 and d = 9 cutting d to 2 is enough, and the width is
  // 14.
  i = std::clamp(i, 0, 255);
  d = std::clamp(d, 0, 255);
  if (i == 0 && d == 0) i = 1;
  if (i + d > 19) {
    if (d > 2) d = 2;
    if (i + d > 19) i = 19 - d;
  }
  TypeDescriptor r;
  r.typeClass = kTypeNumeric;
  r.format = format;
  r.width = uint32_t(i + d);
  r.decimals = uint8_t(d);
  r.integerDigits = uint8_t(i);
  c.PushTypeDescriptor(r);
}

void pushNumericResult(ExprEngine& c, int i, int d) { pushNumericResultFormatted(c, i, d, kFormatNumeric); }

void pushCharacterResultFormatted(ExprEngine& c, int64_t w, int64_t l, uint32_t format) {
  // Width and length arrive as 64-bit values so that callers can add two 32-bit widths without
  // wrapping; both are then cut to the cap, and negative ones become 0.
  int64_t cap = c.characterCap();
  TypeDescriptor r;
  r.typeClass = kTypeCharacter;
  r.format = format;
  r.width = uint32_t(std::clamp<int64_t>(w, 0, cap));
  r.length = uint32_t(std::clamp<int64_t>(l, 0, cap));
  c.PushTypeDescriptor(r);
}

void pushCharacterResult(ExprEngine& c, int64_t w, int64_t l) {
  pushCharacterResultFormatted(c, w, l, kFormatCharacter);
}

void pushMemoResult(ExprEngine& c, int64_t w, int64_t l) {
  pushCharacterResultFormatted(c, w, l, kFormatLongText);
}

namespace {

uint32_t logicalWidth(const ExprEngine& c) {
  return uint32_t(std::max(c.context().logicalWidth(), 0));
}

TypeDescriptor fixedDescriptor(uint32_t typeClass, uint32_t format, uint32_t format2, uint32_t width) {
  TypeDescriptor r;
  r.typeClass = typeClass;
  r.format = format;
  r.format2 = format2;
  r.width = width;
  return r;
}

// A logical value: as wide as the longer of the document's True and False.
TypeDescriptor logicalDescriptor(const ExprEngine& c, uint32_t constant = 0, double value = 0) {
  TypeDescriptor r = fixedDescriptor(kTypeLogical | constant, kFormatCharacter, 0, logicalWidth(c));
  r.integerDigits = 1;
  r.value = value;
  return r;
}

}  // namespace

void pushLogicalResult(ExprEngine& c) { c.PushTypeDescriptor(logicalDescriptor(c)); }

void pushDateResult(ExprEngine& c) {
  c.PushTypeDescriptor(fixedDescriptor(kTypeDate, kFormatDate, 0, 8));
}

void pushDatetimeResult(ExprEngine& c) {
  c.PushTypeDescriptor(fixedDescriptor(kTypeDateTime, kFormatDate, kFormat2DateTime, 24));
}

void pushTimeResult(ExprEngine& c) {
  c.PushTypeDescriptor(fixedDescriptor(kTypeTime, kFormatTime, kFormat2Time, 13));
}

void keepArgumentType(ExprEngine& c) {
  // The result has the argument's type and display but not its known value, so the constant bit is
  // cleared. If there is no argument, the pop sets the overflow flag and the push then does
  // nothing.
  TypeDescriptor d;
  c.PopTypeDescriptor(&d);
  d.typeClass &= ~uint32_t(kTypeConstant);
  c.PushTypeDescriptor(d);
}

// ---- Conversions and formats ----

void ExprEngine::LogicalToNumericType(TypeDescriptor* d) {
  // Other classes pass through unchanged, so arithmetic can call this on both operands without
  // testing them first. The constant bit survives, and a nonzero constant becomes exactly 1.
  if (d->cls() != kTypeLogical) return;
  d->typeClass = kTypeNumeric | (d->typeClass & kTypeConstant);
  d->format = kFormatNumeric;
  d->format2 = 0;
  d->width = 1;
  d->decimals = 0;
  d->integerDigits = 1;
  if (d->isConstant() && d->value != 0) d->value = 1;
}

uint32_t ExprEngine::ArithmeticResultFormat(int op, uint32_t left, uint32_t right) {
  // Only the low hex digit of each format takes part, and the result is rebuilt on 0x3000. Adding
  // 0x3006 and 0x3005 gives 0x3006, dividing 0x3006 by 0x3006 gives 0x3007, and dividing 0x3006 by
  // 0x3005 keeps the left operand's 6. Order therefore matters for division and power, but not for
  // the other operators.
  uint32_t a = left & 0xF, b = right & 0xF, digit;
  switch (op) {
    case kOpAdd:
    case kOpSubtract:
      digit = a == b ? a : (a == 6 || b == 6) ? 6 : 5;
      break;
    case kOpDivide:
    case kOpPower:
      digit = a == b ? (a == 6 ? 7 : 5) : a;
      break;
    case kOpMultiply:
      digit = a == b ? (a == 7 ? 7 : 5) : (a == 6 || b == 6) ? 6 : (a == 7 || b == 7) ? 7 : 5;
      break;
    default:
      digit = 5;
  }
  return 0x3000 + digit;
}

int ExprEngine::ApplyDefaultFieldFormat() {
  // Used wherever the pass cannot reach a result. It returns 0 even then, so a caller cannot tell
  // from the return value that defaults were applied. format2 is set only for date-time and time
  // fields and otherwise keeps what it held.
  FieldRecord* f = typeCheckField;
  if (!f) return 0;
  switch (f->type()) {
    case kKindNumeric: f->format = kFormatNumeric; f->width = 1; break;
    case kKindLogical: f->format = kFormatCharacter; f->width = int32_t(logicalWidth(*this)); break;
    case kKindDate: f->format = kFormatDate; f->width = 8; break;
    case kKindMemo: f->format = kFormatLongText; f->width = 254; break;
    case kKindDateTime: f->format = kFormatDate; f->format2 = kFormat2DateTime; f->width = 24; break;
    case kKindTime: f->format = kFormatTime; f->format2 = kFormat2Time; f->width = 13; break;
    default: f->format = kFormatCharacter; f->width = 254; break;
  }
  f->decimals = 0;
  f->lengthLow = f->lengthHigh = 0;
  return 0;
}

// ---- Frames over descriptors ----

int ExprEngine::PushTypeFrame(int n) {
  InterpreterFrames& f = *frames;
  // A return of 1 means the frame was not made and nothing was changed. A depth of -1 stands for
  // no frame at all.
  if (f.frameDepth >= kMaxFrames - 1 || n < 0 || n > 127) return 1;
  int depth = f.frameDepth + 1;
  // The frames' arguments lie end to end in argumentSlots. If frame 0 has 3 arguments, frame 1
  // starts at slot 3, and with 2 arguments of its own it fills slots 3 and 4. kMaxFrames limits
  // the total number of slots as well as the depth.
  int base = depth == 0 ? 0 : f.frameBase[size_t(depth - 1)] + f.frameArgCounts[size_t(depth - 1)];
  if (base + n > kMaxFrames) return 1;
  f.frameDepth = depth;
  f.frameArgCounts[size_t(depth)] = uint8_t(n);
  f.frameBase[size_t(depth)] = uint8_t(base);
  // Each slot holds the address just past its descriptor, not its start. For two arguments the
  // first slot is one descriptor below stackTop and the second is stackTop itself, so readers must
  // subtract kTypeDescriptorSize.
  for (int i = 0; i < n; ++i)
    f.argumentSlots[size_t(base + i)] = stackTop - size_t(n - 1 - i) * kTypeDescriptorSize;
  f.frameArgumentBase = base;
  return 0;
}

void ExprEngine::PushFrameArgumentType(int k) {
  InterpreterFrames& f = *frames;
  // An index outside the current frame, or a slot that points outside the live part of the stack,
  // yields an empty-argument descriptor instead of an error.
  TypeDescriptor d;
  d.typeClass = kTypeEmptyArg;
  if (f.frameDepth >= 0 && k >= 0 && k < f.frameArgCounts[size_t(f.frameDepth)]) {
    const uint8_t* end = f.argumentSlots[size_t(f.frameArgumentBase + k)];
    if (end - stackBase >= ptrdiff_t(kTypeDescriptorSize) && end <= stackTop)
      d = decodeTypeDescriptor(end - kTypeDescriptorSize);
  }
  PushTypeDescriptor(d);
}

void ExprEngine::PopTypeFrame() {
  InterpreterFrames& f = *frames;
  if (f.frameDepth < 0) return;
  int n = f.frameArgCounts[size_t(f.frameDepth)];
  // The function's result lies above its arguments and is moved down over the first one: A, B, R
  // becomes R. Without arguments it is already in place. After an overflow the stack is left
  // alone, but the frame is still removed so that depth and calls stay in step.
  if (!typeCheckOverflow && n > 0) {
    uint8_t* first = f.argumentSlots[size_t(f.frameArgumentBase)] - kTypeDescriptorSize;
    if (first >= stackBase && stackTop - first >= ptrdiff_t(kTypeDescriptorSize)) {
      std::memmove(first, stackTop - kTypeDescriptorSize, kTypeDescriptorSize);
      stackTop = first + kTypeDescriptorSize;
    }
  }
  --f.frameDepth;
  f.frameArgumentBase = f.frameDepth < 0 ? 0 : f.frameBase[size_t(f.frameDepth)];
}

// ---- The pass ----

namespace {

// Descriptor of a number literal: decimals from the indicator byte,
// integer digits from the value printed with those decimals.
TypeDescriptor numberLiteral(uint8_t indicator, double value, char decimalChar) {
  // The indicator is the number of decimals plus one; 0 and 1 both mean none.
  int d = indicator > 0 ? indicator - 1 : 0;
  int i = 0;
  bool negative = value < 0;
  // Values this large skip the printing, which bounds the text: below 1e20 there are at most 20
  // integer digits, and with a sign, a point and up to 254 decimals the result fits the buffer.
  // The 20 is cut down by the limit further on.
  if (std::fabs(value) >= 1e20) {
    i = 20;
  } else {
    // Printed as printf's "%.*f" prints it (to_chars is its exact
    // equivalent, and quicker: a script of many calculations has as many
    // literals).
    char text[32 + 256];
    const auto printed = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, d);
    *(printed.ec == std::errc() ? printed.ptr : text) = 0;
    // Leading zeros are not counted, so 0.25 with two decimals has no integer digits and a width
    // of 2. The digits are counted after rounding: 9.99 printed with one decimal is 10.0 and has
    // two.
    const char* p = text;
    if (*p == '-') ++p;
    while (*p == '0') ++p;
    for (; *p && *p != '.' && *p != decimalChar; ++p) ++i;
  }
  if (i == 0 && d == 0) i = 1;
  // The minus sign takes up an integer place: -12.5 with one decimal gets 3 integer digits and a
  // width of 4.
  if (negative) ++i;
  // This is the same limit of 19 places that pushNumericResultFormatted applies, so a literal and
  // a computed number obey one rule.
  if (i + d > 19) {
    if (d > 2) d = 2;
    if (i + d > 19) i = 19 - d;
  }
  TypeDescriptor r;
  r.typeClass = kTypeNumeric | kTypeConstant;
  r.format = kFormatNumeric;
  r.integerDigits = uint8_t(i);
  r.decimals = uint8_t(d);
  r.width = uint32_t(i + d);
  r.value = value;
  return r;
}

// Descriptor of a string literal with the number its text reads as.
TypeDescriptor stringLiteral(const char* text, uint32_t count, char decimalChar, uint8_t hardSpace) {
  // The stored count includes the closing NUL. An empty literal still gets a width and length of
  // 1.
  uint32_t n = count ? count - 1 : 0;
  TypeDescriptor r;
  r.typeClass = kTypeCharacter | kTypeConstant;
  r.format = kFormatCharacter;
  r.width = r.length = std::max<uint32_t>(n, 1);
  uint32_t k = 0;
  auto blank = [&](uint8_t ch) { return ch == ' ' || ch == hardSpace; };
  while (k < n && blank(uint8_t(text[k]))) ++k;
  // Counts the places of a number at the start of the text, with the minus sign as a digit, and
  // stops at a second point or any other character. The text " -12.50x" gives 3 digits and 2
  // decimals, and the value read below is -12.5.
  int digits = 0, decimals = 0;
  uint32_t start = k;
  if (k < n && text[k] == '-') {
    ++digits;
    ++k;
  }
  bool point = false;
  for (; k < n; ++k) {
    char ch = text[k];
    if (ch == decimalChar || ch == '.') {
      if (point) break;
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      ++(point ? decimals : digits);
    } else {
      break;
    }
  }
  // The value as the C run time reads it: sign, digits, point, exponent.
  uint32_t end = std::min<uint32_t>(n, start + 99);
  const char* from = text + start;
  // std::from_chars does not accept a leading plus sign, so it is stepped over here.
  if (from < text + end && *from == '+') ++from;
  // The start value matters: std::from_chars leaves it untouched when the text is not a number, so
  // such a literal counts as 0.
  double value = 0.0;
  std::from_chars(from, text + end, value);
  r.integerDigits = uint8_t(std::clamp(digits, 1, 255));
  r.decimals = uint8_t(std::min(decimals, 255));
  r.value = value;
  return r;
}

}  // namespace

void ExprEngine::storeTypeResult() {
  FieldRecord* f = typeCheckField;
  TypeDescriptor d;
  // If the code left nothing on the stack, this pop itself sets the overflow flag, and the last
  // line of the method then replaces everything stored here with the defaults.
  PopTypeDescriptor(&d);
  if (!f) return;
  f->format = d.format;
  // A format2 that is already kFormat2Time or lower is kept; only a higher one is replaced by the
  // result's.
  if (f->format2 > kFormat2Time) f->format2 = d.format2;
  f->decimals = d.decimals;
  f->width = int32_t(std::min<uint32_t>(d.width, 254));
  if (f->width == 0) f->width = 1;
  uint32_t length = std::min<uint32_t>(d.length, 0xFFFF);
  // The comparison has to come before the two length bytes are overwritten. Outside Xbase mode,
  // buffers allocated for another length are released here so that none of the old size remains in
  // use.
  if (!isXbase() && (f->value || f->previousValue) && uint32_t(f->resultLength()) != length) {
    // The next run allocates the buffers at the new size.
    EvalContext& c = ctx();
    // The address is saved before the release because the loop below looks for other fields
    // holding the same one. It is only compared, not read through.
    uint8_t* value = f->value;
    if (f->isMemo()) {
      c.FreeMemoBuffers(f);
    } else {
      processHeapFree(f->value);
      processHeapFree(f->previousValue);
    }
    // Duplicate fields may share this field's buffer. Their pointers are cleared too, or they
    // would go on pointing at freed memory.
    for (FieldRecord* g = c.firstField(); g; g = g->nextInList)
      if (g != f && g->isDuplicate() && value && g->value == value) g->value = g->previousValue = nullptr;
    f->value = f->previousValue = nullptr;
    f->valueSize = f->previousSize = 0;
  }
  // The length is split over two bytes: 300 is stored as 44 in the low byte and 1 in the high one.
  f->lengthLow = uint8_t(length & 0xFF);
  f->lengthHigh = uint8_t(length >> 8);
  if (typeCheckOverflow) ApplyDefaultFieldFormat();
}

// Opcode 36: false when the pass must stop with the field's defaults.
bool ExprEngine::checkUserCall(int* entered, bool* fallback) {
  ExprEngine& c = *this;
  // The operand is a 32-bit word holding the function id, then one byte with the argument count.
  // The code pointer moves past both before anything else, so it is already the return address if
  // the body is entered.
  uint32_t word = loadWord(codePointer);
  int count = codePointer[4];
  codePointer += 5;
  callArgCount = count;
  const UserFunctionRecord* u = FindUserFunctionById(word & kCallIdMask);
  if (!u) return false;
  auto dropArguments = [&] {
    if (typeCheckOverflow) return;
    size_t n = size_t(count) * kTypeDescriptorSize;
    // Drops as many descriptors as the call has arguments, but does not go below the base if fewer
    // are there.
    stackTop = size_t(stackTop - stackBase) >= n ? stackTop - n : stackBase;
  };
  // A function that calls itself would be entered without end, so running out of frames or return
  // slots switches the rest of the pass to fallback. From then on no body is entered, and each
  // call to a known function counts as its declared result kind.
  if (*fallback || *entered >= kMaxFrames || PushTypeFrame(count)) {
    *fallback = true;
    // All frames are given up, so argument opcodes in bodies still being walked now get the
    // empty-argument descriptor.
    frames->frameDepth = -1;
    dropArguments();
    switch (u->resultKind & ~kResultLogicalBit) {
      case kResultNumber: pushNumericResult(c, 1, 0); break;
      case kResultDate: pushDateResult(c); break;
      case kResultDateTime: pushDatetimeResult(c); break;
      case kResultTime: pushTimeResult(c); break;
      default: pushCharacterResult(c, 1, 0); break;
    }
    return true;
  }
  if (!u->code.empty()) {
    // Entering a body only redirects the code pointer; the loop in CheckExpressionTypes walks on
    // there and comes back through returnStack when it meets the body's kOpEnd.
    frames->returnStack[size_t(*entered)] = codePointer;
    ++*entered;
    codePointer = u->code.data();
    return true;
  }
  // Declared but not compiled: its declared kind decides.
  --frames->frameDepth;
  // The frame is undone by hand because PopTypeFrame expects a result above the arguments, and
  // none has been pushed yet. Arguments go first, then the declared type takes their place.
  frames->frameArgumentBase = frames->frameDepth < 0 ? 0 : frames->frameBase[size_t(frames->frameDepth)];
  dropArguments();
  switch (u->resultKind) {
    case kResultNumber: pushNumericResult(c, 6, 0); break;
    case kResultDate: pushDateResult(c); break;
    case kResultDateTime: pushDatetimeResult(c); break;
    case kResultTime: pushTimeResult(c); break;
    case kResultLogical: PushTypeDescriptor(logicalDescriptor(c, kTypeConstant, 0)); break;
    default: pushCharacterResult(c, 10, 0); break;
  }
  return true;
}

int ExprEngine::CheckExpressionTypes(const uint8_t* code, FieldRecord* field) {
  typeCheckField = field;
  // Without code, or for an SQL expression field outside Xbase mode, the field's display stays
  // exactly as it was; no defaults are applied.
  if (!code || (!isXbase() && field && (field->options & kOptCallsSqlExp))) return 0;
  if (!stackBase || !frames) return ApplyDefaultFieldFormat();
  ExprEngine& c = *this;
  const BuiltinFunction* table = BuiltinFunctionTable();
  char decimalChar = ctx().decimalChar();
  codePointer = code;
  stackTop = stackBase;
  typeCheckOverflow = 0;
  frames->frameDepth = -1;
  frames->frameArgumentBase = 0;
  int entered = 0;
  bool fallback = false;
  // Jumps are not followed and user calls are bounded by kMaxFrames, so the loop moves forward
  // through each piece of code until the outermost kOpEnd or an early return.
  for (;;) {
    uint8_t op = *codePointer++;
    TypeDescriptor l, r;
    switch (op) {
      case kOpAdd:
      case kOpSubtract:
        // The right operand was pushed last and so comes off first; the format rules for division
        // depend on keeping the two apart.
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        LogicalToNumericType(&l);
        LogicalToNumericType(&r);
        // Addition gets one more integer digit for a carry, subtraction does not. For 99.5 + 1.25
        // the operands have 2 and 1 integer digits, so the result has 3, with 2 decimals and a
        // width of 5.
        pushNumericResultFormatted(c, std::max(l.integerDigits, r.integerDigits) + (op == kOpAdd),
                                   std::max(l.decimals, r.decimals),
                                   ArithmeticResultFormat(op, l.format, r.format));
        break;
      case kOpDivide:
      case kOpPower:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        LogicalToNumericType(&l);
        LogicalToNumericType(&r);
        // The size of a quotient or power is not estimated: the result takes the left operand's
        // digits and decimals.
        pushNumericResultFormatted(c, l.integerDigits, l.decimals,
                                   ArithmeticResultFormat(op, l.format, r.format));
        break;
      case kOpMultiply:
      case kOpPercent:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        LogicalToNumericType(&l);
        LogicalToNumericType(&r);
        // Integer digits add up, since a product can have as many as both factors together. Two
        // decimals on either side win over a larger count: 12.50 times 0.125 gets 2 decimals, not
        // 3. The percent operator shares these rules, including the multiplication format.
        pushNumericResultFormatted(
            c, l.integerDigits + r.integerDigits,
            l.decimals == 2 || r.decimals == 2 ? 2 : std::max(l.decimals, r.decimals),
            ArithmeticResultFormat(kOpMultiply, l.format, r.format));
        break;
      case kOpUnaryPlus:
      case kOpNegate:
        PopTypeDescriptor(&l);
        LogicalToNumericType(&l);
        // A constant that turns negative needs a place for its sign, so 5 with one digit becomes
        // -5 with two. A constant that turns positive keeps the place it had.
        if (op == kOpNegate && l.isConstant()) {
          l.value = -l.value;
          if (l.value < 0) {
            ++l.integerDigits;
            ++l.width;
          }
        }
        PushTypeDescriptor(l);
        break;
      case kOpEnd:
        // Inside a user function this is a return, not the end of the pass. In fallback the frames
        // are already gone, so there is none to pop.
        if (entered > 0) {
          codePointer = frames->returnStack[size_t(--entered)];
          if (!fallback) PopTypeFrame();
          break;
        }
        storeTypeResult();
        return 0;
      case kOpNumber:
        PushTypeDescriptor(numberLiteral(codePointer[0], loadDouble(codePointer + 1), decimalChar));
        codePointer += 9;
        break;
      case kOpField:
      case kOpPreviousField: {
        // The field is not looked up after an overflow, but its four operand bytes are still
        // skipped to keep the code pointer on an opcode.
        const FieldRecord* f = typeCheckOverflow ? nullptr : ctx().FieldByIndex(loadWord(codePointer));
        codePointer += 4;
        if (typeCheckOverflow) break;
        TypeDescriptor d;
        if (f) {
          switch (f->type()) {
            case kKindNumeric: d.typeClass = kTypeNumeric; break;
            case kKindDate: d.typeClass = kTypeDate; break;
            case kKindLogical: d.typeClass = kTypeLogical; break;
            case kKindDateTime: d.typeClass = kTypeDateTime; break;
            case kKindTime: d.typeClass = kTypeTime; break;
            default: d.typeClass = kTypeCharacter; break;
          }
          // Only text fields get a length: a calculated one its result length, a real column its
          // column width within the cap. Any other keeps the descriptor's initial length.
          if (d.typeClass == kTypeCharacter) {
            if (f->isCalculated()) d.length = uint32_t(f->resultLength());
            else if (!(f->kind & kKindNotColumn))
              d.length = uint32_t(std::clamp(f->columnWidth, 0, characterCap()));
          }
          d.format = f->format;
          d.format2 = f->format2;
          d.width = uint32_t(std::max(f->width, 0));
          d.decimals = f->decimals;
          // The decimals are taken out of the display width, so a number field 8 wide with 2
          // decimals has 6 integer digits. A field without decimals counts as having at least one
          // digit.
          int digits = d.typeClass == kTypeNumeric ? f->width - f->decimals : 0;
          if (digits <= 0 && f->decimals == 0) digits = 1;
          d.integerDigits = uint8_t(std::clamp(digits, 0, 255));
        } else {
          d.typeClass = kTypeCharacter;
        }
        PushTypeDescriptor(d);
        break;
      }
      case kOpTable: {
        uint32_t slot = loadWord(codePointer);
        codePointer += 4;
        if (typeCheckOverflow) break;
        TypeDescriptor d;
        d.typeClass = kTypeTable;
        d.width = 8;
        d.value = slot;
        PushTypeDescriptor(d);
        break;
      }
      case kOpBuiltin: {
        uint32_t slot = loadWord(codePointer) & kCallIdMask;
        callArgCount = codePointer[4];
        codePointer += 5;
        // The slot is checked against the highest built-in before the table is indexed. A missing
        // type routine, or one that returns nonzero, ends the pass with the default display.
        if (slot > uint32_t(c.m_highestBuiltin) || !table[slot].typeRoutine ||
            table[slot].typeRoutine(c) != 0)
          return ApplyDefaultFieldFormat();
        break;
      }
      case kOpTrue:
      case kOpFalse:
        PushTypeDescriptor(logicalDescriptor(c, kTypeConstant, op == kOpTrue ? 1 : 0));
        break;
      case kOpEqual: case kOpNotEqual: case kOpLessEqual: case kOpGreaterEqual: case kOpLess:
      case kOpGreater: case kOpContains: case kOpAnd: case kOpOr:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        // The operand types do not matter here; a comparison or logical operator yields a logical
        // value that is not a constant.
        pushLogicalResult(c);
        break;
      case kOpNot:
        PopTypeDescriptor(&l);
        pushLogicalResult(c);
        break;
      case kOpConcat:
      case kOpConcatTrim:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        // The widths add up, but the length is known only if both sides have one: lengths 10 and 5
        // give 15, while 10 and 0 give 0. The trimming form is sized as if nothing were trimmed.
        pushCharacterResult(c, int64_t(l.width) + r.width,
                            l.length && r.length ? int64_t(l.length) + r.length : 0);
        break;
      case kOpString: {
        uint32_t count = loadWord(codePointer);
        PushTypeDescriptor(stringLiteral(reinterpret_cast<const char*>(codePointer + 4), count,
                                         decimalChar, c.context().collation().hardSpace));
        // The count already includes the NUL, so adding the four bytes of the count itself lands
        // on the next opcode.
        codePointer += 4 + count;
        break;
      }
      case kOpEmptyArg: {
        TypeDescriptor d;
        d.typeClass = kTypeEmptyArg;
        PushTypeDescriptor(d);
        break;
      }
      case kOpDateMinusDate:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        pushNumericResult(c, 3, 0);
        break;
      case kOpDatePlusNumber:
      case kOpDateMinusNumber:
        PopTypeDescriptor(&r);
        PopTypeDescriptor(&l);
        // The date may stand on either side of a plus, so the result takes whichever operand is a
        // date or date-time; for 7 + date that is the right one.
        PushTypeDescriptor(l.cls() == kTypeDate || l.cls() == kTypeDateTime ? l : r);
        break;
      case kOpFold:
        break;
      case kOpEmptyMemo: {
        if (typeCheckOverflow) break;
        TypeDescriptor d;
        d.typeClass = kTypeCharacter;
        d.format = kFormatLongText;
        d.width = d.length = 1;
        d.integerDigits = 1;
        PushTypeDescriptor(d);
        break;
      }
      case kOpArgument:
      case kOpArgumentPrevious: {
        int k = int32_t(loadWord(codePointer));
        codePointer += 4;
        if (!typeCheckOverflow) PushFrameArgumentType(k);
        break;
      }
      case kOpUserCall:
        if (!checkUserCall(&entered, &fallback)) return ApplyDefaultFieldFormat();
        break;
      case kOpJumpIfEmpty:
      case kOpJump:
        // Only the jump distance is skipped. Both branches of a condition are therefore typed one
        // after the other, including code that would not run.
        codePointer += 4;
        break;
      case kOpDate:
        pushDateResult(c);
        codePointer += 4;
        break;
      case kOpDateTime:
        pushDatetimeResult(c);
        codePointer += 12;
        break;
      case kOpTime:
        pushTimeResult(c);
        // The compiled time is just the 8-byte double; the extra leading byte of the time token is
        // not part of the operand.
        codePointer += 8;
        break;
      case kOpConstant:
        PushKeywordConstant(codePointer[0], codePointer[1]);
        codePointer += 2;
        break;
      default:
        // The operand size of an unknown opcode is not known either, so the pass cannot step over
        // it and has to stop.
        return ApplyDefaultFieldFormat();
    }
  }
}

int ExprEngine::CheckTypesKeepFormat(const uint8_t* code, FieldRecord* field) {
  // Without a field there is nothing to save or restore.
  if (!field) return CheckExpressionTypes(code, field);
  // Only format, decimals and width are put back. The length, and format2 if the pass changed it,
  // keep their new values, and buffers of another length have been released.
  uint32_t format = field->format;
  uint8_t decimals = field->decimals;
  int32_t width = field->width;
  int r = CheckExpressionTypes(code, field);
  field->format = format;
  field->decimals = decimals;
  field->width = width;
  return r;
}

}  // namespace kes
