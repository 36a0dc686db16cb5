/*
** CKesDoc: the one report document of the program. It holds the layout
** tables (text items, lines and boxes, pictures, chart entries, the
** band-line table), the sort and group tables, the page settings, the
** run state and the settings read at start-up, and it owns the composite,
** the report reader/writer and the export settings, created once and
** kept for the life of the process. New and Open reset and refill it.
**
** It owns its user-interface services (dialogs, messages, file dialogs,
** numeric edits: document/document_ui.h), the output driver slot
** (output/kesdoc_output.h), the report-file state (reportfile/), the
** expression settings, date and time texts (expr/) and the Xbase engine's
** document state (data/xbase/) as member objects; it derives from none.
*/
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QSize>

#include "document/print_settings.h"
#include "document/settings.h"
#include "data/xbase/doc_xbase.h"
#include "expr/doc_date_text.h"
#include "expr/doc_expr.h"
#include "expr/doc_time_text.h"
#include "output/field_picture.h"
#include "output/kesdoc_output.h"
#include "output/report_run.h"
#include "output/table_entry.h"
#include "output/text_items.h"
#include "reportfile/report_files.h"
#include "model/band_line.h"
#include "charts/chart_host.h"
#include "composite/composite.h"
#include "document/composite_doc_host.h"
#include "document/doc_group_run.h"
#include "document/item_fonts.h"
#include "document/document_ui.h"
#include "composite/query_definition.h"
#include "document/report_dialogs.h"
#include "model/layout_item.h"
#include "platform/commands/commands.h"
#include "platform/compound_file.h"
#include "platform/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/picture_table.h"
#include "platform/output_file.h"
#include "platform/process.h"

namespace kes {

class CKesRepIO;
class CChartData;
struct ChartArrays;
class CKesChart;
class ChartEditor;
class Dialog;
class CKesExport;
struct ExportCallbackTable;
class OutputFile;
class PictureTable;
struct LayoutUndoStack;
struct UndoEntry;
struct UndoPositionRecord;
struct UndoDeletedLines;
struct UndoFormatRecord;
struct UndoTextRecord;
}  // namespace kes
class QTimer;
namespace kes {
struct ObjectEditSession;
struct LayoutCursors;

// The layout is 254 columns wide at the report's pitch: no item stands
// further right, and no record is wider.
inline constexpr int kLayoutColumns = 254;
// "Insufficient memory for additional field": told when a field cannot be added,
// duplicated or pasted.
inline constexpr uint32_t kStrNoMemoryForField = 650;

// Extension tests: the path ends in "." and exactly three characters that
// name a report library, a template library or a query definition file of
// the edition (the Xbase edition's query file is a dBASE table), in any
// case.
bool isLibraryExtension(std::string_view path);
bool isTemplateExtension(std::string_view path);
bool isQueryFileExtension(std::string_view path);

// A window that shows the document and is refreshed with hint codes.
class CKesDocView {
 public:
  virtual ~CKesDocView() = default;
  virtual void OnUpdate(CKesDocView* sender, int hint) = 0;
  // Recomputes the scroll bars after the band-line count changed.
  virtual void UpdateScrollBars() {}
  // Repaints every pane of the layout (the layout view answers).
  virtual void RefreshAllPanes() {}
  // Repaints what one item covers; places the caret at the cursor.
  virtual void InvalidateItem(const LayoutItem* item) { (void)item; }
  virtual void UpdateCaret() {}
  // Moves the layout cursor to a client point (deselect: the selection
  // goes; anyPoint: also outside the client area).
  virtual void MoveCursorToPoint(int x, int y, bool deselect, bool anyPoint) {
    (void)x, (void)y, (void)deselect, (void)anyPoint;
  }
  // Ends what the layout has under way before another window takes the
  // input: a text typed in place (kept), else a band-line selection by
  // keys, else a move of the selected items.
  virtual void FinishPendingWork() {}
  // The rectangle handed over with hints 106 and 110.
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Rect storedRect;
};

// Page settings of a report (paper in tenths of a millimetre, margins in
// the report's measure).
struct PageSettings {
  uint16_t paperCode = 1;
  int32_t paperLength = 2794;
  int32_t paperWidth = 2159;
  int32_t topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
  int32_t pageMeasure = 0;        // the third page measure (vertical)
  int32_t horizontalMeasure = 300; // hundredths of an inch
  int32_t pageWord = 0;
  uint8_t landscape = 0;
  uint8_t measureMode = 1;        // 1 U.S. (hundredths of an inch), else metric
  uint8_t switches[6] = {0, 0, 0, 0, 0, 0};
  int16_t paperSource = 0;
  int32_t modeWord = 0;
  int32_t fieldIndex = -1;        // the numeric field named by the page settings
  // What the print dialog chose for the report's printing.
  uint8_t printDestination = 0;   // 2 prints to a file
  uint8_t collate = 1;
  int16_t copies = 1;
  int16_t downColumns = 1;        // columns filled in Down order
  bool operator==(const PageSettings&) const = default;
};

// A tag name of at most 32 characters and its NUL.
inline constexpr int kIndexTagBufferSize = 33;

class CKesDoc {
  // First of the members, so that they outlive the others.
  DocumentUi m_ui;
  KesDocOutput m_output;

 public:
  CKesDoc();
  virtual ~CKesDoc();
  CKesDoc(const CKesDoc&) = delete;
  CKesDoc& operator=(const CKesDoc&) = delete;

  // The composite, report I/O and export objects, made once.
  bool CreateReportObjects();
  // The layout's mouse cursors, loaded by the layout
  // (document/layout_cursors.h): each by its name from the program's own
  // images, a stock cursor where one is missing.
  std::shared_ptr<const LayoutCursors> m_layoutCursors;
  CKesComposite* composite() const { return m_pComposite.get(); }
  CKesRepIO* repIO() const { return m_pRepIO.get(); }
  CKesExport* exportSettings() const { return m_pExport.get(); }
  // The report-file state: report libraries and their page cache, the
  // stored password forms, the page records' own settings.
  ReportFiles& reportFiles() { return m_reportFiles; }
  const ReportFiles& reportFiles() const { return m_reportFiles; }

  // The driver slot, the output job record, the run state and the font
  // and colour tables of the report run.
  KesDocOutput& output() { return m_output; }
  const KesDocOutput& output() const { return m_output; }

  // The user-interface services, one object seen through each service.
  KesDocDialogs& dialogs() { return m_ui; }
  KesDocMessages& messages() { return m_ui; }
  KesDocFileDialogs& fileDialogs() { return m_ui; }
  KesDocNumericEdits& numericEdits() { return m_ui; }

  // The master table's path and the open database container.
  KesDocXbase& xbase() { return m_xbase; }

  // ---- Framework members ----
  const std::string& title() const { return m_title; }
  virtual void SetTitle(const std::string& title);
  const std::string& pathName() const { return m_pathName; }
  void SetPathName(const std::string& path) { m_pathName = path; }
  virtual bool IsModified() const { return m_modified; }
  virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  // ---- Commands of the document (File and Database menus) ----
  const CommandTarget& GetMessageMap() const { return m_commandMap; }
  void OnReportProperties();
  // The layout view's in-place text editor is open (most File commands
  // wait for it to close).
  bool m_inPlaceEditorOpen = false;

  // The path Save writes when the report was reopened from its recovery
  // file: the "Autosave-" at the start of the file name is dropped.
  static std::string StripAutosavePrefix(const std::string& path);

  // ---- Report files ----
  // Brings joins, totals and the fields' needed bits up to date before a
  // run, an edit or a save (the composite's); full marks everything a run
  // may need.
  int RefreshRunState(int first, int full) { return m_pComposite ? m_pComposite->RefreshRunState(first, full) : 0; }
  // Opens the report library at path for writing (mode 1) or reading,
  // with its messages on failure: 1 when open and accepted (*oem set for
  // an older OEM library, which is only read); else 0 and path emptied.
  int OpenReportLibrary(std::string& path, LibraryHandle** library, int mode, bool* oem);

  // ---- Identity ----
  void NewSerialNumber();
  const char* serialNumber() const { return m_szSerialNumber; }

  // ---- Views ----
  void AddView(CKesDocView* view, int role);
  void RemoveView(CKesDocView* view);
  enum ViewRole { kLayoutView = 0, kBandPane = 1, kRulerView = 2, kPreviewWindow = 3 };
  void UpdateViewsWithHint(int hint);
  void UpdateViewsWithRect(int hint, CKesDocView::Rect rect);
  CKesDocView* view(int role) const;
  void UpdateScrollBars();
  void RefreshAllPanes();
  // The layout cursor: its column position, band line and the y of the
  // bottom of its row (a baseline), layout pixels.
  // The scroll origins are the document pixels shown at the layout
  // view's left and top edge; current is the object the status bar
  // describes and Tab steps from.
  struct LayoutCursor {
    int32_t x = 0;
    int32_t line = 0;
    int32_t y = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    LayoutItem* current = nullptr;
  };
  LayoutCursor m_cursor;

