// Tables and memo files written by other programs (Free Pascal's TDbf,
// python3-dbf, Perl's XBase), kept in tests/fixtures/tables with a note of
// how each was made: every value the writer stored reads back as stored.
#include <cstdio>
#include <filesystem>
#include <functional>

#include "model/value_header.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

const std::string kTables = std::string(KES_FIXTURES) + "/tables/";

struct Outside : XbaseTables {
  int slot = -1;

  // Copies a fixture table with its memo file into the scratch folder and
  // opens it (a table made in the scratch folder is opened as it is): the
  // status.
  int openFixture(const std::string& name) {
    namespace fs = std::filesystem;
    for (std::string ext : {".dbf", ".dbt", ".fpt"}) {
      fs::path from = kTables + name + ext;
      if (!fs::exists(from)) continue;
      fs::copy_file(from, dir + "/" + name + ext, fs::copy_options::overwrite_existing);
    }
    int r = open(dir + "/" + name + ".dbf", &slot);
    if (r == 0) EXPECT_EQ(c->PrepareFieldsForRun(), 0);
    return r;
  }
  void load(uint32_t record) {
    c->xbase().fileSlot(slot)->currentRecord = record;
    c->xbase().lmfrdflds(slot);
  }

  // A memo's text as a report prints it: the windows that the memo
  // filler fills from the table's memo file, one after another.
  std::string memoText(FieldRecord* f) {
    std::string text;
    if (CKesComposite::FillMemoForEngine(*c, f, f->value, -1) != 0) return "(read error)";
    for (int round = 0; round < 1000; ++round) {
      std::string window(reinterpret_cast<const char*>(f->value));
      if (window.empty()) break;
      text += window;
      if (c->FillMemoWindow(f, f->value, int32_t(window.size()), false) != 0) return "(read error)";
    }
    return text;
  }

  // A field's value as text: numbers with up to 10 digits, dates as
  // YYYY-MM-DD, datetimes with the time, logicals T or F, memos their text.
  std::string shown(const char* name) {
    FieldRecord* f = field(name);
    if (!f) return "(no field)";
    if (f->badValue) return "(bad)";
    if (f->valueStatus & 7) return "(null)";
    char b[64];
    auto date = [&](int32_t day) {
      DateRecord r;
      KesAppExpr::DayNumberToDate(day, &r);
      std::snprintf(b, sizeof b, "%04d-%02d-%02d", int(r.year), int(r.month), int(r.day));
      return std::string(b);
    };
    switch (f->type()) {
      case kKindNumeric:
        std::snprintf(b, sizeof b, "%.10g", loadDouble(f->value));
        return b;
      case kKindDate:
        return loadDay(f->value) == kBlankDate ? "" : date(loadDay(f->value));
      case kKindDateTime: {
        int64_t s = int64_t(loadDouble(f->value + 4) / 1000000.0);
        std::string d = date(loadDay(f->value));
        std::snprintf(b, sizeof b, " %02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
        return d + b;
      }
      case kKindLogical:
        return f->value[0] ? "T" : "F";
      case kKindMemo:
        return memoText(f);
      default:
        return reinterpret_cast<const char*>(f->value);
    }
  }
};

struct OutsideRow {
  uint32_t record;
  std::vector<std::pair<const char*, std::string>> values;
};

void expectRows(Outside& t, const std::vector<OutsideRow>& rows) {
  for (const OutsideRow& r : rows) {
    t.load(r.record);
    EXPECT_EQ(t.c->m_nStatus, 0);
    for (const auto& [name, value] : r.values) EXPECT_EQ(t.shown(name), value) << "record " << r.record << " " << name;
  }
}

std::string lines(int count) {
  std::string s;
  char b[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(b, sizeof b, "line %03d; ", i);
    s += b;
  }
  return s;
}

}  // namespace

