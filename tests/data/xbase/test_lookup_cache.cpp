// Lookups of a field of another table by a key: text and numeric NTX
// keys, deleted records, the cache that answers a repeated key without
// reading, value conversions, refused tables and the completion of
// relative names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <utime.h>
#include <cstdlib>
#include <ctime>

#include "expr/value_model.h"
#include "platform/codepage.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct Lookup : XbaseTables {
  std::string tablePath, codeIndex, priceIndex;
  uint8_t result[kLookupResultSize] = {};

  KesCompositeXbase& x() { return c->xbase(); }

  // LKP: CODE C5, NAME C254, PRICE N5.2; NTX indexes on CODE and PRICE.
  void SetUp() override {
    XbaseTables::SetUp();
    ixw::DbfLayout layout{0x03, {{"CODE", 'C', 5}, {"NAME", 'C', 254}, {"PRICE", 'N', 5, 2}}};
    struct R {
      bool deleted;
      const char* code;
      std::string name;
      double price;
    };
    const R rows[] = {{false, "A", "ANN", 3.5},  {true, "C", "GONE", -0.5}, {false, "B", "BETTY", 12.25},
                      {false, "C", "CY", 1.0},    {true, "D", "DELETED", 2.0}, {false, "L", std::string(254, 'x'), 0}};
    std::vector<std::string> records;
    std::vector<ixw::KeyEntry> codes, prices;
    for (size_t i = 0; i < std::size(rows); ++i) {
      const R& r = rows[i];
      records.push_back(ixw::recordBytes(r.deleted, {ixw::charValue(r.code, 5), ixw::charValue(r.name, 254),
                                                     ixw::numberValue(r.price, 5, 2)}));
      codes.push_back({ixw::textKey(r.code, 5), uint32_t(i + 1)});
      prices.push_back({ixw::ntxNumberKey(r.price, 5, 2), uint32_t(i + 1)});
    }
    auto byKey = [](auto& a, auto& b) { return a.key < b.key; };
    std::stable_sort(codes.begin(), codes.end(), byKey);
    std::stable_sort(prices.begin(), prices.end(), byKey);
    tablePath = table("lkp.dbf", layout, records);
    codeIndex = write("code.ntx", ixw::ntxFile(codes, {5, 0, false, "CODE", {}}));
    priceIndex = write("price.ntx", ixw::ntxFile(prices, {5, 2, false, "PRICE", {}}));
    ASSERT_EQ(x().AddLookupCacheEntry(), 0);
    ASSERT_EQ(x().AddLookupCacheEntry(), 0);
  }
  int byCode(const char* field, const char* code, const std::string& path = {}) {
    XbaseFileSlot request;
    request.path = path.empty() ? tablePath : path;
    request.indexName = codeIndex;
    return x().LookupFieldValue(request, field, 0, reinterpret_cast<const uint8_t*>(code), result);
  }
  int byPrice(const char* field, double price) {
    XbaseFileSlot request;
    request.path = tablePath;
    request.indexName = priceIndex;
    uint8_t key[8];
    storeDouble(key, price);
    return x().LookupFieldValue(request, field, kKindNumeric, key, result);
  }
  // The field's bytes as stored, without their padding.
  std::string text() const {
    std::string t = reinterpret_cast<const char*>(result);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  double number() const { return loadDouble(result); }
  void overwrite(const std::string& path, int64_t at, const std::string& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
};

}  // namespace

