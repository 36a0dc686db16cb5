// The report reader's records of data sources, tables and fields, on
// streams the tests assemble (a report file's "Contents" or a library
// entry), and reports the writer wrote read back.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <map>

#include "dialogs/report/install_report_dialogs.h"
#include "document/rep_io.h"
#include "composite/report_read_sources.h"
#include "output/font_table.h"
#include "platform/compound_file.h"
#include "reportfile/record_stream.h"
#include "reportfile/report_files.h"
#include "resources/strings.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/reportfile/stream_helpers.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// What a read asks of the connection layer, in order.
struct RecordingSources : ReportReadSources {
  std::vector<std::string> calls;
  std::vector<std::string> connected;
  std::string attributes, driver;  // of the last source defined
  std::string database;            // the stored database name
  int EnsureDataSourceDefined(const std::string& name, const std::string& a, const std::string& d) override {
    calls.push_back("define " + name);
    attributes = a, driver = d;
    return 1;
  }
  int ConnectDataSource(const std::string& name, bool) override {
    calls.push_back("connect " + name);
    connected.push_back(name);
    return 1;
  }
  void SelectDataSource(const std::string& name) override { calls.push_back("select " + name); }
  bool IsDataSourceConnected(const std::string& name) override {
    return std::find(connected.begin(), connected.end(), name) != connected.end();
  }
  std::map<std::string, int> indexes;  // of the data-source table; 0 for any other
  int FindDataSourceIndex(const std::string& name) override {
    auto it = indexes.find(name);
    return it == indexes.end() ? 0 : it->second;
  }
  int UseStoredDatabase() override {
    if (!database.empty()) calls.push_back("use " + database);
    return 0;
  }
  void SetDatabaseName(const std::string& name) override { database = name; }
  int SwitchDatabase(const std::string& name) override {
    calls.push_back("switch " + name);
    return 1;
  }
  int OpenStoredStatement(const std::string& text) override {
    calls.push_back("statement " + text);
    return 1;
  }
  bool IsFileFamilySource() override { return false; }
  bool IsConnectedWithCurrentAttributes(const std::string& name) override {
    calls.push_back("attributes " + name);
    return IsDataSourceConnected(name);
  }
  bool acrossDirectories = false;
  bool JoinsAcrossDirectories() override { return acrossDirectories; }
  std::string CurrentDataSourceName() override { return "NOW"; }
  std::string DatabaseName() override { return {}; }
  bool UsesDirPrefix() override { return false; }
  bool IsFileDataSource() override { return false; }
  std::string DataSourceDescription(const std::string&) override { return {}; }
  uint32_t DataSourceFileFilterId() override { return 0; }
  std::string DataSourceFileExtension() override { return {}; }
  bool RunTableListDialog(int, std::string&, int32_t&) override { return false; }
  bool EditStatement(std::string&) override { return false; }
};

// A data layer whose tables have the columns of a schema.
struct SchemaTables : MemoryTable {
  FakeSources sources;
  RecordingSources readSources;
  bool withReadSources = false;
  std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> schema{
      {"MEMORY", {{"CITY", 0}, {"SOLD", kKindDate}, {"NOTE", kKindMemo}}}};
  ReportDataSources* reportDataSources() override { return &sources; }
  ReportReadSources* reportReadSources() override { return withReadSources ? &readSources : nullptr; }
  int OpenTableSlot(int slot, const char*, int, int, bool) override {
    TableSlot* t = composite->m_slots[size_t(slot)];
    auto table = schema.find(t->path);
    if (table == schema.end()) return 1;
    columns.clear();
    for (const auto& [name, kind] : table->second) {
      FieldRecord* f = composite->NewFieldRecord();
      f->name = name;
      f->kind = kind;
      f->tableSlot = uint8_t(slot);
      f->width = f->columnWidth = 12;
      if (!t->firstField) t->firstField = f;
      ++t->fieldCount;
      columns.push_back(f);
    }
    return 0;
  }
};

// Bytes of a record body, little-endian.
struct Body {
  std::string s;
  Body& u8(uint32_t v) {
    s += char(v & 0xFF);
    return *this;
  }
  Body& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Body& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Body& raw(std::string_view t) {
    s.append(t);
    return *this;
  }
  Body& z(std::string_view t) { return raw(t).u8(0); }
  Body& counted(std::string_view t) { return u8(uint32_t(t.size())).raw(t); }
};

struct Rec {
  uint32_t type;
  std::string body;
};

// The library field head: 15 bytes (32-bit kind) or 13 (16-bit kind of
// older revisions). The needed bit is stored inverted.
Body libraryHead(uint16_t id, uint32_t kind, uint8_t style, bool narrow, uint16_t format = 0) {
  Body b;
  b.u16(id);
  if (narrow)
    b.u16((kind ^ kKindNeeded) & 0xFFFF);
  else
    b.u32(kind ^ kKindNeeded);
  return b.u16(0).u16(format).u8(1).u8(4).u8(style).u8(10).u8(2);
}

// The file form's item part and field part.
Body fileHead(int32_t id, uint32_t kind, uint32_t itemFlags = kItemField) {
  Body b;
  b.u16(31).u32(itemFlags).u32(100).u32(0).u32(50).u32(80).u32(0).u8(0).u8(0).u8(1).u8(0).u8(0);
  return b.u16(32).u32(uint32_t(id)).u32(kind ^ kKindNeeded).u32(0).u32(0).u32(0).u32(0).u32(12).u8(0).u8(0);
}

struct ReadTables : DataflowFixture {
  SchemaTables data;
  std::unique_ptr<QWidget> frame;

  void SetUp() override {
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    InstallReportDialogs(doc);
    data.composite = c;
    c->SetDataAccess(&data);
  }

