// Relations between the files of a report: a related file (slot 1-99) is
// positioned by the value of a link field, through an index or as a
// record number. Scan relations make the scan tree the record walk
// traverses (the master its root); lookups hang on the node whose read
// positions them.
//
// Every walk up a chain of links is bounded by the slot count, and a
// relation that would close a cycle is refused: levels, the tree and the
// walk can rely on every chain ending at the master.
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "model/field_record.h"

namespace kes {

namespace {

// Levels grow by one per scan relation and there are fewer than 100 related slots, so no computed
// level can reach this mark.
constexpr uint8_t kUnresolved = 255;
// DefineRelation leaves these bits standing when a slot gets a new relation; RemoveRelation clears
// them with the rest.
constexpr uint8_t kRelKeptFlags = kRelKeyTypeFixed | kRelTerminateEmpty;
// The tree build borrows two read-state bits. BuildRelationTree clears both before and after its
// work, so whatever the record walk kept in them is lost by a rebuild.
constexpr uint32_t kReadPlaced = kReadScanFound;  // 0x800 while the tree is built
constexpr uint32_t kReadVisited = kReadDeleted;   // 0x08 while the tree is built
constexpr uint32_t kCreatedForRelation = kOptDoubtfulRelation;

bool eightByteKeys(uint32_t kind) {
  return kind == IndexKindIdx || kind == IndexKindCompactIdx || kind == IndexKindCdx;
}

}  // namespace

// Gives the file a link value is read from: 0 is the master, a positive slot a related file, and
// -1 a calculated field, a field that is no column or a slot without a file. Callers that climb a
// chain stop at both 0 and -1, while the level computation tells them apart.
int KesCompositeXbase::LinkFieldSlot(const FieldRecord* field) const {
  if (!field || field->fileSlot < 0 || (field->kind & (kKindCalculated | kKindNotColumn))) return -1;
  return fileSlot(field->fileSlot) ? field->fileSlot : -1;
}

bool KesCompositeXbase::IsScanRelation(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  return s && slot > 0 && s->isScan();
}

bool KesCompositeXbase::HasMatchLength(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  return s && slot > 0 && s->matchLength > 0;
}

// Sets the bit afresh from the match lengths, so a file whose length went back to 0 loses it. The
// master never gets it, because HasMatchLength refuses slot 0.
void KesCompositeXbase::MarkPartialKeyFiles() {
  for (int i = 0; i < kFileSlots; ++i) {
    if (XbaseFileSlot* s = fileSlot(i)) {
      s->readState &= ~kReadPartialKey;
      if (HasMatchLength(i)) s->readState |= kReadPartialKey;
    }
  }
}

// Translates the status the reader holds at this moment, so it has to be called before another
// reader call can replace it.
int KesCompositeXbase::mapIndexOpenError() const {
  switch (m_indexReader.indexStatus) {
    case IndexStatusNoMemory: return 3121;
    case IndexStatusReadError: return 3110;
    case 5: return 3111;
    case 8: return 3112;
    case IndexStatusBlockSize: return 3115;
    case IndexStatusNoTag: return 3116;
    case IndexStatusInvalid: return 3107;
    default: return 3106;
  }
}

// Only drops the index pointer: the caller must have closed the index and lowered m_openFiles
// already. The restored name is enough for PrepareLinkKeyFromIndex to open the index again.
void KesCompositeXbase::RestoreRelation(int slot, const std::string& indexName, uint8_t flags,
                                        uint32_t state) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return;
  s->indexName = indexName;
  s->relationFlags = flags;
  s->readState = state;
  s->index = nullptr;
}

