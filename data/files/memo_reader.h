/*
** The memo reader: memo texts of a dBASE table read straight from its
** memo file (.DBT of dBASE III or IV, .FPT of FoxPro), one character at a
** time, with line breaks and control characters dropped and OEM text
** turned into ANSI.
**
** KesAppMemoReader is one reader; the application object owns one
** (theApp().memoReader()). It holds one memo file at a time and reads one
** memo at a time, through a small read-ahead window: nothing is allocated
** while a memo is read.
**
** A memo ends at its 0x1A marker, at the end of its chain of blocks, or at
** the first failure to seek or read; the caller keeps what was read. A
** chain that leaves the file or returns to a block it has passed ends the
** memo too.
*/
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace kes {

enum MemoKind : int {
  MemoKindDbase3 = 0,  // .DBT without block headers
  MemoKindDbase4 = 1,  // .DBT with block headers
  MemoKindFoxPro = 2,  // .FPT
};

// The first bytes of a .DBT that tell its two forms apart.
inline constexpr int kDbtHeaderBytes = 22;

// The block size that a .DBT header gives when it is in the dBASE IV form,
// else 0. The dBASE III form marks byte 16 with 3 or leaves the block size
// at byte 20 zero, and its blocks are always 512 bytes; the dBASE IV form
// keeps its block size (64, 512, 1,024 ...) at byte 20, little-endian.
uint16_t dbase4BlockSizeOfDbt(const uint8_t* header);

// A table's version byte that names a dBASE III table with a memo file.
inline bool isDbase3MemoVersion(uint8_t versionByte) { return (versionByte & 0x8F) == 0x83; }

inline constexpr int kMemoStart = 255;
inline constexpr int kMemoContinue = 1;

class KesAppMemoReader {
 public:
  // Opens the memo file of a table from the table's version byte: finds
  // the kind, the file (.FPT or .DBT, a .FPT in place of a missing .DBT)
  // and the block size. False, with no memo file open, when the table
  // declares none or it cannot be used.
  bool OpenMemoFile(const std::string& tablePath, uint8_t versionByte);
  void CloseMemoFile();
  // The open memo file's length in bytes.
  int64_t fileLength() const { return memoFileLength; }

  // Mode kMemoStart begins the memo at memoStartPosition, kMemoContinue
  // goes on; the character read, also stored in *out, or 0 at the end.
  int ReadMemoChar(char* out, int mode);
  int ReadMemoBlockHeader(int64_t blockOffset, int64_t* nextBlock, int64_t* blockEnd);
  int ReadMemoByte(uint8_t* out);
  int NextMemoTextChar();

  bool memoPresent = false;
  int memoKind = MemoKindDbase3;
  int32_t memoBlockSize = 512;
  int64_t memoStartPosition = 0;  // set by the caller: block number x block size
  // The engine's data is ANSI text (the composite's ansiData): no OEM
  // conversion.
  bool memoAnsiData = false;

 private:
  bool ReadRawByte(uint8_t* out);

  CFile memoFile;
  int64_t memoFileLength = 0;
  int64_t memoPosition = 0;
  int64_t currentBlock = 0;
  int64_t blockEnd = 0;
  int64_t nextBlock = 0;
  bool chained = false;
  bool memoEnded = true;
  int64_t blocksLeft = 0;  // block moves allowed before the chain counts as a loop

  // Read-ahead window over the memo file.
  uint8_t window[512] = {};
  int64_t windowStart = -1;
  int windowLength = 0;
};

}  // namespace kes
