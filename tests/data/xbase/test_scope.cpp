// The master in index order within its scope: a character scope on an
// ascending and on a descending index, a date scope whose blank high end
// runs to the end of an NTX index, and the buffers a run leaves behind.
#include <gtest/gtest.h>

#include "expr/value_model.h"
#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

const std::vector<std::pair<std::string, std::string>> kPeople = {
    {"DAN", "19990101"}, {"ANN", "20010505"}, {"EVE", "        "}, {"BOB", "19800303"}, {"CY", "20200202"}};

struct Scope : Related {
  std::string ntx, ntxDescending, dates;
  FieldRecord low, high;
  uint8_t lowValue[16] = {}, highValue[16] = {};

  void SetUp() override {
    Related::SetUp();
    ixw::DbfLayout layout{0x03, {{"NAME", 'C', 8}, {"BORN", 'D', 8}}};
    std::vector<std::string> rows;
    std::vector<ixw::KeyEntry> names, born;
    for (size_t i = 0; i < kPeople.size(); ++i) {
      rows.push_back(ixw::recordBytes(false, {ixw::charValue(kPeople[i].first, 8), kPeople[i].second}));
      names.push_back({ixw::textKey(kPeople[i].first, 8), uint32_t(i + 1)});
      born.push_back({kPeople[i].second, uint32_t(i + 1)});
    }
    auto byKey = [](auto& a, auto& b) { return a.key < b.key; };
    std::sort(names.begin(), names.end(), byKey);
    std::sort(born.begin(), born.end(), byKey);
    ntx = write("name.ntx", ixw::ntxFile(names, {8, 0, false, "NAME", {}}));
    std::reverse(names.begin(), names.end());
    ntxDescending = write("named.ntx", ixw::ntxFile(names, {8, 0, true, "NAME", {}}));
    dates = write("born.ntx", ixw::ntxFile(born, {8, 0, false, "BORN", {}}));
    ASSERT_EQ(open(table("people.dbf", layout, rows), &ord), 0);
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
    low.value = lowValue;
    high.value = highValue;
  }
  std::vector<std::string> names(const std::string& index, char keyType) {
    EXPECT_EQ(x().OpenMasterIndex(index, 0, ""), 0);
    x().m_masterKeyType = keyType;
    EXPECT_EQ(x().AllocateScopeKeys(), 0);
    x().BuildScopeKey(&low, true);
    x().BuildScopeKey(&high, false);
    EXPECT_EQ(x().PrepareFilesForRun(true), 0);
    std::vector<std::string> out;
    int s;
    while ((s = x().mfrdnext(nullptr, nullptr, 0)) == 0) out.push_back(text("NAME", ord));
    EXPECT_EQ(s, 3075);
    return out;
  }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(Scope, CharacterScopesOnBothDirections) {
  std::strcpy(reinterpret_cast<char*>(lowValue), "B");
  std::strcpy(reinterpret_cast<char*>(highValue), "D");
  EXPECT_EQ(names(ntx, 'C'), (Names{"BOB", "CY", "DAN"}));
  EXPECT_EQ(names(ntxDescending, 'C'), (Names{"DAN", "CY", "BOB"}));
  // An empty scope runs over the whole index.
  lowValue[0] = highValue[0] = 0;
  EXPECT_EQ(names(ntx, 'C'), (Names{"ANN", "BOB", "CY", "DAN", "EVE"}));
}

TEST_F(Scope, BlankHighDateRunsToTheEndOfAnNtx) {
  low.kind = high.kind = kKindDate;
  storeDay(lowValue, dayOf(1999, 1, 1));
  storeDay(highValue, kBlankDate);
  EXPECT_EQ(names(dates, 'D'), (Names{"DAN", "ANN", "CY"}));
}

TEST_F(Related, RunBuffersGoAndFilesStayOpen) {
  makeTables({{"A0001", 1}}, {{1, "ANN"}}, {{"A0001", "x"}}, {{"A0001", "y"}});
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  x().ReleaseRunBuffers();
  for (int s : {cust, line}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(x().fileSlot(s)->keyBuffer);
    EXPECT_TRUE(x().fileSlot(s)->tableFile.IsOpen());
    for (const IndexLevel& l : x().fileSlot(s)->index->levels) EXPECT_EQ(l.pageBuffer, nullptr);
  }
  // The next run takes its buffers again and reads the same.
  ASSERT_EQ(x().PrepareFilesForRun(true), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(text("NAME", cust), "ANN");
}