  // A report file holding the records: its path.
  std::string writeFile(int revision, int minor, const std::vector<Rec>& records) {
    std::string contents = frame1(1, std::string{char(revision), char(minor)});
    for (const Rec& r : records) contents += frame1(r.type, r.body);
    contents += frame1(kRecordEnd, "");
    const std::string path = scratchDir("readtables") + "/r.ksq";
    int error = 0;
    auto w = CompoundFileWriter::Create(path, &error);
    EXPECT_TRUE(w && w->BeginStream("Contents") && w->Write(contents.data(), contents.size()) && w->EndStream() &&
                w->Commit());
    return path;
  }
  // The same file read: the reader's result.
  int readFile(int revision, int minor, const std::vector<Rec>& records) {
    return doc.repIO()->ReadFromStorage(writeFile(revision, minor, records));
  }
  // The same records as an entry of a report library.
  int readLibrary(int revision, int minor, const std::vector<Rec>& records, bool olderKind = false) {
    ReportFiles& rf = doc.reportFiles();
    const std::string path = scratchDir("readtableslib") + "/r.kp6";
    rf.m_pReportLibrary = rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512);
    EXPECT_TRUE(rf.m_pReportLibrary);
    doc.m_szCurrentFilePath = path;  // the library being read
    const int32_t chain = rf.AllocLibraryChain(rf.m_pReportLibrary);
    RecordStream stream(rf);
    const uint8_t header[2] = {uint8_t(revision), uint8_t(minor)};
    int put = stream.yxput(1, 2, header);
    for (const Rec& r : records) put = put || stream.yxput(r.type, uint32_t(r.body.size()), r.body.data());
    put = put || stream.yxput(kRecordEnd, 0, nullptr);
    EXPECT_EQ(put, 0);
    if (olderKind) rf.m_pReportLibrary->kind = kLibraryOemReports;
    const int result = doc.repIO()->ReadFromLibraryEntry(chain);
    rf.CloseLibrary(rf.m_pReportLibrary);
    rf.m_pReportLibrary = nullptr;
    return result;
  }
  static std::string frame1(uint32_t type, const std::string& body) {
    std::string out{char(type & 0xFF), char(type >> 8), char(body.size() & 0xFF), char(body.size() >> 8)};
    return out + body;
  }
  FieldRecord* named(std::string_view name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  int fieldCount() const {
    int n = 0;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) ++n;
    return n;
  }
  static Rec master() { return {52, Body().z("MEMORY").s}; }
};

}  // namespace

// Older revisions' field records (the 13-byte head) and the conversions
// that depend on the revision: OEM names and expressions below 7, the
// style codes below 7.1, and record 62's older layout after record 106
// or in an entry of an older-kind library.
TEST_F(ReadTables, OlderRevisionsFieldRecordsAreConverted) {
  struct Case {
    int revision, minor;
    bool olderKind;          // an older-kind library, without record 106
    const char* name;        // the calculated field's name as read
    const char* expression;  // and its expression
    uint8_t style;           // style code 2 as read
  };
  const Case cases[] = {
      {5, 0, false, "Z\xE4HL", "\"\xF6\"", 4},
      {5, 0, true, "Z\xE4HL", "\"\xF6\"", 4},
      {6, 0, false, "Z\xE4HL", "\"\xF6\"", 4},
      {7, 0, false, "Z\x84HL", "\"\x94\"", 4},
      {8, 1, false, "Z\x84HL", "\"\x94\"", 2},
      {8, 2, false, "Z\x84HL", "\"\x94\"", 2},
  };
  // A printer with one face, so that the older revisions' fonts are not
  // taken from the default printer.
  doc.m_printerDevice = "Character printer";
  doc.m_settings.faceName = "Arial";
  doc.output().m_FontTable.clear();
  FontEntryValues arial;
  arial.face = "Arial";
  doc.output().m_FontTable.append(arial);
  doc.output().m_defaultFontIndex = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.revision * 10 + k.minor + (k.olderKind ? 100 : 0));
    const std::vector<Rec> records = {
        {k.olderKind ? 36u : 106u, ""},
        {6, libraryHead(4, kKindCalculated | kKindNeeded, 2, true).u8(255).counted("Z\x84HL").raw("\"\x94\"  ").s},
        // Older-generation flags: item flags, font, options low byte,
        // two sizes, then the whole options word at offset 7.
        {62, Body().u8(0x80).u8(3).u8(0x11).u16(90).u16(0).u16(0x0204).s},
        {5, libraryHead(5, kKindDuplicate, 0, true).u16(4).s},
        {95, Body().u16(7).u8(9).raw("Z > 1   ").s},
        {61, libraryHead(6, 0, 0, true).u16(4).u8(kTotalSum).u8(3).u8(kLevelEveryRecord).raw("Total00012").s},
    };
    ASSERT_EQ(readLibrary(k.revision, k.minor, records, k.olderKind), 0) << messages[0];
    FieldRecord* calc = c->firstField();
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->name, k.name);
    EXPECT_EQ(calc->expressionText, k.expression);
    EXPECT_EQ(calc->style, k.style);
    // The stored ids become list positions once the read ends: the
    // duplicate and the total name the calculation, the first field.
    EXPECT_EQ(calc->kind & ~uint32_t(kKindNotColumn), uint32_t(kKindCalculated | kKindNeeded));
    EXPECT_EQ(calc->tableSlot, kSlotReportLevel);
    EXPECT_EQ(calc->options, 0x0204u);
    EXPECT_EQ(calc->typeface, 0);  // font 3 of a one-face table: that face
    EXPECT_EQ(calc->pointSize, 90);

    FieldRecord* dup = calc->nextInList;
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->linkedField, 0);
    EXPECT_EQ(dup->options & 0x80, 0u);

    FieldRecord* total = dup->nextInList;
    ASSERT_TRUE(total);
    EXPECT_EQ(total->name, "Total00012");
    EXPECT_EQ(total->linkedField, 4);  // a total from a file keeps its column
    EXPECT_EQ(total->options & 0x80, 0u);
    EXPECT_EQ(total->totalType, kTotalSum);
    EXPECT_EQ(total->resetLevel, 3);
    EXPECT_EQ(total->accumulation, kLevelEveryRecord);
    EXPECT_EQ(total->conditionText, "Z > 1");
    EXPECT_EQ(total->conditionKind, 7u);
    EXPECT_EQ(total->tableSlot, kSlotTotalFromFile);
    EXPECT_EQ(doc.m_autoTotalLowest, 12);
  }
}

