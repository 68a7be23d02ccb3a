// A map from short texts (codes, folded names) to small values, for the
// lists the export keeps per table: tens of thousands of keys of a few bytes
// each, where a node per key in std::unordered_map costs several times the
// key. Keys live in a TextArena, entries side by side, and an open-addressed
// table of entry numbers finds them. Keys compare byte for byte. Values stay
// where they are as the map grows; the map never removes a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/block_list.h"
#include "base/text_arena.h"
#include "base/text_hash.h"

namespace pontevia {

template <typename V>
class StringMap {
 public:
  // The value under `key`, added as `value` when the key is new (*added
  // says which). The reference stays valid as long as the map.
  V& Insert(std::string_view key, const V& value, bool* added = nullptr) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const uint32_t hash = HashOf(key);
    size_t i = hash & mask_;
    for (; slots_[i] != 0; i = (i + 1) & mask_) {
      Entry& e = entries_[slots_[i] - 1];
      if (e.hash == hash && keys_.View(e.at, e.size) == key) {
        if (added != nullptr) *added = false;
        return e.value;
      }
    }
    entries_.push_back(
        {keys_.Store(key), static_cast<uint32_t>(key.size()), hash, value});
    slots_[i] = static_cast<uint32_t>(entries_.size());
    if (added != nullptr) *added = true;
    return entries_.back().value;
  }
  const V* Find(std::string_view key) const {
    if (entries_.empty()) return nullptr;
    const uint32_t hash = HashOf(key);
    for (size_t i = hash & mask_; slots_[i] != 0; i = (i + 1) & mask_) {
      const Entry& e = entries_[slots_[i] - 1];
      if (e.hash == hash && keys_.View(e.at, e.size) == key) return &e.value;
    }
    return nullptr;
  }
  V* Find(std::string_view key) {
    return const_cast<V*>(static_cast<const StringMap*>(this)->Find(key));
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  size_t size() const { return entries_.size(); }

  static uint32_t HashOf(std::string_view key) { return HashText(key); }

 private:
  struct Entry {
    uint32_t at;
    uint32_t size;
    uint32_t hash;
    V value;
  };
  void Grow() {
    const size_t n = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(n, 0);
    mask_ = n - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
      size_t i = entries_[k].hash & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = static_cast<uint32_t>(k + 1);
    }
  }

  TextArena keys_;
  BlockList<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry number + 1; 0 is an empty slot
  size_t mask_ = 0;
};

}  // namespace pontevia
