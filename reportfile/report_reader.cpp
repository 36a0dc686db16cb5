/*
 * Reads a stored report record by record and hands each known record to the host, which builds the
 * report. ReadReport sets up the state and calls ReadRecords, which checks the header record, then
 * loops over record header, body and handler until the end record. The bytes come from a
 * RecordSource, either memory or a library chain, and each body lands in the shared buffer m_body.
 * Types without a handler are skipped, and those above the highest known number are listed in a
 * warning after the end record. EndRead turns a failure into the result code and records it in
 * m_nFailure, which decides whether the host discards the report.
 */
#include "reportfile/report_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "reportfile/library_file.h"
#include "reportfile/record_stream.h"
#include "reportfile/report_files.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kHeaderRecord = 1;
constexpr uint32_t kHighestKnownType = 155;
constexpr uint32_t kHighestRevision = 8;
constexpr uint32_t kHeaderLimit = 700;
constexpr size_t kMaxUnknownTypes = 50;
constexpr uint32_t kReadFailed = 0xFFFF;

// A record type set as a bit table over the types 0-155.
struct TypeSet {
  // Three 64-bit words cover types 0 to 191. Type 109, for example, is bit 45 of word 1.
  uint64_t bits[3] = {};
  constexpr TypeSet(std::initializer_list<int> types) {
    for (int t : types) bits[t / 64] |= uint64_t(1) << (t % 64);
  }
  // The range test comes first because a larger type would index past the table.
  constexpr bool has(uint32_t t) const { return t <= kHighestKnownType && (bits[t / 64] >> (t % 64) & 1); }
};

// Types also taken with the variant bit 0x8000 by the same handler.
constexpr TypeSet kVariantTypes{5, 6, 7, 8, 61, 109, 110, 111, 116, 123, 124, 125};
// This edition also takes 46 and 112 with the variant bit.
constexpr TypeSet kXbaseVariantTypes{5, 6, 7, 8, 46, 61, 109, 110, 111, 112, 116, 123, 124, 125};

// Used for both editions; the other sets come in one version for each.
constexpr TypeSet kFieldOrItem{5,   6,   7,   9,   19,  61,  62,  65,  77,  78,  87,
                               95,  96,  99,  109, 110, 113, 116, 117, 122, 123, 124,
                               125, 126, 127, 128, 146, 149, 151, 155};
constexpr TypeSet kJoin{8, 42, 54, 85, 111, 114, 115};
constexpr TypeSet kMasterTable{4, 30, 52, 59, 60, 64, 105};
constexpr TypeSet kSettings{33,  36,  75,  76,  81,  89,  92,  97,  98,  100, 101, 103,
                            106, 118, 119, 120, 121, 141, 142, 145, 147, 150, 154};
constexpr TypeSet kDataSource{58, 82, 83, 84, 86, 91, 104, 107, 108, 138, 139};
constexpr TypeSet kPageAndBand{10, 11, 12,  13,  17,  18,  20,  21,  22,  23,  31,  32,  34,
                               35, 37, 39,  40,  41,  48,  49,  51,  63,  67,  68,  69,  70,
                               79, 88, 90,  93,  102, 129, 130, 131, 132, 133, 134, 135, 136};
constexpr TypeSet kXbaseTable{8, 46, 71, 111, 112, 148};
constexpr TypeSet kXbaseMaster{3, 4, 30, 47, 52, 59, 60, 64, 143, 144};
constexpr TypeSet kXbaseSettings{33,  36,  75,  76,  81,  89,  92,  97,  98,  100, 101, 103,
                                 106, 119, 120, 121, 141, 142, 145, 147, 150, 154};
constexpr TypeSet kXbaseRelation{24, 25, 26, 27, 28, 29, 152, 153};
constexpr TypeSet kXbasePageAndBand{10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 31,
                                    32, 34, 35, 37, 38, 39, 40, 41, 48, 49, 51, 63, 67, 68,
                                    69, 70, 79, 88, 90, 93, 102, 129, 130, 131, 132, 133,
                                    134, 135, 136};

}  // namespace

bool MemoryRecordSource::Read(void* destination, size_t n) {
  // A read is all or nothing: when too few bytes are left, neither the destination nor the
  // position changes.
  if (n > n_ - at_) return false;
  if (n) std::memcpy(destination, p_ + at_, n);
  at_ += n;
  return true;
}

