#include "composite/xbase_memo_text.h"

#include <algorithm>

#include "model/field_record.h"
#include "platform/bytes.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {
constexpr int64_t kSegmentHeader = 8;
constexpr uint8_t kMemoSoftReturn = 0x8D;
}

XbaseFileSlot* XbaseMemoText::memoSlot(const FieldRecord& field) {
  XbaseFileSlot* s = m_engine.fileSlot(field.fileSlot);
  if (!s || (!s->memoFile.IsOpen() && m_engine.OpenMemoFile(field.fileSlot) != 0)) return nullptr;
  return s;
}

bool XbaseMemoText::locate(XbaseFileSlot& s, int slot, int64_t memoStart) {
  if (slot == m_slot && memoStart == m_start) return true;
  m_slot = -1;
  m_segmented = false;
  if (!(s.fileFlags & (kFileMemoSmt | kFileMemoDbv))) {
    uint8_t b[2];
    if (!s.memoFile.Seek(memoStart) || s.memoFile.Read(b, 2) != 2) return false;
    const uint16_t first = loadU16(b);
    m_segmented = first == 0 || first == 0xFFFF;
  }
  if (m_segmented) {
    m_engine.SetMemoSlot(slot);
    int64_t next = 0, end = 0;
    if (m_engine.ReadMemoSegmentHeader(memoStart, &next, &end) != 0) return false;
    m_state = MemoSegmentState{};
    m_state.memoStart = memoStart;
    m_state.current = memoStart;
    m_state.currentLength = end - (memoStart + kSegmentHeader);
    m_state.next = next;
  }
  m_slot = slot;
  m_start = memoStart;
  return true;
}

int XbaseMemoText::HeaderBytes(const FieldRecord& field, int64_t memoStart) {
  // Block 0 holds the file's header: no memo starts there.
  XbaseFileSlot* s = memoStart > 0 ? memoSlot(field) : nullptr;
  if (!s || !locate(*s, field.fileSlot, memoStart)) return 0;
  return m_segmented ? int(kSegmentHeader) : 0;
}

int XbaseMemoText::ReadAt(const FieldRecord& field, int64_t memoStart, int64_t offset, uint8_t* out,
                          int count) {
  if (memoStart <= 0 || count <= 0) return 0;
  XbaseFileSlot* s = memoSlot(field);
  if (!s || !locate(*s, field.fileSlot, memoStart)) return -1;
  if (!m_segmented) {
    if (offset < 0) return -1;
    if (offset >= s->memoFileLength) return 0;
    const int n = int(std::min<int64_t>(count, s->memoFileLength - offset));
    if (!s->memoFile.Seek(offset)) return -1;
    return int(s->memoFile.Read(out, size_t(n)));
  }
  m_engine.SetMemoSlot(field.fileSlot);
  const int64_t logical = offset - (memoStart + kSegmentHeader);
  if (logical < 0) return -1;
  MemoSegmentState& w = m_state;
  int got = 0;
  while (got < count) {
    const int64_t at = logical + got;
    if (at >= w.currentLogical + w.currentLength) {
      if (w.next == 0) break;  // the text ends
      const int r = m_engine.AdvanceMemoSegment(&w, at);
      if (r == KesCompositeXbase::kMemoChainDamaged) return -1;
      if (r != 0) break;
    } else if (at < w.currentLogical && m_engine.SeekMemoSegment(&w, at) != 0) {
      return -1;
    }
    const int64_t inside = at - w.currentLogical;
    const int n = int(std::min<int64_t>(count - got, w.currentLength - inside));
    if (!s->memoFile.Seek(w.current + kSegmentHeader + inside)) return -1;
    if (s->memoFile.Read(out + got, size_t(n)) != n) return -1;
    got += n;
  }
  return got;
}

const uint8_t* XbaseMemoText::TextInMemory(const FieldRecord& field, int64_t memoStart, int64_t limit,
                                           int64_t* size) {
  const XbaseFileSlot* s = memoStart > 0 ? m_engine.fileSlot(field.fileSlot) : nullptr;
  if (!s || s->ansiText) return nullptr;  // read as stored, byte by byte
  if (field.fileSlot != m_textSlot || memoStart != m_textStart) {
    m_textSlot = -1;
    // The text's bytes up to its end marker (or a NUL), its known length,
    // or the end of its segments or file.
    const int64_t from = memoStart + HeaderBytes(field, memoStart);
    std::string raw;
    uint8_t block[512];
    bool marked = false;  // ended by its end marker
    for (;;) {
      const int64_t want = limit >= 0 ? std::min<int64_t>(sizeof block, limit - int64_t(raw.size())) : sizeof block;
      const int got = want > 0 ? ReadAt(field, memoStart, from + int64_t(raw.size()), block, int(want)) : 0;
      if (got < 0) return nullptr;  // read as stored: the reading says what failed
      const auto* end = std::find_if(block, block + got, [](uint8_t c) { return c == 0 || c == 0x1A; });
      raw.append(reinterpret_cast<const char*>(block), size_t(end - block));
      marked = end != block + got;
      if (got == 0 || marked) break;
    }
    // A memo that ends only at its end marker and runs to the file's end
    // is cut: read as stored, the reading says so.
    if (!marked && limit < 0 && EndsBeforeFileEnd(field, memoStart)) return nullptr;
    // In a single-byte page 0x8D is a letter, but before a line feed it
    // is the soft return of a DOS memo editor: kept as it stands.
    m_text.clear();
    const std::string_view all(raw);
    size_t kept = 0;
    if (highHalfOfCodePage(s->codePage))
      for (size_t at = all.find(char(kMemoSoftReturn)); at != all.npos;
           at = all.find(char(kMemoSoftReturn), at + 1)) {
        if (at + 1 >= all.size() || all[at + 1] != '\n') continue;
        m_text += tableTextToCp1252(s->codePage, all.substr(kept, at - kept));
        m_text += all[at];
        kept = at + 1;
      }
    m_text += tableTextToCp1252(s->codePage, all.substr(kept));
    m_textSlot = field.fileSlot;
    m_textStart = memoStart;
  }
  *size = int64_t(m_text.size());
  return reinterpret_cast<const uint8_t*>(m_text.data());
}

// A memo is in the character set of its table.
bool XbaseMemoText::AnsiText(const FieldRecord& field) const {
  if (m_reader.ansiData) return true;
  const XbaseFileSlot* s = m_engine.fileSlot(field.fileSlot);
  return s && s->ansiText;
}

}  // namespace kes
