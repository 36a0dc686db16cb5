// The layout view's painting: the layers of the layout in a fixed order,
// each item only where it meets the update rectangle.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "document/field_layout_text.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"

namespace kes {

namespace {

QColor qcolor(uint32_t ref) { return gdi::qColorOfRef(ref); }

// The two-point QRect counts both corners as inside, so right and bottom are inclusive: left 10
// and right 19 give a width of 10.
QRect toQRect(const CKesDocView::Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }

// White inverts only where the painter already combines by exclusive or, so callers set that
// raster mode first; otherwise this leaves a white square.
void invertSquare(QPainter& p, int x, int y) { p.fillRect(x - 3, y - 3, 6, 6, Qt::white); }

}  // namespace

// Callers make sure of m_doc. Deleted and cut items meet no rectangle; for the rest the test uses
// the client rectangle as GetItemInvalidRect leaves it, not the item's bare one.
bool CKesView::ItemTouchesRect(const LayoutItem* item, const QRect& r) const {
  if (item->itemFlags & kItemDeletedOrCut) return false;
  CKesDocView::Rect c = m_doc->ToScrolledRect(item);
  CKesDoc::GetItemInvalidRect(item, c, true);
  return toQRect(c).intersects(r);
}

void CKesView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  auto dc = gdi::DeviceContext::forPainter(&painter, gdi::screenDpiX(), gdi::screenDpiY());
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  DrawLayout(painter, event->rect());
  if (m_doc && m_doc->m_bReportLoaded && !m_caret.isEmpty()) painter.fillRect(m_caret, palette().color(QPalette::WindowText));
  PaintRubberBand(painter);
  // The resize outline and the guide line combine with the pixels already there, so they have to
  // follow the finished layout and the caret.
  PaintResizeOutline(painter);
  PaintDropRect(painter);
  if (m_guideLineY >= 0) {
    gdi::setNotXorMode(painter, true);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawLine(0, m_guideLineY, m_clientWidth, m_guideLineY);
  }
}

// Moves the guide line by invalidating its old and new pixel rows and leaving the drawing to
// paintEvent; a negative y hides it. Going from 40 to 45 repaints rows 40 and 45. The old row is
// invalidated before m_guideLineY is overwritten, or the old line would stay on screen.
void CKesView::SetGuideLine(int y) {
  if (y == m_guideLineY) return;
  if (m_guideLineY >= 0) update(0, m_guideLineY, m_clientWidth + 1, 1);
  m_guideLineY = y;
  if (y >= 0) update(0, y, m_clientWidth + 1, 1);
}

