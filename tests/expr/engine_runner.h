// The expression engine started over a fixture's context, with helpers
// to compile a text, read its code as a short listing, run it and check
// its types; user-function bodies are assembled by hand. The fixture
// (Base) gives the engine (x), field() and setLogicalWidth(): the small
// evaluation context of tests/expr or a document's composite.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <algorithm>

#include "expr/builtin_table.h"
#include "expr/expr_engine.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes::test {

// A listing of compiled code: one word per instruction.
inline std::string listing(const uint8_t* code, size_t length) {
  // Indexed by opcode, so the position of each word matters: entry 0 is "add" and entry 34 is
  // "memo". An opcode with a blank entry and no case of its own in the switch would add an empty
  // word.
  static const char* const kNames[] = {
      "add", "sub", "div", "mul", "pow", "pos", "neg", "pct", "end", "", "", "", "",
      "true", "false", "eq", "ne", "le", "ge", "lt", "gt", "and", "or", "not", "cat",
      "catt", "in", "", "empty", "dd", "d+n", "d-n", "fold", "", "memo"};
  std::string out;
  const uint8_t* p = code;
  const uint8_t* end = code + length;
  char word[64];
  while (p < end) {
    size_t size = instructionSize(p, end);
    // A size of zero means the instruction can't be measured, so the walk stops here with a
    // trailing "?"; going on would leave p in place and loop forever.
    if (!size) return out + " ?";
    uint8_t op = *p;
    switch (op) {
      case kOpNumber:
        std::snprintf(word, sizeof word, "n%g", loadDouble(p + 2));
        // The decimals byte shows only when nonzero: 2.5 stored with 1 gives "n2.5[1]", with 0
        // just "n2.5".
        if (p[1]) std::snprintf(word + std::strlen(word), 16, "[%d]", p[1]);
        break;
      case kOpField: std::snprintf(word, sizeof word, "f%u", loadWord(p + 1)); break;
      case kOpPreviousField: std::snprintf(word, sizeof word, "p%u", loadWord(p + 1)); break;
      case kOpTable: std::snprintf(word, sizeof word, "t%u", loadWord(p + 1)); break;
      case kOpBuiltin:
      case kOpUserCall: {
        uint32_t w = loadWord(p + 1);
        // The 32-bit word holds both the function id and the logical flag, so it is masked before
        // printing; the argument count is the byte after it. Id 12 with two arguments and the flag
        // set reads "call12/2L".
        std::snprintf(word, sizeof word, "%s%u/%u%s", op == kOpBuiltin ? "call" : "ucall",
                      w & kCallIdMask, p[5], (w & kCallLogical) ? "L" : "");
        break;
      }
      case kOpString:
        // The text starts after the opcode and four more bytes. The cap of 40 characters keeps it,
        // with both quotes, inside word; a longer string is listed cut short.
        std::snprintf(word, sizeof word, "'%.40s'", reinterpret_cast<const char*>(p + 5));
        break;
      case kOpArgument: std::snprintf(word, sizeof word, "a%u", loadWord(p + 1)); break;
      case kOpArgumentPrevious: std::snprintf(word, sizeof word, "ap%u", loadWord(p + 1)); break;
      // The offset is read as signed and printed with its sign, so a forward jump shows as "jz+12"
      // and a backward one as "jz-12".
      case kOpJumpIfEmpty: std::snprintf(word, sizeof word, "jz%+d", int32_t(loadWord(p + 1))); break;
      case kOpJump: std::snprintf(word, sizeof word, "jmp%+d", int32_t(loadWord(p + 1))); break;
      case kOpDate: std::snprintf(word, sizeof word, "date%d", int32_t(loadWord(p + 1))); break;
      case kOpDateTime:
        std::snprintf(word, sizeof word, "dt%d,%g", int32_t(loadWord(p + 1)), loadDouble(p + 5));
        break;
      case kOpTime: std::snprintf(word, sizeof word, "time%g", loadDouble(p + 1)); break;
      case kOpConstant: std::snprintf(word, sizeof word, "k%u,%u", p[1], p[2]); break;
      default: std::snprintf(word, sizeof word, "%s", op < std::size(kNames) ? kNames[op] : "?"); break;
    }
    if (!out.empty()) out += ' ';
    out += word;
    p += size;
  }
  return out;
}

// Hand-assembled code (user-function bodies).
struct Assembler {
  // Each method appends one instruction and returns the assembler, so a body is written as a chain
  // and then taken from code.
  std::vector<uint8_t> code;
  Assembler& op(uint8_t o) {
    code.push_back(o);
    return *this;
  }
  Assembler& word(uint8_t o, uint32_t w) {
    code.push_back(o);
    // Low byte first: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(w >> (8 * i)));
    return *this;
  }
  Assembler& call(uint8_t o, uint32_t w, uint8_t count) {
    word(o, w);
    // The count follows the word, at offset 5 of the instruction, which is where listing() reads
    // it.
    code.push_back(count);
    return *this;
  }
  Assembler& number(double v, uint8_t decimals = 0) {
    code.push_back(kOpNumber);
    // The decimals byte comes before the value, so the double starts at offset 2, as listing()
    // expects.
    code.push_back(decimals);
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    code.insert(code.end(), b, b + 8);
    return *this;
  }
};

