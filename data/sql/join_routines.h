/*
** The routines that turn an edited join into the composite's relation
** and back: the alias check, a new join, the key pairs counted and read
** back, the comparison with the stored relation, and the test run of the
** report's statement after a change. A join links a table slot (the
** to-table) to fields of tables already in the report through up to ten
** pairs of a from-field and a to-field name; the composite stores the
** pairs as field positions, five to a link block.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

class KesCompositeSql;
class CKesComposite;
struct FieldRecord;

inline constexpr int kMaxJoinPairs = 10;

// What the caller focuses after a failure.
enum : int32_t {
  kJoinErrorNone = 0,
  kJoinErrorTable = 1,
  kJoinErrorToField = 2,
  kJoinErrorAlias = 16,
};

struct JoinPairEdit {
  FieldRecord* fromField = nullptr;
  std::string toField;          // 129 characters at most
  bool toFieldMissing = false;  // the to-field left its table
};

struct JoinDefinition {
  std::vector<JoinPairEdit> pairs;  // at most kMaxJoinPairs
  std::string path;                 // the to-table, 260 characters at most
  uint8_t approximateKind = 0;      // 0 exact, 1 high match, 2 low match
  int32_t dataSourceIndex = 0;
  uint8_t unmatchedKind = 0;        // 0 on the left, 1 none, 2 on the right
  std::string alias;                // 8 characters at most
  int32_t errorControl = kJoinErrorNone;
  int32_t slot = -1;                // set by AddJoin
};

// 0, 3124 an alias that is no name, 3113 one another table (or the text
// file) has.
int CheckJoinAlias(CKesComposite& c, JoinDefinition& join);
// Attaches the to-table into a new slot and links it: 0, or a status
// with nothing left behind.
int AddJoin(KesCompositeSql& sql, JoinDefinition& join);
int CountJoinPairs(CKesComposite& c, int relation);
// 0, or 1 without relation n.
int GetJoinDefinition(CKesComposite& c, JoinDefinition& join, int relation);
// 1 when the definition differs from relation n.
int JoinDefinitionChanged(CKesComposite& c, const JoinDefinition& join, int relation);
// One tried edit of a join: the relation's slot, the new pairs' field
// positions (two a pair, -1 at the end), whether the definition or the
// table differs from the relation.
struct JoinEdit {
  int slot = -1;
  std::vector<int32_t> positions;
  bool changed = false;
  bool tableChanged = false;
};
// Tries the definition on relation n's slot: 0 with the number of fields
// the edit would lose, or a status with the relation as it was. Then
// CommitJoinEdit, or EndJoinTest when the user declines the loss.
int TryJoinEdit(KesCompositeSql& sql, JoinDefinition& join, int relation, int* lost, JoinEdit& edit);
// Whether the join changed.
bool CommitJoinEdit(KesCompositeSql& sql, JoinDefinition& join, JoinEdit& edit);
int EndJoinTest(KesCompositeSql& sql, JoinEdit& edit);
// Marks what deleting relation n takes: 0 with the number of fields lost
// and the relation's slot, 1 without relation n, 3126 when a field of its
// table is the key of another join (nothing is deleted then).
int PrepareJoinDelete(KesCompositeSql& sql, int relation, int* lost, int* slot);
// Deletes the prepared relation: its links, the marked fields, the slot.
void DeleteJoin(KesCompositeSql& sql, int slot);
// With [Database] TestJoin set: the report's statement built and run once,
// an error shown as a warning; nothing else changes.
void RefreshAfterJoinChange(KesCompositeSql& sql);

}  // namespace kes
