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

// The layout's columns and rows are whole pixels, so a layout inch (a
// column's pixels times the pitch, a row's times the rows per inch) is
// not the screen's: an extent is first brought to screen pixels, then to
// hundredths of an inch.
static int toHundredths(int pixels, int layoutInch, int dpi) {
  if (layoutInch <= 0 || dpi <= 0) return 0;
  const int64_t screen = (int64_t(std::max(pixels, 0)) * dpi + layoutInch / 2) / layoutInch;
  return int((screen * 100 + dpi / 2) / dpi);
}

// The layout extent whose hundredths are these: the inverse of the above,
// checked against it so that a stored size gives back the extent it came
// from.
static int fromHundredths(int hundredths, int layoutInch, int dpi) {
  if (layoutInch <= 0 || dpi <= 0 || hundredths <= 0) return 0;
  const int64_t screen = (int64_t(hundredths) * dpi + 50) / 100;
  const int guess = int((screen * layoutInch + dpi / 2) / dpi);
  for (int n : {guess, guess - 1, guess + 1})
    if (n > 0 && toHundredths(n, layoutInch, dpi) == hundredths) return n;
  return std::max(guess, 1);
}

int CKesDoc::HorzPixelsToHundredths(int pixels) const {
  return toHundredths(pixels, ColumnWidthPixels() * std::max<int>(m_nPitch, 1), m_pixelsPerInchX);
}

int CKesDoc::VertPixelsToHundredths(int pixels) const {
  return toHundredths(pixels, LineHeightPixels() * std::max<int>(m_nLinesPerInch, 1), ScreenDpiY());
}

void CKesDoc::StorePictureSize(PictureItem& item) {
  uint32_t w = uint32_t(HorzPixelsToHundredths(item.right - item.left + 1));
  uint32_t h = uint32_t(VertPixelsToHundredths(item.bottom - item.top + 1));
  if (m_page.measureMode != 1) {
    w = ConvertUnits(uint16_t(w), kLineTenthsMm, kLineHundredthsInch, false).value;
    h = ConvertUnits(uint16_t(h), kLineTenthsMm, kLineHundredthsInch, false).value;
  }
  item.xinch = int32_t(w & 0xFFFF), item.yinch = int32_t(h & 0xFFFF);
  item.height = item.bottom - item.top + 1;
}

QSize CKesDoc::StoredPicturePixels(const PictureItem& item) const {
  uint32_t w = uint32_t(std::clamp(item.xinch, 0, 0xFFFF)), h = uint32_t(std::clamp(item.yinch, 0, 0xFFFF));
  if (m_page.measureMode != 1) {
    w = ConvertUnits(uint16_t(w), kLineHundredthsInch, kLineTenthsMm, false).value;
    h = ConvertUnits(uint16_t(h), kLineHundredthsInch, kLineTenthsMm, false).value;
  }
  return QSize(fromHundredths(int(w), ColumnWidthPixels() * std::max<int>(m_nPitch, 1), m_pixelsPerInchX),
               fromHundredths(int(h), LineHeightPixels() * std::max<int>(m_nLinesPerInch, 1), ScreenDpiY()));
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