// Opens the index of a related file's link and fits the key to the link
// by the rules of the index kinds: 0, kLinkIndexNotOpened when the file
// cannot be opened (the reader's status tells why), or the status of a
// key that does not fit. Nothing stays open after a failure.
int KesCompositeXbase::openLinkIndex(XbaseFileSlot* s, const FieldRecord* link, const std::string& indexName,
                                     int openOption, const std::string& tagName) {
  const uint32_t linkType = link->type();
  const bool numericLink = linkType == kKindNumeric;
  const bool dateLink = linkType == kKindDate || linkType == kKindDateTime;
  const bool charLink = linkType == 0;
  s->indexName = indexName;
  s->tagName = tagName;
  IndexFile* ix = nullptr;
  if (m_indexReader.OpenIndex(indexName, &ix, openOption, tagName) != 0 || !ix) return kLinkIndexNotOpened;
  // Counted as soon as the open succeeds, so that each later failure can go through
  // closeAndRestore, which closes the index and takes the count back together.
  ++m_openFiles;
  if (s->ansiText) ix->ansiKeys = 1;
  ix->dosCodePage = s->keyCodePage();
  auto closeAndRestore = [&](int status) {
    m_indexReader.CloseIndex(ix);
    --m_openFiles;
    return status;
  };
  if (ix->nullableKey) return closeAndRestore(3118);
  const uint32_t ik = ix->kind;
  // The slot may still carry the marks of an index of another kind, so they are cleared before the
  // new kind sets its own.
  s->readState &= ~(kReadNtxKeys | kReadBinaryKeys);
  s->fileFlags &= ~(kFileCompactIndex | kFileIndexKind8);
  if (ik == IndexKindNtx) s->readState |= kReadNtxKeys;
  if (eightByteKeys(ik)) {
    s->readState |= kReadBinaryKeys;
    // Holds only until the header is read and the link is found to fit; then the letter of the
    // link replaces it.
    ix->keyType = 'C';
  }
  if (ik == IndexKindMdx || ik == IndexKindCdx || ik == IndexKindWdxTag) s->fileFlags |= kFileCompactIndex;
  if (ik == IndexKindNsx) s->fileFlags |= kFileIndexKind8;
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  if (m_indexReader.ReadIndexHeader(ix, &letter, &expression, &expressionLength, &keyLength, &unique,
                                    &descending) != 0 ||
      keyLength < 1 || keyLength > kIndexMaxKeyLength)
    return closeAndRestore(m_indexReader.indexStatus == IndexStatusNoMemory ? 3121 : 3107);
  // The length counts one byte more for text keys, and the tests below expect that. With letter C
  // a key of 8 bytes gives 9 and one of 4 gives 5, which a numeric or date link of the eight-byte
  // kinds accepts; a key of 10 gives 11 and is refused with 3108.
  uint32_t bufferLength = uint32_t(keyLength);
  if (ik == IndexKindNtx || letter == 'C') bufferLength = uint32_t(keyLength) + 1;
  if (ik == IndexKindKesx && (letter == 'N' || letter == 'D')) bufferLength = 8;
  // The link must fit the key.
  bool fits = true;
  if (ik == IndexKindMdx) {
    fits = letter == 'D' ? dateLink : letter == 'C' ? charLink : (letter == 'N' || letter == 'F') ? numericLink : true;
  } else if (eightByteKeys(ik)) {
    if (numericLink || dateLink) fits = bufferLength == 9 || bufferLength == 5;
  } else if (ik == IndexKindNtx) {
    if (dateLink) fits = bufferLength == 9;
  } else if (letter == 'C') {
    fits = charLink;
  } else if (letter == 'N') {
    fits = numericLink || dateLink;
  }
  if (!fits) return closeAndRestore(3108);
  // An MDX index keeps the letter of its header. For the other kinds the link decides: a date link
  // on an N key is stored as D, so the key is later built from a date value.
  if (ik != IndexKindMdx) {
    letter = numericLink ? 'N' : dateLink ? 'D' : 'C';
    ix->keyType = uint8_t(letter);
    if (numericLink && eightByteKeys(ik)) bufferLength = 8;
  }
  s->index = ix;
  s->keyType = letter;
  s->keyLength = uint32_t(keyLength);
  // Keys are built in a buffer of the reader's size, so that the reader
  // may write back any key it finds.
  (void)bufferLength;
  return 0;
}

// The name stays in the slot, so the index can be opened again later. A second call finds no index
// and leaves the open count alone.
void KesCompositeXbase::CloseLinkIndex(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->index) return;
  m_indexReader.CloseIndex(s->index);
  s->index = nullptr;
  --m_openFiles;
}

int KesCompositeXbase::PrepareLinkKeyFromIndex(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  const FieldRecord* link = s && slot > 0 ? m_host.FieldByIndex(uint32_t(s->linkField)) : nullptr;
  if (!link || s->indexName.empty() || s->isRecordNumberLink()) return 3106;
  // The old index is closed first so that it does not count against the limit tested next. If the
  // open then fails, the slot is left without an index.
  CloseLinkIndex(slot);
  if (m_openFiles >= m_openFileLimit && ReleaseFileHandle() != 0) return 3094;
  const int status = openLinkIndex(s, link, s->indexName, 0, {});
  return status == kLinkIndexNotOpened ? mapIndexOpenError() : status;
}

