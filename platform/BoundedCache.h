// A cache with a named capacity: the drawing code's caches of rendered text,
// glyphs, fonts, metrics and ellipse shapes (their capacities, and why, are
// in platform/CacheLimits.h).
//
// Provides: BoundedCache<Map, Capacity>, a map (QHash or a standard map)
// that holds at most Capacity entries. Its one eviction rule: putting an
// entry into a full cache empties it first, so that a cache costs one
// comparison a miss and nothing a hit; every reference into it ends then.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

template <class Map, std::size_t Capacity>
class BoundedCache {
 public:
  using Key = typename Map::key_type;
  using Value = typename Map::mapped_type;
  static_assert(Capacity > 0);

  // The entry under key, or null.
  template <class K>
  Value* Find(const K& key) {
    const auto it = m_map.find(key);
    if (it == m_map.end()) return nullptr;
    if constexpr (requires { it.value(); })
      return &it.value();  // QHash
    else
      return &it->second;
  }

  // Puts value under key, emptying a full cache first.
  Value& Insert(Key key, Value value) {
    if (static_cast<std::size_t>(m_map.size()) >= Capacity) m_map.clear();
    Value& slot = m_map[std::move(key)];
    slot = std::move(value);
    return slot;
  }

  std::size_t Size() const { return static_cast<std::size_t>(m_map.size()); }

 private:
  Map m_map;
};

}  // namespace platform
