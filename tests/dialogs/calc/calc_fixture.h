// A document with a compiled report for the calculation dialogs: a table
// ORDERS with PRICE (numeric) and ODATE (date), the expression engine
// started, the scripted dialog host, and helpers that run a dialog under a
// script and read the message boxes it showed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/calc/expression_editor.h"
#include "model/field_record.h"
#include "tests/document/expr_doc_fixture.h"

namespace kes::test {

struct CalcDialogs : EngineFixture {
  FieldRecord* price = nullptr;
  FieldRecord* odate = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORDERS");
    c->m_tableCount = 1;
    price = field("PRICE", kKindNumeric);
    price->width = price->columnWidth = 8;
    odate = field("ODATE", kKindDate);
    odate->width = odate->columnWidth = 8;
  }
  void TearDown() override {
    doc.m_pEditField = doc.m_pCopyFromField = nullptr;
    doc.m_pEditUserFunction = nullptr;
    doc.m_pszConditionText = nullptr;
    EngineFixture::TearDown();
  }

  // A sum of a field over the report.
  FieldRecord* totalOf(const char* name, FieldRecord* source) {
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn, kSlotReportLevel);
    t->flags = kFlagTotal;
    t->totalType = kTotalSum;
    t->linkedField = c->IndexOfField(source);
    return t;
  }

  // A user function compiled and committed as its dialog commits it:
  // null when the declaration or body is refused.
  UserFunctionRecord* compiledUserFunction(const char* declaration, const char* body) {
    CompileRequest made;
    made.kind = 2;
    made.name = declaration;
    made.text = body;
    int dependants = 0;
    if (c->CompileExpression(&made, &dependants) != 0) return nullptr;
    c->CommitExpressionEdit(nullptr, &made);
    return made.function;
  }

  // Runs the expression editor of a kind with a script for its window.
  int runEditor(int kind, std::function<void(ExpressionEditorDialog&)> script) {
    host->onDialog("#10097", [script](Dialog& d) { script(static_cast<ExpressionEditorDialog&>(d)); });
    return RunExpressionEditor(doc, kind);
  }

  // The messages shown so far with their captions.
  std::string message(size_t i) const { return messages[i]; }
  std::string caption(size_t i) const {
    return i < host->messages().size() ? host->messages()[i].caption : std::string();
  }
};

}  // namespace kes::test