TEST_F(Lookup, TextKeysSkipDeletedRecordsAndConvertNumbers) {
  struct Case {
    const char* field;
    const char* code;
    int answer;
    const char* text;
  };
  const Case cases[] = {
      {"name", "B", 0, "BETTY"}, {"NAME", "C", 0, "CY"}, {"NAME", "D", 1, ""},
      {"NAME", "Z", 1, ""},      {"NAME", "A", 0, "ANN"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(byCode(k.field, k.code), k.answer);
    if (k.answer == 0) EXPECT_EQ(text(), k.text);
  }
  ASSERT_EQ(byCode("PRICE", "B"), 0);
  EXPECT_EQ(number(), 12.25);
  // With deleted records admitted the first record in index order counts.
  x().m_readDeleted = true;
  x().m_readUndeleted = false;
  ASSERT_EQ(byCode("NAME", "C"), 0);
  EXPECT_EQ(text(), "GONE");
}

// A table marked as DOS code page 852 or 850, or Windows code page 1250
// or 1251, keeps its keys in that page's bytes; the sought text holds the
// letters as the report reads them (Z with a dot above and Cyrillic
// letters are escapes, A acute its Windows byte), and each finds its
// record.
TEST_F(Lookup, KeysOfATableOfAnotherCodePageAreSoughtInItsBytes) {
  c->indexReader().ansiData = 0;
  struct Case {
    uint8_t mark;
    const char* stored;
    const char* utf8;
  } const cases[] = {{0x1F, "\xBEory", "\u017cory"},
                     {0x02, "\xB5ngel", "\u00c1ngel"},
                     {0xC8, "\xAFory", "\u017bory"},
                     {0xC9, "\xCE\xEC\xF1\xEA", "\u041e\u043c\u0441\u043a"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.mark));
    ixw::DbfLayout layout{0x03, {{"CODE", 'C', 5}, {"NAME", 'C', 6}}};
    std::vector<ixw::KeyEntry> keys = {{ixw::textKey("Aarau", 5), 1}, {ixw::textKey(k.stored, 5), 2}};
    std::string path = table("dos.dbf", layout,
                             {ixw::recordBytes(false, {ixw::charValue("Aarau", 5), ixw::charValue("first", 6)}),
                              ixw::recordBytes(false, {ixw::charValue(k.stored, 5), ixw::charValue("second", 6)})});
    std::string bytes = readFile(path);
    bytes[29] = char(k.mark);
    writeFile(path, bytes);
    XbaseFileSlot request;
    request.path = path;
    request.indexName = write("dos.ntx", ixw::ntxFile(keys, {5, 0, false, "CODE", {}}));
    const std::string sought = utf8ToCp1252(k.utf8);
    ASSERT_EQ(x().LookupFieldValue(request, "NAME", 0, reinterpret_cast<const uint8_t*>(sought.c_str()), result), 0);
    EXPECT_EQ(text(), "second");
    ASSERT_EQ(x().LookupFieldValue(request, "NAME", 0, reinterpret_cast<const uint8_t*>("Aarau"), result), 0);
    EXPECT_EQ(text(), "first");
    x().FreeLookupCache();
    ASSERT_EQ(x().AddLookupCacheEntry(), 0);
  }
}

TEST_F(Lookup, NumericNtxKeys) {
  struct Case {
    double price;
    int answer;
    const char* name;
  };
  for (Case k : {Case{3.5, 0, "ANN"}, Case{12.25, 0, "BETTY"}, Case{1.0, 0, "CY"}, Case{123.456, 1, ""},
                 Case{-0.5, 1, ""}}) {
    SCOPED_TRACE(k.price);
    EXPECT_EQ(byPrice("NAME", k.price), k.answer);
    if (k.answer == 0) EXPECT_EQ(text(), k.name);
  }
}

TEST_F(Lookup, RepeatedKeyReadsNoFileAndKeepsTheWholeValue) {
  ASSERT_EQ(byCode("NAME", "L"), 0);
  EXPECT_EQ(text(), std::string(254, 'x'));
  ASSERT_EQ(byCode("NAME", "A"), 0);
  EXPECT_EQ(text(), "ANN");
  // ANN and BETTY change on disk: the same key answers from the cache.
  const int64_t header = 32 + 32 * 3 + 1, record = 1 + 5 + 254 + 5;
  overwrite(tablePath, header + 6, "ZED");
  overwrite(tablePath, header + 2 * record + 6, "BOZ  ");
  ASSERT_EQ(byCode("NAME", "A"), 0);
  EXPECT_EQ(text(), "ANN");
  ASSERT_EQ(byCode("NAME", "B"), 0);
  EXPECT_EQ(text(), "BOZ");
  // The long value from the cache, whole.
  ASSERT_EQ(byCode("NAME", "L"), 0);
  ASSERT_EQ(byCode("NAME", "L"), 0);
  EXPECT_EQ(text(), std::string(254, 'x'));
}

