/*
** Word-wrapped fields of the report run: a character, memo or logical
** field with the "Wrapped" alignment prints over as many output lines as
** its text needs. Each call takes the next line from the field's wrap
** position, fits it to the field by counting characters or by adding up
** the driver's character widths, breaks it after a blank or a hyphen and
** writes it as a text run with its own position, justification, colour
** and font escapes. Items below a field that stretches are held down
** until it ends.
**
** Everything works in the three fixed line arrays and the caller's
** buffer: nothing is allocated.
*/
#include <algorithm>
#include <climits>
#include <cstring>

#include "composite/composite.h"
#include "model/value_header.h"
#include "output/escapes.h"
#include "output/measured_width.h"
#include "output/report_run.h"
#include "output/run_graphics.h"
#include "platform/codepage.h"

namespace kes {

namespace {

// Bytes of characters and font changes in one wrapped run: the item's
// room less its position, alignment and colour escapes.
constexpr int kRunTextLimit = int(kItemTextSize) - 56;
static_assert(kRunTextLimit >= kMaxValueChars * int(kLongestCp1252Char + 8), "a wrapped line always fits its run");
// The cells a memo window holds in its two-byte form: a line starts at
// the window's start, and all of it fits.
constexpr int kWindowCells = kMemoCells - 1;
constexpr uint32_t kStateBrokeLine = 0x10;  // the last line ended at a line break
constexpr uint32_t kAlignBitsMask = 0x0F00;
constexpr uint32_t kAlignJustified = 0x200;
constexpr uint32_t kAlignRightBits = 0x300;

uint16_t memoCell(const uint8_t* window, int i) {
  uint16_t c;
  std::memcpy(&c, window + 2 * i, 2);
  return c;
}

bool breaksAfterHyphen(const uint16_t* cells, int n) {
  const uint8_t before = n > 0 ? uint8_t(cells[n - 1]) : ' ';
  return before != ' ' && before != '(';
}

}  // namespace

bool KesReportRun::IsWrappedField(const LayoutItem* item) {
  if (!(item->itemFlags & kItemField) || item->shape != LayoutItem::Shape::Field) return false;
  const auto* f = static_cast<const FieldRecord*>(item);
  const uint32_t type = f->type();
  return (type == 0 || type == kKindMemo || type == kKindLogical) && (f->format & kTextAlignMask) == kTextWrapped;
}

bool KesReportRun::HasNewPageLineBetween(int first, int end) const {
  for (int i = std::max(first, 0); i < end && i < kMaxBandLines; ++i)
    if (m_host.bandLine(i).flags & kLineNewPage) return true;
  return false;
}

int KesReportRun::CountPrintingLines(int a, int b) {
  const int from = std::min(a, b) + 1, to = std::min(std::max(a, b), kMaxBandLines);
  int n = 0;
  for (int i = from; i < to; ++i)
    if (IsBandLineShown(i)) ++n;
  return std::max(n - 1, 0);
}

bool KesReportRun::holds(const LayoutItem* o, const LayoutItem* item, int kind) const {
  if (o == item || !(o->outputState & (kOutContinues | kOutHandled | kOutHeld))) return false;
  if (o->right < item->left || o->left >= item->right) return false;
  if (m_host.bandLine(o->bandLine).kind != kind) return false;
  if (o->bandLine < item->bandLine) return true;
  // Beside it or below it only another text that starts higher and still
  // continues or waits.
  return !(item->itemFlags & kItemLineOrBox) && !(o->itemFlags & kItemLineOrBox) && o->bandLine == item->bandLine &&
         o->top < item->top && (o->outputState & (kOutContinues | kOutHeld));
}

// Continuing and waiting items hold back what lies below or beside them;
// a handled one only what lies on a lower line than its own.
bool KesReportRun::mayHold(const LayoutItem* o) const {
  return o->bandLine <= m_holdersLine &&
         ((o->outputState & (kOutContinues | kOutHeld)) ||
          ((o->outputState & kOutHandled) && o->bandLine < m_holdersLine));
}

void KesReportRun::collectHolders(int line, int kind) {
  m_holders.clear();
  m_lineItemTaken = nullptr;
  m_holdersLine = line;
  // A finished item holds nothing back; one below the line neither.
  eachOpenItemUpTo(kind, line, [&](LayoutItem* o) {
    if (mayHold(o)) m_holders.push_back(o);
  });
}

bool KesReportRun::IsItemHeldBelow(LayoutItem* item, int kind, int* heldDown) {
  // The first item in reading order that holds it back. Mostly none or
  // one of the few that may; only when several do is the band read to
  // find the first.
  const LayoutItem* by = nullptr;
  for (const LayoutItem* o : m_holders) {
    if (o == by || !holds(o, item, kind)) continue;
    if (by) {
      for (by = readingOrder(); by && !holds(by, item, kind); by = by->nextInReading) {
      }
      break;
    }
    by = o;
  }
  if (by) {
    item->holdCount = uint8_t(CountPrintingLines(by->bandLine, item->bandLine));
    if (!(item->outputState & kOutHeld)) {
      item->outputState |= kOutHeld;
      if (heldDown) ++*heldDown;
      noteHolder(item);
    }
    return true;
  }
  if (item->holdCount > 0) {
    --item->holdCount;
    return true;
  }
  return false;
}

uint16_t KesReportRun::NextWrappedChar(FieldRecord* field, const uint8_t* text, bool reanchor, int* size, int* font,
                                       int textLength) {
  if (!text) return 0;
  if (field->printsAsMemo()) {
    uint8_t* window = const_cast<uint8_t*>(text);
    if ((reanchor && field->wrapPos != 0) || field->wrapPos >= kWindowCells) {
      const int status = m_c.MoveRunMemoWindow(field, window, field->wrapPos);
      field->wrapPos = 0;
      if (status != 0) {
        ReportEngineError(status);
        m_out.EndRun(kRunDriverRefused);
        return 0;
      }
    }
    const int at = field->wrapPos;
    const uint32_t* formats = headerOf(text)->workBuffer;
    if (formats) {
      *font = int(formats[at] & 0xFFFF);
      *size = int(formats[at] >> 16);
    } else {
      *font = m_settings.defaultFont;
      *size = m_settings.defaultSize;
    }
    ++field->wrapPos;
    return memoCell(text, at);
  }
  if (field->wrapPos >= textLength) return 0;
  *size = field->pointSize;
  *font = field->typeface;
  return uint16_t(((field->style & 0x0F) << 8) | text[field->wrapPos++]);
}

int KesReportRun::WrapColumnOffset() const {
  if (m_settings.pageRepeat) return (m_currentRepetition - 1) * m_settings.columnWidth;
  if (recordsAcross()) return m_settings.columnWidth * m_recordsInRow;
  return 0;
}

int KesReportRun::WrapRoomHundredths(const FieldRecord* f) const {
  const int perInch = m_settings.units.pixelsPerColumn * m_settings.units.columnsPerInch;
  if (m_settings.printableRight <= 0 || perInch <= 0) return INT_MAX;
  // The record column's offset is in 1/720 inch.
  return mulDivRound(m_settings.printableRight - std::max(f->left, 0), 100, perInch) -
         mulDivRound(WrapColumnOffset(), 100, 720);
}

int KesReportRun::WrappedTextLength(const FieldRecord* f, const uint8_t* value) const {
  if (!value || f->printsAsMemo()) return 0;
  // A value is ended by its NUL within its size; no text shorter than a
  // field's widest item is cut.
  const size_t room = size_t(std::max(m_c.GetValueSize(f) - 1, kMaxValueChars));
  int n = int(strnlen(reinterpret_cast<const char*>(value), room));
  while (n > 0 && value[n - 1] == ' ') --n;
  return n;
}

int KesReportRun::WrapFieldLine(uint8_t* out, FieldRecord* f, int* continuing, int kind, int textLength,
                                int lineReached, int* heldDown, int holdFlag) {
  const bool measured = f->options & (kOptSizedInches | kOptSizedMm);
  int capacity = measured ? kWrapChars : std::clamp(f->width, 0, kWrapChars);
  const uint8_t* text = m_c.MemoWindowOf(f, GetFieldValueForBand(f, kind));
  if (f->type() == kKindLogical) {
    const std::string& t = text && text[0] ? m_format.settings().trueText : m_format.settings().falseText;
    const uint8_t fillChar = m_format.settings().fill;
    text = reinterpret_cast<const uint8_t*>(t.data());
    textLength = int(t.size());
    while (textLength > 0 && (text[textLength - 1] <= ' ' || text[textLength - 1] == fillChar)) --textLength;
  }
  if (!m_out.DriverEntry(kOrdMeasureWidth)) return 0;
  bool widths = m_out.DriverEntry(kOrdCharWidth) != nullptr;
  const int attribute = f->style & 0x0F;
  const int charWidth =
      widths ? m_out.CallDriver<kOrdCharWidth>(int32_t(f->printsAsMemo() ? 'm' : 'x'), f->typeface, attribute, f->pointSize)
                   .result
             : 0;
  // A field that reaches past the printable width wraps within the room
  // left to it, so that no word is lost at the page's edge; one without
  // room for a character prints nothing (and takes no lines).
  const int room = WrapRoomHundredths(f);
  const int roomWidth = room == INT_MAX ? INT_MAX : room > 0 ? m_out.CallDriver<kOrdMeasureWidth>(room).result : 0;
  if (roomWidth < std::max(charWidth, 1)) widths = false;
  int runWidth = 0, budget = 0;
  if (measured) {
    const int hundredths = std::min(MeasuredWidthHundredths(f, m_settings.landscape), room);
    runWidth = budget = m_out.CallDriver<kOrdMeasureWidth>(hundredths).result;
  } else if (widths) {
    // The characters the room holds are counted as a text of the field's
    // own width is: by the width of "x", also for a memo, whose run width
    // the widest letter gives.
    const int average = f->printsAsMemo()
                            ? m_out.CallDriver<kOrdCharWidth>(int32_t('x'), f->typeface, attribute, f->pointSize).result
                            : charWidth;
    if (roomWidth != INT_MAX && average > 0) capacity = std::min(capacity, roomWidth / average);
    runWidth = charWidth * capacity;
  }

  std::memset(m_wrapCells, 0, sizeof m_wrapCells);
  std::memset(m_wrapSizes, 0, sizeof m_wrapSizes);
  std::memset(m_wrapFonts, 0, sizeof m_wrapFonts);
  const uint8_t fill = m_out.m_pJobRecord ? uint8_t(m_out.m_pJobRecord->get(kJobFillChar)) : ' ';
  const bool semicolons = m_settings.semicolonBreaksLine && !f->printsAsMemo();
  bool reanchor = true, nonBlank = false, hyphenBreak = false;
  // Cells hold bytes; a letter kept as an escape takes several cells and
  // counts as one character of the line.
  int breakAt = -1, n = 0, chars = 0;
  // The byte k cells past the wrap position, without taking it.
  auto peekAt = [&](int k) -> uint8_t {
    const int at = f->wrapPos + k;
    if (f->printsAsMemo()) return at < kMemoCells ? uint8_t(memoCell(text, at)) : 0;
    return at < textLength ? text[at] : 0;
  };
  auto peek = [&]() { return peekAt(0); };
  // The cells after the lead byte ch that belong to its character, and
  // the character as the driver's width call takes it.
  auto tailCells = [&](uint8_t ch, int32_t* measuredChar) {
    char bytes[kLongestCp1252Char] = {char(ch)};
    size_t have = 1;
    while (have < kLongestCp1252Char && (bytes[have] = char(peekAt(int(have) - 1))) != 0) ++have;
    size_t at = 0;
    *measuredChar = DriverCharAt(std::string_view(bytes, have), at);
    return int(at) - 1;
  };
  auto store = [&](int at, uint16_t cell, int size, int font) {
    m_wrapCells[at] = cell;
    m_wrapSizes[at] = uint16_t(size);
    m_wrapFonts[at] = uint16_t(font);
  };

  while (widths) {
    int size = 0, font = 0;
    uint16_t cell = NextWrappedChar(f, text, reanchor, &size, &font, textLength);
    reanchor = false;
    uint8_t ch = uint8_t(cell);
    if (ch == 0) break;
    if (ch == fill) ch = ' ';
    if (semicolons && ch == ';') ch = '\n';
    cell = uint16_t((cell & 0xFF00) | ch);
    if (ch == ' ' && n == 0 && (f->outputState & kOutContinues) && !(f->outputState & kStateBrokeLine)) {
      reanchor = true;  // a line that continues a text does not begin with its blank
      continue;
    }
    const uint8_t next = peek();
    if (ch == '\n') {
      if (n == 0) store(0, m_pictures.GetTemplateFillChar(font), size, font);
      if (continuing) f->outputState |= kOutContinues | kStateBrokeLine;
      if (next != 0) return BuildWrappedRun(f, out, runWidth, true);
      break;
    }
    if (continuing) f->outputState &= ~kStateBrokeLine;
    int32_t measuredChar = ch;
    const int tail = tailCells(ch, &measuredChar);
    // A kept letter is measured whole, as its glyph.
    const int width = measured ? m_out.CallDriver<kOrdCharWidth>(measuredChar, font, (cell >> 8) & 7, size).result : 0;
    const bool hyphenBreaks = ch == '-' && breaksAfterHyphen(m_wrapCells, n);
    // The character with the cells of its code.
    auto storeWhole = [&](int at) {
      store(at, cell, size, font);
      for (int k = 1; k <= tail; ++k) {
        int tailSize = size, tailFont = font;
        store(at + k, NextWrappedChar(f, text, false, &tailSize, &tailFont, textLength), tailSize, tailFont);
      }
    };
    if (!(chars + 1 >= capacity || n + 1 + tail >= kWrapCells || (measured && budget - width <= 0))) {
      if (nonBlank && (ch == ' ' || hyphenBreaks)) {
        breakAt = n;
        hyphenBreak = ch == '-';
      }
      storeWhole(n);
      n += 1 + tail;
      ++chars;
      budget -= width;
      if (ch != ' ') nonBlank = true;
      continue;
    }
    // The line is full: keep the character as its last cell, or cut the
    // line back to its break point.
    // A line takes at least one character, so that a text always moves on.
    const uint8_t after = tail ? peekAt(tail) : next;
    const bool keep = n + 1 + tail <= kWrapCells &&
                      (ch == ' ' || n == 0 ||
                       ((!measured || budget - width == 0) &&
                        (breakAt < 0 || hyphenBreaks || after == ' ' || after == m_pictures.GetTemplateFillChar(font) ||
                         after == '\n' || after == 0)));
    if (keep) {
      storeWhole(n);
      if (after == 0) break;
      if (after == '\n') NextWrappedChar(f, text, false, &size, &font, textLength);
    } else if (breakAt >= 0) {
      const int back = n - breakAt;
      f->wrapPos -= back;
      for (int i = hyphenBreak ? breakAt + 1 : breakAt, k = 0; k < back && i < kWrapCells; ++i, ++k)
        m_wrapCells[i] = ' ';
    } else {
      --f->wrapPos;  // one word wider than the field: the character starts the next line
    }
    if (continuing) f->outputState |= kOutContinues;
    return BuildWrappedRun(f, out, runWidth, false);
  }

  // The end of the text.
  if (continuing) {
    --*continuing;
    f->outputState |= kOutContinues | kOutHandled;
    if (holdFlag == 0 && f->bandLine < lineReached) {
      const int hold = CountPrintingLines(lineReached, f->bandLine);
      eachItemOfKind(m_host.bandLine(f->bandLine).kind, [&](LayoutItem* it) {
        if (it->bandLine <= f->bandLine) return true;
        if (HasNewPageLineBetween(f->bandLine + 1, it->bandLine)) return false;
        if (it->outputState & (kOutContinues | kOutHandled | kOutFinished)) return true;
        if (it->right < f->left || it->left >= f->right) return true;
        it->holdCount = uint8_t(hold);
        if (!(it->outputState & kOutHeld)) {
          it->outputState |= kOutHeld;
          if (heldDown) ++*heldDown;
          noteHolder(it);
        }
        return true;
      });
    }
  }
  return BuildWrappedRun(f, out, runWidth, true);
}

int KesReportRun::BuildWrappedRun(const FieldRecord* f, uint8_t* out, int runWidth, bool final) {
  for (int i = kWrapCells - 1; i >= 1; --i) {
    if (m_wrapCells[i] != 0 && uint8_t(m_wrapCells[i]) != ' ') break;
    m_wrapCells[i] = 0;
  }
  const uint32_t align = f->format & kAlignBitsMask;
  const bool right = align == kAlignRightBits;
  const bool justify = align == kAlignJustified && !final;
  const int offset = WrapColumnOffset();

  uint8_t* p = out;
  if (!right) p = EscapeSequence(p, kEscMoveTo, ItemDeviceX(m_settings.units, f->left, offset), -1, -1);
  if (justify) p = EscapeSequence(p, kEscJustify, runWidth, -1, -1);
  if (right) {
    *p++ = kEsc;
    *p++ = kEscRightBegin;
  }
  const uint32_t c = m_out.ColourOfTable(f->colour);
  p = EscapeSequence(p, kEscColour, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));

