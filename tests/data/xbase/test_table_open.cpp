// Opening tables of every kind into file slots: their fields, the memo
// kinds, the failure codes of damaged or unsupported tables, and the
// handle budget.
#include <cstring>

#include "data/xbase/doc_xbase.h"
#include "dialogs/calc/dependents_dialog.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;
using ixw::DbfField;
using ixw::DbfLayout;

namespace {

struct Expect {
  const char* name;
  char letter;
  uint32_t type;
  uint32_t offset, length;
  int width, decimals;
  uint32_t format;
};

struct KindCase {
  const char* file;
  uint8_t version;
  std::vector<DbfField> fields;
  const char* memoExtension;  // null: no memo file
  std::vector<Expect> expect;
  uint32_t memoFlags;
  uint16_t blockSize;
};

const KindCase kKinds[] = {
    {"d3.dbf", 0x03,
     {{"NAME", 'C', 20}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8}, {"ACTIVE", 'L', 1},
      {"RAW", 'B', 10}, {"CODE", 'C', 4}},
     nullptr,
     {{"NAME", 'C', 0, 1, 20, 20, 0, 0x11},
      {"AMOUNT", 'N', kKindNumeric, 21, 10, 9, 2, 0x3005},
      {"BORN", 'D', kKindDate, 31, 8, 8, 0, 0xA100},
      {"ACTIVE", 'L', kKindLogical, 39, 1, 1, 0, 0x11},
      {"CODE", 'C', 0, 50, 4, 4, 0, 0x11}},
     0, 0},
    {"d3memo.dbf", 0x83,
     {{"NAME", 'C', 10}, {"NOTES", 'M', 10}},
     ".dbt",
     {{"NAME", 'C', 0, 1, 10, 10, 0, 0x11}, {"NOTES", 'M', kKindMemo, 11, 10, 30, 0, 0x140}},
     0, 512},
    {"d4.dbf", 0x8B,
     {{"PRICE", 'F', 12, 3}, {"NOTES", 'M', 10}},
     ".dbt",
     {{"PRICE", 'F', kKindNumeric, 1, 12, 11, 3, 0x3005}, {"NOTES", 'M', kKindMemo, 13, 10, 30, 0, 0x140}},
     kFileMemoDbase4, 1024},
    {"d7.dbf", 0x8C,
     {{"CUSTOMER_NUMBER", 'I', 4}, {"RATE", 'O', 8}, {"STAMP", '@', 8}, {"CITY", 'C', 20}},
     nullptr,
     {{"CUSTOMER_NUMBER", '+', kKindNumeric, 1, 4, 6, 0, 0x3005},
      {"RATE", 'O', kKindNumeric, 5, 8, 8, 6, 0x3001},
      {"CITY", 'C', 0, 21, 20, 20, 0, 0x11}},
     0, 0},
    {"fox.dbf", 0xF5,
     {{"NAME", 'C', 8}, {"QTY", 'N', 5}, {"PHOTO", 'G', 10}, {"NOTES", 'M', 10}},
     ".fpt",
     {{"NAME", 'C', 0, 1, 8, 8, 0, 0x11},
      {"QTY", 'N', kKindNumeric, 9, 5, 5, 0, 0x3005},
      {"NOTES", 'M', kKindMemo, 24, 10, 30, 0, 0x140}},
     kFileMemoFoxPro, 64},
    {"vfp.dbf", 0x30,
     {{"NAME", 'C', 12, 0, 0x02}, {"QTY", 'I', 4}, {"PRICE", 'Y', 8, 4}, {"WHEN", 'T', 8},
      {"RATIO", 'B', 8, 2, 0x02}, {"NOTES", 'M', 4}, {"_NullFlags", '0', 1, 0, 0x05}},
     ".fpt",
     {{"NAME", 'C', 0, 1, 12, 12, 0, 0x11},
      {"QTY", 'I', kKindNumeric, 13, 4, 6, 0, 0x3005},
      {"PRICE", 'Y', kKindNumeric, 17, 8, 18, 2, 0x3006},
      {"WHEN", 'T', kKindDateTime, 25, 8, 8, 0, 0xA100},
      {"RATIO", 'B', kKindNumeric, 33, 8, 20, 2, 0x3005},
      {"NOTES", 'M', kKindMemo, 41, 4, 30, 0, 0x140}},
     kFileMemoFoxPro, 64},
};

