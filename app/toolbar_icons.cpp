/*
 * Paints the toolbar button images in code instead of loading them. A table ties a command id to a
 * shape, a letter and a colour, and toolbarIcon wraps the id in an icon engine that paints nothing
 * until Qt asks it for a size, a pixmap or a paint. The engine then has the 16 x 15 picture drawn
 * from the table, keeps it as an ordinary QIcon and forwards the request to that. Disabled buttons
 * get a second, greyed picture, made and kept in the same way.
 */
#include "app/toolbar_icons.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace kes {

namespace {

// Each value has its case in draw, so a new shape needs a case there as well as a table row.
// Letter paints the declared text, while Align uses the letter to choose where its lines start.
enum class Shape { Page, Folder, Disk, Printer, Glass, Grid, Arrow, Scissors, Copy, Clip, UndoArc,
                   RedoArc, Line, Box, Picture, Chart, Table, Join, Sort, Group, Funnel, Sum, Letter,
                   Align, Lock };

struct IconDecl {
  uint32_t id;
  Shape shape;
  const char* letter;  // drawn on Letter and Align shapes
  // Written as 0xRRGGBB without an alpha byte. QColor built from a QRgb ignores alpha and is
  // opaque, so the zero top byte does not make the shape invisible.
  QRgb colour;
};

// An id may stand here once: drawnIcon does not stop at the first match, so two rows with the same
// id would be painted over each other.
constexpr IconDecl kIcons[] = {
    {32000, Shape::Page, "", 0xffffff},      {32001, Shape::Folder, "", 0xe0c040},
    {30010, Shape::Disk, "", 0x4060c0},      {30031, Shape::Printer, "", 0x808080},
    {30040, Shape::Glass, "", 0x4080c0},     {32787, Shape::Grid, "", 0x40a040},
    {30060, Shape::Arrow, "", 0x4080c0},     {32830, Shape::Lock, "", 0xc0a020},
    {30110, Shape::Scissors, "", 0x404040},  {30120, Shape::Copy, "", 0xffffff},
    {30130, Shape::Clip, "", 0xc0a060},      {30100, Shape::UndoArc, "", 0x2060c0},
    {30180, Shape::RedoArc, "", 0x2060c0},   {30440, Shape::Line, "", 0x000000},
    {30450, Shape::Box, "", 0x000000},       {30460, Shape::Picture, "", 0x40a0e0},
    {30470, Shape::Chart, "", 0xc04040},     {30600, Shape::Table, "", 0x4060c0},
    {30601, Shape::Letter, "SQL", 0x4060c0}, {30610, Shape::Join, "", 0x4060c0},
    {30620, Shape::Sort, "", 0x4060c0},      {30630, Shape::Group, "", 0x4060c0},
    {30640, Shape::Funnel, "", 0xc08020},    {30700, Shape::Letter, "x", 0x800080},
    {32808, Shape::Letter, "?", 0x800080},   {30710, Shape::Sum, "", 0x800080},
    {20202, Shape::Letter, "B", 0x000000},   {20203, Shape::Letter, "I", 0x000000},
    {20204, Shape::Letter, "U", 0x000000},   {20205, Shape::Align, "L", 0x000000},
    {20206, Shape::Align, "C", 0x000000},    {20207, Shape::Align, "R", 0x000000},
    {20208, Shape::Align, "J", 0x000000},    {20209, Shape::Letter, "T", 0x206020},
    {20210, Shape::Letter, "X", 0xc02020},   {20211, Shape::Letter, "A", 0x204080},
    {20212, Shape::Grid, "", 0x808080},      {20213, Shape::Letter, "S", 0x204080},
    {20214, Shape::Letter, "K", 0x204080},   {20215, Shape::Letter, "N", 0x204080},
};

// Expects a fresh painter on a 16 x 15 surface, since coordinates are fixed pixels and pen, brush
// and font are left changed. Scissors sets no brush and relies on the initial empty one. An
// outline from drawRect with the one-pixel pen reaches one pixel past the given width, so a box at
// 1 with width 13 ends on pixel 14.
void draw(QPainter& p, const IconDecl& d) {
  const QColor c(d.colour);
  p.setPen(Qt::black);
  switch (d.shape) {
    case Shape::Page: p.setBrush(c); p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}})); break;
    case Shape::Folder: p.setBrush(c); p.drawRect(1, 4, 13, 9); p.drawRect(1, 2, 5, 2); break;
    case Shape::Disk: p.setBrush(c); p.drawRect(1, 1, 13, 13); p.setBrush(Qt::white); p.drawRect(4, 1, 7, 5); break;
    case Shape::Printer: p.setBrush(c); p.drawRect(1, 6, 13, 6); p.setBrush(Qt::white); p.drawRect(4, 1, 7, 5); p.drawRect(4, 10, 7, 4); break;
    case Shape::Glass: p.setBrush(Qt::white); p.drawEllipse(1, 1, 9, 9); p.setPen(QPen(c, 2)); p.drawLine(9, 9, 14, 14); break;
    case Shape::Grid: p.setBrush(Qt::white); p.drawRect(1, 1, 13, 13); p.setPen(c);
      // Lines at 4, 8 and 12 in both directions divide the box into four by four cells.
      for (int i = 4; i < 14; i += 4) { p.drawLine(1, i, 14, i); p.drawLine(i, 1, i, 14); } break;
    case Shape::Arrow: p.setBrush(c); p.drawPolygon(QPolygon({{1, 5}, {8, 5}, {8, 2}, {14, 7}, {8, 12}, {8, 9}, {1, 9}})); break;
    case Shape::Scissors: p.drawEllipse(1, 9, 4, 4); p.drawEllipse(10, 9, 4, 4); p.drawLine(4, 9, 11, 1); p.drawLine(11, 9, 4, 1); break;
    case Shape::Copy: p.setBrush(c); p.drawRect(1, 1, 8, 9); p.drawRect(6, 5, 8, 9); break;
    case Shape::Clip: p.setBrush(c); p.drawRect(2, 2, 11, 12); p.setBrush(Qt::white); p.drawRect(5, 1, 5, 3); break;
    // Arc angles count sixteenths of a degree, anticlockwise from three o'clock, so 0 to 180 * 16
    // is the upper half circle.
    case Shape::UndoArc: p.setPen(QPen(c, 2)); p.drawArc(3, 3, 10, 10, 0, 180 * 16); p.drawLine(3, 8, 1, 5); break;
    case Shape::RedoArc: p.setPen(QPen(c, 2)); p.drawArc(2, 3, 10, 10, 0, 180 * 16); p.drawLine(12, 8, 14, 5); break;
    case Shape::Line: p.drawLine(1, 13, 14, 1); break;
    case Shape::Box: p.setBrush(Qt::NoBrush); p.drawRect(2, 2, 11, 10); break;
    case Shape::Picture: p.setBrush(c); p.drawRect(1, 2, 13, 11); p.setBrush(Qt::darkGreen); p.drawPolygon(QPolygon({{2, 12}, {6, 6}, {10, 12}})); break;
    case Shape::Chart: p.setBrush(c); p.drawRect(2, 8, 3, 6); p.drawRect(6, 4, 3, 10); p.drawRect(10, 1, 3, 13); break;
    case Shape::Table: case Shape::Join: case Shape::Sort: case Shape::Group:
      // These four share a small table, with row lines at y 4, 7 and 10, and differ in the mark
      // added at its right.
      p.setBrush(Qt::white); p.drawRect(1, 1, 9, 12); p.setPen(c);
      for (int y = 4; y < 13; y += 3) p.drawLine(1, y, 10, y);
      // The brush is still white here, so the second box covers the part of the table it overlaps.
      if (d.shape == Shape::Join) { p.setPen(Qt::black); p.drawRect(9, 5, 5, 8); }
      if (d.shape == Shape::Sort) { p.drawLine(12, 2, 12, 13); p.drawLine(12, 13, 10, 10); p.drawLine(12, 13, 14, 10); }
      if (d.shape == Shape::Group) { p.drawLine(11, 2, 14, 2); p.drawLine(11, 7, 14, 7); p.drawLine(11, 12, 14, 12); }
      break;
    case Shape::Funnel: p.setBrush(c); p.drawPolygon(QPolygon({{1, 1}, {14, 1}, {9, 7}, {9, 13}, {6, 13}, {6, 7}})); break;
    case Shape::Sum: p.setPen(QPen(c, 2)); p.drawPolyline(QPolygon({{12, 2}, {3, 2}, {8, 7}, {3, 12}, {12, 12}})); break;
    case Shape::Lock: p.setBrush(c); p.drawRect(2, 7, 11, 7); p.setBrush(Qt::NoBrush); p.drawArc(4, 1, 7, 10, 0, 180 * 16); break;
    case Shape::Align:
      // Four lines, at y 2, 5, 8 and 11, alternately 12 and 8 long.
      for (int y = 2, i = 0; y < 14; y += 3, ++i) {
        const int w = (i % 2) ? 8 : 12;
        const int x = d.letter[0] == 'L' || d.letter[0] == 'J' ? 1 : d.letter[0] == 'R' ? 14 - w : (15 - w) / 2;
        p.drawLine(x, y, x + (d.letter[0] == 'J' ? 12 : w), y);
      }
      break;
    case Shape::Letter: {
      QFont f = p.font();
      // Text of several letters, such as SQL, needs the smaller size to fit 16 pixels. A pixel
      // size, unlike a point size, does not change with the screen's resolution.
      f.setPixelSize(std::string_view(d.letter).size() > 1 ? 7 : 12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(c);
      p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, d.letter);
      break;
    }
  }
}

