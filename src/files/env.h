// The small file-access interface the core goes through, so that tests can
// swap in an implementation that fails (or dies at) the k-th write, flush or
// rename and prove the working folder is left as it was. Paths are UTF-8; the
// Windows implementation converts them to UTF-16 at the call. Both '/' and '\\'
// are accepted as separators on Windows.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace pontevia::access {

// Appends bytes through a large buffer. Close() must be called and its Status
// checked: only a successful Close means the bytes reached the disk.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(std::string_view data) = 0;
  virtual Status Close() = 0;
  // Overwrites bytes already appended, `offset` bytes from the start of the
  // file, flushing the buffer first; later Appends still go to the end. The
  // table engine fills in a header whose counts are known only at the end
  // this way. An implementation that cannot may keep this default, which
  // refuses; then tables cannot be created through it.
  virtual Status WriteAt(uint64_t offset, std::string_view data);
  // Appends the first `size` bytes of `*buffer`, a block of `capacity` bytes,
  // and may keep the block to write it later, on a thread of its own, while
  // the caller fills the next: `*buffer` then comes back as another block of
  // at least `capacity` bytes. A failure of such a later write is returned
  // by the next Append, AppendBuffer, WriteAt or Close, with the message the
  // write itself would have given. This default appends the bytes at once
  // and leaves the block with the caller.
  virtual Status AppendBuffer(std::unique_ptr<char[]>* buffer, size_t capacity,
                              size_t size);
};

// How a file is held open while it is read or rewritten. Exclusive means what
// the BDE means by it: on Windows a share mode that makes any other open fail,
// elsewhere an advisory lock (flock) that other cooperating programs honour.
enum class ShareMode { kShared, kExclusive };

// A file held open (and, for kExclusive, locked) until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // The whole file, read through the handle this lock holds. Tables are read
  // this way because on Windows an exclusive hold keeps out every other open,
  // this process's own included.
  virtual Status ReadAll(std::string* contents) = 0;
  // Up to `n` bytes from `offset` into `out`; *got < n only at the end of the
  // file. Lets a large table be walked through a small window.
  virtual Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) = 0;
  virtual Status Size(uint64_t* size) = 0;
};

// A run's hold on a lock file (Env::AcquireRunLock). Destroying it releases
// the lock and removes the file; the system releases it if the process dies.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

class Env {
 public:
  virtual ~Env() = default;

  // The process-wide real file system.
  static Env* Default();

  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Whole file into *contents.
  virtual Status ReadFile(const std::string& path, std::string* contents) = 0;
  // Creates or truncates.
  virtual Status NewWritableFile(const std::string& path,
                                 std::unique_ptr<WritableFile>* out) = 0;
  // Creates a file that did not exist; kAlreadyExists when it does. A name
  // only one run can obtain, whatever else runs at the same moment.
  virtual Status NewExclusiveFile(const std::string& path,
                                  std::unique_ptr<WritableFile>* out) = 0;
  // Replaces `to` if it exists (atomically where the system allows).
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;
  // Missing file is not an error.
  virtual Status RemoveFile(const std::string& path) = 0;
  // Creates or replaces `to`; the copy is on the disk when this returns.
  virtual Status CopyFile(const std::string& from, const std::string& to) = 0;
  // Creates the folder and missing parents; existing is not an error.
  virtual Status CreateDirectories(const std::string& path) = 0;
  // Creates one folder whose parent exists; kAlreadyExists when it is there.
  virtual Status CreateFolder(const std::string& path) = 0;
  // Waits until the file's bytes are on the disk (fdatasync,
  // FlushFileBuffers), so a power cut after a later rename cannot leave an
  // empty or partial file under the final name.
  virtual Status SyncFile(const std::string& path) = 0;
  // Waits until the folder's entries (names created, renamed, removed) are on
  // the disk, where the system lets a folder be flushed; elsewhere the
  // renames themselves are written through.
  virtual Status SyncFolder(const std::string& path) = 0;
  // Removes a folder and everything in it; missing is not an error.
  virtual Status RemoveDirectoryTree(const std::string& path) = 0;
  // Names (not paths) of the entries of a folder.
  virtual Status ListDirectory(const std::string& path,
                               std::vector<std::string>* names) = 0;
  // Opens the file with the given share mode and keeps it so. Fails with
  // kLocked when another program holds it against that mode, kNotFound when
  // it does not exist. Other programs' locks of every kind the system has are
  // noticed (on Linux flock and POSIX record locks, fcntl and lockf alike).
  virtual Status LockFile(const std::string& path, ShareMode mode,
                          std::unique_ptr<FileLock>* out) = 0;
  // Creates `path` and holds it as the lock of one run (Linux: flock and an
  // open-file-description lock; Windows: opened sharing nothing, deleted on
  // close). kLocked, at once, when another process holds it.
  virtual Status AcquireRunLock(const std::string& path,
                                std::unique_ptr<RunLock>* out) = 0;

  // Whether names that differ only in letter case are one file (Windows:
  // 'notes.dbf' is 'NOTES.DBF') or two (Linux).
  virtual bool NamesIgnoreCase() const = 0;
  // The local date and time now, as the user's clock shows it.
  virtual std::tm LocalTimeNow() = 0;
  // When the file's contents last changed, in seconds since 1970-01-01 UTC
  // (the clock LocalSeconds uses). kNotFound when there is no such file.
  virtual Status ModifiedTime(const std::string& path, int64_t* seconds) {
    return Status::IoError("No se puede leer la fecha de modificación de " +
                           path + ".");
  }
};

// `local`, a date and time as LocalTimeNow gives it, in seconds since
// 1970-01-01 UTC, comparable with ModifiedTime.
int64_t LocalSeconds(std::tm local);

// Writes `path` afresh: `fill` appends the contents to a temporary file of a
// name no other run can share (NewTemporaryFile, created exclusively, in the
// same folder so the rename cannot cross disks), which is then closed, its
// Status checked, flushed to the disk and renamed over `path`. On any failure
// the temporary file is removed and `path` is left as it was. The rename is
// durable only once the caller has flushed the folder (SyncFolder): a
// failure there comes after `path` was replaced, so it is the caller's to
// weigh.
Status ReplaceFileContents(Env* env, const std::string& path,
                           const std::function<Status(WritableFile*)>& fill);

// Creates `path` + "." + a fresh tag + ".tmp" exclusively, trying new tags
// while the name is taken. IsTemporaryName recognises such names, so a
// later run holding the folder's lock can remove what a dead run left.
Status NewTemporaryFile(Env* env, const std::string& path,
                        std::string* temp_path,
                        std::unique_ptr<WritableFile>* out);
bool IsTemporaryName(const std::string& file_name);
// A tag of hexadecimal digits, different at every call and in every process
// (with overwhelming likelihood; exclusive creation settles the rest).
std::string UniqueTag();

// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path, with its final separator ("C:\\x\\a.xml" ->
// "C:\\x\\").
std::string FolderOf(const std::string& path);

}  // namespace pontevia::access
