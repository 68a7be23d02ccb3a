// The real file system on Linux and other POSIX systems. Every failure names
// the file and carries the system's reason, in Spanish for the reasons a
// school's staff can meet and in the system's words otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

#include "files/buffered_file.h"
#include "files/env.h"
#include "files/env_messages.h"
#include "text/catalogue.h"

namespace pontevia::access {
namespace {

// Every file written is made durable before it takes its place, and the wait
// for that grows with the file: a large document (a hundred megabytes for a
// solution of a million sessions) would reach the disk only then. Asking the
// system to start writing each run of this many bytes as it is written lets
// the disk work while the program still does, and leaves the final sync
// little to wait for.
constexpr uint64_t kWritebackStep = 8 << 20;
// A file replaced by a rename whose blocks are freed after the program has
// moved on, not during the rename (RenameFile).
constexpr off_t kLateFreeSize = 1 << 20;

std::string Reason(int err) {
  // The C library speaks English unless a Spanish locale is installed, which
  // a Linux machine running Horalia under Wine seldom has.
  switch (err) {
    case EWOULDBLOCK:
      return text::Tr("otro programa tiene el archivo abierto");
    case EACCES:
    case EPERM:
      return text::Tr("no hay permiso para usar el archivo");
    case ENOENT:
      return text::Tr("el archivo o la carpeta no existe");
    case ENOSPC:
      return text::Tr("no queda espacio en el disco");
    case EDQUOT:
      return text::Tr("se ha agotado la cuota de disco");
    case EROFS:
      return text::Tr("el disco es de solo lectura");
    case EISDIR:
      return text::Tr("es una carpeta, no un archivo");
    case ENOTDIR:
      return text::Tr("una parte de la ruta no es una carpeta");
    case EEXIST:
      return text::Tr("ya existe");
    case ENAMETOOLONG:
      return text::Tr("el nombre es demasiado largo");
    case EIO:
      return text::Tr("error de lectura o escritura en el disco");
    case EMFILE:
    case ENFILE:
      return text::Tr("hay demasiados archivos abiertos");
    default:
      return std::strerror(err);
  }
}

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status WriteAll(int fd, const char* data, size_t size,
                const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteError(path, Reason(errno));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Status::OK();
}

// Every file is opened without following a symbolic link at its name: the
// working folder's files are never links in a sound installation, and one
// there could make the program read a private file into the folder (and its
// backups) or create a file wherever it points. A link at the name then
// fails with ELOOP, which this turns into a message naming it.
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC;

bool IsLinkRefusal(int err) { return err == ELOOP; }

Status ReadAtFromFd(int fd, const std::string& path, uint64_t offset, size_t n,
                    char* out, size_t* got) {
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ReadError(path, Reason(errno));
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return Status::OK();
}

Status ReadAllFromFd(int fd, const std::string& path, std::string* contents) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReadError(path, Reason(errno));
  return ReadWhole(
      static_cast<uint64_t>(st.st_size), contents,
      [fd, &path](uint64_t offset, char* out, size_t n, size_t* got) {
        while (true) {
          const ssize_t r = ::pread(fd, out, n, static_cast<off_t>(offset));
          if (r >= 0) {
            *got = static_cast<size_t>(r);
            return Status::OK();
          }
          if (errno != EINTR) return ReadError(path, Reason(errno));
        }
      });
}

Status SyncFd(int fd, const std::string& path, bool folder) {
  while (true) {
    // A folder needs fsync for its entries; a file's bytes and length need
    // only fdatasync, which skips times nobody reads.
    const int r = folder ? ::fsync(fd) : ::fdatasync(fd);
    if (r == 0) return Status::OK();
    if (errno == EINTR) continue;
    // Some file systems cannot flush a folder; their renames are as durable
    // as they get, and refusing to run there would help no one.
    if (folder && (errno == EINVAL || errno == ENOTSUP)) return Status::OK();
    return WriteError(path, Reason(errno));
  }
}

// The descriptor of a file open for writing; BufferedFile does the rest.
class PosixRawFile final : public RawFile {
 public:
  PosixRawFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixRawFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Writes at the end of the file, starting the writeback of each full step.
  Status Write(const char* data, size_t n) override {
    PONTEVIA_RETURN_IF_ERROR(WriteAll(fd_, data, n, path_));
    end_ += n;
#ifdef __linux__
    if (end_ - written_back_ >= kWritebackStep) {
      // Only a request: a failure to start early is met again, and reported,
      // by the sync that follows.
      (void)::sync_file_range(fd_, static_cast<off_t>(written_back_),
                              static_cast<off_t>(end_ - written_back_),
                              SYNC_FILE_RANGE_WRITE);
      written_back_ = end_;
    }
#endif
    return Status::OK();
  }