// A character field of 300 stores 44 in its length byte and 1 in its
// decimals byte. Read with one-byte widths (the default) the fields fall
// 256 bytes short of the record; the two-byte reading fills it exactly.
TEST_F(Outside, CharacterFieldsWiderThan255) {
  struct Case {
    const char* table;
    std::string text, code, amount;
  } const cases[] = {
      {"pl_longchar", std::string(297, 'B') + "end", "P-001", "99.5"},
      {"py_clplong", std::string(290, 'A') + "end", "K-001", "12.5"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    ASSERT_EQ(c->xbase().m_charFieldWidthSize, 1);
    ASSERT_EQ(openFixture(k.table), 0);
    const FieldRecord* text = field("TEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->storedLength, 300u);
    EXPECT_EQ(text->storedDecimals, 0);
    EXPECT_EQ(field("CODE")->recordOffset, 305u);
    EXPECT_EQ(field("AMOUNT")->recordOffset, 311u);
    load(1);
    EXPECT_EQ(shown("ID"), "1");
    EXPECT_EQ(shown("TEXT"), k.text.substr(0, 254));  // the first 254 bytes are used
    EXPECT_EQ(shown("CODE"), k.code);
    EXPECT_EQ(shown("AMOUNT"), k.amount);
    load(2);
    EXPECT_EQ(shown("TEXT"), "short");
    c->xbase().CloseFileSlot(slot, true);
  }
}

// Version 0x84 with a dBASE IV style .DBT whose header gives 1,024 or
// 64-byte blocks: the memo pointers count blocks of that size.
TEST_F(Outside, Dbase4MemoBlocksBesideVersion84) {
  for (uint16_t block : {1024, 64}) {
    SCOPED_TRACE(block);
    ASSERT_EQ(openFixture("pl_memo84_" + std::to_string(block)), 0);
    const XbaseFileSlot* s = c->xbase().fileSlot(slot);
    EXPECT_EQ(s->version, 0x84);
    EXPECT_EQ(s->memoBlockSize, block);
    EXPECT_TRUE(s->fileFlags & kFileMemoDbase4);
    expectRows(*this, {{1, {{"ID", "1"}, {"NOTES", "short text"}}},
                       {2, {{"ID", "2"}, {"NOTES", lines(30)}}},
                       {3, {{"ID", "3"}, {"NOTES", "third"}}}});
    c->xbase().CloseFileSlot(slot, true);
  }
}

// Tables of every kind with memo files, as three independent writers make
// them.
TEST_F(Outside, TablesWithMemosOfEveryKind) {
  const std::string t700(700, 't');
  struct Case {
    const char* table;
    uint32_t memoFlag;
    uint16_t blockSize;
    std::vector<OutsideRow> rows;
  } const cases[] = {
      {"td_db3memo", 0, 512,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.25"}, {"BORN", "1999-12-31"}, {"OK", "T"}, {"NOTES", "tdbf memo one"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-0.5"}, {"BORN", "2024-02-29"}, {"OK", "F"}, {"NOTES", t700}}}}},
      {"td_db4memo", kFileMemoDbase4, 512,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.25"}, {"BORN", "1999-12-31"}, {"OK", "T"}, {"NOTES", "tdbf memo one"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-0.5"}, {"BORN", "2024-02-29"}, {"OK", "F"}, {"NOTES", t700}}}}},
      {"td_fpmemo", kFileMemoFoxPro, 64,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.25"}, {"BORN", "1999-12-31"}, {"OK", "T"}, {"NOTES", "tdbf memo one"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-0.5"}, {"BORN", "2024-02-29"}, {"OK", "F"}, {"NOTES", t700}}}}},
      {"td_vfp", kFileMemoFoxPro, 64,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.25"}, {"BORN", "1999-12-31"}, {"OK", "T"},
             {"WHEN", "2000-01-01 12:00:00"}, {"NOTES", "tdbf memo one"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-0.5"}, {"BORN", "2024-02-29"}, {"OK", "F"},
             {"WHEN", "2024-06-30 23:59:58"}, {"NOTES", t700}}}}},
      // dBASE 7: the timestamp type '@' makes no field.
      {"td_db7memo", kFileMemoDbase4, 512,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.25"}, {"BORN", "1999-12-31"}, {"OK", "T"}, {"WHEN", "(no field)"},
             {"NOTES", "tdbf memo one"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-0.5"}, {"BORN", "2024-02-29"}, {"OK", "F"}, {"NOTES", t700}}}}},
      {"py_db3memo", 0, 512,
       {{1, {{"NAME", "Ann"}, {"QTY", "12"}, {"PRICE", "3.5"}, {"BORN", "1999-12-31"}, {"OK", "T"}, {"NOTES", "First memo"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "-7"}, {"PRICE", "1234.25"}, {"BORN", "2024-02-29"}, {"OK", "F"},
             {"NOTES", std::string(700, 'x')}}},
        {3, {{"NAME", "Cy"}, {"QTY", "0"}, {"PRICE", "0"}, {"BORN", ""}, {"OK", "F"}, {"NOTES", ""}}}}},
      {"py_fpmemo", kFileMemoFoxPro, 128,
       {{1, {{"NAME", "Ann"}, {"AMOUNT", "10.25"}, {"RATE", "0.125"}, {"NOTES", "fox memo one"}}},
        {2, {{"NAME", "Bob"}, {"AMOUNT", "-2"}, {"RATE", "1.5"}, {"NOTES", std::string(150, 'y')}}}}},
      {"py_vfp", kFileMemoFoxPro, 128,
       {{1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"PRICE", "12.3125"}, {"RATIO", "2.5"}, {"WHEN", "2000-01-01 12:00:00"},
             {"BORN", "1970-05-17"}, {"NOTES", "visual memo"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"PRICE", "-1.5"}, {"RATIO", "-0.25"}, {"WHEN", "2024-06-30 23:59:58"},
             {"BORN", "2001-09-09"}, {"NOTES", std::string(100, 'z')}}}}},
      {"pl_db3memo", 0, 512,
       {{1, {{"NAME", "Ann"}, {"QTY", "12"}, {"NOTES", "perl memo"}}},
        {2, {{"NAME", "Bob"}, {"QTY", "-3"}, {"NOTES", std::string(600, 'p')}}}}},
      {"pl_fpmemo", kFileMemoFoxPro, 512,
       {{1, {{"NAME", "Ann"}, {"NOTES", "fox from perl"}}}, {2, {{"NAME", "Bob"}, {"NOTES", std::string(100, 'q')}}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    ASSERT_EQ(openFixture(k.table), 0);
    const XbaseFileSlot* s = c->xbase().fileSlot(slot);
    EXPECT_EQ(s->fileFlags & kFileMemoKinds, k.memoFlag);
    EXPECT_EQ(s->memoBlockSize, k.blockSize);
    expectRows(*this, k.rows);
    c->xbase().CloseFileSlot(slot, true);
  }
}

// Copies of the outside tables damaged by a few bytes: a header length
// one byte short or long (every record read shifted), or cut into the
// descriptors, is read where the descriptors' end marker puts the records;
// a padding byte a writer left after the marker is kept, and so are
// blanks the header's length counts, the file's size agreeing; where
// neither the size nor the deletion flags tell where the records begin,
// or a header cuts its descriptors where the records would then run past
// the file, the table is refused (3090). Memo files: a block size of 0 or 1, a file cut inside
// its last memo, a pointer beyond 4 GB make that memo unreadable (3169),
// where they read as blank or cut texts; the other memos still read.
TEST_F(Outside, DamagedCopiesReadAsStoredOrAreRefused) {
  namespace fs = std::filesystem;
  const std::string t700(700, 't');
  const OutsideRow tdAnn = {1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"BORN", "1999-12-31"}, {"NOTES", "tdbf memo one"}}};
  const OutsideRow tdBob = {2, {{"NAME", "Bob"}, {"QTY", "40"}, {"BORN", "2024-02-29"}, {"NOTES", t700}}};
  const OutsideRow pyAnn = {1, {{"NAME", "Ann"}, {"QTY", "12"}, {"PRICE", "3.5"}, {"NOTES", "First memo"}}};
  const OutsideRow pyCy = {3, {{"NAME", "Cy"}, {"QTY", "0"}, {"NOTES", ""}}};
  const OutsideRow foxAnn = {1, {{"NAME", "Ann"}, {"AMOUNT", "10.25"}, {"NOTES", "fox memo one"}}};
  const OutsideRow pyVfpAnn = {1, {{"NAME", "Ann"}, {"QTY", "-7"}, {"NOTES", "visual memo"}}};
  struct Files {
    std::string dbf, memo;
    // Where record r begins in the table file.
    size_t record(uint32_t r) const {
      const size_t header = loadU16(reinterpret_cast<const uint8_t*>(dbf.data()) + 8);
      const size_t length = loadU16(reinterpret_cast<const uint8_t*>(dbf.data()) + 10);
      return header + (r - 1) * length;
    }
  };
  auto headerLength = [](uint16_t length) {
    return [length](Files& f) { ixw::put16(f.dbf, 8, length); };
  };
  struct Case {
    const char* what;
    const char* table;
    std::function<void(Files&)> damage;
    int status;                     // of the open
    std::vector<OutsideRow> rows;   // read as stored
    uint32_t unreadable = 0;        // the record whose memo cannot be read
  } const cases[] = {
      {"header one byte short", "td_db3memo", headerLength(224), 0, {tdAnn, tdBob}},
      {"header one byte long", "td_db3memo", headerLength(226), 0, {tdAnn, tdBob}},
      {"FoxPro header one byte long", "td_fpmemo", headerLength(226), 0, {tdAnn, tdBob}},
      {"header cut into its descriptors", "py_db3memo", headerLength(200), 0, {pyAnn, pyCy}},
      {"a padding byte after the end marker",
       "td_db3memo",
       [](Files& f) {
         f.dbf.insert(225, 1, '\0');
         ixw::put16(f.dbf, 8, 226);
       },
       0,
       {tdAnn, tdBob}},
      // dBASE III and FoxPro 2 headers whose length counts blanks a writer
      // left after the marker: the file's size puts the records there.
      {"blanks after the end marker, counted by the header",
       "td_db3memo",
       [](Files& f) {
         f.dbf.insert(225, 4, ' ');
         ixw::put16(f.dbf, 8, 229);
       },
       0,
       {tdAnn, tdBob}},
      {"FoxPro blanks after the end marker, counted by the header",
       "td_fpmemo",
       [](Files& f) {
         f.dbf.insert(225, 1, ' ');
         ixw::put16(f.dbf, 8, 226);
       },
       0,
       {tdAnn, tdBob}},
      // The same with bytes after the records: the size settles nothing,
      // and the records' deletion flags stand at the marker and after
      // the blanks alike (python3-dbf writes a memo's block number
      // right-aligned, so a record's last bytes are blanks).
      {"blanks after the end marker and bytes after the records",
       "py_db3memo",
       [](Files& f) {
         f.dbf.insert(225, 4, ' ');
         ixw::put16(f.dbf, 8, 229);
         f.dbf += "trailing";
       },
       3090,
       {}},
      // A Visual FoxPro length that leaves out the back link, in a file
      // that goes on past its records: their deletion flags stand after
      // the back link only.
      {"Visual FoxPro header without its back link, bytes after the records",
       "py_vfp",
       [](Files& f) {
         const uint16_t stated = loadU16(reinterpret_cast<const uint8_t*>(f.dbf.data()) + 8);
         ixw::put16(f.dbf, 8, uint16_t(stated - 263));
         f.dbf += "trailing";
       },
       0,
       {pyVfpAnn}},
      {"header short, the records then past the file's end",
       "td_db3memo",
       [](Files& f) {
         ixw::put16(f.dbf, 8, 224);
         f.dbf.resize(f.dbf.size() - 2);
       },
       3090,
       {}},
      {"FPT block size 0", "py_fpmemo", [](Files& f) { ixw::put16be(f.memo, 6, 0); }, 0, {}, 1},
      {"FPT block size 1", "py_fpmemo", [](Files& f) { ixw::put16be(f.memo, 6, 1); }, 0, {}, 2},
      {"FPT cut inside its last memo", "td_fpmemo", [](Files& f) { f.memo.resize(1000); }, 0, {tdAnn}, 2},
      {"DBT cut inside its last memo", "td_db3memo", [](Files& f) { f.memo.resize(1500); }, 0, {tdAnn}, 2},
      {"dBASE IV DBT cut inside its last memo", "td_db4memo", [](Files& f) { f.memo.resize(1500); }, 0, {tdAnn}, 2},
      {"a pointer beyond 4 GB", "py_fpmemo",
       // NOTES (at 31 of the record) holds its block number as text:
       // 4,000,000,000 blocks of 128 bytes.
       [](Files& f) { f.dbf.replace(f.record(2) + 31, 10, "4000000000"); }, 0, {foxAnn}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string memoExt = fs::exists(kTables + k.table + ".fpt") ? ".fpt" : ".dbt";
    Files f{readFile(kTables + k.table + ".dbf"), readFile(kTables + k.table + memoExt)};
    k.damage(f);
    const std::string name = std::string("damaged_") + k.table;
    writeFile(dir + "/" + name + ".dbf", f.dbf);
    writeFile(dir + "/" + name + memoExt, f.memo);
    const int status = open(dir + "/" + name + ".dbf", &slot);
    ASSERT_EQ(status, k.status);
    if (status != 0) continue;
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
    expectRows(*this, k.rows);
    if (k.unreadable) {
      load(k.unreadable);
      EXPECT_EQ(shown("NOTES"), "(read error)");
      EXPECT_EQ(c->m_nStatus, 3169);
      c->m_nStatus = 0;
    }
    c->xbase().CloseFileSlot(slot, true);
  }
}

