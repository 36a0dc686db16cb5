// Record bytes into the values of a file's fields, and the storing of the
// values seen before they are replaced.
//
// A record is read once into its slot's record buffer, through the slot's
// window over the table file: sequential records come from the window, one
// large read refills it. Every field is then converted from the buffer;
// nothing is allocated per record.
#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "model/field_record.h"
#include "model/value_header.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/helpers.h"

namespace kes {

namespace {

constexpr uint32_t kFieldBytesUsed = 254;
constexpr size_t kNumberTextLimit = 30;
constexpr uint32_t kRandomReadBlock = 4096;
constexpr uint8_t kNullMark = 0x1;


// A number text of a numeric field: blank is the null number, an invalid
// text 0 with the bad mark.
double textNumber(const uint8_t* bytes, uint32_t count, uint8_t* bad) {
  char text[kFieldBytesUsed + 1];
  uint32_t n = 0;
  while (n < count && bytes[n]) {
    text[n] = char(bytes[n]);
    ++n;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = 0;
  if (n == 0) {
    double d;
    KesAppExpr::GetNullNumber(&d);
    return d;
  }
  const char* p = KesAppExpr::SkipWhiteSpace(text);
  size_t length = size_t(text + n - p);
  if (KesCompositeXbase::IsValidNumberText(p) != 0 || length > kNumberTextLimit) {
    *bad = 1;
    return 0.0;
  }
  if (*p == '+') ++p;
  double value = 0.0;
  if (plainDecimal(std::string_view(p, size_t(text + n - p)), value)) return value;
  std::errc ec = std::from_chars(p, text + n, value).ec;
  // A lone sign or point reads as 0, as atof reads it; an exponent beyond
  // a double's range is no number.
  if (ec == std::errc::result_out_of_range) *bad = 1;
  if (ec != std::errc()) value = 0.0;
  return value;
}

uint32_t decimalNumber(const uint8_t* bytes, uint32_t count) {
  uint32_t i = 0;
  while (i < count && bytes[i] == ' ') ++i;
  uint64_t v = 0;
  for (; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    v = v * 10 + uint64_t(bytes[i] - '0');
    if (v > UINT32_MAX) return 0;
  }
  return uint32_t(v);
}

}  // namespace

// Digits with at most one point after an optional sign; other programs
// write numbers too wide for their column in exponent form
// (1.23132635370e+010), so an exponent may follow digits.
int KesCompositeXbase::IsValidNumberText(const char* text) {
  const char* p = KesAppExpr::SkipWhiteSpace(text);
  bool point = false, digits = false;
  if (*p == '+' || *p == '-') ++p;
  for (; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits = true;
      continue;
    }
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if ((*p == 'e' || *p == 'E') && digits) {
      ++p;
      if (*p == '+' || *p == '-') ++p;
      if (!*p) return 1;
      for (; *p; ++p)
        if (*p < '0' || *p > '9') return 1;
      return 0;
    }
    return 1;
  }
  return 0;
}

// ---- Reading records ----

// Table bytes through the slot's block cache: each block the bytes touch
// is taken from the cache, or read whole into it.
bool KesCompositeXbase::readTableBlocks(XbaseFileSlot* s, int64_t position, uint8_t* out, uint32_t count) {
  PageCache& cache = s->blocks;
  const int64_t size = cache.PageSize();
  while (count > 0) {
    const int64_t start = position - position % size;
    const uint32_t slot = cache.SlotOf(start);
    if (!cache.Holds(slot, start)) {
      cache.Forget(slot);
      // A read that fails leaves its reason with the file (FailedReason).
      int64_t n = s->tableFile.ReadAt(start, cache.Page(slot), size_t(size));
      if (n <= 0) return false;
      cache.Keep(slot, start, int32_t(n));
    }
    const int64_t at = position - start, held = cache.Word(slot) - at;
    if (held <= 0) return false;
    const uint32_t take = uint32_t(std::min<int64_t>(held, count));
    std::memcpy(out, cache.Page(slot) + at, take);
    out += take;
    position += take;
    count -= take;
  }
  return true;
}

bool KesCompositeXbase::readTable(XbaseFileSlot* s, int64_t position, uint8_t* out, uint32_t count) {
  if (s->blocks.IsOn()) return readTableBlocks(s, position, out, count);
  // A sorted run reads the master's records all over the file: from the
  // mapping, a read costs no system call.
  if (s->mapped.IsMapped() && s->mapped.Read(position, out, count)) return true;
  if (position >= s->windowStart && s->windowStart >= 0 &&
      position + count <= s->windowStart + int64_t(s->windowLength)) {
    std::memcpy(out, s->window.get() + (position - s->windowStart), count);
    return true;
  }
  // A jump (a lookup through an index) reads the record alone. Reading on
  // from the window reads twice what the window held, from a small block
  // up to the whole window, so a scan of a few neighbours after a jump
  // reads little and a long run soon reads whole windows.
  const bool onward = s->windowStart < 0 || position == s->windowStart + int64_t(s->windowLength);
  const uint32_t grown = s->windowStart < 0 ? s->windowSize : std::max(kRandomReadBlock, 2 * s->windowLength);
  const uint32_t want = onward ? std::min(s->windowSize, std::max(count, grown)) : count;
  s->windowStart = -1;
  s->windowLength = 0;
  int64_t n = s->tableFile.ReadAt(position, s->window.get(), want);
  if (n < int64_t(count)) return false;
  s->windowStart = position;
  s->windowLength = uint32_t(n);
  std::memcpy(out, s->window.get(), count);
  return true;
}

// The current record into the slot's record buffer. 0, or the status.
int KesCompositeXbase::loadRecord(int slot) {
  XbaseFileSlot* s = m_fileSlots[size_t(slot)];
  const uint32_t record = s->currentRecord;
  if (record != 0 && s->loadedRecord == record) return 0;
  if (!s->tableFile.IsOpen()) {
    int r = ReopenTableFile(slot);
    if (r != 0) return r;
  }
  int64_t position = int64_t(s->headerLength) + int64_t(record - 1) * s->recordLength;
  if (record == 0 || record > s->recordCount || !readTable(s, position, s->record.get(), s->recordLength)) {
    s->loadedRecord = 0;
    if (m_host.status() == 0) {
      m_host.SetStatusOnce(3079);
      m_failedSlot = slot;
    }
    return 3079;
  }
  s->loadedRecord = record;
  s->tableStamp = m_useCounter;
  return 0;
}

uint32_t KesCompositeXbase::KeptRecordLength() const {
  const XbaseFileSlot* s = m_fileSlots[0];
  return s && s->recordLength <= kKeptRecordMax ? s->recordLength : 0;
}

void KesCompositeXbase::KeepMasterRecord(uint8_t* out) const {
  const XbaseFileSlot* s = m_fileSlots[0];
  const uint32_t length = KeptRecordLength();
  if (length == 0) return;
  if (s->currentRecord != 0 && s->loadedRecord == s->currentRecord) std::memcpy(out, s->record.get(), length);
  else std::memset(out, 0, length);
}

// The buffer takes the bytes as if the record had been read; the walk's
// load then finds it there.
void KesCompositeXbase::TakeKeptMasterRecord(uint32_t entry, const uint8_t* bytes) {
  XbaseFileSlot* s = m_fileSlots[0];
  const uint32_t record = entry & kEntryRecordMask;
  const uint32_t length = KeptRecordLength();
  if (length == 0 || bytes[0] == 0 || record == 0 || record > s->recordCount) return;
  std::memcpy(s->record.get(), bytes, length);
  s->loadedRecord = record;
  s->tableStamp = m_useCounter;
}

void KesCompositeXbase::pollAbort() {
  if (m_abortCallback && m_abortCallback(m_abortContext)) m_abortFlag = true;
}

int KesCompositeXbase::lmfrdata(int slot, uint8_t* buffer, uint32_t length) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  int r = loadRecord(slot);
  if (r == 0) std::memcpy(buffer, s->record.get(), std::min(length, s->recordLength));
  pollAbort();
  return r == 0 ? m_host.status() : r;
}

