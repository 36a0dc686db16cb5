// Lookups of a field of another table by a key: text and numeric NTX
// keys, deleted records, the cache that answers a repeated key without
// reading, value conversions, refused tables and the completion of
// relative names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "expr/value_model.h"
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
