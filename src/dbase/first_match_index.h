// A lookup that answers as a walk from the first record would: for every key,
// the values of some fields in the first record whose key field is exactly
// equal (letter case counts), later records with the same key never reached.
// Built in one pass, so that looking up every course, group or code of a
// large school costs one walk over the table instead of one per lookup.
// Keys and values are texts as the table gives them back: cut to the field's
// width, without trailing blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/prefetch.h"
#include "base/status.h"

namespace pontevia::access {

class TableReader;

class FirstMatchIndex {
 public:
  using Values = std::vector<std::string>;

  // One key with the values of its first record. A null entry (false) stands
  // for a key no record carries. Its texts are views into the index, valid
  // until the next Add or Build into it.
  class Entry {
   public:
    Entry() = default;
    explicit operator bool() const { return at_ != nullptr; }
    std::string_view key() const { return Text(0); }
    size_t size() const { return at_ == nullptr ? 0 : Word(0); }
    // The i-th value; empty past the last one and on a null entry.
    std::string_view operator[](size_t i) const {
      return i < size() ? Text(i + 1) : std::string_view();
    }

   private:
    friend class FirstMatchIndex;
    explicit Entry(const char* at) : at_(at) {}
    uint32_t Word(size_t i) const {
      uint32_t w;
      std::memcpy(&w, at_ + 4 * i, 4);
      return w;
    }
    // Text 0 is the key, text i the value i - 1.
    std::string_view Text(size_t i) const {
      if (at_ == nullptr) return std::string_view();
      const char* texts = at_ + 4 * (Word(0) + 2);
      const uint32_t begin = i == 0 ? 0 : Word(i);
      return std::string_view(texts + begin, Word(i + 1) - begin);
    }
    const char* at_ = nullptr;
  };

  // Walks `table` from its first record to its end: the key is the field at
  // position `key`, the values those at `values`, in that order. Positions
  // come from ResolveFields. A field that is not text is read as its text
  // value; a failure to read one, or to move, is returned.
  static Status Build(TableReader* table, int key,
                      const std::vector<int>& values, FirstMatchIndex* out);

  // Adds `values` under `key` unless the key is there already. True when added.
  // `key` and `values` must not be views into this index.
  bool Add(std::string_view key, const Values& values);

  // A null entry when no record carries `key`.
  Entry Find(std::string_view key) const { return Find(key, HashOf(key)); }

  // The same in two steps, for a caller with several keys to look up at
  // once: Prefetch for each of them, then Find. The table's slots are
  // reached at random, each a likely cache miss; asked for together, the
  // misses overlap instead of following one another.
  // A third step between them, PrefetchEntry for each key, asks for the
  // entries too once their slots have come.
  static uint32_t HashOf(std::string_view key);
  void Prefetch(uint32_t hash) const {
    if (!slots_.empty())
      pontevia::Prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  void PrefetchEntry(uint32_t hash) const {
    if (slots_.empty()) return;
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.start != 0) pontevia::Prefetch(bytes_.data() + slot.start - 1);
  }
  Entry Find(std::string_view key, uint32_t hash) const;

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The i-th key added, with its values. REQUIRES: i < size().
  Entry at(size_t i) const { return Entry(bytes_.data() + starts_[i]); }

 private:
  // The import looks up five codes per solution record, a million records in a
  // large run. A slot holds the hash and where the entry starts; the entry
  // keeps its key and values together, so a lookup reaches two places, the
  // slot and the entry, where separate strings would add one per text.
  struct Slot {
    uint32_t hash = 0;
    uint32_t start =
        0;  // of the entry in bytes_, plus one; 0 for an empty slot
  };
  // True when the entry in `slot` has `key`. REQUIRES: slot.start != 0.
  bool KeyIs(const Slot& slot, std::string_view key) const;
  // The index of the slot holding `key`, or of the empty slot where it would
  // go.
  size_t SlotFor(std::string_view key, uint32_t hash) const;
  void Grow(size_t entries);
  // Appends an entry of `count` values, `text(0)` its key and `text(i)` its
  // value i - 1, and returns where it starts. Writes nothing into a slot.
  template <typename TextOf>
  uint32_t Append(size_t count, TextOf text);

  // Each entry, 4-byte aligned: the number of values n, then n + 1 ends
  // (of the key and of each value, counted from the first text byte), then
  // the texts side by side.
  std::vector<char> bytes_;
  std::vector<uint32_t> starts_;  // of each entry, in the order added
  // A power of two, never more than three quarters full: linear probing
  // stays short, and eight slots share a cache line.
  std::vector<Slot> slots_;
};

}  // namespace pontevia::access
