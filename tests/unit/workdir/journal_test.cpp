// The recovery of an interrupted commit believes only a journal that proves
// itself, plans before it acts, and never costs a file: a hostile or damaged
// journal changes nothing, a table changed after the crash is kept in
// Copias, and a trial tells the pending commit without touching it.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/working_tables.h"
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

constexpr char kOldSchool[] =
    "<CENTRE><PLACES><PLACA codi='X' descripcio='Antiga' curta='ANT'/></PLACES>"
    "<CURSOS><CURS codi='C1' descripcio='Antic'><GRUP codi='1' "
    "nom='Z'/></CURS></CURSOS></CENTRE>";
constexpr char kSchool[] =
    "<CENTRE>"
    "<MATERIES><MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' "
    "curta='MAT'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS>"
    "</CENTRE>";

// A journal body with its checksum line, as the commit writes it.
std::string Signed(const std::string& body) {
  static const char kDigits[] = "0123456789abcdef";
  uint64_t hash = workdir::ContentHash(body);
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4)
    hex[static_cast<size_t>(i)] = kDigits[hash & 15];
  return body + "check " + hex + "\n";
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Drops the checksum line of a real journal, to change its body.
std::string Body(const std::string& journal) {
  return journal.substr(0, journal.rfind("check "));
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest()
      : workdir_(dir_.File("HTEMP")), source_(dir_.File("centre.xml")) {
    quiet_.FixClock(kNow);
  }

  static constexpr std::tm kNow = [] {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 10;
    return t;
  }();

  Status Export(access::Env* env, const char* xml, bool trial = false,
                ExportSummary* summary = nullptr) {
    testing::WriteBytes(source_, xml);
    auto user = testing::CompletingUser({{"C1", {"ESO", "1"}}});
    ExportSummary local;
    return RunExport(env,
                     {source_, workdir_, trial, {}, report::WriteExportReport},
                     user.get(), summary ? summary : &local);
  }

  // Two exports (so Copias holds a backup), a SOLUC from Horalia and a file
  // of the user's; made once, then written back from its bytes.
  void MakeFolder() {
    ASSERT_TRUE(quiet_.RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(quiet_.CreateDirectories(workdir_).ok());
    if (folder_.empty()) {
      ASSERT_TRUE(Export(&quiet_, kOldSchool).ok());
      ASSERT_TRUE(Export(&quiet_, kSchool).ok());
      testing::WriteBytes(access::JoinPath(workdir_, "SOLUC.DBF"),
                          "la solucion de Horalia");
      testing::WriteBytes(access::JoinPath(workdir_, "Notas.txt"),
                          "de Horalia");
      folder_ = FolderBytes(workdir_);
      return;
    }
    for (const auto& [name, bytes] : folder_) {
      const std::string path = access::JoinPath(workdir_, name);
      if (name.back() == '/')
        ASSERT_TRUE(
            quiet_.CreateDirectories(path.substr(0, path.size() - 1)).ok());
    }
    for (const auto& [name, bytes] : folder_) {
      if (name.back() != '/')
        testing::WriteBytes(access::JoinPath(workdir_, name), bytes);
    }
  }

  // A third export whose disk goes away after its journal and its first
  // move: the journal, the staging folder and a mixed set stay. Returns the
  // journal.
  std::string LeaveAPendingCommit() {
    for (int k = pending_at_; k < 400; ++k) {
      MakeFolder();
      testing::FaultEnv env;
      env.FixClock(kNow);
      env.FailFrom(k);
      (void)Export(&env, kOldSchool);
      if (!quiet_.FileExists(Journal())) continue;
      // Wanted: at least one new table already in place.
      if (testing::ReadBytes(access::JoinPath(workdir_, "PROFT.DBF")) !=
          folder_.at("PROFT.DBF")) {
        pending_at_ = k;
        return testing::ReadBytes(Journal());
      }
    }
    ADD_FAILURE() << "no failure left a pending commit";
    return std::string();
  }

  std::string Journal() const {
    return access::JoinPath(workdir_, workdir::kJournalName);
  }

  testing::TempFolder dir_;
  std::string workdir_, source_;
  testing::FaultEnv quiet_;
  Bytes folder_;  // the starting folder's bytes, once made
  int pending_at_ =
      0;  // the first failing operation that leaves a pending commit
};

// Journals no commit writes: recovery refuses them, naming the journal and
// saying what to do, and every file stays byte for byte as it was; so does
// a trial export, and so does a real one (which must refuse too).
TEST_F(JournalTest, AJournalThatDoesNotProveItselfChangesNothing) {
  const std::string real = LeaveAPendingCommit();
  ASSERT_FALSE(real.empty());
  const std::string body = Body(real);
  const struct {
    const char* name;
    std::string journal;
  } kCases[] = {
      {"hand-written, of the earlier version",
       "pontevia-journal 1\nstaging Copias\nbackup \nbackups-existed 0\nnew "
       "SOLUC.DBF\n"
       "new ASIGNOMT.DBF\nend\n"},
      {"Copias as staging",
       Signed("pontevia-journal 2\nstaging Copias\nbackup \nbackups-existed 0\n"
              "new ASIGNOMT.DBF 10 0123456789abcdef\nend\n")},
      {"a file that is not a table",
       Signed(Replace(body, "\nend\n",
                      "\nnew SOLUC.DBF 22 0123456789abcdef\nend\n"))},
      {"a staging folder by another pattern",
       Signed(Replace(body, "staging Pontevia-", "staging Pontevia."))},
      {"a parent folder",
       Signed(Replace(body, "staging Pontevia-", "staging ../Pontevia-"))},
      {"a separator in a name",
       Signed(Replace(body, "new ASIGNOMT.DBF", "new ../ASIGNOMT.DBF"))},
      {"a backup outside Copias",
       Signed(Replace(body, "backup 2", "backup ../2"))},
      {"a name twice",
       Signed(Replace(body, "\nend\n",
                      "\nnew PROFT.DBF 1 0123456789abcdef\nend\n"))},
      {"a bad checksum", Replace(real, "check ", "check 0")},
      {"a changed body",
       Replace(real, "backups-existed 1", "backups-existed 0")},
      {"cut short", real.substr(0, real.size() - 5)},
      {"empty", ""},
      // Signed and well named, but nothing it names is there: neither way
      // can finish.
      {"a staging folder and a backup that do not exist",
       Signed(Replace(Replace(body, "staging Pontevia-", "staging Pontevia-0"),
                      "backup 2", "backup 1"))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LeaveAPendingCommit();
    testing::WriteBytes(Journal(), c.journal);
    const Bytes before = FolderBytes(workdir_);

    std::string note;
    Status s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                             access::WorkingTableSet(), &note);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(workdir::kJournalName), std::string::npos)
        << s.message();
    EXPECT_NE(s.message().find("No se ha cambiado nada"), std::string::npos)
        << s.message();
    ASSERT_EQ(FolderDifference(before, FolderBytes(workdir_)), "")
        << s.message();

    for (const bool trial : {true, false}) {
      Status run = Export(&quiet_, kSchool, trial);
      EXPECT_FALSE(run.ok());
      EXPECT_NE(run.message().find(workdir::kJournalName), std::string::npos)
          << run.message();
      ASSERT_EQ(FolderDifference(before, FolderBytes(workdir_)), "")
          << "trial " << trial;
    }
  }
}

