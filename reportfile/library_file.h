/*
** Report library files: many named entries in one file of 512-byte pages.
**
** The file is cut into slots of one size (32 to 512 bytes, fixed at
** creation). Every slot starts with a 3-byte link to the next slot of its
** chain (0 ends a chain); byte 0 of a link holds bits 16-23 of the slot
** number, bytes 1-2 bits 0-15 little-endian. Slot 0 is the header; the
** directory, the free list and every entry are chains. A chain is read and
** written as one byte stream made of the data bytes of its slots.
**
** This header holds the records of the container; the routines are members
** of ReportFiles (reportfile/report_files.h), which keeps the page cache
** and the pending error.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

inline constexpr int kLibraryPageSize = 512;
inline constexpr int32_t kLibraryMaxSlot = 0xFFFFFF;
inline constexpr int kLibraryMaxPages = 0xFFFF;
inline constexpr int kLibraryNameMax = 80;
inline constexpr int kLibraryCacheEntries = 6;

// Library kinds stored in the header.
enum LibraryKind : int16_t {
  kLibraryUserFunctions = 0,
  kLibraryOemReports = 2,   // older generation: OEM texts, read only
  kLibraryReports = 8,
};

// Open flags of the library routines (the values of the system's file
// open call): access in the low bits, sharing above.
enum LibraryOpenFlags : unsigned {
  kLibRead = 0x00,
  kLibWrite = 0x01,
  kLibReadWrite = 0x02,
  kLibShareCompat = 0x00,
  kLibShareExclusive = 0x10,
  kLibShareDenyWrite = 0x20,
  kLibShareDenyRead = 0x30,
  kLibShareDenyNone = 0x40,
};

// Pending library errors.
enum LibraryErrorCode : int {
  kLibErrSlotRange = 256,     // slot beyond 2^24-1 or not below the slot count
  kLibErrChainEnd = 257,      // read or write past a chain's end, or at slot 0
  kLibErrMemory = 258,
  kLibErrPageRange = 259,     // page beyond the end of the file
  kLibErrDisk = 260,          // page read failed or short; header unreadable
  kLibErrDiskFull = 261,      // a page could not be written
  kLibErrOpen = 262,
  kLibErrFull = 263,          // no further slot can be handed out
  kLibErrRevision = 264,      // header marker, revision or geometry wrong
  kLibErrDirectory = 512,
  kLibErrNameInUse = 513,
  kLibErrNoSuchName = 514,
};

// One open library. The header fields are copies of the file's header; the
// cursor is where the next chain read or write happens (offset 3 is the
// first data byte, offset == slot size means the slot is used up).
struct LibraryHandle {
  int32_t file = -1;
  int32_t freeHead = 0;
  int32_t directorySlot = 0;
  int32_t slotCount = 0;
  uint16_t pageCount = 0;
  int32_t cursorSlot = 0;
  uint16_t cursorOffset = 0;
  int16_t kind = 0;
  uint16_t slotSize = 0;
  uint8_t slotsPerPage = 0;
  uint8_t revision = 3;        // a revision-2 library keeps 2
  bool headerDirty = false;
};

struct LibraryCacheEntry {
  uint8_t dirty = 0;
  int32_t page = 0;
  uint32_t stamp = 0;
  int32_t file = -1;           // -1: holds no page
  uint8_t data[kLibraryPageSize] = {};
};

// Save information of a report entry, read for the library dialogs.
struct LibraryEntryInfo {
  int32_t year = -1;           // -1: the entry has no save header
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string userId;
};

// One directory entry in a list built by the directory routines.
struct LibraryDirectoryNode {
  LibraryDirectoryNode* next = nullptr;
  int32_t firstSlot = 0;
  LibraryEntryInfo* info = nullptr;   // owned
  std::string* comment = nullptr;     // owned; none when the entry has none
  std::string dataSource;             // the entry's data source, for the library dialogs
  char name[kLibraryNameMax + 1] = {};

  ~LibraryDirectoryNode() {
    delete info;
    delete comment;
  }
  // Sets the name, cut to the directory's 80 characters.
  void SetName(std::string_view text);
  std::string_view Name() const { return name; }
};

// Slot size for a requested entry size: 32, 64, 128, 256 or 512.
uint16_t librarySlotSizeFor(int requested);

// The 3-byte links of slots.
inline int32_t loadLibraryLink(const uint8_t* p) {
  return int32_t((uint32_t(p[0]) << 16) | uint32_t(p[1]) | (uint32_t(p[2]) << 8));
}
inline void storeLibraryLink(uint8_t* p, int32_t slot) {
  p[0] = uint8_t(uint32_t(slot) >> 16);
  p[1] = uint8_t(slot);
  p[2] = uint8_t(uint32_t(slot) >> 8);
}

}  // namespace kes
