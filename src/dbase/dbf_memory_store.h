// The records of an existing table being changed, held whole in memory as
// one string (header, then records back to back), where edits and additions
// work in place; the table is written back under a temporary name and
// renamed into place when it is saved. The working tables edited this way
// are small, and a table rewritten whole can never be left half changed.
// Part of the engine: TableBuilder's store for a table it opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "dbase/dbf_shape.h"

namespace pontevia::access::internal {

class MemoryStore {
 public:
  // `image` holds the header and at least `count` records; whatever follows
  // them (0x1A, records past the count, junk) is dropped, and additions go
  // there.
  MemoryStore(const TableShape& shape, std::string image, uint32_t count);
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  uint32_t count() const { return count_; }
  // Record r (< count); valid until the next NewRecord.
  char* Record(uint32_t r) {
    return image_.data() + header_length_ +
           static_cast<size_t>(r) * record_length_;
  }
  // A blank record after the last one, counted at once.
  char* NewRecord();

  // Writes the table through a temporary file renamed into place.
  Status Save(Env* env, const std::string& path);

 private:
  const std::string& blank_;
  const size_t header_length_;
  const size_t record_length_;
  std::string image_;
  uint32_t count_;
};

}  // namespace pontevia::access::internal
