// The text export driver's entry points.
#include "drivers/driver_exports.h"
#include "drivers/text_driver.h"
#include "output/page_cursor.h"

using namespace kes;

namespace {
TextDriver& driver() {
  // One driver object serves every call, so what one entry leaves in it is there for the next.
  static TextDriver d;
  return d;
}
// Returned by both ordinal 2 and ordinal 8, so a line's height and a measured run's height agree.
// Change it here, not in one entry.
constexpr int32_t kRowHeight = 120;
}  // namespace

KES_DRIVER_EXPORT int32_t getAPIVersion() { return 1; }
// The version resource: 648.0.0.1.
const uint32_t kesFileVersion[2] = {648u << 16, 1};

// Fonts play no part in a character grid: every font is selected as it
// is, every line is one row and every character one column.
KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t*, int32_t, int32_t*) { return 1; }
// Font, attribute and size are ignored: size 8 and size 72 both give 120.
KES_DRIVER_EXPORT int32_t kes_ordinal_2(uint8_t*, int32_t, int32_t, int32_t, int32_t) { return kRowHeight; }
// Widths count columns, so the characters of a five-letter word add up to 5.
KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t*, int32_t, int32_t, int32_t, int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_4(uint8_t*, int32_t width) { return driver().measureWidth(width); }
KES_DRIVER_EXPORT int32_t kes_ordinal_5(uint8_t* job, int32_t height, int32_t print) {
  return driver().beginLine(job, height, print);
}
// The print flag is dropped here, though ordinal 5 passes its own to beginLine.
KES_DRIVER_EXPORT int32_t kes_ordinal_6(uint8_t* job, int32_t descent, int32_t) {
  return driver().endLine(job, descent);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_7(uint8_t* job, int32_t print) {
  return driverGuard(-1, [&] { return driver().eject(job, print); });
}
// Neither the text nor its length counts: an empty run also measures 120.
KES_DRIVER_EXPORT int32_t kes_ordinal_8(uint8_t*, const uint8_t*, int32_t, int32_t) { return kRowHeight; }
// The page description is only cast to bytes, so a null one reaches beginDoc as null.
KES_DRIVER_EXPORT int32_t kes_ordinal_9(uint8_t* job, void* pageDescription, void*, const void*, int32_t) {
  return driver().beginDoc(job, static_cast<const uint8_t*>(pageDescription));
}
KES_DRIVER_EXPORT int32_t kes_ordinal_10(uint8_t* job, int32_t bottomMargin) {
  return driver().spaceLeft(job, bottomMargin);
}
// The caller's result is ignored; endDoc gets the job alone.
KES_DRIVER_EXPORT int32_t kes_ordinal_11(uint8_t* job, int32_t) {
  return driverGuard(0, [&] { return driver().endDoc(job); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_12(uint8_t* job, int32_t topMargin, int32_t) {
  return driverGuard(0, [&] { return driver().newPage(job, topMargin); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_13(uint8_t* job, int32_t distance, int32_t) {
  return driver().skip(job, distance);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_14(uint8_t* job, const uint8_t* run, int32_t length) {
  return driverGuard(0, [&] { return driver().storeRun(job, run, length); });
}
// Gets no job, so endBand can work only on state the driver already holds.
KES_DRIVER_EXPORT int32_t kes_ordinal_18(uint8_t*, int32_t, int32_t) { return driver().endBand(); }
// The position comes from the job through PageCursor, not from the driver object.
KES_DRIVER_EXPORT int32_t kes_ordinal_22(uint8_t* job) { return PageCursor::position(job); }
