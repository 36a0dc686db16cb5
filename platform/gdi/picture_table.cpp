/*
 * Keeps decoded pictures in a vector of slots and hands out the slot number as the picture's
 * index. A null QImage marks a free slot, so freeing, reuse and the validity test all rest on
 * isNull. GetPictureInfo holds the range and null test, which painting and lookup pass before they
 * touch the vector. The table enters the process's handle table when its id is first asked for and
 * leaves it in the destructor.
 */
#include "platform/gdi/picture_table.h"

#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/handles.h"

namespace kes {

int PictureTable::LoadPicture(const std::string& path) {
  QImage image;
  switch (imaging::readPicture(toQString(path), image, &m_lastProblem)) {
    case imaging::ReadResult::CannotOpen: return kPictureCannotOpen;
    case imaging::ReadResult::BadFormat: return kPictureBadFormat;
    case imaging::ReadResult::Loaded: break;
  }
  return AddPicture(std::move(image));
}

int PictureTable::AddPicture(QImage image) {
  if (image.isNull()) return kPictureNoMemory;
  // The lowest free slot wins: with slots 0 to 2 filled and 1 freed, the next picture gets index
  // 1, not 3.
  for (size_t i = 0; i < m_pictures.size(); ++i)
    if (m_pictures[i].isNull()) {
      m_pictures[i] = std::move(image);
      return int(i);
    }
  m_pictures.push_back(std::move(image));
  return int(m_pictures.size() - 1);
}

bool PictureTable::SavePicture(int index, const std::string& path) const {
  const QImage* image = imageAt(index);
  return image && imaging::savePicture(*image, path);
}

bool PictureTable::GetPictureInfo(int index, int* width, int* height, int* bitsPerPixel) const {
  if (index < 0 || size_t(index) >= m_pictures.size() || m_pictures[size_t(index)].isNull()) return false;
  const QImage& p = m_pictures[size_t(index)];
  if (width) *width = p.width();
  if (height) *height = p.height();
  if (bitsPerPixel) *bitsPerPixel = p.depth();
  return true;
}

void PictureTable::PaintPicture(int index, gdi::DeviceContext& dc, int x, int y, int width,
                                int height) const {
  if (!GetPictureInfo(index, nullptr, nullptr, nullptr)) return;
  if (QPainter* p = dc.painter()) p->drawImage(QRect(x, y, width, height), m_pictures[size_t(index)]);
}

void PictureTable::FreePicture(int index) {
  // Erasing the element instead would shift every later picture to another index.
  if (index >= 0 && size_t(index) < m_pictures.size()) m_pictures[size_t(index)] = QImage();
}

bool PictureTable::paintImage(int index, QPainter& painter, const QRectF& target, const QRect* source) {
  if (!GetPictureInfo(index, nullptr, nullptr, nullptr)) return false;
  const QImage& image = m_pictures[size_t(index)];
  painter.drawImage(target, image, source ? QRectF(*source) : QRectF(image.rect()));
  return true;
}

const QImage* PictureTable::imageAt(int index) const {
  // The pointer leads into the vector, so it goes stale when AddPicture grows the table or FreeAll
  // clears it.
  return GetPictureInfo(index, nullptr, nullptr, nullptr) ? &m_pictures[size_t(index)] : nullptr;
}

uint32_t PictureTable::handleId() {
  // The type is named because HandleTable::get finds an object only under the exact type it was
  // added with.
  if (!m_id) m_id = handleTable().add<gdi::ImageTable>(this);
  return m_id;
}

PictureTable::~PictureTable() {
  if (m_id) handleTable().remove(m_id);
}

}  // namespace kes
