#include "platform/gdi/pdf_paint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QRawFont>
#include <QTextItem>
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/pdf_writer.h"

namespace kes::gdi {

namespace {

// The resolution of the cells of Qt's hatch and dense patterns.
constexpr double kPatternCellDpi = 150;

// Clip sets are named across the process, so that a writer never takes a
// new set for the one it holds.
std::atomic<uint64_t> nextClipId{1};

// The 8x8 cells of one of Qt's brush patterns (set cells opaque), as Qt's
// own painter draws them.
const QImage& patternMask(Qt::BrushStyle style) {
  static std::array<QImage, Qt::DiagCrossPattern + 1> masks;
  QImage& mask = masks[size_t(style)];
  if (mask.isNull()) {
    mask = QImage(8, 8, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.fillRect(mask.rect(), QBrush(Qt::black, style));
  }
  return mask;
}

int alphaOf(double opacity, int alpha = 255) {
  return std::clamp(int(std::lround(opacity * alpha)), 0, 255);
}

// A transform that keeps angles (a rotation and one scale, maybe mirrored),
// near enough that a pen's width and dashes scale by one factor under it
// (a picture played into a rectangle of rounded size stretches a little).
bool keepsAngles(const QTransform& m) {
  const double tolerance = 0.005 * (std::abs(m.m11()) + std::abs(m.m12()) + std::abs(m.m21()) + std::abs(m.m22()));
  return m.type() <= QTransform::TxRotate &&
         ((std::abs(m.m11() - m.m22()) <= tolerance && std::abs(m.m12() + m.m21()) <= tolerance) ||
          (std::abs(m.m11() + m.m22()) <= tolerance && std::abs(m.m12() - m.m21()) <= tolerance));
}

// Whether a small tile holds two colours at most, one opaque (ink) and
// the other opaque or clear (paper).
bool twoColours(const QImage& tile, QRgb& ink, QRgb& paper) {
  if (tile.isNull() || tile.width() > 64 || tile.height() > 64) return false;
  QRgb seen[2] = {0, 0};
  int n = 0;
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x) {
      QRgb c = tile.pixel(x, y);
      if (!qAlpha(c)) c = 0;
      if ((n > 0 && c == seen[0]) || (n > 1 && c == seen[1])) continue;
      if (n == 2) return false;
      seen[n++] = c;
    }
  if (n == 1) seen[1] = 0;
  ink = qAlpha(seen[0]) == 255 ? seen[0] : seen[1];
  paper = ink == seen[0] ? seen[1] : seen[0];
  return qAlpha(ink) == 255 && (qAlpha(paper) == 255 || qAlpha(paper) == 0);
}

}  // namespace

class PdfPaintEngine final : public QPaintEngine {
 public:
  PdfPaintEngine(PdfWriter& writer, int width, int height, int dpiX, int dpiY)
      : QPaintEngine(AllFeatures & ~(ConicalGradientFill | PorterDuff | BlendModes | RasterOpModes |
                                     PerspectiveTransform)),
        writer_(writer), width_(width), height_(height), cellX_(dpiX / kPatternCellDpi),
        cellY_(dpiY / kPatternCellDpi) {}

