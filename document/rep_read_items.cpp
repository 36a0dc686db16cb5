/*
** The layout and report-level records of a read (see rep_read_items.h).
** Every record is read within its own length: a record shorter than its
** layout or a text without its end ends the read as a damaged report; an
** index that falls outside its table (band line, sort or group level) is
** passed over.
*/
#include "document/rep_read_items.h"

#include "charts/kes_chart.h"

#include <algorithm>
#include <new>

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "platform/gdi/picture_table.h"
#include "document/rep_io.h"
#include "expr/criteria_stream.h"
#include "output/font_table.h"
#include "output/item_alignment.h"
#include "platform/archive.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "reportfile/report_reader.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kRdBandKinds = 10,
  kRdPageRangeNarrow = 13,
  kRdLinesPerInchOlder = 14,   // Xbase edition
  kRdMarginsByte = 15,         // Xbase edition
  kRdRecordLayoutByte = 16,    // Xbase edition
  kRdRecordLayoutByte2 = 38,   // Xbase edition
  kRdTextOlder = 19,
  kRdFormatsOlder = 20,
  kRdPitchOlder = 32,
  kRdRecord36 = 36,
  kRdPageUnitsOlder = 39,
  kRdMarginsOlder = 41,
  kRdHeightOlder = 67,
  kRdRecord92 = 92,
  kRdPictureOlder = 96,
  kRdPageRangeOlder = 102,
  kRdExportOlder = 141,
  kRdSortNarrow = 11,
  kRdGroupNarrow = 12,
  kRdPrint = 17,
  kRdCriteriaNarrow = 18,
  kRdRecordLines = 31,
  kRdRecord33 = 33,
  kRdFontsNarrow = 34,
  kRdConditionNarrow = 35,
  kRdBandFlags = 37,
  kRdLinesPerInch = 40,
  kRdRecordLayout = 48,
  kRdCopies = 49,
  kRdBandTable = 51,
  kRdPageRange = 63,
  kRdTextNarrow = 65,
  kRdPitch = 68,
  kRdMargins = 69,
  kRdHeightNarrow = 70,
  kRdPrinter = 75,
  kRdFont = 76,
  kRdPictureNarrow = 77,
  kRdBoxNarrow = 78,
  kRdCharset = 81,
  kRdExportText = 89,
  kRdMeasureNarrow = 90,
  kRdLabelStock = 93,
  kRdReportType = 97,
  kRdExportXbase = 100,
  kRdExportWorksheet = 101,
  kRdExportCommand = 103,
  kRdExportRtf = 119,
  kRdExportDelimited7 = 120,
  kRdExportDelimited6 = 121,
  kRdText = 126,
  kRdBox = 127,
  kRdPicture = 128,
  kRdCondition = 130,
  kRdHeight = 131,
  kRdGroup = 132,
  kRdSort = 133,
  kRdFonts = 134,
  kRdMeasure = 135,
  kRdCriteria = 136,
  kRdExportViewer = 142,
  kRdHtmlOptions = 145,
  kRdChart = 146,
  kRdMail = 150,
  kRdFieldPicture = 151,
  kRdPasswords = 154,
};

constexpr uint32_t kStrInvalidReportType = 4210;
constexpr uint32_t kStrUserDefined = 1095;
constexpr uint32_t kStrTooManyExportCommands = 61864;
constexpr char kIncorrectPassword[] = "Incorrect password. Report not opened";
constexpr char kLaterChartVersion[] = "The report holds a chart of a later version (%d) that cannot be read";
constexpr int32_t kHighestChartVersion = 6;
constexpr size_t kMaxFontNames = 255;
// A damaged report file is held to what the Record Layout dialog can set:
// at most 999 copies of a record, a record at most 99.99 of the report's
// measure wide or high (hundredths).
constexpr int32_t kMostRecordCopies = 999;
constexpr int32_t kMostRecordSize = 9999;

int32_t recordCopies(uint32_t stored) {
  return stored == 0 ? 1 : int32_t(std::min<uint32_t>(stored, kMostRecordCopies));
}
int32_t recordSize(uint32_t stored) { return int32_t(std::min<uint32_t>(stored, kMostRecordSize)); }

// A 16-bit field reference of the library form: 0xFFFF stands for none.
int32_t narrowRef(uint16_t v) { return v == 0xFFFF ? -1 : int32_t(v); }

bool before(const ReadContext& c, int revision, int minor) {
  return c.revision < revision || (c.revision == revision && c.minorRevision < minor);
}

// What became of an item's picture.
enum class PictureLoad { Loaded, LeftOut, Failed };

// Loads the picture of an item read. A file that is there but gives no
// picture (a device, a FIFO, a damaged file) is left out as a missing one
// is, after its message: the report reads and prints without it. Only a
// lack of memory fails the read. A file the user located shows whole.
PictureLoad loadPicture(CKesDoc& doc, PictureItem& p, bool located) {
  const int index = doc.LoadPicture(p.path);
  if (index < 0) {
    doc.ReportPictureError(nullptr, index, p.path, doc.pictures().lastProblem());
    return index == PictureTable::kPictureNoMemory || index == -3 ? PictureLoad::Failed : PictureLoad::LeftOut;
  }
  p.picture = index;
  int width = 0, height = 0;
  if (located && doc.pictures().GetPictureInfo(index, &width, &height, nullptr)) {
    p.frame[0] = p.frame[1] = 0;
    p.frame[2] = width;
    p.frame[3] = height;
  }
  return PictureLoad::Loaded;
}

// The file keeps only the label columns; more than one means Down order,
// which the run repeats the page by.
void takeLabelColumns(PageRecordSettings& pr, PageSettings& page) {
  pr.acrossDown = pr.labelColumns > 1 ? 1 : 0;
  page.downColumns = int16_t(pr.labelColumns);
}

}  // namespace

LayoutRecordReader::LayoutRecordReader(CKesRepIO& io, ReportReader& reader)
    : m_io(io), m_doc(*io.m_pDoc), m_reader(reader) {}

