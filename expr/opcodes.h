/*
** The opcode list of compiled expressions. A compiled expression is a
** byte string: one opcode byte, then its operands, little-endian and
** unaligned. The code generator, the interpreter, the type checker and
** every walk over compiled code (renames, relocation, searches) read the
** opcodes and their sizes from here.
**
** Sizes include the opcode byte. The string literal (27) is the only
** instruction of variable size: 5 + its count. Opcode 38 is not used and,
** like every opcode above 44, is unknown.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kes {

enum Opcode : uint8_t {
  kOpAdd = 0,
  kOpSubtract = 1,
  kOpDivide = 2,
  kOpMultiply = 3,
  kOpPower = 4,
  kOpUnaryPlus = 5,
  kOpNegate = 6,
  kOpPercent = 7,
  kOpEnd = 8,
  kOpNumber = 9,          // byte decimals indicator, 8-byte double
  kOpField = 10,          // 32-bit field position
  kOpTable = 11,          // 32-bit table slot
  kOpBuiltin = 12,        // 32-bit function word, byte argument count
  kOpTrue = 13,
  kOpFalse = 14,
  kOpEqual = 15,
  kOpNotEqual = 16,
  kOpLessEqual = 17,
  kOpGreaterEqual = 18,
  kOpLess = 19,
  kOpGreater = 20,
  kOpAnd = 21,
  kOpOr = 22,
  kOpNot = 23,
  kOpConcat = 24,
  kOpConcatTrim = 25,
  kOpContains = 26,
  kOpString = 27,         // 32-bit count, count bytes (NUL included)
  kOpEmptyArg = 28,
  kOpDateMinusDate = 29,
  kOpDatePlusNumber = 30,
  kOpDateMinusNumber = 31,
  kOpFold = 32,
  kOpPreviousField = 33,  // 32-bit field position
  kOpEmptyMemo = 34,
  kOpArgument = 35,       // 32-bit argument number
  kOpUserCall = 36,       // 32-bit function word, byte argument count
  kOpArgumentPrevious = 37,
  kOpUnused = 38,
  kOpJumpIfEmpty = 39,    // 32-bit signed offset from the offset field
  kOpJump = 40,           // 32-bit signed offset from the offset field
  kOpDate = 41,           // 32-bit day number
  kOpDateTime = 42,       // 32-bit day number, 8-byte double
  kOpTime = 43,           // 8-byte double
  kOpConstant = 44,       // byte tag, byte value
  kOpCount = 45
};

// Bit 15 of a call's function word marks a logical result; bits 0-14
// are the built-in slot or the user function's id.
inline constexpr uint32_t kCallLogical = 0x8000;
inline constexpr uint32_t kCallIdMask = 0x7FFF;

// Fixed size of each opcode, 0 for the unknown one; the string literal's
// size is 5 + its count.
inline constexpr uint8_t kOpcodeSize[kOpCount] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0-8
    10, 5, 5, 6,                // 9-12
    1, 1, 1, 1, 1, 1, 1, 1,     // 13-20
    1, 1, 1, 1, 1, 1,           // 21-26
    5,                          // 27 (+ count)
    1, 1, 1, 1, 1,              // 28-32
    5, 1, 5, 6, 5,              // 33-37
    0,                          // 38
    5, 5, 5, 13, 9, 3,          // 39-44
};

// Size of the instruction at code, or 0 when it is unknown or runs past
// end (so that a walk over damaged code stops instead of reading on).
inline size_t instructionSize(const uint8_t* code, const uint8_t* end) {
  if (code >= end || *code >= kOpCount) return 0;
  size_t size = kOpcodeSize[*code];
  if (size == 0 || size_t(end - code) < size) return 0;
  if (*code == kOpString) {
    uint32_t count;
    std::memcpy(&count, code + 1, 4);
    if (size_t(end - code) - size < count) return 0;
    size += count;
  }
  return size;
}

// The 32-bit operand that follows an opcode.
inline int32_t operand32(const uint8_t* code) {
  int32_t v;
  std::memcpy(&v, code + 1, 4);
  return v;
}

// Calls visit(instruction) for each instruction of the code in storage
// order, up to and including the end opcode; jumps are not followed. A
// visit that answers true stops the walk, and so does an instruction that
// is unknown or runs past the code. True when a visit stopped it.
template <class Visit>
bool forEachInstruction(std::span<const uint8_t> code, Visit visit) {
  const uint8_t* p = code.data();
  const uint8_t* end = p + code.size();
  while (p && p < end) {
    size_t size = instructionSize(p, end);
    if (size == 0) return false;
    if (visit(p)) return true;
    if (*p == kOpEnd) return false;
    p += size;
  }
  return false;
}

}  // namespace kes
