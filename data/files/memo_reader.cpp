/*
 * Reads the text of one memo at a time from a dBASE or FoxPro memo file. OpenMemoFile settles the
 * file's kind and block size, the caller sets memoStartPosition, and ReadMemoChar with kMemoStart
 * then finds out whether that memo has block headers. Each further call takes one character
 * through NextMemoTextChar, which draws bytes either along the chain of blocks or straight through
 * the read-ahead window. All of them share memoPosition as the one read cursor.
 */
#include "data/files/memo_reader.h"

#include "expr/collation.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr uint8_t kFoxProWithMemo = 0xF5;
constexpr uint8_t kEndOfMemo = 0x1A;
constexpr uint8_t kSoftLineBreak = 141;

// The table's path with another extension; a file that exists under the
// same name in another case is taken too.
bool openBeside(CFile& file, const std::string& tablePath, const char* extension) {
  std::string path = std::string(withoutExtension(tablePath)) + extension;
  if (file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return true;
  std::string folder(folderPart(path));
  // A bare file name has no folder part, so the search then runs in the current folder.
  std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(path));
  return !found.empty() && file.Open(found, CFile::modeRead | CFile::shareDenyNone);
}

}  // namespace

uint16_t dbase4BlockSizeOfDbt(const uint8_t* header) {
  return header[16] == 0x03 ? 0 : loadU16(header + 20);
}

bool KesAppMemoReader::OpenMemoFile(const std::string& tablePath, uint8_t versionByte) {
  CloseMemoFile();
  int kind;
  // 0xF5 has the high bit too, so it is tested before the mask: 0xF5 & 0x8B is 0x81 and would pass
  // for dBASE III. 0x8B and 0xCB both mask to 0x8B and give dBASE IV, while 0x83 gives dBASE III.
  if (versionByte == kFoxProWithMemo)
    kind = MemoKindFoxPro;
  else if (versionByte & 0x80)
    kind = (versionByte & 0x8B) == 0x8B ? MemoKindDbase4 : MemoKindDbase3;
  else
    return false;
  bool open = openBeside(memoFile, tablePath, kind == MemoKindFoxPro ? ".FPT" : ".DBT");
  // The kind follows the file that was found, because it decides where the block size is read and
  // how block headers are understood.
  if (!open && kind != MemoKindFoxPro && openBeside(memoFile, tablePath, ".FPT")) {
    open = true;
    kind = MemoKindFoxPro;
  }
  if (!open) return false;

  int32_t blockSize = 512;
  // A .DBT beside a table that is not marked dBASE III may still be in the
  // dBASE IV form, with blocks of another size.
  uint8_t header[kDbtHeaderBytes];
  if (kind == MemoKindDbase3 && !isDbase3MemoVersion(versionByte) && memoFile.Seek(0) &&
      zread(memoFile, header, kDbtHeaderBytes) == kDbtHeaderBytes && dbase4BlockSizeOfDbt(header) != 0)
    kind = MemoKindDbase4;
  if (kind != MemoKindDbase3) {
    uint8_t b[2];
    // FoxPro keeps the size big-endian at byte 6, so 00 40 means 64; dBASE IV keeps it
    // little-endian at byte 20, where 00 02 means 512.
    int at = kind == MemoKindFoxPro ? 6 : 20;
    if (!memoFile.Seek(at) || zread(memoFile, b, 2) != 2) {
      CloseMemoFile();
      return false;
    }
    blockSize = kind == MemoKindFoxPro ? loadU16be(b) : loadU16(b);
  }
  memoFileLength = memoFile.GetLength();
  // A block size of 0 would put every memo on the file header.
  if (blockSize == 0 || memoFileLength < 0) {
    CloseMemoFile();
    return false;
  }
  memoKind = kind;
  memoBlockSize = blockSize;
  memoPresent = true;
  return true;
}

void KesAppMemoReader::CloseMemoFile() {
  memoFile.Close();
  memoPresent = false;
  memoEnded = true;
  // With this start and a zero length no position falls inside the window, so bytes of a closed
  // file are not served for the next one.
  windowStart = -1;
  windowLength = 0;
}

