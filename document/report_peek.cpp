/*
** The data source a stored report uses, read from its first records
** without loading it: for a report file before it is opened, and for each
** entry a library dialog lists. The master table's data-source records
** (139, 138, 108, 107 or 91) are written before its table records, so the
** scan stops at the first table record.
*/
#include <algorithm>

#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/char_case.h"
#include "platform/compound_file.h"
#include "reportfile/record_stream.h"
#include "reportfile/report_writer.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kNone = 48;
constexpr uint32_t kReadFailed = 0xFFFF;
constexpr size_t kKeptLength = 700;

// Records of the file form in a whole "Contents" stream.
struct ContentsCursor {
  const std::string& bytes;
  size_t at = 0;
  // The next record's type (text flag cleared) and its body when shorter
  // than 700 bytes (a longer one is passed over, not kept); 0xFFFF when
  // it cannot be read whole.
  uint32_t next(std::string& body) {
    body.clear();
    if (bytes.size() - at < 4) return kReadFailed;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    const uint32_t type = uint32_t(p[0] | p[1] << 8) & ~kRecordTextFlag;
    const size_t length = size_t(p[2] | p[3] << 8);
    if (bytes.size() - at - 4 < length) return kReadFailed;
    if (length < kKeptLength) body.assign(bytes, at + 4, length);
    at += 4 + length;
    return type;
  }
};

std::string textUpToNul(const std::string& body) { return body.substr(0, std::min(body.find('\0'), body.size())); }

}  // namespace

uint32_t CKesRepIO::ScanForDataSource(const std::string& contents, std::string& name, std::string* connect,
                                      std::string* driver) {
  if (connect) connect->clear();
  if (driver) driver->clear();
  ContentsCursor in{contents};
  std::string body;
  uint32_t type = in.next(body);
  if (type != 1) return type;
  for (;;) {
    type = in.next(body);
    if (type == 30 || type == 52 || type == kReadFailed || type == kRecordEnd) return type;
    if (type == 138 && connect && !body.empty()) *connect = textUpToNul(body);
    if (type == 139 && driver && !body.empty()) *driver = textUpToNul(body);
    if (type == 91 || type == 107) {
      name = body.empty() ? std::string(resourceString(kNone)) : textUpToNul(body);
      return type;
    }
  }
}

int CKesRepIO::PeekReportSource(const std::string& path, std::string& name, std::string* driver,
                                std::string* connect) {
  if (!isCompoundFile(path)) return 0;
  name.clear();
  // Another opener (the document itself, for the open report) keeps the
  // file to itself.
  std::unique_ptr<CompoundFileReader> storage;
  if (!isCompoundFileInUse(path)) storage = CompoundFileReader::Open(path);
  std::string contents;
  if (storage && storage->ReadStream("Contents", contents)) {
    ScanForDataSource(contents, name, connect, driver);
  } else if (equalNoCaseAscii(path, m_pDoc->pathName())) {
    ReportDataSources* sources = m_pDoc->composite() ? m_pDoc->composite()->dataAccess().reportDataSources() : nullptr;
    if (sources && sources->CurrentDataSourceName(name)) {
      if (driver) *driver = sources->DriverText();
      if (connect) *connect = sources->ConnectStringWithoutLogin();
    }
  }
  return name.empty() ? 0 : 1;
}

int CKesRepIO::FillEntryDataSources(LibraryHandle* library, LibraryDirectoryNode* first) {
  ReportFiles& rf = m_pDoc->reportFiles();
  std::string data;
  auto read = [&](uint32_t* type) {
    uint8_t head[4];
    if (rf.ReadLibraryEntry(library, 4, head) != 0) return false;
    *type = uint32_t(head[0] | head[1] << 8);
    data.resize(size_t(head[2] | head[3] << 8));
    return data.empty() || rf.ReadLibraryEntry(library, uint32_t(data.size()), data.data()) == 0;
  };
  for (LibraryDirectoryNode* node = first; node; node = node->next) {
    rf.SeekLibraryChain(library, node->firstSlot);
    uint32_t type = 0;
    if (!read(&type) || type != 1) {
      rf.LibraryError = kLibErrSlotRange;
      return 1;
    }
    node->dataSource.clear();
    while (read(&type)) {
      if (type == 91) {
        node->dataSource = data;
        break;
      }
      if (type == 107) {
        const size_t n = data.empty() ? 0 : std::min<size_t>(uint8_t(data[0]), data.size() - 1);
        node->dataSource = data.substr(1, n);
        break;
      }
      if (type == kRecordEnd) break;
    }
  }
  return 0;
}

}  // namespace kes
