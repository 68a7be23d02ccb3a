#include "files/background_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace pontevia::access {
namespace {

constexpr size_t kBlock = 1 << 20;

std::unique_ptr<char[]> Filled(char c) {
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::memset(block.get(), c, kBlock);
  return block;
}

// What the threads did: a letter per block written (the writer's thread)
// and a count of flushes (the flusher's).
struct Log {
  std::string written;
  int flushes = 0;
  int fail_write_at = -1;  // the block whose write fails
  int fail_flush_at = -1;  // the flush that fails
};

BackgroundWriter WriterFor(Log* log) {
  return BackgroundWriter(
      [log](const char* data, size_t n) {
        if (static_cast<int>(log->written.size()) == log->fail_write_at) {
          return Status::IoError("No se puede escribir «x»: disco lleno.");
        }
        log->written.push_back(data[0]);
        return Status::OK();
      },
      [log] {
        if (log->flushes++ == log->fail_flush_at)
          return Status::IoError("No se puede volcar «x» al disco.");
        return Status::OK();
      });
}

// Blocks reach the file in the order handed, the buffer given back is one
// the caller may fill whole, and durability is asked for as the bytes go,
// at most once per step.
TEST(BackgroundWriter, WritesInOrderAndFlushesAsItGoes) {
  Log log;
  std::string want;
  const int blocks =
      static_cast<int>(3 * BackgroundWriter::kFlushStep / kBlock) + 3;
  {
    BackgroundWriter writer = WriterFor(&log);
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (int i = 0; i < blocks; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      std::memset(buffer.get(), c,
                  kBlock);  // the whole block: ASan sees a short one
      ASSERT_TRUE(writer.Push(&buffer, kBlock, kBlock).ok());
      want.push_back(c);
    }
    ASSERT_TRUE(writer.Drain().ok());
  }
  EXPECT_EQ(log.written, want);
  EXPECT_GE(log.flushes, 1);
  EXPECT_LE(log.flushes, 3);
}

// A failure on a thread comes back, word for word, at the owner's next
// call, and is told again at every later one.
TEST(BackgroundWriter, FirstFailureReachesTheOwner) {
  const int per_step = static_cast<int>(BackgroundWriter::kFlushStep / kBlock);
  const struct {
    const char* why;
    int fail_write_at, fail_flush_at;
    std::string message;
  } kCases[] = {
      {"first write", 0, -1, "No se puede escribir «x»: disco lleno."},
      {"third write", 2, -1, "No se puede escribir «x»: disco lleno."},
      {"first flush", -1, 0, "No se puede volcar «x» al disco."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    Log log;
    log.fail_write_at = c.fail_write_at;
    log.fail_flush_at = c.fail_flush_at;
    BackgroundWriter writer = WriterFor(&log);
    Status s;
    std::unique_ptr<char[]> buffer = Filled('z');
    for (int i = 0; i < 2 * per_step && s.ok(); ++i)
      s = writer.Push(&buffer, kBlock, kBlock);
    if (s.ok()) s = writer.Drain();
    EXPECT_EQ(s.code(), StatusCode::kIoError);
    EXPECT_EQ(s.message(), c.message);
    // Drain also waits for a write that was under way when a flush failed.
    EXPECT_EQ(writer.Drain().message(), c.message) << "told again";
    const size_t written = log.written.size();
    EXPECT_EQ(writer.Push(&buffer, kBlock, kBlock).message(), c.message)
        << "told again";
    EXPECT_EQ(writer.Drain().message(), c.message) << "told again";
    EXPECT_EQ(log.written.size(), written)
        << "nothing taken after the failure is told";
    if (c.fail_write_at >= 0)
      EXPECT_EQ(written, static_cast<size_t>(c.fail_write_at));
    EXPECT_NE(buffer, nullptr) << "a refused block stays with the caller";
  }
}

}  // namespace
}  // namespace pontevia::access
