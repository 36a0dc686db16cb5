// What every driver's entry points share: C linkage and visibility, and
// no exception ever crossing into the caller.
#pragma once

#include <cstdint>

#define KES_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace kes {

// Runs an entry's work; a failure to get memory (or any other exception)
// answers the entry's failure value instead of unwinding into the caller.
template <class F>
int32_t driverGuard(int32_t onFailure, F&& work) {
  try {
    return work();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace kes
