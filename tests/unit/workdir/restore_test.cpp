// Going back to a backup of Copias: the list, the restore as one commit that
// keeps the replaced set, and the refusals that change nothing.
#include "workdir/restore.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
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
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"

namespace pontevia::workdir {
namespace {

using testing::FolderBytes;
using testing::FolderDifference;
using Bytes = std::map<std::string, std::string>;

// Three schools, one subject more each time, so each set of tables differs.
constexpr const char* kSchools[] = {
    "<CENTRE><MATERIES><MATERIA codi='1001' curs='C1' "
    "descripcio='Matemàtiques' curta='MAT'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS></CENTRE>",
    "<CENTRE><MATERIES><MATERIA codi='1001' curs='C1' "
    "descripcio='Matemàtiques' curta='MAT'/>"
    "<MATERIA codi='1002' curs='C1' descripcio='Física' "
    "curta='FIS'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS></CENTRE>",
    "<CENTRE><MATERIES><MATERIA codi='1001' curs='C1' "
    "descripcio='Matemàtiques' curta='MAT'/>"
    "<MATERIA codi='1002' curs='C1' descripcio='Física' curta='FIS'/>"
    "<MATERIA codi='1003' curs='C1' descripcio='Química' "
    "curta='QUI'/></MATERIES>"
    "<PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/></CURS></CURSOS></CENTRE>",
};

std::tm At(int hour) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = hour;
  return t;
}

// The set's files at the top of a folder's bytes: what Horalia works on.
Bytes SetOf(const Bytes& folder) {
  Bytes out;
  for (const auto& [name, bytes] : folder) {
    if (name.find('/') == std::string::npos && name != "Notas.txt")
      out[name] = bytes;
  }
  return out;
}

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest()
      : workdir_(dir_.File("HTEMP")),
        copies_(access::JoinPath(workdir_, "Copias")) {
    EXPECT_TRUE(env_.CreateDirectories(workdir_).ok());
  }

  // Export i of kSchools at hour 10 + i, each from a file of its own name.
  void ExportSchool(int i) {
    env_.FixClock(At(10 + i));
    const std::string source = dir_.File("centre" + std::to_string(i) + ".xml");
    testing::WriteBytes(source, kSchools[i]);
    auto user = testing::CompletingUser({{"C1", {"ESO", "1"}}});
    exporter::ExportSummary summary;
    ASSERT_TRUE(exporter::RunExport(
                    &env_,
                    {source, workdir_, false, {}, report::WriteExportReport},
                    user.get(), &summary)
                    .ok());
  }

  std::vector<workdir::Backup> List() {
    std::unique_ptr<WorkingFolder> folder;
    EXPECT_TRUE(
        WorkingFolder::Open(&env_, workdir_, access::WorkingTableSet(), &folder)
            .ok());
    std::vector<workdir::Backup> backups;
    EXPECT_TRUE(
        ListBackups(&env_, workdir_, access::WorkingTableSet(), &backups).ok());
    return backups;
  }

  Status Restore(const std::string& stamp, RestoreResult* result) {
    return RestoreBackup(&env_, workdir_, access::WorkingTableSet(), stamp, {},
                         result);
  }

  std::string BackupPath(const std::string& stamp) {
    return access::JoinPath(copies_, stamp);
  }

  testing::TempFolder dir_;
  std::string workdir_, copies_;
  testing::FaultEnv
      env_;  // the real file system, its flushes counted but not made
};

TEST_F(RestoreTest,
       ThreeExportsThenTheOldestBackupComesBackAndTheReplacedSetIsKept) {
  Bytes sets[3];
  for (int i = 0; i < 3; ++i) {
    ExportSchool(i);
    sets[i] = SetOf(FolderBytes(workdir_));
  }
  testing::WriteBytes(access::JoinPath(workdir_, "Notas.txt"), "de Horalia");

  // The second and third exports kept the first and second sets.
  const std::vector<workdir::Backup> backups = List();
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0].stamp, "20261213-120000");
  const workdir::Backup& oldest = backups[1];
  EXPECT_EQ(oldest.stamp, "20261213-110000");
  EXPECT_EQ(WhenInWords(oldest.when),
            "13 de diciembre de 2026, a las 11:00:00");
  EXPECT_EQ(oldest.problem, "");
  ASSERT_EQ(oldest.tables.size(), 8u);
  EXPECT_EQ(oldest.tables[0].name, "ASIGNOMT");
  EXPECT_EQ(oldest.tables[0].records, 1);  // one subject in the first school
  EXPECT_EQ(backups[0].tables[0].records, 2);
  // What made the first set: the export's report, kept with its tables.
  std::string html;
  ASSERT_TRUE(
      env_.ReadFile(access::JoinPath(oldest.path, access::kExportReportName),
                    &html)
          .ok());
  EXPECT_EQ(report::SourceNamedInExportReport(html), dir_.File("centre0.xml"));

  env_.FixClock(At(13));
  RestoreResult result;
  Status s = Restore(oldest.stamp, &result);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(FolderDifference(sets[0], SetOf(FolderBytes(workdir_))), "");
  EXPECT_EQ(result.replaced_backup, BackupPath("20261213-130000"));
  EXPECT_EQ(FolderDifference(sets[2], FolderBytes(result.replaced_backup)), "");
  // The restored backup stays, so the step can be taken again.
  EXPECT_EQ(FolderDifference(sets[0], FolderBytes(oldest.path)), "");
  EXPECT_EQ(testing::ReadBytes(access::JoinPath(workdir_, "Notas.txt")),
            "de Horalia");

  // And undone: the set the restore replaced comes back the same way.
  env_.FixClock(At(14));
  ASSERT_TRUE(Restore("20261213-130000", &result).ok());
  EXPECT_EQ(FolderDifference(sets[2], SetOf(FolderBytes(workdir_))), "");
}

