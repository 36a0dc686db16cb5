/*
** Pictures placed on the layout: from a file the user picks or from the
** clipboard, fitted into the frame drawn with the picture tool (a click
** takes the picture's natural size) or placed at the cursor. A fit mode
** decides the frame: zoom keeps the picture's shape inside it, crop shows
** the picture unscaled from its top-left corner, stretch fills it.
**
** A pasted picture is written to a file of its own ("~clipN.png" in the
** image folder, else the settings folder) and named by it like any other
** picture, so it survives saving, reopening and duplicating.
*/
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <new>

#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/gdi/picture_table.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrPictureFile = 177;
constexpr uint32_t kFilterPictures = 209;
constexpr uint32_t kHelpPictureFile = 1072;
constexpr uint32_t kStrNoPasteMemory = 676;
constexpr uint32_t kStrErrorWriting = 1066;
constexpr int kClickSize = 9;     // a drag smaller than this is a click
constexpr uint8_t kPlacedCode = 16;  // the code byte of objects placed here
// What a picture from a field shows until a run loads the record's.
constexpr char kFieldPicturePlaceholder[] = "blank.bmp";

// n / d rounded: up only when the remainder is more than half the divisor.
int roundedQuotient(int64_t n, int64_t d) {
  if (d <= 0) return 0;
  const int64_t q = n / d, r = n % d;
  return int(2 * r > d ? q + 1 : q);
}

// Appends a picture item of the loaded picture index and places it: with
// a rectangle (client pixels) fitted into it, sides made even, a click
// taking the natural size; without one at the cursor at its natural size.
PictureItem* PlacePicture(CKesDoc& d, int index, const std::string& path, int32_t field,
                          const CKesDocView::Rect* rect) {
  std::unique_ptr<PictureItem> owned;
  try {
    owned = std::make_unique<PictureItem>();
    d.m_pictures.reserve(d.m_pictures.size() + 1);
  } catch (const std::bad_alloc&) {
    d.pictures().FreePicture(index);
    return nullptr;
  }
  PictureItem& p = *owned;
  p.fieldIndex = field;
  p.picture = index;
  p.fitMode = 0;
  p.alignment = kPlacedCode;
  p.path = path;
  int pw = 0, ph = 0;
  d.pictures().GetPictureInfo(index, &pw, &ph, nullptr);
  int left = d.m_cursor.x, top = d.CursorRowTop(), width = pw, height = ph;
  if (rect) {
    left = rect->left + d.m_cursor.scrollX, top = rect->top + d.m_cursor.scrollY;
    width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width < kClickSize || height < kClickSize) width = pw, height = ph;
    // Even sides: an odd one loses a pixel.
    width -= width & 1, height -= height & 1;
  }
  d.FitPictureToFrame(p, left, top, std::max(width, 2), std::max(height, 2));
  p.bandLine = uint8_t(std::clamp(d.BandLineAtY(p.top), 0, kMaxBandLines - 1));
  p.itemFlags = kItemPicture | kItemUntrimmed;
  d.m_pictures.push_back(std::move(owned));
  d.SetModifiedFlag(true);
  if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
  d.ExtendBandLines(kBandRecord, std::clamp(d.BandLineAtY(p.bottom), 0, kMaxBandLines - 1));
  d.UpdateViewsWithHint(103);
  d.UpdateViewsWithHint(108);
  d.m_cursor.current = &p;
  d.m_cursor.line = p.bandLine;
  return &p;
}

}  // namespace

void CKesDoc::BeginPictureTool(bool fromField) {
  BeginLineBoxTool(false);
  m_toolMode = fromField ? kToolFieldPicture : kToolPicture;
}