struct Open : XbaseTables {
  void writeMemo(const std::string& table, const char* extension, uint32_t flags, uint16_t blockSize) {
    std::string base = table.substr(0, table.size() - 4) + extension;
    if (flags & kFileMemoFoxPro) {
      write(base, ixw::fptFile({"x"}, blockSize).bytes);
    } else if (flags & kFileMemoDbase4) {
      write(base, ixw::dbt4File({"x"}, blockSize).bytes);
    } else {
      write(base, ixw::dbt3File({"x"}).bytes);
    }
  }
};

}  // namespace

TEST_F(Open, FieldListsOfEveryTableKind) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.file);
    DbfLayout layout{k.version, k.fields};
    std::string path = table(k.file, layout);
    if (k.memoExtension) writeMemo(k.file, k.memoExtension, k.memoFlags, k.blockSize);
    int slot = -1;
    ASSERT_EQ(open(path, &slot), 0);
    std::vector<FieldRecord*> got = fields(slot);
    ASSERT_EQ(got.size(), k.expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Expect& e = k.expect[i];
      FieldRecord* f = got[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(f->name, e.name);
      EXPECT_EQ(f->typeLetter, e.letter);
      EXPECT_EQ(f->type(), e.type);
      EXPECT_EQ(f->recordOffset, e.offset);
      EXPECT_EQ(f->storedLength, e.length);
      EXPECT_EQ(f->width, e.width);
      EXPECT_EQ(f->decimals, e.decimals);
      EXPECT_EQ(f->format, e.format);
      EXPECT_TRUE(f->kind & kKindNeeded);
      EXPECT_EQ(f->tableSlot, slot);
    }
    XbaseFileSlot* s = c->xbase().fileSlot(slot);
    EXPECT_EQ(s->fileFlags & kFileMemoKinds, k.memoFlags);
    EXPECT_EQ(s->memoFile.IsOpen(), k.memoExtension != nullptr);
    if (k.memoExtension) {
      EXPECT_EQ(s->memoBlockSize, k.blockSize);
    }
    EXPECT_EQ(s->recordLength, layout.recordLength());
    EXPECT_EQ(s->headerLength, layout.headerLength());
    c->xbase().CloseFileSlot(slot, true);
    EXPECT_TRUE(fields(slot).empty());
  }
  EXPECT_EQ(c->xbase().m_fileSlotCount, 0);
  EXPECT_EQ(c->xbase().m_openFiles, 0);
}

TEST_F(Open, VisualFoxProNullFlagsAndDateTimeFormats) {
  std::string path = table("n.dbf", {0x30, {{"A", 'C', 3, 0, 0x02}, {"B", 'T', 8, 0, 0x02}, {"_NullFlags", '0', 1}}});
  int slot;
  ASSERT_EQ(open(path, &slot), 0);
  EXPECT_EQ(field("A")->nullFlag, 1);
  EXPECT_EQ(field("B")->nullFlag, 2);
  EXPECT_EQ(field("B")->format2, kFormat2DateTime);
  XbaseFileSlot* s = c->xbase().fileSlot(slot);
  EXPECT_EQ(s->nullFlagsOffset, 12u);
  EXPECT_EQ(s->nullFlagsLength, 1u);
  c->xbase().CloseFileSlot(slot, true);
  // The later versions: a Varchar's and a Varbinary's length bit comes
  // before a nullable field's null bit; a Varbinary shows two digits a
  // byte.
  for (uint8_t version : {0x31, 0x32}) {
    path = table("v.dbf", {version,
                           {{"A", 'V', 5, 0, 0x02}, {"B", 'Q', 3}, {"C", 'N', 4, 0, 0x02}, {"_NullFlags", '0', 1}}});
    ASSERT_EQ(open(path, &slot), 0) << int(version);
    EXPECT_EQ(std::vector<int>({field("A")->varLengthFlag, field("A")->nullFlag, field("B")->varLengthFlag,
                                field("B")->nullFlag, field("C")->varLengthFlag, field("C")->nullFlag}),
              std::vector<int>({1, 2, 3, 0, 0, 4}));
    EXPECT_EQ(field("A")->width, 5);
    EXPECT_EQ(field("B")->width, 6);
    c->xbase().CloseFileSlot(slot, true);
  }
}

