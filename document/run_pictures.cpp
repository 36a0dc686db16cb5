/*
** Pictures in a report run. The document's picture table holds what the
** run prints: a picture item is loaded when it first prints and items
** showing the same picture (same file, fit and size) share its entry; a
** picture named by a field is loaded for each record it prints with, in
** place of the one before. The table is handed to the output driver,
** which paints a picture record's entry by its index, and is emptied when
** the run ends (pages already stored keep their copies).
*/
#include <algorithm>
#include <cstring>

#include "document/kes_doc.h"
#include "output/driver_api.h"
#include "platform/bytes.h"
#include "platform/module.h"

namespace kes {

int CKesDoc::PictureIdentity(PictureItem& item) {
  if (item.fieldIndex >= 0) return item.outputPicture;
  // -2: the file could not be read in this run; it is not read again.
  if (item.pictureIndex != -1) return std::max(item.pictureIndex, -1);
  for (auto& p : m_pictures) {
    if (p.get() != &item && (p->fieldIndex >= 0 || p->pictureIndex < 0 || p->path != item.path ||
                             p->fitMode != item.fitMode || p->xinch != item.xinch || p->yinch != item.yinch))
      continue;
    if (p.get() == &item) break;
    return item.pictureIndex = p->pictureIndex;
  }
  item.pictureIndex = m_pictureTable.LoadPicture(item.path);
  if (item.pictureIndex >= 0) return item.pictureIndex;
  item.pictureIndex = -2;
  return -1;
}

void CKesDoc::LoadFieldPicture(PictureItem& item, std::string_view fileName) {
  // The record before's picture is no longer needed: the pages hold copies.
  if (item.outputPicture >= 0) m_pictureTable.FreePicture(item.outputPicture);
  item.outputPicture = -1;
  std::memset(item.outputRect, 0, sizeof item.outputRect);
  if (fileName.empty()) return;
  const int index = m_pictureTable.LoadPicture(std::string(fileName));
  int width = 0, height = 0;
  if (!m_pictureTable.GetPictureInfo(index, &width, &height, nullptr)) return;
  item.outputPicture = index;
  item.outputRect[2] = width;
  item.outputRect[3] = height;
}

void CKesDoc::HandPicturesToDriver() {
  auto hand = reinterpret_cast<ImagingFn>(moduleSymbol(m_output.m_hOutputDriver, kImagingEntry));
  if (!hand) return;
  uint8_t record[kImagingRecordSize] = {};
  storeU32(record + kImagingTableSlot, m_pictureTable.handleId());
  hand(record);
}

void CKesDoc::FreeRunPictures() {
  m_pictureTable.FreeAll();
  for (auto& p : m_pictures) p->pictureIndex = p->outputPicture = -1;
}

}  // namespace kes
