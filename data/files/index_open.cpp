/*
** Opening index files: the kind of a file from its extension and its
** first bytes, the tag lists of compound and list files, the header of
** each kind into an IndexFile (for an MDX also the text order its table's
** language driver names), the header summary for dialogs, closing.
*/
#include <cstdio>
#include <cstring>

#include "data/files/index_reader.h"
#include "expr/collation.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr int kHeaderBytes = 1024;
constexpr int kWdxHeaderBytes = 14;
constexpr uint16_t kKesxSignature = 0x20DA;
constexpr int kMaxTags = 47;

// A NUL-terminated text inside [from, to) of the buffer, without
// trailing blanks.
std::string trimmedText(const uint8_t* h, int from, int to) {
  const char* p = reinterpret_cast<const char*>(h) + from;
  size_t n = 0;
  while (from + int(n) < to && p[n]) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(p, n);
}

bool readAt(CFile& file, int64_t offset, void* buffer, int count) {
  return count >= 0 && file.ReadAt(offset, buffer, size_t(count)) == count;
}

// Whether an entry size stated in a header is the one its key takes
// (the key and its numbers, as they stand or rounded up to four bytes).
bool entrySizeFits(int stated, int entry) { return stated == entry || stated == (entry + 3) / 4 * 4; }

int pageSizeOf(uint32_t kind) {
  switch (kind) {
    case IndexKindNtx:
    case IndexKindMdx:
    case IndexKindKesx:
    case IndexKindNsx: return 1024;
    default: return 512;
  }
}

// The language driver (byte 29) of the table an MDX belongs to: the table
// of the same base name beside it, in any case; 0 when there is none.
uint8_t productionTableDriver(const std::string& path, uint32_t openMode) {
  std::string name = std::string(withoutExtension(fileNamePart(path))) + ".dbf";
  std::string table = findFileNoCase(std::string(folderPart(path)), name);
  CFile file;
  uint8_t h[32];
  if (!file.Open(table, openMode) || !readAt(file, 0, h, 32)) return 0;
  return h[29];
}

char nsxTypeLetter(uint16_t code) {
  switch (code) {
    case 0x08: return 'N';
    case 0x20: return 'D';
    case 0x80: return 'L';
    default: return 'C';
  }
}

}  // namespace

KesCompositeIndexReader::~KesCompositeIndexReader() { ClearTagList(); }

void KesCompositeIndexReader::ClearTagList() {
  while (tagList) {
    IndexTagEntry* next = tagList->next;
    delete tagList;
    tagList = next;
  }
}

void KesCompositeIndexReader::FreeIndexTagList() { ClearTagList(); }

bool KesCompositeIndexReader::PushTag(std::string name, int32_t locator) {
  if (!ansiData) oemToAnsi(name);
  IndexTagEntry* e = new (std::nothrow) IndexTagEntry;
  if (!e) {
    indexStatus = IndexStatusNoMemory;
    ClearTagList();
    return false;
  }
  e->name = std::move(name);
  e->tagLocator = locator;
  e->next = tagList;
  tagList = e;
  return true;
}

IndexTagEntry* KesCompositeIndexReader::FindTagByName(const std::string& tagName) {
  for (IndexTagEntry* e = tagList; e; e = e->next)
    if (equalNoCaseAscii(e->name, tagName)) return e;
  return nullptr;
}

bool KesCompositeIndexReader::SelectTag(const std::string& tagName, int32_t* locator) {
  IndexTagEntry* e = FindTagByName(tagName);
  if (!e) {
    indexStatus = IndexStatusNoTag;
    return false;
  }
  *locator = e->tagLocator;
  return true;
}

