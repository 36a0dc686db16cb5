// A report for the writer's tests: a host that answers from plain members
// (the document's stand-in), a fixture report with a three-pair join, a
// calculation, a parameter with value lists of both layouts, a total with
// a condition, text, a box and pictures, and the records of a write split
// by type.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reportfile/report_files.h"
#include "reportfile/report_writer.h"
#include "tests/reportfile/stream_helpers.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct Record {
  unsigned type;
  std::string data;
};

// Each record starts with two little-endian 16-bit numbers, its type and its data length. The
// bytes 0A 00 01 00 3C give type 10 with the one data byte 3C, and the walk moves on by 5. It
// stops after kRecordEnd, so bytes behind that record are not read as records.
inline std::vector<Record> splitRecords(const std::string& bytes) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    unsigned type = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
    unsigned len = uint8_t(bytes[at + 2]) | uint8_t(bytes[at + 3]) << 8;
    // substr cuts at the end of the bytes, so a truncated record comes out with short data, and
    // the loop then ends because at has passed the end.
    out.push_back({type, bytes.substr(at + 4, len)});
    at += 4 + len;
    if (type == kRecordEnd) break;
  }
  return out;
}

// Tests change these members before a write to choose the answers.
struct FakeSources : ReportDataSources {
  std::string driver = "SQLite3 ODBC Driver", connect = "DSN=Sales;DATABASE=/data/sales.db", quote = "\"";
  int joinAcross = 0;
  bool fileSource = false, sqlServer = false;
  std::map<int, std::pair<std::string, std::string>> table{{0, {"Sales", "/data"}}};
  std::string current = "Sales", database = "/data";
  std::string DriverText() override { return driver; }
  std::string ConnectStringWithoutLogin() override { return connect; }
  std::string IdentifierQuote() override { return quote; }
  int JoinAcrossDir() override { return joinAcross; }
  bool IsFileDataSource() override { return fileSource; }
  bool IsSqlServerSource() override { return sqlServer; }
  bool DataSourceInfo(int position, std::string& name, std::string& db) override {
    auto it = table.find(position);
    // An unknown position leaves name and db untouched.
    if (it == table.end()) return false;
    name = it->second.first;
    db = it->second.second;
    return true;
  }
  bool CurrentDataSourceName(std::string& name) override {
    name = current;
    return !current.empty();
  }
  bool DatabaseName(std::string& db) override {
    db = database;
    return true;
  }
  int ProbeStatement(std::string& db) override {
    db = "master";
    return 0;
  }
};

struct FakeHost : ReportWriterHost {
  // Borrowed, not owned: both must outlive the host.
  ReportFiles& files;
  RecordStream& stream;
  ReportWriteData data;
  FakeSources sources;
  bool hasSources = true;
  std::vector<std::string> fonts{"Arial", "Courier New"};
  // Runs parallel to fonts and is indexed without a check, so a test that adds a font must add an
  // entry here too.
  std::vector<uint8_t> written{9, 9};
  // Held by pointer so that a record keeps its address when the vector grows; nextInList,
  // data.fieldList and IndexOfField work with raw addresses.
  std::vector<std::unique_ptr<FieldRecord>> fields;
  std::time_t clock = 984146707;  // 9 March 2001 14:05:07 UTC
  int failPageRecords = 0;        // 1: the page records fail
  int refreshes = 0;
  std::vector<std::string> errors;