void CKesView::DrawLayout(QPainter& p, const QRect& update) {
  if (!m_doc || !m_doc->m_bReportLoaded) return;
  CKesDoc& d = *m_doc;
  const int sx = d.m_cursor.scrollX;
  CKesComposite* c = d.composite();
  LayoutItem* head = c ? c->readingHead() : nullptr;
  p.save();
  p.setClipRect(clientRect());

  // Embedded objects draw their presentation pictures.
  for (const auto& client : d.m_clientItems)
    if (client->painter && ItemTouchesRect(&client->item, update)) {
      const QRect r = toQRect(d.ToScrolledRect(&client->item));
      client->painter->paintItem(p, QRectF(r), client->aspect);
    }
  // Beyond the report's width.
  const int beyond = d.ColumnsToPixels(std::max(d.m_printableWidth, 0)) - sx;
  // The layout ends at beyond in client pixels: a printable width of 800 pixels scrolled by 200
  // turns grey from x 600. The fill comes after the embedded objects, so it covers whatever part
  // of them reaches past that width.
  if (beyond < update.right()) p.fillRect(QRect(QPoint(beyond, 0), QPoint(update.right(), update.bottom())), QColor(0xD0, 0xD0, 0xD0));
  DrawNewPageMarks(p);

  if (!d.m_boxes.empty()) {
    // One walk for boxes and a second for lines keeps a line visible on a box's fill whatever
    // their reading order. The shape test guards the cast to BoxItem.
    for (uint32_t kind : {uint32_t(kItemBox), uint32_t(kItemLine)})
      for (LayoutItem* i = head; i; i = i->nextInReading)
        if ((i->itemFlags & kind) && i->shape == LayoutItem::Shape::Box && ItemTouchesRect(i, update))
          DrawLineOrBox(p, *static_cast<BoxItem*>(i));
  }
  if (!d.m_pictures.empty()) {
    auto dc = gdi::DeviceContext::forPainter(&p, gdi::screenDpiX(), gdi::screenDpiY());
    for (LayoutItem* i = head; i; i = i->nextInReading) {
      if (!(i->itemFlags & kItemPicture) || i->shape != LayoutItem::Shape::Picture || !ItemTouchesRect(i, update))
        continue;
      const auto* pic = static_cast<PictureItem*>(i);
      if (pic->picture < 0) continue;
      const QRect r = toQRect(d.ToScrolledRect(i));
      // The crop rectangle is the part shown (the whole picture but for crop).
      const QRect part(pic->frame[0], pic->frame[1], pic->frame[2] - pic->frame[0], pic->frame[3] - pic->frame[1]);
      // The frame holds left, top, right and bottom, the last two exclusive: 0, 0, 100, 50 shows a
      // part of 100 by 50. An empty part means no crop, and the whole picture fills r.
      if (part.isEmpty()) d.pictures().PaintPicture(pic->picture, *dc, r.left(), r.top(), r.width(), r.height());
      else d.pictures().paintImage(pic->picture, p, QRectF(r), &part);
    }
  }
  if (!d.m_charts.empty() && !d.m_busy) {
    // A chart shows its latest picture; one not drawn yet shows as a
    // framed cross.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    for (const auto& chart : d.m_charts)
      if (!(chart->itemFlags & kItemDeletedOrCut) && ItemTouchesRect(chart.get(), update)) {
        const QRect r = toQRect(d.ToScrolledRect(chart.get()));
        if (chart->picture) {
          // Playback may change the painter's state; the save keeps that from reaching the next
          // chart's cross, whose pen is set once before the loop.
          p.save();
          gdi::playMetafile(p, *chart->picture, QRectF(r));
          p.restore();
          continue;
        }
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
      }
  }
  if (update.intersects(clientRect())) {
    if (d.m_settings.showGrid) {
      QRect grid = update;
      DrawGridDots(p, grid);
    }
    DrawTexts(p, update);
  }
  if (!m_inPlaceEditor && d.m_selection.total > 0)
    for (LayoutItem* i = head; i; i = i->nextInReading)
      if ((i->itemFlags & kItemSelected) && ItemTouchesRect(i, update)) DrawItemHandles(p, i);
  p.restore();
}

void CKesView::DrawNewPageMarks(QPainter& p) {
  const CKesDoc& d = *m_doc;
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  const int last = std::clamp(d.lastBandLine(), -1, kMaxBandLines - 1);
  for (int i = 0; i <= last; ++i) {
    const BandLine& b = d.bandLine(i);
    if (!(b.flags & 0x01)) continue;
    // The mark runs through the middle of the band line: bottom 120, height 16 and scroll 50 put
    // it at 62.
    const int y = b.bottom - b.pixelHeight / 2 - d.m_cursor.scrollY;
    if (y >= 0 && y < m_clientHeight) p.drawLine(0, y, m_clientWidth, y);
  }
}

