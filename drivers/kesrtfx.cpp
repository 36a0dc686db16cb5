// The RTF export driver's entry points.
#include "drivers/rtf_driver.h"

namespace {
kes::RtfDriver& driver() {
  static kes::RtfDriver d;
  return d;
}
}  // namespace

#define KES_PAGE_DRIVER_OBJECT driver()
#include "drivers/page_export_entries.h"

KES_DRIVER_EXPORT int32_t getAPIVersion() { return 1; }
// The first call, before the printer is set up, has no driver name; the
// document begins with the second.
KES_DRIVER_EXPORT int32_t kes_ordinal_9(uint8_t* job, void*, void*, const void* driverName, int32_t) {
  if (!job) return driverName ? -620 : 0;
  if (!driverName) return driverGuard(0, [&] { return driver().preCall(job); });
  return driverGuard(-626, [&] { return driver().beginDoc(job); });
}
