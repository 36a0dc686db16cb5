// The key-index build before an Xbase run (see linked_indexes.h).
#include "document/linked_indexes.h"

#include <memory>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "platform/library_manager.h"

namespace kes {

namespace {

// The outside builder over one slot: true when it built the index, the
// slot's index name then ending in ".idx"; else the name keeps ".kesx".
bool RunOutsideIndexBuilder(XbaseFileSlot& s, IndexBuildWindow* window) {
  return BuildLinkIndexOutside(libraryManager().programDirectory(), s.indexName, s.path, s.keyExpression,
                               [window] { return window && window->pump(); });
}

}  // namespace

bool BuildLinkedIndex(CKesDoc& doc, int slot) {
  CKesComposite* c = doc.composite();
  XbaseFileSlot* s = c ? c->xbase().fileSlot(slot) : nullptr;
  if (!s || s->indexName.empty() || s->isRecordNumberLink()) return false;
  c->xbase().CloseLinkIndex(slot);
  const auto& open = doc.m_reportDialogs.indexBuildWindow;
  std::unique_ptr<IndexBuildWindow> window = open ? open(doc, s->alias, s->path) : nullptr;
  IndexBuildWindow* w = window.get();
  bool built = RunOutsideIndexBuilder(*s, w);
  if (!built && !(w && w->cancelled()))
    built = BuildLinkKeyIndex(s->path, s->keyExpression, s->indexName, [w](uint32_t n, uint32_t count) {
              if (!w) return false;
              w->showCount(n, count);
              return w->pump();
            }) == 0;
  return built;
}

bool BuildLinkedIndexes(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c) return false;
  KesCompositeXbase& x = c->xbase();
  for (int slot = 1; slot < 100; ++slot) {
    XbaseFileSlot* s = x.fileSlot(slot);
    if (!s || !s->keyIndexFlag || s->indexName.empty() || s->isRecordNumberLink()) continue;
    const bool built = BuildLinkedIndex(doc, slot);
    // The slot's index is open again after a failure too.
    const int reopened = x.PrepareLinkKeyFromIndex(slot);
    if (!built || reopened != 0) return false;
  }
  return true;
}

}  // namespace kes
