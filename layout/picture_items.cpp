/*
** Pictures placed on the layout: from a file the user picks or from the
** clipboard, fitted into the frame drawn with the picture tool (a click
** takes the picture's natural size) or placed at the cursor, the frame
** fitted by the document's FitPictureToFrame.
**
** A pasted picture is written to a file of its own ("~clipN.png" in the
** image folder, else the settings folder) and named by it like any other
** picture, so it survives an auto-save and duplicating; it stays marked
** as pasted until saving the report has the user name its file.
*/
#include "layout/picture_items.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <new>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "layout/line_box_tool.h"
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
constexpr int kNoClipboardPicture = -14;
constexpr int kClickSize = 9;     // a drag smaller than this is a click
constexpr uint8_t kPlacedCode = 16;  // the code byte of objects placed here
// What a picture from a field shows until a run loads the record's.
constexpr char kFieldPicturePlaceholder[] = "blank.bmp";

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
  int left = d.m_cursor.x, top = CursorRowTop(d), width = pw, height = ph;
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
  d.PushUndoEntry({kUndoInsert, 1, 0, std::vector<LayoutItem*>{&p}, {}});
  return &p;
}

}  // namespace

int LoadPictureFromClipboard(CKesDoc& doc) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return -1;
  if (data->hasImage()) return LoadPictureFromBitmap(doc, qvariant_cast<QImage>(data->imageData()));
  // A picture offered only as a file's bytes (image/png, image/bmp ...).
  for (const QString& format : data->formats())
    if (format.startsWith("image/")) {
      const QImage image = QImage::fromData(data->data(format));
      if (!image.isNull()) return LoadPictureFromBitmap(doc, image);
    }
  return kNoClipboardPicture;
}

int LoadPictureFromBitmap(CKesDoc& doc, const QImage& image) {
  const int index = doc.pictures().AddPicture(image);
  if (index >= 0) doc.LoadImagingKit();
  return index;
}

void BeginPictureTool(CKesDoc& doc, bool fromField) {
  BeginLineBoxTool(doc, false);
  doc.m_toolMode = fromField ? CKesDoc::kToolFieldPicture : CKesDoc::kToolPicture;
}

std::string NewClipPicturePath(const CKesDoc& doc) {
  std::string folder = doc.m_settings.imageDir;
  if (folder.empty() || !QFileInfo(toQString(folder)).isDir()) folder = settingsFolder();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  for (int n = 1;; ++n) {
    std::string path = folder + "~clip" + std::to_string(n) + ".png";
    if (!QFileInfo::exists(toQString(path))) return path;
  }
}

int CursorRowTop(const CKesDoc& doc) {
  // The top of the caret: its band line's for a line of one height, else
  // one text line above the cursor's baseline.
  const BandLine& b = doc.bandLine(std::clamp(doc.m_cursor.line, 0, kBandLineRecords - 1));
  if (b.heightMode == 0 || b.kind == kBandEnd) return std::max(0, b.bottom - b.pixelHeight);
  return std::max(0, doc.m_cursor.y - doc.LineHeightPixels());
}

PictureItem* InsertPicture(CKesDoc& doc, bool fromClipboard, const CKesDocView::Rect* rect) {
  doc.m_toolMode = 0;
  std::string path;
  int index = doc.m_clipboardPicture;
  if (fromClipboard) {
    // The pasted picture gets a file of its own.
    path = NewClipPicturePath(doc);
    if (!doc.pictures().SavePicture(index, path)) {
      doc.pictures().FreePicture(index);
      doc.messages().ShowErrorOwnedFormat(nullptr, resourceString(kStrErrorWriting), path.c_str());
      return nullptr;
    }
  } else {
    if (!doc.fileDialogs().PromptOpenFileName(nullptr, nullptr, doc.m_settings.imageDir, kFilterPictures, "",
                                          kStrPictureFile, kHelpPictureFile))
      return nullptr;
    path = doc.fileDialogs().ChosenPath();
    index = doc.LoadPicture(path);
    if (index < 0) {
      doc.ReportPictureError(nullptr, index, path, doc.pictures().lastProblem());
      return nullptr;
    }
  }
  PictureItem* placed = PlacePicture(doc, index, path, -1, rect);
  // Saving the report asks where a pasted picture's file is to be.
  if (placed) placed->fromClipboard = fromClipboard;
  return placed;
}

PictureItem* InsertFieldPicture(CKesDoc& doc, const CKesDocView::Rect* rect, int32_t field) {
  doc.m_toolMode = 0;
  if (field < 0 || !doc.composite() || !doc.composite()->FieldByIndex(uint32_t(field))) return nullptr;
  const std::string path = programFolder() + kFieldPicturePlaceholder;
  const int index = doc.LoadPicture(path);
  if (index < 0) {
    doc.ReportPictureError(nullptr, index, path, doc.pictures().lastProblem());
    return nullptr;
  }
  // The frame always comes from the drawn rectangle.
  const CKesDocView::Rect atCursor{doc.m_cursor.x - doc.m_cursor.scrollX, CursorRowTop(doc) - doc.m_cursor.scrollY,
                                   doc.m_cursor.x - doc.m_cursor.scrollX, CursorRowTop(doc) - doc.m_cursor.scrollY};
  return PlacePicture(doc, index, path, field, rect ? rect : &atCursor);
}

PictureItem* PasteClipboardImage(CKesDoc& doc) {
  doc.m_clipboardPicture = LoadPictureFromClipboard(doc);
  if (doc.m_clipboardPicture < 0) {
    doc.messages().ShowErrorOwned(nullptr, resourceString(kStrNoPasteMemory));
    return nullptr;
  }
  PictureItem* placed = InsertPicture(doc, true, nullptr);
  doc.m_clipboardPicture = -1;
  return placed;
}

}  // namespace kes
