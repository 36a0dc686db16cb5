// Record bytes into field values: the conversions of every stored type,
// null flags, the blank record, memo pointers of every memo kind, the
// values stored before a record replaces them, and read failures.
#include <bit>
#include <cstring>

#include "model/value_header.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "platform/bytes.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;
using ixw::DbfLayout;

namespace {

// Small tables are written byte by byte, opened, and compared with the values that arrive in the
// field buffers. A test fills slot through open, calls PrepareFieldsForRun and then load, which
// sets the slot's current record and has the engine convert it; the accessors read the result by
// field name. Memo checks look at the position and limit in the value's header, not at the memo's
// text. Two tests leave this path: one calls the number check directly, the other reads raw record
// bytes without preparing fields.
struct Values : XbaseTables {
  int slot = -1;
  // Records count from 1, and 0 asks for the blank record. The slot must be open, and its read
  // state can change what the load does.
  void load(uint32_t record) {
    c->xbase().fileSlot(slot)->currentRecord = record;
    c->xbase().lmfrdflds(slot);
  }
  double number(const char* name) { return loadDouble(field(name)->value); }
  int32_t day(const char* name) { return loadDay(field(name)->value); }
  // A datetime value keeps its day in the first 4 bytes and the time as a double right behind it.
  double time(const char* name) { return loadDouble(field(name)->value + 4); }
  // Any of the low three status bits counts as null.
  bool isNull(const char* name) { return field(name)->valueStatus & 7; }
  const ValueHeader* memo(const char* name) { return headerOf(field(name)->value); }
};

// Most significant byte first: 0x80000005 becomes the bytes 80 00 00 05.
std::string be32(uint32_t v) {
  std::string b(4, '\0');
  ixw::put32be(b, 0, v);
  return b;
}
std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }

}  // namespace

TEST_F(Values, TextTypesOfADbase3Table) {
  DbfLayout layout{0x83, {{"NUM", 'N', 8, 2}, {"BORN", 'D', 8}, {"FLAG", 'L', 1}, {"NAME", 'C', 10}, {"NOTES", 'M', 10}}};
  // Only the name is padded here; the other values have to be passed in at their full column
  // width.
  auto row = [](bool deleted, std::string num, std::string date, std::string flag, std::string name, std::string memo) {
    return ixw::recordBytes(deleted, {num, date, flag, ixw::charValue(name, 10), memo});
  };
  // Record 4 is marked deleted and is still expected to load, since a load by number does not pass
  // over deleted records.
  std::string path = table("v.dbf", layout,
                           {row(false, "        ", "20000229", "y", "Ann", "        12"),
                            row(false, "    12a3", "20000231", "N", "  Bo  ", ixw::memoValue(0)),
                            row(false, "  -12.50", "        ", "?", "", ixw::memoValue(1)),
                            row(true, "     1.5", "19991231", "T", "Cy", "        12")});
  write("v.dbt", ixw::dbt3File({"first", "second"}).bytes);
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);

  struct Expect {
    double num;
    bool numNull, bad;
    int32_t day;
    bool flag;
    const char* name;
    int32_t memoOffset;
  };
  // A blank number is null, whereas "12a3" gives 0 with the bad mark and is not null. The
  // impossible 31 February becomes kMaxDateMarker, and a blank date kBlankDate. Both "y" and "T"
  // are true, "N" and "?" false. A name loses its trailing blanks but keeps the leading ones, so "
  // Bo  " arrives as "  Bo". Memo block 12 lies at 12 * 512 = 6144, and block 0 gives offset 0.
  const Expect expect[] = {
      {kNullNumber, true, false, dayOf(2000, 2, 29), true, "Ann", 12 * 512},
      {0.0, false, true, kMaxDateMarker, false, "  Bo", 0},
      {-12.5, false, false, kBlankDate, false, "", 512},
      {1.5, false, false, dayOf(1999, 12, 31), true, "Cy", 12 * 512},
  };
  for (uint32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    const Expect& e = expect[r - 1];
    load(r);
    EXPECT_EQ(c->m_nStatus, 0);
    // The plain comparison also covers the blank number, so kNullNumber has to be a value equal to
    // itself, which a NaN is not.
    EXPECT_EQ(number("NUM"), e.num);
    EXPECT_EQ(KesAppExpr::IsNullNumber(number("NUM")), e.numNull);
    EXPECT_EQ(field("NUM")->badValue, e.bad);
    EXPECT_EQ(day("BORN"), e.day);
    EXPECT_EQ(field("FLAG")->value[0], e.flag);
    EXPECT_STREQ(reinterpret_cast<char*>(field("NAME")->value), e.name);
    EXPECT_EQ(memo("NOTES")->start, e.memoOffset);
    EXPECT_EQ(memo("NOTES")->position, e.memoOffset);
    EXPECT_EQ(memo("NOTES")->limit, -1);  // the memo reader finds the end
    EXPECT_FALSE(isNull("NAME"));
  }

  // The blank record: every field empty and null.
  load(0);
  EXPECT_TRUE(KesAppExpr::IsNullNumber(number("NUM")));
  EXPECT_EQ(day("BORN"), kBlankDate);
  EXPECT_EQ(field("NAME")->value[0], 0);
  EXPECT_EQ(memo("NOTES")->position, 0);
  // FLAG is in the list too: its value alone could not tell an empty field from a stored false, so
  // the status has to.
  for (const char* n : {"NUM", "BORN", "FLAG", "NAME", "NOTES"}) EXPECT_TRUE(isNull(n)) << n;
}

