/*
** The document's table of loaded pictures: a picture file is loaded
** once, measured, painted into device contexts and freed by its index.
** This is the least form the title screen and the About box use; the
** layout editor's picture items, palettes and the imaging kit's formats
** come with the layout editor.
*/
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace kes {

namespace gdi { class DeviceContext; }

class PictureTable {
 public:
  // Index of the loaded picture, negative when the file cannot be read.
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
