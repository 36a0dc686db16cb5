// The band-line table, page metrics and field widths.
#include <algorithm>

#include "document/field_layout_text.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/devmode.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoMemoryForItem = 651;

// A field's fill text: at most 255 characters, 254 of them fill characters.
constexpr size_t kMaxFillText = 255;
constexpr size_t kMaxFillChars = 254;

}  // namespace

// ---- Band-line table ----

int CKesDoc::RecountBandLines() {
  int last = 255;
  for (int i = 0; i < kMaxBandLines; ++i) {
    if (m_bandLines[size_t(i)].kind == kBandEnd) {
      last = i == 0 ? 0 : i - 1;
      break;
    }
  }
  // The slot past the table proper stays an end marker, so the table is closed even when all its
  // lines are in use.
  m_bandLines[kMaxBandLines].kind = kBandEnd;
  if (last != m_lastBandLine) {
    m_lastBandLine = last;
    UpdateScrollBars();
  }
  return m_lastBandLine;
}

// The kind is left as it is: ExtendBandLines sets it before calling here. A condition field of -1
// means none, since 0 could be a real index.
void CKesDoc::ClearBandLine(int line) {
  BandLine& b = m_bandLines[size_t(line)];
  b.conditionField = -1;
  b.flags = 0;
  b.heightMode = 0;
  b.height = 0;
  if (isXbase()) b.options = 0;
}

bool CKesDoc::ExtendBandLines(uint8_t kind, int wanted) {
  if (wanted < 0 || wanted >= kMaxBandLines) return false;
  bool changed = false;
  int last = m_lastBandLine;
  if (m_bandLines[0].kind == kBandEnd && wanted >= last) {
    m_bandLines[0].kind = kind;
    ClearBandLine(0);
    changed = true;
  }
  uint8_t lastKind = m_bandLines[size_t(last)].kind;
  for (int i = wanted; i > last; --i) {
    if (m_bandLines[size_t(i)].kind == kBandEnd) {
      m_bandLines[size_t(i)].kind = lastKind;
      ClearBandLine(i);
      changed = true;
    }
  }
  if (changed && wanted != m_lastBandLine) {
    m_lastBandLine = wanted;
    UpdateScrollBars();
  }
  return changed;
}

// Finds where a line of the kind stands or would go. `after` counts only when the kind is present,
// giving the place behind its last line instead of its first. On false `*position` is left
// untouched.
bool CKesDoc::FindBandLinePosition(uint8_t kind, int* position, bool after) const {
  int first = -1, lastOf = -1;
  for (int i = 0; i < kMaxBandLines && m_bandLines[size_t(i)].kind != kBandEnd; ++i) {
    if (m_bandLines[size_t(i)].kind == kind) {
      if (first < 0) first = i;
      lastOf = i;
    }
  }
  if (first >= 0) {
    *position = after ? lastOf + 1 : first;
    return true;
  }
  // Group footers stand in falling order, inner levels before outer ones, while the other kinds
  // rise. They therefore need their own search: footer 71 goes behind 72 and before 70, where a
  // plain search for a higher kind would stop at 72.
  if (isGroupFooterKind(kind)) {
    int start = 0;
    while (start < kMaxBandLines && !isGroupFooterKind(m_bandLines[size_t(start)].kind) &&
           m_bandLines[size_t(start)].kind < kBandSummary)
      ++start;
    for (int i = start; i < kMaxBandLines; ++i) {
      uint8_t k = m_bandLines[size_t(i)].kind;
      if (k < kind || k >= kBandSummary) {
        *position = i;
        return true;
      }
    }
    return false;
  }
  for (int i = 0; i < kMaxBandLines; ++i) {
    if (m_bandLines[size_t(i)].kind > kind) {
      *position = i;
      return true;
    }
  }
  return false;
}

// Opens a place by moving the lines from `position` on down by one, and the items on them too. The
// line at `position` keeps its old contents as a copy for the caller to fill in, and
// m_lastBandLine is not updated here, so a recount has to follow.
void CKesDoc::InsertBandLine(int position) {
  if (position < 0 || position >= kMaxBandLines) return;
  int last = m_lastBandLine;
  for (LayoutItem* it = m_pComposite ? m_pComposite->readingHead() : nullptr; it; it = it->nextInReading)
    if (it->bandLine >= position && it->bandLine <= last && it->bandLine < 255) ++it->bandLine;
  // Runs from the end so that no line is overwritten before it is copied. The start is held to
  // 254, which makes 255 the highest slot written.
  for (int i = std::min(last, kMaxBandLines - 2); i >= position; --i)
    m_bandLines[size_t(i) + 1] = m_bandLines[size_t(i)];
  m_bandLines[kMaxBandLines].kind = kBandEnd;
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
}

