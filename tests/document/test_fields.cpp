/*
 * Exercises a report's fields: their positions, duplicates, buffers, deletion, message texts and
 * date order. A new document is made for each test, and fields are appended through one helper, so
 * a field's number is its place in order of adding until a deletion closes the gap. Links, sort
 * keys, groups and band conditions hold such numbers, not pointers. Tests that use values mark the
 * fields as needed, call PrepareFieldsForRun to get the buffers and FreeValueBuffers to give them
 * up. The edition is set outside the document, so tests that change it put Sql back.
 */
#include <gtest/gtest.h>

#include "platform/helpers.h"
#include "document/kes_doc.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "expr/value_model.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {
struct Fields : ::testing::Test {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  void SetUp() override {
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
  }
  // Leaves the width and links as NewFieldRecord made them; tests that depend on a size or a link
  // set it themselves afterwards.
  FieldRecord* add(const char* name, uint32_t kind = 0) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    return f;
  }
};
}  // namespace

TEST_F(Fields, ConstructedCompositeDefaults) {
  EXPECT_EQ(c->fieldCount(), 0);
  EXPECT_EQ(c->FieldByIndex(0), nullptr);
  // 183 is 0xB7, the byte that the presence test below expects to count as a blank.
  EXPECT_EQ(c->m_hardSpace, 183);
  EXPECT_EQ(c->m_compareCase, 1);
  EXPECT_EQ(c->m_sortCase, 1);
  EXPECT_EQ(c->m_comparisons, 0);
  EXPECT_EQ(c->m_sortPoolSize, 524288u);
  EXPECT_EQ(c->m_firstRecord, -1);
  EXPECT_EQ(c->m_dictionaryMode, 64);
  for (auto* s : c->m_slots) EXPECT_EQ(s, nullptr);
  for (auto* e : c->m_exportCommands) EXPECT_EQ(e, nullptr);
  EXPECT_TRUE(c->m_criteria.empty());
}

TEST_F(Fields, PositionIsIdentity) {
  FieldRecord* a = add("A");
  FieldRecord* b = add("B");
  EXPECT_EQ(a->itemFlags, kItemField);
  // The -1 used for "no field" becomes the largest unsigned number here, so it must fail the range
  // check like any position past the end.
  EXPECT_EQ(c->FieldByIndex(uint32_t(-1)), nullptr);
  EXPECT_EQ(c->FieldByIndex(2), nullptr);
  EXPECT_EQ(c->FieldByIndex(1), b);
  EXPECT_EQ(c->IndexOfField(b), 1);
  c->BuildFieldIndex();
  EXPECT_EQ(c->FieldByIndex(0), a);
  // A field added at the tail is taken into the index at its first
  // look-up; the positions before it are kept.
  FieldRecord* d = add("D");
  EXPECT_FALSE(c->HasFieldIndex());
  EXPECT_EQ(c->FieldByIndex(2), d);
  EXPECT_TRUE(c->HasFieldIndex());
  EXPECT_EQ(c->FieldByIndex(1), b);
  // A deletion renumbers the fields after it.
  c->DeleteField(b);
  EXPECT_EQ(c->FieldByIndex(0), a);
  EXPECT_EQ(c->FieldByIndex(1), d);
  EXPECT_EQ(c->FieldByIndex(2), nullptr);
  EXPECT_EQ(c->IndexOfField(d), 1);
}

