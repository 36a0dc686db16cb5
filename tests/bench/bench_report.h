// A report over one in-memory table for the benchmarks: a document with
// its composite, the expression engine started, the collation bound and
// the rows given as the data access of table slot 0 ("MEMORY", alias T).
#pragma once

#include <cstring>

#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "expr/collation.h"
#include "model/table_slot.h"
#include "platform/edition.h"

namespace kes::bench {

// Rows 1 to count of an in-memory table: the cursor moves forward, jumps to
// a row by its position and restarts; the table converts the current row.
struct MemoryRowCursor : DataAccess {
  explicit MemoryRowCursor(uint32_t rows) : count(rows) {}
  int FetchNextRow() override {
    if (current >= count) return 1;
    ++current;
    return 0;
  }
  int FetchRowAt(uint32_t position) override {
    if (position == 0 || position > count) return 1;
    current = position;
    return 0;
  }
  int RestartQuery() override {
    current = 0;
    return 0;
  }
  uint32_t count = 0, current = 0;
};

// Holds the rows as a first base, so that they are made before the report
// that reads them and outlive it.
template <class Rows>
struct RowsFirst {
  Rows rows;
};

struct BenchReport {
  CKesDoc doc;
  CKesComposite* c = nullptr;

  explicit BenchReport(DataAccess& rows) {
    setEdition(Edition::Sql);
    doc.CreateReportObjects();
    c = doc.composite();
    c->expr().StartExpressionEngine();
    bindCollation(c);
    c->SetDataAccess(&rows);
    c->NewTableSlot();
    std::strcpy(c->m_slots[0]->path, "MEMORY");
    std::strcpy(c->m_slots[0]->alias, "T");
  }
  ~BenchReport() {
    c->DeleteWorkFiles();
    c->FreeValueBuffers();
    c->SetDataAccess(nullptr);
    bindCollation(nullptr);
  }
  BenchReport(const BenchReport&) = delete;
  BenchReport& operator=(const BenchReport&) = delete;

  // A column of the table.
  FieldRecord* column(const char* name, uint32_t kind, int width) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->width = f->columnWidth = width;
    if (!c->m_slots[0]->firstField) c->m_slots[0]->firstField = f;
    ++c->m_slots[0]->fieldCount;
    return f;
  }
};

}  // namespace kes::bench