QPixmap drawnIcon(uint32_t id) {
  QPixmap pm(16, 15);
  // A new pixmap has undefined contents, so it must be cleared before shapes that cover just part
  // of it are drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  bool found = false;
  for (const IconDecl& d : kIcons)
    if (d.id == id) {
      draw(p, d);
      found = true;
    }
  // An id without a table row still gets a visible button: an empty frame in the painter's default
  // pen.
  if (!found) p.drawRect(1, 1, 13, 12);
  // Painting has to end before the pixmap is handed on, as the painter would otherwise still be
  // active on it.
  p.end();
  return pm;
}

// The greyed form of a drawn image, for a button whose command is
// greyed: the ink lightened to a middle grey and faded, so that a picture
// of black outlines and white (New, Copy) plainly cannot be used; the
// style's own greying keeps black black.
QPixmap greyedIcon(const QPixmap& drawn) {
  // This format keeps colour and alpha independent; in a premultiplied one the colour could not be
  // replaced without regard to alpha.
  QImage image = drawn.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Maps 0..255 to 128..255: black becomes 128, white stays 255. Alpha drops to two thirds,
      // 255 to 170, and transparent pixels stay transparent.
      const int grey = 128 + qGray(p) / 2;
      image.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(p) * 2 / 3));
    }
  return QPixmap::fromImage(image);
}

