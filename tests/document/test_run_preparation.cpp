// Getting a report ready to run: the selection's compile failures, the
// needed and previous-value marks, and the reuse of the open result set
// and of the sorted record file by an unchanged second run.
#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

// The memory table seen as a result set that is opened and closed; as
// the SQL edition's, opening it gives the needed fields their buffers.
struct ResultSet : DataAccess {
  test::MemoryTable& rows;
  int opened = 0, closed = 0;
  bool open = false;
  explicit ResultSet(test::MemoryTable& t) : rows(t) {}
  int OpenResultSet() override {
    ++opened;
    open = true;
    CKesComposite& c = *rows.composite;
    c.OpenRunData(true);
    if (c.PrepareFieldsForRun()) return 3121;
    c.BuildFieldIndex();
    return 0;
  }
  void CloseResultSet() override {
    ++closed;
    open = false;
  }
  bool ResultSetOpen() const override { return open; }
  int FetchNextRow() override { return rows.FetchNextRow(); }
  int FetchRowAt(uint32_t position) override { return rows.FetchRowAt(position); }
  void ConvertRowValues() override { rows.ConvertRowValues(); }
  int RestartQuery() override { return rows.RestartQuery(); }
};

struct RunPreparation : test::SalesFixture {
  std::unique_ptr<ResultSet> results;
  void SetUp() override {
    SalesFixture::SetUp();
    results = std::make_unique<ResultSet>(table);
    c->SetDataAccess(results.get());
    const uint8_t kinds[] = {kBandRecord, kBandGroupFooter1, kBandEnd};
    for (int i = 0; i < 3; ++i) {
      doc.ClearBandLine(i);
      doc.bandLine(i).kind = kinds[i];
    }
    doc.RecountBandLines();
    // The totals are plain running totals here.
    regionSum->flags = customerSum->flags = kFlagTotal;
    for (auto [r, cu, a] : {std::tuple{"B", 2.0, 30.0}, {"A", 1.0, 1.0}, {"C", 3.0, 5.0}, {"A", 1.0, 2.0}})
      table.rows.push_back({{0, r, false}, {cu, "", false}, {a, "", false}});
  }
  void TearDown() override {
    doc.m_sortFields.fill(-1);
    doc.m_sortDirections.fill(1);
    doc.m_componentsFile.clear();
    c->SetDataAccess(&table);
    SalesFixture::TearDown();
  }
};

}  // namespace

TEST_F(RunPreparation, SelectionThatCannotCompileRefusesTheRun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> criteria;
    std::string text;
  };
  // A clause after a closing parenthesis is malformed; 40 nested clauses
  // are too many for the compiler's stack.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 40; ++i) deep.push_back(kCritOpen);
  Criteria tooDeep;
  tooDeep.bytes = deep;
  tooDeep.clause(c->IndexOfField(amount), kCritEqual, [](Criteria& q) { q.number(1); });
  for (int i = 0; i < 40; ++i) tooDeep.op(kCritClose);
  tooDeep.end();
  const Case cases[] = {
      {"malformed",
       Criteria().op(kCritClose).clause(c->IndexOfField(amount), kCritEqual, [](Criteria& q) { q.number(1); }).end().bytes,
       "Fatal error. Save your report, and exit the program"},
      {"too complex", tooDeep.bytes, "Filter is too complex.  Simplify and try again"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    messages.clear();
    c->m_criteria = k.criteria;
    EXPECT_EQ(doc.PrepareRun(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], k.text);
    EXPECT_EQ(results->opened, 0);
  }
  c->m_criteria.clear();
}

// The first run opens the result set and sorts; the same run again opens
// and sorts nothing; a changed direction sorts again over the open set.
TEST_F(RunPreparation, SecondUnchangedRunReusesTheResultSetAndTheSort) {
  doc.m_sortFields[0] = c->IndexOfField(region);
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_TRUE(messages.empty()) << messages[0];
  const int firstFetches = table.fetches;
  EXPECT_GE(firstFetches, 4);
  EXPECT_FALSE(doc.m_componentsFile.empty());

  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_EQ(results->closed, 0);
  EXPECT_EQ(table.fetches, firstFetches);

  doc.m_sortDirections[0] = 0;
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_GE(table.fetches, firstFetches + 4);
}

// A field on a group footer gets a buffer for its previous value; a total
// whose source is nowhere on the layout still makes the source needed.
TEST_F(RunPreparation, MarksOfTheFieldsARunCarries) {
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  customer->flags &= uint8_t(~kFlagNewField);
  customer->bandLine = 1;
  regionSum->flags &= uint8_t(~kFlagNewField);
  regionSum->bandLine = 0;
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_TRUE(customer->isNeeded());
  EXPECT_NE(customer->previousValue, nullptr);
  EXPECT_TRUE(regionSum->isNeeded());
  EXPECT_EQ(regionSum->previousValue, nullptr);
  EXPECT_TRUE(amount->isNeeded());
  EXPECT_FALSE(region->isNeeded());
  EXPECT_FALSE(customerSum->isNeeded());
}