bool KesCompositeIndexReader::ReadTagDirectory(CFile& file, int64_t root, int keyLength,
                                               int64_t fileLength) {
  ClearTagList();
  auto readFailed = [this] {
    indexStatus = IndexStatusReadError;
    ClearTagList();
    return false;
  };

  if (openingKind == IndexKindNsx || openingKind == IndexKindWdxTag ||
      openingKind == IndexKindMdx) {
    int start, size, nameAt, nameWidth;
    if (openingKind == IndexKindNsx) {
      start = 14, size = 16, nameAt = 0, nameWidth = 12;
    } else if (openingKind == IndexKindWdxTag) {
      start = 14, size = 10, nameAt = 0, nameWidth = 10;
    } else if (wideMdxTags) {
      start = 555, size = 43, nameAt = 4, nameWidth = 39;
    } else {
      start = 544, size = 32, nameAt = 4, nameWidth = 28;
    }
    if (!file.Seek(start)) return readFailed();
    uint8_t entry[43];
    for (int n = 0; n < tagCount; ++n) {
      if (zread(file, entry, unsigned(size)) != size) return readFailed();
      int32_t locator;
      if (openingKind == IndexKindNsx)
        locator = int32_t(loadU32(entry + 12));
      else if (openingKind == IndexKindWdxTag)
        locator = n;
      else
        locator = int32_t(loadU32(entry));
      std::string name = trimmedText(entry, nameAt, nameAt + nameWidth);
      if (!PushTag(std::move(name), locator)) return false;
    }
    return true;
  }

  // CDX: the tag directory is a compact tree of tag names whose record
  // numbers are the tag header offsets. Descend along the first children,
  // then walk the leaves to the right.
  tagCount = 0;
  if (keyLength < 1 || keyLength > kIndexMaxKeyLength) {
    indexStatus = IndexStatusInvalid;
    return false;
  }
  uint8_t page[512];
  int64_t offset = root;
  for (int depth = 0;; ++depth) {
    if (depth >= kIndexLevels || offset <= 0 || offset + 512 > fileLength) {
      indexStatus = IndexStatusInvalid;
      ClearTagList();
      return false;
    }
    if (!readAt(file, offset, page, 512)) return readFailed();
    if (page[0] & 2) break;
    int childAt = 12 + keyLength + 4;
    if (childAt + 4 > 512) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    offset = loadU32be(page + childAt);
  }
  // Each page is visited at most once along a sound sibling chain.
  int64_t pagesLeft = fileLength / 512 + 1;
  uint8_t key[kIndexKeyBufferSize];
  auto damaged = [this] {
    indexStatus = IndexStatusInvalid;
    ClearTagList();
    return false;
  };
  for (;;) {
    if (!(page[0] & 2) || !CompactLeafSound(page, keyLength, 'C')) return damaged();
    int count = int16_t(loadU16(page + 2));
    CompactLeafResume resume;
    for (int a = 1; a <= count; ++a) {
      uint32_t record = 0;
      if (!DecodeCompactLeafKeys(page, keyLength, 'C', key, &record, a, &resume, false)) {
        ClearTagList();
        return false;
      }
      // A tag's header is a 1024-byte block after the directory's own.
      if (record % 512 != 0 || record < 1024 || int64_t(record) + 1024 > fileLength) return damaged();
      std::string name = trimmedText(key, 0, keyLength);
      if (!PushTag(std::move(name), int32_t(record))) return false;
      ++tagCount;
    }
    uint32_t right = loadU32(page + 8);
    if (right == 0xFFFFFFFFu) break;
    if (--pagesLeft <= 0 || right == 0 || int64_t(right) + 512 > fileLength) {
      indexStatus = IndexStatusInvalid;
      ClearTagList();
      return false;
    }
    if (!readAt(file, right, page, 512)) return readFailed();
  }
  // A compound index without a tag is no index.
  if (tagCount == 0) return damaged();
  return true;
}

int KesCompositeIndexReader::OpenIndex(const std::string& path, IndexFile** index, int,
                                       const std::string& tagName) {
  int result = lkliop(path, index, tagName, false);
  ClearTagList();
  return result;
}

int KesCompositeIndexReader::ListIndexTags(const std::string& path, IndexTagEntry** list) {
  if (list) *list = nullptr;
  IndexFile* none = nullptr;
  int result = lkliop(path, &none, std::string(), true);
  if (result == 0 && list) *list = tagList;
  return result;
}

