/*
** FieldName: a field's name, a text that tells when it changes.
**
** The composite finds fields by name through an index (composite's
** FieldNameIndex). The index marks every name it holds; a marked name
** that changes, by whatever path (an assignment, a swap, a copy of a whole
** field over it), adds one to a count of the whole program, and an index
** that finds the count changed reads the names again before it answers.
** An unmarked name (a field not yet in a list, a dialog's copy) changes
** without counting. Copying a field copies the text, never the mark.
**
** Reading is the text's own: the name converts to const std::string& and
** to std::string_view, and the read-only members of std::string are here.
** Every change goes through a member below, so none goes unseen.
*/
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace kes {

class FieldName {
 public:
  using size_type = std::string::size_type;
  static constexpr size_type npos = std::string::npos;

  FieldName() = default;
  FieldName(const FieldName& other) : m_text(other.m_text) {}
  // A name is never moved from: the text it leaves would change unseen.
  FieldName(FieldName&& other) : m_text(other.m_text) {}
  explicit FieldName(std::string text) : m_text(std::move(text)) {}

  FieldName& operator=(const FieldName& other) {
    if (this != &other) set(std::string(other.m_text));
    return *this;
  }
  FieldName& operator=(FieldName&& other) {
    if (this != &other) set(std::string(other.m_text));
    return *this;
  }
  FieldName& operator=(std::string text) {
    set(std::move(text));
    return *this;
  }
  FieldName& operator=(std::string_view text) {
    set(std::string(text));
    return *this;
  }
  FieldName& operator=(const char* text) {
    set(std::string(text));
    return *this;
  }
  void assign(std::string_view text) { set(std::string(text)); }
  void assign(const char* text, size_type length) { set(std::string(text, length)); }
  void clear() { set(std::string()); }
  // Exchanges the text with other's.
  void swap(std::string& other) {
    std::string text = std::move(other);
    other = m_text;
    set(std::move(text));
  }
  void swap(FieldName& other) {
    std::string mine = m_text;
    set(std::string(other.m_text));
    other.set(std::move(mine));
  }

  // ---- Reading ----
  operator const std::string&() const { return m_text; }
  operator std::string_view() const { return m_text; }
  const std::string& str() const { return m_text; }
  const char* c_str() const { return m_text.c_str(); }
  const char* data() const { return m_text.data(); }
  size_type size() const { return m_text.size(); }
  size_type length() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }
  char operator[](size_type i) const { return m_text[i]; }
  char front() const { return m_text.front(); }
  char back() const { return m_text.back(); }
  std::string::const_iterator begin() const { return m_text.begin(); }
  std::string::const_iterator end() const { return m_text.end(); }
  std::string substr(size_type at = 0, size_type n = npos) const { return m_text.substr(at, n); }
  size_type find(std::string_view s, size_type at = 0) const { return m_text.find(s, at); }
  size_type find(char c, size_type at = 0) const { return m_text.find(c, at); }
  size_type rfind(char c, size_type at = npos) const { return m_text.rfind(c, at); }
  size_type find_first_of(std::string_view s, size_type at = 0) const { return m_text.find_first_of(s, at); }
  int compare(std::string_view s) const { return m_text.compare(s); }
  int compare(size_type at, size_type n, std::string_view s) const { return m_text.compare(at, n, s); }

  friend bool operator==(const FieldName& a, const FieldName& b) { return a.m_text == b.m_text; }
  friend bool operator==(const FieldName& a, std::string_view b) { return a.m_text == b; }
  friend bool operator==(const FieldName& a, const char* b) { return a.m_text == b; }
  friend std::strong_ordering operator<=>(const FieldName& a, const FieldName& b) { return a.m_text <=> b.m_text; }
  friend std::strong_ordering operator<=>(const FieldName& a, std::string_view b) {
    return std::string_view(a.m_text) <=> b;
  }
  friend std::string operator+(const FieldName& a, std::string_view b) { return a.m_text + std::string(b); }
  friend std::string operator+(std::string_view a, const FieldName& b) { return std::string(a) + b.m_text; }
  friend std::string operator+(const FieldName& a, const char* b) { return a.m_text + b; }
  friend std::string operator+(const char* a, const FieldName& b) { return a + b.m_text; }
  friend std::string operator+(const FieldName& a, char b) { return a.m_text + b; }
  friend std::ostream& operator<<(std::ostream& out, const FieldName& n) { return out << n.m_text; }

  // ---- The index's mark ----
  // Marks the name as held by an index: its changes count from now on.
  void markIndexed() { m_indexed = true; }
  // The changes of marked names so far, in the whole program.
  static uint64_t indexedChanges() { return s_indexedChanges.load(std::memory_order_relaxed); }

 private:
  void set(std::string&& text) {
    if (text == m_text) return;
    m_text = std::move(text);
    if (m_indexed) s_indexedChanges.fetch_add(1, std::memory_order_relaxed);
  }

  std::string m_text;
  bool m_indexed = false;
  static inline std::atomic<uint64_t> s_indexedChanges{0};
};

}  // namespace kes