TEST_F(Fields, DuplicatesShareBuffersAndFirstOriginalsName) {
  FieldRecord* a = add("AMOUNT", kKindNumeric | kKindCalculated | kKindWorkMark);
  a->options = 0x1234;
  FieldRecord* d1 = c->CreateDuplicateField(a);
  FieldRecord* d2 = c->CreateDuplicateField(d1);
  // Kind bits outside the mask are not carried over to the duplicate, which then gets its own
  // mark; the options are copied whole.
  EXPECT_EQ(d1->kind, (a->kind & 0x32FCC) | kKindDuplicate);
  EXPECT_EQ(d1->options, 0x1234u);
  // The second duplicate links to the first (position 1), not to the original at 0. Refreshing its
  // name therefore has to follow the chain 2, 1, 0 to reach "TOTAL".
  EXPECT_EQ(d2->linkedField, 1);
  a->name = "TOTAL";
  c->RefreshDuplicateNames();
  EXPECT_EQ(d2->name, "TOTAL");

  a->kind |= kKindNeeded;
  d2->kind |= kKindNeeded;
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  EXPECT_EQ(d2->value, a->value);
  // Written through the original and read through the duplicate: one buffer serves both, so
  // freeing must clear both pointers and leave neither pointing at released memory.
  storeDouble(a->value, 42.5);
  EXPECT_EQ(loadDouble(d2->value), 42.5);
  c->FreeValueBuffers();
  EXPECT_EQ(a->value, nullptr);
  EXPECT_EQ(d2->value, nullptr);
}

TEST_F(Fields, ValueSizesByType) {
  struct Case {
    uint32_t kind;
    int width;
    int lengthLow, lengthHigh;
    uint32_t options;
    bool calculated;
    int size;
  } cases[] = {
      {kKindNumeric, 10, 0, 0, 0, false, 8},
      {kKindLogical, 1, 0, 0, 0, false, 2},
      {kKindDate, 8, 0, 0, 0, false, 12},
      {kKindDateTime, 8, 0, 0, 0, false, 12},
      {kKindTime, 8, 0, 0, 0, false, 12},
      {kKindMemo, 10, 0, 0, 0, false, 255},
      {0, 30, 0, 0, 0, false, 31},
      {0, 9000, 0, 0, 0, false, 8001},        // capped at the longest string
      {0, 0, 0, 0, 0, true, 48001},           // no length: the longest string, six bytes a letter
      {0, 0, 44, 1, 0, true, 1801},           // (44 + 256) letters of up to six bytes + 1
      {0, 0, 0, 0, kOptCallsQuery, true, 20}, // "Include all records" + 1
  };
  // The fields stay in the list after the loop, and later checks use them by position: 6 is the
  // text of width 30, 7 the one of width 9000. A case inserted before them would shift those
  // numbers.
  for (const Case& k : cases) {
    FieldRecord* f = add("F", k.kind | (k.calculated ? uint32_t(kKindCalculated) : 0u));
    f->columnWidth = k.width;
    f->lengthLow = uint8_t(k.lengthLow);
    f->lengthHigh = uint8_t(k.lengthHigh);
    f->options = k.options;
    EXPECT_EQ(c->GetValueSize(f), k.size) << k.kind << " " << k.width;
  }
  FieldRecord* n = add("N", kKindNumeric | kKindDoubleBuffer);
  // Room for two values of 8 bytes, the current and the previous. Keeping previous values for all
  // fields doubles the text of width 30 likewise: 2 * 31 = 62.
  EXPECT_EQ(c->GetValueBufferSize(n), 16);
  c->setKeepPreviousForAll(true);
  EXPECT_EQ(c->GetValueBufferSize(c->FieldByIndex(6)), 62);
  c->setKeepPreviousForAll(false);

  setEdition(Edition::Xbase);
  EXPECT_EQ(c->GetValueSize(c->FieldByIndex(7)), 255);  // Xbase texts stop at 254
  setEdition(Edition::Sql);

  // A total of a character field takes its target's size.
  FieldRecord* t = add("T", 0);
  t->flags = kFlagTotal;
  t->linkedField = 6;
  // The total has no width set here; its 31 bytes are the 30 letters and the terminator of field
  // 6.
  EXPECT_EQ(c->GetValueSize(t), 31);
}