TEST_F(Values, BinaryTypesAndNullFlagsOfAVisualFoxProTable) {
  // NAME and RATIO are the two columns flagged 0x02 as nullable, and the bits of _NullFlags belong
  // to them. The byte 0x03 in the second record therefore nulls both, and the other columns are
  // not affected by it.
  DbfLayout layout{0x30,
               {{"NAME", 'C', 5, 0, 0x02}, {"QTY", 'I', 4}, {"PRICE", 'Y', 8, 4}, {"WHEN", 'T', 8},
                {"RATIO", 'B', 8, 2, 0x02}, {"NOTES", 'M', 4}, {"_NullFlags", '0', 1, 0, 0x05}}};
  uint32_t jan1 = ixw::julianDay(2000, 1, 1);
  // A price is passed as a whole number of ten-thousandths, and a datetime as a Julian day with
  // milliseconds since midnight.
  auto row = [&](const char* name, int32_t qty, int64_t price, uint32_t julian, uint32_t ms, double ratio,
                 uint32_t memoBlock, uint8_t nulls) {
    return ixw::recordBytes(false, {ixw::charValue(name, 5), ixw::le32Value(uint32_t(qty)), ixw::currencyValue(price),
                                    ixw::dateTimeValue(julian, ms), ixw::leDouble(ratio), ixw::le32Value(memoBlock),
                                    std::string(1, char(nulls))});
  };
  std::string path = table("f.dbf", layout,
                           {row("Ann", -7, -12345, jan1, 12 * 3600000 + 999, 2.5, 9, 0),
                            row("Bob", 40, 25000, 0, 0, 9.75, 0, 0x03)});
  write("f.fpt", ixw::fptFile({"x"}, 64).bytes);
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);

  load(1);
  EXPECT_STREQ(reinterpret_cast<char*>(field("NAME")->value), "Ann");
  EXPECT_EQ(number("QTY"), -7.0);
  // -12345 / 10000 has no exact binary form, hence the comparison with tolerance; the whole number
  // in QTY can be compared exactly.
  EXPECT_DOUBLE_EQ(number("PRICE"), -1.2345);
  EXPECT_EQ(day("WHEN"), dayOf(2000, 1, 1));
  // The time is held in millionths of a second: 43,200,999 ms counts as 43,201 s, which is stored
  // as 43,201,000,000.
  EXPECT_EQ(time("WHEN"), 43201.0 * 1e6);  // 999 ms count as the next second
  EXPECT_EQ(number("RATIO"), 2.5);
  // The block size comes from the memo file, created here with 64, so block 9 lies at 576.
  EXPECT_EQ(memo("NOTES")->start, 9 * 64);
  EXPECT_FALSE(isNull("NAME") || isNull("RATIO") || isNull("WHEN"));

  // The null flags empty NAME and RATIO although bytes are stored; a
  // datetime of two zero words is null.
  load(2);
  EXPECT_TRUE(isNull("NAME"));
  EXPECT_EQ(field("NAME")->value[0], 0);
  EXPECT_TRUE(isNull("RATIO"));
  EXPECT_TRUE(KesAppExpr::IsNullNumber(number("RATIO")));
  EXPECT_TRUE(isNull("WHEN"));
  EXPECT_EQ(day("WHEN"), kBlankDate);
  // Null flags of neighbouring columns must not spill over to a column that has none.
  EXPECT_FALSE(isNull("QTY"));
  EXPECT_EQ(number("QTY"), 40.0);
  EXPECT_DOUBLE_EQ(number("PRICE"), 2.5);
}