  Status WriteAt(uint64_t offset, const char* p, size_t left) override {
    while (left > 0) {
      ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return WriteError(path_, Reason(errno));
      }
      p += n;
      offset += static_cast<uint64_t>(n);
      left -= static_cast<size_t>(n);
    }
    return Status::OK();
  }

  Status Sync() override { return SyncFd(fd_, path_, false); }

  Status Close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return WriteError(path_, Reason(errno));
    return Status::OK();
  }

 private:
  std::string path_;
  int fd_;
  uint64_t end_ = 0;  // bytes appended and handed to the system
  uint64_t written_back_ =
      0;  // the bytes before this have been asked to reach the disk
};

std::unique_ptr<WritableFile> WritableOn(const std::string& path, int fd) {
  return std::make_unique<BufferedFile>(
      path, std::make_unique<PosixRawFile>(path, fd));
}

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }  // closing releases the flock
  Status ReadAll(std::string* contents) override {
    return ReadAllFromFd(fd_, path_, contents);
  }
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    return ReadAtFromFd(fd_, path_, offset, n, out, got);
  }
  Status Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ReadError(path_, Reason(errno));
    *size = static_cast<uint64_t>(st.st_size);
    return Status::OK();
  }

 private:
  std::string path_;
  int fd_;
};

// Whether some other holder has a POSIX record lock (fcntl or lockf) on the
// file that conflicts with `type`. flock and these locks are separate on
// Linux: a program holding one kind never sees the other, so both are asked.
// The open-file-description form of the query also sees the classic locks
// that this very process might hold, which the classic query would skip.
bool RecordLockConflicts(int fd, short type) {
  struct flock query {};
  query.l_type = type;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file
#ifdef F_OFD_GETLK
  if (::fcntl(fd, F_OFD_GETLK, &query) == 0) return query.l_type != F_UNLCK;
#endif
  if (::fcntl(fd, F_GETLK, &query) == 0) return query.l_type != F_UNLCK;
  return false;
}

// The lock file of a run. Released by removing the file while still holding
// it, then closing: a run that opened the old file meanwhile finds, once it
// gets the lock, that the name no longer leads to it, and tries again.
class PosixRunLock final : public RunLock {
 public:
  PosixRunLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixRunLock() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  std::string path_;
  int fd_;
};

class PosixEnv final : public Env {
 public:
  // A symbolic link counts as a file whatever it points to (or if it points
  // nowhere): the name is taken, and opening it is refused by name rather
  // than the program going on as if the file were missing.
  bool FileExists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 &&
           (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
  }

  bool DirectoryExists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  Status ReadFile(const std::string& path, std::string* contents) override {
    ScopedFd fd(::open(path.c_str(), O_RDONLY | kNoFollow));
    if (fd.get() < 0) {
      if (errno == ENOENT) return MissingFile(path);
      if (IsLinkRefusal(errno)) return LinkRefused(path);
      return ReadError(path, Reason(errno));
    }
    return ReadAllFromFd(fd.get(), path, contents);
  }

