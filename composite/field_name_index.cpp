#include "composite/field_name_index.h"

#include "model/field_record.h"
#include "platform/char_case.h"

namespace kes {

namespace {
// The name as compareNoCase reads it: up to its first NUL.
std::string_view comparedPart(std::string_view name) {
  const size_t nul = name.find('\0');
  return nul == std::string_view::npos ? name : name.substr(0, nul);
}
}  // namespace

size_t FieldNameIndex::FoldedHash::operator()(std::string_view name) const {
  // FNV-1a over the folded characters.
  uint64_t h = 1469598103934665603ull;
  for (char c : comparedPart(name)) {
    h ^= lower1252(uint8_t(c));
    h *= 1099511628211ull;
  }
  return size_t(h);
}

bool FieldNameIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return compareNoCase(a, b) == 0;
}

void FieldNameIndex::Clear() {
  m_named = {};
  m_tail = nullptr;
  m_count = 0;
  m_built = false;
}

void FieldNameIndex::Add(FieldRecord* field, int32_t position) {
  field->name.markIndexed();
  m_named[std::string_view(field->name)].push_back({position, field});
  m_tail = field;
  m_count = position + 1;
}

void FieldNameIndex::Sync(const List& list) {
  const uint64_t nameChanges = FieldName::indexedChanges();
  if (!m_built || m_reshapes != list.reshapes || m_nameChanges != nameChanges || m_count > list.count) {
    Clear();
    m_named.reserve(size_t(list.count));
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
  auto it = m_named.find(name);
  if (it == m_named.end()) return {};
  return it->second;
}

}  // namespace kes
