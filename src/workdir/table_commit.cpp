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
// A journal found at the next start (a death in 3 to 6) is believed only if
// it proves itself (checksum, names, sizes and hashes: doc/journal_format.md);
// then the old set is put back from the copies, wherever step 5 left them,
// or, if they are gone, the new set is finished. A table matching neither
// is kept in Copias before it is replaced.
#include "workdir/table_commit.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::workdir {
namespace {

constexpr char kBackupFolder[] = "Copias";
// The copies' folder inside the staging folder, until the commit is done.
constexpr char kStagedBackup[] = "Copia";
constexpr size_t kBackupsKept = 10;

// Said after whatever stopped the commit before anything changed.
std::string NothingChanged() {
  return text::Tr(" No se ha cambiado nada en la carpeta de trabajo.");
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The name a file goes by in a folder: where the system ignores letter case,
// 'notes.dbf' there is the same file as 'NOTES.DBF'; elsewhere they are
// two files.
std::string FolderKey(access::Env* env, const std::string& file_name) {
  return env->NamesIgnoreCase() ? Upper(file_name) : file_name;
}

Status TableFilesIn(access::Env* env, const TableSet& set,
                    const std::string& folder,
                    std::vector<std::string>* names) {
  std::vector<std::string> all;
  PONTEVIA_RETURN_IF_ERROR(env->ListDirectory(folder, &all));
  names->clear();
  for (std::string& name : all) {
    // A folder under a table's or the report's name is none of the set.
    if (set.Holds(name) && env->FileExists(access::JoinPath(folder, name)))
      names->push_back(std::move(name));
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

std::string Hex16(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

bool ParseHex16(const std::string& text, uint64_t* value) {
  if (text.size() != 16) return false;
  *value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    *value = *value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

bool ParseSize(const std::string& text, uint64_t* value) {
  // Twelve digits are far beyond any table and keep the sum from overflowing.
  if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0'))
    return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// One file a commit moves, with the size and hash of its content: the old
// content for a replaced file, the new one for an added file.
struct FileRecord {
  std::string name;
  uint64_t size = 0;
  uint64_t hash = 0;
};

// What a commit is doing, as the journal records it. Names only: every path
// is worked out from the working folder.
struct Journal {
  std::string staging;  // the staging folder
  std::string backup;   // the folder in Copias for the copies; empty if none
  bool backups_existed = true;    // whether Copias was there before this commit
  std::vector<FileRecord> added;  // the staged table files
  std::vector<FileRecord>
      replaced;  // the working folder's table files before the commit
};

// Version 2 records sizes and hashes and ends in a checksum; version 1 (the
// release before) did neither and is refused: nothing in it can be proven.
constexpr char kJournalHeader[] = "pontevia-journal 2";
constexpr char kOldJournalHeader[] = "pontevia-journal 1";
constexpr char kCheckKey[] = "check ";

std::string Serialize(const Journal& j) {
  std::string out = std::string(kJournalHeader) + "\n";
  out += "staging " + j.staging + "\n";
  out += "backup " + j.backup + "\n";
  out +=
      std::string("backups-existed ") + (j.backups_existed ? "1" : "0") + "\n";
  for (const FileRecord& f : j.added) {
    out += "new " + f.name + " " + std::to_string(f.size) + " " +
           Hex16(f.hash) + "\n";
  }
  for (const FileRecord& f : j.replaced) {
    out += "old " + f.name + " " + std::to_string(f.size) + " " +
           Hex16(f.hash) + "\n";
  }
  out += "end\n";
  out += kCheckKey + Hex16(ContentHash(out)) + "\n";
  return out;
}

std::vector<std::string> SplitSpaces(const std::string& line) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    const size_t space = line.find(' ', pos);
    parts.push_back(line.substr(pos, space - pos));
    if (space == std::string::npos) break;
    pos = space + 1;
  }
  return parts;
}

// Reads a journal and checks everything that can be checked without looking
// at the folder. On refusal, *why says (in Spanish, for the message) what
// was wrong.
bool Parse(const std::string& text, const TableSet& set, Journal* j,
           std::string* why) {
  *j = Journal();
  auto refuse = [why](std::string reason) {
    *why = std::move(reason);
    return false;
  };
  if (text.empty() || text.back() != '\n')
    return refuse(text::Tr("está cortado (su última línea no termina)"));
  // The checksum line is the last; it covers every byte before it.
  const size_t last = text.rfind('\n', text.size() - 2);
  const size_t body_size = last == std::string::npos ? 0 : last + 1;
  const std::string check_line =
      text.substr(body_size, text.size() - 1 - body_size);
  const std::string body = text.substr(0, body_size);
  if (body.compare(0, sizeof kOldJournalHeader,
                   std::string(kOldJournalHeader) + "\n") == 0) {
    return refuse(
        text::Tr("lo escribió una versión anterior de Pontevia, que no anotaba "
                 "con qué comprobar las tablas"));
  }
  uint64_t check = 0;
  if (check_line.compare(0, sizeof kCheckKey - 1, kCheckKey) != 0 ||
      !ParseHex16(check_line.substr(sizeof kCheckKey - 1), &check) ||
      check != ContentHash(body)) {
    return refuse(
        text::Tr("su suma de comprobación no cuadra: no lo ha escrito Pontevia "
                 "o está dañado"));
  }
  size_t pos = 0;
  bool first = true, ended = false, has_staging = false, has_backup = false,
       has_existed = false;
  std::set<std::string> added_keys, replaced_keys;
  while (pos < body.size()) {
    const size_t end = body.find('\n', pos);
    const std::string line = body.substr(pos, end - pos);
    pos = end + 1;
    if (ended) return refuse(text::Tr("tiene líneas después de «end»"));
    if (first) {
      if (line != kJournalHeader)
        return refuse(text::Tr("no empieza como un diario de Pontevia"));
      first = false;
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    const std::vector<std::string> parts = SplitSpaces(line);
    const std::string& key = parts[0];
    if (key == "staging" && parts.size() == 2 && !has_staging) {
      if (!IsCommitStagingName(parts[1])) {
        return refuse(text::Format(
            text::Tr("nombra como carpeta provisional «{0}», que no es un "
                     "nombre que dé Pontevia"),
            {text::AnsiToUtf8(parts[1])}));
      }
      j->staging = parts[1];
      has_staging = true;
    } else if (key == "backup" && parts.size() == 2 && !has_backup) {
      if (!parts[1].empty() && !IsBackupName(parts[1])) {
        return refuse(text::Format(
            text::Tr("nombra como copia «{0}», que no es una copia fechada de "
                     "Copias"),
            {text::AnsiToUtf8(parts[1])}));
      }
      j->backup = parts[1];
      has_backup = true;
    } else if (key == "backups-existed" && parts.size() == 2 && !has_existed &&
               (parts[1] == "0" || parts[1] == "1")) {
      j->backups_existed = parts[1] == "1";
      has_existed = true;
    } else if ((key == "new" || key == "old") && parts.size() >= 4) {
      // The name comes before its size and hash, and may hold blanks (the
      // report's does): it is everything between the key and those two.
      FileRecord f;
      const size_t n = parts.size();
      f.name = parts[1];
      for (size_t i = 2; i + 2 < n; ++i) f.name += " " + parts[i];
      if (!set.Holds(f.name)) {
        return refuse(text::Format(
            text::Tr("nombra el archivo «{0}», que no es una de las tablas que "
                     "escribe Pontevia"),
            {text::AnsiToUtf8(f.name)}));
      }
      if (!ParseSize(parts[n - 2], &f.size) ||
          !ParseHex16(parts[n - 1], &f.hash)) {
        return refuse(text::Format(text::Tr("la línea de {0} no se entiende"),
                                   {text::AnsiToUtf8(f.name)}));
      }
      std::set<std::string>& keys = key == "new" ? added_keys : replaced_keys;
      if (!keys.insert(Upper(f.name)).second) {
        return refuse(text::Format(text::Tr("nombra dos veces {0}"),
                                   {text::AnsiToUtf8(f.name)}));
      }
      (key == "new" ? j->added : j->replaced).push_back(std::move(f));
    } else {
      return refuse(text::Tr("tiene una línea que Pontevia no escribe"));
    }
  }
  if (!ended || !has_staging || !has_backup || !has_existed)
    return refuse(text::Tr("le faltan líneas"));
  if (j->replaced.empty() != j->backup.empty()) {
    return refuse(
        text::Tr("no cuadra la copia que nombra con las tablas que sustituye"));
  }
  return true;
}

// The folder of the commit's copies of the old tables while the commit is
// under way, and where they end.
std::string StagedCopies(const std::string& workdir, const Journal& j) {
  return access::JoinPath(access::JoinPath(workdir, j.staging), kStagedBackup);
}
std::string MovedCopies(const std::string& workdir, const Journal& j) {
  return access::JoinPath(access::JoinPath(workdir, kBackupFolder), j.backup);
}

// Where the copies of the replaced tables are now: still in the staging
// folder, or already moved to Copias.
std::string BackupLocation(access::Env* env, const std::string& workdir,
                           const Journal& j) {
  const std::string staged = StagedCopies(workdir, j);
  if (env->DirectoryExists(staged)) return staged;
  return MovedCopies(workdir, j);
}

// What a file holds against what the journal says it should.
enum class Match { kAbsent, kSame, kDifferent, kUnreadable };

Match Compare(access::Env* env, const std::string& path,
              const FileRecord* record, std::string* bytes) {
  if (!env->FileExists(path)) return Match::kAbsent;
  std::string content;
  if (!env->ReadFile(path, &content).ok()) return Match::kUnreadable;
  const bool same = record != nullptr && content.size() == record->size &&
                    ContentHash(content) == record->hash;
  if (bytes != nullptr) *bytes = std::move(content);
  return same ? Match::kSame : Match::kDifferent;
}

// A working-folder file the journal names, as it is now.
struct WorkingFile {
  std::string name;
  const FileRecord* old_record = nullptr;  // in the old set
  const FileRecord* new_record = nullptr;  // in the new set
  bool exists = false;
  bool unreadable = false;
  bool is_old = false;  // holds the old content
  bool is_new = false;  // holds the new content
};

// What recovery will do, worked out before anything moves.
struct Plan {
  enum class Way { kNone, kBack, kForward } way = Way::kNone;
  std::string copies;  // where the old copies are (roll back), if any
  bool move_copies_back =
      false;  // the copies are in Copias and go back to staging
  std::vector<WorkingFile>
      files;  // every working-folder file the journal names
  std::vector<std::string>
      changed;  // working files to keep in Copias before replacing
  std::vector<std::string> missing;     // why neither way can finish
  std::vector<std::string> unreadable;  // working files that cannot be read now
};

bool SameNames(access::Env* env, const std::string& folder,
               const std::vector<FileRecord>& records) {
  std::vector<std::string> names;
  if (!env->ListDirectory(folder, &names).ok()) return false;
  std::set<std::string> listed, recorded;
  for (const std::string& name : names) listed.insert(Upper(name));
  for (const FileRecord& f : records) recorded.insert(Upper(f.name));
  return listed == recorded;
}

Plan MakePlan(access::Env* env, const std::string& workdir, const Journal& j) {
  Plan plan;
  std::vector<std::string> back_missing, forward_missing;
  // Every name of either set, once.
  auto find = [&plan, env](const std::string& name) -> WorkingFile* {
    for (WorkingFile& f : plan.files) {
      if (FolderKey(env, f.name) == FolderKey(env, name)) return &f;
    }
    return nullptr;
  };
  for (const FileRecord& r : j.replaced) {
    plan.files.push_back({r.name, &r, nullptr});
  }
  for (const FileRecord& a : j.added) {
    if (WorkingFile* f = find(a.name))
      f->new_record = &a;
    else
      plan.files.push_back({a.name, nullptr, &a});
  }
  for (WorkingFile& f : plan.files) {
    const std::string path = access::JoinPath(workdir, f.name);
    if (!env->FileExists(path)) continue;
    f.exists = true;
    std::string content;
    if (!env->ReadFile(path, &content).ok()) {
      f.unreadable = true;
      continue;
    }
    const uint64_t hash = ContentHash(content);
    f.is_old = f.old_record && content.size() == f.old_record->size &&
               hash == f.old_record->hash;
    f.is_new = f.new_record && content.size() == f.new_record->size &&
               hash == f.new_record->hash;
  }

  // Back: every old copy there and whole.
  bool back = true;
  if (!j.replaced.empty()) {
    const std::string staged = StagedCopies(workdir, j),
                      moved = MovedCopies(workdir, j);
    plan.copies = env->DirectoryExists(staged) ? staged : moved;
    for (const FileRecord& r : j.replaced) {
      if (Compare(env, access::JoinPath(plan.copies, r.name), &r, nullptr) !=
          Match::kSame) {
        back = false;
        back_missing.push_back(access::JoinPath(plan.copies, r.name));
      }
    }
    // Only a folder that holds exactly this commit's copies is this commit's
    // to take back out of Copias.
    plan.move_copies_back =
        plan.copies == moved && back && SameNames(env, moved, j.replaced);
  }
  // Forward: every new file there and whole, in the staging folder or
  // already in place.
  bool forward = true;
  for (const FileRecord& a : j.added) {
    const WorkingFile* f = find(a.name);
    if (f->is_new) continue;
    const std::string staged =
        access::JoinPath(access::JoinPath(workdir, j.staging), a.name);
    if (Compare(env, staged, &a, nullptr) != Match::kSame) {
      forward = false;
      forward_missing.push_back(staged);
    }
  }
  for (const WorkingFile& f : plan.files) {
    if (f.unreadable) {
      back = forward = false;
      plan.unreadable.push_back(f.name);
    }
  }
  if (back) {
    plan.way = Plan::Way::kBack;
    // What the roll back overwrites or removes and is neither set's.
    for (const WorkingFile& f : plan.files) {
      if (f.exists && !f.is_old && !f.is_new) plan.changed.push_back(f.name);
    }
  } else if (forward) {
    plan.way = Plan::Way::kForward;
    // What the roll forward overwrites or removes and no proven copy keeps.
    for (const WorkingFile& f : plan.files) {
      if (f.exists && !f.is_new) plan.changed.push_back(f.name);
    }
  } else {
    plan.missing = back_missing;
    for (std::string& m : forward_missing) plan.missing.push_back(std::move(m));
  }
  return plan;
}

// Puts one file back from its copy under a temporary name first, so the
// file is whole at every moment, even if this is cut short.
Status RestoreFile(access::Env* env, const std::string& copy,
                   const std::string& path) {
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(copy, &bytes));
  return access::ReplaceFileContents(
      env, path,
      [&bytes](access::WritableFile* file) { return file->Append(bytes); });
}

std::string FreeBackupName(access::Env* env, const std::string& copies);

// Copies the working files that changed after the crash into a dated folder
// of Copias, named like every backup so pruning and the remembered levels
// treat it alike. *kept names the folder.
Status KeepChanged(access::Env* env, const std::string& workdir,
                   const Plan& plan, std::string* kept) {
  kept->clear();
  if (plan.changed.empty()) return Status::OK();
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  PONTEVIA_RETURN_IF_ERROR(env->CreateDirectories(copies));
  const std::string folder =
      access::JoinPath(copies, FreeBackupName(env, copies));
  PONTEVIA_RETURN_IF_ERROR(env->CreateFolder(folder));
  for (const std::string& name : plan.changed) {
    PONTEVIA_RETURN_IF_ERROR(env->CopyFile(access::JoinPath(workdir, name),
                                           access::JoinPath(folder, name)));
  }
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(folder));
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(copies));
  *kept = folder;
  return Status::OK();
}

// Copias goes only when this commit made it and it is empty again.
void RemoveCopiasIfMadeAndEmpty(access::Env* env, const std::string& workdir,
                                const Journal& j) {
  if (j.backups_existed) return;
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  std::vector<std::string> names;
  if (env->DirectoryExists(copies) && env->ListDirectory(copies, &names).ok() &&
      names.empty()) {
    (void)env->RemoveDirectoryTree(copies);
  }
}

// The journal goes last: until then a repeat finds everything it needs.
Status FinishRecovery(access::Env* env, const std::string& workdir,
                      const Journal& j) {
  PONTEVIA_RETURN_IF_ERROR(
      env->RemoveFile(access::JoinPath(workdir, kJournalName)));
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(workdir));
  (void)env->RemoveDirectoryTree(access::JoinPath(
      workdir, j.staging));  // what is left, the next run removes
  return Status::OK();
}

// Brings the working folder back to the set the journal calls old, then
// removes the journal. Repeating it after it was cut short is harmless.
Status RollBack(access::Env* env, const std::string& workdir, const Journal& j,
                const Plan& plan, std::string* kept) {
  PONTEVIA_RETURN_IF_ERROR(KeepChanged(env, workdir, plan, kept));
  Status first;
  auto note = [&first](Status s) {
    if (first.ok() && !s.ok()) first = std::move(s);
  };
  for (const WorkingFile& f : plan.files) {
    const std::string path = access::JoinPath(workdir, f.name);
    if (f.old_record == nullptr) {
      if (f.exists) note(env->RemoveFile(path));
    } else if (!f.is_old) {
      note(RestoreFile(env, access::JoinPath(plan.copies, f.name), path));
    }
  }
  if (first.ok()) note(env->SyncFolder(workdir));
  PONTEVIA_RETURN_IF_ERROR(first);

  // The copies go back into the staging folder before the journal goes, so
  // that a repeat cut short here still finds them.
  if (plan.move_copies_back) {
    const std::string staging = access::JoinPath(workdir, j.staging);
    PONTEVIA_RETURN_IF_ERROR(env->CreateDirectories(staging));
    PONTEVIA_RETURN_IF_ERROR(
        env->RenameFile(MovedCopies(workdir, j), StagedCopies(workdir, j)));
  }
  RemoveCopiasIfMadeAndEmpty(env, workdir, j);
  return FinishRecovery(env, workdir, j);
}

// Puts the rest of the new set in place, as the commit would have.
Status RollForward(access::Env* env, const std::string& workdir,
                   const Journal& j, const Plan& plan, std::string* kept) {
  PONTEVIA_RETURN_IF_ERROR(KeepChanged(env, workdir, plan, kept));
  const std::string staging = access::JoinPath(workdir, j.staging);
  for (const WorkingFile& f : plan.files) {
    const std::string path = access::JoinPath(workdir, f.name);
    if (f.new_record != nullptr) {
      if (!f.is_new)
        PONTEVIA_RETURN_IF_ERROR(
            env->RenameFile(access::JoinPath(staging, f.name), path));
    } else if (f.exists) {
      PONTEVIA_RETURN_IF_ERROR(env->RemoveFile(path));
    }
  }
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(workdir));
  // Whatever copies are still staged go to Copias, never away with the
  // staging folder.
  const std::string staged = StagedCopies(workdir, j);
  if (env->DirectoryExists(staged)) {
    const std::string copies = access::JoinPath(workdir, kBackupFolder);
    PONTEVIA_RETURN_IF_ERROR(env->CreateDirectories(copies));
    std::string target =
        j.backup.empty() ? std::string() : MovedCopies(workdir, j);
    if (target.empty() || env->DirectoryExists(target)) {
      target = access::JoinPath(copies, FreeBackupName(env, copies));
    }
    PONTEVIA_RETURN_IF_ERROR(env->RenameFile(staged, target));
    PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(copies));
  }
  return FinishRecovery(env, workdir, j);
}

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? text::Tr(" y ") : ", ";
    out += text::AnsiToUtf8(names[i]);
  }
  return out;
}

