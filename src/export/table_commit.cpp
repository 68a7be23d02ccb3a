// The commit of a staged set of working tables, its journal and its undoing.
//
// Order of a commit, and what a death at each point leaves:
//   1. copy the tables to be replaced into staging\Copia, flush them;
//   2. flush every staged table and the staging folder;
//   3. write the journal (temporary name, flushed, renamed, folder flushed);
//      until here the working folder is untouched, and the next run only
//      removes the staging folder;
//   4. move each staged table over its old one, remove the old table files
//      the new set lacks, flush the working folder;
//   5. move staging\Copia to Copias\<stamp>, flush Copias;
//   6. remove the journal (the new set is in), flush the working folder.
// A journal found at the next start (a death in 3 to 6) is undone: the old
// set is put back from the copies, wherever step 5 left them.
#include "export/table_commit.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/working_tables.h"
#include "export/export_state.h"
#include "export/warning_log.h"
#include "text/ansi.h"
#include "text/counted.h"

namespace pontevia::exporter {
namespace {

constexpr char kBackupFolder[] = "Copias";
// The copies' folder inside the staging folder, until the commit is done.
constexpr char kStagedBackup[] = "Copia";
constexpr size_t kBackupsKept = 10;

constexpr char kNothingChanged[] = " No se ha cambiado nada en la carpeta de trabajo.";
constexpr char kJournalHeader[] = "pontevia-journal 1";

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// True for NAME.DBF or NAME.MDX of a working table, in any letter case (the
// folder may come from a system that wrote the names in lower case).
bool IsTableFile(const std::string& file_name) {
  const std::string upper = Upper(file_name);
  // The retired codes belong with the tables that retired them.
  if (upper == Upper(kExportStateName)) return true;
  for (const access::WorkingTable* table : access::kWorkingTables) {
    const std::string name = table->name;
    if (upper == name + ".DBF" || upper == name + ".MDX") return true;
  }
  return false;
}

// The name a file goes by in a folder: where the system ignores letter case,
// 'asignomt.dbf' there is the same file as 'ASIGNOMT.DBF'; elsewhere they are
// two files.
std::string FolderKey(access::Env* env, const std::string& file_name) {
  return env->NamesIgnoreCase() ? Upper(file_name) : file_name;
}

Status TableFilesIn(access::Env* env, const std::string& folder, std::vector<std::string>* names) {
  std::vector<std::string> all;
  PONTEVIA_RETURN_IF_ERROR(env->ListDirectory(folder, &all));
  names->clear();
  for (std::string& name : all) {
    if (IsTableFile(name)) names->push_back(std::move(name));
  }
  std::sort(names->begin(), names->end());
  return Status::OK();
}

std::string Timestamp(access::Env* env) {
  const std::tm local = env->LocalTimeNow();
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
  return buffer;
}

// "AAAAMMDD-HHMMSS", optionally followed by "-N": the backups this program
// made, which are the only ones it may prune.
bool IsBackupName(const std::string& name) {
  if (name.size() < 15 || name[8] != '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == 8) continue;
    if (i == 15) {
      if (name[i] != '-' || name.size() == 16) return false;
      continue;
    }
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The name of a staged or working file is only ever a plain file name.
std::string BaseName(const std::string& path) {
  std::string folder = access::FolderOf(path);
  return path.substr(folder.size());
}

// What a commit is doing, as the journal records it. Names only: every path
// is worked out from the working folder.
struct Journal {
  std::string staging;              // the staging folder
  std::string backup;               // the folder in Copias for the copies; empty if none
  bool backups_existed = true;      // whether Copias was there before this commit
  std::vector<std::string> added;   // the staged table files
  std::vector<std::string> replaced;  // the working folder's table files before the commit
};

std::string Serialize(const Journal& j) {
  std::string out = std::string(kJournalHeader) + "\n";
  out += "staging " + j.staging + "\n";
  out += "backup " + j.backup + "\n";
  out += std::string("backups-existed ") + (j.backups_existed ? "1" : "0") + "\n";
  for (const std::string& name : j.added) out += "new " + name + "\n";
  for (const std::string& name : j.replaced) out += "old " + name + "\n";
  out += "end\n";
  return out;
}

bool Parse(const std::string& text, Journal* j) {
  *j = Journal();
  size_t pos = 0;
  bool first = true, ended = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;  // the last line is always terminated
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (ended) return false;
    if (first) {
      if (line != kJournalHeader) return false;
      first = false;
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    const bool plain = value.find_first_of("/\\") == std::string::npos && value != "." && value != "..";
    if (!plain) return false;  // a journal never names anything outside the working folder
    if (key == "staging" && !value.empty()) j->staging = value;
    else if (key == "backup") j->backup = value;
    else if (key == "backups-existed") j->backups_existed = value == "1";
    else if (key == "new" && !value.empty()) j->added.push_back(value);
    else if (key == "old" && !value.empty()) j->replaced.push_back(value);
    else return false;
  }
  return ended && !j->staging.empty() && (j->replaced.empty() || !j->backup.empty());
}

// Where the copies of the replaced tables are now: still in the staging
// folder, or already moved to Copias.
std::string BackupLocation(access::Env* env, const std::string& workdir, const Journal& j) {
  const std::string staged = access::JoinPath(access::JoinPath(workdir, j.staging), kStagedBackup);
  if (env->DirectoryExists(staged)) return staged;
  return access::JoinPath(access::JoinPath(workdir, kBackupFolder), j.backup);
}

// Puts one file back from its copy under a temporary name first, so the
// file is whole at every moment, even if this is cut short.
Status RestoreFile(access::Env* env, const std::string& copy, const std::string& path) {
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(copy, &bytes));
  return access::ReplaceFileContents(env, path,
                                     [&bytes](access::WritableFile* file) { return file->Append(bytes); });
}

// Brings the working folder back to the set the journal calls old, then
// removes the journal. Repeating it after it was cut short is harmless.
Status Undo(access::Env* env, const std::string& workdir, const Journal& j) {
  const std::string staging = access::JoinPath(workdir, j.staging);
  std::set<std::string> old_keys;
  for (const std::string& name : j.replaced) old_keys.insert(FolderKey(env, name));
  Status first;
  auto note = [&first](Status s) {
    if (first.ok() && !s.ok()) first = std::move(s);
  };
  for (const std::string& name : j.added) {
    if (old_keys.count(FolderKey(env, name)) == 0) note(env->RemoveFile(access::JoinPath(workdir, name)));
  }
  if (!j.replaced.empty()) {
    const std::string backup = BackupLocation(env, workdir, j);
    for (const std::string& name : j.replaced) {
      note(RestoreFile(env, access::JoinPath(backup, name), access::JoinPath(workdir, name)));
    }
  }
  if (first.ok()) note(env->SyncFolder(workdir));
  PONTEVIA_RETURN_IF_ERROR(first);

  // The copies go back into the staging folder before the journal goes, so
  // that a repeat cut short here still finds them.
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  if (!j.backup.empty()) {
    const std::string staged = access::JoinPath(staging, kStagedBackup);
    const std::string moved = access::JoinPath(copies, j.backup);
    if (!env->DirectoryExists(staged) && env->DirectoryExists(moved)) {
      PONTEVIA_RETURN_IF_ERROR(env->RenameFile(moved, staged));
    }
  }
  if (!j.backups_existed) PONTEVIA_RETURN_IF_ERROR(env->RemoveDirectoryTree(copies));
  PONTEVIA_RETURN_IF_ERROR(env->RemoveFile(access::JoinPath(workdir, kJournalName)));
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(workdir));
  (void)env->RemoveDirectoryTree(staging);  // what is left, the next run removes
  return Status::OK();
}

// Finds, before anything is replaced, a table another program holds open.
Status CheckNoneHeld(access::Env* env, const std::string& workdir,
                     const std::vector<std::string>& existing) {
  for (const std::string& name : existing) {
    std::unique_ptr<access::FileLock> lock;
    Status s = env->LockFile(access::JoinPath(workdir, name), access::ShareMode::kExclusive, &lock);
    if (s.code() == StatusCode::kLocked) {
      return Status::Locked("Horalia (u otro programa) tiene abierta la tabla " + text::AnsiToUtf8(name) +
                            " de la carpeta «" + workdir +
                            "». Cierre Horalia y vuelva a exportar (en la ventana de Pontevia, "
                            "pulse otra vez Aceptar)." + kNothingChanged);
    }
    if (!s.ok()) return s.WithMessage(s.message() + kNothingChanged);
  }
  return Status::OK();
}

// A name in Copias not yet taken: the time, and "-N" for a second export
// within the same second.
std::string FreeBackupName(access::Env* env, const std::string& copies) {
  const std::string stamp = Timestamp(env);
  std::string name = stamp;
  for (int n = 2; env->DirectoryExists(access::JoinPath(copies, name)); ++n) {
    name = stamp + "-" + std::to_string(n);
  }
  return name;
}

// Everything up to the journal: nothing in the working folder changes.
Status Prepare(access::Env* env, const std::string& workdir, const std::string& staging,
               const Journal& j) {
  if (!j.replaced.empty()) {
    const std::string backup = access::JoinPath(staging, kStagedBackup);
    Status s = env->CreateFolder(backup);
    for (size_t i = 0; s.ok() && i < j.replaced.size(); ++i) {
      s = env->CopyFile(access::JoinPath(workdir, j.replaced[i]), access::JoinPath(backup, j.replaced[i]));
    }
    if (s.ok()) s = env->SyncFolder(backup);
    if (!s.ok()) {
      return s.WithMessage("No se pudo hacer la copia de seguridad de las tablas actuales: " +
                           s.message());
    }
  }
  for (const std::string& name : j.added) {
    PONTEVIA_RETURN_IF_ERROR(env->SyncFile(access::JoinPath(staging, name)));
  }
  return env->SyncFolder(staging);
}

// Steps 4 to 6 of the order above.
Status MoveIntoPlace(access::Env* env, const std::string& workdir, const std::string& staging,
                     const Journal& j) {
  std::set<std::string> new_keys;
  for (const std::string& name : j.added) new_keys.insert(FolderKey(env, name));
  for (const std::string& name : j.added) {
    PONTEVIA_RETURN_IF_ERROR(
        env->RenameFile(access::JoinPath(staging, name), access::JoinPath(workdir, name)));
  }
  for (const std::string& name : j.replaced) {
    if (new_keys.count(FolderKey(env, name)) == 0) {
      PONTEVIA_RETURN_IF_ERROR(env->RemoveFile(access::JoinPath(workdir, name)));
    }
  }
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(workdir));
  if (!j.backup.empty()) {
    const std::string copies = access::JoinPath(workdir, kBackupFolder);
    PONTEVIA_RETURN_IF_ERROR(env->CreateDirectories(copies));
    PONTEVIA_RETURN_IF_ERROR(env->RenameFile(access::JoinPath(staging, kStagedBackup),
                                             access::JoinPath(copies, j.backup)));
    PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(copies));
  }
  // Removing the journal is the moment the new set is in.
  return env->RemoveFile(access::JoinPath(workdir, kJournalName));
}

