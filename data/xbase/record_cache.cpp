// The per-file records of the record cache: made for a slot when a run
// caches records, freed with the slot.
#include "data/xbase/record_cache.h"

#include <new>

#include "data/xbase/composite_xbase.h"

namespace kes {

int KesCompositeXbase::AllocFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  if (!s->recordCache) s->recordCache = new (std::nothrow) FileCacheRecord;
  return s->recordCache ? 0 : 1;
}

void KesCompositeXbase::FreeFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->recordCache) return;
  delete s->recordCache;
  s->recordCache = nullptr;
}

}  // namespace kes