bool CKesDoc::KindAbove(const BandLine& line, int value) { return line.kind > value; }

// Stops at the first footer of a lower kind, that is of an outer group, or at the summary and
// beyond. A new footer thus lands behind those of its own level.
bool CKesDoc::OuterFooterOrEnd(const BandLine& line, int value) {
  return (isGroupFooterKind(line.kind) && line.kind < value) || line.kind >= kBandSummary;
}

// Inserts a fresh line of the kind before the first line that passes `test`, and unlike the
// overload by position also recounts the table. The tests rely on the lines already standing in
// band order.
void CKesDoc::InsertBandLine(uint8_t kind, BandLineTest test, int value) {
  constexpr int kLast = kMaxBandLines - 1;
  // A line in the last slot would be pushed out by the shift, so a full table is left unchanged.
  if (m_bandLines[kLast].kind != kBandEnd) return;
  int at = 0;
  while (at < kLast && !test(m_bandLines[size_t(at)], value)) ++at;
  // At the end marker there is nothing below to move. Otherwise the items follow their lines; the
  // bound of 255 keeps the byte-sized line number from wrapping to 0.
  if (m_bandLines[size_t(at)].kind != kBandEnd)
    for (LayoutItem* it = m_pComposite ? m_pComposite->readingHead() : nullptr; it; it = it->nextInReading)
      if (it->bandLine >= at && it->bandLine < kLast) ++it->bandLine;
  for (int i = kLast - 1; i >= at; --i) m_bandLines[size_t(i) + 1] = m_bandLines[size_t(i)];
  BandLine& line = m_bandLines[size_t(at)];
  line = BandLine{};
  line.kind = kind;
  line.flags = 1;
  line.conditionField = -1;
  RecountBandLines();
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
}

int CKesDoc::CountBandLinesOfKind(uint8_t kind) const {
  int n = 0;
  for (int i = 0; i < kMaxBandLines && m_bandLines[size_t(i)].kind != kBandEnd; ++i)
    if (m_bandLines[size_t(i)].kind == kind) ++n;
  return n;
}

// Entries 0 to 7 of `settings` belong to group levels 1 to 8, entry 8 to the record lines and
// entry 9 to the summary. A zero in the last two asks for an extra line, though only where the
// band already has one.
void CKesDoc::AddImpliedBandLines(const uint8_t (&settings)[10]) {
  RecountBandLines();
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  if (settings[8] == 0 && CountBandLinesOfKind(kBandRecord) > 0) InsertBandLine(kBandRecord, KindAbove, kBandRecord);
  // Testing against one below the summary kind stops at the first summary line, so the extra line
  // goes before the summary; the record and title lines go behind their own band.
  if (settings[9] == 0 && CountBandLinesOfKind(kBandSummary) > 0)
    InsertBandLine(kBandSummary, KindAbove, kBandSummary - 1);
  for (int level = 1; level <= 8; ++level) {
    const uint8_t b = settings[level - 1];
    const uint8_t footer = uint8_t(kBandGroupFooter1 - 1 + level);
    // Level 1 gives the first footer kind, level 2 the next. The line is added when bit 0x01 is
    // set and both 0x08 and 0x10 are clear.
    if ((b & 0x01) && !(b & (0x08 | 0x10))) InsertBandLine(footer, OuterFooterOrEnd, footer);
  }
  if (m_bandLines[0].kind == kBandTitle) InsertBandLine(kBandTitle, KindAbove, kBandTitle);
}

void CKesDoc::AddImpliedRecordLine() {
  // The paper length (tenths of a millimetre) in hundredths of an inch,
  // then in lines at six to the inch.
  const uint32_t inch = ConvertUnits(uint16_t(m_page.paperLength), kLineHundredthsInch, kLineTenthsMm, false).value;
  // Held to 65535 because the converter takes 16 bits and a larger value would wrap. A paper
  // length of 2970 gives about 1169 hundredths of an inch, which is some 70 lines.
  const uint32_t lines = ConvertUnits(uint16_t(std::min<uint32_t>(inch, 65535)), kLineLines, kLineHundredthsInch, false).value;
  RecountBandLines();
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  // The line is added while the record lines fill at most half the page: with 70 lines to the
  // page, 35 record lines still get one and 36 do not.
  if (uint32_t(CountBandLinesOfKind(kBandRecord)) * 2 <= lines) InsertBandLine(kBandRecord, KindAbove, kBandRecord);
  m_page.topMargin = 0;
  m_page.bottomMargin = 0;
  m_page.rightMargin = 254;
  reportFiles().m_pageRecord.recordLines = 1;
}