// The Xbase edition's oldest total, record 7, is record 61 without its
// accumulation byte (the name starts one byte earlier); record 54 of the
// same report is passed over. The report reads, and once saved opens
// again with the same total.
TEST(XbaseOlderRecords, TheOldestTotalIsReadAndKept) {
  ensureApp();
  EditionScope xbase(Edition::Xbase);
  ScriptedDialogHost host;
  auto makeDoc = [](CKesDoc& doc) {
    ASSERT_TRUE(doc.CreateReportObjects());
    ASSERT_EQ(doc.composite()->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  };
  auto expectTotal = [](CKesDoc& doc) {
    const FieldRecord* t = nullptr;
    for (const FieldRecord* f = doc.composite()->firstField(); f; f = f->nextInList)
      if (f->name == "Total00007") t = f;
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isTotal());
    EXPECT_EQ(t->totalType, kTotalSum);
    EXPECT_EQ(t->resetLevel, kLevelGrand);
    EXPECT_EQ(t->accumulation, kLevelAutomatic);
    const FieldRecord* totalled = doc.composite()->FieldByIndex(uint32_t(t->linkedField));
    ASSERT_TRUE(totalled);
    EXPECT_EQ(totalled->name, "TWO");
  };
  const std::string dir = scratchDir("oldest_total");
  const std::string saved = dir + "/saved.kxb";
  {
    CKesDoc doc;
    ASSERT_NO_FATAL_FAILURE(makeDoc(doc));
    // The total's head: a needed numeric field of no table, flagged as a
    // total (the needed bit is stored inverted).
    const Body totalHead =
        Body().u16(6).u16(kKindNumeric | kKindNotColumn).u16(kFlagTotal).u16(0).u8(1).u8(4).u8(0).u8(10).u8(2);
    const std::vector<Rec> records = {
        {6, libraryHead(4, kKindCalculated | kKindNumeric | kKindNeeded, 0, true).u8(255).counted("TWO").raw("2").s},
        {54, "x"},
        {7, Body(totalHead).u16(4).u8(kTotalSum).u8(kLevelGrand).raw("Total00007").s},
    };
    ReportFiles& rf = doc.reportFiles();
    LibraryHandle* h = rf.CreateLibrary(dir + "/old.kp5", kLibShareDenyWrite, nullptr, kLibraryReports, 512);
    ASSERT_TRUE(h);
    const int32_t chain = rf.AllocLibraryChain(h);
    RecordStream stream(rf);
    rf.m_pReportLibrary = h;
    const uint8_t header[2] = {6, 0};
    int put = stream.yxput(1, 2, header);
    for (const Rec& r : records) put = put || stream.yxput(r.type, uint32_t(r.body.size()), r.body.data());
    put = put || stream.yxput(kRecordEnd, 0, nullptr);
    ASSERT_EQ(put, 0);
    const int read = doc.repIO()->ReadFromLibraryEntry(chain);
    rf.m_pReportLibrary = nullptr;
    rf.CloseLibrary(h);
    ASSERT_EQ(read, 0) << (host.messages().empty() ? "" : host.messages()[0].text);
    ASSERT_NO_FATAL_FAILURE(expectTotal(doc));
    ASSERT_EQ(doc.repIO()->WriteToStorage(saved), 0);
  }
  CKesDoc doc;
  ASSERT_NO_FATAL_FAILURE(makeDoc(doc));
  ASSERT_EQ(doc.OpenReportFile(saved), 1) << (host.messages().empty() ? "" : host.messages()[0].text);
  ASSERT_NO_FATAL_FAILURE(expectTotal(doc));
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
}

// A damaged report that names no master table and still places a field
// in it: the warning says the field has no table, as no table is named.
TEST_F(ReadTables, AFieldOfNoTableIsWarnedAboutAsSuch) {
  host->answer(1);
  const std::vector<Rec> records = {{52, Body().z("").s}, {122, fileHead(1, kKindNeeded).z("GONE").s}};
  readFile(8, 2, records);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Character field 'GONE' is no longer in table '(none)'");
}

// A data field the table no longer has: a warning for a needed field
// (OK skips it, Cancel ends the read and leaves no half report), nothing
// for a field that is not needed.
TEST_F(ReadTables, ADataFieldNoLongerInItsTableIsWarnedAbout) {
  struct Case {
    const char* name;
    uint32_t kind;
    int answer;  // 1 OK, 2 Cancel, 0 none expected
    int result;
    const char* message;
  };
  const Case cases[] = {
      {"GONE", kKindNeeded, 1, 0, "Character field 'GONE' is no longer in table 'MEMORY'"},
      {"GONE", kKindNeeded | kKindNumeric, 2, -1, "Numeric field 'GONE' is no longer in table 'MEMORY'"},
      {"MEMO", kKindNeeded | kKindMemo, 1, 0, "Memo field 'MEMO' is no longer in text file 'MEMORY'"},
      {"GONE", 0, 0, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name + std::to_string(k.kind));
    messages.clear();
    if (k.answer) host->answer(k.answer);
    const std::vector<Rec> records = {
        master(),
        {122, fileHead(1, k.kind).z(k.name).s},
        {122, fileHead(2, kKindNeeded).z("CITY").s},
    };
    EXPECT_EQ(readFile(8, 2, records), k.result);
    if (k.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], k.message);
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
    if (k.result == 0) {
      ASSERT_TRUE(named("CITY"));
      EXPECT_EQ(named("CITY")->kind, kKindNeeded);
      EXPECT_TRUE(named("SOLD"));
    } else {
      EXPECT_EQ(c->firstField(), nullptr);
      EXPECT_EQ(c->m_slots[0], nullptr);
    }
  }
}