// Kind 0 is a plain lookup, 1 an approximate one and 2 a scan. The arguments and the chain are
// checked before anything in the slot changes, so those refusals leave the old relation whole.
int KesCompositeXbase::DefineRelation(int childSlot, int32_t linkField, const std::string& indexName,
                                      int kind, uint8_t flags, int openOption,
                                      const std::string& tagName) {
  XbaseFileSlot* s = fileSlot(childSlot);
  FieldRecord* link = m_host.FieldByIndex(uint32_t(linkField));
  if (childSlot < 1 || !s || !link || kind < 0 || kind > 2) return 3106;
  const int parentSlot = LinkFieldSlot(link);
  // A link into the child itself or into a file whose chain reaches the
  // child would close a cycle.
  for (int p = parentSlot, steps = kFileSlots; p > 0 && steps-- > 0;) {
    if (p == childSlot) return 3106;
    const XbaseFileSlot* ps = fileSlot(p);
    p = ps ? LinkFieldSlot(m_host.FieldByIndex(uint32_t(ps->linkField))) : -1;
  }
  const uint8_t savedFlags = s->relationFlags;
  const uint32_t savedState = s->readState;
  const std::string savedName = s->indexName;
  const uint32_t savedFileFlags = s->fileFlags;
  auto restore = [&](int status) {
    RestoreRelation(childSlot, savedName, savedFlags, savedState);
    s->fileFlags = savedFileFlags;
    return status;
  };
  // The old index goes before the new one is opened, so after a failure the slot has its old name
  // and flags back but no open index.
  if (s->index) {
    m_indexReader.CloseIndex(s->index);
    s->index = nullptr;
    --m_openFiles;
  }
  // Clears the approximate, scan and record number bits of an earlier relation, which would
  // otherwise mix with the new kind. Kept flags that are already set stay set even when the caller
  // passes them as 0.
  s->relationFlags &= kRelKeptFlags;
  const bool numericLink = link->type() == kKindNumeric;

  // A name beginning with byte 0xFF asks for a record number link: no index is opened, and the
  // link must be numeric. The single byte is stored as the name so that it is not empty, and
  // PrepareFilesForRun therefore still gives the slot a key buffer.
  if (!indexName.empty() && uint8_t(indexName[0]) == 0xFF) {
    s->readState &= ~(kReadNtxKeys | kReadBinaryKeys);
    s->fileFlags &= ~(kFileCompactIndex | kFileIndexKind8);
    s->relationFlags |= kRelRecordNumber;
    s->indexName = std::string(1, char(0xFF));
    if (!numericLink) return restore(3108);
    s->keyLength = 8;
    s->keyType = 'N';
  } else {
    if (m_openFiles >= m_openFileLimit && ReleaseFileHandle() != 0) return restore(3094);
    const int status = openLinkIndex(s, link, indexName, openOption, tagName);
    if (status == kLinkIndexNotOpened && s->keyIndexFlag) return 3119;
    if (status != 0) return restore(status == kLinkIndexNotOpened ? mapIndexOpenError() : status);
  }
  if (!s->keyBuffer) {
    s->keyBuffer.reset(new (std::nothrow) uint8_t[kIndexKeyBufferSize]);
    if (!s->keyBuffer) return restore(3121);
  }
  // The buffer may be left from an earlier relation, so it is cleared even when it was not newly
  // allocated.
  std::memset(s->keyBuffer.get(), 0, kIndexKeyBufferSize);

  s->relationFlags |= uint8_t(flags & ~kRelKeptFlags);
  s->relationFlags |= uint8_t(flags & kRelKeptFlags);
  if (kind == 1) s->relationFlags |= kRelApproximate;
  if (kind == 2) s->relationFlags |= kRelScan;
  s->linkField = linkField;
  link->kind |= kKindJoinKey;
  // Counts the relations that use the field, so that RemoveRelation takes the join mark away only
  // with the last one. The count stops at 255 instead of wrapping to 0.
  if (link->joinKeyUses < 255) ++link->joinKeyUses;

  // The order matters: the marks are read through the link field just stored, and the tree build
  // compares the levels computed before it.
  PassLinkMarks(childSlot);
  ComputeRelationLevels();
  BuildRelationTree();
  return 0;
}

