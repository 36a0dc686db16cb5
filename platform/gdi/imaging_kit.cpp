#include "platform/gdi/imaging_kit.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace kes::imaging {

namespace {

constexpr const char* kKitLibrary = "kesimgkit.dll";

bool startsWith(const QByteArray& bytes, qsizetype at, const char* sig, size_t n) {
  return bytes.size() >= at + qsizetype(n) && std::memcmp(bytes.constData() + at, sig, n) == 0;
}

// The most bytes a picture file can hold: no larger picture is read, as
// Qt reads no image larger than its allocation limit.
int64_t mostPictureBytes() {
  const int limit = QImageReader::allocationLimit();
  return int64_t(limit > 0 ? limit : 256) << 20;
}

// The kit's coder for bytes Qt could not read: named by the bytes' own
// signature, PICT and TGA (which have none; Qt's reader takes only TGA
// files with a footer) by the extension; none for anything else, so the
// kit never guesses.
const char* kitFormatOf(const QByteArray& b, const QString& suffix) {
  if (startsWith(b, 0, "\xB1\x68\xDE\x3A", 4)) return "DCX";
  if (b.size() >= 128 && b[0] == '\x0A' && b[1] >= 0 && b[1] <= 5 && (b[2] == 0 || b[2] == 1)) return "PCX";
  if (startsWith(b, 0, "\xD7\xCD\xC6\x9A", 4) || startsWith(b, 0, "\x01\x00\x09\x00", 4) ||
      startsWith(b, 0, "\x02\x00\x09\x00", 4))
    return "WMF";
  if (startsWith(b, 0, "\xFF" "WPC", 4)) return "WPG";
  if (startsWith(b, 0, "%!PS", 4)) return "EPS";
  if (startsWith(b, 0, "\xC5\xD0\xD3\xC6", 4)) return "EPT";
  if (suffix == "pct" || suffix == "pict" || suffix == "pic") return "PICT";
  if (suffix == "tga") return "TGA";
  return nullptr;
}

// The imaging kit module's reader (bound by name): the rows of the picture
// in the bytes, as 8-bit RGBA, into the buffers the callback gives.
using KitPixels = uint8_t* (*)(void* context, unsigned width, unsigned height, unsigned row);
using KitRead = int (*)(const void* bytes, size_t size, const char* format, KitPixels pixels, void* context);

KitRead g_kitRead = nullptr;

uint8_t* kitRow(void* context, unsigned width, unsigned height, unsigned row) {
  auto* image = static_cast<QImage*>(context);
  if (image->isNull()) {
    *image = QImage(int(width), int(height), QImage::Format_RGBA8888);
    if (image->isNull()) return nullptr;
  }
  if (unsigned(image->width()) != width || row >= unsigned(image->height())) return nullptr;
  return image->scanLine(int(row));
}

ReadResult readWithKit(const QByteArray& bytes, const char* format, QImage& image) {
  if (!loadKit()) return ReadResult::BadFormat;
  QImage rgba;
  if (!g_kitRead(bytes.constData(), size_t(bytes.size()), format, kitRow, &rgba) || rgba.isNull())
    return ReadResult::BadFormat;
  image = rgba.convertToFormat(QImage::Format_ARGB32);
  return image.isNull() ? ReadResult::BadFormat : ReadResult::Loaded;
}

// JPEG and GIF have no transparency: what is transparent comes out white.
QImage onWhite(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  return flat;
}

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

bool encodeGif(const QImage& image, QByteArray& out) {
  if (image.isNull() || image.width() > 65535 || image.height() > 65535) return false;
  const QImage indexed = onWhite(image).convertToFormat(QImage::Format_Indexed8);
  const QList<QRgb> colours = indexed.colorTable();
  if (indexed.isNull() || colours.isEmpty()) return false;
  const int bits = GifBitSize(int(colours.size()));
  GifColorType palette[256] = {};
  for (qsizetype i = 0; i < colours.size() && i < 256; ++i)
    palette[i] = {GifByteType(qRed(colours[i])), GifByteType(qGreen(colours[i])), GifByteType(qBlue(colours[i]))};
  ColorMapObject* map = GifMakeMapObject(1 << bits, palette);
  if (!map) return false;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
  bool ok = gif && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < indexed.height(); ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
  if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  return ok;
}

}  // namespace

