// The entry points the page export drivers that lay out text with the
// report's fonts (RTF, HTML) share; each driver's file defines
// KES_PAGE_DRIVER_OBJECT (its driver object) and its own begin-document
// ordinal 9 and interface version before including this once.
#pragma once

#include "drivers/driver_exports.h"
#include "drivers/font_measure.h"
#include "output/page_cursor.h"

using namespace kes;

// The version resource: 648.0.0.1.
const uint32_t kesFileVersion[2] = {648u << 16, 1};

// No job comes with this call, so whatever the record supplies can only be kept by the driver
// object as a whole, for whichever job draws later.
KES_DRIVER_EXPORT int32_t pwImgFuncs(const uint8_t* record) {
  return KES_PAGE_DRIVER_OBJECT.takeImagingRecord(record);
}

// The job goes to fonts() on each call, so the font calls here keep no current job between them.
KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t* job, int32_t fontId, int32_t* style) {
  return KES_PAGE_DRIVER_OBJECT.fonts(job).selectFont(fontId, style);
}
// The last argument is accepted and dropped; the height depends on font, attribute and size alone.
KES_DRIVER_EXPORT int32_t kes_ordinal_2(uint8_t* job, int32_t fontId, int32_t attribute, int32_t size, int32_t) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.fonts(job).lineHeight(fontId, attribute, size); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t* job, int32_t ch, int32_t fontId, int32_t style, int32_t size) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.fonts(job).charWidth(ch, fontId, style, size); });
}
// Needs neither the job nor the driver object: the conversion is a static function of the width.
KES_DRIVER_EXPORT int32_t kes_ordinal_4(uint8_t*, int32_t width) { return FontMeasure::measureWidth(width); }
KES_DRIVER_EXPORT int32_t kes_ordinal_5(uint8_t* job, int32_t height, int32_t print) {
  return KES_PAGE_DRIVER_OBJECT.beginLine(job, height, print);
}
// The third argument is ignored, so only the descent reaches the driver object.
KES_DRIVER_EXPORT int32_t kes_ordinal_6(uint8_t* job, int32_t descent, int32_t) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.endLine(job, descent); });
}
// The guard is given -1 here, where the other guarded entries give 0, so the two kinds must not be
// merged into one helper with a fixed value.
KES_DRIVER_EXPORT int32_t kes_ordinal_7(uint8_t* job, int32_t print) {
  return driverGuard(-1, [&] { return KES_PAGE_DRIVER_OBJECT.eject(job, print); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_8(uint8_t* job, const uint8_t* run, int32_t length, int32_t) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.fonts(job).measureRun(run, length); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_10(uint8_t* job, int32_t bottomMargin) {
  return KES_PAGE_DRIVER_OBJECT.spaceLeft(job, bottomMargin);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_11(uint8_t* job, int32_t result) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.endDoc(job, result); });
}
// The third argument stops here; the driver object sees only the top margin.
KES_DRIVER_EXPORT int32_t kes_ordinal_12(uint8_t* job, int32_t topMargin, int32_t) {
  return KES_PAGE_DRIVER_OBJECT.newPage(job, topMargin);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_13(uint8_t* job, int32_t distance, int32_t) {
  return KES_PAGE_DRIVER_OBJECT.skip(job, distance);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_14(uint8_t* job, const uint8_t* run, int32_t length) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.storeRun(job, run, length); });
}
// This entry and the next answer 1 without touching the job or the driver object.
KES_DRIVER_EXPORT int32_t kes_ordinal_17(int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_18(uint8_t*, int32_t, int32_t) { return 1; }
// Shares lineOrBox with ordinal 23: true draws the record as a box, false as a single line.
KES_DRIVER_EXPORT int32_t kes_ordinal_19(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.lineOrBox(job, record, true); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_20(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.picture(job, record); });
}
// Reads the position straight from the job, so a driver object has to move it through PageCursor
// for this answer to be right.
KES_DRIVER_EXPORT int32_t kes_ordinal_22(uint8_t* job) { return PageCursor::position(job); }
KES_DRIVER_EXPORT int32_t kes_ordinal_23(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.lineOrBox(job, record, false); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_27(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.oleObject(job, record); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_29(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return KES_PAGE_DRIVER_OBJECT.chart(job, record); });
}