TEST_F(Lookup, MissingFieldsAndRefusedTablesFail) {
  EXPECT_EQ(byCode("NOSUCH", "A"), 1);
  // The entry remembers the missing field: the table is not read again.
  std::filesystem::remove(tablePath);
  EXPECT_EQ(byCode("NOSUCH", "A"), 1);
  EXPECT_EQ(byCode("NAME", "A", dir + "/none.dbf"), 1);

  for (auto [offset, byte] : {std::pair{15, '\x01'}, std::pair{28, '\x04'}, std::pair{0, '\x02'}}) {
    SCOPED_TRACE(offset);
    ixw::DbfLayout layout{0x03, {{"CODE", 'C', 5}, {"NAME", 'C', 10}}};
    std::string bytes = ixw::dbfFile(layout, {ixw::recordBytes(false, {"A    ", ixw::charValue("ANN", 10)})});
    bytes[size_t(offset)] = byte;
    std::string path = write("bad" + std::to_string(offset) + ".dbf", bytes);
    EXPECT_EQ(byCode("NAME", "A", path), 1);
  }
}

TEST_F(Lookup, CurrencyValues) {
  ixw::DbfLayout layout{0x30, {{"CODE", 'C', 5}, {"COST", 'Y', 8}}};
  std::string path = table("cost.dbf", layout, {ixw::recordBytes(false, {"A    ", ixw::currencyValue(-12345)})});
  XbaseFileSlot request;
  request.path = path;
  request.indexName = codeIndex;  // A is record 1 there too
  ASSERT_EQ(x().LookupFieldValue(request, "COST", 0, reinterpret_cast<const uint8_t*>("A"), result), 0);
  EXPECT_DOUBLE_EQ(number(), -1.2345);
}

TEST_F(Lookup, WithoutACacheTheLookupFails) {
  x().FreeLookupCache();
  EXPECT_EQ(byCode("NAME", "A"), 1);
  EXPECT_EQ(x().m_lookupStatus, 1);
}

TEST_F(Lookup, RelativeNamesComeFromTheMastersFolder) {
  int slot = -1;
  ASSERT_EQ(open(tablePath, &slot), 0);
  EXPECT_EQ(x().CompleteLookupPath("OTHER.DBF"), dir + "/OTHER.DBF");
  for (const char* asIs : {"C:OTHER.DBF", "..\\OTHER.DBF", "sub/OTHER.DBF"}) EXPECT_EQ(x().CompleteLookupPath(asIs), asIs);
  // A name in another case finds the file.
  ASSERT_EQ(byCode("NAME", "B", x().CompleteLookupPath("LKP.DBF")), 0);
  EXPECT_EQ(text(), "BETTY");
}

