/*
** The ruler bars around the layout view. A horizontal ruler (top or
** bottom) counts character columns at the report's pitch, marks the
** printable width with a white "R" and shows a grey mark at the layout
** cursor's column; a vertical ruler (left or right) counts rows at the
** report's lines per inch and starts again at 0 at the top of every band.
**
** A bar reads everything it draws from the document when it paints: the
** pitch, the lines per inch, the layout's scroll origins, the printable
** width and the band lines. Its only state is which edge it is, its
** partners (the bar whose width shifts its origin) and the mark.
** A double click or a right click opens the ruler settings on Spacing.
*/
#pragma once

#include <QWidget>
#include <cstdint>

class QPainter;

namespace kes {

class CKesDoc;
class CKesView;

// The alignment bits of a bar's style; the bits 0x0F00 are cleared.
inline constexpr uint32_t kRulerAlignTop = 0x2000, kRulerAlignBottom = 0x8000, kRulerAlignLeft = 0x1000,
                          kRulerAlignRight = 0x4000;
// The bars' control ids: top, bottom, left, right.
inline constexpr int kIdTopRuler = 32850, kIdBottomRuler = 32851, kIdLeftRuler = 32852, kIdRightRuler = 32853;
// A horizontal bar's height and a vertical bar's width.
inline constexpr int kRulerBarHeight = 21, kRulerBarWidth = 20;
// String 149, the printable width's mark.
inline constexpr uint32_t kStrRulerRightMark = 149;

class CRulerBar : public QWidget {
 public:
  explicit CRulerBar(QWidget* parent = nullptr);

  // Takes the style (0x0F00 cleared) and the document and sizes the bar
  // by its alignment; false (nothing made) when the style names no edge.
  bool CreateBar(QWidget* parent, CKesDoc* doc, uint32_t style);
  void SetDocument(CKesDoc* doc) { m_doc = doc; }
  // first: the bar whose width shifts this one's origin (the left ruler
  // for horizontal bars, the top ruler for vertical ones); second is kept.
  void SetPartners(CRulerBar* first, CRulerBar* second) {
    m_first = first;
    m_second = second;
  }
  // The layout view the settings re-sync after a change.
  void SetLayoutView(CKesView* view) { m_view = view; }

  int id() const { return m_id; }
  uint32_t style() const { return m_style; }
  bool horizontal() const { return (m_style & (kRulerAlignTop | kRulerAlignBottom)) != 0; }
  // The cursor's mark, layout-view client x; -1 for none.
  int mark() const { return m_mark; }
  void SetMark(int x);
  void InvalidateMark();
  // The ruler settings on Spacing; after OK the changed scale is told to
  // the views (hint 101 pitch, 102 lines per inch, 107 the grid).
  void OpenSpacingSettings();

  // Draws the bar's scale over area (client pixels).
  void Draw(QPainter& p, const QRect& area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int LeftOffset() const;
  // The strip the mark covers (empty without a mark).
  QRect MarkArea() const;
  void DrawHorizontalRuler(QPainter& p, const QRect& area, bool top);
  void DrawVerticalRuler(QPainter& p, const QRect& area, bool left);

  CKesDoc* m_doc = nullptr;
  CRulerBar* m_first = nullptr;
  CRulerBar* m_second = nullptr;
  CKesView* m_view = nullptr;
  uint32_t m_style = 0;
  int m_mark = -1;
  int m_id = 0;
};

}  // namespace kes