std::string ChangedSentence(const Plan& plan, const std::string& kept,
                            bool done) {
  if (plan.changed.empty()) return std::string();
  const unsigned long n = static_cast<unsigned long>(plan.changed.size());
  const std::string names = NameList(plan.changed);
  if (done) {
    return text::Format(
        text::TrN(" La tabla {0} había cambiado después del corte (quizá "
                  "Horalia guardó en ella); antes de sustituirla se ha "
                  "guardado tal como estaba en {1}.",
                  " Las tablas {0} habían cambiado después del corte (quizá "
                  "Horalia guardó en ellas); antes de sustituirlas se han "
                  "guardado tal como estaban en {1}.",
                  n),
        {names, kept});
  }
  return text::Format(
      text::TrN(" La tabla {0} había cambiado después del corte (quizá "
                "Horalia guardó en ella); antes de sustituirla se guardará "
                "tal como esté en una carpeta fechada de Copias.",
                " Las tablas {0} habían cambiado después del corte (quizá "
                "Horalia guardó en ellas); antes de sustituirlas se guardarán "
                "tal como estén en una carpeta fechada de Copias.",
                n),
      {names});
}

// Finds, before anything is replaced, a table another program holds open.
Status CheckNoneHeld(access::Env* env, const std::string& workdir,
                     const std::vector<std::string>& existing) {
  for (const std::string& name : existing) {
    std::unique_ptr<access::FileLock> lock;
    Status s = env->LockFile(access::JoinPath(workdir, name),
                             access::ShareMode::kExclusive, &lock);
    if (s.code() == StatusCode::kLocked) {
      return Status::Locked(
          text::Format(
              text::Tr("Horalia (u otro programa) tiene abierta la tabla {0}"
                       " de la carpeta «{1}». Cierre Horalia y vuelva a "
                       "exportar (en la ventana de Pontevia, pulse otra vez "
                       "Aceptar)."),
              {text::AnsiToUtf8(name), workdir}) +
          NothingChanged());
    }
    if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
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

// Everything up to the journal: nothing in the working folder changes. The
// sizes and hashes are taken from the copies and the staged files as they
// will be flushed, so the journal vouches for exactly what recovery finds.
Status Prepare(access::Env* env, const std::string& workdir,
               const std::string& staging, Journal* j) {
  // Every file's size and hash are taken in one pass over them all, the
  // copies' first.
  std::vector<std::string> paths;
  const std::string backup = access::JoinPath(staging, kStagedBackup);
  for (const FileRecord& f : j->replaced)
    paths.push_back(access::JoinPath(backup, f.name));
  for (const FileRecord& f : j->added)
    paths.push_back(access::JoinPath(staging, f.name));
  std::vector<FileRecord*> records;
  for (std::vector<FileRecord>* list : {&j->replaced, &j->added}) {
    for (FileRecord& f : *list) records.push_back(&f);
  }
  std::vector<SizeAndHash> taken;
  Status s;
  if (!j->replaced.empty()) {
    s = env->CreateFolder(backup);
    for (size_t i = 0; s.ok() && i < j->replaced.size(); ++i) {
      const FileRecord& f = j->replaced[i];
      s = env->CopyFile(access::JoinPath(workdir, f.name),
                        access::JoinPath(backup, f.name));
    }
  }
  if (s.ok()) {
    size_t failed = 0;
    s = HashFiles(env, paths, &taken, &failed);
    // A staged table that cannot be read says so itself.
    if (!s.ok() && failed >= j->replaced.size()) return s;
  }
  if (s.ok() && !j->replaced.empty()) s = env->SyncFolder(backup);
  if (!s.ok()) {
    return s.WithMessage(text::Format(
        text::Tr("No se pudo hacer la copia de seguridad de las tablas actuales"
                 ": {0}"),
        {s.message()}));
  }
  for (size_t i = 0; i < records.size(); ++i) {
    records[i]->size = taken[i].size;
    records[i]->hash = taken[i].hash;
  }
  for (const FileRecord& f : j->added)
    PONTEVIA_RETURN_IF_ERROR(env->SyncFile(access::JoinPath(staging, f.name)));
  return env->SyncFolder(staging);
}

// Steps 4 to 6 of the order above.
Status MoveIntoPlace(access::Env* env, const std::string& workdir,
                     const std::string& staging, const Journal& j) {
  std::set<std::string> new_keys;
  for (const FileRecord& f : j.added) new_keys.insert(FolderKey(env, f.name));
  for (const FileRecord& f : j.added) {
    PONTEVIA_RETURN_IF_ERROR(env->RenameFile(
        access::JoinPath(staging, f.name), access::JoinPath(workdir, f.name)));
  }
  for (const FileRecord& f : j.replaced) {
    if (new_keys.count(FolderKey(env, f.name)) == 0) {
      PONTEVIA_RETURN_IF_ERROR(
          env->RemoveFile(access::JoinPath(workdir, f.name)));
    }
  }
  PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(workdir));
  if (!j.backup.empty()) {
    const std::string copies = access::JoinPath(workdir, kBackupFolder);
    PONTEVIA_RETURN_IF_ERROR(env->CreateDirectories(copies));
    PONTEVIA_RETURN_IF_ERROR(
        env->RenameFile(access::JoinPath(staging, kStagedBackup),
                        access::JoinPath(copies, j.backup)));
    PONTEVIA_RETURN_IF_ERROR(env->SyncFolder(copies));
  }
  // Removing the journal is the moment the new set is in.
  return env->RemoveFile(access::JoinPath(workdir, kJournalName));
}

// Keeps the newest backups; an old one that cannot be removed only costs
// disk space, so it is reported and the export still succeeds.
void PruneBackups(access::Env* env, const std::string& workdir,
                  std::vector<std::string>* notes) {
  const std::vector<std::string> backups =
      BackupFoldersOldestFirst(env, workdir);
  for (size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
    Status s = env->RemoveDirectoryTree(backups[i]);
    if (!s.ok()) {
      notes->push_back(
          text::Format(text::Tr("No se pudo borrar la copia antigua {0}: {1}"),
                       {backups[i], s.message()}));
    }
  }
}

}  // namespace