// A DATE field the table now has as DATETIME: asked once per read unless
// the settings or the report's stored answer decide.
TEST_F(ReadTables, ADateFieldNowDatetimeIsAskedAboutOncePerRead) {
  struct Case {
    int compatibility;
    int stored;  // record 118's answer, -1 none
    int answer;  // the user's, 0 not asked
    uint32_t type;
  };
  const Case cases[] = {
      {1, -1, 6, kKindDate},      // Yes: converted to DATE
      {1, -1, 7, kKindDateTime},  // No: kept DATETIME
      {1, 3, 0, kKindDateTime},   // the report's answer
      {2, 0, 7, kKindDateTime},   // 2 asks whatever the report says
      {0, 3, 0, kKindDate},
      {3, 0, 0, kKindDateTime},
  };
  data.schema["MEMORY"] = {{"SOLD", kKindDateTime}, {"PAID", kKindDateTime}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.compatibility) + " " + std::to_string(k.stored));
    messages.clear();
    doc.m_settings.datetimeCompatibility = k.compatibility;
    if (k.answer) host->answer(k.answer);
    std::vector<Rec> records;
    if (k.stored >= 0) records.push_back({118, Body().u16(uint32_t(k.stored)).s});
    records.push_back(master());
    records.push_back({122, fileHead(1, kKindNeeded | kKindDate).z("SOLD").s});
    records.push_back({122, fileHead(2, kKindNeeded | kKindDate).z("PAID").s});
    ASSERT_EQ(readFile(8, 2, records), 0) << messages[0];
    EXPECT_EQ(messages.size(), k.answer ? 1u : 0u);
    if (k.answer) EXPECT_EQ(messages[0], resourceString(3334));
    ASSERT_TRUE(named("SOLD") && named("PAID"));
    EXPECT_EQ(named("SOLD")->type(), k.type);
    EXPECT_EQ(named("PAID")->type(), k.type);
  }
}

// Parameter settings and value-list entries of both layouts: the layout
// is the one whose texts fill the record, so an extended entry with an
// empty text keeps its texts where they are.
TEST_F(ReadTables, ValueListEntriesOfBothLayoutsAreRead) {
  const std::vector<Rec> records = {
      {124, fileHead(0, kKindCalculated).u8(255).z("P").z("a comment").z("1").s},
      {149, Body().u8(1).u32(3).z("Pick one").z("A").z("").z("P > 0").s},
      {155, Body().u32(0).u32(3).u32(1).z("1").z("one").s},
      {155, Body().u32(1).u32(3).u32(0).u32(1).z("2").z("two").z("").z("  x  ").z("y").s},
      {155, Body().u32(7).u32(3).u32(0).z("8").z("out of the list").s},
      {155, Body().u32(2).u32(3).u32(0).u32(0).z("3").z("").z("").z("").z("").s},
  };
  ASSERT_EQ(readFile(8, 2, records), 0) << messages[0];
  FieldRecord* p = named("P");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->comment, "a comment");
  EXPECT_EQ(p->expressionText, "1");
  EXPECT_EQ(p->paramFlags, 1);
  EXPECT_EQ(p->promptOrder, 3);
  EXPECT_EQ(p->prompt, "Pick one");
  EXPECT_EQ(p->paramText1, "A");
  EXPECT_EQ(p->validationText, "P > 0");
  ASSERT_TRUE(p->valueList);
  ASSERT_EQ(p->valueList->size(), 3u);
  const std::vector<ValueListItem>& list = *p->valueList;
  EXPECT_EQ(list[0].value, "1");
  EXPECT_EQ(list[0].description, "one");
  EXPECT_EQ(list[0].kind, 1);
  EXPECT_EQ(list[0].extended, 0);
  EXPECT_EQ(list[1].value, "2");
  EXPECT_EQ(list[1].description, "two");
  EXPECT_EQ(list[1].extended, 1);
  EXPECT_EQ(list[1].text3, "");
  EXPECT_EQ(list[1].text4, "x");
  EXPECT_EQ(list[1].text5, "y");
  EXPECT_EQ(list[2].value, "3");
  EXPECT_EQ(list[2].extended, 0);
}

// Records cut short or with a text that does not end: the read ends with
// "Error reading report" and the data model is cleared; nothing is read
// outside the record.
TEST_F(ReadTables, DamagedFieldRecordsEndTheRead) {
  const std::vector<Rec> cases = {
      {122, fileHead(1, kKindNeeded).s},                      // no name
      {122, fileHead(1, kKindNeeded).s.substr(0, 40)},        // cut field part
      {122, Body().u16(200).u32(0).s},                        // item part longer than the record
      {124, fileHead(0, kKindCalculated).u8(255).z("P").s},   // no comment, no expression
      {125, fileHead(0, 0).u32(1).u8(1).s},                   // cut total
      {155, Body().u32(0).u32(2).u32(0).z("1").z("one").u8(7).s},  // texts that do not fill it
      {87, Body().u16(1).u16(2).s},                           // cut position
      {149, Body().u8(1).u32(3).z("x").s},                    // cut parameter
      // Item flags of another kind than the record's.
      {124, fileHead(0, kKindCalculated, kItemUntrimmed).u8(255).z("Q").z("").z("1").s},
      {124, fileHead(0, kKindCalculated, kItemField | kItemBox).u8(255).z("Q").z("").z("1").s},
  };
  for (const Rec& r : cases) {
    SCOPED_TRACE(r.type);
    messages.clear();
    const std::vector<Rec> records = {
        master(), {124, fileHead(0, kKindCalculated).u8(255).z("P").z("").z("1").s}, r};
    EXPECT_EQ(readFile(8, 2, records), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], resourceString(726));
    EXPECT_EQ(c->firstField(), nullptr);
  }
  // The library form's heads cut short.
  for (uint32_t type : {5u, 6u, 9u, 61u, 109u, 110u, 113u, 116u}) {
    SCOPED_TRACE(type);
    messages.clear();
    EXPECT_EQ(readLibrary(8, 2, {{type, libraryHead(1, 0, 0, false).s.substr(0, 12)}}), -1);
    EXPECT_EQ(messages[0], resourceString(726));
  }
  // A flags record naming another kind than its item's: a field's without
  // the field flag, a text item's with it.
  const Rec calc = {6, libraryHead(4, kKindCalculated, 0, true).u8(255).counted("Z").raw("1").s};
  const Rec text = {65, Body().u8(0).u8(1).u8(2).u8(0).u8(0x10).raw("ab").s};
  for (const auto& [item, flags] : {std::pair{calc, 0x02u}, {calc, 0x92u}, {text, 0x80u}, {text, 0x40u}}) {
    SCOPED_TRACE(flags);
    messages.clear();
    EXPECT_EQ(readLibrary(8, 2, {item, {62, Body().u8(flags).u8(0).s}}), -1);
    EXPECT_EQ(messages[0], resourceString(726));
  }
}

