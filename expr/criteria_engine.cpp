/*
** The selection-criteria engine: the stream compiled into its tree by an
** operator-precedence parse, the test of the current record against the
** tree, and the readable text of the selection.
**
** The parse keeps a token stack (a bottom entry and at most 29 tokens), a
** node stack of at most 31 entries and a pool of 100 nodes, all in the
** composite: a compile allocates only the tree itself. Overflowing any of
** them is "too complex" (3); a stream that is not a selection is
** malformed (2).
*/
#include <algorithm>
#include <atomic>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "expr/criteria_stream.h"
#include "expr/value_model.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/char_case.h"

namespace kes {

namespace {

constexpr std::string_view kIncludeAllWhere = "Include all records where ";

// Token classes of the parse.
enum : uint8_t { kClassEnd, kClassOpen, kClassClose, kClassAnd, kClassOr, kClassOperator, kClassOperand };
// kPush stores the incoming token and kPop drops the matching open bracket; both move past the
// input. kReduce hands the top token to reduce() and leaves the input where it is, so the same
// incoming token is looked up again against the new top.
enum Action : uint8_t { kAccept, kPush, kPop, kReduce, kError };

// The action for [class on top of the token stack][incoming class].
constexpr Action kActions[7][7] = {
    // end      (       )        AND      OR       op       operand
    {kAccept, kPush, kError, kPush, kPush, kPush, kPush},          // bottom
    {kError, kPush, kPop, kPush, kPush, kPush, kPush},             // (
    {kError, kError, kError, kError, kError, kError, kError},      // )
    {kReduce, kPush, kReduce, kReduce, kReduce, kPush, kPush},     // AND
    {kReduce, kPush, kReduce, kPush, kReduce, kPush, kPush},       // OR
    {kReduce, kError, kReduce, kReduce, kReduce, kError, kPush},   // operator
    {kReduce, kError, kReduce, kReduce, kReduce, kReduce, kReduce},  // operand
};

// These lead bytes start an operand, either a field reference or a literal value. compileStream
// treats a lead byte that is neither structural, an operator of the edition, nor listed here as
// malformed.
bool isOperandLead(uint8_t b) {
  switch (b) {
    case kCriteriaFieldRef: case kCritText: case kCritMemoText: case kCritNumber: case kCritTime:
    case kCritDate: case kCritLogical: case kCritDateTime:
      return true;
    default:
      return false;
  }
}

// These nodes have a variable number of children, so writeNode puts the byte length of the
// children after the operator and the evaluator uses it to find the end of the node. The other
// operators have a fixed operand count and carry no length.
bool hasLength(uint8_t op) { return op == kCritAnd || op == kCritOr || op == kCritInList || op == kCritNotInList; }

// The number of operands of a clause operator (lists: up to their end).
int operandCount(uint8_t op) { return (op == kCritInRange || op == kCritNotInRange) ? 2 : 1; }

}  // namespace

// ---- Compile ----

int KesCompositeCriteria::newNode(const StackToken& token) {
  // The pool does not grow: -1 tells reduce() that it is used up, and reduce() turns that into
  // error 3.
  if (m_nodeCount >= kNodePool) return -1;
  Node& n = m_nodes[size_t(m_nodeCount)];
  n = Node();
  n.token = token.token;
  n.length = token.length;
  n.cls = token.cls;
  // The operator is kept apart from the token so that reduce() can change it without writing to
  // the stream, which the token still points into.
  n.op = token.token ? token.token[0] : 0;
  return m_nodeCount++;
}

// Builds nodes for the token just taken off the token stack: 0, or the
// error code.
int KesCompositeCriteria::reduce(int cls, const StackToken& token) {
  // Valid only while the node stack is not empty, so the uses below test m_nodeTop first.
  auto top = [this]() -> Node& { return m_nodes[size_t(m_nodeStack[size_t(m_nodeTop - 1)])]; };
  if (cls == kClassOperand) {
    int n = newNode(token);
    if (n < 0) return 3;
    // An operand opens a new stack entry when the top is not an operand, that is, at the start of
    // a clause. For "= F 10" the field F gets the entry and 10 is then chained behind it as a
    // sibling, so the clause occupies one entry however many operands it has.
    if (m_nodeTop == 0 || top().cls != kClassOperand) {
      if (m_nodeTop >= kNodeStackSize) return 3;
      m_nodeStack[size_t(m_nodeTop++)] = int16_t(n);
      return 0;
    }
    // A clause field carries its operands as its siblings.
    Node* last = &top();
    while (last->nextSibling >= 0) last = &m_nodes[size_t(last->nextSibling)];
    last->nextSibling = int16_t(n);
    return 0;
  }
  // Operators come before their operands in the stream, so by the time one is reduced its whole
  // chain is already on the node stack. A chain that does not begin with a field reference has
  // nothing to test and is malformed.
  if (cls == kClassOperator) {
    // An operator takes a chain that starts with its clause field.
    if (m_nodeTop == 0 || top().cls != kClassOperand || top().token[0] != kCriteriaFieldRef) return 2;
    int n = newNode(token);
    if (n < 0) return 3;
    Node& op = m_nodes[size_t(n)];
    // The operator takes over the stack entry of its field, and the operands stay reachable as the
    // field's siblings. The depth of the node stack does not change.
    op.firstChild = m_nodeStack[size_t(m_nodeTop - 1)];
    if (isXbase() && (op.op == kCritEqual || op.op == kCritNotEqual)) {
      // A text with wildcards compares by pattern.
      const Node& field = m_nodes[size_t(op.firstChild)];
      if (field.nextSibling >= 0) {
        const Node& value = m_nodes[size_t(field.nextSibling)];
        // A memo text counts as a pattern whatever it contains; a plain text is scanned up to its
        // NUL for * and ? and for the two configured wildcard characters, where a zero means none
        // is set. With "= F AB*" the node becomes kCritLike and the stream keeps kCritEqual.
        bool wild = value.token[0] == kCritMemoText;
        if (value.token[0] == kCritText) {
          CompareSwitches s = ctx().compareSwitches();
          for (const uint8_t* c = value.token + 1; *c && !wild; ++c)
            wild = *c == '*' || *c == '?' || (s.many && *c == s.many) || (s.one && *c == s.one);
        }
        if (wild) op.op = op.op == kCritEqual ? kCritLike : kCritNotLike;
      }
    }
    m_nodeStack[size_t(m_nodeTop - 1)] = int16_t(n);
    return 0;
  }
  // A connector joins the two nodes on top.
  if (m_nodeTop < 2) return 2;
  int16_t l = m_nodeStack[size_t(m_nodeTop - 2)], r = m_nodeStack[size_t(m_nodeTop - 1)];
  Node& left = m_nodes[size_t(l)];
  Node& right = m_nodes[size_t(r)];
  // A connector joins clauses or other connectors. A bare operand here means that a value or field
  // was left without an operator.
  if (left.cls == kClassOperand || right.cls == kClassOperand) return 2;
  uint8_t connector = token.token[0];
  // The operator byte is compared, not just the class, because in the Xbase edition AND and OR
  // share one class. Merging on the class alone would turn "a AND b OR c" into a single list.
  bool leftSame = (left.cls == kClassAnd || left.cls == kClassOr) && left.op == connector;
  bool rightSame = (right.cls == kClassAnd || right.cls == kClassOr) && right.op == connector;
  // After this the slot at m_nodeTop - 1 is the one that held the left node, and the joined result
  // must end up there.
  --m_nodeTop;
  // Chains of one connector stay flat: "a AND b AND c" first gives AND{a, b} and then c is
  // appended, giving AND{a, b, c} without a second AND node. This saves pool nodes and recursion
  // depth.
  if (leftSame) {
    Node* last = &m_nodes[size_t(left.firstChild)];
    while (last->nextSibling >= 0) last = &m_nodes[size_t(last->nextSibling)];
    last->nextSibling = r;
  } else if (rightSame) {
    // The mirror case arises from brackets, as in "a AND (b AND c)". The left node is put before
    // the right node's first child, so the clauses keep their written order, and the right node
    // moves into the left one's slot.
    left.nextSibling = right.firstChild;
    right.firstChild = l;
    m_nodeStack[size_t(m_nodeTop - 1)] = r;
  } else {
    int n = newNode(token);
    if (n < 0) return 3;
    m_nodes[size_t(n)].firstChild = l;
    left.nextSibling = r;
    m_nodeStack[size_t(m_nodeTop - 1)] = int16_t(n);
  }
  return 0;
}

// Parses the stream into m_nodes and stores the index of the root in *root. Returns 0, 2 or 3;
// *root is written only on success. The nodes point into the stream, so it must stay unchanged
// until writeNode has copied their tokens.
int KesCompositeCriteria::compileStream(const uint8_t* stream, size_t length, int* root) {
  m_tokenTop = 0;
  m_tokens[0] = StackToken();  // the bottom, class end
  m_nodeTop = 0;
  m_nodeCount = 0;
  int error = 0;
  // The range of operator bytes depends on the edition. A byte beyond this limit that is not an
  // operand lead either ends the parse with error 2.
  const int lastOperator = isXbase() ? kCritNotInList : kCritIsNotNull;
  size_t at = 0;
  // The loop ends because a push or pop consumes at least one byte, while a reduction shrinks the
  // token stack. A token of length 0 is turned into class end, which the action table neither
  // pushes nor pops.
  for (;;) {
    // The clause end byte has no part in the grammar and is stepped over before the next token is
    // read.
    if (at < length && stream[at] == kCritClauseEnd) ++at;
    StackToken in;
    in.token = stream + std::min(at, length);
    uint8_t lead = at < length ? stream[at] : 0;
    size_t n = at < length ? CriteriaTokenLength(stream + at, length - at, 4) : 0;
    if (at >= length || lead == kCritEnd) {
      in.cls = kClassEnd;
    } else if (n == 0) {
      // An unreadable token is treated as the end of the stream, so the pending reductions still
      // run, but the error is already set and later ones do not replace it.
      error = 2;
      in.cls = kClassEnd;
    } else if (lead == kCritOpen) {
      in.cls = kClassOpen;
    } else if (lead == kCritClose) {
      in.cls = kClassClose;
    } else if (lead == kCritAnd) {
      in.cls = kClassAnd;
    } else if (lead == kCritOr) {
      // With one precedence, "a OR b AND c" groups from the left as AND{OR{a, b}, c}. In the other
      // edition AND binds tighter, so the same stream gives OR{a, AND{b, c}}.
      in.cls = isXbase() ? kClassAnd : kClassOr;  // one precedence in the Xbase edition
    } else if (lead >= 1 && lead <= lastOperator) {
      in.cls = kClassOperator;
    } else if (isOperandLead(lead)) {
      in.cls = kClassOperand;
    } else {
      error = 2;
      in.cls = kClassEnd;
    }
    in.length = uint16_t(n);
    StackToken& top = m_tokens[size_t(m_tokenTop)];
    Action action = kActions[top.cls][in.cls];
    if (action == kAccept) break;
    if (action == kError) {
      if (!error) error = 2;
      break;
    }
    if (action == kPush) {
      // Entry 0 is the bottom marker, so the stack holds one token fewer than its size.
      if (m_tokenTop + 1 >= kTokenStackSize) {
        if (!error) error = 3;
        break;
      }
      m_tokens[size_t(++m_tokenTop)] = in;
      at += n;
    } else if (action == kPop) {
      if (m_tokenTop == 0) {
        if (!error) error = 2;
        break;
      }
      --m_tokenTop;
      at += n;
    } else {
      // The top is copied and removed before the reduction; the incoming token is not consumed and
      // meets the entry below on the next round.
      StackToken taken = top;
      --m_tokenTop;
      if (int e = reduce(taken.cls, taken)) {
        if (!error) error = e;
        break;
      }
    }
  }
  // A complete selection leaves exactly one node. Two clauses with no connector between them leave
  // two, and an empty pair of brackets leaves none; both are malformed.
  if (!error && m_nodeTop != 1) error = 2;
  if (error) return error;
  *root = m_nodeStack[0];
  return 0;
}

// Writes a node (or only measures it when out is null); its size.
size_t KesCompositeCriteria::writeNode(int index, uint8_t* out, bool* overflow) const {
  const Node& n = m_nodes[size_t(index)];
  size_t size = n.length;
  if (out) {
    std::memcpy(out, n.token, n.length);
    // The node's own operator replaces the byte copied from the stream, which matters where
    // reduce() changed an equality into a pattern test.
    if (n.cls == kClassOperator || n.cls == kClassAnd || n.cls == kClassOr) out[0] = n.op;
  }
  // One byte is set aside for the length at first, since the size of the children is not known
  // until they have been written.
  bool prefixed = n.cls != kClassOperand && hasLength(n.op);
  size_t childrenAt = size + (prefixed ? 1 : 0);
  size_t children = 0;
  // A clause operator's children are its field and operands; a field's
  // siblings are those operands, written by the operator.
  if (n.cls != kClassOperand) {
    for (int c = n.firstChild; c >= 0; c = m_nodes[size_t(c)].nextSibling)
      children += writeNode(c, out ? out + childrenAt + children : nullptr, overflow);
  }
  if (!prefixed) return childrenAt + children;
  // Lengths below 128 take one byte. Longer ones take two, with the top bit of the first set: 300
  // is 0x012C and is written as 0x81 0x2C. The largest length that fits is 0x7FFF.
  if (children < 0x80) {
    if (out) out[size] = uint8_t(children);
    return childrenAt + children;
  }
  if (children > 0x7FFF) {
    *overflow = true;
    return childrenAt + children;
  }
  if (out) {
    // The two-byte form needs one more place than was set aside, so the finished children move up
    // by one. The areas overlap, hence memmove; the measured size already includes this byte.
    std::memmove(out + childrenAt + 1, out + childrenAt, children);
    out[size] = uint8_t(0x80 | (children >> 8));
    out[size + 1] = uint8_t(children & 0xFF);
  }
  return childrenAt + 1 + children;
}

// Replaces the tree with one compiled from the context's criteria stream. Returns 0, 1 when the
// tree cannot be allocated, 2 for a malformed stream or 3 for one that is too complex. The
// previous tree is released first, so after a failure there is none.
int KesCompositeCriteria::CompileCriteria() {
  EvalContext& c = ctx();
  m_error = 0;
  m_tree.reset();
  m_treeSize = 0;
  // The two work buffers of likeMatch() are sized here, for at least 254 characters and a
  // terminating zero, so the record test does not have to allocate them.
  size_t limit = textBytesOf(std::max(c.longestString(), 254)) + 1;
  m_likePattern.assign(limit, 0);
  m_likeText.assign(limit, 0);
  const std::vector<uint8_t>& stream = c.criteriaStream();
  // An empty selection becomes a tree of a single zero byte, which RecordMatchesCriteria accepts
  // for each record.
  if (stream.empty() || stream[0] == 0) {
    m_tree.reset(new (std::nothrow) uint8_t[1]{0});
    if (!m_tree) return 1;
    m_treeSize = 1;
    return 0;
  }
  int root = -1;
  if ((m_error = compileStream(stream.data(), stream.size(), &root))) return m_error;
  bool overflow = false;
  // The first pass measures and the second writes. Both walk the same nodes, so the size is exact,
  // and an overflow is found before anything is allocated.
  size_t size = writeNode(root, nullptr, &overflow);
  if (overflow) return m_error = 3;
  m_tree.reset(new (std::nothrow) uint8_t[size]);
  if (!m_tree) return 1;
  writeNode(root, m_tree.get(), &overflow);
  m_treeSize = size;
  return 0;
}

// Afterwards EvaluateClauseAt answers 0. A tree pointer obtained earlier must not be used again.
void KesCompositeCriteria::FreeCriteriaTree() {
  m_tree.reset();
  m_treeSize = 0;
}

// ---- The record test ----

bool KesCompositeCriteria::isDeferred(const FieldRecord* f) const {
  // A null field is not deferred, so evaluateClause can pass the result of a field lookup straight
  // in.
  return f && ((f->kind & (kKindPrevious | kKindOnTotal)) || (f->flags & kFlagTotal));
}

// The bytes an operand compares as under the clause field's type. A
// stream from a file may pair a field with an operand of another type, so
// every value that is not a text is copied into scratch (16 bytes, laid
// out as the type reads it: a double, a logical byte, or a day and a
// time) from no more than the operand holds; a text is read in place only
// from a text operand or a text field.
const uint8_t* KesCompositeCriteria::operandValue(const uint8_t* token, uint32_t type, uint8_t* scratch,
                                                  const FieldRecord** field) {
  static const uint8_t kEmptyText[1] = {0};
  EvalContext& c = ctx();
  *field = nullptr;
  const uint8_t* source = token + 1;
  // This stays 0 for texts. Under a numeric or date field a text operand therefore compares as the
  // zeroed scratch and its characters are not read as a number.
  size_t available = 0;
  switch (token[0]) {
    case kCritNumber: case kCritTime: available = 8; break;
    case kCritDate: available = 4; break;
    case kCritLogical: available = 1; break;
    case kCritDateTime: available = 12; break;
    default: break;  // a text is no value of another type
  }
  if (token[0] == kCriteriaFieldRef) {
    const FieldRecord* g = c.FieldByIndex(loadU32(token + 1));
    *field = g;
    // A field reference without a field or a value gives null. For the plain comparisons
    // evaluateClause then answers false, whichever way the operator points.
    if (!g || !g->value) return nullptr;
    // Text and memo fields may stand for each other, since both are read as text. Otherwise the
    // value is used in place only when the two types are the same.
    bool texts = ((type & kKindTypeMask) == 0 || (type & kKindMemo)) && (g->type() == 0 || g->isMemo());
    if (texts || g->type() == (type & kKindTypeMask)) return g->value;
    source = g->value;
    available = size_t(c.GetValueSize(g));
    if (g->type() == 0 || g->isMemo()) available = 0;
  }
  bool text = (type & kKindTypeMask) == 0 || (type & kKindMemo);
  if (text) {
    if (token[0] == kCritText || token[0] == kCritMemoText) return token + 1;
    // A clause on a text field compares a number, a date or another value that is not text as the
    // empty text.
    return kEmptyText;
  }
  // Clearing first gives a defined value when the operand is shorter than the type. A 4-byte date
  // under a datetime field fills the day, and the time behind it stays 0.0.
  std::memset(scratch, 0, 16);
  if ((type & (kKindDate | kKindDateTime | kKindTime)) && token[0] == kCritTime) {
    // A time alone fills the time part.
    storeDay(scratch, kBlankDate);
    // The time goes behind the 4-byte day, matching the layout of a datetime value.
    std::memcpy(scratch + 4, source, std::min<size_t>(available, 8));
  } else {
    std::memcpy(scratch, source, std::min<size_t>(available, 16));
  }
  return scratch;
}

// Tests a text or memo field against a pattern, which may be a literal operand or the text of
// another field. A pattern field that is missing, has no value or is not a text counts as the
// empty pattern.
bool KesCompositeCriteria::likeMatch(const FieldRecord* field, const uint8_t* operand) {
  EvalContext& c = ctx();
  const char* pattern;
  if (operand[0] == kCriteriaFieldRef) {
    const FieldRecord* p = c.FieldByIndex(loadU32(operand + 1));
    pattern = p && p->value && p->type() == 0 ? reinterpret_cast<const char*>(p->value) : "";
  } else {
    pattern = reinterpret_cast<const char*>(operand + 1);
  }
  if (field->isMemo()) return engine().MatchWildcard(pattern, const_cast<FieldRecord*>(field), true);
  size_t limit = m_likePattern.size() - 1;
  // The buffers are empty until CompileCriteria has run. size() - 1 then wraps to the largest
  // size_t and limit + 1 is 0, so the test answers false before anything is copied.
  if (limit + 1 == 0 || m_likeText.empty()) return false;
  const char* text = field->value && field->type() == 0 ? reinterpret_cast<const char*>(field->value) : "";
  // strnlen keeps the scan within the limit even when no terminator is found, and the cut leaves
  // room for the zero stored behind the text.
  size_t np = cp1252CutLength(std::string_view(pattern, strnlen(pattern, limit)), limit),
         nt = cp1252CutLength(std::string_view(text, strnlen(text, limit)), limit);
  std::memcpy(m_likePattern.data(), pattern, np);
  m_likePattern[np] = 0;
  std::memcpy(m_likeText.data(), text, nt);
  m_likeText[nt] = 0;
  // Hard spaces become blanks before the trim, so trailing ones are removed as well. Both sides
  // are changed in place, which is why copies are used. A pattern "AB" followed by blanks matches
  // the text "AB".
  engine().HardSpacesToBlanks(m_likePattern.data());
  engine().HardSpacesToBlanks(m_likeText.data());
  np = engine().TrimRight(m_likePattern.data());
  nt = engine().TrimRight(m_likeText.data());
  return wildcardMatch(std::string_view(m_likePattern.data(), np), std::string_view(m_likeText.data(), nt)) != 0;
}

// Tests one clause; *p stands just behind the operator byte. The operands are read before anything
// is decided, so that on return *p is behind the clause, or at the end when the clause is damaged,
// and the caller can go on with the next one.
bool KesCompositeCriteria::evaluateClause(uint8_t op, const uint8_t** p, const uint8_t* end) {
  EvalContext& c = ctx();
  const uint8_t* listEnd = end;
  if (op == kCritInList || op == kCritNotInList) {
    size_t length;
    if (!ReadCriteriaNodeLength(p, end, &length)) {
      *p = end;
      return false;
    }
    listEnd = *p + length;
  }
  // The field reference and the operands.
  const uint8_t* operands[2] = {nullptr, nullptr};
  size_t n = CriteriaTokenLength(*p, size_t(listEnd - *p), 4);
  // A field reference is its lead byte and a 4-byte index, 5 bytes in all.
  if (n != 5 || **p != kCriteriaFieldRef) {
    *p = listEnd;
    return false;
  }
  const FieldRecord* f = c.FieldByIndex(loadU32(*p + 1));
  *p += n;
  // The start of the list is kept because *p is moved past the list at once, while the elements
  // are read later.
  const uint8_t* listStart = *p;
  if (op == kCritInList || op == kCritNotInList) {
    *p = listEnd;
  } else {
    for (int k = 0; k < operandCount(op); ++k) {
      size_t m = CriteriaTokenLength(*p, size_t(end - *p), 4);
      if (m == 0) {
        *p = end;
        return false;
      }
      operands[k] = *p;
      *p += m;
    }
  }
  if (!f) return false;
  uint32_t type = f->type();
  bool simple = op <= kCritLessEqual || op == kCritIsNull || op == kCritIsNotNull;
  bool range = op == kCritInRange || op == kCritNotInRange;
  // While deferring, a clause that depends on a deferred field answers true, so it cannot reject
  // the record yet. In AND{deferred, x = 5} the second clause still can. This comes before the
  // test for a missing value, so a deferred field needs none.
  if (m_defer) {
    if (isDeferred(f)) return true;
    // A field given as a value (either bound of a range) defers the
    // clause as the clause field does.
    if (simple || range)
      for (const uint8_t* q : operands)
        if (q && q[0] == kCriteriaFieldRef && isDeferred(c.FieldByIndex(loadU32(q + 1)))) return true;
  }
  bool xbase = isXbase();
  if (op == kCritIsNull || op == kCritIsNotNull) {
    if (xbase) return false;
    return f->isNull() == (op == kCritIsNull);
  }
  // Without a value the clause is false, and so are its negated forms such as kCritNotEqual and
  // kCritNotInList.
  if (!f->value) return false;
  alignas(8) uint8_t scratch[16];
  if (op == kCritLike || op == kCritNotLike) return likeMatch(f, operands[0]) == (op == kCritLike);
  if (op == kCritInList || op == kCritNotInList) {
    bool found = false;
    // The elements are tried in order up to the first match. The comparison depends on the field:
    // memos match text elements through MatchWildcard, Xbase text fields treat a plain text
    // element as a pattern, and the rest compare by type.
    for (const uint8_t* q = listStart; q < listEnd && !found;) {
      size_t m = CriteriaTokenLength(q, size_t(listEnd - q), 4);
      if (m == 0) break;
      if (f->isMemo()) {
        found = (q[0] == kCritText || q[0] == kCritMemoText) &&
                engine().MatchWildcard(reinterpret_cast<const char*>(q + 1), const_cast<FieldRecord*>(f), false);
      } else if (xbase && type == 0 && q[0] == kCritText) {
        found = likeMatch(f, q);
      } else {
        const FieldRecord* g;
        const uint8_t* v = operandValue(q, type, scratch, &g);
        found = v && engine().CompareTypedValues(f->value, v, type) == 0;
      }
      q += m;
    }
    // With an empty list nothing is found, so kCritInList is false and kCritNotInList is true.
    return found == (op == kCritInList);
  }
  const FieldRecord* g = nullptr;
  const uint8_t* value = operandValue(operands[0], type, scratch, &g);
  if (!value) return false;
  if (op == kCritInRange || op == kCritNotInRange) {
    bool in = false;
    // Both bounds belong to the range: 10 and 20 lie in 10 to 20. Bounds are not swapped, so with
    // 20 to 10 the value 15 already fails the lower bound and is outside.
    if (engine().CompareTypedValues(f->value, value, type) >= 0) {
      const FieldRecord* h;
      alignas(8) uint8_t scratch2[16];
      const uint8_t* high = operandValue(operands[1], type, scratch2, &h);
      in = high && engine().CompareTypedValues(f->value, high, type) <= 0;
    }
    return in == (op == kCritInRange);
  }
  // Outside the Xbase edition a comparison with a null on either side is false, for kCritNotEqual
  // as well as kCritEqual. The exception is a NetWare SQL source without the Q switch, where the
  // stored values are compared.
  if (!xbase && (f->isNull() || (g && g->isNull()))) {
    SqlDialect& data = c.sqlDialect();
    if (!data.IsNetWareSqlSource() || data.HasQSwitch()) return false;
  }
  int cmp;
  // Patterns held in a field cannot be recognised at compile time, where reduce() looks at
  // literals only. An Xbase equality between two text fields is therefore matched as a pattern
  // here.
  if (xbase && (op == kCritEqual || op == kCritNotEqual) && type == 0 && g && g->type() == 0) {
    cmp = likeMatch(f, operands[0]) ? 0 : 1;
  } else if (xbase && f->isMemo() && g && g->type() == 0) {
    cmp = engine().MatchWildcard(reinterpret_cast<const char*>(g->value), const_cast<FieldRecord*>(f), false) ? 0 : 1;
  } else {
    cmp = engine().CompareTypedValues(f->value, value, type);
  }
  switch (op) {
    case kCritEqual: return cmp == 0;
    case kCritNotEqual: return cmp != 0;
    case kCritGreater: return cmp > 0;
    case kCritGreaterEqual: return cmp >= 0;
    case kCritLess: return cmp < 0;
    case kCritLessEqual: return cmp <= 0;
    default: return false;
  }
}

// Evaluates the node at *node and moves *node behind it, or to end when it cannot be read.
// Connectors recurse over their children; clauses go to evaluateClause.
bool KesCompositeCriteria::EvaluateCriteriaNode(const uint8_t** node, const uint8_t* end) {
  const uint8_t*& p = *node;
  if (p >= end) return false;
  uint8_t op = *p++;
  // Outside the Xbase edition the mark bits are cleared first, so a marked operator is handled
  // like the plain one.
  if (!isXbase()) op &= uint8_t(~kCriteriaEngineMark);
  if (op == kCritAnd || op == kCritOr) {
    size_t length;
    if (!ReadCriteriaNodeLength(&p, end, &length)) {
      p = end;
      return false;
    }
    const uint8_t* nodeEnd = p + length;
    // This is the answer for a connector without children: true for AND, false for OR.
    bool value = op == kCritAnd;
    while (p < nodeEnd) {
      value = EvaluateCriteriaNode(&p, nodeEnd);
      // AND stops at its first false child and OR at its first true one.
      if (value != (op == kCritAnd)) break;
    }
    // After an early stop p is still inside the node. Moving it to the end lets the parent
    // continue with the next sibling.
    p = nodeEnd;
    return value;
  }
  if (op >= kCritEqual && op <= kCritIsNotNull) return evaluateClause(op, &p, end);
  // An unknown operator has no known length, so the rest of the enclosing node is given up and the
  // node counts as false.
  p = end;
  return false;
}

// Returns 0 when the record matches and 1 when it does not, the reverse of a bool. No tree or an
// empty selection matches. With defer set, clauses on deferred fields count as true.
int KesCompositeCriteria::RecordMatchesCriteria(const uint8_t* tree, bool defer) {
  if (!tree || tree[0] == 0) return 0;
  // Only the composite's own tree has a known size.
  if (tree != m_tree.get()) return 0;
  m_defer = defer;
  const uint8_t* p = tree;
  return EvaluateCriteriaNode(&p, tree + m_treeSize) ? 0 : 1;
}

// Tests the single clause whose operator byte is at offset: 1 when it holds, -1 when it does not,
// 0 when there is nothing to test, as for a connector, a null test or an offset outside the tree.
// Deferred fields count as holding.
int KesCompositeCriteria::EvaluateClauseAt(size_t offset) {
  if (!m_tree || offset >= m_treeSize) return 0;
  const uint8_t* p = m_tree.get() + offset;
  const uint8_t* end = m_tree.get() + m_treeSize;
  const uint8_t op = *p++;
  if (op < kCritEqual || op > kCritIsNotNull || op == kCritIsNull || op == kCritIsNotNull) return 0;
  m_defer = true;
  return evaluateClause(op, &p, end) ? 1 : -1;
}

// ---- The readable text ----

// The clause lines are the report's (the composite describes its
// clauses); a context without them gives the heading.
size_t EvalContext::GetCriteriaTextLength() { return kIncludeAllWhere.size(); }

std::string EvalContext::tableFilePath(int slot) const {
  const TableSlot* t = tableSlot(slot);
  return t ? std::string(t->path) : std::string();
}

long EvalContext::tableRecordNumber(int) const { return 0; }

// The number differs on each call, so a caller that compares it with one it kept sees a change
// every time and cannot rely on an older field lookup. The counter is shared by all contexts.
uint64_t EvalContext::fieldListChanges() const {
  static std::atomic<uint64_t> calls{0};
  return calls.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Walks the field list ignoring case and moves exact spellings to the front, keeping list order
// otherwise. With "name", "Total", "Name" the search for "Name" gives positions 2 and 0. The
// result is a view of scratch and ends when scratch changes.
std::span<const NamedField> EvalContext::FieldsNamed(std::string_view name, std::vector<NamedField>& scratch) {
  scratch.clear();
  int32_t position = 0;
  for (FieldRecord* f = firstField(); f; f = f->nextInList, ++position)
    if (compareNoCase(f->name, name) == 0) scratch.push_back({position, f});
  std::stable_partition(scratch.begin(), scratch.end(), [&](const NamedField& n) { return HasExactName(*n.field, name); });
  return scratch;
}

namespace {
// Without a NUL, find gives npos and the whole text is kept.
std::string_view beforeNul(std::string_view s) { return s.substr(0, s.find('\0')); }
}  // namespace

bool HasExactName(const FieldRecord& field, std::string_view name) {
  return beforeNul(field.name) == beforeNul(name);
}

// Returns the given span itself when its order is already right, otherwise a reordered copy in
// scratch. The caller must keep both alive while using the result, and the span must not view
// scratch, since assign may not read from the vector it fills.
std::span<const NamedField> ExactNamesFirst(std::span<const NamedField> all, std::string_view name,
                                            std::vector<NamedField>& scratch) {
  auto exact = [&](const NamedField& n) { return HasExactName(*n.field, name); };
  if (all.size() < 2 || std::is_partitioned(all.begin(), all.end(), exact)) return all;
  scratch.assign(all.begin(), all.end());
  std::stable_partition(scratch.begin(), scratch.end(), exact);
  return scratch;
}

std::string EvalContext::tableAlias(int slot) const {
  const TableSlot* t = tableSlot(slot);
  // The alias is read for at most 8 characters, so one that fills its place without a terminator
  // is still cut correctly.
  return t ? std::string(t->alias, strnlen(t->alias, 8)) : std::string();
}

void EvalContext::GetCriteriaText(char* buffer, size_t size) {
  if (!size) return;
  // The text is cut to leave room for the zero: a buffer of 8 receives "Include". A size of 0
  // writes nothing.
  size_t n = std::min(size - 1, kIncludeAllWhere.size());
  std::memcpy(buffer, kIncludeAllWhere.data(), n);
  buffer[n] = 0;
}

// The length leaves out the terminating zero, so a caller needs one byte more: the heading
// measures 26 and fits a buffer of 27.
size_t ExprEngine::GetCriteriaTextLength() const { return ctx().GetCriteriaTextLength(); }

void ExprEngine::GetCriteriaText(char* buffer, size_t size) const { ctx().GetCriteriaText(buffer, size); }

}  // namespace kes
