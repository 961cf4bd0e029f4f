#pragma once

// A map that iterates in insertion order. Assigning to an existing key keeps its
// place; a new key goes to the end; erasing closes the gap without reordering the
// rest. Lookups go through a hash index whose hash is seeded at random per map, so
// key order in the index reveals nothing and cannot be steered.
//
//   OrderedMap<std::string, int> m;
//   m.insert_or_assign("b", 1);
//   m.insert_or_assign("a", 2);
//   for (const auto& [key, value] : m) ...   // "b", then "a"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorlith {

// `Inner` mixed with a seed drawn once per map.
template <class K, class Inner = std::hash<K>>
class SeededHash {
 public:
  SeededHash() : seed_(draw_seed()) {}
  std::size_t operator()(const K& key) const {
    std::uint64_t h = static_cast<std::uint64_t>(Inner{}(key)) ^ seed_;
    // splitmix64 finaliser
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }

 private:
  static std::uint64_t draw_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  std::uint64_t seed_;
};

template <class K, class V, class Inner = std::hash<K>>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = typename std::vector<Entry>::iterator;

  // Returns whether the key was new.
  template <class Value>
  bool insert_or_assign(const K& key, Value&& value) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
      entries_[found->second].second = std::forward<Value>(value);
      return false;
    }
    entries_.emplace_back(key, std::forward<Value>(value));
    try {
      index_.emplace(key, entries_.size() - 1);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return true;
  }

  V* find(const K& key) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  const V* find(const K& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  // Removes the key and returns its value; the others keep their order.
  std::optional<V> erase(const K& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    const std::size_t at = found->second;
    std::optional<V> value(std::move(entries_[at].second));
    index_.erase(found);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
    return value;
  }

  void clear() {
    entries_.clear();
    index_.clear();
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  // Values may be changed in place; keys must not be.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t, SeededHash<K, Inner>> index_;
};

}  // namespace quorlith