TEST_F(Values, Dbase7IntegersAndDoubles) {
  DbfLayout layout{0x8C, {{"ID", 'I', 4}, {"RATE", 'O', 8}}};
  auto row = [](uint32_t id, uint64_t rate) { return ixw::recordBytes(false, {be32(id), be64(rate)}); };
  // Numbers are stored so that their bytes sort in numeric order. A positive double has its sign
  // bit flipped, and a negative one has all its bits inverted: 2.5 is 0x4004000000000000 and is
  // stored as 0xC004000000000000, while -2.5 is stored as 0x3FFBFFFFFFFFFFFF.
  auto positive = [](double d) { return std::bit_cast<uint64_t>(d) ^ (uint64_t(1) << 63); };
  auto negative = [](double d) { return ~std::bit_cast<uint64_t>(d); };
  // Integers have their sign bit flipped as well: 0x80000005 is 5 and 0x7FFFFFFD is -3. The
  // all-zero word in record 3 is a case of its own and must give 0, not the smallest integer that
  // the flip alone would produce.
  std::string path = table("d7.dbf", layout,
                           {row(0x80000005u, positive(2.5)), row(0x7FFFFFFDu, negative(-2.5)), row(0, positive(0.0))});
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  const double ids[] = {5, -3, 0}, rates[] = {2.5, -2.5, 0.0};
  for (uint32_t r = 1; r <= 3; ++r) {
    load(r);
    EXPECT_EQ(number("ID"), ids[r - 1]) << r;
    EXPECT_EQ(number("RATE"), rates[r - 1]) << r;
  }
}

// The result is 1 for a text that is not a number and 0 for a valid one, the reverse of what the
// name suggests.
TEST_F(Values, ValidNumberTexts) {
  struct Case {
    const char* text;
    int invalid;
  };
  // Blanks or a tab may lead, but none may follow the sign or stand between digits. A lone "." or
  // "-" passes without any digit, yet an exponent needs digits both before and after its "e", must
  // be whole and may occur once.
  const Case cases[] = {{"12", 0},   {"  -1.5", 0}, {"+.5", 0}, {".", 0},     {"-", 0},
                        {"12a3", 1}, {"1.2.3", 1},  {"1-2", 1}, {"- 5", 1},
                        {"5-", 1},   {"**", 1},     {"1 2", 1}, {"\t7.", 0},
                        // Exponent form, as other programs write wide numbers.
                        {"1e5", 0}, {"1.23132635370e+010", 0}, {"-4.5E-003", 0}, {".5e1", 0},
                        {"1e", 1},  {"1e+", 1}, {"e5", 1}, {".e5", 1}, {"1e5.0", 1}, {"1e5e2", 1}, {"1e 5", 1}};
  for (const Case& k : cases) EXPECT_EQ(KesCompositeXbase::IsValidNumberText(k.text), k.invalid) << k.text;
}