// The columns of a related file are only as current as the link that positions it, so they take
// over its previous and on-total marks. One call reaches one file; files linked further down need
// a call of their own. The result tells whether any field changed.
bool KesCompositeXbase::PassLinkMarks(int slot) {
  const XbaseFileSlot* s = fileSlot(slot);
  const FieldRecord* link = s && slot > 0 ? m_host.FieldByIndex(uint32_t(s->linkField)) : nullptr;
  if (!link) return false;
  uint32_t derived = link->kind & kKindPrevious;
  int32_t reference = 0;
  // A link that itself depends on a total passes on the total it refers to, while a link that is a
  // total passes on itself. Every file down the chain thus refers to the same original total.
  if (link->kind & kKindOnTotal) {
    derived |= kKindOnTotal;
    reference = link->linkedField;
  } else if (link->flags & kFlagTotal) {
    derived |= kKindOnTotal;
    reference = s->linkField;
  }
  bool changed = false;
  for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList) {
    if (f->fileSlot != slot || (f->kind & (kKindCalculated | kKindDuplicate | kKindNotColumn))) continue;
    const uint32_t kind = (f->kind & ~uint32_t(kKindPrevious | kKindOnTotal)) | derived;
    // Without a derived mark the field keeps its own reference. With only the previous mark the
    // reference becomes 0.
    const int32_t linked = derived ? reference : f->linkedField;
    changed = changed || kind != f->kind || linked != f->linkedField;
    f->kind = kind;
    f->linkedField = linked;
  }
  return changed;
}

// Answers the link of a lookup that cannot be positioned by an ordinary record read because its
// value hangs on a total. Scans and slots without a link give null.
const FieldRecord* KesCompositeXbase::DeferredLookupLink(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  if (!s || slot == 0 || s->isScan() || s->linkField < 0) return nullptr;
  const FieldRecord* link = m_host.FieldByIndex(uint32_t(s->linkField));
  return link && ((link->kind & kKindOnTotal) || (link->flags & (kFlagTotal | 0x40))) ? link : nullptr;
}

void KesCompositeXbase::RemoveRelation(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || slot == 0) return;
  if (s->index) {
    m_indexReader.CloseIndex(s->index);
    s->index = nullptr;
    --m_openFiles;
  }
  s->indexName.clear();
  s->readState &= ~kReadPartialKey;
  s->relationFlags = 0;
  s->keyType = 0;
  // The link is fetched before the slot forgets its number, and the slot forgets it before the
  // field may be deleted, so the slot never refers to a deleted field.
  FieldRecord* link = m_host.FieldByIndex(uint32_t(s->linkField));
  s->linkField = -1;
  if (link) {
    if (link->joinKeyUses) --link->joinKeyUses;
    if (link->joinKeyUses == 0) {
      link->kind &= ~uint32_t(kKindJoinKey);
      if (link->options & kCreatedForRelation) m_host.DeleteField(link, 0);
    }
  }
  ComputeRelationLevels();
  BuildRelationTree();
}

// A level is the number of scan relations from the master down to the file; a lookup has the level
// of the file it hangs on. Answers 1 when a slot with a link stays unresolved.
int KesCompositeXbase::ComputeRelationLevels() {
  if (XbaseFileSlot* m = fileSlot(0)) m->relationLevel = 0;
  for (int i = 1; i < kFileSlots; ++i)
    if (XbaseFileSlot* s = fileSlot(i)) s->relationLevel = kUnresolved;
  // A parent may have a higher slot number than its child, so passes repeat until one changes
  // nothing. With scan 1 linked to scan 2 and scan 2 to the master, the first pass gives slot 2
  // level 1, the second gives slot 1 level 2, and the third ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 1; i < kFileSlots; ++i) {
      XbaseFileSlot* s = fileSlot(i);
      if (!s || s->relationLevel != kUnresolved) continue;
      const FieldRecord* link = m_host.FieldByIndex(uint32_t(s->linkField));
      if (!link) continue;
      // Such a link never gets a level, and neither does a file that depends on it; orderLookups
      // and NextScanChild then leave them out.
      if (link->tableSlot == kSlotPageLevel || link->tableSlot == kSlotExcluded) continue;
      int p = LinkFieldSlot(link);
      int parentLevel;
      // A link without a file of its own, such as a calculated field, counts as hanging on the
      // master.
      if (p < 0) {
        parentLevel = 0;
      } else {
        const XbaseFileSlot* ps = fileSlot(p);
        if (!ps || ps->relationLevel == kUnresolved) continue;
        parentLevel = ps->relationLevel;
      }
      s->relationLevel = uint8_t(parentLevel + (s->isScan() ? 1 : 0));
      changed = true;
    }
  }
  for (int i = 1; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = fileSlot(i); s && s->relationLevel == kUnresolved && s->linkField >= 0)
      return 1;
  return 0;
}

