// The record walk: each call of mfrdnext delivers one combination of
// records, the next master record within its scope with one record (or
// the blank record) of every related file, walking the scan tree depth
// first. A node's lookups are read when the node's sibling group reads a
// record; a scan node's group is opened by a search and stepped through
// record by record. The combination's record numbers can be stored as a
// list of 4-byte entries and read back with ReadRecordCombination.
//
// Read state bits of a node: 0x400 its scan group is open, 0x800 the
// group found a record in this descent, 0x10 the group advanced in this
// read, 0x20 the file is on its blank record because its link was empty,
// 0x40 the last search failed. Nothing is allocated per record.
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "model/field_record.h"

namespace kes {

namespace {

constexpr int kChainSkip = -1;

XbaseFileSlot* firstSibling(XbaseFileSlot* n) {
  return n->number > 0 && n->parent && n->parent->firstChild ? n->parent->firstChild : n;
}

// Whether a lookup read with node a is read with node b (the same sibling
// group, or both the master).
bool sameGroup(const XbaseFileSlot* a, const XbaseFileSlot* b) {
  if (a == b) return true;
  return a && b && a->number > 0 && b->number > 0 && a->parent == b->parent;
}

}  // namespace

int KesCompositeXbase::ReadFileRecord(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  // A record number outside the table comes from a damaged index.
  if (s->currentRecord == 0 || s->currentRecord > s->recordCount) {
    if (m_host.status() == 0) {
      m_host.SetStatusOnce(3107);
      m_failedSlot = slot;
    }
    return m_host.status();
  }
  int r = loadRecord(slot);
  pollAbort();
  if (r != 0) return r;
  const bool deleted = s->record[0] == '*';
  if (deleted) s->readState |= kReadDeleted;
  else s->readState &= ~kReadDeleted;
  return (deleted ? m_readDeleted : m_readUndeleted) ? 0 : 1;
}

void KesCompositeXbase::MarkRecordRejected() {
  for (XbaseFileSlot* s : m_fileSlots)
    if (s) s->readState |= kReadKeepValues;
}

void KesCompositeXbase::RestoreFileScanFlags() {
  for (XbaseFileSlot* s : m_fileSlots) {
    if (!s) continue;
    s->readState &= ~kReadScanOpenCopy;
    if (s->readState & kReadScanOpen) s->readState |= kReadScanOpenCopy;
  }
}

void KesCompositeXbase::ClearScanLookupFailures() {
  for (XbaseFileSlot* s : m_fileSlots)
    if (s && s->isScan()) s->readState &= ~kReadNotFound;
}

bool KesCompositeXbase::IsScanGroupStart(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  return s && (s->readState & kReadGroupAdvanced);
}

// Reads the lookups of the node's sibling group, in the order their links
// depend on each other. 0, kChainSkip, or a status.
int KesCompositeXbase::readChain(XbaseFileSlot* node) {
  for (int k = 0; k < m_lookupCount; ++k) {
    XbaseFileSlot* l = fileSlot(m_lookupOrder[size_t(k)]);
    if (!l || !sameGroup(l->chainNode, node)) continue;
    // A link that waits for the record's totals is read after them.
    if (DeferredLookupLink(l->number)) continue;
    int r = ReadRelatedRecord(l->number);
    if (r > 1) return r;
    if (r == 1) {
      const uint8_t rule = l->relationFlags & kRelNoMatchMask;
      if (rule == kRelNoMatchSkip) return kChainSkip;
      if (rule == kRelNoMatchMask) {
        if (m_host.status() == 0) {
          m_host.SetStatusOnce(3073);
          m_failedSlot = l->number;
        }
        return m_host.status();
      }
      l->currentRecord = 0;
    }
    lmfrdflds(l->number);
    if (int s = m_host.status()) return s;
  }
  return 0;
}

// The blank record for a node whose group has ended.
void KesCompositeXbase::blankNode(XbaseFileSlot* node) {
  node->readState &= ~kReadScanOpen;
  node->currentRecord = 0;
  lmfrdflds(node->number);
  node->readState = (node->readState | kReadKeepValues) & ~kReadGroupAdvanced;
}

int KesCompositeXbase::nextMasterRecord(XbaseFileSlot* master) {
  if (!master->index) {
    for (;;) {
      if (m_abortFlag) return 3074;
      const uint32_t next = master->currentRecord + 1;
      if (next > m_scopeEnd || next > master->recordCount) return 3075;
      master->currentRecord = next;
      int r = ReadFileRecord(0);
      if (r == 0) return 0;
      if (r != 1) return r;
    }
  }
  int r = NextIndexRecord(0, false);
  if (r == 1) return 3075;
  if (r == 0 && m_abortFlag) return 3074;
  return r;
}

int KesCompositeXbase::mfrdnext(XbaseAbortCallback abort, void* context, int previousStatus) {
  const bool continuing = previousStatus == 3077;
  m_failedSlot = -1;
  m_host.ClearStatus();
  m_abortFlag = false;
  m_abortCallback = abort;
  m_abortContext = context;
  XbaseFileSlot* master = fileSlot(0);
  if (!master) return 3075;
  if (!continuing) RestoreFileScanFlags();
  if (!m_currentNode) m_currentNode = master;
  XbaseFileSlot* cur = m_currentNode;
  bool start = false;
  if (!m_walkStarted) {
    m_walkStarted = true;
    master->readState |= kReadScanOpen;
    for (XbaseFileSlot* s : m_fileSlots)
      if (s) s->readState &= ~kReadGroupAdvanced;
  } else if (!continuing) {
    for (XbaseFileSlot* a = cur; a && a->number > 0; a = a->parent)
      for (XbaseFileSlot* s = firstSibling(a); s; s = s->nextSibling) s->readState &= ~kReadGroupAdvanced;
  }

  // Moves up from a node whose group has ended to the first open group of
  // its parent's sibling group.
  auto moveUp = [&](XbaseFileSlot* node) {
    XbaseFileSlot* p = node->parent;
    for (int steps = kFileSlots; p && p->number > 0 && steps-- > 0; p = p->parent) {
      for (XbaseFileSlot* s = p; s; s = s->nextSibling)
        if (s->readState & kReadScanOpen) return s;
    }
    return master;
  };

  for (;;) {
    if (m_abortFlag) return 3074;
    firstSibling(cur)->readState |= kReadGroupAdvanced;
    if (cur == master) {
      if (int r = nextMasterRecord(master)) return r;
    } else if (start) {
      start = false;
      cur->readState |= kReadScanOpen;
      int r = ReadRelatedRecord(cur->number);
      if (r > 1) return r;
      if (r == 0) {
        cur->readState |= kReadScanFound;
      } else {
        uint8_t rule = cur->relationFlags & kRelNoMatchMask;
        bool groupEmpty = true;
        for (XbaseFileSlot* s = firstSibling(cur); s; s = s->nextSibling)
          if (s != cur && (s->readState & kReadScanFound)) groupEmpty = false;
        if ((cur->relationFlags & kRelTerminateEmpty) && !cur->nextSibling && groupEmpty)
          rule = kRelNoMatchMask;
        if (rule == kRelNoMatchSkip) {
          blankNode(cur);
          if (cur->nextSibling) {
            cur = cur->nextSibling;
            start = true;
          } else {
            cur = moveUp(cur);
          }
          continue;
        }
        if (rule == kRelNoMatchMask) {
          cur->readState &= ~kReadScanOpen;
          if (m_host.status() == 0) {
            m_host.SetStatusOnce(groupEmpty ? 3082 : 3076);
            m_failedSlot = cur->number;
          }
          return m_host.status();
        }
        cur->currentRecord = 0;
      }
    } else {
      int r = NextRelatedRecord(cur->number);
      if (r > 1) return r;
      if (m_abortFlag) return 3074;
      if (r == 1) {
        blankNode(cur);
        if (cur->nextSibling) {
          cur = cur->nextSibling;
          start = true;
          continue;
        }
        // The sibling group is done: its lookups stand on their blank records.
        for (int k = 0; k < m_lookupCount; ++k) {
          XbaseFileSlot* l = fileSlot(m_lookupOrder[size_t(k)]);
          if (!l || !sameGroup(l->chainNode, cur)) continue;
          l->currentRecord = 0;
          l->readState |= kReadLinkEmpty;
          lmfrdflds(l->number);
        }
        cur = moveUp(cur);
        continue;
      }
    }
    // d: the node's record, then its group's lookups.
    lmfrdflds(cur->number);
    if (int s = m_host.status()) return s;
    int r = readChain(cur);
    if (r == kChainSkip) {
      if (cur->number > 0 && cur->nextSibling) {
        cur = cur->nextSibling;
        start = true;
      }
      continue;
    }
    if (r) return r;
    if (cur->firstChild) {
      for (XbaseFileSlot* c = cur->firstChild; c; c = c->nextSibling) c->readState &= ~kReadScanFound;
      cur = cur->firstChild;
      start = true;
      continue;
    }
    // Below a leaf: the combination is complete.
    while (!(cur->readState & kReadScanOpen) && cur->nextSibling) cur = cur->nextSibling;
    m_currentNode = cur;
    break;
  }
  ++m_recordsRead;
  ++m_combinationSerial;
  pollAbort();
  if (m_abortFlag) return 3074;
  ++m_recordsSelected;
  return m_host.status();
}

int KesCompositeXbase::ReadDeferredLookup(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !DeferredLookupLink(slot) || s->deferredReadAt == m_combinationSerial) return 0;
  s->deferredReadAt = m_combinationSerial;
  int r = ReadRelatedRecord(slot);
  if (r > 1) return r;
  if (r == 1) {
    if ((s->relationFlags & kRelNoMatchMask) != kRelNoMatchBlank) {
      if (m_host.status() == 0) {
        m_host.SetStatusOnce(3073);
        m_failedSlot = slot;
      }
      return m_host.status();
    }
    s->currentRecord = 0;
  }
  lmfrdflds(slot);
  return m_host.status();
}

