/*
** Report library files: pages, slots, chains, the directory and the page
** cache (see reportfile/library_file.h for the layout).
**
** Invariants the routines keep:
**   - a cached page is written back before its entry is reused; a failed
**     write-back keeps the page dirty in the cache and is reported (261);
**   - the header page is written through whenever header fields change;
**   - the directory is changed in place only for one entry at a time, and
**     rebuilt (compaction) by writing the new chain completely before the
**     header points at it and the old chain is freed;
**   - nothing read from the file is trusted: the header's geometry is
**     checked on open, every slot number is checked against the slot
**     count, and chain walks are bounded.
*/
#include "reportfile/report_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/edition.h"
#include "platform/char_case.h"
#include "platform/bytes.h"
#include "platform/helpers.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr int kHeaderMarker = 1;
constexpr int kHeaderRevision = 3;
// The first three bytes of a slot are its link, so a 32-byte slot carries 29 data bytes.
constexpr int kFirstDataByte = 3;
constexpr int kEntryFixedBytes = 5;   // name length, first slot

// File locks standing for the sharing modes of the system's open call:
// a caller that denies others writing or reading locks the file, shared
// when it only reads, exclusive when it writes or denies reading.
int lockModeFor(unsigned share, bool writes) {
  // A result of 0 means that no lock is taken. With kLibShareDenyWrite, readers share the file
  // among themselves, while a writer needs it alone.
  switch (share & 0x70) {
    case kLibShareExclusive:
    case kLibShareDenyRead: return LOCK_EX;
    case kLibShareDenyWrite: return writes ? LOCK_EX : LOCK_SH;
    default: return 0;
  }
}

// Returns a descriptor, or -1 with errno set and nothing left open. The lock belongs to the open
// file and goes when the descriptor is closed.
int openLocked(const std::string& path, int oflags, unsigned share) {
  // Opened without waiting: only a regular file is a library.
  int fd = ::open(path.c_str(), oflags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return -1;
  }
  // O_NONBLOCK was wanted only for the open itself; the other status flags are kept.
  if (const int fl = fcntl(fd, F_GETFL); fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  int mode = lockModeFor(share, (oflags & O_ACCMODE) != O_RDONLY);
  // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other opener.
  if (mode && ::flock(fd, mode | LOCK_NB) != 0) {
    ::close(fd);
    errno = EACCES;  // in use by another opener
    return -1;
  }
  return fd;
}

struct ErrorWord {
  int code;
  const char* word;
};
// Codes without an entry here are shown as a hexadecimal number by LibraryErrorText.
constexpr ErrorWord kErrorWords[] = {
    {kLibErrMemory, "insufficient memory"}, {kLibErrDisk, "disk error"},
    {kLibErrDiskFull, "disk full"},         {kLibErrOpen, "cannot open file"},
    {kLibErrRevision, "invalid file revision"}, {kLibErrNameInUse, "name in use"},
    {kLibErrNoSuchName, "no such name"},
};

// Each of these sizes divides the 512-byte page evenly, so a slot never crosses a page boundary
// and one cached page holds it whole.
bool validSlotSize(unsigned size) {
  return size == 32 || size == 64 || size == 128 || size == 256 || size == 512;
}

}  // namespace

// Rounds down to a slot size, within 32 to 512: 63 gives 32, 64 gives 64, 200 gives 128, and 512
// or more gives 512.
uint16_t librarySlotSizeFor(int r) {
  if (r < 64) return 32;
  if (r < 128) return 64;
  if (r < 256) return 128;
  if (r < 512) return 256;
  return 512;
}

void LibraryDirectoryNode::SetName(std::string_view text) {
  size_t n = std::min(text.size(), size_t(kLibraryNameMax));
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
}

// ---- Handles and the page cache ----

bool ReportFiles::EnsurePageCache() {
  if (m_pPageCache) return true;
  m_pPageCache.reset(new (std::nothrow) PageCache());
  if (!m_pPageCache) return false;
  m_nLibraryUseCounter = 0;
  return true;
}

// Dirty pages are not written here, so changes have to be flushed before the cache is dropped.
void ReportFiles::FreeLibraryPageCache() { m_pPageCache.reset(); }

// The cache is made along with the first handle, because FetchLibraryPage uses it without a test.
// The new handle has no file yet; the caller opens one or deletes the handle.
LibraryHandle* ReportFiles::NewHandle() {
  if (!EnsurePageCache()) {
    SetLibraryError(kLibErrMemory);
    return nullptr;
  }
  LibraryHandle* h = new (std::nothrow) LibraryHandle();
  if (!h) SetLibraryError(kLibErrMemory);
  return h;
}

// A short write counts as a failure. The dirty mark is cleared only after the whole page was
// written, so a failed page can be tried again.
bool ReportFiles::WriteBackPage(LibraryCacheEntry& e) {
  ssize_t n = ::pwrite(e.file, e.data, kLibraryPageSize, off_t(e.page) * kLibraryPageSize);
  if (n != kLibraryPageSize) return false;
  e.dirty = 0;
  return true;
}

