// The Xbase engine over a small host of its own, without a document or a
// composite: what it asks of its host when it opens a table and reads
// records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/xbase/composite_xbase.h"
#include "data/xbase/doc_xbase.h"
#include "model/field_record.h"
#include "platform/helpers.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// A field list in a vector. Each field gets a value buffer from the
// process heap, which the engine frees when it deletes a table's field.
struct FakeHost final : XbaseHost {
  // The records are held by pointer, so a FieldRecord keeps its address when the vector grows; the
  // nextInList links and pointers already handed out rely on that.
  std::vector<std::unique_ptr<FieldRecord>> fields;
  std::vector<std::pair<std::string, int>> widthsSet;
  KesDocXbase state;
  bool withDocument = true;
  int runStatus = 0;

  FieldRecord* firstField() const override { return fields.empty() ? nullptr : fields.front().get(); }
  int fieldCount() const override { return int(fields.size()); }
  // An index past the end gives null, and so does -1, which becomes a huge unsigned number.
  FieldRecord* FieldByIndex(uint32_t i) const override {
    return i < fields.size() ? fields[i].get() : nullptr;
  }
  FieldRecord* NewFieldRecord() override {
    fields.push_back(std::make_unique<FieldRecord>());
    // The record before the new one gets the link, so following nextInList from firstField visits
    // the fields in vector order. The very first record has no predecessor to link.
    if (fields.size() > 1) fields[fields.size() - 2]->nextInList = fields.back().get();
    fields.back()->value = static_cast<uint8_t*>(processHeapAlloc(0, 300));
    return fields.back().get();
  }
  void DeleteField(FieldRecord* f, uint32_t) override {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].get() != f) continue;
      // The predecessor must be relinked before the erase, because erasing destroys the record
      // that f points to.
      if (i > 0) fields[i - 1]->nextInList = f->nextInList;
      fields.erase(fields.begin() + long(i));
      return;
    }
  }
  void FreeMemoBuffers(FieldRecord*) override {}
  int previousValueSize(const FieldRecord*) const override { return 300; }
  void SetFieldWidth(FieldRecord* f, int width, bool) override {
    f->width = width;
    widthsSet.emplace_back(f->name, width);
  }
  XbaseTextWidths textWidths() const override { return {6, 0, 30, 1}; }
  // No calculations here: nothing reads a table's fields.
  FieldRecord* FindCalcUsingField(int) const override { return nullptr; }
  FieldRecord* FindCalcUsingTable(int) const override { return nullptr; }
  void ClearFieldMarksOnly() override {
    for (auto& f : fields) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
  }
  void SetBlockingField(FieldRecord*) override {}
  uint32_t passMask() const override { return kKindNeeded; }
  long recordsRead() const override { return 0; }
  void StoreFieldValue(FieldRecord*) override {}
  void EvaluateChainField(FieldRecord*) override {}
  bool WriteEmptyPlainValue(uint8_t* value, uint32_t) const override {
    value[0] = 0;
    return true;
  }
  int status() const override { return runStatus; }
  void SetStatusOnce(int code) override {
    // Zero stands for no failure, so the first code stored stays: with 3081 set, a later 3079 is
    // dropped.
    if (runStatus == 0) runStatus = code;
  }
  KesDocXbase* documentState() override { return withDocument ? &state : nullptr; }
  void MakeTableAlias(const std::string& path, std::string& alias) override {
    alias = std::string(fileNamePart(path)).substr(0, 8);
  }
  ~FakeHost() override {
    // The unique_ptr frees only the record, not its value buffer. Fields taken out through
    // DeleteField are no longer in the list, so this loop reaches just those still open.
    for (auto& f : fields) processHeapFree(f->value);
  }
};

struct EngineHost : ::testing::Test {
  FakeHost host;
  KesCompositeIndexReader reader;
  // The engine is built on references to host and reader, so both have to be declared before it;
  // they are then also destroyed after it.
  KesCompositeXbase engine{host, reader};
  std::string dir = kes::test::scratchDir("xbase-host");

  void SetUp() override { reader.ansiData = 1; }
  std::string table(const std::string& name) {
    // A record takes 15 bytes: the deletion flag, 10 for NAME and 4 for CODE. The values below are
    // padded with blanks to these widths.
    ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}, {"CODE", 'C', 4}}};
    std::string path = dir + "/" + name;
    kes::test::writeFile(path, ixw::dbfFile(layout, {ixw::recordBytes(false, {"Ann       ", "A1  "}),
                                                     ixw::recordBytes(false, {"Bob       ", "B2  "})}));
    return path;
  }
};

TEST_F(EngineHost, FieldsWidthsAndMasterPathGoThroughTheHost) {
  std::string path = table("people.dbf");
  int slot = -1;
  ASSERT_EQ(engine.mfopen(path, &slot, true, nullptr), 0);
  ASSERT_EQ(host.fields.size(), 2u);
  EXPECT_EQ(host.fields[0]->name, "NAME");
  EXPECT_EQ(host.fields[1]->name, "CODE");
  // NAME is longer than the host's long-text limit of 6, CODE is not.
  const std::vector<std::pair<std::string, int>> widths = {{"NAME", 6}, {"CODE", 4}};
  EXPECT_EQ(host.widthsSet, widths);
  // Opening the first table also records its path in the document state that the host hands out.
  EXPECT_EQ(host.state.m_masterFilePath, path);

  // Record numbers start at 1, so 2 selects Bob. The caller sets the number, and lmfrdflds then
  // converts that record into the field buffers.
  engine.fileSlot(slot)->currentRecord = 2;
  engine.lmfrdflds(slot);
  // The padding is dropped on the way: ten stored characters arrive as the zero-terminated text
  // "Bob".
  EXPECT_STREQ(reinterpret_cast<char*>(host.fields[0]->value), "Bob");
  EXPECT_STREQ(reinterpret_cast<char*>(host.fields[1]->value), "B2");

  engine.CloseFileSlot(slot, true);
  // DeleteField is the one place where the host's list shrinks, so an empty list shows that the
  // close passed both fields through it.
  EXPECT_TRUE(host.fields.empty());
}

TEST_F(EngineHost, WithoutADocumentNothingIsLookedUp) {
  // documentState now returns null, and opening a table must still succeed.
  host.withDocument = false;
  int slot = -1;
  ASSERT_EQ(engine.mfopen(table("plain.dbf"), &slot, true, nullptr), 0);
  // Filled beforehand so that the check below can tell an output that was emptied from one left
  // untouched.
  std::string found = "x";
  EXPECT_FALSE(engine.LookupDbcTablePath("people", &found));
  EXPECT_EQ(found, "");
  engine.CloseFileSlot(slot, true);
}

TEST_F(EngineHost, AFailedReadIsTheHostsStatusOnce) {
  int slot = -1;
  ASSERT_EQ(engine.mfopen(table("fail.dbf"), &slot, true, nullptr), 0);
  uint8_t buffer[16];
  engine.fileSlot(slot)->currentRecord = 9;  // beyond the two records
  EXPECT_EQ(engine.lmfrdata(slot, buffer, sizeof buffer), 3079);
  EXPECT_EQ(host.runStatus, 3079);
  EXPECT_EQ(engine.m_failedSlot, slot);
  host.runStatus = 3081;  // an earlier failure stays
  // The return value tells of this read's own failure, while the host goes on holding the earlier
  // code.
  EXPECT_EQ(engine.lmfrdata(slot, buffer, sizeof buffer), 3079);
  EXPECT_EQ(host.runStatus, 3081);
  engine.CloseFileSlot(slot, true);
}

}  // namespace
