// The expression engine on a document's composite, for the tests of the
// composite's and the document's use of it: a document with its
// composite, the expression members of both, a placed value stack and the
// collation bound to the composite; fields, table slots and memo values
// made on request. EngineFixture starts the engine on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "expr/expr_engine.h"
#include "expr/doc_expr.h"
#include "platform/ui/scripted_host.h"
#include "tests/expr/test_values.h"
#include "tests/expr/engine_runner.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The texts of the message boxes shown so far.
struct ShownTexts {
  ScriptedDialogHost* host = nullptr;
  void clear() { host->clearMessages(); }
  size_t size() const { return host->messages().size(); }
  bool empty() const { return host->messages().empty(); }
  std::string operator[](size_t i) const { return i < size() ? host->messages()[i].text : std::string(); }
};

struct ExprFixture : ::testing::Test {
  std::unique_ptr<ScriptedDialogHost> host;
  CKesDoc doc;
  CKesComposite* c = nullptr;
  ExprEngine* x = nullptr;
  KesDocExpr* d = nullptr;
  std::vector<uint8_t> area;
  std::vector<std::unique_ptr<TableSlot>> slots;
  TestValues values;
  ShownTexts messages;

  void SetUp() override {
    setEdition(Edition::Sql);
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
    c->m_compareCase = c->m_sortCase = 0;
    ensureApp();
    host = std::make_unique<ScriptedDialogHost>();
    messages.host = host.get();
    x = &c->expr();
    d = &doc.docExpr();
    area.resize(kWorkAreaSize);
    ASSERT_EQ(x->PlaceValueStack(area.data(), area.size(), 8000), 0);
    bindCollation(c);
  }
  void TearDown() override {
    // The value buffers belong to the fixture, not to the composite.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->value = f->previousValue = nullptr;
    useDefaultCompare();
    bindCollation(nullptr);
    KesAppExpr::SetClockForTesting(nullptr);
    setEdition(Edition::Sql);
    for (auto& s : c->m_slots) s = nullptr;
  }

  void setLogicalWidth(int width) { doc.m_logicalWidth = width; }

  TableSlot* slot(int n, const char* alias) {
    slots.push_back(std::make_unique<TableSlot>());
    std::strncpy(slots.back()->alias, alias, 8);
    c->m_slots[size_t(n)] = slots.back().get();
    return slots.back().get();
  }
  FieldRecord* field(const char* name, uint32_t kind = 0, int tableSlot = 0) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->tableSlot = uint8_t(tableSlot);
    return f;
  }
  // A value buffer of the field's size (doubled when asked).
  uint8_t* valueOf(FieldRecord* f, bool doubled = false) { return values.valueOf(*c, f, doubled); }
  // A memo field whose window holds text (a memo without text when null).
  FieldRecord* memo(const char* name, const char* text) {
    FieldRecord* f = field(name, kKindMemo | kKindNotColumn);
    values.memoWindow(f, text);
    return f;
  }
};

struct EngineFixture : EngineFixtureOn<ExprFixture> {};

}  // namespace kes::test
