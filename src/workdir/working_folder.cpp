/*
 * Reserves the working folder for one run through its run lock, then recovers an interrupted
 * commit and clears dead runs' leftovers before the caller gets the folder. Open is the only way
 * to make a WorkingFolder, and the lock handle moves into it, so whatever a run does through the
 * object happens with the lock taken. Names made by NewStagingFolder pass IsStagingName, so a
 * staging folder that a killed run leaves is removed by the next real Open. RecoverWorkingFolder
 * opens the folder and drops it at once, only for its recovery.
 */
#include "workdir/working_folder.h"

#include <vector>

#include "text/catalogue.h"
#include "workdir/table_commit.h"

namespace pontevia::workdir {
namespace {

constexpr char kStagingPrefix[] = "Pontevia-";
constexpr char kStagingSuffix[] = ".tmp";
// The one staging folder of earlier versions, which always had this name.
constexpr char kOldStagingName[] = "Pontevia.tmp";

// True for the old fixed name, or for the prefix and suffix with at least one character between
// them; the tag itself is not checked, so "Pontevia-x.tmp" counts too.
bool IsStagingName(const std::string& name) {
  const std::string prefix = kStagingPrefix, suffix = kStagingSuffix;
  return name == kOldStagingName ||
         (name.size() > prefix.size() + suffix.size() &&
          name.compare(0, prefix.size(), prefix) == 0 &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) ==
              0);
}

}  // namespace

Status WorkingFolder::Open(access::Env* env, const std::string& workdir,
                           const TableSet& set,
                           std::unique_ptr<WorkingFolder>* out, bool dry_run) {
  std::unique_ptr<access::RunLock> lock;
  Status s =
      env->AcquireRunLock(access::JoinPath(workdir, kRunLockName), &lock);
  if (s.code() == StatusCode::kLocked) {
    return Status::Locked(text::Format(
        text::Tr(
            "Otra exportación o importación está usando la carpeta de trabajo"
            " {0}. Espere a que termine y vuelva a intentarlo. No se ha "
            "cambiado nada."),
        {workdir}));
  }
  if (!s.ok()) {
    return s.WithMessage(
        text::Format(text::Tr("No se puede reservar la carpeta de trabajo para "
                              "este proceso: {0} No se ha cambiado nada."),
                     {s.message()}));
  }
  std::unique_ptr<WorkingFolder> folder(
      new WorkingFolder(env, workdir, std::move(lock)));
  // A recovery failure returns here, before RemoveLeftovers runs, and *out is left untouched.
  PONTEVIA_RETURN_IF_ERROR(RecoverInterruptedCommit(env, workdir, set, dry_run,
                                                    &folder->recovery_note_));
  // A pending journal's staging folder holds what the next real run needs.
  if (!dry_run) folder->RemoveLeftovers();
  *out = std::move(folder);
  return Status::OK();
}

// With the lock held no other run is at work here, so every staging folder
// and temporary file found is a dead run's. What cannot be removed now is
// tried again by the next run.
void WorkingFolder::RemoveLeftovers() {
  std::vector<std::string> names;
  if (!env_->ListDirectory(workdir_, &names).ok()) return;
  for (const std::string& name : names) {
    const std::string path = access::JoinPath(workdir_, name);
    // The kind is checked as well: a file with a staging name, or a folder with a temporary name,
    // is left alone.
    if (IsStagingName(name) && env_->DirectoryExists(path)) {
      (void)env_->RemoveDirectoryTree(path);
    } else if (access::IsTemporaryName(name) && env_->FileExists(path)) {
      (void)env_->RemoveFile(path);
    }
  }
}

Status WorkingFolder::NewStagingFolder(std::string* path) {
  Status s;
  for (int attempt = 0; attempt < 16; ++attempt) {
    *path = access::JoinPath(
        workdir_, kStagingPrefix + access::UniqueTag() + kStagingSuffix);
    s = env_->CreateFolder(*path);
    // Only a clashing tag retries with a fresh one; success or any other failure returns at once,
    // and after 16 clashes the last kAlreadyExists is returned.
    if (s.code() != StatusCode::kAlreadyExists) return s;
  }
  return s;
}

Status RecoverWorkingFolder(access::Env* env, const std::string& workdir,
                            const TableSet& set, std::string* note,
                            bool dry_run) {
  note->clear();
  if (workdir.empty() || !env->DirectoryExists(workdir)) return Status::OK();
  std::unique_ptr<WorkingFolder> folder;
  Status s = WorkingFolder::Open(env, workdir, set, &folder, dry_run);
  // Another run holds the folder and does the recovery itself; *note stays empty.
  if (s.code() == StatusCode::kLocked) return Status::OK();
  PONTEVIA_RETURN_IF_ERROR(s);
  *note = folder->recovery_note();
  return Status::OK();
}

}  // namespace pontevia::workdir
