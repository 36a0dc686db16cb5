// The master in index order within its scope: a character scope on an
// ascending and on a descending index, a date scope whose blank high end
// runs to the end of an NTX index, and the buffers a run leaves behind.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "expr/doc_date_text.h"
#include "expr/value_model.h"
#include "platform/codepage.h"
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
    return walkNames();
  }
  // The master's NAMEs a run reads within the current scope.
  std::vector<std::string> walkNames() {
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

// A master of DOS code page 852: a scope of Z with a dot above, in either
// case (letters code page 437 reads as box-drawing characters), holds just
// the names that begin with it, as the table stores them.
TEST_F(Scope, CharacterScopeOfADosCodePageTable) {
  c->indexReader().ansiData = 0;
  c->ClearDataModel();
  const std::vector<std::string> stored = {"\xBEory", "Aarau", "\xBDory", "\xBE" "ab"};
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 8}}};
  std::vector<std::string> rows;
  std::vector<ixw::KeyEntry> keys;
  for (size_t i = 0; i < stored.size(); ++i) {
    rows.push_back(ixw::recordBytes(false, {ixw::charValue(stored[i], 8)}));
    keys.push_back({ixw::textKey(stored[i], 8), uint32_t(i + 1)});
  }
  std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.key < b.key; });
  const std::string index = write("dos.ntx", ixw::ntxFile(keys, {8, 0, false, "NAME", {}}));
  std::string bytes = readFile(table("dos.dbf", layout, rows));
  bytes[29] = char(0x1F);
  writeFile(dir + "/dos.dbf", bytes);
  ASSERT_EQ(open(dir + "/dos.dbf", &ord), 0);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  auto utf8 = [](const Names& names) {
    Names out;
    for (const std::string& n : names) out.push_back(cp1252ToUtf8(n));
    return out;
  };
  const std::string lower = utf8ToCp1252("\u017c"), upper = utf8ToCp1252("\u017b");
  std::strcpy(reinterpret_cast<char*>(lowValue), lower.c_str());
  std::strcpy(reinterpret_cast<char*>(highValue), lower.c_str());
  EXPECT_EQ(utf8(names(index, 'C')), (Names{"\u017cab", "\u017cory"}));
  std::strcpy(reinterpret_cast<char*>(lowValue), upper.c_str());
  EXPECT_EQ(utf8(names(index, 'C')), (Names{"\u017bory", "\u017cab", "\u017cory"}));
}

TEST_F(Scope, BlankHighDateRunsToTheEndOfAnNtx) {
  low.kind = high.kind = kKindDate;
  storeDay(lowValue, dayOf(1999, 1, 1));
  storeDay(highValue, kBlankDate);
  EXPECT_EQ(names(dates, 'D'), (Names{"DAN", "ANN", "CY"}));
}

