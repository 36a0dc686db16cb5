/*
** The master table's scope as the dialogs, the listings and the scope
** built-ins show it, the key expression of an index the user picks, and
** the questions about scan groups (files with a sibling in the scan
** tree). The scope itself is the Xbase engine's state (record bounds in
** record order, low and high keys in index order); this file only reads
** it.
*/
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "expr/app_expr.h"
#include "expr/doc_date_text.h"
#include "expr/doc_time_text.h"
#include "platform/bytes.h"

namespace kes {

namespace {

// The placeholders of an open end, by order and end.
constexpr const char* kScopePlaceholders[2][2] = {
    {"Beginning of file", "End of file"},
    {"Lowest in file", "Highest in file"},
};

// A null slot gives false, so a missing master counts as not NTX.
bool isNtxMaster(const XbaseFileSlot* m) { return m && (m->readState & kReadNtxKeys); }

// MMDDYYYY of a YYYYMMDD text.
std::string monthDayYear(const char* ymd) {
  // Exactly eight characters are read at ymd, so the caller must supply that many: 20240315
  // becomes 03152024.
  std::string out(8, ' ');
  std::memcpy(out.data(), ymd + 4, 2);
  std::memcpy(out.data() + 2, ymd + 6, 2);
  std::memcpy(out.data() + 4, ymd, 4);
  return out;
}

}  // namespace

// Gives eight characters without separators, or an empty string for an open end. An NTX master
// keeps the date in its key as text; other masters keep it as a binary day number that has to be
// converted first.
std::string CKesComposite::DateScopeText(bool isEnd) const {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  const std::string& key = isEnd ? x.m_scopeHighKey : x.m_scopeLowKey;
  if (!m || key.empty()) return {};
  char ymd[9] = {};
  if (isNtxMaster(m)) {
    const uint8_t pad = isEnd ? 0xFF : 0x00;
    bool onlyPadding = true;
    // A key shorter than eight bytes, or a zero byte inside it, is filled with the end's own
    // padding: 0x00 for the low end, 0xFF for the high end. If all eight bytes come out as
    // padding, no date was set and the end is open.
    for (size_t i = 0; i < 8; ++i) {
      const uint8_t b = i < key.size() && key[i] ? uint8_t(key[i]) : pad;
      ymd[i] = char(b);
      if (b != pad) onlyPadding = false;
    }
    if (onlyPadding) return {};
  } else {
    // The day number is a double, so fewer than eight bytes can't be loaded.
    if (key.size() < 8) return {};
    const double julian = loadDouble(reinterpret_cast<const uint8_t*>(key.data()));
    // These extremes stand for an open end: DBL_MAX on the high side, -DBL_MAX or zero on the low
    // side.
    if (isEnd ? julian == DBL_MAX : (julian == -DBL_MAX || julian == 0.0)) return {};
    KesCompositeXbase::JulianToKeyText(julian, ymd);
  }
  return monthDayYear(ymd);
}

// Rounds half a second and more upwards, then carries from seconds to minutes to hours, in that
// order because each carry can cause the next. 10:59:59 with 600000 microseconds becomes 11:00:00.
void CKesComposite::RoundTimeToSecond(int* hour, int* minute, int* second, uint32_t* microseconds) {
  if (*microseconds >= 500000) ++*second;
  *microseconds = 0;
  if (*second >= 60) {
    *second -= 60;
    ++*minute;
  }
  if (*minute >= 60) {
    *minute -= 60;
    ++*hour;
  }
}

// Joins date and time with a blank; an empty result means the end is open or the key is too short
// to hold a double.
std::string CKesComposite::DateTimeScopeText(bool isEnd) const {
  const KesCompositeXbase& x = m_xbase;
  const std::string& key = isEnd ? x.m_scopeHighKey : x.m_scopeLowKey;
  if (key.size() < 8) return {};
  const double julian = loadDouble(reinterpret_cast<const uint8_t*>(key.data()));
  if (isEnd ? julian == DBL_MAX : (julian == -DBL_MAX || julian == 0.0)) return {};
  int32_t day = 0;
  double time = 0.0;
  KesCompositeXbase::JulianToDateTime(julian, &day, &time);
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  // The time is in microseconds since midnight, and the half added rounds to the nearest one.
  // 45296000000 splits into hour 12, minute 34 and second 56.
  const int64_t us = int64_t(time + 0.5);
  int hour = int(us / 3600000000LL), minute = int(us / 60000000LL % 60), second = int(us / 1000000 % 60);
  uint32_t micro = uint32_t(us % 1000000);
  RoundTimeToSecond(&hour, &minute, &second, &micro);
  std::string out;
  char dateOut[KesDocDateText::kDateTextSize] = {};
  // Without a date formatter the text falls back to a fixed month/day/year form; the time below
  // does the same.
  if (const KesDocDateText* dt = dateText()) {
    dt->FormatDate(d.month, d.day, d.year, false, dateOut);
  } else {
    std::snprintf(dateOut, sizeof dateOut, "%02d/%02d/%04d", d.month, d.day, int(d.year));
  }
  char timeText[KesDocTimeText::kTimeTextSize] = {};
  if (const KesDocTimeText* tt = this->timeText()) {
    tt->FormatTimeText(0, hour, minute, second, 0, timeText, 1);
  } else {
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", hour, minute, second);
  }
  return std::string(dateOut) + " " + timeText;
}

// Fills out with the bound's value, or for an open end with a placeholder chosen by style. Without
// an index the bounds are record numbers; with one they are keys, read according to the master's
// key type.
void CKesComposite::FormatScopeValue(std::string& out, bool isEnd, int style) const {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  out.clear();
  const bool indexed = m && m->index;
  char number[32];
  if (!indexed) {
    // A start at record 1 limits nothing and counts as open.
    if (!isEnd && x.m_scopeStart != 1) {
      std::snprintf(number, sizeof number, "%ld", long(x.m_scopeStart));
      // An end at or past the last record is open too: with 100 records, 40 is shown as a number,
      // but 100 leaves out empty.
      out = number;
    } else if (isEnd && m && x.m_scopeEnd < m->recordCount) {
      std::snprintf(number, sizeof number, "%ld", long(x.m_scopeEnd));
      out = number;
    }
  } else {
    const std::string& key = isEnd ? x.m_scopeHighKey : x.m_scopeLowKey;
    switch (x.m_masterKeyType) {
      case 'A': out = DateTimeScopeText(isEnd); break;
      case 'C': {
        // The key may fill its whole length without a terminator, so the search for a zero byte is
        // bounded by the key's size.
        const size_t n = strnlen(key.data(), key.size());
        out.assign(key.data(), n);
        // Only the low end loses its trailing blanks; the high end keeps them as part of the
        // value.
        if (!isEnd)
          while (!out.empty() && out.back() == ' ') out.pop_back();
        break;
      }
      case 'D': {
        const std::string mdy = DateScopeText(isEnd);
        // An open end returns an empty string here, which leaves out empty and leads to the
        // placeholder below.
        if (mdy.size() == 8) {
          const int month = std::atoi(mdy.substr(0, 2).c_str()), day = std::atoi(mdy.substr(2, 2).c_str()),
                    year = std::atoi(mdy.substr(4, 4).c_str());
          char text[KesDocDateText::kDateTextSize] = {};
          if (const KesDocDateText* dt = dateText()) {
            dt->FormatDate(month, day, year, false, text);
          } else {
            std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
          }
          out = text;
        }
        break;
      }
      case 'N':
        if (isNtxMaster(m)) {
          const size_t n = strnlen(key.data(), key.size());
          // A leading 0xFF is padding rather than a digit, so out stays empty and the end is
          // treated as open.
          if (n && uint8_t(key[0]) == 0xFF) break;
          std::string text(key.data(), n);
          const bool negative = !text.empty() && text[0] == '-';
          // Leading zeros after the sign are skipped, but one digit is kept before a decimal point
          // or at the end of the text: -0012.50 becomes -12.50, 000.5 becomes 0.5 and 0000 becomes
          // 0.
          size_t at = negative ? 1 : 0;
          while (at + 1 < text.size() && text[at] == '0' && text[at + 1] != '.') ++at;
          out = (negative ? "-" : "") + text.substr(at);
        } else if (key.size() > 8) {
          // The entered text kept behind the binary number.
          out.assign(key.data() + 8, strnlen(key.data() + 8, key.size() - 8));
        }
        break;
      default: break;
    }
  }
  // Style 0 leaves an open end empty, so a caller can tell it from a real value.
  if (!out.empty() || style == 0) return;
  // Style 1 frames the placeholder in doubled angle brackets, as in << Lowest in file >>; other
  // styles use the bytes 0xAE and 0xAF instead.
  const char open = style == 1 ? '<' : char(0xAE), close = style == 1 ? '>' : char(0xAF);
  char framed[64];
  std::snprintf(framed, sizeof framed, "%c%c %s %c%c", open, open, kScopePlaceholders[indexed ? 1 : 0][isEnd ? 1 : 0],
                close, close);
  out = framed;
}

// Only the first point is replaced; text without one stays as it is.
void CKesComposite::LocalizeDecimalPoint(std::string& text) const {
  const size_t at = text.find('.');
  if (at != std::string::npos) text[at] = decimalChar();
}

// Returns 0 with the expression trimmed of trailing blanks and zeros, or a message number chosen
// from the reader's status.
int CKesComposite::ReadIndexExpression(std::string& expression, const std::string& indexName,
                                       const std::string& tag) {
  IndexFile* ix = nullptr;
  // A call that reports success but hands back no index is treated as a failure as well.
  if (m_indexReader.OpenIndex(indexName, &ix, 0, tag) != 0 || !ix) {
    switch (m_indexReader.indexStatus) {
      case IndexStatusNoMemory: return 3121;
      case IndexStatusReadError: return 3110;
      case IndexStatusInvalid: return 3107;
      case IndexStatusBlockSize: return 3115;
      case IndexStatusNoTag: return 3116;
      default: return 3106;
    }
  }
  char letter = 0;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  const int failed = m_indexReader.ReadIndexHeader(ix, &letter, &expression, &expressionLength, &keyLength,
                                                   &unique, &descending);
  // Noted before the close, so that closing the index can't affect which error is reported.
  const bool noMemory = m_indexReader.indexStatus == IndexStatusNoMemory;
  // Closed before the result is tested, so a header that fails to read doesn't leave the index
  // open.
  m_indexReader.CloseIndex(ix);
  if (failed) return noMemory ? 3121 : 3110;
  while (!expression.empty() && (expression.back() == ' ' || expression.back() == '\0')) expression.pop_back();
  return 0;
}

// A sibling on either side is enough, so the first and last files of a group count too; an empty
// slot doesn't.
bool CKesComposite::HasScanGroup(int slot) const {
  const XbaseFileSlot* s = m_xbase.fileSlot(slot);
  return s && (s->nextSibling || s->prevSibling);
}

bool CKesComposite::HasNoScanGroups() const {
  for (int i = 0; i < kFileSlots; ++i)
    if (HasScanGroup(i)) return false;
  return true;
}

// The two lists run in parallel: aliases[n] belongs to slots[n]. The result is the place of slot
// in them, or -1 if that file has no sibling.
int CKesComposite::ListScanGroupFiles(int slot, std::vector<std::string>& aliases, std::vector<int>& slots) const {
  aliases.clear();
  slots.clear();
  int position = -1;
  for (int i = 0; i < kFileSlots; ++i) {
    if (!HasScanGroup(i)) continue;
    if (i == slot) position = int(slots.size());
    const XbaseFileSlot* s = m_xbase.fileSlot(i);
    // The alias is bounded at eight characters because it may fill them without a terminator.
    aliases.emplace_back(s->alias, strnlen(s->alias, 8));
    slots.push_back(i);
  }
  return position;
}

// Returns the entry to preselect, or -1 with an empty list when there are no groups.
int CKesComposite::ScanTableChoices(int slot, std::vector<std::string>& entries) const {
  entries.clear();
  if (HasNoScanGroups()) return -1;
  std::vector<int> slots;
  const int position = ListScanGroupFiles(slot, entries, slots);
  // Putting this entry first moves each file down by one, hence the + 1 below. With groups in
  // slots 2, 4 and 5, slot 5 has position 2 and choice 3. Slot 0 always selects the first entry.
  entries.insert(entries.begin(), " (None)");
  return slot == 0 || position < 0 ? 0 : position + 1;
}

// The result is the masked bit itself, not 1, so test it against zero.
uint32_t CKesComposite::ScanGroupBit(int slot, bool current) const {
  const XbaseFileSlot* s = m_xbase.fileSlot(slot);
  if (!s) return 0;
  return s->readState & (current ? kReadScanOpen : kReadScanOpenCopy);
}

}  // namespace kes
