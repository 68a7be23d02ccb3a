// What both real Envs build on their system's raw calls. The writable file
// they hand out: small appends gather in a buffer, large pieces go straight
// through, and large blocks are written on a thread of their own
// (BackgroundWriter); each system gives only its raw calls, behind RawFile,
// so the buffering is the same on every system. And the loop that reads a
// whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "files/background_writer.h"
#include "files/env.h"

namespace pontevia::access {

// A file open for writing, as the system gives it: no buffer of its own.
// Every failure names the file and carries the system's reason, as the
// messages in env_messages.h say it.
class RawFile {
 public:
  virtual ~RawFile() = default;  // closes the file if Close was not called
  // Writes all `n` bytes at the end of the file. May run on the background
  // writer's thread, never while the owner calls any other member.
  virtual Status Write(const char* data, size_t n) = 0;
  // Writes all `n` bytes `offset` bytes from the start; later Writes still
  // go to the end.
  virtual Status WriteAt(uint64_t offset, const char* data, size_t n) = 0;
  // Makes what was written durable. May run on the background writer's
  // thread while Write does.
  virtual Status Sync() = 0;
  // Closes the file; called once, last.
  virtual Status Close() = 0;
};

class BufferedFile final : public WritableFile {
 public:
  // `path` names the file in the messages that are not the system's.
  BufferedFile(std::string path, std::unique_ptr<RawFile> raw);
  ~BufferedFile() override;

  Status Append(std::string_view data) override;
  Status AppendBuffer(std::unique_ptr<char[]>* buffer, size_t capacity,
                      size_t size) override;
  Status WriteAt(uint64_t offset, std::string_view data) override;
  Status Close() override;

  // The most bytes gathered before they are written.
  static constexpr size_t kWriteBufferSize = 1 << 20;
  // Pieces this large skip the buffer, and blocks this large the thread.
  static constexpr size_t kDirectWriteSize = 64 << 10;

 private:
  // Waits for the blocks handed to the thread; the first failure among them.
  Status Drain();
  // Writes the gathered bytes and empties the buffer, even on failure.
  Status Flush();
  Status Closed() const;

  std::string path_;
  std::unique_ptr<RawFile> raw_;  // null once closed
  std::string buffer_;
  std::unique_ptr<BackgroundWriter>
      background_;  // made by the first large AppendBuffer
};

// Reads a whole file into `*contents`. `size` is its size as the system
// gave it just before, so a large table is read without reallocating; a file
// that grew meanwhile is read on to its end. `read` puts up to `n` bytes,
// from `offset` on, at `out` and says in `*got` how many (0 at the end).
Status ReadWhole(uint64_t size, std::string* contents,
                 const std::function<Status(uint64_t offset, char* out,
                                            size_t n, size_t* got)>& read);

}  // namespace pontevia::access