// A damaged report's field widths are held to what the Width page takes:
// 254 characters, or in a measure the measure of 254 characters at ten to
// the inch.
TEST_F(ReadTables, StoredFieldWidthsAreHeldToTheWidthPage) {
  auto calc = [](int32_t width, uint32_t options, int32_t fixedWidth) {
    Body b;
    b.u16(31).u32(kItemField).u32(100).u32(uint32_t(fixedWidth)).u32(50).u32(80).u32(0).u8(0).u8(0).u8(1).u8(0).u8(0);
    b.u16(32).u32(0).u32((kKindCalculated | kKindNumeric) ^ kKindNeeded).u32(options).u32(0).u32(0).u32(0);
    b.u32(uint32_t(width));
    return Rec{124, b.u8(0).u8(2).u8(255).z("P").z("").z("1").s};
  };
  struct Case {
    const char* what;
    Rec rec;
    int32_t width, fixedWidth;
  } cases[] = {
      {"a width with its top byte set", calc(0x40000004, 0, 0), 254, 0},
      {"a negative width", calc(-5, 0, 0), 0, 0},
      {"a width in inches", calc(12, kOptSizedInches, 0x7FFFFFFF), 12, 2540},
      {"a width in millimetres", calc(12, kOptSizedMm, 0xFFFF), 12, 6451},
      {"a width in inches the page takes", calc(12, kOptSizedInches, 150), 12, 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(readFile(8, 2, {master(), k.rec}), 0) << messages[0];
    const FieldRecord* f = c->firstField();
    while (f && f->name != "P") f = f->nextInList;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, k.width);
    EXPECT_EQ(f->fixedWidth, k.fixedWidth);
  }
}

// The data source: a report saved with source A and opened with B chosen
// reads the master table and A's related tables from B; a table of a
// third source C keeps C.
TEST_F(ReadTables, AChosenDataSourceStandsInForTheStoredOne) {
  data.withReadSources = true;
  const std::vector<Rec> records = {
      {139, Body().z("SQLite3").s},
      {138, Body().z("DSN=A").s},
      {108, Body().u8('"').s},
      {107, Body().z("A").z("/data").s},
      master(),
      {107, Body().z("A").z("/data").s},
      {107, Body().z("C").z("/other").s},
  };
  doc.repIO()->m_bKeepDataSource = true;
  doc.repIO()->m_tableRead.dataSourceName = "B";
  ASSERT_EQ(readFile(8, 2, records), 0) << messages[0];
  const std::vector<std::string> expected = {
      "define B", "connect B", "select B",  // the master source, B for A
      "select B",                           // the master table
      "define B", "select B",               // a related table of A
      "define C", "connect C", "select C",  // C stays C
  };
  EXPECT_EQ(data.readSources.calls, expected);

  // Without a chosen source the stored one is used.
  data.readSources = RecordingSources{};
  doc.repIO()->m_bKeepDataSource = false;
  ASSERT_EQ(readFile(8, 2, records), 0) << messages[0];
  EXPECT_EQ(data.readSources.calls[0], "define A");
}

// The stored database of record 104 is used for that report's master
// table only: the report read next, which names none, stays on the
// connection's own database. Record 84 switches the connection at once.
TEST_F(ReadTables, AStoredDatabaseBelongsToItsReportOnly) {
  data.withReadSources = true;
  ASSERT_EQ(readFile(8, 2, {{107, Body().z("A").z("").s}, {104, Body().z("SALES").s}, master()}), 0)
      << messages[0];
  EXPECT_EQ(data.readSources.calls, (std::vector<std::string>{"connect A", "select A", "select A", "use SALES"}));
  EXPECT_EQ(data.readSources.database, "");

  data.readSources.calls.clear();
  ASSERT_EQ(readFile(8, 2, {{107, Body().z("A").z("").s}, master()}), 0) << messages[0];
  EXPECT_EQ(data.readSources.calls, (std::vector<std::string>{"select A", "select A"}));

  data.readSources.calls.clear();
  ASSERT_EQ(readLibrary(6, 0, {{91, Body().raw("A").s}, {84, Body().raw("ARCHIVE").s}, {84, Body().s}}), 0)
      << messages[0];
  EXPECT_EQ(data.readSources.calls, (std::vector<std::string>{"switch ARCHIVE"}));
}

