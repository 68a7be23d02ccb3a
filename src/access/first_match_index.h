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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace pontevia::access {

class Table;

class FirstMatchIndex {
 public:
  using Values = std::vector<std::string>;

  // Walks `table` from its first record to its end: the key is the field at
  // position `key`, the values those at `values`, in that order. Positions
  // come from ResolveFields. A field that is not text is read as its text
  // value; a failure to read one, or to move, is returned.
  static Status Build(Table* table, int key, const std::vector<int>& values,
                      FirstMatchIndex* out);

  // Adds `values` under `key` unless the key is there already. True when added.
  bool Add(std::string_view key, Values values);

  // Null when no record carries `key`. Valid until the next Add.
  const Values* Find(std::string_view key) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Every key with its values, in the order they were added.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  // The import looks up five codes per SOLUC record, a million records in a
  // large run: the entries lie side by side and a flat table of hashes finds
  // them, where a node-based map would chase a pointer per lookup.
  struct Slot {
    uint32_t hash = 0;
    uint32_t entry = 0;  // index + 1; 0 for an empty slot
  };
  static uint32_t HashOf(std::string_view key);
  // The index of the slot holding `key`, or of the empty slot where it would go.
  size_t SlotFor(std::string_view key, uint32_t hash) const;
  void Grow(size_t entries);

  std::vector<std::pair<std::string, Values>> entries_;
  std::vector<Slot> slots_;  // a power of two, never more than half full
};

}  // namespace pontevia::access