// Every header length from 300 bytes short to 300 bytes long, over the
// outside writers' tables of each kind (copies whose length bytes the
// test sets): the file's size, record count and end mark tell where the
// records begin, so each reads as stored; only a length that leaves no
// room for the descriptors is refused (3090). 263 short leaves out a
// Visual FoxPro table's back link exactly.
TEST_F(Outside, EveryHeaderLengthOffReadsAsStoredOrIsRefused) {
  struct Case {
    const char* table;
    uint32_t firstDescriptor;
    std::vector<OutsideRow> rows;
  } const cases[] = {
      {"td_db3memo", 32, {{1, {{"NAME", "Ann"}, {"QTY", "-7"}}}, {2, {{"NAME", "Bob"}, {"QTY", "40"}}}}},
      {"py_db3memo", 32, {{1, {{"NAME", "Ann"}, {"QTY", "12"}}}, {3, {{"NAME", "Cy"}, {"QTY", "0"}}}}},
      {"td_fpmemo", 32, {{1, {{"NAME", "Ann"}, {"QTY", "-7"}}}, {2, {{"NAME", "Bob"}, {"QTY", "40"}}}}},
      {"py_fpmemo", 32, {{1, {{"NAME", "Ann"}, {"AMOUNT", "10.25"}}}, {2, {{"NAME", "Bob"}, {"AMOUNT", "-2"}}}}},
      {"td_vfp", 32, {{1, {{"NAME", "Ann"}, {"QTY", "-7"}}}, {2, {{"NAME", "Bob"}, {"QTY", "40"}}}}},
      {"py_vfp", 32, {{1, {{"NAME", "Ann"}, {"QTY", "-7"}}}, {2, {{"NAME", "Bob"}, {"QTY", "40"}}}}},
      {"td_db7memo", 68, {{1, {{"NAME", "Ann"}, {"QTY", "-7"}}}, {2, {{"NAME", "Bob"}, {"QTY", "40"}}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    const std::string table = readFile(kTables + k.table + ".dbf");
    const uint16_t header = loadU16(reinterpret_cast<const uint8_t*>(table.data()) + 8);
    const std::string memoExt = std::filesystem::exists(kTables + k.table + ".fpt") ? ".fpt" : ".dbt";
    writeFile(dir + "/off" + memoExt, readFile(kTables + k.table + memoExt));
    for (int off = -300; off <= 300; ++off) {
      SCOPED_TRACE(off);
      std::string damaged = table;
      // Below zero the two bytes wrap round to a length past the file.
      const uint16_t stated = uint16_t(int(header) + off);
      ixw::put16(damaged, 8, stated);
      writeFile(dir + "/off.dbf", damaged);
      const int status = open(dir + "/off.dbf", &slot);
      ASSERT_EQ(status, stated <= k.firstDescriptor ? 3090 : 0);
      if (status != 0) continue;
      ASSERT_EQ(c->PrepareFieldsForRun(), 0);
      EXPECT_EQ(c->xbase().fileSlot(slot)->headerLength, header);
      expectRows(*this, k.rows);
      c->xbase().CloseFileSlot(slot, true);
    }
  }
}

// A table's text is read in the code page its header marks: Windows marks
// (byte 29, a dBASE 7 language driver name, Visual FoxPro) as they stand,
// DOS marks and unmarked dBASE tables converted from the OEM code page.
// With DBCHARS=ANSI no table is converted: 437's ü (0x81) is then a byte
// Windows-1252 leaves undefined, read as its private-use character. Each
// table holds "Zürich" with the memo "Grüße aus Zürich" in its own code
// page.
TEST_F(Outside, TextIsReadInTheCodePageItsTableIsMarkedWith) {
  const std::string city = "Z\xFCrich", note = "Gr\xFC\xDF" "e aus Z\xFCrich";
  // A copy of a fixture with byte 29 set to mark: its name.
  auto remarked = [&](const std::string& name, uint8_t mark) {
    namespace fs = std::filesystem;
    const std::string copy = name + "_m" + std::to_string(mark);
    for (std::string ext : {".dbt", ".fpt"})
      if (fs::exists(kTables + name + ext))
        fs::copy_file(kTables + name + ext, dir + "/" + copy + ext, fs::copy_options::overwrite_existing);
    std::string bytes = readFile(kTables + name + ".dbf");
    bytes[29] = char(mark);
    write(copy + ".dbf", bytes);
    return copy;
  };
  struct Case {
    std::string table;
    int ansiData;  // DBCHARS=ANSI
    std::string city, note;
  } const cases[] = {
      {"py_win1252", 0, city, note},  // 0x03
      {"py_oem437", 0, city, note},   // 0x01: DOS 437, converted
      {"py_vfpwin", 0, city, note},   // Visual FoxPro, 0x03
      {"td_db4win", 0, city, note},   // 0x58
      {"td_db7win", 0, city, note},   // dBASE 7, DBWINWE0
      {remarked("py_oem437", 0), 0, city, note},
      // Windows text read as DOS text: 0xFC is 437's superscript n, 0xDF
      // its upper half block.
      {remarked("py_win1252", 0), 0, utf8ToCp1252("Z\u207Frich"), utf8ToCp1252("Gr\u207F\u2580e aus Z\u207Frich")},
      {remarked("py_win1252", 0x57), 0, city, note},
      {remarked("py_win1252", 0xC8), 0, city, note},
      // An unmarked Visual FoxPro table is Windows text.
      {remarked("py_vfpwin", 0), 0, city, note},
      {remarked("py_win1252", 0), 1, city, note},
      {"py_oem437", 1, utf8ToCp1252("Z\uF781rich"), utf8ToCp1252("Gr\uF781\u00E1e aus Z\uF781rich")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table + (k.ansiData ? " ANSI" : ""));
    c->ClearDataModel();
    c->indexReader().ansiData = k.ansiData;
    ASSERT_EQ(openFixture(k.table), 0);
    load(1);
    EXPECT_EQ(shown("CITY"), k.city);
    EXPECT_EQ(shown("NOTES"), k.note);
    load(2);
    EXPECT_EQ(shown("CITY"), "Zug");
  }
}
