// The export killed at every file operation in turn, and two exports meeting
// in one working folder, with real processes. The working folder must then
// hold exactly the old set of tables or exactly the new one, once the next
// start has put right what the dead run left, and a later export must work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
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
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"

namespace pontevia::exporter {
namespace {

using testing::FolderBytes;
using testing::FolderDifference;
using Bytes = std::map<std::string, std::string>;

constexpr char kSchool[] =
    "<CENTRE>"
    "<MATERIES><MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' "
    "curta='MAT'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS>"
    "</CENTRE>";
// The same school before a subject and a teacher left it.
constexpr char kSchoolBefore[] =
    "<CENTRE>"
    "<MATERIES><MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' "
    "curta='MAT'/>"
    "<MATERIA codi='1002' curs='C1' descripcio='Física' "
    "curta='FIS'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/><PLACA "
    "codi='P2' descripcio='Plaça 2' curta='ANN'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS>"
    "</CENTRE>";
constexpr char kOldSchool[] =
    "<CENTRE><PLACES><PLACA codi='X' descripcio='Antiga' curta='ANT'/></PLACES>"
    "<CURSOS><CURS codi='C1' descripcio='Antic'><GRUP codi='1' "
    "nom='Z'/></CURS></CURSOS></CENTRE>";

// Top-level files (tables and others) and folders other than Copias: what
// Horalia and the user see in the working folder.
Bytes Split(const Bytes& folder, bool tables) {
  Bytes out;
  for (const auto& [name, bytes] : folder) {
    if (name.rfind("Copias/", 0) == 0) continue;
    // The retired codes go in and out with the tables.
    const bool table =
        name == kExportStateName ||
        (name.size() > 4 && (name.compare(name.size() - 4, 4, ".DBF") == 0 ||
                             name.compare(name.size() - 4, 4, ".MDX") == 0));
    if (table == tables) out[name] = bytes;
  }
  return out;
}

// Waits for a forked child; its exit status, or -1 if it did not exit.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class CommitCrashTest : public ::testing::Test {
 protected:
  CommitCrashTest()
      : workdir_(dir_.File("HTEMP")), source_(dir_.File("centre.xml")) {
    quiet_.FixClock(kNow);
  }

  // Every run shows the same clock, so the same export writes the same
  // bytes (the file of retired codes records when it was made).
  static constexpr std::tm kNow = [] {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 10;
    return t;
  }();

  Status Export(access::Env* env, const char* xml) {
    testing::WriteBytes(source_, xml);
    auto user = testing::CompletingUser({{"C1", {"ESO", "1"}}});
    user->keep_lines = keep_lines_;
    ExportSummary summary;
    return RunExport(env,
                     {source_, workdir_, false, {}, report::WriteExportReport},
                     user.get(), &summary);
  }