// Older revisions' connect texts define the stored source: record 58
// gives both texts, record 82 (63 before revision 7) the driver after it.
TEST_F(ReadTables, OlderConnectTextsDefineTheStoredSource) {
  data.withReadSources = true;
  struct Case {
    int revision;
    std::vector<Rec> records;
    const char* attributes;
    const char* driver;
  };
  const Case cases[] = {
      {6, {{58, Body().raw("Database=/d/x.db").s}, {91, Body().raw("OLD").s}}, "Database=/d/x.db",
       "Database=/d/x.db"},
      {7,
       {{58, Body().raw("Database=/d/x.db").s}, {82, Body().counted("SQLite3").s}, {91, Body().raw("OLD").s}},
       "Database=/d/x.db", "SQLite3"},
      {5,
       {{58, Body().raw("Database=/d/y.db").s}, {63, Body().counted("SQLite3").s}, {91, Body().raw("OLD").s}},
       "Database=/d/y.db", "SQLite3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.revision);
    data.readSources = RecordingSources{};
    ASSERT_EQ(readLibrary(k.revision, 0, k.records), 0) << messages[0];
    EXPECT_EQ(data.readSources.calls, (std::vector<std::string>{"define OLD"}));
    EXPECT_EQ(data.readSources.attributes, k.attributes);
    EXPECT_EQ(data.readSources.driver, k.driver);
  }
  // A count past the record's end is a damaged record.
  EXPECT_NE(readLibrary(7, 0, {{82, Body().u8(40).raw("SQL").s}}), 0);
}

// A report chosen in the Open dialog without another source chosen is
// read over the source it names, not over that of the report read before;
// after the open the reader's flags are down again.
TEST_F(ReadTables, TheOpenDialogReadsOverTheReportsOwnSource) {
  data.withReadSources = true;
  ASSERT_EQ(readFile(8, 2, {{107, Body().z("B").z("/data").s}, master()}), 0) << messages[0];
  data.readSources = RecordingSources{};
  const std::string path = writeFile(8, 2,
                                     {
                                         {139, Body().z("SQLite3").s},
                                         {138, Body().z("DSN=A").s},
                                         {107, Body().z("A").z("/data").s},
                                         master(),
                                         {107, Body().z("A").z("/data").s},
                                     });
  host->answerFile(path);
  ASSERT_EQ(doc.PromptOpenReport(), 1) << messages[0];
  const std::vector<std::string> expected = {"define A", "connect A", "select A", "define A"};
  EXPECT_EQ(data.readSources.calls, expected);
  EXPECT_EQ(doc.repIO()->m_tableRead.dataSourceName, "A");
  EXPECT_FALSE(doc.repIO()->m_bKeepDataSource);
  EXPECT_FALSE(doc.m_bOpenDialogActive);
}

// A report without a master table: an empty name.
TEST_F(ReadTables, AnEmptyMasterTableNameLeavesNoMasterTable) {
  ASSERT_EQ(readFile(8, 2, {{52, std::string(1, '\0')}}), 0) << messages[0];
  EXPECT_EQ(c->m_slots[0], nullptr);
  EXPECT_EQ(c->firstField(), nullptr);
  EXPECT_TRUE(doc.m_masterTablePath.empty());
}

// A master table name with a zero byte before its end is damaged, not
// empty: the read ends with "Error reading report" rather than going on
// without a master table, whose fields would name slot 0 as '0x0'.
TEST_F(ReadTables, AMasterTableNameAfterAZeroIsDamaged) {
  const Rec field = {122, fileHead(1, kKindNeeded).z("CITY").s};
  for (const std::string& name : {std::string("\0MEMORY\0", 8), std::string("MEM\0ORY\0", 8)}) {
    for (uint32_t type : {52u, 30u}) {
      SCOPED_TRACE(type);
      messages.clear();
      EXPECT_EQ(readFile(8, 2, {{type, name}, field}), -1);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], resourceString(726));
      EXPECT_EQ(c->m_slots[0], nullptr);
    }
  }
  // In a library entry the name runs to the record's end, without a zero.
  messages.clear();
  EXPECT_EQ(readLibrary(8, 2, {{52, std::string("\0MEMORY", 7)}}), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], resourceString(726));
  // Zero bytes after the whole name are no damage.
  messages.clear();
  ASSERT_EQ(readFile(8, 2, {{52, std::string("MEMORY\0\0", 8)}, field}), 0) << messages[0];
  EXPECT_EQ(doc.m_masterTablePath, "MEMORY");
  EXPECT_NE(named("CITY"), nullptr);
}