int KesCompositeIndexReader::lkliop(const std::string& path, IndexFile** index,
                                    const std::string& tagName, bool listMode) {
  if (index) *index = nullptr;
  isListFile = false;
  wideMdxTags = false;
  indexPath = path;
  indexStatus = IndexStatusOk;
  tagCount = 0;

  std::string_view ext = extensionPart(path);
  std::string listDir;
  if (equalNoCaseAscii(ext, "wdx")) {
    isListFile = true;
    listDir = folderPart(path);
  }

  int slot = -1;
  for (int i = 0; i < kOpenIndexSlots; ++i)
    if (openIndexSlots[size_t(i)] == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    indexStatus = IndexStatusNoSlot;
    return 1;
  }

  uint8_t h[kHeaderBytes] = {};
  int64_t length;
  {
    CFile probe;
    if (!probe.Open(path, tableOpenMode)) {
      indexStatus = IndexStatusCannotOpen;
      return 1;
    }
    length = probe.Seek(0) ? probe.GetLength() : -1;
    if (length < 0) {
      std::fprintf(stderr, "CFileException in lkliop(), cause is %i\n", int(probe.cause()));
      indexStatus = IndexStatusReadError;
      return 1;
    }
    int want = isListFile ? kWdxHeaderBytes : kHeaderBytes;
    // A file shorter than any header is no index; a read that fails is a
    // read error.
    if (const int got = zread(probe, h, unsigned(want)); got != want) {
      indexStatus = got < 0 ? IndexStatusReadError : IndexStatusInvalid;
      return 1;
    }
  }

  // The kind: the extension rules first, then the content.
  uint32_t kind;
  std::string baseName;
  if (isListFile) {
    kind = IndexKindWdxTag;
    if (h[0] != 0x33) {
      indexStatus = IndexStatusInvalid;
      return 1;
    }
    tagCount = h[3];
    baseName.assign(reinterpret_cast<const char*>(h + 4), 8);
    // The work files lie beside the list file: a base name that leaves
    // the folder, or is not a name at all, is refused.
    if (baseName.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
        baseName == "." || baseName.find("..") != std::string::npos) {
      indexStatus = IndexStatusInvalid;
      return 1;
    }
  } else if (equalNoCaseAscii(ext, "cdx")) {
    kind = IndexKindCdx;
  } else if (equalNoCaseAscii(ext, "nsx")) {
    kind = IndexKindNsx;
    tagCount = h[2];
    if (tagCount < 1 || tagCount > kMaxTags) {
      indexStatus = IndexStatusInvalid;
      return 1;
    }
  } else if (equalNoCaseAscii(ext, "idx") && (h[14] & 0x20)) {
    kind = IndexKindCompactIdx;
  } else if (loadU16(h) == kKesxSignature &&
             loadU16(h + 60) == ((strnlen(reinterpret_cast<const char*>(h + 112),
                                          kHeaderBytes - 112) + 2) & ~size_t(1))) {
    kind = IndexKindKesx;
  } else if (h[22] != 0 && ((h[0] & 0xCE) == 0x0E || (h[0] & 0xCE) == 0x06)) {
    kind = IndexKindNtx;
  } else if (h[16] > 1) {
    kind = IndexKindIdx;
  } else if (loadU16(h + 12) == 0 || equalNoCaseAscii(ext, "mdx")) {
    kind = IndexKindMdx;
    tagCount = h[28];
    if (tagCount < 1 || tagCount > kMaxTags) {
      indexStatus = IndexStatusInvalid;
      return 1;
    }
    if (loadU16(h + 22) != 1024) {
      indexStatus = IndexStatusBlockSize;
      return 1;
    }
    // The tag table's entry size stands at 26: 32 (at 544) or 43 (at 555).
    // Files that leave it 0 are taken by their version byte.
    wideMdxTags = h[26] == 43 || (h[26] != 32 && h[0] == 3);
  } else {
    kind = IndexKindNdx;
  }

  IndexFile* ix = new (std::nothrow) IndexFile;
  if (!ix) {
    indexStatus = IndexStatusNoMemory;
    return 1;
  }
  auto fail = [&](int status) {
    if (status) indexStatus = status;
    delete ix;
    return 1;
  };
  if (!ix->file.Open(path, tableOpenMode)) return fail(IndexStatusCannotOpen);
  ix->kind = kind;
  ix->fileLength = length;
  ix->descending = 0;
  ix->nullableKey = 0;

  if (kind == IndexKindWdxTag || kind == IndexKindCdx || kind == IndexKindMdx ||
      kind == IndexKindNsx) {
    openingKind = kind;
    int64_t root = kind == IndexKindCdx ? int64_t(loadU32(h)) : kind == IndexKindNsx ? -1 : 0;
    int dirKeyLength = kind == IndexKindCdx ? h[12] : 0;
    if (listMode) {
      bool ok = ReadTagDirectory(ix->file, root, dirKeyLength, length);
      delete ix;
      return ok ? 0 : 1;
    }
    if (tagName.empty()) return fail(IndexStatusNoTag);
    if (!ReadTagDirectory(ix->file, root, dirKeyLength, length)) return fail(0);
    if (!SelectTag(tagName, &ix->tagLocator)) return fail(0);
    std::memset(h, 0, sizeof h);
    if (kind == IndexKindWdxTag) {
      ix->file.Close();
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".W%02d", int(ix->tagLocator));
      std::string name = baseName + suffix;
      std::string workPath = listDir + name;
      if (!pathExists(workPath)) {
        // Files copied from another system may carry their names in any case.
        std::string found = findFileNoCase(listDir.empty() ? "." : listDir, name);
        if (!found.empty()) workPath = found;
      }
      if (!ix->file.Open(workPath, tableOpenMode)) return fail(IndexStatusCannotOpen);
      int64_t workLength = ix->file.GetLength();
      if (workLength < 0) return fail(IndexStatusReadError);
      ix->fileLength = workLength;
      if (!readAt(ix->file, 0, h, kHeaderBytes)) return fail(IndexStatusReadError);
    } else if (kind == IndexKindMdx) {
      const int64_t at = int64_t(uint32_t(ix->tagLocator)) * 512;
      if (!readAt(ix->file, at, h, 512)) return fail(at + 512 > length ? IndexStatusInvalid : IndexStatusReadError);
    } else {
      const int64_t at = int64_t(uint32_t(ix->tagLocator));
      if (!readAt(ix->file, at, h, kHeaderBytes))
        return fail(at + kHeaderBytes > length ? IndexStatusInvalid : IndexStatusReadError);
    }
  }

  // The header of the kind.
  ix->pageSize = pageSizeOf(kind);
  std::string expression;
  size_t expressionLength = 0;
  switch (kind) {
    case IndexKindNdx:
    case IndexKindWdxTag:
      ix->rootPage = loadU32(h);
      ix->keyLength = loadU16(h + 12);
      ix->itemSize = loadU16(h + 18);
      ix->keyType = loadU16(h + 16) ? 'N' : 'C';
      expression = trimmedText(h, 24, 512);
      break;
    case IndexKindNtx:
      ix->rootPage = loadU32(h + 4);
      ix->keyLength = loadU16(h + 14);
      ix->itemSize = loadU16(h + 16);
      ix->keyType = 'C';
      ix->descending = loadU16(h + 280);
      expression = trimmedText(h, 22, 22 + 256);
      break;
    case IndexKindIdx:
      ix->rootPage = loadU32(h);
      ix->keyLength = loadU16(h + 12);
      ix->nullableKey = (h[14] >> 1) & 1;
      expression = trimmedText(h, 16, 512);
      break;
    case IndexKindCompactIdx:
    case IndexKindCdx:
      ix->rootPage = loadU32(h);
      ix->keyLength = loadU16(h + 12);
      ix->nullableKey = (h[14] >> 1) & 1;
      if (kind == IndexKindCdx) ix->descending = h[502] != 0;
      expression = trimmedText(h, 512, 1024);
      break;
    case IndexKindMdx:
      ix->rootPage = loadU32(h);
      ix->keyLength = loadU16(h + 12);
      ix->itemSize = loadU16(h + 18);
      ix->keyType = h[9];
      ix->descending = (h[8] & 0x08) != 0;
      expression = trimmedText(h, 24, 512);
      // Text keys stand in the order of the table's language driver.
      if (!listMode && ix->keyType == 'C')
        ix->collation = languageDriverWeights(productionTableDriver(path, tableOpenMode));
      break;
    case IndexKindNsx:
      ix->rootPage = loadU32(h + 2);
      ix->keyType = uint8_t(nsxTypeLetter(loadU16(h + 6)));
      ix->keyLength = loadU16(h + 8);
      ix->itemSize = 0;
      ix->descending = loadU16(h + 12);
      expression = trimmedText(h, 14, 1024);
      break;
    case IndexKindKesx: {
      ix->rootPage = loadU32(h + 2);
      ix->keyLength = loadU16(h + 52);
      ix->itemSize = loadU16(h + 56);
      uint8_t code = h[64];
      char letter = code == 1 ? 'C' : code == 2 ? 'D' : 'N';
      ix->keyType = uint32_t(uint8_t(letter)) | (uint32_t(code) << 8);
      expression = trimmedText(h, 112, 1024);
      break;
    }
  }
  expressionLength = kind == IndexKindKesx ? loadU16(h + 60) : expression.size();

  if (listMode) {
    delete ix;
    ClearTagList();
    return 0;
  }

  // The header checks, and the entry sizes the page layouts rely on.
  bool sound = ix->fileLength != 0 && ix->fileLength % ix->pageSize <= 1 &&
               expressionLength >= 1 && expressionLength <= 254 && ix->keyLength >= 1 &&
               ix->keyLength <= kIndexMaxKeyLength;
  if (sound) {
    switch (kind) {
      // An entry is the key and its numbers, rounded up to four bytes by
      // the writers that round.
      case IndexKindNdx:
      case IndexKindWdxTag:
        sound = entrySizeFits(ix->itemSize, ix->keyLength + 8) && ix->itemSize <= 512 - 8;
        break;
      case IndexKindMdx:
        sound = entrySizeFits(ix->itemSize, ix->keyLength + 4) && ix->itemSize <= 1024 - 12;
        break;
      case IndexKindKesx:
        sound = ix->itemSize >= ix->keyLength + 8 && ix->itemSize <= 1024 - 6;
        break;
      case IndexKindCdx:
        sound = h[502] <= 1;  // the order: ascending or descending
        break;
      default: break;
    }
  }
  if (!sound) return fail(IndexStatusInvalid);

  ix->levels[0] = IndexLevel{};
  ix->savedLevel = 0;
  ix->slotNumber = slot;
  openIndexSlots[size_t(slot)] = -1;
  if (index) *index = ix;
  return 0;
}

