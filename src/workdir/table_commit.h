// Putting a finished set of working tables in place of the old one, so that
// whatever happens to the process or the machine Horalia finds one complete
// set: the old one or the new one, never a table of one run beside an index
// of another.
//
// The tables are staged in a folder inside the working folder. Before the
// first of them is moved, the tables they replace are copied into the
// staging folder, everything staged is flushed to the disk, and a journal
// (what is added, what is replaced, where the copies are) is written and
// flushed. The journal is removed only when the new set is complete and
// flushed; a journal found later means a commit was cut short, and
// RecoverInterruptedCommit undoes or finishes it, believing the journal only
// when it proves itself (doc/journal_format.md). The copies end in
// Copias\AAAAMMDD-HHMMSS\, the newest few kept.
//
// REQUIRES for every function here: the caller holds the working folder's
// run lock (WorkingFolder), so no other run touches the folder meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "files/env.h"
#include "workdir/table_set.h"

namespace pontevia::workdir {

// The journal's name inside the working folder.
inline constexpr char kJournalName[] = "Pontevia.journal";

// Moves the files of `set` staged in `staging` (a folder inside `workdir`)
// into the working folder, replacing the folder's files of the set and
// removing those the new set lacks. On success *backup_path names the copies of
// the replaced tables (empty when none were replaced). On failure the working
// folder holds the old set again and the Status says so; when even that failed,
// the journal and the copies stay for the next run to finish the undoing,
// *keep_staging is set (the copies are inside it) and the message says where
// they are.
//
// What happened after the new set was in and did not undo it (a flush not
// confirmed, an old copy that could not be pruned) is added to *notes as
// Spanish sentences (UTF-8) for the user.
//
// `stage_more`, when given, is called once the commit knows where the copies
// will go (its argument; empty when nothing is replaced) and before anything
// is copied or moved: it may add to the staging folder the files that
// describe the new set (the export's report), which then go in by the same
// commit. Its failure stops the commit with nothing changed.
Status CommitStagedTables(
    access::Env* env, const std::string& workdir, const TableSet& set,
    const std::string& staging, std::string* backup_path, bool* keep_staging,
    std::vector<std::string>* notes,
    const std::function<Status(const std::string& backup_path)>& stage_more =
        {});

// The folders of Copias that hold copies of earlier tables, oldest first
// (full paths); none when there is no Copias.
std::vector<std::string> BackupFoldersOldestFirst(access::Env* env,
                                                  const std::string& workdir);

// Finishes or undoes a commit that a dead run left unfinished, if the
// journal says there is one. The journal is believed only when it proves
// itself: its checksum holds, it names nothing a commit could not name (a
// file outside `set`, a folder of its own choosing), and
// the files it moves match the sizes and hashes it recorded. Recovery then
// plans before it acts: it puts the old set back when every old copy is
// there and whole, else it finishes the new set when every new file is
// there and whole; a table that matches neither (changed after the crash)
// is copied into a dated folder of Copias before it is replaced. When the
// journal cannot be believed, or neither way can finish, nothing is touched
// and the error says why, naming the journal.
//
// `dry_run` only works out the plan and tells it in *note: nothing changes.
// Otherwise *note, empty when there was no journal, tells what was done.
// Safe to repeat after being cut short itself.
Status RecoverInterruptedCommit(access::Env* env, const std::string& workdir,
                                const TableSet& set, bool dry_run,
                                std::string* note);

// The name NewStagingFolder gives: "Pontevia-" and 16 lowercase hex digits
// and ".tmp". The only staging folder a journal may name.
bool IsCommitStagingName(const std::string& name);

// The 64-bit FNV-1a hash of `bytes`, as the journal records content.
uint64_t ContentHash(std::string_view bytes);

// FNV-1a's offset basis and 64-bit prime.
inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// ContentHash of bytes that come in pieces: the hash of the pieces, one
// after another, is the hash of the whole.
class ContentHasher {
 public:
  void Add(std::string_view piece);
  uint64_t hash() const { return hash_; }
  uint64_t size() const { return size_; }

 private:
  uint64_t hash_ = kFnvBasis;
  uint64_t size_ = 0;
};

struct SizeAndHash {
  uint64_t size = 0;
  uint64_t hash = 0;  // ContentHash
};

// The size and ContentHash of each file of `paths`, in `*taken` in the same
// order, read a piece at a time (a table of tens of megabytes is never held
// whole) and several files at once. On failure *failed is the position of
// the file that could not be read.
Status HashFiles(access::Env* env, const std::vector<std::string>& paths,
                 std::vector<SizeAndHash>* taken, size_t* failed);

}  // namespace pontevia::workdir
