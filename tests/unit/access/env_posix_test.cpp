// The Linux Env against the real system. Locks as other programs take them,
// from a real second process: flock and POSIX record locks are separate
// kinds there, and a program holding one never sees the other unless it asks
// for both. And writes that fail on a file's own thread.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "access/background_writer.h"
#include "access/env.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using testing::TempFolder;
using testing::WriteBytes;

Env* env() { return Env::Default(); }

enum class Kind { kFlockExclusive, kFlockShared, kFcntlWrite, kFcntlRead, kLockf };

// A child process that takes `kind` of lock on `path` and keeps it until the
// test ends it.
class LockHolder {
 public:
  LockHolder(const std::string& path, Kind kind) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      bool ok = fd >= 0;
      struct flock record {};
      record.l_whence = SEEK_SET;
      switch (kind) {
        case Kind::kFlockExclusive: ok = ok && ::flock(fd, LOCK_EX) == 0; break;
        case Kind::kFlockShared: ok = ok && ::flock(fd, LOCK_SH) == 0; break;
        case Kind::kFcntlWrite:
          record.l_type = F_WRLCK;
          ok = ok && ::fcntl(fd, F_SETLK, &record) == 0;
          break;
        case Kind::kFcntlRead:
          record.l_type = F_RDLCK;
          ok = ok && ::fcntl(fd, F_SETLK, &record) == 0;
          break;
        case Kind::kLockf: ok = ok && ::lockf(fd, F_TLOCK, 0) == 0; break;
      }
      char byte = ok ? 'y' : 'n';
      (void)::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    pid_ = pid;
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y') << "the child could not take its lock";
    ::close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(EnvPosix, OtherProgramsLocksOfEveryKindAreNoticed) {
  const struct {
    const char* why;
    Kind kind;
    ShareMode wanted;
    bool refused;
  } kCases[] = {
      {"flock exclusive, we read", Kind::kFlockExclusive, ShareMode::kShared, true},
      {"flock exclusive, we hold", Kind::kFlockExclusive, ShareMode::kExclusive, true},
      {"flock shared, we read", Kind::kFlockShared, ShareMode::kShared, false},
      {"flock shared, we hold", Kind::kFlockShared, ShareMode::kExclusive, true},
      {"fcntl write lock, we read", Kind::kFcntlWrite, ShareMode::kShared, true},
      {"fcntl write lock, we hold", Kind::kFcntlWrite, ShareMode::kExclusive, true},
      {"fcntl read lock, we read", Kind::kFcntlRead, ShareMode::kShared, false},
      {"fcntl read lock, we hold", Kind::kFcntlRead, ShareMode::kExclusive, true},
      {"lockf, we hold", Kind::kLockf, ShareMode::kExclusive, true},
  };
  TempFolder dir;
  const std::string path = dir.File("GRUPOST.DBF");
  WriteBytes(path, "tabla");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    LockHolder other(path, c.kind);
    std::unique_ptr<FileLock> lock;
    Status s = env()->LockFile(path, c.wanted, &lock);
    if (c.refused) {
      EXPECT_EQ(s.code(), StatusCode::kLocked) << s.message();
      EXPECT_NE(s.message().find("GRUPOST.DBF"), std::string::npos) << s.message();
    } else {
      EXPECT_TRUE(s.ok()) << s.message();
    }
    lock.reset();
    other.Kill();
    EXPECT_TRUE(env()->LockFile(path, ShareMode::kExclusive, &lock).ok()) << "released with its holder";
  }
}

// The run lock is refused while another process holds it, comes free when
// that process is killed, and leaves no file once released.
TEST(EnvPosix, RunLockIsReleasedByTheSystemWhenItsHolderDies) {
  TempFolder dir;
  const std::string path = dir.File("Pontevia.lock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::unique_ptr<RunLock> held;
    char byte = env()->AcquireRunLock(path, &held).ok() ? 'y' : 'n';
    (void)::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');

  std::unique_ptr<RunLock> lock;
  EXPECT_EQ(env()->AcquireRunLock(path, &lock).code(), StatusCode::kLocked);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  Status s = env()->AcquireRunLock(path, &lock);
  ASSERT_TRUE(s.ok()) << s.message();
  lock.reset();
  EXPECT_FALSE(env()->FileExists(path));
}

// A write that the file's own thread makes fails, as on a full disk: the
// caller hears of it at its next call, whichever it is, in the words a
// direct write gives.
TEST(EnvPosix, AFailedBackgroundWriteIsToldAtTheNextCall) {
  const std::string full = "/dev/full";  // every write fails: no space left
  constexpr size_t kBlock = 1 << 20;
  auto hand = [&](WritableFile* file) {
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::memset(block.get(), 'x', kBlock);
    return file->AppendBuffer(&block, kBlock, kBlock);
  };
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(env()->NewWritableFile(full, &file).ok());
  const Status direct = file->Append(std::string(kBlock, 'x'));
  ASSERT_EQ(direct.code(), StatusCode::kIoError);
  ASSERT_THAT(direct.message(), HasSubstr("no queda espacio en el disco"));

  const struct {
    const char* why;
    std::function<Status(WritableFile*)> next;
  } kCases[] = {
      {"the blocks that follow",
       [&](WritableFile* f) {
         Status s;
         // The first block's write is over, at the latest, when one more
         // than the queue holds is handed.
         for (int i = 0; i < BackgroundWriter::kMaxQueued && s.ok(); ++i) s = hand(f);
         return s;
       }},
      {"a small append", [](WritableFile* f) { return f->Append("x"); }},
      {"a rewrite", [](WritableFile* f) { return f->WriteAt(0, "x"); }},
      {"closing", [](WritableFile* f) { return f->Close(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(env()->NewWritableFile(full, &file).ok());
    ASSERT_TRUE(hand(file.get()).ok()) << "only queued yet";
    const Status s = c.next(file.get());
    EXPECT_EQ(s.code(), direct.code());
    EXPECT_EQ(s.message(), direct.message());
  }
}

}  // namespace
}  // namespace pontevia::access
