/*
** FileCacheRecord: what the look-ahead over the next records saves of one
** file slot before it reads ahead, to put the file back afterwards.
*/
#pragma once

#include <cstdint>

namespace kes {

struct FileCacheRecord {
  uint32_t readState = 0;
  uint32_t fileFlags = 0;
  uint32_t currentRecord = 0;
};

}  // namespace kes
