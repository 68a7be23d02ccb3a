#include "files/buffered_file.h"

#include <utility>

#include "files/env_messages.h"

namespace pontevia::access {

BufferedFile::BufferedFile(std::string path, std::unique_ptr<RawFile> raw)
    : path_(std::move(path)), raw_(std::move(raw)) {}

BufferedFile::~BufferedFile() {
  background_.reset();  // its threads may still be using the file
}

Status BufferedFile::Closed() const {
  return WriteError(path_, "el archivo ya estaba cerrado");
}

Status BufferedFile::Append(std::string_view data) {
  if (raw_ == nullptr) return Closed();
  PONTEVIA_RETURN_IF_ERROR(Drain());
  // Pieces of 64 KB or more (a table's batch of records, a report's page)
  // go straight to the file. Smaller ones gather in the buffer, which
  // grows only as far as they need, up to kWriteBufferSize: a file
  // written in large pieces keeps no megabyte of its own beside them.
  if (data.size() >= kDirectWriteSize) {
    PONTEVIA_RETURN_IF_ERROR(Flush());
    return raw_->Write(data.data(), data.size());
  }
  if (data.size() > kWriteBufferSize - buffer_.size())
    PONTEVIA_RETURN_IF_ERROR(Flush());
  buffer_.append(data);
  return Status::OK();
}

Status BufferedFile::AppendBuffer(std::unique_ptr<char[]>* buffer,
                                  size_t capacity, size_t size) {
  // A small piece is not worth a thread: a short file never starts one.
  if (raw_ == nullptr || size < kDirectWriteSize)
    return Append(std::string_view(buffer->get(), size));
  if (!buffer_.empty()) {
    PONTEVIA_RETURN_IF_ERROR(Drain());
    PONTEVIA_RETURN_IF_ERROR(Flush());
  }
  if (background_ == nullptr) {
    RawFile* raw = raw_.get();
    background_ = std::make_unique<BackgroundWriter>(
        [raw](const char* data, size_t n) { return raw->Write(data, n); },
        [raw] { return raw->Sync(); });
  }
  return background_->Push(buffer, capacity, size);
}

Status BufferedFile::WriteAt(uint64_t offset, std::string_view data) {
  if (raw_ == nullptr) return Closed();
  PONTEVIA_RETURN_IF_ERROR(Drain());
  PONTEVIA_RETURN_IF_ERROR(Flush());
  return raw_->WriteAt(offset, data.data(), data.size());
}

Status BufferedFile::Close() {
  if (raw_ == nullptr) return Status::OK();
  Status s = Drain();
  background_.reset();
  if (s.ok()) s = Flush();
  const std::unique_ptr<RawFile> raw = std::move(raw_);
  const Status closed = raw->Close();
  if (s.ok()) s = closed;
  return s;
}

Status BufferedFile::Drain() {
  return background_ == nullptr ? Status::OK() : background_->Drain();
}

Status BufferedFile::Flush() {
  Status s = raw_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return s;
}

Status ReadWhole(uint64_t size, std::string* contents,
                 const std::function<Status(uint64_t offset, char* out,
                                            size_t n, size_t* got)>& read) {
  constexpr size_t kProbe = 65536;
  contents->clear();
  // Room for the probe past the end below, so reading a large table never
  // reallocates and copies it.
  contents->reserve(static_cast<size_t>(size) + kProbe);
  contents->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (true) {
    if (done == contents->size())
      contents->resize(done + kProbe);  // the file grew meanwhile
    size_t got = 0;
    PONTEVIA_RETURN_IF_ERROR(
        read(done, contents->data() + done, contents->size() - done, &got));
    if (got == 0) break;
    done += got;
  }
  contents->resize(done);
  return Status::OK();
}

}  // namespace pontevia::access
