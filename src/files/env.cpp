// The platform-neutral helpers of env.h.
#include "files/env.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include "files/env_messages.h"
#include "text/catalogue.h"

namespace pontevia::access {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

}  // namespace

Status WritableFile::WriteAt(uint64_t offset, std::string_view data) {
  return Status::InvalidArgument(
      "Este tipo de archivo no admite reescribir lo ya escrito.");
}

Status WritableFile::AppendBuffer(std::unique_ptr<char[]>* buffer,
                                  size_t capacity, size_t size) {
  return Append(std::string_view(buffer->get(), size));
}

int64_t LocalSeconds(std::tm local) {
  local.tm_isdst = -1;  // let the system say whether summer time applied then
  return static_cast<int64_t>(std::mktime(&local));
}

std::string UniqueTag() {
  // Seeded once per process from the system's entropy and the clock, so two
  // processes started in the same instant still draw different tags; the
  // counter keeps one process's tags apart.
  static const uint64_t seed = [] {
    std::random_device device;
    const uint64_t clock = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return (static_cast<uint64_t>(device()) << 32 ^ device()) ^ clock;
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t x = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  // splitmix64's finaliser: neighbouring counters give unrelated tags.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx",
                static_cast<unsigned long long>(x));
  return buffer;
}

namespace {
constexpr char kTemporaryMark[] = ".pontevia-";
constexpr char kTemporaryEnd[] = ".tmp";
}  // namespace

Status NewTemporaryFile(Env* env, const std::string& path,
                        std::string* temp_path,
                        std::unique_ptr<WritableFile>* out) {
  Status s;
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temp_path = path + kTemporaryMark + UniqueTag() + kTemporaryEnd;
    s = env->NewExclusiveFile(*temp_path, out);
    if (s.code() != StatusCode::kAlreadyExists) return s;
  }
  return s;
}

bool IsTemporaryName(const std::string& file_name) {
  const size_t mark = file_name.rfind(kTemporaryMark);
  const size_t end_size = sizeof kTemporaryEnd - 1;
  return mark != std::string::npos && file_name.size() >= end_size &&
         file_name.compare(file_name.size() - end_size, end_size,
                           kTemporaryEnd) == 0 &&
         mark + sizeof kTemporaryMark - 1 + end_size <= file_name.size();
}

Status ReplaceFileContents(Env* env, const std::string& path,
                           const std::function<Status(WritableFile*)>& fill) {
  std::string temp;
  std::unique_ptr<WritableFile> file;
  PONTEVIA_RETURN_IF_ERROR(NewTemporaryFile(env, path, &temp, &file));
  Status s = fill(file.get());
  if (s.ok()) s = file->Close();
  file.reset();
  if (s.ok()) s = env->SyncFile(temp);
  if (s.ok()) s = env->RenameFile(temp, path);
  if (!s.ok()) {
    env->RemoveFile(temp)
        .ok();  // best effort: the first failure is the one to report
    // The temporary name means nothing to staff: the message names the file
    // they asked for.
    std::string message = s.message();
    const std::string rename = RenameOpening(temp, path);
    if (message.compare(0, rename.size(), rename) == 0) {
      message.replace(
          0, rename.size(),
          text::Format(text::Tr("No se puede guardar «{0}»"), {path}));
    }
    for (size_t at = message.find(temp); at != std::string::npos;
         at = message.find(temp, at + path.size())) {
      message.replace(at, temp.size(), path);
    }
    s = s.WithMessage(message);
  }
  return s;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsSeparator(folder.back())) return folder + name;
  std::string path = folder;
  path += kSeparator;
  path += name;
  return path;
}

std::string FolderOf(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return path.substr(0, i);
  }
  return std::string();
}

}  // namespace pontevia::access
