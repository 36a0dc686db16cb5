/*
** The document's pictures: the table every loaded picture is named by,
** loading a report's picture files, the
** messages of failed loads, and a picture item fitted into a frame by its
** fit mode: zoom keeps the picture's shape inside it, crop shows the
** picture unscaled from its top-left corner, stretch fills it. After each
** load the table is handed to the output driver the document holds.
*/
#include <algorithm>
#include <string>

#include "document/kes_doc.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/picture_table.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrInsufficientMemory = 619;
constexpr uint32_t kStrCannotOpenFile = 620;
constexpr char kInvalidPictureFormat[] = "Invalid picture file format";
constexpr char kNoBitmapInFile[] =
    "There is no bitmap in file \r\n%s.\r\n\r\nTo use this file as a picture, you must convert it to bitmap "
    "form.  See the help file for further details.";

// n / d rounded: up only when the remainder is more than half the divisor.
int roundedQuotient(int64_t n, int64_t d) {
  if (d <= 0) return 0;
  const int64_t q = n / d, r = n % d;
  return int(2 * r > d ? q + 1 : q);
}

}  // namespace

PictureTable& CKesDoc::pictures() {
  if (!m_pictureTable) m_pictureTable = std::make_unique<PictureTable>();
  return *m_pictureTable;
}

int CKesDoc::LoadImagingKit() {
  // The kit's module itself is loaded when a picture first needs it.
  HandPicturesToDriver();
  return 1;
}

int CKesDoc::LoadPicture(const std::string& name) {
  // A bare name is looked for in the default image folder.
  const std::string& folder = m_settings.imageDir;
  std::string path = name;
  if (name.find_first_of(":\\/") == std::string::npos && !folder.empty())
    path = folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + name;
  if (CKesComposite* c = composite()) c->expr().HardSpacesToBlanks(path.data());
  const int index = pictures().LoadPicture(path);
  if (index >= 0) LoadImagingKit();
  return index;
}

void CKesDoc::ReplaceItemPicture(PictureItem& item, int index) {
  const int old = item.picture;
  item.picture = index;
  if (old < 0 || old == index) return;
  for (const auto& p : m_pictures)
    if (p.get() != &item && p->picture == old) return;
  pictures().FreePicture(old);
}

void CKesDoc::DeleteAllPictures() {
  m_pictures.clear();
  m_pictureTable.reset();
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

void CKesDoc::ReportPictureError(QWidget* owner, int code, const std::string& path, std::string_view reason) {
  KesDocMessages& m = messages();
  // The file, and why it was refused when that is known.
  const std::string named = reason.empty() ? path : fileProblem(path, reason);
  switch (code) {
    case -100:
      return;  // the missing kit was reported when it was looked for
    case -6:
    case -7:
    case -8:
    case PictureTable::kPictureCannotOpen:
      m.ShowErrorOwnedFormat(owner, resourceString(kStrCannotOpenFile), named.c_str());
      return;
    case PictureTable::kPictureBadFormat:
      m.ShowErrorOwned(owner, std::string(kInvalidPictureFormat) + ": " + named);
      return;
    case -1:
    case -3:
      m.ShowErrorOwned(owner, resourceString(kStrInsufficientMemory));
      return;
    default:
      m.ShowErrorOwnedFormat(owner, kNoBitmapInFile, path.c_str());
  }
}

}  // namespace kes
