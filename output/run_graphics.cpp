/*
** Lines, boxes, pictures and OLE objects of the report run, handed to the
** driver as records after the output line they are anchored to. A line
** or box over several band lines starts at its first band line and is
** drawn once the line of its bottom edge is out, so it stretches with the
** lines between; a page end draws it to the page bottom without its
** bottom side and starts it again, without its top side, on the next page.
*/
#include "output/run_graphics.h"

#include <algorithm>
#include <cstring>

#include "output/driver_api.h"
#include "output/job_record.h"
#include "output/report_run.h"
#include "platform/bytes.h"
#include "platform/handles.h"

namespace kes {

namespace {

// Wraps modulo 65536 rather than clamping: -1 becomes 65535 and 65536 becomes 0. Callers that
// could go below zero clamp first where the sign matters.
int u16(int v) { return int(uint16_t(v)); }

}  // namespace

// The product is formed in 64 bits, so two large 32-bit factors do not overflow before the
// division. Rounding is done on magnitudes and the sign put back last: -5 * 1 / 2 gives (5 + 1) /
// 2 = 3, returned as -3.
int32_t mulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  const int64_t p = int64_t(a) * b;
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t(c) : int64_t(c);
  const int64_t q = (ap + ac / 2) / ac;  // halves away from zero
  return int32_t((p < 0) != (c < 0) ? -q : q);
}

// With 10 x 10 layout pixels to the inch and a 96-pixel screen, x = 50 gives (4800 + 50) / 100 =
// 48. A grid of zero gives 0 instead of a division by zero.
int ColumnsToDeviceX(const RunUnits& u, int x) {
  // To the nearest screen pixel: a position stands within half a pixel of
  // its place on the layout's ruler.
  const int d = u.pixelsPerColumn * u.columnsPerInch;
  return d ? u16((u16(x) * u.screenX + d / 2) / d) : 0;
}
// Edge and offset are brought to one common unit, 1/720 inch times the grid's pixels per inch, and
// only their sum is divided. With the default units, edge 50 and offset 720 make 36000 + 72000 =
// 108000; times 96, plus 36000, over 72000 gives 144, the 48 of the edge plus 96 for the inch.
int ItemDeviceX(const RunUnits& u, int edge, int offset720) {
  const int64_t inch = int64_t(u.pixelsPerColumn) * u.columnsPerInch;
  if (inch <= 0) return 0;
  const int64_t twips = int64_t(u16(std::max(edge, 0))) * 720 + int64_t(offset720) * inch;  // 1/720 inch x inch
  // inch * 360 is half the divisor, which rounds to the nearest pixel. The sum is 64-bit because
  // these products outgrow 32 bits for ordinary positions.
  return u16(int((twips * u.screenX + inch * 360) / (inch * 720)));
}
int LayoutToScreenY(const RunUnits& u, int y) {
  const int d = u.pixelsPerRow * u.rowsPerInch;
  return d ? u16((u.screenY * u16(y) + d / 2) / d) : 0;
}
int LayoutToScreenYMul(const RunUnits& u, int y) {
  return u16(mulDivRound(u.screenY, u16(y), u.pixelsPerRow * u.rowsPerInch));
}
// Rounds any fraction up where LayoutToScreenY goes to the nearest: with the default units y = 15
// is 14.4 pixels, 15 here and 14 there.
int LayoutToScreenYUp(const RunUnits& u, int y) {
  const int d = u.pixelsPerRow * u.rowsPerInch;
  return d ? u16((u.screenY * u16(y) + d - 1) / d) : 0;
}
int ScreenToDeviceX(const RunUnits& u, int x) { return u16(mulDivRound(u.deviceX, u16(x), u.screenX)); }
int ScreenToDeviceY(const RunUnits& u, int y) { return u16(mulDivRound(u.deviceY, u16(y), u.screenY)); }
int TwipsToDeviceY(const RunUnits& u, int v) { return u16(mulDivRound(u16(v), u.deviceY, 720)); }
int ScreenToTwips(const RunUnits& u, int v) { return u16(mulDivRound(720, u16(v), u.screenY)); }
// The divisor is tested here because this rounding does not go through mulDivRound, which has its
// own test for zero.
int ScreenToTwipsUp(const RunUnits& u, int v) {
  return u.screenY ? u16((u16(v) * 720 + u.screenY - 1) / u.screenY) : 0;
}