int KesCompositeIndexReader::CloseIndex(IndexFile* index) {
  if (!index) {
    indexStatus = IndexStatusNoIndex;
    return 1;
  }
  if (index == currentIndex) {
    currentIndex = nullptr;
    levels = nullptr;
  }
  if (index->slotNumber >= 0 && index->slotNumber < kOpenIndexSlots)
    openIndexSlots[size_t(index->slotNumber)] = 0;
  indexStatus = IndexStatusOk;
  // The buffers go with the index, so a caller that closes without freeing
  // them first loses no memory.
  FreeLevelBuffers(index);
  index->file.Close();
  delete index;
  return indexStatus != IndexStatusOk;
}

bool KesCompositeIndexReader::ReadHeaderBlock(IndexFile* index, uint8_t (&h)[1024]) {
  if (!index) {
    indexStatus = IndexStatusNoIndex;
    return false;
  }
  indexStatus = IndexStatusOk;
  uint32_t kind = index->kind;
  int64_t at = kind == IndexKindMdx                               ? int64_t(uint32_t(index->tagLocator)) * 512
               : (kind == IndexKindCdx || kind == IndexKindNsx) ? int64_t(uint32_t(index->tagLocator))
                                                                : 0;
  bool compact = kind == IndexKindCompactIdx || kind == IndexKindCdx;
  // The part of the header each kind needs; the rest of the buffer is 0.
  int need = compact ? 1024 : (kind == IndexKindMdx || index->pageSize == 512) ? 512 : 1024;
  std::memset(h, 0, sizeof h);
  if (!index->file.Seek(at) || zread(index->file, h, unsigned(need)) != need) {
    indexStatus = IndexStatusReadError;
    return false;
  }
  return true;
}