  Status NewWritableFile(const std::string& path,
                         std::unique_ptr<WritableFile>* out) override {
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kNoFollow, 0644);
    if (fd < 0)
      return IsLinkRefusal(errno) ? LinkRefused(path)
                                  : CreateError(path, Reason(errno));
    *out = WritableOn(path, fd);
    return Status::OK();
  }

  Status NewExclusiveFile(const std::string& path,
                          std::unique_ptr<WritableFile>* out) override {
    // O_EXCL alone already refuses a link at the name, dangling or not.
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow, 0644);
    if (fd < 0) {
      if (errno == EEXIST)
        return Status::AlreadyExists(
            text::Format(text::Tr("Ya existe el archivo «{0}»."), {path}));
      return CreateError(path, Reason(errno));
    }
    *out = WritableOn(path, fd);
    return Status::OK();
  }

  Status CreateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0755) == 0) return Status::OK();
    if (errno == EEXIST)
      return Status::AlreadyExists(
          text::Format(text::Tr("Ya existe la carpeta «{0}»."), {path}));
    return CreateFolderError(path, Reason(errno));
  }

  Status SyncFile(const std::string& path) override {
    ScopedFd fd(::open(path.c_str(), O_RDONLY | kNoFollow));
    if (fd.get() < 0)
      return IsLinkRefusal(errno) ? LinkRefused(path)
                                  : WriteError(path, Reason(errno));
    return SyncFd(fd.get(), path, false);
  }

  Status SyncFolder(const std::string& path) override {
    ScopedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return WriteError(path, Reason(errno));
    return SyncFd(fd.get(), path, true);
  }

  Status RenameFile(const std::string& from, const std::string& to) override {
    // The file replaced is freed when its last name and descriptor go, and
    // for a large one (a solution document of a hundred megabytes) the
    // system spends tens of milliseconds giving its blocks back. Held open
    // across the rename, it is freed instead when that descriptor is closed,
    // on a thread of its own, after the program has moved on. The rename
    // itself is as atomic as ever; a crash meanwhile leaves the system to
    // free the file when the disk is mounted again.
    struct stat st;
    const bool large = ::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                       st.st_nlink == 1 && st.st_size >= kLateFreeSize;
    ScopedFd replaced(
        large ? ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (::rename(from.c_str(), to.c_str()) != 0)
      return RenameError(from, to, Reason(errno));
    if (replaced.get() >= 0 && ::fstat(replaced.get(), &st) == 0 &&
        st.st_nlink == 0) {
      const int fd = replaced.release();
      try {
        std::thread([fd] { ::close(fd); }).detach();
      } catch (const std::system_error&) {
        ::close(fd);  // no thread to spare: freed now, as without one
      }
    }
    return Status::OK();
  }

  Status RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return RemoveError(path, Reason(errno));
    return Status::OK();
  }

  Status CopyFile(const std::string& from, const std::string& to) override {
    std::string contents;
    mode_t mode = 0;
    {
      ScopedFd in(::open(from.c_str(), O_RDONLY | kNoFollow));
      if (in.get() < 0) {
        if (errno == ENOENT) return MissingFile(from);
        if (IsLinkRefusal(errno)) return LinkRefused(from);
        return ReadError(from, Reason(errno));
      }
      struct stat st;
      if (::fstat(in.get(), &st) != 0) return ReadError(from, Reason(errno));
      mode = st.st_mode & 0777;
      PONTEVIA_RETURN_IF_ERROR(ReadAllFromFd(in.get(), from, &contents));
    }
    // The copy (a backup in Copias) is readable by no one the original was
    // hidden from: created with the original's permission bits, and set to
    // them when it replaces an older copy that had wider ones.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kNoFollow, mode);
    if (fd < 0)
      return IsLinkRefusal(errno) ? LinkRefused(to)
                                  : CreateError(to, Reason(errno));
    std::unique_ptr<WritableFile> file = WritableOn(to, fd);
    if (::fchmod(fd, mode) != 0) return CreateError(to, Reason(errno));
    PONTEVIA_RETURN_IF_ERROR(file->Append(contents));
    PONTEVIA_RETURN_IF_ERROR(file->Close());
    return SyncFile(to);
  }

  Status CreateDirectories(const std::string& path) override {
    if (path.empty() || DirectoryExists(path)) return Status::OK();
    for (size_t i = 1; i <= path.size(); ++i) {
      if (i != path.size() && path[i] != '/') continue;
      std::string prefix = path.substr(0, i);
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
        return CreateFolderError(path, Reason(errno));
      }
    }
    if (!DirectoryExists(path)) return CreateFolderError(path, Reason(ENOTDIR));
    return Status::OK();
  }

  Status RemoveDirectoryTree(const std::string& path) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return Status::OK();
      return RemoveError(path, Reason(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> names;
      PONTEVIA_RETURN_IF_ERROR(ListDirectory(path, &names));
      for (const std::string& name : names) {
        PONTEVIA_RETURN_IF_ERROR(RemoveDirectoryTree(JoinPath(path, name)));
      }
      if (::rmdir(path.c_str()) != 0) return RemoveError(path, Reason(errno));
      return Status::OK();
    }
    return RemoveFile(path);
  }

  Status ListDirectory(const std::string& path,
                       std::vector<std::string>* names) override {
    names->clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()),
                                            &::closedir);
    if (!dir) {
      if (errno == ENOENT) return MissingFolder(path);
      return ListError(path, Reason(errno));
    }
    while (struct dirent* e = ::readdir(dir.get())) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    return Status::OK();
  }

  Status LockFile(const std::string& path, ShareMode mode,
                  std::unique_ptr<FileLock>* out) override {
    ScopedFd fd(::open(path.c_str(), O_RDONLY | kNoFollow));
    if (fd.get() < 0) {
      if (errno == ENOENT) return MissingFile(path);
      if (IsLinkRefusal(errno)) return LinkRefused(path);
      return ReadError(path, Reason(errno));
    }
    const int op =
        (mode == ShareMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd.get(), op) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return LockedFile(path, Reason(errno));
      return ReadError(path, Reason(errno));
    }
    // A reader conflicts only with a writer's lock; an exclusive hold with any.
    if (RecordLockConflicts(
            fd.get(), mode == ShareMode::kExclusive ? F_WRLCK : F_RDLCK)) {
      return LockedFile(path, Reason(EWOULDBLOCK));
    }
    *out = std::make_unique<PosixFileLock>(path, fd.release());
    return Status::OK();
  }

  Status AcquireRunLock(const std::string& path,
                        std::unique_ptr<RunLock>* out) override {
    while (true) {
      // Created only as a regular file in its folder: a link at the name,
      // even a dangling one, is refused and nothing is created where it points.
      ScopedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | kNoFollow, 0644));
      if (fd.get() < 0)
        return IsLinkRefusal(errno) ? LinkRefused(path)
                                    : CreateError(path, Reason(errno));
      struct stat kind;
      if (::fstat(fd.get(), &kind) != 0)
        return CreateError(path, Reason(errno));
      if (!S_ISREG(kind.st_mode))
        return CreateError(path, text::Tr("no es un archivo normal"));
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return LockedFile(path, Reason(errno));
        return CreateError(path, Reason(errno));
      }