bool LayoutRecordReader::Owns(RecordHandler handler, uint32_t type) {
  switch (handler) {
    case RecordHandler::FieldOrItem:
      return type == kRdTextNarrow || type == kRdText || type == kRdTextOlder || type == kRdPictureOlder || type == kRdBox || type == kRdBoxNarrow ||
             type == kRdPicture || type == kRdPictureNarrow || type == kRdFieldPicture || type == kRdChart;
    case RecordHandler::ReportSettings:
      switch (type) {
        case kRdRecord33: case kRdPrinter: case kRdFont: case kRdCharset: case kRdExportText:
        case kRdReportType: case kRdExportXbase: case kRdExportWorksheet: case kRdExportCommand:
        case kRdExportRtf: case kRdExportDelimited7: case kRdExportDelimited6: case kRdExportViewer:
        case kRdHtmlOptions: case kRdMail: case kRdPasswords: case kRdRecord36: case kRdRecord92:
        case kRdExportOlder:
          return true;
        default:
          return false;
      }
    case RecordHandler::PageAndBand:
      switch (type) {
        case kRdBandKinds: case kRdSortNarrow: case kRdGroupNarrow: case kRdPrint: case kRdCriteriaNarrow:
        case kRdRecordLines: case kRdFontsNarrow: case kRdConditionNarrow: case kRdBandFlags:
        case kRdLinesPerInch: case kRdRecordLayout: case kRdCopies: case kRdBandTable: case kRdPageRange:
        case kRdPitch: case kRdMargins: case kRdHeightNarrow: case kRdMeasureNarrow: case kRdLabelStock:
        case kRdCondition: case kRdHeight: case kRdGroup: case kRdSort: case kRdFonts: case kRdMeasure:
        case kRdCriteria: case kRdPageRangeNarrow: case kRdFormatsOlder: case kRdPitchOlder:
        case kRdPageUnitsOlder: case kRdMarginsOlder: case kRdHeightOlder: case kRdPageRangeOlder:
          return true;
        case kRdLinesPerInchOlder: case kRdMarginsByte: case kRdRecordLayoutByte: case kRdRecordLayoutByte2:
          return isXbase();
        default:
          return false;
      }
    default:
      return false;
  }
}

int LayoutRecordReader::damaged() { return m_reader.EndRead(1, 1, 0); }

int LayoutRecordReader::Read(uint32_t type, const uint8_t* data, uint32_t length, ReadContext& context) {
  ByteReader in(data, length);
  switch (type) {
    case kRdText:
    case kRdTextNarrow:
    case kRdTextOlder:
      return readText(type, in, context);
    case kRdBox:
    case kRdBoxNarrow:
      return readBox(type, in);
    case kRdPicture:
    case kRdPictureNarrow:
    case kRdFieldPicture:
      return readPicture(type, in, context);
    case kRdPictureOlder:
      return readOlderPicture(in);
    case kRdChart:
      return readChart(in);
    default:
      break;
  }
  if (Owns(RecordHandler::PageAndBand, type)) return readPageOrBand(type, in, context);
  return readSetting(type, in, context);
}

// ---- Layout items ----

bool LayoutRecordReader::readItemPart(ByteReader& in, LayoutItem& item) {
  const uint16_t partLength = in.u16();
  const size_t start = in.pos();
  item.itemFlags = in.u32();
  item.pointSize = heldPointSize(in.i32());
  item.fixedWidth = in.i32();
  item.left = m_doc.HeldX(in.i32());
  const int32_t width = m_doc.HeldX(in.i32());
  const int32_t baseline = m_doc.HeldY(in.i32());
  item.typeface = in.u8();  // the stored font number until the fonts are mapped
  item.colour = in.u8();
  item.bandLine = in.u8();
  item.length = in.u8();
  item.style = in.u8();
  if (!in.ok() || partLength < in.pos() - start + 2) return false;
  // A longer part of a later writer: its further bytes are passed over.
  if (!in.seek(start + partLength - 2)) return false;
  item.right = wrapMinus(wrapPlus(item.left, width), 1);
  item.descent = 0;
  item.bottom = wrapMinus(m_doc.bandLine(item.bandLine).bottom, baseline);
  return true;
}

int LayoutRecordReader::readText(uint32_t type, ByteReader& in, const ReadContext& context) {
  TextItem probe;
  std::string text;
  if (type == kRdText) {
    // A text record is a text item whatever its flags: flags naming
    // another kind mark it damaged.
    if (!readItemPart(in, probe) || itemKind(probe.itemFlags) != 0) return damaged();
    probe.textFlags = in.u8();
    if (!in.ok() || !RecordTexts(in, true).zeroEnded(text)) return damaged();
  } else {
    probe.bandLine = in.u8();
    probe.column = in.u8();
    probe.length = in.u8();
    probe.style = in.u8();
    // The oldest form has no text-flag byte.
    probe.textFlags = type == kRdTextOlder ? uint8_t(16) : in.u8();
    text.assign(in.view(probe.length));
    if (!in.ok()) return damaged();
    text.resize(std::min(text.size(), text.find('\0')));
    if (before(context, 7, 1)) probe.style = uint8_t((probe.style & ~7) | ConvertStyleBits(probe.style));
  }
  // The stored hard space becomes the composite's own.
  const uint8_t hardSpace = m_doc.composite()->m_hardSpace;
  if (m_storedHardSpace != hardSpace) std::replace(text.begin(), text.end(), char(m_storedHardSpace), char(hardSpace));

  TextItem* t = m_doc.NewTextItem(text.size());
  if (!t) return m_reader.EndRead(1, 0, 1);
  TextItem* next = t->nextInList;
  static_cast<LayoutItem&>(*t) = static_cast<const LayoutItem&>(probe);
  t->nextInList = next;
  t->textFlags = probe.textFlags;
  // The length counts characters: a library record counts the text's
  // bytes, and a file of an earlier writer may too.
  t->length = uint8_t(std::min<size_t>(probe.length, cp1252CharCount(text)));
  t->text = std::move(text);
  m_doc.m_textItems.m_reportContent = 1;
  m_doc.m_pCurrentItem = t;
  // Records 62 and 87 that follow apply to this text item.
  m_io.m_tableRead.currentItem = t;
  m_io.m_tableRead.currentField = nullptr;
  return 0;
}

