// Many short texts kept side by side in blocks of 64 KB that never move, for
// the lists a large school fills with tens of thousands of names and codes:
// each text costs its bytes and nothing else, and growing copies nothing
// and leaves no doubled room behind. A text longer than a block gets one of
// its own. Texts are found again by the position Store returned and their
// size, which the caller keeps. The text stored last may be lengthened
// (Extend), for records built a piece at a time that must stay in one run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace pontevia {

class TextArena {
 public:
  // Copies `text` in and returns where it starts.
  uint32_t Store(std::string_view text) {
    if (text.empty()) return 0;  // takes no room, and View asks no block for it
    if (kBlock - used_ < text.size()) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(
          std::max(kBlock, text.size())));
      used_ = 0;
    }
    // A position is the block's number and the offset in it; a block that
    // holds one long text starts it at 0 and takes nothing after it.
    const auto at =
        static_cast<uint32_t>((blocks_.size() - 1) << kShift | used_);
    std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
    used_ = text.size() > kBlock ? kBlock : used_ + text.size();
    return at;
  }
  // Appends `more` to the text stored last, `size` bytes at `at` (an empty
  // one: size 0), and returns where the lengthened text starts: where it
  // was when its block has room, else in a new block it is copied to.
  uint32_t Extend(uint32_t at, size_t size, std::string_view more) {
    if (size == 0) return Store(more);
    if (more.empty()) return at;
    const bool ends_last = (at >> kShift) == blocks_.size() - 1 &&
                           (at & (kBlock - 1)) + size == used_;
    if (ends_last && kBlock - used_ >= more.size()) {
      std::memcpy(blocks_.back().get() + used_, more.data(), more.size());
      used_ += more.size();
      return at;
    }
    // The copy left behind is lost room, at most once per block for the
    // short records this is for.
    const char* old = Data(at);
    const size_t total = size + more.size();
    if (kBlock - used_ < total) {
      blocks_.push_back(
          std::make_unique_for_overwrite<char[]>(std::max(kBlock, total)));
      used_ = 0;
    }
    const auto moved =
        static_cast<uint32_t>((blocks_.size() - 1) << kShift | used_);
    char* to = blocks_.back().get() + used_;
    std::memmove(to, old, size);
    std::memcpy(to + size, more.data(), more.size());
    used_ = total > kBlock ? kBlock : used_ + total;
    return moved;
  }
  // Where a stored text starts, for records read piece by piece.
  const char* Data(uint32_t at) const {
    return blocks_[at >> kShift].get() + (at & (kBlock - 1));
  }
  std::string_view View(uint32_t at, size_t size) const {
    if (size == 0) return std::string_view();
    return std::string_view(blocks_[at >> kShift].get() + (at & (kBlock - 1)),
                            size);
  }
  void Clear() {
    blocks_.clear();
    used_ = kBlock;
  }

 private:
  static constexpr int kShift = 16;
  static constexpr size_t kBlock = size_t{1} << kShift;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;  // bytes used of the last block
};

}  // namespace pontevia
