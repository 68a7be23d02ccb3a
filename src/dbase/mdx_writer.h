// Writes a dBase IV production index (NAME.MDX) for the tags of a table.
// The layout is written down in doc/mdx_format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "files/env.h"

namespace pontevia::access {

// Every record's key of one tag, side by side: a table of tens of thousands
// of records costs its keys' bytes and, when they are not simply 1, 2, 3...,
// a record number each.
class MdxKeys {
 public:
  MdxKeys() = default;
  MdxKeys(std::initializer_list<std::pair<std::string, uint32_t>> keys) {
    for (const auto& [key, record] : keys) Add(key, record);
  }
  // `count` keys of `width` bytes each in `bytes`, of records 1 to count.
  MdxKeys(std::string bytes, size_t width, size_t count)
      : bytes_(std::move(bytes)), width_(width), count_(count) {}

  void Add(std::string_view key, uint32_t record) {
    if (count_ == 0) width_ = key.size();
    if (key.size() != width_) uneven_ = true;
    // Numbers are kept from the first key that is not the next in order.
    if (records_.empty() && record != count_ + 1) {
      for (uint32_t n = 1; n <= count_; ++n) records_.push_back(n);
    }
    if (!records_.empty() || record != count_ + 1) records_.push_back(record);
    bytes_.append(key);
    ++count_;
  }
  size_t size() const { return count_; }
  // False when the keys' sizes differ; key() is then meaningless.
  bool Even() const { return !uneven_; }
  size_t width() const { return width_; }
  std::string_view key(size_t i) const {
    return std::string_view(bytes_).substr(i * width_, width_);
  }
  uint32_t record(size_t i) const {
    return records_.empty() ? static_cast<uint32_t>(i + 1) : records_[i];
  }

 private:
  std::string bytes_;
  size_t width_ = 0;
  size_t count_ = 0;
  std::vector<uint32_t> records_;  // empty while they are 1, 2, 3...
  bool uneven_ = false;
};

// One ascending tag over one character field, duplicates allowed.
struct MdxTag {
  std::string name;        // tag name as on disk, e.g. "ABREV"
  std::string expression;  // the field name, e.g. "ABREV"
  int key_length = 0;      // the field's width
  // Every record's key (exactly key_length bytes, blank padded, as stored in
  // the DBF) with its 1-based record number, in record order.
  MdxKeys keys;
};

// Writes `path` afresh (under a temporary name renamed into place) holding
// `tags`. `table_name` is the DBF's name without extension, e.g. "NOTES".
Status WriteMdx(Env* env, const std::string& path, std::string_view table_name,
                const std::vector<MdxTag>& tags);

}  // namespace pontevia::access