// ---- Values ----

// The empty value of a field's type, marked null.
void KesCompositeXbase::setEmpty(FieldRecord* f) {
  uint8_t* v = f->value;
  if (!m_host.WriteEmptyPlainValue(v, f->type())) {
    // A memo of a table: no offset in the memo file.
    ValueHeader* h = headerOf(v);
    v[0] = 0;
    if (f->previousMemoOffset != 0) h->flags |= 0x1;
    f->previousMemoOffset = 0;
    h->start = h->position = 0;
    h->limit = 0;
  }
  f->valueStatus = uint8_t((f->valueStatus & ~7u) | kNullMark);
}

namespace {

int32_t dateValue(const uint8_t* bytes, uint32_t count) {
  // Eight digits, as nearly every stored date is, go straight to the day
  // number: the text parser below gives the same fields for them.
  if (count >= 8 && std::all_of(bytes, bytes + 8, [](uint8_t b) { return b >= '0' && b <= '9'; })) {
    auto digits = [bytes](int at, int width) {
      int32_t v = 0;
      for (int i = at; i < at + width; ++i) v = v * 10 + (bytes[i] - '0');
      return v;
    };
    DateRecord rec;
    rec.year = digits(0, 4);
    rec.month = uint8_t(digits(4, 2));
    rec.day = uint8_t(digits(6, 2));
    int32_t day = 0;
    return KesAppExpr::StoredDateToDayNumber(rec, &day) ? kMaxDateMarker : day;
  }
  // YYYYMMDD read as MMDDYYYY.
  char stored[8];
  for (uint32_t i = 0; i < 8; ++i) stored[i] = i < count && bytes[i] ? char(bytes[i]) : ' ';
  char text[9] = {stored[4], stored[5], stored[6], stored[7],
                  stored[0], stored[1], stored[2], stored[3], 0};
  KesAppExpr::TrimRightChar(text, ' ');
  int32_t day = 0;
  return KesAppExpr::ParseMdyText(text, &day) ? kMaxDateMarker : day;
}

}  // namespace

