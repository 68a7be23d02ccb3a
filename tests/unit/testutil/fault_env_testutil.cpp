/*
 * Wraps each writable file that FaultEnv opens in a FaultFile, so appends, rewrites and closes
 * share one Tick counter with the Env's own mutating calls. Each such call asks Tick first: when
 * it is the chosen one, it either returns the injected IoError before the base Env is touched, or
 * ends the process. Reads, listings, locks and the clock go straight to the base Env. A FaultFile
 * keeps a raw pointer to its FaultEnv, so the env must outlive every file it handed out.
 */
#include <cstdlib>

#include "unit/testutil/fault_env.h"

namespace pontevia::testing {
namespace {

// Each write asks the env's Tick before reaching the real file, so a failed write leaves that file
// exactly as the previous write left it.
class FaultFile : public access::WritableFile {
 public:
  FaultFile(FaultEnv* env, std::string path,
            std::unique_ptr<access::WritableFile> base)
      : env_(env), path_(std::move(path)), base_(std::move(base)) {}
  Status Append(std::string_view data) override {
    PONTEVIA_RETURN_IF_ERROR(env_->Tick("escribir " + path_));
    return base_->Append(data);
  }
  // Handed on, so that the loops also run the real file's background writes.
  Status AppendBuffer(std::unique_ptr<char[]>* buffer, size_t capacity,
                      size_t size) override {
    PONTEVIA_RETURN_IF_ERROR(env_->Tick("escribir " + path_));
    return base_->AppendBuffer(buffer, capacity, size);
  }
  Status WriteAt(uint64_t offset, std::string_view data) override {
    PONTEVIA_RETURN_IF_ERROR(env_->Tick("reescribir " + path_));
    return base_->WriteAt(offset, data);
  }
  // The base file is closed even when this close is the chosen failure, so the real handle is
  // released; the injected error then takes precedence over whatever the base returned.
  Status Close() override {
    Status injected = env_->Tick("cerrar " + path_);
    Status s = base_->Close();
    return injected.ok() ? s : injected;
  }

 private:
  FaultEnv* env_;
  std::string path_;
  std::unique_ptr<access::WritableFile> base_;
};

}  // namespace

// seen_ counts every call, failing or not. Armed with 2: FailAt lets calls 0 and 1 through, fails
// call 2 and lets 3 onwards through; FailFrom fails 2 and every later call; CrashAt exits at call
// 2. Armed with -1, nothing fails.
Status FaultEnv::Tick(const std::string& what) {
  const int k = seen_++;
  if (fail_at_ < 0 || k < fail_at_) return Status::OK();
  if (k > fail_at_ && mode_ != Mode::kFailFromThenOn) return Status::OK();
  // std::_Exit skips destructors, atexit handlers and stream flushing, which is what makes the end
  // look like a kill.
  if (mode_ == Mode::kCrash) std::_Exit(kCrashExitCode);
  failed_ = true;
  return Status::IoError("Fallo simulado al " + what + ".");
}

// The tick comes before the base call, so a chosen failure leaves no file behind; a file that is
// created is wrapped, so its later writes are counted too.
Status FaultEnv::NewWritableFile(const std::string& path,
                                 std::unique_ptr<access::WritableFile>* out) {
  PONTEVIA_RETURN_IF_ERROR(Tick("crear " + path));
  std::unique_ptr<access::WritableFile> base;
  PONTEVIA_RETURN_IF_ERROR(base_->NewWritableFile(path, &base));
  *out = std::make_unique<FaultFile>(this, path, std::move(base));
  return Status::OK();
}

Status FaultEnv::NewExclusiveFile(const std::string& path,
                                  std::unique_ptr<access::WritableFile>* out) {
  PONTEVIA_RETURN_IF_ERROR(Tick("crear " + path));
  std::unique_ptr<access::WritableFile> base;
  PONTEVIA_RETURN_IF_ERROR(base_->NewExclusiveFile(path, &base));
  *out = std::make_unique<FaultFile>(this, path, std::move(base));
  return Status::OK();
}

Status FaultEnv::CreateFolder(const std::string& path) {
  PONTEVIA_RETURN_IF_ERROR(Tick("crear la carpeta " + path));
  return base_->CreateFolder(path);
}

// The flushes are counted as operations (a run may fail or die at one) but
// not made: what they guard against is a power cut, which no test here can
// stage, and on a real disk they would make the loops crawl.
Status FaultEnv::SyncFile(const std::string& path) {
  PONTEVIA_RETURN_IF_ERROR(Tick("volcar al disco " + path));
  // Nothing is flushed, but a path that does not exist still gives NotFound, so syncing the wrong
  // file is not silently accepted.
  return base_->FileExists(path)
             ? Status::OK()
             : Status::NotFound("No existe el archivo " + path);
}

// Only counted; unlike SyncFile, the folder's existence is not checked.
Status FaultEnv::SyncFolder(const std::string& path) {
  return Tick("volcar al disco la carpeta " + path);
}

Status FaultEnv::RemoveDirectoryTree(const std::string& path) {
  PONTEVIA_RETURN_IF_ERROR(Tick("borrar la carpeta " + path));
  return base_->RemoveDirectoryTree(path);
}

Status FaultEnv::RenameFile(const std::string& from, const std::string& to) {
  PONTEVIA_RETURN_IF_ERROR(Tick("renombrar " + from));
  return base_->RenameFile(from, to);
}

Status FaultEnv::RemoveFile(const std::string& path) {
  PONTEVIA_RETURN_IF_ERROR(Tick("borrar " + path));
  return base_->RemoveFile(path);
}

Status FaultEnv::CopyFile(const std::string& from, const std::string& to) {
  PONTEVIA_RETURN_IF_ERROR(Tick("copiar " + from));
  // As the base copies, without its flush (see SyncFile).
  std::string bytes;
  // The read, create, append and close below go to base_ directly, so the whole copy counts as one
  // operation and cannot be failed halfway.
  PONTEVIA_RETURN_IF_ERROR(base_->ReadFile(from, &bytes));
  std::unique_ptr<access::WritableFile> file;
  PONTEVIA_RETURN_IF_ERROR(base_->NewWritableFile(to, &file));
  PONTEVIA_RETURN_IF_ERROR(file->Append(bytes));
  return file->Close();
}

Status FaultEnv::CreateDirectories(const std::string& path) {
  PONTEVIA_RETURN_IF_ERROR(Tick("crear la carpeta " + path));
  return base_->CreateDirectories(path);
}

}  // namespace pontevia::testing
