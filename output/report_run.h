/*
** KesReportRun: the report run's page output. It runs the passes over the
** records (copies, the record loop, record copies, the no-records title,
** starting and ending page, the test pattern), prints each band line by
** line (which lines print, New Page Lines, compression, measuring, the
** trailing space, the end-of-band call), builds each output line's text
** run from the band's items (positions, alignment groups, font and colour
** escapes, formatted values, the suffix of numbers, HTML placeholders)
** and places it on the page through the driver in the document's slot.
**
** The reading order, the value of band-line conditions, the previous
** values, the records, the memo windows and the engine's messages come
** from the report's composite directly. The rest it asks through
** ReportRunHost, which the document implements: the band-line table, the
** opening of a pass over the document's files, page fields, pictures and
** embedded objects, the copies field, progress, the run's other messages
** and the record cache of the page look-ahead.
**
** Invariants: every loop stops as soon as the run state is not 0; a text
** run never grows to 65,535 bytes; positions are 16-bit; after the first
** page the record loop allocates nothing (the text run and the work
** texts keep their room).
**
** Page fit, page ends, band measuring, title and summary pages and
** Down-order columns are in run_pages.cpp; the group bands a break
** prints, page-level totals and the group settings in run_groups.cpp.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/band_line.h"
#include "model/field_record.h"
#include "output/field_picture.h"
#include "output/group_totals.h"
#include "output/kesdoc_output.h"
#include "output/run_graphics.h"
#include "output/value_format.h"
#include "platform/buckets.h"
#include "resources/strings.h"

namespace kes {

class CKesComposite;

// Status codes and texts the run uses.
inline constexpr int kStatusNoMoreRecords = 3075;
inline constexpr int kStatusCancelledFetch = 3074;  // the run's abort met the fetch
inline constexpr uint32_t kStrStartingPageTooLarge = 600;
inline constexpr uint32_t kStrNoRecordsFound = 602;
inline constexpr uint32_t kStrNoMemoryAcross = 604;
inline constexpr std::string_view kNoMemoryForPrint = "Insufficient memory for print/preview";
inline constexpr int32_t kNoEndingPage = 999999999;
// The ending page the print dialog sets for all pages; a range ends below it.
inline constexpr int32_t kAllPagesEnd = 65535;

// Output state of an item while a band prints.
enum : uint32_t {
  kOutContinues = 0x01,
  kOutHandled = 0x02,
  kOutHeld = 0x04,
  kOutFinished = 0x08,
  kOutPending = 0x10,
  kOutGroupMark = 0x20,  // a Print Once group field printed since its group changed
};

// Band-line flags the run reads.
enum : uint8_t {
  kLineNewPage = 0x01,
  kLineInverted = 0x08,
  kLineNoRecords = 0x10,
};

// Export types of the export settings that the run looks at.
enum : int { kExportRtf = 5, kExportHtml = 8, kExportViewer = 9 };

// Moves the positions of a run (ESC 1 and 8) right by delta screen pixels
// (left when negative); a doubled 27 is text.
void ShiftRunColumns(uint8_t* run, size_t length, int delta);

struct PictureSource {
  uint32_t index = 0;
  int32_t rect[4] = {};
};
struct OleSource {
  uint32_t clientItem = 0;   // handle id of the item's painter
  uint16_t scaling = 0;
  int32_t natural[2] = {}, display[2] = {};
  uint32_t aspect = 1;
};

class ReportRunHost {
 public:
  virtual ~ReportRunHost() = default;
  virtual const BandLine& bandLine(int line) const = 0;
  virtual int lastBandLine() const = 0;
  // Opens the pass's records in the composite (copy 1-based; restart asks
  // the query to run again): 0 or an engine status.
  virtual int StartPass(int copy, bool restart) = 0;
  // Whether the export can open its output file.
  virtual bool PrepareExportFile() { return true; }
  // Messages: a numbered text with one argument (-1: none), or a text.
  virtual void ShowRunMessage(uint32_t stringId, long argument) = 0;
  virtual void ShowRunText(std::string_view text) = 0;
  // A warning the run gives (the run goes on).
  virtual void ShowRunWarning(std::string_view text) = 0;
  // A page begins: the fields that show page counters take their values
  // (PAGENO is the page number given).
  virtual void EvaluatePageFields(int pageNo) { (void)pageNo; }
  // The report's copies field's current value (null: none).
  virtual const FieldRecord* CopiesField() const { return nullptr; }
  // The report's group breaks and totals (null: none).
  virtual GroupTotals* groupRun() { return nullptr; }
  // Preview: the page is complete (last: no page follows).
  virtual void WaitForPage(bool last) { (void)last; }
  // A picture as the driver receives it: its picture-table index (a
  // picture from a field loaded for the current record first) and its
  // source rectangle. Without a picture table: index 0.
  virtual PictureSource PictureFor(PictureItem& item) {
    PictureSource s;
    for (int k = 0; k < 4; ++k) s.rect[k] = item.frame[k];
    return s;
  }
  // An OLE object's client item (its handle id; 0: none, nothing is sent).
  virtual OleSource OleObjectFor(LayoutItem& item) {
    (void)item;
    return {};
  }
  // A chart drawn from its collected points: the handle id of its picture
  // (0: nothing to draw), released again once the driver has it.
  // previousGroup: its band shows the previous record's values.
  virtual uint32_t ChartPictureFor(ChartEntry& item, bool previousGroup) {
    (void)item, (void)previousGroup;
    return 0;
  }
  virtual void ReleaseChartPicture(uint32_t id) { (void)id; }
  // Progress of the run for the user's dialogs: a copy begins (1-based),
  // records were processed (shown every tenth unless forced), a page
  // begins.
  virtual void PostRunProgress(int copy) { (void)copy; }
  virtual void PostProgress(int32_t records, int force) { (void)records, (void)force; }
  virtual void UpdateRunProgress(int32_t page) { (void)page; }
  // The page look-ahead (Xbase edition): whether the run reads records
  // ahead to fit a group's last record with its footers, and the record
  // cache that keeps the read position before and puts it back after
  // (0, or an engine status to show).
  virtual bool RecordCacheOn() const { return false; }
  // Whether the run's records are checked against those a counting pass
  // read, and the digest of the records the pass printed, at its end.
  virtual bool DigestsRecords() const { return false; }
  virtual void NoteRecordsDigest(uint64_t digest) { (void)digest; }
  virtual int BeginRecordCache() { return 3173; }
  virtual int EndRecordCache() { return 3174; }
};

// The record driver as a record export run sees it (the export layer
// implements it over the driver's put-field entry and job block).
class RecordExportSink {
 public:
  virtual ~RecordExportSink() = default;
  // A record begins: the driver's status becomes 7.
  virtual void BeginRecord() = 0;
  // One field of the record: the value text, the field's name and its
  // state (0 a value, 1 empty, 2 for worksheets a kept text); withState
  // hands the driver the null test too. The driver's status after it
  // (kRecordStop ends the export quietly, kRecordError is a write error).
  virtual int32_t PutField(const LayoutItem& item, const char* value, const char* name, int32_t state,
                           bool withState) = 0;
  // Tells the user of a write error, with the driver's text.
  virtual void ShowWriteError() = 0;
  static constexpr int32_t kRecordError = 4, kRecordStop = 10;
};

// A burst run writes one file per group of a chosen level: the run asks
// at each group break whether a new file starts, and has its host finish
// the file in progress and begin the next (the export layer implements it).
class BurstRunHooks {
 public:
  virtual ~BurstRunHooks() = default;
  // Finishes the file in progress (none when first) and begins the next
  // one's document: false stops the run (the host told the user).
  virtual bool NextBurstFile(bool first) = 0;
  // Whether a break whose outermost broken level (0 the outermost group)
  // is the one given starts a new file.
  virtual bool BurstBreaks(int outermostBrokenLevel) const = 0;
  // The record at hand names the recipient of the file being written.
  virtual void SetBurstRecipient() = 0;
};

// What a record export run exports and how it writes values.
struct RecordExportSettings {
  int type = 1;            // 1 and 10 DBF, 2-4 worksheet, 6 CSV, 7 SDF
  int band = 60;           // the band kind whose lines are exported
  bool perLine = true;     // only the exported line's field items
  bool keepNumberFormats = false;  // CSV/SDF: numbers as the report shows them
  bool keepDateFormats = false;    // CSV/SDF: dates as the report shows them
};

// What a run reads of the report's settings.
struct RunSettings {
  int32_t startPage = 1;
  int32_t endPage = kNoEndingPage;
  int16_t copies = 1;
  int32_t recordCopies = 1;
  bool suppressRecordLines = false;
  bool compressLines = false;
  bool hasMasterTable = true;
  int16_t linesPerInch = 6;
  int32_t topMargin = 0;       // 1/720 inch
  int32_t bottomMargin = 0;
  bool preview = false;
  bool bandColours = true;     // [Preferences] BandClr
  bool exporting = false;
  int exportType = 0;
  // An HTML export: its page, the folder its pictures go into and their
  // type ("JPG", "GIF", "BMP"); empty for any other run.
  std::string htmlPage, htmlImageDir, htmlImageType;
  int pageRepeat = 0;          // repetitions of Down-order columns (0: off)
  int columnWidth = 0;         // 1/720 inch: the step of a record column
  int printableRight = 0;      // layout pixels: where the printable width ends (0: no limit)
  int across = 1;              // records laid side by side (Across order)
  uint32_t storedMeasureFlag = 0;
  // The report measures in tenths of a millimetre (else hundredths of an
  // inch): the unit of its band lines' heights in the report's measure.
  bool metric = false;
  bool headersInSummary = true;    // page header and footer on summary pages
  bool textNoPageBreaks = false;   // text export: "No margins/page breaks"
  bool breakRecordAcrossPages = false;
  int32_t fixedRecordHeight = 0;   // 1/720 inch, 0: none
  bool landscape = false;      // the page settings' orientation flag
  // A memo cell without formatting takes these (font index, tenths of a point).
  int32_t defaultFont = 0, defaultSize = 100;
  // "Begin New Line on Semicolon" of the Xbase edition: a semicolon in a
  // wrapped text that is not a memo breaks the line.
  bool semicolonBreaksLine = false;
  RunUnits units;
  uint32_t exportOptions = 0;  // 0x01: a viewer-format export takes OLE objects
};

class KesReportRun : public GroupPageSide {
 public:
  KesReportRun(KesDocOutput& output, ReportRunHost& host, CKesComposite& composite, KesValueFormat& format,
               const KesDocPictures& pictures);
  ~KesReportRun() override;
  KesReportRun(const KesReportRun&) = delete;
  KesReportRun& operator=(const KesReportRun&) = delete;

  RunSettings m_settings;
  // Set: the run is a burst run, one file per group (no title band).
  BurstRunHooks* m_burst = nullptr;

  // ---- Runs ----
  void RunReport();
  void RunTestPattern();
  int BeginReportRun();
  int PrepareRunMode(int mode);
  void GenerateReportPass(int restartQuery);
  int GetRecordCopies(const FieldRecord* copiesField) const;
  // Runs the report's data loop with its group breaks and totals and
  // hands the fields of the chosen band's shown lines to the record
  // driver, one record per line: 1 when the export ran, 0 when it stopped
  // early or found nothing to export (told to the user).
  int ExportRecords(RecordExportSink& sink, const RecordExportSettings& settings);
  bool LineHasWrappedField(int line) const;

  // ---- The composite's answers ----
  // The head of the reading-order list.
  LayoutItem* readingOrder() const;
  // The run's items by band line and by band kind, each in reading order:
  // made when the run begins (the layout stays as it is while it runs),
  // gone when it ends. A band or a line printed walks its own items, not
  // the whole reading order; outside a run begun by BeginReportRun the
  // walks read the reading order.
  struct BandItems {
    bool valid = false;
    Buckets<LayoutItem*, 256> byLine, byKind;
    // Per kind: its items stand in band-line order (as the reading order
    // of a layout normally puts them).
    std::array<bool, 256> inLineOrder{};
    // Per kind: every item before this place is finished in the band
    // printing now (a band's start puts it back at 0).
    std::array<uint32_t, 256> openFrom{};
  };
  void indexBandItems();
  // The kind's items start printing again: none is known finished.
  void reopenKind(int kind) {
    if (kind >= 0 && kind < 256) m_bandItems.openFrom[size_t(kind)] = 0;
  }
  // The place of the kind's first item not finished, moved past those
  // finished since.
  size_t openFromOfKind(int kind);
  // Calls f on each item of the kind a line may take or be held back by,
  // in reading order: the items from the first not finished up to the
  // line's last, or, while the kind's items are out of line order or not
  // indexed, every item of the kind. A band of many lines so prints each
  // line in the time of its own items.
  // Whether the kind's items are indexed in band-line order, so that a
  // line's walk can start at the first not finished.
  bool walksOpenItems(int kind) const {
    return m_bandItems.valid && kind >= 0 && kind < 256 && m_bandItems.inLineOrder[size_t(kind)];
  }
  template <class F>
  void eachOpenItemUpTo(int kind, int line, F&& f) {
    if (!walksOpenItems(kind)) {
      eachItemOfKind(kind, [&](LayoutItem* it) {
        f(it);
        return true;
      });
      return;
    }
    const std::span<LayoutItem* const> items = m_bandItems.byKind.at(size_t(kind));
    for (size_t i = openFromOfKind(kind); i < items.size() && items[i]->bandLine <= line; ++i) {
      ++m_bandItemSteps;
      f(items[i]);
    }
  }
  // The items the walks above and the line cursors visited: a band prints
  // in time linear in its items however many lines they take.
  mutable uint64_t m_bandItemSteps = 0;
  void forgetBandItems() { m_bandItems.valid = false; }
  // Calls f on each item of the line (of the kind), in reading order,
  // while f returns true; false when f stopped the walk.
  template <class F>
  bool eachItemOfLine(int line, F&& f) const {
    return eachItemIn(m_bandItems.byLine, line, [line](const LayoutItem* it) { return it->bandLine == line; }, f);
  }
  template <class F>
  bool eachItemOfKind(int kind, F&& f) const {
    auto ofKind = [this, kind](const LayoutItem* it) { return m_host.bandLine(it->bandLine).kind == kind; };
    return eachItemIn(m_bandItems.byKind, kind, ofKind, f);
  }
  // The items of key in the index, or those of the reading order that
  // belong to it (of) while there is no index.
  template <class Of, class F>
  bool eachItemIn(const Buckets<LayoutItem*, 256>& index, int key, Of&& of, F&& f) const {
    if (m_bandItems.valid) {
      if (key < 0) return true;
      for (LayoutItem* it : index.at(size_t(key))) {
        ++m_bandItemSteps;
        if (!f(it)) return false;
      }
      return true;
    }
    for (LayoutItem* it = readingOrder(); it; it = it->nextInReading)
      if (of(it) && !f(it)) return false;
    return true;
  }
  // A place in the items of a kind (the next item in the reading order,
  // or the next one's place among the kind's items), for a walk taken up
  // again where it stopped.
  struct KindCursor {
    LayoutItem* item = nullptr;
    size_t at = 0;
  };
  // The first place of the kind a line's walk needs: finished items are
  // passed over.
  KindCursor firstOfKind(int kind);
  // The next item of the kind at or after the cursor, the cursor moved
  // past it; null at the end.
  LayoutItem* nextOfKind(KindCursor& cursor, int kind) const;
  // The cursor back on the item it last moved past.
  void takeAgain(KindCursor& cursor, LayoutItem* item) const {
    if (m_bandItems.valid) --cursor.at;
    else cursor.item = item;
  }
  // The truth of a band-line condition field as a band of that kind shows
  // it (-1: its current value); true without a value.
  bool IsConditionTrue(int field, int kind);
  void SavePreviousValues();
  // Shows an engine status other than the end of the records.
  void ReportEngineError(int status);
  // A failure the run met outside a record fetch (CKesComposite::
  // PendingRunFailure) ends a run that would otherwise go through.
  void EndRunOnPendingFailure();

  // ---- Bands and lines ----
  int PrintBand(int kind, int measureLimit);
  int BuildItemText(int measureLimit, int line, int kind, int* held, int* continuing, int* height);
  int PlaceTextRun(uint8_t* run, int length, int measureLimit, int kind, int* pendingBlank, int slot,
                   int mode, int height, int line);
  const uint8_t* GetFieldValueForBand(const FieldRecord* field, int kind) const;
  // Whether a band line prints: its condition read as its band shows
  // values, or (currentValues: a band measured ahead of the record it
  // comes with) read from the current record.
  bool IsBandLineShown(int line, bool currentValues = false);
  // Whether a line of a band of that kind tied to a scan file looks at
  // the file's group as it is now, or as it was before the last read.
  bool UsesCurrentScanState(int kind) const;
  // A page footer printed now belongs with the record just printed.
  bool PageFooterFollowsRecord() const;
  int ExplicitLineHeight(int line, int fallback) const;

  // ---- The row of records laid across ----
  int AllocateAcrossBuffer();
  void FreeLineBuffers();
  // The row buffer made to hold lines record lines a column (false: no
  // memory, the run ends).
  bool GrowRowLines(int lines);
  // The row's lines from line on moved down by `by` lines in the columns
  // before column (false: no memory, the run ends).
  bool OpenRowLines(int line, int by, int column);
  // The row line where the record being placed goes on after its nth
  // New Page Line (1-based), reached at slot: the row's nth page-break
  // line, moved down below the record's lines when they reach past it, or
  // a new one (-1: no memory, the run ends).
  int RowPageBreak(int slot, int nth);
  // The slot a line of the record being placed takes that has passed
  // `passed` of its New Page Lines: a later page-break line of the row
  // in its way moves down below it (-1: no memory, the run ends).
  int RowSlotFor(int slot, int passed);
  int rowColumn() const { return std::min(m_recordsInRow, m_settings.across - 1); }
  void FreeLineBuffer();
  int EmitBufferedLines(int first);
  int32_t MeasureBufferedLine(const uint8_t* extra, int extraLength, int line, int minimum);
  int OutputLineTexts(int line);
  int OutputTextRun(const uint8_t* run, int length);
  bool recordsAcross() const { return m_settings.across >= 2; }
  int m_bufferedLines = 0;
  // Set while the row is emitted as its last record is printed: the
  // record at hand is the row's (else the row is behind it).
  bool m_rowAtHand = false;
  // A cell's flags: its line was handed to the driver (or prints
  // nothing); its line is a New Page Line of the record band.
  static constexpr uint8_t kCellHandedOver = 0x01, kCellPageBreak = 0x02;

  // ---- New Page Lines of the record band ----
  // A record band whose last printing line is a New Page Line ends its
  // page before whatever prints next (a record, a footer, the summary):
  // after the report's last record no empty page follows.
  bool m_newPageLinePending = false;
  // The page break that waited, before a line of the kind (inRow: before
  // a line of the row of records being emitted): false when the run must
  // stop.
  bool BreakForNewPageLine(int kind, bool inRow);
  // Whether a line of the band being printed, after line and before end,
  // prints.
  bool printsAfter(int line, int end) const;

  // ---- Word-wrapped fields (word_wrap.cpp) ----
  // The field's next output line as a text run at out (508 bytes): its
  // length, 0 when the line holds nothing but blanks. Without counters
  // (measuring) no item state changes.
  int WrapFieldLine(uint8_t* out, FieldRecord* field, int* continuing, int kind, int textLength, int lineReached,
                    int* heldDown, int holdFlag);
  // The length a character value wraps over: the whole value (as long as
  // its field holds, whatever width the item shows), trailing blanks left
  // out; 0 for a memo, whose window wraps instead.
  int WrappedTextLength(const FieldRecord* field, const uint8_t* value) const;
  // The next character cell (style bits << 8 | character) of the text;
  // 0 at its end or when a memo window cannot be refilled.
  uint16_t NextWrappedChar(FieldRecord* field, const uint8_t* text, bool reanchor, int* size, int* font,
                           int textLength);
  // The collected line as a text run; 0 when it holds only blanks.
  int BuildWrappedRun(const FieldRecord* field, uint8_t* out, int runWidth, bool final);
  // What moves a wrapped field's run right: the column of page repeats or
  // of records laid across, in layout pixels.
  int WrapColumnOffset() const;
  // Hundredths of an inch from the field's left edge to the end of the
  // printable width (INT_MAX without a limit; 0 or less: none).
  int WrapRoomHundredths(const FieldRecord* field) const;
  bool HasNewPageLineBetween(int first, int end) const;
  // The printing band lines strictly between two lines, less one (not below 0).
  int CountPrintingLines(int a, int b);
  // Whether an item is held below a stretching item above it (counts it once
  // in the held-down count while held).
  bool IsItemHeldBelow(LayoutItem* item, int kind, int* heldDown);
  static bool IsWrappedField(const LayoutItem* item);

  // ---- Several wrapped lines on a band line of set height (line_baselines.cpp) ----
  // On a band line of set height: ESC 10 with the item's baseline above the
  // line's bottom (screen pixels), less the lines it has wrapped already on
  // this output line; nothing when that lies below the bottom. False when
  // the run cannot grow.
  bool AppendBaselineOffset(const LayoutItem* item, int wrappedLines);
  // On a band line of set height: whether the item's next wrapped line
  // still ends above the line's bottom. When not, the item is handled and
  // no longer counted as continuing: the rest of its text is cut.
  bool WrappedTextFits(LayoutItem* item, int wrappedLines, int* continuing);

  // ---- Lines, boxes, pictures and OLE objects (run_graphics.cpp) ----
  // At the run's start: each line's or box's last band line, nothing started.
  void PrepareGraphicItems();
  // After output line n (position y, line height h); n -1 at a page end:
  // y 0xFFFF starts what waits on the new page, else started items are
  // closed at the page bottom. kind 0: every band.
  void OutputLinesAndBoxesAt(int kind, int n, int y, int h);
  int OutputLineOrBox(BoxItem* item, int y, int h);
  // Pictures and OLE objects (and the pending charts' counts) of the kind
  // waiting at or above the line.
  void OutputPicturesAt(int kind, int line, int y, uint32_t kinds);
  int OutputPicture(PictureItem* item, int y);
  int OutputOleObject(LayoutItem* item, int y);
  // The graphics after an output line: pictures, charts and OLE objects,
  // then lines and boxes with the line's height.
  void OutputGraphicsAt(int kind, int line, int lineStart);

  // ---- Progress: kept here and handed to the host's dialogs ----
  void PostRunProgress(int copy) {
    m_progressCopy = copy;
    m_host.PostRunProgress(copy);
  }
  void PostProgress(int force) {
    if (force || m_recordsProcessed % 10 == 0) m_progressRecords = m_recordsProcessed;
    m_host.PostProgress(m_recordsProcessed, force);
  }
  int32_t m_progressCopy = 0, m_progressRecords = 0;

  // ---- Pages (run_pages.cpp) ----
  int WouldOverflowPage(int needed, int reserve);
  int RecordFitsOnPage();
  // The height a record's copies must find on the page: all of them where
  // they fit on a page together, else the first one's.
  int RecordCopiesFitHeight(int copies);
  int SpaceLeftOnPage(int reserve);
  void EvaluateForPhase(int pageNo);
  void AdvancePageCounters(int resetPageNumber);
  // A record is on the page from its first placed line (or, printing
  // nothing, from the end of its copies): the page totals count it there,
  // once however many copies or pages its lines take.
  void PlaceRecord();
  // The page's bottom is due: the fields that count once a page take
  // this page's figures (once a page, and only for a page that holds a
  // record).
  void ClosePageTotals();
  bool m_recordPlaced = false;
  // A sum of a digest of each record's column values (their order does
  // not count): two passes over the same records make the same sum.
  uint64_t m_recordsDigest = 0;
  bool m_digestRecords = false;
  void AddRecordDigest();
  int32_t m_placedOnPage = 0;
  bool m_pageLevelDone = false;
  void TurnPage(int bottom);
  int EndPage(int unused, int final);
  int BreakPage(int resetPageNumber);
  // The export loops' page break: a new page a group break asked for is
  // left without its top (the next export file starts it).
  int BreakPageForExport(int resetPageNumber);
  int PrintTitleBand();
  int PrintSummaryBand();
  int StartSummaryPage(int kind, int asSummary);
  int PadRecordHeight();
  int MeasureBand(int kind, int mode);
  int MeasureRunLine(int line, int countEmpty, int kind);
  int SumBandLineHeights(int kind, int stopAtNewPage, int countOnly);
  int SwappedFootersHeight(int fromLevel);
  int BandLineHeight(int line);
  bool BandHasFlaggedLine(int kind, int includeHidden);
  bool HasItemOfKind(int line) const;
  // The height of the band's trailing lines without items.
  int SumBandHeight(int kind, int shownOnly);
  int FirstShownLineOfKind(int kind, int shownOnly);
  // The line tests of a New Page Line: a line from this one on that printed
  // in this band; a footer whose level starts a new page anyway; a footer
  // of an outer broken level still to print.
  bool HasShownFollowingLine(int line, int kind);
  bool FooterBlocksPage(int line, int kind);
  bool HasPendingFooter(int kind);
  // Whether a record-band line holds a word-wrapped field (set by
  // PrepareRunMode): the record band is then measured by trial.
  bool m_wrappedOnRecord = false;
  // Band lines that print in the band being printed (kept per line while
  // the band runs).
  bool m_linePrints[kMaxBandLines] = {};
  // The room a title or summary line leaves below it: the page footer's,
  // where the summary's pages have one.
  int summaryReserve(int kind) const {
    return kind == kBandSummary && m_settings.headersInSummary ? m_pageFooterHeight : 0;
  }
  bool noMargins() const {
    return m_settings.exporting && m_settings.exportType == 0 && m_settings.textNoPageBreaks;
  }
  bool pageRepeatMode() const { return m_settings.pageRepeat >= 2; }
  bool lastRepetition() const { return !pageRepeatMode() || m_currentRepetition >= m_settings.pageRepeat; }
  // The page ends whole at its next end, not only its Down-order column.
  void makeLastRepetition() {
    if (pageRepeatMode()) m_currentRepetition = m_settings.pageRepeat;
  }
  int32_t m_fetchStatus = 0;
  int32_t m_headerBottom = 0;

  // ---- Group bands (run_groups.cpp) ----
  void ClearBreakRequests() override;
  void NoteBrokenLevel(int level, uint8_t settings) override;
  int AfterRecordStep() override;
  // The footers and headers of the levels that broke. In a burst run a
  // break that starts a new file sets *newBurstFile and prints no header.
  int PrintAfterGroupBreak(bool* newBurstFile = nullptr);
  // Begins a file of a burst run: its document, its output, the first
  // page and the group headers; the record that opened the group printed
  // into it (unless first). 0 when the run stops.
  int StartBurstFile(bool first);
  int PrintGroupFooters();
  int PrintGroupFootersForExport();
  // which: 0 every level, 1 the levels that broke, 2 the levels whose
  // header repeats, kSwappedPageTop the broken levels' headers at the top
  // of a page in place of its page header with the outer levels that
  // repeat theirs, in level order.
  static constexpr int kSwappedPageTop = 3;
  int RunGroupHeaderPass(int which);
  int HeadersFitWithRecord(int* newPageLine);
  bool levelRepeatsHeader(int level);
  bool AnyHeaderInProgress(int level);
  void ClearGroupItemMarks(int level);
  int GroupLevelOfField(const FieldRecord* field);
  // Print Once: true when the item showed its group's value already; else
  // the item is marked as showing it now.
  bool IsRepeatedGroupItem(LayoutItem* item, bool mark = true);
  GroupTotals* m_groups = nullptr;
  bool m_resetPageRequest = false, m_newPageRequest = false, m_headerSwapRequest = false;
  bool m_headerSwapState = false, m_footerSwap = false, m_forcedBreak = false;
  int32_t m_headerKeepHeight = 0, m_swappedFooterHeight = 0;
  int m_repeatKind = 0;

  // ---- The page look-ahead (run_look_ahead.cpp) ----
  // After a record: non-zero when the record, with the footers of the
  // groups the next records close, would not fit on the page (the answer
  // of the page-fit test), 0 when the page goes on.
  int LookAheadFitsPage();
  // One record read ahead: 0, 1 no more records, -1 a failure (shown).
  int FetchLookAheadRecord();
  // The footers the levels close (all of them at the end of the data); -1
  // when a level keeps its footer apart or one cannot be measured.
  int LookAheadFooterSum(bool allLevels);
  int m_lookAheadAnswer = 0;
  // While reading ahead: 1 the data ended, -1 a failure was shown.
  int m_endOfData = 0;
  // The failure shown while reading ahead: the fetch that meets it again
  // does not show it twice.
  int m_lookAheadShown = 0;
  GroupTotals::BreakState m_lookAheadBreaks{};

  // ---- Run values ----
  int32_t m_runMode = 0;
  int32_t m_pageNo = 9999, m_reportPage = 1, m_copyNo = 1;
  int32_t m_recordsProcessed = 0;
  int32_t m_outputProduced = 0;
  // The run read no record and output nothing ("No records found").
  bool m_foundNothing = false;
  uint8_t m_noRecords = 0;
  int32_t m_titleWhenEmpty = 0;
  // A pass that prints no page (the one that counts them) met no records
  // and laid out the title's lines for that case: the printing pass
  // prints them, so the report is not one that found nothing.
  bool m_emptyTitleLaidOut = false;
  bool m_pageEmpty = true;
  bool m_pageOpen = false;
  bool m_stop = false;
  bool m_recordPrinted = false;
  bool m_breakDuringFooters = false;
  int m_breakKind = 0;
  int m_bandPrinting = 0;
  int m_pageFooterHeight = 0;
  int m_recordFitHeight = 0;
  int m_measuredSum = 0, m_trailingBlank = 0;
  int m_recordHeightUsed = 0;
  int m_currentRepetition = 1;
  int m_recordsInRow = 0;
  int m_chartCounter = 0;
  // Pending graphics of the band.
  int m_pendingLines = 0, m_pendingPictures = 0, m_pendingCharts = 0, m_pendingOle = 0;

  // The current text run: its bytes (without the 16-bit length).
  const uint8_t* runBytes() const { return m_runs[m_depth].bytes; }
  int runLength() const { return m_runs[m_depth].length; }

 private:
  bool printable() const { return m_reportPage >= m_settings.startPage || m_runMode == 1; }
  int defaultLineHeight() const { return 720 / (m_settings.linesPerInch > 0 ? m_settings.linesPerInch : 6); }
  int firstLineOfKind(int kind) const;
  int printBand(int kind, int measureLimit);
  bool appendRun(const uint8_t* bytes, size_t length);
  bool appendEscape(int code, int a1, int a2, int a3);
  void closeAlignGroup();
  LayoutItem* nextLineItem(KindCursor& from, int line, int kind, int* held);
  BandItems m_bandItems;
  // Off once the run began with no Print Once mark set since.
  bool m_groupMarksSet = true;
  // The items of the band that may hold another back while a line's items
  // are taken: collected as the line starts, and added as they continue,
  // wait or are handled. Each item taken is checked against them, not
  // against the whole band, so a line of many items is taken in time
  // linear in them.
  void collectHolders(int line, int kind);
  bool mayHold(const LayoutItem* item) const;
  void noteHolder(LayoutItem* item) {
    if (mayHold(item)) m_holders.push_back(item);
  }
  bool holds(const LayoutItem* other, const LayoutItem* item, int kind) const;
  std::vector<LayoutItem*> m_holders;
  LayoutItem* m_lineItemTaken = nullptr;
  int m_holdersLine = -1;
  int itemText(LayoutItem* item, bool field, int x, bool contiguous);
  int testPatternText(FieldRecord* field);
  int chartTag(int x);
  int imbedChart(ChartEntry* item, int y);
  // The record export (run_record_export.cpp).
  int exportPass();
  int exportBandLines(int kind);
  int exportRecordBand(int line, int kind, bool withState);
  const char* exportValueText(FieldRecord* field, const uint8_t* value, int32_t state);
  const char* plainValueText(const FieldRecord* field, const uint8_t* value);
  bool collectMemoText(FieldRecord* field, uint8_t* value);
  // Cuts the text gathered to the limit's characters, noting the field
  // when it held more (more: text was left ungathered).
  void keepTextLimit(const FieldRecord& field, bool more);
  RecordExportSink* m_sink = nullptr;
  RecordExportSettings m_export;
  // Set when the driver asked to stop.
  bool m_exportStopped = false;
  // The value and memo texts of a record, reused record after record.
  std::string m_exportText;
  // The first field whose text the export cut to its limit.
  std::string m_textCutField;
  char m_plain[64] = {};

  KesDocOutput& m_out;
  ReportRunHost& m_host;
  CKesComposite& m_c;
  KesValueFormat& m_format;
  const KesDocPictures& m_pictures;

  // The text run of the line being built, one per band being printed: a
  // page break inside a band prints the page footer and header while the
  // band's line waits.
  struct TextRunBuffer {
    uint8_t* bytes = nullptr;
    int length = 0;
    int capacity = 0;
  };
  static constexpr int kBandDepth = 4;
  // A cell of the row buffer: one record line of one column.
  struct RowCell {
    uint8_t* text = nullptr;
    int capacity = 0;
    uint16_t height = 0;   // the height given to the record line placed here (0: measured)
    uint16_t length = 0;
    uint8_t flags = 0;     // column 0 holds the line's: kCellHandedOver, kCellPageBreak
  };
  RowCell* m_cells = nullptr;
  int m_stride = 0;
  RowCell& cell(int line, int column) { return m_cells[line + m_stride * column]; }
  TextRunBuffer m_runs[kBandDepth];
  int m_depth = 0;
  TextRunBuffer& run() { return m_runs[m_depth]; }
  int recordFitHeight();
  int breakPage(int resetPageNumber, bool forExport);
  int printGroupFooters(bool forExport);
  // Whether the levels that broke at this record begin a new burst file.
  bool breakStartsBurstFile();
  bool m_noMemoryShown = false;
  uint32_t mappedColour(int index) const;
  int graphicRepetitions(const LayoutItem* item, int lastLine) const;
  int graphicColumnOffset(int kind, int repetition) const;
  int graphicY(const LayoutItem* item, int y) const;
  void placeGraphic(uint8_t* record, const LayoutItem* item, int kind, int repetition, int y) const;
  int pageBottomForGraphics() const;
  void graphicRefused();
  // Builder state of one line.
  int m_segments = 0;
  int m_group = 0;          // 0 none, 5 right, 6 centred
  int m_groupX = 0, m_groupWidth = 0;
  int32_t m_curFont = -1, m_curStyle = -1, m_curSize = -1;
  int m_curColour = 255;
  std::string m_suffix;
  std::string m_work;
  uint8_t m_item[kItemTextSize];
  // The line arrays of word wrap: cells, sizes and fonts of one line of
  // at most kWrapChars characters, each in the cells of its bytes.
  static constexpr int kWrapChars = kMaxValueChars;
  static constexpr int kWrapCells = kWrapChars * int(kLongestCp1252Char);
  uint16_t m_wrapCells[kWrapCells + 1] = {};
  uint16_t m_wrapSizes[kWrapCells + 1] = {};
  uint16_t m_wrapFonts[kWrapCells + 1] = {};
};

}  // namespace kes
