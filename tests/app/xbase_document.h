// A new Xbase-edition document over a table written for the test, as the
// new-report flow leaves it: the expression engine started, the table in
// slot 0, no field placed yet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/kes_doc.h"
#include "expr/expr_engine.h"
#include "tests/support/testsupport.h"

namespace kes::test {

inline void newXbaseDocument(std::unique_ptr<CKesDoc>& doc, const std::string& path, const std::string& table) {
  doc = std::make_unique<CKesDoc>();
  ASSERT_TRUE(doc->CreateReportObjects());
  CKesComposite* c = doc->composite();
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  c->m_longCharLimit = 80;
  c->m_memoLimit = 30;
  writeFile(path, table);
  int slot = -1;
  ASSERT_EQ(c->xbase().mfopen(path, &slot, true, nullptr), 0);
  ASSERT_EQ(slot, 0);
  doc->ApplyNewReportDefaults(false, false);
}

}  // namespace kes::test
