// Memo texts of Xbase tables printed through the memo window filler, for
// each memo file kind the sample writer makes: codes and field inserts
// take effect, windows move on across the text, a memo ends where its
// block header says, and one memo file serves records one after another.
#include <cstring>

#include "model/value_header.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;
using ixw::DbfLayout;

namespace {

struct XbaseMemo : XbaseTables {
  int slot = -1;
  void load(uint32_t record) { loadRecord(slot, record); }
  // The memo as a run prints it: restarted, then window after window,
  // step cells consumed each time.
  std::string printed(FieldRecord* f, int step) {
    std::string out;
    EXPECT_EQ(CKesComposite::FillMemoForEngine(*c, f, f->value, -1), 0);
    for (int round = 0; round < 10000; ++round) {
      std::string window(reinterpret_cast<const char*>(f->value));
      if (window.empty()) break;
      const size_t n = std::min(window.size(), size_t(step));
      out += window.substr(0, n);
      EXPECT_EQ(c->FillMemoWindow(f, f->value, int32_t(n), false), 0);
    }
    return out;
  }
};

// A letter of about 1,800 bytes: a code, an insert and a line break in
// every line, a paragraph break before its end.
std::string letter(std::string* shown) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) {
      text += "\r\n";
      *shown += " ";
    }
    text += "Dear \\NAME\\, <B>line " + n + "<N> of the << letter.";
    *shown += "Dear Ann, line " + n + " of the < letter.";
  }
  text += "\r\n\r\nEnd.";
  *shown += "\n\nEnd.";
  return text;
}

}  // namespace

TEST_F(XbaseMemo, EachMemoFileKindPrintsCodesAndInserts) {
  std::string shown;
  const std::string text = letter(&shown);
  struct Case {
    const char* name;
    uint8_t version;
    const char* extension;
    ixw::MemoFile memo;
  } cases[] = {
      {"db3", 0x83, ".dbt", ixw::dbt3File({text, "Second\r\nmemo"})},
      {"db4", 0x8B, ".dbt", ixw::dbt4File({text, "Second\r\nmemo"}, 64)},
      {"fox", 0xF5, ".fpt", ixw::fptFile({text, "Second\r\nmemo"}, 64)},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Bytes after a memo's end in its last block are not its text.
    if (k.version != 0x83) {
      const size_t end = size_t(k.memo.blocks[0]) * 64 + 8 + text.size();
      for (size_t i = end; i < size_t(k.memo.blocks[1]) * 64; ++i) k.memo.bytes[i] = 'Z';
    }
    DbfLayout layout{k.version, {{"NAME", 'C', 10}, {"NOTES", 'M', 10}}};
    const std::string path =
        table(std::string(k.name) + ".dbf", layout,
              {ixw::recordBytes(false, {ixw::charValue("Ann", 10), ixw::memoValue(k.memo.blocks[0])}),
               ixw::recordBytes(false, {ixw::charValue("Bob", 10), ixw::memoValue(k.memo.blocks[1])}),
               ixw::recordBytes(false, {ixw::charValue("Cy", 10), ixw::memoValue(0)})});
    write(std::string(k.name) + k.extension, k.memo.bytes);
    ASSERT_EQ(open(path, &slot), 0);
    FieldRecord* notes = field("NOTES");
    ASSERT_TRUE(notes);
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
    load(1);
    for (int step : {255, 7, 100}) EXPECT_EQ(printed(notes, step), shown) << step;
    load(2);
    EXPECT_EQ(printed(notes, 255), "Second memo");
    load(3);
    EXPECT_EQ(printed(notes, 255), "");
    // Back to the first memo: the filler does not keep the second's place.
    load(1);
    EXPECT_EQ(printed(notes, 255), shown);
    c->xbase().CloseFileSlot(slot, true);
    c->ClearDataModel();
  }
}

// A memo whose block header claims more than the file holds (a file cut
// inside it), or whose pointer lies past the file's end, cannot be read:
// the filler says so, and shows nothing of a cut text.
TEST_F(XbaseMemo, DamagedPointersStayInsideTheFile) {
  ixw::MemoFile memo = ixw::fptFile({"short text"}, 64);
  ixw::put32be(memo.bytes, size_t(memo.blocks[0]) * 64 + 4, 100000);
  memo.bytes.resize(size_t(memo.blocks[0]) * 64 + 8 + 10);
  DbfLayout layout{0xF5, {{"NOTES", 'M', 10}}};
  const std::string path = table("bad.dbf", layout,
                                 {ixw::recordBytes(false, {ixw::memoValue(memo.blocks[0])}),
                                  ixw::recordBytes(false, {ixw::memoValue(900)})});
  write("bad.fpt", memo.bytes);
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  FieldRecord* notes = field("NOTES");
  for (uint32_t record : {1, 2}) {
    load(record);
    EXPECT_EQ(CKesComposite::FillMemoForEngine(*c, notes, notes->value, -1), 1) << record;
    EXPECT_EQ(c->m_nStatus, 3169);
    c->m_nStatus = 0;
  }
  EXPECT_EQ(notes->value[0], 0);
}
