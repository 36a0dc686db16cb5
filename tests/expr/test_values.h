// Value buffers of test fields: sized by the evaluation context the field
// lives in, owned by the test, and memo windows filled with text.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "expr/eval_context.h"
#include "expr/expr_engine.h"
#include "model/field_record.h"
#include "model/value_header.h"

namespace kes::test {

struct TestValues {
  std::vector<std::unique_ptr<uint8_t[]>> buffers;

  // A value buffer of the field's size (doubled when asked).
  uint8_t* valueOf(const EvalContext& ctx, FieldRecord* f, bool doubled) {
    if (doubled) f->kind |= kKindDoubleBuffer;
    size_t n = size_t(ctx.GetValueBufferSize(f));
    buffers.emplace_back(new uint8_t[n]());
    f->value = buffers.back().get();
    return f->value;
  }
  // Gives a memo field a window that holds text (no text when null).
  void memoWindow(FieldRecord* f, const char* text) {
    buffers.emplace_back(new uint8_t[sizeof(ValueHeader) + kMemoWindowBytes]());
    uint8_t* block = buffers.back().get();
    ValueHeader* h = new (block) ValueHeader();
    f->value = block + sizeof(ValueHeader);
    if (text) {
      h->start = h->position = 0;
      std::strncpy(reinterpret_cast<char*>(f->value), text, kMemoCells);
    }
  }
};

}  // namespace kes::test