int LayoutRecordReader::readBox(uint32_t type, ByteReader& in) {
  auto x = std::make_unique<BoxItem>();
  int32_t topOffset = 0, width = 0;
  if (type == kRdBox) {
    x->itemFlags = in.u32();
    x->left = in.i32();
    topOffset = in.i32();
    x->alignment = in.u8();
    x->height = in.i32();
    width = in.i32();
    x->borderFlags = in.u8();
  } else {
    x->itemFlags = in.u16();
    x->left = in.u16();
    topOffset = in.u16();
    x->alignment = in.u8();
    x->height = narrowRef(in.u16());
    width = in.u16();
    x->borderFlags = in.u16();
  }
  const uint8_t thickness = in.u8();
  x->lineWidth = thickness & 0x0F;
  x->lineStyle = thickness >> 4;
  x->pattern = in.u8();
  x->lineColour = in.u8();
  x->fillColour = in.u8();
  x->shadeBackground = in.u8();
  x->bandLine = in.u8();
  const uint32_t kind = itemKind(x->itemFlags);
  if (!in.ok() || (kind != kItemLine && kind != kItemBox)) return damaged();
  x->left = m_doc.HeldX(x->left);
  width = m_doc.HeldX(width);
  topOffset = m_doc.HeldY(topOffset);
  if (x->height != -1) x->height = m_doc.HeldY(x->height);
  const BandLine& line = m_doc.bandLine(x->bandLine);
  x->top = wrapMinus(line.bottom, topOffset);
  x->right = wrapMinus(wrapPlus(x->left, width), 1);
  // A stored -1 is the height of an automatic band line.
  x->bottom = wrapMinus(wrapPlus(x->top, x->height == -1 ? line.pixelHeight : x->height), 1);
  m_doc.m_boxes.push_back(std::move(x));
  return 0;
}

int LayoutRecordReader::readPicture(uint32_t type, ByteReader& in, const ReadContext& context) {
  auto p = std::make_unique<PictureItem>();
  const bool wide = type != kRdPictureNarrow;
  int32_t topOffset = 0;
  if (wide) {
    p->left = in.i32();
    topOffset = in.i32();
    p->alignment = in.u8();
    p->xinch = in.i32();
    p->yinch = in.i32();
    for (int32_t& v : p->frame) v = in.i32();
    p->fitMode = in.u16();
  } else {
    p->left = in.u16();
    topOffset = in.u16();
    p->alignment = in.u8();
    p->xinch = in.u16();
    p->yinch = in.u16();
    for (int32_t& v : p->frame) v = in.u16();
    p->fitMode = in.u8();
  }
  p->bandLine = in.u8();
  const bool asStored = in.u8() != 0;
  if (!in.ok() || !RecordTexts(in, context.fileForm).last(p->path)) return damaged();
  if (type == kRdFieldPicture) {
    p->fieldIndex = in.i32();
    if (!in.ok()) return damaged();
  }
  p->left = m_doc.HeldX(p->left);
  topOffset = m_doc.HeldY(topOffset);
  // A size in the measure, or in a report saved before that a pixel
  // extent: either is kept to 16 bits (placePictures makes it a frame).
  p->xinch = std::clamp(p->xinch, 0, 0xFFFF);
  p->yinch = std::clamp(p->yinch, 0, 0xFFFF);
  for (int32_t& v : p->frame) v = heldPicturePixel(v);
  bool located = false;
  if (!m_io.LocatePictureFile(p->path, asStored, &located)) return 0;  // left out
  if (const PictureLoad load = loadPicture(m_doc, *p, located); load != PictureLoad::Loaded)
    return load == PictureLoad::LeftOut ? 0 : m_reader.EndRead(1, 0, 0);
  p->itemFlags = kItemPicture;
  p->top = wrapMinus(m_doc.bandLine(p->bandLine).bottom, topOffset);
  p->right = wrapPlus(p->left, m_doc.HeldX(p->xinch));
  p->bottom = wrapPlus(p->top, m_doc.HeldY(p->yinch));
  m_doc.m_pictures.push_back(std::move(p));
  return 0;
}

int LayoutRecordReader::readOlderPicture(ByteReader& in) {
  auto p = std::make_unique<PictureItem>();
  p->bandLine = in.u8();
  // The left position is in columns of a tenth of an inch.
  const int32_t column = in.u8();
  in.skip(3);
  const uint8_t flags = in.u8();
  in.u8();  // display setting
  uint16_t width = in.u16();
  in.skip(2);
  uint16_t height = in.u16();
  std::string path;
  if (!in.ok() || !RecordTexts(in, false).toEnd(path)) return damaged();
  if (flags & 0x02) {
    // Sizes in hundredths of an inch, converted to the report's measure.
    const int target = m_doc.m_page.measureMode == 1 ? kLineHundredthsInch : kLineTenthsMm;
    width = uint16_t(ConvertUnits(width, target, kLineHundredthsInch, false).value);
    height = uint16_t(ConvertUnits(height, target, kLineHundredthsInch, false).value);
  }
  bool located = false;
  if (!m_io.LocatePictureFile(p->path = path, (flags & 0x10) != 0, &located)) return 0;  // left out
  if (const PictureLoad load = loadPicture(m_doc, *p, false); load != PictureLoad::Loaded)
    return load == PictureLoad::LeftOut ? 0 : m_reader.EndRead(1, 0, 0);
  p->itemFlags = kItemPicture;
  p->alignment = 16;
  // A tenth of the layout's inch (its pitch's columns) per column.
  p->left = column * m_doc.LayoutInchX() / 10;
  p->xinch = width;
  p->yinch = height;
  // Fitted into its frame, keeping its proportions, once the read is done.
  p->fitMode = 0;
  p->top = m_doc.bandLine(p->bandLine).bottom;
  p->right = wrapPlus(p->left, p->xinch);
  p->bottom = wrapPlus(p->top, p->yinch);
  m_olderPictures.push_back(p.get());
  m_doc.m_pictures.push_back(std::move(p));
  return 0;
}