namespace {

// The lookup built-ins over LKP and DT (a FoxPro table of a logical, a
// date and a datetime), with NTX and NDX indexes on DT's date.
struct LookupCalls : Lookup {
  int calcCount = 0;
  void SetUp() override {
    Lookup::SetUp();
    ixw::DbfLayout layout{0x30, {{"CODE", 'C', 5}, {"OK", 'L', 1}, {"WHEN", 'D', 8}, {"AT", 'T', 8}}};
    const uint32_t feb3 = uint32_t(dayOf(2001, 2, 3) + 2305508);
    table("dt.dbf", layout,
          {ixw::recordBytes(false, {ixw::charValue("A", 5), "t", "20010203", ixw::dateTimeValue(feb3, 0)}),
           ixw::recordBytes(false, {ixw::charValue("B", 5), "Y", "        ", ixw::dateTimeValue(feb3, 999)}),
           ixw::recordBytes(false, {ixw::charValue("C", 5), "T", "2001XX03", ixw::dateTimeValue(feb3, 36000500)})});
    write("dtcode.ntx", ixw::ntxFile({{ixw::textKey("A", 5), 1}, {ixw::textKey("B", 5), 2}, {ixw::textKey("C", 5), 3}},
                                     {5, 0, false, "CODE", {}}));
    write("when.ntx", ixw::ntxFile({{"20010203", 1}}, {8, 0, false, "WHEN", {}}));
    write("when.ndx", ixw::ndxFile({{ixw::leDouble(double(feb3)), 1}}, {8, true, false, "WHEN", {}}));
    ASSERT_EQ(open(tablePath), 0);  // the master: relative names come from its folder
    ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  }
  FieldRecord* eval(const std::string& text) {
    FieldRecord* f = c->CreateCalcFromText("L" + std::to_string(++calcCount), text, false, nullptr);
    EXPECT_TRUE(f) << text;
    if (!f) return nullptr;
    c->FreeValueBuffers();
    EXPECT_EQ(c->PrepareFieldsForRun(), 0);
    EXPECT_EQ(c->EvaluateCalcField(f), 0) << text;
    return f;
  }
  std::string textOf(const std::string& expression) {
    FieldRecord* f = eval(expression);
    std::string t = f ? reinterpret_cast<const char*>(f->value) : "?";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  double numberOf(const std::string& expression) {
    FieldRecord* f = eval(expression);
    return f ? loadDouble(f->value) : -1;
  }
};

}  // namespace

TEST_F(LookupCalls, EachLookupGivesItsValueOrItsBlank) {
  struct Case {
    const char* expression;
    const char* text;
  };
  const Case texts[] = {
      {R"(CLOOKUP("B", "NAME", "lkp", "code.ntx"))", "BETTY"},
      {R"(CLOOKUP("Z", "NAME", "lkp", "code.ntx"))", ""},
      {R"(CLOOKUP("B", "NAME", "nosuch", "code.ntx"))", ""},
      {R"(CLOOKUP(12.25, "NAME", "lkp.dbf", "price.ntx"))", "BETTY"},
      // A date key: YYYYMMDD text through NTX, a Julian number through NDX.
      {R"(CLOOKUP(DLOOKUP("A", "WHEN", "dt", "dtcode.ntx"), "CODE", "dt", "when.ntx"))", "A"},
      {R"(CLOOKUP(DLOOKUP("A", "WHEN", "dt", "dtcode.ntx"), "CODE", "dt", "when.ndx"))", "A"},
  };
  for (const Case& k : texts) EXPECT_EQ(textOf(k.expression), k.text) << k.expression;

  struct Number {
    const char* expression;
    double value;
  };
  const Number numbers[] = {
      {R"(NLOOKUP("B", "PRICE", "lkp", "code.ntx"))", 12.25},
      {R"(IIF(ISBLANK(NLOOKUP("Z", "PRICE", "lkp", "code.ntx")), 1, 0))", 1},
      {R"(IIF(ISBLANK(NLOOKUP("A", "PRICE", "lkp", "code.ntx")), 1, 0))", 0},
      {R"(NLOOKUP("A", "PRICE", "lkp", "code.ntx") + 1)", 4.5},
      {R"(IIF(1 = 1, NLOOKUP("C", "PRICE", "lkp", "code.ntx"), 0))", 1.0},
      {R"(IIF(LLOOKUP("A", "OK", "dt", "dtcode.ntx"), 1, 0))", 1},
      {R"(IIF(LLOOKUP("B", "OK", "dt", "dtcode.ntx"), 1, 0))", 0},
      {R"(IIF(LLOOKUP("C", "OK", "dt", "dtcode.ntx"), 1, 0))", 1},
      {R"(IIF(LLOOKUP("Z", "OK", "dt", "dtcode.ntx"), 1, 0))", 0},
      {R"(IIF(ISBLANK(DLOOKUP("B", "WHEN", "dt", "dtcode.ntx")), 1, 0))", 1},
      {R"(IIF(ISBLANK(DLOOKUP("Z", "WHEN", "dt", "dtcode.ntx")), 1, 0))", 1},
      {R"(IIF(ISBLANK(DLOOKUP("A", "WHEN", "dt", "dtcode.ntx")), 1, 0))", 0},
      {R"(IIF(ISBLANK(DTLOOKUP("Z", "AT", "dt", "dtcode.ntx")), 1, 0))", 1},
      {R"(IIF(ISBLANK(BLANKNUM()), 1, 0))", 1},
      {R"(IIF(ISBLANK(0), 1, 0))", 0},
      {R"(IIF(ISBLANK("   "), 1, 0))", 1},
  };
  for (const Number& k : numbers) EXPECT_EQ(numberOf(k.expression), k.value) << k.expression;

  // The default index extension completes a name without one.
  x().m_indexExt = "ntx";
  EXPECT_EQ(textOf(R"(CLOOKUP("A", "NAME", "LKP", "code"))"), "ANN");

  FieldRecord* when = eval(R"(DLOOKUP("A", "WHEN", "dt", "dtcode.ntx"))");
  ASSERT_TRUE(when);
  EXPECT_EQ(loadDay(when->value), dayOf(2001, 2, 3));
  // A text that is no date gives the invalid day, stored as the date
  // built-ins store theirs.
  FieldRecord* invalid = eval(R"(SUBDAYS(DLOOKUP("Z", "WHEN", "dt", "dtcode.ntx"), 1))");
  ASSERT_TRUE(invalid);
  const int32_t invalidDay = loadDay(invalid->value);
  EXPECT_NE(invalidDay, kBlankDate);
  FieldRecord* bad = eval(R"(DLOOKUP("C", "WHEN", "dt", "dtcode.ntx"))");
  ASSERT_TRUE(bad);
  EXPECT_EQ(loadDay(bad->value), invalidDay);
  // Milliseconds 0 give the time 0, 999 one second, 36000500 ten hours.
  for (auto [code, micro] : {std::pair{"A", 0.0}, std::pair{"B", 1e6}, std::pair{"C", 36000.0 * 1e6}}) {
    FieldRecord* at = eval(std::string("DTLOOKUP(\"") + code + R"(", "AT", "dt", "dtcode.ntx"))");
    ASSERT_TRUE(at);
    EXPECT_EQ(loadDay(at->value), dayOf(2001, 2, 3)) << code;
    EXPECT_EQ(loadDouble(at->value + 4), micro) << code;
  }
}