// No independent writer at hand stores a number in exponent form, as the
// tables that come with map data hold them: the table is made here.
TEST_F(Values, NumbersInExponentForm) {
  DbfLayout layout{0x03, {{"AREA", 'F', 19, 11}, {"SHARE", 'N', 12, 3}}};
  // Pads on the left, as numbers are right-aligned in their column. The text must not be longer
  // than the column, or the unsigned subtraction wraps around; the longest here has 18 characters
  // for a width of 19.
  auto row = [](const char* area, const char* share) {
    return ixw::recordBytes(false, {ixw::charValue(std::string(19 - std::strlen(area), ' ') + area, 19),
                                    ixw::charValue(std::string(12 - std::strlen(share), ' ') + share, 12)});
  };
  // A bad number gives 0 and marks its own field only, as the last case shows: AREA is bad while
  // SHARE still reads 1.25. There "1e999" is well formed but too large for a double, so a valid
  // text alone is not enough.
  struct Case {
    const char* area;
    const char* share;
    double areaValue, shareValue;
    bool areaBad, shareBad;
  } const cases[] = {
      {"1.23132635370e+010", "-4.5E-003", 12313263537.0, -0.0045, false, false},
      {"7.0e2", "+2E1", 700.0, 20.0, false, false},
      {"1.5e+", "e5", 0.0, 0.0, true, true},
      {"1e999", "1.25", 0.0, 1.25, true, false},
  };
  std::vector<std::string> rows;
  for (const Case& k : cases) rows.push_back(row(k.area, k.share));
  ASSERT_EQ(open(table("e.dbf", layout, rows), &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  for (uint32_t r = 1; r <= std::size(cases); ++r) {
    const Case& k = cases[r - 1];
    SCOPED_TRACE(k.area);
    load(r);
    EXPECT_DOUBLE_EQ(number("AREA"), k.areaValue);
    EXPECT_DOUBLE_EQ(number("SHARE"), k.shareValue);
    EXPECT_EQ(field("AREA")->badValue, k.areaBad);
    EXPECT_EQ(field("SHARE")->badValue, k.shareBad);
  }
}

TEST_F(Values, MemoPointersOfSmtAndDbvFiles) {
  // .SMT: length at 2, block at 6; blanks: no memo.
  std::string smtField(10, '\0');
  ixw::put32(smtField, 2, 77);
  ixw::put32(smtField, 6, 4);
  std::string smt(32, '\0');
  // The file's block size is read from offset 4; with 32, block 4 lies at 128.
  ixw::put16(smt, 4, 32);
  write("s.smt", smt);
  std::string path = table("s.dbf", {0x85, {{"NOTES", 'M', 10}}},
                           {ixw::recordBytes(false, {smtField}), ixw::recordBytes(false, {std::string(10, ' ')})});
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  load(1);
  EXPECT_EQ(memo("NOTES")->start, 4 * 32);
  // This pointer carries the text's length, so the limit is known at once instead of being -1
  // until the memo is read.
  EXPECT_EQ(memo("NOTES")->limit, 77);
  load(2);
  EXPECT_EQ(memo("NOTES")->start, 0);
  EXPECT_EQ(memo("NOTES")->limit, 0);

  // .DBV: length at 0, position at 4 when byte 9 is 3.
  c->xbase().CloseFileSlot(slot, true);
  std::string dbvField(10, '\0');
  ixw::put32(dbvField, 0, 9);
  ixw::put32(dbvField, 4, 100);
  dbvField[9] = 3;
  // Same length and position, but another type byte: the pointer must then count as no memo.
  std::string other = dbvField;
  other[9] = 2;
  write("d.dbv", std::string(1, '\xDC') + std::string(200, '\0'));
  path = table("d.dbf", {0x03, {{"NOTES", 'M', 10}}},
               {ixw::recordBytes(false, {dbvField}), ixw::recordBytes(false, {other})});
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  load(1);
  // The text starts 6 bytes after the stored position: 100 + 6.
  EXPECT_EQ(memo("NOTES")->start, 106);
  EXPECT_EQ(memo("NOTES")->limit, 9);
  load(2);
  EXPECT_EQ(memo("NOTES")->start, 0);
}

// The memo's changed bit: set for the first record of a pass and when the
// text moves, not when the next record points at the same text.
TEST_F(Values, MemoChangedBit) {
  std::string path = table("m.dbf", {0x83, {{"NOTES", 'M', 10}}},
                           {ixw::recordBytes(false, {ixw::memoValue(1)}), ixw::recordBytes(false, {ixw::memoValue(1)}),
                            ixw::recordBytes(false, {ixw::memoValue(2)})});
  write("m.dbt", ixw::dbt3File({"a", "b"}).bytes);
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  // Fetched once and used for every load, which works because the value buffer stays in place
  // between records.
  ValueHeader* h = headerOf(field("NOTES")->value);
  const bool changed[] = {true, false, true};
  for (uint32_t r = 1; r <= 3; ++r) {
    // Cleared each time, so a set bit can only come from the load that follows.
    h->flags = 0;
    load(r);
    EXPECT_EQ(h->flags & 1, changed[r - 1]) << r;
    // load converts a record without counting it, so the count is advanced by hand; otherwise the
    // next load would still pass for the first of the pass.
    c->m_recordsRead = long(r);
  }
}

// Before the master's values are replaced they are stored: the previous
// value follows. A rejected combination (read state 0x01) is not stored,
// and a record already current (0x04) is not loaded again.
TEST_F(Values, StoredValuesAndReadStates) {
  std::string path = table("p.dbf", {0x03, {{"N", 'N', 3}}},
                           {ixw::recordBytes(false, {"  1"}), ixw::recordBytes(false, {"  2"}),
                            ixw::recordBytes(false, {"  3"})});
  ASSERT_EQ(open(path, &slot), 0);
  // Set before PrepareFieldsForRun, so that the field is prepared to hold a previous value as
  // well, 8 bytes behind the current one.
  field("N")->kind |= kKindDoubleBuffer;
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  load(1);
  load(2);
  EXPECT_EQ(number("N"), 2.0);
  // The second load first moved the 1 to the previous place and then wrote the 2.
  EXPECT_EQ(loadDouble(field("N")->value + 8), 1.0);
  c->xbase().fileSlot(slot)->readState |= kReadKeepValues;
  load(3);
  EXPECT_EQ(number("N"), 3.0);
  // Had the 2 been stored it would stand here. It belonged to a rejected combination, so the
  // previous value is still the 1.
  EXPECT_EQ(loadDouble(field("N")->value + 8), 1.0);
  // Both read states last for one load and are cleared by it, so they must be set again for each
  // record concerned.
  EXPECT_EQ(c->xbase().fileSlot(slot)->readState & kReadKeepValues, 0u);
  c->xbase().fileSlot(slot)->readState |= kReadCurrent;
  load(1);
  EXPECT_EQ(number("N"), 3.0);
  EXPECT_EQ(c->xbase().fileSlot(slot)->readState & kReadCurrent, 0u);
}

// A table cut short after it was opened: the read fails with 3079 for the
// slot, the first status stays, and the record bytes are not used.
TEST_F(Values, ShortReadIsAReadError) {
  DbfLayout layout{0x03, {{"N", 'C', 4}}};
  std::vector<std::string> rows;
  for (int i = 0; i < 50; ++i) rows.push_back(ixw::recordBytes(false, {ixw::charValue(std::to_string(i), 4)}));
  std::string path = table("cut.dbf", layout, rows);
  ASSERT_EQ(open(path, &slot), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  load(50);
  EXPECT_STREQ(reinterpret_cast<char*>(field("N")->value), "49");
  std::string bytes = readFile(path);
  // A record is 5 bytes long, so the header and the first 10 of the 50 records remain: record 20
  // is now out of reach, record 2 is not.
  writeFile(path, bytes.substr(0, layout.headerLength() + 10 * 5));
  // Without this the read could be answered from blocks already in memory and never meet the
  // shortened file.
  c->xbase().fileSlot(slot)->forgetBuffers();
  load(20);
  EXPECT_EQ(c->m_nStatus, 3079);
  EXPECT_EQ(c->xbase().m_failedSlot, slot);
  // Left over from load(50), whose record holds "49" because the texts count from 0.
  EXPECT_STREQ(reinterpret_cast<char*>(field("N")->value), "49");
  load(2);  // a later good read keeps the first status
  EXPECT_EQ(c->m_nStatus, 3079);
  EXPECT_STREQ(reinterpret_cast<char*>(field("N")->value), "1");

  uint8_t buffer[5];
  c->xbase().fileSlot(slot)->currentRecord = 3;
  // The record is intact and its bytes do arrive, but the call still returns the 3079 held since
  // the earlier failure.
  EXPECT_EQ(c->xbase().lmfrdata(slot, buffer, 5), 3079);
  EXPECT_EQ(std::memcmp(buffer, " 2   ", 5), 0);
}

TEST_F(Values, DeletedRecordsKeepTheirFlagByte) {
  std::string path = table("del.dbf", {0x03, {{"N", 'C', 2}}},
                           {ixw::recordBytes(true, {"ab"}), ixw::recordBytes(false, {"cd"})});
  ASSERT_EQ(open(path, &slot), 0);
  // One flag byte and the two characters of N. Raw reads do not go through the field values, so no
  // PrepareFieldsForRun is needed here.
  uint8_t b[3];
  c->xbase().fileSlot(slot)->currentRecord = 1;
  ASSERT_EQ(c->xbase().lmfrdata(slot, b, 3), 0);
  EXPECT_EQ(b[0], '*');
  c->xbase().fileSlot(slot)->currentRecord = 2;
  ASSERT_EQ(c->xbase().lmfrdata(slot, b, 3), 0);
  EXPECT_EQ(b[0], ' ');
}
