// A table held whole in memory as one string (header, then records back to
// back), where the walk, edits and appends work in place; it is written back
// under a temporary name and renamed into place when the table is saved.
// Any use the window and the stream cannot serve (an edit, an append to an
// opened table, a walk of a table being created) brings a table here.
#include <memory>
#include <string>
#include <utility>

#include "dbase/dbf_table_rep.h"
#include "dbase/dbf_writer.h"

namespace pontevia::access::internal {
namespace {

class MemoryStore : public RecordStore {
 public:
  MemoryStore(TableRep& r, std::string image)
      : RecordStore(Storage::kMemory), image_(std::move(image)) {
    Hold(r);
  }

  // Every record is at hand.
  Status Reach(TableRep&) override { return Status::OK(); }

  Status NewRecord(TableRep& r) override {
    image_.append(r.blank);
    Hold(r);
    r.room = 1;
    return Status::OK();
  }
  void Posted(TableRep&) override {}

  bool CountLive(const TableRep& r, int64_t* live) const override {
    int64_t n = 0;
    const char* p = image_.data() + r.header_length;
    for (uint32_t i = 0; i < r.count; ++i, p += r.record_length)
      n += *p == dbf::kRecordActive;
    *live = n;
    return true;
  }

  Status TakeImage(TableRep& r, std::string* image) override {
    image->swap(image_);
    Hold(r);
    return Status::OK();
  }

  Status FlushRecords(TableRep&) override { return Status::OK(); }

  IndexKeys TakeKeys(TableRep& r, size_t k) override {
    const dbf::Field& f = r.fields[r.index_fields[k]];
    const auto width = static_cast<size_t>(f.width);
    std::string keys;
    keys.reserve(static_cast<size_t>(r.count) * width);
    const char* record = r.records;
    for (uint32_t i = 0; i < r.count; ++i, record += r.record_length)
      keys.append(record + f.offset, width);
    return IndexKeys(std::move(keys), width, r.count);
  }

  Status Save(TableRep& r) override {
    PONTEVIA_RETURN_IF_ERROR(WriteDbfImage(r.env, r.path, r.count, &image_));
    std::string().swap(image_);
    Hold(r);
    return Status::OK();
  }

 private:
  // The records at hand are all of them; an append may have moved them.
  void Hold(TableRep& r) {
    r.records = image_.empty() ? nullptr : image_.data() + r.header_length;
    r.held_first = 0;
    r.held = image_.empty() ? 0 : r.count;
    r.room = 0;
  }

  std::string image_;
};

}  // namespace

std::unique_ptr<RecordStore> NewMemoryStore(TableRep& r, std::string image) {
  return std::make_unique<MemoryStore>(r, std::move(image));
}

}  // namespace pontevia::access::internal