#ifdef F_OFD_SETLK
      // Also a record lock, for programs (and network file systems) that
      // only know that kind.
      struct flock record {};
      record.l_type = F_WRLCK;
      record.l_whence = SEEK_SET;
      if (::fcntl(fd.get(), F_OFD_SETLK, &record) != 0) {
        if (errno == EAGAIN || errno == EACCES)
          return LockedFile(path, Reason(EWOULDBLOCK));
        if (errno != EINVAL) return CreateError(path, Reason(errno));
      }
#endif
      struct stat held, named;
      if (::fstat(fd.get(), &held) != 0)
        return CreateError(path, Reason(errno));
      if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino) {
        *out = std::make_unique<PosixRunLock>(path, fd.release());
        return Status::OK();
      }
      // The holder removed the file as we opened it: try the new one.
    }
  }

  bool NamesIgnoreCase() const override { return false; }

  std::tm LocalTimeNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }

  Status ModifiedTime(const std::string& path, int64_t* seconds) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT)
        return Status::NotFound(
            text::Format(text::Tr("No existe {0}."), {path}));
      return ReadError(path, Reason(errno));
    }
    *seconds = static_cast<int64_t>(st.st_mtime);
    return Status::OK();
  }
};

}  // namespace

Env* Env::Default() {
  static PosixEnv* env = new PosixEnv();  // never destroyed: used until exit
  return env;
}

}  // namespace pontevia::access
