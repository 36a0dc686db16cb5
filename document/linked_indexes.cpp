// The key-index build before an Xbase run (see linked_indexes.h).
#include "document/linked_indexes.h"

#include <memory>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "output/kesdoc_output.h"
#include "platform/library_manager.h"
#include "platform/tempfiles.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Rebuilds the linked tables' key indexes slot by slot and turns the outcome into a run state.
// BuildLinkedIndexesForRun calls BuildLinkedIndexes, which calls BuildLinkedIndex for the slots
// that qualify; that tries the outside builder first and the built-in build second, both polling
// the same progress window. A failure's text travels back through an optional string, which a
// cancel leaves untouched.
constexpr char kKeyIndexFailed[] = "Unable to create Vantry file %s, Key Expression: %s";
constexpr uint32_t kStrReportCanceled = 1023;

// The outside builder over one slot: true when it built the index, the
// slot's index name then ending in ".idx"; else the name keeps ".kesx".
bool RunOutsideIndexBuilder(XbaseFileSlot& s, IndexBuildWindow* window) {
  return BuildLinkIndexOutside(libraryManager().programDirectory(), s.indexName, s.path, s.keyExpression,
                               [window] { return window && window->pump(); });
}

}  // namespace

// With an empty index name, the temporary folder's problem takes the file's place in the message.
std::string KeyIndexFailureText(const std::string& index, const std::string& expression, const std::string& why) {
  std::string text = formatMessageText(kKeyIndexFailed, {index.empty() ? privateTempFolderProblem() : index, expression});
  if (!why.empty()) text += " (" + why + ")";
  return text;
}

bool BuildLinkedIndex(CKesDoc& doc, int slot, std::string* failure) {
  CKesComposite* c = doc.composite();
  XbaseFileSlot* s = c ? c->xbase().fileSlot(slot) : nullptr;
  if (!s || s->isRecordNumberLink()) return false;
  if (s->indexName.empty()) {
    if (failure) *failure = KeyIndexFailureText({}, s->keyExpression, {});
    return false;
  }
  // The slot's index is closed before its file is built, and stays closed on return:
  // BuildLinkedIndexes opens it again with PrepareLinkKeyFromIndex.
  c->xbase().CloseLinkIndex(slot);
  const auto& open = doc.m_reportDialogs.indexBuildWindow;
  std::unique_ptr<IndexBuildWindow> window = open ? open(doc, s->alias, s->path) : nullptr;
  IndexBuildWindow* w = window.get();
  if (RunOutsideIndexBuilder(*s, w)) return true;
  // Without this test, a cancel during the outside build would start the second build straight
  // after it.
  if (w && w->cancelled()) return false;
  const int result = BuildLinkKeyIndex(s->path, s->keyExpression, s->indexName, [w](uint32_t n, uint32_t count) {
    if (!w) return false;
    w->showCount(n, count);
    return w->pump();
  });
  if (result == 0) return true;
  if (failure && !(w && w->cancelled()) && result != NdxCancelled)
    *failure = KeyIndexFailureText(s->indexName, s->keyExpression, LinkKeyBuildProblem(result, s->path, s->indexName));
  return false;
}

bool BuildLinkedIndexes(CKesDoc& doc, std::string* failure) {
  CKesComposite* c = doc.composite();
  if (!c) return false;
  KesCompositeXbase& x = c->xbase();
  for (int slot = 1; slot < 100; ++slot) {
    XbaseFileSlot* s = x.fileSlot(slot);
    // A slot without an index name is passed over here, while BuildLinkedIndex called directly
    // reports it as a failure.
    if (!s || !s->keyIndexFlag || s->indexName.empty() || s->isRecordNumberLink()) continue;
    const bool built = BuildLinkedIndex(doc, slot, failure);
    // The slot's index is open again after a failure too.
    const int reopened = x.PrepareLinkKeyFromIndex(slot);
    if (!built || reopened != 0) return false;
  }
  return true;
}

int BuildLinkedIndexesForRun(CKesDoc& doc) {
  // Stays empty unless a build fails without being cancelled; whether it holds text picks both the
  // message shown and the state returned.
  std::string failure;
  if (BuildLinkedIndexes(doc, &failure)) return kRunGoOn;
  doc.messages().ShowError(failure.empty() ? std::string(resourceString(kStrReportCanceled)) : failure);
  return failure.empty() ? kRunCancelled : kRunFailed;
}

}  // namespace kes
