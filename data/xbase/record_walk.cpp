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
//
// The early test of the record selection: after each file's record and
// each calculation the query tree marked, the tree is asked; a combination
// it rejects is dropped at once, before anything below it is read.
#include <algorithm>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes {

namespace {

constexpr int kChainSkip = -1;
constexpr int kQueryRejected = -2;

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
  for (XbaseFileSlot* s : usedSlots())
    if (s) s->readState |= kReadKeepValues;
}

void KesCompositeXbase::RestoreFileScanFlags() {
  for (XbaseFileSlot* s : usedSlots()) {
    if (!s) continue;
    s->readState &= ~kReadScanOpenCopy;
    if (s->readState & kReadScanOpen) s->readState |= kReadScanOpenCopy;
  }
}

void KesCompositeXbase::ClearScanLookupFailures() {
  for (XbaseFileSlot* s : usedSlots())
    if (s && s->isScan()) s->readState &= ~kReadNotFound;
}

bool KesCompositeXbase::IsScanGroupStart(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  return s && (s->readState & kReadGroupAdvanced);
}

// Processes the evaluation chain of the node's sibling group: its
// lookups are read and the calculations their links need evaluated, each
// after what it reads; the query tree is asked after each it marked. 0,
// kChainSkip, kQueryRejected, or a status.
int KesCompositeXbase::readChain(XbaseFileSlot* node) {
  const int32_t chain = firstSibling(node)->evaluationChain;
  if (chain < 0 || size_t(chain) >= m_chains.size()) return 0;
  const uint32_t pass = m_host.passMask();
  for (uint32_t i = m_chains[size_t(chain)].first; i < m_chains[size_t(chain)].second; ++i) {
    const ChainStep& step = m_chainSteps[i];
    if (step.slot >= 0) {
      XbaseFileSlot* l = fileSlot(step.slot);
      // A link that waits for the record's totals is read after them.
      if (!l || DeferredLookupLink(l->number)) continue;
      if (int r = readLookup(l)) return r;
      if ((l->fileFlags & kFileQueryAsks) && m_host.EvaluateQuery(l->number, -1) < 0) return kQueryRejected;
      continue;
    }
    FieldRecord* f = m_host.FieldByIndex(uint32_t(step.field));
    if (!f || !f->isCalculated() || f->isTotal() || !(f->kind & pass) || !f->value) continue;
    m_host.EvaluateChainField(f);
    if (int s = m_host.status()) return s;
    if ((f->options & kOptQueryAsks) && m_host.EvaluateQuery(-1, step.field) < 0) return kQueryRejected;
  }
  return 0;
}

// A lookup file positioned on the record its link finds, its fields
// loaded; without a match its no-match rule. 0, kChainSkip, or a status.
int KesCompositeXbase::readLookup(XbaseFileSlot* l) {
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
  return m_host.status();
}

void KesCompositeXbase::BuildEvaluationChains() {
  m_chainSteps.clear();
  m_chains.clear();
  m_masterChain = m_recordChain = -1;
  for (XbaseFileSlot* s : usedSlots())
    if (s) s->evaluationChain = -1;
  std::vector<uint8_t> fieldMarks;
  for (XbaseFileSlot* group : usedSlots()) {
    // A chain belongs to the first node of a sibling group of the tree.
    if (!group || (group->number > 0 && !group->isScan()) || firstSibling(group) != group) continue;
    fieldMarks.assign(size_t(std::max(0, m_host.fieldCount())), 0);
    std::array<uint8_t, kFileSlots> slotMarks{};
    const uint32_t begin = uint32_t(m_chainSteps.size());
    for (int k = 0; k < m_lookupCount; ++k) {
      XbaseFileSlot* l = fileSlot(m_lookupOrder[size_t(k)]);
      if (l && sameGroup(l->chainNode, group)) chainLookup(l, group, fieldMarks, slotMarks);
    }
    if (m_chainSteps.size() == begin) continue;
    group->evaluationChain = int32_t(m_chains.size());
    m_chains.emplace_back(begin, uint32_t(m_chainSteps.size()));
  }
}

