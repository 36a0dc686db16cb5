/*
** ReportReader: reads a stored report's record stream back into the
** document, in the file form (the "Contents" stream of a compound report
** file) or the library form (an entry's slot chain in a report library).
**
** The reader checks the header record, reads the records one by one into
** one body buffer (allocated once; it grows to the longest record, at most
** 65,535 bytes, so whatever the writer wrote is read back), offers each to
** the one of six handlers whose type set holds it, collects the types it
** does not know, and turns every outcome into one result code. What a
** record does to the report is the document's business: it is asked
** through ReportReaderHost, which the document implements.
**
** Results: 0 read; 1 a picture or item array failed (nothing cleared);
** 4 not a report this reader accepts (the caller shows 722); -1 the read
** failed; 3 the read failed with a library error pending (the caller shows
** 721 with the library error text).
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

class ReportFiles;
struct LibraryHandle;

// Where the records come from: the bytes of a "Contents" stream (file
// form) or a library entry's chain read through ReportFiles (library form).
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual bool IsFileForm() const = 0;
  // Exactly n bytes, or false (nothing more can be read).
  virtual bool Read(void* destination, size_t n) = 0;
};

class MemoryRecordSource : public RecordSource {
 public:
  MemoryRecordSource(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), n_(size) {}
  bool IsFileForm() const override { return true; }
  bool Read(void* destination, size_t n) override;
  // The bytes read so far (after the end record: what follows it starts here).
  size_t consumed() const { return at_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

class LibraryRecordSource : public RecordSource {
 public:
  // Positions the library's chain cursor at the first data byte of the chain.
  LibraryRecordSource(ReportFiles& files, LibraryHandle* library, int32_t firstSlot);
  bool IsFileForm() const override { return false; }
  bool Read(void* destination, size_t n) override;

 private:
  ReportFiles& files_;
  LibraryHandle* library_;
};

// The six handlers in the order records are offered to them.
enum class RecordHandler : int {
  FieldOrItem = 0,
  Join,          // Xbase edition: its table handler
  MasterTable,   // Xbase edition: its master-file handler
  ReportSettings,
  DataSource,    // Xbase edition: its relation handler
  PageAndBand,
  None,
};

// Record 88's seventh byte: the pictures' stored sizes are in the
// report's measure (hundredths of an inch or tenths of a millimetre).
inline constexpr uint8_t kPictureSizesInMeasure = 1;

// State that lives for one record loop; the handlers read and change it.
struct ReadContext {
  int32_t revision = 0, minorRevision = 0;
  bool fileForm = true;
  bool firstDataSource = true;
  bool masterTableOpened = false;
  int32_t masterTableKind = -1;
  bool pathAsStored = true;
  char identifierQuote = 0;
  std::array<uint16_t, 255> fontAtoms{};
  bool pageUnit = true;
  // OR-ed into the flags of the items of older revisions after the read.
  int32_t itemFlagMask = 0;
  std::array<int32_t, 2> printerMetrics{};
  // Record 88 said that picture sizes are in the report's measure; a
  // report without that byte keeps them as pixel extents of the screen
  // it was saved on.
  bool pictureSizesInMeasure = false;
};

class ReportReaderHost {
 public:
  virtual ~ReportReaderHost() = default;
  // The start of a read: summary information reset, modified flag cleared.
  virtual void BeginRead() = 0;
  // The loop's reset of the document's reader state (before the header).
  virtual void ResetReaderState(bool keepDataSource) = 0;
  // Closes every table and deletes every field.
  virtual void ClearDataModel() = 0;
  // The reader's renumbering callback while records are read; the previous
  // one is put back by RestoreFieldDeletedCallback on every way out.
  virtual void InstallFieldDeletedCallback() = 0;
  virtual void RestoreFieldDeletedCallback() = 0;
  // One record offered to the handler that owns its type: 0, or the
  // result that ends the read.
  virtual int HandleRecord(RecordHandler handler, uint32_t type, const uint8_t* data,
                           uint32_t length, ReadContext& context) = 0;
  // After the end record: unit conversion and the fix-ups; their result
  // (0, -1 or 3).
  virtual int FinishRecords(ReadContext& context) = 0;
  // The end of a read: the SQL buffer emptied, the stored database name
  // cleared, the modified flag kept for the open front end.
  virtual void EndReadState() = 0;
  // A failed read: text items freed, the data model cleared.
  virtual void DiscardReport() = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  virtual bool IsXbase() = 0;
};

class ReportReader {
 public:
  ReportReader(ReportReaderHost& host, ReportFiles& files) : m_host(host), m_files(files) {}

  // A whole read from the source: the reset, the records, the end state.
  int ReadReport(RecordSource& source, bool keepDataSource);
  int ReadRecords(bool keepDataSource);

  // The first record, whole: its type, or 0xFFFF.
  uint32_t ReadHeaderRecord(uint32_t* length);
  // The 4-byte head of the next record: its type, or 0xFFFF.
  uint32_t ReadRecordHeader(uint32_t* length);
  // The body of the record whose head was read last: 0, or 0xFFFF.
  uint32_t ReadRecordBody(uint32_t length);

  void NoteUnknownType(uint32_t type);
  void WarnUnknownTypes();
  // The text of the warning (empty when no type was noted).
  std::string UnknownTypesText() const;
  int EndRead(int failed, int showMessage, int outOfMemory);

  // The handler whose type set holds a record type (None: skipped).
  static RecordHandler HandlerOf(uint32_t type, bool xbase);

  int32_t m_nRevision = 0, m_nMinorRevision = 0;
  std::vector<uint16_t> m_unknownTypes;  // at most 50, in the order noted
  int32_t m_nFailure = 0;
  bool m_bReading = false;
  // The body of the record being read; grows once to the longest record.
  std::vector<uint8_t> m_body;

 private:
  void noteIfUnknown(uint32_t type);

  ReportReaderHost& m_host;
  ReportFiles& m_files;
  RecordSource* m_pSource = nullptr;
};

}  // namespace kes