// The format the last three letters of the name choose, and the picture
// as that format stores it.
bool encodePicture(const QImage& image, const QString& path, QByteArray& out) {
  const QString last3 = path.right(3).toLower();
  if (last3 == "gif") return encodeGif(image, out);
  QByteArray format;
  QImage picture = image;
  if (last3 == "jpg") {
    format = "jpg";
    picture = onWhite(image).convertToFormat(QImage::Format_RGB888);
  } else if (last3 == "bmp") {
    format = "bmp";
  } else {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    format = !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix) ? suffix : "png";
  }
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (format == "jpg") writer.setQuality(90);
  return writer.write(picture);
}


bool loadKit() {
  // Loaded once and kept for the life of the process.
  static std::once_flag once;
  std::call_once(once, [] {
    if (ModuleHandle kit = loadModule(libraryManager().FindLibrary(kKitLibrary)))
      g_kitRead = reinterpret_cast<KitRead>(moduleSymbol(kit, "kes_imgkit_read"));
  });
  return g_kitRead != nullptr;
}

ReadResult readPicture(const QString& path, QImage& image, std::string* reason) {
  auto failed = [reason](ReadResult result, std::string why) {
    if (reason) *reason = std::move(why);
    return result;
  };
  if (reason) reason->clear();
  // Regular files only, opened without waiting (a pipe or a device would
  // block or never end), and read only as far as their length.
  CFile file;
  if (path.isEmpty()) return failed(ReadResult::CannotOpen, std::strerror(ENOENT));
  if (!file.Open(QFile::encodeName(path).toStdString(), CFile::modeRead))
    return failed(ReadResult::CannotOpen, file.problem());
  const int64_t length = file.GetLength();
  if (length < 0) return failed(ReadResult::CannotOpen, file.problem());
  if (length > mostPictureBytes()) return failed(ReadResult::BadFormat, "larger than any picture");
  QByteArray bytes(qsizetype(length), Qt::Uninitialized);
  const int64_t got = file.Read(bytes.data(), size_t(length));
  file.Close();
  if (got < 0) return failed(ReadResult::CannotOpen, file.problem());
  bytes.truncate(qsizetype(got));
  const QString suffix = QFileInfo(path).suffix().toLower();
  QImage read;
  if (read.loadFromData(bytes) && !read.isNull()) {
    image = std::move(read);
    return ReadResult::Loaded;
  }
  const char* format = kitFormatOf(bytes, suffix);
  return format ? readWithKit(bytes, format, image) : ReadResult::BadFormat;
}

bool savePicture(const QImage& image, const std::string& path) {
  if (image.isNull() || path.empty()) return false;
  // The file is replaced by a rename: a name that is not a file (a
  // folder, a device, a FIFO) takes no picture.
  if (checkOutputTarget(path, {}) == OutputRefusal::NotAFile) return false;
  const QString file = toQString(path);
  QByteArray bytes;
  if (!encodePicture(image, file, bytes)) return false;
  QSaveFile out(file);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

std::string writePictureOutput(const QImage& image, const std::string& path, const std::vector<std::string>& inputs,
                               OutputFile& out) {
  if (const OutputRefusal refusal = checkOutputTarget(path, inputs); refusal != OutputRefusal::None)
    return fileProblem(path, refusalReason(refusal));
  QByteArray bytes;
  if (image.isNull() || !encodePicture(image, toQString(path), bytes)) return fileProblem(path, ENOMEM);
  if (!out.Create(path)) return fileProblem(path, out.reason());
  if (!out.WriteAllAndClose(out.TakeDescriptor(), bytes.constData(), size_t(bytes.size()))) {
    std::string problem = fileProblem(path, out.reason());
    out.Discard();
    return problem;
  }
  return {};
}

}  // namespace kes::imaging
