// The Linux Env against the real system. Locks as other programs take them,
// from a real second process: flock and POSIX record locks are separate
// kinds there, and a program holding one never sees the other unless it asks
// for both. And writes that fail on a file's own thread.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "files/background_writer.h"
#include "files/env.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

Env* env() { return Env::Default(); }

enum class Kind {
  kFlockExclusive,
  kFlockShared,
  kFcntlWrite,
  kFcntlRead,
  kLockf
};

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
        case Kind::kFlockExclusive:
          ok = ok && ::flock(fd, LOCK_EX) == 0;
          break;
        case Kind::kFlockShared:
          ok = ok && ::flock(fd, LOCK_SH) == 0;
          break;
        case Kind::kFcntlWrite:
          record.l_type = F_WRLCK;
          ok = ok && ::fcntl(fd, F_SETLK, &record) == 0;
          break;
        case Kind::kFcntlRead:
          record.l_type = F_RDLCK;
          ok = ok && ::fcntl(fd, F_SETLK, &record) == 0;
          break;
        case Kind::kLockf:
          ok = ok && ::lockf(fd, F_TLOCK, 0) == 0;
          break;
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
      {"flock exclusive, we read", Kind::kFlockExclusive, ShareMode::kShared,
       true},
      {"flock exclusive, we hold", Kind::kFlockExclusive, ShareMode::kExclusive,
       true},
      {"flock shared, we read", Kind::kFlockShared, ShareMode::kShared, false},
      {"flock shared, we hold", Kind::kFlockShared, ShareMode::kExclusive,
       true},
      {"fcntl write lock, we read", Kind::kFcntlWrite, ShareMode::kShared,
       true},
      {"fcntl write lock, we hold", Kind::kFcntlWrite, ShareMode::kExclusive,
       true},
      {"fcntl read lock, we read", Kind::kFcntlRead, ShareMode::kShared, false},
      {"fcntl read lock, we hold", Kind::kFcntlRead, ShareMode::kExclusive,
       true},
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
      EXPECT_NE(s.message().find("GRUPOST.DBF"), std::string::npos)
          << s.message();
    } else {
      EXPECT_TRUE(s.ok()) << s.message();
    }
    lock.reset();
    other.Kill();
    EXPECT_TRUE(env()->LockFile(path, ShareMode::kExclusive, &lock).ok())
        << "released with its holder";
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
         for (int i = 0; i < BackgroundWriter::kMaxQueued && s.ok(); ++i)
           s = hand(f);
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

// A name in the working folder that is a symbolic link is refused by name,
// whatever the program means to do with it: a private file outside is never
// read into the folder (nor into a backup), and nothing is created where a
// dangling link points.
TEST(EnvPosix, LinksAreRefusedByName) {
  TempFolder outside;
  const std::string secret = outside.File("privado.txt");
  const std::string kSecret = "contenido privado de otra persona";
  WriteBytes(secret, kSecret);
  const std::string nowhere = outside.File("creado-por-el-enlace");

  TempFolder dir;
  const std::string table = dir.File("ASIGT.DBF");
  const std::string dangling = dir.File("Pontevia.lock");
  ASSERT_EQ(::symlink(secret.c_str(), table.c_str()), 0);
  ASSERT_EQ(::symlink(nowhere.c_str(), dangling.c_str()), 0);
  ::mkdir(dir.File("Copias").c_str(), 0755);

  const struct {
    const char* why;
    std::string link;
    std::function<Status()> open;
  } kCases[] = {
      {"read", table,
       [&] {
         std::string s;
         return env()->ReadFile(table, &s);
       }},
      {"locked to read", table,
       [&] {
         std::unique_ptr<FileLock> l;
         return env()->LockFile(table, ShareMode::kShared, &l);
       }},
      {"locked to rewrite", table,
       [&] {
         std::unique_ptr<FileLock> l;
         return env()->LockFile(table, ShareMode::kExclusive, &l);
       }},
      {"copied into a backup", table,
       [&] {
         return env()->CopyFile(table,
                                JoinPath(dir.File("Copias"), "ASIGT.DBF"));
       }},
      {"flushed", table, [&] { return env()->SyncFile(table); }},
      {"written over", table,
       [&] {
         std::unique_ptr<WritableFile> f;
         return env()->NewWritableFile(table, &f);
       }},
      {"the run's lock, dangling", dangling,
       [&] {
         std::unique_ptr<RunLock> l;
         return env()->AcquireRunLock(dangling, &l);
       }},
      {"written, dangling", dangling,
       [&] {
         std::unique_ptr<WritableFile> f;
         return env()->NewWritableFile(dangling, &f);
       }},
      {"a backup copied onto it", dangling,
       [&] { return env()->CopyFile(secret, dangling); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Status s = c.open();
    EXPECT_EQ(s.code(), StatusCode::kIoError) << s.message();
    EXPECT_THAT(s.message(), HasSubstr("«" + c.link + "» es un enlace"))
        << s.message();
    EXPECT_TRUE(env()->FileExists(c.link)) << "the name is taken, not free";
  }
  EXPECT_EQ(ReadBytes(secret), kSecret);
  EXPECT_FALSE(env()->FileExists(nowhere))
      << "nothing created where the dangling link points";
  std::vector<std::string> stack = {dir.path()};
  while (!stack.empty()) {
    const std::string folder = stack.back();
    stack.pop_back();
    std::vector<std::string> names;
    ASSERT_TRUE(env()->ListDirectory(folder, &names).ok());
    for (const std::string& name : names) {
      const std::string path = JoinPath(folder, name);
      struct stat st;
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      if (S_ISDIR(st.st_mode)) stack.push_back(path);
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(ReadBytes(path).find(kSecret), std::string::npos) << path;
      }
    }
  }
}

// A backup is readable by no one the original was hidden from, also when it
// replaces an older copy that everyone could read.
TEST(EnvPosix, ACopyKeepsTheOriginalsPermissions) {
  TempFolder dir;
  const std::string table = dir.File("PROFT.DBF");
  const std::string copy = dir.File("PROFT.copia");
  for (const bool older_copy : {false, true}) {
    SCOPED_TRACE(older_copy ? "over a copy of mode 0644" : "new copy");
    WriteBytes(table, "tabla privada");
    ASSERT_EQ(::chmod(table.c_str(), 0600), 0);
    if (older_copy) {
      WriteBytes(copy, "copia antigua");
      ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
    } else {
      ::unlink(copy.c_str());
    }
    ASSERT_TRUE(env()->CopyFile(table, copy).ok());
    struct stat st;
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(copy), "tabla privada");
  }
}

}  // namespace
}  // namespace pontevia::access
