// The restore killed at every file operation in turn, with real processes:
// once the list has run (it opens the folder, which finishes or undoes what
// the dead run left), the working folder holds the old set with Copias as it
// was, or the restored set with the old one kept in Copias; never a mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/working_tables.h"
#include "facts/export_state.h"
#include "files/env.h"
#include "report/export_report.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/fault_env.h"
#include "unit/testutil/temp_folder.h"
#include "workdir/restore.h"
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"

namespace pontevia::workdir {
namespace {

using testing::FolderBytes;
using testing::FolderDifference;
using Bytes = std::map<std::string, std::string>;

// Two schools with different subjects, rooms and groups, so the two exports leave table sets whose
// bytes differ. A restore that has landed therefore shows in the folder.
constexpr const char* kSchools[] = {
    "<CENTRE><MATERIES><MATERIA codi='1001' curs='C1' "
    "descripcio='Matemàtiques' curta='MAT'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS></CENTRE>",
    "<CENTRE><MATERIES><MATERIA codi='1002' curs='C1' descripcio='Física' "
    "curta='FIS'/></MATERIES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='102' "
    "nom='B'/></CURS></CURSOS></CENTRE>",
};

// Gives a fixed clock on 13 December 2026 (tm_year counts from 1900 and tm_mon from 0). The second
// export runs at hour 11 and files the first set under 20261213-110000. The child's restore runs
// at hour 13 and files the set it replaces under 20261213-130000.
std::tm At(int hour) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = hour;
  return t;
}

// Top-level files, split from Copias.
Bytes Top(const Bytes& folder) {
  Bytes out;
  for (const auto& [name, bytes] : folder) {
    if (name.find('/') == std::string::npos) out[name] = bytes;
  }
  return out;
}
// Returns the entries whose name starts with prefix, with the prefix cut off. The size check drops
// the folder entry that equals the prefix itself, such as "Copias/" under the prefix "Copias/".
Bytes Under(const Bytes& folder, const std::string& prefix) {
  Bytes out;
  for (const auto& [name, bytes] : folder) {
    if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0)
      out[name.substr(prefix.size())] = bytes;
  }
  return out;
}

