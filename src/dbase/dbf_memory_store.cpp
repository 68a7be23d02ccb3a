/*
 * Keeps an open table as one string, header then records. The constructor cuts or pads the string
 * to exactly the counted records. NewRecord appends the shared blank record and counts it. Save
 * passes the whole image and count to WriteDbfImage.
 */
#include "dbase/dbf_memory_store.h"

#include <utility>

#include "dbase/dbf_writer.h"

namespace pontevia::access::internal {

MemoryStore::MemoryStore(const TableShape& shape, std::string image,
                         uint32_t count)
    : blank_(shape.blank),
      header_length_(shape.header_length),
      record_length_(shape.record_length),
      image_(std::move(image)),
      count_(count) {
  image_.resize(header_length_ + static_cast<size_t>(count_) * record_length_);
}

char* MemoryStore::NewRecord() {
  image_.append(blank_);
  return Record(count_++);
}

Status MemoryStore::Save(Env* env, const std::string& path) {
  return WriteDbfImage(env, path, count_, &image_);
}

}  // namespace pontevia::access::internal