LibraryRecordSource::LibraryRecordSource(ReportFiles& files, LibraryHandle* library,
                                         int32_t firstSlot)
    : files_(files), library_(library) {
  // Reads carry on from the library's chain position, so the seek has to come before the first
  // one.
  files_.SeekLibraryChain(library_, firstSlot);
}

bool LibraryRecordSource::Read(void* destination, size_t n) {
  // An empty record body succeeds without asking the library.
  return n == 0 || files_.ReadLibraryEntry(library_, uint32_t(n), destination) == 0;
}

// The variant bit is removed only for types that allow it. 0x8005 goes to the handler of 5, 0x800A
// has none because 10 has no variant, and 0x802E (46) is a Join record in the Xbase edition only.
RecordHandler ReportReader::HandlerOf(uint32_t type, bool xbase) {
  uint32_t base = type;
  if (type & kRecordVariantFlag) {
    base = type & ~kRecordVariantFlag;
    if (!(xbase ? kXbaseVariantTypes : kVariantTypes).has(base)) return RecordHandler::None;
  }
  if (kFieldOrItem.has(base)) return RecordHandler::FieldOrItem;
  if ((xbase ? kXbaseTable : kJoin).has(base)) return RecordHandler::Join;
  if ((xbase ? kXbaseMaster : kMasterTable).has(base)) return RecordHandler::MasterTable;
  if ((xbase ? kXbaseSettings : kSettings).has(base)) return RecordHandler::ReportSettings;
  if ((xbase ? kXbaseRelation : kDataSource).has(base)) return RecordHandler::DataSource;
  if ((xbase ? kXbasePageAndBand : kPageAndBand).has(base)) return RecordHandler::PageAndBand;
  return RecordHandler::None;
}

void ReportReader::NoteUnknownType(uint32_t type) {
  // The list is capped at 50 entries and holds each type once, so a damaged file cannot make the
  // warning grow without end.
  if (m_unknownTypes.size() >= kMaxUnknownTypes) return;
  uint16_t word = uint16_t(type);
  if (std::find(m_unknownTypes.begin(), m_unknownTypes.end(), word) != m_unknownTypes.end())
    return;
  m_unknownTypes.push_back(word);
}

// A type above the highest known one is noted: in the file form before its
// text flag is cleared, so an unknown text record is listed with 0x4000.
void ReportReader::noteIfUnknown(uint32_t type) {
  // The file form ignores both flag bits, so 0x4021 counts as 33 and is known. The library form
  // ignores only 0x8000, so a type with 0x4000 set is noted there.
  uint32_t mask = m_pSource->IsFileForm() ? 0x3FFF : 0x7FFF;
  if ((type & mask) > kHighestKnownType) NoteUnknownType(type);
}

std::string ReportReader::UnknownTypesText() const {
  if (m_unknownTypes.empty()) return {};
  std::string text(resourceString(3600));
  text += resourceString(3601);
  char number[16];
  for (size_t i = 0; i < m_unknownTypes.size(); ++i) {
    // Types are shown in hexadecimal: 200 and then 210 give ": C8, D2".
    std::snprintf(number, sizeof number, i == 0 ? ": %X" : ", %X", unsigned(m_unknownTypes[i]));
    text += number;
  }
  return text;
}

void ReportReader::WarnUnknownTypes() {
  if (!m_unknownTypes.empty()) m_host.ShowWarning(UnknownTypesText());
}

uint32_t ReportReader::ReadHeaderRecord(uint32_t* length) {
  uint32_t type = ReadRecordHeader(length);
  // The length is checked before the body is read, so an oversized first record fails without
  // being loaded. The type itself is left to the caller to check.
  if (type == kReadFailed || *length > kHeaderLimit) return kReadFailed;
  if (ReadRecordBody(*length) != 0) return kReadFailed;
  return type;
}

uint32_t ReportReader::ReadRecordHeader(uint32_t* length) {
  uint8_t head[4];
  if (!m_pSource->Read(head, 4)) return kReadFailed;
  uint32_t type = uint32_t(head[0]) | uint32_t(head[1]) << 8;
  *length = uint32_t(head[2]) | uint32_t(head[3]) << 8;
  noteIfUnknown(type);
  if (m_pSource->IsFileForm()) type &= ~kRecordTextFlag;
  return type;
}