void LayoutRecordReader::placePictures(const ReadContext& context) {
  for (auto& owned : m_doc.m_pictures) {
    PictureItem& p = *owned;
    const bool older = std::find(m_olderPictures.begin(), m_olderPictures.end(), &p) != m_olderPictures.end();
    if (!older && !context.pictureSizesInMeasure) {
      // Saved before sizes were kept in the measure: the rectangle read
      // from the pixel extent stands, and its size is stored afresh.
      m_doc.StorePictureSize(p);
      continue;
    }
    const QSize size = m_doc.StoredPicturePixels(p);
    if (older) {
      m_doc.FitPictureToFrame(p, p.left, p.top, std::max(size.width(), 1), std::max(size.height(), 1));
      continue;
    }
    p.right = p.left + m_doc.HeldX(std::max(size.width(), 1)) - 1;
    p.bottom = p.top + m_doc.HeldY(std::max(size.height(), 1)) - 1;
    p.height = p.bottom - p.top + 1;
  }
  m_olderPictures.clear();
}

int LayoutRecordReader::readChart(ByteReader& in) {
  const int32_t version = in.i32();
  if (!in.ok()) return damaged();
  if (version > kHighestChartVersion) {
    m_doc.messages().ShowErrorFormat(kLaterChartVersion, version);
    return m_reader.EndRead(1, 0, 0);
  }
  auto c = std::make_unique<ChartEntry>();
  c->itemFlags = in.u32();
  in.i32();  // left, again in the rectangle
  c->offset = in.i32();
  c->alignment = in.u8();
  c->chartWidth = in.i32();
  c->chartHeight = in.i32();
  c->left = in.i32();
  c->top = in.i32();
  c->right = in.i32();
  c->bottom = in.i32();
  c->bandLine = in.u8();
  if (!in.ok() || itemKind(c->itemFlags) != kItemChart) return damaged();
  c->left = m_doc.HeldX(c->left);
  c->right = m_doc.HeldX(c->right);
  c->top = m_doc.HeldY(c->top);
  c->bottom = m_doc.HeldY(c->bottom);
  c->offset = m_doc.HeldY(c->offset);
  c->height = wrapPlus(wrapMinus(c->bottom, c->top), 1);
  // Placed by its offset above its band line's bottom, as boxes and
  // pictures are: the stored edges hold the places of the lines as they
  // were when it was written.
  c->top = m_doc.HeldY(wrapMinus(m_doc.bandLine(c->bandLine).bottom, c->offset));
  c->bottom = m_doc.HeldY(wrapMinus(wrapPlus(c->top, c->height), 1));
  // The chart's settings and series follow; its field positions are
  // resolved once every field is read.
  c->chart = std::make_shared<CKesChart>(&m_doc.chartHost());
  if (!c->chart->Serialize(in, version)) return damaged();
  c->anchor = int(c->chart->m_anchor);
  m_doc.m_charts.push_back(std::move(c));
  return 0;
}

// ---- Band lines, sorting, grouping, page settings ----