// Relies on m_lastBandLine being current. Asking for -1 would match any line without a condition.
bool CKesDoc::IsBandLineConditionField(int field) const {
  for (int i = 0; i <= m_lastBandLine; ++i)
    if (m_bandLines[size_t(i)].conditionField == field) return true;
  return false;
}

bool CKesDoc::IsGroupLevelFlagSet(uint8_t kind, uint8_t bit) const {
  // Header kinds count from 20 and footer kinds from 70, so 22 and 72 both give index 2, the third
  // group. Any other kind gives -1 and so false.
  int level = isGroupHeaderKind(kind) ? kind - 20 : isGroupFooterKind(kind) ? kind - 70 : -1;
  return level >= 0 && (m_groups[size_t(level)].settings & bit);
}

bool CKesDoc::IsHeaderFooterBand(uint8_t kind) const {
  if (kind == kBandPageHeader || kind == kBandPageFooter) return true;
  if (isGroupHeaderKind(kind)) return IsGroupLevelFlagSet(kind, 0x10);
  if (isGroupFooterKind(kind)) return IsGroupLevelFlagSet(kind, 0x08);
  return false;
}

// Totals reset on each page cannot decide whether a line prints. A field built on a total is
// judged by the total it links to, and passes when that link finds no field.
bool CKesDoc::IsConditionFieldUsable(const CKesComposite& c, const FieldRecord* f) {
  if (f->isDuplicate() || (f->options & kOptDoubtfulRelation)) return false;
  if (f->isTotal() && f->resetLevel == kLevelPage) return false;
  if (f->kind & kKindOnTotal) {
    const FieldRecord* linked = c.FieldByIndex(uint32_t(f->linkedField));
    if (linked && linked->resetLevel == kLevelPage) return false;
  }
  return true;
}

// Needs a composite. An index that finds no field passes, so the check fails only on a field that
// exists and is unusable.
bool CKesDoc::ValidateBandLineFields() const {
  for (int i = 0; i <= m_lastBandLine; ++i) {
    const FieldRecord* f = m_pComposite->FieldByIndex(uint32_t(m_bandLines[size_t(i)].conditionField));
    if (f && !IsConditionFieldUsable(*m_pComposite, f)) return false;
  }
  return true;
}

bool CKesDoc::isTotallableField(const FieldRecord* f) {
  return (f->kind & kKindNumeric) && !f->isTotal() && !(f->options & kOptDoubtfulRelation) &&
         !(f->kind & 0x842);
}

// Totals, and fields built on them, qualify only once flagged as preprocessed, and for sorting
// option 0x2 must be clear as well.
bool CKesDoc::isSortFieldCandidate(const FieldRecord* f) {
  if ((f->kind & 0x2c03) || (f->flags & kFlagSelfReference) || (f->options & kOptDoubtfulRelation)) return false;
  if (f->isTotal() || (f->kind & kKindOnTotal)) return (f->flags & kFlagPreprocessed) && !(f->options & 0x2);
  return true;
}

// Looser than the sort test: kind bit 0x400, a self-reference and option 0x2 do not rule a field
// out here.
bool CKesDoc::isGroupFieldCandidate(const FieldRecord* f) {
  if ((f->kind & 0x2803) || (f->options & kOptDoubtfulRelation)) return false;
  if (f->isTotal() || (f->kind & kKindOnTotal)) return (f->flags & kFlagPreprocessed) != 0;
  return true;
}

// Both lists hold up to eight entries and end at the first -1; whatever follows it is not looked
// at.
bool CKesDoc::ValidateSortGroupFields() const {
  const CKesComposite& c = *m_pComposite;
  for (int s = 0; s < 8 && m_sortFields[size_t(s)] != -1; ++s) {
    const FieldRecord* f = c.FieldByIndex(uint32_t(m_sortFields[size_t(s)]));
    if (f && !isSortFieldCandidate(f)) return false;
  }
  for (int g = 0; g < 8 && m_groups[size_t(g)].field != -1; ++g) {
    const FieldRecord* f = c.FieldByIndex(uint32_t(m_groups[size_t(g)].field));
    if (f && !isGroupFieldCandidate(f)) return false;
  }
  return true;
}