namespace {
constexpr int64_t kMemoFileHeaderBytes = 512;
// Past the end of any memo file whose offsets fit the value header.
constexpr int64_t kUnreadableMemo = INT32_MAX;
}  // namespace

void KesCompositeXbase::setMemoPointer(FieldRecord* f, XbaseFileSlot* s, const uint8_t* b) {
  const uint32_t n = f->storedLength;
  int64_t offset = 0, length = -1;
  if (s->fileFlags & kFileMemoSmt) {
    bool blank = true;
    for (uint32_t i = 0; i < n; ++i) blank = blank && b[i] == ' ';
    if (blank || n < 10) {
      length = 0;
    } else {
      length = loadU32(b + 2);
      offset = int64_t(loadU32(b + 6)) * s->memoBlockSize;
    }
  } else if (s->fileFlags & kFileMemoDbv) {
    length = 0;
    if (n >= 10 && b[9] == 3) {
      length = loadU32(b);
      offset = int64_t(loadU32(b + 4)) + 6;
    }
  } else {
    uint32_t block = n == 4 ? loadU32(b) : decimalNumber(b, n);
    offset = int64_t(block) * s->memoBlockSize;
    // The first 512 bytes of an .FPT or .DBT are its header, whatever its
    // block size: a memo there (block sizes of 0 or 1 read from a damaged
    // header put every memo there) is damaged.
    if (block != 0 && offset < kMemoFileHeaderBytes) offset = kUnreadableMemo;
  }
  // Offsets and lengths are kept as 32-bit values: a pointer beyond them
  // is damaged. A damaged pointer points where no memo can be read, so
  // that its text is refused as unreadable rather than shown blank.
  if (offset > INT32_MAX || length > INT32_MAX) {
    offset = kUnreadableMemo;
    length = -1;
  }
  ValueHeader* h = headerOf(f->value);
  if (m_host.recordsRead() == 0 || offset != f->previousMemoOffset) {
    h->flags |= 0x1;
    f->previousMemoOffset = int32_t(offset);
  }
  h->start = h->position = int32_t(offset);
  h->limit = int32_t(length);
}

