/*
** The table entries of an HTML export: the record band's items described
** to the HTML driver, one entry per run of items on a band line and per
** record column, made when the export's document begins.
**
** A run is one positioned piece of the band line's text: a text or field
** item that needs no position of its own (no untrimmed mark, not a
** word-wrapped field) joins the run of the text or field before it on the
** same line, positioned or not, as the band's text run writes it without
** a new position.
** Positions and widths are screen pixels (the run's device x); the record
** columns step by the record width as the run's graphics do.
**
** Pictures and embedded objects of the band are written as image files of
** the export's image format into its image folder, under names of their
** own ("logo Zoom 120 x 80.GIF", "Object 3.JPG"), and each entry holds its
** file's path relative to the page. A picture named by a field is
** different for each record: no file stands for it, and the driver draws
** each record's picture itself. The background image is converted to the
** image format the same way when it is of another.
**
** The image files are written as the page is: each into a temporary that
** goes with the page's output file, replacing its file only when the
** page is complete. A file that cannot be written fails the page, naming
** the file and why.
*/
#include "export/html_entries.h"

#include <QImage>
#include <algorithm>
#include <cstdio>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/object_items.h"
#include "output/html_paths.h"
#include "output/item_alignment.h"
#include "output/run_graphics.h"
#include "platform/char_case.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace kes {