void CKesView::DrawLineOrBox(QPainter& p, const BoxItem& item) {
  const QColor line = qcolor(CKesDoc::ColorOfIndex(item.lineColour));
  const QColor fill = qcolor(CKesDoc::ColorOfIndex(item.fillColour));
  const bool transparent = item.shadeBackground == 255;
  const QColor back = qcolor(CKesDoc::ColorOfIndex(item.shadeBackground));
  const CKesDocView::Rect r = m_doc->ToScrolledRect(&item);
  int x = r.left, y = r.top, w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  const int t = std::max<int>(item.lineWidth, 1);
  p.save();
  p.setPen(QPen(line, 1, gdi::penStyleOf(item.lineStyle)));
  // Thickness is built from t strokes of one pixel side by side, so each keeps the pen's style.
  // drawLine includes its end point, hence the - 1.
  auto hLines = [&](int x0, int y0, int length) {
    for (int k = 0; k < t; ++k) p.drawLine(x0, y0 + k, x0 + length - 1, y0 + k);
  };
  auto vLines = [&](int x0, int y0, int length) {
    for (int k = 0; k < t; ++k) p.drawLine(x0 + k, y0, x0 + k, y0 + length - 1);
  };
  if (item.itemFlags & kItemLine) {
    if (w > h) {
      // A horizontal line thickens upwards from y: with t 3 and y 50 it covers rows 48 to 50.
      hLines(x, y - t + 1, w);
    } else {
      int x0 = x;
      // A vertical line thickens by its alignment: with t 4 and x 100, 0x20 covers 98 to 101, 0x30
      // covers 97 to 100, and other values 100 to 103.
      if (item.alignment == 0x20) x0 = x - t / 2;
      if (item.alignment == 0x30) x0 = x - t + 1;
      vLines(x0, y, h);
    }
    p.restore();
    return;
  }
  const uint16_t sides = item.borderFlags;
  // Each side drawn is taken off the rectangle, so no later side or fill paints over it. With all
  // four sides, t 2 and a box of 100 by 50 at 0, 0, the interior left is 96 by 46 at 2, 2. A
  // missing side takes nothing off and the fill reaches that edge.
  if (sides & 0x04) hLines(x, y, w), y += t, h -= t;
  if (sides & 0x01) vLines(x, y, h), x += t, w -= t;
  if (sides & 0x02) vLines(x + w - t, y, h), w -= t;
  if (sides & 0x08) hLines(x, y + h - t, w), h -= t;
  if (w > 0 && h > 0) gdi::fillBoxInterior(p, QRect(x, y, w, h), item.pattern, fill, transparent ? nullptr : &back);
  p.restore();
}

void CKesView::DrawTexts(QPainter& p, const QRect& update) {
  CKesDoc& d = *m_doc;
  CKesComposite* c = d.composite();
  if (!c) return;
  const int sx = d.m_cursor.scrollX, sy = d.m_cursor.scrollY;
  // Selected items go in a second pass, so that their opaque background and text lie over
  // unselected neighbours. With nothing selected one pass is enough.
  for (int pass = 0; pass < (d.m_selection.total > 0 ? 2 : 1); ++pass)
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
      const bool textLike = (i->itemFlags & kItemField) ? i->shape == LayoutItem::Shape::Field : i->isText();
      if (!textLike || (i->itemFlags & kItemDeletedOrCut) || bool(i->itemFlags & kItemSelected) != (pass == 1))
        continue;
      if (m_textEditor && i == d.m_pEditText) continue;  // the editor shows it
      const ScreenFont* font = i->font ? d.m_docFonts.Get(i->font) : nullptr;
      if (!font) continue;
      const BandLine& b = d.bandLine(i->bandLine);
      int top = i->top, bottom = i->bottom;
      if (pass == 0) top = b.baseline - std::max(b.pixelHeight, i->bottom - i->top), bottom = b.bottom;
      QRect extent(QPoint(i->left - sx, top - sy), QPoint(i->right - sx, bottom - sy));
      // Unselected, unnamed items paint their whole text, which may run
      // past their rectangle: that part is theirs to repaint too.
      if (!extent.intersects(update) && pass == 0 && !d.m_settings.fieldNames && extent.top() <= update.bottom() &&
          extent.bottom() >= update.top() && extent.right() < update.left())
        extent.setRight(extent.left() + QFontMetrics(font->font).horizontalAdvance(toQString(ItemPaintText(i))));
      // Tested again as the right edge may have been widened: a rectangle from 10 to 50 whose text
      // is 90 wide now ends at 100 and meets an update starting at 80.
      if (!extent.intersects(update)) continue;
      DrawTextItem(p, i, pass, font->font);
    }
  p.setPen(palette().color(QPalette::WindowText));
}

