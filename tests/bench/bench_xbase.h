// A document of the Xbase edition for the benchmarks: its composite with
// the display settings the tests use, or null (the benchmark then skips).
#pragma once

#include <benchmark/benchmark.h>

#include "document/kes_doc.h"
#include "platform/edition.h"

namespace kes::bench {

inline CKesComposite* xbaseComposite(CKesDoc& doc, benchmark::State& state) {
  setEdition(Edition::Xbase);
  if (!doc.CreateReportObjects()) {
    state.SkipWithError("no composite");
    return nullptr;
  }
  CKesComposite* c = doc.composite();
  c->m_longCharLimit = 80;
  c->m_memoLimit = 30;
  c->indexReader().ansiData = 1;
  return c;
}

}  // namespace kes::bench
