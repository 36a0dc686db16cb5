/*
** The record selection: the criteria token stream, its walks, its
** compiled tree, the test of one record, and the part of it written into
** the WHERE clause of the SQL edition's SELECT.
**
** The stream. A token is one lead byte and, for the operand kinds, a
** payload: a field reference (lead 32), a text or memo text (34, 38;
** zero-ended), a number or time (35, 49; a double), a date (36; 32 bits),
** a logical (37; one byte), a datetime (48; 32 bits and a double). Every
** other byte is a token of its own: clause operators 1-14, the connectors
** AND 24 and OR 25, '(' and ')', the clause end '*', and 0 ending the
** stream. A clause reads [connector] '('* field operator operands '*' ')'*.
** Streams read from files are not trusted: a token that runs past the
** stream's end is reported, never read beyond.
**
** The tree. CompileCriteria turns the stream into one heap block in
** prefix order: a node is its operator byte (bit 7 the SQL rendering's
** engine-only mark), for AND, OR, "in the list" and "not in the list" the
** byte length of its children (one byte below 128, else two: 0x80 | high,
** low; at most 32767), then its children: the clause nodes of a
** connector, or a clause's field reference and operands copied token by
** token. AND binds tighter than OR (the Xbase edition: equal, from the
** left); runs of one connector become one node. An empty stream compiles
** to the one byte 0. Testing a record walks the tree and allocates
** nothing.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

class EvalContext;
class ExprEngine;
struct FieldRecord;

inline constexpr uint8_t kCriteriaFieldRef = 32;

// Token lead bytes of the stream.
enum CriteriaToken : uint8_t {
  kCritEnd = 0,
  kCritAnd = 24,
  kCritOr = 25,
  kCritOpen = '(',
  kCritClose = ')',
  kCritClauseEnd = '*',
  kCritText = '"',
  kCritMemoText = '&',
  kCritNumber = '#',
  kCritTime = '1',
  kCritDate = '$',
  kCritLogical = '%',
  kCritDateTime = '0',
};

// Clause operators.
enum CriteriaOperator : uint8_t {
  kCritEqual = 1,
  kCritNotEqual = 2,
  kCritGreater = 3,
  kCritGreaterEqual = 4,
  kCritLess = 5,
  kCritLessEqual = 6,
  kCritInRange = 7,
  kCritNotInRange = 8,
  kCritInList = 9,
  kCritNotInList = 10,
  kCritLike = 11,
  kCritNotLike = 12,
  kCritIsNull = 13,
  kCritIsNotNull = 14,
};

inline constexpr uint8_t kCriteriaEngineMark = 0x80;

// The length of the token at the start of a stream of `remaining` bytes
// whose field references are refWidth (4 or 2) bytes wide; 0 when the
// token runs past the end.
size_t CriteriaTokenLength(const uint8_t* token, size_t remaining, int refWidth = 4);

// Reads the children length of a tree node at *p (one or two bytes) and
// moves *p past it; false when it runs past end or beyond it.
inline bool ReadCriteriaNodeLength(const uint8_t** p, const uint8_t* end, size_t* length) {
  if (*p >= end) return false;
  uint8_t b = *(*p)++;
  if (b < 0x80) {
    *length = b;
  } else {
    if (*p >= end) return false;
    *length = size_t(b & 0x7F) << 8 | *(*p)++;
  }
  return *length <= size_t(end - *p);
}
inline bool ReadCriteriaNodeLength(uint8_t** p, const uint8_t* end, size_t* length) {
  return ReadCriteriaNodeLength(const_cast<const uint8_t**>(p), end, length);
}

// The report's selection: it compares values with the expression engine
// and reads fields and settings through the engine's evaluation context.
class KesCompositeCriteria {
 public:
  // Both are only stored here: they may be constructed later.
  KesCompositeCriteria(ExprEngine* engine, EvalContext* context)
      : m_engine(engine), m_context(context) {}
  ~KesCompositeCriteria();
  KesCompositeCriteria(const KesCompositeCriteria&) = delete;
  KesCompositeCriteria& operator=(const KesCompositeCriteria&) = delete;

  // ======== Stream forms (criteria_stream.cpp) ========
  // The stream's length after its references are narrowed from 4 to 2
  // bytes (widen 0) or widened from 2 to 4 bytes (widen 1); a token cut
  // off by the end is counted as it stands.
  static size_t CriteriaConvertedLength(const uint8_t* stream, size_t length, int widen);
  // Copies the stream with its references narrowed (the low 16 bits kept)
  // or widened (zero-extended): 0, or 1 when the source is null, a token
  // is cut off by the end, or the target is too small.
  static int ConvertCriteriaRefs(const uint8_t* source, size_t length, uint8_t* target,
                                 size_t capacity, int widen);

  // ======== Walks over the field references (criteria_stream.cpp) ========
  // Replaces each reference by what the callback answers for it; true
  // when an answer was -1. A null stream gives false.
  using CriteriaRefCallback = int32_t (*)(int32_t reference, void* context);
  static bool WalkCriteriaRefs(uint8_t* stream, size_t length, CriteriaRefCallback callback,
                               void* context);
  // After field n is deleted: n becomes -1, references above n (below
  // 0xFFFFFF00 unsigned) one less; true when any reference is -1.
  static bool RenumberCriteriaRefs(uint8_t* stream, size_t length, int n);
  static void ReplaceCriteriaRef(uint8_t* stream, size_t length, int n, int m);
  static bool CountCriteriaRefs(const uint8_t* stream, size_t length, int n);
  // Marks every field the stream refers to needed (kind 0x8000).
  void MarkCriteriaFields(const uint8_t* stream, size_t length);
  // Text 1426 when changing the field would leave the stream filtering on
  // an invalid running total; empty otherwise. Clears the marks.
  std::string_view CheckTotalFilterChange(FieldRecord* field, const uint8_t* stream, size_t length);
  bool CriteriaUsesMarkedFields(const uint8_t* stream, size_t length) const;
  bool CriteriaNeedsScan(const uint8_t* stream, size_t length) const;
  bool CriteriaUsesLowerTotalLevel(const uint8_t* stream, size_t length) const;
  bool FieldUsesLowerTotalLevel(int n) const;
  // The report's hard-space character in text operands becomes a blank.
  void CheckCriteriaLiterals(uint8_t* stream, size_t length);
  // Each reference (a stored key) becomes the position of the first field
  // whose key equals it and that is no placeholder (options 0x100), or -1.
  // storedKeys holds each field's key by position (null: the position is
  // the key). True when a reference is -1; the document's criteria-changed
  // flag takes the answer.
  bool ResolveCriteriaAfterLoad(uint8_t* stream, size_t length, const int32_t* storedKeys = nullptr);

  // ======== Compiled tree and record test (criteria_engine.cpp) ========
  // 0 done, 1 out of memory, 2 malformed stream, 3 too complex.
  int CompileCriteria();
  void FreeCriteriaTree();
  uint8_t* criteriaTree() const { return m_tree.get(); }
  size_t criteriaTreeSize() const { return m_treeSize; }
  // 0 when the current record is selected (also for a null or empty
  // tree, and for a tree that is not the composite's own, whose size is
  // not known), 1 when it is rejected. With defer set, clauses on totals
  // count as true.
  int RecordMatchesCriteria(const uint8_t* tree, bool defer);
  // The one clause of the composite's tree at that offset, decided as the
  // record test decides it: 1 true, -1 false, 0 not decided ("is null",
  // "is not null", or no clause there).
  int EvaluateClauseAt(size_t offset);
  // Tests one node at *node and moves *node past it.
  bool EvaluateCriteriaNode(const uint8_t** node, const uint8_t* end);

  // ======== Criteria as SQL (criteria_sql.cpp) ========
  // Appends keyword, " (", the translatable part, ") " to the statement:
  // 1 when the engine must still test the records, 0 when the statement
  // selects exactly. A null statement only computes the answer.
  int AppendCriteriaSql(std::string* statement, std::string_view keyword);
  // Marks a node (and its children) that SQL cannot express: true when
  // the node is marked.
  bool MarkEngineCriteria(uint8_t* node);
  // Writes one unmarked node: true when it was written.
  bool CriteriaNodeToSql(uint8_t* node);

 private:
  ExprEngine& engine() const { return *m_engine; }
  EvalContext& ctx() const { return *m_context; }
  ExprEngine* m_engine;
  EvalContext* m_context;

  // Compile work areas (live for the duration of CompileCriteria).
  struct StackToken {
    const uint8_t* token = nullptr;
    uint16_t length = 0;
    uint8_t cls = 0;
  };
  struct Node {
    const uint8_t* token = nullptr;
    uint16_t length = 0;
    uint8_t cls = 0;
    uint8_t op = 0;
    int16_t firstChild = -1;
    int16_t nextSibling = -1;
  };
  static constexpr int kTokenStackSize = 30;  // the bottom entry and 29 tokens
  static constexpr int kNodeStackSize = 31;
  static constexpr int kNodePool = 100;
  int compileStream(const uint8_t* stream, size_t length, int* root);
  int reduce(int cls, const StackToken& token);
  size_t writeNode(int node, uint8_t* out, bool* overflow) const;
  int newNode(const StackToken& token);

  // Record test.
  bool evaluateClause(uint8_t op, const uint8_t** p, const uint8_t* end);
  bool isDeferred(const FieldRecord* field) const;
  const uint8_t* operandValue(const uint8_t* token, uint32_t type, uint8_t* scratch,
                              const FieldRecord** field);
  bool likeMatch(const FieldRecord* field, const uint8_t* operand);

  // SQL rendering.
  bool markNode(uint8_t** p, const uint8_t* end);
  bool writeSqlNode(uint8_t** p, const uint8_t* end);
  void writeSqlClause(uint8_t op, uint8_t** p, const uint8_t* end);
  void writeSqlField(const FieldRecord* field);
  void unwrapLastField();
  void writeSqlValue(const uint8_t* token, bool* blank);
  bool engineOnlyField(const FieldRecord* field);
  bool serverJudgesText(uint8_t op, const uint8_t* const operands[2], const uint8_t* listStart, const uint8_t* end);
  bool blankOperand(const uint8_t* token) const;

  std::array<StackToken, kTokenStackSize> m_tokens{};
  int m_tokenTop = 0;
  std::array<int16_t, kNodeStackSize> m_nodeStack{};
  int m_nodeTop = 0;
  std::array<Node, kNodePool> m_nodes{};
  int m_nodeCount = 0;
  int m_error = 0;

  std::unique_ptr<uint8_t[]> m_tree;
  size_t m_treeSize = 0;
  bool m_defer = false;
  // The two comparison buffers of "like" (the longest string and its NUL).
  std::vector<char> m_likePattern, m_likeText;

  // The rendering in progress.
  std::string* m_sqlOut = nullptr;
  size_t m_sqlOperatorAt = 0;
  uint8_t m_sqlOperator = 0;
  size_t m_wrapAt = std::string::npos;
  size_t m_wrapBefore = 0, m_wrapAfter = 0;
  bool m_sqlRendering = false;
  bool m_sqlEngineLeft = false;
};

}  // namespace kes