  FakeHost(ReportFiles& f, RecordStream& s) : files(f), stream(s) {
    // Pins local time to UTC, so that clock reads as 14:05:07 on every machine. It changes the
    // environment of the whole process.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  // Hands over a copy of data, so a test has to fill data before it starts the write.
  void FillWriteData(ReportWriteData& d) override { d = data; }
  void RefreshRunState() override { ++refreshes; }
  FieldRecord* OrderByDependency() override { return nullptr; }
  int IndexOfField(const FieldRecord* f) override {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].get() == f) return int(i);
    return -1;
  }
  FieldRecord* FieldByIndex(int i) override {
    return i >= 0 && size_t(i) < fields.size() ? fields[size_t(i)].get() : nullptr;
  }
  int FontCount() override { return int(fonts.size()); }
  std::string FontFace(int i) override { return fonts[size_t(i)]; }
  uint8_t FontWrittenIndex(int i) override { return written[size_t(i)]; }
  void SetFontWrittenIndex(int i, uint8_t v) override { written[size_t(i)] = v; }
  int CharacterColumn(const LayoutItem& item, bool) override { return item.column; }
  int32_t BandPosition(int line) override { return 100 * line; }
  bool AutomaticBandHeight(int line, int32_t* height) override {
    *height = 50;
    return line == 1;
  }
  // The prefixes show in the written records which password landed where, and that it passed
  // through this call.
  void StorePasswords(std::string& d, std::string& r) override {
    d = "D:" + data.designerPassword;
    r = "R:" + data.runtimePassword;
  }
  bool SerializeChart(const ChartEntry&, ByteWriter& out) override {
    out.u8(0xCC);
    return true;
  }
  int PutBandSortRecords() override { return stream.yxput(10, 1, "\x3C"); }
  // failPageRecords 1: the page records fail; 2: from here on the library
  // file refuses every page write.
  int PutPageRecords() override {
    if (failPageRecords == 2 && files.m_pReportLibrary) {
      // dup2 puts a read-only descriptor under the number the library handle already holds, so
      // later writes through the handle fail while reads still work. Closing fd leaves the
      // duplicate open.
      int fd = ::open(libraryPath.c_str(), O_RDONLY);
      ::dup2(fd, files.m_pReportLibrary->file);
      ::close(fd);
    }
    return failPageRecords == 1 ? 1 : stream.yxput(17, 1, "\x00");
  }
  int PutCriteriaRecords() override { return 0; }
  // The verdict of a save as the document gives it, without messages.
  int WriteVerdict(int result, int32_t chain) override {
    // A file has no entry or chain to settle, so its result passes straight through. For a library
    // the entry is written even if result is already a failure; a failed entry, an overflow or a
    // too long record turns the result into 1, and a failure frees the chain.
    if (stream.IsFileForm()) return result;
    LibraryHandle* h = files.m_pReportLibrary;
    if (files.WriteLibraryEntry(h, 0, nullptr, true, false) != 0 || stream.m_nOverflow || stream.m_bRecordTooLong)
      result = 1;
    if (result) files.FreeLibraryChain(h, chain);
    return result;
  }
  ReportDataSources* DataSources() override { return hasSources ? &sources : nullptr; }
  bool IsXbase() override { return false; }
  int PutXbaseDataRecords(int) override { return 0; }
  std::vector<int> XbaseRelatedSlots() override { return {}; }
  int PutXbaseRelationRecords(int) override { return 0; }
  std::time_t Clock() override { return clock; }
  void SetWaitCursor(bool) override {}
  std::string libraryPath;
  bool OpenReportLibrary() override {
    files.m_pReportLibrary = files.OpenLibrary(libraryPath, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    return files.m_pReportLibrary != nullptr;
  }
  void ShowWritingReportError(const char* text) override { errors.push_back(text); }

  std::vector<std::unique_ptr<TableSlot>> slots;
  // The slot is owned by slots, and data.tables gets a raw pointer to it. Paths and aliases too
  // long for their arrays are cut. A second call with the same slot number replaces the pointer,
  // but the earlier TableSlot stays alive.
  TableSlot& addTable(int slot, const char* path, const char* alias, uint8_t level, int32_t source) {
    slots.push_back(std::make_unique<TableSlot>());
    TableSlot& t = *slots.back();
    std::snprintf(t.path, sizeof t.path, "%s", path);
    std::snprintf(t.alias, sizeof t.alias, "%s", alias);
    t.joinLevel = level;
    t.dataSource = source;
    data.tables[size_t(slot)] = &t;
    return t;
  }

  // Links the new record behind the previous one, so the list order equals the index that
  // IndexOfField returns.
  FieldRecord& addField(const std::string& name, uint8_t slot, uint32_t kind) {
    fields.push_back(std::make_unique<FieldRecord>());
    FieldRecord& f = *fields.back();
    f.name = name;
    f.tableSlot = slot;
    f.kind = kind;
    if (fields.size() > 1) fields[fields.size() - 2]->nextInList = &f;
    data.fieldList = fields[0].get();
    return f;
  }
};

// The writer over a library and a memory stream.
struct WriterBench {
  // The order of these members matters: they are built from top to bottom, stream needs files,
  // host needs both, and writer needs all three.
  ReportFiles files;
  RecordStream stream{files};
  FakeHost host{files, stream};
  ReportWriter writer{host, stream, files};
  MemoryStream contents;
  std::string libraryPath;
  int32_t chain = 0;
  int result = 0;

  // Creates the library and closes it at once; libraryForm opens it again by the same path.
  WriterBench() {
    libraryPath = scratchDir("writer") + "/r.kp6";
    host.libraryPath = libraryPath;
    files.CloseLibrary(files.CreateLibrary(libraryPath, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  }
  // Records are returned even if the write failed, so a test should look at result as well.
  std::vector<Record> fileForm() {
    contents.bytes.clear();
    result = writer.WriteToStream(contents);
    return splitRecords(contents.bytes);
  }
  // The library must be open and positioned on a newly allocated chain before writeRep runs. The
  // chain is read back only after success, since WriteVerdict may have freed it; a failure
  // therefore returns no records.
  std::vector<Record> libraryForm() {
    files.m_pReportLibrary = files.OpenLibrary(libraryPath, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    chain = files.AllocLibraryChain(files.m_pReportLibrary);
    files.SeekLibraryChain(files.m_pReportLibrary, chain);
    result = writer.writeRep(chain);
    std::string bytes = result ? std::string() : readChain(files, chain);
    files.CloseLibrary(files.m_pReportLibrary);
    // The host tests this pointer, so it must not keep the closed handle.
    files.m_pReportLibrary = nullptr;
    return splitRecords(recordsOf(bytes));
  }
};

inline std::vector<std::string> ofType(const std::vector<Record>& records, unsigned type) {
  std::vector<std::string> out;
  for (const Record& r : records)
    if (r.type == type) out.push_back(r.data);
  return out;
}

// Keeps order and repeats, so a test can compare the whole sequence of a write.
inline std::vector<unsigned> typesOf(const std::vector<Record>& records) {
  std::vector<unsigned> out;
  for (const Record& r : records) out.push_back(r.type);
  return out;
}

}  // namespace kes::test
