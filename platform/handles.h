/*
** Handle table: 32-bit ids for objects whose address crosses into a record
** read by a driver (device contexts, windows, tables). Ids start at 1 and
** are not reused while the process runs, so a stale id finds nothing.
*/
#pragma once

#include <cstdint>
#include <typeinfo>
#include <unordered_map>

namespace kes {

class HandleTable {
 public:
  template <class T>
  uint32_t add(T* object) {
    return insert(object, &typeid(T));
  }
  // The object of an id, or null when the id is unknown or of another type.
  template <class T>
  T* get(uint32_t id) const {
    auto it = map_.find(id);
    if (it == map_.end() || *it->second.type != typeid(T)) return nullptr;
    return static_cast<T*>(it->second.object);
  }
  bool remove(uint32_t id) { return map_.erase(id) != 0; }
  size_t size() const { return map_.size(); }

 private:
  struct Entry {
    void* object;
    const std::type_info* type;
  };
  uint32_t insert(void* object, const std::type_info* type) {
    if (!object) return 0;
    uint32_t id = next_++;
    if (next_ == 0) next_ = 1;
    map_[id] = Entry{object, type};
    return id;
  }
  std::unordered_map<uint32_t, Entry> map_;
  uint32_t next_ = 1;
};

// The process-wide table (the user-interface thread only).
HandleTable& handleTable();

}  // namespace kes
