#include "files/buffered_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;

// Records what reaches the system, and fails the calls it is told to.
struct Log {
  std::string calls;
  bool fail_write = false;
  bool fail_close = false;
  bool closed = false;
};

class FakeRaw final : public RawFile {
 public:
  explicit FakeRaw(Log* log) : log_(log) {}
  Status Write(const char* data, size_t n) override {
    if (log_->fail_write) return Status::IoError("write failed");
    log_->calls += "write(" + std::string(data, n) + ")";
    return Status::OK();
  }
  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    log_->calls +=
        "at" + std::to_string(offset) + "(" + std::string(data, n) + ")";
    return Status::OK();
  }
  Status Sync() override { return Status::OK(); }
  Status Close() override {
    log_->closed = true;
    return log_->fail_close ? Status::IoError("close failed") : Status::OK();
  }

 private:
  Log* log_;
};

// Small pieces wait in the buffer; whatever comes next that needs the file
// (a rewrite, closing) writes them first, so the bytes keep their order.
TEST(BufferedFile, BufferedBytesReachTheFileBeforeARewrite) {
  Log log;
  BufferedFile file("datos.bin", std::make_unique<FakeRaw>(&log));
  ASSERT_TRUE(file.Append("ab").ok());
  ASSERT_TRUE(file.Append("c").ok());
  EXPECT_EQ(log.calls, "");
  ASSERT_TRUE(file.WriteAt(1, "X").ok());
  ASSERT_TRUE(file.Append("d").ok());
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(log.calls, "write(abc)at1(X)write(d)");
}

// Closing always lets go of the file, and tells the first failure: the
// final write's before the close's. A closed file takes nothing more.
TEST(BufferedFile, CloseTellsTheFirstFailureAndLetsGoOfTheFile) {
  const struct {
    bool fail_write, fail_close;
    const char* told;  // empty: Close succeeds
  } kCases[] = {
      {false, false, ""},
      {false, true, "close failed"},
      {true, false, "write failed"},
      {true, true, "write failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("write ") + (c.fail_write ? "fails" : "works") +
                 ", close " + (c.fail_close ? "fails" : "works"));
    Log log;
    log.fail_write = c.fail_write;
    log.fail_close = c.fail_close;
    BufferedFile file("datos.bin", std::make_unique<FakeRaw>(&log));
    ASSERT_TRUE(file.Append("abc").ok());
    const Status s = file.Close();
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(s.message(), c.told);
    const Status after = file.Append("d");
    EXPECT_FALSE(after.ok());
    EXPECT_THAT(after.message(), HasSubstr("datos.bin"));
    EXPECT_TRUE(file.Close().ok()) << "a second Close has nothing left to do";
  }
}

}  // namespace
}  // namespace pontevia::access