int KesCompositeIndexReader::ReadIndexCoverage(IndexFile* index, int* everyRecord) {
  uint8_t h[1024];
  if (!ReadHeaderBlock(index, h)) return 1;
  bool unique = false, filtered = false;
  switch (index->kind) {
    case IndexKindNdx:
    case IndexKindWdxTag:
      unique = h[23] != 0;
      break;
    case IndexKindNtx:
      // The signature's bits 0 (a FOR condition) and 3 (a partial index),
      // the unique flag, the FOR condition's text.
      unique = h[278] != 0;
      filtered = (h[0] & 0x09) != 0 || h[282] != 0;
      break;
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx:
      unique = h[14] & 0x01;
      filtered = h[14] & 0x08;  // a FOR clause
      break;
    case IndexKindMdx:
      unique = (h[8] & 0x40) != 0 || h[23] != 0;
      filtered = h[245] != 0;  // the tag has a FOR clause
      break;
    case IndexKindNsx:
      unique = h[10] != 0;
      filtered = h[14 + 256] != 0;  // the FOR condition after the key expression
      break;
    case IndexKindKesx:
      unique = h[65] != 0;
      break;
  }
  *everyRecord = !unique && !filtered;
  return 0;
}

int KesCompositeIndexReader::ReadIndexHeader(IndexFile* index, char* keyTypeLetter,
                                             std::string* expression, int* expressionLength,
                                             int* keyLength, int* unique, int* descending) {
  uint8_t h[1024];
  if (!ReadHeaderBlock(index, h)) return 1;
  const uint32_t kind = index->kind;

  int lengthAt = 12, expressionAt = 24, expressionEnd = 512;
  char letter = char(index->keyType & 0xFF);
  bool isUnique = false;
  switch (kind) {
    case IndexKindNdx:
    case IndexKindWdxTag:
      letter = loadU16(h + 16) ? 'N' : 'C';
      isUnique = h[23] != 0;
      break;
    case IndexKindNtx:
      lengthAt = 14, expressionAt = 22, expressionEnd = 22 + 256;
      break;
    case IndexKindIdx:
      expressionAt = 16;
      isUnique = h[14] & 1;
      break;
    case IndexKindMdx:
      isUnique = (h[8] & 0x40) != 0;
      break;
    case IndexKindKesx:
      lengthAt = 52, expressionAt = 112, expressionEnd = 1024;
      isUnique = h[65] != 0;
      break;
    case IndexKindCompactIdx:
    case IndexKindCdx:
      expressionAt = 512, expressionEnd = 1024;
      isUnique = h[14] & 1;
      break;
    case IndexKindNsx:
      lengthAt = 8, expressionAt = 14, expressionEnd = 1024;
      isUnique = h[10] != 0;
      break;
  }
  std::string text = trimmedText(h, expressionAt, expressionEnd);
  if (keyTypeLetter) *keyTypeLetter = letter;
  if (expressionLength) *expressionLength = int(text.size());
  if (expression) *expression = std::move(text);
  if (keyLength) *keyLength = h[lengthAt];
  if (unique) *unique = isUnique;
  if (descending) *descending = index->descending != 0;
  return 0;
}

}  // namespace kes