// Keeps the use counter from wrapping, which would make the newest pages look the oldest. Above
// 0x80000000 the six entries are stamped 1 to 6 in their present order of age and the counter goes
// on at 7.
void ReportFiles::RenumberStamps() {
  if (m_nLibraryUseCounter <= 0x80000000u) return;
  std::array<LibraryCacheEntry*, kLibraryCacheEntries> order;
  for (int i = 0; i < kLibraryCacheEntries; ++i) order[size_t(i)] = &(*m_pPageCache)[size_t(i)];
  std::stable_sort(order.begin(), order.end(),
                   [](const LibraryCacheEntry* a, const LibraryCacheEntry* b) { return a->stamp < b->stamp; });
  for (int i = 0; i < kLibraryCacheEntries; ++i) order[size_t(i)]->stamp = uint32_t(i + 1);
  m_nLibraryUseCounter = kLibraryCacheEntries + 1;
}

// Returns the cached entry for a page, loading it into the least recently used entry if needed. A
// page equal to pageCount extends the file by one zeroed page; anything beyond that is an error.
// The entry may be reused by a later fetch, so pointers into it must not be kept across other
// calls that fetch pages.
LibraryCacheEntry* ReportFiles::FetchLibraryPage(LibraryHandle* h, int32_t page) {
  PageCache& cache = *m_pPageCache;
  for (LibraryCacheEntry& e : cache) {
    // Pages are matched by descriptor number, and the system reuses those numbers. A closed
    // library must therefore leave no entries behind; see CloseLibraryFile.
    if (e.file == h->file && e.page == page) {
      e.stamp = m_nLibraryUseCounter++;
      RenumberStamps();
      return &e;
    }
  }
  LibraryCacheEntry* victim = &cache[0];
  for (LibraryCacheEntry& e : cache)
    if (e.stamp < victim->stamp) victim = &e;
  if (victim->file != -1 && victim->dirty && !WriteBackPage(*victim)) {
    // The page stays cached and dirty; nothing is lost yet.
    SetLibraryError(kLibErrDiskFull);
    return nullptr;
  }
  // From here the entry counts as empty until the page is complete, so a failed read or write
  // leaves no half-filled page that a later fetch could match.
  std::memset(victim->data, 0, sizeof victim->data);
  victim->file = -1;
  victim->dirty = 0;
  victim->stamp = 0;
  if (page > h->pageCount) {
    SetLibraryError(kLibErrPageRange);
    return nullptr;
  }
  if (page < h->pageCount) {
    ssize_t n = ::pread(h->file, victim->data, kLibraryPageSize, off_t(page) * kLibraryPageSize);
    if (n != kLibraryPageSize) {
      std::memset(victim->data, 0, sizeof victim->data);
      SetLibraryError(kLibErrDisk);
      return nullptr;
    }
  } else {
    // The header stores the page count in 16 bits, so 65535 pages is the limit.
    if (h->pageCount >= kLibraryMaxPages) {
      SetLibraryError(kLibErrFull);
      return nullptr;
    }
    // The zeroed page is written at once, so the file really has the page before pageCount
    // includes it.
    ssize_t n = ::pwrite(h->file, victim->data, kLibraryPageSize, off_t(page) * kLibraryPageSize);
    if (n != kLibraryPageSize) {
      SetLibraryError(kLibErrDiskFull);
      return nullptr;
    }
    ++h->pageCount;
    h->headerDirty = true;
  }
  victim->file = h->file;
  victim->page = page;
  victim->stamp = m_nLibraryUseCounter++;
  RenumberStamps();
  return victim;
}

// Turns a slot number into an address inside a cached page. With 128-byte slots there are 4 to a
// page, so slot 6 lies in page 1 at byte 256. A caller that changes the bytes must set dirty in
// the returned entry, or the change is lost when the page is evicted.
uint8_t* ReportFiles::LocateLibrarySlot(LibraryHandle* h, int32_t slot, LibraryCacheEntry** entry) {
  if (slot < 0 || slot > kLibraryMaxSlot || slot >= h->slotCount) {
    SetLibraryError(kLibErrSlotRange);
    return nullptr;
  }
  LibraryCacheEntry* e = FetchLibraryPage(h, slot / h->slotsPerPage);
  if (!e) return nullptr;
  if (entry) *entry = e;
  return e->data + size_t(slot % h->slotsPerPage) * h->slotSize;
}

// Works on m_pLibraryWorkHandle, which the caller must have set. Mode 0 writes the dirty pages and
// keeps them cached; mode 1 also gives up the entries. One failed page does not stop the others
// from being written, but it makes the result nonzero.
int ReportFiles::FlushLibraryCache(int mode) {
  LibraryHandle* h = m_pLibraryWorkHandle;
  if (!h || !m_pPageCache) return 0;
  int failed = 0;
  for (LibraryCacheEntry& e : *m_pPageCache) {
    if (e.file != h->file) continue;
    if (e.dirty && !WriteBackPage(e)) failed = SetLibraryError(kLibErrDiskFull);
    if (mode == 1) {
      e.file = -1;
      e.stamp = 0;
      e.dirty = 0;
    }
  }
  return failed;
}

