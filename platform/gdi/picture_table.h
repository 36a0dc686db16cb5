/*
** The table of loaded pictures: a picture file is loaded once, measured,
** painted into device contexts and freed by its index, which stays valid
** (a freed slot is taken again by a later load, so a picture loaded for
** each record does not grow the table). Files are read and written by the
** imaging kit (imaging_kit.h). The table
** is also the drivers' image table: registered in the handle table, a
** driver paints a picture record's entry by its index.
*/
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/metafile.h"

namespace kes {

namespace gdi { class DeviceContext; }

class PictureTable : public gdi::ImageTable {
 public:
  PictureTable() = default;
  ~PictureTable() override;
  PictureTable(const PictureTable&) = delete;
  PictureTable& operator=(const PictureTable&) = delete;
  // Index of the loaded picture, or the imaging code of the failure:
  // kPictureCannotOpen when the file cannot be read, kPictureBadFormat
  // when it holds no picture.
  static constexpr int kPictureCannotOpen = -10, kPictureBadFormat = -9, kPictureNoMemory = -1;
  int LoadPicture(const std::string& path);
  // Why the last LoadPicture failed, as a message gives it ("it is not a
  // file", "larger than any picture", the system's reason); empty when it
  // gave none.
  const std::string& lastProblem() const { return m_lastProblem; }
  // Takes a picture already decoded (the clipboard's): its index, or
  // kPictureNoMemory for an empty image.
  int AddPicture(QImage image);
  // Writes the picture in the format the path's extension chooses
  // (imaging::savePicture); false when nothing could be written.
  bool SavePicture(int index, const std::string& path) const;
  // The picture's own size in pixels and its colour depth; false for an
  // index that holds no picture.
  bool GetPictureInfo(int index, int* width, int* height, int* bitsPerPixel) const;
  void PaintPicture(int index, gdi::DeviceContext& dc, int x, int y, int width, int height) const;
  void FreePicture(int index);
  void FreeAll() { m_pictures.clear(); }
  bool paintImage(int index, QPainter& painter, const QRectF& target, const QRect* source) override;
  const QImage* imageAt(int index) const override;
  // The table's id in the process's handle table (registered once, as the
  // drivers' image table).
  uint32_t handleId();

 private:
  std::vector<QImage> m_pictures;
  std::string m_lastProblem;
  uint32_t m_id = 0;
};

}  // namespace kes
