// The records of a new table, written from the first to the last. Records
// are filled in place in a batch of about half a MiB, which goes to the
// temporary file NAME.DBF.tmp in one write when it is full; the header
// counts are filled in when the table is saved, and the file is then renamed
// into place. The keys of its index tags are taken as records are posted,
// so the index needs no second pass. Part of the engine: TableBuilder's
// store for a table it creates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbase/dbf_shape.h"
#include "dbase/mdx_writer.h"
#include "files/env.h"

namespace pontevia::access::internal {

class StreamStore {
 public:
  // Creates shape.path + ".tmp" with `header` written first; the keys of
  // the fields at `index_fields` are kept for the index. `shape` must
  // outlive the store.
  static Status Open(const TableShape& shape, std::string header,
                     const std::vector<int>& index_fields,
                     std::unique_ptr<StreamStore>* out);
  // Removes the temporary file unless Save() succeeded.
  ~StreamStore();
  StreamStore(const StreamStore&) = delete;
  StreamStore& operator=(const StreamStore&) = delete;

  // A blank record after the last one posted, to be filled and then
  // posted; valid until the next NewRecord. A failed write of the full
  // batch names the table.
  Status NewRecord(char** record) {
    if (room_ == 0) PONTEVIA_RETURN_IF_ERROR(MakeRoom());
    *record = Slot(held_);
    return Status::OK();
  }
  // The record NewRecord gave is stored.
  void Post() {
    if (!keys_.empty()) TakeKeys(Slot(held_));
    ++held_;
    --room_;
    ++count_;
  }
  // Records posted.
  uint32_t count() const { return count_; }

  // Saving, in this order: the records still held go to the file; the keys
  // of index tag k, in record order, of a field `width` bytes wide; the
  // table stamped with `today` and renamed into place.
  Status Flush();
  MdxKeys TakeKeys(size_t k, size_t width);
  Status Save(const std::tm& today);

 private:
  StreamStore(const TableShape& shape, std::string header,
              const std::vector<int>& index_fields);
  char* Slot(uint32_t i) {
    return batch_.get() + static_cast<size_t>(i) * record_length_;
  }
  void TakeKeys(const char* record);
  // Writes the full batch if need be and blanks the next slots.
  Status MakeRoom();
  // Hands the posted records of the batch to the temporary file; the batch
  // then starts empty.
  Status WriteBatch();

  const TableShape& shape_;
  const size_t record_length_;
  std::string header_;  // the header bytes written first
  const std::string temp_path_;
  std::unique_ptr<WritableFile> out_;
  bool temp_written_ = false;  // temp_path_ exists and goes if abandoned
  // Posted records not yet written, then blank slots for the next ones.
  // The batch is handed to the file only when a new record finds no room,
  // so the last posted record stays in place. Larger than the file's own
  // buffer, which then writes it straight through instead of copying it.
  std::unique_ptr<char[]> batch_;
  uint32_t capacity_ = 0;  // records
  uint32_t held_ = 0;      // posted records in the batch
  uint32_t room_ = 0;      // blank slots after them
  uint32_t count_ = 0;
  // The first failed write of a batch. Its records are gone, so saving must
  // fail even if the caller went on after the error.
  Status error_;
  // Per index tag, its field and every posted record's key side by side: a
  // table of tens of thousands of records keeps its keys' bytes and no more
  // until the index is written.
  std::vector<const dbf::Field*> key_fields_;
  std::vector<std::string> keys_;
};

}  // namespace pontevia::access::internal