  enum class Start { kEmpty, kEarlierExport, kSomeTables, kEarlierLinesKept };
  void Reset(Start start) {
    ASSERT_TRUE(quiet_.RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(quiet_.CreateDirectories(workdir_).ok());
    if (start == Start::kEmpty) return;
    keep_lines_ = start == Start::kEarlierLinesKept;
    ASSERT_TRUE(Export(&quiet_, keep_lines_ ? kSchoolBefore : kOldSchool).ok());
    testing::WriteBytes(access::JoinPath(workdir_, "Notas.txt"), "de Horalia");
    if (start == Start::kSomeTables) {
      for (const char* gone :
           {"ASIGNOMT.DBF", "MATIB.DBF", "MATIB.MDX", "DIASHORAST.DBF"}) {
        ASSERT_TRUE(quiet_.RemoveFile(access::JoinPath(workdir_, gone)).ok());
      }
    }
  }

  testing::TempFolder dir_;
  std::string workdir_, source_;
  testing::FaultEnv
      quiet_;  // the real file system, its flushes counted but not made
  bool keep_lines_ =
      false;  // the answer to keeping the earlier assignment lines
};

TEST_F(CommitCrashTest, KilledAtAnyFileOperationLeavesTheOldSetOrTheNewOne) {
  const struct {
    const char* name;
    Start start;
  } kStarts[] = {
      {"empty folder", Start::kEmpty},
      {"earlier export", Start::kEarlierExport},
      {"only some tables", Start::kSomeTables},
      // The re-export reads the earlier lines while it builds,
      // and retires the codes of the school that left.
      {"earlier export whose lines are kept", Start::kEarlierLinesKept}};
  for (const auto& start : kStarts) {
    SCOPED_TRACE(start.name);
    Reset(start.start);
    ASSERT_TRUE(Export(&quiet_, kSchool).ok());
    const Bytes new_tables = Split(FolderBytes(workdir_), true);

    int old_sets = 0, new_sets = 0, k = 0;
    for (;; ++k) {
      SCOPED_TRACE("killed at operation " + std::to_string(k));
      Reset(start.start);
      const Bytes before = FolderBytes(workdir_);
      testing::WriteBytes(source_, kSchool);
      pid_t pid = ::fork();
      if (pid == 0) {
        testing::FaultEnv env;
        env.FixClock(kNow);
        env.CrashAt(k);
        ::_exit(Export(&env, kSchool).ok() ? 0 : 1);
      }
      const int exit_status = ExitStatusOf(pid);
      if (exit_status == 0) break;  // the run ended before its k-th operation
      ASSERT_EQ(exit_status, testing::FaultEnv::kCrashExitCode);

      // Horalia saves into PROFT after the crash: recovery must keep that
      // PROFT somewhere in the folder. It lands in a dated folder of
      // Copias, which is then put aside so the sets can be compared.
      const std::string proft = access::JoinPath(workdir_, "PROFT.DBF");
      std::string changed;
      if (quiet_.FileExists(
              access::JoinPath(workdir_, workdir::kJournalName)) &&
          quiet_.FileExists(proft)) {
        changed = testing::ReadBytes(proft) + "guardado por Horalia";
        testing::WriteBytes(proft, changed);
      }
      std::string note;
      Status recovered = workdir::RecoverWorkingFolder(
          &quiet_, workdir_, access::WorkingTableSet(), &note);
      ASSERT_TRUE(recovered.ok()) << recovered.message();
      if (!changed.empty()) {
        std::string kept;
        for (const auto& [name, bytes] : FolderBytes(workdir_)) {
          if (bytes == changed) kept = name;
        }
        ASSERT_EQ(kept.rfind("Copias/", 0), 0u)
            << "the changed PROFT is lost: " << kept;
        EXPECT_NE(note.find("PROFT.DBF"), std::string::npos) << note;
        const std::string copies = access::JoinPath(workdir_, "Copias");
        ASSERT_TRUE(quiet_
                        .RemoveDirectoryTree(
                            access::FolderOf(access::JoinPath(workdir_, kept)))
                        .ok());
        std::vector<std::string> left;
        if (before.count("Copias/") == 0 &&
            quiet_.ListDirectory(copies, &left).ok() && left.empty()) {
          ASSERT_TRUE(quiet_.RemoveDirectoryTree(copies).ok());
        }
      }
      const Bytes after = FolderBytes(workdir_);
      if (FolderDifference(before, after).empty()) {
        ++old_sets;
      } else {
        ASSERT_EQ(FolderDifference(new_tables, Split(after, true)), "")
            << "neither the old set nor the new";
        // The new set comes with its own report, whole, which names the
        // source of these tables; never the old one nor a piece of one.
        Bytes others_before = Split(before, false),
              others = Split(after, false);
        const std::string kReport = "Informe de exportación.html";
        ASSERT_EQ(others.count(kReport), 1u)
            << "the new tables without their report";
        const std::string& html = others[kReport];
        EXPECT_EQ(html.substr(html.size() - 8), "</html>\n")
            << "a report cut short";
        EXPECT_NE(html.find("<td>ASIGNOMT</td><td>1</td>"), std::string::npos)
            << "the report of another export";
        others_before.erase(kReport);
        others.erase(kReport);
        ASSERT_EQ(FolderDifference(others_before, others), "")
            << "something left over";
        ++new_sets;
      }
      Status again = Export(&quiet_, kSchool);
      ASSERT_TRUE(again.ok()) << again.message();
      // The same tables; the file of retired codes now tells of an export
      // that changed nothing.
      Bytes tables = Split(FolderBytes(workdir_), true), expected = new_tables;
      tables.erase(kExportStateName);
      expected.erase(kExportStateName);
      ASSERT_EQ(FolderDifference(expected, tables), "");
    }
    EXPECT_GT(k, 20);
    EXPECT_GT(old_sets, 0);
    EXPECT_GT(new_sets, 0) << "no death fell after the commit";
  }
}

// An Env that stops the run before its first move into the working folder
// until the test lets it go.
class PausingEnv : public testing::FaultEnv {
 public:
  PausingEnv(std::string workdir, int paused, int go)
      : workdir_(std::move(workdir)), paused_(paused), go_(go) {}
  Status RenameFile(const std::string& from, const std::string& to) override {
    if (!stopped_ && access::FolderOf(to) == workdir_ + "/") {
      stopped_ = true;
      char byte = 'p';
      (void)::write(paused_, &byte, 1);
      (void)::read(go_, &byte, 1);
    }
    return FaultEnv::RenameFile(from, to);
  }