// Each call overwrites m_body, so a pointer into it holds only until the next record is read.
uint32_t ReportReader::ReadRecordBody(uint32_t length) {
  // The buffer keeps its capacity: it allocates only for a longer record.
  m_body.resize(length);
  return m_pSource->Read(m_body.data(), length) ? 0 : kReadFailed;
}

// Gives 0 for success, 3 when a library error is pending and -1 for other failures. The host's
// message appears only without a library error, which callers can report from LibraryError
// instead. A stream that ends too early outside a library thus gives a message and -1.
int ReportReader::EndRead(int failed, int showMessage, int outOfMemory) {
  m_nFailure = failed;
  if (outOfMemory) m_files.LibraryError = kLibErrMemory;
  if (showMessage && failed && m_files.LibraryError == 0)
    m_host.ShowError(std::string(resourceString(726)));
  if (failed == 0) return 0;
  return m_files.LibraryError ? 3 : -1;
}

int ReportReader::ReadRecords(bool keepDataSource) {
  m_unknownTypes.clear();
  m_host.ResetReaderState(keepDataSource);

  uint32_t length = 0;
  uint32_t type = ReadHeaderRecord(&length);
  // The length test stands before the look at m_body[0], so a header too short to hold both
  // revision bytes is refused unread. Result 4 leaves here before the data model is cleared and
  // before the callback is installed, so there is nothing to restore.
  if (type != kHeaderRecord || length < 2 || m_body[0] > kHighestRevision) return 4;

  ReadContext context;
  context.fileForm = m_pSource->IsFileForm();
  context.revision = m_nRevision = m_body[0];
  context.minorRevision = m_nMinorRevision = m_body[1];
  m_host.ClearDataModel();
  m_host.InstallFieldDeletedCallback();
  const bool xbase = m_host.IsXbase();

  int result = 0;
  for (;;) {
    m_host.SetWaitCursor(true);
    type = ReadRecordHeader(&length);
    if (type == kReadFailed) {
      result = EndRead(1, 1, 0);
      break;
    }
    // Only the end record finishes the loop successfully; a source that runs out without one is a
    // failed read.
    if (type == kRecordEnd) break;
    if (ReadRecordBody(length) != 0) {
      result = EndRead(1, 1, 0);
      break;
    }
    uint32_t base = type & ~kRecordVariantFlag;
    // Records of older revisions the SQL edition no longer reads; the
    // Xbase edition reads 7 as a total and skips 54.
    if (!xbase && (base == 54 || base == 7)) {
      // Called only to set m_nFailure, without a message, so that ReadReport discards the
      // half-read report. Its return value gives way to 4.
      EndRead(1, 0, 0);
      result = 4;
      break;
    }
    // Before revision 7, type 63 is handled as 82, which sends it to the data source handler
    // instead of the page and band handler. The change must come before HandlerOf.
    if (type == 63 && m_nRevision < 7 && !xbase) type = 82;
    RecordHandler handler = HandlerOf(type, xbase);
    // The body has already been read, so skipping the record leaves the source at the next record
    // header.
    if (handler == RecordHandler::None) continue;
    result = m_host.HandleRecord(handler, type, m_body.data(), length, context);
    // Any result but 0 stops the reading and is returned unchanged.
    if (result != 0) break;
  }
  if (type != kRecordEnd || result != 0) {
    m_host.RestoreFieldDeletedCallback();
    return result;
  }

  // The finishing step runs only after a complete read, with the field-deleted callback still
  // installed. Its result serves both as the failure code and as the wish for a message.
  int r = m_host.FinishRecords(context);
  m_host.RestoreFieldDeletedCallback();
  WarnUnknownTypes();
  return EndRead(r, r, 0);
}

// The source is used only during this call, and m_pSource is cleared at the end.
int ReportReader::ReadReport(RecordSource& source, bool keepDataSource) {
  m_pSource = &source;
  m_host.BeginRead();
  m_bReading = true;
  m_nFailure = 0;
  // A library error left from earlier work would otherwise suppress the message in EndRead and
  // turn -1 into 3.
  m_files.LibraryError = 0;
  int result = ReadRecords(keepDataSource);
  m_bReading = false;
  m_host.EndReadState();
  // A failure of -1, which FinishRecords can return, keeps the report. A refused header does not
  // discard it here either, since m_nFailure is still 0.
  if (m_nFailure != 0 && m_nFailure != -1) m_host.DiscardReport();
  m_host.SetWaitCursor(false);
  m_pSource = nullptr;
  return result;
}

}  // namespace kes