// ---- The run's graphic items ----

void KesReportRun::PrepareGraphicItems() {
  // Works out, before any output, which band line each line or box ends on, and clears what an
  // earlier pass left in its drawing state. The limit keeps the search inside the band line table,
  // so an item reaching below the last line ends on that line.
  const int last = std::min(m_host.lastBandLine(), kMaxBandLines - 1);
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) {
    if (!(it->itemFlags & kItemLineOrBox) || it->shape != LayoutItem::Shape::Box) continue;
    auto* box = static_cast<BoxItem*>(it);
    int end = it->bandLine;
    // A horizontal line stays on its own band line; anything taller
    // reaches the band line that holds its bottom edge.
    if (it->bottom != it->top)
      while (end < last && m_host.bandLine(end).bottom < it->bottom) ++end;
    box->lastLine = uint8_t(end);
    // A startY of 0 means "not started" throughout; places that set a start therefore clamp it to
    // at least 1.
    box->startY = 0;
    box->lateCount = 0;
    // Only the low four bits are sides that come and go at page ends. The high four stay in
    // borderFlags and are joined on again when the record is filled.
    box->sidesDrawn = uint8_t(box->borderFlags & 0x0F);
  }
  m_pendingLines = 0;
}

uint32_t KesReportRun::mappedColour(int index) const {
  if (!m_out.m_pJobRecord || m_out.m_pJobRecord->get(kJobPreviewBackground) == 0)
    return m_out.ColourOfTable(index);
  // On a coloured preview background: the window's text and background colours.
  if (index == 0) return 0x000000;
  if (index == 15 || index == 255) return 0xFFFFFF;
  return m_out.ColourOfTable(index);
}

// An item is repeated across only if both its first and its last band line are record lines; one
// that runs on into another band is drawn once. The result is at least 1, so the callers' loops
// draw something even before a row has records.
int KesReportRun::graphicRepetitions(const LayoutItem* item, int lastLine) const {
  if (recordsAcross() && m_host.bandLine(item->bandLine).kind == kBandRecord &&
      m_host.bandLine(lastLine).kind == kBandRecord)
    return std::max(m_recordsInRow, 1);
  return 1;
}

// With pageRepeat set, the listed bands stand in the column now being filled, so the caller's
// repetition is ignored: in column 2 the offset is one columnWidth. Otherwise the loop's own index
// picks the column, and repetition 0 is not moved.
int KesReportRun::graphicColumnOffset(int kind, int repetition) const {
  if (m_settings.pageRepeat &&
      (kind == kBandRecord || isGroupHeaderKind(kind) || isGroupFooterKind(kind) || kind == kBandSummary))
    return (m_currentRepetition - 1) * m_settings.columnWidth;
  return repetition * m_settings.columnWidth;
}