// Gives -1 when the wait fails or the child ended without calling exit, for example when a signal
// killed it. Both equality checks below then fail.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(RestoreCrash,
     KilledAtAnyFileOperationTheListLeavesTheOldSetOrTheRestoredOne) {
  testing::TempFolder dir;
  const std::string workdir = dir.File("HTEMP");
  testing::FaultEnv quiet;
  ASSERT_TRUE(quiet.CreateDirectories(workdir).ok());
  for (int i = 0; i < 2; ++i) {
    quiet.FixClock(At(10 + i));
    const std::string source = dir.File("centre.xml");
    testing::WriteBytes(source, kSchools[i]);
    auto user = testing::CompletingUser({{"C1", {"ESO", "1"}}});
    exporter::ExportSummary summary;
    ASSERT_TRUE(exporter::RunExport(
                    &quiet,
                    {source, workdir, false, {}, report::WriteExportReport},
                    user.get(), &summary)
                    .ok());
  }
  testing::WriteBytes(access::JoinPath(workdir, "Notas.txt"), "de Horalia");
  const std::string stamp = "20261213-110000";
  const Bytes start = FolderBytes(workdir);
  const Bytes restored = Under(start, "Copias/" + stamp + "/");
  // The expected top level after the restore is Notas.txt from start plus each file of the backup
  // at stamp. Every other top-level file of start is dropped. Copias is absent here, since its
  // entries hold a '/'.
  Bytes restored_top = Top(start);
  for (const auto& [name, bytes] : Top(start)) {
    if (name != "Notas.txt") restored_top.erase(name);
  }
  for (const auto& [name, bytes] : restored) restored_top[name] = bytes;
  ASSERT_EQ(restored.size(),
            11u);  // eight tables, the index of MATIB, the codes, the report

  // Rebuilds the folder from the start snapshot, so every k begins from the same bytes. Names
  // ending in '/' become folders. Other names are written after their parent folder has been made.
  auto reset = [&] {
    ASSERT_TRUE(quiet.RemoveDirectoryTree(workdir).ok());
    for (const auto& [name, bytes] : start) {
      const std::string path = access::JoinPath(workdir, name);
      if (name.back() == '/') {
        ASSERT_TRUE(quiet.CreateDirectories(path).ok());
      } else {
        ASSERT_TRUE(quiet.CreateDirectories(access::FolderOf(path)).ok());
        testing::WriteBytes(path, bytes);
      }
    }
  };

  // k is the file operation at which the child crashes. It rises until a run finishes without
  // meeting it.
  int old_sets = 0, new_sets = 0, k = 0;
  for (;; ++k) {
    SCOPED_TRACE("killed at operation " + std::to_string(k));
    reset();
    // The restore runs in a forked child, so the crash ends a real process partway through. The
    // parent looks at the folder only after the child is gone.
    pid_t pid = ::fork();
    if (pid == 0) {
      testing::FaultEnv env;
      env.FixClock(At(13));
      env.CrashAt(k);
      RestoreResult result;
      ::_exit(RestoreBackup(&env, workdir, access::WorkingTableSet(), stamp, {},
                            &result)
                      .ok()
                  ? 0
                  : 1);
    }
    const int exit_status = ExitStatusOf(pid);
    // Exit 0 means the restore finished all its operations before reaching number k, so every
    // earlier crash point has now been tried.
    if (exit_status == 0) break;  // the restore ended before its k-th operation
    // Any other end fails here, whether a refused restore or a signal.
    ASSERT_EQ(exit_status, testing::FaultEnv::kCrashExitCode);

    // What `pontevia restore` without a stamp does.
    {
      // Opening the folder settles what the dead run left, so the folder is compared only after
      // the open and the listing.
      std::unique_ptr<WorkingFolder> folder;
      Status opened = WorkingFolder::Open(&quiet, workdir,
                                          access::WorkingTableSet(), &folder);
      ASSERT_TRUE(opened.ok()) << opened.message();
      std::vector<Backup> backups;
      ASSERT_TRUE(
          ListBackups(&quiet, workdir, access::WorkingTableSet(), &backups)
              .ok());
    }
    Bytes after = FolderBytes(workdir);
    // The run lock file fits neither expected state, so it is removed from the comparison.
    after.erase(kRunLockName);
    // A folder identical to start counts as the old set, with Copias untouched.
    if (FolderDifference(start, after).empty()) {
      ++old_sets;
      continue;
    }
    ASSERT_EQ(FolderDifference(restored_top, Top(after)), "")
        << "neither the old set nor the restored one";
    // Copias as before, plus the replaced set under the restore's stamp.
    Bytes copies = Under(after, "Copias/");
    // The replaced set sits under the stamp of the restore's own clock at hour 13. Notas.txt is
    // added because Top(start) holds it, while the restore never moved it.
    Bytes kept = Under(after, "Copias/20261213-130000/");
    kept["Notas.txt"] = "de Horalia";  // not the set's: it stayed where it was
    ASSERT_EQ(FolderDifference(Top(start), kept), "")
        << "the replaced set is not kept whole";
    // Removing the restore's own backup leaves the part of Copias that must match Copias before
    // the restore.
    for (auto it = copies.begin(); it != copies.end();) {
      it = it->first.rfind("20261213-130000/", 0) == 0 ? copies.erase(it)
                                                       : std::next(it);
    }
    EXPECT_EQ(FolderDifference(Under(start, "Copias/"), copies), "");
    ++new_sets;
  }
  // More than 20 crash points show that the hook really cut the restore short many times. Both
  // outcomes must occur at least once.
  EXPECT_GT(k, 20);
  EXPECT_GT(old_sets, 0);
  EXPECT_GT(new_sets, 0) << "no death fell after the commit";
}

}  // namespace
}  // namespace pontevia::workdir
