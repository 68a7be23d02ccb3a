// The dialog that puts a backup of Copias back as the working tables: the
// backups in a list view, newest first, with Restore and Cancel. Restoring
// asks first, naming the files it will replace, then commits as an export
// does (workdir/restore.h). A refusal or failure is told in the dialog,
// which stays open with nothing changed; the outcome of a restore that
// went through is the caller's to tell.
#pragma once

#include <windows.h>

#include <string>

#include "base/status.h"
#include "files/env.h"
#include "workdir/restore.h"

namespace pontevia::dialogs {

struct RestoreOutcome {
  bool restored = false;  // false: the user closed the dialog, nothing changed
  std::string stamp;      // the backup put back
  workdir::RestoreResult result;
};

// Shows the dialog modally over `owner` for the working folder `workdir`
// and returns when it has closed. A Status that is not OK means the
// backups could not be listed (the message is Spanish); nothing changed.
Status ShowRestoreDialog(HWND owner, access::Env* env,
                         const std::string& workdir, RestoreOutcome* outcome);

}  // namespace pontevia::dialogs