void KesCompositeXbase::loadField(FieldRecord* f, XbaseFileSlot* s, const uint8_t* b, uint32_t count) {
  uint8_t* v = f->value;
  const uint32_t n = std::min(count, kFieldBytesUsed);
  f->valueStatus &= uint8_t(~7u);
  switch (f->type()) {
    case kKindDate:
      storeDay(v, dateValue(b, n));
      storeDouble(v + 4, 0.0);
      return;
    case kKindDateTime: {
      uint32_t julian = n >= 8 ? loadU32(b) : 0, ms = n >= 8 ? loadU32(b + 4) : 0;
      if (julian == 0 && ms == 0) {
        setEmpty(f);
        return;
      }
      // A day no day number holds (before 1 March 1600, after 2999) is no
      // date, as a date field's is.
      const int64_t day = int64_t(julian) - int64_t(kJulianDayZero);
      storeDay(v, day >= 0 && day <= kLastDayNumber ? int32_t(day) : kMaxDateMarker);
      storeDouble(v + 4, double((uint64_t(ms) + 1) / 1000) * 1000000.0);
      return;
    }
    case kKindNumeric: {
      double d = 0.0;
      auto binary = [&](uint32_t size) {
        if (n >= size) return true;
        f->badValue = 1;
        return false;
      };
      switch (f->typeLetter) {
        case 'B':
          if (binary(8)) d = std::bit_cast<double>(loadU64(b));
          break;
        case '+':
          if (binary(4)) {
            uint32_t u = loadU32be(b);
            d = u == 0 ? 0.0 : double(int32_t(u ^ 0x80000000u));
          }
          break;
        case 'O':
          if (binary(8)) {
            // Sortable bytes: a number with the sign bit set had it flipped,
            // any other was complemented whole.
            uint64_t u = (uint64_t(loadU32be(b)) << 32) | loadU32be(b + 4);
            u = (u >> 63) ? u ^ (uint64_t(1) << 63) : ~u;
            d = std::bit_cast<double>(u);
          }
          break;
        case 'Y':
          if (binary(8)) d = double(int64_t(loadU64(b))) / 10000.0;
          break;
        case 'I':
          if (binary(4)) d = double(int32_t(loadU32(b)));
          break;
        default:
          d = textNumber(b, n, &f->badValue);
          break;
      }
      storeDouble(v, d);
      return;
    }
    case kKindLogical:
      v[0] = n > 0 && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
      v[1] = 0;
      return;
    case kKindMemo:
      setMemoPointer(f, s, b);
      return;
    default: {
      const uint32_t width = f->columnWidth >= 0 ? uint32_t(f->columnWidth) : 0;
      if (f->typeLetter == 'Q') {
        // A Varbinary's bytes as hexadecimal digits.
        static constexpr char kDigits[] = "0123456789ABCDEF";
        uint32_t m = 0;
        for (uint32_t i = 0; i < n && m + 2 <= width; ++i) {
          v[m++] = uint8_t(kDigits[b[i] >> 4]);
          v[m++] = uint8_t(kDigits[b[i] & 0xF]);
        }
        v[m] = 0;
        return;
      }
      uint32_t m = n;
      if (f->columnWidth >= 0 && width < m) m = width;
      // A Varchar keeps its text as stored, trailing blanks too.
      if (f->typeLetter != 'V')
        while (m > 0 && b[m - 1] == ' ') --m;
      // Through the table's own code page; a character 1252 lacks (or a
      // byte it leaves undefined) as its escape, in the room the field's
      // value has.
      const int room = m_host.previousValueSize(f);
      tableTextToCp1252Into(s->codePage, std::string_view(reinterpret_cast<const char*>(b), m), reinterpret_cast<char*>(v),
                            size_t(std::max(room, 1)));
      return;
    }
  }
}

void KesCompositeXbase::lmfrdflds(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return;
  if (s->readState & kReadKeepValues) {
    s->readState &= ~kReadKeepValues;
  } else if (slot == 0 || s->isScan()) {
    storeSlotValues(slot, s);
  }
  if (s->readState & kReadCurrent) {
    s->readState &= ~kReadCurrent;
    return;
  }
  loadSlotFields(slot, s);
  pollAbort();
}

// The slot's fields of the pass from its current record (the blank
// record when it stands on none).
void KesCompositeXbase::loadSlotFields(int slot, XbaseFileSlot* s) {
  const bool blank = s->currentRecord == 0;
  if (!blank && loadRecord(slot) != 0) return;
  const uint8_t* record = s->record.get();
  const uint8_t* nulls = nullptr;
  if (s->nullFlagsLength && !blank) {
    std::memcpy(s->nullFlags.get(), record + s->nullFlagsOffset, s->nullFlagsLength);
    nulls = s->nullFlags.get();
  }
  // Bit n (1-based; 0 none) of the record's null-flag field.
  auto flagSet = [&](uint16_t n) {
    const uint32_t bit = n - 1u;
    return n != 0 && nulls && bit / 8 < s->nullFlagsLength && ((nulls[bit / 8] >> (bit % 8)) & 1);
  };
  const uint32_t pass = m_host.passMask();
  auto read = [&](FieldRecord* f) {
    f->badValue = 0;
    if (!(f->kind & pass) || !f->value) return;
    if (blank || flagSet(f->nullFlag)) {
      setEmpty(f);
      return;
    }
    // A Varchar or Varbinary shorter than its field holds its length in
    // the field's last byte.
    const uint8_t* bytes = record + f->recordOffset;
    uint32_t count = f->storedLength;
    if (count > 0 && flagSet(f->varLengthFlag)) count = std::min<uint32_t>(bytes[count - 1], count - 1);
    loadField(f, s, bytes, count);
  };
  if (const SlotFieldLists* l = slotFieldLists()) {
    for (FieldRecord* f : l->read.at(size_t(slot))) read(f);
  } else {
    for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList)
      if (f->fileSlot == slot && !(f->kind & (kKindDuplicate | kKindNotColumn))) read(f);
  }
}