// ---- Header ----

int ReportFiles::WriteLibraryHeader(LibraryHandle* h) {
  if (!h->headerDirty) return 0;
  LibraryCacheEntry* e = nullptr;
  // This has to come before the fields are stored: in a new library it appends page 0 and raises
  // pageCount, and the raised value belongs in the header.
  uint8_t* p = LocateLibrarySlot(h, 0, &e);
  if (!p) return 1;
  storeLibraryLink(p, 0);
  p[3] = kHeaderMarker;
  p[4] = h->revision == 2 ? 2 : kHeaderRevision;
  storeU32(p + 5, uint32_t(h->freeHead));
  storeU32(p + 9, uint32_t(h->directorySlot));
  storeU32(p + 13, uint32_t(h->slotCount));
  storeU16(p + 17, h->pageCount);
  storeU16(p + 19, h->slotSize);
  // The fields end at byte 23, so the header fits even the smallest slot of 32 bytes.
  storeU16(p + 21, uint16_t(h->kind));
  e->dirty = 1;
  if (!WriteBackPage(*e)) return SetLibraryError(kLibErrDiskFull);
  // Cleared only after the write, so after a failure the next call tries again.
  h->headerDirty = false;
  return 0;
}

int ReportFiles::InitLibraryHeader(LibraryHandle* h, int16_t kind, uint16_t slotSize) {
  h->freeHead = 0;
  h->directorySlot = 1;
  // Slot 0 is the header and slot 1 the directory. A fresh page is all zero, which already reads
  // as a directory of no entries with no further slot, so nothing has to be stored in slot 1.
  h->slotCount = 2;
  h->pageCount = 0;
  h->cursorSlot = 0;
  h->kind = kind;
  h->slotSize = slotSize;
  h->slotsPerPage = uint8_t(kLibraryPageSize / slotSize);
  h->revision = kHeaderRevision;
  // With smaller slots both lie in page 0, which WriteLibraryHeader appends. Here the directory
  // needs a page of its own, and page 0 has to be fetched first because the file grows by one page
  // at a time.
  if (slotSize == kLibraryPageSize) {
    // Header and directory lie in pages 0 and 1.
    if (!FetchLibraryPage(h, 0)) return 1;
    LibraryCacheEntry* dir = FetchLibraryPage(h, 1);
    if (!dir) return 1;
    if (!WriteBackPage(*dir)) return SetLibraryError(kLibErrDiskFull);
  }
  h->headerDirty = true;
  return WriteLibraryHeader(h);
}

int ReportFiles::ReadLibraryHeader(LibraryHandle* h, int16_t* kind) {
  // Provisional geometry: enough to reach slot 0.
  h->slotSize = 32;
  h->slotsPerPage = 16;
  h->slotCount = 1;
  h->pageCount = 1;
  uint8_t* p = LocateLibrarySlot(h, 0, nullptr);
  if (!p) {
    if (LibraryError == 0) SetLibraryError(kLibErrDisk);
    return 1;
  }
  ByteReader r(p, 23);
  r.skip(3);
  uint8_t marker = r.u8();
  uint8_t revision = r.u8();
  if (marker != kHeaderMarker || (revision != 2 && revision != 3)) return SetLibraryError(kLibErrRevision);
  int32_t freeHead = r.i32();
  int32_t directory = r.i32();
  int32_t slotCount = r.i32();
  uint16_t pageCount = r.u16();
  uint16_t slotSize = r.u16();
  int16_t storedKind = r.i16();
  if (slotSize == 0) slotSize = 32;
  // A damaged header must not steer addressing: the geometry has to be one
  // the library could have written and every link must lie in the file.
  struct stat st{};
  // The slots must fit the pages: 10 pages of 32-byte slots hold at most 160. At least two slots
  // are needed for header and directory. The handle takes over the values only after all tests
  // have passed.
  if (!validSlotSize(slotSize) || pageCount == 0 || slotCount < 2 || slotCount > kLibraryMaxSlot + 1 ||
      directory < 1 || directory >= slotCount || freeHead < 0 || freeHead >= slotCount ||
      int64_t(slotCount) > int64_t(pageCount) * (kLibraryPageSize / slotSize) ||
      ::fstat(h->file, &st) != 0 || st.st_size < off_t(pageCount) * kLibraryPageSize)
    return SetLibraryError(kLibErrRevision);
  h->freeHead = freeHead;
  h->directorySlot = directory;
  h->slotCount = slotCount;
  h->pageCount = pageCount;
  h->cursorSlot = 0;
  h->kind = storedKind;
  h->slotSize = slotSize;
  h->slotsPerPage = uint8_t(kLibraryPageSize / slotSize);
  h->revision = revision;
  h->headerDirty = false;
  if (kind) *kind = storedKind;
  return 0;
}

// ---- Open, create, close ----

