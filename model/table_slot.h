/*
** TableSlot: one of the 100 open tables or queries of a report, slot 0
** the master table. A slot holds the table's alias and path, its data
** source, where its columns stand in the field list, and the relation
** that joins it to the tables before it: join key pairs (parent key,
** own key; both field positions), five in the slot itself and five more
** in each node of a chain. The first pair whose parent key is -1 ends
** the pairs; a slot without a relation has -1 in its first pair.
**
** Slot records belong to the composite from NewTableSlot to
** FreeTableSlot; the pair nodes belong to their slot.
*/
#pragma once

#include <array>
#include <cstdint>

namespace kes {

struct FieldRecord;

struct JoinPair {
  int32_t parentKey = -1;  // key field in the table joined to
  int32_t ownKey = -1;     // key field in this table
};

inline constexpr int kPairsPerNode = 5;

struct JoinPairNode {
  std::array<JoinPair, kPairsPerNode> pairs{};
  JoinPairNode* next = nullptr;
};

// relationFlags
enum : uint8_t {
  kRelationLower = 0x02,       // approximate match to the next lower key
  kRelationHigher = 0x04,      // approximate match to the next higher key
  kRelationSet = 0x10,
  kRelationRelatedBlank = 0x20,
  kRelationSkip = 0x40,
  // The unmatched kind (bits 0x60): 0x20 keeps the unmatched records of
  // the table joined to (left outer join), 0x40 none (inner join), 0x60
  // those of this table (the reverse outer join).
  kRelationUnmatchedMask = 0x60,
  kRelationOuter = 0x20,
  kRelationInner = 0x40,
  kRelationReverseOuter = 0x60,
  kRelationKeptBits = 0x89,    // kept when the relation is set again
};

// slotFlags
// kSlotFieldsCollapsed: the field lists show only the table's heading.
enum : uint32_t { kSlotLeadTable = 0x08, kSlotFieldsCollapsed = 0x100, kSlotTableNameClause = 0x400 };

struct TableSlot {
  uint8_t joinLevel = 0;   // 0 the master, 255 unresolved
  std::array<JoinPair, kPairsPerNode> joinPairs{};
  JoinPairNode* morePairs = nullptr;
  uint8_t relationFlags = 0;
  int32_t keyField = -1;
  uint32_t sqlWork = 0;
  uint32_t slotFlags = 0;
  uint8_t fileNumber = 0;
  uint8_t tableByte = 0;   // the stored report's byte of the table
  char alias[9] = {};   // at most 8 characters
  FieldRecord* firstField = nullptr;
  int32_t fieldCount = 0;
  int32_t dataSource = -1;
  uint8_t fromPosition = 0;  // place in the FROM list of the last SELECT built
  char path[260] = {};  // path, table name or connect text

  TableSlot() = default;
  ~TableSlot() { FreePairNodes(); }
  TableSlot(const TableSlot&) = delete;
  TableSlot& operator=(const TableSlot&) = delete;

  void FreePairNodes() {
    for (JoinPairNode* n = morePairs; n;) {
      JoinPairNode* next = n->next;
      delete n;
      n = next;
    }
    morePairs = nullptr;
  }
};

// Calls visit(pair) for each join pair of the slot in order, up to the
// end mark; a visit that answers true stops the walk (true then).
template <class Visit>
bool forEachJoinPair(TableSlot& slot, Visit visit) {
  auto walk = [&](std::array<JoinPair, kPairsPerNode>& pairs) -> int {
    for (JoinPair& p : pairs) {
      if (p.parentKey == -1) return 1;
      if (visit(p)) return 2;
    }
    return 0;
  };
  int r = walk(slot.joinPairs);
  for (JoinPairNode* n = slot.morePairs; r == 0 && n; n = n->next) r = walk(n->pairs);
  return r == 2;
}

// The number of join pairs of the slot.
inline int joinPairCount(TableSlot& slot) {
  int n = 0;
  forEachJoinPair(slot, [&](JoinPair&) {
    ++n;
    return false;
  });
  return n;
}

}  // namespace kes