// Members of Base are reached through this-> because Base is a template parameter and its names
// are not looked up otherwise.
template <class Base>
struct EngineFixtureOn : Base {
  void SetUp() override {
    // Base has to be set up first, since x is used on the next line. If the engine fails to start,
    // the assertion leaves SetUp before the logical width is set.
    Base::SetUp();
    ASSERT_EQ(this->x->StartExpressionEngine(), 0);
    this->setLogicalWidth(5);
  }

  // Compiles a plain expression: the error code, the code, the position.
  int compile(const std::string& text, std::vector<uint8_t>* code = nullptr, int* position = nullptr) {
    int at = -1, length = 0, kind = 0, linked = 0;
    uint8_t level = 0;
    int e = this->x->ParseExpression(text, &at, &length, &kind, &level, &linked, nullptr, nullptr, 1);
    if (position) *position = at;
    // On an error the copied range is empty, so the caller's vector is cleared and doesn't keep
    // code from an earlier compile.
    if (code) code->assign(this->x->compileBuffer(), this->x->compileBuffer() + (e ? 0 : length));
    return e;
  }
  // The same into a field's code (a template, so that a null code still
  // means the one above).
  template <class Code>
    requires std::is_same_v<Code, FieldCode>
  int compile(const std::string& text, Code* code, int* position = nullptr) {
    std::vector<uint8_t> bytes;
    const int e = compile(text, &bytes, position);
    *code = bytes;
    return e;
  }
  std::string listOf(const std::string& text) {
    std::vector<uint8_t> code;
    int position;
    // A failed compile becomes text as well, such as "error 7 at 3", so a test can compare either
    // outcome with one string.
    if (int e = compile(text, &code, &position))
      return "error " + std::to_string(e) + " at " + std::to_string(position);
    return listing(code.data(), code.size());
  }

  // A calculated field compiled from text through the compile entry, its
  // type applied and checked.
  FieldRecord* calc(const char* name, const std::string& text, int* error = nullptr) {
    FieldRecord* f = this->field(name, kKindCalculated | kKindNotColumn);
    f->expressionText = text;
    int e = compileField(f);
    // A caller that passes error takes over the check, which lets a test compile a faulty text on
    // purpose; without it a failure is reported here. The field is returned in both cases.
    if (error) *error = e;
    else EXPECT_EQ(e, 0) << text;
    return f;
  }
  int compileField(FieldRecord* f) {
    int at, length = 0, kind = 0, linked = -1;
    uint8_t level = 0;
    int e = this->x->ParseExpression(f->expressionText, &at, &length, &kind, &level, &linked, f, nullptr, 1);
    // On failure none of the assignments below run, so code, kind, slot and link are not replaced.
    if (e) return e;
    f->code.assign(this->x->compileBuffer(), this->x->compileBuffer() + length);
    // The old type bits and those in 0xC41 are cleared before the new kind is merged in; without
    // that, compiling a field again would mix two types. Bits outside the mask stay.
    f->kind = (f->kind & ~uint32_t(kKindTypeMask | 0xC41)) | uint32_t(kind);
    f->tableSlot = level;
    f->linkedField = linked;
    // Runs last because it is given the field together with its stored code, after kind, slot and
    // link are in place.
    this->x->CheckExpressionTypes(f->code.data(), f);
    return 0;
  }

  // Runs code into a destination of 12 + limit bytes.
  struct Run {
    // number(), day() and text() read the same bytes from the start of out, so the caller picks
    // the one that fits the expression's type. text() needs a terminating zero.
    int32_t result = 0;
    uint32_t null = 0;
    std::vector<uint8_t> out;
    double number() const { return loadDouble(out.data()); }
    int32_t day() const { return loadDay(out.data()); }
    std::string text() const { return reinterpret_cast<const char*>(out.data()); }
  };
  Run run(const std::vector<uint8_t>& code, int limit = 0) {
    Run r;
    // Even with limit 0 there is room for the longest string plus 16 bytes. The 0xAA fill makes
    // bytes the engine didn't write stand out, where zeros could pass for a result.
    r.out.assign(std::max(size_t(limit), textBytesOf(kLongestString)) + 16, 0xAA);
    r.result = this->x->RunCompiledExpression(code.data(), r.out.data(), limit, &r.null, nullptr);
    return r;
  }
  Run eval(const std::string& text, int limit = 0) {
    std::vector<uint8_t> code;
    int position = 0;
    int e = compile(text, &code, &position);
    EXPECT_EQ(e, 0) << text << " at " << position;
    // After a failed compile nothing is run: result is -1 and out is empty, so the accessors of
    // Run must not be called on it.
    if (e) return Run{-1, 0, {}};
    return run(code, limit);
  }

  UserFunctionRecord* userFunction(const char* name, std::vector<uint8_t> kinds, uint8_t result,
                                   std::vector<uint8_t> body) {
    UserFunctionRecord* u = this->x->NewUserFunction();
    u->name = name;
    u->argKinds = std::move(kinds);
    // The first byte of kinds is the argument count, with the kinds after it: {2, a, b} describes
    // two arguments, and an empty list none. It is read from the record because kinds has already
    // been moved from.
    u->argCount = u->argKinds.empty() ? 0 : u->argKinds[0];
    u->resultKind = result;
    u->code = std::move(body);
    return u;
  }
};

}  // namespace kes::test