LibraryHandle* ReportFiles::CreateLibrary(const std::string& fileName, unsigned openFlags,
                                               std::string* fullPath, int16_t kind,
                                               int requestedSlotSize) {
  LibraryError = 0;
  LibraryHandle* h = NewHandle();
  if (!h) return nullptr;
  uint16_t slotSize = librarySlotSizeFor(requestedSlotSize);
  if (fullPath) *fullPath = fileName;
  // O_EXCL makes the existence test and the creation one step.
  h->file = openLocked(fileName, O_RDWR | O_CREAT | O_EXCL, openFlags);
  if (h->file < 0) {
    delete h;
    SetLibraryError(kLibErrOpen);
    return nullptr;
  }
  m_pLibraryWorkHandle = h;
  if (InitLibraryHeader(h, kind, slotSize) != 0) {
    // Closing flushes the cache and can report an error of its own, so the first cause is kept and
    // put back.
    int error = LibraryError;
    CloseLibraryFile(h);
    LibraryError = error;
    return nullptr;
  }
  return h;
}

// The kind parameter works both ways: for an empty file it supplies the kind to store, for an
// existing library it receives the stored one. It may be null. The requested slot size matters
// only for an empty file.
LibraryHandle* ReportFiles::OpenLibrary(const std::string& fileName, unsigned shareFlags,
                                             unsigned accessFlags, int16_t* kind,
                                             int requestedSlotSize) {
  LibraryError = 0;
  LibraryHandle* h = NewHandle();
  if (!h) return nullptr;
  std::string path = fileName;
  // Equal lengths mean that the name has no extension; only then is the edition's added.
  if (withoutExtension(path).size() == path.size()) {
    path += "." + std::string(editionNames().libraryExt);
    // The extension is ours; the file on disk may spell it in any case.
    if (!pathExists(path)) {
      std::string folder(folderPart(path));
      std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(path));
      if (!found.empty()) path = found;
    }
  }
  // Write-only access also opens for reading and writing, since a page is read before part of it
  // is changed.
  int access = (accessFlags & 3) == kLibRead ? O_RDONLY : O_RDWR;
  h->file = openLocked(path, access, shareFlags);
  if (h->file < 0) {
    delete h;
    SetLibraryError(kLibErrOpen);
    return nullptr;
  }
  m_pLibraryWorkHandle = h;
  off_t length = ::lseek(h->file, 0, SEEK_END);
  int failed;
  // An empty file is made into a library instead of being refused.
  if (length == 0)
    failed = InitLibraryHeader(h, kind ? *kind : int16_t(0), librarySlotSizeFor(requestedSlotSize));
  else
    failed = ReadLibraryHeader(h, kind);
  if (failed) {
    int error = LibraryError;
    CloseLibraryFile(h);
    LibraryError = error;
    return nullptr;
  }
  return h;
}

void ReportFiles::CloseLibraryFile(LibraryHandle* h) {
  // FlushLibraryCache acts on the work handle, so it is set first. The flush must come before the
  // close: it needs the descriptor, and it removes the pages that a later file with the same
  // number would otherwise match.
  m_pLibraryWorkHandle = h;
  FlushLibraryCache(1);
  ::close(h->file);
  if (m_pReportLibrary == h) m_pReportLibrary = nullptr;
  m_pLibraryWorkHandle = nullptr;
  delete h;
}

int ReportFiles::CloseLibrary(LibraryHandle* h) {
  LibraryError = 0;
  if (!h) return 0;
  CloseLibraryFile(h);
  // LibraryError was cleared above, so it is set here only when the closing flush failed.
  return LibraryError ? 1 : 0;
}

// ---- Chains ----

void ReportFiles::SeekLibraryChain(LibraryHandle* h, int32_t slot) {
  LibraryError = 0;
  if (!h) return;
  m_pLibraryWorkHandle = h;
  h->cursorSlot = slot;
  h->cursorOffset = kFirstDataByte;
}

// The public routines clear LibraryError, set the work handle and write a changed header.
// ReadChain, WriteChain and FreeChain do none of this, so that several of them can be combined
// into one operation with one result.
int ReportFiles::ReadLibraryEntry(LibraryHandle* h, uint32_t count, void* destination) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrChainEnd);
  m_pLibraryWorkHandle = h;
  int failed = ReadChain(h, count, destination);
  if (WriteLibraryHeader(h) != 0) failed = 1;
  return failed;
}

// Reads across slot borders as if the chain were one stream. With 32-byte slots, 40 bytes from the
// start of a chain are 29 from the first slot and 11 from the second, which leaves the cursor at
// offset 14. After a failure the destination may be partly filled and the cursor moved.
int ReportFiles::ReadChain(LibraryHandle* h, uint32_t count, void* destination) {
  if (count == 0) return 0;
  if (h->cursorSlot == 0) return SetLibraryError(kLibErrChainEnd);
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    // The link is followed only when more bytes are wanted. Reading exactly to the end of a chain
    // therefore succeeds and leaves the cursor in the last slot, where WriteChain can append.
    if (h->cursorOffset >= h->slotSize) {
      uint8_t* p = LocateLibrarySlot(h, h->cursorSlot, nullptr);
      if (!p) return 1;
      int32_t next = loadLibraryLink(p);
      if (next == 0) return SetLibraryError(kLibErrChainEnd);
      h->cursorSlot = next;
      h->cursorOffset = kFirstDataByte;
    }
    uint8_t* p = LocateLibrarySlot(h, h->cursorSlot, nullptr);
    if (!p) return 1;
    uint32_t n = std::min<uint32_t>(count, uint32_t(h->slotSize - h->cursorOffset));
    std::memcpy(out, p + h->cursorOffset, n);
    out += n;
    count -= n;
    h->cursorOffset = uint16_t(h->cursorOffset + n);
  }
  return 0;
}

