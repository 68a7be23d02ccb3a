// One run at a time in Horalia's working folder. A run (export or import,
// from the window or the command line) opens the folder first: that takes
// the folder's lock for as long as the run lasts, undoes a commit that a dead
// run left halfway (table_commit.h), and removes what dead runs left behind
// (staging folders, temporary files). Only then does the run read anything.
#pragma once

#include <memory>
#include <string>

#include "base/status.h"
#include "files/env.h"
#include "workdir/table_set.h"

namespace pontevia::workdir {

// The lock file's name inside the working folder; it exists only while a run
// holds it (or, on Linux, after a run was killed, until the next one).
inline constexpr char kRunLockName[] = "Pontevia.lock";

class WorkingFolder {
 public:
  // Fails with kLocked, at once, when another export or import holds the
  // folder; with the recovery's error when an interrupted commit could not be
  // undone (nothing else is then touched). `set` says which files a commit
  // may have been moving (table_set.h). `env` must outlive the result.
  // A `dry_run` (an export's trial) changes nothing: an interrupted commit
  // is only told in recovery_note(), with what the next real run will do,
  // and nothing a dead run left is removed.
  static Status Open(access::Env* env, const std::string& workdir,
                     const TableSet& set, std::unique_ptr<WorkingFolder>* out,
                     bool dry_run = false);

  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // A sentence for the user when opening undid or finished an interrupted
  // export (naming any table kept in Copias because it changed after the
  // crash), or, in a dry run, found one pending; empty otherwise.
  const std::string& recovery_note() const { return recovery_note_; }

  // Creates, inside the working folder (so a finished table moves into place
  // by a rename on the same disk), a staging folder whose name no other run
  // can share.
  Status NewStagingFolder(std::string* path);

 private:
  WorkingFolder(access::Env* env, std::string workdir,
                std::unique_ptr<access::RunLock> lock)
      : env_(env), workdir_(std::move(workdir)), lock_(std::move(lock)) {}
  void RemoveLeftovers();

  access::Env* env_;
  std::string workdir_;
  std::unique_ptr<access::RunLock> lock_;
  std::string recovery_note_;
};

// What a program does when it starts, before it shows or reads anything:
// opens the folder and lets it go at once. A folder that does not exist, or
// that another run holds (which then does the same itself), is left alone.
// *note is set as by recovery_note(). A `dry_run` changes nothing.
Status RecoverWorkingFolder(access::Env* env, const std::string& workdir,
                            const TableSet& set, std::string* note,
                            bool dry_run = false);

}  // namespace pontevia::workdir