namespace {

bool readFromRecord(const FieldRecord* f) {
  return f->fileSlot >= 0 && f->fileSlot < kFileSlots && !(f->kind & (kKindDuplicate | kKindNotColumn));
}

bool storedWithFile(const FieldRecord* f) {
  return !(f->kind & (kKindDuplicate | kKindCalculated | kKindNotColumn));
}

}  // namespace

void KesCompositeXbase::LoadPassValues() {
  // Only the files that hold such a field are read.
  std::array<bool, kFileSlots> wanted{};
  const uint32_t pass = m_host.passMask();
  for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList)
    if ((f->kind & pass) && f->value && readFromRecord(f)) wanted[size_t(f->fileSlot)] = true;
  for (int slot = 0; slot < m_slotEnd; ++slot)
    if (XbaseFileSlot* s = m_fileSlots[size_t(slot)]; s && wanted[size_t(slot)]) loadSlotFields(slot, s);
}

const KesCompositeXbase::SlotFieldLists* KesCompositeXbase::slotFieldLists() {
  const uint64_t stamp = m_host.runListsStamp();
  if (stamp == 0) return nullptr;
  SlotFieldLists& l = m_slotFields;
  if (l.stamp == stamp) return &l;
  l.read.fill([this](auto&& emit) {
    for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList)
      if (readFromRecord(f)) emit(size_t(f->fileSlot), f);
  });
  l.stored.fill([this](auto&& emit) {
    for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList)
      if (storedWithFile(f)) emit(size_t(f->tableSlot), f);
  });
  l.stamp = stamp;
  return &l;
}

// ---- Storing the values seen ----

void KesCompositeXbase::storeSlotValues(int slot, XbaseFileSlot* s) {
  XbaseFileSlot* first = s;
  while (first->prevSibling) first = first->prevSibling;
  m_blankGroup = s->currentRecord == 0 && first->nextSibling;
  StoreFileFieldValues(slot);
  StoreChainFieldValues(first->evaluationChain);
  if (!s->firstChild) StoreChainFieldValues(m_recordChain);
  if (slot == 0) {
    StoreChainFieldValues(m_masterChain);
    StoreFileFieldValues(kResultTableSlot);
  }
  m_blankGroup = false;
}

void KesCompositeXbase::StoreFileFieldValues(int tableSlot) {
  if (tableSlot < 0 || tableSlot > 255) return;
  const uint32_t pass = m_host.passMask();
  if (const SlotFieldLists* l = slotFieldLists()) {
    for (FieldRecord* f : l->stored.at(size_t(tableSlot)))
      if (f->kind & pass) m_host.StoreFieldValue(f);
    return;
  }
  for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList) {
    if (f->tableSlot != tableSlot || !(f->kind & pass)) continue;
    if (f->kind & (kKindDuplicate | kKindCalculated | kKindNotColumn)) continue;
    m_host.StoreFieldValue(f);
  }
}

void KesCompositeXbase::StoreChainFieldValues(int32_t chain) {
  if (chain < 0 || size_t(chain) >= m_chains.size()) return;
  const uint32_t pass = m_host.passMask();
  for (uint32_t i = m_chains[size_t(chain)].first; i < m_chains[size_t(chain)].second; ++i) {
    const ChainStep& step = m_chainSteps[i];
    if (step.slot >= 0) {
      StoreFileFieldValues(step.slot);
      continue;
    }
    FieldRecord* f = m_host.FieldByIndex(uint32_t(step.field));
    if (f && !f->isDuplicate() && (f->kind & pass) && (f->kind & 0x0C00) != 0x0800 && !f->isPreprocessedTotal())
      m_host.StoreFieldValue(f);
  }
}

}  // namespace kes