// Fields looked up for a record: by slot and type, a calculated kind in
// any slot, a placeholder "?_" only when placeholders are allowed.
TEST_F(ReadTables, FieldsAreFoundByNameSlotAndType) {
  FieldRecord* city = column("CITY", 0);
  FieldRecord* calc = field("CITY", kKindCalculated, 255);
  FieldRecord* placeholder = field("?_KEY", kKindNumeric, 1);
  placeholder->options |= kOptDoubtfulRelation;
  field("KEY", kKindNumeric | kKindDuplicate, 1);  // a duplicate is never the one found
  struct Case {
    uint32_t kind;
    const char* name;
    int slot;
    bool placeholders;
    FieldRecord* found;
  };
  const Case cases[] = {
      {0, "city", 0, false, city},
      {kKindNumeric, "CITY", 0, false, nullptr},
      {0, "CITY", 1, false, nullptr},
      {kKindCalculated, "CITY", 7, false, calc},
      {kKindNumeric, "KEY", 1, false, nullptr},
      {kKindNumeric, "KEY", 1, true, placeholder},
      {kKindNumeric, "?_KEY", 1, false, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(doc.repIO()->FindFieldForRecord(int32_t(k.kind), k.name, k.slot, k.placeholders, nullptr), k.found);
  }
}

// Two calculations of one name in a slot where the first came from the
// data dictionary: only the second stays, with the dictionary's
// expression when it carries the dictionary bit too.
TEST_F(ReadTables, ADictionaryCalculationMergesIntoTheReadOne) {
  for (bool alsoDictionary : {true, false}) {
    SCOPED_TRACE(alsoDictionary);
    c->ClearDataModel();
    FieldRecord* dict = field("RATE", kKindCalculated | kKindNumeric, 0);
    dict->options2 = 0x1 | 0x4;
    dict->expressionText = "AMOUNT * 2";
    dict->comment = "from the dictionary";
    FieldRecord* read = field("RATE", kKindCalculated | kKindNumeric, 0);
    read->options2 = alsoDictionary ? 0x1 : 0;
    read->expressionText = "1";
    EXPECT_EQ(doc.repIO()->MergeDictionaryField(read), 1);
    ASSERT_EQ(c->firstField(), read);
    EXPECT_EQ(read->nextInList, nullptr);
    EXPECT_EQ(read->expressionText, alsoDictionary ? "AMOUNT * 2" : "1");
    EXPECT_EQ(read->options2, alsoDictionary ? 0x5u : 0u);
    EXPECT_EQ(doc.repIO()->MergeDictionaryField(read), 0);
  }
}

// A report with fields of every kind written, read and written again: the
// records after the header (which holds the time of the save) are the
// same, in a report file and in a library entry.
TEST_F(ReadTables, FieldsOfEveryKindReadBackWriteTheSameRecords) {
  data.schema["MEMORY"] = {{"CITY", 0}};
  FieldRecord* city = column("CITY", 0, 12);
  city->kind |= kKindNeeded;
  FieldRecord* dup = field("CITY", kKindDuplicate, 0);
  dup->linkedField = 0;
  FieldRecord* twice = field("TWICE", kKindCalculated | kKindNumeric | kKindNotColumn, kSlotReportLevel);
  twice->expressionText = "LEN(CITY) * 2";
  twice->comment = "twice the length";
  twice->options2 = kOpt2Parameter | kOpt2ValueList;
  twice->paramFlags = 1;
  twice->promptOrder = 2;
  twice->prompt = "Which length?";
  twice->paramText1 = "4";
  twice->validationText = "TWICE > 0";
  twice->valueList = new std::vector<ValueListItem>(2);
  (*twice->valueList)[0] = {1, 0, "4", "short", "", "", ""};
  (*twice->valueList)[1] = {0, 1, "8", "long", "", "more", "most"};
  FieldRecord* total = field("Total00003", kKindNumeric | kKindNotColumn, kSlotReportLevel);
  total->flags = kFlagTotal;
  total->linkedField = 2;
  total->totalType = kTotalSum;
  total->conditionText = "CITY = 'Oslo'";
  total->conditionKind = 1;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  // The evaluation order the writer takes its fields from (after a read
  // the fix-ups make it).
  // What the fix-ups do after a read (the stored ids here are already the
  // positions): the references marked resolved, calculations compiled.
  auto order = [&] {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->options &= ~0x80u;
    if (FieldRecord* f = named("TWICE")) EXPECT_EQ(c->CompileFieldExpression(f, 1), 0);
    if (FieldRecord* f = named("Total00003")) EXPECT_EQ(c->CompileFieldExpression(f, 1), 0);
    c->OrderByDependency();
  };
  // A stored paper source and label column count of 0 are read as 1.
  doc.m_page.paperSource = 1;
  doc.reportFiles().m_pageRecord.labelColumns = 1;

  auto afterHeader = [](const std::string& contents) {
    std::vector<Record> records = splitRecords(contents);
    records.erase(records.begin());
    return records;
  };
  auto same = [](const std::vector<Record>& a, const std::vector<Record>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].type, b[i].type) << i;
      EXPECT_EQ(hex(a[i].data), hex(b[i].data)) << "record " << a[i].type;
    }
  };
  auto contentsOf = [](const std::string& path) {
    auto r = CompoundFileReader::Open(path);
    std::string contents;
    EXPECT_TRUE(r && r->ReadStream("Contents", contents));
    return contents;
  };

  // A report file.
  const std::string dir = scratchDir("readtablesrt");
  order();
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/a.ksq"), 0);
  const std::vector<Record> a = afterHeader(contentsOf(dir + "/a.ksq"));
  ASSERT_FALSE(ofType(a, 125).empty()) << ::testing::PrintToString(typesOf(a));
  ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/a.ksq"), 0) << messages[0];
  ASSERT_TRUE(named("TWICE") && named("TWICE")->valueList) << ::testing::PrintToString(typesOf(a)) << fieldCount();
  order();
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/b.ksq"), 0);
  same(a, afterHeader(contentsOf(dir + "/b.ksq")));

  // A library entry.
  const std::string path = dir + "/r.kp6";
  ReportFiles& rf = doc.reportFiles();
  rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  auto entry = [&](const char* name) {
    LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, nullptr, 512);
    LibraryDirectoryNode* node = rf.FindLibraryEntry(h, name);
    EXPECT_TRUE(node);
    const int32_t first = node ? node->firstSlot : 0;
    delete node;
    return std::make_pair(h, first);
  };
  order();
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "A"), 1);
  auto [h, first] = entry("A");
  rf.m_pReportLibrary = h;
  const std::vector<Record> la = afterHeader(recordsOf(readChain(rf, first)));
  ASSERT_FALSE(ofType(la, 110).empty());
  ASSERT_EQ(doc.repIO()->ReadFromLibraryEntry(first), 0) << messages[0];
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h);
  order();
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "B"), 1);
  auto [h2, first2] = entry("B");
  rf.m_pReportLibrary = h2;
  const std::vector<Record> lb = afterHeader(recordsOf(readChain(rf, first2)));
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h2);
  same(la, lb);
}