  bool begin(QPaintDevice*) override {
    clips_.clear();
    clipOn_ = false;
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform) matrix_ = state.transform();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyBrushOrigin) brushOrigin_ = state.brushOrigin();
    if (flags & DirtyOpacity) opacity_ = state.opacity();
    if (flags & DirtyClipPath) setClip(state.clipPath(), state.clipOperation());
    if (flags & DirtyClipRegion) {
      QPainterPath path;
      path.addRegion(state.clipRegion());
      setClip(path, state.clipOperation());
    }
    if (flags & DirtyClipEnabled) {
      clipOn_ = state.isClipEnabled();
      clipId_ = nextClipId++;
    }
  }

  void drawPath(const QPainterPath& path) override {
    fill(path, brush_);
    stroke(path);
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    QPainterPath path(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode != PolylineMode) {
      path.closeSubpath();
      path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
      fill(path, brush_);
    }
    stroke(path);
  }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    if (pm.depth() != 1) {
      drawImage(r, pm.toImage(), sr, Qt::AutoColor);
      return;
    }
    // A bitmap's set pixels in the pen's colour, the others clear.
    const QImage bits = pm.toImage();
    QImage coloured(bits.size(), QImage::Format_ARGB32);
    const QRgb ink = pen_.color().rgba();
    for (int y = 0; y < bits.height(); ++y)
      for (int x = 0; x < bits.width(); ++x) coloured.setPixel(x, y, qGray(bits.pixel(x, y)) < 128 ? ink : 0);
    drawImage(r, coloured, sr, Qt::AutoColor);
  }

  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    if (image.isNull() || r.isEmpty()) return;
    const QRect part = sr.toAlignedRect().intersected(image.rect());
    if (part.isEmpty()) return;
    applyClip();
    writer_.image(part == image.rect() ? image : image.copy(part),
                  QTransform(r.width(), 0, 0, r.height(), r.x(), r.y()) * matrix_, alphaOf(opacity_));
  }

  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& offset) override {
    if (pm.isNull() || r.isEmpty()) return;
    const uint32_t pattern =
        writer_.imagePattern(pm.toImage(), QTransform::fromTranslate(r.x() - offset.x(), r.y() - offset.y()) * matrix_);
    QPainterPath path;
    path.addRect(r);
    applyClip();
    writer_.fillPath(matrix_.map(path), {0xFF000000u, pattern, alphaOf(opacity_)});
  }

  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    const QString text = ti.text();
    if (text.isEmpty() || pen_.style() == Qt::NoPen) return;
    const QFont font = ti.font();
    const QColor colour = pen_.color();
    const int face = writer_.face(font);
    const QRawFont raw = QRawFont::fromFont(font);
    if (face < 0 || !raw.isValid() || raw.pixelSize() <= 0) {
      // No face to name the glyphs by: their outlines.
      QPainterPath outline;
      outline.addText(p, font, text);
      fill(outline, QBrush(colour));
      return;
    }
    const std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    const double size = raw.pixelSize();
    // The writer places glyphs at their design advances; the text keeps
    // the width Qt laid it out at.
    const double designed = writer_.advance(face, size, wide.data(), wide.size());
    const double stretch = designed > 0 && ti.width() > 0 ? std::clamp(ti.width() / designed, 0.5, 2.0) : 1.0;
    applyClip();
    writer_.text(face, size, QTransform(1, 0, 0, -1, p.x(), p.y()) * matrix_, wide.data(), wide.size(),
                 (colour.rgba() & 0xFFFFFF) | (uint32_t(alphaOf(opacity_, colour.alpha())) << 24),
                 std::abs(stretch - 1) < 1e-3 ? 1.0 : stretch);
  }

 private:
  void setClip(const QPainterPath& path, Qt::ClipOperation op) {
    QPainterPath mapped = matrix_.map(path);
    mapped.setFillRule(path.fillRule());
    if (op == Qt::NoClip) {
      clips_.clear();
      clipOn_ = false;
    } else {
      if (op == Qt::ReplaceClip) clips_.clear();
      clips_.push_back(std::move(mapped));
      clipOn_ = true;
    }
    clipId_ = nextClipId++;
  }

  void applyClip() { writer_.clip(clipOn_ && !clips_.empty() ? clipId_ : 0, clips_); }

  // Where a gradient's coordinates lie, for a shape user (in logical units).
  QTransform gradientToDevice(const QBrush& brush, const QPainterPath& user) const {
    const QGradient& g = *brush.gradient();
    const QRectF b = user.boundingRect();
    const QTransform box(b.width(), 0, 0, b.height(), b.x(), b.y());
    switch (g.coordinateMode()) {
      case QGradient::ObjectBoundingMode: return brush.transform() * box * matrix_;
      case QGradient::ObjectMode: return box * brush.transform() * matrix_;
      case QGradient::StretchToDeviceMode: return brush.transform() * QTransform(width_, 0, 0, height_, 0, 0);
      case QGradient::LogicalMode: break;
    }
    return brush.transform() * matrix_;
  }

  // Fills a shape given in logical units.
  void fill(const QPainterPath& user, const QBrush& brush) {
    if (brush.style() == Qt::NoBrush || user.isEmpty()) return;
    QPainterPath device = matrix_.map(user);
    device.setFillRule(user.fillRule());
    fillDevice(device, brush, user);
  }

  // Fills a shape given in device units (user: the same in logical units,
  // for a gradient over the shape's box).
  void fillDevice(const QPainterPath& device, const QBrush& brush, const QPainterPath& user) {
    PdfWriter::Fill f;
    const QColor colour = brush.color();
    f.colour = colour.rgba();
    f.alpha = alphaOf(opacity_);
    const Qt::BrushStyle style = brush.style();
    if (style >= Qt::Dense1Pattern && style <= Qt::DiagCrossPattern) {
      // Qt's patterns keep to device pixels, from the brush origin.
      const QPointF o = matrix_.map(brushOrigin_);
      f.pattern = writer_.cellPattern(patternMask(style), colour.rgb(), QTransform(cellX_, 0, 0, cellY_, o.x(), o.y()));
      f.alpha = alphaOf(opacity_, colour.alpha());
    } else if (style == Qt::TexturePattern) {
      const QTransform toDevice =
          brush.transform() * QTransform::fromTranslate(brushOrigin_.x(), brushOrigin_.y()) * matrix_;
      const QImage tile = brush.textureImage().convertToFormat(QImage::Format_ARGB32);
      QRgb ink = 0, paper = 0;
      if (twoColours(tile, ink, paper)) {
        // A tile of two colours (a shade): the one as a plain fill, the
        // other as cells over it.
        if (qAlpha(paper) == 255) fillDevice(device, QBrush(QColor::fromRgba(paper)), user);
        QImage mask(tile.size(), QImage::Format_ARGB32);
        for (int y = 0; y < tile.height(); ++y)
          for (int x = 0; x < tile.width(); ++x) mask.setPixel(x, y, tile.pixel(x, y) == ink ? 0xFF000000u : 0u);
        f.pattern = writer_.cellPattern(mask, ink, toDevice);
        f.alpha = alphaOf(opacity_, qAlpha(ink));
      } else {
        f.pattern = writer_.imagePattern(tile, toDevice);
      }
    } else if (const QGradient* g = brush.gradient()) {
      const QRectF b = user.boundingRect();
      if (g->coordinateMode() == QGradient::LogicalMode || (b.width() > 0 && b.height() > 0))
        f.pattern = writer_.gradientPattern(*g, gradientToDevice(brush, user));
      // The colours of a shading are opaque: their mean alpha for the whole.
      int alpha = 0;
      for (const QGradientStop& s : g->stops()) alpha += s.second.alpha();
      if (!g->stops().isEmpty()) f.alpha = alphaOf(opacity_, alpha / int(g->stops().size()));
      if (!f.pattern && !g->stops().isEmpty()) f.colour = g->stops().front().second.rgba();
    }
    applyClip();
    writer_.fillPath(device, f);
  }

  void stroke(const QPainterPath& user) {
    if (pen_.style() == Qt::NoPen || user.isEmpty()) return;
    const QBrush brush = pen_.brush();
    const bool cosmetic = pen_.isCosmetic();
    if (brush.style() != Qt::SolidPattern || (!cosmetic && !keepsAngles(matrix_))) {
      // The stroke as the shape it covers, filled.
      QPainterPathStroker stroker(pen_);
      if (cosmetic) {
        stroker.setWidth(std::max(1.0, pen_.widthF()));
        const QPainterPath outline = stroker.createStroke(matrix_.map(user));
        fillDevice(outline, brush, outline);
      } else {
        const QPainterPath outline = stroker.createStroke(user);
        QPainterPath device = matrix_.map(outline);
        device.setFillRule(outline.fillRule());
        fillDevice(device, brush, outline);
      }
      return;
    }
    const double scale = cosmetic ? 1.0 : std::sqrt(std::abs(matrix_.determinant()));
    PdfWriter::Stroke s;
    const QColor colour = brush.color();
    s.colour = (colour.rgba() & 0xFFFFFF) | (uint32_t(alphaOf(opacity_, colour.alpha())) << 24);
    s.width = pen_.widthF() * scale;
    s.cap = pen_.capStyle() == Qt::RoundCap ? 1 : pen_.capStyle() == Qt::SquareCap ? 2 : 0;
    s.join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
    // Qt measures the miter from the join's middle, PDF across the line.
    s.miterLimit = 2 * pen_.miterLimit();
    if (pen_.style() != Qt::SolidLine) {
      // Dashes are in pen widths (of one unit for the thinnest pen).
      const double unit = (pen_.widthF() > 0 ? pen_.widthF() : 1.0) * scale;
      for (qreal d : pen_.dashPattern()) s.dashes.push_back(d * unit);
      s.dashOffset = pen_.dashOffset() * unit;
      if (std::all_of(s.dashes.begin(), s.dashes.end(), [](double d) { return d <= 0; })) s.dashes.clear();
    }
    applyClip();
    writer_.strokePath(matrix_.map(user), s);
  }

  PdfWriter& writer_;
  const int width_, height_;
  const double cellX_, cellY_;   // device units per pattern cell
  QTransform matrix_;
  QPen pen_;
  QBrush brush_;
  QPointF brushOrigin_;
  double opacity_ = 1;
  std::vector<QPainterPath> clips_;   // device units, each intersected
  bool clipOn_ = false;
  uint64_t clipId_ = 0;
};

PdfPaintDevice::PdfPaintDevice(PdfWriter& writer, int width, int height, int dpiX, int dpiY)
    : width_(width), height_(height), dpiX_(dpiX > 0 ? dpiX : 72), dpiY_(dpiY > 0 ? dpiY : 72) {
  engine_ = std::make_unique<PdfPaintEngine>(writer, width_, height_, dpiX_, dpiY_);
}

PdfPaintDevice::~PdfPaintDevice() = default;

QPaintEngine* PdfPaintDevice::paintEngine() const { return engine_.get(); }

int PdfPaintDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return width_;
    case PdmHeight: return height_;
    case PdmWidthMM: return int(std::lround(width_ * 25.4 / dpiX_));
    case PdmHeightMM: return int(std::lround(height_ * 25.4 / dpiY_));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX: return dpiX_;
    case PdmDpiY:
    case PdmPhysicalDpiY: return dpiY_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace kes::gdi