int ReportFiles::WriteLibraryEntry(LibraryHandle* h, uint32_t count, const void* source,
                                        bool flush, bool overwrite) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrChainEnd);
  m_pLibraryWorkHandle = h;
  int failed = WriteChain(h, count, source, overwrite);
  if (WriteLibraryHeader(h) != 0) failed = 1;
  if (flush && FlushLibraryCache(0) != 0) failed = 1;
  return failed;
}

// With overwrite set, existing links are followed and slots are added only after the last one.
// Without it each new slot replaces the current slot's link, so the cursor must stand in the last
// slot of its chain, or the rest of the chain is cut off.
int ReportFiles::WriteChain(LibraryHandle* h, uint32_t count, const void* source, bool overwrite) {
  if (count == 0) return 0;
  if (h->cursorSlot == 0) return SetLibraryError(kLibErrChainEnd);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  while (count > 0) {
    if (h->cursorOffset >= h->slotSize) {
      // Kept aside because AllocLibrarySlot moves the cursor to the slot it hands out.
      int32_t current = h->cursorSlot;
      int32_t next = 0;
      if (overwrite) {
        uint8_t* p = LocateLibrarySlot(h, current, nullptr);
        if (!p) return 1;
        next = loadLibraryLink(p);
        if (next == 0) overwrite = false;  // past the chain's end: append
      }
      if (!overwrite) {
        next = AllocLibrarySlot(h);
        if (next == 0) return 1;
        // The allocation may have evicted the current slot's page.
        LibraryCacheEntry* e = nullptr;
        uint8_t* p = LocateLibrarySlot(h, current, &e);
        if (!p) return 1;
        storeLibraryLink(p, next);
        e->dirty = 1;
      }
      h->cursorSlot = next;
      h->cursorOffset = kFirstDataByte;
    }
    LibraryCacheEntry* e = nullptr;
    uint8_t* p = LocateLibrarySlot(h, h->cursorSlot, &e);
    if (!p) return 1;
    uint32_t n = std::min<uint32_t>(count, uint32_t(h->slotSize - h->cursorOffset));
    std::memcpy(p + h->cursorOffset, in, n);
    e->dirty = 1;
    in += n;
    count -= n;
    h->cursorOffset = uint16_t(h->cursorOffset + n);
  }
  return 0;
}

// Takes the head of the free list, or else the next slot at the end of the file. The cursor is
// left at the new slot's first data byte, ready for writing. A result of 0 means failure, which is
// unambiguous because slot 0 is the header.
int32_t ReportFiles::AllocLibrarySlot(LibraryHandle* h) {
  int32_t slot;
  LibraryCacheEntry* e = nullptr;
  uint8_t* p;
  if (h->freeHead != 0) {
    slot = h->freeHead;
    p = LocateLibrarySlot(h, slot, &e);
    if (!p) return 0;
    int32_t next = loadLibraryLink(p);
    if (next >= h->slotCount) {
      SetLibraryError(kLibErrSlotRange);
      return 0;
    }
    h->freeHead = next;
  } else {
    // The quotient is the page the new slot would lie in. With 16 slots to a page the page limit
    // is met at 1048560 slots, well before the largest slot number.
    if (h->slotCount > kLibraryMaxSlot || h->slotCount / h->slotsPerPage >= kLibraryMaxPages) {
      SetLibraryError(kLibErrFull);
      return 0;
    }
    // The count is raised first because LocateLibrarySlot refuses a slot that is not below it; a
    // failure takes the step back.
    slot = h->slotCount++;
    p = LocateLibrarySlot(h, slot, &e);
    if (!p) {
      --h->slotCount;
      return 0;
    }
  }
  // A slot from the free list still links to the next free one. Without this the new chain would
  // run on into the free list.
  storeLibraryLink(p, 0);
  e->dirty = 1;
  h->cursorSlot = slot;
  h->cursorOffset = kFirstDataByte;
  h->headerDirty = true;
  return slot;
}

// Returns the first slot of a new chain, or 0. No directory entry refers to it yet; the caller
// records it through AddLibraryEntry or UpdateLibraryEntrySlot.
int32_t ReportFiles::AllocLibraryChain(LibraryHandle* h) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrChainEnd), 0;
  m_pLibraryWorkHandle = h;
  int32_t slot = AllocLibrarySlot(h);
  if (WriteLibraryHeader(h) != 0) return 0;
  return slot;
}

