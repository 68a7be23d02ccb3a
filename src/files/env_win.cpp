// The real file system on Windows. Paths arrive as UTF-8 and are handed to
// the wide (W) functions as UTF-16. Every failure names the file and carries
// the system's own reason (FormatMessageW, in the user's language).
#include <windows.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "files/buffered_file.h"
#include "files/env.h"
#include "files/env_messages.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::access {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::u16string w = text::Utf8ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

std::string Narrow(const wchar_t* w) {
  std::u16string u(reinterpret_cast<const char16_t*>(w));
  return text::Utf16ToUtf8(u);
}

std::string Reason(DWORD err) {
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::unique_ptr<wchar_t, HLOCAL (*)(HLOCAL)> owner(buf, &::LocalFree);
  std::string reason = n ? Narrow(buf) : std::string();
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "error " + std::to_string(err);
  return reason;
}

bool IsSharingError(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}
bool IsMissing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Every file is opened without following a reparse point (a symbolic link,
// a junction) at its name: FILE_FLAG_OPEN_REPARSE_POINT opens the link
// itself, and a handle that turns out to be one is refused by name. The
// working folder's files are never links in a sound installation, and one
// there could make the program read a private file into the folder (and its
// backups) or create a file wherever it points.
constexpr DWORD kNoFollow = FILE_FLAG_OPEN_REPARSE_POINT;

bool NameIsLink(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool HandleIsLink(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Owns a file handle, as the rest of the code must never close one by hand.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // Closes now and reports whether the system accepted it.
  bool Close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

Status WriteAll(HANDLE h, const char* data, size_t size,
                const std::string& path) {
  while (size > 0) {
    const DWORD chunk =
        size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(h, data, chunk, &written, nullptr))
      return WriteError(path, Reason(::GetLastError()));
    data += written;
    size -= written;
  }
  return Status::OK();
}

Status ReadAllFromHandle(HANDLE h, const std::string& path,
                         std::string* contents) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(h, &size))
    return ReadError(path, Reason(::GetLastError()));
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
    return ReadError(path, Reason(::GetLastError()));
  // Read in order from the start, so the offsets need no saying.
  return ReadWhole(static_cast<uint64_t>(size.QuadPart), contents,
                   [h, &path](uint64_t, char* out, size_t n, size_t* got) {
                     const DWORD chunk =
                         n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
                     DWORD r = 0;
                     if (!::ReadFile(h, out, chunk, &r, nullptr))
                       return ReadError(path, Reason(::GetLastError()));
                     *got = r;
                     return Status::OK();
                   });
}

Status ReadAtFromHandle(HANDLE h, const std::string& path, uint64_t offset,
                        size_t n, char* out, size_t* got) {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    const uint64_t pos = offset + done;
    at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    const size_t want = n - done;
    const DWORD chunk =
        want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD r = 0;
    if (!::ReadFile(h, out + done, chunk, &r, &at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      return ReadError(path, Reason(err));
    }
    if (r == 0) break;
    done += r;
  }
  *got = done;
  return Status::OK();
}

Status FlushHandle(HANDLE h, const std::string& path) {
  if (!::FlushFileBuffers(h)) return WriteError(path, Reason(::GetLastError()));
  return Status::OK();
}

// The handle of a file open for writing; BufferedFile does the rest.
class WinRawFile final : public RawFile {
 public:
  WinRawFile(std::string path, HANDLE h) : path_(std::move(path)), handle_(h) {}

  Status Write(const char* data, size_t n) override {
    return WriteAll(handle_.get(), data, n, path_);
  }

  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED at{};
      const uint64_t pos = offset + done;
      at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
      const size_t want = n - done;
      const DWORD chunk =
          want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
      DWORD written = 0;
      if (!::WriteFile(handle_.get(), data + done, chunk, &written, &at)) {
        return WriteError(path_, Reason(::GetLastError()));
      }
      done += written;
    }
    // A positioned write moves the file pointer; later appends go to the end.
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(handle_.get(), zero, nullptr, FILE_END)) {
      return WriteError(path_, Reason(::GetLastError()));
    }
    return Status::OK();
  }

  Status Sync() override { return FlushHandle(handle_.get(), path_); }

  Status Close() override {
    if (!handle_.Close()) return WriteError(path_, Reason(::GetLastError()));
    return Status::OK();
  }

 private:
  std::string path_;
  ScopedHandle handle_;
};

std::unique_ptr<WritableFile> WritableOn(const std::string& path, HANDLE h) {
  return std::make_unique<BufferedFile>(path,
                                        std::make_unique<WinRawFile>(path, h));
}

