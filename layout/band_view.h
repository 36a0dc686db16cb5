/*
** The band-name pane (CBandView) left of the layout view: it creates band
** lines, sets their heights, lets the user drag a Freeform line's edges
** and selects whole band lines with their objects.
**
** The pane works on the document's band-line table and the layout view's
** cursor and selection; the layout mode word it shares with the view
** (0x0002 a mouse selection of lines, 0x0040 keyboard selection, 0x0200
** an edge drag). What changes the table pushes its undo entry first.
*/
#pragma once

#include <QWidget>

class QPainter;

#include "document/kes_doc.h"

namespace kes {

class CKesView;

// The hint with which the band pane repaints itself.
inline constexpr int kBandPaneHint = 108;

class CBandView : public QWidget, public CKesDocView {
 public:
  explicit CBandView(QWidget* parent = nullptr);
  ~CBandView() override;
  // The pane takes the document's hints (108 repaints it).
  void AttachDocument(CKesDoc* doc);
  void OnUpdate(CKesDocView* sender, int hint) override;
  CKesDoc* document() const { return m_doc; }
  // The layout view beside the pane: its cursor, selection and mode word.
  void AttachView(CKesView* view) { m_view = view; }
  // [Save List] BandWidth in the main ini file.
  void SaveWidth(int width);
  // The splitter column width (0 collapses the pane until the next report
  // opens it again at its remembered width; negative changes nothing).
  void SetPaneWidth(int width);
  int storedWidth() const { return m_storedWidth; }
  // The width the longest band name needs beside the markers' strip.
  int NamesWidth() const;

  // ---- Creating lines and their heights (band_line_edit.cpp) ----
  // Create Band: the lines the band choice dialog asks for; a request for
  // more lines than the table has free says 725 and inserts nothing.
  // True when lines were inserted.
  bool CreateBandLines();
  bool InsertBandLineAtCursor();
  void EditSelectedLineProperties();
  // Toggles the selected lines between Automatic and Freeform.
  void SetSelectedLineHeights();
  // The format bar's line-height state: 0 all selected lines Automatic,
  // 1 all Freeform, 2 mixed or none selected.
  void UpdateSelectionMode();
  int lineHeightState() const { return m_lineHeightState; }
  int CountSelectedLinesByMode(int* automatic, int* freeform) const;
  int FirstSelectedLine() const;
  int TallestItemOnLine(int line) const;
  void SetLineHeightKeepingItems(bool always, int line, int pixels, bool topEdge);
  void ExtendLinesUnderGraphics();
  // Edge drags of Freeform lines: 0 none, 1 top edge, 2 bottom edge (the
  // 3 pixels inside each edge; pane client coordinates).
  int HitTestLineEdge(int x, int y);
  bool BeginLineResize(int x, int y);
  void TrackLineResize(int x, int y);
  void EndLineResize();
  // y above or below the layout view (its client coordinates) scrolls it.
  void AutoScrollEdgeDrag(int x, int y);
  int guideY() const { return m_guideY; }

  // ---- Selecting lines (band_line_select.cpp) ----
  bool BeginLineSelection(int x, int y, bool clearFirst);
  void ExtendLineSelection(int line);
  void EndLineSelection();
  void EnterLineSelection(bool clearFirst);
  void LeaveBandSelection(int keepMode);
  bool ClearLineSelection();
  bool SelectLine(int line, bool select);
  int CountSelectedLines();
  // Format > Band Line Justify (30510): the selected band lines' items
  // moved so that each line's content starts at the left, is centred or
  // ends at the right of the width it prints in (DJLCR chooses).
  bool CanJustifyBandLines() const;
  void JustifyBandLines();
  // The left edge of a line's content (an Automatic line: its first
  // item's) and the right edge (0 without items).
  int BandLineLeftEdge(int line) const;
  int BandLineRightEdge(int line) const;
  // Moves a line's items by distance within the report width; the first
  // item takes the alignment position when the line flows as one run.
  void ShiftBandLine(int line, int distance, int position);
  void Refresh();
  int anchorLine() const { return m_anchor; }

  // ---- The window (band_view_paint.cpp) ----
  // The height of the layout's top ruler when it shows: pane y 0 is the
  // layout view's first row.
  int GetRulerOffset() const;
  void DrawBandNames(QPainter& p);
  void DrawResizeMarkers(QPainter& p);
  void DrawMarker(QPainter& p, int y, bool down);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // A report is open, no run and no preview.
  bool reportReady() const;
  bool m_leftTracking = false;
  uint16_t& modeWord();
  void afterLinesChanged();
  CKesDoc* m_doc = nullptr;
  CKesView* m_view = nullptr;
  int m_storedWidth = 0;
  int m_namesWidth = 0;  // the names' width the pane last grew to
  uint16_t m_ownModeWord = 0;
  int m_lineHeightState = 2;
  int m_anchor = 0, m_movingEnd = -1;
  int m_edgeLine = -1;
  bool m_topEdge = false;
  int m_guideY = -1;
  bool m_justScrolled = false;
};

}  // namespace kes