namespace {

// The words of the fit modes in a picture's file name.
constexpr const char* kFitWords[] = {" Zoom ", " Crop ", " Stretch "};

// The file name of a path without its folder and its extension.
std::string namePartOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.find_last_of('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string_view extensionOf(std::string_view path) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}


// A piece of the band line's text: a text, or a field that is not
// word-wrapped.
bool isTextRunItem(const LayoutItem* item) {
  if (item->itemFlags & (kItemPicture | kItemOle | kItemChart)) return false;
  if (item->isText()) return true;
  return (item->itemFlags & kItemField) && item->shape == LayoutItem::Shape::Field &&
         !KesReportRun::IsWrappedField(item);
}

// An item that may join the run before it: one that needs no position of
// its own.
bool isPlainHtmlItem(const LayoutItem* item) { return !(item->itemFlags & kItemUntrimmed) && isTextRunItem(item); }

bool isGraphicHtmlItem(const LayoutItem* item) {
  return item->itemFlags & (kItemPicture | kItemOle | kItemChart);
}

// What an HTML export's entries are made with: the run's units, the
// record columns, the page and its image folder and format; the page's
// output file, which takes the image files written, and the files the
// run reads, which no image file replaces.
struct HtmlEntryJob {
  RunUnits units;
  int columns = 1, columnWidth = 0;
  std::string page, imageDir, type;
  bool convertAlways = false;
  OutputFile* output = nullptr;
  std::vector<std::string> inputs;
  std::vector<std::string> written;  // the image files written so far
};

// Writes image as the image file path with the page (JPEG takes 24 bits
// and GIF 8 as they are written; a BMP of more than 8 bits is reduced to 8
// as well): true when the file stands there once the page is written. The
// first file that cannot be written fails the page's output.
bool writeEntryImage(HtmlEntryJob& job, const QImage& image, const std::string& path) {
  if (std::find(job.written.begin(), job.written.end(), path) != job.written.end()) return true;
  if (!job.output || job.output->failed()) return false;
  const bool reduce = equalNoCaseAscii(job.type, "BMP") && image.depth() > 8;
  OutputFile file;
  const std::string problem = imaging::writePictureOutput(
      reduce ? image.convertToFormat(QImage::Format_Indexed8) : image, path, job.inputs, file);
  if (!problem.empty()) {
    job.output->FailWith(problem);
    return false;
  }
  file.HandTo(*job.output);
  job.written.push_back(path);
  return true;
}

// The face of a screen font, the default face for none.
std::string FontFaceName(const CKesDoc& doc, uint32_t font) {
  if (const ScreenFont* f = doc.m_docFonts.Get(font)) return f->logical.face;
  return doc.m_settings.faceName;
}

// The anchor x of a run opened by item at x in the record column of
// offset (layout pixels); alignment receives its alignment, a centred item
// its width.
int HtmlEntryAnchor(const HtmlEntryJob& job, LayoutItem* item, int& alignment, int x, int& width, int offset) {
  alignment = kAlignLeft;
  if (isGraphicHtmlItem(item)) return ItemDeviceX(job.units, item->right, offset);
  if (!item->isText() && !(item->itemFlags & kItemField)) return x;
  alignment = std::max(GetItemAttributeSlot(item), int(kAlignLeft));
  if (alignment == kAlignCentre) width = ItemDeviceX(job.units, item->right + 1, offset) - x;
  if (alignment == kAlignRight) return ItemDeviceX(job.units, item->right, offset);
  return x;
}

// Makes and appends one entry of a run (item: the run's first item,
// owner: the item whose right edge ends it) in record column column.
void AddHtmlEntry(CKesDoc& doc, HtmlEntryJob& job, TableEntryList& list, int alignment, int width,
                  LayoutItem* item, LayoutItem* owner, int x, int& anchor, int column) {
  auto entry = std::make_unique<CTableEntry>();
  if (alignment == kAlignCentre) {
    entry->SetAlignment(2);
    anchor = x + width / 2;
  } else if (alignment == kAlignRight) {
    entry->SetAlignment(3);
    // The owner's right edge in its own record column.
    anchor = ItemDeviceX(job.units, owner->right, (column - 1) * job.columnWidth);
  } else {
    entry->SetAlignment(1);
    anchor = x;
  }

  std::string file;  // the image file the entry refers to
  if ((item->itemFlags & kItemPicture) && item->shape == LayoutItem::Shape::Picture) {
    anchor = x;
    auto* p = static_cast<PictureItem*>(item);
    if (p->fieldIndex < 0) {
      HtmlPathHelper::EnsureDirectory(job.imageDir);
      // Its own file (when it is there), unless a converted one is written.
      if (pathExists(p->path)) file = p->path;
      const int w = p->right - p->left + 1, h = p->bottom - p->top + 1;
      const int index = doc.PictureIdentity(*p);
      const QImage* image = index >= 0 ? doc.pictures().imageAt(index) : nullptr;
      std::string path;
      if (image && !image->isNull() && w > 0 && h > 0) {
        char size[32];
        std::snprintf(size, sizeof size, "%d x %d", w, h);
        HtmlPathHelper::FileExists(
            job.imageDir, namePartOf(p->path) + kFitWords[std::min<int>(p->fitMode, 2)] + size + "." + job.type, path);
        // Crop shows the picture's top-left part; the other modes scale it
        // to the frame.
        const QImage sized = p->fitMode == 1 ? image->copy(QRect(0, 0, w, h) & image->rect())
                                             : image->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (writeEntryImage(job, sized, path)) file = path;
      } else if (image && !image->isNull() && p->fitMode == 0 &&
                 (job.convertAlways || !equalNoCaseAscii(extensionOf(p->path), job.type))) {
        HtmlPathHelper::FileExists(job.imageDir, namePartOf(p->path) + "." + job.type, path);
        if (writeEntryImage(job, *image, path)) file = path;
      }
    }
  } else if (item->itemFlags & kItemOle) {
    anchor = x;
    if (const CKesCntrItem* c = doc.FindClientItemFor(*item)) {
      HtmlPathHelper::EnsureDirectory(job.imageDir);
      std::string path;
      HtmlPathHelper::FileExists(job.imageDir, ObjectStorageName(c->itemNumber) + "." + job.type, path);
      if (const QImage image = doc.ObjectImage(*c); !image.isNull() && writeEntryImage(job, image, path)) file = path;
    }
  } else if (item->itemFlags & kItemChart) {
    anchor = x;
  }
  if (!file.empty()) {
    std::string relative;
    HtmlPathHelper::MakeRelativePath(job.page, file, relative);
    entry->SetImagePath(relative.c_str());
  }

  entry->SetWidth(width);
  entry->SetColumn(x);
  entry->SetAnchor(anchor);
  entry->SetBandLine(item->bandLine);
  int32_t flags = TableEntryStyleFlags(item->style);
  if ((item->itemFlags & kItemField) && item->shape == LayoutItem::Shape::Field) {
    entry->SetText(static_cast<const FieldRecord*>(item)->name.c_str());
    // 0x10 marks a word-wrapped field.
    if (KesReportRun::IsWrappedField(item)) flags |= kEntryNumericField;
  } else if (item->isText()) {
    entry->SetText(static_cast<const TextItem*>(item)->text.c_str());
  }
  // 0x20 marks a chart or an item shown by a display option.
  if (item->itemFlags & (kItemChart | kItemDisplayOption)) flags |= kEntryWrapped;
  entry->SetColour(doc.output().ColourOfTable(item->colour));
  entry->SetSizeClass(entry->SizeClassOf(item->pointSize));
  const std::string face = item->font || item->faceName.empty() ? FontFaceName(doc, item->font) : item->faceName;
  entry->SetFaceName(face.c_str());
  entry->SetFlags(flags);
  list.push_back(std::move(entry));
}

}  // namespace

void HtmlRecordColumns(const CKesDoc& doc, int& columns, int& width) {
  const PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  columns = pr.labelColumns > 1 ? pr.labelColumns : std::max(pr.recordColumnsLess1, 0) + 1;
  RunSettings s;
  doc.FillRunSettings(s);
  width = s.columnWidth;
}

int BuildHtmlRecordEntries(CKesDoc& doc, TableEntryList& list, int& count, OutputFile& output) {
  count = 0;
  HtmlEntryJob job;
  job.output = &output;
  job.inputs = doc.FilesReadByRun();
  {
    RunSettings s;
    doc.FillRunSettings(s);
    job.units = s.units;
  }
  HtmlRecordColumns(doc, job.columns, job.columnWidth);
  CKesExport* e = doc.exportSettings();
  HtmlExportOptions* options = e ? &e->m_html : nullptr;
  if (options) {
    job.page = e->FileOfType(kExportTypeHtml);
    job.imageDir = HtmlPathHelper::ImageDirectoryFor(options->imageDirectory, job.page);
    job.type = HtmlPathHelper::ImageType(options->imageFormat);
    job.convertAlways = options->convertAlways();
  }

  // The open run: a text run (positioned or not) takes a plain item that
  // follows on its line.
  // Its edges stay in layout pixels until each record column's entry is
  // made: a position is converted once, with its column.
  LayoutItem *first = nullptr, *owner = nullptr;
  bool textRun = false, extended = false;
  auto emit = [&] {
    if (!first) return;
    for (int column = 1; column <= job.columns; ++column) {
      const int offset = (column - 1) * job.columnWidth;
      const int at = ItemDeviceX(job.units, first->left, offset);
      int width = ItemDeviceX(job.units, first->right, offset) - at;
      int alignment = kAlignLeft;
      int anchor = HtmlEntryAnchor(job, first, alignment, at, width, offset);
      // The run reaches its last item's right edge.
      if (extended) width = ItemDeviceX(job.units, owner->right, offset) - at;
      // Across several columns an entry ends at its column's right edge.
      const int end = ItemDeviceX(job.units, 0, column * job.columnWidth);
      const int cut = job.columns > 1 ? std::clamp(end - at, 0, std::max(width, 0)) : width;
      AddHtmlEntry(doc, job, list, alignment, cut, first, owner, at, anchor, column);
      ++count;
    }
    first = nullptr;
  };
  for (LayoutItem* item = doc.NextBandItem(nullptr); item; item = doc.NextBandItem(item)) {
    if (doc.bandLine(item->bandLine).kind != kBandRecord) continue;
    const bool itemPlain = isPlainHtmlItem(item);
    if (first && textRun && itemPlain && item->bandLine == first->bandLine) {
      owner = item;
      extended = true;
      continue;
    }
    emit();
    first = owner = item;
    textRun = isTextRunItem(item);
    extended = false;
  }
  emit();

  if (options) {
    // The background image, in the image format when it is of another.
    options->backgroundRelativePath.clear();
    std::string background = options->backgroundImagePath;
    if (options->backgroundKind == 0 && !background.empty()) {
      HtmlPathHelper::EnsureDirectory(job.imageDir);
      if (job.convertAlways || !equalNoCaseAscii(extensionOf(background), job.type)) {
        const int index = doc.LoadPicture(background);
        if (const QImage* image = index >= 0 ? doc.pictures().imageAt(index) : nullptr) {
          std::string path;
          HtmlPathHelper::FileExists(job.imageDir, namePartOf(background) + "." + job.type, path);
          if (writeEntryImage(job, *image, path)) background = path;
        }
        if (index >= 0) doc.pictures().FreePicture(index);
      }
      HtmlPathHelper::MakeRelativePath(job.page, background, options->backgroundRelativePath);
    }
  }
  return count;
}

}  // namespace kes