// A signed journal that says Copias did not exist before: the commit is
// undone, and every backup already in Copias stays as it was (Copias goes
// only when it is empty again).
TEST_F(JournalTest, CopiasIsNeverRemovedWhole) {
  const std::string real = LeaveAPendingCommit();
  testing::WriteBytes(Journal(), Signed(Replace(Body(real), "backups-existed 1",
                                                "backups-existed 0")));
  Bytes backups;
  for (const auto& [name, bytes] : FolderBytes(workdir_)) {
    if (name.rfind("Copias/", 0) == 0) backups[name] = bytes;
  }
  ASSERT_FALSE(backups.empty());
  std::string note;
  Status s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                           access::WorkingTableSet(), &note);
  ASSERT_TRUE(s.ok()) << s.message();
  const Bytes after = FolderBytes(workdir_);
  for (const auto& [name, bytes] : backups) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), bytes) << name;
  }
  EXPECT_EQ(FolderDifference(folder_, after), "") << "the old set is not back";
}

// A real pending commit, a table Horalia saved into after the crash: the
// old set comes back and the changed table is kept in a dated folder of
// Copias, named in the note that reaches the next report.
TEST_F(JournalTest, ATableChangedAfterTheCrashIsKeptInCopias) {
  LeaveAPendingCommit();
  const std::string proft = access::JoinPath(workdir_, "PROFT.DBF");
  const std::string changed =
      testing::ReadBytes(proft) + "guardado por Horalia";
  testing::WriteBytes(proft, changed);

  std::string note;
  Status s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                           access::WorkingTableSet(), &note);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_NE(note.find("PROFT.DBF"), std::string::npos) << note;
  EXPECT_FALSE(quiet_.FileExists(Journal()));
  int found = 0;
  for (const auto& [name, bytes] : FolderBytes(workdir_)) {
    if (bytes == changed) {
      ++found;
      EXPECT_EQ(name.rfind("Copias/2026", 0), 0u) << name;
    }
  }
  EXPECT_EQ(found, 1);
  // Kept like any backup: the next export reads and prunes it as one.
  EXPECT_EQ(workdir::BackupFoldersOldestFirst(&quiet_, workdir_).size(), 2u);
  ExportSummary summary;
  s = Export(&quiet_, kSchool, false, &summary);
  ASSERT_TRUE(s.ok()) << s.message();
}