// Keeps the newest backups; an old one that cannot be removed only costs
// disk space, so it is reported and the export still succeeds.
void PruneBackups(access::Env* env, const std::string& workdir, WarningLog* warnings) {
  const std::vector<std::string> backups = BackupFoldersOldestFirst(env, workdir);
  for (size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
    Status s = env->RemoveDirectoryTree(backups[i]);
    if (!s.ok()) {
      warnings->Report(WarningKind::kOther,
                       "No se pudo borrar la copia antigua " + backups[i] + ": " + s.message());
    }
  }
}

}  // namespace

std::vector<std::string> BackupFoldersOldestFirst(access::Env* env, const std::string& workdir) {
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  std::vector<std::string> names;
  if (!env->ListDirectory(copies, &names).ok()) return {};
  std::vector<std::string> backups;
  for (const std::string& name : names) {
    if (IsBackupName(name) && env->DirectoryExists(access::JoinPath(copies, name))) {
      backups.push_back(name);
    }
  }
  // "-N" folders of the same second sort after the plain one, as they were made.
  std::sort(backups.begin(), backups.end(), [](const std::string& a, const std::string& b) {
    const std::string sa = a.substr(0, 15), sb = b.substr(0, 15);
    if (sa != sb) return sa < sb;
    const int na = a.size() > 16 ? std::stoi(a.substr(16)) : 1;
    const int nb = b.size() > 16 ? std::stoi(b.substr(16)) : 1;
    return na < nb;
  });
  for (std::string& name : backups) name = access::JoinPath(copies, name);
  return backups;
}