bool KesAppMemoReader::ReadRawByte(uint8_t* out) {
  if (memoPosition < windowStart || memoPosition >= windowStart + windowLength) {
    if (memoPosition < 0 || !memoFile.Seek(memoPosition)) return false;
    int n = zread(memoFile, window, sizeof window);
    if (n <= 0) {
      windowStart = -1;
      windowLength = 0;
      return false;
    }
    windowStart = memoPosition;
    windowLength = n;
  }
  *out = window[memoPosition - windowStart];
  ++memoPosition;
  return true;
}

// Gives 0 on success and 1 on a failed read. It moves memoPosition, so callers set the cursor to
// the block's byte 8 afterwards.
int KesAppMemoReader::ReadMemoBlockHeader(int64_t blockOffset, int64_t* next, int64_t* end) {
  uint8_t h[8];
  memoPosition = blockOffset;
  for (uint8_t& b : h)
    if (!ReadRawByte(&b)) return 1;
  if (memoKind == MemoKindFoxPro) {
    *next = 0;
    *end = blockOffset + 8 + int64_t(loadU32be(h + 4));
  } else {
    // The dBASE length counts the 8 header bytes and the FoxPro length does not: for a block at
    // 1024 with length 300, the end is 1324 here and 1332 there.
    int16_t number = int16_t(loadU16(h));
    *next = number == -1 ? 0 : int64_t(number) * memoBlockSize;
    *end = blockOffset + int64_t(loadU32(h + 4));
  }
  return 0;
}

int KesAppMemoReader::ReadMemoByte(uint8_t* out) {
  // A loop, since a block may end at or before its byte 8 and hold no text; the chain then goes
  // straight on.
  while (memoPosition >= blockEnd) {
    // The chain moves on only to a block inside the file, and no more
    // often than the file has blocks: a loop ends the memo.
    if (nextBlock <= 0 || nextBlock >= memoFileLength || --blocksLeft < 0) return 1;
    currentBlock = nextBlock;
    if (ReadMemoBlockHeader(currentBlock, &nextBlock, &blockEnd)) return 1;
    memoPosition = currentBlock + 8;
  }
  return ReadRawByte(out) ? 0 : 1;
}

int KesAppMemoReader::NextMemoTextChar() {
  for (;;) {
    uint8_t b;
    if (chained ? ReadMemoByte(&b) != 0 : !ReadRawByte(&b)) return 0;
    // Tested before the control characters are dropped, as 0x1A is itself below 32.
    if (b == kEndOfMemo) return 0;
    if (b < 32 || b == kSoftLineBreak) continue;
    if (!memoAnsiData) b = oemToAnsiChar(b);
    return b;
  }
}

int KesAppMemoReader::ReadMemoChar(char* out, int mode) {
  if (mode == kMemoStart) {
    memoEnded = !memoPresent || memoStartPosition < 0;
    chained = false;
    // Allows one move more than the file has whole blocks: 5,120 bytes in blocks of 512 give 11.
    blocksLeft = memoBlockSize > 0 ? memoFileLength / memoBlockSize + 1 : 0;
    if (!memoEnded) {
      memoPosition = memoStartPosition;
      uint8_t b[2];
      int16_t first = 1;
      if (ReadRawByte(&b[0]) && ReadRawByte(&b[1])) first = int16_t(loadU16(b));
      // Only 0 or -1 in the first two bytes marks a block header; otherwise the cursor goes back
      // and those bytes are read as text.
      if (first != 0 && first != -1) first = 1;
      if (first == 1) {
        memoPosition = memoStartPosition;
      } else {
        chained = true;
        currentBlock = memoStartPosition;
        if (ReadMemoBlockHeader(currentBlock, &nextBlock, &blockEnd))
          memoEnded = true;
        else
          memoPosition = currentBlock + 8;
      }
    }
  }
  int c = memoEnded ? 0 : NextMemoTextChar();
  // The end is remembered, so further kMemoContinue calls give 0 until a new kMemoStart.
  if (c == 0) memoEnded = true;
  if (out) *out = char(c);
  return c;
}

}  // namespace kes
