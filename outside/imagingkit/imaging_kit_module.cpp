// The imaging kit's reader over GraphicsMagick: the bytes of a picture in
// a named format become rows of 8-bit RGBA pixels in a buffer the caller
// gives for the size read. Only bytes are read, never a file name, so a
// name cannot be taken for a coder or a command.
//
// GraphicsMagick reads its delegate commands from the kit's own folder
// (delegates.mgk beside this library): PostScript and EPS are rendered by
// the system's Ghostscript, never by a program of that name found first
// on the search path. What GraphicsMagick and Ghostscript say of a picture
// they cannot read stays off the program's output: the caller answers the
// failure with its own message.
#include <Magick++.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "outside/imagingkit/imaging_kit_module.h"

namespace {

// The folder this library was loaded from.
std::string kitFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&kes_imgkit_read), &info) || !info.dli_fname) return std::string();
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void quietMessage(const MagickLib::ExceptionType, const char*, const char*) {}

// The standard output and error the kit's outside programs inherit, led
// nowhere while a picture is read, and the program's own given back.
class QuietStreams {
 public:
  QuietStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    m_out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    m_err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (m_out >= 0) ::dup2(null, 1);
    if (m_err >= 0) ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStreams() {
    if (m_out >= 0) ::dup2(m_out, 1), ::close(m_out);
    if (m_err >= 0) ::dup2(m_err, 2), ::close(m_err);
  }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;

 private:
  int m_out = -1, m_err = -1;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kes_imgkit_read(const void* bytes, size_t size,
                                                                       const char* format,
                                                                       KesKitPixels pixels, void* context) {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = kitFolder();
    if (!folder.empty()) setenv("MAGICK_CONFIGURE_PATH", folder.c_str(), 1);
    Magick::InitializeMagick(nullptr);
    MagickLib::SetErrorHandler(quietMessage);
    MagickLib::SetWarningHandler(quietMessage);
  });
  try {
    Magick::Image picture;
    picture.magick(format);
    {
      const QuietStreams quiet;
      try {
        picture.read(Magick::Blob(bytes, size));
      } catch (const Magick::Warning&) {
        // A warning still leaves a picture to use.
      }
    }
    const unsigned width = picture.columns(), height = picture.rows();
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return 0;
    for (unsigned y = 0; y < height; ++y) {
      uint8_t* row = pixels(context, width, height, y);
      if (!row) return 0;
      picture.write(0, int(y), width, 1, "RGBA", Magick::CharPixel, row);
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