// y is the bottom of the output line just printed and h its height, both in 1/720 inch. The edges
// are worked back from y, turned into device pixels, and sent once per repetition. Returns the
// driver's last answer, 0 for a refusal.
int KesReportRun::OutputLineOrBox(BoxItem* item, int y, int h) {
  const RunUnits& u = m_settings.units;
  const BandLine& lastLine = m_host.bandLine(item->lastLine);
  const int lineHeight = lastLine.pixelHeight;
  // True when the item is exactly as tall as its last band line, as with top 40, bottom 59 and a
  // pixelHeight of 20. Such an item, if not started earlier, takes the printed line's height
  // whatever that came to.
  const bool fits = item->bottom - item->top + 1 == lineHeight;
  const bool started = item->startY != 0 || !fits;
  const bool setHeight = m_host.bandLine(item->bandLine).heightMode != 0;
  // Stretches a layout distance by the ratio of printed to designed line height: 5 pixels of a
  // 20-pixel line printed 180 high become 45. Zero heights are replaced by a sixth of an inch, 120
  // units or screenY / 6 pixels.
  auto scaled = [&](int d) { return mulDivRound(d, h ? h : 120, lineHeight ? lineHeight : u.screenY / 6); };
  const int belowBottom = std::max(lastLine.bottom - item->bottom, 0);
  const int belowTop = std::max(lastLine.bottom - item->top, 0);
  // A line whose height is set keeps its designed distances, converted by way of screen pixels;
  // any other line's distances stretch with the printed height.
  const int bottom = u16(y - (setHeight ? ScreenToTwipsUp(u, LayoutToScreenYMul(u, belowBottom)) : scaled(belowBottom)));
  int top;
  if (item->startY)
    top = item->startY;
  else if (fits)
    top = u16(y - h + 1);
  else
    top = u16(y - (setHeight ? ScreenToTwips(u, LayoutToScreenYUp(u, belowTop)) : scaled(belowTop)));
  const int deviceBottom = TwipsToDeviceY(u, bottom);
  // An unstarted item that fits gets its top by subtracting the converted height from the device
  // bottom, so its height is rounded once and does not vary with its place on the page.
  const int deviceTop = started ? TwipsToDeviceY(u, top) : u16(deviceBottom - TwipsToDeviceY(u, h));
  // Both entries are required whichever one the item will use. A driver without them draws
  // nothing, and that counts as success.
  if (!m_out.DriverEntry(kOrdBox) || !m_out.DriverEntry(kOrdLine)) return 1;

  const int kind = m_host.bandLine(item->bandLine).kind;
  // One record serves all repetitions: only the left and right edges differ between them.
  uint8_t record[kLineBoxRecordSize] = {};
  const uint32_t fill = item->shadeBackground == 255 ? kNoFillColour : m_out.ColourOfTable(item->shadeBackground);
  const uint32_t fillMapped = item->shadeBackground == 255 ? kNoFillColour : mappedColour(item->shadeBackground);
  const bool isBox = item->itemFlags & kItemBox;
  const int repetitions = graphicRepetitions(item, item->lastLine);
  int result = 1;
  for (int r = 0; r < repetitions; ++r) {
    const int offset = graphicColumnOffset(kind, r);
    storeU16(record + kLbLeft, uint16_t(ScreenToDeviceX(u, ItemDeviceX(u, item->left, offset))));
    storeU16(record + kLbRight, uint16_t(ScreenToDeviceX(u, ItemDeviceX(u, item->right, offset))));
    // A horizontal line gets the same top and bottom, so rounding cannot make it slant or thicken.
    storeU16(record + kLbTop, uint16_t(item->top == item->bottom ? deviceBottom : deviceTop));
    storeU16(record + kLbBottom, uint16_t(deviceBottom));
    storeU16(record + kLbThickness, item->lineWidth);
    storeU16(record + kLbFillPattern, item->pattern);
    // For example, borderFlags 0x1F with one side taken off, sidesDrawn 0x0D, gives 0x1D.
    storeU16(record + kLbSides, uint16_t(item->sidesDrawn | (item->borderFlags & 0xF0)));
    storeU16(record + kLbLineStyle, item->lineStyle);
    storeU32(record + kLbLineColour, m_out.ColourOfTable(item->lineColour));
    storeU32(record + kLbPatternColour, m_out.ColourOfTable(item->fillColour));
    storeU32(record + kLbFillColour, fill);
    storeU32(record + kLbLineColourMapped, mappedColour(item->lineColour));
    storeU32(record + kLbPatternColourMapped, mappedColour(item->fillColour));
    storeU32(record + kLbFillColourMapped, fillMapped);
    storeU16(record + kLbPenAlignment, item->alignment);
    result = isBox ? m_out.CallDriver<kOrdBox>(record).result : m_out.CallDriver<kOrdLine>(record).result;
    if (result == 0) {
      graphicRefused();
      break;
    }
  }
  return result;
}

// A picture, OLE object or chart the driver refused: said once, and the
// run ends failed.
void KesReportRun::graphicRefused() {
  // The question whether the run goes on has to come before EndRun, or the message would not be
  // shown for the first refusal.
  if (m_out.RunGoesOn()) m_host.ShowRunText(kNoMemoryForPrint);
  m_out.EndRun(kRunFailed);
}