int ReportFiles::FreeLibraryChain(LibraryHandle* h, int32_t firstSlot) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrChainEnd);
  m_pLibraryWorkHandle = h;
  int failed = FreeChain(h, firstSlot);
  if (WriteLibraryHeader(h) != 0) failed = 1;
  return failed;
}

// Puts the whole chain in front of the free list. With free head 9 and the chain 5, 7, slot 7 is
// linked to 9 and 5 becomes the head, giving 5, 7, 9. The caller has to write the header
// afterwards.
int ReportFiles::FreeChain(LibraryHandle* h, int32_t firstSlot) {
  if (firstSlot == 0) return 0;
  // The walk is bounded by the slot count, so a looping chain in a
  // damaged file ends as an error.
  int32_t slot = firstSlot;
  for (int32_t steps = 0; steps < h->slotCount; ++steps) {
    LibraryCacheEntry* e = nullptr;
    uint8_t* p = LocateLibrarySlot(h, slot, &e);
    if (!p) return 1;
    int32_t next = loadLibraryLink(p);
    // The link bytes are spared, since they hold the chain together. Cleared data makes a reused
    // slot start out like one in a fresh page.
    std::memset(p + kFirstDataByte, 0, size_t(h->slotSize - kFirstDataByte));
    e->dirty = 1;
    if (next == 0) {
      storeLibraryLink(p, h->freeHead);
      h->freeHead = firstSlot;
      h->headerDirty = true;
      return 0;
    }
    if (next >= h->slotCount) break;
    slot = next;
  }
  return SetLibraryError(kLibErrSlotRange);
}

// ---- Directory ----

int ReportFiles::ScanLibraryDirectory(LibraryHandle* h, std::optional<std::string_view> name) {
  DirectoryCursor& c = m_dirCursor;
  c = DirectoryCursor{};
  h->cursorSlot = h->directorySlot;
  h->cursorOffset = kFirstDataByte;
  uint8_t head[kEntryFixedBytes];
  if (ReadChain(h, 2, head) != 0) return SetLibraryError(kLibErrDirectory), -1;
  c.entryCount = loadU16(head);
  for (unsigned i = 0; i < c.entryCount; ++i) {
    // The position may be the very end of a slot, with the entry starting in the next one.
    // RewriteScannedEntry resumes from the same position and follows the link the same way.
    c.entrySlot = h->cursorSlot;
    c.entryOffset = h->cursorOffset;
    if (ReadChain(h, kEntryFixedBytes, head) != 0 || head[0] > kLibraryNameMax)
      return SetLibraryError(kLibErrDirectory), -1;
    c.nameLength = head[0];
    c.firstSlot = int32_t(loadU32(head + 1));
    if (ReadChain(h, c.nameLength, c.name) != 0) return SetLibraryError(kLibErrDirectory), -1;
    c.name[c.nameLength] = '\0';
    // A first slot of 0 marks a deleted entry; its name is still read, to get past it, but never
    // matches.
    if (c.firstSlot == 0)
      ++c.deletedCount;
    else if (name && equalNoCase1252(std::string_view(c.name, c.nameLength), *name))
      return 1;
  }
  return 0;
}

int ReportFiles::AppendLibraryDirectoryEntry(LibraryHandle* h, std::string_view name,
                                                  int32_t firstSlot) {
  // The cursor stands just past the last entry (after a scan that found
  // nothing).
  if (m_dirCursor.entryCount == 0xFFFF) return SetLibraryError(kLibErrFull);
  uint8_t entry[kEntryFixedBytes + kLibraryNameMax];
  size_t n = std::min(name.size(), size_t(kLibraryNameMax));
  entry[0] = uint8_t(n);
  storeU32(entry + 1, uint32_t(firstSlot));
  std::memcpy(entry + kEntryFixedBytes, name.data(), n);
  // The entry goes in before the count is raised, so an entry that could not be written completely
  // is not counted.
  if (WriteChain(h, uint32_t(kEntryFixedBytes + n), entry, false) != 0) return 1;
  uint8_t count[2];
  // The stored count includes deleted entries, because a scan has to step over them as well.
  storeU16(count, uint16_t(m_dirCursor.entryCount + 1));
  h->cursorSlot = h->directorySlot;
  h->cursorOffset = kFirstDataByte;
  if (WriteChain(h, 2, count, true) != 0) return 1;
  if (WriteLibraryHeader(h) != 0) return 1;
  return FlushLibraryCache(0);
}

// Rewrites the fixed bytes of the entry the last scan stopped at.
int ReportFiles::RewriteScannedEntry(LibraryHandle* h, int32_t firstSlot) {
  uint8_t fixed[kEntryFixedBytes];
  fixed[0] = m_dirCursor.nameLength;
  storeU32(fixed + 1, uint32_t(firstSlot));
  h->cursorSlot = m_dirCursor.entrySlot;
  h->cursorOffset = m_dirCursor.entryOffset;
  if (WriteChain(h, kEntryFixedBytes, fixed, true) != 0) return 1;
  if (WriteLibraryHeader(h) != 0) return 1;
  return FlushLibraryCache(0);
}

