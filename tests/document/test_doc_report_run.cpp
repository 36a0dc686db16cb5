// The document's report run end to end: a report held in memory over the
// in-memory table, run by CKesDoc::RunReport to the real text driver.
#include <gtest/gtest.h>

#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

// Records come through the composite's fetch from the table's data layer,
// calculations and the page counter are evaluated by the engine, and the
// lines come out of the text driver in order.
TEST_F(DocRun, RunsTheReportOverTheTableToTheTextDriver) {
  const std::string text = runToText();
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(doc.m_runRecordsProcessed, 5);
  EXPECT_EQ(wordsByLine(text), (std::vector<std::string>{"Amounts", "Page 101", "Row 1 1.50 3.00",
                                                         "Row 2 3.00 6.00", "Row 3 4.50 9.00",
                                                         "Row 4 6.00 12.00", "Row 5 7.50 15.00", "End",
                                                         "Footer"}))
      << text;
}

// A second copy reads the records again from the data layer's restarted
// query; a record line with a condition field prints only for the records
// where the engine finds it true.
TEST_F(DocRun, CopiesRestartTheQueryAndConditionsComeFromTheEngine) {
  doc.bandLine(2).conditionField = c->IndexOfField(big);
  doc.m_runSettings.copies = 2;
  const std::string text = runToText();
  EXPECT_TRUE(messages.empty()) << messages[0];
  const std::vector<std::string> copy = {"Amounts", "Page 101", "Row 3 4.50 9.00", "Row 4 6.00 12.00",
                                         "Row 5 7.50 15.00", "End", "Footer"};
  std::vector<std::string> both = copy;
  both.insert(both.end(), copy.begin(), copy.end());
  EXPECT_EQ(wordsByLine(text), both) << text;
}
