/*
** The table of loaded pictures: a picture file is loaded once, measured,
** painted into device contexts and freed by its index, which stays valid
** (a freed slot is taken again by a later load). The document's report
** pictures, the title screen and the About box use it; the files are
** decoded by Qt's image readers, which stand in for the imaging kit.
*/
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace kes {

namespace gdi { class DeviceContext; }

class PictureTable {
 public:
  // Index of the loaded picture, or the imaging code of the failure:
  // kPictureCannotOpen when the file cannot be read, kPictureBadFormat
  // when it holds no picture.
  static constexpr int kPictureCannotOpen = -10, kPictureBadFormat = -9;
  int LoadPicture(const std::string& path);
  // The picture's own size in pixels and its colour depth; false for an
  // index that holds no picture.
  bool GetPictureInfo(int index, int* width, int* height, int* bitsPerPixel) const;
  void PaintPicture(int index, gdi::DeviceContext& dc, int x, int y, int width, int height) const;
  void FreePicture(int index);

 private:
  std::vector<QImage> m_pictures;
};

}  // namespace kes
