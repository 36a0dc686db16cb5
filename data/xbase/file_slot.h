/*
** XbaseFileSlot: one table of the Xbase edition open in one of the
** engine's 100 file slots (slot 0 the master file, 1-99 related files).
** A slot owns its table file, its memo file, the key buffer of its index
** searches and the buffers through which its records are read: a window
** of the table file filled by one large read, and the record buffer that
** the current record is copied into. Both are made when the table opens
** and reused for every record, so reading allocates nothing. A related
** file, whose records a run reads wherever its links point, also keeps
** the blocks it has read in a block cache for the run.
**
** Header length, record length and record count are checked against the
** file when the table opens: a record inside the count lies wholly inside
** the file, and every field lies inside the record.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/mapped_file.h"
#include "platform/page_cache.h"

namespace kes {

struct IndexFile;
struct FileCacheRecord;

// relationFlags
enum : uint8_t {
  kRelKeyTypeFixed = 0x01,  // the link field's type may not change
  kRelRecordNumber = 0x02,
  kRelApproximate = 0x04,
  kRelTerminateEmpty = 0x08,
  kRelNoMatchMask = 0x60,
  kRelNoMatchBlank = 0x20,
  kRelNoMatchSkip = 0x40,
  kRelScan = 0x80,
};

// readState
enum : uint32_t {
  kReadKeepValues = 0x01,     // do not store the values before the next load
  kReadCurrent = 0x04,        // the record's fields are loaded
  kReadDeleted = 0x08,
  kReadGroupAdvanced = 0x10,
  kReadLinkEmpty = 0x20,
  kReadNotFound = 0x40,
  kReadNtxKeys = 0x80,
  kReadDelivers = 0x100,
  kReadBinaryKeys = 0x200,
  kReadScanOpen = 0x400,
  kReadScanFound = 0x800,
  kReadScanOpenCopy = 0x1000,
  kReadLinkLonger = 0x2000,
  kReadLinkCalculated = 0x4000,
  kReadPartialKey = 0x8000,
};

// fileFlags
enum : uint32_t {
  kFileCompactIndex = 0x01,
  kFileMemoDbase4 = 0x02,
  kFileReread = 0x04,
  kFileMemoFoxPro = 0x08,
  kFileMemoSmt = 0x20,
  kFileMemoDbv = 0x40,
  kFileIndexKind8 = 0x80,
  kFileQueryAsks = 0x200,
  kFileMemoKinds = kFileMemoDbase4 | kFileMemoFoxPro | 0x10 | kFileMemoSmt | kFileMemoDbv,
};

struct XbaseFileSlot {
  int32_t number = -1;         // the slot it stands in
  uint8_t relationLevel = 0;
  int32_t linkField = -1;
  uint8_t relationFlags = 0;
  int32_t evaluationChain = -1;
  uint32_t readState = 0;
  uint32_t fileFlags = 0;
  char alias[9] = {};
  FileCacheRecord* recordCache = nullptr;
  XbaseFileSlot* firstChild = nullptr;
  XbaseFileSlot* parent = nullptr;
  XbaseFileSlot* nextSibling = nullptr;
  XbaseFileSlot* prevSibling = nullptr;
  IndexFile* index = nullptr;
  std::unique_ptr<uint8_t[]> keyBuffer;
  uint32_t keyLength = 0;
  CFile memoFile;
  CFile tableFile;
  std::string path;
  std::string indexName;       // empty: no index; first byte 0xFF: record-number link
  int32_t keyIndexFlag = 0;
  std::string keyExpression;
  std::string containerName;   // table name inside an open database container
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  uint32_t recordCount = 0;
  uint32_t currentRecord = 0;  // 1-based; 0 the blank record
  int32_t memoStamp = 0;
  int32_t tableStamp = 0;
  std::string tagName;
  uint16_t memoBlockSize = 0;
  uint32_t nullFlagsLength = 0;
  std::unique_ptr<uint8_t[]> nullFlags;
  uint32_t nullFlagsOffset = 0;
  uint32_t matchLength = 0;
  char keyType = 0;            // key type letter the link searches with
  XbaseFileSlot* chainNode = nullptr;  // lookup files: the node whose read reads them
  uint32_t deferredReadAt = 0;         // deferred lookups: the combination last read for

  // Read buffers: the record buffer (record length + 1 bytes) holds the
  // record loadedRecord (0: none); the window holds windowLength bytes of
  // the table file from windowStart.
  uint8_t version = 0;
  // The table's text is Windows-1252 (DBCHARS=ANSI, or the table is
  // marked so): its field names, character values, memos and index keys
  // are taken as they stand but for the bytes 1252 leaves undefined, each
  // read as its private-use character; otherwise they are converted from
  // its code page.
  bool ansiText = false;
  // The code page of its text (platform/codepage_tables.h): by the
  // table's mark, 437 unmarked, 1252 for ANSI text.
  uint16_t codePage = 437;
  // The code page its index keys are stored and sought in, as they stand
  // (IndexFile::dosCodePage): Windows-1252 too, whose undefined bytes the
  // engine keeps as characters of their own.
  uint16_t keyCodePage() const { return codePage; }
  int64_t memoFileLength = 0;
  std::unique_ptr<uint8_t[]> record;
  uint32_t loadedRecord = 0;
  std::unique_ptr<uint8_t[]> window;
  uint32_t windowSize = 0;
  int64_t windowStart = -1;
  uint32_t windowLength = 0;
  PageCache blocks;  // related files during a run: blocks read, with their lengths
  MappedFile mapped;  // the master table during a run: its records as they were at the start

  bool isRecordNumberLink() const { return !indexName.empty() && uint8_t(indexName[0]) == 0xFF; }
  bool isScan() const { return relationFlags & kRelScan; }
  void forgetBuffers() {
    loadedRecord = 0;
    windowStart = -1;
    windowLength = 0;
    blocks.Clear();
  }
};

// The relation links of a slot, kept while its table is replaced: the
// level, the link, the relation flags and evaluation chain, the read
// state and the four links of the scan tree.
struct XbaseSlotLinks {
  uint8_t relationLevel = 0;
  int32_t linkField = -1;
  uint8_t relationFlags = 0;
  int32_t evaluationChain = -1;
  uint32_t readState = 0;
  XbaseFileSlot* firstChild = nullptr;
  XbaseFileSlot* parent = nullptr;
  XbaseFileSlot* nextSibling = nullptr;
  XbaseFileSlot* prevSibling = nullptr;

  static XbaseSlotLinks Of(const XbaseFileSlot& s) {
    return {s.relationLevel, s.linkField, s.relationFlags, s.evaluationChain, s.readState,
            s.firstChild,    s.parent,    s.nextSibling,   s.prevSibling};
  }
  void ApplyTo(XbaseFileSlot& s) const {
    s.relationLevel = relationLevel;
    s.linkField = linkField;
    s.relationFlags = relationFlags;
    s.evaluationChain = evaluationChain;
    s.readState = readState;
    s.firstChild = firstChild;
    s.parent = parent;
    s.nextSibling = nextSibling;
    s.prevSibling = prevSibling;
  }
};

}  // namespace kes