std::vector<std::string> BackupFoldersOldestFirst(access::Env* env,
                                                  const std::string& workdir) {
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  std::vector<std::string> names;
  if (!env->ListDirectory(copies, &names).ok()) return {};
  std::vector<std::string> backups;
  for (const std::string& name : names) {
    if (IsBackupName(name) &&
        env->DirectoryExists(access::JoinPath(copies, name))) {
      backups.push_back(name);
    }
  }
  // "-N" folders of the same second sort after the plain one, as they were
  // made. N is compared by its digits, never converted: a folder named with
  // more digits than a number holds must not stop every run.
  auto count = [](const std::string& name) {
    if (name.size() <= 16) return std::string("1");
    const size_t first = name.find_first_not_of('0', 16);
    return first == std::string::npos ? std::string("0") : name.substr(first);
  };
  std::sort(backups.begin(), backups.end(),
            [&count](const std::string& a, const std::string& b) {
              const std::string sa = a.substr(0, 15), sb = b.substr(0, 15);
              if (sa != sb) return sa < sb;
              const std::string na = count(a), nb = count(b);
              if (na.size() != nb.size()) return na.size() < nb.size();
              return na < nb;
            });
  for (std::string& name : backups) name = access::JoinPath(copies, name);
  return backups;
}

Status CommitStagedTables(
    access::Env* env, const std::string& workdir, const TableSet& set,
    const std::string& staging, std::string* backup_path, bool* keep_staging,
    std::vector<std::string>* notes,
    const std::function<Status(const std::string& backup_path)>& stage_more) {
  backup_path->clear();
  *keep_staging = false;
  Journal j;
  j.staging = BaseName(staging);
  std::vector<std::string> added, replaced;
  Status s = TableFilesIn(env, set, workdir, &replaced);
  if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
  PONTEVIA_RETURN_IF_ERROR(CheckNoneHeld(env, workdir, replaced));
  for (std::string& name : replaced) j.replaced.push_back({std::move(name)});
  const std::string copies = access::JoinPath(workdir, kBackupFolder);
  j.backups_existed = env->DirectoryExists(copies);
  if (!j.replaced.empty()) j.backup = FreeBackupName(env, copies);
  if (stage_more) {
    s = stage_more(j.backup.empty() ? std::string()
                                    : access::JoinPath(copies, j.backup));
    if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
  }
  s = TableFilesIn(env, set, staging, &added);
  if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
  for (std::string& name : added) j.added.push_back({std::move(name)});

  s = Prepare(env, workdir, staging, &j);
  if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());

  const std::string journal_path = access::JoinPath(workdir, kJournalName);
  const std::string journal = Serialize(j);
  s = access::ReplaceFileContents(
      env, journal_path,
      [&journal](access::WritableFile* file) { return file->Append(journal); });
  if (s.ok()) s = env->SyncFolder(workdir);
  // A journal that failed only at the last flush is in place all the same:
  // undoing it is what removes it.
  if (!s.ok() && !env->FileExists(journal_path))
    return s.WithMessage(s.message() + NothingChanged());
  if (s.ok()) s = MoveIntoPlace(env, workdir, staging, j);
  if (s.ok()) {
    if (!j.backup.empty()) *backup_path = access::JoinPath(copies, j.backup);
    // Past the journal's removal there is nothing left to undo: a folder that
    // cannot be flushed now is told, not taken for a failure.
    Status flushed = env->SyncFolder(workdir);
    if (!flushed.ok()) {
      notes->push_back(text::Format(
          text::Tr("Las tablas nuevas están en su sitio, pero el sistema no "
                   "ha confirmado que hayan llegado al disco ({0})."),
          {flushed.message()}));
    }
    PruneBackups(env, workdir, notes);
    return Status::OK();
  }

  const std::string why = text::Format(
      text::Tr("No se pudieron poner las tablas nuevas en la carpeta de "
               "trabajo: {0}"),
      {s.message()});
  // The same plan as at the next start: this run wrote every file the
  // journal names a moment ago, so the old copies are there and whole.
  const Plan plan = MakePlan(env, workdir, j);
  std::string kept;
  Status undone =
      plan.way == Plan::Way::kBack
          ? RollBack(env, workdir, j, plan, &kept)
          : Status::IoError(text::Tr("no se encuentran enteras las copias de "
                                     "las tablas anteriores"));
  if (undone.ok()) {
    if (j.replaced.empty()) {
      return s.WithMessage(
          why + text::Tr(" Se han quitado las tablas nuevas: la carpeta de "
                         "trabajo queda como estaba, sin tablas."));
    }
    return s.WithMessage(
        why + text::Format(
                  text::TrN(" Se han repuesto desde su copia {0} archivo de "
                            "las tablas anteriores: la carpeta de trabajo "
                            "queda como estaba.",
                            " Se han repuesto desde su copia {0} archivos de "
                            "las tablas anteriores: la carpeta de trabajo "
                            "queda como estaba.",
                            static_cast<unsigned long>(j.replaced.size())),
                  {std::to_string(j.replaced.size())}));
  }
  *keep_staging = true;
  if (j.replaced.empty()) {
    return s.WithMessage(
        why + text::Format(
                  text::Tr(" Tampoco se pudieron quitar todas las tablas "
                           "nuevas ({0}). Vuelva a abrir Pontevia o repita la "
                           "exportación con Horalia cerrado: lo terminará de "
                           "deshacer antes de empezar."),
                  {undone.message()}));
  }
  return s.WithMessage(
      why + text::Format(
                text::Tr(" Tampoco se pudieron reponer todas las tablas "
                         "anteriores ({0}); están copiadas en {1}. Vuelva a "
                         "abrir Pontevia o repita la exportación con Horalia "
                         "cerrado: las repondrá antes de empezar. Si Horalia "
                         "las necesita antes, cópielas a mano en la carpeta de "
                         "trabajo."),
                {undone.message(), BackupLocation(env, workdir, j)}));
}

