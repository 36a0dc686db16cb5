// Helpers for the exported entry points of the page drivers: C linkage,
// visible outside the library, declared with the types the program calls
// them with (a definition of another type does not compile), and no
// exception ever crossing into the caller.
#pragma once

#include <cstdint>
#include <type_traits>

#include "drivers/driver_guard.h"
#include "output/driver_api.h"

#define KES_DECLARE_ORDINAL(N) KES_DRIVER_EXPORT std::remove_pointer_t<kes::OrdinalFn<N>::type> kes_ordinal_##N

KES_DECLARE_ORDINAL(1);
KES_DECLARE_ORDINAL(2);
KES_DECLARE_ORDINAL(3);
KES_DECLARE_ORDINAL(4);
KES_DECLARE_ORDINAL(5);
KES_DECLARE_ORDINAL(6);
KES_DECLARE_ORDINAL(7);
KES_DECLARE_ORDINAL(8);
KES_DECLARE_ORDINAL(9);
KES_DECLARE_ORDINAL(10);
KES_DECLARE_ORDINAL(11);
KES_DECLARE_ORDINAL(12);
KES_DECLARE_ORDINAL(13);
KES_DECLARE_ORDINAL(14);
KES_DECLARE_ORDINAL(15);
KES_DECLARE_ORDINAL(17);
KES_DECLARE_ORDINAL(18);
KES_DECLARE_ORDINAL(19);
KES_DECLARE_ORDINAL(20);
KES_DECLARE_ORDINAL(21);
KES_DECLARE_ORDINAL(22);
KES_DECLARE_ORDINAL(23);
KES_DECLARE_ORDINAL(24);
KES_DECLARE_ORDINAL(25);
KES_DECLARE_ORDINAL(27);
KES_DECLARE_ORDINAL(29);
KES_DRIVER_EXPORT int32_t getAPIVersion();
KES_DRIVER_EXPORT const uint32_t kesFileVersion[2];
