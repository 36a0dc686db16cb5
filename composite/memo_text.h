/*
** Memo text: the window filler that turns a memo's text into the 255
** cells of its value window, with line breaks made into paragraphs,
** embedded codes between "<" and ">" switching font, size and style, and
** field inserts between backslashes; and the small read cache over the
** memo files.
**
** A memo's bytes come from a MemoTextSource: a text held in memory is
** read directly, a memo file (or the attached text file's block) through
** the cache of three sources with two blocks of 20 bytes each. A long
** text column's value is held in memory already: its window's header
** points at it. The value header keeps where the text stands
** (start, limit, position: position counts from the same origin as
** start) and the filler's state between calls, so a window is refilled
** without allocating anything.
*/
#pragma once

#include <array>
#include <cstdint>

#include "platform/file.h"

namespace kes {

struct FieldRecord;

class MemoTextSource {
 public:
  virtual ~MemoTextSource() = default;
  // The text of the memo at memoStart (limit bytes long, -1 unknown) when
  // the source holds it in memory, as the engine's text (size in *size),
  // else null: the bytes are then read with ReadAt.
  virtual const uint8_t* TextInMemory(const FieldRecord& field, int64_t memoStart, int64_t limit, int64_t* size) {
    (void)field, (void)memoStart, (void)limit, (void)size;
    return nullptr;
  }
  // Up to count bytes at offset of the field's memo file, for the memo
  // that starts at memoStart: the number read (0 at the memo's or the
  // file's end), -1 on a read error.
  virtual int ReadAt(const FieldRecord& field, int64_t memoStart, int64_t offset, uint8_t* out,
                     int count) = 0;
  // Bytes of block header in front of the text of the memo at memoStart
  // (8 for FoxPro and dBASE IV memo files).
  virtual int HeaderBytes(const FieldRecord& field, int64_t memoStart) {
    (void)field, (void)memoStart;
    return 0;
  }
  // Whether the memo at memoStart ends before its file does (at an end
  // marker or its known length): such a text that runs into the file's
  // end was cut, and cannot be read.
  virtual bool EndsBeforeFileEnd(const FieldRecord& field, int64_t memoStart) {
    (void)field, (void)memoStart;
    return false;
  }
  // Drops what the source keeps of the memo last read: the tables may
  // have changed since.
  virtual void Forget() {}
  // The memo file's text is ANSI already (else OEM, converted).
  virtual bool AnsiText(const FieldRecord& field) const {
    (void)field;
    return false;
  }
};

// The blocks of the attached text file, the fields of the text-file
// table: read where they lie in the file, in the file's character set
// (1 ANSI, else OEM).
class TextFileMemoText final : public MemoTextSource {
 public:
  TextFileMemoText(CFile& file, const int& charset) : m_file(file), m_charset(charset) {}
  int ReadAt(const FieldRecord& field, int64_t memoStart, int64_t offset, uint8_t* out, int count) override;
  bool AnsiText(const FieldRecord& field) const override {
    (void)field;
    return m_charset == 1;
  }

 private:
  CFile& m_file;
  const int& m_charset;
};

// The read cache: three sources, each with two blocks of 20 bytes.
class MemoReadCache {
 public:
  static constexpr int kEntries = 3, kBlocks = 2, kBlockSize = 20;
  // Mode 1: every entry emptied.
  void Reset();
  // The byte at position p of the text (from start, in the memo file) of
  // the memo of field key1 that starts at memoStart: 0 with the byte, 1 on
  // a read error or past length (length < 0: unknown), 2 past the end.
  int ReadByte(MemoTextSource& source, const FieldRecord& field, int32_t key1, int32_t memoStart,
               int64_t start, int64_t length, int64_t p, uint8_t* out);
  int loads() const { return m_loads; }

 private:
  struct Block {
    int64_t position = -1;
    int size = kBlockSize;
    int held = 0;
    uint8_t bytes[kBlockSize] = {};
  };
  struct Entry {
    bool used = false;
    int32_t key1 = 0, key2 = 0;
    Block blocks[kBlocks];
  };
  // Front first: index of entries in list order.
  std::array<Entry, kEntries> m_entries{};
  std::array<int, kEntries> m_order{0, 1, 2};
  int m_loads = 0;
};

}  // namespace kes
