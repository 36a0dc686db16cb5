// The layout's cursors: our own images drawn at 32 x 32 (black on a
// white edge, so that each shows on any background), each found by its
// name, and the stock cursor that stands in when an image is missing.
#include "document/layout_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <memory>

#include "document/kes_doc.h"

namespace kes {

namespace {

// Which cursor comes from which image, and its stand-in.
struct CursorRow {
  LayoutCursor which;
  const char* image;  // null: always the stock cursor
  // Empty together with a false normalStandsIn leaves the slot empty when the image is missing,
  // and layoutCursor then answers with the arrow.
  std::optional<Qt::CursorShape> stock;
  bool normalStandsIn = false;  // the normal cursor stands in
};
// The Normal row has to stand above Preview and Move, because loadLayoutCursorsFrom fills the
// slots in this order and copies the normal cursor from its slot for them.
constexpr CursorRow kCursorRows[] = {
    {LayoutCursor::Wait, nullptr, Qt::WaitCursor},
    {LayoutCursor::Normal, nullptr, Qt::ArrowCursor},
    {LayoutCursor::LineDown, "wflndn", Qt::SizeVerCursor},
    {LayoutCursor::LineUp, "wflnup", Qt::SizeVerCursor},
    {LayoutCursor::Preview, "wprev", std::nullopt, true},
    {LayoutCursor::Move, "wmove", std::nullopt, true},
    {LayoutCursor::BandSelect, "wband", Qt::UpArrowCursor},
    {LayoutCursor::Box, "wbox", Qt::UpArrowCursor},
    {LayoutCursor::Line, "wline", Qt::UpArrowCursor},
    {LayoutCursor::Image, "wimage", Qt::UpArrowCursor},
    {LayoutCursor::Band, "wband", Qt::UpArrowCursor},
    {LayoutCursor::Horizontal, "whorz", std::nullopt},
    {LayoutCursor::Vertical, "wvert", std::nullopt},
    {LayoutCursor::Cross, "wcross", std::nullopt},
    {LayoutCursor::NorthEast, "noreast", std::nullopt},
    {LayoutCursor::NorthWest, "norwest", std::nullopt},
    {LayoutCursor::DragField, "dragfld", Qt::DragCopyCursor},
    {LayoutCursor::NoDrop, "nodrop", Qt::ForbiddenCursor},
};

// A line with arrow heads at the ends asked for.
void arrowPath(QPainterPath& path, QPointF from, QPointF to, bool headFrom, bool headTo) {
  path.moveTo(from);
  path.lineTo(to);
  auto head = [&](QPointF tip, QPointF tail) {
    // d is the unit step from the tip back along the line and n its perpendicular; the lower bound
    // of 1 keeps a zero-length line from dividing by zero. For tip (15,28) and tail (15,15), d is
    // (0,-1) and n is (1,0), so the barbs start at (19,23) and (11,23).
    const QPointF d = (tail - tip) / std::max(1.0, std::hypot((tail - tip).x(), (tail - tip).y()));
    const QPointF n(-d.y(), d.x());
    path.moveTo(tip + 5 * d + 4 * n);
    path.lineTo(tip);
    path.lineTo(tip + 5 * d - 4 * n);
  };
  if (headFrom) head(from, to);
  if (headTo) head(to, from);
}

// Two separate strokes reaching arm pixels either side of the centre: (8,8) with arm 7 spans 1 to
// 15 both ways.
void crossPath(QPainterPath& path, QPointF at, double arm) {
  path.moveTo(at.x() - arm, at.y());
  path.lineTo(at.x() + arm, at.y());
  path.moveTo(at.x(), at.y() - arm);
  path.lineTo(at.x(), at.y() + arm);
}

// The drawing of each image; the hot spot is where the pointer acts.
struct CursorImage {
  const char* name;
  QPoint hotSpot;
  void (*draw)(QPainterPath& path);
};
// Coordinates are pixels of the 32 x 32 pixmap; the lambdas capture nothing, which lets them
// convert to the plain function pointer in draw.
constexpr CursorImage kCursorImages[] = {
    {"wflndn", {15, 15}, [](QPainterPath& p) {
       p.moveTo(6, 15), p.lineTo(24, 15);
       arrowPath(p, {15, 15}, {15, 28}, false, true);
     }},
    {"wflnup", {15, 15}, [](QPainterPath& p) {
       p.moveTo(6, 15), p.lineTo(24, 15);
       arrowPath(p, {15, 15}, {15, 2}, false, true);
     }},
    {"wprev", {12, 12}, [](QPainterPath& p) {
       p.addEllipse(QPointF(12, 12), 8, 8);
       p.moveTo(18, 18), p.lineTo(28, 28);
     }},
    {"wmove", {15, 15}, [](QPainterPath& p) {
       arrowPath(p, {3, 15}, {27, 15}, true, true);
       arrowPath(p, {15, 3}, {15, 27}, true, true);
     }},
    {"wband", {15, 15}, [](QPainterPath& p) {
       p.addRect(4, 11, 22, 8);
       arrowPath(p, {15, 28}, {15, 19}, false, true);
     }},
    {"wbox", {8, 8}, [](QPainterPath& p) {
       crossPath(p, {8, 8}, 7);
       p.addRect(15, 15, 13, 10);
     }},
    {"wline", {8, 8}, [](QPainterPath& p) {
       crossPath(p, {8, 8}, 7);
       p.moveTo(15, 28), p.lineTo(28, 15);
     }},
    {"wimage", {8, 8}, [](QPainterPath& p) {
       crossPath(p, {8, 8}, 7);
       p.addRect(14, 15, 15, 12);
       p.moveTo(15, 26), p.lineTo(20, 20), p.lineTo(23, 23), p.lineTo(25, 21), p.lineTo(28, 26);
     }},
    {"whorz", {15, 15}, [](QPainterPath& p) { arrowPath(p, {2, 15}, {28, 15}, true, true); }},
    {"wvert", {15, 15}, [](QPainterPath& p) { arrowPath(p, {15, 2}, {15, 28}, true, true); }},
    {"wcross", {15, 15}, [](QPainterPath& p) { crossPath(p, {15, 15}, 13); }},
    {"noreast", {15, 15}, [](QPainterPath& p) { arrowPath(p, {5, 25}, {25, 5}, true, true); }},
    {"norwest", {15, 15}, [](QPainterPath& p) { arrowPath(p, {5, 5}, {25, 25}, true, true); }},
    // An arrow carrying a field's box; a barred circle.
    {"dragfld", {2, 2}, [](QPainterPath& p) {
       // The head ends at (2,2), the same point as the hot spot, so the arrow's tip marks where
       // the pointer acts.
       arrowPath(p, {12, 12}, {2, 2}, false, true);
       p.addRect(12, 18, 16, 8);
     }},
    {"nodrop", {15, 15}, [](QPainterPath& p) {
       p.addEllipse(QPointF(15, 15), 11, 11);
       p.moveTo(7, 7), p.lineTo(23, 23);
     }},
};

}  // namespace

std::optional<QCursor> layoutCursorImage(std::string_view name) {
  for (const CursorImage& image : kCursorImages) {
    if (name != image.name) continue;
    QPixmap pixmap(32, 32);
    // A new pixmap's contents are undefined, so it is cleared first; pixels the strokes miss stay
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainterPath path;
    image.draw(path);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The white stroke, 3 wide, goes first and the black one, 1 wide, over its middle, leaving a
    // white edge on both sides; the other order would hide the black line.
    p.strokePath(path, QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.strokePath(path, QPen(Qt::black, 1));
    p.end();
    return QCursor(pixmap, image.hotSpot.x(), image.hotSpot.y());
  }
  return std::nullopt;
}

LayoutCursors loadLayoutCursorsFrom(const CursorImageSource& images) {
  LayoutCursors out;
  for (const CursorRow& row : kCursorRows) {
    // An empty images function is tested for, since calling it would throw; every row then takes
    // its fallback.
    std::optional<QCursor> cursor = row.image && images ? images(row.image) : std::nullopt;
    if (!cursor && row.stock) cursor = QCursor(*row.stock);
    if (!cursor && row.normalStandsIn) cursor = out.cursors[size_t(LayoutCursor::Normal)];
    out.cursors[size_t(row.which)] = std::move(cursor);
  }
  return out;
}

// A slot left empty at loading, or a document whose cursors are not loaded yet, falls through to
// the row's stock shape and then to the arrow. Before loading, Move gives the arrow because its
// row has no stock shape.
QCursor layoutCursor(const CKesDoc& doc, LayoutCursor which) {
  if (doc.m_layoutCursors)
    if (const QCursor* c = doc.m_layoutCursors->get(which)) return *c;
  for (const CursorRow& row : kCursorRows)
    if (row.which == which && row.stock) return QCursor(*row.stock);
  return QCursor(Qt::ArrowCursor);
}

void LoadLayoutCursors(CKesDoc& doc) {
  // The set is replaced as a whole and is const, so a holder of the earlier pointer keeps an
  // unchanged set.
  doc.m_layoutCursors = std::make_shared<const LayoutCursors>(loadLayoutCursorsFrom(layoutCursorImage));
}

}  // namespace kes
