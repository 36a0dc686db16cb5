/*
 * Finds the fields of a name through a hash table with open addressing that ignores case. A table
 * entry holds the hash and the number of a distinct name plus one, with 0 for empty; the first
 * field of each name is kept in blocks, and names that several fields share also get a list. Find
 * brings the index up to date through Sync before it looks, so callers need not report changes
 * themselves.
 */
#include "composite/field_name_index.h"

#include <algorithm>

#include "model/field_record.h"
#include "platform/char_case.h"
#include "platform/codepage.h"

namespace kes {

namespace {
// The name as compareNoCase reads it: up to its first NUL.
std::string_view comparedPart(std::string_view name) {
  const size_t nul = name.find('\0');
  return nul == std::string_view::npos ? name : name.substr(0, nul);
}
}  // namespace

uint64_t FieldNameIndex::FoldedHash(std::string_view name) {
  // FNV-1a over the codes of the folded characters (a kept letter folds
  // whole, as compareNoCase folds it).
  uint64_t h = 1469598103934665603ull;
  const std::string_view compared = comparedPart(name);
  char folded[kLongestCp1252Char];
  for (size_t at = 0; at < compared.size();) {
    const size_t n = foldCp1252Char(compared, at, folded);
    for (size_t i = 0; i < n; ++i) {
      h ^= uint8_t(folded[i]);
      h *= 1099511628211ull;
    }
  }
  return h;
}

void FieldNameIndex::Clear() {
  m_firstBlocks = {};
  m_names = 0;
  m_shared = {};
  m_ordered = {};
  m_table = {};
  m_tail = nullptr;
  m_count = 0;
  m_built = false;
}

// Answers the entry of the name or the empty one where it belongs. The mask needs a table size
// that is a power of two, and the loop ends only because Add keeps at least half the entries
// empty.
size_t FieldNameIndex::Slot(std::string_view name, uint32_t hash) const {
  const size_t mask = m_table.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Entry& e = m_table[i];
    if (e.named == 0) return i;
    if (e.hash == hash && compareNoCase(first(e.named - 1).field->name, name) == 0) return i;
  }
}

// Sizes run 64, 128, 256 and so on. Entries move by their stored hash, so no name is read or
// compared.
void FieldNameIndex::Grow() {
  std::vector<Entry> old(std::max<size_t>(m_table.size() * 2, 64));
  old.swap(m_table);
  const size_t mask = m_table.size() - 1;
  for (const Entry& e : old) {
    if (e.named == 0) continue;
    size_t i = e.hash & mask;
    while (m_table[i].named != 0) i = (i + 1) & mask;
    m_table[i] = e;
  }
}

void FieldNameIndex::Add(FieldRecord* field, int32_t position) {
  field->name.markIndexed();
  const NamedField named{position, field};
  // With 64 entries the table doubles before the 33rd distinct name, since 33 * 2 is more than 64.
  if ((m_names + 1) * 2 > m_table.size()) Grow();
  const uint32_t hash = uint32_t(FoldedHash(field->name));
  Entry& e = m_table[Slot(field->name, hash)];
  if (e.named == 0) {
    if (m_names % kNamedBlock == 0) m_firstBlocks.emplace_back().reserve(kNamedBlock);
    m_firstBlocks.back().push_back(named);
    e = {hash, uint32_t(++m_names)};
  } else {
    // The second field of a name starts the list with a copy of the first, so the list is complete
    // and in field order.
    std::vector<NamedField>& all = m_shared[e.named - 1];
    if (all.empty()) all.push_back(first(e.named - 1));
    all.push_back(named);
  }
  m_tail = field;
  m_count = position + 1;
}

void FieldNameIndex::Sync(const List& list) {
  const uint64_t nameChanges = FieldName::indexedChanges();
  // Renamed, reordered or removed fields force a rebuild; fields merely appended are added from
  // the last known one on.
  if (!m_built || m_reshapes != list.reshapes || m_nameChanges != nameChanges || m_count > list.count) {
    Clear();
    while (m_table.size() < size_t(list.count) * 2) Grow();
    m_built = true;
    m_reshapes = list.reshapes;
  }
  // Fields appended since the last look-up (after a rebuild: all of them).
  FieldRecord* f = m_tail ? m_tail->nextInList : list.head;
  for (int32_t position = m_count; f && position < list.count; f = f->nextInList, ++position) Add(f, position);
  // Marking the names counts nothing: the count read above still holds.
  m_nameChanges = nameChanges;
}

std::span<const NamedField> FieldNameIndex::Find(const List& list, std::string_view name) {
  Sync(list);
  // The table is still empty when no field was ever added, and Slot must not be called on it.
  if (m_table.empty()) return {};
  const Entry& e = m_table[Slot(name, uint32_t(FoldedHash(name)))];
  if (e.named == 0) return {};
  if (!m_shared.empty())
    if (const auto all = m_shared.find(e.named - 1); all != m_shared.end())
      return ExactNamesFirst(all->second, name, m_ordered);
  return std::span<const NamedField>(&first(e.named - 1), 1);
}

}  // namespace kes