int LayoutRecordReader::readPageOrBand(uint32_t type, ByteReader& in, ReadContext& context) {
  CKesDoc& d = m_doc;
  PageSettings& page = d.m_page;
  PageRecordSettings& pr = d.reportFiles().m_pageRecord;
  const size_t n = in.size();
  switch (type) {
    case kRdBandKinds: {
      const size_t lines = std::min<size_t>(n, kMaxBandLines);
      for (size_t i = 0; i < size_t(kMaxBandLines); ++i) {
        d.bandLine(int(i)).kind = i < lines ? in.data()[i] : uint8_t(kBandEnd);
        d.ClearBandLine(int(i));
      }
      d.RecountBandLines();
      return 0;
    }
    case kRdBandFlags: {
      const uint8_t mask = before(context, 8, 2) ? 0x0F : 0xFF;
      for (size_t i = 0; i < std::min<size_t>(n, kMaxBandLines); ++i)
        d.bandLine(int(i)).flags = in.data()[i] & mask;
      return 0;
    }
    case kRdCondition:
    case kRdConditionNarrow: {
      const uint8_t line = in.u8();
      const int32_t field = type == kRdCondition ? in.i32() : narrowRef(in.u16());
      if (!in.ok()) return damaged();
      d.bandLine(line).conditionField = field;
      return 0;
    }
    case kRdBandTable: {
      const uint8_t line = in.u8();
      const uint8_t fileNumber = in.u8();
      if (!in.ok()) return damaged();
      // The Xbase edition's tables came back into the slots its relation
      // records chose.
      const int slot = isXbase() ? m_io.XbaseSlotOfStored(fileNumber) : m_io.SlotOfFileNumber(fileNumber);
      d.bandLine(line).options = uint8_t(std::max(slot, 0));
      return 0;
    }
    case kRdHeight:
    case kRdHeightNarrow:
    case kRdHeightOlder: {
      const uint8_t line = in.u8();
      const uint8_t mode = in.u8();
      int32_t height = type == kRdHeight ? in.i32() : int32_t(in.u16());
      if (!in.ok()) return damaged();
      // The oldest form keeps measured heights in tenths of the later unit.
      if (type == kRdHeightOlder && (mode == 2 || mode == 3)) height *= 10;
      d.bandLine(line).heightMode = mode;
      d.bandLine(line).height = height;
      return 0;
    }
    case kRdGroup:
    case kRdGroupNarrow:
    case kRdSort:
    case kRdSortNarrow: {
      const uint8_t index = in.u8();
      const bool wide = type == kRdGroup || type == kRdSort;
      const int32_t field = wide ? in.i32() : narrowRef(in.u16());
      const uint8_t setting = in.u8();
      if (!in.ok()) return damaged();
      if (index >= kStoredLevels) return 0;
      if (type == kRdGroup || type == kRdGroupNarrow) {
        d.m_groups[index].field = field;
        d.m_groups[index].settings = setting;
      } else {
        d.m_sortFields[index] = field;
        d.m_sortDirections[index] = int16_t((d.m_sortDirections[index] & ~0xFF) | setting);
      }
      return 0;
    }
    case kRdPrint:
      return readPrintRecord(in, context);
    case kRdCopies:
      page.copies = int16_t(in.u16());
      return in.ok() ? 0 : damaged();
    case kRdRecordLines:
      pr.recordLines = (in.u8() & 0x02) ? 1 : 0;
      return in.ok() ? 0 : damaged();
    case kRdPitch:
    case kRdPitchOlder: {
      const uint8_t b = in.u8();
      if (!in.ok()) return damaged();
      pr.pitchCode = b & 0x03;
      page.landscape = (b & 0x04) ? 1 : 0;
      if (type == kRdPitch)
        pr.semicolon = (b & 0x08) ? 1 : 0;
      else if (b & 0x08)
        context.itemFlagMask = 2;
      return 0;
    }
    case kRdFonts:
    case kRdFontsNarrow: {
      int32_t source = 0;
      if (type == kRdFonts) {
        pr.convertedFonts = in.u8();
        pr.recordBreak = in.u8();
        source = in.i32() & 0xFF;
        pr.recordHeight = recordSize(in.u16());
      } else if (n >= 2 && n <= 4) {
        pr.convertedFonts = in.u8();
        pr.recordHeight = in.u8();
        source = 1;
      } else {
        pr.convertedFonts = in.u8();
        in.u8();
        pr.recordBreak = in.u8();
        source = in.u8();
        pr.recordHeight = recordSize(in.u16());
      }
      if (!in.ok()) return damaged();
      page.paperSource = int16_t(source == 0 || source > 15 ? 1 : source);
      return 0;
    }
    case kRdLinesPerInch:
    case kRdLinesPerInchOlder:
      pr.linesPerInch = in.u8();
      page.paperLength = in.u16();
      return in.ok() ? 0 : damaged();
    case kRdMarginsByte:
      // The margins in one byte each; the grid is ten to the inch.
      page.topMargin = in.u8();
      page.bottomMargin = in.u8();
      page.leftMargin = in.u8();
      page.rightMargin = in.u8();
      if (!in.ok()) return damaged();
      d.m_nPitch = 10;
      return 0;
    case kRdRecordLayoutByte:
    case kRdRecordLayoutByte2: {
      // Record 48's members in one byte each, as far as the record goes.
      const uint8_t* b = in.data();
      if (n >= 1) pr.recordColumnsLess1 = b[0];
      if (n >= 2) pr.recordWidth = b[1];
      if (n >= 3) page.fieldIndex = b[2] == 0xFF ? -1 : int32_t(b[2]);
      if (n >= 4) pr.recordCopies = recordCopies(b[3]);
      if (n >= 5) pr.summary = b[4];
      if (n >= 6) pr.labelColumns = b[5] == 0 ? 1 : b[5];
      takeLabelColumns(pr, page);
      return 0;
    }
    case kRdMargins:
    case kRdMarginsOlder: {
      page.topMargin = in.u16();
      page.bottomMargin = in.u16();
      page.leftMargin = in.u16();
      page.rightMargin = in.u16();
      if (!in.ok()) return damaged();
      const uint16_t grid = n >= 10 ? in.u16() : 0;
      d.m_nPitch = grid == 0 ? 10 : grid;
      if (n > 10) page.paperWidth = in.u16();
      if (type == kRdMargins) context.pageUnit = false;
      return in.ok() ? 0 : damaged();
    }
    case kRdRecordLayout: {
      if (n < 4) {
        page.fieldIndex = -1;
        pr.recordCopies = 1;
        pr.summary = 0;
        return 0;
      }
      pr.recordColumnsLess1 = in.u8();
      pr.recordWidth = recordSize(in.u16());
      page.fieldIndex = n >= 5 ? narrowRef(in.u16()) : -1;
      pr.recordCopies = recordCopies(n >= 7 ? in.u16() : 1);
      pr.summary = n >= 8 ? in.u8() : 0;
      pr.labelColumns = n >= 9 ? in.u8() : 0;
      if (pr.labelColumns == 0) pr.labelColumns = 1;
      if (isXbase()) {
        // The records an Xbase report prints: non-deleted unless it says.
        const uint8_t choice = n >= 10 ? in.u8() : 0;
        KesCompositeXbase& x = m_doc.composite()->xbase();
        x.m_readDeleted = choice == 1 || choice == 2;
        x.m_readUndeleted = choice != 1;
      }
      takeLabelColumns(pr, page);
      return in.ok() ? 0 : damaged();
    }
    case kRdLabelStock: {
      in.skip(5);
      const uint8_t length = in.u8();
      in.skip(1);
      std::string name(in.view(length));
      if (!in.ok()) return damaged();
      if (name == resourceString(kStrUserDefined)) name.clear();
      pr.labelStockName = std::move(name);
      return 0;
    }
    case kRdMeasure:
    case kRdMeasureNarrow:
      m_storedMeasure = page.measureMode = in.u8();
      page.paperCode = uint16_t(type == kRdMeasure ? in.i32() : in.u16());
      return in.ok() ? 0 : damaged();
    case kRdPageRange:
    case kRdPageRangeOlder:
    case kRdPageRangeNarrow: {
      const bool narrow = type == kRdPageRangeNarrow;
      const int32_t first = narrow ? int32_t(in.u16()) : in.i32();
      int32_t last = narrow ? int32_t(in.u16()) : in.i32();
      if (!in.ok()) return damaged();
      // 9999 was the narrow form's "to the end".
      if (narrow && last == 9999) last = kNoEndingPage;
      // A page below 1 names no limit: all pages from the first, or to the
      // end.
      d.m_runSettings.startPage = std::max(first, 1);
      d.m_runSettings.endPage = last < 1 ? kNoEndingPage : last;
      return 0;
    }
    case kRdFormatsOlder: {
      LocaleSettings& l = d.m_settings.locale;
      const char decimal = char(in.u8());
      const char thousand = char(in.u8());
      if (!in.ok()) return damaged();
      l.decimal = decimal;
      l.thousand = thousand;
      return 0;
    }
    case kRdPageUnitsOlder:
      return readOlderPageUnits(in, context);
    case kRdCriteria:
    case kRdCriteriaNarrow:
      return readCriteria(type, in);
    default:
      return 0;
  }
}

