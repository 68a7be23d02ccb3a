// Feeds journals to the recovery of an interrupted commit, against a real
// working folder on disk that holds a commit cut short halfway: some new
// tables in place, the rest staged, the old copies beside them, a backup of
// an earlier export, Horalia's SOLUC and a file of the user's, and a file
// outside the folder.
//
// The input's first byte chooses: bit 0, the rest is a journal body to which
// the target adds the right checksum (so mutations reach the plan instead
// of stopping at the checksum); bit 1, a trial (nothing may change). The
// rest is the journal.
//
// What must hold whatever the journal says: a refused journal or a trial
// changes no file; an accepted one never touches a file outside the working
// folder nor any file that is not one of the tables, and the only content
// that may vanish is content whose hash the journal itself records, or a
// file in the staging folder, which is the run's own scratch.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "export/working_tables.h"
#include "files/env.h"
#include "workdir/table_commit.h"

namespace {

namespace fs = std::filesystem;
using namespace pontevia;
using Bytes = std::map<std::string, std::string>;

// The folder as it is before every input: relative path to content ("/"
// ends a folder).
const Bytes& Template() {
  static const Bytes files = {
      {"HTEMP/", ""},
      {"HTEMP/ASIGNOMT.DBF", "asignomt nuevo"},
      {"HTEMP/PROFT.DBF", "proft viejo"},
      {"HTEMP/AULAT.DBF", "aulat viejo"},
      {"HTEMP/SOLUC.DBF", "solucion de Horalia"},
      {"HTEMP/Notas.txt", "notas"},
      {"HTEMP/Copias/", ""},
      {"HTEMP/Copias/20260101-000000/", ""},
      {"HTEMP/Copias/20260101-000000/PROFT.DBF", "proft antiguo"},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/", ""},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/PROFT.DBF", "proft nuevo"},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/GRUPOST.DBF", "grupost nuevo"},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/Copia/", ""},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/Copia/ASIGNOMT.DBF",
       "asignomt viejo"},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/Copia/PROFT.DBF", "proft viejo"},
      {"HTEMP/Pontevia-0123456789abcdef.tmp/Copia/AULAT.DBF", "aulat viejo"},
      {"Fuera.txt", "fuera de la carpeta"},
  };
  return files;
}

const std::string& Root() {
  static const std::string root = [] {
    char pattern[] = "/tmp/pontevia-journal-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  static const bool cleaned_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    });
    return true;
  }();
  (void)cleaned_at_exit;
  return root;
}

void Reset() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(Root()))
    fs::remove_all(entry.path(), ignored);
  for (const auto& [name, bytes] : Template()) {
    const fs::path path = fs::path(Root()) / name;
    if (name.back() == '/') {
      fs::create_directories(path);
    } else {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) std::abort();
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
}

Bytes Snapshot() {
  Bytes files;
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    std::string name = fs::relative(entry.path(), Root()).generic_string();
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else {
      std::string bytes;
      std::FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (f == nullptr) std::abort();
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
      std::fclose(f);
      files[name] = bytes;
    }
  }
  return files;
}

std::string Hex16(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// A table of the working folder itself, the only files recovery may change.
bool IsWorkingTable(const std::string& name) {
  if (name.rfind("HTEMP/", 0) != 0) return false;
  const std::string rest = name.substr(6);
  return rest.find('/') == std::string::npos && rest.size() > 4 &&
         (rest.compare(rest.size() - 4, 4, ".DBF") == 0 ||
          rest.compare(rest.size() - 4, 4, ".MDX") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string journal(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (flags & 1)
    journal += "check " + Hex16(workdir::ContentHash(journal)) + "\n";
  const bool dry_run = (flags & 2) != 0;

  Reset();
  const std::string workdir = (fs::path(Root()) / "HTEMP").string();
  const std::string journal_path = workdir + "/" + workdir::kJournalName;
  {
    std::FILE* f = std::fopen(journal_path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(journal.data(), 1, journal.size(), f);
    std::fclose(f);
  }
  const Bytes before = Snapshot();
  std::string note;
  const Status s = workdir::RecoverInterruptedCommit(
      access::Env::Default(), workdir, access::WorkingTableSet(), dry_run,
      &note);
  const Bytes after = Snapshot();

  if (!s.ok() || dry_run) {
    if (before != after) {
      std::fprintf(stderr,
                   "a refused journal or a trial changed the folder: %s\n",
                   s.message().c_str());
      std::abort();
    }
    return 0;
  }
  std::set<std::string> contents_after;
  for (const auto& [name, bytes] : after) contents_after.insert(bytes);
  const std::string staging = "HTEMP/Pontevia-0123456789abcdef.tmp/";
  for (const auto& [name, bytes] : before) {
    if (name.back() == '/' ||
        name == "HTEMP/" + std::string(workdir::kJournalName))
      continue;
    const bool table = IsWorkingTable(name);
    const bool staged = name.rfind(staging, 0) == 0;
    const bool backup = name.rfind("HTEMP/Copias/", 0) == 0;
    if (!table && !staged && !backup) {
      auto found = after.find(name);
      if (found == after.end() || found->second != bytes) {
        std::fprintf(stderr, "recovery changed %s, which is not a table\n",
                     name.c_str());
        std::abort();
      }
    }
    // The staging folder is a run's own scratch: every run removes such
    // folders once recovery is done. Until its journal exists a commit has
    // touched no working table, so a staged file the journal does not name
    // is a spare copy or a table the export makes again.
    if (!staged && contents_after.count(bytes) == 0 &&
        journal.find(Hex16(workdir::ContentHash(bytes))) == std::string::npos) {
      std::fprintf(
          stderr,
          "the content of %s is lost and the journal does not vouch for "
          "it\nrecovery said: %s\n",
          name.c_str(), note.c_str());
      std::abort();
    }
  }
  return 0;
}