TEST_F(Fields, ClearedValuesAndPresence) {
  FieldRecord* d = add("D", kKindDate | kKindNeeded);
  FieldRecord* n = add("N", kKindNumeric | kKindNeeded);
  FieldRecord* s = add("S", kKindNeeded);
  s->columnWidth = 5;
  FieldRecord* m = add("M", kKindMemo | kKindNeeded);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  // Preparation leaves the new buffers holding the type's own blank value, which HasValue must
  // tell from real data.
  EXPECT_EQ(loadDay(d->value), kBlankDate);
  EXPECT_TRUE(isNullNumber(loadDouble(n->value)));
  EXPECT_FALSE(c->HasValue(d, d->value));
  EXPECT_FALSE(c->HasValue(n, n->value));
  EXPECT_EQ(headerOf(m->value)->flags, 0x1);
  storeDay(d->value, 1000);
  storeDouble(n->value, 0.5);
  // Five bytes are two blanks, a hard space, a blank and the terminator. They fit, as a width of 5
  // gives a buffer of 6.
  std::memcpy(s->value, "  \xB7 ", 5);
  EXPECT_TRUE(c->HasValue(d, d->value));
  EXPECT_TRUE(c->HasValue(n, n->value));
  EXPECT_FALSE(c->HasValue(s, s->value));  // blanks and hard spaces only
  s->value[1] = 'x';
  EXPECT_TRUE(c->HasValue(s, s->value));
  c->FreeValueBuffers();
}

TEST_F(Fields, FailedPreparationLeavesNoBuffers) {
  for (int i = 0; i < 4; ++i) add("N", kKindNumeric | kKindNeeded)->keepPrevious = 1;
  add("M", kKindMemo | kKindNeeded);
  // Makes the first allocation fail, then the second, and so on, until a preparation succeeds and
  // ends the loop. The same fields are used again, so a failed round must leave nothing behind for
  // the next one.
  for (int failAt = 1; failAt <= 12; ++failAt) {
    failHeapAllocationAfter(failAt);
    int r = c->PrepareFieldsForRun();
    // Switched off before the checks, so that the failure stays within the preparation.
    failHeapAllocationAfter(0);
    if (r == 0) {
      c->FreeValueBuffers();
      break;
    }
    EXPECT_EQ(r, 1);
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      EXPECT_EQ(f->value, nullptr) << failAt;
      EXPECT_EQ(f->previousValue, nullptr) << failAt;
    }
  }
}

TEST_F(Fields, DeletingRenumbersEveryReference) {
  c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
  FieldRecord* f0 = add("F0", kKindNumeric);
  add("F1", kKindNumeric);
  add("F2", kKindLogical);
  FieldRecord* dup = c->CreateDuplicateField(c->FieldByIndex(2));  // 3
  FieldRecord* tot = add("T", kKindNumeric);                        // 4
  tot->flags = kFlagTotal;
  tot->linkedField = 2;
  // Field 1 is deleted below, so references to 1 must go and those above it drop by one. Sort keys
  // 1, 2, 0 become 1, 0 and close up, each direction moving with its key: 2, 3, 4 become 3, 4, and
  // the freed place returns to -1 with direction 1.
  doc.m_sortFields = {1, 2, 0, -1, -1, -1, -1, -1};
  doc.m_sortDirections = {2, 3, 4, 1, 1, 1, 1, 1};
  doc.m_groups[0].field = 1;
  doc.m_groups[0].settings = 7;
  doc.m_groups[1].field = 2;
  doc.m_groups[1].settings = 9;
  doc.bandLine(0).kind = kBandRecord;
  doc.bandLine(0).conditionField = 2;
  doc.bandLine(1).kind = kBandRecord;
  doc.bandLine(1).conditionField = 1;
  doc.RecountBandLines();

  c->DeleteField(c->FieldByIndex(1));
  EXPECT_EQ(c->fieldCount(), 4);
  EXPECT_EQ(c->FieldByIndex(0), f0);
  EXPECT_EQ(doc.m_sortFields[0], 1);
  EXPECT_EQ(doc.m_sortFields[1], 0);
  EXPECT_EQ(doc.m_sortFields[2], -1);
  EXPECT_EQ(doc.m_sortDirections[0], 3);
  EXPECT_EQ(doc.m_sortDirections[2], 1);
  EXPECT_EQ(doc.m_groups[0].field, 1);
  // The group on the deleted field is removed and the next one moves up with its settings, hence 9
  // in the first place.
  EXPECT_EQ(doc.m_groups[0].settings, 9);
  EXPECT_EQ(doc.m_groups[1].field, -1);
  EXPECT_EQ(doc.bandLine(0).conditionField, 1);
  // Band lines do not close up: the line stays where it is and just loses its condition.
  EXPECT_EQ(doc.bandLine(1).conditionField, -1);
  EXPECT_EQ(dup->linkedField, 1);
  EXPECT_EQ(tot->linkedField, 1);

  // Marked fields go together.
  c->FieldByIndex(1)->kind |= kKindDeleteMark;
  dup->kind |= kKindDeleteMark;
  c->DeleteMarkedFields();
  EXPECT_EQ(c->fieldCount(), 2);
  // Before this the list was F0, F2, the duplicate and the total; with the middle two gone
  // together, the total moves from 3 to 1.
  EXPECT_EQ(c->FieldByIndex(1), tot);
}