// The units of an older page settings block: the page length, the margins
// and the record's size are converted to the report's measure.
int LayoutRecordReader::readOlderPageUnits(ByteReader& in, ReadContext& context) {
  CKesDoc& d = m_doc;
  PageSettings& page = d.m_page;
  PageRecordSettings& pr = d.reportFiles().m_pageRecord;
  const size_t n = in.size();
  if (n < 3) {
    const uint8_t measure = in.u8();
    const uint8_t length = in.u8();
    if (!in.ok()) return damaged();
    m_storedMeasure = page.measureMode = measure;
    page.paperCode = length;
    return 0;
  }
  const uint8_t* units = in.data();
  const size_t count = std::min<size_t>(n, 7);
  int32_t* vertical[] = {&page.paperLength, &page.topMargin, &page.bottomMargin};
  int32_t* horizontal[] = {&page.rightMargin, &page.leftMargin, &pr.recordWidth};
  if (context.pageUnit && units[0] != 1) page.paperLength *= 10;
  const bool inch = page.measureMode == 1;
  const int lineTarget = inch ? kLineHundredthsInch : kLineTenthsMm;
  const int pitchTarget = inch ? kUnitHundredthsInch : kUnitTenthsMm;
  const bool landscape = page.landscape != 0;
  for (size_t i = 0; i < 3; ++i)
    *vertical[i] = int32_t(ConvertUnits(uint16_t(*vertical[i]), lineTarget, units[i], landscape).value);
  for (size_t i = 3; i < std::min<size_t>(count, 6); ++i)
    *horizontal[i - 3] =
        int32_t(ConvertUnitsAtPitch(uint16_t(*horizontal[i - 3]), pitchTarget, units[i], d.m_nPitch, landscape).value);
  if (count > 6)
    pr.recordHeight = int32_t(ConvertUnits(uint16_t(pr.recordHeight), lineTarget, units[6], landscape).value);
  page.paperCode = units[0] > 2 ? units[0] : (inch ? 0 : 2);
  return 0;
}

int LayoutRecordReader::readPrintRecord(ByteReader& in, ReadContext& context) {
  PageRecordSettings& pr = m_doc.reportFiles().m_pageRecord;
  PageSettings& page = m_doc.m_page;
  const uint8_t copies = in.u8();
  const uint8_t flags = in.u8();
  const uint8_t destination = in.u8();
  const uint8_t selector = in.u8();
  if (!in.ok()) return damaged();
  page.copies = copies;
  page.printDestination = destination;
  page.collate = !before(context, 8, 1) && (flags & 0x08) ? 1 : 0;
  pr.compress = (flags & 0x80) ? 1 : 0;
  if (isXbase()) pr.pitchCode = (flags & 0x40) ? 0 : 2;
  CKesExport* exportSettings = m_doc.exportSettings();
  const bool exportOutput = selector >= 253;
  if (exportOutput && exportSettings) exportSettings->m_exportType = uint8_t(255 - selector);
  if (in.size() > 4) {
    std::string text;
    const bool counted = context.fileForm || !before(context, 7, 1);
    bool ok = true;
    if (!context.fileForm && counted) {
      ok = RecordTexts(in, false).counted(text);
    } else {
      ok = RecordTexts(in, context.fileForm).last(text);
    }
    if (!ok) return damaged();
    // Selectors 255, 254 and 253 name the text, DBF and worksheet file.
    if (exportOutput && exportSettings)
      exportSettings->FileOfType(255 - selector) = text;
    else if (!exportOutput)
      m_doc.m_printFileName = text;
    if (exportOutput && page.printDestination == 2) page.printDestination = 0;
  }
  context.itemFlagMask = 0;
  // The page records that follow set these again.
  pr.recordLines = 1;
  pr.recordBreak = 1;
  pr.recordHeight = 0;
  pr.outputSelector = 0;
  pr.semicolon = 0;
  pr.convertedFonts = 0;
  return 0;
}

int LayoutRecordReader::readCriteria(uint32_t type, ByteReader& in) {
  CKesComposite& c = *m_doc.composite();
  m_doc.m_criteriaChanged = false;
  c.m_criteria.clear();
  const uint8_t* body = in.data();
  const size_t length = in.size();
  if (type == kRdCriteria) {
    c.m_criteria.assign(body, body + length);
  } else {
    // The library form's references are 16 bits wide.
    const size_t wide = KesCompositeCriteria::CriteriaConvertedLength(body, length, 1);
    std::vector<uint8_t> stream(wide);
    if (KesCompositeCriteria::ConvertCriteriaRefs(body, length, stream.data(), wide, 1) == 0)
      c.m_criteria = std::move(stream);
  }
  if (!c.m_criteria.empty()) c.criteria().CheckCriteriaLiterals(c.m_criteria.data(), c.m_criteria.size());
  return 0;
}

// ---- Report settings ----

