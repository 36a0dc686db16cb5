// A document whose composite opens tables written into a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/app_expr.h"
#include "platform/edition.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The day number of a calendar date.
inline int32_t dayOf(int year, int month, int day) {
  DateRecord r;
  r.year = year;
  r.month = uint8_t(month);
  r.day = uint8_t(day);
  int32_t n = 0;
  EXPECT_EQ(KesAppExpr::DateToDayNumber(r, &n), 0);
  return n;
}

struct XbaseTables : ::testing::Test {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  std::string dir;

  void SetUp() override {
    setEdition(Edition::Xbase);
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
    c->m_longCharLimit = 80;
    c->m_memoLimit = 30;
    c->m_memoWrap = 1;
    c->indexReader().ansiData = 1;
    dir = scratchDir("xbase");
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    writeFile(path, bytes);
    return path;
  }
  std::string table(const std::string& name, const ixw::DbfLayout& layout,
                    const std::vector<std::string>& records = {}) {
    return write(name, ixw::dbfFile(layout, records));
  }
  // Opens a table into a new slot: the status, the slot in *slot.
  int open(const std::string& path, int* slot = nullptr, const char* alias = nullptr) {
    int s = -1;
    int r = c->xbase().mfopen(path, &s, true, alias);
    if (slot) *slot = s;
    return r;
  }
  // Makes record the slot's current one and reads its fields' values.
  void loadRecord(int slot, uint32_t record) {
    c->xbase().fileSlot(slot)->currentRecord = record;
    c->xbase().lmfrdflds(slot);
  }
  std::vector<FieldRecord*> fields(int slot) const {
    std::vector<FieldRecord*> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->fileSlot == slot) out.push_back(f);
    return out;
  }
  // A calculated field of the report, compiled (the expression engine
  // started).
  FieldRecord* calculation(const char* name, const char* text) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kKindCalculated | kKindNotColumn;
    f->expressionText = text;
    f->fileSlot = -1;
    int at = 0, length = 0, kind = 0, linked = -1;
    uint8_t level = 0;
    EXPECT_EQ(c->expr().ParseExpression(f->expressionText, &at, &length, &kind, &level, &linked, f, nullptr, 1), 0)
        << text;
    f->code.assign(c->expr().compileBuffer(), c->expr().compileBuffer() + length);
    f->kind = (f->kind & ~uint32_t(kKindTypeMask | 0xC41)) | uint32_t(kind);
    f->tableSlot = level;
    f->linkedField = linked;
    return f;
  }
  FieldRecord* field(const char* name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
};

}  // namespace kes::test