// A backup of an earlier version has no file of retired codes nor report:
// the ones in the working folder described the replaced set and go with it.
TEST_F(RestoreTest, CompanionsTheBackupLacksLeaveWithTheReplacedSet) {
  ExportSchool(0);
  ExportSchool(1);
  const std::string stamp = "20261213-110000";
  for (const char* name :
       {exporter::kExportStateName, access::kExportReportName}) {
    ASSERT_TRUE(
        env_.RemoveFile(access::JoinPath(BackupPath(stamp), name)).ok());
  }
  env_.FixClock(At(13));
  RestoreResult result;
  ASSERT_TRUE(Restore(stamp, &result).ok());
  EXPECT_EQ(FolderDifference(FolderBytes(BackupPath(stamp)),
                             SetOf(FolderBytes(workdir_))),
            "");
  EXPECT_TRUE(env_.FileExists(
      access::JoinPath(result.replaced_backup, exporter::kExportStateName)));
}

// Two exports within one second name the second backup "-2"; the tenth
// comes after the ninth, and a count with more digits than a number holds,
// made by hand, is listed rather than stopping the run.
TEST_F(RestoreTest, BackupsOfOneSecondAreListedByTheirCount) {
  for (const char* name :
       {"20261213-110000", "20261213-110000-10", "20261213-110000-2",
        "20261213-110000-99999999999999999999", "20261213-105959"}) {
    ASSERT_TRUE(env_.CreateDirectories(BackupPath(name)).ok());
  }
  std::vector<std::string> stamps;
  for (const workdir::Backup& b : List()) stamps.push_back(b.stamp);
  EXPECT_EQ(stamps,
            (std::vector<std::string>{"20261213-110000-99999999999999999999",
                                      "20261213-110000-10", "20261213-110000-2",
                                      "20261213-110000", "20261213-105959"}));
}

TEST_F(RestoreTest, RefusalsNameWhatIsWrongAndChangeNothing) {
  const std::string stamp = "20261213-110000";
  const struct {
    const char* why;
    std::function<void(std::unique_ptr<access::FileLock>*)> damage;
    std::string restore;
    StatusCode code;
    const char* named;
  } kCases[] = {
      {"a table missing",
       [&](auto*) {
         ASSERT_TRUE(
             env_.RemoveFile(access::JoinPath(BackupPath(stamp), "MATIB.DBF"))
                 .ok());
       },
       stamp, StatusCode::kCorrupt, "falta la tabla MATIB.DBF"},
      {"an index the table says it has, missing",
       [&](auto*) {
         ASSERT_TRUE(
             env_.RemoveFile(access::JoinPath(BackupPath(stamp), "MATIB.MDX"))
                 .ok());
       },
       stamp, StatusCode::kCorrupt, "MATIB.MDX"},
      {"a header that counts more records than the file holds",
       [&](auto*) {
         const std::string path =
             access::JoinPath(BackupPath(stamp), "PROFT.DBF");
         std::string bytes = testing::ReadBytes(path);
         bytes[5] = '\x7f';
         testing::WriteBytes(path, bytes);
       },
       stamp, StatusCode::kCorrupt, "PROFT.DBF"},
      {"a table cut to nothing",
       [&](auto*) {
         testing::WriteBytes(access::JoinPath(BackupPath(stamp), "AULAT.DBF"),
                             "");
       },
       stamp, StatusCode::kCorrupt, "AULAT.DBF"},
      {"no such backup", [](auto*) {}, "20261213-090000", StatusCode::kNotFound,
       "20261213-090000"},
      {"a working table Horalia holds open",
       [&](std::unique_ptr<access::FileLock>* held) {
         ASSERT_TRUE(env_.LockFile(access::JoinPath(workdir_, "GRUPOST.DBF"),
                                   access::ShareMode::kExclusive, held)
                         .ok());
       },
       stamp, StatusCode::kLocked, "GRUPOST.DBF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(env_.RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(env_.CreateDirectories(workdir_).ok());
    ExportSchool(0);
    ExportSchool(1);
    // Windows keeps every other open out of a table held exclusively, this
    // test's own reading included, so the held case is read before the hold.
    const Bytes unheld = FolderBytes(workdir_);
    std::unique_ptr<access::FileLock> held;
    c.damage(&held);
    const Bytes before = held ? unheld : FolderBytes(workdir_);
    bool asked = false;
    RestoreResult result;
    Status s = RestoreBackup(
        &env_, workdir_, access::WorkingTableSet(), c.restore,
        [&asked](const workdir::Backup&, const std::vector<std::string>&) {
          asked = true;
          return true;
        },
        &result);
    held.reset();
    EXPECT_EQ(s.code(), c.code) << s.message();
    EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("No se ha cambiado nada."), std::string::npos)
        << s.message();
    EXPECT_FALSE(asked) << "asked before every check had passed";
    EXPECT_EQ(FolderDifference(before, FolderBytes(workdir_)), "");
  }
}

}  // namespace
}  // namespace pontevia::workdir