TEST_F(Fields, StatusTexts) {
  struct Case {
    int code;
    const char* text;  // null: no message
  } cases[] = {
      {3074, nullptr},
      {3075, nullptr},
      {3121, "Insufficient memory"},
      {3090, "Not a database table"},
      {3118, ""},
      {3300, "Cannot read  database"},
      {3126, "Cannot delete join field 'AMOUNT'"},
      {3114, "Match length must be between 1 and 40"},
  };
  c->m_statusName = "AMOUNT";
  c->m_longestMatch = 40;
  for (const Case& k : cases) {
    // Null means that there is nothing to show, which differs from the empty text of 3118. In 3300
    // the two blanks surround a database name that was not given.
    const char* t = c->GetEngineErrorText(k.code);
    if (!k.text) {
      EXPECT_EQ(t, nullptr) << k.code;
    } else {
      ASSERT_NE(t, nullptr) << k.code;
      EXPECT_STREQ(t, k.text);
    }
  }
  setEdition(Edition::Xbase);
  EXPECT_STREQ(c->GetEngineErrorText(3090), "Not a database file");
  EXPECT_STREQ(c->GetEngineErrorText(3111, "ORDERS"), "Cannot read ORDERS database");
  // The same code has two texts, chosen by the master record count: 0 gives the empty-table text,
  // 12 gives the range 1 to 12.
  EXPECT_STREQ(c->GetEngineErrorText(3220), "Cannot apply record number scope to empty master table");
  c->m_masterRecordCount = 12;
  EXPECT_STREQ(c->GetEngineErrorText(3220), "Record number scope must be between 1 and 12");
  EXPECT_STREQ(c->GetEngineErrorText(3235), "Cannot read  database");
  setEdition(Edition::Sql);

  test::ensureApp();
  ScriptedDialogHost host;
  c->ShowEngineMessage(3074);
  c->ShowEngineMessage(3091);
  c->ShowEngineMessage(3110);
  // Of the three codes shown, one reaches the host; 3074 has no text and so stays silent.
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Cannot read index file");
  EXPECT_EQ(host.messages()[0].type, 5);
  EXPECT_FALSE(CKesComposite::IsReportableStatus(3106));
  EXPECT_TRUE(CKesComposite::IsReportableStatus(3107));
}

// Each run's preparation takes the date order from the document as it is
// then: a changed short-date setting is followed by the next run.
TEST_F(Fields, EachRunFollowsTheDateOrderOfItsTime) {
  struct Step {
    const char* shortDate;
    int32_t march4;  // what "03/04/2020" reads as: 1 March 4, 0 April 3
  } steps[] = {{"MM/dd/yy", 1}, {"dd/MM/yy", 0}, {"M/d/yyyy", 1}};
  int32_t marchFourth = 0, aprilThird = 0;
  for (const Step& s : steps) {
    doc.m_settings.locale.shortDate = s.shortDate;
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
    char text[] = "03/04/2020";
    int32_t day = c->expr().ParseDateText(text);
    if (s.march4) {
      // Zero means not read yet, so the first step just stores its day and the third, again month
      // first, must arrive at the same one.
      if (marchFourth) EXPECT_EQ(day, marchFourth) << s.shortDate;
      marchFourth = day;
    } else {
      aprilThird = day;
    }
    c->FreeValueBuffers();
  }
  EXPECT_EQ(aprilThird - marchFourth, 30);  // April 3 is 30 days after March 4
}
