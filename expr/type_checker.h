/*
** The type checker's descriptors and the result builders that the
** operators of the checker and the type routines of the built-ins share.
**
** The checker walks compiled code once, without evaluating it, on a stack
** of 30-byte TypeDescriptor entries kept in the value stack's memory (the
** interpreter never runs while it does). Each instruction pops the
** descriptors of its operands and pushes the descriptor of its result; at
** the end the remaining descriptor gives the field its display formats,
** width, decimals and length limit. Nothing is reported: every problem
** ends in the field's default display.
**
** Entries are stored byte-packed, field by field, through the encoders
** below; the in-memory TypeDescriptor is only ever a copy.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

class ExprEngine;

enum TypeClass : uint32_t {
  kTypeNumeric = 1,
  kTypeDate = 2,
  kTypeCharacter = 3,
  kTypeLogical = 4,
  kTypeTable = 5,
  kTypeEmptyArg = 6,
  kTypeDateTime = 7,
  kTypeTime = 8,
  kTypeKeyword = 9,
  kTypeClassMask = 0x7FFF,
  kTypeConstant = 0x8000,
};

struct TypeDescriptor {
  uint32_t typeClass = 0;  // TypeClass, with kTypeConstant for a literal
  uint32_t format = 0;
  uint32_t format2 = 0;
  uint32_t length = 0;     // longest character value; 0 not bounded
  uint32_t width = 0;
  uint8_t decimals = 0;
  uint8_t integerDigits = 0;  // the tag byte for a keyword constant
  double value = 0.0;

  uint32_t cls() const { return typeClass & kTypeClassMask; }
  bool isConstant() const { return typeClass & kTypeConstant; }
};

inline constexpr size_t kTypeDescriptorSize = 30;

void encodeTypeDescriptor(const TypeDescriptor& d, uint8_t* out);
TypeDescriptor decodeTypeDescriptor(const uint8_t* in);

// Result builders: each pushes one non-constant descriptor onto the
// checker's stack of the composite.
void pushNumericResultFormatted(ExprEngine& c, int integerDigits, int decimals, uint32_t format);
void pushNumericResult(ExprEngine& c, int integerDigits, int decimals);
void pushCharacterResultFormatted(ExprEngine& c, int64_t width, int64_t length, uint32_t format);
void pushCharacterResult(ExprEngine& c, int64_t width, int64_t length);
void pushMemoResult(ExprEngine& c, int64_t width, int64_t length);
void pushLogicalResult(ExprEngine& c);
void pushDateResult(ExprEngine& c);
void pushDatetimeResult(ExprEngine& c);
void pushTimeResult(ExprEngine& c);
void keepArgumentType(ExprEngine& c);

}  // namespace kes
