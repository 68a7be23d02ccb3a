// An Env that forwards to the real one and fails, or dies at, one chosen
// operation, so a test can stop each step of a write in turn (the k-th
// Append, Close of a written file, flush, rename or remove) and check that
// the old files survive.
#pragma once

#include <ctime>
#include <string>

#include "files/env.h"

namespace pontevia::testing {

class FaultEnv : public access::Env {
 public:
  // The exit status of a process that CrashAt ended.
  static constexpr int kCrashExitCode = 86;

  explicit FaultEnv(access::Env* base = access::Env::Default()) : base_(base) {}

  // Fails the k-th (0-based) mutating operation from now on; -1 fails none.
  // Mutating operations: NewWritableFile, NewExclusiveFile, Append,
  // AppendBuffer, WriteAt, Close (of a writable file), SyncFile, SyncFolder,
  // RenameFile, RemoveFile, CopyFile, CreateDirectories, CreateFolder,
  // RemoveDirectoryTree.
  void FailAt(int k) { Arm(k, Mode::kFailOne); }
  // Fails the k-th and every later mutating operation, as a disk that went
  // away would: whatever the run does to put things back fails too.
  void FailFrom(int k) { Arm(k, Mode::kFailFromThenOn); }
  // Ends the process with kCrashExitCode at the k-th mutating operation,
  // before it happens: nothing the run holds is cleaned up or flushed, as if
  // it had been killed. For a forked child.
  void CrashAt(int k) { Arm(k, Mode::kCrash); }

  // Mutating operations seen since the last arming.
  int seen() const { return seen_; }
  bool failed() const { return failed_; }

  // Returns the injected failure when this operation is the chosen one.
  Status Tick(const std::string& what);

  bool FileExists(const std::string& path) override {
    return base_->FileExists(path);
  }
  bool DirectoryExists(const std::string& path) override {
    return base_->DirectoryExists(path);
  }
  Status ReadFile(const std::string& path, std::string* contents) override {
    return base_->ReadFile(path, contents);
  }
  Status NewWritableFile(const std::string& path,
                         std::unique_ptr<access::WritableFile>* out) override;
  Status NewExclusiveFile(const std::string& path,
                          std::unique_ptr<access::WritableFile>* out) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CreateDirectories(const std::string& path) override;
  Status CreateFolder(const std::string& path) override;
  Status SyncFile(const std::string& path) override;
  Status SyncFolder(const std::string& path) override;
  Status RemoveDirectoryTree(const std::string& path) override;
  Status ListDirectory(const std::string& path,
                       std::vector<std::string>* names) override {
    return base_->ListDirectory(path, names);
  }
  Status LockFile(const std::string& path, access::ShareMode mode,
                  std::unique_ptr<access::FileLock>* out) override {
    return base_->LockFile(path, mode, out);
  }
  Status AcquireRunLock(const std::string& path,
                        std::unique_ptr<access::RunLock>* out) override {
    return base_->AcquireRunLock(path, out);
  }
  bool NamesIgnoreCase() const override { return base_->NamesIgnoreCase(); }
  Status ModifiedTime(const std::string& path, int64_t* seconds) override {
    return base_->ModifiedTime(path, seconds);
  }
  std::tm LocalTimeNow() override {
    return clock_fixed_ ? clock_ : base_->LocalTimeNow();
  }
  // From now on the clock shows `now`, so that dates written can be checked
  // byte for byte.
  void FixClock(const std::tm& now) {
    clock_ = now;
    clock_fixed_ = true;
  }

 private:
  enum class Mode { kFailOne, kFailFromThenOn, kCrash };
  void Arm(int k, Mode mode) {
    fail_at_ = k;
    mode_ = mode;
    seen_ = 0;
    failed_ = false;
  }

  access::Env* base_;
  std::tm clock_{};
  bool clock_fixed_ = false;
  int fail_at_ = -1;
  Mode mode_ = Mode::kFailOne;
  int seen_ = 0;
  bool failed_ = false;
};

}  // namespace pontevia::testing