int CKesDoc::FitPictureToFrame(PictureItem& item, int left, int top, int w, int h) {
  int pw = 0, ph = 0;
  if (!pictures().GetPictureInfo(item.picture, &pw, &ph, nullptr) || pw <= 0 || ph <= 0) return -1;
  w = std::max(w, 1), h = std::max(h, 1);
  int width = w, height = h;
  int crop[4] = {0, 0, pw, ph};
  switch (item.fitMode) {
    case 0:  // zoom: the side that limits keeps the frame's length
      if (int64_t(w) * 100 / h >= int64_t(pw) * 100 / ph) width = std::max(1, roundedQuotient(int64_t(h) * pw, ph));
      else height = std::max(1, roundedQuotient(int64_t(w) * ph, pw));
      break;
    case 1:  // crop
      width = crop[2] = std::min(pw, w);
      height = crop[3] = std::min(ph, h);
      break;
    default: break;  // stretch
  }
  item.left = left, item.top = top;
  item.right = left + width - 1, item.bottom = top + height - 1;
  std::copy(std::begin(crop), std::end(crop), item.frame);
  StorePictureSize(item);
  return 0;
}

void CKesDoc::StorePictureSize(PictureItem& item) {
  // The extent the report reader adds to the left and top edges.
  item.xinch = item.right - item.left;
  item.yinch = item.bottom - item.top;
  item.height = item.bottom - item.top + 1;
}

std::string CKesDoc::NewClipPicturePath() const {
  std::string folder = m_settings.imageDir;
  if (folder.empty() || !QFileInfo(toQString(folder)).isDir()) folder = settingsFolder();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  for (int n = 1;; ++n) {
    std::string path = folder + "~clip" + std::to_string(n) + ".png";
    if (!QFileInfo::exists(toQString(path))) return path;
  }
}

int CKesDoc::CursorRowTop() const {
  // The top of the caret: its band line's for a line of one height, else
  // one text line above the cursor's baseline.
  const BandLine& b = bandLine(std::clamp(m_cursor.line, 0, kBandLineRecords - 1));
  if (b.heightMode == 0 || b.kind == kBandEnd) return std::max(0, b.bottom - b.pixelHeight);
  return std::max(0, m_cursor.y - LineHeightPixels());
}

PictureItem* CKesDoc::InsertPicture(bool fromClipboard, const CKesDocView::Rect* rect) {
  m_toolMode = 0;
  std::string path;
  int index = m_clipboardPicture;
  if (fromClipboard) {
    // The pasted picture gets a file of its own.
    path = NewClipPicturePath();
    if (!pictures().SavePicture(index, path)) {
      pictures().FreePicture(index);
      messages().ShowErrorOwnedFormat(nullptr, resourceString(kStrErrorWriting), path.c_str());
      return nullptr;
    }
  } else {
    if (!fileDialogs().PromptOpenFileName(nullptr, nullptr, m_settings.imageDir, kFilterPictures, "",
                                          kStrPictureFile, kHelpPictureFile))
      return nullptr;
    path = fileDialogs().ChosenPath();
    index = LoadPicture(path);
    if (index < 0) {
      ReportPictureError(nullptr, index, path);
      return nullptr;
    }
  }
  return PlacePicture(*this, index, path, -1, rect);
}

PictureItem* CKesDoc::InsertFieldPicture(const CKesDocView::Rect* rect, int32_t field) {
  m_toolMode = 0;
  if (field < 0 || !composite() || !composite()->FieldByIndex(uint32_t(field))) return nullptr;
  const std::string path = programFolder() + kFieldPicturePlaceholder;
  const int index = LoadPicture(path);
  if (index < 0) {
    ReportPictureError(nullptr, index, path);
    return nullptr;
  }
  // The frame always comes from the drawn rectangle.
  const CKesDocView::Rect atCursor{m_cursor.x - m_cursor.scrollX, CursorRowTop() - m_cursor.scrollY,
                                   m_cursor.x - m_cursor.scrollX, CursorRowTop() - m_cursor.scrollY};
  return PlacePicture(*this, index, path, field, rect ? rect : &atCursor);
}

PictureItem* CKesDoc::PasteClipboardImage() {
  m_clipboardPicture = LoadPictureFromClipboard();
  if (m_clipboardPicture < 0) {
    messages().ShowErrorOwned(nullptr, resourceString(kStrNoPasteMemory));
    return nullptr;
  }
  PictureItem* placed = InsertPicture(true, nullptr);
  m_clipboardPicture = -1;
  return placed;
}

}  // namespace kes