// The master table's alias follows the report's one rule: the file name
// cut at its first point and at 8 characters, made a valid name, with no
// numbering when another open table has the same alias.
TEST_F(Open, MasterAliasesFromTheirPaths) {
  struct Case {
    const char* file;
    const char* alias;
  } cases[] = {
      {"sales-2024.dbf", "sales_20"},
      {"2024.dbf", "KESFILE"},
      {"9lives.dbf", "lives"},
      {"a.b.c.dbf", "a"},
      {"verylongname.dbf", "verylong"},
  };
  for (const Case& k : cases) {
    int slot;
    ASSERT_EQ(open(table(k.file, {0x03, {{"A", 'C', 1}}}), &slot), 0) << k.file;
    ASSERT_EQ(slot, 0);
    EXPECT_STREQ(c->xbase().fileSlot(slot)->alias, k.alias) << k.file;
    c->xbase().RemoveSlotFields(slot, true);
    c->xbase().CloseFileSlot(slot, true);
  }
  // A master opened again while a related table has its alias keeps it.
  int m, r;
  ASSERT_EQ(open(table("first.dbf", {0x03, {{"A", 'C', 1}}}), &m), 0);
  ASSERT_EQ(open(table("lines.dbf", {0x03, {{"B", 'C', 1}}}), &r, "orders"), 0);
  c->xbase().CloseFileSlot(m, false);
  ASSERT_EQ(c->xbase().mfopen(table("orders.dbf", {0x03, {{"A", 'C', 1}}}), &m, false, nullptr), 0);
  EXPECT_STREQ(c->xbase().fileSlot(m)->alias, "orders");
}

