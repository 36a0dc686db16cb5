/*
** A recording record driver for the export tests: ordinal 1 logs the
** export file name and each column the filter lets through with what the
** describe callback said of it ("1 file=NAME NAME:C10.0"), ordinal 2 logs
** each value, ordinal 3 logs "3". Built twice: kesrecexport with all
** three ordinals, kesrecnoput without ordinal 2.
**
** Named entries for the test: kesRecordLog() (the log so far),
** kesRecordReset() (empty log, ordinal 1 succeeds), kesRecordFailBegin(s)
** (ordinal 1 answers 0 with status s in the job block).
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "output/record_job.h"
#include "platform/bytes.h"

using namespace kes;

namespace {
std::string g_recordLog;
int32_t g_failStatus = 0;
}  // namespace

#define KES_RECORDING_EXPORT extern "C" __attribute__((visibility("default")))

using FilterFn = int32_t (*)(const void*);
using DescribeFn = int32_t (*)(const void*, uint8_t*);

KES_RECORDING_EXPORT int32_t getAPIVersion() { return 1; }
KES_RECORDING_EXPORT const char* kesRecordLog() { return g_recordLog.c_str(); }
KES_RECORDING_EXPORT void kesRecordReset() {
  g_recordLog.clear();
  g_failStatus = 0;
}
KES_RECORDING_EXPORT void kesRecordFailBegin(int32_t status) { g_failStatus = status; }

KES_RECORDING_EXPORT int32_t kes_ordinal_1(uint8_t* job, const void* const* items, FilterFn filter,
                                           DescribeFn describe) {
  const char* name = reinterpret_cast<const char*>(job + kRecJobFileName);
  g_recordLog += "1 file=" + std::string(name, strnlen(name, kRecJobFileNameSize));
  for (const void* const* p = items; p && *p; ++p) {
    if (filter && !filter(*p)) continue;
    uint8_t d[kFieldDescriptionSize] = {};
    if (!describe || !describe(*p, d)) {
      g_recordLog += " ?";
      continue;
    }
    const char* column = nullptr;
    std::memcpy(&column, d + kDescName, sizeof column);
    g_recordLog += " " + std::string(column ? column : "") + ":" + char(d[kDescType]) +
                   std::to_string(int32_t(loadU32(d + kDescWidth))) + "." +
                   std::to_string(int32_t(loadU32(d + kDescDecimals)));
  }
  g_recordLog += "\n";
  if (g_failStatus) {
    storeU32(job + kRecJobStatus, uint32_t(g_failStatus));
    // A file that cannot be made or written: the reason where the name stood.
    if (g_failStatus == 2 || g_failStatus == 4) {
      std::memset(job + kRecJobFileName, 0, kRecJobFileNameSize);
      std::strcpy(reinterpret_cast<char*>(job + kRecJobFileName), "No space left on device");
    }
    return 0;
  }
  return 1;
}

#ifndef KES_RECORDING_NO_PUT
KES_RECORDING_EXPORT int32_t kes_ordinal_2(uint8_t*, const void*, const char* value, const char*, int32_t nullState,
                                           FilterFn, int32_t (*)(const void*, const void*)) {
  g_recordLog += "2 " + std::string(value ? value : "") + (nullState ? " null" : "") + "\n";
  return 1;
}
#endif

KES_RECORDING_EXPORT int32_t kes_ordinal_3(uint8_t*) {
  g_recordLog += "3\n";
  return 1;
}
