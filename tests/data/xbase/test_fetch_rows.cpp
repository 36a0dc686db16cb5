// The engine as the composite's data layer: the record fetch of a pass
// delivers the walk's combinations, keeps each
// combination's record-number list in the components file, replays the
// same values from it, and passes the engine's failures on.
#include <gtest/gtest.h>

#include "tests/data/xbase/relation_fixture.h"
#include "tests/support/count_allocations.h"

using namespace kes;
using namespace kes::test;

namespace {


struct FetchRows : Related {
  std::string sampleValues() {
    return text("ORDNO", ord) + "|" + text("NAME", cust) + "|" + text("TEXT", line) + "|" + text("TEXT", note);
  }
};

}  // namespace

TEST_F(FetchRows, ComponentsFileKeepsAndReplaysTheCombinations) {
  relateSample();
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  c->m_runMode = 1;
  std::string path;
  ASSERT_EQ(c->OpenRecordFile(&path, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  std::vector<std::string> seen;
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // makes the components file
  seen.push_back(sampleValues());
  int status;
  while ((status = c->FetchNextRecord(nullptr)) == 0) seen.push_back(sampleValues());
  EXPECT_EQ(status, 3075);
  ASSERT_EQ(seen.size(), 5u);
  // The position and one word for each of the four files.
  EXPECT_EQ(readFile(path).size(), size_t(4 * 5 * seen.size()));

  c->m_runMode = 2;
  ASSERT_EQ(c->OpenRecordFile(&path, true), 0);
  ASSERT_EQ(c->OpenRunData(false), 0);
  std::vector<std::string> replayed;
  while ((status = c->FetchNextRecord(nullptr)) == 0) replayed.push_back(sampleValues());
  EXPECT_EQ(status, 3075);
  EXPECT_EQ(replayed, seen);
}

TEST_F(FetchRows, EngineFailuresPassThroughTheFetch) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchMask), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3073);
}

// A related file's blocks are kept for one run only: a name changed in
// the file after a run is read by the next.
TEST_F(FetchRows, RelatedFilesAreReadAnewByTheNextRun) {
  relateSample();
  ASSERT_EQ(prepare(), 0);
  int status;
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(text("NAME", cust).substr(0, 3), "ANN");
  while ((status = x().mfrdnext(nullptr, nullptr, 0)) == 0) {
  }
  EXPECT_EQ(status, 3075);
  const std::string path = x().fileSlot(cust)->path;
  std::string bytes = readFile(path);
  const size_t at = bytes.find("ANN");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 3, "AMY");
  writeFile(path, bytes);
  ASSERT_EQ(x().PrepareFilesForRun(true), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(text("NAME", cust).substr(0, 3), "AMY");
}
