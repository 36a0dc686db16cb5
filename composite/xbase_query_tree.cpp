/*
** The Xbase edition's early test of the record selection. Before a run
** the compiled selection (the criteria tree of the record test) becomes
** a tree of AND and OR groups over its clauses, and each clause learns
** the step of the record walk from which all the fields it compares are
** known: the master's record (level 0), then each file and calculation
** in the order the walk reads them. The walk asks the tree after each
** file and calculation so marked; a false answer drops the combination
** read so far (the master record with all it would have read) before
** anything more is read for it.
**
** Each clause is decided by the record test's own clause routine, so the
** tree never rejects what the full test accepts; "is null" and "is not
** null" stay undecided, and fields the engine computes (previous values,
** totals, page numbers) are never known early. With scan groups, related
** fields are not known early either. Nodes and leaves live in two vectors
** made once per run; asking allocates nothing.
*/
#include <new>

#include "composite/composite.h"
#include "expr/criteria_stream.h"
#include "platform/bytes.h"

namespace kes {

namespace {

constexpr uint32_t kClause = 0, kAndGroup = 1, kOrGroup = 2;
constexpr int32_t kFieldKnown = -1, kFieldNeverKnown = -2;
// The kinds whose values the engine computes rather than reads.
constexpr uint32_t kEngineComputed = kKindPrevious | kKindOnTotal | kKindPageNo;

bool isListClause(uint8_t op) { return op == kCritInList || op == kCritNotInList; }

}  // namespace

void CKesComposite::FreeQueryTree() {
  m_queryNodes.clear();
  m_queryLeaves.clear();
  m_queryRoot = -1;
}

int32_t CKesComposite::queryFieldId(const uint8_t* token) const {
  const int32_t n = int32_t(loadU32(token + 1));
  const FieldRecord* f = n >= 0 ? FieldByIndex(uint32_t(n)) : nullptr;
  if (!f || (f->kind & kEngineComputed) || (f->flags & kFlagTotal)) return kFieldNeverKnown;
  // With scan groups a related file's field (or calculation) may belong to
  // another combination than the one being read.
  if (m_queryScanGroups && f->tableSlot != 0 && f->tableSlot != 0x80 && f->tableSlot != 255) return kFieldNeverKnown;
  return n;
}

int32_t CKesComposite::parseQueryNode(const uint8_t** p, const uint8_t* end, const uint8_t* base) {
  if (*p >= end) return -1;
  const uint8_t* start = *p;
  const uint8_t op = *(*p)++;
  const uint8_t* nodeEnd = end;
  if (op == kCritAnd || op == kCritOr || isListClause(op)) {
    size_t length = 0;
    if (!ReadCriteriaNodeLength(p, end, &length) || length > size_t(end - *p)) {
      *p = end;
      return -1;
    }
    nodeEnd = *p + length;
  }
  QueryNode node;
  node.clauseOffset = uint32_t(start - base);
  if (op == kCritAnd || op == kCritOr) {
    node.kind = op == kCritAnd ? kAndGroup : kOrGroup;
    const int32_t index = int32_t(m_queryNodes.size());
    m_queryNodes.push_back(node);
    int32_t previous = -1;
    while (*p < nodeEnd) {
      const int32_t member = parseQueryNode(p, nodeEnd, base);
      if (member < 0) {
        m_queryFailed = true;
        break;
      }
      if (previous < 0) m_queryNodes[size_t(index)].child = member;
      else m_queryNodes[size_t(previous)].next = member;
      previous = member;
    }
    *p = nodeEnd;
    return index;
  }
  if (op < kCritEqual || op > kCritIsNotNull) {
    *p = end;
    return -1;
  }
  // The clause's field, then one operand (two for a range) or the list.
  const size_t fieldLength = CriteriaTokenLength(*p, size_t(nodeEnd - *p), 4);
  if (fieldLength != 5 || **p != kCriteriaFieldRef) {
    *p = end;
    return -1;
  }
  QueryLeaf leaf;
  leaf.firstField = queryFieldId(*p);
  *p += fieldLength;
  if (*p < nodeEnd && **p == kCriteriaFieldRef && CriteriaTokenLength(*p, size_t(nodeEnd - *p), 4) == 5)
    leaf.secondField = queryFieldId(*p);
  if (isListClause(op)) {
    *p = nodeEnd;
  } else {
    const int operands = op == kCritInRange || op == kCritNotInRange ? 2 : 1;
    for (int k = 0; k < operands; ++k) {
      const size_t n = CriteriaTokenLength(*p, size_t(end - *p), 4);
      if (n == 0) {
        *p = end;
        return -1;
      }
      // A range's high bound may be a field too: the clause waits for it.
      if (k == 1 && **p == kCriteriaFieldRef && n == 5) leaf.thirdField = queryFieldId(*p);
      *p += n;
    }
  }
  leaf.waiting = 1 + (leaf.secondField != -1) + (leaf.thirdField != -1);
  const int32_t index = int32_t(m_queryNodes.size());
  node.kind = kClause;
  node.child = int32_t(m_queryLeaves.size());
  leaf.node = index;
  m_queryNodes.push_back(node);
  m_queryLeaves.push_back(leaf);
  return index;
}

int CKesComposite::BuildQueryTree() {
  FreeQueryTree();
  m_queryFailed = false;
  m_queryScanGroups = false;
  const uint8_t* tree = m_selection.criteriaTree();
  const size_t size = m_selection.criteriaTreeSize();
  if (!tree || size == 0 || tree[0] == 0) return 0;
  for (int i = 0; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = m_xbase.fileSlot(i); s && (s->nextSibling || s->prevSibling)) m_queryScanGroups = true;
  m_queryStream = tree;
  m_queryStreamSize = size;
  try {
    const uint8_t* p = tree;
    m_queryRoot = parseQueryNode(&p, tree + size, tree);
  } catch (const std::bad_alloc&) {
    m_queryFailed = true;
  }
  if (m_queryFailed || m_queryRoot < 0) {
    const bool failed = m_queryFailed;
    FreeQueryTree();
    return failed ? 1 : 0;
  }
  return 0;
}

bool CKesComposite::markQueryField(int32_t field, int32_t sourceSlot, int32_t sourceField) {
  bool ready = false;
  for (QueryLeaf& leaf : m_queryLeaves) {
    if (leaf.waiting == 0) continue;
    for (int32_t* f : {&leaf.firstField, &leaf.secondField, &leaf.thirdField}) {
      if (*f != field || leaf.waiting == 0) continue;
      *f = kFieldKnown;
      if (--leaf.waiting == 0) {
        m_queryNodes[size_t(leaf.node)].level = m_queryLevel;
        leaf.sourceSlot = sourceSlot;
        leaf.sourceField = sourceField;
        ready = true;
      }
    }
  }
  return ready;
}

void CKesComposite::markQueryFile(int slot) {
  XbaseFileSlot* s = m_xbase.fileSlot(slot);
  if (!s) return;
  bool ready = false;
  int32_t position = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++position) {
    if (f->fileSlot != slot || (f->kind & (kEngineComputed | kKindCalculated | kKindNotColumn))) continue;
    if (markQueryField(position, slot, -1)) ready = true;
  }
  if (ready) {
    s->fileFlags |= kFileQueryAsks;
    ++m_queryLevel;
  }
}

