// Items sorted into buckets by a small key, each bucket keeping the order
// the items came in: counted by key, then placed (a counting sort), in
// two walks and one allocation. The items of key k are at(k)'s span.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kes {

template <class T, size_t Keys>
struct Buckets {
  std::vector<T> items;
  std::array<uint32_t, Keys + 1> starts{};

  // walk(emit) calls emit(key, item) for each item, in order (key below
  // Keys); it is called twice and must emit the same both times.
  template <class Walk>
  void fill(Walk&& walk) {
    starts.fill(0);
    walk([this](size_t key, const T&) { ++starts[key + 1]; });
    for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    items.resize(starts.back());
    std::array<uint32_t, Keys + 1> next = starts;
    walk([this, &next](size_t key, const T& item) { items[next[key]++] = item; });
  }

  std::span<const T> at(size_t key) const {
    if (key >= Keys) return {};
    return std::span<const T>(items.data() + starts[key], starts[key + 1] - starts[key]);
  }
  bool empty(size_t key) const { return key >= Keys || starts[key + 1] == starts[key]; }
};

}  // namespace kes
