// Tiny related tables with their NTX indexes: ORD (the master: ORDNO,
// CUSTNO), CUST (CUSTNO, NAME) with an index on CUSTNO, LINE and NOTE
// (ORDNO, TEXT) with indexes on ORDNO. Relations are defined by the test.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/xbase/composite_xbase.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/index_files.h"
#include "tests/data/xbase/xbase_fixture.h"

namespace kes::test {

struct Row {
  std::string key;
  std::string text;
  bool deleted = false;
};

// Three orders (the second of a customer that does not exist), two
// customers in reverse order, lines of orders 1 and 3, notes of 2 and 3.
inline const std::vector<std::pair<std::string, int>> kSampleOrders = {{"A0001", 1}, {"A0002", 9}, {"A0003", 2}};
inline const std::vector<std::pair<int, std::string>> kSampleCustomers = {{2, "BOB"}, {1, "ANN"}};
inline const std::vector<Row> kSampleLines = {{"A0001", "x1"}, {"A0003", "y1"}, {"A0001", "x2"}};
inline const std::vector<Row> kSampleNotes = {{"A0002", "n1"}, {"A0003", "n2"}};

struct Related : XbaseTables {
  int ord = -1, cust = -1, line = -1, note = -1;
  std::string custIndex, lineIndex, noteIndex;

  KesCompositeXbase& x() { return c->xbase(); }

  // A table of a 5-character key and an 8-character text, with an NTX on
  // the key.
  std::string keyedTable(const std::string& name, const std::vector<Row>& rows, std::string* index) {
    ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}, {"TEXT", 'C', 8}}};
    std::vector<std::string> records;
    std::vector<ixw::KeyEntry> keys;
    for (size_t i = 0; i < rows.size(); ++i) {
      records.push_back(ixw::recordBytes(rows[i].deleted, {ixw::charValue(rows[i].key, 5), ixw::charValue(rows[i].text, 8)}));
      keys.push_back({ixw::textKey(rows[i].key, 5), uint32_t(i + 1)});
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.key < b.key; });
    *index = write(name + ".ntx", ixw::ntxFile(keys, {5, 0, false, "ORDNO", {}}));
    return table(name + ".dbf", layout, records);
  }

  // ORD rows: order key and customer number; CUST: number and name.
  void makeTables(const std::vector<std::pair<std::string, int>>& orders,
                  const std::vector<std::pair<int, std::string>>& customers, const std::vector<Row>& lines,
                  const std::vector<Row>& notes, uint32_t custRecordShift = 0) {
    ixw::DbfLayout ordLayout{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
    std::vector<std::string> ordRows;
    for (auto& [k, n] : orders)
      ordRows.push_back(ixw::recordBytes(false, {ixw::charValue(k, 5), ixw::numberValue(n, 6, 0)}));
    ixw::DbfLayout custLayout{0x03, {{"CUSTNO", 'N', 6}, {"NAME", 'C', 10}}};
    std::vector<std::string> custRows;
    std::vector<ixw::KeyEntry> custKeys;
    for (size_t i = 0; i < customers.size(); ++i) {
      custRows.push_back(ixw::recordBytes(false, {ixw::numberValue(customers[i].first, 6, 0),
                                                  ixw::charValue(customers[i].second, 10)}));
      custKeys.push_back({ixw::ntxNumberKey(customers[i].first, 6, 0), uint32_t(i + 1) + custRecordShift});
    }
    std::sort(custKeys.begin(), custKeys.end(), [](auto& a, auto& b) { return a.key < b.key; });
    custIndex = write("cust.ntx", ixw::ntxFile(custKeys, {6, 0, false, "CUSTNO", {}}));
    ASSERT_EQ(open(table("ord.dbf", ordLayout, ordRows), &ord, "ORD"), 0);
    ASSERT_EQ(open(table("cust.dbf", custLayout, custRows), &cust, "CUST"), 0);
    ASSERT_EQ(open(keyedTable("line", lines, &lineIndex), &line, "LINE"), 0);
    ASSERT_EQ(open(keyedTable("note", notes, &noteIndex), &note, "NOTE"), 0);
    ASSERT_EQ(ord, 0);
  }

  // The sample tables: CUST a lookup (blank rule), LINE and NOTE scans of
  // ORD (skip rule).
  void relateSample() {
    makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
    ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
    ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  }
  // The values of a sample combination.
  std::string sampleValues() const {
    return text("ORDNO", ord) + "|" + text("NAME", cust) + "|" + text("TEXT", line) + "|" + text("TEXT", note);
  }

  int position(int slot, const char* name) const {
    int i = 0;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i)
      if (f->fileSlot == slot && f->name == name) return i;
    return -1;
  }

  int relate(int slot, int linkSlot, const char* linkName, const std::string& index, int kind, uint8_t flags) {
    return x().DefineRelation(slot, position(linkSlot, linkName), index, kind, flags, 0, "");
  }

  int prepare() {
    if (c->PrepareFieldsForRun() != 0) return 1;
    return x().PrepareFilesForRun(true);
  }

  using Combination = std::vector<uint32_t>;
  // Every combination up to the end: the record of each slot in use.
  std::vector<Combination> walk(int* status) {
    std::vector<Combination> out;
    int s;
    while ((s = x().mfrdnext(nullptr, nullptr, 0)) == 0) {
      Combination k;
      for (int i = 0; i < kFileSlots; ++i)
        if (XbaseFileSlot* f = x().fileSlot(i)) k.push_back(f->currentRecord);
      out.push_back(k);
      if (out.size() > 100) break;
    }
    *status = s;
    return out;
  }

  std::string text(const char* name, int slot) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->fileSlot == slot && f->name == name) return reinterpret_cast<const char*>(f->value);
    return "?";
  }
};

// Related tables in a document with a scripted dialog host and a main
// window that messages and dialogs are shown over.
struct RelatedOnScreen : Related {
  std::unique_ptr<ScriptedDialogHost> host;
  std::unique_ptr<QWidget> frame;

  void SetUp() override {
    Related::SetUp();
    ensureApp();
    host = std::make_unique<ScriptedDialogHost>();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
  }
};

}  // namespace kes::test
