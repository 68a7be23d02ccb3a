// The export run as a whole: the fixed order, the staging of the eight tables,
// the backup of the tables replaced, and that every failure leaves the
// working folder byte for byte as it was.
#include "export/export_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/warning_log.h"
#include "export/working_tables.h"
#include "facts/export_state.h"
#include "files/env.h"
#include "report/export_report.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/fault_env.h"
#include "unit/testutil/temp_folder.h"
#include "workdir/working_folder.h"

namespace pontevia::exporter {
namespace {

using testing::FolderBytes;
using testing::ReadTableText;
using testing::ScriptedUser;
using testing::Showing;
using Levels = std::map<std::string, std::pair<std::string, std::string>>;

constexpr char kSchool[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CENTRE codi='07000001'>\n"
    " <MATERIES>\n"
    "  <MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>\n"
    "  <MATERIA codi='1002' curs='C2' descripcio='Matemàtiques II' "
    "curta='MAT'/>\n"
    " </MATERIES>\n"
    " <ACTIVITATS><ACTIVITAT codi='GUARD' descripcio='Guàrdia' "
    "curta='GUARDIA'/></ACTIVITATS>\n"
    " <PLACES><PLACA codi='P1' descripcio='Plaça 1' curta='JMR'/></PLACES>\n"
    " <AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>\n"
    " <CURSOS>\n"
    "  <CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' nom='A'/><GRUP "
    "codi='102' nom='B'/></CURS>\n"
    "  <CURS codi='C2' descripcio='2n Batxillerat'><GRUP codi='901' "
    "nom='A'/></CURS>\n"
    " </CURSOS>\n"
    "</CENTRE>\n";

const Levels kLevels = {{"C1", {"ESO", "1"}}, {"C2", {"BATX", "2"}}};

constexpr const char* kTables[] = {"ASIGNOMT", "PROFT", "AULAT", "CURSOST",
                                   "GRUPOST",  "MATIB", "ASIGT", "DIASHORAST"};

class ExportRunTest : public ::testing::Test {
 protected:
  ExportRunTest() {
    workdir_ = dir_.File("HTEMP");
    source_ = dir_.File("centre.xml");
    EXPECT_TRUE(env_->CreateDirectories(workdir_).ok());
    testing::WriteBytes(source_, kSchool);
  }

  Status Run(UserInteraction* ui, ExportSummary* summary = nullptr,
             access::Env* env = nullptr) {
    ExportSummary local;
    return RunExport(env ? env : &unflushed_,
                     {source_, workdir_, false, {}, report::WriteExportReport},
                     ui, summary ? summary : &local);
  }

  // An earlier export, so there are tables to replace.
  void ExportOnce(const std::string& xml = kSchool) {
    testing::WriteBytes(source_, xml);
    auto user = testing::CompletingUser(kLevels);
    Status s = Run(user.get());
    ASSERT_TRUE(s.ok()) << s.message();
    testing::WriteBytes(source_, kSchool);
  }

  access::Env* env_ = access::Env::Default();
  // The real file system without its flushes, which only a power cut would
  // show and which make the loops below crawl on a real disk.
  testing::FaultEnv unflushed_;
  testing::TempFolder dir_;
  std::string workdir_;
  std::string source_;
};

TEST_F(ExportRunTest, WritesTheEightTablesInOrderTheirReportAndNothingElse) {
  auto user = testing::CompletingUser(kLevels);
  ExportSummary summary;
  Status s = Run(user.get(), &summary);
  ASSERT_TRUE(s.ok()) << s.message();

  std::vector<std::string> counts;
  for (const TableCount& c : summary.tables)
    counts.push_back(c.table + "=" + std::to_string(c.records));
  EXPECT_EQ(counts, (std::vector<std::string>{
                        "ASIGNOMT=3", "PROFT=1", "AULAT=1", "CURSOST=2",
                        "GRUPOST=3", "MATIB=2", "ASIGT=3", "DIASHORAST=0"}));
  EXPECT_TRUE(summary.warnings.empty());
  EXPECT_FALSE(summary.forced_exit);
  EXPECT_TRUE(summary.backup_folder.empty());  // nothing was replaced

  std::vector<std::string> files;
  for (const auto& [name, bytes] : FolderBytes(workdir_)) files.push_back(name);
  EXPECT_EQ(files,
            (std::vector<std::string>{
                "ASIGNOMT.DBF", "ASIGT.DBF", "AULAT.DBF", "CURSOST.DBF",
                "DIASHORAST.DBF", "GRUPOST.DBF", "Informe de exportación.html",
                "MATIB.DBF", "MATIB.MDX", "PROFT.DBF", "Pontevia.codigos"}));
  EXPECT_EQ(summary.report_path,
            access::JoinPath(workdir_, "Informe de exportación.html"));
  EXPECT_EQ(ReadTableText(workdir_, "GRUPOST").Column("ABREV"),
            (std::vector<std::string>{"ESO1A", "ESO1B", "BATX2A"}));
  EXPECT_EQ(ReadTableText(workdir_, "CURSOST").Column("NIVEL"),
            (std::vector<std::string>{"ESO", "BATX"}));
}

// Levels and courses come back from the previous export: the dialog opens
// showing them, a course new to GestIB's file is the only one left to type,
// and a courses table of another school offers nothing.
TEST_F(ExportRunTest, LevelsAndCoursesAreRememberedFromThePreviousExport) {
  const std::string renamed = std::string(kSchool).replace(
      std::string(kSchool).find("codi='C2'"), 9, "codi='C3'");
  const std::string other_school = std::string(kSchool).replace(
      std::string(kSchool).find("codi='C1'"), 9, "codi='X1'");
  const struct {
    const char* why;
    std::string before;   // the school of the previous export
    bool only_in_copies;  // its CURSOST removed from the working folder
    std::string now;      // the school exported now
    std::vector<std::string>
        shown;  // NIVEL/CURSO per course as the dialog opens
    int64_t remembered;
  } kCases[] = {
      {"the same school again",
       kSchool,
       false,
       kSchool,
       {"ESO/1", "BATX/2"},
       2},
      {"a course renamed in GestIB",
       kSchool,
       false,
       renamed,
       {"ESO/1", "/"},
       1},
      {"another school's courses",
       other_school,
       false,
       kSchool,
       {"/", "BATX/2"},
       1},
      {"only the copy in Copias",
       kSchool,
       true,
       kSchool,
       {"ESO/1", "BATX/2"},
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(env_->RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(env_->CreateDirectories(workdir_).ok());
    {
      testing::WriteBytes(source_, c.before);
      auto first = testing::CompletingUser(
          {{"C1", {"ESO", "1"}}, {"C2", {"BATX", "2"}}, {"X1", {"ESO", "1"}}});
      ASSERT_TRUE(Run(first.get()).ok());
    }
    if (c.only_in_copies) {
      // A second export leaves the first one's tables in Copias; then the
      // working folder loses its courses table.
      auto again = testing::CompletingUser(kLevels);
      ASSERT_TRUE(Run(again.get()).ok());
      ASSERT_TRUE(
          env_->RemoveFile(access::JoinPath(workdir_, "CURSOST.DBF")).ok());
    }
    const auto before = testing::FolderBytes(workdir_);

    testing::WriteBytes(source_, c.now);
    std::vector<std::string> shown;
    testing::Showing showing;
    showing.edit = [&shown](std::vector<CourseRow>* rows) {
      for (CourseRow& row : *rows) {
        shown.push_back(row.nivel + "/" + row.curso);
        if (row.nivel.empty())
          row = CourseRow{row.codi, row.descripcio, "FPB", "1"};
      }
    };
    testing::ScriptedUser user({showing});
    ExportSummary summary;
    Status s = Run(&user, &summary);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(summary.remembered_courses, c.remembered);
    if (c.now == c.before && !c.only_in_copies) {
      // Nothing typed, nothing changed: the same tables, byte for byte.
      const auto after = testing::FolderBytes(workdir_);
      for (const char* table : kTables) {
        const std::string name = std::string(table) + ".DBF";
        EXPECT_EQ(after.at(name), before.at(name)) << name;
      }
    }
  }
}

// The dialog edits the courses table of this run, and the groups are coded
// from what it holds, not from any other courses table (an older one in the
// working folder, or one on another drive).
TEST_F(ExportRunTest, GroupsReadTheCoursesTableTheDialogEdited) {
  ExportOnce();
  auto user =
      testing::CompletingUser({{"C1", {"CFGM", "2"}}, {"C2", {"FPB", "1"}}});
  ASSERT_TRUE(Run(user.get()).ok());
  ASSERT_EQ(user->folders.size(), 1u);
  EXPECT_NE(user->folders[0], workdir_);
  EXPECT_EQ(ReadTableText(workdir_, "GRUPOST").Column("ABREV"),
            (std::vector<std::string>{"CFGM2A", "CFGM2B", "FPB1A"}));
}

TEST_F(ExportRunTest, ReplacedTablesAreBackedUpAndStaleIndexesRemoved) {
  ExportOnce();
  testing::WriteBytes(access::JoinPath(workdir_, "PROFT.MDX"),
                      "un indice viejo");
  testing::WriteBytes(access::JoinPath(workdir_, "Notas.txt"), "de Horalia");
  const auto before = FolderBytes(workdir_);

  auto user = testing::CompletingUser(kLevels);
  ExportSummary summary;
  ASSERT_TRUE(Run(user.get(), &summary).ok());
  ASSERT_FALSE(summary.backup_folder.empty());
  const auto after = FolderBytes(workdir_);
  EXPECT_EQ(after.count("PROFT.MDX"), 0u);
  EXPECT_EQ(after.at("Notas.txt"), "de Horalia");
  for (const auto& [name, bytes] : after) {
    if (name != kExportStateName)
      EXPECT_NE(name.rfind("Pontevia", 0), 0u) << name << " left behind";
  }

  const auto backup = FolderBytes(summary.backup_folder);
  std::vector<std::string> backed_up;
  for (const auto& [name, bytes] : backup) {
    backed_up.push_back(name);
    EXPECT_EQ(bytes, before.at(name)) << name;
  }
  // Eight tables, MATIB.MDX, the stale PROFT.MDX, the codes they retired,
  // and the report that told of them.
  EXPECT_EQ(backed_up.size(), 12u);
  EXPECT_EQ(backup.count(kExportStateName), 1u);
  EXPECT_EQ(backup.count("Informe de exportación.html"), 1u);
  EXPECT_NE(after.at("Informe de exportación.html"),
            before.at("Informe de exportación.html"));
  EXPECT_EQ(backup.count("Notas.txt"), 0u);
}

// A trial builds everything, asks the user the same, and leaves only its
// report: the working folder is otherwise byte for byte as it was, whether
// it was empty or held an earlier export (with its report).
TEST_F(ExportRunTest, TrialChangesNothingButItsReport) {
  constexpr char kTrialReport[] = "Informe de exportación (prueba).html";
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier export" : "empty folder");
    ASSERT_TRUE(env_->RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(env_->CreateDirectories(workdir_).ok());
    if (earlier) ExportOnce();
    const auto before = FolderBytes(workdir_);

    auto user =
        testing::CompletingUser({{"C1", {"CFGM", "2"}}, {"C2", {"FPB", "1"}}});
    ExportSummary summary;
    Status s = RunExport(
        &unflushed_,
        {source_, workdir_, /*trial=*/true, {}, report::WriteExportReport},
        user.get(), &summary);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(user->questions, 1);
    EXPECT_EQ(summary.tables.size(), 8u);
    EXPECT_TRUE(summary.backup_folder.empty());

    auto after = FolderBytes(workdir_);
    ASSERT_EQ(after.count(kTrialReport), 1u);
    EXPECT_EQ(summary.report_path, access::JoinPath(workdir_, kTrialReport));
    // What the trial would have given the groups is in its report.
    EXPECT_NE(after[kTrialReport].find("<td>CFGM2A</td>"), std::string::npos);
    after.erase(kTrialReport);
    EXPECT_EQ(testing::FolderDifference(before, after), "");
  }
}

// Once the new tables are in, a report that cannot be written costs only the
// report and is told; a trial, whose report is all it makes, fails.
// The report goes in with the tables it describes, by the same commit: a
// report that cannot be put in place stops the export, and nothing changes.
TEST_F(ExportRunTest, AReportThatCannotBeWrittenStopsTheRunAndChangesNothing) {
  for (bool trial : {false, true}) {
    SCOPED_TRACE(trial ? "trial" : "export");
    ASSERT_TRUE(env_->RemoveDirectoryTree(workdir_).ok());
    // A folder where the report goes: nothing can be renamed over it.
    const std::string report = access::JoinPath(
        workdir_, trial ? "Informe de exportación (prueba).html"
                        : "Informe de exportación.html");
    ASSERT_TRUE(
        env_->CreateDirectories(access::JoinPath(report, "dentro")).ok());

    auto user = testing::CompletingUser(kLevels);
    ExportSummary summary;
    Status s = RunExport(
        &unflushed_, {source_, workdir_, trial, {}, report::WriteExportReport},
        user.get(), &summary);
    EXPECT_TRUE(summary.report_path.empty());
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(trial ? "no se ha podido escribir su informe"
                                     : "Informe de exportación.html"),
              std::string::npos)
        << s.message();
    EXPECT_FALSE(env_->FileExists(access::JoinPath(workdir_, "GRUPOST.DBF")));
    EXPECT_TRUE(summary.backup_folder.empty());
  }
}

// A table written by a program that names its files in lower case is still
// the one replaced: afterwards one file of that name is left, and it is new.
TEST_F(ExportRunTest, ReplacesTablesWhateverTheLetterCaseOfTheirNames) {
  testing::WriteBytes(access::JoinPath(workdir_, "asignomt.dbf"),
                      "tabla vieja");
  auto user = testing::CompletingUser(kLevels);
  ExportSummary summary;
  ASSERT_TRUE(Run(user.get(), &summary).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(env_->ListDirectory(workdir_, &names).ok());
  int subjects_files = 0;
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    subjects_files += upper == "ASIGNOMT.DBF";
  }
  EXPECT_EQ(subjects_files, 1);
  EXPECT_EQ(ReadTableText(workdir_, "ASIGNOMT").rows.size(), 3u);
  EXPECT_EQ(testing::ReadBytes(
                access::JoinPath(summary.backup_folder, "asignomt.dbf")),
            "tabla vieja");
}

TEST_F(ExportRunTest, KeepsTheNewestTenBackups) {
  ExportOnce();
  for (int i = 10; i < 22; ++i) {
    ASSERT_TRUE(
        env_
            ->CreateDirectories(access::JoinPath(
                workdir_, "Copias/200001" + std::to_string(i) + "-120000"))
            .ok());
  }
  ASSERT_TRUE(
      env_->CreateDirectories(access::JoinPath(workdir_, "Copias/mis copias"))
          .ok());
  auto user = testing::CompletingUser(kLevels);
  ExportSummary summary;
  ASSERT_TRUE(Run(user.get(), &summary).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(
      env_->ListDirectory(access::JoinPath(workdir_, "Copias"), &names).ok());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "20000113-120000");  // 10..12 pruned
  EXPECT_EQ(names[8], "20000121-120000");
  EXPECT_NE(summary.backup_folder.find(names[9]), std::string::npos);
  EXPECT_EQ(names.back(), "mis copias");
}

// A document that is not what the export needs must not replace Horalia's
// tables with empty ones.
TEST_F(ExportRunTest, RejectsBrokenOrForeignDocumentsTouchingNothing) {
  ExportOnce();
  const auto before = FolderBytes(workdir_);
  const struct {
    const char* why;
    const char* xml;
    std::vector<const char*> in_message;
  } kCases[] = {
      {"not well-formed",
       "<?xml version='1.0'?>\n<CENTRE>\n <MATERIES>\n</CENTRE>\n",
       {"centre.xml"}},
      {"empty file", "", {"centre.xml"}},
      {"another root element",
       "<?xml version='1.0'?><HORARI><SESSIONS/></HORARI>",
       {"centre.xml", "HORARI", "CENTRE", "Parece un horario"}},
      {"a root of another program",
       "<?xml version='1.0'?><LIBRES/>",
       {"centre.xml", "LIBRES", "CENTRE"}},
      // A CENTRE with no school in it would empty every table Horalia
      // works on.
      {"an empty CENTRE",
       "<?xml version='1.0'?><CENTRE/>",
       {"centre.xml", "ninguna materia"}},
      {"a CENTRE of other elements and activities only",
       "<?xml version='1.0'?><CENTRE><ALTRES/><ACTIVITATS><ACTIVITAT codi='G' "
       "descripcio='Guàrdia' "
       "curta='G'/></ACTIVITATS><MATERIES/></CENTRE>",
       {"centre.xml", "ningún profesor"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::WriteBytes(source_, c.xml);
    ScriptedUser user;
    Status s = Run(&user);
    EXPECT_EQ(s.code(), StatusCode::kBadInput);
    for (const char* part : c.in_message)
      EXPECT_NE(s.message().find(part), std::string::npos) << s.message();
    if (std::string(c.why) == "not well-formed" &&
        testing::kXmlFaultsHaveLines) {
      EXPECT_NE(s.message().find("línea"), std::string::npos) << s.message();
    }
    EXPECT_TRUE(user.force_exit_offered.empty()) << "the dialog was shown";
    EXPECT_EQ(testing::FolderDifference(before, FolderBytes(workdir_)), "");
  }
}

// Whatever the export leaves out or cannot give a code of its own is named
// in a warning that says what to do; nothing vanishes in silence.
TEST_F(ExportRunTest, EveryElementLeftOutOrWithoutACodeIsNamed) {
  testing::WriteBytes(
      source_,
      "<CENTRE><MATERIES>"
      "<MATERIA codi='1001' curs='C9' descripcio='Llatí' curta='LLA'/>"
      "<MATERIA codi='1002' curs='C3' descripcio='Grec' curta='GRE'/>"
      "<MATERIA codi='' curs='C1' descripcio='Música' curta='MUS'/>"
      "</MATERIES>"
      "<PLACES><PLACA codi='P1' descripcio='Joan' curta=''/></PLACES>"
      "<AULES><AULA codi='A1' descripcio=''/></AULES>"
      "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' nom=' "
      "'/></CURS>"
      "<CURS codi='C3' descripcio='3r ESO'/></CURSOS></CENTRE>");
  auto user =
      testing::CompletingUser({{"C1", {"ESO", "1"}}, {"C3", {"ESO", "3"}}});
  ExportSummary summary;
  ASSERT_TRUE(Run(user.get(), &summary).ok());
  const struct {
    const char* what;
    std::vector<const char*> said;
  } kCases[] = {
      {"a subject whose course is in no CURS",
       {"«Llatí»", "C9", "no está entre los cursos", "vuelva a exportar"}},
      {"a course without groups",
       {"C3", "no tiene ningún grupo", "«Grec»", "Cree los grupos"}},
      {"a subject without a GestIB code",
       {"materia «Música»", "no tiene código de GestIB"}},
      {"a teacher whose abbreviation is empty",
       {"plaza de profesor P1", "sin abreviatura propia"}},
      {"a room whose description is empty",
       {"aula A1", "sin abreviatura propia"}},
      {"a group without a name", {"grupo 101", "no tiene nombre"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    bool found = false;
    for (const std::string& w : summary.warnings) {
      bool all = true;
      for (const char* part : c.said)
        all = all && w.find(part) != std::string::npos;
      found = found || all;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(summary.warnings);
  }
}

// However many warnings the user is told one by one, the summary (and so the
// count the command line prints) holds every one.
TEST_F(ExportRunTest, SummaryKeepsEveryWarning) {
  std::string rooms;
  for (int i = 0; i < 30; ++i)
    rooms += "<AULA codi='A" + std::to_string(i) + "'/>";
  testing::WriteBytes(source_, "<?xml version='1.0'?><CENTRE><AULES>" + rooms +
                                   "</AULES></CENTRE>");
  ScriptedUser user({Showing{}});
  ExportSummary summary;
  ASSERT_TRUE(Run(&user, &summary).ok());
  EXPECT_EQ(summary.warnings.size(), 30u);
  EXPECT_EQ(user.warnings.size(),
            static_cast<size_t>(WarningLog::kFullPerKind) + 1);
}

TEST_F(ExportRunTest, MissingSourceOrWorkingFolder) {
  ScriptedUser user;
  ExportSummary summary;
  Status s =
      RunExport(env_, {dir_.File("no-hay.xml"), workdir_}, &user, &summary);
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "No existe archivo");
  s = RunExport(env_, {"", workdir_}, &user, &summary);
  EXPECT_EQ(s.message(), "No existe archivo");
  s = RunExport(env_, {source_, dir_.File("NOHTEMP")}, &user, &summary);
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_NE(s.message().find("NOHTEMP"), std::string::npos);
  EXPECT_FALSE(env_->DirectoryExists(dir_.File("NOHTEMP")));
}

TEST_F(ExportRunTest, TableHeldByAnotherProgramIsNamedAndNothingChanges) {
  ExportOnce();
  const auto before = FolderBytes(workdir_);
  std::unique_ptr<access::FileLock> held;
  ASSERT_TRUE(env_->LockFile(access::JoinPath(workdir_, "GRUPOST.DBF"),
                             access::ShareMode::kExclusive, &held)
                  .ok());
  auto user = testing::CompletingUser(kLevels);
  Status s = Run(user.get());
  EXPECT_EQ(s.code(), StatusCode::kLocked);
  EXPECT_NE(s.message().find("GRUPOST.DBF"), std::string::npos) << s.message();
  held.reset();
  EXPECT_EQ(testing::FolderDifference(before, FolderBytes(workdir_)), "");
}

TEST_F(ExportRunTest, StoppingAtTheDialogChangesNothing) {
  ExportOnce();
  const auto before = FolderBytes(workdir_);
  struct Stopping : ScriptedUser {
    Status ShowCoursesDialog(access::Env*, const std::string&, bool,
                             CoursesDialogOutcome*) override {
      return Status::Incomplete("Falta el NIVEL o el CURSO de 2 cursos.");
    }
  } user;
  Status s = Run(&user);
  EXPECT_EQ(s.code(), StatusCode::kIncomplete);
  EXPECT_EQ(s.message(), "Falta el NIVEL o el CURSO de 2 cursos.");
  EXPECT_EQ(testing::FolderDifference(before, FolderBytes(workdir_)), "");
}

TEST_F(ExportRunTest, ForcedExitStillCompletesTheRun) {
  ScriptedUser user(
      {Showing{{{"C1", {"ESO", "1"}}}, nullptr, Showing::End::kOk},
       Showing{{}, nullptr, Showing::End::kForcedExit}});
  ExportSummary summary;
  ASSERT_TRUE(Run(&user, &summary).ok());
  EXPECT_TRUE(summary.forced_exit);
  EXPECT_EQ(user.questions, 1);
  EXPECT_EQ(ReadTableText(workdir_, "GRUPOST").Column("ABREV"),
            (std::vector<std::string>{"ESO1A", "ESO1B", "A"}));
}

// The working tables of a folder, name -> bytes, without copies or leftovers.
std::map<std::string, std::string> TablesIn(
    const std::map<std::string, std::string>& folder) {
  std::map<std::string, std::string> tables;
  for (const auto& [name, bytes] : folder) {
    if (name.find('/') == std::string::npos && (name.size() > 4) &&
        (name.compare(name.size() - 4, 4, ".DBF") == 0 ||
         name.compare(name.size() - 4, 4, ".MDX") == 0)) {
      tables[name] = bytes;
    }
  }
  return tables;
}

// The folders an export may start from. A first export (nothing to back up,
// every new table to be removed again on failure) and a partial set (some
// tables replaced, some only added) take other paths than the usual one.
struct StartingFolder {
  const char* name;
  void (*make)(ExportRunTest* test);
};

class ExportFaultTest : public ExportRunTest {
 public:
  static void Empty(ExportRunTest*) {}
  static void EarlierExport(ExportRunTest* test) {
    static_cast<ExportFaultTest*>(test)->ExportOnce(
        "<CENTRE><PLACES><PLACA codi='X' descripcio='Antiga' "
        "curta='ANT'/></PLACES>"
        "<CURSOS><CURS codi='C1' descripcio='Antic'><GRUP codi='1' "
        "nom='Z'/></CURS></CURSOS></CENTRE>");
    // An index no new table replaces, so the commit also removes a file.
    testing::WriteBytes(
        access::JoinPath(static_cast<ExportFaultTest*>(test)->workdir_,
                         "ASIGNOMT.MDX"),
        "indice viejo");
  }
  static void SomeTables(ExportRunTest* test) {
    auto* self = static_cast<ExportFaultTest*>(test);
    self->ExportOnce();
    for (const char* gone : {"ASIGNOMT.DBF", "MATIB.DBF", "MATIB.MDX",
                             "ASIGT.DBF", "DIASHORAST.DBF"}) {
      ASSERT_TRUE(
          self->env_->RemoveFile(access::JoinPath(self->workdir_, gone)).ok());
    }
    ASSERT_TRUE(
        self->env_
            ->RemoveDirectoryTree(access::JoinPath(self->workdir_, "Copias"))
            .ok());
    testing::WriteBytes(access::JoinPath(self->workdir_, "Notas.txt"),
                        "de Horalia");
  }

  static constexpr StartingFolder kStarts[] = {
      {"empty folder", &Empty},
      {"earlier export", &EarlierExport},
      {"only some tables", &SomeTables}};

  // Makes the starting folder afresh.
  void Reset(const StartingFolder& start) {
    ASSERT_TRUE(env_->RemoveDirectoryTree(workdir_).ok());
    ASSERT_TRUE(env_->CreateDirectories(workdir_).ok());
    start.make(this);
    testing::WriteBytes(source_, kSchool);
  }

  // The tables a clean export from `start` leaves.
  std::map<std::string, std::string> NewSet(const StartingFolder& start) {
    Reset(start);
    auto user = testing::CompletingUser(kLevels);
    Status s = Run(user.get());
    EXPECT_TRUE(s.ok()) << s.message();
    return TablesIn(FolderBytes(workdir_));
  }

  using ExportRunTest::env_;
  using ExportRunTest::ExportOnce;
  using ExportRunTest::workdir_;
};

// Fails every write, flush, rename, copy, remove and folder creation of the
// run in turn, from every starting folder: each failure must leave the
// working folder byte for byte as it was, and the run must report it. A
// failure after the new set is in (removing the staging folder) may let the
// run succeed, with the new set in place.
TEST_F(ExportFaultTest, AnyFailedFileOperationLeavesTheWorkingFolderAsItWas) {
  for (const StartingFolder& start : kStarts) {
    SCOPED_TRACE(start.name);
    const auto new_set = NewSet(start);
    Reset(start);
    const auto before = FolderBytes(workdir_);
    int k = 0;
    for (;; ++k) {
      SCOPED_TRACE("failing operation " + std::to_string(k));
      testing::FaultEnv env;
      env.FailAt(k);
      auto user = testing::CompletingUser(kLevels);
      Status s = Run(user.get(), nullptr, &env);
      if (!env.failed()) {
        ASSERT_TRUE(s.ok()) << s.message();
        break;
      }
      if (s.ok()) {
        ASSERT_EQ(
            testing::FolderDifference(new_set, TablesIn(FolderBytes(workdir_))),
            "");
        Reset(start);
        continue;
      }
      EXPECT_FALSE(s.message().empty());
      ASSERT_EQ(testing::FolderDifference(before, FolderBytes(workdir_)), "")
          << s.message();
    }
    EXPECT_GT(k, 20) << "the run did fewer file operations than expected";
    EXPECT_EQ(ReadTableText(workdir_, "GRUPOST").Column("ABREV"),
              (std::vector<std::string>{"ESO1A", "ESO1B", "BATX2A"}));
  }
}

// The disk goes away at the k-th operation: that one and everything after it
// fails, putting the old tables back included. The run must say so and, when
// there were old tables, where their copies are; the next run, with the disk
// back, finishes the undoing.
TEST_F(ExportFaultTest,
       WhenPuttingTheOldTablesBackFailsTooTheNextRunFinishesIt) {
  for (const StartingFolder& start : kStarts) {
    SCOPED_TRACE(start.name);
    const auto new_set = NewSet(start);
    int told_where = 0;
    for (int k = 0;; ++k) {
      SCOPED_TRACE("failing from operation " + std::to_string(k));
      Reset(start);
      const auto before = FolderBytes(workdir_);
      testing::FaultEnv env;
      env.FailFrom(k);
      auto user = testing::CompletingUser(kLevels);
      Status s = Run(user.get(), nullptr, &env);
      if (!env.failed()) {
        ASSERT_TRUE(s.ok()) << s.message();
        break;
      }
      const std::string kWhere = "están copiadas en ";
      const size_t at = s.message().find(kWhere);
      if (at != std::string::npos) {
        ++told_where;
        // The copies named are whole and are the old tables.
        std::string where = s.message().substr(at + kWhere.size());
        where = where.substr(0, where.find(". "));
        for (const auto& [name, bytes] : TablesIn(before)) {
          EXPECT_EQ(testing::ReadBytes(access::JoinPath(where, name)), bytes)
              << name;
        }
      }
      std::string note;
      Status recovered = workdir::RecoverWorkingFolder(
          &unflushed_, workdir_, access::WorkingTableSet(), &note);
      ASSERT_TRUE(recovered.ok()) << recovered.message();
      const auto after = FolderBytes(workdir_);
      if (s.ok()) {
        ASSERT_EQ(testing::FolderDifference(new_set, TablesIn(after)), "");
      } else {
        ASSERT_EQ(testing::FolderDifference(before, after), "") << s.message();
      }
    }
    if (std::string(start.name) != "empty folder") {
      EXPECT_GT(told_where, 0);
    }
  }
}
}  // namespace
}  // namespace pontevia::exporter
