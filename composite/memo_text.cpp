#include "composite/memo_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "expr/value_model.h"
#include "model/value_header.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/helpers.h"

namespace kes {

// ---- The read cache ----

void MemoReadCache::Reset() {
  for (Entry& e : m_entries) e = Entry{};
  m_order = {0, 1, 2};
}

int MemoReadCache::ReadByte(MemoTextSource& source, const FieldRecord& field, int32_t key1, int32_t memoStart,
                            int64_t start, int64_t length, int64_t p, uint8_t* out) {
  if (p < 0 || (length >= 0 && p >= length)) return 1;
  int at = -1;
  for (int i = 0; i < kEntries && at < 0; ++i) {
    const Entry& e = m_entries[size_t(m_order[size_t(i)])];
    if (e.used && e.key1 == key1 && e.key2 == memoStart) at = i;
  }
  if (at < 0) {
    // A new source takes the last entry, emptied.
    at = kEntries - 1;
    Entry& e = m_entries[size_t(m_order[size_t(at)])];
    e = Entry{};
    e.used = true;
    e.key1 = key1;
    e.key2 = memoStart;
  }
  int index = m_order[size_t(at)];
  for (int i = at; i > 0; --i) m_order[size_t(i)] = m_order[size_t(i) - 1];
  m_order[0] = index;
  Entry& e = m_entries[size_t(index)];
  for (Block& b : e.blocks)
    if (b.position >= 0 && p >= b.position && p < b.position + b.held) {
      *out = b.bytes[p - b.position];
      return 0;
    }
  // An empty block is taken first, else the one loaded nearest to p.
  Block* reuse = &e.blocks[0];
  int64_t best = INT64_MAX;
  for (Block& b : e.blocks) {
    int64_t distance = b.position < 0 ? -1 : (b.position > p ? b.position - p : p - b.position);
    if (distance < best) {
      best = distance;
      reuse = &b;
    }
  }
  reuse->position = p / reuse->size * reuse->size;
  int want = reuse->size;
  if (length >= 0 && reuse->position + want > length) want = int(length - reuse->position);
  ++m_loads;
  int got = source.ReadAt(field, memoStart, start + reuse->position, reuse->bytes, want);
  if (got < 0) {
    reuse->position = -1;
    reuse->held = 0;
    return 1;
  }
  reuse->held = got;
  if (p >= reuse->position + got) return 2;  // the file ends before p
  *out = reuse->bytes[p - reuse->position];
  return 0;
}

int TextFileMemoText::ReadAt(const FieldRecord& field, int64_t memoStart, int64_t offset, uint8_t* out,
                             int count) {
  (void)field, (void)memoStart;
  if (!m_file.IsOpen() || offset < 0 || count <= 0) return -1;
  const int64_t n = m_file.ReadAt(offset, out, size_t(count));
  return n < 0 ? -1 : int(n);
}

int CKesComposite::MemoCache(int mode) {
  if (mode == 1) {
    m_memoCache.Reset();
    if (m_memoSource) m_memoSource->Forget();
  }
  return 0;
}

// ---- Reading the text ----

namespace {

constexpr uint8_t kSoftReturn = 141;
constexpr uint8_t kEndOfFile = 26;
constexpr int kStatusMemoUnreadable = 3169;  // "Cannot read memo file"

enum MemoState : uint8_t {
  kStateText = 1,
  kStateOneBreak = 2,
  kStateTwoBreaks = 3,
  kStateInsertName = 5,
  kStateCode = 6,
  kStateAfterR = 7,
};

// Filler words kept in the header between calls. kWordPending: the
// escape of a byte 1252 leaves undefined, read from a memo file of
// Windows-1252 text, while its bytes go into the window: the byte, and
// the escape's bytes written so far above it.
enum : int { kWordLiteral = 0, kWordCodeAt = 1, kWordNameAt = 2, kWordPending = 3 };

// GetNextMemoChar's mark on such a byte: a character of its own
// (platform/codepage_tables.h), never the lead of an escape.
constexpr int kUndefinedByteMark = 0x100;

}  // namespace

// The field whose text a memo item reads: the item's own field, or for a
// field placed again the field it repeats.
static FieldRecord* textFieldOf(CKesComposite& c, FieldRecord* field) {
  if (field->isDuplicate())
    if (FieldRecord* o = c.FieldByIndex(uint32_t(field->linkedField)); o && o != field) return o;
  return field;
}

bool CKesComposite::memoByte(int64_t p, uint8_t* out) {
  MemoFillContext& m = m_memoFill;
  if (p < 0 || (m.limit >= 0 && p >= m.limit)) return false;
  if (m.memory) {
    if (p >= m.memorySize) return false;
    *out = m.memory[p];
    return true;
  }
  if (!m.source) return false;
  const FieldRecord& reader = *textFieldOf(*this, m.field);
  int r = m_memoCache.ReadByte(*m.source, reader, m.key1, m.key2, m.fileStart, m.limit, p, out);
  if (r == 1 || (r == 2 && m.source->EndsBeforeFileEnd(reader, m.key2))) m.error = true;
  return r == 0;
}

int CKesComposite::GetNextMemoChar() {
  MemoFillContext& m = m_memoFill;
  ValueHeader* h = m.header;
  for (;;) {
    int64_t p = int64_t(h->position) - h->start;
    uint8_t c;
    if (!memoByte(p, &c) || c == 0 || c == kEndOfFile) return 0;
    ++h->position;
    // The bytes are looked at as stored: a soft return is 141 in any code
    // page, and only a kept character from a file is converted.
    if (c >= 32 && c != kSoftReturn) {
      if (m.memory) return c;
      if (!m.ansi) return oemToAnsiChar(c);
      return isUndefinedCp1252Byte(c) ? kUndefinedByteMark | c : c;
    }
    if (c == '\r' || c == '\n' || c == kSoftReturn) {
      // CR LF, LF CR and a soft return with the LF after it are one line
      // feed. A soft return is a line break a word processor put in,
      // never a character: alone it is a line feed too.
      uint8_t next = 0;
      const bool paired = memoByte(p + 1, &next) && next == (c == '\n' ? '\r' : '\n');
      m.error = false;  // a missing byte after the last is no error
      if (paired) {
        ++h->position;
        return '\n';
      }
      if (c != '\r') return '\n';
      continue;
    }
    if (c == '\t') return ' ';
  }
}

void CKesComposite::emitMemoCell(uint8_t c) {
  MemoFillContext& m = m_memoFill;
  if (m.scanOnly || m.used >= m.capacity) return;
  if (m.attributes) {
    m.value[m.used * 2] = c;
    m.value[m.used * 2 + 1] = uint8_t(m.header->style);
    if (m.header->workBuffer)
      m.header->workBuffer[m.used] = (uint32_t(m.header->pointSize) << 16) | (uint32_t(m.header->typeface) & 0xFFFF);
  } else {
    m.value[m.used] = c;
  }
  ++m.used;
}

int CKesComposite::ProcessEmbeddedCode() {
  MemoFillContext& m = m_memoFill;
  ValueHeader* h = m.header;
  enum : unsigned { kGivenBold = 0x02, kGivenItalic = 0x04, kGivenUnderline = 0x08, kGivenPlain = 0x10 };
  unsigned given = 0;
  bool size = false, font = false, deflt = false, keepBreak = false;
  int style = 0, pointSize = 0, fontIndex = -1;
  const char* code = m_memoCode;
  int n = m_memoCodeLength;
  bool ok = n > 0;
  for (int i = 0; ok && i < n; ++i) {
    char letter = char(code[i] & ~0x20);
    if (code[i] == ' ') continue;
    switch (letter) {
      case 'B':
        ok = !(given & (kGivenBold | kGivenPlain));
        given |= kGivenBold;
        style |= 0x1;
        break;
      case 'U':
        ok = !(given & (kGivenBold | kGivenUnderline | kGivenPlain));
        given |= kGivenUnderline;
        style |= 0x4;
        break;
      case 'I':
        ok = !(given & (kGivenItalic | kGivenUnderline | kGivenPlain));
        given |= kGivenItalic;
        style |= 0x2;
        break;
      case 'N':
        ok = given == 0;
        given |= kGivenPlain;
        break;
      case 'D':
        ok = given == 0 && !size && !font;
        given |= kGivenPlain;
        deflt = true;
        break;
      case 'F': {
        ok = !font && !deflt;
        std::string_view face(code + i + 1, size_t(n - i - 1));
        while (!face.empty() && face.front() == ' ') face.remove_prefix(1);
        while (!face.empty() && face.back() == ' ') face.remove_suffix(1);
        fontIndex = -1;
        if (ok && m_pHost) fontIndex = m_pHost->FontIndexOfFace(face);
        ok = ok && fontIndex >= 0;
        font = true;
        i = n;
        break;
      }
      case 'P': {
        ok = !size && !deflt;
        int whole = 0, wholeDigits = 0, tenth = 0, tenthDigits = 0, points = 0;
        int k = i + 1;
        for (; k < n && (isDigit(code[k]) || code[k] == '.'); ++k) {
          if (code[k] == '.') ++points;
          else if (points) tenth = code[k] - '0', ++tenthDigits;
          else whole = whole * 10 + (code[k] - '0'), ++wholeDigits;
        }
        ok = ok && wholeDigits + tenthDigits > 0 && wholeDigits <= 3 && points <= 1 && tenthDigits <= 1;
        pointSize = whole * 10 + tenth;
        size = true;
        i = k - 1;
        break;
      }
      case 'R':
        ok = n == 1;
        keepBreak = true;
        break;
      default:
        ok = false;
        break;
    }
  }
  if (!ok) {
    // Printed as text: back to the "<", which is then plain.
    h->position = m_memoCodeAt;
    h->fillerState[kWordLiteral] = 1;
    h->fillState = kStateText;
    return 1;
  }
  if (keepBreak) {
    h->fillState = kStateAfterR;
    return 0;
  }
  h->fillState = kStateText;
  if (deflt) {
    h->typeface = m.field->typeface;
    h->style = m.field->style;
    h->pointSize = m.field->pointSize;
  } else {
    if (font) h->typeface = fontIndex;
    if (given & (kGivenBold | kGivenItalic | kGivenUnderline | kGivenPlain)) h->style = uint8_t(style);
    if (size) h->pointSize = pointSize;
  }
  m_memoTypeface = h->typeface;
  m_memoStyle = h->style;
  m_memoPointSize = h->pointSize;
  if (!m.scanOnly && m_pHost) {
    int32_t s = h->style;
    m_pHost->SelectDriverFont(int32_t(h->typeface), &s);
  }
  return 0;
}

size_t CKesComposite::formatInsertText(FieldRecord* f, char* out, size_t room) {
  if (room == 0) return 0;
  out[0] = 0;
  return m_pfnFormatInsertValue ? m_pfnFormatInsertValue(*this, f, out, room) : 0;
}

// The value of a text field ends with the hard-space character (its
// trailing blanks are then kept).
bool CKesComposite::valueEndsWithHardSpace(const FieldRecord* f) const {
  if (!f->value || (f->type() & (kKindNumeric | kKindDate | kKindTime | kKindDateTime | kKindLogical)))
    return false;
  const size_t n = strnlen(reinterpret_cast<const char*>(f->value), size_t(std::max(GetValueSize(f), 0)));
  return n > 0 && f->value[n - 1] == m_hardSpace;
}

int CKesComposite::InsertFieldValue(int terminator) {
  MemoFillContext& m = m_memoFill;
  ValueHeader* h = m.header;
  m_memoName[m_memoNameLength] = 0;
  int saved = m_expr.nameGrowthReserve;
  int position = -1;
  int found = m_expr.FindFieldToken(m_memoName, &position, false);
  m_expr.nameGrowthReserve = saved;
  FieldRecord* f = found && position >= 0 ? FieldByIndex(uint32_t(position)) : nullptr;
  bool refused = !f || f->isMemo() || (f->isCalculated() && f->code.empty()) ||
                 (f->isTotal() && f->conditionText.empty() != f->conditionCode.empty());
  if (refused) {
    h->position = m_memoNameAt;
    h->fillerState[kWordLiteral] = 1;
    h->fillState = kStateText;
    return 1;
  }
  bool prePass = m_runMode == 1;
  bool late = f->isCalculated() || f->isTotal() || (f->kind & kKindOnTotal);
  if (!(prePass && late) && (!f->value || !f->isNeeded())) {
    if (EvaluateFieldForInsert(f) != 0 && !f->value) {
      m_nStatus = 3121;
      return 3121;
    }
  }
  char* text = m_insertText;
  size_t n = formatInsertText(f, text, sizeof m_insertText);
  const uint8_t dot = m_hardSpace;
  const bool keepTrailing = valueEndsWithHardSpace(f);
  if (!keepTrailing)
    while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = 0;
  size_t lead = 0;
  while (lead < n && text[lead] == ' ') ++lead;
  std::memmove(text, text + lead, n - lead + 1);
  for (char* p = text; *p; ++p)
    if (uint8_t(*p) == dot) *p = ' ';
  h->insertField = f;
  h->insertPosition = 0;
  h->flags |= 0x8;
  h->fillState = kStateText;
  if (terminator != 0 && terminator != '\\') h->position = m_memoTerminatorAt;
  return 0;
}

void CKesComposite::restartMemoText(FieldRecord* field, ValueHeader* h) {
  h->position = h->start;
  h->fillState = kStateText;
  std::memset(h->fillerState, 0, sizeof h->fillerState);
  h->insertField = nullptr;
  h->insertPosition = 0;
  h->flags &= uint8_t(~0x8);
  h->typeface = field->typeface;
  h->style = field->style;
  h->pointSize = field->pointSize;
}

int CKesComposite::FillMemoWindow(FieldRecord* field, uint8_t* value, int32_t consumed, bool attributes) {
  if (!field || !value) return 1;
  ValueHeader* h = headerOf(value);
  MemoFillContext& m = m_memoFill;
  m = MemoFillContext{};
  m.field = field;
  m.header = h;
  m.value = value;
  m.attributes = attributes && MemoCellBytes(*field) == 2;
  m.capacity = m.attributes ? kMemoCells - 1 : kMemoCells;
  m.source = memoSourceOf(field);
  m.limit = h->limit;
  // A memo placed again reads the text of the field it repeats: its file
  // and its entry of the read cache (the item keeps its own fonts).
  FieldRecord* reader = textFieldOf(*this, field);
  m.key1 = IndexOfField(reader);
  m.key2 = h->start;
  if (h->text) {
    m.memory = h->text;
    m.memorySize = h->textSize;
  } else if (m.source) {
    int64_t size = 0;
    m.memory = m.source->TextInMemory(*reader, h->start, h->limit, &size);
    m.memorySize = size;
    if (m.memory) m.limit = -1;  // the text held is whole
    m.fileStart = int64_t(h->start) + m.source->HeaderBytes(*reader, h->start);
    m.ansi = m_memoTextsAnsi || m.source->AnsiText(*reader);
  }
  const int cell = m.attributes ? 2 : 1;
  if (consumed < 0) {
    restartMemoText(field, h);
    m.scanOnly = true;
  } else {
    int used = 0;
    while (used < m.capacity && value[used * cell]) ++used;
    int drop = std::min(int(consumed), used);
    std::memmove(value, value + drop * cell, size_t((used - drop) * cell));
    if (m.attributes && h->workBuffer)
      std::memmove(h->workBuffer, h->workBuffer + drop, size_t(used - drop) * sizeof(uint32_t));
    m.used = used - drop;
  }
  if (h->start < 0) {
    value[0] = 0;
    return 0;
  }
  int result = fillMemoCells();
  // A read error leaves the engine's status saying what failed.
  if (result == 1) {
    m_nStatus = kStatusMemoUnreadable;
    m_unreadableMemo = field;
  }
  if (!m.scanOnly) {
    value[m.used * cell] = 0;
    if (m.attributes) value[m.used * cell + 1] = 0;
  } else {
    // Read through: the next fill starts the text again.
    restartMemoText(field, h);
    value[0] = 0;
  }
  return result;
}

// A filler's read error (1) as the status it left (the memo file could
// not be read), so that the message says so.
static int memoFillStatus(const CKesComposite& c, int status) { return status == 1 && c.status() ? c.status() : status; }

MemoTextSource* CKesComposite::memoSourceOf(FieldRecord* field) {
  return textFieldOf(*this, field)->tableSlot == kSlotResultTable ? &m_textFileMemo : m_memoSource;
}

bool CKesComposite::hasMemoText(FieldRecord* field, const uint8_t* value) {
  return headerOf(value)->text || memoSourceOf(field);
}

uint8_t* CKesComposite::MemoWindowOf(FieldRecord* field, const uint8_t* value) {
  if (!field->textWindow || !value) return const_cast<uint8_t*>(value);
  ValueHeader* h = headerOf(field->textWindow);
  if (field->isMemo()) {
    // A memo placed again reads the text of the value it shows from a
    // place of its own: the two items wrap apart.
    const ValueHeader* o = headerOf(value);
    h->shows = value;
    h->start = o->start;
    h->limit = o->limit;
    h->text = o->text;
    h->textSize = o->textSize;
    return field->textWindow;
  }
  h->text = value;
  h->textSize = std::max(GetValueSize(field), 0);
  return field->textWindow;
}

int CKesComposite::FillRunMemoWindow(FieldRecord* field, uint8_t* value) {
  if (!hasMemoText(field, value)) return 0;
  // Read through once (codes and inserts take effect), then from the start.
  int status = FillMemoWindow(field, value, -1, true);
  if (status == 0) status = FillMemoWindow(field, value, 0, true);
  // The run stops on a failure: it is shown here.
  if (status != 0) ReportEngineError(memoFillStatus(*this, status));
  return status;
}

bool CKesComposite::IsValueTrue(FieldRecord* field, const uint8_t* value) {
  if (!value) return false;
  if (!field->isMemo()) return ValueCountsAsTrue(value, field->type());
  uint8_t* window = const_cast<uint8_t*>(value);
  if (FillRunMemoWindow(field, window) != 0) return false;
  // The window's cells are a character and its style; line ends and
  // blanks are no text.
  const int cell = MemoCellBytes(*field);
  for (int i = 0; i < kMemoCells && window[cell * i]; ++i)
    if (window[cell * i] > ' ') return true;
  return false;
}

int CKesComposite::MoveRunMemoWindow(FieldRecord* field, uint8_t* value, int32_t consumed) {
  if (hasMemoText(field, value)) return memoFillStatus(*this, FillMemoWindow(field, value, consumed, true));
  // The window holds the whole text: the consumed cells go, blanks follow.
  const int kept = std::clamp(kMemoCells - consumed, 0, kMemoCells);
  std::memmove(value, value + 2 * (kMemoCells - kept), size_t(2 * kept));
  std::memset(value + 2 * kept, 0, size_t(2 * (kMemoCells - kept)));
  return 0;
}

int CKesComposite::fillMemoCells() {
  MemoFillContext& m = m_memoFill;
  ValueHeader* h = m.header;
  if (h->fillState == 0) h->fillState = kStateText;
  int32_t& literal = h->fillerState[kWordLiteral];
  for (;;) {
    if (!m.scanOnly && m.used >= m.capacity) return 0;
    if (h->flags & 0x8) {
      char c = m.scanOnly ? 0 : m_insertText[h->insertPosition];
      if (c == 0 || h->insertPosition >= int32_t(sizeof m_insertText)) {
        h->flags &= uint8_t(~0x8);
        h->insertField = nullptr;
        continue;
      }
      emitMemoCell(uint8_t(c));
      ++h->insertPosition;
      continue;
    }
    if (int32_t& pending = h->fillerState[kWordPending]) {
      char escape[kLongestCp1252Char];
      const size_t n = encodeCp1252Char(kUndefinedByteBase + char32_t(pending & 0xFF), escape);
      const size_t done = size_t(pending >> 8);
      emitMemoCell(uint8_t(escape[done]));
      pending = done + 1 < n ? int32_t((done + 1) << 8 | (pending & 0xFF)) : 0;
      continue;
    }
    const int32_t before = h->position;
    int c = GetNextMemoChar();
    if (m.error) return 1;
    if (c == 0) {
      if (h->fillState == kStateCode) {
        m_memoCodeAt = h->fillerState[kWordCodeAt];
        ProcessEmbeddedCode();
        continue;
      }
      if (h->fillState == kStateInsertName) {
        m_memoNameAt = h->fillerState[kWordNameAt];
        m_memoTerminatorAt = before;
        if (int r = InsertFieldValue(0); r == 3121) return r;
        continue;
      }
      return 0;
    }
    auto startsSpecial = [&](int ch) {
      if ((ch != '<' && ch != '\\') || literal) return false;
      if (ch == '<') {
        h->fillState = kStateCode;
        h->fillerState[kWordCodeAt] = before;
        m_memoCodeLength = 0;
      } else {
        h->fillState = kStateInsertName;
        h->fillerState[kWordNameAt] = before;
        m_memoNameLength = 0;
      }
      return true;
    };
    switch (h->fillState) {
      case kStateOneBreak:
        if (c == '\n') {
          emitMemoCell('\n');
          h->fillState = kStateTwoBreaks;
        } else {
          emitMemoCell(' ');
          h->position = before;
          h->fillState = kStateText;
        }
        break;
      case kStateTwoBreaks:
        emitMemoCell('\n');
        if (c == '\n') break;
        if (!startsSpecial(c)) {
          h->position = before;
          h->fillState = kStateText;
        }
        break;
      case kStateCode:
        if (c == '<' && m_memoCodeLength == 0) {
          emitMemoCell('<');
          h->fillState = kStateText;
        } else if (c == '>') {
          m_memoCodeAt = h->fillerState[kWordCodeAt];
          ProcessEmbeddedCode();
        } else if (m_memoCodeLength >= int(sizeof m_memoCode) - 1) {
          m_memoCodeAt = h->fillerState[kWordCodeAt];
          m_memoCodeLength = 0;  // too long: refused
          ProcessEmbeddedCode();
        } else {
          m_memoCode[m_memoCodeLength++] = char(c);
        }
        break;
      case kStateInsertName:
        if (c == ' ' || c == '\n' || c == '\\' || m_memoNameLength > 254) {
          m_memoNameAt = h->fillerState[kWordNameAt];
          m_memoTerminatorAt = before;
          int terminator = m_memoNameLength > 254 ? 0 : c;
          if (m_memoNameLength > 254) h->position = before;
          if (int r = InsertFieldValue(terminator); r == 3121) return r;
        } else {
          m_memoName[m_memoNameLength++] = char(c);
        }
        break;
      case kStateAfterR:
        h->fillState = kStateText;
        if (c == '\n') emitMemoCell('\n');
        else h->position = before;
        break;
      default:
        if (c == '\n') {
          h->fillState = kStateOneBreak;
        } else if ((c == '<' || c == '\\') && literal) {
          literal = 0;
          emitMemoCell(uint8_t(c));
        } else if (c & kUndefinedByteMark) {
          // Its escape, a byte a cell, the first now.
          h->fillerState[kWordPending] = c & 0xFF;
        } else if (!startsSpecial(c)) {
          emitMemoCell(uint8_t(c));
        }
        break;
    }
  }
}

// Before the current values become the previous ones: the memo windows
// that have a previous value are read through (codes and inserts take
// effect) and left at their beginning, so the previous value starts its
// text from the top however much of it the run printed. 0 or 1.
int CKesComposite::RefreshPreviousMemoWindows() {
  for (FieldRecord* f : runLists().memos) {
    if (!f->value) continue;
    if (!f->previousValue && !headerOf(f->value)->previousOffset) continue;
    if (FillMemoWindow(f, f->value, -1, false) != 0) return 1;
  }
  return 0;
}

void CKesComposite::ResetMemoValues() {
  for (FieldRecord* f : runLists().memos) {
    if (!f->value) continue;
    ValueHeader* h = headerOf(f->value);
    h->insertField = nullptr;
    h->flags &= uint8_t(~0x8);
    // The previous value's windows read their text from the start again.
    if (h->previousOffset) restartMemoText(f, headerOf(f->value + h->previousOffset));
    if (f->previousValue) restartMemoText(f, headerOf(f->previousValue));
  }
}

void CKesComposite::SetMemoSource(MemoTextSource* source) {
  m_memoSource = source;
  installMemoFiller();
  MemoCache(1);
}

// The engine fills memo windows through FillMemoWindow while texts have a
// source: the edition's memo files or the attached text file.
void CKesComposite::installMemoFiller() {
  m_expr.m_pfnFillMemoWindow = m_memoSource || m_textFile.IsOpen() ? &CKesComposite::FillMemoForEngine : nullptr;
}

// The expression engine's filler: a restart fills the window again from
// the text's beginning.
int CKesComposite::FillMemoForEngine(EvalContext& context, FieldRecord* field, uint8_t* value,
                                     int32_t consumed) {
  auto& c = static_cast<CKesComposite&>(context);
  if (consumed < 0) {
    c.restartMemoText(field, headerOf(value));
    value[0] = 0;
    consumed = 0;
  }
  return c.FillMemoWindow(field, value, consumed, false);
}

}  // namespace kes
