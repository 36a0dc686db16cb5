// The expression engine over a small evaluation context (FakeContext):
// a placed value stack, the document's expression members bound to the
// context with their messages recorded, and the collation bound to the
// context; fields, table slots and memo values made on request.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "expr/app_expr.h"
#include "expr/collation.h"
#include "expr/doc_expr.h"
#include "expr/expr_engine.h"
#include "model/table_slot.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "tests/expr/test_values.h"
#include "tests/expr/fake_context.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The texts of the messages shown so far.
struct ShownTexts {
  std::vector<std::string>* texts = nullptr;
  void clear() { texts->clear(); }
  size_t size() const { return texts->size(); }
  bool empty() const { return texts->empty(); }
  std::string operator[](size_t i) const { return i < size() ? (*texts)[i] : std::string(); }
};

// A fixed "now" for tests of dates relative to today: June 2005.
inline time_t clock2005() { return 1118000000; }

struct ExprFixture : ::testing::Test {
  FakeContext ctx;
  ExprEngine engine{&ctx};
  ExprEngine* x = &engine;
  KesDocExpr* d = &ctx.docExpr;
  std::vector<uint8_t> area;
  std::vector<std::unique_ptr<TableSlot>> slots;
  TestValues values;
  ShownTexts messages;

  void SetUp() override {
    setEdition(Edition::Sql);
    ctx.switches.compareCase = ctx.switches.sortCase = 0;
    messages.texts = &ctx.shownTexts;
    d->BindSortTarget(&ctx);
    d->BindMessages([this](const std::string& text) { ctx.shownTexts.push_back(text); });
    area.resize(kWorkAreaSize);
    ASSERT_EQ(x->PlaceValueStack(area.data(), area.size(), 8000), 0);
    bindCollation(&ctx);
  }
  void TearDown() override {
    useDefaultCompare();
    bindCollation(nullptr);
    KesAppExpr::SetClockForTesting(nullptr);
    setEdition(Edition::Sql);
  }

  void setLogicalWidth(int width) { ctx.logical = width; }

  TableSlot* slot(int n, const char* alias) {
    slots.push_back(std::make_unique<TableSlot>());
    std::strncpy(slots.back()->alias, alias, 8);
    ctx.slots[size_t(n)] = slots.back().get();
    return slots.back().get();
  }
  FieldRecord* field(const char* name, uint32_t kind = 0, int tableSlot = 0) {
    FieldRecord* f = ctx.newField(name, kind);
    f->tableSlot = uint8_t(tableSlot);
    return f;
  }
  // A value buffer of the field's size (doubled when asked).
  uint8_t* valueOf(FieldRecord* f, bool doubled = false) { return values.valueOf(ctx, f, doubled); }
  // A memo field whose window holds text (a memo without text when null).
  FieldRecord* memo(const char* name, const char* text) {
    FieldRecord* f = field(name, kKindMemo | kKindNotColumn);
    values.memoWindow(f, text);
    return f;
  }
};

}  // namespace kes::test
