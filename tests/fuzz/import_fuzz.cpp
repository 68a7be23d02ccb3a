// The whole import on arbitrary tables: a working folder that a real export
// and the Horalia stand-in filled (PONTEVIA_FUZZ_TEMPLATE names it) is copied
// to a memory file system (/dev/shm), one of its six tables (chosen by the
// first byte) is replaced by the rest of the input, and the import runs:
// lookups, the day and hour frame, half hours, the document written and
// renamed into place. Any outcome but a crash, a hang or a sanitizer report
// is fine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "files/env.h"
#include "import/import_run.h"

namespace {

using namespace pontevia;

const char* const kTables[] = {"SOLUC.DBF",      "PROFT.DBF", "GRUPOST.DBF",
                               "DIASHORAST.DBF", "AULAT.DBF", "ASIGNOMT.DBF"};

struct Scratch {
  std::string dir;
  std::map<std::string, std::string>
      tables;  // file name -> bytes of the template
};

const Scratch& Setup() {
  static const Scratch scratch = [] {
    Scratch s;
    access::Env* env = access::Env::Default();
    s.dir = "/dev/shm/pontevia-import-fuzz-" + std::to_string(getpid());
    (void)env->RemoveDirectoryTree(s.dir);
    (void)env->CreateDirectories(s.dir + "/htemp");
    (void)env->CreateDirectories(s.dir + "/saga");
    std::ofstream(s.dir + "/saga/elegido.xml") << "<x/>";
    const char* template_dir = std::getenv("PONTEVIA_FUZZ_TEMPLATE");
    for (const char* table : kTables) {
      std::string bytes;
      if (template_dir != nullptr) {
        (void)env->ReadFile(access::JoinPath(template_dir, table), &bytes);
      }
      s.tables[table] = bytes;
    }
    return s;
  }();
  return scratch;
}

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Scratch& s = Setup();
  const std::string chosen = kTables[data[0] % 6];
  for (const auto& [table, bytes] : s.tables) {
    const std::string path = s.dir + "/htemp/" + table;
    if (table == chosen) {
      Put(path,
          std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else if (!bytes.empty()) {
      Put(path, bytes);
    } else {
      std::remove(path.c_str());
    }
  }
  importer::ImportSummary summary;
  (void)importer::RunImport(
      access::Env::Default(),
      importer::ImportRequest{s.dir + "/saga/elegido.xml", s.dir + "/htemp"},
      &summary);
  return 0;
}
