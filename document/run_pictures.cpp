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
  // Loaded with the report: the document's own entry.
  if (item.picture >= 0) return item.picture;
  // -2: the file could not be read in this run; it is not read again.
  if (item.pictureIndex != -1) return std::max(item.pictureIndex, -1);
  for (auto& p : m_pictures) {
    if (p.get() != &item && (p->fieldIndex >= 0 || p->pictureIndex < 0 || p->path != item.path ||
                             p->fitMode != item.fitMode || p->xinch != item.xinch || p->yinch != item.yinch))
      continue;
    if (p.get() == &item) break;
    return item.pictureIndex = p->pictureIndex;
  }
  item.pictureIndex = LoadPicture(item.path);
  if (item.pictureIndex >= 0) return item.pictureIndex;
  item.pictureIndex = -2;
  return -1;
}

void CKesDoc::LoadFieldPicture(PictureItem& item, std::string_view fileName) {
  // The record before's picture is no longer needed: the pages hold copies.
  if (item.outputPicture >= 0 && item.outputPicture != item.picture) pictures().FreePicture(item.outputPicture);
  // The placeholder prints unless the record's file loads.
  auto show = [&item, this](int index) {
    int width = 0, height = 0;
    if (!pictures().GetPictureInfo(index, &width, &height, nullptr)) return false;
    item.outputPicture = index;
    std::memset(item.outputRect, 0, sizeof item.outputRect);
    item.outputRect[2] = width;
    item.outputRect[3] = height;
    return true;
  };
  item.outputPicture = -1;
  std::memset(item.outputRect, 0, sizeof item.outputRect);
  show(item.picture);
  if (fileName.empty()) return;
  // Found as the layout's pictures are: a bare name in the default
  // image folder.
  const int index = LoadPicture(std::string(fileName));
  if (index >= 0 && !show(index)) pictures().FreePicture(index);
}

void CKesDoc::HandPicturesToDriver() {
  auto hand = reinterpret_cast<ImagingFn>(moduleSymbol(m_output.m_hOutputDriver, kImagingEntry));
  if (!hand) return;
  uint8_t record[kImagingRecordSize] = {};
  storeU32(record + kImagingTableSlot, pictures().handleId());
  hand(record);
}

void CKesDoc::FreeRunPictures() {
  // Only what the run loaded goes: pictures loaded with the report stay.
  PictureTable& table = pictures();
  for (auto& p : m_pictures) {
    if (p->pictureIndex >= 0 && p->pictureIndex != p->picture) {
      const int index = p->pictureIndex;
      for (auto& q : m_pictures)
        if (q->pictureIndex == index) q->pictureIndex = -1;
      table.FreePicture(index);
    }
    if (p->outputPicture >= 0 && p->outputPicture != p->picture) table.FreePicture(p->outputPicture);
    p->pictureIndex = p->outputPicture = -1;
  }
}

}  // namespace kes