 private:
  std::string workdir_;
  int paused_, go_;
  bool stopped_ = false;
};

// Two exports into one folder: while the first is between building and
// moving its tables, the second is refused at once and changes nothing; the
// first then ends with its own tables and its own backup.
TEST_F(CommitCrashTest, ASecondExportIntoTheSameFolderIsRefusedAtOnce) {
  Reset(Start::kEarlierExport);
  const Bytes old_tables = Split(FolderBytes(workdir_), true);
  const std::string other_source = dir_.File("otro.xml");
  testing::WriteBytes(other_source, kOldSchool);
  testing::WriteBytes(source_, kSchool);

  int paused[2], go[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    PausingEnv env(workdir_, paused[1], go[0]);
    auto user = testing::CompletingUser({{"C1", {"ESO", "1"}}});
    ExportSummary summary;
    ::_exit(RunExport(&env,
                      {source_, workdir_, false, {}, report::WriteExportReport},
                      user.get(), &summary)
                    .ok()
                ? 0
                : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(paused[0], &byte, 1), 1);

  auto user = testing::CompletingUser({{"C1", {"BATX", "2"}}});
  ExportSummary summary;
  Status second = RunExport(
      &quiet_, {other_source, workdir_, false, {}, report::WriteExportReport},
      user.get(), &summary);
  EXPECT_EQ(second.code(), StatusCode::kLocked);
  EXPECT_NE(second.message().find(
                "Otra exportación o importación está usando la carpeta"),
            std::string::npos)
      << second.message();
  EXPECT_TRUE(user->force_exit_offered.empty())
      << "the second run read its document";

  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_EQ(ExitStatusOf(pid), 0);
  EXPECT_EQ(testing::ReadTableText(workdir_, "GRUPOST").Column("ABREV"),
            (std::vector<std::string>{"ESO1A"}));
  std::vector<std::string> backups;
  ASSERT_TRUE(
      quiet_.ListDirectory(access::JoinPath(workdir_, "Copias"), &backups)
          .ok());
  ASSERT_EQ(backups.size(), 1u);
  const Bytes backup = FolderBytes(
      access::JoinPath(access::JoinPath(workdir_, "Copias"), backups[0]));
  EXPECT_EQ(FolderDifference(old_tables, Split(backup, true)), "");
}

}  // namespace
}  // namespace pontevia::exporter
