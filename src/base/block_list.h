// A list that grows by fixed blocks which never move, for the lists a large
// school fills with tens of thousands of small records: no room doubles past
// what is kept, nothing is copied as it grows, and an item stays where it is
// once added. Items are read and written by their number.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pontevia {

template <typename T>
class BlockList {
 public:
  T& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](size_t i) const {
    return blocks_[i >> kShift][i & kMask];
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  void push_back(const T& item) {
    // Written over at once: a block is not filled with zeros first.
    if ((size_ & kMask) == 0)
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(kMask + 1));
    (*this)[size_++] = item;
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kShift = 12;
  static constexpr size_t kMask = (size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

}  // namespace pontevia
