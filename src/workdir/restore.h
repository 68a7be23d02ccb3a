// Going back to an earlier set of working tables: the backups an export (or
// a restore) left in Copias, and putting one of them back as the working
// set by the same commit an export uses (table_commit.h), so the set it
// replaces is itself kept in Copias first and a death at any moment leaves
// the old set or the restored one.
//
// Which files make a set is the caller's knowledge (the export's schema),
// handed in as a TableSet; this module only checks, lists and moves them.
// A backup must hold each table's NAME.DBF, and NAME.MDX too when the
// table's header says it has one; the companions follow when it has them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "files/env.h"
#include "workdir/table_set.h"

namespace pontevia::workdir {

struct BackupTable {
  std::string name;     // as the set names it ("NOTES")
  int64_t records = 0;  // as its header counts them, deleted ones included
};

struct Backup {
  std::string stamp;  // the folder's name in Copias: "20261213-104512", "-2"
                      // for a second that second
  std::string path;   // the folder
  std::tm when{};     // the moment the stamp names, by the user's clock
  std::vector<BackupTable>
      tables;  // those present and readable, in the set's order
  std::vector<std::string>
      companions;  // the companions present, as named in the folder
  // Empty when the backup can be restored; else what is missing or damaged,
  // one Spanish sentence naming the file.
  std::string problem;
};

// The backups in `workdir`\Copias, newest first, each checked as a restore
// would check it. None when there is no Copias.
//
// REQUIRES: the caller holds the working folder (WorkingFolder).
Status ListBackups(access::Env* env, const std::string& workdir,
                   const TableSet& set, std::vector<Backup>* newest_first);

struct RestoreResult {
  std::string restored;  // the backup's folder
  Backup backup;         // what it held, as the list shows it
  // Where the set the restore replaced was kept in Copias; empty when the
  // working folder held none of the set's files.
  std::string replaced_backup;
  // A sentence for the user when opening the folder finished or undid a
  // commit a dead run left halfway; empty otherwise.
  std::string recovery_note;
  // Told after success: nothing was lost, but the user should know (an old
  // backup that could not be pruned, a flush the system did not confirm).
  std::vector<std::string> warnings;
};

// Called once every check has passed and before anything changes, with the
// backup to restore and the set's files the working folder holds now, which
// it will replace. False cancels: kCancelled, nothing changed.
using ConfirmRestore = std::function<bool(
    const Backup& backup, const std::vector<std::string>& replaced)>;

// Called with the staging folder once the backup's files are in it, before
// the commit: lets the caller bring into the restored set what the runs must
// not forget across it (codes no element may be given again). A failure
// cancels the restore, nothing changed.
using PrepareStaged = std::function<Status(const std::string& staging)>;

// Puts the backup `stamp` of Copias back as the working set, byte for byte:
// its tables and indexes, and its companions (a companion it lacks is
// removed from the working folder, since it described the replaced set).
// One commit, as an export's: the run lock, staging, the journal, the
// replaced set kept first as a new backup in Copias. Refused before
// anything changes, naming what is wrong, when the folder is held by
// another run (kLocked), `stamp` is not a backup (kNotFound), the backup is
// incomplete or damaged (kCorrupt) or another program holds one of the
// working tables (kLocked). Opens the working folder itself, so the caller
// must not hold it.
Status RestoreBackup(access::Env* env, const std::string& workdir,
                     const TableSet& set, const std::string& stamp,
                     const ConfirmRestore& confirm, RestoreResult* result,
                     const PrepareStaged& prepare = {});

// "13 de diciembre de 2026, a las 10:45:12".
std::string WhenInWords(const std::tm& when);

}  // namespace pontevia::workdir
