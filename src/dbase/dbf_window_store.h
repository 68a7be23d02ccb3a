// The records of a table that is only read, reached through a window of
// about half a MiB over the held file, so that walking a big table costs
// what reading it sequentially costs, whatever its size. Nothing here ever
// changes the file. Part of the engine: TableReader's store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/status.h"
#include "dbase/dbf_shape.h"
#include "files/env.h"

namespace pontevia::access::internal {

// Buffers of this size keep a walk or a stream of records as cheap as
// sequential I/O of the same bytes, whatever the table's size. An export
// holds three at once (a table copied record by record into another while
// a third is written), so they are kept no larger than that needs.
constexpr size_t kWindowBytes = 1 << 19;

class WindowStore {
 public:
  // `file` must outlive the store; `count` records follow the header.
  WindowStore(const TableShape& shape, FileLock* file, uint32_t count);
  WindowStore(const WindowStore&) = delete;
  WindowStore& operator=(const WindowStore&) = delete;

  // Record r, or null when it is not in the window.
  const char* Held(uint32_t r) const {
    return r - first_ < held_ ? window_.get() + (r - first_) * record_length_
                              : nullptr;
  }
  // One past the last record in the window.
  uint32_t HeldEnd() const { return first_ + held_; }
  // Reads the window that starts at record r (< count); a failure, cut
  // short included, names the table and leaves the window empty.
  Status Reach(uint32_t r);

  // Records not marked deleted, read through a buffer of its own so that
  // the window stays put; false when they cannot be read now.
  bool CountLive(int64_t* live) const;

  // Whether the records from r on, sampled across the file, are all
  // damaged (their flag neither blank nor '*'): a long run of damage at the
  // start of a table is looked at this way once, so that a sparse file of
  // millions of 0x00 records is refused without reading every one of them.
  bool RestLooksDamaged(uint32_t r) const;

 private:
  const TableShape& shape_;
  FileLock* const file_;
  const size_t header_length_;
  const size_t record_length_;
  const uint32_t count_;
  std::unique_ptr<char[]> window_;
  uint32_t capacity_ = 0;  // records
  uint32_t first_ = 0;     // the window holds records first_.. first_+held_-1
  uint32_t held_ = 0;
};

}  // namespace pontevia::access::internal