// ---- Page metrics and field widths ----

int CKesDoc::ComputePrintableWidth() {
  // The result left in m_printableWidth is in characters at the current pitch, while the return
  // value is the two margins together. Paper sizes are in tenths of a millimetre whatever the
  // page's measure mode; the margins follow that mode.
  uint16_t pw = uint16_t(m_page.paperWidth);
  if (m_page.landscape) pw = uint16_t(m_page.paperLength);
  int paperChars = int(ConvertUnitsAtPitch(pw, kUnitChars, kUnitTenthsMm, m_nPitch, false).value);
  int source = m_page.measureMode == 1 ? kUnitHundredthsInch : kUnitTenthsMm;
  int margins = int(ConvertUnitsAtPitch(uint16_t(m_page.leftMargin), kUnitChars, source, m_nPitch, false).value) +
                int(ConvertUnitsAtPitch(uint16_t(m_page.rightMargin), kUnitChars, source, m_nPitch, false).value);
  m_printableWidth = paperChars - margins;
  return margins;
}

// Tenths of a millimetre go straight to 1/720 inch, not through whole
// hundredths of an inch: a label's 37 mm pitch stays 37 mm, row after row.
int CKesDoc::PageMeasureTo720(int32_t v) const {
  const int64_t value = uint16_t(v);
  // Adding 127, half the divisor, rounds to the nearest unit: 370 tenths of a millimetre give
  // 266527 / 254 = 1049. Hundredths of an inch are cut instead, 33 giving 237.
  return int(m_page.measureMode == 1 ? value * 720 / 100 : (value * 720 + 127) / 254);
}

int32_t CKesDoc::RecordColumnWidth() const {
  const PageRecordSettings& pr = reportFiles().m_pageRecord;
  if (pr.recordWidth > 0) return pr.recordWidth;
  // The larger of the two column settings counts, and the 1 keeps the division below from a zero
  // divisor.
  const int columns = std::max({pr.recordColumnsLess1 + 1, int(m_page.downColumns), 1});
  const uint16_t paper = uint16_t(m_page.landscape ? m_page.paperLength : m_page.paperWidth);
  const int32_t width =
      m_page.measureMode == 1
          ? int32_t(ConvertUnitsAtPitch(paper, kUnitHundredthsInch, kUnitTenthsMm, m_nPitch, false).value)
          : int32_t(paper);
  // In the page's own measure unit. A width of 2100 with margins of 100 each and two columns gives
  // 950; margins wider than the paper give 0.
  return std::max(width - m_page.leftMargin - m_page.rightMargin, 0) / columns;
}

// To be run again after a change of pitch, paper or margins, since all the figures here are
// derived from them. The page figures are set even without a composite; the fields then have to
// wait for a later call.
void CKesDoc::RefreshPageMetrics() {
  m_topMargin720 = PageMeasureTo720(m_page.topMargin);
  m_bottomMargin720 = PageMeasureTo720(m_page.bottomMargin);
  m_pageMeasure720 = PageMeasureTo720(m_page.pageMeasure);
  uint32_t hInch = ConvertUnitsAtPitch(uint16_t(m_page.horizontalMeasure), kUnitHundredthsInch,
                                       kUnitHundredthsInch, m_nPitch, false).value;
  m_horizontalPixels = HundredthsToPixelsX(int(hInch));
  ComputePrintableWidth();
  if (!m_pComposite) return;
  for (FieldRecord* f = m_pComposite->firstField(); f; f = f->nextInList) {
    if (!(f->options & (kOptSizedInches | kOptSizedMm))) continue;
    int unit = (f->options & kOptSizedInches) ? kUnitHundredthsInch : kUnitTenthsMm;
    // For a field sized by measure, fixedWidth is the lasting size and width follows from it. A
    // field without one yet gets it from its characters at ten to the inch: 20 characters become
    // 200 hundredths, which at pitch 12 are 24 characters.
    if (f->fixedWidth == 0)
      f->fixedWidth = int32_t(ConvertUnitsAtPitch(uint16_t(f->width), unit, kUnitChars, 10, false).value);
    f->width = int32_t(ConvertUnitsAtPitch(uint16_t(f->fixedWidth), kUnitChars, unit, m_nPitch, false).value);
    // A logical field is held to 15 characters. Its fixed width is rewritten to match, or the next
    // refresh would bring the wider value back.
    if ((f->kind & kKindLogical) && std::max(f->width, 1) > 15) {
      f->length = 15;
      f->width = 15;
      f->fixedWidth = int32_t(ConvertUnitsAtPitch(15, unit, kUnitChars, m_nPitch, false).value);
    }
  }
}