  // ---- Selection on the layout (layout_selection.cpp) ----
  // Selected items in all, per graphic kind, and selected band lines.
  struct SelectionCounts {
    int32_t total = 0, boxes = 0, lines = 0, pictures = 0, charts = 0, oleItems = 0, bandLines = 0;
  };
  SelectionCounts m_selection;
  // Sets or clears an item's selected flag with the counts; false when
  // the flag already stood so.
  bool SetItemSelected(LayoutItem* item, bool selected);
  // Clears every item's selected flag and the item counts (not the band
  // lines'); true when any item was selected.
  bool DeselectAllItems();
  // Clears every band line's selected flag and the selected-line count,
  // keeping the items' selection; true when any line was selected. The
  // band pane's ClearLineSelection runs it and repaints itself.
  bool ClearBandLineSelection();
  // Selects every item standing on a selected band line: lines cut or
  // deleted take all their items with them.
  void SelectItemsOnSelectedLines();
  // A field item of character, numeric or memo type: it has side handles.
  static bool HasWidthHandles(const LayoutItem* item);
  // Widens a client rectangle to all that painting the item touches.
  static void GetItemInvalidRect(const LayoutItem* item, CKesDocView::Rect& r, bool withHandles);
  // A layout rectangle in the layout view's client coordinates.
  CKesDocView::Rect ToScrolledRect(const LayoutItem* item) const;
  // The colour of a colour index as a Windows colour value: 0 the window
  // text, 15 and 255 the window, others the program's colour table.
  static uint32_t ColorOfIndex(int index);
  // The index of the first colour-table entry of that colour, 0 when none.
  static int ColorIndexOf(uint32_t colour);
  // A name the user gives a field (the field renamed, or null for a new
  // one): 1 when it may be used, else 0 after message 659 (empty), 655
  // (not a letter then letters, digits and '_', or a logical word) or 656
  // (another field has it, in any letter case), owned by owner.
  int ValidateFieldName(QWidget* owner, std::string_view name, const FieldRecord* field);
  // ---- Outside programs ----
  bool TerminateHelperProcess();
  // Starts the result-set browser of the program's folder on a file
  // (no wait). The file and the memo file beside it are the browser's:
  // removed when the browser is ended (TerminateHelperProcess, also when
  // the document goes), or at once when it cannot start, after saying
  // why; false then.
  bool StartResultBrowser(const std::string& file);
  void RunCatalogueProgram();
  // What the document asks of the layout view, which installs it: the
  // report definition listing (toFile 0: through the output driver, 1;
  // toFile 1, after a Save: the file form is switched off, 0) and the
  // four rulers (shown from the ruler flags, or all hidden).
  struct LayoutViewLinks {
    std::function<int(int toFile)> writeReportSpecification;
    std::function<void(bool fromFlags)> showRulers;
    // Undo (toRedo) or Redo of a Resize entry: the item back to the
    // recorded rectangle, its width recomputed from it.
    std::function<void(const std::vector<UndoPositionRecord>& records, bool toRedo)> restoreResize;
    // The in-place text editor opened (false: none opened) and closed.
    std::function<bool(int character)> beginTextEdit;
    std::function<void(bool commit)> endTextEdit;
    // The object under a client point, or null.
    std::function<LayoutItem*(int x, int y)> hitTestItem;
    // A field dragged from a dialog's list: the screen point in the
    // view's client coordinates, true when it is inside the client area;
    // and the layout cursor and the rulers' marks following it.
    std::function<bool(int screenX, int screenY, int* x, int* y)> clientPointOf;
    std::function<void(int x, int y)> followFieldDrag;
  };
  LayoutViewLinks m_layoutViewLinks;
  void AfterReportSaved();

  // ---- In-place text editing (layout/text_commit.h) ----
  // The text item under the layout view's editor; null while the editor
  // makes a new text at the cursor.
  TextItem* m_pEditText = nullptr;
  // Opens the editor over m_pEditText or, with a printable character (a
  // code point), for a new text at the cursor (through the layout view);
  // false when none opened. EndTextEdit commits first when asked, then
  // closes it.
  bool BeginTextEdit(int character);
  void EndTextEdit(bool commit);

  // ---- Band-line table, units, page metrics ----
  BandLine& bandLine(int i) { return m_bandLines[size_t(i)]; }
  const BandLine& bandLine(int i) const { return m_bandLines[size_t(i)]; }
  int lastBandLine() const { return m_lastBandLine; }
  int RecountBandLines();
  void ClearBandLine(int line);
  bool ExtendBandLines(uint8_t kind, int wanted);
  bool FindBandLinePosition(uint8_t kind, int* position, bool after) const;
  void InsertBandLine(int position);
  // A line of that kind (flag byte 1, no condition) inserted before the
  // first line that passes test(line, value), the layout items from there
  // on moved down with their lines; nothing when all 256 lines are used.
  using BandLineTest = bool (*)(const BandLine& line, int value);
  void InsertBandLine(uint8_t kind, BandLineTest test, int value);
  static bool KindAbove(const BandLine& line, int value);
  static bool OuterFooterOrEnd(const BandLine& line, int value);
  // The lines older reports implied: settings are the eight group levels'
  // settings bytes, then a record byte and a summary byte (0: implied).
  void AddImpliedBandLines(const uint8_t (&settings)[10]);
  // The other older reports' fix-up: a record line added when the record
  // band fills at most half of the paper's lines (six to the inch); the
  // top and bottom margins cleared, the right margin 254 and record lines
  // no longer suppressed.
  void AddImpliedRecordLine();
  int CountBandLinesOfKind(uint8_t kind) const;
  bool IsBandLineConditionField(int field) const;
  bool IsHeaderFooterBand(uint8_t kind) const;
  bool IsGroupLevelFlagSet(uint8_t kind, uint8_t bit) const;
  bool ValidateBandLineFields() const;
  bool ValidateSortGroupFields() const;
  static bool isTotallableField(const FieldRecord* field);
  // Whether a field may sort or group the report: no memo, duplicate or
  // field excluded from lists, and a total (or a value over one) only when
  // it is pre-processed (for sorting, not flagged 0x2 either).
  static bool isSortFieldCandidate(const FieldRecord* field);
  static bool isGroupFieldCandidate(const FieldRecord* field);
  static bool IsConditionFieldUsable(const CKesComposite& c, const FieldRecord* field);
  void RefreshPageMetrics();
  int ComputePrintableWidth();
  int GetFieldWidthChars(FieldRecord* field);
  // The text that stands for a field on the layout, at most 255
  // characters: its picture, or as many fill characters as fit its width.
  int BuildFieldFillText(FieldRecord* field, bool measured, char fill, std::string& buffer);
  // Sample pictures of fields by the report's settings of this moment.
  KesDocPictures Pictures() const;
  int BuildFieldPictureText(FieldRecord* field, std::string& out) const;
  int ColumnsToPixels(int columns) const;
  // ---- The layout's grid and item geometry (layout_geometry.cpp) ----
  // Columns are whole pixels, rounded up from the screen's dots per inch
  // over the pitch; rows are rounded to the nearest pixel.
  int ScreenDpiY() const;
  int ColumnWidthPixels() const;
  // The layout's inch across: the pixels of its pitch's columns, which the
  // ruler marks and every position prints by (not the screen's inch).
  int LayoutInchX() const;
  // Whole columns of a pixel distance (the column width rounded to the
  // nearest pixel) and, when asked, the pixels left over.
  int PixelsToColumns(int pixels, int* remainder = nullptr) const;
  int SnapToColumn(int x) const;
  int LineHeightPixels() const;
  // v rounded up to whole rows while snapping is on.
  int RoundUpToRow(int v) const;
  int ScaleToColumnGrid(int n) const;
  int PixelsToDecipoints(int p) const;
  int PixelsToMeasureY(int p) const;
  // A horizontal distance of layout pixels in the report's measure: the
  // true screen pixels behind the widened columns, rounded up.
  int PixelsToMeasureX(int p) const;
  int HundredthsToPixelsX(int n) const;
  // Client x snapped to a column (mode 1 down, 3 up, else the nearer, a
  // tie down) and client y to a row of a band line (mode 2 up, 4 down,
  // else the nearer, a tie to the smaller y). Both return their input
  // while snapping is off or Alt is held.
  int SnapXToColumn(int x, int mode, bool altHeld) const;
  int SnapYToRow(int line, int y, int mode, bool altHeld) const;
  // A vertical pixel distance in the unit of a band-line height mode
  // (1: 1/720 inch, 2: the report's measure), and back.
  int PixelsToUnits(int kind, int p) const;
  int UnitsToPixels(int v, int kind) const;
  int GetItemAnchorX(const LayoutItem* item) const;
  // The column of the item's alignment anchor.
  int ItemWidthColumns(const LayoutItem* item) const;
  void PlaceItemAtColumn(LayoutItem* item, int column) const;
  // The end of the row of the band line that holds y.
  int SnapBaselineToRow(int line, int y) const;
  void SnapItemToGrid(LayoutItem* item) const;
  // Moves an item that leaves the layout back inside, keeping its height
  // (ClampItemX: its width).
  void ClampItemToPage(LayoutItem* item) const;
  void ClampItemX(LayoutItem* item, int width) const;
  // Fits the item's rectangle to its text measured with its own font,
  // the bottom fixed; the new top.
  int FitItemToText(LayoutItem* item);
  // The next item after item (the first for null) in reading order that
  // stands on a band line of a printed band kind; null at the end.
  LayoutItem* NextBandItem(const LayoutItem* item) const;
  // An item's size in pixels measured with a screen font (the default
  // font for 0): a graphic's rectangle; a text's or a field's placeholder
  // text, a field sized in a measure as wide as that measure.
  struct ItemExtent {
    int width = 0, height = 0, descent = 0, length = 0;
  };
  // The last text measured and its font (MeasureItem's last): a pass over
  // many items of one font and fill text shapes the text once.
  struct MeasuredText {
    QFont font;
    std::string text;
    double width = -1;
  };
  ItemExtent MeasureItem(LayoutItem* item, uint32_t font, MeasuredText* last = nullptr);
  // ---- Band-line heights and item metrics (line_positions.cpp) ----
  // The largest font size of a line's items in the unit of its height.
  int MinLineHeightForFonts(int line) const;
  // The same for a line whose items' largest font size is given.
  int lineHeightForFonts(int line, int largestPointSize) const;
  // A line's pixel height from its items, given in reading order (a set
  // height grows to hold them; its stored height follows) and its largest
  // descent.
  int MeasureBandLine(int line, std::span<const LayoutItem* const> items, int* maxDescent, bool fitToLine);
  // Recomputes every band line's pixel height, baseline and bottom and
  // places every item on its line; fitToLine moves items of a set-height
  // line inside it instead of stretching the line, and the items of
  // lineToLeave keep their places. 1 when a line's height or baseline
  // changed.
  int RecalcLinePositions(bool fitToLine, int lineToLeave);
  // Writes the value as decimal text under [section] key of the main ini
  // file: nonzero when written.
  int WriteIniInt(const char* section, const char* key, int value);
  // Every text and field item takes its font again (reFont: only styled
  // ones), is measured and placed by its alignment (fromColumn: at its
  // column; fromWidth: centred or right-aligned over its width in
  // columns); then the line positions are recomputed.
  void RecalcItemMetrics(int reFont, int fromWidth, int fromColumn);
  // The reach of a position on the layout: x within its columns, y within
  // its band lines at their tallest (a hundred inches each). A damaged
  // report's stored positions and sizes are held to it as they are read,
  // so that sums and differences of a few stay in 32 bits.
  int LayoutEdgeX() const;
  int LayoutEdgeY() const;
  int32_t HeldX(int32_t v) const;
  int32_t HeldY(int32_t v) const;
  void SetFieldWidth(FieldRecord* field, int width, bool charsOnly);
  void SetItemAlignment(LayoutItem* item, int alignment);
  // Characters per inch of the layout grid and rows per inch.
  int m_nPitch = 10;
  int16_t m_nLinesPerInch = 10;
  uint16_t m_rowUnit = 0;          // pixel width of kLayoutColumns at the pitch
  int m_printableWidth = 0;
  int m_topMargin720 = 0, m_bottomMargin720 = 0, m_pageMeasure720 = 0;
  int m_horizontalPixels = 0;
  int m_pixelsPerInchX = 96;

