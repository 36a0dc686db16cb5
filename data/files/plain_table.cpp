#include "data/files/plain_table.h"

#include <algorithm>

#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {

constexpr uint32_t kClassicDescriptor = 32;
constexpr uint32_t kDbase7Descriptor = 48;
constexpr uint32_t kDbase7Extra = 36;
constexpr uint8_t kDescriptorEnd = 0x0D;
// Descriptors looked through for the end marker past a header's length.
constexpr int64_t kMostDescriptors = 2048;
// Records whose deletion flags tell where the records begin.
constexpr uint32_t kSampledRecords = 16;
// The bytes a Visual FoxPro header holds after its descriptors' end
// marker: the back link to its database container.
constexpr int64_t kVisualFoxProBackLink = 263;
// The byte that may end a table file after its last record.
constexpr uint8_t kFileEndMark = 0x1A;

bool readAt(CFile& file, int64_t position, uint8_t* out, size_t count) {
  return file.Seek(position) && file.Read(out, count) == int64_t(count);
}

}  // namespace

int CheckXbaseHeader(const uint8_t h[32], int64_t fileLength, XbaseHeader* out) {
  XbaseHeader x;
  x.version = h[0];
  x.dbase7 = x.version == 0x04 || x.version == 0x8C;
  if (h[15] != 0) return 3096;
  x.headerLength = loadU16(h + 8);
  x.recordCount = loadU32(h + 4);
  x.recordLength = loadU16(h + 10);
  x.firstDescriptor = x.dbase7 ? 32 + kDbase7Extra : 32;
  x.codePageMark = h[29];
  if (fileLength < 0 || x.recordLength == 0 || x.headerLength <= x.firstDescriptor) return 3090;
  *out = x;
  return 0;
}

namespace {

// Whether the header's records, read from headerLength on, lie in the file.
bool recordsFit(int64_t fileLength, const XbaseHeader& x, uint32_t headerLength) {
  return uint64_t(headerLength) + uint64_t(x.recordCount) * x.recordLength <= uint64_t(fileLength);
}

// Whether they lie in the file and begin with a deletion flag (blank or
// '*'), over records spread from the first to the last.
bool recordsBeginAt(CFile& file, int64_t fileLength, const XbaseHeader& x, uint32_t headerLength) {
  if (!recordsFit(fileLength, x, headerLength)) return false;
  const uint32_t samples = std::min(x.recordCount, kSampledRecords);
  for (uint32_t i = 0; i < samples; ++i) {
    const uint64_t record = samples == 1 ? 0 : uint64_t(i) * (x.recordCount - 1) / (samples - 1);
    uint8_t flag = 0;
    if (file.ReadAt(int64_t(headerLength + record * x.recordLength), &flag, 1) != 1 || (flag != ' ' && flag != '*'))
      return false;
  }
  return true;
}

}  // namespace