int KesCompositeXbase::ReadNextSelected(XbaseAbortCallback abort, void* context) {
  int r = 0;
  do r = mfrdnext(abort, context, r);
  while (r == 3077);
  return r;
}

void KesCompositeXbase::SaveRecordNumbers(uint32_t* list) const {
  int i = 0;
  for (const XbaseFileSlot* s : m_fileSlots) {
    if (!s) continue;
    uint32_t e = s->currentRecord & kEntryRecordMask;
    if (s->readState & kReadGroupAdvanced) e |= kEntryGroupStart;
    if (s->readState & kReadScanOpen) e |= kEntryGroupOpen;
    if (s->readState & kReadDeleted) e |= kEntryDeleted;
    list[i++] = e;
  }
}

int KesCompositeXbase::ReadRecordCombination(const uint32_t* list, int previousStatus) {
  const bool continuing = previousStatus == 3077;
  m_failedSlot = -1;
  m_host.ClearStatus();
  m_abortFlag = false;
  m_abortCallback = nullptr;
  ClearScanLookupFailures();
  if (!continuing) RestoreFileScanFlags();
  for (XbaseFileSlot* s : m_fileSlots)
    if (s) s->readState &= ~kReadGroupAdvanced;
  int i = 0;
  for (int n = 0; n < kFileSlots; ++n) {
    XbaseFileSlot* s = m_fileSlots[size_t(n)];
    if (!s) continue;
    const uint32_t e = list[i++];
    const uint32_t record = e & kEntryRecordMask;
    s->readState &= ~(kReadCurrent | kReadGroupAdvanced);
    const bool reread = record != s->currentRecord || m_recordsRead == 0;
    if (!reread) s->readState |= kReadCurrent;
    else s->fileFlags |= kFileReread;
    if (e & kEntryGroupStart) s->readState |= kReadGroupAdvanced;
    s->currentRecord = record;
    if (reread) {
      // A record past the table is a damaged list: lmfrdflds reports 3079.
      lmfrdflds(n);
      if (int st = m_host.status()) return st;
    }
    s->readState &= ~(kReadCurrent | kReadDeleted | kReadScanOpen);
    if (e & kEntryDeleted) s->readState |= kReadDeleted;
    if (e & kEntryGroupOpen) s->readState |= kReadScanOpen;
  }
  ++m_recordsRead;
  ++m_recordsSelected;
  ++m_combinationSerial;
  return m_host.status();
}

const FieldRecord* KesCompositeXbase::FailedLinkField() const {
  const XbaseFileSlot* s = fileSlot(m_failedSlot);
  return s ? m_host.FieldByIndex(uint32_t(s->linkField)) : nullptr;
}

std::string KesCompositeXbase::LinkFailureText(const char* statusText, const std::string& data) const {
  const XbaseFileSlot* s = fileSlot(m_failedSlot);
  const FieldRecord* link = FailedLinkField();
  std::string text = statusText;
  text += "\r\nLink field: ";
  if (link) {
    int p = LinkFieldSlot(link);
    if (p >= 0) {
      text += fileSlot(p)->alias;
      text += "->";
    }
    text += link->name;
  }
  text += "\r\nRelated file alias: ";
  if (s) text += s->alias;
  text += "\r\nData: ";
  text += data;
  return text;
}

}  // namespace kes
