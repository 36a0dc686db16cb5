/* A driver library for the loading tests. Built five times:
   VARIANT_VER3 / VARIANT_VER1: getAPIVersion answers 3 or 1;
   VARIANT_RES648: no getAPIVersion, version resource 648.0.0.1;
   VARIANT_RES6: no getAPIVersion, version resource 6.48.0.0;
   VARIANT_NOVER: neither. All take the imaging table and count it. */
#include <stdint.h>

#if defined(VARIANT_VER3)
int32_t getAPIVersion(void) { return 3; }
#elif defined(VARIANT_VER1)
int32_t getAPIVersion(void) { return 1; }
#elif defined(VARIANT_RES648)
const uint32_t kesFileVersion[2] = {648u << 16, 1};
#elif defined(VARIANT_RES6)
const uint32_t kesFileVersion[2] = {(6u << 16) | 48u, 0};
#endif

static int32_t imagingCalls;
int32_t pwImgFuncs(const uint8_t* record) {
  (void)record;
  return ++imagingCalls;
}
int32_t imagingCallCount(void) { return imagingCalls; }
