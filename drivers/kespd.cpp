// The printer library's entry points: ordinals by number, the interface
// version and the imaging hand-over by name.
#include "drivers/driver_exports.h"
#include "drivers/printer_library.h"
#include "output/driver_api.h"

using namespace kes;

namespace {
PrinterLibrary& lib() {
  // Built on the first call and kept until the library unloads, so state held in it outlives a
  // single call. Guarded entries call lib() inside their lambda, which puts even that first
  // construction under driverGuard.
  static PrinterLibrary library;
  return library;
}
}  // namespace

KES_DRIVER_EXPORT int32_t getAPIVersion() { return 1; }
// The version resource: 648.0.0.1.
const uint32_t kesFileVersion[2] = {648u << 16, 1};

// Takes no job: the record goes to the one shared library object.
KES_DRIVER_EXPORT int32_t pwImgFuncs(const uint8_t* record) {
  return driverGuard(0, [&] { return lib().takeImagingRecord(record); });
}

// style is a writable pointer, so selectFont can change the caller's value through it.
KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t* job, int32_t fontId, int32_t* style) {
  return driverGuard(0, [&] { return lib().selectFont(job, fontId, style); });
}
// The unnamed last argument is accepted but dropped; it stays in the signature because the caller
// passes five.
KES_DRIVER_EXPORT int32_t kes_ordinal_2(uint8_t* job, int32_t fontId, int32_t attribute, int32_t size, int32_t) {
  return driverGuard(0, [&] { return lib().lineHeight(job, fontId, attribute, size); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t* job, int32_t ch, int32_t fontId, int32_t style, int32_t size) {
  return driverGuard(0, [&] { return lib().charWidth(job, ch, fontId, style, size); });
}
// Not guarded, and the job is ignored: the answer can rest only on the width and on what the
// library object already holds.
KES_DRIVER_EXPORT int32_t kes_ordinal_4(uint8_t*, int32_t width) { return lib().measureWidth(width); }
KES_DRIVER_EXPORT int32_t kes_ordinal_5(uint8_t* job, int32_t height, int32_t print) {
  return driverGuard(0, [&] { return lib().beginLine(job, height, print); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_6(uint8_t* job, int32_t descent, int32_t print) {
  return driverGuard(0, [&] { return lib().endLine(job, descent, print); });
}
// The one entry here that gives driverGuard -1; the other guarded ones give it 0, so keep the
// difference when copying an entry.
KES_DRIVER_EXPORT int32_t kes_ordinal_7(uint8_t* job, int32_t print) {
  return driverGuard(-1, [&] { return lib().eject(job, print); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_8(uint8_t* job, const uint8_t* run, int32_t length, int32_t) {
  return driverGuard(0, [&] { return lib().measureRun(job, run, length); });
}
// Only the job is passed on. beginDoc sees neither the page description nor the driver name, so it
// can't tell one call from another by them.
KES_DRIVER_EXPORT int32_t kes_ordinal_9(uint8_t* job, void*, void*, const void*, int32_t) {
  return driverGuard(0, [&] { return lib().beginDoc(job); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_10(uint8_t* job, int32_t bottomMargin) {
  return lib().spaceLeft(job, bottomMargin);
}
// The caller's result is handed on, so endDoc can treat different outcomes differently.
KES_DRIVER_EXPORT int32_t kes_ordinal_11(uint8_t* job, int32_t result) {
  return driverGuard(0, [&] { return lib().endDoc(job, result); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_12(uint8_t* job, int32_t topMargin, int32_t print) {
  return driverGuard(0, [&] { return lib().newPage(job, topMargin, print); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_13(uint8_t* job, int32_t distance, int32_t) {
  return lib().skip(job, distance);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_14(uint8_t* job, const uint8_t* run, int32_t length) {
  return driverGuard(0, [&] { return lib().storeRun(job, run, length); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_15(uint8_t* job) {
  return driverGuard(0, [&] { return lib().pageComplete(job); });
}
// Ordinals 17, 18 and 21 answer a constant 1 without touching the job or the library object.
KES_DRIVER_EXPORT int32_t kes_ordinal_17(int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_18(uint8_t*, int32_t, int32_t) { return 1; }
// Ordinals 19 and 23 share lineOrBox, and the flag is all that separates them: true here, false
// for 23. A change in lineOrBox reaches both.
KES_DRIVER_EXPORT int32_t kes_ordinal_19(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return lib().lineOrBox(job, record, true); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_20(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return lib().picture(job, record); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_21(uint8_t*) { return 1; }
// Reads through the library object with no guard, like ordinals 4, 10 and 13.
KES_DRIVER_EXPORT int32_t kes_ordinal_22(uint8_t* job) { return lib().currentY(job); }
KES_DRIVER_EXPORT int32_t kes_ordinal_23(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return lib().lineOrBox(job, record, false); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_24(uint8_t* job, const int32_t* update) {
  return driverGuard(0, [&] { return lib().playPage(job, update); });
}
// The middle argument is dropped; nextPage works from the job and runState alone.
KES_DRIVER_EXPORT int32_t kes_ordinal_25(uint8_t* job, uint32_t, int32_t runState) {
  return driverGuard(0, [&] { return lib().nextPage(job, runState); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_27(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return lib().oleObject(job, record); });
}
KES_DRIVER_EXPORT int32_t kes_ordinal_29(uint8_t* job, const uint8_t* record) {
  return driverGuard(0, [&] { return lib().chart(job, record); });
}