// The larger of bottom margin and top offset is taken off, not both: height 7920, margin 360,
// offset 180 and a footer of 240 leave 7320.
int KesReportRun::pageBottomForGraphics() const {
  const int height = m_out.m_pJobRecord ? m_out.m_pJobRecord->get(kJobPageHeight) : 0;
  const int topOffset = m_out.m_pJobRecord ? m_out.m_pJobRecord->get(kJobTopOffset) : 0;
  return height - std::max(m_settings.bottomMargin, topOffset) - m_pageFooterHeight;
}

// Called with n as the band line just printed, or with n below 0 at a page edge, where y of 0xFFFF
// means a new page and any other y a page end. A kind of 0 takes all bands. Each item goes from
// pending to started to drawn, and may pass through a page end and a new start on the way.
void KesReportRun::OutputLinesAndBoxesAt(int kind, int n, int y, int h) {
  for (LayoutItem* it = readingOrder(); it && m_out.RunGoesOn(); it = it->nextInReading) {
    if (!(it->itemFlags & kItemLineOrBox) || (it->itemFlags & kItemDeletedOrCut) ||
        it->shape != LayoutItem::Shape::Box)
      continue;
    auto* box = static_cast<BoxItem*>(it);
    // A started item is matched by the band of its last line, where it will be drawn, and an
    // unstarted one by the band of its first.
    const bool started = box->startY != 0;
    const bool waiting = it->outputState & kOutPending;
    if (kind) {
      if (!started && m_host.bandLine(it->bandLine).kind != kind) continue;
      if (started && m_host.bandLine(box->lastLine).kind != kind) continue;
    }
    if (!started && !waiting) continue;
    if (n < 0) {
      if (uint16_t(y) == 0xFFFF) {
        // A new page: what waits from the page before starts at its top.
        if (waiting && !started && m_host.bandLine(it->bandLine).kind != m_breakKind) {
          // The start is clamped to 1, since 0 would read as not started. The sides are kept as
          // the page end left them, so the top side stays off.
          box->startY = uint16_t(std::max(m_out.CallDriver<kOrdCurrentY>().result, 1));
          box->sidesDrawn = uint8_t(box->sidesDrawn & 0x0F);
        }
      } else if (started) {
        // The page ends: drawn to its bottom, without the bottom side.
        box->sidesDrawn &= uint8_t(~kSideBottom);
        // Drawn down to the page bottom while startY still holds its top; the state may be reset
        // only afterwards. kOutPending stays set, which is how the call for the new page finds the
        // box again.
        OutputLineOrBox(box, pageBottomForGraphics(), h);
        box->sidesDrawn = uint8_t(box->borderFlags & 0x0F & ~kSideTop);
        box->startY = 0;
        box->lateCount = 0;
      }
      continue;
    }
    const bool drawNow = (!(!started && it->bandLine < n) && box->lastLine + box->lateCount == n) ||
                         (!started && waiting && box->lastLine == it->bandLine && it->bandLine < n);
    if (drawNow) {
      // A box already started keeps its sides, so one carried over from the page before is closed
      // without a top side.
      if (!started) box->sidesDrawn = uint8_t(box->borderFlags & 0x0F);
      OutputLineOrBox(box, y, h);
      box->sidesDrawn &= uint8_t(~kSideTop);
      it->outputState &= ~kOutPending;
      box->startY = 0;
      box->lateCount = 0;
      if (m_pendingLines > 0) --m_pendingLines;
    } else if (it->bandLine == n || (!started && waiting && it->bandLine < n)) {
      // Starts the item without drawing it. Its top lies above y, the bottom of the printed line:
      // at the line's first row, y = 1000 and h = 120 give a startY of 881.
      const BandLine& first = m_host.bandLine(it->bandLine);
      int above;
      if (it->top == first.topRow()) {
        above = h - 1;
      } else {
        const int d = std::max(first.bottom - it->top, 0);
        above = ScreenToTwips(m_settings.units, first.heightMode ? LayoutToScreenY(m_settings.units, d) : d);
      }
      box->startY = uint16_t(std::max(y - above, 1));
      box->sidesDrawn = uint8_t(box->borderFlags & 0x0F);
      // How many lines after its own band line the item was started; the drawing test adds it to
      // lastLine.
      box->lateCount = uint8_t(std::max(n - it->bandLine, 0));
    }
  }
}