// Builds a list of the live entries in directory order, which the caller frees. Null stands for an
// empty directory as well as for a failure; LibraryError, zero beforehand, tells them apart.
LibraryDirectoryNode* ReportFiles::ReadDirectoryList(LibraryHandle* h, int* deleted) {
  *deleted = 0;
  h->cursorSlot = h->directorySlot;
  h->cursorOffset = kFirstDataByte;
  uint8_t head[kEntryFixedBytes];
  if (ReadChain(h, 2, head) != 0) return nullptr;
  unsigned count = loadU16(head);
  LibraryDirectoryNode* first = nullptr;
  LibraryDirectoryNode** tail = &first;
  for (unsigned i = 0; i < count; ++i) {
    char name[kLibraryNameMax + 1];
    bool ok = ReadChain(h, kEntryFixedBytes, head) == 0;
    if (ok && head[0] > kLibraryNameMax) ok = !SetLibraryError(kLibErrMemory);
    if (ok) ok = ReadChain(h, head[0], name) == 0;
    int32_t slot = int32_t(loadU32(head + 1));
    if (ok && slot == 0) {
      ++*deleted;
      continue;
    }
    LibraryDirectoryNode* node = ok ? new (std::nothrow) LibraryDirectoryNode() : nullptr;
    if (!node) {
      if (LibraryError == 0) SetLibraryError(kLibErrMemory);
      FreeLibraryNodes(first);
      return nullptr;
    }
    node->SetName(std::string_view(name, head[0]));
    node->firstSlot = slot;
    *tail = node;
    tail = &node->next;
  }
  return first;
}

LibraryDirectoryNode* ReportFiles::ReadLibraryDirectory(LibraryHandle* h) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrDirectory), nullptr;
  m_pLibraryWorkHandle = h;
  int deleted = 0;
  LibraryDirectoryNode* list = ReadDirectoryList(h, &deleted);
  m_dirCursor.deletedCount = deleted;
  return list;
}

void ReportFiles::FreeLibraryNodes(LibraryDirectoryNode* first) {
  while (first) {
    // Taken before the delete, which also frees the node's info and comment.
    LibraryDirectoryNode* next = first->next;
    delete first;
    first = next;
  }
}

// Returns a new node that the caller frees, or null.
LibraryDirectoryNode* ReportFiles::FindLibraryEntry(LibraryHandle* h, std::string_view name) {
  LibraryError = 0;
  if (!h) return SetLibraryError(kLibErrDirectory), nullptr;
  m_pLibraryWorkHandle = h;
  LibraryDirectoryNode* node = new (std::nothrow) LibraryDirectoryNode();
  if (!node) return SetLibraryError(kLibErrMemory), nullptr;
  // Cut to 80 characters before the search, because stored names are cut the same way and a longer
  // one would never match.
  node->SetName(name);
  int found = ScanLibraryDirectory(h, node->Name());
  if (found != 1) {
    if (found == 0) SetLibraryError(kLibErrNoSuchName);
    delete node;
    return nullptr;
  }
  node->firstSlot = m_dirCursor.firstSlot;
  // The search ignores case, so the node takes over the spelling in the directory.
  node->SetName(std::string_view(m_dirCursor.name, m_dirCursor.nameLength));
  return node;
}

int ReportFiles::AddLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node) {
  LibraryError = 0;
  if (!h || !node) return SetLibraryError(kLibErrDirectory);
  m_pLibraryWorkHandle = h;
  // A scan that finds nothing both proves the name unused and leaves the cursor behind the last
  // entry, where the append must start.
  int found = ScanLibraryDirectory(h, node->Name());
  if (found < 0) return 1;
  if (found == 1) return SetLibraryError(kLibErrNameInUse);
  return AppendLibraryDirectoryEntry(h, node->Name(), node->firstSlot);
}

// Only the entry is pointed at the new chain; the chain it named before is not freed.
int ReportFiles::UpdateLibraryEntrySlot(LibraryHandle* h, LibraryDirectoryNode* node) {
  LibraryError = 0;
  if (!h || !node) return SetLibraryError(kLibErrDirectory);
  m_pLibraryWorkHandle = h;
  int found = ScanLibraryDirectory(h, node->Name());
  if (found < 0) return 1;
  if (found == 0) return SetLibraryError(kLibErrNoSuchName);
  return RewriteScannedEntry(h, node->firstSlot);
}

int ReportFiles::DeleteLibraryEntryAndData(LibraryHandle* h, LibraryDirectoryNode* node) {
  return DeleteLibraryEntry(h, node, true);
}

int ReportFiles::DeleteLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node, bool freeChain) {
  LibraryError = 0;
  if (!h || !node) return SetLibraryError(kLibErrDirectory);
  m_pLibraryWorkHandle = h;
  if (DeleteEntryByName(h, node->Name(), freeChain) != 0) return 1;
  node->firstSlot = 0;
  return 0;
}

