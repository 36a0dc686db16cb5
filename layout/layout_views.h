/*
** The layout editor's windows as the main frame holds them: the band-name
** pane (CBandView) left of the splitter, the ruler view (CRulerView) on
** the right hosting the layout view (CKesView) and the ruler bars; the
** Undo and Redo buttons' popup is in undo_popup.h.
**
** The layout view paints the layout, scrolls, moves the cursor and runs
** the mouse modes: moving items (layout_move.cpp), the rubber band and
** the drawing tools (layout_rubber.cpp), resizing by handles
** (layout_resize.cpp), each drag auto-scrolling at the window's edges
** (layout_autoscroll.cpp). A command whose action the view does not carry
** out yet has no handler and stays disabled.
*/
#pragma once

#include <QPen>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "layout/band_view.h"
#include "layout/edit_text.h"
#include "layout/layout_frame.h"
#include "layout/ruler_bar.h"
#include "platform/commands/commands.h"
#include "platform/commands/popup_menu.h"

class QScrollBar;
class QDrag;
class QMimeData;

namespace kes {

// The last band line of a layout, and the command that moves the
// selected items by keys (F7).
constexpr int kLastLayoutLine = 255;
constexpr uint32_t kCmdMoveFields = 30150;
constexpr uint32_t kCmdDuplicateFields = 30160;


// Registers the menu texts of the layout view's commands.
void registerLayoutCommands();

// What Format > Properties edits, by the selection's counts.
enum class LayoutPropertiesTarget { None, BandLines, Pictures, Charts, LinesOrBoxes, FieldsAndTexts, OleItem };
LayoutPropertiesTarget PropertiesTargetOf(const CKesDoc::SelectionCounts& selection);
// Edit > Clear's text: the one selected object's kind named.
std::string ClearMenuText(const CKesDoc::SelectionCounts& selection);

// The baseline of the row at layout y on a Freeform line; a last row cut
// short by the line's bottom has its baseline there, so that text typed on
// it stays inside the line.
int RowBaseline(const CKesDoc& doc, int line, int y);

class CKesView : public QWidget, public CKesDocView {
 public:
  explicit CKesView(QWidget* parent = nullptr);
  ~CKesView() override;
  // The document's hints repaint the view.
  void OnUpdate(CKesDocView* sender, int hint) override;
  // The view keeps the frame and the document and gives the document its
  // window and its undo stacks (the Undo List dialog works on them).
  void AttachDocument(QWidget* frame, CKesDoc* doc);
  CKesDoc* document() const { return m_doc; }
  const CommandTarget& GetMessageMap() const { return m_commandMap; }
  // The frame that holds the view (null: none, the view keeps its own
  // mode word).
  void SetFrame(LayoutFrame* frame) { m_layoutFrame = frame; }
  LayoutFrame* frame() const { return m_layoutFrame; }
  uint16_t& modeWord() { return m_layoutFrame ? m_layoutFrame->LayoutModeWord() : m_ownModeWord; }
  uint16_t mode() const { return m_layoutFrame ? m_layoutFrame->LayoutModeWord() : m_ownModeWord; }
  // The page the next field Properties sheet opens at: each page of the
  // sheet stores its number when it becomes active; kept for the view's
  // life.
  int propertiesStartPage = 0;
  // The same for the Preferences sheet's pages.
  int preferencesStartPage = 0;
  // Runs before every command routed through the view: true swallows it
  // (a busy document, or Shift+Space leaving band-line selection).
  bool OnCommand(uint32_t id);
  // Sends a command through the view's own map the way a key does: the
  // filter, then the update handler, then the handler. True when taken.
  bool SendCommand(uint32_t id);
  // Esc (32768) while an object is open in its program: closes it,
  // taking its last change. False when none is open.
  bool CancelInPlaceEdit();
  // The drop target's steps, in client pixels; effects 0 none, 1 copy,
  // 2 move, 4 link. OnDrop answers 1 when it took the drop.
  int OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint at);
  int OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint at);
  void OnDragLeave();
  int OnDrop(const QMimeData* data, int effect, QPoint at, Qt::KeyboardModifiers keys = {});
  // Runs the drag of an object; unset, the desktop's (QDrag::exec).
  std::function<Qt::DropAction(QDrag&)> objectDragRunner;
  const QRect& dropRectShown() const { return m_drop.shown; }
  // Typing: whether a character (its code point) would open a new text at
  // the cursor.
  bool TypingOpensText(int character) const;
  // Undo and Redo of the newest entry.
  void OnEditUndo();
  void OnEditRedo();
  // Timer 100 (the scroll pause of a keyboard move) and 101 (auto-save).
  void StartScrollPause(int milliseconds);
  bool scrollPause() const { return m_bScrollPause; }
  void OnTimer(int id);
  static constexpr int kScrollPauseTimer = 100, kAutoSaveTimer = 101;
  const QTimer& autoSaveTimer() const { return m_autoSaveTimer; }
  bool leftButtonDown() const { return m_bLeftButtonDown; }
  bool rightButtonDown() const { return m_bRightButtonDown; }
  // Queues a command to the view, run when the event loop next turns and
  // only while it is enabled.
  void PostCommand(uint32_t id);
  static constexpr uint32_t kCmdFilePrint = 30030, kCmdFilePrintNow = 30031, kCmdFilePrintPreview = 30040;
  static constexpr uint32_t kCmdRecordSelection = 30640;
  static constexpr uint32_t kCmdPurgeCalculations = 30730;
  static constexpr uint32_t kCmdSortOrder = 30620;
  static constexpr uint32_t kCmdMasterTable = 30600, kCmdViewSql = 30601, kCmdJoins = 30610;
  static constexpr uint32_t kCmdGroupOrder = 30630;
  // The report definition listing through the output driver (toFile 0):
  // 1. The file destination is switched off: toFile nonzero returns 0
  // and writes nothing.
  int WriteReportSpecification(int toFile);
  // The rulers around the view, shown or hidden from the document's
  // ruler flags (top and bottom, left and right).
  void ShowHorizontalRulers();
  void ShowVerticalRulers();
  // The four rulers of the ruler view: top, bottom, left, right.
  void SetRulers(std::array<CRulerBar*, 4> rulers) { m_rulers = rulers; }
  CRulerBar* topRuler() const { return m_rulers[0]; }
  CRulerBar* ruler(int i) const { return m_rulers[size_t(i)]; }
  // The horizontal rulers' marks follow the cursor's column while one of
  // them is on.
  void MarkRulers();
  // The marks at client x (a field dragged over the view).
  void MarkRulers(int x);
  // The ruler settings opened at page (0 View, 1 Spacing), from the
  // menus and the rulers: after OK the cursor snaps to a column and a
  // changed spacing is told to the views (107 the grid, 101 the pitch,
  // 102 the lines per inch). 1 after OK.
  int OpenRulerSettings(int page);
  // View > Rulers (page 0) and Format > Rulers (page 1).
  static constexpr uint32_t kCmdViewRulers = 32829, kCmdFormatRulers = 30206;

  bool editingInPlace() const { return m_inPlaceEditor; }
  void setEditingInPlace(bool on) { m_inPlaceEditor = on; }
  // ---- Typing text on the layout (edit_text.cpp) ----
  // The editor at editRect (client pixels) with the font (none: the
  // view's), at most limit characters, the text, the caret at its end and
  // the focus; false while one exists.
  bool CreateTextEditor(const QFont* font, int limit, std::string_view text, char fill);
  void DestroyTextEditor();
  CEditText* textEditor() const { return m_textEditor; }
  QRect editRect;
  // The editor over the document's edited text, or for a new text at the
  // cursor starting with character (its code point); false after a beep (taller than the
  // view) or when one is open. EndTextEdit commits when asked and closes.
  bool BeginTextEdit(int character);
  void EndTextEdit(bool commit);
  // Types the clipboard's text into the editor (opening one for a new
  // text when none is), at most 254 characters in the editor.
  void PasteTextIntoEditor();
  void SyncCursor(int forgetCurrent);
  // The band pane's guide line of an edge drag across the client width
  // (client y; -1 none), drawn in not-XOR mode over the layout.
  void SetGuideLine(int y);
  int guideLine() const { return m_guideLineY; }
  // The caret: 2 pixels wide, 1 to 32 high, at the cursor; none outside
  // the window or without a report (caretRect() is empty then).
  void UpdateCaret() override;
  QRect caretRect() const { return m_caret; }
  // Takes the caret away until the cursor next moves (before a save dialog).
  void HideCaret() {
    update(m_caret);
    m_caret = QRect();
  }
  // Repaints the band pane, the rulers and the view through the
  // document's hints.
  void RefreshAllPanes() override;
  void EndMoveItems();
  // The undo and redo stacks, oldest first.
  std::vector<UndoEntry>& undoStack() { return m_stacks.undo; }
  std::vector<UndoEntry>& redoStack() { return m_stacks.redo; }
  // Descriptions newest first, as the drop-down lists them.
  std::vector<std::string> UndoTexts() const;
  std::vector<std::string> RedoTexts() const;
  // Undo (or Redo) count times, as the drop-down list asks.
  void PerformSteps(bool undo, int count);

  // ---- Context menus (context_menus.cpp) ----
  // A right click at a client point: the hit object alone selected (none
  // on empty layout), then its menu; 0 outside the client area.
  int TrackObjectContextMenu(int x, int y);
  // A right click on the band pane (pane client point below the ruler):
  // the line there added to the selection, then the band-line menu; 0
  // when no line is there.
  int TrackBandLineContextMenu(CBandView& pane, int x, int y);
  bool ShowContextMenuForSelection();
  bool ShowBandLineMenuForSelection();
  // Shift+F10: the band-line menu when lines are selected, else the
  // object menu when objects are.
  void OnContextMenuKey();
  static constexpr uint32_t kCmdContextMenu = 20118;
  // The object under the last right click (null: empty layout).
  LayoutItem* rightClickItem() const { return m_rightClickItem; }
  bool itemMenuOpen() const { return m_bItemMenuOpen; }
  bool bandMenuOpen() const { return m_bBandMenuOpen; }

  // ---- Painting (layout_paint.cpp) ----
  // Paints the layout's layers inside the update rectangle (client
  // coordinates): the grey beyond the report, New Page marks, boxes then
  // lines, pictures, charts, the grid, the texts and the handles.
  void DrawLayout(QPainter& p, const QRect& update);
  bool ItemTouchesRect(const LayoutItem* item, const QRect& r) const;
  // ---- Scrolling and the grid (layout_scroll.cpp) ----
  void UpdateScrollBars() override;
  // Scroll-bar codes: 0/1 line, 2/3 page, 4 thumb position, 6 top, 7
  // bottom; others do nothing.
  void ScrollVertical(int code, int thumb);
  void ScrollHorizontal(int code, int thumb);
  void ScrollLineIntoView(int line, const LayoutItem* item);
  int ScrollXIntoView(int x, bool rightAlign);
  void RefreshLayoutAndRulers();
  void InvalidateBandLine(int line);
  void DrawGridDots(QPainter& p, QRect& update);
  QScrollBar* horizontalBar() const { return m_hbar; }
  QScrollBar* verticalBar() const { return m_vbar; }
  // The client area: the window less its scroll bars.
  int clientWidth() const { return m_clientWidth; }
  int clientHeight() const { return m_clientHeight; }
  // ---- The cursor keys (layout_cursor.cpp) ----
  // Alt inverts the snap setting's choice of column or pixel steps; Ctrl
  // takes five.
  void CursorLeft(bool alt, bool ctrl);
  void CursorRight(bool alt, bool ctrl);
  void CursorUp(bool alt);
  void CursorDown(bool alt);
  // Home: column 0 and the left edge in view; End: past the last object
  // of the cursor's band line, brought into view.
  void CursorHome();
  void CursorEnd();
  void CursorPageUp();
  void CursorPageDown();
  // Ctrl+Home: the top-left corner. GoToBandLine: column 0 of a band
  // line, the line at the window's bottom (Ctrl+End: the line after the
  // last).
  void CursorTop();
  void GoToBandLine(int line);
  // Tab and Shift+Tab: the next or previous item in reading order, round.
  void StepCurrentItem(bool forward);
  void MoveCursorToPoint(int x, int y, bool deselect, bool anyPoint) override;
  void FinishPendingWork() override;
  // ---- Hit testing and selection (layout_select.cpp) ----
  // The item under a client point: the current object first, then the
  // reading order from its end.
  LayoutItem* HitTestItem(int x, int y) const;
  bool ItemHitByPoint(const LayoutItem* item, int x, int y) const;
  bool HitItemFrame(const LayoutItem* item, int x, int y) const;
  void InvalidateItem(const LayoutItem* item) override;
  // True when any item was selected; the counts are 0 afterwards.
  bool DeselectAll();
  // Every band line deselected through the band pane (which repaints);
  // the items keep their selection. Each path that drops the selection
  // runs it, so no line stays marked once the count says none.
  void ClearLineSelection();
  int ToggleItemSelection(int x, int y, bool exclusive);
  void MakeItemCurrent(LayoutItem* item);

  // ---- Moving items (layout_move.cpp) ----
  // Starts a move of the selection: with the mouse at a client point (the
  // item under it selected for the drag), or by the keyboard (Move
  // Fields). 1 when started.
  int BeginMoveItems(bool mouse, int x, int y, bool duplicate);
  // The end of every move: format bar, prompt, band pane, rulers, cursor.
  void finishMove();
  void TrackMove(int x, int y);
  // Steps of the selection; the keyboard's are snapped by the move mode
  // itself, scroll lets the view follow.
  void MoveSelectionLeft(int step, bool scroll);
  int KeyStep(bool right) const;
  void MoveSelectionRight(int step, bool scroll);
  void MoveSelectionUp(int step);
  void MoveSelectionDown(int step);
  void MoveSelectionHome();
  void MoveSelectionEnd();
  void ApplyPendingMove(bool all);
  // Ctrl+F7: the first selected item centred on the report.
  void CentreSelection();
  void MoveCursorToY(int y);
  void MoveCursorToItem(const LayoutItem* item);
  // A cursor key while the keyboard move runs.
  void MoveKey(uint32_t id);
  // ---- Auto-scrolling while dragging (layout_autoscroll.cpp) ----
  // A nested event loop scrolling one step per pass while the pointer is
  // outside the client area; returns when the drag ends or the pointer
  // comes back.
  void DragAutoScroll(int x, int y, bool stepAtOnce);
  int AutoScrollSpeed(int step) const;
  int GridDensity() const;
  void AutoScrollMove(int x, int y, int stepX, int stepY);
  bool autoScrolling() const { return m_autoScroll != nullptr; }

  // ---- The rubber band (layout_rubber.cpp) ----
  // A drag on empty layout: a marquee toggling what it touches, or with a
  // tool armed the place of a new line, box or chart.
  int BeginRubberBand(int x, int y, bool exclusive);
  void OnRubberBandMove(int x, int y);
  bool EndRubberBand(int x, int y);
  void TrackRubberBand(int x, int y);
  void DrawRubberBand(int y);
  void AutoScrollRubberBand(int x, int y, int stepX, int stepY);
  bool MarqueeInsideBox(const LayoutItem* item, int x, int y) const;
  bool ClickStopsAtGraphic(const LayoutItem* item) const;
  // The band's client rectangle (left <= right, top <= bottom) and, for
  // the line tool, its start and end.
  QRect rubberRect() const { return QRect(QPoint(m_rubber.left, m_rubber.top), QPoint(m_rubber.right, m_rubber.bottom)); }
  QPoint rubberStart() const { return m_rubber.start; }
  QPoint rubberEnd() const { return m_rubber.end; }
  // Insert > Line and Insert > Box arm their tool; Esc disarms it.
  void BeginLineBoxTool(bool line);
  // ---- Fields and texts placed or edited (layout_field_commands.cpp) ----
  // A double click on no object inside the client area: the Insert Field
  // window opens (the command's prompt first). True when it opened.
  bool InsertFieldOnDoubleClick(int x, int y);
  // The current text object, the one selected object, edited in place
  // (32771, F2). False when there is none or no editor opened.
  bool EditCurrentTextInPlace();
  // Insert > Chart arms the chart tool the same way.
  void BeginPlacementTool(uint32_t tool);
  void CancelTool();

  // ---- Resizing by handles (layout_resize.cpp) ----
  // A selected item's handle under a client point: with start its resize
  // begins (the item alone selected when it was not).
  bool HitSelectedHandles(int x, int y, bool start);
  void TrackResize(int x, int y, bool shift);
  // Stores the outline: a field's width (with a Resize entry), a line's,
  // box's or object's rectangle. False when no resize runs.
  bool EndResize();
  // A field's width in characters from an outline's pixels (left to
  // right, layout x): the field is fitted to it and keeps the outline's
  // left edge, or its right one with keepRight.
  void ApplyItemWidth(LayoutItem* item, int left, int right, bool keepRight);
  int CharWidth(char character, uint32_t font) const;
  // Undo (toRedo) or Redo of a Resize entry.
  void RestoreResize(const std::vector<UndoPositionRecord>& records, bool toRedo);
  bool CanScrollTowards(int x, int y) const;
  void AutoScrollResize(int x, int y, int stepX, int stepY);
  QRect resizeOutline() const { return QRect(QPoint(m_resize.left, m_resize.top), QPoint(m_resize.right, m_resize.bottom)); }

  // Cached band line and pixel position of the status bar's position text
  // (both -1 force a rebuild).
  int m_cachedLine = -1;
  int m_cachedX = -1;
  // Screen pixels to hundredths of an inch, rounded.
  static int PixelsToHundredthsX(int pixels);
  static int PixelsToHundredthsY(int pixels);

 private:
  CKesDoc* m_doc = nullptr;
  QWidget* m_frame = nullptr;
  CommandTarget m_commandMap;
  LayoutUndoStack m_stacks;
  bool m_inPlaceEditor = false;
  CEditText* m_textEditor = nullptr;
  LayoutFrame* m_layoutFrame = nullptr;
  uint16_t m_ownModeWord = 0;
  bool m_bScrollPause = false;
  bool m_bLeftButtonDown = false, m_bRightButtonDown = false;
  // Alt held in the mouse event being handled: snapping is suspended.
  bool m_mouseAlt = false;
  bool m_bItemMenuOpen = false, m_bBandMenuOpen = false;
  QPoint m_ptRightClick;
  LayoutItem* m_rightClickItem = nullptr;
  uint32_t TrackContextMenu(std::vector<PopupMenuItem> items, QPoint screen, bool& openFlag);
  QTimer m_scrollPauseTimer, m_autoSaveTimer;
  void BuildMessageMap();
  void AddFieldCommands();
  // The Calculations menu and the object menu's field commands
  // (layout_calc_commands.cpp).
  void AddCalculationCommands();
  // The object the object menu's field commands act on: the right click's,
  // a duplicate field standing for its source; null (with a beep) when
  // there is none.
  LayoutItem* ContextCommandItem();
  void LeaveBandSelection();
  bool reportOpen() const;
  std::array<CRulerBar*, 4> m_rulers{};

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // A row dragged out of the Insert Field window's list is dropped here;
  // so are files, data and this view's own objects.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void DrawLineOrBox(QPainter& p, const BoxItem& item);
  void DrawTexts(QPainter& p, const QRect& update);
  void DrawTextItem(QPainter& p, LayoutItem* item, int pass, const QFont& font);
  // The text an item paints (a field's sample or name, a text's own).
  std::string_view ItemPaintText(LayoutItem* item);
  void DrawItemHandles(QPainter& p, const LayoutItem* item);
  void DrawNewPageMarks(QPainter& p);
  void OnScrollBarAction(bool vertical, int action);
  void AfterHorizontalStep(int oldOrigin);
  void AfterPageStep(int oldOrigin);
  QRect clientRect() const { return QRect(0, 0, m_clientWidth, m_clientHeight); }

  // The running move: the items' places when it started (the undo
  // entry's records), the copies a Duplicate Fields made, the pending
  // offsets, the four extreme items, the pointer's last point and grab
  // offset.
  struct MoveState {
    std::vector<UndoPositionRecord> records;
    std::vector<LayoutItem*> copies;
    bool duplicating = false, rowAligned = false, alt = false;
    int keySteps = 1;  // steps a key moves by (Ctrl: five)
    int startLeft = 0, startTop = 0;  // the reference item's place at the start
    int dx = 0, dy = 0;
    int lastX = 0, lastY = 0, grabX = 0, grabY = 0;
    int scrollX = 0, scrollY = 0;
    LayoutItem *reference = nullptr, *lowest = nullptr, *leftmost = nullptr, *rightmost = nullptr;
  };
  MoveState m_move;
  struct RubberState {
    QPoint start, end, press;
    int left = 0, top = 0, right = 0, bottom = 0;
    int line = 0;
  };
  RubberState m_rubber;
  // The resize running: the item, its handle (1 left, 2 right, 4 top, 8
  // bottom, corners both), the outline in client pixels and the item's
  // place before.
  struct ResizeState {
    LayoutItem* item = nullptr;
    int handle = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    UndoPositionRecord before;
  };
  ResizeState m_resize;
  int ResizeHandleOf(const LayoutItem* item, int x, int y, uint16_t* mode) const;
  void UpdateResizeOutline();
  void PaintResizeOutline(QPainter& p);
  void EnforceLineBoxMinimum();
  void StoreResizedRect(LayoutItem* item, int sx, int sy);
  // A picture, chart, object, line or box takes a rectangle (layout
  // pixels) as its resize does: a picture fitted anew, a chart's stored
  // size, an object's scaling.
  void ApplyObjectRect(LayoutItem* item, int left, int top, int right, int bottom);
  void PaintRubberBand(QPainter& p);
  void UpdateRubberArea();

  struct AutoScrollState;
  AutoScrollState* m_autoScroll = nullptr;
  bool keyboardMove() const { return (mode() & kModeKeyboardMove) != 0; }
  void AddMoveCommands();
  void AddToolCommands();
  // Insert Picture from File and Paste Clipboard Image (layout_objects.cpp).
  void AddPictureCommands();
  // Objects from the clipboard and drops, the object drag, Esc while an
  // object is open (layout_object_transfer.cpp).
  void AddObjectTransferCommands();
  void PasteClipboardObject();
  void AfterObjectPlaced(CKesCntrItem* placed);
  // A press that began a move of the one selected object arms its drag;
  // the pointer moving far enough runs it.
  bool ArmObjectDrag(QPoint at);
  bool TrackObjectDrag(QPoint at);
  void RunObjectDrag();
  void MoveCursorToDragRect(QPoint corner);
  void ShowDropRect(const QRect& r);
  void PaintDropRect(QPainter& p);
  bool DropAutoScroll(QPoint& at);
  bool DropFile(const std::string& file);
  void ObjectDragEnter(QDragEnterEvent* event);
  void ObjectDragMove(QDragMoveEvent* event);
  void ObjectDrop(QDropEvent* event);
  struct ObjectDragState {
    bool armed = false;
    QPoint press;
  } m_objectDrag;
  // The drag over the layout: the last effect, this view's own object
  // being dragged, the rectangle's corner (layout pixels), size and hot
  // spot, the rectangle shown (client pixels), the pending query or file
  // drop.
  struct DropState {
    int lastEffect = 0;
    bool itemDrag = false, queryDrop = false, fileDrop = false;
    QPoint corner, hotSpot;
    QSize size;
    QRect shown;
  } m_drop;
  struct DragCopyFolder {
    std::string path;
    ~DragCopyFolder();
    void clear();
  } m_dragCopy;
  bool SelectionIsRowAligned() const;
  void SelectForDrag(LayoutItem* item);
  void NoteExtremeItems();
  void NoteExtremesOnly();
  bool MovesByBandLines(const LayoutItem* item) const;
  void MoveItemBy(LayoutItem* item, int dx, int dy);
  int MoveStepX(int x);
  int MoveStepY(int y);
  int GraphicRowStep(const LayoutItem* item, bool up) const;
  void AssignMovedBandLines();
  bool AutoScrollStep(int x, int y, int stepX, int stepY);
  // A mouse message while the auto-scroll loop runs: true when taken.
  bool AutoScrollMouse(QMouseEvent* event);
  void LeaveAutoScroll();
  // The left button released (or found up) while a mouse drag runs.
  void FinishMouseDrag(QPoint at);

  QScrollBar* m_hbar = nullptr;
  QScrollBar* m_vbar = nullptr;
  int m_clientWidth = 0, m_clientHeight = 0;
  QRect m_caret;
  int m_guideLineY = -1;
  QPen m_penGrey;
  std::string m_textBuffer;  // a field's placeholder while it paints
};

// The right pane of the splitter: the layout view with the four ruler
// bars around it, each made hidden. The top and bottom rulers take the
// full width, the left and right ones the height between them; the
// layout view takes what the visible rulers leave.
class CRulerView : public QWidget, public CKesDocView {
 public:
  explicit CRulerView(QWidget* parent = nullptr);
  ~CRulerView() override;
  // Attaches the layout view and the rulers to the document; the ruler
  // view takes the document's ruler hints.
  void AttachDocument(QWidget* frame, CKesDoc* doc);
  CKesView* layoutView() const { return m_view; }
  CRulerBar& topRuler() { return m_top; }
  CRulerBar& bottomRuler() { return m_bottom; }
  CRulerBar& leftRuler() { return m_left; }
  CRulerBar& rightRuler() { return m_right; }
  void ShowRuler(CRulerBar& bar, bool show);
  // Places the visible bars and gives the layout view the rest.
  void RepositionBars();
  // Hints 101 and 105 repaint the horizontal rulers, 102 and 104 the
  // vertical ones.
  void OnUpdate(CKesDocView* sender, int hint) override;

 private:
  CKesView* m_view;
  CKesDoc* m_doc = nullptr;
  CRulerBar m_top, m_bottom, m_left, m_right;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kes
