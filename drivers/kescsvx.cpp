// The text data driver's entry points (text data files, merge files).
#include "drivers/text_data.h"

namespace {
kes::TextDataWriter& driver() {
  static kes::TextDataWriter d;
  return d;
}
}  // namespace

KES_RECORD_DRIVER_ENTRIES(driver)
