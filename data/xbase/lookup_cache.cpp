// Lookups of one field of another table by a key, for the lookup
// built-ins: a small cache of open tables with their index, filled as
// lookups come and replaced least recently used first. An entry keeps
// the key and the whole value of its last lookup, so a repeated key reads
// no file. The value is read straight from the table: the record the
// index entry names, read whole once, so that the entry is used only when
// the record has the entry's key (see index_entry_check.h).
//
// The run preparation makes the entries and the end of the run frees
// them; a lookup only fills and replaces them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "data/files/plain_table.h"
#include "data/xbase/composite_xbase.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/file.h"

namespace kes {

namespace {

constexpr uint32_t kKindText = 0;
constexpr uint32_t kKindNumber = kKindNumeric;

bool foxProKeys(uint32_t kind) {
  return kind == IndexKindIdx || kind == IndexKindCompactIdx || kind == IndexKindCdx;
}

uint32_t valueKindOf(char type) {
  switch (type) {
    case 'B': return 8;
    case 'F':
    case 'N': return 1;
    case 'I': return 2;
    case 'Y': return 4;
    default: return 0;
  }
}

bool numericValue(uint32_t valueKind) { return valueKind != 0; }

bool readExactly(CFile& file, int64_t position, uint8_t* out, uint32_t count) {
  return file.Seek(position) && file.Read(out, count) == int64_t(count);
}

}  // namespace

std::string KesCompositeXbase::CompleteLookupPath(const std::string& path) const {
  if (path.find_first_of(":\\/") != std::string::npos) return path;
  const XbaseFileSlot* m = fileSlot(0);
  std::string folder;
  if (m) {
    size_t at = m->path.find_last_of("\\/");
    if (at != std::string::npos) folder = m->path.substr(0, at + 1);
  }
  return folder + path;
}

void KesCompositeXbase::CompleteLookupPaths(XbaseFileSlot& request) const {
  request.path = CompleteLookupPath(request.path);
  if (!request.indexName.empty()) request.indexName = CompleteLookupPath(request.indexName);
}

int KesCompositeXbase::AddLookupCacheEntry(const FieldRecord* field) {
  if (!field || !field->isNeeded() || field->isDuplicate()) return 0;
  return AddLookupCacheEntry();
}

int KesCompositeXbase::AddLookupCacheEntry() {
  LookupCacheEntry* e = new (std::nothrow) LookupCacheEntry;
  if (!e) return 1;
  LookupCacheEntry** at = &m_lookupCache;
  while (*at) at = &(*at)->next;
  *at = e;
  return 0;
}

int KesCompositeXbase::lookupFailure(int status, const std::string& file) {
  if (m_lookupFailure == 0) {
    m_lookupFailure = status;
    m_lookupFailureFile = file;
  }
  if (m_host.status() == 0) {
    m_host.SetStatusOnce(status);
    m_failedFile = file;
    m_failedFileStatus = status;
  }
  return 1;
}

void KesCompositeXbase::noteLookupFile(const std::string& path) {
  if (path.empty() || std::find(m_lookupFiles.begin(), m_lookupFiles.end(), path) != m_lookupFiles.end()) return;
  if (m_lookupFiles.size() >= kLookupFilesKept) m_lookupFiles.erase(m_lookupFiles.begin());
  m_lookupFiles.push_back(path);
}

int KesCompositeXbase::FreeLookupCache() {
  while (LookupCacheEntry* e = m_lookupCache) {
    m_lookupCache = e->next;
    if (e->index) m_indexReader.CloseIndex(e->index);
    e->tableFile.Close();
    delete e;
  }
  return 0;
}

// Opens the entry's table and index and finds its field. 0, or 1 (the
// entry then holds what it could open; field length 0).
int KesCompositeXbase::fillLookupEntry(LookupCacheEntry* e, const XbaseFileSlot& request,
                                       const std::string& fieldName, uint32_t kind) {
  e->valueKind = 0;
  e->valueCap = kLookupValueCap;
  e->fieldLength = 0;
  e->fieldOffset = 1;
  e->hasLastKey = false;
  e->check.reset();
  e->useStamp = m_lookupCounter++;
  e->tablePath = toUpperAscii(request.path);
  e->fieldName = fieldName;
  e->indexPath = toUpperAscii(request.indexName);
  e->tagName = toUpperAscii(request.tagName);
  noteLookupFile(request.path);
  noteLookupFile(request.indexName);
  if (!OpenFileNoCase(e->tableFile, request.path, m_indexReader.tableOpenMode))
    return lookupFailure(3091, request.path);
  IndexFile* ix = nullptr;
  if (m_indexReader.OpenIndex(request.indexName, &ix, 0, request.tagName) != 0 || !ix)
    return lookupFailure(mapIndexOpenError(), request.indexName);
  e->index = ix;
  if (ix->nullableKey) return lookupFailure(3118, request.indexName);
  IndexFile* list[1] = {ix};
  if (m_indexReader.PrepareIndexBuffers(list, false) != 0) return lookupFailure(3121, request.indexName);
  if (foxProKeys(ix->kind)) ix->keyType = kind == kKindText ? 'C' : 'N';
  else if (ix->kind == IndexKindNtx && kind == kKindNumber) ix->keyType = 'N';
  e->keyLength = foxProKeys(ix->kind) && kind != kKindText ? 8 : uint32_t(ix->keyLength);
  if (e->keyLength > kIndexMaxKeyLength) return 1;

  uint8_t h[32];
  if (!readExactly(e->tableFile, 0, h, sizeof h)) return lookupFailure(3090, request.path);
  // Byte 28 = 4 marks a header form of no table format read here.
  if (h[28] == 4) return lookupFailure(3090, request.path);
  const uint8_t v = h[0] & 0x8F;
  if (!(v == 0x03 || v == 0x83 || v == 0x8B || v == 0x85 || h[0] == 0x30)) return lookupFailure(3090, request.path);
  // The header as a table open takes it: lengths that fit the file, the
  // records where its descriptors end.
  XbaseHeader header;
  int status = CheckXbaseHeader(h, e->tableFile.GetLength(), &header);
  if (status == 0) status = SettleXbaseHeaderLength(e->tableFile, e->tableFile.GetLength(), &header);
  if (status != 0) return lookupFailure(status, request.path);
  // Keys are in the table's code page: Windows-1252 keys as they stand,
  // those of any other page sought in that page's bytes.
  const uint16_t page = XbaseTextCodePage(header, {}, IsVisualFoxProVersion(h[0]), m_indexReader.ansiData);
  e->codePage = page;
  e->recordCount = header.recordCount;
  if (page == 1252) ix->ansiKeys = 1;
  ix->dosCodePage = page;
  e->headerLength = header.headerLength;
  e->recordLength = header.recordLength;
  e->record.assign(e->recordLength, 0);
  e->check = std::make_unique<IndexEntryCheck>();
  switch (e->check->Prepare(m_indexReader, ix, e->tableFile.GetFilePath(), e->recordLength)) {
    case IndexEntryCheck::Checked: break;
    case IndexEntryCheck::Untold: e->check.reset(); break;
    case IndexEntryCheck::Mismatch:
      // An index whose key is not the table's finds other records.
      e->check.reset();
      m_indexReader.indexStatus = IndexStatusInvalid;
      return lookupFailure(3107, request.indexName);
  }
  const bool twoByteChars =
      m_charFieldWidthSize == 2 ||
      (m_charFieldWidthSize != 1 && equalNoCaseAscii(m_indexExt, "NTX"));
  for (int64_t at = 32; at + 32 <= int64_t(e->headerLength); at += 32) {
    uint8_t d[32];
    if (!readExactly(e->tableFile, at, d, sizeof d) || d[0] == 0x0D) break;
    const char type = char(d[11]);
    uint32_t length = type == 'C' && twoByteChars ? loadU16(d + 16) : d[16];
    std::string name(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
    if (equalNoCaseAscii(name, fieldName)) {
      if (e->fieldOffset + length > e->recordLength) return lookupFailure(3090, request.path);
      e->valueKind = valueKindOf(type);
      e->fieldLength = length;
      return 0;
    }
    e->fieldOffset += length;
  }
  return 1;
}

int KesCompositeXbase::LookupFieldValue(const XbaseFileSlot& request, const std::string& name, uint32_t kind,
                                        const uint8_t* key, uint8_t* result) {
  const std::string fieldName = toUpperAscii(name);
  uint8_t sought[kIndexKeyBufferSize] = {};
  // A text key as given, at most 250 characters; it is sought as it
  // stands and, where it holds hard spaces and is not found, with blanks
  // for them.
  const std::string_view given(reinterpret_cast<const char*>(key),
                               kind == kKindText ? strnlen(reinterpret_cast<const char*>(key), kIndexMaxKeyLength) : 0);
  const uint8_t hardSpace = m_host.collation().hardSpace;
  const bool softens = given.find(char(hardSpace)) != std::string_view::npos;
  if (kind != kKindText) std::memcpy(sought, key, kind == kKindNumber ? 8 : kDateValueSize);
  if (!m_lookupCache) {
    m_lookupStatus = 1;
    return 1;
  }
  const std::string tablePath = toUpperAscii(request.path), indexPath = toUpperAscii(request.indexName);
  const std::string tagName = toUpperAscii(request.tagName);
  LookupCacheEntry *closed = nullptr, *match = nullptr, *oldest = nullptr;
  for (LookupCacheEntry* e = m_lookupCache; e; e = e->next) {
    if (!e->tableFile.IsOpen()) {
      closed = e;
      break;
    }
    if (!oldest || e->useStamp < oldest->useStamp) oldest = e;
    if (e->tablePath == tablePath && e->fieldName == fieldName && e->indexPath == indexPath &&
        (tagName.empty() || e->tagName == tagName)) {
      match = e;
      break;
    }
  }
  LookupCacheEntry* e = match;
  if (!e) {
    e = closed ? closed : oldest;
    if (e->index) {
      IndexFile* list[1] = {e->index};
      m_indexReader.FreeIndexKeyBuffers(list, false);
      m_indexReader.CloseIndex(e->index);
      e->index = nullptr;
    }
    e->tableFile.Close();
    if (fillLookupEntry(e, request, fieldName, kind) != 0) return 1;
  } else if (e->fieldLength == 0) {
    return 1;
  }
  e->useStamp = m_lookupCounter++;
  IndexFile* ix = e->index;
  if (!ix) return 1;

  // The key in the index's form.
  bool textKey = kind == kKindText;
  if (kind != kKindText && ix->kind == IndexKindNtx) {
    char text[kIndexKeyBufferSize];
    if (FormatLookupKey(int(e->keyLength), ix->itemSize, kind, sought, text) != 0) return 1;
    std::memset(sought, 0, sizeof sought);
    std::memcpy(sought, text, std::strlen(text));
    textKey = true;
  } else if (kind != kKindText && kind != kKindNumber) {
    int32_t day = loadDay(sought);
    double time = loadDouble(sought + 4);
    storeDouble(sought, day == kBlankDate ? 0.0 : DateTimeToJulian(day, std::isfinite(time) && time > 0 ? time : 0.0));
  }
  const uint32_t compared = textKey ? e->keyLength : 8;
  auto padKey = [&] {
    const size_t n = strnlen(reinterpret_cast<const char*>(sought), e->keyLength);
    std::memset(sought + n, ' ', e->keyLength - n);
  };
  // A text in the bytes the table stores (its code page), blank padded.
  auto textKeyOf = [&](bool soften) {
    char text[kIndexKeyBufferSize] = {};
    std::memcpy(text, given.data(), given.size());
    if (soften) std::replace(text, text + given.size(), char(hardSpace), ' ');
    std::memset(sought, 0, sizeof sought);
    if (ix->dosCodePage) cp1252ToTableTextInto(ix->dosCodePage, text, reinterpret_cast<char*>(sought), sizeof sought);
    else std::memcpy(sought, text, given.size());
    padKey();
  };
  if (kind == kKindText) textKeyOf(false);
  else if (textKey) padKey();
  if (e->hasLastKey && std::memcmp(e->lastKey, sought, compared) == 0) {
    std::memcpy(result, e->lastValue, numericValue(e->valueKind) ? 8 : e->lastValueLength + 1);
    return 0;
  }

  // A key not found is an answer; an index or table that cannot be read
  // fails the run, as does an entry whose record has another key.
  auto indexBroken = [&](int result) {
    return result == IndexError ? lookupFailure(mapIndexOpenError(), e->index ? request.indexName : request.path) : 1;
  };
  IndexEntryCheck* check = e->check.get();
  auto invalid = [&] {
    m_indexReader.indexStatus = IndexStatusInvalid;
    return lookupFailure(3107, request.indexName);
  };
  uint32_t record = 0;
  if (check) check->ForgetNamed();
  int r = m_indexReader.SeekIndexKey(ix, reinterpret_cast<const char*>(sought), &record);
  if (r != IndexOnKey && r != IndexError && softens) {
    textKeyOf(true);
    r = m_indexReader.SeekIndexKey(ix, reinterpret_cast<const char*>(sought), &record);
  }
  if (r != IndexOnKey) {
    // Not found, unless a changed key stood where the search looked, or
    // the index is of another copy of the table.
    if (r != IndexError && check && !check->MissHolds(m_indexReader, r)) return invalid();
    if (r != IndexError && checkIndexCoversTable(ix, e->indexPath + '\n' + e->tagName, e->recordCount) != 0) {
      if (m_indexReader.indexStatus == IndexStatusInvalid) return invalid();
      return lookupFailure(mapIndexOpenError(), request.indexName);
    }
    return indexBroken(r);
  }
  char found[kIndexKeyBufferSize] = {};
  if (check && m_indexReader.IndexCurrentKey(ix, found, &record) != IndexOnKey) return invalid();
  for (;;) {
    // A record outside the table is a damaged index.
    if (record == 0) return lookupFailure(3107, request.indexName);
    const int64_t at = int64_t(e->headerLength) + int64_t(record - 1) * e->recordLength;
    if (at + e->recordLength > e->tableFile.GetLength()) return invalid();
    if (!readExactly(e->tableFile, at, e->record.data(), e->recordLength)) return lookupFailure(3079, request.path);
    if (check && !(check->KeyHolds(found, e->record.data()) && check->FirstNaming(record))) return invalid();
    const bool deleted = e->record[0] == '*';
    if (deleted ? m_readDeleted : m_readUndeleted) break;
    if (const int next = m_indexReader.IndexSkipNext(ix, found, &record); next != IndexOnKey) return indexBroken(next);
    if (std::memcmp(found, sought, compared) != 0) {
      // The entry that ends the key's entries decides it.
      if (check && !check->KeyHoldsAt(found, record)) return invalid();
      return 1;
    }
  }
  const uint32_t count = std::min(e->fieldLength, e->valueCap);
  uint8_t bytes[kLookupValueCap + 1] = {};
  std::memcpy(bytes, e->record.data() + e->fieldOffset, count);
  bytes[count] = 0;
  switch (e->valueKind) {
    case 1: {
      const char* p = reinterpret_cast<const char*>(bytes);
      while (*p == ' ') ++p;
      char* end = nullptr;
      double d = std::strtod(p, &end);
      storeDouble(e->lastValue, end == p ? 0.0 : d);
      break;
    }
    case 2: storeDouble(e->lastValue, double(int32_t(loadU32(bytes)))); break;
    case 4: storeDouble(e->lastValue, double(int64_t(loadU64(bytes))) / 10000.0); break;
    case 8: std::memcpy(e->lastValue, bytes, 8); break;
    default: {
      // Through the table's code page, as its fields read.
      const std::string_view text(reinterpret_cast<const char*>(bytes), count);
      char* value = reinterpret_cast<char*>(e->lastValue);
      e->lastValueLength = uint32_t(tableTextToCp1252Into(e->codePage, text, value, sizeof e->lastValue));
      break;
    }
  }
  std::memcpy(e->lastKey, sought, compared);
  e->hasLastKey = true;
  std::memcpy(result, e->lastValue, numericValue(e->valueKind) ? 8 : e->lastValueLength + 1);
  return 0;
}

}  // namespace kes