// Places the item's bottom edge relative to the printed line's bottom. The distance is converted
// without its sign, as the conversions take unsigned 16-bit values, and the sign is applied at the
// end. With the default units, 10 layout pixels above the line bottom are 75 units, so y = 1000
// gives 925.
int KesReportRun::graphicY(const LayoutItem* item, int y) const {
  const RunUnits& u = m_settings.units;
  const int lineBottom = m_host.bandLine(item->bandLine).bottom;
  const int d = ScreenToTwips(u, LayoutToScreenY(u, std::abs(item->bottom - lineBottom)));
  return TwipsToDeviceY(u, item->bottom > lineBottom ? y + d : y - d);
}

void KesReportRun::placeGraphic(uint8_t* record, const LayoutItem* item, int kind, int repetition, int y) const {
  // x, y, width and height stand at the same offsets in picture and OLE records.
  static_assert(int(kPicX) == int(kOleX) && int(kPicY) == int(kOleY) && int(kPicWidth) == int(kOleWidth) &&
                int(kPicHeight) == int(kOleHeight));
  const RunUnits& u = m_settings.units;
  const int offset = graphicColumnOffset(kind, repetition);
  const int left = ItemDeviceX(u, item->left, offset);
  storeU16(record + kPicX, uint16_t(left));
  storeU16(record + kPicY, uint16_t(y));
  // The width is the difference of two converted edges, not a converted width, so the right edge
  // falls on the same pixel as other items at that position. Reversed edges give 0 rather than a
  // wrapped large number.
  storeU16(record + kPicWidth, uint16_t(std::max(ItemDeviceX(u, item->right, offset) - left, 0)));
  storeU16(record + kPicHeight, uint16_t(LayoutToScreenY(u, item->bottom - item->top)));
}

// y is the bottom of the printed line. A driver without a picture entry counts as success; 0 means
// that it refused and the run was ended.
int KesReportRun::OutputPicture(PictureItem* item, int y) {
  if (!m_out.DriverEntry(kOrdPicture)) return 1;
  const int kind = m_host.bandLine(item->bandLine).kind;
  const int py = graphicY(item, y);
  const PictureSource source = m_host.PictureFor(*item);
  uint8_t record[kPictureRecordSize] = {};
  for (int r = 0; r < graphicRepetitions(item, item->bandLine); ++r) {
    storeU32(record + kPicIndex, source.index);
    placeGraphic(record, item, kind, r, py);
    // Crop sizes are sent for fitMode 1 alone; zeros go out for the other modes.
    const bool crop = item->fitMode == 1;
    storeU16(record + kPicCropWidth, uint16_t(crop ? item->frame[2] - item->frame[0] : 0));
    storeU16(record + kPicCropHeight, uint16_t(crop ? item->frame[3] - item->frame[1] : 0));
    // A 64-bit address of the file name does not fit the field; the drivers
    // find the picture by its index.
    storeU32(record + kPicFileName, 0);
    for (int k = 0; k < 4; ++k) storeU32(record + kPicSourceLeft + 4 * k, uint32_t(source.rect[k]));
    if (m_out.CallDriver<kOrdPicture>(record).result == 0) {
      graphicRefused();
      return 0;
    }
  }
  return 1;
}

int KesReportRun::OutputOleObject(LayoutItem* item, int y) {
  if (!m_out.DriverEntry(kOrdOleObject)) return 0;
  const OleSource ole = m_host.OleObjectFor(*item);
  // An item with no client object has nothing to draw, which is not a failure.
  if (!ole.clientItem) return 1;
  const int kind = m_host.bandLine(item->bandLine).kind;
  uint8_t record[kOleRecordSize] = {};
  const int py = graphicY(item, y);
  for (int r = 0; r < graphicRepetitions(item, item->bandLine); ++r) {
    storeU32(record + kOleItem, ole.clientItem);
    placeGraphic(record, item, kind, r, py);
    storeU16(record + kOleScaling, ole.scaling);
    storeU32(record + kOleNaturalCx, uint32_t(ole.natural[0]));
    storeU32(record + kOleNaturalCy, uint32_t(ole.natural[1]));
    storeU32(record + kOleDisplayCx, uint32_t(ole.display[0]));
    storeU32(record + kOleDisplayCy, uint32_t(ole.display[1]));
    storeU32(record + kOleAspect, ole.aspect);
    if (m_out.CallDriver<kOrdOleObject>(record).result == 0) {
      graphicRefused();
      return 0;
    }
  }
  return 1;
}