// LUPDATE is the day of the file's last write in local time, TZ honoured;
// a file that is gone ends the evaluation.
TEST_F(LookupCalls, LastUpdateIsTheLocalDayOfTheFilesTime) {
  const char* oldTz = std::getenv("TZ");
  const std::string keptTz = oldTz ? oldTz : "";
  // 2001-02-03 23:30 UTC.
  const time_t when = 981243000;
  struct utimbuf times {when, when};
  ASSERT_EQ(utime(tablePath.c_str(), &times), 0);
  for (auto [tz, day] : {std::pair{"UTC0", 3}, std::pair{"EST5", 3}, std::pair{"XYZ-5", 4}}) {
    setenv("TZ", tz, 1);
    tzset();
    FieldRecord* f = eval("LUPDATE()");
    ASSERT_TRUE(f);
    EXPECT_EQ(loadDay(f->value), dayOf(2001, 2, day)) << tz;
  }
  if (oldTz) setenv("TZ", keptTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  std::filesystem::remove(tablePath);
  FieldRecord* gone = c->CreateCalcFromText("GONE", "LUPDATE()", false, nullptr);
  ASSERT_TRUE(gone);
  c->FreeValueBuffers();
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  EXPECT_NE(c->EvaluateCalcField(gone), 0);
}
