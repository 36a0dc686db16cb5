// Runs a block of a test in one edition and restores the one before.
#pragma once

#include "platform/edition.h"

namespace kes::test {

struct EditionScope {
  explicit EditionScope(Edition e) : saved(edition()) { setEdition(e); }
  ~EditionScope() { setEdition(saved); }
  EditionScope(const EditionScope&) = delete;
  EditionScope& operator=(const EditionScope&) = delete;
  Edition saved;
};

}  // namespace kes::test