// The search includes the slot itself, so a scan answers its own number. The master, a negative
// slot and a chain without a scan all give 0.
int KesCompositeXbase::ScanAncestor(int slot) const {
  for (int steps = kFileSlots; slot > 0 && steps-- > 0;) {
    const XbaseFileSlot* s = fileSlot(slot);
    if (!s) return 0;
    if (s->isScan()) return slot;
    slot = LinkFieldSlot(m_host.FieldByIndex(uint32_t(s->linkField)));
  }
  return 0;
}

// The search starts at the file of the link, not at the slot itself. If scan 3 links to lookup 2
// and lookup 2 to scan 1, the parent of 3 is 1, so lookups never appear as tree nodes.
XbaseFileSlot* KesCompositeXbase::ScanParentOf(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  if (!s || slot == 0) return fileSlot(0);
  return fileSlot(ScanAncestor(LinkFieldSlot(m_host.FieldByIndex(uint32_t(s->linkField)))));
}

// Fields of the master, and of a scan that is the only child of its parent, are always final. With
// siblings the value counts only while that scan is open. This reads the parent and sibling links,
// so the tree must have been built.
bool KesCompositeXbase::IsFieldValueFinal(const FieldRecord* field) const {
  int slot = LinkFieldSlot(field);
  if (slot <= 0) return true;
  const XbaseFileSlot* a = fileSlot(ScanAncestor(slot));
  if (!a || a->number == 0) return true;
  const XbaseFileSlot* first = a->parent ? a->parent->firstChild : a;
  if (first == a && !a->nextSibling) return true;
  return a->readState & kReadScanOpen;
}

XbaseFileSlot* KesCompositeXbase::NextScanChild(XbaseFileSlot* previous, XbaseFileSlot* parent) {
  // Old links are only hints and are tested like any other slot, since the relation may have
  // changed. The placed bit keeps a child from being taken twice and so ends the caller's loop.
  auto candidate = [&](XbaseFileSlot* c) {
    return c && c->number > 0 && c->isScan() && !(c->readState & kReadPlaced) &&
           c->relationLevel == parent->relationLevel + 1 && ScanParentOf(c->number) == parent;
  };
  // The order of the last build survives a rebuild.
  XbaseFileSlot* hint = previous ? previous->nextSibling : parent->firstChild;
  if (candidate(hint)) return hint;
  for (int i = 1; i < kFileSlots; ++i)
    if (candidate(fileSlot(i))) return fileSlot(i);
  return nullptr;
}

void KesCompositeXbase::orderLookups() {
  // A lookup whose link belongs to another lookup follows it.
  m_lookupCount = 0;
  std::array<bool, kFileSlots> placed{};
  for (bool added = true; added;) {
    added = false;
    for (int i = 1; i < kFileSlots; ++i) {
      XbaseFileSlot* s = fileSlot(i);
      if (!s || placed[size_t(i)] || s->isScan() || s->linkField < 0 || s->relationLevel == kUnresolved)
        continue;
      int p = LinkFieldSlot(m_host.FieldByIndex(uint32_t(s->linkField)));
      // If lookup 1 links into lookup 2, slot 1 waits in the first pass while 2 is placed, and
      // follows in the second: the order is 2, 1. A link into a scan or the master need not wait,
      // as those are read by the walk itself.
      if (p > 0 && !fileSlot(p)->isScan() && !placed[size_t(p)]) continue;
      placed[size_t(i)] = true;
      m_lookupOrder[size_t(m_lookupCount++)] = int8_t(i);
      s->chainNode = fileSlot(ScanAncestor(i));
      added = true;
    }
  }
}