namespace {

int settleHeaderLength(CFile& file, int64_t fileLength, XbaseHeader* x) {
  const int64_t size = x->dbase7 ? kDbase7Descriptor : kClassicDescriptor;
  // Where the first descriptor that begins with the end marker stands,
  // looked for up to end; -1 when there is none.
  auto markerBefore = [&](int64_t end) -> int64_t {
    if (end <= int64_t(x->firstDescriptor)) return -1;
    std::vector<uint8_t> area(size_t(end - x->firstDescriptor));
    if (file.ReadAt(x->firstDescriptor, area.data(), area.size()) != int64_t(area.size())) return -1;
    for (size_t k = 0; k < area.size(); k += size_t(size))
      if (area[k] == kDescriptorEnd) return int64_t(x->firstDescriptor) + int64_t(k);
    return -1;
  };
  // A Visual FoxPro table's header goes on after the marker with its back
  // link (zeros in a free table): a length a byte off looks like padding.
  const int64_t backLink = x->version >= 0x30 && x->version <= 0x32 ? kVisualFoxProBackLink : 0;
  const int64_t nearEnd = std::min<int64_t>(fileLength, int64_t(x->headerLength) + 1);
  const int64_t farEnd = std::min<int64_t>(fileLength, int64_t(x->firstDescriptor) + kMostDescriptors * size + 1);
  int64_t marker = markerBefore(nearEnd);
  if (marker < 0 && farEnd > nearEnd) marker = markerBefore(farEnd);
  // No end marker: the header's length stands (its descriptors must fill
  // the record all the same).
  if (marker < 0) return 0;
  const int64_t structural = marker + 1, stated = int64_t(x->headerLength);
  uint8_t last = 0;
  const bool endMark = fileLength > 0 && file.ReadAt(fileLength - 1, &last, 1) == 1 && last == kFileEndMark;
  const int64_t records = int64_t(x->recordCount) * int64_t(x->recordLength);
  const int64_t byMark = fileLength - 1 - records, bySize = fileLength - records;
  // Where the format puts the records: right after the marker, or after
  // a Visual FoxPro table's back link.
  const bool formatPlace = stated == structural + backLink || stated == structural;
  // The header's own length stands there when the file ends with the
  // records.
  if (formatPlace && (stated == bySize || (endMark && stated == byMark))) return 0;
  // Whether only zeros stand from one place to another (past the file's
  // end nothing stands).
  auto zerosBetween = [&](int64_t from, int64_t to) {
    if (to > fileLength) return false;
    std::vector<uint8_t> gap(size_t(to - from));
    return file.ReadAt(from, gap.data(), gap.size()) == int64_t(gap.size()) &&
           std::all_of(gap.begin(), gap.end(), [](uint8_t b) { return b == 0; });
  };
  // Otherwise where the records begin is in doubt: where the format puts
  // them (a Visual FoxPro table's records right after the marker when a
  // writer left the back link out), or where the header says (past what
  // a writer put after the marker, zeros or blanks). A place counts
  // where the records then lie in the file and begin with their deletion
  // flags.
  auto begins = [&](int64_t at) {
    return at >= structural && at <= 0xFFFF && recordsBeginAt(file, fileLength, *x, uint32_t(at));
  };
  std::vector<int64_t> places;
  for (const int64_t at : {structural + backLink, structural, stated})
    if (std::find(places.begin(), places.end(), at) == places.end() && begins(at)) places.push_back(at);
  // The file's size settles it: the records end just before the file's
  // end mark, or where the file ends, at one of those places or past
  // zeros a writer left after the marker.
  for (const int64_t end : {byMark, bySize}) {
    if (end == byMark && !endMark) continue;
    const bool placed = std::find(places.begin(), places.end(), end) != places.end();
    if (placed || (end > structural && end <= 0xFFFF && zerosBetween(structural, end) && begins(end))) {
      x->headerLength = uint32_t(end);
      return 0;
    }
  }
  // A file that goes on past its records (another program may be adding
  // to it) keeps a length where the format puts them unless its records
  // begin elsewhere; otherwise their deletion flags settle it where they
  // begin at one place only. A header they put nowhere, or at several
  // places, is damaged.
  if (formatPlace && (places.empty() || std::find(places.begin(), places.end(), stated) != places.end())) return 0;
  if (places.size() != 1) return 3090;
  x->headerLength = uint32_t(places.front());
  return 0;
}

}  // namespace

int SettleXbaseHeaderLength(CFile& file, int64_t fileLength, XbaseHeader* x) {
  if (const int r = settleHeaderLength(file, fileLength, x); r != 0) return r;
  // The records inside the count then lie wholly inside the file.
  return recordsFit(fileLength, *x, x->headerLength) ? 0 : 3090;
}

uint16_t XbaseTextCodePage(const XbaseHeader& header, std::string_view driverName, bool visualFoxPro,
                           bool ansiData) {
  uint16_t page = header.dbase7 ? codePageOfDriverName(driverName) : 0;
  if (page == 0) page = header.codePageMark ? codePageOfMark(header.codePageMark) : visualFoxPro ? 1252 : 437;
  return ansiData && !isWindowsCodePage(page) ? 1252 : page;
}

bool XbaseTextIsWindows(const XbaseHeader& header, std::string_view driverName, bool visualFoxPro) {
  return isWindowsCodePage(XbaseTextCodePage(header, driverName, visualFoxPro));
}