  uint8_t* const textStart = p;
  int lastFont = -1, lastStyle = -1, lastSize = -1;
  bool nonBlank = false;
  for (int i = 0; i < kWrapCells && m_wrapCells[i] != 0; ++i) {
    const uint8_t ch = uint8_t(m_wrapCells[i]);
    const int style = (m_wrapCells[i] >> 8) & 7;
    const bool change = m_wrapFonts[i] != lastFont || style != lastStyle || m_wrapSizes[i] != lastSize;
    const int need = (change ? 8 : 0) + (ch == kEsc ? 2 : 1);
    if (p - textStart + need > kRunTextLimit) break;
    if (change) {
      p = EscapeSequence(p, kEscFont, m_wrapFonts[i], style, m_wrapSizes[i]);
      lastFont = m_wrapFonts[i];
      lastStyle = style;
      lastSize = m_wrapSizes[i];
    }
    *p++ = ch;
    if (ch == kEsc) *p++ = kEsc;  // a 27 of the text is doubled like in every other run
    if (ch != ' ') nonBlank = true;
  }
  if (justify) {
    *p++ = kEsc;
    *p++ = kEscJustify;
  }
  if (right) {
    // Right-aligned lines end at the field's right edge, or where the
    // printable width ends when the field reaches past it.
    int edge = ItemDeviceX(m_settings.units, f->right, offset);
    if (m_settings.printableRight > 0) edge = std::min(edge, ColumnsToDeviceX(m_settings.units, m_settings.printableRight));
    p = EscapeSequence(p, kEscRightEnd, edge, -1, -1);
  }
  return nonBlank ? int(p - out) : 0;
}

}  // namespace kes