// A trial with a commit pending tells it and what the next real run will do,
// and changes nothing but its own report; the real run then undoes it.
TEST_F(JournalTest, ATrialLeavesAPendingCommitAsItIs) {
  LeaveAPendingCommit();
  const Bytes before = FolderBytes(workdir_);
  ExportSummary summary;
  Status s = Export(&quiet_, kSchool, true, &summary);
  ASSERT_TRUE(s.ok()) << s.message();
  Bytes after = FolderBytes(workdir_);
  after.erase("Informe de exportación (prueba).html");
  Bytes expected = before;
  expected.erase("Informe de exportación (prueba).html");
  EXPECT_EQ(FolderDifference(expected, after), "");
  bool told = false;
  for (const std::string& w : summary.warnings) {
    told = told || (w.find("Pontevia.journal") != std::string::npos &&
                    w.find("repondrá") != std::string::npos);
  }
  EXPECT_TRUE(told);

  std::string note;
  s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                    access::WorkingTableSet(), &note);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(quiet_.FileExists(Journal()));
}

// When the old copies are gone but every new file is whole, recovery
// finishes the new set instead; when it can do neither, it names what is
// missing and touches nothing.
TEST_F(JournalTest, WithoutTheOldCopiesTheNewSetIsFinished) {
  const std::string journal = LeaveAPendingCommit();
  const std::string staging = journal.substr(journal.find("staging ") + 8, 29);
  const std::string copies =
      access::JoinPath(access::JoinPath(workdir_, staging), "Copia");
  ASSERT_TRUE(quiet_.DirectoryExists(copies)) << copies;
  // One copy damaged: the way back is closed.
  testing::WriteBytes(access::JoinPath(copies, "PROFT.DBF"), "estropeada");
  const Bytes staged = FolderBytes(access::JoinPath(workdir_, staging));

  std::string note;
  Status s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                           access::WorkingTableSet(), &note);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_NE(note.find("tablas nuevas"), std::string::npos) << note;
  const Bytes after = FolderBytes(workdir_);
  for (const auto& [name, bytes] : staged) {
    if (name.rfind("Copia/", 0) == 0 || name.back() == '/') continue;
    EXPECT_EQ(after.at(name), bytes) << name;
  }
  // The damaged copies are not thrown away with the staging folder.
  int kept = 0;
  for (const auto& [name, bytes] : after) kept += bytes == "estropeada";
  EXPECT_EQ(kept, 1);

  // Now with the staged files gone as well: nothing can finish.
  LeaveAPendingCommit();
  const std::string again = testing::ReadBytes(Journal());
  const std::string staging2 = again.substr(again.find("staging ") + 8, 29);
  const std::string copies2 =
      access::JoinPath(access::JoinPath(workdir_, staging2), "Copia");
  testing::WriteBytes(access::JoinPath(copies2, "PROFT.DBF"), "estropeada");
  std::vector<std::string> staged_names;
  ASSERT_TRUE(
      quiet_.ListDirectory(access::JoinPath(workdir_, staging2), &staged_names)
          .ok());
  for (const std::string& name : staged_names) {
    if (name != "Copia")
      ASSERT_TRUE(quiet_
                      .RemoveFile(access::JoinPath(
                          access::JoinPath(workdir_, staging2), name))
                      .ok());
  }
  const Bytes before = FolderBytes(workdir_);
  s = workdir::RecoverWorkingFolder(&quiet_, workdir_,
                                    access::WorkingTableSet(), &note);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(workdir::kJournalName), std::string::npos)
      << s.message();
  EXPECT_NE(s.message().find("PROFT.DBF"), std::string::npos) << s.message();
  EXPECT_EQ(FolderDifference(before, FolderBytes(workdir_)), "");
}

}  // namespace
}  // namespace pontevia::exporter
