// The engine as the composite's data layer: the record fetch of a pass
// delivers the walk's combinations, keeps each
// combination's record-number list in the components file, replays the
// same values from it, and passes the engine's failures on.
#include <gtest/gtest.h>

#include "platform/bytes.h"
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
  // The position and one word for each of the four files, then the
  // master's record (12 bytes).
  EXPECT_EQ(readFile(path).size(), size_t((4 * 5 + 12) * seen.size()));

  // The replay takes the master's records from the components file: an
  // order number changed in the table since is not read.
  const std::string table = x().fileSlot(ord)->path;
  std::string bytes = readFile(table);
  const size_t header = loadU16(reinterpret_cast<const uint8_t*>(bytes.data() + 8));
  for (size_t at = header + 1; at + 12 <= bytes.size(); at += 12) bytes.replace(at, 5, "Z9999");
  writeFile(table, bytes);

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

// A lookup whose link depends on a total waits for the record's totals:
// its fields take the mark with the total, the walk leaves the file alone,
// and the fetch reads it once the link has the record's value; without a
// match the blank rule gives the blank record and the others stop the run.
TEST_F(FetchRows, ALookupWhoseLinkDependsOnATotalIsReadAfterIt) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  FieldRecord* custno = c->FieldByIndex(uint32_t(position(ord, "CUSTNO")));
  FieldRecord* total = c->NewFieldRecord();
  total->name = "BASE";
  total->kind = kKindNumeric | kKindNotColumn;
  total->flags = kFlagTotal;
  total->fileSlot = -1;
  total->tableSlot = 0;
  total->linkedField = c->IndexOfField(custno);
  FieldRecord* link = c->NewFieldRecord();
  link->name = "LINK";
  link->kind = kKindCalculated | kKindNotColumn;
  link->expressionText = "BASE + ORD::CUSTNO";
  link->fileSlot = -1;
  int at = 0, length = 0, kind = 0, linked = -1;
  uint8_t level = 0;
  ASSERT_EQ(c->expr().ParseExpression(link->expressionText, &at, &length, &kind, &level, &linked, link, nullptr, 1), 0);
  link->code.assign(c->expr().compileBuffer(), c->expr().compileBuffer() + length);
  link->kind = (link->kind & ~uint32_t(kKindTypeMask | 0xC41)) | uint32_t(kind);
  link->tableSlot = level;
  link->linkedField = linked;
  ASSERT_TRUE(link->kind & kKindOnTotal);
  FieldRecord* name = c->FieldByIndex(uint32_t(position(cust, "NAME")));

  struct Case {
    uint8_t rule;
    std::vector<std::string> names;  // one per order delivered
    int end;
  } cases[] = {{kRelNoMatchBlank, {"ANN", "", "BOB"}, 3075}, {kRelNoMatchMask, {"ANN"}, 3073}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.rule));
    ASSERT_EQ(x().DefineRelation(cust, c->IndexOfField(link), custIndex, 0, k.rule, 0, ""), 0);
    EXPECT_TRUE(name->kind & kKindOnTotal);
    EXPECT_EQ(name->linkedField, c->IndexOfField(total));
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    ASSERT_EQ(c->OrderByDependency(), nullptr);
    ASSERT_EQ(prepare(), 0);
    storeDouble(total->value, 0.0);
    ASSERT_EQ(c->OpenRunData(true), 0);
    std::vector<std::string> names;
    int status;
    while ((status = c->FetchNextRecord(nullptr)) == 0 && names.size() < 10) {
      std::string n = text("NAME", cust);
      names.push_back(n.substr(0, n.find(' ')));
    }
    EXPECT_EQ(status, k.end);
    EXPECT_EQ(names, k.names);
    c->ResetRecordRange(true);
    c->FreeValueBuffers();
  }
}

// A lookup whose link is an ordinary calculation is read with the link's
// value for the record being read, not the one before: the walk evaluates
// the calculation first, and a calculation reading another lookup's field
// after that lookup is read. The rules blank and skip apply to the
// record the link was computed from.
TEST_F(FetchRows, ALookupLinkedByACalculationUsesTheRecordsOwnValue) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  FieldRecord* custLink = c->CreateCalcFromText("CUSTLINK", "ORD::CUSTNO", false, nullptr);
  ASSERT_NE(custLink, nullptr);
  // NOTE looked up by the customer's name: BOB's notes are those of
  // A0003, ANN's those of A0002; without a customer the link is empty.
  FieldRecord* noteLink =
      c->CreateCalcFromText("NOTELINK", "IIF(TRIM(CUST::NAME) = \"BOB\", \"A0003\", \"A0002\")", false, nullptr);
  ASSERT_NE(noteLink, nullptr);
  struct Case {
    uint8_t rule;
    std::vector<std::string> seen;  // order, customer and note of each combination
  } cases[] = {
      {kRelNoMatchBlank, {"A0001 ANN n1", "A0002  ", "A0003 BOB n2"}},
      {kRelNoMatchSkip, {"A0001 ANN n1", "A0003 BOB n2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.rule));
    ASSERT_EQ(x().DefineRelation(cust, c->IndexOfField(custLink), custIndex, 0, k.rule, 0, ""), 0);
    ASSERT_EQ(x().DefineRelation(note, c->IndexOfField(noteLink), noteIndex, 0, kRelNoMatchBlank, 0, ""), 0);
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    ASSERT_EQ(c->OrderByDependency(), nullptr);
    ASSERT_EQ(prepare(), 0);
    ASSERT_EQ(c->OpenRunData(true), 0);
    std::vector<std::string> seen;
    int status;
    while ((status = c->FetchNextRecord(nullptr)) == 0 && seen.size() < 10) {
      std::string name = text("NAME", cust);
      seen.push_back(text("ORDNO", ord) + " " + name.substr(0, name.find(' ')) + " " + text("TEXT", note));
    }
    EXPECT_EQ(status, 3075);
    EXPECT_EQ(seen, k.seen);
    c->ResetRecordRange(true);
    c->FreeValueBuffers();
  }
}