// The scope as text: record bounds, the placeholders of open ends in
// each frame, character, date, datetime and NTX number keys, and the
// scope built-ins that show style 0.
TEST_F(Scope, ScopeTextsByKeyType) {
  auto scopeText = [&](bool isEnd, int style) {
    std::string out;
    c->FormatScopeValue(out, isEnd, style);
    return out;
  };
  // Record order over the whole table.
  EXPECT_EQ(scopeText(false, 0), "");
  EXPECT_EQ(scopeText(false, 1), "<< Beginning of file >>");
  EXPECT_EQ(scopeText(true, 1), "<< End of file >>");
  EXPECT_EQ(scopeText(true, 2), "\xAE\xAE End of file \xAF\xAF");
  x().m_scopeStart = 2;
  x().m_scopeEnd = 4;
  EXPECT_EQ(scopeText(false, 1), "2");
  EXPECT_EQ(scopeText(true, 1), "4");
  // The record count itself is no bound.
  x().m_scopeEnd = 5;
  EXPECT_EQ(scopeText(true, 1), "<< End of file >>");
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  FieldRecord* lo = c->CreateCalcFromText("LO", "LOSCOPE()", false, nullptr);
  FieldRecord* hi = c->CreateCalcFromText("HI", "HISCOPE()", false, nullptr);
  ASSERT_TRUE(lo && hi);
  c->FreeValueBuffers();
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  ASSERT_EQ(c->EvaluateCalcField(lo), 0);
  ASSERT_EQ(c->EvaluateCalcField(hi), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(lo->value), "2");
  EXPECT_STREQ(reinterpret_cast<const char*>(hi->value), "");

  // Character keys: the low key without its trailing blanks.
  std::strcpy(reinterpret_cast<char*>(lowValue), "B  ");
  std::strcpy(reinterpret_cast<char*>(highValue), "D");
  names(ntx, 'C');
  EXPECT_EQ(scopeText(false, 1), "B");
  EXPECT_EQ(scopeText(true, 1), "D");

  // NTX dates by the document's date picture; an open end is a placeholder.
  low.kind = high.kind = kKindDate;
  storeDay(lowValue, dayOf(1999, 1, 2));
  storeDay(highValue, kBlankDate);
  names(dates, 'D');
  EXPECT_EQ(c->DateScopeText(false), "01021999");
  char want[KesDocDateText::kDateTextSize] = {};
  ASSERT_TRUE(c->dateText());
  c->dateText()->FormatDate(1, 2, 1999, false, want);
  EXPECT_EQ(scopeText(false, 0), want);
  EXPECT_EQ(scopeText(true, 0), "");
  EXPECT_EQ(scopeText(true, 1), "<< Highest in file >>");

  // A datetime end at 10:59:59.6 shows 11:00:00; the open start nothing.
  x().m_masterKeyType = 'A';
  x().m_scopeLowKey.assign(29, '\0');
  x().m_scopeHighKey.assign(29, '\0');
  storeDouble(reinterpret_cast<uint8_t*>(x().m_scopeLowKey.data()), -DBL_MAX);
  const double time = ((10 * 60 + 59) * 60 + 59.6) * 1e6;
  storeDouble(reinterpret_cast<uint8_t*>(x().m_scopeHighKey.data()),
              KesCompositeXbase::DateTimeToJulian(dayOf(2020, 2, 29), time));
  const std::string end = scopeText(true, 0);
  EXPECT_NE(end.find("11:00:00"), std::string::npos) << end;
  c->dateText()->FormatDate(2, 29, 2020, false, want);
  EXPECT_EQ(end.rfind(want, 0), 0u) << end;
  EXPECT_EQ(scopeText(false, 1), "<< Lowest in file >>");

  // NTX numbers lose their leading zeros, not their sign; 0xFF is open.
  x().m_masterKeyType = 'N';
  ASSERT_TRUE(x().fileSlot(0)->readState & kReadNtxKeys);
  x().m_scopeLowKey = std::string("-0012.50") + '\0';
  x().m_scopeHighKey = std::string("\xFF") + std::string(8, '\0');
  EXPECT_EQ(scopeText(false, 0), "-12.50");
  EXPECT_EQ(scopeText(true, 0), "");
}

// The scan files a band line may be tied to: none without scan groups,
// else " (None)" and the files with a scan sibling, in slot order.
TEST_F(Related, ScanTableChoicesListTheScanGroup) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  std::vector<std::string> entries;
  EXPECT_EQ(c->ScanTableChoices(0, entries), -1);
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  EXPECT_EQ(c->ScanTableChoices(0, entries), -1);  // one scan file has no sibling
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  x().BuildRelationTree();
  EXPECT_TRUE(c->HasScanGroup(line));
  EXPECT_FALSE(c->HasScanGroup(cust));
  const std::vector<std::string> want = {" (None)", "LINE", "NOTE"};
  struct Case {
    int slot, selected;
  };
  for (Case k : {Case{0, 0}, Case{line, 1}, Case{note, 2}, Case{cust, 0}}) {
    EXPECT_EQ(c->ScanTableChoices(k.slot, entries), k.selected) << k.slot;
    EXPECT_EQ(entries, want);
  }
  EXPECT_EQ(c->ScanGroupBit(line, true), 0u);
  x().fileSlot(line)->readState |= kReadScanOpen;
  EXPECT_EQ(c->ScanGroupBit(line, true), uint32_t(kReadScanOpen));
  EXPECT_EQ(c->ScanGroupBit(line, false), 0u);
}

