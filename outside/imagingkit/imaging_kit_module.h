// The imaging kit module's one entry, bound by name at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// The buffer of one row (width RGBA pixels) of a picture height rows tall.
using KesKitPixels = uint8_t* (*)(void* context, unsigned width, unsigned height, unsigned row);

// Reads the picture in the bytes as the named format (GraphicsMagick's
// coder name): 1 when every row was written, 0 when it is no picture.
extern "C" int kes_imgkit_read(const void* bytes, size_t size, const char* format, KesKitPixels pixels,
                               void* context);
using KesKitRead = decltype(&kes_imgkit_read);