void KesCompositeXbase::chainLookup(XbaseFileSlot* lookup, const XbaseFileSlot* group,
                                    std::vector<uint8_t>& fieldMarks, std::array<uint8_t, kFileSlots>& slotMarks) {
  uint8_t& mark = slotMarks[size_t(lookup->number)];
  if (mark || DeferredLookupLink(lookup->number)) return;
  mark = 1;
  chainField(lookup->linkField, group, fieldMarks, slotMarks);
  m_chainSteps.push_back({-1, lookup->number});
  mark = 2;
}

void KesCompositeXbase::chainField(int32_t position, const XbaseFileSlot* group, std::vector<uint8_t>& fieldMarks,
                                   std::array<uint8_t, kFileSlots>& slotMarks) {
  const FieldRecord* f = position >= 0 ? m_host.FieldByIndex(uint32_t(position)) : nullptr;
  if (!f || size_t(position) >= fieldMarks.size() || fieldMarks[size_t(position)]) return;
  fieldMarks[size_t(position)] = 1;
  // A lookup of this group whose record the field reads comes first.
  auto lookupFirst = [&](int slot) {
    XbaseFileSlot* file = fileSlot(slot);
    if (file && file->number > 0 && !file->isScan() && file->linkField >= 0 && sameGroup(file->chainNode, group))
      chainLookup(file, group, fieldMarks, slotMarks);
  };
  if (f->isDuplicate()) {
    chainField(f->linkedField, group, fieldMarks, slotMarks);
  } else if (f->isCalculated() && !f->isTotal()) {
    forEachInstruction(f->code, [&](const uint8_t* p) {
      if (*p == kOpField) chainField(int32_t(loadWord(p + 1)), group, fieldMarks, slotMarks);
      else if (*p == kOpTable) lookupFirst(int(loadWord(p + 1)));
      return false;
    });
    m_chainSteps.push_back({position, -1});
  } else if (!(f->kind & kKindNotColumn)) {
    lookupFirst(f->fileSlot);
  }
  fieldMarks[size_t(position)] = 2;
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
    for (XbaseFileSlot* s : usedSlots())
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
    // d: the node's record, then its group's lookups. Each record read
    // makes a new combination: the tree's decisions start afresh.
    lmfrdflds(cur->number);
    if (int s = m_host.status()) return s;
    m_host.ClearQueryResults();
    int r = (cur->fileFlags & kFileQueryAsks) && m_host.EvaluateQuery(cur->number, -1) < 0 ? kQueryRejected
                                                                                           : readChain(cur);
    // A combination the selection rejects already goes before anything
    // below it is read: the next record of this node (or master) follows.
    if (r == kQueryRejected) {
      ++m_recordsDroppedEarly;
      continue;
    }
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
  for (const XbaseFileSlot* s : usedSlots()) {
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
  for (XbaseFileSlot* s : usedSlots())
    if (s) s->readState &= ~kReadGroupAdvanced;
  int i = 0;
  for (int n = 0; n < m_slotEnd; ++n) {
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

std::string KesCompositeXbase::FailedReason(int status) const {
  const XbaseFileSlot* s = fileSlot(m_failedSlot);
  if (status != 3079 || !s || s->tableFile.error() == 0) return {};
  return s->tableFile.problem();
}

std::string KesCompositeXbase::FailedFile(int status) const {
  if (status != 0 && status == m_failedFileStatus && !m_failedFile.empty()) return m_failedFile;
  if (status != 0 && status == m_lookupFailure && !m_lookupFailureFile.empty()) return m_lookupFailureFile;
  const XbaseFileSlot* s = fileSlot(m_failedSlot);
  if (!s) return {};
  // A record of a table that could not be read; an index that failed.
  if (status == 3079) return s->path;
  if ((status == 3107 || status == 3110) && !s->indexName.empty() && !s->isRecordNumberLink()) return s->indexName;
  return {};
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