int ReportFiles::DeleteEntryByName(LibraryHandle* h, std::string_view name, bool freeChain) {
  int found = ScanLibraryDirectory(h, name);
  if (found < 0) return 1;
  if (found == 0) return SetLibraryError(kLibErrNoSuchName);
  int32_t chain = freeChain ? m_dirCursor.firstSlot : 0;
  // The entry is marked deleted before its chain is freed, so a failure in between cannot leave a
  // live entry naming free slots.
  if (RewriteScannedEntry(h, 0) != 0) return 1;
  if (FreeChain(h, chain) != 0) return 1;
  if (WriteLibraryHeader(h) != 0) return 1;
  // Removes the entry just marked, together with any deleted ones left from earlier.
  return CompactLibraryDirectory(h);
}

int ReportFiles::CompactLibraryDirectory(LibraryHandle* h) {
  int deleted = 0;
  LibraryDirectoryNode* live = ReadDirectoryList(h, &deleted);
  if (!live && LibraryError != 0) return 1;  // unreadable: left as it is
  if (deleted == 0) {
    FreeLibraryNodes(live);
    return 0;
  }
  // Build the new directory completely, then point the header at it, then
  // free the old chain: a failure on the way leaves the old directory.
  int failed = 0;
  int32_t newDirectory = AllocLibrarySlot(h);
  if (newDirectory == 0) failed = 1;
  unsigned count = 0;
  uint8_t bytes[kEntryFixedBytes + kLibraryNameMax];
  // A count of 0 holds the place; the real one is written over it once all entries are in.
  storeU16(bytes, 0);
  if (!failed) failed = WriteChain(h, 2, bytes, false);
  for (LibraryDirectoryNode* n = live; n && !failed; n = n->next, ++count) {
    size_t len = std::strlen(n->name);
    bytes[0] = uint8_t(len);
    storeU32(bytes + 1, uint32_t(n->firstSlot));
    std::memcpy(bytes + kEntryFixedBytes, n->name, len);
    failed = WriteChain(h, uint32_t(kEntryFixedBytes + len), bytes, false);
  }
  FreeLibraryNodes(live);
  if (!failed) {
    storeU16(bytes, uint16_t(count));
    h->cursorSlot = newDirectory;
    h->cursorOffset = kFirstDataByte;
    failed = WriteChain(h, 2, bytes, true);
  }
  // The new chain has to be in the file before the header names it.
  if (!failed) failed = FlushLibraryCache(0);
  int32_t oldDirectory = h->directorySlot;
  if (!failed) {
    h->directorySlot = newDirectory;
    h->headerDirty = true;
    if (WriteLibraryHeader(h) != 0) {
      h->directorySlot = oldDirectory;
      h->headerDirty = true;
      return 1;
    }
  }
  if (failed) {
    if (newDirectory != 0) {
      // Freeing the unfinished chain can raise errors of its own; the one that stopped the work is
      // what gets reported.
      int error = LibraryError;
      FreeChain(h, newDirectory);
      WriteLibraryHeader(h);
      LibraryError = error;
    }
    return 1;
  }
  if (FreeChain(h, oldDirectory) != 0) return 1;
  if (WriteLibraryHeader(h) != 0) return 1;
  return FlushLibraryCache(0);
}

// Appends an entry under the new name for the same chain, then deletes the old one. In this order
// the data always has at least one entry naming it.
int ReportFiles::RenameLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node,
                                         std::string_view newName) {
  LibraryError = 0;
  if (!h || !node) return SetLibraryError(kLibErrDirectory);
  m_pLibraryWorkHandle = h;
  newName = newName.substr(0, kLibraryNameMax);
  int found = ScanLibraryDirectory(h, node->Name());
  if (found < 0) return 1;
  if (found == 0) return SetLibraryError(kLibErrNoSuchName);
  // Copied now, since the next scan clears m_dirCursor.
  int32_t chain = m_dirCursor.firstSlot;
  std::string oldName(m_dirCursor.name, m_dirCursor.nameLength);
  if (!equalNoCase1252(oldName, newName)) {
    found = ScanLibraryDirectory(h, newName);
    if (found < 0) return 1;
    if (found == 1) return SetLibraryError(kLibErrNameInUse);
  } else if (ScanLibraryDirectory(h, std::nullopt) < 0) {
    return 1;
  }
  if (AppendLibraryDirectoryEntry(h, newName, chain) != 0) return 1;
  // The old entry stands before the new one, so the name finds it first.
  if (DeleteEntryByName(h, oldName, false) != 0) return 1;
  node->SetName(newName);
  node->firstSlot = chain;
  return 0;
}

// The text lies in a member buffer and lasts until the next call. A code without a word is shown
// in hexadecimal, so kLibErrChainEnd, 257, gives "Library error (101)".
const char* ReportFiles::LibraryErrorText() {
  for (const ErrorWord& w : kErrorWords) {
    if (w.code == LibraryError) {
      std::snprintf(m_szLibraryErrorText, sizeof m_szLibraryErrorText, "Library error (%s)", w.word);
      return m_szLibraryErrorText;
    }
  }
  std::snprintf(m_szLibraryErrorText, sizeof m_szLibraryErrorText, "Library error (%x)",
                unsigned(LibraryError));
  return m_szLibraryErrorText;
}

}  // namespace kes
