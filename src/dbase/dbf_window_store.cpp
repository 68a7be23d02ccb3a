/*
 * Reads a read-only table's records through one buffer of whole records over the locked file.
 * Reach refills that buffer starting at a given record, and Held in the header maps a record
 * number into it. CountLive reads with a buffer of its own and RestLooksDamaged reads single flag
 * bytes, so neither moves the window. Nothing is written to the file.
 */
#include "dbase/dbf_window_store.h"

#include <algorithm>

#include "text/catalogue.h"

namespace pontevia::access::internal {

WindowStore::WindowStore(const TableShape& shape, FileLock* file,
                         uint32_t count)
    : shape_(shape),
      file_(file),
      header_length_(shape.header_length),
      record_length_(shape.record_length),
      count_(count) {
  // At least one record, even when a record is longer than kWindowBytes. For example, 100-byte
  // records give 5242 per window.
  capacity_ = std::max<uint32_t>(
      1, static_cast<uint32_t>(kWindowBytes / record_length_));
  // Capped at the record count, so a small table allocates only what it holds; an empty table
  // still gets one slot.
  capacity_ = std::min(capacity_, std::max<uint32_t>(1, count_));
  window_.reset(new char[static_cast<size_t>(capacity_) * record_length_]);
}

Status WindowStore::Reach(uint32_t r) {
  // Emptied first, so any failure below leaves no stale window.
  held_ = 0;
  // r must be below count_; the last window may be shorter than capacity_.
  const uint32_t n = std::min(capacity_, count_ - r);
  const size_t want = static_cast<size_t>(n) * record_length_;
  size_t got = 0;
  Status s =
      file_->ReadAt(header_length_ + static_cast<uint64_t>(r) * record_length_,
                    want, window_.get(), &got);
  if (!s.ok())
    return s.WithPrefix(text::Format(
        text::Tr("No se puede leer la tabla {0}. "), {shape_.name}));
  if (got < want) return shape_.CutShort();
  first_ = r;
  held_ = n;
  return Status::OK();
}

bool WindowStore::CountLive(int64_t* live) const {
  std::unique_ptr<char[]> buf(new char[kWindowBytes]);
  const uint32_t per = std::max<uint32_t>(
      1, static_cast<uint32_t>(kWindowBytes / record_length_));
  int64_t n = 0;
  for (uint32_t first = 0; first < count_; first += per) {
    const uint32_t k = std::min(per, count_ - first);
    size_t got = 0;
    if (!file_
             ->ReadAt(
                 header_length_ + static_cast<uint64_t>(first) * record_length_,
                 static_cast<size_t>(k) * record_length_, buf.get(), &got)
             .ok()) {
      return false;  // the walk will report the failure
    }
    // Trailing bytes of a partial record are ignored; only records flagged active are counted.
    for (size_t off = 0; off + record_length_ <= got; off += record_length_)
      n += buf[off] == dbf::kRecordActive;
  }
  *live = n;
  return true;
}

bool WindowStore::RestLooksDamaged(uint32_t r) const {
  constexpr uint32_t kSamples = 4096;
  const uint32_t left = count_ - r;
  for (uint32_t i = 0; i < kSamples && i < left; ++i) {
    // Samples spread evenly from r to the last record. For example, with left = 1,000,000 and i =
    // 1: 999999 / 4095 gives r + 244.
    const uint32_t at =
        r + static_cast<uint32_t>(static_cast<uint64_t>(left - 1) * i /
                                  (kSamples - 1));
    char flag = 0;
    size_t got = 0;
    if (!file_
             ->ReadAt(
                 header_length_ + static_cast<uint64_t>(at) * record_length_, 1,
                 &flag, &got)
             .ok() ||
        got != 1) {
      return false;  // the walk will meet and report it
    }
    // A single record in use or deleted means the rest is not all damaged.
    if (flag == dbf::kRecordActive || flag == dbf::kRecordDeleted) return false;
  }
  return true;
}

}  // namespace pontevia::access::internal