// Draws the image the first time it is shown: the frame makes every bar
// at start-up, and an unattended run never shows one. Every request goes
// to the plain icon of the drawn image (of its greyed form for the
// disabled mode), so what shows is the same.
class DrawnIconEngine final : public QIconEngine {
 public:
  explicit DrawnIconEngine(uint32_t id) : m_id(id) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    drawn(mode).paint(painter, rect, Qt::AlignCenter, plain(mode), state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn(mode).actualSize(size, plain(mode), state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn(mode).pixmap(size, plain(mode), state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The size is taken as device pixels and divided back to logical ones, so 32 x 30 at scale 2
    // asks for 16 x 15 at that ratio. A scale of zero or less is not divided by.
    return drawn(mode).pixmap(scale > 0 ? size / scale : size, scale, plain(mode), state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return drawn(mode).availableSizes(plain(mode), state);
  }
  // Answered without drawing, which keeps the delay intact; unknown ids have a picture too, the
  // frame.
  bool isNull() override { return false; }
  // The copy takes just the id and draws its own pictures when first used.
  QIconEngine* clone() const override { return new DrawnIconEngine(m_id); }

 private:
  // The greyed picture already looks disabled, so it is requested as Normal; asking for Disabled
  // would let the style grey it a second time.
  static QIcon::Mode plain(QIcon::Mode mode) { return mode == QIcon::Disabled ? QIcon::Normal : mode; }
  // Fills the cache on demand and returns a reference to a member, valid as long as the engine.
  const QIcon& drawn(QIcon::Mode mode) {
    if (m_icon.isNull()) m_icon = QIcon(drawnIcon(m_id));
    if (mode != QIcon::Disabled) return m_icon;
    if (m_greyed.isNull()) m_greyed = QIcon(greyedIcon(drawnIcon(m_id)));
    return m_greyed;
  }
  uint32_t m_id;
  QIcon m_icon, m_greyed;
};

}  // namespace

// QIcon takes ownership of the engine and deletes it with its last copy.
QIcon toolbarIcon(uint32_t id) { return QIcon(new DrawnIconEngine(id)); }

}  // namespace kes