void CKesView::DrawTextItem(QPainter& p, LayoutItem* item, int pass, const QFont& font) {
  CKesDoc& d = *m_doc;
  const int sx = d.m_cursor.scrollX, sy = d.m_cursor.scrollY;
  const BandLine& b = d.bandLine(item->bandLine);
  const bool fieldNames = d.m_settings.fieldNames != 0;
  const bool field = item->itemFlags & kItemField;
  QRect clip(QPoint(item->left - sx, item->top - sy), QPoint(item->right - sx, item->bottom - sy));
  const QColor colour = qcolor(CKesDoc::ColorOfIndex(item->colour));
  p.save();
  const std::string_view text = ItemPaintText(item);
  bool clipped = pass == 1;
  if (field && fieldNames) {
    p.setPen(QPen(colour, 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(clip.adjusted(0, 0, -1, -1));
    clip.adjust(1, 1, -1, -1);
    clipped = true;
  } else if (field) {
    // A character field sized in a measure is as wide as the measure: its
    // sample stays inside it.
    auto* f = static_cast<FieldRecord*>(item);
    if (!(f->type() & (kKindNumeric | kKindDate | kKindDateTime | kKindTime)) &&
        (f->options & (kOptSizedInches | kOptSizedMm)))
      clipped = true;
  }
  int baseline;
  if (b.heightMode != 0) {
    baseline = item->bottom - item->descent - sy;
  } else {
    // With heightMode 0 the items of a band line stand on its shared baseline, and the clip moves
    // along: baseline 120, descent 4 and bottom - top 16 give a clip from 108 to 124. With field
    // names shown the clip stays on the frame already drawn.
    baseline = b.baseline - sy;
    if (!fieldNames) clip = QRect(clip.left(), baseline + item->descent - (item->bottom - item->top),
                                  clip.width(), item->bottom - item->top + 1);
  }
  if (clipped) {
    p.setClipRect(clip, Qt::IntersectClip);
    if (pass == 1) p.fillRect(clip, palette().color(QPalette::Base));
  }
  p.setFont(font);
  p.setPen(colour);
  p.drawText(QPoint(item->left - sx, baseline), toQString(text));
  p.restore();
}

// Gives the text an item shows: a text item's shownText, a field's name, or its built sample. The
// sample lives in m_textBuffer, which the next sample overwrites, so the view must be used before
// another call.
std::string_view CKesView::ItemPaintText(LayoutItem* item) {
  CKesDoc& d = *m_doc;
  if (!(item->itemFlags & kItemField)) {
    const auto* t = static_cast<TextItem*>(item);
    return t->shownText();
  }
  auto* f = static_cast<FieldRecord*>(item);
  if (d.m_settings.fieldNames != 0) return f->name;
  BuildFieldLayoutText(d, f, m_textBuffer);
  return m_textBuffer;
}

void CKesView::DrawItemHandles(QPainter& p, const LayoutItem* item) {
  const CKesDocView::Rect r = m_doc->ToScrolledRect(item);
  const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  p.save();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  if ((item->itemFlags & kItemLine) && item->shape == LayoutItem::Shape::Box) {
    const auto* line = static_cast<const BoxItem*>(item);
    const int t = line->lineWidth;
    if (w > h) {
      // Centres the squares on the stroke as DrawLineOrBox thickens it: y 50 and t 4 cover rows 47
      // to 50, and the squares are centred at 49.
      const int my = y + 1 - t / 2;
      invertSquare(p, x, my), invertSquare(p, x + w, my);
    } else {
      int mx = x;
      if (line->alignment == 0x10) mx += t / 2;
      if (line->alignment == 0x30) mx -= t / 2 - 1;
      invertSquare(p, mx, y), invertSquare(p, mx, y + h);
    }
  } else if (item->itemFlags & kItemAnyGraphic) {
    for (int cx : {x, x + w})
      for (int cy : {y, y + h}) invertSquare(p, cx, cy);
    bool sides = item->itemFlags & (kItemBox | kItemChart);
    if ((item->itemFlags & kItemPicture) && item->shape == LayoutItem::Shape::Picture)
      sides = static_cast<const PictureItem*>(item)->fitMode != 0;
    if (sides) {
      invertSquare(p, x + w / 2, y), invertSquare(p, x + w / 2, y + h);
      invertSquare(p, x, y + h / 2), invertSquare(p, x + w, y + h / 2);
    }
  } else {
    // The grey frame is painted normally; inversion returns just for the side squares.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(m_penGrey);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({QPoint(x, y + 1), QPoint(x + w, y + 1), QPoint(x + w, y + h - 1), QPoint(x, y + h - 1)}));
    if (CKesDoc::HasWidthHandles(item)) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      invertSquare(p, x, y + h / 2), invertSquare(p, x + w, y + h / 2);
    }
  }
  p.restore();
}

}  // namespace kes