bool IsCommitStagingName(const std::string& name) {
  constexpr char kPrefix[] = "Pontevia-", kSuffix[] = ".tmp";
  constexpr size_t kPrefixSize = sizeof kPrefix - 1,
                   kSuffixSize = sizeof kSuffix - 1;
  if (name.size() != kPrefixSize + 16 + kSuffixSize) return false;
  if (name.compare(0, kPrefixSize, kPrefix) != 0 ||
      name.compare(kPrefixSize + 16, kSuffixSize, kSuffix) != 0) {
    return false;
  }
  uint64_t ignored;
  return ParseHex16(name.substr(kPrefixSize, 16), &ignored);
}

uint64_t ContentHash(std::string_view bytes) {
  ContentHasher hasher;
  hasher.Add(bytes);
  return hasher.hash();
}

void ContentHasher::Add(std::string_view piece) {
  uint64_t hash = hash_;
  for (unsigned char c : piece) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  hash_ = hash;
  size_ += piece.size();
}

Status HashFiles(access::Env* env, const std::vector<std::string>& paths,
                 std::vector<SizeAndHash>* taken, size_t* failed) {
  // Each step of the hash waits for the one before, a multiplication's time
  // a byte; the steps of different files do not, and the processor runs
  // them side by side. So kLanes files are hashed at once, a piece of each
  // in turn, the next file taking the place of one that ends. A lane
  // without a file hashes zeros that go nowhere.
  constexpr size_t kLanes = 4;
  constexpr size_t kPiece = 64 << 10;
  struct Lane {
    std::unique_ptr<access::FileLock> file;
    size_t index = 0;  // in `paths`
    uint64_t hash = 0, size = 0;
    std::unique_ptr<char[]> buffer;
    size_t got = 0, at = 0;  // bytes in the buffer, and those hashed
  };
  static const char kZeros[kPiece] = {};
  taken->assign(paths.size(), SizeAndHash());
  Lane lanes[kLanes];
  size_t next = 0;
  // Gives `lane` its next piece, or the next file when its own has ended; no
  // file when none is left.
  auto refill = [&](Lane& lane) -> Status {
    while (true) {
      if (lane.file != nullptr) {
        PONTEVIA_RETURN_IF_ERROR(
            lane.file->ReadAt(lane.size, kPiece, lane.buffer.get(), &lane.got));
        lane.at = 0;
        if (lane.got > 0) return Status::OK();
        (*taken)[lane.index] = {lane.size, lane.hash};
        lane.file.reset();
      }
      if (next == paths.size()) return Status::OK();
      lane.index = next++;
      PONTEVIA_RETURN_IF_ERROR(env->LockFile(
          paths[lane.index], access::ShareMode::kShared, &lane.file));
      if (lane.buffer == nullptr) lane.buffer.reset(new char[kPiece]);
      lane.hash = kFnvBasis;
      lane.size = 0;
    }
  };
  while (true) {
    size_t step = kPiece;
    bool any = false;
    for (Lane& lane : lanes) {
      if (lane.at == lane.got) {
        Status s = refill(lane);
        if (!s.ok()) {
          *failed = lane.index;
          return s;
        }
      }
      if (lane.file == nullptr) continue;
      any = true;
      step = std::min(step, lane.got - lane.at);
    }
    if (!any) break;
    const unsigned char* p[kLanes];
    uint64_t h[kLanes];
    for (size_t l = 0; l < kLanes; ++l) {
      const Lane& lane = lanes[l];
      p[l] = reinterpret_cast<const unsigned char*>(
          lane.file != nullptr ? lane.buffer.get() + lane.at : kZeros);
      h[l] = lane.hash;
    }
    static_assert(kLanes == 4);
    uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
    for (size_t i = 0; i < step; ++i) {
      h0 = (h0 ^ p[0][i]) * kFnvPrime;
      h1 = (h1 ^ p[1][i]) * kFnvPrime;
      h2 = (h2 ^ p[2][i]) * kFnvPrime;
      h3 = (h3 ^ p[3][i]) * kFnvPrime;
    }
    h[0] = h0, h[1] = h1, h[2] = h2, h[3] = h3;
    for (size_t l = 0; l < kLanes; ++l) {
      Lane& lane = lanes[l];
      if (lane.file == nullptr) continue;
      lane.hash = h[l];
      lane.at += step;
      lane.size += step;
    }
  }
  *failed = paths.size();
  return Status::OK();
}

