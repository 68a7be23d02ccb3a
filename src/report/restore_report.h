// What a restore tells staff: which export made a backup (for the list of
// backups, in the window and on the command line alike), and the report of
// a restore, "Informe de restauración.html" in the working folder: what was
// put back, what it replaced and where that went, and what to do next. It
// has its own name so that the restored set's own export report, which went
// back with the tables, is left as it was.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "files/env.h"
#include "workdir/restore.h"

namespace pontevia::report {

inline constexpr char kRestoreReportName[] = "Informe de restauración.html";

// "la exportación del 13/12/2026 10:45 de «centre.xml»", as far as the
// backup's own files tell; empty when they tell nothing.
std::string BackupMadeBy(access::Env* env, const workdir::Backup& backup);

struct RestoreFacts {
  std::string workdir;
  workdir::Backup backup;  // the backup put back
  std::string made_by;     // BackupMadeBy of it
  workdir::RestoreResult result;
};

// The one sentence the report opens with, and the window and the command
// line end with.
std::string RestoreVerdict(const RestoreFacts& facts);

std::string RestoreReportHtml(const RestoreFacts& facts,
                              const std::string& when);

// Writes the report into the working folder, through a temporary file, and
// says where in *path. A failure says the restore itself is done.
Status WriteRestoreReport(access::Env* env, const RestoreFacts& facts,
                          std::string* path);

}  // namespace pontevia::report
