// A report over an in-memory table: the engine started, a master slot
// whose columns the table's data layer fills from rows held in memory,
// calculated fields compiled from text, and a selection written as a
// token stream.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "composite/data_access.h"
#include "model/table_slot.h"
#include "expr/criteria_stream.h"
#include "platform/bytes.h"
#include "tests/document/expr_doc_fixture.h"

namespace kes::test {

// Rows of numbers and texts; column k reads cell k of the current row.
struct MemoryTable : DataAccess {
  struct Cell {
    double number = 0.0;
    std::string text;
    bool null = false;
  };
  CKesComposite* composite = nullptr;
  std::vector<FieldRecord*> columns;
  std::vector<std::vector<Cell>> rows;
  uint32_t current = 0;  // 1-based, 0 before the first row
  int failAtRow = 0;     // a fetch of this row reports an error (-1)
  int fetches = 0;
  // Called with each row a fetch reaches (1-based).
  std::function<void(uint32_t row)> onRow;

  int FetchNextRow() override {
    ++fetches;
    if (current >= rows.size()) return 1;
    ++current;
    if (onRow) onRow(current);
    return int(current) == failAtRow ? -1 : 0;
  }
  int FetchRowAt(uint32_t position) override {
    ++fetches;
    if (position == 0 || position > rows.size()) return 1;
    current = position;
    return 0;
  }
  void ConvertRowValues() override {
    if (current == 0 || current > rows.size()) return;
    const std::vector<Cell>& row = rows[current - 1];
    for (size_t k = 0; k < columns.size() && k < row.size(); ++k) {
      FieldRecord* f = columns[k];
      if (!f->value) continue;
      f->flags &= uint8_t(~0x8);
      if (row[k].null) f->flags |= 0x8;
      if (f->type() == kKindNumeric) {
        storeDouble(f->value, row[k].null ? kNullNumber : row[k].number);
      } else {
        size_t n = std::min<size_t>(row[k].text.size(), size_t(f->columnWidth));
        std::memcpy(f->value, row[k].text.data(), n);
        f->value[n] = 0;
      }
    }
  }
  int RestartQuery() override {
    current = 0;
    return 0;
  }
};

struct DataflowFixture : EngineFixture {
  MemoryTable table;

  void SetUp() override {
    EngineFixture::SetUp();
    table.composite = c;
    c->SetDataAccess(&table);
    int s = c->NewTableSlot();
    ASSERT_EQ(s, 0);
    std::strcpy(c->m_slots[0]->path, "MEMORY");
    std::strcpy(c->m_slots[0]->alias, "T");
  }
  void TearDown() override {
    c->ResetRecordRange(true);
    c->DeleteWorkFiles();
    c->FreeValueBuffers();
    c->criteria().FreeCriteriaTree();
    for (int s = 0; s < 100; ++s) c->FreeTableSlot(s);
    c->SetDataAccess(nullptr);
    EngineFixture::TearDown();
  }

  FieldRecord* column(const char* name, uint32_t kind, int width = 8, int slot = 0) {
    FieldRecord* f = field(name, kind, slot);
    f->width = width;
    f->columnWidth = width;
    if (slot == 0) {
      if (!c->m_slots[0]->firstField) c->m_slots[0]->firstField = f;
      ++c->m_slots[0]->fieldCount;
      table.columns.push_back(f);
    }
    return f;
  }

  // Marks every field needed, orders them and gives them value buffers.
  void prepare() {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    ASSERT_EQ(c->OrderByDependency(), nullptr);
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  }
};

// A selection token stream built clause by clause.
struct Criteria {
  std::vector<uint8_t> bytes;
  Criteria& op(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  Criteria& ref(int32_t field) {
    bytes.push_back(kCriteriaFieldRef);
    uint8_t w[4];
    storeU32(w, uint32_t(field));
    bytes.insert(bytes.end(), w, w + 4);
    return *this;
  }
  Criteria& number(double v) {
    bytes.push_back(kCritNumber);
    uint8_t w[8];
    std::memcpy(w, &v, 8);
    bytes.insert(bytes.end(), w, w + 8);
    return *this;
  }
  Criteria& text(const std::string& t, uint8_t lead = kCritText) {
    bytes.push_back(lead);
    bytes.insert(bytes.end(), t.begin(), t.end());
    bytes.push_back(0);
    return *this;
  }
  Criteria& logical(bool v) {
    bytes.push_back(kCritLogical);
    bytes.push_back(v ? 1 : 0);
    return *this;
  }
  Criteria& date(int32_t day) {
    bytes.push_back(kCritDate);
    uint8_t w[4];
    storeU32(w, uint32_t(day));
    bytes.insert(bytes.end(), w, w + 4);
    return *this;
  }
  // A whole clause: field, operator, operands, end of clause.
  Criteria& clause(int32_t field, uint8_t oper, const std::function<void(Criteria&)>& operands) {
    ref(field).op(oper);
    operands(*this);
    return op(kCritClauseEnd);
  }
  Criteria& end() { return op(kCritEnd); }
};

// The bytes of a stored number (8, little-endian double) and of an
// n-byte little-endian word, as the work files hold them.
inline std::string numberBytes(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
inline std::string wordBytes(uint32_t v, int n = 4) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// Rows of region, customer and amount; a pre-processed sum of the amounts
// per region (group level 0) and per customer (group level 1).
struct SalesFixture : DataflowFixture {
  FieldRecord *region = nullptr, *customer = nullptr, *amount = nullptr;
  FieldRecord *regionSum = nullptr, *customerSum = nullptr;

  FieldRecord* sum(const char* name, uint8_t resetLevel) {
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn);
    t->flags = kFlagTotal | kFlagPreprocessed;
    t->totalType = kTotalSum;
    t->linkedField = c->IndexOfField(amount);
    t->resetLevel = resetLevel;
    return t;
  }
  void SetUp() override {
    DataflowFixture::SetUp();
    region = column("REGION", 0, 1);
    customer = column("CUSTOMER", kKindNumeric);
    amount = column("AMOUNT", kKindNumeric);
    regionSum = sum("REGSUM", 0);
    customerSum = sum("CUSTSUM", 1);
  }
};

}  // namespace kes::test
