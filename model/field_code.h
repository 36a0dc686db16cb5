/*
** FieldCode: a field's compiled code (a calculation's expression, a
** total's condition), bytes that tell when they change.
**
** The expression engine keeps which fields each field's code reads, to
** mark what a run needs without walking every code again; it holds while
** no code changed. Every change of a field's code, by whatever path (an
** assignment, a swap, a copy of a whole field over it, a reference
** renumbered in place), adds one to a count of the whole program, which
** the engine compares with the count it read its graph at.
**
** Reading is the bytes' own: the code converts to a span of const bytes
** and to const std::vector<uint8_t>&, and the read-only members of
** std::vector are here. Every change goes through a member below.
*/
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kes {

class FieldCode {
 public:
  FieldCode() = default;
  // Code is never moved from: the bytes it leaves would change unseen.
  FieldCode(const FieldCode& other) : m_bytes(other.m_bytes) {}
  FieldCode(FieldCode&& other) : m_bytes(other.m_bytes) {}
  explicit FieldCode(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  FieldCode& operator=(const FieldCode& other) {
    if (this != &other) set(std::vector<uint8_t>(other.m_bytes));
    return *this;
  }
  FieldCode& operator=(FieldCode&& other) {
    if (this != &other) set(std::vector<uint8_t>(other.m_bytes));
    return *this;
  }
  FieldCode& operator=(std::vector<uint8_t> bytes) {
    set(std::move(bytes));
    return *this;
  }
  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    set(std::vector<uint8_t>(first, last));
  }
  void clear() { set(std::vector<uint8_t>()); }
  // Exchanges the bytes with other's.
  void swap(std::vector<uint8_t>& other) {
    std::vector<uint8_t> bytes = std::move(other);
    other = m_bytes;
    set(std::move(bytes));
  }
  void swap(FieldCode& other) {
    std::vector<uint8_t> mine = m_bytes;
    set(std::vector<uint8_t>(other.m_bytes));
    other.set(std::move(mine));
  }
  // The bytes to change in place (a reference renumbered): counted as a
  // change whether or not the caller changes them.
  uint8_t* writableData() {
    noteChange();
    return m_bytes.data();
  }

  // ---- Reading ----
  operator std::span<const uint8_t>() const { return m_bytes; }
  operator const std::vector<uint8_t>&() const { return m_bytes; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  const uint8_t* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }
  const uint8_t* begin() const { return m_bytes.data(); }
  const uint8_t* end() const { return m_bytes.data() + m_bytes.size(); }
  uint8_t operator[](size_t i) const { return m_bytes[i]; }
  uint8_t front() const { return m_bytes.front(); }
  uint8_t back() const { return m_bytes.back(); }

  friend bool operator==(const FieldCode& a, const FieldCode& b) { return a.m_bytes == b.m_bytes; }
  friend bool operator==(const FieldCode& a, const std::vector<uint8_t>& b) { return a.m_bytes == b; }

  // The changes of any field's code so far, in the whole program.
  static uint64_t changes() { return s_changes.load(std::memory_order_relaxed); }

 private:
  void set(std::vector<uint8_t>&& bytes) {
    if (bytes == m_bytes) return;
    m_bytes = std::move(bytes);
    noteChange();
  }
  static void noteChange() { s_changes.fetch_add(1, std::memory_order_relaxed); }

  std::vector<uint8_t> m_bytes;
  static inline std::atomic<uint64_t> s_changes{0};
};

}  // namespace kes