  // ---- Layout tables ----
  // The text items of the layout, in the order they were appended.
  TextItemList m_textItems;
  TextItem* textItems() const { return m_textItems.head(); }
  std::vector<std::unique_ptr<BoxItem>> m_boxes;
  std::vector<std::unique_ptr<PictureItem>> m_pictures;
  // ---- Pictures in runs (run_pictures.cpp) ----
  // The pictures a run prints are entries of the document's picture table
  // (pictures()), painted by the drivers by index.
  // The entry handed to the driver for an item: shared by items of the
  // same picture; -1 when the file cannot be read.
  int PictureIdentity(PictureItem& item);
  // A picture named by a field: the file of the current record's value
  // (none: nothing printed).
  void LoadFieldPicture(PictureItem& item, std::string_view fileName);
  void HandPicturesToDriver();
  void FreeRunPictures();
  std::vector<std::unique_ptr<ChartEntry>> m_charts;
  std::vector<std::unique_ptr<CKesCntrItem>> m_clientItems;
  // ---- Client items (client_items.cpp) ----
  // The document takes the item and registers its painter, which draws the
  // item's presentation picture for the drivers while the item is held.
  CKesCntrItem* AddClientItem(std::unique_ptr<CKesCntrItem> item);
  static void RegisterClientItem(CKesCntrItem& item);
  // The client item whose layout header is the given item, or null.
  CKesCntrItem* FindClientItemFor(const LayoutItem& item) const;
  // Frees every client item (the reading order must not link them) and
  // what another program stored beside them.
  void DeleteAllClientItems() {
    EndObjectEditing(false);
    m_clientItems.clear();
    ClearKeptObjects();
  }
  // ---- Objects as files (object_files.cpp; new objects are the layout's,
  // layout/object_transfer.h) ----
  // Opens the object's file (an embedded one as a private copy) in the
  // desktop's program; each saved change comes back into the report.
  bool OpenObject(CKesCntrItem& item);
  // The object as a file another program may read: a linked object's own
  // file, else a copy (0600) in a new private folder (0700, set in
  // *folder; the caller removes it). Empty when it cannot be written.
  std::string WriteObjectCopy(const CKesCntrItem& item, std::string* folder);
  // The object's file changed: its bytes, picture and size follow; false
  // when nothing changed or the file gives no picture.
  bool TakeObjectFileBack(CKesCntrItem& item, const std::string& bytes);
  void TakeObjectBack(ObjectEditSession& session);
  // Ends every editing: takes each file's last change when asked, and
  // removes the copies.
  void EndObjectEditing(bool takeBack);
  std::vector<std::shared_ptr<ObjectEditSession>> m_objectSessions;
  // ---- Embedded objects (object_items.cpp) ----
  // A new item: 40 x 40 pixels at (10, 10) on the cursor's band line, zoom.
  void InitClientItem(CKesCntrItem& item);
  void SetItemRect(CKesCntrItem& item, int left, int top, int right, int bottom);
  // The stored size: the rectangle in the report's measure.
  void UpdateStoredSize(CKesCntrItem& item);
  // The rectangle's size the stored size gives, in layout pixels.
  QSize StoredObjectPixels(const CKesCntrItem& item) const;
  // Pixels per inch across (column width x pitch) and down (row height x
  // rows per inch).
  QSize ObjectPixelsPerInch() const;
  // Sizes the item to w x h by its scaling mode (zoom keeps the natural
  // shape, crop limits to the natural size, stretch takes both).
  void ApplyScaling(CKesCntrItem& item, int w, int h);
  // Takes a picture as the item's presentation (kept as PNG); false for
  // an empty picture.
  bool SetObjectPicture(CKesCntrItem& item, const QImage& image);
  // The object's natural size changed (its file was edited): the item
  // follows it as its scaling mode says, and the report is modified.
  void SyncExtent(CKesCntrItem& item, int naturalWidth, int naturalHeight);
  void InvalidateObject(CKesCntrItem& item);
  // The one selected item when it is an object, else null.
  CKesCntrItem* GetSelectedClientItem();
  // Writes the objects after the records of "Contents" (the open stream)
  // and their storages; false when a write fails.
  bool WriteClientItems(CompoundFileWriter& storage);
  // Reads the objects that follow the end record; a damaged one is lost
  // with a message, what is not ours is kept (one notice).
  void ReadClientItems(CompoundFileReader& storage, std::string_view trailing, const std::string& path);
  void PlaceReadObject(CKesCntrItem& item);
  void ClearKeptObjects();
  // The item drawn at its size, as the layout draws it (crop included);
  // a null image for an item of no size or no presentation.
  QImage ObjectImage(const CKesCntrItem& item);
  // That image into an image file chosen by extension.
  bool SaveObjectAsImage(const CKesCntrItem& item, const std::string& path);
  // Save As Picture (32774): asks for the file, writes it, 1066 on failure.
  void SaveAsPictureCommand(CKesCntrItem& item);
  // Objects another program stored: its data after the end record and
  // the storages none of ours names, written back unchanged.
  struct KeptObjects {
    std::string contents;
    std::vector<CompoundNode> storages;
  } m_keptObjects;
  LayoutItem* m_pCurrentItem = nullptr;
  TextItem* NewTextItem(size_t textLength) { return m_textItems.NewTextItem(textLength); }
  // A new text item on the layout; null after telling the user when there
  // is no memory for it.
  TextItem* CreateTextItem(std::string_view text, int line, int column, int length, uint8_t style,
                           uint8_t textFlags, bool trimmed);
  // A new field of the report; null after message 650 when memory is short.
  FieldRecord* AddTempField();
  // A new duplicate of a field item as a new layout object (its format,
  // width, decimals, layout and options copied), not yet in the reading
  // order; null when none can be made.
  FieldRecord* CloneFieldItem(FieldRecord* field);
  // Frees every text item when a report's content was read or set up.
  void FreeAllTextItems() { m_textItems.FreeAllTextItems(); }
  int m_deletedItems = 0, m_cutItems = 0;
  std::vector<HeldBandLine> m_cutBandLines;

  // ---- The layout's clipboard, deletes and their undo (clipboard_items.cpp,
  // undo_bodies.cpp) ----
  // Cut objects and copies stay in their lists marked kItemCut; cut or
  // copied band lines are held with their former positions. Deleted
  // objects stay marked kItemDeleted while an undo entry may name them.
  // Each returns false when it did nothing (after a beep or a message).
  bool CutOrCopy(bool cut);
  bool Paste();
  bool PasteBandLines();
  bool PasteObjects();
  void RestoreCutObjects(bool place, int position);
  int PastedLineFor(int position, int line) const;
  bool DeleteSelectedItems();
  bool DeleteSelection();
  // Copies (buffer given) and/or removes the selected band lines.
  void TakeSelectedBandLines(std::vector<HeldBandLine>* buffer, bool remove);
  // The table is count lines shorter: the last used line goes up and the
  // entries after it become end markers.
  void DropTrailingBandLines(int count);
  // Removes for good every object carrying a bit of mask; undo entries
  // that name a removed object are dropped with it.
  void zapDelete(uint32_t mask);
  void FlushCutObjects();
  // Copies of the selected objects (extra flags added to each copy's);
  // with deselectSources the copied fields and texts lose their
  // selection, else their copies have none. The number of copies; made
  // (when given) receives them.
  int DuplicateSelectedItems(bool deselectSources, uint32_t extraFlags, std::vector<LayoutItem*>* made = nullptr);
  // The band-line table reaches the line under every graphic object.
  void ExtendBandLinesToObjects();
  // Every object of the layout, deleted and cut ones included.
  void ForEachObject(const std::function<void(LayoutItem*)>& visit);
  // A field object leaves the layout (kept in the field list) or comes
  // back; duplicates are objects of their own and never leave.
  static void SetFieldOffLayout(LayoutItem* item, bool off);
  void ForgetCurrentItem(const LayoutItem* item);
  // After an edit of the layout: line positions, the table under the
  // graphics, the counts cleared, modified, every pane repainted.
  void FinishLayoutDelete();
  // The bodies of Undo and Redo (undo_bodies.cpp). Each takes an action
  // back or does it again and pushes the entry that reverses it onto the
  // other stack.
  void UndoDelete(const std::vector<LayoutItem*>& items);
  void RedoDelete(const std::vector<LayoutItem*>& items);
  void UndoInsert(const std::vector<LayoutItem*>& items);
  void RedoInsert(const std::vector<LayoutItem*>& items);
  // A drawn line or box (type Insert Line or Insert Box).
  void UndoInsertLineBox(int32_t type, const std::vector<UndoPositionRecord>& records);
  void RedoInsertLineBox(int32_t type, const std::vector<UndoPositionRecord>& records);
  // Fonts and styles, or texts, put back as recorded; what they replace
  // is recorded on the other stack.
  void RestoreFormats(const std::vector<UndoFormatRecord>& records, bool toRedo);
  void RestoreTexts(const std::vector<UndoTextRecord>& records, bool toRedo);
  // Band lines with the items on them. Taking the selected lines out
  // holds each with its table position and marks its items (and every
  // other selected item) deleted; putting them back inserts each line at
  // its position again, moving the lines below it down, and brings its
  // items back selected.
  void TakeOutSelectedLines(UndoDeletedLines& block);
  void PutBackLines(UndoDeletedLines& block);
  // Delete Lines taken back and done again; Insert Lines (count lines
  // from firstLine) taken back and done again.
  void UndoDeleteLines(UndoDeletedLines& block);
  void RedoDeleteLines(const UndoDeletedLines& block);
  void UndoInsertLines(int count, int firstLine);
  void RedoInsertLines(UndoDeletedLines& block);
  // The band kind the band choice dialog chose (-1: none), how many lines
  // it asked for and whether their properties follow.
  int32_t m_chosenBandKind = -1;
  int32_t m_bandLinesToCreate = 1;
  bool m_bandLinePropertiesAfter = false;
  int32_t m_lastDeletedLines = 0;
  int16_t m_lastDeleteSelection = 0;
  // What the band-line operations ask of the dialogs above: the band
  // choice dialog (template 10129 Create Band, 10132 Paste Lines: 0
  // cancelled, 256 a band kind chosen, else the line index).
  // The Band Line Properties sheet over the selected lines from
  // m_currentBandLine: 1 on OK.
  struct BandLineDialogLinks {
    std::function<int(CKesDoc&, int templateId)> chooseBand;
    std::function<int(CKesDoc&)> bandLineSheet;
  };
  BandLineDialogLinks m_bandLineDialogs;
  int32_t m_currentBandLine = 0;
  // Left (0), centre (1) or right (2) of the justify dialog, and the
  // help topic it opens.
  int justifyPosition = 1;
  int m_justifyHelpTopic = 1042;