int ScanXbaseDescriptors(const std::vector<uint8_t>& area, bool dbase7, bool twoByteChars,
                         uint32_t recordLength, std::vector<XbaseDescriptor>* out) {
  const uint32_t size = dbase7 ? kDbase7Descriptor : kClassicDescriptor;
  const uint32_t nameLength = dbase7 ? 32 : 11;
  const uint32_t at = dbase7 ? 32 : 11;  // type letter; length and decimals follow
  const uint32_t lengthAt = dbase7 ? 33 : 16;
  size_t count = 0;
  while (count * size < area.size() && area[count * size] != kDescriptorEnd) {
    // A descriptor cut short by the header's end is a damaged header.
    if ((count + 1) * size > area.size()) return 3090;
    ++count;
  }
  // Read with one byte where two were meant, every later field would be
  // shifted: the reading that fills the record is the right one.
  auto fieldsLength = [&](bool twoByte) {
    uint64_t total = 1;  // the deletion flag
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* d = area.data() + i * size;
      total += d[at] == 'C' && twoByte ? loadU16(d + lengthAt) : d[lengthAt];
    }
    return total;
  };
  if (fieldsLength(twoByteChars) != recordLength) {
    if (twoByteChars || fieldsLength(true) != recordLength) return 3090;
    twoByteChars = true;
  }
  out->clear();
  out->reserve(count);
  uint32_t offset = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* d = area.data() + i * size;
    XbaseDescriptor f;
    f.at = i * size;
    const char* name = reinterpret_cast<const char*>(d);
    f.name.assign(name, strnlen(name, nameLength));
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = char(d[at]);
    f.length = d[lengthAt];
    f.decimals = d[lengthAt + 1];
    if (f.type == 'C' && twoByteChars) {
      f.length = loadU16(d + lengthAt);
      f.decimals = 0;
    }
    f.offset = offset;
    offset += f.length;
    out->push_back(std::move(f));
  }
  return 0;
}

bool XbaseTableReader::Open(const std::string& path) {
  Close();
  if (!m_file.Open(path, CFile::modeRead)) return false;
  uint8_t h[32];
  std::vector<uint8_t> area;
  bool ok = readAt(m_file, 0, h, sizeof h) && CheckXbaseHeader(h, m_file.GetLength(), &m_header) == 0 &&
            SettleXbaseHeaderLength(m_file, m_file.GetLength(), &m_header) == 0;
  if (ok) {
    area.resize(m_header.headerLength - m_header.firstDescriptor);
    ok = readAt(m_file, m_header.firstDescriptor, area.data(), area.size()) &&
         ScanXbaseDescriptors(area, m_header.dbase7, false, m_header.recordLength, &m_fields) == 0;
  }
  if (ok) m_record.reset(new (std::nothrow) uint8_t[m_header.recordLength]);
  if (!ok || !m_record) {
    Close();
    return false;
  }
  return true;
}

void XbaseTableReader::Close() {
  m_file.Close();
  m_header = {};
  m_fields.clear();
  m_record.reset();
}

bool XbaseTableReader::ReadRecord(uint32_t number) {
  if (!m_record || number < 1 || number > m_header.recordCount) return false;
  int64_t at = int64_t(m_header.headerLength) + int64_t(number - 1) * m_header.recordLength;
  return m_file.ReadAt(at, m_record.get(), m_header.recordLength) == int64_t(m_header.recordLength);
}

uint32_t XbaseTableReader::CurrentRecordCount() {
  uint8_t count[4];
  if (!m_record || m_file.ReadAt(4, count, 4) != 4) return m_header.recordCount;
  return loadU32(count);
}

std::string_view XbaseTableReader::FieldBytes(size_t i) const {
  if (!m_record || i >= m_fields.size()) return {};
  const XbaseDescriptor& f = m_fields[i];
  return {reinterpret_cast<const char*>(m_record.get()) + f.offset, f.length};
}

std::string UsualIndexExtension(const std::string& tablePath) {
  const size_t dot = tablePath.rfind('.');
  const size_t slash = tablePath.find_last_of("/\\");
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? tablePath.substr(0, dot) : tablePath;
  auto lowered = [](std::string ext) {
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
  };
  const bool lower = hasExt && lowered(tablePath.substr(dot)) == tablePath.substr(dot);
  // An index of the table's name that is there already, as it is spelt.
  for (const char* ext : {"CDX", "MDX", "NDX", "NTX", "IDX", "NSX"})
    for (const std::string& e : {std::string(ext), lowered(ext)})
      if (pathExists(stem + "." + e)) return e;
  CFile file;
  uint8_t h[32] = {};
  if (!file.Open(tablePath, CFile::modeRead | CFile::shareDenyNone) || file.Read(h, sizeof h) != int64_t(sizeof h))
    return {};
  const char* ext = nullptr;
  switch (h[0]) {
    case 0x30: case 0x31: case 0x32: case 0xF5: case 0xFB: ext = "CDX"; break;
    case 0x04: case 0x8B: case 0x8C: case 0x7B: case 0x43: case 0x63: case 0xCB: ext = "MDX"; break;
    case 0x03: case 0x83: ext = "NDX"; break;
    default: return {};
  }
  return lower ? lowered(ext) : std::string(ext);
}

}  // namespace kes
