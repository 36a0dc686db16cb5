// The imaging kit's reader over GraphicsMagick: the bytes of a picture in
// a named format become rows of 8-bit RGBA pixels in a buffer the caller
// gives for the size read. Only bytes are read, never a file name, so a
// name cannot be taken for a coder or a command.
#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "outside/imagingkit/imaging_kit_module.h"

extern "C" __attribute__((visibility("default"))) int kes_imgkit_read(const void* bytes, size_t size,
                                                                       const char* format,
                                                                       KesKitPixels pixels, void* context) {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
  try {
    Magick::Image picture;
    picture.magick(format);
    try {
      picture.read(Magick::Blob(bytes, size));
    } catch (const Magick::Warning&) {
      // A warning still leaves a picture to use.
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
