/*
** FieldNameIndex: the composite's fields by name, for the tokenizer's
** field look-up and the report script's.
**
** A name finds every field of the list that has it in any case (folded
** as compareNoCase folds, a NUL ending the name), with its position:
** those of the exact name first, then the others, each in list order
** (ExactNamesFirst). The caller applies its own rules (duplicates,
** visibility, table) to them and takes the first that passes: a field of
** the exact name before one whose name only folds alike.
**
** The index follows the list without being told of each change: a field
** appended at the tail is added at the next look-up; any other change of
** the list (a field deleted, the list cleared or stood in for, so every
** later position renumbered) is a reshape the composite counts, and a
** changed count or a changed name (FieldName counts the changes of the
** names the index marked) reads the whole list again.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/eval_context.h"

namespace kes {

class FieldNameIndex {
 public:
  // The list as the index reads it: its head and count, and the count of
  // its reshapes so far.
  struct List {
    FieldRecord* head = nullptr;
    int count = 0;
    uint64_t reshapes = 0;
  };

  // The fields named name, those of the exact name first; valid until the
  // list or a name changes, or the next look-up.
  std::span<const NamedField> Find(const List& list, std::string_view name);
  // Frees what the index holds; the next look-up reads the list again.
  void Clear();

 private:
  // Hashes names as compareNoCase compares them.
  static uint64_t FoldedHash(std::string_view name);

  void Sync(const List& list);
  void Add(FieldRecord* field, int32_t position);
  // The place of the name's entry in the table, or of the empty slot
  // where it would go.
  size_t Slot(std::string_view name, uint32_t hash) const;
  void Grow();

  // The first field of each name, in blocks that stay where they are made
  // while the index grows (the spans Find gives point into them); the
  // fields of a name more than one field has, all of them, by the place of
  // its first.
  static constexpr size_t kNamedBlock = 4096;
  std::vector<std::vector<NamedField>> m_firstBlocks;
  size_t m_names = 0;
  std::unordered_map<uint32_t, std::vector<NamedField>> m_shared;
  // A shared name's fields in look-up order, when its exact name is not
  // the first's.
  std::vector<NamedField> m_ordered;
  const NamedField& first(size_t named) const { return m_firstBlocks[named / kNamedBlock][named % kNamedBlock]; }
  // An open-addressed table of the names: the name's hash and the place of
  // its first field plus one (0: an empty slot). Its size is a power of two, at
  // most half full. A name is the first field's own: a name that changes,
  // or a field that goes, is read again before the next look-up.
  struct Entry {
    uint32_t hash = 0;
    uint32_t named = 0;
  };
  std::vector<Entry> m_table;
  FieldRecord* m_tail = nullptr;
  int m_count = 0;
  bool m_built = false;
  uint64_t m_reshapes = 0;
  uint64_t m_nameChanges = 0;
};

}  // namespace kes