KesDocPictures CKesDoc::Pictures() const {
  uint8_t fill = m_pComposite ? m_pComposite->m_hardSpace : 183;
  return KesDocPictures(m_settings.locale, m_timeText.TimeFormatWord(), fill, m_output.m_FontTable);
}

int CKesDoc::BuildFieldPictureText(FieldRecord* field, std::string& out) const {
  return Pictures().BuildFieldPictureText(*field, out);
}

// Gives sample text as long as the field prints. Numbers, dates and times get their picture
// whatever `measured` says, because their format sets their length; other fields get a run of
// `fill`. Returns the length, which is also the buffer's size.
int CKesDoc::BuildFieldFillText(FieldRecord* field, bool measured, char fill, std::string& buffer) {
  buffer.clear();
  if (!measured || (field->type() & (kKindNumeric | kKindDate | kKindDateTime | kKindTime))) {
    BuildFieldPictureText(field, buffer);
    if (buffer.size() > kMaxFillText) buffer.resize(kMaxFillText);
    return int(buffer.size());
  }
  size_t count = size_t(std::clamp(field->width, 0, int(kMaxFillChars)));
  bool inMeasure = (field->options & (kOptSizedInches | kOptSizedMm)) && field->fixedWidth != 0;
  // Without both driver entries the count stays at the field's width in characters.
  if (inMeasure && m_output.DriverEntry(kOrdCharWidth) && m_output.DriverEntry(kOrdMeasureWidth)) {
    uint16_t width = uint16_t(field->fixedWidth);
    if (field->options & kOptSizedMm)
      width = uint16_t(ConvertUnitsAtPitch(width, kUnitHundredthsInch, kUnitTenthsMm, m_nPitch, false).value);
    int32_t room = m_output.CallDriver<kOrdMeasureWidth>(int32_t(width)).result;
    int32_t one = m_output.CallDriver<kOrdCharWidth>(int32_t(uint8_t(fill)), field->typeface,
                                                     int32_t(field->style), field->pointSize).result;
    count = 0;
    // Counts the whole characters that fit: room for 100 and 30 for each gives 3. The limit on
    // count also ends the loop when the driver reports a character width of zero.
    for (int64_t used = one; count < kMaxFillChars && used <= room; used += one) ++count;
    count = std::max<size_t>(count, 1);
  }
  buffer.assign(count, fill);
  return int(count);
}

int BuildFieldLayoutText(CKesDoc& doc, FieldRecord* field, std::string& buffer) {
  const int width = field->width;
  const bool memo = (field->type() & kKindMemo) && (field->options & (kOptSizedInches | kOptSizedMm));
  // The picture is built from the field itself, so a memo sized by measure is widened for the call
  // and then put back. The field must not be read elsewhere in between.
  if (memo) field->width = 254;
  const int length = doc.BuildFieldFillText(field, false, ' ', buffer);
  if (memo) field->width = width;
  return length;
}

int CKesDoc::GetFieldWidthChars(FieldRecord* field) {
  if (!(field->type() & (kKindNumeric | kKindDate | kKindDateTime | kKindTime))) return field->width;
  std::string picture;
  return BuildFieldFillText(field, false, ' ', picture);
}

int CKesDoc::ColumnsToPixels(int columns) const { return columns * ColumnWidthPixels(); }

// Widths above 253 become 254, and fields of the masked types are left alone. With charsOnly the
// measured size is dropped, so RefreshPageMetrics no longer adapts the width to the pitch;
// otherwise the size is taken at the current pitch.
void CKesDoc::SetFieldWidth(FieldRecord* field, int width, bool charsOnly) {
  if (!field || (field->type() & 0x30304)) return;
  if (width > 253) width = 254;
  // Both unit bits go first, so that a change of measure mode cannot leave the field marked with
  // two units.
  field->options &= ~uint32_t(kOptSizedInches | kOptSizedMm);
  field->width = width;
  if (charsOnly) {
    field->fixedWidth = 0;
    return;
  }
  int unit = m_page.measureMode == 1 ? kUnitHundredthsInch : kUnitTenthsMm;
  field->fixedWidth = int32_t(ConvertUnitsAtPitch(uint16_t(width), unit, kUnitChars, m_nPitch, false).value);
  field->options |= unit == kUnitHundredthsInch ? kOptSizedInches : kOptSizedMm;
}

