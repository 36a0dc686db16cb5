/*
** Reading a database container: the .DBC (itself a table of version
** 0x30) with its memo file .DCT. Every record whose OBJECTTYPE starts
** with "Table" adds a table (its path from the PROPERTY memo, zero-ended
** at offset 23 of the memo block); every "Field" record adds a long field
** name to the table whose object id is its parent id. Then each table's
** own header gives the physical names of its fields, by position.
**
** Nothing read is trusted: lengths and offsets are checked against what
** was read, and a short read ends the records (or fails the read).
*/
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "data/xbase/doc_xbase.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/file.h"
#include "platform/helpers.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr uint8_t kContainerVersion = 0x30;
constexpr uint16_t kLargestMemoBlock = 2048;
constexpr size_t kPathOffsetInBlock = 23;

// The columns the reader needs; only OBJECTID may start at offset 0.
enum Column { kObjectId, kParentId, kObjectType, kObjectName, kProperty, kColumns };
constexpr std::array<std::string_view, kColumns> kColumnNames = {"OBJECTID", "PARENTID", "OBJECTTYPE", "OBJECTNAME",
                                                                "PROPERTY"};

bool readAt(CFile& f, int64_t offset, void* buffer, size_t count) {
  return f.Seek(offset) && f.Read(buffer, count) == int64_t(count);
}

// A memo block at the end of its file may be cut short: what is missing
// reads as zeros, but its 8-byte head must be there.
bool readBlock(CFile& f, int64_t offset, std::vector<uint8_t>& block) {
  std::fill(block.begin(), block.end(), 0);
  return f.Seek(offset) && f.Read(block.data(), block.size()) >= 8;
}

bool startsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalNoCaseAscii(text.substr(0, start.size()), start);
}

// A table header this reader accepts: version 0x30 and byte 15 clear.
bool goodHeader(const uint8_t* h) { return h[0] == kContainerVersion && h[15] == 0; }

// The text of a record's column up to its first blank (or zero).
std::string wordAt(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != ' ' && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string parentFolder(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? folder + "/" : folder.substr(0, slash + 1);
}

}  // namespace

std::string KesDocXbase::AbsoluteContainerPath(const std::string& folder, std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() > 1 && path[1] == ':') return path;
  if (!path.empty() && path[0] == '/') return path;
  std::string base = withSlash(folder);
  if (!path.empty() && path[0] == '.') {
    while (path.compare(0, 3, "../") == 0) {
      base = parentFolder(base);
      path.erase(0, 3);
    }
  }
  return base + path;
}

