/*
** The operator-precedence parser and code generator: one left-to-right
** pass over the tokens of a normalised expression text that writes byte
** code (opcodes.h) in postfix order while it reduces. There is no syntax
** tree: the parse stack holds one class byte per operand, the operator
** and punctuation tokens, and a 7-byte marker per open function call.
**
** Parse-stack entries, read from the top down by their top byte:
**   operand      one class byte (ParseClass; 0x80 logical, 0x40 the empty
**                string literal)
**   token        one TokenCode byte (operators, '(', ',', ')', start, end)
**   call marker  class of the last finished argument, argument count,
**                32-bit function index (built-in slot or negated
**                user-function id), then kTokFunction on top
**
** Everything a parse needs lives in ParseState inside the composite and
** in the expression work area (parse stack and compile buffer); a parse
** allocates nothing. Failures are numeric codes with a text position.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>


namespace kes {

// Operand classes of the parse stack.
enum ParseClass : uint8_t {
  kClassNumber = 13,
  kClassTable = 16,
  kClassCharacter = 31,
  kClassEmptyArg = 32,
  kClassDate = 33,
  kClassMemo = 35,
  kClassQuery = 38,
  kClassDateTime = 39,
  kClassTime = 40,
  kClassDatePart = 42,
  kClassTimePart = 43,
  kClassUnused = 44,
  kClassTimeFormat = 45,
  kClassMask = 0x3F,
  kClassLogicalBit = 0x80,
  kClassEmptyStringBit = 0x40,
  kClassLogical = kClassNumber | kClassLogicalBit,          // 141
  kClassEmptyString = kClassCharacter | kClassEmptyStringBit // 95
};

// Parser error codes.
enum ParseError : int {
  kErrSyntax = 1,
  kErrTooManyArguments = 2,
  kErrInvalidArgument = 4,
  kErrRequiredArgument = 5,
  kErrInvalidOperation = 6,
  kErrCodeOverflow = 9,
  kErrStackOverflow = 10,
  kErrUnbalanced = 11,
  kErrUnrecognized = 12,
  kErrUnterminated = 13,
  kErrAmbiguousField = 15,
  kErrArgumentCount = 17,
  kErrFieldRequired = 18,
  kErrNestedIif = 20,
  kErrInvalidUserFunction = 21,
  kErrTextTooLong = 25,
  kErrInvalidDate = 55,
  kErrQueryIndirect = 58,
  kErrFieldNotInTable = 62,
};

// One row of the operator table, indexed by token code.
struct OperatorRow {
  uint8_t unaryPrecedence;
  uint8_t binaryPrecedence;
  uint8_t unaryOpcode;
  uint8_t binaryOpcode;
};

inline constexpr std::array<OperatorRow, 32> kOperatorTable = [] {
  std::array<OperatorRow, 32> t{};
  t[1] = {7, 4, 5, 0};    // +
  t[2] = {7, 4, 6, 1};    // -
  t[3] = {0, 5, 0, 2};    // /
  t[4] = {0, 5, 0, 3};    // *
  t[5] = {0, 6, 0, 4};    // power
  t[6] = {0, 5, 0, 7};    // %
  t[17] = {0, 3, 0, 15};  // =
  t[18] = {0, 3, 0, 16};  // <>
  t[19] = {0, 3, 0, 17};  // <=
  t[20] = {0, 3, 0, 18};  // >=
  t[21] = {0, 3, 0, 19};  // <
  t[22] = {0, 3, 0, 20};  // >
  t[23] = {0, 2, 0, 21};  // AND
  t[24] = {0, 1, 0, 22};  // OR
  t[25] = {2, 0, 23, 0};  // NOT
  t[28] = {0, 4, 0, 24};
  t[29] = {0, 4, 0, 25};
  t[30] = {0, 5, 0, 26};  // $
  t[31] = {0, 4, 0, 27};
  return t;
}();

inline constexpr int kMaxPendingIifs = 100;
// Room for the classes of pending arguments: one per character of the
// longest text at most.
inline constexpr size_t kArgClassCapacity = 2048;

// The state of one parse (all in the composite).
struct ParseState {
  // Compile buffer: code base, next byte, limit; overflow flag.
  uint8_t* codeBase = nullptr;
  uint8_t* code = nullptr;
  uint8_t* codeLimit = nullptr;
  bool codeOverflow = false;
  // Parse stack: base, limit and the number of bytes in use.
  uint8_t* stackBase = nullptr;
  size_t stackSize = 0;
  size_t stackUsed = 0;
  bool stackOverflow = false;
  // Offsets in the compile buffer of the last opcode written, now and
  // before the current token was read.
  size_t lastOpcode = 0;
  size_t lastOpcodeBefore = 0;
  int reduceError = 0;
  int32_t callFunction = 0;
  // Pending IIF jumps: the offset of the placeholder each one waits for.
  std::array<size_t, kMaxPendingIifs> jumps{};
  int jumpTop = -1;
  // One class byte per finished argument, consumed at the end of a call.
  std::array<uint8_t, kArgClassCapacity> argClasses{};
  size_t argClassCount = 0;
  // Offset in the text of the last QUERY call's name.
  int queryOffset = -1;
  bool done = false;
};

}  // namespace kes
