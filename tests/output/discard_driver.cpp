/*
** A page driver that keeps the page position and discards everything
** else, for measuring the run and counting its allocations: lines are 120
** high, pages 7920, every call succeeds.
*/
#include "drivers/driver_exports.h"
#include "output/job_record.h"
#include "output/page_cursor.h"

using namespace kes;

namespace {
constexpr int32_t kLineHeight = 120;
// Equals 66 lines of kLineHeight (66 * 120 = 7920) when margins and skips take no room.
constexpr int32_t kPageHeight = 7920;
// Carries the baseline from kes_ordinal_5 to kes_ordinal_6. There is one value for the whole
// driver, not one per job, so a line must end before another begins, even on a different job.
int32_t g_baseline = 0;
}  // namespace

KES_DRIVER_EXPORT int32_t getAPIVersion() { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t*, int32_t, int32_t*) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t*, int32_t, int32_t, int32_t, int32_t) { return 20; }
KES_DRIVER_EXPORT int32_t kes_ordinal_4(uint8_t*, int32_t width) { return width; }
KES_DRIVER_EXPORT int32_t kes_ordinal_5(uint8_t* job, int32_t height, int32_t) {
  g_baseline = PageCursor::beginLine(job, height);
  return 1;
}
// Needs a preceding kes_ordinal_5 for the same line: it closes the line with whatever baseline was
// stored last, which is 0 if no line was ever begun.
KES_DRIVER_EXPORT int32_t kes_ordinal_6(uint8_t* job, int32_t descent, int32_t) {
  PageCursor::endLine(job, g_baseline, descent);
  return 1;
}
KES_DRIVER_EXPORT int32_t kes_ordinal_7(uint8_t*, int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_8(uint8_t*, const uint8_t*, int32_t, int32_t) { return kLineHeight; }
// The position comes from the job record, while the page height is fixed here, so only the bottom
// margin is the caller's choice.
KES_DRIVER_EXPORT int32_t kes_ordinal_10(uint8_t* job, int32_t bottomMargin) {
  return PageCursor::spaceLeft(job, bottomMargin, kPageHeight, 0);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_12(uint8_t* job, int32_t topMargin, int32_t) {
  PageCursor::newPage(job, topMargin, 0);
  return 1;
}
KES_DRIVER_EXPORT int32_t kes_ordinal_13(uint8_t* job, int32_t distance, int32_t) {
  PageCursor::skip(job, distance);
  return 1;
}
KES_DRIVER_EXPORT int32_t kes_ordinal_14(uint8_t*, const uint8_t*, int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_18(uint8_t*, int32_t, int32_t) { return 1; }
KES_DRIVER_EXPORT int32_t kes_ordinal_22(uint8_t* job) { return PageCursor::position(job); }
