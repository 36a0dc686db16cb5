// The HTML export driver's entry points. Its interface version is 2: the
// export's options come with the job.
#include "drivers/html_driver.h"

namespace {
kes::HtmlDriver& driver() {
  static kes::HtmlDriver d;
  return d;
}
}  // namespace

#define KES_PAGE_DRIVER_OBJECT driver()
#include "drivers/page_export_entries.h"

KES_DRIVER_EXPORT int32_t getAPIVersion() { return 2; }
KES_DRIVER_EXPORT int32_t kes_ordinal_9(uint8_t* job, void* pageDescription, void*, const void*, int32_t) {
  if (!job) return -620;
  return driverGuard(-626, [&] { return driver().beginDoc(job, static_cast<const uint8_t*>(pageDescription)); });
}
