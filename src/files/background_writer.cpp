#include "files/background_writer.h"

#include <system_error>
#include <utility>

namespace pontevia::access {

BackgroundWriter::BackgroundWriter(
    std::function<Status(const char*, size_t)> write,
    std::function<Status()> flush)
    : write_(std::move(write)), flush_(std::move(flush)) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    queued_ -= static_cast<int>(queue_.size());
    queue_.clear();
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (flusher_.joinable()) flusher_.join();
}

Status BackgroundWriter::Push(std::unique_ptr<char[]>* buffer, size_t capacity,
                              size_t size) {
  // A system out of threads still writes the file, only without overlap.
  if (!started_ && !StartThreads()) return write_(buffer->get(), size);
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return queued_ < kMaxQueued || !failure_.ok(); });
  if (!failure_.ok()) return failure_;
  queue_.push_back(Block{std::move(*buffer), capacity, size});
  ++queued_;
  // A written block large enough goes back to the caller; otherwise a new
  // one, which later joins the spares. At most kMaxQueued + 1 exist.
  Block back;
  for (size_t i = 0; i < spare_.size(); ++i) {
    if (spare_[i].capacity >= capacity) {
      back = std::move(spare_[i]);
      spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  lock.unlock();
  changed_.notify_all();
  *buffer = back.bytes ? std::move(back.bytes)
                       : std::unique_ptr<char[]>(new char[capacity]);
  return Status::OK();
}

bool BackgroundWriter::StartThreads() {
  try {
    writer_ = std::thread(&BackgroundWriter::Write, this);
  } catch (const std::system_error&) {
    return false;
  }
  try {
    flusher_ = std::thread(&BackgroundWriter::Flush, this);
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = false;
    return false;
  }
  started_ = true;
  return true;
}

Status BackgroundWriter::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock,
                [&] { return queued_ == 0 && !flush_wanted_ && !flushing_; });
  return failure_;
}

void BackgroundWriter::Failed(Status s) {
  if (!s.ok() && failure_.ok()) failure_ = std::move(s);
}

void BackgroundWriter::Write() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Block block = std::move(queue_.front());
    queue_.pop_front();
    // After a failure the file is bound to be thrown away: nothing more is
    // written, and the owner hears of the first failure only.
    const bool failed = !failure_.ok();
    lock.unlock();
    Status s = failed ? Status::OK() : write_(block.bytes.get(), block.size);
    lock.lock();
    Failed(std::move(s));
    unflushed_ += block.size;
    if (unflushed_ >= kFlushStep && !flushing_ && failure_.ok()) {
      flush_wanted_ = true;
      unflushed_ = 0;
    }
    // Only the blocks the owner may still be given back are kept.
    if (spare_.size() < static_cast<size_t>(kMaxQueued))
      spare_.push_back(std::move(block));
    --queued_;
    changed_.notify_all();
  }
}

void BackgroundWriter::Flush() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    changed_.wait(lock, [&] { return stop_ || flush_wanted_; });
    if (stop_) return;
    flush_wanted_ = false;
    flushing_ = true;
    lock.unlock();
    Status s = flush_();
    lock.lock();
    Failed(std::move(s));
    flushing_ = false;
    changed_.notify_all();
  }
}

}  // namespace pontevia::access
