// The in-memory table with data sources for the report writer, opened
// again by a read: the table "MEMORY" comes back with its one column CITY.
#pragma once

#include <string_view>

#include "tests/document/dataflow_fixture.h"
#include "tests/reportfile/writer_fixture.h"

namespace kes::test {

struct SourcedTable : MemoryTable {
  FakeSources sources;
  bool connected = true;
  uint32_t cityKind = 0;  // the type CITY comes back with
  ReportDataSources* reportDataSources() override { return connected ? &sources : nullptr; }
  int OpenTableSlot(int slot, const char*, int, int, bool) override {
    TableSlot* t = composite->m_slots[size_t(slot)];
    if (std::string_view(t->path) != "MEMORY") return 1;
    FieldRecord* f = composite->NewFieldRecord();
    f->name = "CITY";
    f->kind = cityKind;
    f->tableSlot = uint8_t(slot);
    f->width = f->columnWidth = 12;
    t->firstField = f;
    t->fieldCount = 1;
    columns = {f};
    return 0;
  }
};

}  // namespace kes::test