int LayoutRecordReader::readSetting(uint32_t type, ByteReader& in, const ReadContext& context) {
  CKesRepIO::KeptSettings& kept = m_io.m_kept;
  RecordTexts texts(in, context.fileForm);
  switch (type) {
    case kRdReportType: {
      const uint16_t kind = in.u16();
      const uint16_t second = in.size() > 2 ? in.u16() : 1;
      if (!in.ok() || (kind & 0x0F) != 0 || second != 1) {
        m_doc.messages().ShowError(resourceString(kStrInvalidReportType));
        return m_reader.EndRead(1, 0, 0);
      }
      if (in.size() > 4) {
        const uint32_t hardSpace = in.u32();
        if (!in.ok()) return damaged();
        m_storedHardSpace = uint8_t(hardSpace);
        m_doc.composite()->m_hardSpace = uint8_t(hardSpace);
      }
      return 0;
    }
    case kRdRecord33:
    case kRdRecord36:
    case kRdRecord92:
      return 0;
    case kRdExportOlder: {
      const uint8_t exportType = in.u8();
      std::string file;
      if (!in.ok() || !texts.toEnd(file)) return damaged();
      if (CKesExport* e = m_doc.exportSettings()) {
        e->m_exportType = exportType;
        if (exportType <= kExportTypeResultSet) e->FileOfType(exportType) = std::move(file);
      }
      return 0;
    }
    case kRdCharset: {
      // The character set of the report's text file (1 ANSI, else OEM).
      const uint8_t charset = in.u8();
      if (!in.ok()) return damaged();
      m_doc.composite()->SetTextFileCharset(charset);
      return 0;
    }
    case kRdFont:
      if (m_fontNames.size() < kMaxFontNames) m_fontNames.emplace_back(in.view(in.size()));
      return 0;
    case kRdPrinter: {
      // The printer is taken once the report is read (CheckPrinterName);
      // its driver and port are this machine's.
      std::string device, driver, port;
      if (!texts.counted(device) || !texts.counted(driver) || !texts.last(port)) return damaged();
      m_doc.m_reportPrinterName = std::move(device);
      return 0;
    }
    case kRdPasswords:
      return readPasswords(in);
    case kRdMail: {
      ReportMailSettings& m = kept.mail;
      m.autoSend = in.u16();
      m.burst = in.u16();
      m.recipientField = in.i32();
      m.burstGroupField = in.i32();
      RecordTexts zero(in, true);
      if (!in.ok() || !zero.zeroEnded(m.address) || !zero.zeroEnded(m.subject) || !zero.zeroEnded(m.message))
        return damaged();
      m.burstLevel = in.i32();
      if (!in.ok()) return damaged();
      m.noMargins = in.remaining() >= 2 ? in.u16() : 0;
      m.subjectField = in.remaining() >= 4 ? in.i32() : -1;
      m.messageField = in.remaining() >= 4 ? in.i32() : -1;
      if (m.burstGroupField == -1) m.burst = 0;
      return 0;
    }
    case kRdHtmlOptions: {
      // An archive that ends early keeps what was read and applies nothing.
      HtmlExportOptions h;
      const uint8_t exportType = in.u8();
      h.backgroundKind = in.i32();
      h.tableBorder = in.i32();
      h.borderWidth = in.i32();
      archiveReadString(in, h.backgroundImage);
      h.backgroundColour = uint32_t(in.i32());
      archiveReadString(in, h.outputName);
      archiveReadString(in, h.secondName);
      h.viewSettingA = in.i32();
      archiveReadString(in, h.imageDirectory);
      h.openInBrowser = in.i32();
      h.viewSettingB = in.i32();
      archiveReadString(in, h.imageFormat);
      if (!in.ok()) return 0;
      // Values no page could have stored fall back to the defaults.
      const HtmlExportOptions defaults;
      if (h.backgroundKind != 0 && h.backgroundKind != 1) h.backgroundKind = defaults.backgroundKind;
      if (h.tableBorder != 0 && h.tableBorder != 1) h.tableBorder = defaults.tableBorder;
      if (h.borderWidth < 1 || h.borderWidth > 100) h.borderWidth = defaults.borderWidth;
      if (h.backgroundColour > 0xFFFFFF) h.backgroundColour = defaults.backgroundColour;
      h.Apply();
      if (CKesExport* e = m_doc.exportSettings()) {
        e->m_html = std::move(h);
        e->m_exportType = exportType;
      }
      return 0;
    }
    case kRdExportCommand:
      return readExportCommand(in);
    default:
      break;
  }

  // The export records: the export type, the record's own bytes, the
  // output file. A band or delimiter kind no sheet could have stored
  // falls back to its default.
  CKesExport* e = m_doc.exportSettings();
  if (!e) return 0;
  auto band = [](uint8_t b) { return isStoredExportBand(b) ? b : uint8_t(kBandRecord); };
  const uint8_t exportType = in.u8();
  std::string* file = nullptr;
  switch (type) {
    case kRdExportText:
      e->m_textFlags = in.u8();
      if (!before(context, 8, 0)) in.u8();
      file = &e->FileOfType(kExportTypeText);
      break;
    case kRdExportWorksheet:
      e->m_worksheetBand = band(in.u8());
      file = &e->FileOfType(kExportTypeWorksheet);
      break;
    case kRdExportXbase:
      e->m_dbfBand = band(in.u8());
      file = &e->FileOfType(kExportTypeXbase);
      break;
    case kRdExportRtf:
      file = &e->FileOfType(kExportTypeRtf);
      break;
    case kRdExportViewer:
      e->m_viewerOptions = in.u8();
      file = &e->FileOfType(kExportTypeViewer);
      e->m_exportType = exportType;
      break;
    case kRdExportDelimited6:
    case kRdExportDelimited7: {
      DelimitedExportSettings s;
      s.band = band(in.u8());
      s.kind = in.u8();
      if (s.kind < kDelimitComma || s.kind > kDelimitCharacter) s.kind = kDelimitComma;
      s.options = in.u8();
      if (!in.ok() || !texts.counted(s.separator)) return damaged();
      const int t = type == kRdExportDelimited6 ? kExportTypeTextData : kExportTypeMerge;
      e->DelimitedOf(t) = std::move(s);
      file = &e->FileOfType(t);
      break;
    }
    default:
      return 0;
  }
  if (!in.ok() || !texts.last(*file)) return damaged();
  return 0;
}