class WinFileLock final : public FileLock {
 public:
  WinFileLock(std::string path, HANDLE h)
      : path_(std::move(path)), handle_(h) {}
  Status ReadAll(std::string* contents) override {
    return ReadAllFromHandle(handle_.get(), path_, contents);
  }
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    return ReadAtFromHandle(handle_.get(), path_, offset, n, out, got);
  }
  Status Size(uint64_t* size) override {
    LARGE_INTEGER s;
    if (!::GetFileSizeEx(handle_.get(), &s))
      return ReadError(path_, Reason(::GetLastError()));
    *size = static_cast<uint64_t>(s.QuadPart);
    return Status::OK();
  }

 private:
  std::string path_;
  ScopedHandle handle_;
};

// The lock file of a run: opened sharing nothing and deleted when closed, so
// no other process can open it while we live and the system both releases
// and removes it if we die.
class WinRunLock final : public RunLock {
 public:
  explicit WinRunLock(HANDLE h) : handle_(h) {}

 private:
  ScopedHandle handle_;
};

class WinEnv final : public Env {
 public:
  bool FileExists(const std::string& path) override {
    DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool DirectoryExists(const std::string& path) override {
    DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  Status ReadFile(const std::string& path, std::string* contents) override {
    ScopedHandle h(::CreateFileW(
        Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | kNoFollow,
        nullptr));
    if (!h.valid()) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return MissingFile(path);
      if (IsSharingError(err)) return LockedFile(path, Reason(err));
      return ReadError(path, Reason(err));
    }
    if (HandleIsLink(h.get())) return LinkRefused(path);
    return ReadAllFromHandle(h.get(), path, contents);
  }

  Status NewWritableFile(const std::string& path,
                         std::unique_ptr<WritableFile>* out) override {
    const std::wstring wide = Wide(path);
    if (NameIsLink(wide)) return LinkRefused(path);
    // No sharing while we write: nobody may read a half-written file.
    HANDLE h = ::CreateFileW(
        wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | kNoFollow, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (IsSharingError(err)) return LockedFile(path, Reason(err));
      return CreateError(path, Reason(err));
    }
    if (HandleIsLink(h)) {
      ::CloseHandle(h);
      return LinkRefused(path);
    }
    *out = WritableOn(path, h);
    return Status::OK();
  }

  Status NewExclusiveFile(const std::string& path,
                          std::unique_ptr<WritableFile>* out) override {
    HANDLE h = ::CreateFileW(
        Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | kNoFollow, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
        return Status::AlreadyExists(
            text::Format(text::Tr("Ya existe el archivo «{0}»."), {path}));
      }
      if (IsSharingError(err)) return LockedFile(path, Reason(err));
      return CreateError(path, Reason(err));
    }
    *out = WritableOn(path, h);
    return Status::OK();
  }

  Status CreateFolder(const std::string& path) override {
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return Status::OK();
    const DWORD err = ::GetLastError();
    if (err == ERROR_ALREADY_EXISTS)
      return Status::AlreadyExists(
          text::Format(text::Tr("Ya existe la carpeta «{0}»."), {path}));
    return CreateFolderError(path, Reason(err));
  }

  Status SyncFile(const std::string& path) override {
    // FlushFileBuffers needs a handle that may write; others may hold the
    // file meanwhile (we only flush what is already written).
    ScopedHandle h(::CreateFileW(
        Wide(path).c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kNoFollow, nullptr));
    if (!h.valid()) return WriteError(path, Reason(::GetLastError()));
    if (HandleIsLink(h.get())) return LinkRefused(path);
    return FlushHandle(h.get(), path);
  }

  // Windows keeps a folder's entries in the file system's own journal, and
  // every rename here is written through (MOVEFILE_WRITE_THROUGH), so there is
  // nothing a program can flush.
  Status SyncFolder(const std::string& path) override { return Status::OK(); }

