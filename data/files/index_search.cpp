/*
** Index search and navigation: the page layouts of every kind, the path of
** levels from the root to the current key, the page buffers under their
** budget, the seek, and the steps to the next and previous key.
**
** A page is checked when it is loaded (its address inside the file, its
** key count and entry offsets inside the page), so the entry accessors
** below read inside the page for every position from 1 to the count (and
** count + 1 for the child pointers of the kinds that have one more). The
** compressed leaves (FoxPro compact, NSX) are checked entry by entry as
** they are decoded.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "data/files/index_reader.h"
#include "expr/collation.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

namespace kes {

namespace {

bool isFoxKind(uint32_t kind) {
  return kind == IndexKindIdx || kind == IndexKindCompactIdx || kind == IndexKindCdx;
}

bool isCompactKind(uint32_t kind) { return kind == IndexKindCompactIdx || kind == IndexKindCdx; }

// Interior pages of these kinds hold count + 1 child pointers.
bool hasExtraChild(uint32_t kind) {
  return kind == IndexKindNdx || kind == IndexKindNtx || kind == IndexKindMdx ||
         kind == IndexKindKesx || kind == IndexKindNsx;
}

// Whether the direction of the steps is swapped for a descending index.
bool stepsSwapWhenDescending(uint32_t kind) {
  return isFoxKind(kind) || kind == IndexKindNsx || kind == IndexKindKesx;
}

// The entries of a FoxPro compact leaf in order, each key built on the
// one before it.
struct CompactLeaf {
  static constexpr int kSize = 512;
  static constexpr int kFirstEntry = 24;
  const uint8_t* page = nullptr;
  int keyLength = 0, count = 0, recordBits = 0, dupBits = 0, trailBits = 0, bytesPerEntry = 0, entriesEnd = 0;
  uint32_t recordMask = 0;
  uint8_t dupMask = 0, trailMask = 0, fill = 0;

  static uint32_t maskOf(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

  // The header's checks: false for a damaged page. Each mask is the one
  // its bit count gives, and an entry's counts follow its record number
  // inside one 32-bit word.
  bool Open(const uint8_t* p, int kl, char type) {
    page = p;
    keyLength = kl;
    count = int16_t(loadU16(p + 2));
    recordMask = loadU32(p + 14);
    dupMask = p[18], trailMask = p[19];
    recordBits = p[20], dupBits = p[21], trailBits = p[22], bytesPerEntry = p[23];
    fill = type == 'C' ? ' ' : 0;
    entriesEnd = kFirstEntry + count * bytesPerEntry;
    return bytesPerEntry >= 1 && recordBits >= 1 && recordBits <= 32 && dupBits <= 8 && trailBits <= 8 &&
           recordBits % 8 + dupBits + trailBits <= 32 && recordBits + dupBits + trailBits <= 8 * bytesPerEntry &&
           recordMask == maskOf(recordBits) && dupMask == maskOf(dupBits) && trailMask == maskOf(trailBits) &&
           count >= 0 && entriesEnd <= kSize;
  }

  // The whole page's checks, once when it is read: every entry decodes
  // inside the page with a record number, the keys stand in ascending
  // order (as every kind of compact leaf keeps them, a descending tag too),
  // and the key bytes leave exactly the free space the header states (a
  // wrong key length or key count shows there). The order is judged on the
  // bytes both keys hold of their own: the trailing bytes a key leaves out
  // are blanks or zeros by its type, which the page does not say (a later
  // key that keeps them takes them with the fill of the type given).
  bool Sound(const uint8_t* p, int kl, char type) {
    if (kl < 1 || kl > kIndexMaxKeyLength || !Open(p, kl, type)) return false;
    uint8_t key[kIndexKeyBufferSize], previous[kIndexKeyBufferSize];
    std::memset(key, fill, sizeof key);
    int entry = kFirstEntry, keyBytes = kSize, previousStored = 0;
    for (int a = 1; a <= count; ++a) {
      uint32_t record = 0;
      int duplicate = 0, stored = 0;
      std::memcpy(previous, key, size_t(kl));
      if (!Next(&entry, &keyBytes, key, &record, &duplicate, &stored) || record == 0) return false;
      const int both = std::min(previousStored, duplicate + stored);
      if (a > 1 && both > duplicate && std::memcmp(previous + duplicate, key + duplicate, size_t(both - duplicate)) > 0)
        return false;
      previousStored = duplicate + stored;
    }
    return keyBytes - entriesEnd == int(loadU16(p + 12));
  }

  // Decodes the entry at *entry over the previous key in key, and moves
  // both offsets on. *duplicate gets the bytes kept from the previous key,
  // *stored the bytes taken from the page after them. False for a damaged
  // entry.
  bool Next(int* entry, int* keyBytes, uint8_t* key, uint32_t* record, int* duplicate,
            int* stored) const {
    const int at = *entry;
    if (at + recordBits / 8 + 4 > kSize) return false;
    *record = loadU32(page + at) & recordMask;
    const uint32_t x = loadU32(page + at + recordBits / 8) >> (recordBits % 8);
    const int trailing = int((x >> dupBits) & trailMask);
    const int dup = int(x & dupMask);
    const int n = keyLength - trailing - dup;
    if (n < 0 || *keyBytes - n < entriesEnd) return false;
    std::memset(key + keyLength - trailing, fill, size_t(trailing));
    *keyBytes -= n;
    std::memcpy(key + dup, page + *keyBytes, size_t(n));
    *entry = at + bytesPerEntry;
    *duplicate = dup;
    *stored = n;
    return true;
  }
};

// The header word of the other writers' MDX key for 0: exponent -1 + 309.
constexpr uint16_t kBcdZeroExponent = 308;

int64_t pageFileOffset(uint32_t kind, uint32_t page) {
  switch (kind) {
    case IndexKindNdx:
    case IndexKindWdxTag:
    case IndexKindMdx: return int64_t(page) * 512;
    case IndexKindKesx: return (int64_t(page) + 1) * 1024;
    default: return int64_t(page);
  }
}

// The record number width of an NSX page.
int nsxRecordWidth(const uint8_t* page, bool leaf) {
  if (!leaf && page[0] == 1) return 4;
  int w = page[1];
  return (w == 0 && !leaf) ? 4 : w;
}

uint32_t loadRecord(const uint8_t* p, int width) {
  switch (width) {
    case 2: return loadU16(p);
    case 3: return loadU16(p) | (uint32_t(p[2]) << 16);
    default: return loadU32(p);
  }
}

}  // namespace

int KesCompositeIndexReader::Damaged() {
  indexStatus = IndexStatusInvalid;
  return IndexError;
}

// The page of a level that no other load overwrites: in the page cache or
// in the level's own buffer; null when it is in the work page.
const uint8_t* KesCompositeIndexReader::KeptPage(int level) const {
  const IndexLevel& lv = levels[level];
  return lv.cachedView ? lv.cachedView : lv.pageBuffer;
}

const uint8_t* KesCompositeIndexReader::LevelPage(int level) const {
  const uint8_t* kept = KeptPage(level);
  return kept ? kept : workPage.data();
}

int KesCompositeIndexReader::PageKeyCount(const uint8_t* page) const {
  switch (currentKind) {
    case IndexKindNdx:
    case IndexKindNtx:
    case IndexKindMdx: return int16_t(loadU16(page));
    case IndexKindKesx: return page[1];
    default: return int16_t(loadU16(page + 2));
  }
}

bool KesCompositeIndexReader::IsLeafPage(const uint8_t* page) const {
  const IndexFile* ix = currentIndex;
  switch (currentKind) {
    case IndexKindNdx: return loadU32(page + 4) == 0;
    case IndexKindNtx: return loadU32(page + loadU16(page + 2)) == 0;
    case IndexKindMdx: {
      int count = int16_t(loadU16(page));
      return loadU32(page + 8 + count * ix->itemSize) == 0;
    }
    case IndexKindKesx: return page[0] != 0;
    default: return (page[0] & 2) != 0;
  }
}

// The checks of a freshly read page, before any entry of it is read.
bool KesCompositeIndexReader::ValidatePage(const uint8_t* page, int count) const {
  const IndexFile* ix = currentIndex;
  const int kl = ix->keyLength, is = ix->itemSize, size = ix->pageSize;
  if (count < 0) return false;
  switch (currentKind) {
    case IndexKindNdx:
      return 4 + count * is + 4 <= size;
    case IndexKindNtx: {
      if (2 + 2 * (count + 1) > size) return false;
      for (int a = 1; a <= count + 1; ++a) {
        int at = loadU16(page + 2 * a);
        if (at + (a <= count ? 8 + kl : 4) > size) return false;
      }
      return true;
    }
    case IndexKindMdx:
      return 8 + count * is + 4 <= size;
    case IndexKindKesx:
      return 2 + count * is + 4 <= size;
    case IndexKindIdx:
      return 12 + count * (kl + 4) <= size;
    case IndexKindCompactIdx:
    case IndexKindCdx:
      if (page[0] & 2) return CompactLeafSound(page, kl, char(ix->keyType & 0xFF));
      return 12 + count * (kl + 8) <= size;
    case IndexKindNsx: {
      bool leaf = page[0] & 2;
      int w = nsxRecordWidth(page, leaf);
      if (w < 2 || w > 4) return false;
      if (leaf) return count <= (size - 6) / (w + 1);
      return 8 + count * (w + kl + 4) <= size;
    }
  }
  return false;
}

// Whether the whole keys of a page (every kind's interior pages, and the
// leaves of the kinds that keep keys whole) stand in the order their
// writer keeps: text keys and the kinds' byte forms by their bytes, an
// NDX or MDX number or date by its value, an NTX or MDX descending index
// from the greatest. A key damaged out of order sends seeks astray while
// its page reads as sound. Pages whose order the reader cannot tell (MDX
// text under a language driver's weights, kesx and NSX) are taken as they
// are; compact leaves are checked as they are read whole.
bool KesCompositeIndexReader::PageKeysInOrder(const uint8_t* page, int count) const {
  const IndexFile* ix = currentIndex;
  const int kl = ix->keyLength, is = ix->itemSize;
  const char t = char(ix->keyType & 0xFF);
  const uint8_t* (*at)(const uint8_t*, int, int, int) = nullptr;
  enum { Bytes, Doubles, Bcd } form = Bytes;
  bool descending = false;
  switch (currentKind) {
    case IndexKindNtx:
      at = [](const uint8_t* p, int a, int, int) { return p + loadU16(p + 2 * a) + 8; };
      descending = ix->descending != 0;
      break;
    case IndexKindNdx:
      at = [](const uint8_t* p, int a, int, int s) { return p + 4 + (a - 1) * s + 8; };
      form = t == 'C' ? Bytes : Doubles;
      break;
    case IndexKindIdx:
      at = [](const uint8_t* p, int a, int k, int) { return p + 12 + (a - 1) * (k + 4); };
      break;
    case IndexKindCompactIdx:
    case IndexKindCdx:
      if (page[0] & 2) return true;
      at = [](const uint8_t* p, int a, int k, int) { return p + 12 + (a - 1) * (k + 8); };
      break;
    case IndexKindMdx:
      if (t == 'C' && ix->collation) return true;
      at = [](const uint8_t* p, int a, int, int s) { return p + 8 + (a - 1) * s + 4; };
      form = t == 'C' ? Bytes : t == 'N' ? Bcd : Doubles;
      descending = ix->descending != 0;
      break;
    default: return true;
  }
  // A text key's NUL bytes read as blanks, as the entries are read (a
  // FoxPro key is compared as it stands, as its writer sorted it).
  const bool blanks = t == 'C' && !isFoxKind(currentKind);
  auto textByte = [blanks](uint8_t c) { return (blanks && c == 0) ? uint8_t(' ') : c; };
  const uint8_t* before = at(page, 1, kl, is);
  for (int a = 2; a <= count; ++a) {
    const uint8_t* key = at(page, a, kl, is);
    int r = 0;
    if (form == Doubles) {
      const double x = loadDouble(before), y = loadDouble(key);
      r = x < y ? -1 : x > y ? 1 : 0;
    } else if (form == Bcd) {
      r = CompareBcdKeys(before, key);
    } else {
      for (int i = 0; i < kl && r == 0; ++i) r = int(textByte(before[i])) - int(textByte(key[i]));
    }
    if (descending ? r < 0 : r > 0) return false;
    before = key;
  }
  return true;
}

uint32_t KesCompositeIndexReader::EntryChildPage(const uint8_t* page, int a) const {
  const IndexFile* ix = currentIndex;
  const int kl = ix->keyLength, is = ix->itemSize;
  switch (currentKind) {
    case IndexKindNdx: return loadU32(page + 4 + (a - 1) * is);
    case IndexKindNtx: return loadU32(page + loadU16(page + 2 * a));
    case IndexKindIdx: return loadU32be(page + 12 + (a - 1) * (kl + 4) + kl);
    case IndexKindCompactIdx:
    case IndexKindCdx: return loadU32be(page + 12 + (a - 1) * (kl + 8) + kl + 4);
    case IndexKindMdx: return loadU32(page + 8 + (a - 1) * is);
    case IndexKindKesx: return loadU32(page + 2 + (a - 1) * is);
    case IndexKindNsx: {
      if (a == 1) return loadU32(page + 4);
      int s = nsxRecordWidth(page, false) + kl + 4;
      return loadU32(page + 8 + (a - 2) * s);
    }
  }
  return 0;
}

void KesCompositeIndexReader::EntryKey(const uint8_t* page, int a, uint8_t* key,
                                       uint32_t* record) {
  const IndexFile* ix = currentIndex;
  const int kl = ix->keyLength, is = ix->itemSize;
  const uint8_t* k = nullptr;
  uint32_t rec = 0;
  switch (currentKind) {
    case IndexKindNdx: {
      const uint8_t* e = page + 4 + (a - 1) * is;
      rec = loadU32(e + 4), k = e + 8;
      break;
    }
    case IndexKindNtx: {
      const uint8_t* e = page + loadU16(page + 2 * a);
      rec = loadU32(e + 4), k = e + 8;
      break;
    }
    case IndexKindIdx: {
      const uint8_t* e = page + 12 + (a - 1) * (kl + 4);
      k = e, rec = loadU32be(e + kl);
      break;
    }
    case IndexKindCompactIdx:
    case IndexKindCdx: {
      const uint8_t* e = page + 12 + (a - 1) * (kl + 8);
      k = e, rec = loadU32be(e + kl);
      break;
    }
    case IndexKindMdx: {
      const uint8_t* e = page + 8 + (a - 1) * is;
      rec = loadU32(e), k = e + 4;
      break;
    }
    case IndexKindKesx: {
      const uint8_t* e = page + 2 + (a - 1) * is;
      rec = loadU32(e + 4) + 1, k = e + 8;
      break;
    }
    case IndexKindNsx: {
      int w = nsxRecordWidth(page, false);
      const uint8_t* e = page + 12 + (a - 1) * (w + kl + 4);
      rec = loadRecord(e, w), k = e + w;
      break;
    }
  }
  std::memcpy(key, k, size_t(kl));
  key[kl] = 0;
  if (ix->keyType == 'C' && oemKeys(ix)) oemToAnsi(reinterpret_cast<char*>(key), size_t(kl));
  if ((ix->keyType & 0xFF) == 'C') {
    uint8_t* nul = static_cast<uint8_t*>(std::memchr(key, 0, size_t(kl)));
    if (nul) std::memset(nul, ' ', size_t(key + kl - nul));
  }
  *record = rec;
}

bool KesCompositeIndexReader::DecodeCompactLeafKeys(const uint8_t* page, int keyLength,
                                                    char type, uint8_t* key, uint32_t* record,
                                                    int target, CompactLeafResume* resume,
                                                    bool convertOem) {
  CompactLeaf leaf;
  if (!leaf.Open(page, keyLength, type) || target < 1 || target > leaf.count) {
    indexStatus = IndexStatusInvalid;
    return false;
  }
  int entry, keyBytes, from;
  if (target > 1 && resume && resume->next == target) {
    entry = resume->entry, keyBytes = resume->keyBytes, from = target;
  } else {
    std::memset(key, leaf.fill, size_t(keyLength));
    key[keyLength] = 0;
    entry = CompactLeaf::kFirstEntry, keyBytes = CompactLeaf::kSize, from = 1;
  }
  uint32_t rec = 0;
  for (int a = from; a <= target; ++a) {
    int duplicate, stored;
    if (!leaf.Next(&entry, &keyBytes, key, &rec, &duplicate, &stored)) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    if (convertOem && oemKeys(currentIndex) && type == 'C')
      oemToAnsi(reinterpret_cast<char*>(key + duplicate), size_t(stored));
  }
  *record = rec;
  if (resume) *resume = CompactLeafResume{entry, keyBytes, target + 1};
  return true;
}

bool KesCompositeIndexReader::CompactLeafSound(const uint8_t* page, int keyLength, char type) {
  return CompactLeaf().Sound(page, keyLength, type);
}

bool KesCompositeIndexReader::CompactLeafKeyStep(const uint8_t* page, uint8_t* key,
                                                 uint32_t* record, int target,
                                                 CompactLeafResume* resume) {
  const IndexFile* ix = currentIndex;
  return DecodeCompactLeafKeys(page, ix->keyLength, char(ix->keyType & 0xFF), key, record,
                               target, resume, true);
}

bool KesCompositeIndexReader::CompactLeafKeyAt(const uint8_t* page, uint8_t* key,
                                               uint32_t* record, int target) {
  return CompactLeafKeyStep(page, key, record, target, nullptr);
}

// The key before the first key of the current leaf: the separator at
// position - 1 of the nearest ancestor that stands above position 1.
bool KesCompositeIndexReader::ParentSeparatorKey(uint8_t* key) {
  IndexFile* ix = currentIndex;
  const int kl = ix->keyLength;
  for (int l = currentLevel - 1; l >= 0; --l) {
    const IndexLevel& lv = levels[l];
    if (!lv.loaded || lv.position <= 1) continue;
    int p = lv.position - 1;
    if (p > lv.keyCount) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    if (const uint8_t* page = KeptPage(l)) {
      int w = nsxRecordWidth(page, false);
      std::memcpy(key, page + 12 + (p - 1) * (w + kl + 4) + w, size_t(kl));
      return true;
    }
    // The ancestor's page has left the work page: read the key from the file.
    uint8_t head[2];
    int64_t at = pageFileOffset(currentKind, lv.page);
    if (!ix->file.Seek(at) || zread(ix->file, head, 2) != 2) {
      indexStatus = IndexStatusReadError;
      return false;
    }
    int w = nsxRecordWidth(head, false);
    if (w < 2 || w > 4) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    if (!ix->file.Seek(at + 12 + (p - 1) * (w + kl + 4) + w) ||
        zread(ix->file, key, unsigned(kl)) != kl) {
      indexStatus = IndexStatusReadError;
      return false;
    }
    return true;
  }
  return true;
}

bool KesCompositeIndexReader::DecodeNsxLeafKey(const uint8_t* page, int keyLength, char type,
                                               uint8_t* key, uint32_t* record, int target) {
  const int size = 1024;
  IndexLevel& lv = levels[currentLevel];
  const uint8_t fill = type == 'C' ? ' ' : 0;
  const int w = page[1];
  int count = int16_t(loadU16(page + 2));
  if (w < 2 || w > 4 || target < 1 || target > count) {
    indexStatus = IndexStatusInvalid;
    return false;
  }
  int at = 6, from = 1;
  if (lv.lastKey && lv.cachedPage == lv.page && lv.cachedPosition == target - 1 && target > 1) {
    std::memcpy(key, lv.lastKey, size_t(keyLength));
    for (int a = 1; a < target; ++a) {
      if (at + w + 1 > size || page[at + w] < w + 1) {
        indexStatus = IndexStatusInvalid;
        return false;
      }
      at += page[at + w];
    }
    from = target;
  } else {
    std::memset(key, fill, size_t(keyLength));
    if (!ParentSeparatorKey(key)) return false;
  }
  uint32_t rec = 0;
  for (int a = from; a <= target; ++a) {
    if (at + w + 1 > size) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    int length = page[at + w];
    int end = at + length;
    if (length < w + 1 || end > size) {
      indexStatus = IndexStatusInvalid;
      return false;
    }
    if (a == target) rec = loadRecord(page + at, w);
    if (length > w + 1) {
      int out = page[at + w + 1];
      int p = at + w + 2;
      bool sound = out <= keyLength;
      auto put = [&](uint8_t c, int n) {
        if (out + n > keyLength) return false;
        std::memset(key + out, c, size_t(n));
        out += n;
        return true;
      };
      while (sound && p < end) {
        uint8_t c = page[p++];
        if (c != 0xFF) {
          sound = put(c, 1);
        } else if (p < end && page[p] == 1) {
          ++p;
          sound = put(0xFF, 1);
        } else if (p + 1 < end) {
          int n = page[p];
          sound = put(page[p + 1], n);
          p += 2;
        } else {
          sound = false;
        }
      }
      if (!sound) {
        indexStatus = IndexStatusInvalid;
        return false;
      }
      std::memset(key + out, fill, size_t(keyLength - out));
    }
    at = end;
  }
  key[keyLength] = 0;
  *record = rec;
  if (lv.lastKey) {
    std::memcpy(lv.lastKey, key, size_t(keyLength));
    lv.cachedPage = lv.page;
    lv.cachedPosition = target;
  }
  if (oemKeys(currentIndex) && type == 'C') oemToAnsi(reinterpret_cast<char*>(key), size_t(keyLength));
  return true;
}

bool KesCompositeIndexReader::NsxLeafKeyAt(const uint8_t* page, uint8_t* key, uint32_t* record,
                                           int target) {
  const IndexFile* ix = currentIndex;
  return DecodeNsxLeafKey(page, ix->keyLength, char(ix->keyType & 0xFF), key, record, target);
}

int KesCompositeIndexReader::SelectIndex(IndexFile* index, bool noLoad) {
  if (currentIndex && currentIndex != index) currentIndex->savedLevel = currentLevel;
  currentIndex = index;
  currentKind = index->kind == IndexKindWdxTag ? uint32_t(IndexKindNdx) : index->kind;
  levels = index->levels;
  currentLevel = index->savedLevel;
  if (!noLoad && levels[currentLevel].loaded)
    return LoadIndexPage(levels[currentLevel].page, false, true);
  return 0;
}

int KesCompositeIndexReader::LoadIndexPage(uint32_t page, bool reset, bool borrow) {
  IndexFile* ix = currentIndex;
  IndexLevel& lv = levels[currentLevel];
  auto doReset = [&] {
    lv.position = 0;
    lv.cachedPosition = -1;
    if (!lv.lastKey) lv.lastKey = new (std::nothrow) uint8_t[kIndexKeyBufferSize];
    if (lv.lastKey) std::memset(lv.lastKey, 0, kIndexKeyBufferSize);
  };
  auto loaded = [&](int count) {
    lv.page = page;
    lv.loaded = true;
    lv.keyCount = count;
    if (reset) doReset();
    return 0;
  };
  if (KeptPage(currentLevel) && lv.loaded && lv.page == page) {
    if (reset) doReset();
    return 0;
  }
  uint8_t* buffer = lv.pageBuffer;
  if (!buffer) {
    if (ix->bufferBudget > 0) {
      --ix->bufferBudget;
      buffer = lv.pageBuffer = new (std::nothrow) uint8_t[size_t(ix->pageSize)];
    } else if (borrow) {
      for (int l = 0; l < currentLevel; ++l)
        if (levels[l].pageBuffer) {
          buffer = lv.pageBuffer = levels[l].pageBuffer;
          levels[l].pageBuffer = nullptr;
          break;
        }
    }
    if (!buffer) buffer = workPage.data();
  }
  lv.loaded = false;
  lv.cachedView = nullptr;
  // Page 0 is the header (or the file header) of every kind but kesx.
  int64_t at = pageFileOffset(currentKind, page);
  if ((page == 0 && currentKind != IndexKindKesx) || at + ix->pageSize > ix->fileLength)
    return Damaged();
  // A page in the cache is read there. A slot keeps the first page put in
  // it until the cache is dropped, so a level's view of it stays valid.
  PageCache& cache = ix->cache;
  const uint32_t slot = cache.IsOn() ? cache.SlotOf(at) : 0;
  if (cache.IsOn() && cache.Holds(slot, at)) {
    lv.cachedView = cache.Page(slot);
    return loaded(cache.Word(slot));
  }
  if (ix->file.ReadAt(at, buffer, size_t(ix->pageSize)) != ix->pageSize) {
    indexStatus = IndexStatusReadError;
    return IndexError;
  }
  int count = PageKeyCount(buffer);
  // A FoxPro node below the root always holds keys, as does any node that
  // is not a leaf: an empty one (a page of zeros) is damage, not the end
  // of the keys.
  const bool foxEmpty = isFoxKind(currentKind) && count == 0 && (page != ix->rootPage || !(buffer[0] & 2));
  if (!ValidatePage(buffer, count) || foxEmpty || !PageKeysInOrder(buffer, count)) return Damaged();
  if (cache.IsOn() && cache.IsFree(slot)) {
    std::memcpy(cache.Page(slot), buffer, size_t(ix->pageSize));
    cache.Keep(slot, at, count);
    lv.cachedView = cache.Page(slot);
  }
  return loaded(count);
}

void KesCompositeIndexReader::FreeLevelBuffers(IndexFile* index) {
  // The current index reloads its page when it is next used.
  if (index == currentIndex) {
    index->savedLevel = currentLevel;
    currentIndex = nullptr;
    levels = nullptr;
  }
  index->cache.Drop();
  for (IndexLevel& lv : index->levels) {
    delete[] lv.pageBuffer;
    delete[] lv.lastKey;
    lv.pageBuffer = nullptr;
    lv.cachedView = nullptr;
    lv.lastKey = nullptr;
    lv.cachedPosition = -1;
  }
}

int KesCompositeIndexReader::PrepareIndexBuffers(std::span<IndexFile* const> indexes,
                                                 bool stopAtNull) {
  int count = 0;
  for (IndexFile* ix : indexes) {
    if (!ix) {
      if (stopAtNull) break;
      continue;
    }
    FreeLevelBuffers(ix);
    ++count;
  }
  if (count == 0) return 0;
  int share = kIndexBufferBudget / count, extra = kIndexBufferBudget % count, n = 0;
  for (IndexFile* ix : indexes) {
    if (!ix) {
      if (stopAtNull) break;
      continue;
    }
    ix->bufferBudget = share + (n++ < extra ? 1 : 0);
    // Without memory for its cache the index reads its pages from the file.
    ix->cache.Make(ix->fileLength, ix->pageSize,
                   std::min<int64_t>(kIndexCachePages * int64_t(ix->pageSize), kIndexCacheBytes / count));
  }
  return 0;
}

void KesCompositeIndexReader::FreeIndexKeyBuffers(std::span<IndexFile* const> indexes,
                                                  bool stopAtNull) {
  for (IndexFile* ix : indexes) {
    if (!ix) {
      if (stopAtNull) break;
      continue;
    }
    FreeLevelBuffers(ix);
  }
}

bool KesCompositeIndexReader::DescendOneLevel() {
  if (currentLevel + 1 >= kIndexLevels) {
    indexStatus = IndexStatusInvalid;
    return false;
  }
  ++currentLevel;
  return true;
}

// The key at a position of the current level, in the caller's form.
int KesCompositeIndexReader::ReadKeyAt(int position, char* out, uint32_t* record) {
  IndexFile* ix = currentIndex;
  const int kl = ix->keyLength;
  if (position < 1 || position > levels[currentLevel].keyCount) return IndexNothing;
  const uint8_t* page = LevelPage(currentLevel);
  const bool leaf = IsLeafPage(page);
  const char t = char(ix->keyType & 0xFF);
  uint8_t* key = stepKey;
  std::memset(key, 0, sizeof stepKey);
  uint32_t rec = 0;
  if (currentKind == IndexKindMdx && t == 'N') {
    EntryKey(page, position, key, &rec);
    double d;
    BcdKeyToDouble(key, &d);
    std::memset(key, 0, sizeof stepKey);
    std::memcpy(key, &d, 8);
  } else if (currentKind == IndexKindNsx && leaf) {
    if (!NsxLeafKeyAt(page, key, &rec, position)) return IndexError;
  } else if (isCompactKind(currentKind) && leaf) {
    if (!CompactLeafKeyAt(page, key, &rec, position)) return IndexError;
  } else {
    EntryKey(page, position, key, &rec);
  }
  if (currentKind != IndexKindNdx && currentKind != IndexKindMdx &&
      DecodeIndexKey(key, ix, currentKind))
    return IndexError;
  if (KeyDecodesToDouble(ix)) {
    std::memcpy(out, key, size_t(kl > 8 ? kl : 8));
    if (kl >= 8) out[kl] = 0;
  } else {
    std::memcpy(out, key, size_t(kl));
    out[kl] = 0;
  }
  *record = rec;
  return IndexOnKey;
}

bool KesCompositeIndexReader::FindAncestorWithNext(int* level, uint32_t* page) {
  const bool fox = isFoxKind(currentKind);
  for (int l = currentLevel; l >= 0; --l) {
    const IndexLevel& lv = levels[l];
    if (!lv.loaded) continue;
    int limit = lv.keyCount + ((l < currentLevel && !fox) ? 1 : 0);
    if (lv.position < limit) {
      *level = l;
      *page = lv.page;
      return true;
    }
  }
  IndexLevel& cur = levels[currentLevel];
  if (cur.position <= cur.keyCount) ++cur.position;
  return false;
}

int KesCompositeIndexReader::SearchIndexTree(uint32_t page, const uint8_t* key,
                                             uint32_t* record, int length, int inexact) {
  IndexFile* ix = currentIndex;
  const char t = char(ix->keyType & 0xFF);
  const bool desc =
      currentKind != IndexKindMdx && currentKind != IndexKindNtx && ix->descending != 0;
  uint8_t* pk = pageKey;
  // Text keys may be compared in another order than the index's writer
  // sorted them in (case-blind, by a collation): those pages are scanned.
  const bool ordered = t != 'C' && !(currentKind == IndexKindKesx && (ix->keyType >> 8 & 0xFF) == 1);
  for (;;) {
    if (LoadIndexPage(page, true, false)) return IndexError;
    IndexLevel& lv = levels[currentLevel];
    const uint8_t* buf = LevelPage(currentLevel);
    const int count = lv.keyCount;
    const bool leaf = IsLeafPage(buf);
    if (count == 0 && !(!leaf && (currentKind == IndexKindNdx || currentKind == IndexKindNsx)))
      return IndexNothing;

    int r = 0;
    bool stopped = false;
    uint32_t rec = 0;
    // Keys that lie whole in the page, in an order the compare keeps, are
    // searched by halves: the scan below stops at the first position whose
    // key meets the stop rule, and on a sorted page those positions follow
    // all the others.
    const bool whole = !leaf || (currentKind != IndexKindNsx && !isCompactKind(currentKind));
    if (whole && ordered && count > 0) {
      auto stops = [&](int a, int* ra, uint32_t* reca) {
        EntryKey(buf, a, pk, reca);
        *ra = CompareIndexKeys(pk, key, length, t);
        if (*ra == 0 && inexact) *ra = (key[0] & 0x80) ? -1 : 1;
        return !desc ? *ra >= 0 : *ra > 0;
      };
      int lo = 1, hi = count + 1, rHi = 0;
      uint32_t recHi = 0;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        int rm;
        uint32_t recm;
        if (stops(mid, &rm, &recm)) {
          hi = mid;
          rHi = rm;
          recHi = recm;
        } else {
          lo = mid + 1;
        }
      }
      if (hi <= count) {
        stopped = true;
        r = rHi, rec = recHi;
      } else if (desc && currentKind != IndexKindNsx) {
        stopped = true;
        hi = count;
        stops(count, &r, &rec);
      } else {
        hi = count;
      }
      lv.position = hi;
    }
    // A compact leaf is decoded entry by entry, each key on the one before.
    // Its keys compared by their bytes are compared from the first byte the
    // new key may differ in: the bytes it keeps of the previous key, up to
    // where that key still matched.
    const bool compactLeaf = leaf && isCompactKind(currentKind);
    CompactLeaf cl;
    int entry = CompactLeaf::kFirstEntry, keyBytes = CompactLeaf::kSize, matched = 0;
    if (compactLeaf) {
      if (!cl.Open(buf, ix->keyLength, t)) return Damaged();
      std::memset(pk, cl.fill, size_t(ix->keyLength));
      pk[ix->keyLength] = 0;
    }
    for (int a = 1; a <= count && !(whole && ordered); ++a) {
      lv.position = a;
      if (currentKind == IndexKindNsx && leaf) {
        if (!NsxLeafKeyAt(buf, pk, &rec, a)) return IndexError;
      } else if (compactLeaf) {
        int duplicate, stored;
        if (!cl.Next(&entry, &keyBytes, pk, &rec, &duplicate, &stored)) return Damaged();
        if (ordered) {
          int i = std::min(matched, duplicate);
          while (i < length && pk[i] == key[i]) ++i;
          matched = i;
          r = i < length ? int(pk[i]) - int(key[i]) : 0;
        } else {
          if (oemKeys(ix) && t == 'C') oemToAnsi(reinterpret_cast<char*>(pk + duplicate), size_t(stored));
          r = CompareIndexKeys(pk, key, length, t);
        }
      } else {
        EntryKey(buf, a, pk, &rec);
      }
      if (!compactLeaf) r = CompareIndexKeys(pk, key, length, t);
      if (r == 0 && inexact) r = (key[0] & 0x80) ? -1 : 1;
      if (!desc ? r >= 0 : (r > 0 || (a == count && currentKind != IndexKindNsx))) {
        stopped = true;
        break;
      }
    }

    if (stopped) {
      if (leaf) {
        if (r == 0) {
          *record = rec;
          return IndexOnKey;
        }
        return (desc && r <= 0) ? IndexPastLast : IndexOnOtherKey;
      }
      page = EntryChildPage(buf, lv.position);
      if (!DescendOneLevel()) return IndexError;
      continue;
    }

    if (leaf) {
      if (currentKind != IndexKindNtx && currentKind != IndexKindNsx)
        return desc ? IndexOnOtherKey : IndexNothing;
      // The next key in order is the separator of an ancestor.
      int l;
      uint32_t ancestorPage;
      if (!FindAncestorWithNext(&l, &ancestorPage)) return IndexNothing;
      currentLevel = l;
      if (LoadIndexPage(ancestorPage, false, false)) return IndexError;
      EntryKey(LevelPage(l), levels[l].position, pk, &rec);
      if (CompareIndexKeys(pk, key, length, t) == 0 && !inexact) {
        *record = rec;
        return IndexOnKey;
      }
      return IndexOnOtherKey;
    }
    if (isFoxKind(currentKind)) return desc ? IndexOnOtherKey : IndexNothing;
    lv.position = count + 1;
    page = EntryChildPage(buf, count + 1);
    if (page == 0 && currentKind != IndexKindKesx) return desc ? IndexOnOtherKey : IndexNothing;
    if (!DescendOneLevel()) return IndexError;
  }
}

int KesCompositeIndexReader::IndexNextKey(char* key, uint32_t* record) {
  for (;;) {
    IndexLevel& lv = levels[currentLevel];
    if (lv.loaded) {
      const uint8_t* buf = LevelPage(currentLevel);
      const bool leaf = IsLeafPage(buf);
      const int count = lv.keyCount;
      if (count == 0 && !(!leaf && (currentKind == IndexKindNdx || currentKind == IndexKindNsx)))
        return IndexNothing;
      int limit = count + ((!leaf && hasExtraChild(currentKind)) ? 1 : 0);
      if (lv.position < limit) {
        ++lv.position;
        if (leaf) return ReadKeyAt(lv.position, key, record);
        uint32_t child = EntryChildPage(buf, lv.position);
        if (!DescendOneLevel()) return IndexError;
        if (LoadIndexPage(child, true, true)) return IndexError;
        continue;
      }
    }
    int l;
    uint32_t page;
    if (!FindAncestorWithNext(&l, &page)) return IndexPastLast;
    currentLevel = l;
    if (LoadIndexPage(page, false, true)) return IndexError;
    if (currentKind == IndexKindNtx || currentKind == IndexKindNsx)
      return ReadKeyAt(levels[l].position, key, record);
  }
}

int KesCompositeIndexReader::IndexPreviousKey(char* key, uint32_t* record) {
  IndexLevel& lv = levels[currentLevel];
  if (!lv.loaded || lv.keyCount == 0) return IndexNothing;
  if (lv.position <= 0) return IndexBeforeFirst;
  if (IsLeafPage(LevelPage(currentLevel))) {
    if (lv.position > 1) {
      --lv.position;
      return ReadKeyAt(lv.position, key, record);
    }
    int l = currentLevel;
    while (l > 0 && levels[l].position <= 1) --l;
    currentLevel = l;
    if (!levels[l].loaded) return IndexBeforeFirst;
    if (LoadIndexPage(levels[l].page, false, true)) return IndexError;
    if (--levels[l].position <= 0) return IndexBeforeFirst;
    if (currentKind == IndexKindNtx || currentKind == IndexKindNsx)
      return ReadKeyAt(levels[l].position, key, record);
  }
  const IndexLevel& at = levels[currentLevel];
  if (at.position > at.keyCount + (hasExtraChild(currentKind) ? 1 : 0)) return IndexNothing;
  return DescendToLastKey(EntryChildPage(LevelPage(currentLevel), at.position), key, record);
}

int KesCompositeIndexReader::DescendToLastKey(uint32_t page, char* key, uint32_t* record) {
  for (;;) {
    if (!DescendOneLevel()) return IndexError;
    if (LoadIndexPage(page, false, true)) return IndexError;
    IndexLevel& lv = levels[currentLevel];
    const uint8_t* buf = LevelPage(currentLevel);
    const bool leaf = IsLeafPage(buf);
    lv.position = lv.keyCount + ((!leaf && hasExtraChild(currentKind)) ? 1 : 0);
    if (lv.position <= 0) return IndexNothing;
    if (leaf) return ReadKeyAt(lv.position, key, record);
    page = EntryChildPage(buf, lv.position);
  }
}

int KesCompositeIndexReader::SeekIndexKey(IndexFile* index, const char* value,
                                          uint32_t* record) {
  return SeekIndexValue(index, value, record, index ? index->keyLength : 0);
}

int KesCompositeIndexReader::SeekIndexValue(IndexFile* index, const char* value,
                                            uint32_t* record, int length) {
  if (!index) {
    indexStatus = IndexStatusNoIndex;
    return IndexError;
  }
  if (index != currentIndex) SelectIndex(index, true);
  indexStatus = IndexStatusOk;
  currentLevel = 0;
  const int kl = index->keyLength;
  const char t = char(index->keyType & 0xFF);
  // Past the key the compare would read what is not part of it.
  int compareLength = length < 0 ? 0 : length > kl ? kl : length;
  std::memset(searchKey, 0, sizeof searchKey);
  int copy = SearchValueIsDouble(index) ? 8 : compareLength;
  if (copy > 0 && value) std::memcpy(searchKey, value, size_t(copy));
  int inexact = 0;
  bool zeroBcd = false;
  if (currentKind != IndexKindNdx && currentKind != IndexKindMdx) {
    EncodeSearchKey(searchKey, index, currentKind, &inexact);
  } else if (currentKind == IndexKindMdx && t == 'N') {
    double v;
    std::memcpy(&v, searchKey, 8);
    BuildBcdKey(v, searchKey);
    zeroBcd = v == 0.0;
  }
  int d = SearchIndexTree(index->rootPage, searchKey, record, compareLength, inexact);
  if (zeroBcd && d != IndexOnKey && d != IndexError) {
    // Other writers store 0 with the exponent of 0.x and no digits
    // (34 01 00 ...), below the smallest positive key: look for that form
    // too, and stand where the first search stood when neither is there.
    uint8_t first[12];
    std::memcpy(first, searchKey, sizeof first);
    std::memset(searchKey, 0, 12);
    storeU16(searchKey, kBcdZeroExponent);
    currentLevel = 0;
    int z = SearchIndexTree(index->rootPage, searchKey, record, compareLength, inexact);
    if (z == IndexOnKey || z == IndexError) return z;
    std::memcpy(searchKey, first, sizeof first);
    currentLevel = 0;
    d = SearchIndexTree(index->rootPage, searchKey, record, compareLength, inexact);
  }
  if (d == IndexError || d == IndexOnKey || !index->descending ||
      !stepsSwapWhenDescending(currentKind))
    return d;

  // A descending index stands on the key before the landing point.
  uint32_t rec = 0;
  char* found = reinterpret_cast<char*>(stepKey);
  int r;
  if (d == IndexPastLast) {
    const IndexLevel& lv = levels[currentLevel];
    if (!lv.loaded || lv.position < 1 || lv.position > lv.keyCount) return IndexNothing;
    r = ReadKeyAt(lv.position, found, &rec);
  } else {
    r = IndexPreviousKey(found, &rec);
  }
  if (r == IndexError) return IndexError;
  if (r == IndexNothing || r == IndexBeforeFirst) return IndexNothing;
  uint8_t again[kIndexKeyBufferSize];
  std::memcpy(again, stepKey, sizeof again);
  int inexactAgain = 0;
  EncodeSearchKey(again, index, currentKind, &inexactAgain);
  if (CompareIndexKeys(again, searchKey, compareLength, t) != 0 || inexact)
    return IndexOnOtherKey;
  *record = rec;
  return IndexOnKey;
}

// The start of every step: an index is given, and it is the current one
// with its page loaded again.
int KesCompositeIndexReader::BeginStep(IndexFile* index) {
  if (!index) {
    indexStatus = IndexStatusNoIndex;
    return IndexError;
  }
  indexStatus = IndexStatusOk;
  if (index != currentIndex && SelectIndex(index, false)) return IndexError;
  return 0;
}

int KesCompositeIndexReader::IndexSkip(IndexFile* index, char* key, uint32_t* record,
                                       bool forward) {
  if (BeginStep(index)) return IndexError;
  // A descending FoxPro, NSX or kesx index keeps its keys in ascending order.
  if (index->descending && stepsSwapWhenDescending(currentKind)) forward = !forward;
  return forward ? IndexNextKey(key, record) : IndexPreviousKey(key, record);
}

int KesCompositeIndexReader::IndexSkipNext(IndexFile* index, char* key, uint32_t* record) {
  return IndexSkip(index, key, record, true);
}

int KesCompositeIndexReader::IndexSkipPrevious(IndexFile* index, char* key, uint32_t* record) {
  return IndexSkip(index, key, record, false);
}

int KesCompositeIndexReader::CountIndexEntries(IndexFile* index, uint64_t limit, uint64_t* count) {
  *count = 0;
  if (BeginStep(index)) return IndexError;
  // Depth first from the root, each level's position the child it went
  // down to. A sound tree reaches each page once: more visits than the
  // file has pages is a page reached twice.
  int64_t visitsLeft = index->fileLength / index->pageSize + 1;
  currentLevel = 0;
  if (LoadIndexPage(index->rootPage, true, true)) return IndexError;
  // In NTX and NSX trees the keys of interior pages are entries too.
  const bool interiorKeys = currentKind == IndexKindNtx || currentKind == IndexKindNsx;
  uint64_t n = 0;
  for (;;) {
    IndexLevel& lv = levels[currentLevel];
    const uint8_t* buf = LevelPage(currentLevel);
    const bool leaf = IsLeafPage(buf);
    if (lv.position == 0 && (leaf || interiorKeys)) n += uint64_t(std::max(lv.keyCount, 0));
    if (n > limit) break;
    const int last = lv.keyCount + (hasExtraChild(currentKind) ? 1 : 0);
    if (!leaf && lv.position < last) {
      ++lv.position;
      const uint32_t child = EntryChildPage(buf, lv.position);
      // The last pointer of some writers' pages leads nowhere.
      if (child == 0 && currentKind != IndexKindKesx && lv.position == last && hasExtraChild(currentKind)) continue;
      if (--visitsLeft < 0) return Damaged();
      if (!DescendOneLevel() || LoadIndexPage(child, true, true)) return IndexError;
      continue;
    }
    if (currentLevel == 0) break;
    --currentLevel;
    if (LoadIndexPage(levels[currentLevel].page, false, true)) return IndexError;
  }
  // The next use of the index starts from its root.
  currentLevel = 0;
  levels[0].position = 0;
  *count = n;
  return 0;
}

int KesCompositeIndexReader::IndexCurrentKey(IndexFile* index, char* key, uint32_t* record) {
  if (BeginStep(index)) return IndexError;
  const IndexLevel& lv = levels[currentLevel];
  if (!lv.loaded || lv.keyCount == 0) return IndexNothing;
  if (lv.position <= 0) return IndexBeforeFirst;
  if (lv.position > lv.keyCount) return IndexPastLast;
  return ReadKeyAt(lv.position, key, record);
}

}  // namespace kes