void KesCompositeXbase::BuildRelationTree() {
  XbaseFileSlot* master = fileSlot(0);
  for (int i = 0; i < kFileSlots; ++i) {
    XbaseFileSlot* s = fileSlot(i);
    if (!s) continue;
    s->readState &= ~(kReadPlaced | kReadVisited);
    // Scans keep their old links here, because NextScanChild reads them as the order of the last
    // build.
    if (i > 0 && !s->isScan()) s->firstChild = s->parent = s->nextSibling = s->prevSibling = nullptr;
  }
  orderLookups();
  if (!master) return;
  master->prevSibling = master->nextSibling = nullptr;
  // The master is its own parent, so a climb along parent pointers has to stop at slot 0 and not
  // at null.
  master->parent = master;
  master->readState |= kReadPlaced;
  // Level by level, from the master down.
  XbaseFileSlot* levelFirst = master;
  for (int guard = 0; levelFirst && guard < kFileSlots; ++guard) {
    for (XbaseFileSlot* node = levelFirst; node;) {
      node->readState |= kReadVisited;
      XbaseFileSlot* previous = nullptr;
      // NextScanChild looks at the old nextSibling or firstChild before the body overwrites it,
      // which is what carries the old order over.
      while (XbaseFileSlot* child = NextScanChild(previous, node)) {
        if (previous) previous->nextSibling = child;
        else node->firstChild = child;
        child->prevSibling = previous;
        child->parent = node;
        child->readState |= kReadPlaced;
        previous = child;
      }
      // Cuts the link left from the last build, which could otherwise lead on to a scan that now
      // belongs elsewhere.
      if (previous) previous->nextSibling = nullptr;
      else node->firstChild = nullptr;
      XbaseFileSlot* next = node->number == 0 ? nullptr : node->nextSibling;
      // A sibling chain holds the children of one parent only. When it ends, the nodes of this
      // level under other parents are found by sweeping the slots for those placed but not yet
      // visited.
      if (!next) {
        for (int i = 0; i < kFileSlots && !next; ++i) {
          XbaseFileSlot* s = fileSlot(i);
          if (s && (s->readState & kReadPlaced) && !(s->readState & kReadVisited) &&
              s->relationLevel == node->relationLevel && (i == 0 || s->isScan()))
            next = s;
        }
      }
      node = next;
    }
    // The next level starts at the first child of the level's first node
    // that has children.
    XbaseFileSlot* nextFirst = nullptr;
    for (XbaseFileSlot* n = levelFirst; n && !nextFirst; n = n->number == 0 ? nullptr : n->nextSibling)
      nextFirst = n->firstChild;
    // The loop above sees only the siblings of the level's first node. If just a node under
    // another parent has children, this sweep finds them through their level and placed bit.
    if (!nextFirst) {
      for (int i = 0; i < kFileSlots && !nextFirst; ++i) {
        XbaseFileSlot* s = fileSlot(i);
        if (s && s->isScan() && s->number > 0 && s->relationLevel == levelFirst->relationLevel + 1 &&
            (s->readState & kReadPlaced) && s->parent && s->parent->firstChild)
          nextFirst = s->parent->firstChild;
      }
    }
    levelFirst = nextFirst;
  }
  for (int i = 0; i < kFileSlots; ++i)
    if (XbaseFileSlot* s = fileSlot(i)) s->readState &= ~(kReadPlaced | kReadVisited);
  BuildEvaluationChains();
}

// Walks the tree in preorder on a stack shared by all callers: a master with children 1 and 3,
// where 1 has child 2, gives 0, 1, 2, 3. After the null at the end the depth is 0, not negative,
// so a new walk must be begun before the next call.
XbaseFileSlot* KesCompositeXbase::NextRelationNode() {
  if (m_walkDepth < 0) {
    XbaseFileSlot* master = fileSlot(0);
    if (!master) return nullptr;
    m_walkStack[0] = master;
    m_walkDepth = 0;
    return master;
  }
  XbaseFileSlot* top = m_walkStack[size_t(m_walkDepth)];
  if (top->firstChild && m_walkDepth + 1 < kWalkDepth) {
    m_walkStack[size_t(++m_walkDepth)] = top->firstChild;
    return top->firstChild;
  }
  while (m_walkDepth > 0 && !m_walkStack[size_t(m_walkDepth)]->nextSibling) --m_walkDepth;
  if (m_walkDepth == 0) return nullptr;
  XbaseFileSlot*& at = m_walkStack[size_t(m_walkDepth)];
  at = at->nextSibling;
  return at;
}

// Restarts the shared walk, so it must not be called in the middle of another one. The walk stays
// at the node found, and NextRelationNode goes on from there; level 0 gives the master.
XbaseFileSlot* KesCompositeXbase::FindRelationNode(int level) {
  BeginRelationWalk();
  while (XbaseFileSlot* n = NextRelationNode())
    if (n->relationLevel == level) return n;
  return nullptr;
}

}  // namespace kes