// A master table that does not open: another data source is offered
// (3329), then the question 3330, whose Yes lets the user pick a table;
// a source joining tables of several directories first tries the path
// modes, the report's own folder first.
TEST_F(ReadTables, AMasterTableNotFoundIsLookedForAndAskedFor) {
  data.withReadSources = true;
  std::string picked;
  doc.repIO()->tablePaths().m_pathLinks.RunTableListDialog = [&](int, std::string& table, int32_t&) {
    table = picked;
    return !picked.empty();
  };
  const std::vector<Rec> records = {{107, Body().z("A").z("/data").s}, {52, Body().z("C:\\OLD\\CUST.DBF").s}};
  struct Case {
    const char* what;
    bool across;
    std::vector<int> answers;  // 3329, then 3330
    std::string picked;
    int result;
    std::vector<std::string> questions;
    const char* table;  // slot 0's path after the read
  } cases[] = {
      {"No and No: the read ends", false, {kIdNo, kIdNo}, "", -1,
       {"Cannot access master table 'C:\\OLD\\CUST.DBF'. Try another Data Source?", "Re-select table C:\\OLD\\CUST.DBF?"},
       nullptr},
      {"Yes: no source is chosen, the source is made current again; then the user picks the table", false,
       {kIdYes, kIdYes}, "MEMORY", 0,
       {"Cannot access master table 'C:\\OLD\\CUST.DBF'. Try another Data Source?", "Re-select table C:\\OLD\\CUST.DBF?"},
       "MEMORY"},
      {"across directories the report's folder has it: nothing is asked", true, {}, "", 0, {},
       "/CUST.DBF"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    data.readSources = RecordingSources{};
    data.readSources.acrossDirectories = k.across;
    picked = k.picked;
    host->clearMessages();
    for (int a : k.answers) host->answer(a);
    const std::string path = writeFile(8, 2, records);
    data.schema[path.substr(0, path.rfind('/')) + "/CUST.DBF"] = {{"NAME", 0}};
    EXPECT_EQ(doc.repIO()->ReadFromStorage(path), k.result);
    std::vector<std::string> questions;
    for (const auto& m : host->messages()) questions.push_back(m.text);
    if (k.result != 0 && !questions.empty()) questions.resize(std::min(questions.size(), k.questions.size()));
    EXPECT_EQ(questions, k.questions);
    if (k.answers.size() == 2 && k.answers[0] == kIdYes) {
      const std::vector<std::string>& calls = data.readSources.calls;
      EXPECT_NE(std::find(calls.begin(), calls.end(), "select NOW"), calls.end());
    }
    if (k.table) {
      ASSERT_TRUE(c->m_slots[0]);
      EXPECT_NE(std::string(c->m_slots[0]->path).find(k.table), std::string::npos) << c->m_slots[0]->path;
    }
  }
}

// A report whose tables moved with it to another folder: a related table
// stored relative to the master table is completed from where the master
// table is now; one stored with its old folder is looked for beside the
// master table when the source joins tables of several directories;
// otherwise the user is asked. A related table of another source keeps
// that source when sources join.
TEST_F(ReadTables, RelatedTablesAreFoundWhereTheirMasterTableMoved) {
  data.withReadSources = true;
  const std::string dir = scratchDir("moved");
  struct Case {
    const char* what;
    bool across;
    std::string master;   // as stored
    uint16_t flags;       // the related table's flags record
    std::string related;  // as stored
    int result;
    const char* question;  // the one asked, or none
    int sourceIndex;       // the related slot's data source
  } cases[] = {
      {"stored relative to the master table", false, dir + "/CUST.DBF", 0x02, "ITEMS.DBF", 0, nullptr, 1},
      {"stored with the old folder, sources joining folders", true, "C:\\OLD\\CUST.DBF", 0x04,
       "C:\\OLD\\ITEMS.DBF", 0, nullptr, 1},
      {"of another source, sources joining folders", true, "C:\\OLD\\CUST.DBF", 0x05, "C:\\OLD\\ITEMS.DBF", 0,
       nullptr, 3},
      {"stored with the old folder, one folder", false, dir + "/CUST.DBF", 0x00, "C:\\OLD\\ITEMS.DBF", -1,
       "Cannot find related table 'C:\\OLD\\ITEMS.DBF'.  Re-select table?", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    data.readSources = RecordingSources{};
    data.readSources.acrossDirectories = k.across;
    data.readSources.indexes = {{"A", 1}, {"C", 3}};
    host->clearMessages();
    host->answer(kIdNo);
    for (int s = 0; s < 100; ++s) c->FreeTableSlot(s);
    const std::vector<Rec> records = {
        {107, Body().z("A").z("/data").s},
        {52, Body().z(k.master).s},
        {105, Body().u16(k.flags).s},
        {107, Body().z(k.flags & 0x01 ? "C" : "A").z("/data").s},
        {114, Body().u32(0).z("CUSTNAME").s},
        {111, Body().u8(1).u8(0).u8(0).u32(0).z("NAME").z(k.related).z("").z("ITM").s},
    };
    const std::string path = writeFile(8, 2, records);
    const std::string folder = path.substr(0, path.rfind('/'));
    data.schema.clear();
    data.schema[folder + "/CUST.DBF"] = data.schema[dir + "/CUST.DBF"] = {{"NAME", 0}};
    data.schema[folder + "/ITEMS.DBF"] = data.schema[dir + "/ITEMS.DBF"] = {{"CUSTNAME", 0}, {"QTY", kKindNumeric}};
    EXPECT_EQ(doc.repIO()->ReadFromStorage(path), k.result);
    std::vector<std::string> questions;
    for (const auto& m : host->messages()) questions.push_back(m.text);
    if (k.question) {
      ASSERT_FALSE(questions.empty());
      EXPECT_EQ(questions[0], k.question);
      continue;
    }
    EXPECT_TRUE(questions.empty()) << questions[0];
    ASSERT_TRUE(c->m_slots[1]);
    const std::string opened = c->m_slots[1]->path;
    EXPECT_EQ(opened.substr(opened.size() - 10), "/ITEMS.DBF") << opened;
    EXPECT_TRUE(data.schema.count(opened)) << opened;
    EXPECT_EQ(c->m_slots[1]->dataSource, k.sourceIndex);
    EXPECT_EQ(c->m_slots[0]->dataSource, 1);
  }
}

