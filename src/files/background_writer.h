// Writes a file's large blocks on a thread of its own, so that the program
// makes its next megabyte while the system takes the last one. Every few
// megabytes a second thread asks the system to put what it has taken on the
// disk, while the writes go on, so that the sync that must come before the
// file's rename finds little left to do. Both real Envs use it for
// WritableFile::AppendBuffer.
//
// Thread-safety: one owner thread calls every member; the writer's own
// threads only run the file's write and flush calls given at construction.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/status.h"

namespace pontevia::access {

class BackgroundWriter {
 public:
  // `write` puts bytes at the end of the file; `flush` makes what was
  // written durable, and may run while `write` does. Both return the Status
  // the file's own calls would, so a failure on a thread reaches the caller
  // word for word as it would have without it. Neither is called before the
  // first Push.
  BackgroundWriter(std::function<Status(const char*, size_t)> write,
                   std::function<Status()> flush);
  // Stops the threads once the write and flush under way are over; blocks
  // not yet written are dropped, as an abandoned file's are.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues the first `size` bytes of `*buffer` (of `capacity` bytes) and
  // gives back in `*buffer` one of at least `capacity` bytes to fill next.
  // Waits while kMaxQueued blocks are still unwritten, so memory stays a few
  // blocks whatever the file's size. Returns the first failure of an earlier
  // write or flush, if any, and then queues nothing and keeps `*buffer`.
  Status Push(std::unique_ptr<char[]>* buffer, size_t capacity, size_t size);

  // Waits until every block queued is written and no flush is under way;
  // the first failure, if any. The file drains before it writes anything
  // itself, so the bytes keep their order, and before it closes.
  Status Drain();

  static constexpr int kMaxQueued = 2;
  // Written bytes between the starts of two flushes: more flushes cost more
  // of the disk's time; fewer leave more for the final sync.
  static constexpr uint64_t kFlushStep = 16 << 20;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;
  };

  // Starts both threads; false, with neither running, when the system
  // cannot.
  bool StartThreads();
  void Write();
  void Flush();
  // Keeps the first failure; nothing is written after it.
  void Failed(Status s);

  const std::function<Status(const char*, size_t)> write_;
  const std::function<Status()> flush_;

  std::mutex mu_;
  std::condition_variable changed_;  // any change below
  std::deque<Block> queue_;          // waiting for the writer, in file order
  std::vector<Block> spare_;         // written, ready to be given back
  int queued_ = 0;                   // queued or being written
  uint64_t unflushed_ = 0;           // written since the last flush began
  bool flush_wanted_ = false;
  bool flushing_ = false;
  Status failure_;
  bool stop_ = false;
  bool started_ = false;          // the owner's alone
  std::thread writer_, flusher_;  // started by the first Push
};

}  // namespace pontevia::access