  Status RenameFile(const std::string& from, const std::string& to) override {
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD err = ::GetLastError();
      // A target that another program holds open refuses to be replaced;
      // Windows reports that as a sharing violation or as access denied.
      if (IsSharingError(err) ||
          (err == ERROR_ACCESS_DENIED && FileExists(to))) {
        return RenameLocked(from, to, Reason(err));
      }
      return RenameError(from, to, Reason(err));
    }
    return Status::OK();
  }

  Status RemoveFile(const std::string& path) override {
    if (!::DeleteFileW(Wide(path).c_str())) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return Status::OK();
      if (IsSharingError(err)) return LockedFile(path, Reason(err));
      return RemoveError(path, Reason(err));
    }
    return Status::OK();
  }

  Status CopyFile(const std::string& from, const std::string& to) override {
    // CopyFileW would follow a link at either name. The copy takes the
    // permissions its folder gives (inherited, as for any new file there),
    // not wider ones of its own.
    if (NameIsLink(Wide(from))) return LinkRefused(from);
    if (NameIsLink(Wide(to))) return LinkRefused(to);
    if (!::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE)) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err) && !FileExists(from)) return MissingFile(from);
      if (IsSharingError(err)) return LockedFile(from, Reason(err));
      return CreateError(to, Reason(err));
    }
    return SyncFile(to);
  }

  Status CreateDirectories(const std::string& path) override {
    if (path.empty() || DirectoryExists(path)) return Status::OK();
    for (size_t i = 1; i <= path.size(); ++i) {
      if (i != path.size() && path[i] != '\\' && path[i] != '/') continue;
      std::string prefix = path.substr(0, i);
      if (prefix.size() == 2 && prefix[1] == ':') continue;  // a drive, "C:"
      if (DirectoryExists(prefix)) continue;
      if (!::CreateDirectoryW(Wide(prefix).c_str(), nullptr)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_ALREADY_EXISTS)
          return CreateFolderError(path, Reason(err));
      }
    }
    if (!DirectoryExists(path))
      return CreateFolderError(path, Reason(ERROR_PATH_NOT_FOUND));
    return Status::OK();
  }

  Status RemoveDirectoryTree(const std::string& path) override {
    const DWORD attrs = ::GetFileAttributesW(Wide(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return Status::OK();
      return RemoveError(path, Reason(err));
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      if (attrs & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(Wide(path).c_str(),
                             attrs & ~FILE_ATTRIBUTE_READONLY);
      }
      return RemoveFile(path);
    }
    std::vector<std::string> names;
    PONTEVIA_RETURN_IF_ERROR(ListDirectory(path, &names));
    for (const std::string& name : names) {
      PONTEVIA_RETURN_IF_ERROR(RemoveDirectoryTree(JoinPath(path, name)));
    }
    if (!::RemoveDirectoryW(Wide(path).c_str()))
      return RemoveError(path, Reason(::GetLastError()));
    return Status::OK();
  }

  Status ListDirectory(const std::string& path,
                       std::vector<std::string>* names) override {
    names->clear();
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileW(Wide(JoinPath(path, "*")).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND)
        return Status::OK();  // an empty drive root
      if (IsMissing(err)) return MissingFolder(path);
      return ListError(path, Reason(err));
    }
    std::unique_ptr<void, BOOL (*)(HANDLE)> owner(h, &::FindClose);
    do {
      std::string name = Narrow(data.cFileName);
      if (name != "." && name != "..") names->push_back(std::move(name));
    } while (::FindNextFileW(h, &data));
    const DWORD err = ::GetLastError();
    if (err != ERROR_NO_MORE_FILES) return ListError(path, Reason(err));
    return Status::OK();
  }

  Status LockFile(const std::string& path, ShareMode mode,
                  std::unique_ptr<FileLock>* out) override {
    // This is how the BDE keeps a table: exclusive opens share nothing, so
    // any other open fails while we hold the file and ours fails while
    // another program holds it; shared opens let readers and writers in.
    const DWORD share = mode == ShareMode::kExclusive
                            ? 0
                            : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kNoFollow,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return MissingFile(path);
      if (IsSharingError(err)) return LockedFile(path, Reason(err));
      return ReadError(path, Reason(err));
    }
    if (HandleIsLink(h)) {
      ::CloseHandle(h);
      return LinkRefused(path);
    }
    *out = std::make_unique<WinFileLock>(path, h);
    return Status::OK();
  }

  Status AcquireRunLock(const std::string& path,
                        std::unique_ptr<RunLock>* out) override {
    // Created only as a regular file in its folder: a link at the name, even
    // a dangling one, is refused and nothing is created where it points.
    const std::wstring wide = Wide(path);
    if (NameIsLink(wide)) return LinkRefused(path);
    HANDLE h = ::CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
        OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | kNoFollow, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      // Access denied is what a file whose holder is closing (delete
      // pending) answers; it is held all the same.
      if (IsSharingError(err) ||
          (err == ERROR_ACCESS_DENIED && FileExists(path))) {
        return LockedFile(path, Reason(err));
      }
      return CreateError(path, Reason(err));
    }
    if (HandleIsLink(h)) {
      // Opened as the link itself: closing deletes only the link.
      ::CloseHandle(h);
      return LinkRefused(path);
    }
    *out = std::make_unique<WinRunLock>(h);
    return Status::OK();
  }

  bool NamesIgnoreCase() const override { return true; }

  std::tm LocalTimeNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
  }

  Status ModifiedTime(const std::string& path, int64_t* seconds) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard,
                                &data)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        return Status::NotFound(
            text::Format(text::Tr("No existe {0}."), {path}));
      }
      return Status::IoError(text::Format(
          text::Tr("No se puede leer la fecha de modificación de {0}."),
          {path}));
    }
    // FILETIME counts 100-nanosecond steps from 1601-01-01.
    const uint64_t ticks =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    *seconds =
        static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
    return Status::OK();
  }
};

}  // namespace

Env* Env::Default() {
  static WinEnv* env = new WinEnv();  // never destroyed: used until exit
  return env;
}

}  // namespace pontevia::access
