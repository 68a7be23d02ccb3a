// An opened table that is only read. Its records are read from the held
// file through a window of about 1 MiB, so walking a big table costs what
// reading it sequentially costs, whatever its size. An edit or an append
// moves the table into memory first (dbf_memory_store.cpp), so nothing here
// ever changes the file.
#include <algorithm>
#include <memory>

#include "dbase/dbf_table_rep.h"

namespace pontevia::access::internal {
namespace {

class WindowStore : public RecordStore {
 public:
  explicit WindowStore(const TableRep& r) : RecordStore(Storage::kWindow) {
    capacity_ = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / r.record_length));
    capacity_ = std::min(capacity_, std::max<uint32_t>(1, r.count));
    window_.reset(new char[static_cast<size_t>(capacity_) * r.record_length]);
  }


  // Reads the window that starts at r.pos; it becomes the records at hand.
  Status Reach(TableRep& r) override {
    r.held = 0;
    const uint32_t n = std::min(capacity_, r.count - r.pos);
    const size_t want = static_cast<size_t>(n) * r.record_length;
    size_t got = 0;
    Status s = r.lock->ReadAt(r.header_length + static_cast<uint64_t>(r.pos) * r.record_length, want,
                              window_.get(), &got);
    if (!s.ok()) return s.WithPrefix("No se puede leer la tabla " + r.name + ". ");
    if (got < want) return r.CutShort();
    r.records = window_.get();
    r.held_first = r.pos;
    r.held = n;
    return Status::OK();
  }

  // Table::Append moves the table into memory before it asks for a record.
  Status NewRecord(TableRep& r) override {
    return Status::InvalidArgument("La tabla " + r.name + " solo se está leyendo y no admite registros nuevos.");
  }
  void Posted(TableRep&) override {}

  // A separate pass over the flags, through a buffer of its own so that the
  // walk's window stays put.
  bool CountLive(const TableRep& r, int64_t* live) const override {
    std::unique_ptr<char[]> buf(new char[kWindowBytes]);
    const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / r.record_length));
    int64_t n = 0;
    for (uint32_t first = 0; first < r.count; first += per) {
      const uint32_t k = std::min(per, r.count - first);
      size_t got = 0;
      if (!r.lock->ReadAt(r.header_length + static_cast<uint64_t>(first) * r.record_length,
                          static_cast<size_t>(k) * r.record_length, buf.get(), &got).ok()) {
        return false;  // the walk will report the failure
      }
      for (size_t off = 0; off + r.record_length <= got; off += r.record_length) {
        n += buf[off] == dbf::kRecordActive;
      }
    }
    *live = n;
    return true;
  }

  Status TakeImage(TableRep& r, std::string* image) override {
    PONTEVIA_RETURN_IF_ERROR(r.lock->ReadAll(image).WithPrefix("No se puede leer la tabla " + r.name + ". "));
    return r.CheckImage(*image);
  }

  // Nothing was changed: every change goes through memory.
  Status FlushRecords(TableRep&) override { return Status::OK(); }
  IndexKeys TakeKeys(TableRep&, size_t) override { return IndexKeys(); }
  Status Save(TableRep&) override { return Status::OK(); }

 private:
  std::unique_ptr<char[]> window_;
  uint32_t capacity_ = 0;  // records
};

}  // namespace

std::unique_ptr<RecordStore> NewWindowStore(const TableRep& r) { return std::make_unique<WindowStore>(r); }

}  // namespace pontevia::access::internal
