// A lookup that answers as a walk from the first record would: for every key,
// the values of some fields in the first record whose key field is exactly
// equal (letter case counts), later records with the same key never reached.
// Built in one pass, so that looking up every course, group or code of a
// large school costs one walk over the table instead of one per lookup.
// Keys and values are texts as the table gives them back: cut to the field's
// width, without trailing blanks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Every key with its values, in no particular order.
  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Values, Hash, std::equal_to<>> map_;
};

}  // namespace pontevia::access
