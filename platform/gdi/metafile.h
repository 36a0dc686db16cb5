/*
** Metafiles and objects that paint themselves, as a driver record names
** them by handle id.
**
** A metafile is a QPicture with the frame it was drawn for; played into a
** rectangle it is scaled from its frame to that rectangle. An ItemPainter
** is anything that draws its presentation into a rectangle (an embedded
** object); an ImageTable draws the entries of a table of loaded pictures
** by index. Their owners register them in the handle table and keep them
** alive while a driver may use the id.
*/
#pragma once

#include <QPicture>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

class QImage;
class QPainter;

namespace kes::gdi {

class DeviceContext;

struct Metafile {
  QPicture picture;
  QRect frame;   // the rectangle the drawing was made for, in its own units
};

// A recording context for a new metafile of the given frame (units of a
// device of that resolution).
std::unique_ptr<DeviceContext> recordMetafile(Metafile& mf, int dpiX, int dpiY);
// Plays a picture in the painter's current coordinates, unit for unit (Qt
// would scale it by the device's resolution over the picture's own).
void playPicture(QPainter& painter, const QPicture& picture);
// Plays the metafile scaled from its frame into the target rectangle.
void playMetafile(QPainter& painter, const Metafile& mf, const QRectF& target);

// The metafile played into a white image of width x height; a null image
// when the size is empty.
QImage metafileImage(const Metafile& mf, int width, int height);
// Writes that image to path, in the format its extension chooses
// (imaging::savePicture: an unknown one writes PNG). False when the size
// is empty or the file cannot be written.
bool saveMetafileAsImage(const Metafile& mf, int width, int height, const std::string& path);

uint32_t registerMetafile(std::unique_ptr<Metafile> mf);
Metafile* metafileFromHandle(uint32_t id);
bool deleteMetafile(uint32_t id);

class ItemPainter {
 public:
  virtual ~ItemPainter() = default;
  // Draws the item into the target rectangle; aspect is the owner's
  // drawing aspect code. False when it cannot draw.
  virtual bool paintItem(QPainter& painter, const QRectF& target, uint32_t aspect) = 0;
};

class ImageTable {
 public:
  virtual ~ImageTable() = default;
  // Draws the part source (the whole picture when null) of entry index
  // into the target rectangle. False for an unknown or unloaded entry.
  virtual bool paintImage(int index, QPainter& painter, const QRectF& target, const QRect* source) = 0;
  // The loaded picture of entry index, for a writer that places images
  // itself; null for an unknown entry or a table that has none.
  virtual const QImage* imageAt(int) const { return nullptr; }
};

}  // namespace kes::gdi
