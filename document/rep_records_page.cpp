/*
** The records of the band-line table, the group and sort tables, the page
** and print settings and the selection criteria.
**
** The file form writes wide variants (32-bit field positions, heights and
** the paper code); the library form writes the narrow ones and narrows
** through the stream's Narrow16, so a value that does not fit refuses the
** library save at the end. Empty group levels and sort positions are written too, with
** field -1 (0xFFFF in the library form, which is not an overflow).
*/
#include <cstring>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "document/rep_read_items.h"
#include "expr/criteria_stream.h"
#include "platform/bytes.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "reportfile/report_files.h"

namespace kes {

namespace {
// Where a record has two numbers, the one marked Narrow goes into the library form and the plain
// one into the file form, as 12 and 132 for a group level. The field widths differ with the
// number, so number and layout have to be picked by the same test of the stream's form.
enum : uint32_t {
  kRecBandKinds = 10,
  kRecSortNarrow = 11,
  kRecGroupNarrow = 12,
  kRecPrint = 17,
  kRecCriteriaNarrow = 18,
  kRecRecordLines = 31,
  kRecFontsNarrow = 34,
  kRecConditionNarrow = 35,
  kRecBandFlags = 37,
  kRecLinesPerInch = 40,
  kRecRecordLayout = 48,
  kRecCopies = 49,
  kRecBandTable = 51,
  kRecPageRange = 63,
  kRecPitch = 68,
  kRecMargins = 69,
  kRecHeightNarrow = 70,
  kRecMeasureNarrow = 90,
  kRecLabelStock = 93,
  kRecCondition = 130,
  kRecHeight = 131,
  kRecGroup = 132,
  kRecSort = 133,
  kRecFonts = 134,
  kRecMeasure = 135,
  kRecCriteria = 136,
};
// The mask keeps bits 0, 3 and 4 of a band line's flags; a line with flags 0x0B is stored with
// 0x09.
constexpr uint8_t kStoredBandFlags = 0x19;
}  // namespace

// Puts two byte arrays covering the band lines, then the details of single lines, then the group
// levels and sort positions. The first put that fails ends the method with 1, and records already
// put stay in the stream.
int CKesRepIO::PutBandSortRecords() {
  CKesDoc& d = *m_pDoc;
  const bool wide = m_stream.IsFileForm();
  // lastBandLine is an index, hence the one added. The count has to stay within kMaxBandLines, the
  // size of both arrays below.
  const int n = d.lastBandLine() + 1;
  uint8_t kinds[kMaxBandLines], flags[kMaxBandLines];
  for (int i = 0; i < n; ++i) {
    kinds[i] = d.bandLine(i).kind;
    flags[i] = d.bandLine(i).flags & kStoredBandFlags;
  }
  // The position in these arrays is the line number, and the records that follow name their line
  // by that same number in their first byte.
  if (m_stream.yxput(kRecBandKinds, uint32_t(n), kinds) || m_stream.yxput(kRecBandFlags, uint32_t(n), flags)) return 1;

  for (int i = 0; i < n; ++i) {
    const BandLine& line = d.bandLine(i);
    // -1 means no condition and leaves no record, while field 0 is a real position and gets one.
    if (line.conditionField != -1) {
      // Each RecordBuffer starts over in the same m_workBuffer, so a record must be put before the
      // next one is begun.
      RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
      b.u8(uint32_t(i));
      if (wide)
        b.i32(line.conditionField);
      else
        b.u16(m_stream.Narrow16(line.conditionField));
      if (m_stream.PutRecord(wide ? kRecCondition : kRecConditionNarrow, b)) return 1;
    }
    if (line.options != 0) {
      // The table slot the line belongs to.
      RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
      b.u8(uint32_t(i));
      b.u8(line.options);
      if (m_stream.PutRecord(kRecBandTable, b)) return 1;
    }
    // Mode 0 is the automatic height, which is not stored. Another mode stores line, mode and
    // height: 6 bytes in the wide form, 4 in the narrow one.
    if (line.heightMode != 0) {
      RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
      b.u8(uint32_t(i));
      b.u8(line.heightMode);
      if (wide)
        b.i32(line.height);
      else
        b.u16(m_stream.Narrow16(line.height));
      if (m_stream.PutRecord(wide ? kRecHeight : kRecHeightNarrow, b)) return 1;
    }
  }

  for (int g = 0; g < kStoredLevels; ++g) {
    const GroupLevelEntry& level = d.m_groups[size_t(g)];
    RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
    b.u8(uint32_t(g));
    // The narrow branch passes true because the field may be -1 here; the condition field above
    // was tested for -1 before it was narrowed.
    if (wide)
      b.i32(level.field);
    else
      b.u16(m_stream.Narrow16(level.field, true));
    b.u8(level.settings);
    if (m_stream.PutRecord(wide ? kRecGroup : kRecGroupNarrow, b)) return 1;
  }
  for (int s = 0; s < kStoredLevels; ++s) {
    RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
    b.u8(uint32_t(s));
    if (wide)
      b.i32(d.m_sortFields[size_t(s)]);
    else
      b.u16(m_stream.Narrow16(d.m_sortFields[size_t(s)], true));
    // Only the low byte of the direction is kept, so -1 would be stored as 0xFF.
    b.u8(uint32_t(d.m_sortDirections[size_t(s)]) & 0xFF);
    if (m_stream.PutRecord(wide ? kRecSort : kRecSortNarrow, b)) return 1;
  }
  return 0;
}

// Puts the records in a fixed order and stops with 1 at the first that fails. The label stock
// record is the one that can be left out; the others are put even when their values are zero.
int CKesRepIO::PutPageRecords() {
  CKesDoc& d = *m_pDoc;
  const PageSettings& page = d.m_page;
  const PageRecordSettings& pr = m_pDoc->reportFiles().m_pageRecord;
  const bool wide = m_stream.IsFileForm();
  // Runs the builder at once on a fresh buffer and puts the result, so the builders may capture
  // locals by reference.
  auto record = [this](uint32_t type, auto&& build) {
    RecordBuffer b(m_workBuffer, sizeof m_workBuffer);
    build(b);
    return m_stream.PutRecord(type, b);
  };

  // The print settings are those the print dialog chose.
  if (record(kRecPrint, [&](RecordBuffer& b) {
        // One byte holds the copies modulo 256: 300 copies give 44 here, while the copies record
        // that follows carries 300 in its 16 bits.
        b.u8(uint32_t(page.copies) & 0xFF);
        // Bit 3 is collation, bit 4 is set in each case and bit 7 is compress, which must be 0 or
        // 1. Collated and compressed gives 8 + 16 + 128 = 152.
        b.u8(uint32_t(page.collate ? 8 : 0) | 0x10 | uint32_t(pr.compress * 128));
        b.u8(page.printDestination);
        b.u8(uint32_t(pr.outputSelector));
        // The file name is added for destination 2 only; otherwise the record ends after its four
        // bytes.
        if (!d.m_printFileName.empty() && page.printDestination == 2) m_stream.PutCountedString(b, d.m_printFileName);
      }))
    return 1;
  if (record(kRecCopies, [&](RecordBuffer& b) { b.u16(uint32_t(page.copies) & 0xFFFF); })) return 1;
  if (record(kRecRecordLines, [&](RecordBuffer& b) { b.u8(uint32_t(pr.recordLines * 2)); })) return 1;
  if (record(kRecPitch, [&](RecordBuffer& b) {
        // Three values share the byte: the pitch code in bits 0 and 1, landscape in bit 2,
        // semicolon in bit 3. Code 2 in landscape gives 6; a code above 3 would run into the
        // landscape bit.
        b.u8(uint32_t(pr.pitchCode) | uint32_t(page.landscape) * 4 | uint32_t(pr.semicolon * 8));
        b.zeros(2);  // reserved
      }))
    return 1;
  // The two forms differ in more than width: the narrow one has a reserved byte between the first
  // two values and one byte for the paper source, making 6 bytes against 8.
  if (wide) {
    if (record(kRecFonts, [&](RecordBuffer& b) {
          b.u8(uint32_t(pr.convertedFonts));
          b.u8(uint32_t(pr.recordBreak));
          b.i32(page.paperSource);
          b.u16(uint32_t(pr.recordHeight));
        }))
      return 1;
  } else if (record(kRecFontsNarrow, [&](RecordBuffer& b) {
               b.u8(uint32_t(pr.convertedFonts));
               b.u8(0);  // reserved
               b.u8(uint32_t(pr.recordBreak));
               b.u8(uint32_t(page.paperSource));
               b.u16(uint32_t(pr.recordHeight));
             })) {
    return 1;
  }
  if (record(kRecLinesPerInch, [&](RecordBuffer& b) {
        b.u8(uint32_t(pr.linesPerInch));
        b.u16(uint32_t(page.paperLength));
      }))
    return 1;
  if (record(kRecMargins, [&](RecordBuffer& b) {
        b.u16(uint32_t(page.topMargin));
        b.u16(uint32_t(page.bottomMargin));
        b.u16(uint32_t(page.leftMargin));
        b.u16(uint32_t(page.rightMargin));
        b.u16(uint32_t(d.m_nPitch));
        b.u16(uint32_t(page.paperWidth));
      }))
    return 1;
  if (record(kRecRecordLayout, [&](RecordBuffer& b) {
        b.u8(uint32_t(pr.recordColumnsLess1));
        b.u16(uint32_t(pr.recordWidth));
        b.u16(uint32_t(page.fieldIndex));  // the copies field
        b.u16(uint32_t(pr.recordCopies));
        b.u8(uint32_t(pr.summary));
        // The byte that may follow has to stay the last one, because it is present only in the
        // Xbase edition. When m_readDeleted is off it is 0, whatever m_readUndeleted says.
        b.u8(uint32_t(pr.labelColumns));
        // Which records an Xbase report prints: 0 non-deleted, 1 deleted,
        // 2 all (a reader that knows fewer members stops before it).
        if (isXbase())
          if (const CKesComposite* c = d.composite())
            b.u8(c->xbase().m_readDeleted ? (c->xbase().m_readUndeleted ? 2u : 1u) : 0u);
      }))
    return 1;
  if (!pr.labelStockName.empty()) {
    // One length byte: a longer name is cut so that byte and text agree.
    std::string_view name = std::string_view(pr.labelStockName).substr(0, 255);
    if (record(kRecLabelStock, [&](RecordBuffer& b) {
          b.zeros(5);
          b.u8(uint32_t(name.size()));
          b.u8(0);
          b.bytes(name.data(), name.size());
        }))
      return 1;
  }
  if (record(wide ? kRecMeasure : kRecMeasureNarrow, [&](RecordBuffer& b) {
        b.u8(page.measureMode);
        if (wide)
          b.i32(page.paperCode);
        else
          b.u16(m_stream.Narrow16(page.paperCode));
      }))
    return 1;
  // The page range is 32 bits wide in both forms, and the result of this last put is the result of
  // the method.
  return record(kRecPageRange, [&](RecordBuffer& b) {
    b.i32(d.m_runSettings.startPage);
    b.i32(d.m_runSettings.endPage);
  });
}

// The file form takes the criteria bytes as they are. The library form is first checked token by
// token and then converted into a heap buffer of the converted length. Empty criteria put no
// record and count as success.
int CKesRepIO::PutCriteriaRecords() {
  const std::vector<uint8_t>& criteria = m_pDoc->composite()->m_criteria;
  if (criteria.empty()) return 0;
  if (m_stream.IsFileForm()) return m_stream.yxput(kRecCriteria, uint32_t(criteria.size()), criteria.data());

  // References keep only 16 bits: one that does not fit refuses the save.
  for (size_t at = 0; at < criteria.size();) {
    size_t n = CriteriaTokenLength(criteria.data() + at, criteria.size() - at);
    // A length of 0 means no token could be measured; without this exit the position would stand
    // still and the loop would not end.
    if (n == 0) break;
    // The narrowed value is dropped: the call is made so that the stream notes a reference that
    // does not fit. The four bytes of the reference stand behind the token byte.
    if (criteria[at] == kCriteriaFieldRef) m_stream.Narrow16(int32_t(loadU32(criteria.data() + at + 1)), true);
    at += n;
  }
  // The length asked for here sizes both the buffer and the record, so it must be computed with
  // the same arguments as the conversion below.
  size_t length = KesCompositeCriteria::CriteriaConvertedLength(criteria.data(), criteria.size(), 0);
  auto* narrow = static_cast<uint8_t*>(processHeapAlloc(0, length));
  if (!narrow) return 1;
  int failed = KesCompositeCriteria::ConvertCriteriaRefs(criteria.data(), criteria.size(), narrow, length, 0);
  // A failed conversion skips the put, and both outcomes go on to free the buffer.
  if (!failed) failed = m_stream.yxput(kRecCriteriaNarrow, uint32_t(length), narrow);
  processHeapFree(narrow);
  return failed;
}

}  // namespace kes
