#include "dbase/dbf_stream_store.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "dbase/dbf_window_store.h"
#include "dbase/dbf_writer.h"
#include "text/catalogue.h"

namespace pontevia::access::internal {

StreamStore::StreamStore(const TableShape& shape, std::string header,
                         const std::vector<int>& index_fields)
    : shape_(shape),
      record_length_(shape.record_length),
      header_(std::move(header)),
      temp_path_(shape.path + ".tmp"),
      keys_(index_fields.size()) {
  capacity_ = static_cast<uint32_t>(kWindowBytes / record_length_ + 1);
  for (int f : index_fields) key_fields_.push_back(&shape.fields[f]);
}

Status StreamStore::Open(const TableShape& shape, std::string header,
                         const std::vector<int>& index_fields,
                         std::unique_ptr<StreamStore>* out) {
  std::unique_ptr<StreamStore> store(
      new StreamStore(shape, std::move(header), index_fields));
  store->batch_.reset(
      new char[static_cast<size_t>(store->capacity_) * store->record_length_]);
  const std::string prefix =
      text::Format(text::Tr("No se puede crear la tabla {0}. "), {shape.name});
  PONTEVIA_RETURN_IF_ERROR(
      shape.env->NewWritableFile(store->temp_path_, &store->out_)
          .WithPrefix(prefix));
  store->temp_written_ = true;
  PONTEVIA_RETURN_IF_ERROR(
      store->out_->Append(store->header_).WithPrefix(prefix));
  *out = std::move(store);
  return Status::OK();
}

StreamStore::~StreamStore() {
  out_.reset();
  // Abandoned: best effort.
  if (temp_written_) shape_.env->RemoveFile(temp_path_).ok();
}

void StreamStore::TakeKeys(const char* record) {
  for (size_t k = 0; k < keys_.size(); ++k) {
    const dbf::Field& f = *key_fields_[k];
    keys_[k].append(record + f.offset, static_cast<size_t>(f.width));
  }
}

Status StreamStore::MakeRoom() {
  if (held_ == capacity_) {
    Status s = WriteBatch();
    if (!s.ok())
      return s.WithPrefix(text::Format(
          text::Tr("No se puede guardar la tabla {0}. "), {shape_.name}));
  }
  // Adding again after a Flush that failed.
  if (!batch_)
    batch_.reset(new char[static_cast<size_t>(capacity_) * record_length_]);
  // Blanking some 32 KiB of slots at a time is cheaper than a call per
  // record, and a small table touches little of its batch.
  const uint32_t per_chunk =
      std::max<uint32_t>(1, static_cast<uint32_t>(32768 / record_length_));
  const uint32_t n = std::min(per_chunk, capacity_ - held_);
  std::memset(Slot(held_), ' ', static_cast<size_t>(n) * record_length_);
  room_ = n;
  return Status::OK();
}

Status StreamStore::WriteBatch() {
  const size_t n = static_cast<size_t>(held_) * record_length_;
  held_ = 0;
  room_ = 0;
  if (!error_.ok()) return error_;  // the file may be gone too
  Status s = out_->Append(std::string_view(batch_.get(), n));
  if (!s.ok()) error_ = s;
  return s;
}

// The batch is not needed past this point, and the index built next is the
// largest thing a table's save holds.
Status StreamStore::Flush() {
  Status s = WriteBatch();
  batch_.reset();
  return s;
}

MdxKeys StreamStore::TakeKeys(size_t k, size_t width) {
  // Records are numbered from 1 in the order they were posted.
  return MdxKeys(std::exchange(keys_[k], std::string()), width, count_);
}

Status StreamStore::Save(const std::tm& today) {
  StampDbfHeader(today, count_, &header_);
  const char eof = static_cast<char>(dbf::kEndOfFile);
  Status s = out_->Append(std::string_view(&eof, 1));
  if (s.ok()) s = out_->WriteAt(0, header_);
  if (s.ok()) s = out_->Close();
  out_.reset();
  if (s.ok()) s = shape_.env->RenameFile(temp_path_, shape_.path);
  if (s.ok()) temp_written_ = false;
  return s;
}

}  // namespace pontevia::access::internal
