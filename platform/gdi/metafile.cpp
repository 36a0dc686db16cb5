/*
 * Records drawing into a QPicture and replays it at any size. Playback goes through playMetafile,
 * which maps the frame onto the target, then playPicture, which cancels Qt's own resolution
 * scaling; the image and file functions build on that path.
 */
#include "platform/gdi/metafile.h"

#include <QImage>
#include <QPainter>

#include "platform/gdi/dc.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/owned.h"
#include "platform/handles.h"

namespace kes::gdi {

std::unique_ptr<DeviceContext> recordMetafile(Metafile& mf, int dpiX, int dpiY) {
  // Drops any earlier recording. The context draws through a pointer to mf.picture, so mf must
  // stay in place while recording.
  mf.picture = QPicture();
  mf.picture.setBoundingRect(mf.frame);
  return DeviceContext::forPicture(&mf.picture, dpiX, dpiY, mf.frame.width(), mf.frame.height());
}

void playPicture(QPainter& painter, const QPicture& picture) {
  QPaintDevice* device = painter.device();
  painter.save();
  // For a 600 dpi picture on a 96 dpi device, Qt scales by 96/600 and this by 600/96.
  if (device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
    painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                  double(picture.logicalDpiY()) / device->logicalDpiY());
  painter.drawPicture(0, 0, picture);
  painter.restore();
}

void playMetafile(QPainter& painter, const Metafile& mf, const QRectF& target) {
  if (mf.frame.width() <= 0 || mf.frame.height() <= 0 || target.isEmpty()) return;
  painter.save();
  painter.translate(target.topLeft());
  painter.scale(target.width() / mf.frame.width(), target.height() / mf.frame.height());
  // Applied to points first: with frame (100,50) 200x100 and target (0,0) 400x300, point (150,75)
  // becomes (50,25), then (100,75).
  painter.translate(-mf.frame.topLeft());
  playPicture(painter, mf.picture);
  painter.restore();
}

QImage metafileImage(const Metafile& mf, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  playMetafile(painter, mf, QRectF(0, 0, width, height));
  return image;
}

bool saveMetafileAsImage(const Metafile& mf, int width, int height, const std::string& path) {
  if (path.empty()) return false;
  const QImage image = metafileImage(mf, width, height);
  return !image.isNull() && imaging::savePicture(image, path);
}

uint32_t registerMetafile(std::unique_ptr<Metafile> mf) { return registerOwned(std::move(mf)); }
// The table keeps ownership; the pointer dies with deleteMetafile.
Metafile* metafileFromHandle(uint32_t id) { return handleTable().get<Metafile>(id); }
bool deleteMetafile(uint32_t id) { return deleteOwned<Metafile>(id); }

}  // namespace kes::gdi
