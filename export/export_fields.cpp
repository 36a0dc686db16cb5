/*
** The fields of a record export: which layout items a record driver
** writes (the export band's field items, or every needed field of a
** result set) and how each is described to the driver as a column of a
** DBF file, a worksheet or a text-data file.
*/
#include <algorithm>
#include <string>
#include <string_view>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "resources/message_format.h"

namespace kes {

namespace {

constexpr uint32_t kDisplayKindColumnWidth = 4;
// The longest text a DBF column holds.
constexpr int32_t kLongestDbfText = 254;
constexpr std::string_view kMemoLeftOut =
    "%s is left out of the export: a dBASE table or a worksheet has no column for a memo field.";
constexpr std::string_view kTimeLeftOut = "%s is left out of the export: a dBASE table has no column for a time field.";
uint32_t displayKind(const FieldRecord& f) { return (f.format >> 4) & 0xF; }
uint32_t dateFormatCode(const FieldRecord& f) { return f.format & 0xF00F; }

// Worksheet subtypes of the numeric format codes and of the date codes.
struct CodeSubtype {
  uint32_t code;
  int32_t subtype;
};
constexpr CodeSubtype kNumericSubtypes[] = {{1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
constexpr CodeSubtype kDateSubtypes[] = {
    {1, 9},      {6, 9},      {7, 9},      {0x1000, 9}, {0x2000, 9}, {0x3000, 9}, {0x4000, 9},
    {4, 7},      {9, 7},      {10, 7},     {0x5000, 7}, {0x6000, 7}, {0x7000, 7}, {0x8000, 7},
    {5, 8},      {8, 8},      {0x9000, 10}, {0xA000, 11},
};
template <size_t N>
int32_t subtypeOf(const CodeSubtype (&table)[N], uint32_t code) {
  for (const CodeSubtype& e : table)
    if (e.code == code) return e.subtype;
  return 0;
}

// A character column: its width, or the data source's column width for a
// field shown at that width (with positiveOnly, only when it is above 0).
void describeCharacter(const FieldRecord& f, ExportFieldDescription& d, bool positiveOnly) {
  d.type = 'C';
  if (displayKind(f) == kDisplayKindColumnWidth && (!positiveOnly || f.columnWidth > 0)) d.width = f.columnWidth;
}

// The start of every column: the name, the field's width and, for a
// number, its type and decimals. The field's type bits.
uint32_t beginColumn(const FieldRecord& f, ExportFieldDescription& d) {
  d = ExportFieldDescription{};
  d.name = f.name.c_str();
  d.width = f.width;
  if (f.type() & kKindNumeric) {
    d.type = 'N';
    d.decimals = f.decimals;
  }
  return f.type();
}

}  // namespace

int CKesExport::ExportFieldFilter(const LayoutItem& item) const {
  if (!(item.itemFlags & kItemField) || !m_pDoc) return 0;
  const auto& field = static_cast<const FieldRecord&>(item);
  const uint32_t type = field.type();
  if (m_bandOnly) {
    const int kind = m_pDoc->bandLine(item.bandLine).kind;
    if (kind != ExportBand() || kind == kBandPageHeader || kind == kBandPageFooter) return 0;
    if ((type & kKindMemo) && m_exportType != kExportTypeTextData && m_exportType != kExportTypeMerge) return 0;
    return !(m_exportType == kExportTypeXbase && (type & kKindTime));
  }
  if (type & kKindMemo) return 0;
  if ((type & kKindTime) && m_exportType != kExportTypeResultSet) return 0;
  return field.isNeeded();
}

std::string CKesExport::FieldsLeftOutText() const {
  const CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  if (!m_bandOnly || !c) return {};
  std::string text;
  for (const LayoutItem* item = c->readingHead(); item; item = item->nextInReading) {
    if (!(item->itemFlags & kItemField) || m_pDoc->bandLine(item->bandLine).kind != ExportBand() ||
        ExportFieldFilter(*item))
      continue;
    const auto& field = static_cast<const FieldRecord&>(*item);
    const std::string_view why = (field.type() & kKindMemo)   ? kMemoLeftOut
                                 : (field.type() & kKindTime) ? kTimeLeftOut
                                                              : std::string_view();
    if (why.empty()) continue;
    if (!text.empty()) text += '\n';
    text += formatMessageText(why, {DbfWarningLine(field)});
  }
  return text;
}

int CKesExport::DescribeDbfField(const FieldRecord& f, ExportFieldDescription& d) {
  const uint32_t type = beginColumn(f, d);
  if (type & kKindNumeric) return 1;
  if (type & (kKindDate | kKindDateTime)) {
    d.type = 'D';
    if (type & kKindDateTime) d.width = 8;
  } else if (type & kKindLogical) {
    d.type = 'L';
  } else if (type & kKindMemo) {
    d.type = 'M';
  } else {
    describeCharacter(f, d, true);
    // A wrapped calculation goes whole too: as wide as its result (the
    // driver keeps a DBF's limit).
    if (displayKind(f) == kDisplayKindColumnWidth && f.columnWidth <= 0 && f.isCalculated())
      d.width = std::max(d.width, f.resultLength() > 0 ? f.resultLength() : kLongestDbfText);
  }
  return 1;
}

int CKesExport::DescribeWorksheetField(const FieldRecord& f, ExportFieldDescription& d) {
  const uint32_t type = beginColumn(f, d);
  if (type & kKindNumeric) {
    d.subtype = subtypeOf(kNumericSubtypes, f.format & 0xF);
  } else if (type & kKindLogical) {
    d.type = 'L';
  } else if (type & kKindMemo) {
    d.type = 'M';
  } else if (type & (kKindDateTime | kKindDate)) {
    d.type = (type & kKindDateTime) ? kColumnDateTime : 'D';
    d.subtype = subtypeOf(kDateSubtypes, dateFormatCode(f));
  } else if (type & kKindTime) {
    d.type = 'T';
    d.subtype = (f.format2 & 0x8000) ? 15 : (f.format2 & 0x1) ? 12 : 13;
  } else {
    describeCharacter(f, d, true);
  }
  return 1;
}

int CKesExport::DescribeTextDataField(FieldRecord& f, ExportFieldDescription& d) {
  const uint32_t type = beginColumn(f, d);
  if (!m_pDoc) return 0;
  const int keepNumbers = m_pDoc->m_settings.csvKeepNumFormats;
  const int keepDates = m_pDoc->m_settings.csvKeepDateFormats;
  std::string& picture = m_pDoc->m_settings.locale.shortDate;
  const std::string savedPicture = picture;
  if (keepDates == 2) picture = FourDigitYearPicture(picture);

  if (type & kKindNumeric) {
    d.width += f.decimals ? 2 : 1;
    if (keepNumbers) d.width += 8;
  } else if (type & kKindLogical) {
    d.type = 'L';
  } else if (type & kKindMemo) {
    d.type = 'M';
  } else if (type & (kKindDate | kKindDateTime | kKindTime)) {
    d.type = (type & kKindDateTime) ? kColumnDateTime : (type & kKindDate) ? 'D' : 'T';
    const uint32_t format = f.format, format2 = f.format2;
    if (keepDates != 1) {
      if (type & (kKindDate | kKindDateTime)) f.format = (f.format & ~0xF00Fu) | 0xA000u;
      if (type & (kKindTime | kKindDateTime)) f.format2 = (f.format2 & ~0x8007u) | 0x8000u;
    }
    d.width = m_pDoc->WidestPrintedDate(&f);
    f.format = format;
    f.format2 = format2;
  } else {
    // The export writes a text at most as long as its field (the report's
    // width, MemoLimit for a long text): a fixed-width column as wide as
    // the data source's column would pad every line to that width (65,535
    // characters for a long text) around a value that never fills it.
    describeCharacter(f, d, false);
    if (d.width > f.width || d.width <= 0) d.width = f.width;
  }
  picture = savedPicture;
  return 1;
}

std::string CKesExport::FourDigitYearPicture(const std::string& picture) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    if (picture[i] != 'y') {
      out += picture[i++];
      continue;
    }
    while (i < picture.size() && picture[i] == 'y') ++i;
    out += "yyyy";
  }
  return out;
}

}  // namespace kes
