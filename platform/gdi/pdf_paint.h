/*
** A paint device over a PDF writer: what a QPainter paints on it goes into
** the writer's open page as PDF drawing, in the order it is painted, among
** what the writer is asked to draw directly. Paths are filled and stroked
** as paths, text is text of the writer's embedded faces (so a reader finds
** it), pictures are images placed only over their own rectangles.
**
** Brushes: solid colours with alpha, Qt's hatch and dense patterns as
** tiling patterns of cells (in cells of 1/150 inch whatever the page's
** resolution, since Qt draws them in device pixels and a page of printer
** dots would make them a blur), textures as tiling patterns of their
** picture, linear and radial gradients as shadings. What PDF cannot say
** (conical gradients, composition modes, perspective) Qt's painter turns
** into pictures of the shapes it paints before they reach the device.
**
** Coordinates are the device units of the writer's pages (the resolution
** given); the device reports that resolution, so fonts and pictures scale
** as on a printer of it.
*/
#pragma once

#include <QPaintDevice>
#include <memory>

namespace kes::gdi {

class PdfWriter;
class PdfPaintEngine;

class PdfPaintDevice : public QPaintDevice {
 public:
  // A device of width x height units at dpiX x dpiY dots per inch.
  PdfPaintDevice(PdfWriter& writer, int width, int height, int dpiX, int dpiY);
  ~PdfPaintDevice() override;
  QPaintEngine* paintEngine() const override;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::unique_ptr<PdfPaintEngine> engine_;
  int width_, height_, dpiX_, dpiY_;
};

}  // namespace kes::gdi