void CKesComposite::markQueryChain(int32_t chain) {
  const KesCompositeXbase& x = m_xbase;
  if (chain < 0 || size_t(chain) >= x.m_chains.size()) return;
  const auto [first, last] = x.m_chains[size_t(chain)];
  for (uint32_t i = first; i < last && i < x.m_chainSteps.size(); ++i) {
    const KesCompositeXbase::ChainStep& step = x.m_chainSteps[i];
    if (step.slot >= 0) {
      markQueryFile(step.slot);
      continue;
    }
    FieldRecord* f = step.field >= 0 ? FieldByIndex(uint32_t(step.field)) : nullptr;
    if (!f || (f->kind & kEngineComputed)) continue;
    if (markQueryField(step.field, -1, step.field)) {
      f->options |= kOptQueryAsks;
      ++m_queryLevel;
    }
  }
}

int CKesComposite::ComputeQueryLevels() {
  KesCompositeXbase& x = m_xbase;
  for (int i = 0; i < kFileSlots; ++i)
    if (XbaseFileSlot* s = x.fileSlot(i)) s->fileFlags &= ~uint32_t(kFileQueryAsks);
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->options &= ~kOptQueryAsks;
  if (m_queryRoot < 0) return 0;
  m_queryLevel = 0;
  markQueryChain(x.m_masterChain);
  x.BeginRelationWalk();
  while (XbaseFileSlot* node = x.NextRelationNode()) {
    markQueryFile(node->number);
    markQueryChain(node->evaluationChain);
  }
  markQueryChain(x.m_recordChain);
  m_queryLevel = 0;
  return 0;
}

void CKesComposite::ClearQueryResults() {
  for (QueryNode& n : m_queryNodes) n.result = 0;
}

int CKesComposite::evaluateQueryNode(int32_t index) {
  QueryNode& node = m_queryNodes[size_t(index)];
  if (node.result != 0) return node.result;
  if (node.kind == kClause) {
    if (node.level > m_queryLevel) return 0;
    node.result = m_selection.EvaluateClauseAt(node.clauseOffset);
    return node.result;
  }
  const bool isAnd = node.kind == kAndGroup;
  int32_t result = isAnd ? 1 : -1;
  for (int32_t m = node.child; m >= 0; m = m_queryNodes[size_t(m)].next) {
    const int32_t value = evaluateQueryNode(m);
    if (value == (isAnd ? -1 : 1)) {
      result = value;
      break;
    }
    if (value == 0) result = 0;
  }
  // A group is kept only once decided: an undecided member may be decided
  // when the tree is asked again.
  if (result != 0) m_queryNodes[size_t(index)].result = result;
  return result;
}

int CKesComposite::EvaluateQuery(int slot, int field) {
  if (m_queryRoot < 0 || !m_criteriaByEngine || m_selection.criteriaTree() != m_queryStream ||
      m_selection.criteriaTreeSize() != m_queryStreamSize)
    return 0;
  m_queryLevel = 0;
  for (const QueryLeaf& leaf : m_queryLeaves) {
    const bool from = field >= 0 ? leaf.sourceField == field : leaf.sourceSlot == slot;
    if (from && leaf.waiting == 0) {
      m_queryLevel = m_queryNodes[size_t(leaf.node)].level;
      break;
    }
  }
  return evaluateQueryNode(m_queryRoot);
}

}  // namespace kes