void CKesDoc::SetItemAlignment(LayoutItem* item, int alignment) {
  // Stored one higher than passed, in four bits, so -1 becomes 0. An alignment of 1 is kept as 2,
  // which for a numeric field makes 0x2000 in its format.
  uint32_t a = uint32_t(alignment + 1) & 0xF;
  if (item->itemFlags & kItemField) {
    auto* f = static_cast<FieldRecord*>(item);
    uint32_t t = f->type();
    if (t & kKindNumeric) {
      f->format = (f->format & ~0xF000u) | (a << 12);
    } else if (t & (kKindDate | kKindDateTime | kKindTime)) {
      // Each group of types has its own four bits in the format word, and the others must survive.
      // For the remaining types a stored value of 4 is not an alignment to be replaced and stays.
      f->format = (f->format & ~0xF00u) | (a << 8);
    } else if (((f->format >> 4) & 0xF) != 4) {
      f->format = (f->format & ~0xF0u) | (a << 4);
    }
  } else if (item->isText()) {
    auto* t = static_cast<TextItem*>(item);
    t->textFlags = uint8_t((t->textFlags & 0x0F) | (a << 4));
  } else if (item->itemFlags & kItemLineOrBox) {
    auto* b = static_cast<BoxItem*>(item);
    b->alignment = uint8_t((b->alignment & 0x0F) | (a << 4));
  }
}

TextItem* CKesDoc::CreateTextItem(std::string_view text, int line, int column, int length, uint8_t style,
                                  uint8_t textFlags, bool trimmed) {
  TextItem* t = NewTextItem(text.size() + 1);
  if (!t) {
    messages().ShowMessageId(kStrNoMemoryForItem);
    return nullptr;
  }
  t->bandLine = uint8_t(line);
  t->column = column;
  t->left = ColumnsToPixels(column);
  // The length is kept in one byte, so larger values are held at 255 instead of wrapping.
  t->length = uint8_t(std::clamp(length, 0, 255));
  t->style = style;
  t->itemFlags = trimmed ? 0u : uint32_t(kItemUntrimmed);
  t->fixedWidth = 0;
  t->typeface = m_output.m_defaultFontIndex;
  t->textFlags = textFlags;
  t->text.assign(text);
  // The line-draw face prints OEM text, its blanks shown as its own mark.
  const FontTable& fonts = m_output.m_FontTable;
  if (fonts.count() && t->typeface >= 0 && isLineDrawFace(fonts.entry(size_t(t->typeface)))) {
    // The conversion comes before the blanks are replaced; the other way round the fill mark would
    // itself be converted.
    ansiToOem(t->text);
    std::replace(t->text.begin(), t->text.end(), ' ', char(Pictures().GetTemplateFillChar(t->typeface)));
  }
  return t;
}

std::vector<gdi::PrinterPaper> CKesDoc::PrinterPapers() const {
  // An installed paper source goes first, then the document's own printer, then the one in the
  // settings.
  if (m_printerPapers) return m_printerPapers();
  return gdi::printerPapersOrStandard(m_printerDevice.empty() ? m_settings.printer : m_printerDevice);
}

// The first paper with the code wins. Null outputs are skipped, and on false none of them is
// written. An empty list or one of more than 68 papers counts as not found.
bool CKesDoc::LookupPaperSize(int paperCode, std::string* name, int* length, int* width) const {
  const std::vector<gdi::PrinterPaper> papers = PrinterPapers();
  if (papers.empty() || papers.size() > 68) return false;
  for (const gdi::PrinterPaper& p : papers) {
    if (p.code != paperCode) continue;
    if (name) *name = p.name;
    if (length) *length = p.length;
    if (width) *width = p.width;
    return true;
  }
  return false;
}

// Every one of the 256 lines counts, the empty ones past the last in use
// too: a point or an object below the layout lies on the line under it,
// which the callers then open, not on line 255.
int CKesDoc::BandLineFromY(int y) const {
  for (int i = 0; i < kMaxBandLines; ++i) {
    const BandLine& b = m_bandLines[size_t(i)];
    // The bottom edge belongs to the line and the top edge to the one above: bottom 40 and height
    // 20 cover 21 to 40. A line of height 0 is never hit.
    if (y > b.bottom - b.pixelHeight && y <= b.bottom) return i;
  }
  return y < m_bandLines[0].bottom ? 0 : 255;
}

}  // namespace kes