  // ---- Sort and group ----
  // The report run's group breaks and totals.
  DocGroupRun& groupRun() { return m_groupRun; }
  std::array<int32_t, 8> m_sortFields{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int16_t, 8> m_sortDirections{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<int32_t, 8> m_sortFields2{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<GroupLevelEntry, 8> m_groups{};
  int32_t m_lastPlacedField = -1;
  int32_t m_otherFieldRef = -1;
  bool m_criteriaChanged = false;

  // ---- Page ----
  PageSettings m_page;
  // The settings block's names: the master table's path, the components
  // file a pass replays (the record sort's output or the fetch's "TMP"
  // file) and the totals index (the group sort's output).
  std::string m_masterTablePath;
  std::string m_componentsFile;
  std::string m_totalsIndexFile;
  long m_recordLimit = 999999999;

  // ---- Identity and state flags ----
  char m_szSerialNumber[10] = {};
  std::string m_szCatalogueText;
  std::string m_strDesignerPassword, m_strRuntimePassword;
  // The Security dialog over the two passwords (m_reportDialogs): mode 1
  // sets, mode 0 verifies; 1 when it ends with OK.
  int RunSecurityDialog(int mode);
  std::string m_strCopyPath;
  std::string m_szReportPath;
  // The path block's temporary file, deleted when the main frame closes.
  std::string m_szTempFileName;
  // The report's display name into buffer (size bytes): the file name of
  // a report file, the entry name of a library entry. 0 when the report
  // has no name.
  int GetReportDisplayName(char* buffer, size_t size) const;
  std::string m_szDefaultReportDir;
  std::string m_szLibraryExt;
  bool m_bTitleHeld = false;
  bool m_bReportLoaded = false;
  bool m_bUserSqlReport = false;
  // The tables of a file data source are stored relative to the master
  // table's folder (record 105 keeps it).
  bool m_bRelativeTablePaths = false;
  bool m_bFromLibrary = false;
  bool m_bKeepCompoundFile = false;
  bool m_bUseCommonDlg = false;

  // ---- Fields read from a report ----
  // The style bits (0x1 bold, 0x2 italic, 0x4 underline) of an older
  // report's attribute code (its low three bits).
  static int ConvertStyleBits(int code);
  // The field's format word, its second format word the default 0x10.
  void SetDefaultFieldFormat(FieldRecord* field, uint32_t format);
  // Notes the number of an automatic total name ("Total" and five digits)
  // among the numbers in use.
  void TrackAutoTotalNumber(std::string_view name);
  // The automatic total names (auto_total_names.cpp): the lowest and the
  // highest number in use and the next candidate; none in use for a new
  // or opened report (candidate 1).
  struct AutoTotalNumbers {
    int32_t lowest = 0, highest = 0, candidate = 1;
  };
  AutoTotalNumbers autoTotalNumbers() const { return {m_autoTotalLowest, m_autoTotalHighest, m_autoTotalCandidate}; }
  void setAutoTotalNumbers(const AutoTotalNumbers& n);
  void ResetAutoTotalNumbers() { setAutoTotalNumbers({}); }
  // The next automatic number: first the numbers below the lowest in
  // use, then those above the highest; 0 when none is left.
  int32_t NextAutoTotalNumber();
  // Whether count numbers in a row are free; the counters stay as they were.
  bool CanAllocateAutoTotalNumbers(int count);
  // The selected layout items: their count, the next one in reading order
  // after item (the first for null), and the field of the one selected
  // item when it is a field item and no graphic (a duplicate's original).
  int CountSelectedItems() const;
  LayoutItem* NextSelectedItem(const LayoutItem* item) const;
  FieldRecord* SingleSelectedField() const;

  // ---- Reports of older revisions and other screens (older_reports.cpp) ----
  // The paper code and page size of an older report from its stored code
  // or its page height.
  void DetectPaperSize();
  // Headers/Footers in Summary goes off when the summary's first line
  // starts a new page (older reports).
  void NoteSummaryNewPage();
  // Item positions saved on a screen of another resolution (the stored
  // horizontal and vertical pixels per inch) rescaled to this screen's
  // columns and rows.
  void RescaleItemPositions(int storedX, int storedY);
  // The printer fonts of an older report (printerFontText: the report's
  // own section name of the font substitution file; empty: the pitch's
  // face list) mapped to faces of the font table.
  void ConvertPrinterFonts(const std::string& printerFontText);
  // An older report's field format: a date in the short (2) or long (3)
  // form of the report's date style (0 to 3) takes the later code of that
  // form; a numeric format takes the later grouping bits.
  void ConvertFieldFormat(FieldRecord* field, int dateStyle);
  // An older report's field or text item: a field's length becomes its
  // width in characters (its predecessor's too), and the item is marked
  // not contiguous (0x02) unless its predecessor in reading order is on
  // its line, contiguous itself and ends exactly at its column.
  void UpdateContiguity(LayoutItem* item);
  // Positions stored as offsets above their band line's bottom, read
  // from reports of revision 7 on: a picture of revision 7 kept the
  // offset of its bottom edge.
  void ConvertStoredOffsets(int revision);
  // Pictures, embedded objects and charts of an older report converted
  // from printer characters stand at the top of their band line.
  void ConvertOldGraphicOffsets();

  // ---- The picture table (doc_pictures.cpp, picture_table.h) ----
  // Every loaded picture, named by its index.
  PictureTable& pictures();
  // Loads a picture file (a bare name from the default image folder):
  // its index, or a negative imaging code (-10 cannot open, -9 not a
  // picture).
  int LoadPicture(const std::string& name);
  // The message of an imaging code for the picture at path, with the
  // reason of the failure when there is one (after a load: the picture
  // table's lastProblem).
  void ReportPictureError(QWidget* owner, int code, const std::string& path, std::string_view reason = {});
  // Readies the imaging kit and hands the table to the driver held: 1.
  int LoadImagingKit();

  // ---- Picture items (doc_pictures.cpp; placed by layout/picture_items.h) ----
  // The item's rectangle from (left, top) and its crop rectangle for a
  // frame of w x h by its fit mode; 0, or -1 without a picture.
  int FitPictureToFrame(PictureItem& item, int left, int top, int w, int h);
  // The stored width and height from the rectangle, in the report's
  // measure (hundredths of an inch, or tenths of a millimetre).
  void StorePictureSize(PictureItem& item);
  // A layout extent across or down in hundredths of an inch of the screen.
  int HorzPixelsToHundredths(int pixels) const;
  int VertPixelsToHundredths(int pixels) const;
  // The layout size a picture's stored size gives on this screen.
  QSize StoredPicturePixels(const PictureItem& item) const;
  // Gives the item's loaded picture a new index: the one it had is freed
  // unless another picture item (a copy, or one held cut or deleted for
  // undo) still shows it.
  void ReplaceItemPicture(PictureItem& item, int index);
  // The picture just taken from the clipboard, while it is placed.
  int m_clipboardPicture = -1;
  // Deletes every picture item with its loaded picture; the table's
  // indexes start at 0 again.
  void DeleteAllPictures();

  // ---- Charts after a read (doc_charts.cpp) ----
  // 1 when the chart server is ready for drawing, else 0; a library that
  // could not be loaded is named to the user.
  int LoadChartServer();
  // Lets the chart server go with the pictures it drew; the chart entries
  // stay (a reset clears them itself). Nothing when it is not loaded.
  void UnloadChartServer();
  // Draws a chart into a picture as large as its entry: with the drawing
  // arrays, or sample values without. None when the server cannot draw it.
  // *undrawable (when given) counts the values left out of the drawing.
  std::shared_ptr<const gdi::Metafile> RenderChartPicture(ChartEntry& entry, const ChartArrays* data,
                                                          int* undrawable = nullptr);
  // A chart on a band being output: its arrays drawn, the picture kept at
  // the front of the entry's list and, when the chart names a picture file
  // (an HTML export), saved there as an image of the entry's size and the
  // name cleared. None when there is nothing to draw.
  // previousGroup: the chart's band shows the previous record's values (a
  // header repeated while the footers of the group before print).
  // bandValues: how the run reads a field for a band (its fields and
  // conditions read the same), for the values a chart draws from its band.
  using BandValues = std::function<const uint8_t*(const FieldRecord&, int bandKind)>;
  std::shared_ptr<const gdi::Metafile> imbedChart(ChartEntry& entry, bool previousGroup,
                                                  const BandValues& bandValues = {});
  // While a run draws a chart: how it reads a field for a band.
  const BandValues* m_chartBandValues = nullptr;
  // Whether a chart sits in the title or a group header (its points are
  // collected by the chart pre-pass).
  bool HasHeaderCharts() const;
  // The band kind of the line a chart sits on.
  int ChartBandKind(const ChartEntry& chart) const;
  // The first chart among the items whose anchoring edge stands on a page
  // header or page footer line, where no chart may be placed; none.
  ChartEntry* ChartOnPageBand(const std::vector<LayoutItem*>& items) const;
  // What the chart model asks of the report (doc_charts.cpp).
  ChartHost& chartHost();
  // Validates every chart that is neither cut nor being inserted; the
  // first failure is shown and sets the chart-edit flag. 1 when all pass.
  int ValidateCharts();
  // ---- Chart entries (placed and edited by dialogs/charts/chart_entries.h) ----
  // Every chart entry goes, and the current-item marker when it is one.
  void DeleteAllChartEntries();
  int ChartEntryIndex(const ChartEntry* entry) const;
  int QueryChartSupport() const;
  // The chart editor; none: every edit is cancelled.
  ChartEditor* m_chartEditor = nullptr;
  // A chart label's value in the form the field prints it.
  std::string FormatChartValue(FieldRecord* field, const uint8_t* value);
  int32_t m_autoTotalLowest = 0, m_autoTotalHighest = 0, m_autoTotalCandidate = 1;

  // ---- Command line ----
  // The user name (the O switch), a library named on the command line and
  // the X switch (below): nobody is there to answer a question.
  std::string m_szUserName = "ADMIN";
  bool m_bLibrary = false;
  // True when path names an OLE compound file.
  static bool IsCompoundFile(const std::string& path);
  // True when another opener keeps the compound file at path open.
  static bool IsCompoundFileInUse(const std::string& path);

  // ---- Opening and saving reports (report_open.cpp, report_save.cpp) ----
  // Loads the report file at path (or the chosen library entry,
  // m_currentLibraryEntry, of the open report library): 1 loaded, 0 the
  // user declined the copy of a file in use, -1 failed after its messages.
  int OpenReportFile(const std::string& path);
  // Opens path: a report file, or an entry the library dialog picks from
  // a report library. 1 when a report was opened.
  int OnOpenDocument(const std::string& path);
  // The Open command: the Open dialog, then OnOpenDocument. 1 or 0.
  int PromptOpenReport();
  // Views, bars and title brought up to date after a report was loaded.
  void AfterReportLoaded(bool templateFlag = false);
  // Empties the document before a new or opened report.
  void ResetReport(bool full);
  // Saves the report where it belongs (report file or library entry);
  // 1 saved, 0 cancelled or failed.
  int SaveCurrentReport(bool saveAs);
  // Writes the report into an entry of the current library, asking for
  // its name when askName: 1 or 0.
  int SaveToLibrary(bool askName);
  // 0 when the user cancelled naming a clipboard picture, else 1.
  int ConfirmClipImages();
  // The title becomes the report's display name (when useName and there
  // is one).
  void FormatFrameTitle(bool useName);
  // The Save and Save As commands.
  void OnSaveReport();
  void OnSaveReportAs();
  // File > Send: the report file as saved, attached to a new message of
  // the user's mail program. A report that has no file of its own (never
  // saved, or an entry of a library) has nothing to send.
  bool HasReportFileToSend() const;
  void OnSendReport();
  // The folder Save As starts in: the report file's own, else the folder
  // of a master table that is a file, else the current folder.
  std::string SaveAsFolder() const;
  // Writes the report to path: a report file, or the entry m_szReportPath
  // of the report library at path. True when written.
  virtual bool OnSaveDocument(const std::string& path);
  // Asked before the report is closed or replaced: true when it may go.
  virtual bool SaveModified();
  // "Save changes to report '<name>'?", the report's name or "Untitled".
  std::string SaveChangesQuestion() const;
  // True when the main frame is shutting the program down (the query
  // library stops with the last close).
  bool m_bFrameClosing = false;
  // Stops the SQL edition's query library (installed by that layer).
  std::function<void()> m_stopQueryLibrary;
  // Lists a report or library just loaded or saved in the File menu's
  // recent files (installed by the application).
  std::function<void(const std::string& path)> m_addToRecentFileList;
  // Options > Preferences and the start dialogs, run by the application's
  // links: RunPreferences answers 1 after OK, 0 after Cancel; the start
  // dialog ("DNewOpen" when open, else "DFileNew") 0 for Cancel or the
  // chosen button's number plus 1. Without a link both answer 0.
  int RunPreferences();
  int RunStartDialog(bool open);
  // File New (and New User-SQL): the new-report flow in the mode of
  // [Preferences] FileNew, after the start dialog's choice for mode 0 (or
  // a mode it does not know); mode 5 opens a report instead. 1 when a new
  // report stands or the wizard was started.
  enum : int { kFileNewOpen = 5 };
  int NewReportCommand(bool userSql);
  std::function<int(CKesDoc&)> m_runPreferences;
  // Options > File Settings: the default folders and extensions, run by
  // the application's link; 1 after OK. The layout cursor is brought up
  // to date either way.
  int RunFileSettings();
  std::function<int(CKesDoc&)> m_runFileSettings;
  // Writes the folders, the extensions and the data dictionary's paths to
  // [Defaults] and [Data Dictionary] (the Xbase edition's data folder and
  // index extension too); false when a write failed.
  bool WriteFileSettings();
  std::function<int(CKesDoc&, bool open)> m_runStartDialog;
  // Options > Default Settings, run by the application's link: 1 after OK
  // and a write that went through, else 0.
  int RunDefaultSettings();
  std::function<int(CKesDoc&)> m_runDefaultSettings;
  // Writes the paper, margins and their measure, ruler spacings, point
  // size, snap to grid, colour, typeface and the True and False texts to
  // [Defaults] (the Xbase edition's AllowW too), then takes the logical
  // fields' width again; false when a write failed.
  bool WriteDefaultSettings();
  // Writes [Preferences] key = value; the setting takes the value only when
  // the write went through. True when it did.
  bool StorePreference(int value, int& setting, const char* key);
  // Database > Show SQL and Limit Result. The SQL edition's layer
  // installs the links: showStatement builds the statement and shows it
  // (nothing when it is empty), limitResult runs the row-limit dialog.
  // Without them, as in the Xbase edition, the commands do nothing.
  struct SqlCommandLinks {
    std::function<void()> showStatement, limitResult;
  };
  SqlCommandLinks m_sqlCommands;
  void OnShowSql();
  void OnLimitResult();
  // True when the text after the last "." is the edition's template
  // extension, of any length (see isTemplateExtension).
  static bool IsTemplatePath(std::string_view path);
  // The report file or library last opened or saved: the next Open's
  // proposal and the library a new report is saved into.
  std::string m_szCurrentFilePath;
  // The dialogs of the report libraries, installed by the layer that
  // owns them. readEntry (DRepRead) lets the user pick an entry of the
  // library at the current file path, leaving it open as
  // reportFiles().m_pReportLibrary, m_currentLibraryEntry and
  // m_szReportPath set: above 0 when chosen. saveEntry (DRepSave) asks
  // for an entry name of the current library: above 0 with name set.
  // clipImage (DClipImg) names the file of a clipboard picture: 0 when
  // cancelled.
  struct ReportLibraryLinks {
    std::function<int()> readEntry;
    std::function<int(std::string& name)> saveEntry;
    std::function<int(int picture)> clipImage;
  };
  ReportLibraryLinks& libraryLinks() { return m_libraryLinks; }
  // The reader keeps the data source chosen in the Open dialog and does
  // not connect one named by the report while this is set.
  bool m_bOpenDialogActive = false;
  // A copy of a file in use: Yes to make it; a "Copy of" that exists and
  // is not this document's own is replaced only after question 824.
  // Returns the path to open: the copy, the file itself when the copy
  // failed, or empty when the user declined.
  std::string CopyReportInUse(const std::string& path);
  // True when another window (another program) holds the report file at
  // path: no window writes it but the one that holds it.
  bool HeldByAnotherWindow(const std::string& path) const;
  // Asks "%s is being used. Do you want to make a copy?" of such a file:
  // true for Yes. The copy's path is InUseCopyPath: "Copy of " before the
  // file name, in the same folder.
  bool AskForInUseCopy(const std::string& path);
  static std::string InUseCopyPath(const std::string& path);
  // The library entry of the current report (its first slot; 0 none).
  int32_t m_currentLibraryEntry = 0;
  // The lock held on the open report file while the document has it.
  ExclusiveFileLock m_reportLock;
  // The report I/O object's template flag: the report came from a
  // template library.
  bool m_bTemplate = false;

  // ---- Run state ----
  // The command line's X switch, its G switch (printing with no window),
  // and a run by a report script: nobody is there to answer a question.
  bool m_bXSwitch = false;
  bool m_bGSwitch = false;
  bool m_bScriptRun = false;
  bool UnattendedRun() const { return m_bXSwitch || m_bGSwitch || m_bScriptRun; }
  bool m_bRunActive = false;
  bool m_bPreviewOpen = false;
  bool m_bExportRun = false;
  bool m_bMailExport = false;
  // The page counters the page built-ins read: PAGENO (the page number
  // the report shows, which Reset Page starts again), the report's page
  // total LASTPAGE (the counting pass before a run sets it from the
  // physical pages it made), the physical page of the run (REPORTPAGE,
  // which the progress, the preview and the print range count) and the
  // copy.
  int m_nPageNo = 0, m_nLastPage = 0, m_nReportPage = 0, m_nCopyNo = 0;

  // ---- The report run (report_run_host.cpp) ----
  // Runs the report over its records to the driver in the slot: the run
  // state at the end (kRunGoOn when the run went through). The caller's
  // choices (pages, copies, records across) stand in m_runSettings;
  // margins, the master table, the modes and the report's page and export
  // settings come from the document (FillRunSettings) each run.
  int RunReport();
  int RunReportOrPattern(bool testPattern);
  // A record export over the same run: 1 when it ran, 0 when it stopped
  // early or exported nothing (told to the user).
  // In the Xbase edition prepareXbase, when given, prepares the files
  // instead of the printed run's preparation (0 prepared, else the run
  // ends at once).
  int RunRecordExport(RecordExportSink& sink, const RecordExportSettings& settings,
                      const std::function<int()>& prepareXbase = nullptr);
  // Sets a run up over the document, runs body on it (the Xbase edition
  // between preparing and resetting its files, a SQL run reading ahead
  // for its pages unless readsAhead is false) and puts the composite's
  // run state back: the run state at the end.
  int RunWithReportRun(const std::function<int(KesReportRun&)>& body, bool testPattern,
                       const std::function<int()>& prepareXbase = nullptr, bool readsAhead = true);
  void FillRunSettings(RunSettings& settings) const;
  // How the run prints values (true and false texts, fill, orientation).
  ValueFormatSettings RunValueFormatSettings() const;
  // The characters of the widest text a date or datetime field prints;
  // text, when given, receives that text.
  int WidestPrintedDate(FieldRecord* field, std::string* text = nullptr);
  // A field's value as a memo's field insert prints it, by the run's
  // formatting (a character field with its whole value): the text in out
  // (at most room - 1 characters and a NUL), its length.
  size_t FormatInsertValue(FieldRecord* field, char* out, size_t room);
  // The formatter of inserts, made at the first, and the settings it reads
  // (taken again for each insert).
  ValueFormatSettings m_insertFormatSettings;
  std::unique_ptr<KesValueFormat> m_pInsertFormat;
  // A page measure of the report's measure unit in 1/720 inch.
  int PageMeasureTo720(int32_t value) const;
  // The width of one record column in the report's measure: the record
  // width set, or, while none is set, the printable width shared by the
  // record columns (across or down).
  int32_t RecordColumnWidth() const;
  // The run's settings. Its starting and ending page are the report's
  // print range (the print dialog's, stored with the report); its copies
  // are the run's count of copies, set when a print job starts.
  RunSettings m_runSettings;
  // The records the last run processed; whether it found none and
  // output nothing (its file, if any, is not written).
  long m_runRecordsProcessed = 0;
  uint64_t m_runRecordsDigest = 0;
  bool m_runFoundNothing = false;
  // What the counting pass counted the page total over: the data files the
  // run reads as they stood, and the records it processed. A run that
  // prints the total is checked against it (RunMatchesCount).
  struct CountedData {
    bool noted = false;
    std::vector<std::pair<std::string, FileState>> files;
    long records = 0;
    uint64_t digest = 0;  // of the records' values (m_runRecordsDigest)
  };
  CountedData m_countedData;
  // Before a counting pass (before true) and after it: the files as they
  // stand, and after it the records it processed.
  void NoteCountedData(bool before);
  // Whether the run that just went through ran over the data its page
  // total was counted over: false, after saying which, when a data file
  // changed since the counting began, or a run to the last page processed
  // other records. True when no count was noted; the note is dropped.
  bool RunMatchesCount();

  // ---- Checks before a run and printing (run_checks.cpp, print_job.cpp, run_windows.cpp; the
  // print command itself is dialogs/report/print_command.h) ----
  int CheckNewPageLineObjects(int asError);
  int ValidateBeforeRun();
  FieldRecord* FindBrokenJoin();
  FieldRecord* FindBrokenJoinInTable(int slot);
  // ---- Description texts (describe_texts.cpp) ----
  // The string id of the name of a field's type ("Numeric" ...), from
  // its type bits or from the field.
  static uint32_t TypeNameIdOf(uint32_t typeBits);
  static uint32_t GetTypeNameId(const FieldRecord& field);
  // A total as "Sum(ORDERS.TOTAL, Grand, Every, Running)": its kind, base
  // field, reset and evaluation levels, mode and condition mark; names
  // qualified by the table's alias when asked and the report has two or
  // more tables. Empty when the total has no base field.
  std::string DescribeField(const FieldRecord* field, bool qualify) const;
  // The field's name, after its table's alias when the report has two or
  // more tables ("ALIAS.NAME", Xbase "ALIAS->NAME").
  std::string QualifiedFieldLabel(const FieldRecord& field) const;
  // A text item's text (at most 254 characters) with its fill characters as
  // blanks: 250 in the line-draw face, else the report's hard space.
  static constexpr size_t kTextItemTextSize = 255;
  std::string GetTextItemText(const TextItem& item) const;
  // The text without tabs and without carriage-return line-feed pairs.
  static std::string StripTabsAndLineBreaks(std::string_view text);
  // "Title", "Record", "3-GrpFoot", "2GH-CUSTNO" ...; empty for any
  // other kind.
  std::string GetBandLineName(int kind) const;
  void ShowChartError(int code, ChartEntry* chart);
  int BeginPrintSession();
  void EndPrintSession();
  // Starts the print job (preview 1: device context and driver only).
  int StartPrintJob(int preview);
  // Whether the run itself makes the page settings' copies (the report is
  // generated once per copy) rather than the printer: collated, fewer than
  // two, printed to a file, or a report that uses the copy number.
  bool RunMakesCopies(bool toFile);
  int SelectDefaultPrinter(int clearOnFailure);
  // Keeps the current printer valid after a report was read or made: the
  // printer the report names when this machine has it, else the current
  // one while it exists, else the default printer. A named printer that
  // is missing is said, with the printer taken instead.
  void CheckPrinterName();
  // Makes name the current printer, with the driver and port it goes by.
  void SetCurrentPrinter(const std::string& name);
  // The print range is not all pages (the print dialog opens on Pages).
  bool PrintsPageRange() const;
  // All pages: the range of a new report.
  void ClearPageRange();
  // The print dialog, the parameter prompt and the preview window, which
  // other parts of the program provide.
  int RunPrintDialog();
  int PromptForParameters();
  // The export sheet before an export: 0 when the user cancelled (or
  // chose the viewer file, which its own page exports). Without the
  // export layer's sheet the current settings are taken (1).
  int ShowExportSheet();
  int OpenPreviewWindow();
  int ClosePreviewWindow();
  // The report run's data preparation and the test-pattern run.
  int PrepareReportRun();
  int RunTestPattern();
  // Run status, progress and status-line texts of a run.
  int UpdateStatusDialog(int captionId, int label1, int label2, int label3, const char* value1,
                         const char* value2, const char* value3);
  int OpenStatusDialog();
  // The pass the run is in ("Sorting", "Totaling", ...) as the run status
  // dialog's caption; a labelled third line (a null text clears it).
  int ShowRunPhase(const char* text);
  int ShowRunStatusLine(int label, const char* text);
  void CloseStatusDialog();
  int OpenProgressDialog(int exportFlag);
  void EndProgressDialog();
  void PostProgress(int force);
  void UpdateRunProgress();
  void PostRunProgress(int copyIndex);
  void PostExportProgress(int force, long count);
  void SetRunStatusText(int label1, int label2, const char* value1, const char* value2, int prefixId);
  RunWindow* m_statusDialog = nullptr;
  RunWindow* m_progressDialog = nullptr;
  std::string m_runStatusText;
  // The status bar's prompt (the main frame installs it).
  std::function<void(const std::string&)> m_setStatusPrompt;
  // The status bar's description of an item (the main frame installs it).
  std::function<std::string(const LayoutItem*)> m_getPromptText;

  int32_t m_runMode = 0;          // 0 report, 1 test pattern, 2 report definition listing
  int32_t m_busy = 0;
  int32_t m_chartMustBeEdited = 0;
  int32_t m_selectionFieldsDeleted = 0;
  // Print preview: the zoom the next preview opens at (0-2).
  int32_t m_savedPreviewZoom = 1;
  int64_t m_printingProcessId = 0;
  // The current printer, which the print dialog sets, the print job uses
  // and the report file stores; the printer a report read names, until
  // CheckPrinterName has taken it ("default": the system's default
  // printer).
  std::string m_printerDevice, m_printerDriver, m_printerPort;
  std::string m_reportPrinterName;
  // The device settings the print dialog keeps (148-byte layout) and those
  // of the running job.
  std::vector<uint8_t> m_storedDevMode;
  std::unique_ptr<gdi::DevMode> m_jobDevMode;
  // The print-to-file name (kept with the report while the page settings
  // print to a file).
  std::string m_printFileName;
  // The file the PDF printer writes in the print run under way (set by
  // PrintReport, or beforehand by an unattended run; emptied at its end).
  std::string m_pdfOutputFile;
  // The file the print job writes (print to file, the PDF printer, the
  // viewer file), set while the run lasts: StartPrintJob has its device
  // context write the temporary (platform/output_file.h).
  std::shared_ptr<OutputFile> m_printOutput;

  // ---- Output files (output_files.cpp) ----
  // The files a run of the report reads: the report's file, library or
  // script, and each table with its memo and index files.
  std::vector<std::string> FilesReadByRun() const;
  // Those of them that hold the report's data (tables, memo, index and
  // text files, not the report's own files).
  std::vector<std::string> DataFilesReadByRun() const;
  // Whether target may take the run's output: not a file the run reads,
  // nothing but a regular file or a new name, not read-only, a name that
  // fits its writer. False after a message naming the file.
  bool CheckOutputTarget(const std::string& target, OutputWriter writer = OutputWriter::Driver);
  // Checks target and makes out's temporary beside it; false after a
  // message naming the file (and the system's reason).
  bool BeginOutputFile(OutputFile& out, const std::string& target, OutputWriter writer = OutputWriter::Driver);
  // Ends out: a complete output replaces its target, anything else is
  // discarded. False after a message naming the file and the system's
  // reason when a writer failed or the output could not replace its
  // target (nothing is said of a run that failed or was cancelled by
  // itself).
  bool EndOutputFile(OutputFile& out, bool complete);
  // The output file of the running export (the export command sets it).
  std::string m_exportFileName;
  // The run dialogs, owned here; a closed one is dropped at the next open.
  std::vector<std::shared_ptr<RunWindow>> m_runDialogs;
  // The report's dialogs, which the dialog layers install.
  ReportDialogLinks m_reportDialogs;
  // Whether a printer is there (null: the system's list and the PDF
  // printer), and the printer device context of a job (null: gone).
  std::function<bool(const std::string&)> m_printerExists;
  bool PrinterExists(const std::string& name) const;
  std::function<std::unique_ptr<gdi::DeviceContext>(const std::string& device, const gdi::PrinterSettings&,
                                                    const std::string& outputFile)>
      m_createPrinterDC;
  // The preview window of the run, which the application installs: open,
  // close (the print request it ends with), and each page the run completes.
  std::function<int(CKesDoc&)> m_openPreviewWindow, m_closePreviewWindow;
  std::function<void(CKesDoc&, bool last)> m_previewWaitForPage;
  // The print dialog (the dialog layer installs it; unset: nothing to
  // print) and the parameter prompt (tests answer it here).
  std::function<int(CKesDoc&)> m_runPrintDialog, m_promptForParameters;
  // The parameter entry screen, which the application installs.
  std::function<int(CKesDoc&)> m_parameterEntryScreen;

  // ---- What the calculation dialogs share ----
  // The calculation or user function being edited (null: a new one), the
  // calculation a new one copies, and what a picker chose.
  FieldRecord* m_pEditField = nullptr;
  FieldRecord* m_pCopyFromField = nullptr;
  UserFunctionRecord* m_pEditUserFunction = nullptr;
  FieldRecord* m_pPickedItem = nullptr;
  UserFunctionRecord* m_pPickedUserFunction = nullptr;
  // The condition, validation or index expression being edited: the text
  // the editor starts from and, after OK, the accepted text.
  std::string* m_pszConditionText = nullptr;
  // Select Function's "Paste function arguments".
  bool m_bPasteFunctionArgs = false;
  int m_nEditFieldIndex = -1;
  // The dependents dialog's subject (a field, or for the user-function
  // modes a user function) and its message string (144 or 225).
  FieldRecord* m_pDependentsSubject = nullptr;
  UserFunctionRecord* m_pDependentsFunction = nullptr;
  int m_nDependentsCode = 144;
  // The Replace dialog's texts, offered again for the life of the document.
  std::vector<std::string> m_findHistory, m_replaceHistory;

  // ---- Auto-save ----
  // The interval is [Preferences] AutoSave, m_settings.autoSaveMinutes.
  int m_nAutoSaveTimer = 0;

  // ---- Criteria and time texts ----
  char m_manyWildcard = '%';
  char m_oneWildcard = '_';
  char m_escapeChar = 0;

  // A value chosen in the lookup value dialog, on its way back to the
  // parameter entry screen (at most 99 characters).
  std::string lookupResultText;
  // The dynamic value list the lookup dialog reads: its table, the value
  // field and that field's width as decimal text.
  std::string valueListTablePath, valueListFieldName, valueListFieldWidth;
  // The table whose fields the key-expression tools list, and the field
  // chosen in the "Insert Database Field" picker.
  std::string keyTablePath;
  std::string pickedFieldName;
  // The field chosen in the Insert Field picker (its position, -1 none)
  // and the field lists' order: 0 by table, 1 by name, 2 by type.
  int32_t pickedField = -1;
  int m_fieldListSortMode = 0;
  // Set by the arrow, Home and End keys in a field list: the selection
  // change they cause leaves table headings alone.
  bool m_fieldListKeyNav = false;

  // ---- Settings (start-up) ----
  SettingsValues m_settings;
  // The sort definition, the criteria date value and the time-format bits.
  KesDocExpr& docExpr() { return m_docExpr; }
  KesDocExpr m_docExpr;
  // Dates and times as text by the locale settings above.
  KesDocDateText m_dateText{m_settings.locale};
  KesDocTimeText m_timeText{m_settings.locale, m_docExpr.m_timeFormatHigh};
  bool LoadSettings();
  bool InitStartupState();
  void ReadPreferences();
  // Reads the regional settings; a change of the measure while settings
  // are loaded converts the stored sizes (ApplyMeasureChange).
  void ReadLocaleSettings();
  // Conversions between the measures (1 U.S., anything else metric), each
  // a no-op when both are the same: picture, chart and OLE sizes; the
  // page's margins and the record (label) size; the default margins of
  // [Defaults]; the heights of band lines kept in the measure (mode 2).
  void ConvertObjectUnits(int oldMeasure, int newMeasure);
  void ConvertPageUnits(int oldMeasure, int newMeasure);
  void ConvertDefaultMarginUnits(int oldMeasure, int newMeasure);
  void ConvertBandLineUnits(int oldMeasure, int newMeasure);
  // All four in that order (the report's only while one is open), the new
  // measure recorded as the defaults' and the report's, then a relayout.
  void ApplyMeasureChange(int oldMeasure, int newMeasure);
  void ShutdownDocument();
  PdfDriverBinding m_pdfDriver;
  // Messages shown by start-up; set by the shell (tests record them).
  SettingsMessage m_startupMessage;

  // ---- Program-wide helpers kept on the document ----
  static void AppendChar(std::string& text, char c) { text += c; }
  static int CountLeadingRepeats(std::string_view text);
  void UpdateLogicalWidth();
  int m_logicalWidth = 1;
  char m_decimalChar = '.';
  static void* ProcessHeapAlloc(unsigned flags, size_t size);
  static void* ProcessHeapReAlloc(void* block, size_t size);
  static int ProcessHeapFree(void* block);
  static size_t ProcessHeapSize(const void* block);
  int BandLineFromY(int y) const;
  // The name and size (tenths of a millimetre) of a paper code of the
  // report's printer; false when the printer lists no papers, more than
  // 68, or not that code.
  bool LookupPaperSize(int paperCode, std::string* name, int* length, int* width) const;
  // The papers of the report's printer (its device, else the settings'
  // printer), as Page Setup lists them, the label stocks find theirs and
  // the lookup above reads them; the PDF printer, and a printer that lists
  // none, have the usual sheets.
  std::vector<gdi::PrinterPaper> PrinterPapers() const;
  // The papers PrinterPapers gives when set; the report's printer by default.
  std::function<std::vector<gdi::PrinterPaper>()> m_printerPapers;

  // ---- The printer's paper table (filled by dialogs/fields/paper_sizes.h) ----
  // The papers of the report's printer (at most 68; empty when it
  // reports more or none), each named (string 3999 + code when the
  // printer gives no name); sizes of 0 when not known.
  std::vector<gdi::PrinterPaper> m_paperTable;

  // ---- Fonts of the printer and of the layout items (item_fonts.cpp) ----
  DocFonts m_docFonts;
  // Builds the font table of the current printer when there is none
  // (the default printer replaces one that is gone), then the default
  // fonts.
  void BuildFontTable();
  // The table rebuilt for a new printer; with rebuildItems every item
  // takes its font again from its face.
  void ResetFontTable(bool rebuildItems);
  void CreateDefaultFonts();
  void ReleaseDefaultFonts();
  // The entry of a face (without case); else the default entry with
  // useDefault, or -1.
  int FindFontIndex(std::string_view face, bool useDefault) const;
  int FindFixedPitchFont() const;
  int NearestFontSize(int index, int size) const;
  // Screen pixels of a font size in 1/720 inch.
  int FontHeightToPixels(int size) const;
  // A new screen font (its id), or 0 after message 603.
  uint32_t CreateItemFont(int index, int style, int size);
  uint32_t CreateSansSerifFont(int height, int weight);
  uint32_t FindSharedItemFont(const LayoutItem* item, int index, int size) const;
  // Gives the item the screen font of its face, size and style (shared
  // with the items that ask the same), or the default font.
  LayoutItem* AttachItemFont(LayoutItem* item, bool styledOnly = false);
  void AttachAllItemFonts(bool styledOnly);
  bool IsFontInUse(uint32_t font, bool everyItem, uint32_t kindMask) const;
  void ReleaseUnusedFonts(uint32_t kindMask);
  void DeleteAllFontObjects(bool dropFaces);

  // ---- Font changes of layout items (font_changes.cpp) ----
  // The font the font dialog chose: face index (-1 none), size in tenths
  // of a point, style bits, colour index.
  struct ChosenFont {
    int32_t face = -1;
    int32_t pointSize = 0;
    uint8_t style = 0;
    uint8_t colour = 0;
  };
  ChosenFont m_chosenFont;
  // The font dialog, installed by the dialog layer: kIdOk with the choice
  // left in chosen (which holds the starting values).
  std::function<int(CKesDoc&, ChosenFont& chosen)> m_fontDialog;
  // Format > Font: the dialog over the first selected text or field, its
  // choice applied to every selected one as one Format undo entry. 1 when
  // a font was applied.
  int OnFormatFont();
  // 1 when the dialog ended with OK and the face is in the font table
  // (the choice in m_chosenFont); 0 without a printer, a dialog or a choice.
  int RunFontDialog(int face, int pointSize, int style, int colour);
  // The format bar's change of every selected text and field: face and
  // size (-1 keeps the item's), and a style bit to toggle (1, 2 or 4; set
  // unless its button is down, then cleared). One Format undo entry.
  void ApplyFontToSelection(int face, int pointSize, int styleToggle, bool toggleDown);
  // Whether the face's size list holds the size (tenths; whole points).
  bool FontHasPointSize(int pointSize, int face) const;
  // The chosen face, size and style (and colour) on one item, refitted to
  // its text; a text item moving to or from the line-draw face changes
  // character set.
  void ApplyFontToItem(LayoutItem* item, uint32_t font, bool withColour);
  // The screen font of the chosen face, size and style (shared with items
  // that use it); when it cannot be made, the default font, and the
  // choice becomes the default face, size and style.
  uint32_t ResolveChosenFont();
  // A text item's characters converted when its face moves between the
  // line-draw face and another (OEM there, ANSI elsewhere).
  void ConvertTextForFace(LayoutItem* item, int fromFace, int toFace) const;
  // Repaints the area an item covers with its handles.
  void InvalidateItemArea(const LayoutItem* item);

  // ---- Run preparation: the composite's (composite/run_preparation.cpp) ----
  // 0 ready to run, 1 refused after a message.
  int PrepareRun() { return m_pComposite ? m_pComposite->PrepareRun() : 1; }
  // Fields printed outside the record band keep their previous value.
  void MarkFieldsInUse() {
    if (m_pComposite) m_pComposite->MarkFieldsInUse();
  }
  // The Xbase edition's run (xbase_run.cpp): the value buffers and the
  // files at the run's start, released at its end (the files stay open).
  // 0 ready, 1 refused after a message.
  int PrepareXbaseRun();
  void ResetXbaseFiles();
  // The page look-ahead (record_cache_run.cpp): whether the layout lets a
  // run read ahead to keep a group's footers on its last record's page, and
  // the copies of the fields it keeps meanwhile (0, or 1 when memory ran
  // short). A SQL run begins reading ahead where its result can give its
  // rows again (false after a message when the copies cannot be made) and
  // ends it.
  bool WantsRecordCache() const;
  int AllocFieldCaches();
  bool BeginSqlReadAhead();
  void EndSqlReadAhead();
  // Chevron mark of a field in the character set of a font: line-draw
  // (OEM) codes for OEM fonts and the line-draw face, else ANSI.
  int FieldLineDrawCode(int fontIndex, bool left) const;
  // A text item leaving a line-draw font: OEM text to ANSI, blanks to the
  // fill character.
  void ConvertOemText(TextItem* item) const;
  bool FontEntryHasSize(int pointSize) const;
  static bool TestItemKindFlag(const LayoutItem* item, uint32_t overrideFlags);
  bool IsGroupField(int fieldId) const;
  // The keys the run sorts the records by: the group fields (up to the
  // first level without one), then the sort fields that are no group
  // field. The run sorts by at most eight.
  int CombinedSortKeyCount() const;
  // Shows an engine status text in an error box (owner null: the main
  // window).
  void ShowEngineText(QWidget* owner, const char* text);

  // ---- Report upkeep: new-report defaults, auto-save, undo texts ----
  // Empties the definition before a report is opened or built.
  void ResetDefinition();
  // The default layout and page of a new report (loaded clear) and the
  // steps common to every report: RecountBandLines's result.
  int ApplyNewReportDefaults(bool loaded, bool oneLine);
  // Puts newIndex for oldIndex in the document's field references (only
  // the first sort field); the number of cut band lines examined.
  int ReplaceFieldIndex(int32_t oldIndex, int32_t newIndex);
  void FlagChangedFields();
  void DropPendingTempFile();
  // Row snapping of the layout.
  uint8_t m_snapTo = 1;
  // The report printer's default paper source (0 automatic).
  int16_t GetDefaultPaperSource() const;
  // The pending temporary data file of the shared paths block.
  std::string m_pendingTempFile;
  // Two output flags, the print-mode byte and the layout flag and
  // counters the defaults set.
  bool m_outputFlag1 = true, m_outputFlag2 = true, m_outputFlag3 = false;
  uint8_t m_printMode = 0;
  bool m_layoutFlag = false;
  int m_runCounter = 0;
  int m_layoutCounters[2] = {0, 0};
  // Auto-save (document/auto_save.cpp): the recovery file being written
  // and the one written before. Empty while the report's recovery file
  // holds an earlier run's copy still on offer: nothing is written over it.
  std::string m_szAutoSavePath, m_szPrevAutoSavePath;
  void PrepareAutoSavePath();
  void StopAutoSave();
  // The Save group's refresh: starts the timer or stops auto-save.
  void UpdateAutoSave(bool saveEnabled);
  // One tick of the auto-save timer: true when a copy was written.
  bool OnAutoSaveTimer();
  // A program told to end keeps unsaved changes in the report's recovery
  // file instead of asking: false when that copy could not be written.
  bool KeepInRecoveryFile();
  // The recovery file name of a report path (empty: untitled).
  std::string AutoSavePathFor(const std::string& reportPath) const;
  // The script whose unnamed report a recovery file holds (the file
  // beside it that AutoSavePathFor names); empty for any other file.
  static std::string UntitledScriptOf(const std::string& recoveryPath);
  // The recovery file the open report was taken from at start-up, until
  // the report is saved (the file then goes) or another one is opened.
  std::string m_recoveredFrom;
  // Deletes a recovery file, and its mention in the settings when they
  // name it: it is offered no more.
  void DropRecoveryFile(const std::string& path);
  // True for the recovery file an earlier run left, still on offer at the
  // next start (the settings name it) and not recovered by this run: the
  // auto-save neither deletes nor overwrites it.
  bool RecoveryFileOnOffer(const std::string& path) const;
  // Writes the report as a compound file to path, leaving the document's
  // path, title and serial number as they are.
  virtual bool SaveCopyAs(const std::string& path);
  // The auto-save timer (timer 101 of the layout view once it exists;
  // until then the document's own): start answers a nonzero id.
  std::function<int(int milliseconds)> m_startAutoSaveTimer;
  std::function<void()> m_killAutoSaveTimer;
  std::shared_ptr<QTimer> m_docTimer;
  // The undo and redo stacks of the layout view (null without one).
  LayoutUndoStack* m_pUndoStack = nullptr;
  std::string DescribeUndoEntry(int index) const;
  std::string DescribeRedoEntry(int index) const;
  int RunUndoListDialog();
  // Undo and redo (undo_list.cpp): a push onto the undo stack (false when
  // there is none or no memory: nothing was added), and the newest
  // entry popped and taken back or done again by its type (false: the
  // stack was empty). A Move or Align goes back to its records' places
  // with those items alone selected, and the places left become a Move
  // entry of the other stack.
  bool PushUndoEntry(UndoEntry entry);
  bool UndoLastAction();
  bool RedoLastAction();
  // The kinds of band lines 0 to the last, in order.
  std::vector<uint8_t> BandLineKinds() const;
  // A Move's items back to their recorded places; copies: those of the
  // Duplicate Fields the move ended, taken away or brought back with it.
  void UndoMove(const std::vector<UndoPositionRecord>& records, const std::vector<LayoutItem*>& copies = {});
  void RedoMove(const std::vector<UndoPositionRecord>& records, const std::vector<LayoutItem*>& copies = {});
  void RestoreItemPositions(const std::vector<UndoPositionRecord>& records, bool toRedo,
                            const std::vector<LayoutItem*>& copies = {});
  // Lines and boxes drawn on the layout (layout/line_box_tool.h). The armed
  // placement tool: 0 none, 1 box, 129 line, 17 chart (33 and 257 the
  // picture tools); the style word of the last line drawn (0x40
  // vertical, 0x80 a line).
  enum : uint32_t { kToolBox = 1, kToolLine = 129, kToolChart = 17, kToolPicture = 33, kToolFieldPicture = 257 };
  uint32_t m_toolMode = 0;
  uint16_t m_lineStyleWord = 0;
  // The band line at a layout y.
  int BandLineAtY(int y) const { return BandLineFromY(y); }
  // The Line and Box dialogs (installed by the dialog layer; none:
  // Format > Properties of lines and boxes runs nothing).
  std::function<int(CKesDoc&, BoxItem&, bool line)> m_lineBoxDialog;
  // A shortened path for display, at most size - 1 characters.
  static bool AbbreviatePath(std::string_view path, char* buffer, size_t size);
  // The query definition of the SQL edition.
  QueryDefinition m_query;

  // ---- The new report flow (dialogs/report/new_report_flow.cpp) ----
  // What the flow asks of the layers above: the data choice, setting up
  // the data of a new report, the connection layer, the wizard and the
  // report script. A missing link answers as noted.
  struct NewReportLinks {
    // The flow itself, which the New commands start: 1 when a new report
    // stands or the wizard was started. Missing: 0.
    std::function<int(const std::string& name, bool prompt, bool startup, bool queryDefinition)> newReport;
    // Chooses the data source and master table (blank: the master table
    // in the current source): 1 chosen. Missing: 1 when a master table
    // name or statement is set.
    std::function<int(const std::string& name, bool prompt, bool query, bool blank)> chooseData;
    // Sets up the report's data from the master table name or statement
    // (a statement from a query definition is shown before it runs):
    // 0 done. Missing: 0.
    std::function<int(const std::string& master, const std::string& statement, bool templateMode,
                      bool confirm)> setupData;
    // Connects the source with a connect string (passed through the
    // connection layer's attribute filter): 1 connected. Missing: 0.
    std::function<int(const std::string& source, const std::string& connect, bool prompt)> connect;
    // Makes the source current (empty: none).
    std::function<void(const std::string& source)> selectSource;
    // The data source and login of a report script for the next connect.
    std::function<void(const std::string& source, const std::string& user, const std::string& password)>
        scriptLogin;
    // The report wizard (true started), the instant report and the report
    // script (true built). Missing: false.
    std::function<bool()> startWizard, instantReport, runScript;
  };
  NewReportLinks& newReportLinks() { return m_newReportLinks; }
  // The "Key Expression" dialog through the report-dialog links, centred
  // as "File Open", from an empty tag (kIndexTagBufferSize bytes): true
  // and the tag after OK; false on Cancel or without the link.
  bool ChooseIndexTag(const char* indexPath, char* tag);
  // Before a join (relation) is added, changed or deleted: the last run's
  // marks of the fields whose previous values it kept go. They share the
  // word by which AfterTableChange knows a field a table open just made,
  // and a placed field still marked would leave the layout.
  void BeforeTableChange();
  // After the master table or a join (relation) changed: fields
  // re-placed, the report modified, the reading order rebuilt, the old
  // alias renamed in the export commands, the views and the Insert Field
  // window refreshed.
  void AfterTableChange(const std::string& oldAlias, const std::string& newAlias);
  // The same, and the layout's selection and cut objects let go.
  void RefreshAfterMasterChange(const std::string& oldAlias, const std::string& newAlias);
  // Finds and reads a database container into the table list: the path
  // of the table the user chose (of the container itself while a report
  // file is read), empty when none.
  std::string ReadDatabaseContainer(const std::string& path);
  // The Database menu and the action bar for the report's kind, after a
  // report was made or opened: the bar is rebuilt with View/Change SQL in
  // the Master Table place for a user-SQL report (the menu items follow
  // their update handlers).
  void UpdateDatabaseMenus();
  // The label stocks' file (dialogs/fields/label_stocks.h): the one the
  // file locator finds unless a path is set.
  std::string m_labelsIniPath;
  // The SQL edition's defaults for the choice of a data source.
  void ReadDataSourceDefaults();
  // [Defaults] DataDir, else the working folder, with a separator at the
  // end.
  std::string DefaultDataDirPath() const;
  // [Defaults] LibDir and TemplateDir the same way.
  std::string DefaultLibraryDirPath() const;
  std::string DefaultTemplateDirPath() const;
  // The answers the file choosers ask of the document
  // (document/doc_file_links.cpp), installed at construction.
  void InstallFileLinks();
  // 0 a source chosen and connected, nonzero otherwise.
  int ChooseDataSource(int forMaster);
  bool ConnectMasterDataSource(const std::string& name);
  std::string m_defaultDataSource = "Default";
  bool m_newReportSameDataSource = false, m_readReportSameDataSource = false;
  int m_listedDataSources = 0;
  int m_newReportMode = -1;
  bool m_bNewUserSql = false;
  bool m_bTemplateNew = false;
  std::string m_newMasterName, m_sqlStatement, m_queryName, m_scriptPath, m_scriptSource;
  NewReportLinks m_newReportLinks;
  // Export commands: the callbacks handed to plug-ins (this document is
  // the one they reach), and the run layout of a command.
  const ExportCallbackTable* ExportCallbacks();
  void FreeExportCallbacks();
  int SaveRunSettings(const std::vector<PluginSelection>& chosen);
  void RestoreRunSettings(const std::vector<PluginSelection>& chosen);
  struct RunLayoutSave {
    bool active = false;
    std::array<int32_t, 8> sortFields{};
    std::array<int16_t, 8> sortDirections{};
    std::array<GroupLevelEntry, 8> groups{};
    BandLine bandLines[2];
    int lastBandLine = 0;
    std::vector<uint16_t> words;
  };
  RunLayoutSave m_runLayoutSave;
  // The line of a field in the field lists.
  std::string FieldListLine(const FieldRecord* field) const;

 protected:
  ReportFiles m_reportFiles;
  KesDocXbase m_xbase;
  // The document's answers to its composite.
  DocCompositeHost m_compositeHost{*this};
  std::unique_ptr<CKesComposite> m_pComposite;
  std::unique_ptr<ChartHost> m_chartHost;
  std::unique_ptr<PictureTable> m_pictureTable;
  std::shared_ptr<CKesRepIO> m_pRepIO;
  std::shared_ptr<CKesExport> m_pExport;

 private:
  void BuildMessageMap();
  CommandTarget m_commandMap;
  ReportLibraryLinks m_libraryLinks;
  std::string m_title;
  std::string m_pathName;
  bool m_modified = false;
  std::array<BandLine, kBandLineRecords> m_bandLines{};
  int m_lastBandLine = 0;
  std::vector<std::pair<CKesDocView*, int>> m_views;
  DocGroupRun m_groupRun{*this};
  Process m_piResultBrowser;
  // The files the result-set browser shows (StartResultBrowser).
  std::vector<std::string> m_resultSetFiles;
  Process m_piCatalogue;
};

}  // namespace kes
