/*
 * Lists the dated backups in Copias and puts one of them back as the working set. Describe checks
 * a backup folder (tables, indexes, companions) and keeps the first problem it meets; ListBackups
 * runs it on every backup and RestoreBackup on the chosen one. RestoreBackup does every check (the
 * backup, the working tables another program holds, the caller's confirmation) before anything
 * changes. Only then does it copy the backup's files into a staging folder and hand them to
 * CommitStagedTables. The Staging guard removes that folder on every return unless the commit asks
 * to keep it.
 */
#include "workdir/restore.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "dbase/dbf_reader.h"
#include "dbase/mdx_format.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"

namespace pontevia::workdir {

using text::Format;
using text::Tr;
namespace {

// Only ASCII a to z change; ANSI accented bytes stay as they are, so names differing only in those
// letters stay distinct.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The files of a folder by their upper-case names: a backup copied by hand
// from another system may have its names in lower case.
std::map<std::string, std::string> FilesByUpperName(access::Env* env,
                                                    const std::string& folder) {
  std::vector<std::string> names;
  std::map<std::string, std::string> out;
  // A folder that cannot be listed gives an empty map, so Describe then reports every table as
  // missing.
  if (!env->ListDirectory(folder, &names).ok()) return out;
  for (const std::string& name : names) {
    // Only paths for which FileExists holds are kept. When two names differ only in case, emplace
    // keeps the first one listed.
    if (env->FileExists(access::JoinPath(folder, name)))
      out.emplace(Upper(name), name);
  }
  return out;
}

// The stamp comes from BackupFoldersOldestFirst, whose names are all digits at these positions, so
// std::stoi cannot fail here. For "20261213-104512": year 2026 gives tm_year 126, month 12 gives
// tm_mon 11, then day 13, 10:45:12. Any "-N" suffix is ignored.
std::tm StampTime(const std::string& stamp) {
  std::tm t{};
  auto number = [&stamp](size_t at, size_t n) {
    return std::stoi(stamp.substr(at, n));
  };
  t.tm_year = number(0, 4) - 1900;
  t.tm_mon = number(4, 2) - 1;
  t.tm_mday = number(6, 2);
  t.tm_hour = number(9, 2);
  t.tm_min = number(11, 2);
  t.tm_sec = number(13, 2);
  return t;
}

// An index that cannot be an MDX Horalia reads: too short for its header
// pages, or not a dBase IV production index.
bool MdxHeaderReads(const std::string& bytes) {
  // The size test runs first, so a short file is refused without reading its version byte.
  return bytes.size() >= static_cast<size_t>(access::mdx::kHeaderPages) *
                             access::mdx::kPageSize &&
         static_cast<uint8_t>(bytes[access::mdx::kOffVersion]) ==
             access::mdx::kVersion;
}

// Reads what the listing shows of one backup and finds the first reason it
// could not be restored.
Backup Describe(access::Env* env, const std::string& path,
                const TableSet& set) {
  // The stamp is the part of the path after its folder, the same form RestoreBackup compares
  // against.
  Backup b;
  b.path = path;
  b.stamp = path.substr(access::FolderOf(path).size());
  b.when = StampTime(b.stamp);
  const std::map<std::string, std::string> files = FilesByUpperName(env, path);
  // Only the first problem is kept. Later tables are still read, so the listing shows every
  // readable table and companion even for a backup that cannot be restored.
  auto problem = [&b](std::string why) {
    if (b.problem.empty()) b.problem = std::move(why);
  };
  for (const std::string& table : set.tables) {
    const auto dbf = files.find(Upper(table) + ".DBF");
    if (dbf == files.end()) {
      problem(Format(Tr("falta la tabla {0}.DBF"), {table}));
      continue;
    }
    const std::string dbf_path = access::JoinPath(path, dbf->second);
    std::string bytes;
    access::DbfLayout layout;
    Status s = env->ReadFile(dbf_path, &bytes);
    // The layout is parsed only from bytes that were read; either failure gives the same message.
    if (s.ok()) s = access::ReadDbfLayout(dbf_path, bytes, &layout);
    if (!s.ok()) {
      problem(Format(Tr("la tabla {0} no se puede leer: {1}"),
                     {text::AnsiToUtf8(dbf->second), s.message()}));
      continue;
    }
    // A table is listed even when its index later turns out to be missing or damaged.
    b.tables.push_back({table, static_cast<int64_t>(layout.record_count)});
    // The MDX is demanded only when the DBF header claims a production index.
    if (!layout.production_index) continue;
    const auto mdx = files.find(Upper(table) + ".MDX");
    if (mdx == files.end()) {
      problem(Format(Tr("falta el índice {0}.MDX, que la tabla {0}.DBF dice "
                        "tener"),
                     {table}));
      continue;
    }
    s = env->ReadFile(access::JoinPath(path, mdx->second), &bytes);
    if (!s.ok()) {
      problem(Format(Tr("el índice {0} no se puede leer: {1}"),
                     {text::AnsiToUtf8(mdx->second), s.message()}));
    } else if (!MdxHeaderReads(bytes)) {
      problem(Format(Tr("el índice {0} está dañado (su cabecera no es la de "
                        "un índice de dBase)"),
                     {text::AnsiToUtf8(mdx->second)}));
    }
  }
  // A missing companion is never a problem; only those present are recorded.
  for (const std::string& name : set.companions) {
    const auto found = files.find(Upper(name));
    if (found != files.end()) b.companions.push_back(found->second);
  }
  return b;
}

// The names, upper case, of every file that belongs to a set.
std::set<std::string> SetNames(const TableSet& set) {
  // An MDX name is added for every table, whether or not its header claims one. A stray index in
  // the folder is therefore replaced or copied along with its table.
  std::set<std::string> names;
  for (const std::string& table : set.tables) {
    names.insert(Upper(table) + ".DBF");
    names.insert(Upper(table) + ".MDX");
  }
  for (const std::string& name : set.companions) names.insert(Upper(name));
  return names;
}

// The set's files in `folder`, as named there.
std::vector<std::string> SetFilesIn(access::Env* env, const std::string& folder,
                                    const TableSet& set) {
  const std::set<std::string> names = SetNames(set);
  std::vector<std::string> out;
  // The match ignores case, but each file keeps the name it has in the folder, so copies keep the
  // backup's spelling.
  for (const auto& [upper, name] : FilesByUpperName(env, folder)) {
    if (names.count(upper) != 0) out.push_back(name);
  }
  return out;
}

std::string NothingChanged() { return Tr(" No se ha cambiado nada."); }

// Horalia keeps its tables open while it works on them; replacing one under
// it would leave it writing into a file that is no longer the table.
Status CheckNoneHeld(access::Env* env, const std::string& workdir,
                     const std::vector<std::string>& names) {
  // The lock is only a probe: it is released when `lock` goes out of scope at the end of each
  // pass.
  for (const std::string& name : names) {
    std::unique_ptr<access::FileLock> lock;
    Status s = env->LockFile(access::JoinPath(workdir, name),
                             access::ShareMode::kExclusive, &lock);
    if (s.code() == StatusCode::kLocked) {
      return Status::Locked(
          Format(Tr("Horalia (u otro programa) tiene abierta la tabla {0} de "
                    "la carpeta «{1}»."
                    " Cierre Horalia y vuelva a restaurar la copia."),
                 {text::AnsiToUtf8(name), workdir}) +
          NothingChanged());
    }
    // Any other lock failure stops the restore too, with its own message.
    if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
  }
  return Status::OK();
}

// Removes the staging folder when the commit no longer needs it.
class Staging {
 public:
  // keep() is handed to CommitStagedTables, which sets the flag when its undo failed and the
  // staged copies are still needed by the next start's recovery.
  Staging(access::Env* env, std::string path)
      : env_(env), path_(std::move(path)) {}
  ~Staging() {
    if (!keep_) (void)env_->RemoveDirectoryTree(path_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  bool* keep() { return &keep_; }

 private:
  access::Env* env_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace

// Always returns OK; a missing Copias simply yields an empty list.
Status ListBackups(access::Env* env, const std::string& workdir,
                   const TableSet& set, std::vector<Backup>* newest_first) {
  newest_first->clear();
  std::vector<std::string> folders = BackupFoldersOldestFirst(env, workdir);
  std::reverse(folders.begin(), folders.end());
  for (const std::string& folder : folders)
    newest_first->push_back(Describe(env, folder, set));
  return Status::OK();
}

Status RestoreBackup(access::Env* env, const std::string& workdir,
                     const TableSet& set, const std::string& stamp,
                     const ConfirmRestore& confirm, RestoreResult* result,
                     const PrepareStaged& prepare) {
  *result = RestoreResult();
  std::unique_ptr<WorkingFolder> folder;
  // Opening the folder can finish or undo a commit a dead run left halfway; its note is passed on
  // even if the restore is later refused.
  PONTEVIA_RETURN_IF_ERROR(WorkingFolder::Open(env, workdir, set, &folder));
  result->recovery_note = folder->recovery_note();

  const std::vector<std::string> folders =
      BackupFoldersOldestFirst(env, workdir);
  // The stamp must match exactly, "-N" suffix included.
  const auto found = std::find_if(
      folders.begin(), folders.end(), [&stamp](const std::string& path) {
        return path.substr(access::FolderOf(path).size()) == stamp;
      });
  const std::string copies = access::JoinPath(workdir, "Copias");
  if (found == folders.end()) {
    std::string known;
    // Names at most the three newest stamps. With folders A, B, C, D (oldest first) the message
    // reads "D, C, B".
    for (auto it = folders.rbegin();
         it != folders.rend() && it - folders.rbegin() < 3; ++it) {
      known += (known.empty() ? "" : ", ") +
               it->substr(access::FolderOf(*it).size());
    }
    return Status::NotFound(
        Format(Tr("No hay ninguna copia «{0}» en {1}."), {stamp, copies}) +
        (known.empty() ? std::string(Tr(" Esa carpeta no tiene ninguna copia."))
                       : Format(Tr(" Las más recientes son {0}."), {known})) +
        NothingChanged());
  }
  // The backup is checked again at restore time, since files may have changed since it was listed.
  const Backup backup = Describe(env, *found, set);
  if (!backup.problem.empty()) {
    return Status::Corrupt(
        Format(Tr("No se puede restaurar la copia {0} de {1}: {2}. Elija otra "
                  "copia."),
               {stamp, copies, backup.problem}) +
        NothingChanged());
  }
  // The held-table check comes before confirm, so the user is never asked about a restore that
  // would then be refused.
  const std::vector<std::string> replaced = SetFilesIn(env, workdir, set);
  PONTEVIA_RETURN_IF_ERROR(CheckNoneHeld(env, workdir, replaced));
  if (confirm && !confirm(backup, replaced)) {
    return Status::Cancelled(
        Format(Tr("No se ha restaurado la copia {0}."), {stamp}) +
        NothingChanged());
  }

  std::string staging_path;
  Status s = folder->NewStagingFolder(&staging_path);
  if (!s.ok())
    return s.WithMessage(
        Format(Tr("No se puede preparar la restauración: {0}"), {s.message()}) +
        NothingChanged());
  // From here every early return removes the staging folder through the guard's destructor.
  Staging staging(env, staging_path);
  // Only the set's files are copied; anything else in the backup folder stays there.
  for (const std::string& name : SetFilesIn(env, backup.path, set)) {
    s = env->CopyFile(access::JoinPath(backup.path, name),
                      access::JoinPath(staging_path, name));
    if (!s.ok()) {
      return s.WithMessage(
          Format(Tr("No se pudo copiar {0} de la copia {1}: {2}"),
                 {text::AnsiToUtf8(name), stamp, s.message()}) +
          NothingChanged());
    }
  }
  if (prepare) {
    s = prepare(staging_path);
    if (!s.ok()) {
      return s.WithMessage(
          Format(Tr("No se puede preparar la restauración de la copia {0}: "
                    "{1}"),
                 {stamp, s.message()}) +
          NothingChanged());
    }
  }
  // The commit keeps the replaced set as a new backup and moves the staged files in. On failure it
  // reports whether the old set was put back, so its status is returned unchanged.
  s = CommitStagedTables(env, workdir, set, staging_path,
                         &result->replaced_backup, staging.keep(),
                         &result->warnings);
  if (!s.ok()) return s;
  result->restored = backup.path;
  result->backup = backup;
  return Status::OK();
}

std::string WhenInWords(const std::tm& when) {
  // With their preposition, which Catalan contracts before a vowel
  // ("d'abril").
  static const char* const kMonths[] = {
      text::N_("de enero"),      text::N_("de febrero"),
      text::N_("de marzo"),      text::N_("de abril"),
      text::N_("de mayo"),       text::N_("de junio"),
      text::N_("de julio"),      text::N_("de agosto"),
      text::N_("de septiembre"), text::N_("de octubre"),
      text::N_("de noviembre"),  text::N_("de diciembre")};
  // Clamping keeps the index inside kMonths for any tm_mon.
  const int month = std::clamp(when.tm_mon, 0, 11);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", when.tm_hour, when.tm_min,
                when.tm_sec);
  // tm_mday 13, tm_mon 11, tm_year 126 at 10:45:12 gives "13 de diciembre de 2026, a las
  // 10:45:12".
  return Format(Tr("{0} {1} de {2}, a las {3}"),
                {std::to_string(when.tm_mday), Tr(kMonths[month]),
                 std::to_string(when.tm_year + 1900), time});
}

}  // namespace pontevia::workdir