int KesDocXbase::ReadContainerFile(const std::string& dbcPath, std::string* failed) {
  FreeContainerTableList();
  CFile dbc, memo;
  if (!dbc.Open(dbcPath, CFile::modeRead | CFile::shareDenyNone)) {
    *failed = dbcPath;
    return kContainerCannotOpen;
  }
  const std::string folder(folderPart(dbcPath));
  std::string memoPath(withoutExtension(dbcPath));
  memoPath += ".DCT";
  // The memo file's name in any case: it was written beside the container.
  if (!pathExists(memoPath)) {
    const std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(memoPath));
    if (!found.empty()) memoPath = found;
  }
  if (!memo.Open(memoPath, CFile::modeRead | CFile::shareDenyNone)) {
    *failed = memoPath;
    return kContainerCannotOpen;
  }
  uint8_t memoHeader[8] = {};
  uint8_t header[kHeaderSize] = {};
  *failed = memoPath;
  if (!readAt(memo, 0, memoHeader, sizeof memoHeader) || !readAt(dbc, 0, header, sizeof header)) return kContainerBadFile;
  const uint16_t blockSize = loadU16be(memoHeader + 6);
  if (blockSize > kLargestMemoBlock || blockSize <= kPathOffsetInBlock || !goodHeader(header)) return kContainerBadFile;
  const uint16_t headerLength = loadU16(header + 8);
  const uint16_t recordLength = loadU16(header + 10);

  // The column descriptors: offsets within the record, past the deletion byte.
  std::array<int, kColumns> offset;
  std::array<int, kColumns> width{};
  offset.fill(-1);
  int at = 0;
  for (int64_t d = kHeaderSize; d + int64_t(kHeaderSize) <= headerLength; d += kHeaderSize) {
    uint8_t desc[kHeaderSize];
    if (!readAt(dbc, d, desc, 1)) return kContainerBadFile;
    if (desc[0] == 0x0D) break;
    if (!readAt(dbc, d, desc, kHeaderSize)) return kContainerBadFile;
    const std::string name = wordAt(desc, 11);
    for (int c = 0; c < kColumns; ++c)
      if (offset[size_t(c)] < 0 && equalNoCaseAscii(name, kColumnNames[size_t(c)])) {
        offset[size_t(c)] = at;
        width[size_t(c)] = desc[16];
      }
    at += desc[16];
  }
  if (offset[kObjectId] < 0) offset[kObjectId] = 0, width[kObjectId] = 4;
  for (int c = kParentId; c < kColumns; ++c)
    if (offset[size_t(c)] <= 0) return kContainerBadFile;
  // Every column read must lie inside the record.
  // The memo column holds its block number in its own width (4 bytes in
  // every container; 2 in some older writers').
  if (width[kProperty] != 2 && width[kProperty] != 4) return kContainerBadFile;
  const int need = std::max({offset[kObjectId] + 4, offset[kParentId] + 4, offset[kObjectType] + width[kObjectType],
                             offset[kObjectName] + width[kObjectName], offset[kProperty] + width[kProperty]});
  if (recordLength < 1 || need > recordLength - 1) return kContainerBadFile;

  // The records.
  std::vector<uint8_t> record(recordLength);
  std::vector<uint8_t> block(blockSize);
  for (int64_t pos = headerLength;; pos += recordLength) {
    if (!readAt(dbc, pos, record.data(), recordLength)) break;
    if (record[0] == '*') continue;
    const uint8_t* r = record.data() + 1;
    const std::string type = wordAt(r + offset[kObjectType], size_t(width[kObjectType]));
    const uint32_t id = loadU32(r + offset[kObjectId]);
    if (startsWithNoCase(type, "Table")) {
      const uint32_t number =
          width[kProperty] == 4 ? loadU32(r + offset[kProperty]) : loadU16(r + offset[kProperty]);
      if (!readBlock(memo, int64_t(number) * blockSize, block)) return kContainerBadFile;
      std::string path;
      if (loadU32be(block.data()) == 1) {
        const char* text = reinterpret_cast<const char*>(block.data() + kPathOffsetInBlock);
        path.assign(text, strnlen(text, blockSize - kPathOffsetInBlock));
        path = AbsoluteContainerPath(folder, path);
      }
      AddContainerTable(wordAt(r + offset[kObjectName], size_t(width[kObjectName])), path, id);
    } else if (startsWithNoCase(type, "Field")) {
      const uint32_t parent = loadU32(r + offset[kParentId]);
      for (ContainerTable* t = m_containerTables; t; t = t->next)
        if (t->id == parent) {
          AddContainerField(t, wordAt(r + offset[kObjectName], size_t(width[kObjectName])).substr(0, 128), {});
          break;
        }
    }
  }
  dbc.Close();
  memo.Close();

  // Each table's own column names, by position.
  for (ContainerTable* t = m_containerTables; t; t = t->next) {
    *failed = t->name;
    CFile table;
    uint8_t h[kHeaderSize];
    if (!table.Open(t->path, CFile::modeRead | CFile::shareDenyNone) || !readAt(table, 0, h, sizeof h) ||
        !goodHeader(h))
      return kContainerBadTable;
    const uint16_t length = loadU16(h + 8);
    ContainerField* f = t->fields;
    for (int64_t d = kHeaderSize; f && d + int64_t(kHeaderSize) <= length; d += kHeaderSize, f = f->next) {
      uint8_t desc[kHeaderSize];
      if (!readAt(table, d, desc, 1) || desc[0] == 0x0D) break;
      if (!readAt(table, d, desc, kHeaderSize)) return kContainerBadTable;
      f->physicalName = std::string(reinterpret_cast<const char*>(desc), strnlen(reinterpret_cast<const char*>(desc), 11));
    }
  }
  failed->clear();
  m_containerPath = dbcPath;
  return kContainerRead;
}

}  // namespace kes