TEST_F(Open, MasterAliasPathAndRelatedAlias) {
  std::string master = table("Orders.2024.dbf", {0x03, {{"A", 'C', 1}}});
  std::string related = table("lines.dbf", {0x03, {{"A", 'C', 1}}});
  int m, r;
  ASSERT_EQ(open(master, &m), 0);
  ASSERT_EQ(open(related, &r, "ITEMS"), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(c->xbase().fileSlot(0)->alias, "Orders");
  EXPECT_STREQ(c->xbase().fileSlot(1)->alias, "ITEMS");
  EXPECT_EQ(doc.xbase().m_masterFilePath, master);

  // A slot closed without being freed is opened again in place.
  c->xbase().CloseFileSlot(m, false);
  EXPECT_EQ(c->xbase().m_fileSlotCount, 2);
  EXPECT_EQ(c->xbase().m_openFiles, 1);
  EXPECT_TRUE(fields(m).empty());
  ASSERT_EQ(c->xbase().mfopen(master, &m, false, nullptr), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(fields(m).size(), 1u);
  EXPECT_EQ(c->xbase().m_openFiles, 2);
  ASSERT_EQ(c->xbase().mfopen(master, &m, false, nullptr), 0);  // still open: no second count
  EXPECT_EQ(c->xbase().m_openFiles, 2);
}

TEST_F(Open, NumericWidthsAndTwoByteCharacterLengths) {
  // Length 25 with 2 decimals: 22 digits cut to 20 leave no decimals.
  std::string path = table("n.dbf", {0x03, {{"WIDE", 'N', 25, 2}, {"MID", 'N', 12, 2}}});
  ASSERT_EQ(open(path), 0);
  EXPECT_EQ(field("WIDE")->width, 20);
  EXPECT_EQ(field("WIDE")->decimals, 0);
  EXPECT_EQ(field("MID")->width, 11);
  EXPECT_EQ(field("MID")->decimals, 2);

  // CharFldWidthSize 0 with the NTX default: length byte 0x2C and
  // decimals byte 0x01 make 300; the long text is cut to LongCharLimit.
  c->xbase().m_charFieldWidthSize = 0;
  c->xbase().m_indexExt = "ntx";
  ASSERT_EQ(open(table("c.dbf", {0x03, {{"TEXT", 'C', 300}, {"AFTER", 'C', 2}}})), 0);
  EXPECT_EQ(field("TEXT")->storedLength, 300u);
  EXPECT_EQ(field("TEXT")->width, 80);
  EXPECT_EQ(field("AFTER")->recordOffset, 301u);
  // With one-byte widths the fields would fall 256 bytes short of the
  // record: the two-byte reading fills it, and is taken.
  c->xbase().m_charFieldWidthSize = 1;
  c->xbase().CloseFileSlot(1, true);
  ASSERT_EQ(open(table("c1.dbf", {0x03, {{"TEXT", 'C', 300}, {"AFTER", 'C', 2}}})), 0);
  EXPECT_EQ(field("TEXT")->storedLength, 300u);
  EXPECT_EQ(field("TEXT")->storedDecimals, 0);
  EXPECT_EQ(field("AFTER")->recordOffset, 301u);
}

TEST_F(Open, MemoKindFromTheFilesBeside) {
  // An unknown version byte with memo fields: the first of .FPT, .SMT,
  // .DBV beside the table.
  std::string path = table("smt.dbf", {0x07, {{"NOTES", 'M', 10}}});
  std::string smt(512, '\0');
  smt[4] = 0x00;
  smt[5] = 0x02;  // block size 512 at offset 4, little-endian
  write("smt.smt", smt);
  int slot;
  ASSERT_EQ(open(path, &slot), 0);
  EXPECT_EQ(c->xbase().fileSlot(slot)->fileFlags & kFileMemoKinds, kFileMemoSmt);
  EXPECT_EQ(c->xbase().fileSlot(slot)->memoBlockSize, 512);

  // No memo file of any kind: plain .DBT, then .FPT; neither: 3093.
  EXPECT_EQ(open(table("none.dbf", {0x83, {{"NOTES", 'M', 10}}})), 3093);
  write("fall.fpt", ixw::fptFile({"x"}, 32).bytes);
  ASSERT_EQ(open(table("fall.dbf", {0x83, {{"NOTES", 'M', 10}}}), &slot), 0);
  EXPECT_EQ(c->xbase().fileSlot(slot)->fileFlags & kFileMemoKinds, kFileMemoFoxPro);
  EXPECT_EQ(c->xbase().fileSlot(slot)->memoBlockSize, 32);
  // A .DBT beside a table not marked dBASE III: a header in the dBASE IV
  // form gives the block size; one marked dBASE III (3 at byte 16) keeps
  // 512, as does any .DBT beside a dBASE III table.
  struct DbtCase {
    uint8_t version, mark;
    uint16_t at20, blockSize;
    uint32_t kind;
  } const dbts[] = {
      {0x84, 0, 1024, 1024, kFileMemoDbase4},
      {0x84, 3, 1024, 512, 0},
      {0x84, 0, 0, 512, 0},
      {0x83, 0, 1024, 512, 0},
  };
  for (const DbtCase& k : dbts) {
    std::string name = "d" + std::to_string(k.version) + "_" + std::to_string(k.mark) + "_" + std::to_string(k.at20);
    std::string dbt(512, '\0');
    dbt[16] = char(k.mark);
    ixw::put16(dbt, 20, k.at20);
    write(name + ".dbt", dbt);
    ASSERT_EQ(open(table(name + ".dbf", {k.version, {{"NOTES", 'M', 10}}}), &slot), 0) << name;
    EXPECT_EQ(c->xbase().fileSlot(slot)->fileFlags & kFileMemoKinds, k.kind) << name;
    EXPECT_EQ(c->xbase().fileSlot(slot)->memoBlockSize, k.blockSize) << name;
  }
  // A .DBV must start with 0xDC.
  write("dbv.dbv", std::string(16, '\0'));
  EXPECT_EQ(open(table("dbv.dbf", {0x03, {{"NOTES", 'M', 10}}})), 3093);
}

// Every failure code from a damaged or unsupported table; a failed open
// leaves no slot, no field and no open file behind.
TEST_F(Open, FailureCodesLeaveNothingBehind) {
  DbfLayout good{0x03, {{"NAME", 'C', 10}, {"QTY", 'N', 5}}};
  std::string rec = ixw::recordBytes(false, {ixw::charValue("a", 10), ixw::numberValue(1, 5, 0)});
  std::string base = ixw::dbfFile(good, {rec, rec});
  auto patched = [&](size_t at, std::string_view bytes) {
    std::string b = base;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // A table without records whose record length is replaced.
  auto patchedEmpty = [](const DbfLayout& layout, std::string_view recordLength) {
    std::string b = ixw::dbfFile(layout, {});
    b.replace(10, recordLength.size(), recordLength);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  std::vector<Case> cases = {
      {"short header", base.substr(0, 20), 3090},
      // A length past the file is settled by the file's size where the
      // records begin with their deletion flags; here the first does not.
      {"header longer than the file, the records nowhere",
       patched(8, std::string("\xFF\x7F", 2)).replace(size_t(32 + 2 * 32 + 1), 1, "x"), 3090},
      {"more records than the file", patched(4, std::string("\x03\x00\x00\x00", 4)), 3090},
      {"record longer than the file", patched(10, std::string("\x40\x00", 2)), 3090},
      {"fields longer than the record", patched(10, std::string("\x0C\x00", 2)), 3090},
      {"descriptor cut by the header", patched(8, std::string("\x48\x00", 2)) .substr(0, 0x48) + std::string(40, '\0'), 3090},
      {"zero record length", patched(10, std::string("\x00\x00", 2)), 3090},
      // Fields that do not fill the record, read either way.
      {"fields shorter than the record", patchedEmpty(good, std::string("\x14\x00", 2)), 3090},
      {"long character field, neither reading fills the record",
       patchedEmpty({0x03, {{"TEXT", 'C', 300}, {"QTY", 'N', 5}}}, std::string("\xC8\x00", 2)), 3090},
      {"unknown field type", patched(32 + 32 + 11, "X"), 3092},
      {"more decimals than width", ixw::dbfFile({0x03, {{"Q", 'N', 5, 5}}}, {}), 3092},
      {"encrypted", patched(15, "\x01"), 3096},
      {"no supported field", ixw::dbfFile({0x03, {{"PIC", 'G', 10}, {"OBJ", 'G', 10}}}, {}), 3098},
      {"no field at all", ixw::dbfFile({0x03, {}}, {}), 3098},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string path = write("bad.dbf", k.bytes);
    int slot = 77;
    EXPECT_EQ(c->xbase().mfopen(path, &slot, true, nullptr), k.status);
    EXPECT_EQ(c->xbase().m_fileSlotCount, 0);
    EXPECT_EQ(c->fieldCount(), 0);
    EXPECT_EQ(c->xbase().m_openFiles, 0);
  }
  EXPECT_EQ(open(dir + "/missing.dbf"), 3091);
  EXPECT_EQ(c->xbase().m_fileSlotCount, 0);
  // Each code has its text.
  EXPECT_STREQ(c->GetEngineErrorText(3090), "Not a database file");
  EXPECT_STREQ(c->GetEngineErrorText(3092), "Table contains unknown field type");
  EXPECT_STREQ(c->GetEngineErrorText(3094), "Insufficient file handles");
  EXPECT_STREQ(c->GetEngineErrorText(3096), "Database encrypted");
  EXPECT_STREQ(c->GetEngineErrorText(3098), "Table contains no supported fields");
}

TEST_F(Open, UnknownTypesAreDroppedWithIgnoreUAndInDbase7) {
  DbfLayout layout{0x03, {{"A", 'C', 2}, {"ODD", 'X', 3}, {"B", 'C', 2}}};
  EXPECT_EQ(open(table("u.dbf", layout)), 3092);
  c->xbase().m_ignoreU = 1;
  ASSERT_EQ(open(table("u.dbf", layout)), 0);
  ASSERT_TRUE(field("B"));
  EXPECT_EQ(field("ODD"), nullptr);
  EXPECT_EQ(field("B")->recordOffset, 6u);
  // 'O' is a dBASE 7 type only.
  c->xbase().m_ignoreU = 0;
  EXPECT_EQ(open(table("o.dbf", {0x03, {{"R", 'O', 8}}})), 3092);
}

TEST_F(Open, ContainerLongNamesAndTables) {
  std::string path = table("cust.dbf", {0x30, {{"CUSTOMER_N", 'C', 4}, {"REGION", 'C', 2}}});
  doc.xbase().m_containerMode = true;
  ContainerTable* t = doc.xbase().AddContainerTable("customers", path, 1);
  KesDocXbase::AddContainerField(t, "customer_number", "CUSTOMER_N");
  ASSERT_EQ(open(path), 0);
  EXPECT_EQ(c->xbase().fileSlot(0)->containerName, "customers");
  EXPECT_TRUE(field("customer_number"));
  EXPECT_TRUE(field("DUMMY"));  // REGION has no long name

  // While a report is read, the table is found by its stored name.
  c->xbase().CloseFileSlot(0, true);
  doc.xbase().m_readingReportFile = true;
  doc.xbase().m_containerTableName = "CUSTOMERS";
  ASSERT_EQ(open(dir + "/elsewhere.dbf"), 0);
  EXPECT_EQ(c->xbase().fileSlot(0)->path, path);
  c->xbase().CloseFileSlot(0, true);
  doc.xbase().m_containerTableName = "orders";
  EXPECT_EQ(open(path), 3091);
}

// The budget: slots and handles run out with 3094; with AllowW the most
// recently used file is closed and opened again on its next use.
TEST_F(Open, HandleBudget) {
  DbfLayout layout{0x03, {{"A", 'C', 1}}};
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(table("t" + std::to_string(i) + ".dbf", layout, {ixw::recordBytes(false, {"x"})}));
  c->xbase().m_openFileLimit = 4;  // three usable slots
  c->xbase().m_allowW = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(open(paths[size_t(i)]), 0);
  EXPECT_EQ(open(paths[3]), 3094);
  EXPECT_EQ(c->xbase().m_fileSlotCount, 3);

  c->xbase().m_openFileLimit = 3;  // no slot left either: the slots count first
  EXPECT_EQ(open(paths[3]), 3094);
  c->xbase().m_openFileLimit = 5;
  c->xbase().m_openFiles = 5;      // as if indexes held the rest
  EXPECT_EQ(open(paths[3]), 3094);
  c->xbase().m_openFiles = 3;

  // With AllowW: the most recent stamp goes first; ties take the first.
  c->xbase().m_allowW = 1;
  c->xbase().fileSlot(1)->tableStamp = 100;
  EXPECT_EQ(c->xbase().ReleaseFileHandle(), 0);
  EXPECT_FALSE(c->xbase().fileSlot(1)->tableFile.IsOpen());
  EXPECT_EQ(c->xbase().m_openFiles, 2);
  // Reading its record opens it again.
  c->PrepareFieldsForRun();
  c->xbase().fileSlot(1)->currentRecord = 1;
  c->xbase().lmfrdflds(1);
  EXPECT_EQ(c->m_nStatus, 0);
  EXPECT_TRUE(c->xbase().fileSlot(1)->tableFile.IsOpen());
  EXPECT_EQ(c->xbase().m_openFiles, 3);
  EXPECT_STREQ(reinterpret_cast<char*>(fields(1)[0]->value), "x");

  EXPECT_EQ(c->xbase().ReleaseFileHandles(2), 0);
  EXPECT_EQ(c->xbase().m_openFiles, 1);
  EXPECT_EQ(c->xbase().ReleaseFileHandles(2), 1);  // fewer open than asked
}

// Closing a table removes the calculations and totals that read its
// columns too, and the dependents dialog can list them first; fields of
// other tables and calculations that read none of the columns stay.
TEST_F(Open, ClosingATableRemovesTheFieldsThatDependOnIt) {
  int m, r;
  ASSERT_EQ(open(table("orders.dbf", {0x03, {{"QTY", 'N', 5}, {"NOTE", 'C', 10}}}), &m), 0);
  ASSERT_EQ(open(table("lines.dbf", {0x03, {{"PRICE", 'N', 5}}}), &r, "lines"), 0);
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  auto calc = [&](const char* name, const char* text) { return calculation(name, text); };
  calc("DOUBLE", "QTY * 2");
  calc("FURTHER", "DOUBLE + 1");
  calc("PRICED", "PRICE + 1");
  calc("CONSTANT", "6 * 7");
  FieldRecord* sum = c->NewFieldRecord();
  sum->name = "SUMQTY";
  sum->kind = kKindNumeric | kKindNotColumn;
  sum->flags = kFlagTotal;
  sum->fileSlot = -1;
  sum->linkedField = c->IndexOfField(field("QTY"));

  // Marked first, the dialog lists what will go.
  DependentsDialog dialog;
  c->m_dependents = DependentsDialog::Sink();
  c->xbase().MarkSlotFields(m, false);
  EXPECT_EQ(c->WarnRemoval("the table is changed."), 1);
  EXPECT_EQ(dialog.message(), "WARNING: The following will be removed when the table is changed.");
  EXPECT_EQ(dialog.fields(), (std::vector<std::string>{"DOUBLE() / Calculation", "FURTHER() / Calculation",
                                                       "NOTE / Data", "QTY / Data", "SUMQTY() / Total"}));
  c->ClearFieldMarksOnly();

  c->xbase().CloseFileSlot(m, false);
  std::vector<std::string> left;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) left.push_back(f->name);
  EXPECT_EQ(left, (std::vector<std::string>{"PRICE", "PRICED", "CONSTANT"}));
  // The calculation that stays still reads the right column.
  FieldRecord* priced = field("PRICED");
  ASSERT_TRUE(priced);
  EXPECT_EQ(c->FindCalcUsingField(c->IndexOfField(field("PRICE"))), priced);
}

// A marked link field either stops the marking (3126, no mark left, the
// field named) or takes the linked table's fields and their users along.
TEST_F(Open, MarkingALinkFieldStopsOrFollowsTheRelation) {
  int m, r;
  ASSERT_EQ(open(table("orders.dbf", {0x03, {{"CODE", 'C', 5}, {"QTY", 'N', 5}}}), &m), 0);
  ASSERT_EQ(open(table("items.dbf", {0x03, {{"NAME", 'C', 10}}}), &r, "items"), 0);
  FieldRecord* code = field("CODE");
  c->xbase().fileSlot(r)->linkField = c->IndexOfField(code);

  code->kind |= kKindWorkMark;
  EXPECT_EQ(c->xbase().PropagateFieldMarks(false, true), 3126);
  EXPECT_EQ(c->m_blockingField, code);
  EXPECT_EQ(c->m_statusName, "CODE");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;

  code->kind |= kKindWorkMark;
  EXPECT_EQ(c->xbase().PropagateFieldMarks(true, false), 0);
  EXPECT_TRUE(field("NAME")->kind & kKindDeleteMark);
  EXPECT_FALSE(field("QTY")->kind & kKindDeleteMark);
  c->ClearFieldMarksOnly();
}