TEST(ScopeTimeRounding, CarriesIntoMinutesAndHours) {
  struct Case {
    int h, m, s;
    uint32_t us;
    int wantH, wantM, wantS;
  };
  for (Case k : {Case{10, 59, 59, 600000, 11, 0, 0}, Case{23, 59, 59, 499999, 23, 59, 59},
                 Case{0, 0, 59, 500000, 0, 1, 0}, Case{8, 15, 0, 0, 8, 15, 0}}) {
    int h = k.h, m = k.m, s = k.s;
    uint32_t us = k.us;
    CKesComposite::RoundTimeToSecond(&h, &m, &s, &us);
    EXPECT_EQ(std::tuple(h, m, s, us), std::tuple(k.wantH, k.wantM, k.wantS, 0u)) << k.h << ":" << k.m;
  }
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

// Which key types a scope may be typed in, by index kind, key length and
// key type letter.
TEST(MasterSettingsKeyTypes, AdmittedByIndexKind) {
  constexpr uint32_t C = kKeyTypeCharacter, N = kKeyTypeNumeric, D = kKeyTypeDate, T = kKeyTypeDateTime;
  struct Case {
    uint32_t kind;
    int length;
    char letter;
    uint32_t want;
  };
  for (Case k : {Case{IndexKindNtx, 10, 'C', C | N}, Case{IndexKindNtx, 8, 'C', C | N | D},
                 Case{IndexKindCdx, 4, 'N', C | N}, Case{IndexKindIdx, 8, 'C', C | N | D | T},
                 Case{IndexKindCompactIdx, 10, 'C', C}, Case{IndexKindMdx, 8, 'F', N},
                 Case{IndexKindKesx, 8, 'D', D}, Case{IndexKindMdx, 8, 'C', C}, Case{IndexKindNsx, 8, 'L', N},
                 Case{IndexKindNsx, 8, 'D', D}, Case{IndexKindNdx, 8, 'N', N | D}, Case{IndexKindNdx, 8, 'C', C}})
    EXPECT_EQ(KesCompositeXbase::AdmittedKeyTypes(k.kind, k.length, k.letter), k.want) << k.kind << k.letter;
}

// A record scope is checked against the master's record count, in order:
// unreadable bounds, bounds outside the table, then their order.
TEST_F(Scope, RecordScopeValidation) {
  struct Case {
    const char* start;
    const char* end;
    int status, errorField;
  };
  for (Case k : {Case{"", "", 0, 0}, Case{"2", "4", 0, 0}, Case{"  3  ", "5", 0, 0}, Case{"12abc", "", 3217, 8},
                 Case{"1", "4x", 3218, 16}, Case{"0", "", 3220, 8}, Case{"6", "", 3220, 8},
                 Case{"", "6", 3220, 16}, Case{"", "-1", 3220, 16}, Case{"4", "2", 3219, 8}}) {
    MasterTableSettings settings;
    c->GetMasterTableSettings(settings);
    settings.startText = k.start;
    settings.endText = k.end;
    EXPECT_EQ(c->ValidateMasterTableSettings(settings), k.status) << k.start << "|" << k.end;
    EXPECT_EQ(settings.errorField, k.errorField) << k.start << "|" << k.end;
    c->CancelMasterTableSettings();
  }
  EXPECT_STREQ(c->GetEngineErrorText(3220), "Record number scope must be between 1 and 5");

  // Applied, the scope bounds the run and is kept as typed.
  MasterTableSettings settings;
  c->GetMasterTableSettings(settings);
  settings.startText = "2";
  settings.endText = "4 ";
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(std::tuple(x().m_scopeStart, x().m_scopeEnd), std::tuple(2u, 4u));
  EXPECT_EQ(walkNames(), (Names{"ANN", "EVE", "BOB"}));
  c->GetMasterTableSettings(settings);
  EXPECT_EQ(std::tuple(settings.startText, settings.endText), std::tuple(std::string("2"), std::string("4 ")));
  // Nothing changed: applying again says so.
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_FALSE(c->ApplyMasterTableSettings(settings));
}

TEST_F(XbaseTables, RecordScopeOfAnEmptyMaster) {
  ASSERT_EQ(open(table("none.dbf", ixw::DbfLayout{0x03, {{"NAME", 'C', 8}}})), 0);
  MasterTableSettings settings;
  c->GetMasterTableSettings(settings);
  EXPECT_EQ(c->ValidateMasterTableSettings(settings), 0);
  settings.startText = "1";
  EXPECT_EQ(c->ValidateMasterTableSettings(settings), 3220);
  EXPECT_STREQ(c->GetEngineErrorText(3220), "Cannot apply record number scope to empty master table");
}

TEST_F(Scope, AliasValidation) {
  int other = -1;
  ASSERT_EQ(open(table("cust.dbf", ixw::DbfLayout{0x03, {{"NAME", 'C', 8}}}), &other, "Cust"), 0);
  struct Case {
    const char* alias;
    int status;
  };
  for (Case k : {Case{"A:B", 3124}, Case{"A+B", 3124}, Case{"TWO WORD", 3124}, Case{"cUST", 3113},
                 Case{"PEOPLE2", 0}, Case{"", 0}}) {
    MasterTableSettings settings;
    c->GetMasterTableSettings(settings);
    settings.alias = k.alias;
    EXPECT_EQ(c->ValidateMasterTableSettings(settings), k.status) << k.alias;
    EXPECT_EQ(settings.errorField, k.status ? 2 : 0) << k.alias;
    c->CancelMasterTableSettings();
  }
}

// Key scopes: bounds parsed and ordered by the chosen key type, then the
// applied scope keys the run (a date on an NTX as its YYYYMMDD text).
TEST_F(Scope, KeyScopeValidationAndApply) {
  int32_t admitted = 0;
  int needTag = 0;
  ASSERT_EQ(c->CheckXbaseKey(dates, "", &admitted, &needTag), 0);
  EXPECT_EQ(uint32_t(admitted), kKeyTypeCharacter | kKeyTypeNumeric | kKeyTypeDate);
  EXPECT_EQ(needTag, 0);
  // A file that is no index (here shorter than any header) is an invalid
  // index, not one that could not be read.
  EXPECT_EQ(c->CheckXbaseKey(write("junk.ntx", std::string(600, 'x')), "", &admitted, &needTag), 3107);

  c->expr().LoadDateOrder();
  char probe[] = "01/02/1999";
  ASSERT_EQ(c->expr().ParseDateText(probe), dayOf(1999, 1, 2)) << "the document's dates are month first";
  struct Case {
    const char* index;
    uint32_t keyType;
    const char* start;
    const char* end;
    int status, errorField;
  };
  const char* names = ntx.c_str();
  const char* born = dates.c_str();
  for (Case k : {Case{names, kKeyTypeCharacter, "B", "D", 0, 0}, Case{names, kKeyTypeCharacter, "D", "B", 3219, 8},
                 Case{names, kKeyTypeCharacter, "Bz", "B", 0, 0}, Case{born, kKeyTypeDate, "01/01/1990", "", 0, 0},
                 Case{born, kKeyTypeDate, "13/45/1990", "", 3217, 8}, Case{born, kKeyTypeDate, "", "soon", 3218, 16},
                 Case{born, kKeyTypeDate, "01/01/2000", "01/01/1990", 3219, 8},
                 Case{names, kKeyTypeNumeric, "-12.5", "", 0, 0}, Case{names, kKeyTypeNumeric, "12x", "", 3217, 8},
                 Case{names, kKeyTypeNumeric, "5", "4", 3219, 8},
                 Case{born, kKeyTypeDateTime, "01/01/2000 10:00:00", "01/01/2000", 0, 0},
                 Case{born, kKeyTypeDateTime, "01/02/2000", "01/01/2000 23:00:00", 3219, 8},
                 Case{"/nowhere/none.ntx", kKeyTypeCharacter, "", "", 3110, 4}}) {
    MasterTableSettings settings;
    c->GetMasterTableSettings(settings);
    settings.indexPath = k.index;
    settings.keyType = k.keyType;
    settings.startText = k.start;
    settings.endText = k.end;
    EXPECT_EQ(c->ValidateMasterTableSettings(settings), k.status) << k.index << " " << k.start << "|" << k.end;
    EXPECT_EQ(settings.errorField, k.errorField) << k.start << "|" << k.end;
    c->CancelMasterTableSettings();
  }

  MasterTableSettings settings;
  c->GetMasterTableSettings(settings);
  settings.indexPath = dates;
  settings.keyType = kKeyTypeDate;
  settings.startText = "01/01/1999";
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(x().m_masterKeyType, 'D');
  EXPECT_EQ(std::string(x().m_scopeLowKey.c_str()), "19990101");
  EXPECT_EQ(uint8_t(x().m_scopeHighKey[0]), 0xFF);
  EXPECT_EQ(walkNames(), (Names{"DAN", "ANN", "CY"}));
  c->GetMasterTableSettings(settings);
  EXPECT_EQ(settings.indexPath, dates);
  EXPECT_EQ(settings.keyType, kKeyTypeDate);
  EXPECT_EQ(settings.startText, "01/01/1999");

  // A character scope on the name index, then back to record order.
  settings.indexPath = ntx;
  settings.keyType = kKeyTypeCharacter;
  settings.startText = "B";
  settings.endText = "D";
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(walkNames(), (Names{"BOB", "CY", "DAN"}));
  settings.indexPath.clear();
  settings.keyType = 0;
  settings.startText = "4";
  settings.endText.clear();
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(x().fileSlot(0)->index, nullptr);
  EXPECT_EQ(walkNames(), (Names{"BOB", "CY"}));
}

// A parameter field chosen for a bound is a change of the scope.
TEST_F(Scope, ParameterBoundCountsAsAChange) {
  MasterTableSettings settings;
  c->GetMasterTableSettings(settings);
  EXPECT_FALSE(c->MasterTableSettingsChanged(settings));
  settings.startParam = c->firstField();
  EXPECT_TRUE(c->MasterTableSettingsChanged(settings));
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(x().m_scopeLowField, 0);
  c->GetMasterTableSettings(settings);
  EXPECT_EQ(settings.startParam, c->firstField());
  EXPECT_FALSE(c->MasterTableSettingsChanged(settings));
}

// Another master table is attached on trial: the dialog learns whether
// fields go, a cancel keeps the old table with its fields, an apply
// drops the fields the new table lacks.
TEST_F(XbaseTables, NewMasterOnTrialThenCancelledOrApplied) {
  const std::string a = table("a.dbf", ixw::DbfLayout{0x03, {{"NAME", 'C', 8}, {"AGE", 'N', 3}}},
                              {ixw::recordBytes(false, {ixw::charValue("ANN", 8), ixw::numberValue(30, 3, 0)})});
  const std::string b = table("b.dbf", ixw::DbfLayout{0x03, {{"NAME", 'C', 8}}},
                              {ixw::recordBytes(false, {ixw::charValue("BOB", 8)}),
                               ixw::recordBytes(false, {ixw::charValue("CY", 8)})});
  const std::string same = table("a2.dbf", ixw::DbfLayout{0x03, {{"NAME", 'C', 8}, {"AGE", 'N', 3}}});
  int slot = 0;
  ASSERT_EQ(c->AttachTable(a.c_str(), &slot, true, nullptr, 0, false, 0, nullptr), 0);
  ASSERT_EQ(slot, 0);
  ASSERT_TRUE(field("AGE"));

  MasterTableSettings settings;
  c->GetMasterTableSettings(settings);
  EXPECT_EQ(settings.tablePath, a);
  settings.tablePath = same;
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_EQ(settings.errorField, 0);
  c->CancelMasterTableSettings();

  settings.tablePath = b;
  settings.endText = "3";  // b holds two records
  EXPECT_EQ(c->ValidateMasterTableSettings(settings), 3220);
  EXPECT_EQ(settings.errorField, 16);
  EXPECT_EQ(c->xbase().fileSlot(0)->path, a);
  settings.endText.clear();
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_EQ(settings.errorField, 1);
  c->CancelMasterTableSettings();
  EXPECT_EQ(c->xbase().fileSlot(0)->path, a);
  EXPECT_EQ(c->xbase().fileSlot(0)->recordCount, 1u);
  EXPECT_TRUE(field("AGE"));
  EXPECT_EQ(c->fieldCount(), 2);

  settings.alias = "PEOPLE";
  ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
  EXPECT_TRUE(c->ApplyMasterTableSettings(settings));
  EXPECT_EQ(c->xbase().fileSlot(0)->path, b);
  EXPECT_STREQ(c->xbase().fileSlot(0)->alias, "PEOPLE");
  EXPECT_EQ(c->xbase().fileSlot(0)->recordCount, 2u);
  EXPECT_FALSE(field("AGE"));
  ASSERT_TRUE(field("NAME"));
  EXPECT_EQ(c->fieldCount(), 1);
}
