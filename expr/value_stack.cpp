/*
** The value stack of the engine (see expr_engine.h): pushes, pops
** with their conversions between kinds, tests of the top element, the two
** comparisons of the top elements and the emptiness test of the
** conditional jump.
**
** Reading never trusts an element's size: an element that would reach
** below stackBase (an empty stack, a damaged count) is treated like an
** overflow, so damaged code ends with the overflow code instead of
** reading outside the stack.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "expr/expr_engine.h"
#include "platform/codepage.h"
#include "expr/eval_context.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "platform/char_case.h"
#include "expr/collation.h"
#include "expr/doc_expr.h"
#include "expr/user_function.h"

namespace kes {

namespace {

// Holds operands as packed elements read from the top down: payload, then a null byte, then a tag
// that tells the size. Pushes pass through reserve and finishPush; typed pops pass through
// popElement, which gathers null bytes in nullAccumulator for later pushes to hand on to their
// results. Elements grow up from stackBase towards two string buffers at the end of the same area,
// so PlaceValueStack must succeed before the stack is used. An overflow lasts until
// ResetValueStack.
constexpr int kDefaultLongestString = 8000;

// Elements are packed without alignment, so the pointer is copied out by bytes instead of being
// read in place.
void* loadPointer(const uint8_t* p) {
  void* v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t dateTypeBits(const FieldRecord* f) { return f->kind & (kKindDate | kKindDateTime | kKindTime); }

}  // namespace

ExprEngine::ExprEngine(EvalContext* context)
    : m_context(context) {
  m_compileText = m_ownCompileText.data();
  // The composite's own members are not built yet while this base is:
  // nothing here may read them.
  new (m_emptyMemoBlock) ValueHeader();
  m_emptyMemoField.kind = kKindMemo;
  // The value starts right after the header in the block, because headerOf finds a memo's header
  // from its value pointer.
  m_emptyMemoField.value = m_emptyMemoBlock + sizeof(ValueHeader);
  // Sized for the default longest string here, so typed comparisons have buffers even before a
  // stack is placed.
  m_compareBuffer1.resize(textBytesOf(kDefaultLongestString) + 1);
  m_compareBuffer2.resize(textBytesOf(kDefaultLongestString) + 1);
  m_quotedRanges.resize(kCompileTextSize / 2 + 1);
  BuildKeywordTables();
}

ExprEngine::~ExprEngine() { FreeAllUserFunctions(); }

// Returns 0 on success and 1 on failure. The new blocks are allocated before any stack pointer
// changes, so a failure leaves the previous stack layout in use. The area is only borrowed and
// must outlive its use as the stack.
int ExprEngine::PlaceValueStack(uint8_t* area, size_t size, int longestString) {
  if (!area || longestString < 1) return 1;
  // The longest string is given in characters, so it is turned into bytes, with one more for the
  // NUL.
  size_t buffer = textBytesOf(longestString) + 1;
  // Room for the two string buffers and at least a few elements.
  if (size < 2 * buffer + 64) return 1;
  std::unique_ptr<char[]> third(new (std::nothrow) char[buffer]());
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[ValueScratchSize(longestString)]());
  if (!third || !scratch) return 1;
  if (m_compareBuffer1.size() < buffer) {
    try {
      m_compareBuffer1.resize(buffer);
      m_compareBuffer2.resize(buffer);
    } catch (const std::bad_alloc&) {
      return 1;
    }
  }
  m_stringBuffer3 = std::move(third);
  m_valueScratch = std::move(scratch);
  maxStringLength = longestString;
  maxStringBytes = int32_t(buffer - 1);
  stackBase = area;
  // With an area of 10000 bytes and buffers of 801, stringBuffer1 starts at 9199 and stringBuffer2
  // at 8398, which is also where elements must stop.
  stringBuffer1 = reinterpret_cast<char*>(area + size - buffer);
  stringBuffer2 = reinterpret_cast<char*>(area + size - 2 * buffer);
  stackLimit = reinterpret_cast<uint8_t*>(stringBuffer2);
  stringBuffer3 = m_stringBuffer3.get();
  valueScratch = m_valueScratch.get();
  ResetValueStack();
  return 0;
}

void ExprEngine::ResetValueStack() {
  stackTop = stackBase;
  nullAccumulator = 0;
  stackOverflow = 0;
}

// ---- Pushes ----

bool ExprEngine::reserve(size_t payloadSize, uint8_t** at) {
  // After an overflow every further push is refused, so later results cannot land on top of an
  // incomplete stack.
  if (stackOverflow) return false;
  // The whole element must fit before anything is written.
  if (!stackTop || size_t(stackLimit - stackTop) < payloadSize + 2) {
    stackOverflow = 1;
    return false;
  }
  *at = stackTop;
  return true;
}

// The top moves only here, after the payload is written, so a refused push leaves no partial
// element behind.
void ExprEngine::finishPush(uint8_t* end, uint8_t nullByte, uint8_t tag) {
  end[0] = nullByte;
  end[1] = tag;
  stackTop = end + 2;
}

void ExprEngine::PushNumber(double value) {
  uint8_t* at;
  if (!reserve(8, &at)) return;
  storeDouble(at, value);
  // The null byte comes from what was popped since the accumulator was last cleared, which is how
  // a null operand makes its result null.
  finishPush(at + 8, uint8_t(nullAccumulator), kTagNumber);
}

// A date takes only 4 payload bytes on the stack, not the 12 of a field's value, so the two forms
// cannot be copied onto each other.
void ExprEngine::PushDate(int32_t day) {
  uint8_t* at;
  if (!reserve(4, &at)) return;
  storeDay(at, day);
  finishPush(at + 4, uint8_t(nullAccumulator), kTagDate);
}

void ExprEngine::PushTime(double time) {
  uint8_t* at;
  if (!reserve(8, &at)) return;
  storeDouble(at, time);
  finishPush(at + 8, uint8_t(nullAccumulator), kTagTime);
}

void ExprEngine::PushDateTime(int32_t day, double time) {
  uint8_t* at;
  if (!reserve(12, &at)) return;
  storeDay(at, day);
  storeDouble(at + 4, time);
  finishPush(at + 12, uint8_t(nullAccumulator), kTagDateTime);
}

// The count includes the terminator, and 0 is taken as an empty string.
void ExprEngine::PushString(const char* bytes, uint32_t count) {
  static const char kEmpty[1] = {0};
  if (count == 0) {
    bytes = kEmpty;
    count = 1;
  }
  uint8_t* at;
  if (!reserve(size_t(count) + 4, &at)) return;
  std::memcpy(at, bytes, count - 1);
  at[count - 1] = 0;  // the terminator is ours, whatever the caller gave
  // The count follows the text because elements are read from their end. "ab" has count 3 and
  // takes 9 bytes: 3 of text, 4 of count, the null byte and the tag.
  storeWord(at + count, count);
  finishPush(at + count + 4, uint8_t(nullAccumulator), kTagString);
}

// The element holds the field's address, not its value, so a pop sees what the field holds at that
// moment. The field must outlive the element.
void ExprEngine::PushReference(uint8_t tag, FieldRecord* field, uint8_t nullByte) {
  uint8_t* at;
  if (!reserve(kRefSize, &at)) return;
  std::memcpy(at, &field, kRefSize);
  finishPush(at + kRefSize, nullByte, tag);
}

void ExprEngine::PushFieldRef(FieldRecord* field) {
  PushReference(kTagFieldRef, field, uint8_t(nullAccumulator));
}

void ExprEngine::PushTableRef(int slot) {
  uint8_t* at;
  if (!reserve(kRefSize, &at)) return;
  // The slot number is padded to the size of a reference, so ElementSize can treat table and field
  // references alike.
  std::memset(at, 0, kRefSize);
  const int32_t number = slot;
  std::memcpy(at, &number, sizeof number);
  finishPush(at + kRefSize, 0, kTagTable);
}

void ExprEngine::PushQuery() {
  uint8_t* at;
  if (!reserve(0, &at)) return;
  finishPush(at, uint8_t(nullAccumulator), kTagQuery);
}

void ExprEngine::PushMarker(uint8_t tag) {
  uint8_t* at;
  if (!reserve(0, &at)) return;
  // The null byte is 0, so popping a marker adds nothing to the accumulator.
  finishPush(at, 0, tag);
}

void ExprEngine::PushConstant(const uint8_t* codeBytes) {
  uint8_t* at;
  if (!reserve(1, &at)) return;
  // The code supplies the tag first and the value second; on the stack they lie in the reverse
  // order.
  at[0] = codeBytes[1];
  finishPush(at + 1, uint8_t(nullAccumulator), codeBytes[0]);
}

// ---- Element sizes ----

size_t ExprEngine::ElementSize(const uint8_t* pastTag) const {
  // Each size includes the null byte and the tag. A new tag with a payload other than one byte
  // needs its own case, since the default assumes one.
  switch (pastTag[-1]) {
    case kTagNumber:
    case kTagTime:
      return 10;
    case kTagString:
      return size_t(loadWord(pastTag - 6)) + 6;
    case kTagFieldRef:
    case kTagTable:
    case kTagPrevious:
      return kRefSize + 2;
    case kTagEmptyArg:
    case kTagEmptyMemo:
    case kTagQuery:
      return 2;
    case kTagDate:
    case kTagReserved:
      return 6;
    case kTagDateTime:
      return 14;
    default:
      return 3;
  }
}

namespace {
// The size of the element ending at pastTag when it lies wholly above
// base, else 0.
size_t checkedSize(const ExprEngine& s, const uint8_t* base, const uint8_t* pastTag) {
  size_t available = size_t(pastTag - base);
  if (available < 2) return 0;
  // A string's count lies in the 4 bytes before its null byte, so 6 bytes must exist before
  // ElementSize may read it.
  if (pastTag[-1] == kTagString && available < 6) return 0;
  size_t size = s.ElementSize(pastTag);
  // A damaged count that claims more bytes than the stack holds gives 0, which popElement turns
  // into an overflow.
  return size <= available ? size : 0;
}
}  // namespace

bool ExprEngine::popElement(const uint8_t** payload, uint8_t* nullByte, uint8_t* tag,
                                  size_t* elementSize) {
  if (stackOverflow) {
    // Pops go on lowering the top by two bytes while there is room, but deliver no element.
    if (stackTop && stackTop - stackBase >= 2) stackTop -= 2;
    return false;
  }
  size_t size = stackTop ? checkedSize(*this, stackBase, stackTop) : 0;
  if (size == 0) {
    stackOverflow = 1;
    return false;
  }
  *tag = stackTop[-1];
  *nullByte = stackTop[-2];
  // The payload is not copied: it stays just above the new top and holds only until the next push
  // overwrites it.
  stackTop -= size;
  *payload = stackTop;
  if (elementSize) *elementSize = size;
  // Null bits are collected from every popped element, even when the caller then ignores the
  // payload.
  nullAccumulator |= *nullByte;
  return true;
}

// ---- Reading references ----

const uint8_t* ExprEngine::referenceValue(const FieldRecord* field, uint8_t tag) const {
  if (!field || !field->value) return nullptr;
  if (tag != kTagPrevious) return field->value;
  if (field->isMemo()) {
    // A memo's previous text is found by an offset from its value, with 0 meaning there is none.
    int32_t offset = headerOf(field->value)->previousOffset;
    return offset ? field->value + offset : nullptr;
  }
  // The previous value is the second half of a doubled buffer; a buffer
  // that was not doubled has no previous value in it.
  int size = ctx().GetValueSize(field);
  // A number of 8 bytes in a buffer of 16 has its previous value at offset 8.
  if (ctx().GetValueBufferSize(field) >= 2 * size) return field->value + size;
  return field->previousValue;
}

// The size test comes with the tag test because topField reads a whole pointer below the tag; call
// this before topField.
bool ExprEngine::topIsReference() const {
  uint8_t tag = topTag();
  return (tag == kTagFieldRef || tag == kTagPrevious) && size_t(stackTop - stackBase) >= kRefSize + 2;
}

const FieldRecord* ExprEngine::topField() const {
  return static_cast<const FieldRecord*>(loadPointer(stackTop - 2 - kRefSize));
}

// ---- Pops ----

double ExprEngine::PopNumberRaw() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  // A null element reads as 0.0, and its null bit remains in the accumulator for the result.
  if (!popElement(&p, &nullByte, &tag) || nullByte) return 0.0;
  if (tag == kTagNumber) return loadDouble(p);
  if (tag == kTagFieldRef || tag == kTagPrevious) {
    const FieldRecord* f = static_cast<const FieldRecord*>(loadPointer(p));
    const uint8_t* v = referenceValue(f, tag);
    if (!v) return 0.0;
    if (f->kind & kKindNumeric) return loadDouble(v);
    // A field that is not numeric is read as a truth value from its first byte, so a logical
    // counts as 1 or 0.
    return v[0] ? 1.0 : 0.0;
  }
  return 0.0;
}

double ExprEngine::PopNumber() {
  double v = PopNumberRaw();
  return KesAppExpr::IsNullNumber(v) ? 0.0 : v;
}

int64_t ExprEngine::PopInteger() {
  // Halves round upwards: 2.5 gives 3 and -2.5 gives -2.
  double v = std::floor(PopNumber() + 0.5);
  if (std::isnan(v)) return 0;
  // The bounds lie just inside the 64-bit range, because converting a double outside it is
  // undefined.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(v);
}

int32_t ExprEngine::PopDateRaw() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  if (!popElement(&p, &nullByte, &tag)) return 0;
  int32_t day = 0;
  bool have = false;
  if (tag == kTagDate || tag == kTagDateTime) {
    day = loadDay(p);
    have = true;
  } else if (tag == kTagFieldRef || tag == kTagPrevious) {
    const FieldRecord* f = static_cast<const FieldRecord*>(loadPointer(p));
    const uint8_t* v = referenceValue(f, tag);
    if (v && dateTypeBits(f)) {
      day = loadDay(v);
      have = true;
    }
  }
  if (have) {
    // The blank date lies below the pattern threshold and needs its own test. Both blanks and
    // patterns are returned unchanged, even from a null element.
    if (day == kBlankDate || uint32_t(day) >= kPatternThreshold) return day;
    if (isValidDay(day)) return nullByte ? 0 : day;
  }
  nullAccumulator |= 1;
  return 0;
}

// For callers that need a real day: a pattern becomes the blank date and sets the null bit, while
// a blank passes through without setting it.
int32_t ExprEngine::PopDate() {
  int32_t day = PopDateRaw();
  if (uint32_t(day) >= kPatternThreshold) {
    nullAccumulator |= 1;
    return kBlankDate;
  }
  return day;
}

DateTimeValue ExprEngine::PopDateTime() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  if (!popElement(&p, &nullByte, &tag)) return {};
  DateTimeValue r;
  bool have = true;
  switch (tag) {
    case kTagDateTime:
      r.day = loadDay(p);
      r.time = loadDouble(p + 4);
      break;
    case kTagDate:
      r.day = loadDay(p);
      // A date widens to midnight of its day, but a blank date must get the blank time too, or it
      // would fail the blank test below.
      r.time = r.day == kBlankDate ? kNullNumber : 0.0;
      break;
    case kTagTime:
      r.time = loadDouble(p);
      r.day = KesAppExpr::IsNullNumber(r.time) ? kBlankDate : 0;
      break;
    case kTagFieldRef:
    case kTagPrevious: {
      const FieldRecord* f = static_cast<const FieldRecord*>(loadPointer(p));
      const uint8_t* v = referenceValue(f, tag);
      uint32_t bits = f ? dateTypeBits(f) : 0;
      if (!v || !bits) {
        have = false;
      } else if (tag == kTagPrevious) {
        r.day = bits & kKindTime ? 0 : loadDay(v);
        r.time = bits & kKindDate ? 0.0 : loadDouble(v + 4);
      } else if (bits & kKindDateTime) {
        r.day = loadDay(v);
        r.time = loadDouble(v + 4);
      } else if (bits & kKindDate) {
        r.day = loadDay(v);
        r.time = r.day == kBlankDate ? kNullNumber : 0.0;
      } else {
        r.day = 0;
        r.time = loadDouble(v + 4);
      }
      break;
    }
    default:
      have = false;
  }
  if (have) {
    // A datetime whose day is a pattern is returned before the range test, which would reject it.
    if (uint32_t(r.day) >= kPatternThreshold) return r;
    if (r.day == kBlankDate && KesAppExpr::IsNullNumber(r.time)) return r;
    // The time test is written as a negation so that NaN is rejected along with negative times.
    bool bad = !isValidDay(r.day) || !(r.time >= 0);
    if (!bad) return nullByte ? DateTimeValue{} : r;
  }
  nullAccumulator |= 1;
  return {};
}

double ExprEngine::PopTime() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  if (!popElement(&p, &nullByte, &tag)) return 0.0;
  const uint8_t* at = nullptr;
  if (tag == kTagTime) {
    at = p;
  } else if (tag == kTagDateTime) {
    // In a datetime the time follows the 4-byte day; field values use the same offset.
    at = p + 4;
  } else if (tag == kTagFieldRef || tag == kTagPrevious) {
    const FieldRecord* f = static_cast<const FieldRecord*>(loadPointer(p));
    const uint8_t* v = referenceValue(f, tag);
    if (v && f && (f->kind & (kKindTime | kKindDateTime))) at = v + 4;
  }
  if (at) {
    double t = loadDouble(at);
    // The blank time is negative, so it must be let through before the range test.
    if (KesAppExpr::IsNullNumber(t)) return t;
    if (t >= 0 && !KesAppExpr::IsPositiveInfinity(t)) return nullByte ? 0.0 : t;
  }
  nullAccumulator |= 1;
  return 0.0;
}

// Returns the bytes copied, at most limit, so the buffer needs limit + 1. The text may be scanned
// past limit, up to readable, to let the cut see the character that crosses the border.
size_t ExprEngine::copyText(char* buffer, const char* text, size_t limit, size_t readable) const {
  size_t n = strnlen(text, std::max(limit, readable));
  // A longer text is cut before the character that does not fit.
  if (n > limit) n = cp1252CutLength(std::string_view(text, n), limit);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n;
}

// The buffer needs maxStringBytes + 1 bytes. Null elements and anything that is not text leave an
// empty string, so the result can be used without a test.
char* ExprEngine::PopString(char* buffer) {
  buffer[0] = 0;
  const uint8_t* p;
  uint8_t nullByte, tag;
  size_t size;
  if (!popElement(&p, &nullByte, &tag, &size) || nullByte) return buffer;
  size_t limit = size_t(maxStringBytes);
  // At most the longest string's characters: a text of fewer bytes than
  // that has no more characters.
  auto cutToLongest = [this, buffer](size_t n) {
    // The byte limit alone could admit too many short characters, so the length in characters is
    // checked as well.
    if (n > size_t(maxStringLength)) {
      n = cp1252BytesOfChars(std::string_view(buffer, n), size_t(maxStringLength));
      buffer[n] = 0;
    }
    return n;
  };
  if (tag == kTagString) {
    size_t stored = size - 6;  // the count, terminator included
    cutToLongest(copyText(buffer, reinterpret_cast<const char*>(p), std::min(limit, stored), stored));
  } else if (tag == kTagFieldRef || tag == kTagPrevious) {
    const FieldRecord* f = static_cast<const FieldRecord*>(loadPointer(p));
    const uint8_t* v = referenceValue(f, tag);
    // Only character fields are read here; a memo reference gives an empty string.
    if (!v || f->type() != 0) return buffer;
    size_t valueSize = size_t(std::max(ctx().GetValueSize(f), 1));
    size_t n = cutToLongest(
        copyText(buffer, reinterpret_cast<const char*>(v), std::min(limit, valueSize), valueSize));
    // Xbase table columns read padded to their width in characters; a
    // Varchar or Varbinary at the length it holds.
    if (isXbase() && !(f->kind & kKindNotColumn) && !f->varLengthFlag) {
      const size_t width = std::min<size_t>(size_t(std::max(f->width, 0)), 254);
      const size_t chars = cp1252CharCount(std::string_view(buffer, n));
      if (chars < width) {
        // Padding counts characters but is capped by the bytes left. A width of 10 holding "abc"
        // gets 7 blanks if they fit.
        const size_t pad = std::min(width - chars, limit - n);
        std::memset(buffer + n, ' ', pad);
        buffer[n + pad] = 0;
      }
    }
  }
  return buffer;
}

// The top element is consumed even when it is no table reference; the master table's slot is then
// the answer.
int ExprEngine::PopTableRef() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  if (popElement(&p, &nullByte, &tag) && tag == kTagTable) {
    int32_t number = 0;
    std::memcpy(&number, p, sizeof number);
    return number;
  }
  return ctx().masterSlot();
}

// The result is never null, so callers can use it directly. The empty memo is one shared record,
// reset on each such call, so it should not be kept or filled for later.
FieldRecord* ExprEngine::PopFieldRef() {
  const uint8_t* p;
  uint8_t nullByte, tag;
  bool popped = popElement(&p, &nullByte, &tag);
  if (popped && (tag == kTagFieldRef || tag == kTagPrevious)) {
    if (FieldRecord* f = static_cast<FieldRecord*>(loadPointer(p))) return f;
  }
  // Overflowed or damaged: a harmless record.
  if ((!popped || tag != kTagEmptyMemo) && ctx().firstField()) return ctx().firstField();
  // The shared empty memo, reset to a memo without text.
  ValueHeader* h = headerOf(m_emptyMemoField.value);
  *h = ValueHeader();
  h->flags = 0;
  h->start = -1;
  h->position = -1;
  m_emptyMemoField.value[0] = 0;
  return &m_emptyMemoField;
}

uint8_t ExprEngine::PopConstant(uint8_t* tag) {
  uint32_t saved = nullAccumulator;
  const uint8_t* p;
  uint8_t nullByte, t;
  bool popped = popElement(&p, &nullByte, &t);
  // The accumulator is put back, so a word constant never affects whether the result is null.
  nullAccumulator = saved;
  // Tags from kTagDatePart up carry one byte; for any other element, already popped by now, tag 0
  // tells the caller there was no constant.
  if (!popped || t < kTagDatePart) {
    *tag = 0;
    return 0;
  }
  *tag = t;
  return p[0];
}

// Removes the marker of an omitted argument only when it is on top; any other element stays for
// the typed pop that follows.
bool ExprEngine::TestNullMarker() {
  if (stackOverflow) {
    if (stackTop && stackTop - stackBase >= 2) stackTop -= 2;
    return true;
  }
  if (stackEmpty() || topTag() != kTagEmptyArg) return false;
  stackTop -= 2;
  return true;
}

// ---- Tests of the top ----

// True while overflowed; else whether the top has one of the tags, or
// references a field of one of the kinds (0: a character field).
bool ExprEngine::topIs(std::initializer_list<uint8_t> tags, uint32_t fieldKinds) const {
  // Type tests answer true during an overflow, so callers take their first branch and rely on the
  // pops' default values.
  if (stackOverflow) return true;
  if (stackTop - stackBase < 2) return false;
  for (uint8_t tag : tags)
    if (topTag() == tag) return true;
  if (!topIsReference() || !topField()) return false;
  return fieldKinds ? (topField()->kind & fieldKinds) != 0 : topField()->type() == 0;
}

// Logical fields count as numeric here because PopNumber reads them as 1 or 0.
bool ExprEngine::IsTopNumeric() const { return topIs({kTagNumber}, kKindNumeric | kKindLogical); }
bool ExprEngine::IsTopString() const { return topIs({kTagString}, 0); }
bool ExprEngine::IsTopDate() const { return topIs({kTagDate}, kKindDate | kKindDateTime); }
bool ExprEngine::IsTopDateOrTime() const {
  return topIs({kTagDate, kTagDateTime, kTagTime}, kKindDate | kKindDateTime | kKindTime);
}
bool ExprEngine::IsTopTime() const { return topIs({kTagTime}, kKindTime | kKindDateTime); }

// The discarded elements still add their null bits to the accumulator.
void ExprEngine::PopElements(int n) {
  const uint8_t* p;
  uint8_t nullByte, tag;
  for (int i = 0; i < n; ++i) popElement(&p, &nullByte, &tag);
}

// ---- Rotation ----

void ExprEngine::RotateStack(int n) {
  // Brings the element below the top n to the top, so A B C with n = 2 becomes B C A. If fewer
  // than n + 1 whole elements exist, nothing moves.
  if (stackOverflow || n <= 0 || !stackTop) return;
  uint8_t* end = stackTop;
  for (int i = 0; i < n; ++i) {
    size_t size = checkedSize(*this, stackBase, end);
    if (!size) return;
    end -= size;
  }
  size_t size = checkedSize(*this, stackBase, end);
  if (!size) return;
  // In place: the element moves to the top whatever its size.
  std::rotate(end - size, end, stackTop);
}

// ---- Comparisons of the top two elements ----

size_t ExprEngine::popTextTrimmed(char* buffer) {
  PopString(buffer);
  HardSpacesToBlanks(buffer);
  return TrimRight(buffer);
}

bool ExprEngine::ValuesEqual() {
  opLogical = 1;
  if (IsTopNumeric()) {
    double top = PopNumber();
    double second = PopNumber();
    return CompareNumbers(second, top) == 0;
  }
  if (IsTopString()) {
    // The top text stays in valueScratch because the second one needs stringBuffer1 and a memo
    // match copies its pattern into stringBuffer3.
    char* top = reinterpret_cast<char*>(valueScratch);
    popTextTrimmed(top);
    if (IsTopString()) {
      popTextTrimmed(stringBuffer1);
      if (isXbase()) return wildcardMatch(top, stringBuffer1) != 0;
      return StringCompareHook(top, stringBuffer1, ctx().collation().comparisons, ctx().collation().compareCase) == 0;
    }
    // The second operand is no string, so it is taken as a memo. Passing false turns wildcards
    // off: the text must match the memo as a whole.
    return MatchWildcard(top, PopFieldRef(), false);
  }
  uint8_t a[kDateValueSize] = {}, b[kDateValueSize] = {};
  if (IsTopDateOrTime()) {
    DateTimeValue top = PopDateTime(), second = PopDateTime();
    // Both operands are rebuilt in the layout of a field's value. The second goes to a and the top
    // to b, because only b may be a date pattern.
    storeDay(a, second.day);
    storeDouble(a + 4, second.time);
    storeDay(b, top.day);
    storeDouble(b + 4, top.time);
    return CompareTypedValues(a, b, kKindDateTime) == 0;
  }
  storeDay(b, PopDateRaw());
  storeDay(a, PopDateRaw());
  return CompareTypedValues(a, b, kKindDate) == 0;
}

// The result is positive when the second element is greater than the top: pushing 5 and then 3
// gives 1.
int ExprEngine::CompareTopValues() {
  opLogical = 1;
  if (IsTopNumeric()) {
    double top = PopNumber();
    double second = PopNumber();
    return CompareNumbers(second, top);
  }
  if (IsTopString()) {
    popTextTrimmed(stringBuffer2);
    popTextTrimmed(stringBuffer1);
    int r = StringCompareHook(stringBuffer2, stringBuffer1, ctx().collation().comparisons, ctx().collation().compareCase);
    // The texts were compared top first, so the sign is turned round, and any size of result
    // becomes 1, -1 or 0.
    return r < 0 ? 1 : r > 0 ? -1 : 0;
  }
  if (IsTopDateOrTime()) {
    DateTimeValue top = PopDateTime(), second = PopDateTime();
    bool topBlank = top.day == kBlankDate, secondBlank = second.day == kBlankDate;
    // blankDatesHigh moves only the place of blanks against other dates; two blank days are equal
    // either way, and their times are not looked at.
    if (secondBlank) return topBlank ? 0 : (blankDatesHigh ? 1 : -1);
    if (topBlank) return blankDatesHigh ? -1 : 1;
    if (second.day != top.day) return second.day > top.day ? 1 : -1;
    // The operands are passed in reverse order and the result negated, which gives the order of
    // second against top.
    return -CompareNumbers(top.time, second.time);
  }
  int32_t top = PopDate(), second = PopDate();
  if (top == kBlankDate) top = 0;
  if (second == kBlankDate) second = 0;
  return second > top ? 1 : second < top ? -1 : 0;
}

// ---- Emptiness ----

bool ExprEngine::fillMemo(FieldRecord* field, int32_t consumed) {
  if (!field->value) return false;
  if (m_pfnFillMemoWindow) {
    int r = m_pfnFillMemoWindow(ctx(), field, field->value, consumed);
    if (r == 0) return true;
    ctx().ShowEngineMessage(r == 1 && ctx().status() ? ctx().status() : r);
    // A failed read leaves an empty window, so a loop looking for the end of the text finds it at
    // once.
    field->value[0] = 0;
    return false;
  }
  // Without a filler the window holds the whole text: moving on drops
  // cells from its front.
  if (consumed > 0) {
    // With consumed 1, a window of "abc" becomes "bc". The freed cells are zeroed, so the text
    // always gains an end as it moves.
    size_t n = std::min<size_t>(size_t(consumed), kMemoCells);
    std::memmove(field->value, field->value + n, kMemoCells - n);
    std::memset(field->value + kMemoCells - n, 0, n);
  }
  return true;
}

void ExprEngine::resetMemoValues() {
  if (m_pfnResetMemoValues) m_pfnResetMemoValues(ctx());
}

bool ExprEngine::memoIsEmpty(FieldRecord* field) {
  if (!field || !field->value) return true;
  const ValueHeader* h = headerOf(field->value);
  int32_t noText = isXbase() && !(h->flags & 0x10) ? 0 : -1;
  // A position that marks a memo without text settles the question without reading anything.
  if (h->position == noText) return true;
  memoScanning = 1;
  bool empty = false;
  if (fillMemo(field, -1)) {
    // White space alone counts as empty: a NUL reached through nothing else decides for empty, the
    // first other character against it.
    for (bool decided = false; !decided;) {
      const uint8_t* w = field->value;
      for (int i = 0; i < kMemoCells && !decided; ++i) {
        if (w[i] == 0) empty = decided = true;
        else if (!isWhiteSpace(w[i])) decided = true;
      }
      // A window full of white space leads to the next one. If that cannot be read, empty stays
      // false and the memo counts as holding text.
      if (!decided && !fillMemo(field, kMemoCells)) decided = true;
    }
  }
  memoScanning = 0;
  resetMemoValues();
  return empty;
}

bool ExprEngine::IsTopEmpty() {
  // Nulls left by earlier pops are dropped, so the test starts clean.
  nullAccumulator = 0;
  if (IsTopNumeric()) {
    double v = PopNumber();
    return v == 0.0 || KesAppExpr::IsNullNumber(v);
  }
  if (IsTopString()) return popTextTrimmed(stringBuffer1) == 0;
  if (IsTopDate()) return PopDate() == kBlankDate;
  if (stackTop - stackBase < 2) {
    stackOverflow = 1;
    return true;
  }
  // The tag is kept before anything is popped, because the last line needs it after the element is
  // gone.
  uint8_t tag = topTag();
  // Times and datetimes by their own blanks, never read as a memo.
  if (tag == kTagDateTime) {
    DateTimeValue v = PopDateTime();
    return v.day == kBlankDate && KesAppExpr::IsNullNumber(v.time);
  }
  // Datetime fields were already answered by IsTopDate from their day, so of the references only
  // time fields arrive here.
  if (IsTopTime()) return KesAppExpr::IsNullNumber(PopTime());
  if (tag == kTagEmptyMemo || (topIsReference() && topField() && topField()->isMemo()))
    return memoIsEmpty(PopFieldRef());
  // Anything else (an omitted argument, a table, the query text, a
  // constant) is popped whole: only the omitted argument is empty.
  const uint8_t* p;
  uint8_t nullByte, t;
  popElement(&p, &nullByte, &t);
  return tag == kTagEmptyArg;
}

// The current value's flags are the low three bits; the previous value's are moved down from 0x10
// and 0x40 to 1 and 4. A status of 0x51 gives 1 for current and 5 for previous.
uint8_t ExprEngine::FieldNullFlags(const FieldRecord* field, bool current) const {
  if (current) return uint8_t(field->valueStatus & 7);
  return uint8_t(((field->valueStatus & 0x10) ? 1 : 0) + ((field->valueStatus & 0x40) ? 4 : 0));
}

}  // namespace kes