// A chart: its picture drawn from the current group's points, placed as
// a picture is, once per repetition. The record names the chart item by
// its handle id while the driver has it.
int KesReportRun::imbedChart(ChartEntry* item, int y) {
  if (!m_out.DriverEntry(kOrdChart)) return 0;
  const int kind = m_host.bandLine(item->bandLine).kind;
  // A header repeated while the footers of its group print shows the
  // group that ended.
  const uint32_t picture = m_host.ChartPictureFor(*item, isGroupHeaderKind(kind) && !UsesCurrentScanState(kind));
  // Left before the handle is added, so this return has nothing to give back.
  if (!picture) return 1;
  const int py = graphicY(item, y);
  uint8_t record[kChartRecordSize] = {};
  // The 32-bit id stands in the record for the item's address. It is valid just until the loop is
  // done, so the driver's call is the time to use it.
  const uint32_t itemId = handleTable().add(item);
  int result = 1;
  for (int r = 0; r < graphicRepetitions(item, item->bandLine); ++r) {
    placeGraphic(record, item, kind, r, py);
    storeU32(record + kChartItem, itemId);
    storeU32(record + kChartMetafile, picture);
    if (m_out.CallDriver<kOrdChart>(record).result == 0) {
      graphicRefused();
      result = 0;
      // Leaves the loop instead of returning, so that the handle and the chart picture are
      // released after a refusal too.
      break;
    }
  }
  handleTable().remove(itemId);
  m_host.ReleaseChartPicture(picture);
  return result;
}

// Called after a band line is out. The pending counts spare the walk over all items when nothing
// waits. The height handed to the lines and boxes is the distance from lineStart to the driver's
// current position: 1000 to 1120 gives 120.
void KesReportRun::OutputGraphicsAt(int kind, int line, int lineStart) {
  if (m_pendingPictures || m_pendingCharts || m_pendingOle)
    OutputPicturesAt(kind, line, m_out.CallDriver<kOrdCurrentY>().result, kItemPicture | kItemChart | kItemOle);
  if (m_pendingLines) {
    const int y = m_out.CallDriver<kOrdCurrentY>().result;
    OutputLinesAndBoxesAt(kind, line, y, int(uint16_t(y) - uint16_t(lineStart)));
  }
}

void KesReportRun::OutputPicturesAt(int kind, int line, int y, uint32_t kinds) {
  for (LayoutItem* it = readingOrder(); it && m_out.RunGoesOn(); it = it->nextInReading) {
    // Takes pending items of this line and of earlier lines in the same kind of band, so a graphic
    // whose own line was passed over still comes out with a later one.
    if (!(it->itemFlags & kinds) || (it->itemFlags & kItemDeletedOrCut) || !(it->outputState & kOutPending) ||
        it->bandLine > line || m_host.bandLine(it->bandLine).kind != kind)
      continue;
    // Cleared before the driver is called, so a graphic that is refused or skipped is not tried
    // again.
    it->outputState &= ~kOutPending;
    if (it->itemFlags & kItemPicture) {
      if (m_pendingPictures > 0) --m_pendingPictures;
      // The shape is checked because the cast relies on it; the flag alone does not settle the
      // item's type.
      if (it->shape == LayoutItem::Shape::Picture) OutputPicture(static_cast<PictureItem*>(it), y);
    } else if (it->itemFlags & kItemOle) {
      if (m_pendingOle > 0) --m_pendingOle;
      // An export to the viewer leaves OLE objects out unless bit 0x01 of the options is set. The
      // item has already been taken off the pending count by then.
      const bool skipped = m_settings.exporting && m_settings.exportType == kExportViewer &&
                           !(m_settings.exportOptions & 0x01);
      if (!skipped) OutputOleObject(it, y);
    } else if (it->itemFlags & kItemChart) {
      if (m_pendingCharts > 0) --m_pendingCharts;
      imbedChart(static_cast<ChartEntry*>(it), y);
    }
  }
}

}  // namespace kes
