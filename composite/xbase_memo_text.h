/*
** XbaseMemoText: the memo files of the Xbase edition's tables as the memo
** window filler reads them. A memo field reads the memo file of the file
** slot its table stands in (dBASE III and IV .DBT, FoxPro .FPT, and the
** .SMT and .DBV kinds), through the engine, which opens the file on first
** use and counts it against the open-file limit.
**
** A memo that starts with a block header (the first two bytes 0x0000 or
** 0xFFFF, any kind but .SMT and .DBV) is read as a chain of segments: the
** bytes asked for are the text's, in order, across segments, never the
** headers and never beyond a segment's end. The segment position of the
** memo last read is kept, so reading on costs no header read. Any other
** memo is read from its start up to the end of the file; its end marker
** or its known length ends it.
*/
#pragma once

#include <cstdint>
#include <string>

#include "data/xbase/composite_xbase.h"
#include "composite/memo_text.h"

namespace kes {

class XbaseMemoText final : public MemoTextSource {
 public:
  XbaseMemoText(KesCompositeXbase& engine, const KesCompositeIndexReader& reader)
      : m_engine(engine), m_reader(reader) {}

  int ReadAt(const FieldRecord& field, int64_t memoStart, int64_t offset, uint8_t* out,
             int count) override;
  int HeaderBytes(const FieldRecord& field, int64_t memoStart) override;
  bool AnsiText(const FieldRecord& field) const override;
  // A memo without block headers ends at its end marker or its length.
  bool EndsBeforeFileEnd(const FieldRecord& field, int64_t memoStart) override {
    return m_slot == field.fileSlot && m_start == memoStart && !m_segmented;
  }
  // The memo of a table of a code page other than 1252, read whole and
  // converted to the engine's text; a soft return (0x8D before a line
  // feed) stays one, as a memo editor wrote it.
  const uint8_t* TextInMemory(const FieldRecord& field, int64_t memoStart, int64_t limit, int64_t* size) override;
  void Forget() override {
    m_slot = -1;
    m_textSlot = -1;
  }

 private:
  // The slot of the field's table with its memo file open, or null.
  XbaseFileSlot* memoSlot(const FieldRecord& field);
  // Finds (and keeps) the memo's form and segment state; false when its
  // first bytes or block header cannot be read.
  bool locate(XbaseFileSlot& s, int slot, int64_t memoStart);

  KesCompositeXbase& m_engine;
  const KesCompositeIndexReader& m_reader;
  int m_slot = -1;
  int64_t m_start = -1;
  bool m_segmented = false;
  MemoSegmentState m_state;
  // The converted memo last read: its slot, start and text.
  int m_textSlot = -1;
  int64_t m_textStart = -1;
  std::string m_text;
};

}  // namespace kes