int LayoutRecordReader::readPasswords(ByteReader& in) {
  ReportFiles& rf = m_doc.reportFiles();
  RecordTexts zero(in, true);
  std::string designer;
  if (!zero.zeroEnded(designer)) return damaged();
  rf.m_strDesignerStoredForm = designer;
  rf.m_strRuntimeStoredForm.clear();
  rf.RecoverPasswords(m_doc.m_strDesignerPassword, m_doc.m_strRuntimePassword);
  if (!m_doc.m_strDesignerPassword.empty() && m_doc.RunSecurityDialog(0) != 1) {
    m_doc.messages().ShowError(kIncorrectPassword);
    return m_reader.EndRead(1, 0, 0);
  }
  std::string runtime;
  if (!in.atEnd() && !zero.zeroEnded(runtime)) return damaged();
  rf.m_strRuntimeStoredForm = runtime;
  rf.RecoverPasswords(m_doc.m_strDesignerPassword, m_doc.m_strRuntimePassword);
  return 0;
}

int LayoutRecordReader::readExportCommand(ByteReader& in) {
  const uint16_t option = in.u16();
  std::string name, text;
  RecordTexts zero(in, true);
  if (!in.ok() || !zero.zeroEnded(name) || !zero.zeroEnded(text)) return damaged();
  std::string_view data = in.view(in.remaining());
  CKesComposite& c = *m_doc.composite();
  const int slot = c.AddExportCommand(name, text);
  if (slot < 0 && c.ExportCommandsFull()) {
    // More commands than a report holds: the limit is said, not a memory
    // shortage.
    m_doc.messages().ShowError(formatMessageText(resourceString(kStrTooManyExportCommands),
                                                 {FormatArg(kExportSearchSlots), FormatArg(name)}));
    return m_reader.EndRead(1, 0, 0);
  }
  if (slot < 0 || c.SetExportCommandData(slot, int(data.size()), data.data()) != 0)
    return m_reader.EndRead(1, 0, 1);
  if (option != 0)
    if (CKesExport* e = m_doc.exportSettings()) e->m_exportType = uint8_t(slot + 100);
  return 0;
}

// ---- After the end record ----

void LayoutRecordReader::mapFonts() {
  FontTable& table = m_doc.output().m_FontTable;
  // Each stored font number names a face of the report; the face is found
  // in the document's font table (added when it is not there).
  std::vector<int32_t> indexOf(m_fontNames.size(), -1);
  auto lookUp = [&](int32_t stored) -> int32_t {
    if (stored < 0 || size_t(stored) >= m_fontNames.size()) return 0;
    int32_t& known = indexOf[size_t(stored)];
    if (known >= 0) return known;
    const std::string face = m_fontNames[size_t(stored)].substr(0, kFontFaceSize - 1);
    for (size_t i = 0; i < table.count(); ++i)
      if (equalNoCase1252(fontEntryFace(table.entry(i)), face)) return known = int32_t(i);
    FontEntryValues v;
    v.face = face;
    return known = int32_t(table.append(v));
  };
  // The item also keeps its face by name: the table is rebuilt from the
  // printer once the report is loaded, and the item's font is then found
  // there by that name, not by its place in the table read against.
  auto map = [&](LayoutItem& item) {
    const int32_t stored = item.typeface;
    item.typeface = lookUp(stored);
    if (stored >= 0 && size_t(stored) < m_fontNames.size())
      item.faceName = m_fontNames[size_t(stored)].substr(0, kFontFaceSize - 1);
  };
  for (FieldRecord* f = m_doc.composite()->firstField(); f; f = f->nextInList) map(*f);
  for (TextItem* t = m_doc.textItems(); t; t = t->nextInList) map(*t);
  m_fontNames.clear();
}

int LayoutRecordReader::Finish(ReadContext& context) {
  mapFonts();
  m_io.m_tableRead.revision = context.revision;
  m_io.m_tableRead.minorRevision = context.minorRevision;
  // The item-flag mask of an older report's record 32: text items take it,
  // and fields too before revision 4.
  if (const int32_t mask = context.itemFlagMask) {
    for (TextItem* t = m_doc.textItems(); t; t = t->nextInList) t->itemFlags |= uint32_t(mask);
    if (context.revision < 4)
      for (FieldRecord* f = m_doc.composite()->firstField(); f; f = f->nextInList) f->itemFlags |= uint32_t(mask);
  }
  const int status = m_io.FixUpAfterLoad(context.printerMetrics[0], context.printerMetrics[1]);
  placePictures(context);
  // The scope as the dialogs show it, from the keys just read.
  if (status == 0 && isXbase()) m_io.RebuildScopeTexts();
  return status;
}

void LayoutRecordReader::Discard() {
  m_doc.composite()->ClearReadingOrder();
  m_doc.m_boxes.clear();
  m_olderPictures.clear();
  m_doc.DeleteAllPictures();
  m_doc.m_charts.clear();
  m_doc.m_pCurrentItem = nullptr;
  m_doc.FreeAllTextItems();
}

// ---- Pictures ----

int CKesRepIO::LocatePictureFile(std::string& path, bool asStored, bool* asked) {
  if (asked) *asked = false;
  const std::string name(TablePaths::FileNamePart(path));
  auto inDirectory = [&](const std::string& dir) {
    if (dir.empty() || name.empty()) return std::string();
    return dir.back() == '/' ? dir + name : dir + "/" + name;
  };
  std::vector<std::string> tries;
  if (!asStored) {
    const std::string report = m_pDoc->m_szReportPath;
    const size_t slash = report.find_last_of('/');
    if (slash != std::string::npos) tries.push_back(inDirectory(report.substr(0, slash)));
  }
  tries.push_back(path);
  tries.push_back(inDirectory(callLink(m_tablePaths.m_pathLinks.defaultPictureDir, std::string())));
  for (const std::string& candidate : tries)
    if (!candidate.empty() && pathExists(candidate)) {
      path = candidate;
      return 1;
    }
  if (asked) *asked = true;
  return LocateMissingPicture(path);
}

}  // namespace kes
