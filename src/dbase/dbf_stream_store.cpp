// A created table that is only appended to. Records are filled in place in
// a batch of about 1 MiB, which goes to the temporary file NAME.DBF.tmp in
// one write when it is full; the header counts are filled in when the table
// is saved, and the file is then renamed into place. The keys of its index
// tags are taken as records are posted, so the index needs no second pass.
// Walking back over the table or editing it moves it into memory
// (dbf_memory_store.cpp) through the file written so far.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "dbase/dbf_table_rep.h"
#include "dbase/dbf_writer.h"

namespace pontevia::access::internal {
namespace {

class StreamStore : public RecordStore {
 public:
  StreamStore(const TableRep& r, std::string header)
      : RecordStore(Storage::kStream),
        env_(r.env),
        record_length_(r.record_length),
        header_(std::move(header)),
        temp_path_(r.path + ".tmp"),
        keys_(r.indexes.size()) {
    capacity_ = static_cast<uint32_t>(kWindowBytes / record_length_ + 1);
  }

  // Creates the temporary file and writes the header there.
  Status Start(TableRep& r) {
    Allocate(r);
    r.held_first = r.count;
    const std::string prefix = "No se puede crear la tabla " + r.name + ". ";
    PONTEVIA_RETURN_IF_ERROR(env_->NewWritableFile(temp_path_, &out_).WithPrefix(prefix));
    temp_written_ = true;
    return out_->Append(header_).WithPrefix(prefix);
  }

  ~StreamStore() override {
    out_.reset();
    if (temp_written_) env_->RemoveFile(temp_path_).ok();  // abandoned: best effort
  }


  // Records reach the file only as a batch is full, so the last one posted
  // is always at hand, which is all a table being created shows.
  Status Reach(TableRep&) override { return Status::OK(); }

  Status NewRecord(TableRep& r) override {
    if (r.held == capacity_) {
      Status s = WriteBatch(r);
      if (!s.ok()) return s.WithPrefix("No se puede guardar la tabla " + r.name + ". ");
    }
    if (!batch_) Allocate(r);  // appending again after a close that failed
    // Blanking some 32 KiB of slots at a time is cheaper than a call per
    // record, and a small table touches little of its batch.
    const uint32_t per_chunk = std::max<uint32_t>(1, static_cast<uint32_t>(32768 / record_length_));
    const uint32_t n = std::min(per_chunk, capacity_ - r.held);
    std::memset(Slot(r.held), ' ', static_cast<size_t>(n) * record_length_);
    r.room = n;
    return Status::OK();
  }

  void Posted(TableRep& r) override {
    const char* record = Slot(r.held);
    for (size_t k = 0; k < r.indexes.size(); ++k) {
      const dbf::Field& f = r.fields[r.index_fields[k]];
      keys_[k].append(record + f.offset, static_cast<size_t>(f.width));
    }
  }

  // Nothing streamed is ever deleted.
  bool CountLive(const TableRep& r, int64_t* live) const override {
    *live = r.count;
    return true;
  }

  // What was streamed so far becomes the memory image. The memory store
  // writes the table under a temporary name of its own, so this one goes.
  Status TakeImage(TableRep& r, std::string* image) override {
    Status s = WriteBatch(r);
    StampDbfHeader(env_->LocalTimeNow(), r.count, &header_);
    if (s.ok()) s = out_->WriteAt(0, header_);
    if (s.ok()) s = out_->Close();
    out_.reset();
    if (s.ok()) s = env_->ReadFile(temp_path_, image);
    if (s.ok()) s = env_->RemoveFile(temp_path_);
    if (s.ok()) temp_written_ = false;
    if (!s.ok()) {
      // The table stays streamed without its file: nothing more can be
      // saved, and Close must say so.
      if (error_.ok()) error_ = s;
      return s.WithPrefix("No se puede leer la tabla " + r.name + ". ");
    }
    s = r.CheckImage(*image);
    if (!s.ok() && error_.ok()) error_ = s;
    return s;
  }

  // Closing: the batch is not needed past this point, and the index built
  // next is the largest thing a table's close holds.
  Status FlushRecords(TableRep& r) override {
    Status s = WriteBatch(r);
    batch_.reset();
    r.records = nullptr;
    return s;
  }

  IndexKeys TakeKeys(TableRep& r, size_t k) override {
    // Records are numbered from 1 in the order they were posted.
    const auto width = static_cast<size_t>(r.fields[r.index_fields[k]].width);
    return IndexKeys(std::exchange(keys_[k], std::string()), width, r.count);
  }

  Status Save(TableRep& r) override {
    StampDbfHeader(env_->LocalTimeNow(), r.count, &header_);
    const char eof = static_cast<char>(dbf::kEndOfFile);
    Status s = out_->Append(std::string_view(&eof, 1));
    if (s.ok()) s = out_->WriteAt(0, header_);
    if (s.ok()) s = out_->Close();
    out_.reset();
    if (s.ok()) s = env_->RenameFile(temp_path_, r.path);
    if (s.ok()) temp_written_ = false;
    return s;
  }

 private:
  void Allocate(TableRep& r) {
    batch_.reset(new char[static_cast<size_t>(capacity_) * record_length_]);
    r.records = batch_.get();
  }

  char* Slot(uint32_t i) { return batch_.get() + static_cast<size_t>(i) * record_length_; }

  // Hands the posted records of the batch to the temporary file; the batch
  // then starts empty.
  Status WriteBatch(TableRep& r) {
    const size_t n = static_cast<size_t>(r.held) * record_length_;
    r.held = 0;
    r.held_first = r.count;
    r.room = 0;
    if (!error_.ok()) return error_;  // the file may be gone too
    Status s = out_->Append(std::string_view(batch_.get(), n));
    if (!s.ok()) error_ = s;
    return s;
  }

  Env* env_;
  size_t record_length_;
  std::string header_;  // the header bytes written first
  std::string temp_path_;
  std::unique_ptr<WritableFile> out_;
  bool temp_written_ = false;  // temp_path_ exists and must go if the table is abandoned
  // The records at hand (r.records): those posted but not yet written,
  // then blank slots for the next appends. The batch is handed to the file
  // only when an Append finds no room, so the last posted record stays
  // readable. Larger than the file's own buffer, which then writes it
  // straight through instead of copying it.
  std::unique_ptr<char[]> batch_;
  uint32_t capacity_ = 0;  // records
  // The first failed write of a batch. Its records are gone, so saving must
  // fail even if the caller went on after the error.
  Status error_;
  // Per index tag, every posted record's key side by side: a table of
  // tens of thousands of records keeps its keys' bytes and no more until
  // the index is written.
  std::vector<std::string> keys_;
};

}  // namespace

Status NewStreamStore(TableRep& r, std::string header, std::unique_ptr<RecordStore>* out) {
  auto store = std::make_unique<StreamStore>(r, std::move(header));
  PONTEVIA_RETURN_IF_ERROR(store->Start(r));
  *out = std::move(store);
  return Status::OK();
}

}  // namespace pontevia::access::internal