Status CommitStagedTables(access::Env* env, const std::string& workdir, const std::string& staging,
                          std::string* backup_path, bool* keep_staging, WarningLog* warnings) {
  backup_path->clear();
  *keep_staging = false;
  Journal j;
  j.staging = BaseName(staging);
  Status s = TableFilesIn(env, staging, &j.added);
  if (s.ok()) s = TableFilesIn(env, workdir, &j.replaced);
  if (!s.ok()) return s.WithMessage(s.message() + kNothingChanged);
  PONTEVIA_RETURN_IF_ERROR(CheckNoneHeld(env, workdir, j.replaced));
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  j.backups_existed = env->DirectoryExists(copies);
  if (!j.replaced.empty()) j.backup = FreeBackupName(env, copies);

  s = Prepare(env, workdir, staging, j);
  if (!s.ok()) return s.WithMessage(s.message() + kNothingChanged);

  const std::string journal_path = access::JoinPath(workdir, kJournalName);
  const std::string journal = Serialize(j);
  s = access::ReplaceFileContents(env, journal_path,
                                  [&journal](access::WritableFile* file) { return file->Append(journal); });
  if (s.ok()) s = env->SyncFolder(workdir);
  // A journal that failed only at the last flush is in place all the same:
  // undoing it is what removes it.
  if (!s.ok() && !env->FileExists(journal_path)) return s.WithMessage(s.message() + kNothingChanged);
  if (s.ok()) s = MoveIntoPlace(env, workdir, staging, j);
  if (s.ok()) {
    if (!j.backup.empty()) *backup_path = access::JoinPath(copies, j.backup);
    // Past the journal's removal there is nothing left to undo: a folder that
    // cannot be flushed now is told, not taken for a failure.
    Status flushed = env->SyncFolder(workdir);
    if (!flushed.ok()) {
      warnings->Report(WarningKind::kOther,
                       "Las tablas nuevas están en su sitio, pero el sistema no ha confirmado que "
                       "hayan llegado al disco (" + flushed.message() + ").");
    }
    PruneBackups(env, workdir, warnings);
    return Status::OK();
  }

  const std::string why = "No se pudieron poner las tablas nuevas en la carpeta de trabajo: " + s.message();
  Status undone = Undo(env, workdir, j);
  if (undone.ok()) {
    if (j.replaced.empty()) {
      return s.WithMessage(why + " Se han quitado las tablas nuevas: la carpeta de trabajo queda "
                                 "como estaba, sin tablas.");
    }
    return s.WithMessage(why + " Se han repuesto desde su copia " +
                         text::Counted(static_cast<int64_t>(j.replaced.size()), "archivo", "archivos") +
                         " de las tablas anteriores: la carpeta de trabajo queda como "
                         "estaba.");
  }
  *keep_staging = true;
  if (j.replaced.empty()) {
    return s.WithMessage(why + " Tampoco se pudieron quitar todas las tablas nuevas (" +
                         undone.message() +
                         "). Vuelva a abrir Pontevia o repita la exportación con Horalia cerrado: "
                         "lo terminará de deshacer antes de empezar.");
  }
  return s.WithMessage(why + " Tampoco se pudieron reponer todas las tablas anteriores (" +
                       undone.message() + "); están copiadas en " + BackupLocation(env, workdir, j) +
                       ". Vuelva a abrir Pontevia o repita la exportación con Horalia cerrado: "
                       "las repondrá antes de empezar. Si Horalia las necesita antes, cópielas a "
                       "mano en la carpeta de trabajo.");
}

Status RecoverInterruptedCommit(access::Env* env, const std::string& workdir, bool* undone) {
  *undone = false;
  const std::string journal_path = access::JoinPath(workdir, kJournalName);
  if (!env->FileExists(journal_path)) return Status::OK();
  std::string text;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(journal_path, &text));
  Journal j;
  if (!Parse(text, &j)) {
    return Status::Corrupt(
        "El archivo " + journal_path +
        " que deja una exportación interrumpida está dañado, y no se sabe qué tablas reponer. "
        "Compruebe las tablas de la carpeta de trabajo (la copia más reciente está en la carpeta "
        "Copias) y después borre ese archivo.");
  }
  Status s = Undo(env, workdir, j);
  if (!s.ok()) {
    return s.WithMessage("Una exportación anterior se interrumpió mientras cambiaba las tablas y no "
                         "se han podido reponer las anteriores: " + s.message() +
                         " Cierre Horalia y vuelva a intentarlo.");
  }
  *undone = true;
  return Status::OK();
}

}  // namespace pontevia::exporter