Status RecoverInterruptedCommit(access::Env* env, const std::string& workdir,
                                const TableSet& set, bool dry_run,
                                std::string* note) {
  note->clear();
  const std::string journal_path = access::JoinPath(workdir, kJournalName);
  if (!env->FileExists(journal_path)) return Status::OK();
  // Said in every refusal: the one file to look at, and the two ways out.
  const std::string what_to_do = text::Tr(
      " No se ha cambiado nada. Si no se interrumpió ninguna exportación "
      "(Pontevia no se cerró ni se apagó el equipo mientras exportaba), aparte "
      "ese archivo: muévalo a otra carpeta y vuelva a intentarlo. Si se "
      "interrumpió, compruebe con Horalia las tablas de la carpeta de trabajo: "
      "las anteriores a la exportación están en la carpeta Copias (la copia "
      "más reciente) o en la subcarpeta Copia de una carpeta Pontevia-….tmp; "
      "cuando las tablas estén bien, aparte Pontevia.journal y vuelva a "
      "intentarlo.");
  std::string text;
  Status read = env->ReadFile(journal_path, &text);
  if (!read.ok()) {
    return read.WithMessage(
        text::Format(text::Tr("No se puede leer el archivo {0}, que deja una "
                              "exportación interrumpida: {1}"),
                     {journal_path, read.message()}) +
        what_to_do);
  }
  Journal j;
  std::string why;
  if (!Parse(text, set, &j, &why)) {
    return Status::Corrupt(
        text::Format(
            text::Tr("Pontevia no se fía del archivo {0}"
                     ", que debería dejar solo una exportación interrumpida: "
                     "{1}."),
            {journal_path, why}) +
        what_to_do);
  }
  const Plan plan = MakePlan(env, workdir, j);
  if (!plan.unreadable.empty()) {
    // Most likely Horalia has them open: a passing state, unlike a missing
    // copy. (Not kLocked, which the start-up takes for another run's lock.)
    const char* pattern = text::TrN(
        "Una exportación anterior se interrumpió mientras cambiaba las tablas"
        " (lo dice el archivo {0}), y para terminarla hay que leer {1}, que "
        "ahora no se puede leer (¿lo tiene abierto Horalia?). Cierre Horalia y "
        "vuelva a intentarlo. No se ha cambiado nada.",
        "Una exportación anterior se interrumpió mientras cambiaba las tablas"
        " (lo dice el archivo {0}), y para terminarla hay que leer {1}, que "
        "ahora no se pueden leer (¿lo tiene abierto Horalia?). Cierre Horalia "
        "y vuelva a intentarlo. No se ha cambiado nada.",
        static_cast<unsigned long>(plan.unreadable.size()));
    return Status::IoError(
        text::Format(pattern, {journal_path, NameList(plan.unreadable)}));
  }
  if (plan.way == Plan::Way::kNone) {
    return Status::Corrupt(
        text::Format(
            text::Tr(
                "Una exportación anterior se interrumpió mientras cambiaba las "
                "tablas (lo dice el archivo {0}), pero "
                "no se puede ni volver a las tablas anteriores ni terminar de "
                "poner las nuevas: faltan, o no son las que anotó, {1}."),
            {journal_path, NameList(plan.missing)}) +
        what_to_do);
  }
  const bool back = plan.way == Plan::Way::kBack;
  if (dry_run) {
    *note = std::string(
                back ? text::Tr("Una exportación anterior se interrumpió "
                                "mientras cambiaba las tablas (queda el "
                                "archivo Pontevia.journal). Esta prueba no lo "
                                "toca y ha leído las tablas tal como están; la "
                                "próxima exportación o importación repondrá "
                                "las tablas que había antes de ella.")
                     : text::Tr("Una exportación anterior se interrumpió "
                                "mientras cambiaba las tablas (queda el "
                                "archivo Pontevia.journal). Esta prueba no lo "
                                "toca y ha leído las tablas tal como están; la "
                                "próxima exportación o importación terminará "
                                "de poner las tablas nuevas de ella.")) +
            ChangedSentence(plan, std::string(), false);
    return Status::OK();
  }
  std::string kept;
  Status s = back ? RollBack(env, workdir, j, plan, &kept)
                  : RollForward(env, workdir, j, plan, &kept);
  if (!s.ok()) {
    return s.WithMessage(
        text::Format(
            back ? text::Tr("Una exportación anterior se interrumpió mientras "
                            "cambiaba las tablas (lo dice el archivo {0}) y no "
                            "se ha podido terminar de reponer las tablas "
                            "anteriores: {1} Cierre Horalia y vuelva a "
                            "intentarlo: se terminará entonces.")
                 : text::Tr("Una exportación anterior se interrumpió mientras "
                            "cambiaba las tablas (lo dice el archivo {0}) y no "
                            "se ha podido terminar de poner las tablas nuevas: "
                            "{1} Cierre Horalia y vuelva a intentarlo: se "
                            "terminará entonces."),
            {journal_path, s.message()}) +
        (kept.empty()
             ? std::string()
             : text::Format(text::Tr(" Las tablas cambiadas después del corte "
                                     "ya están guardadas en {0}."),
                            {kept})));
  }
  *note = std::string(
              back ? text::Tr("Una exportación anterior se interrumpió "
                              "mientras cambiaba las tablas; se han repuesto "
                              "las tablas que había antes de ella.")
                   : text::Tr("Una exportación anterior se interrumpió "
                              "mientras cambiaba las tablas; se han terminado "
                              "de poner las tablas nuevas que ya había "
                              "preparado, y las anteriores están en Copias.")) +
          ChangedSentence(plan, kept, true);
  return Status::OK();
}

}  // namespace pontevia::workdir
