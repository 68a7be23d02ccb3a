// `pontevia export` run as a script runs it, its input an empty file: the
// words --keep-lines takes, what a second export without it does to the
// lines staff made in Horalia (replaced, and told how to keep them), and the
// summary's alerts and block on what came from the earlier export.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "files/env.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/temp_folder.h"

#ifdef _WIN32
#include <io.h>
#define PONTEVIA_DUP _dup
#define PONTEVIA_DUP2 _dup2
#define PONTEVIA_CLOSE _close
#define PONTEVIA_OPEN _open
#else
#include <unistd.h>
#define PONTEVIA_DUP dup
#define PONTEVIA_DUP2 dup2
#define PONTEVIA_CLOSE close
#define PONTEVIA_OPEN open
#endif

namespace pontevia::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Standard input read from `fd` while the object lives.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(PONTEVIA_DUP(0)) {
    EXPECT_GE(fd, 0);
    PONTEVIA_DUP2(fd, 0);
    std::clearerr(stdin);
  }
  ~StdinFrom() {
    PONTEVIA_DUP2(saved_, 0);
    PONTEVIA_CLOSE(saved_);
    std::clearerr(stdin);
  }

 private:
  int saved_;
};

// Four teachers, so that losing three is more than half; one course of two
// subjects and one group, whose proposal is two lines.
std::string School(int teachers) {
  std::string places;
  for (int i = 1; i <= teachers; ++i) {
    places += "<PLACA codi='P" + std::to_string(i) + "' descripcio='Docent " +
              std::to_string(i) + "' curta='D" + std::to_string(i) + "'/>";
  }
  return "<CENTRE><MATERIES>"
         "<MATERIA codi='1' curs='C1' descripcio='Física' curta='FIS'/>"
         "<MATERIA codi='2' curs='C1' descripcio='Química' curta='QUI'/>"
         "</MATERIES><PLACES>" +
         places +
         "</PLACES>"
         "<AULES><AULA codi='A1' descripcio='Aula 1'/></AULES>"
         "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
         "nom='A'/></CURS></CURSOS>"
         "</CENTRE>";
}

struct Outcome {
  int code;
  std::string out, err;
};

class ExportCommandTest : public ::testing::Test {
 protected:
  ExportCommandTest() {
    workdir_ = dir_.File("HTEMP");
    EXPECT_TRUE(access::Env::Default()->CreateDirectories(workdir_).ok());
    source_ = dir_.File("centre.xml");
    levels_ = dir_.File("nivells.csv");
    nothing_ = dir_.File("res.txt");
    testing::WriteBytes(source_, School(4));
    testing::WriteBytes(levels_, "codi,nivel,curso\nC1,ESO,1\n");
    testing::WriteBytes(nothing_, "");
  }

  // Standard input is `input` or else an empty file: no terminal, and
  // nothing to read.
  Outcome Export(std::vector<std::string> options, int input = -1) {
    std::vector<std::string> args = {source_, "--workdir", workdir_};
    args.insert(args.end(), options.begin(), options.end());
    const int nothing = PONTEVIA_OPEN(nothing_.c_str(), O_RDONLY);
    StdinFrom from(input >= 0 ? input : nothing);
    PONTEVIA_CLOSE(nothing);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome run;
    run.code = RunExportCommand(args);
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
  }

  // A first export whose proposal leaves two lines, as staff then work on.
  void FirstExport() {
    const Outcome first = Export({"--levels", levels_, "--lines", "yes"});
    ASSERT_EQ(first.code, kExitOk) << first.err;
    ASSERT_EQ(Lines(), 2u);
  }

  size_t Lines() {
    return testing::ReadTableText(workdir_, "ASIGT").rows.size();
  }

  testing::TempFolder dir_;
  std::string workdir_, source_, levels_, nothing_;
};

TEST_F(ExportCommandTest, KeepLinesTakesTheWordsOfLines) {
  const struct {
    std::vector<std::string> options;
    size_t lines;  // left in ASIGT by a second export that proposes none
  } kCases[] = {
      {{"--keep-lines", "yes"}, 2},
      {{"--keep-lines=si"}, 2},
      {{"--keep-lines", "sí"}, 2},
      {{"--keep-lines", "no"}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options.back());
    FirstExport();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--lines", "no"});
    const Outcome second = Export(options);
    ASSERT_EQ(second.code, kExitOk) << second.err;
    EXPECT_EQ(Lines(), c.lines);
    // Told what to do, nothing is told back.
    EXPECT_THAT(second.err, Not(HasSubstr("--keep-lines")));
    EXPECT_THAT(
        second.out,
        HasSubstr(c.lines > 0
                      ? "  Líneas de asignaturas: conservadas 2 (sin su "
                        "profesor 0, sin su aula 0), quitadas 0, "
                        "propuestas 0\n"
                      : "  Líneas de asignaturas: sustituidas 2, "
                        "propuestas 0\n"));
  }

  // Anything else is a usage mistake, found before the folder is touched.
  FirstExport();
  const auto before = testing::FolderBytes(workdir_);
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--keep-lines", "quizá"},
        {"--keep-lines=Yes"},
        {"--keep-lines="},
        {"--keep-lines"}}) {
    SCOPED_TRACE(wrong.back());
    const Outcome run = Export(wrong);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err.substr(0, run.err.find('\n')),
                HasSubstr("--keep-lines"));
  }
  EXPECT_EQ(testing::FolderDifference(before, testing::FolderBytes(workdir_)),
            "");
}

TEST_F(ExportCommandTest,
       WithoutTheOptionOrATerminalTheLinesAreReplacedAndTold) {
  FirstExport();
  const Outcome second = Export({"--lines", "no"});
  ASSERT_EQ(second.code, kExitOk) << second.err;
  EXPECT_EQ(Lines(), 0u);
  const std::string told =
      "Se han sustituido las 2 líneas que ASIGT tenía de la exportación "
      "anterior, como en una "
      "primera exportación; están en la copia de las tablas de Copias. Para "
      "conservarlas, use "
      "--keep-lines yes.";
  EXPECT_THAT(second.err, HasSubstr("Aviso: " + told + "\n"));
  EXPECT_THAT(second.out, HasSubstr("Avisos: 1\n  - " + told + "\n"));
  EXPECT_THAT(testing::ReadBytes(
                  access::JoinPath(workdir_, "Informe de exportación.html")),
              HasSubstr("--keep-lines yes"));
  // The earlier lines are where the warning says.
  std::vector<std::string> copies;
  for (const auto& [name, bytes] : testing::FolderBytes(workdir_)) {
    const size_t table = name.find("/ASIGT.DBF");
    if (name.find("Copias/") == 0 && table != std::string::npos)
      copies.push_back(name.substr(0, table));
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(
      testing::ReadTableText(access::JoinPath(workdir_, copies[0]), "ASIGT")
          .rows.size(),
      2u);
}

TEST_F(ExportCommandTest, SummaryPutsAlertsFirstAndTellsWhatWasCarriedOver) {
  FirstExport();
  testing::WriteBytes(source_, School(1));
  const Outcome second = Export({"--keep-lines", "yes", "--lines", "no"});
  ASSERT_EQ(second.code, kExitOk) << second.err;
  // The verdict, then the alert, before anything else.
  EXPECT_THAT(second.out,
              StartsWith("Puede abrir las tablas en Horalia, pero antes "
                         "compruebe que el archivo de GestIB es el que "
                         "quería: lea el aviso que encabeza el informe.\n"
                         "¡Atención! De 4 profesores de la exportación "
                         "anterior, 3 ya no están en este archivo de GestIB"));
  const size_t done =
      second.out.find("Exportación terminada en " + workdir_ + "\n");
  const size_t carried = second.out.find("Desde la exportación anterior (");
  ASSERT_NE(done, std::string::npos);
  ASSERT_NE(carried, std::string::npos);
  EXPECT_LT(second.out.find("\n  ASIGT "), carried);
  EXPECT_LT(carried, second.out.find("Copia de las tablas anteriores: "));
  EXPECT_THAT(second.out.substr(carried),
              HasSubstr("\n  Abreviaturas: conservadas 5, nuevas 0, "
                        "recuperadas 0, retiradas 3\n"));

  // An export that loses nothing has no alert; a first one has nothing to
  // carry over and says nothing of it.
  const Outcome again = Export({"--keep-lines", "yes", "--lines", "no"});
  EXPECT_THAT(again.out,
              StartsWith("Las tablas están listas: puede abrirlas en "
                         "Horalia.\nExportación terminada en "));
  testing::TempFolder other;
  workdir_ = other.path();
  const Outcome first = Export({"--levels", levels_});
  ASSERT_EQ(first.code, kExitOk) << first.err;
  EXPECT_THAT(first.out, HasSubstr("\nExportación terminada en "));
  EXPECT_THAT(first.out, Not(HasSubstr("Desde la exportación anterior")));
}

#ifndef _WIN32
// At a terminal the question says how many lines there are and what each
// answer does; Enter keeps them, the end of the input replaces them and
// says so, and --keep-lines answers before anything is asked.
TEST_F(ExportCommandTest, AtATerminalTheQuestionDecides) {
  const std::string question =
      "La tabla de líneas de asignaturas (ASIGT) tiene 2 líneas de la "
      "exportación anterior";
  const struct {
    const char* typed;
    std::vector<std::string> options;
    size_t lines;
    const char* told;  // besides the question
  } kCases[] = {
      {"s\n", {}, 2, "(S/n): "},
      {"\n", {}, 2, "(S/n): "},
      {"Sí\n", {}, 2, "(S/n): "},
      {"n\n", {}, 0, "(S/n): "},
      {"quizá\nno\n",
       {},
       0,
       "Responda s (conservar) o n (sustituir).\n¿Conservar las líneas? "
       "(S/n): "},
      {"\x04",
       {},
       0,
       "Aviso: No hubo respuesta (fin de la entrada). Se han sustituido las 2 "
       "líneas que ASIGT "
       "tenía de la exportación anterior"},
      {"s\n", {"--keep-lines", "no"}, 0, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
    FirstExport();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const std::string typed = c.typed;
    ASSERT_EQ(write(master, typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--lines", "no"});
    const Outcome second = Export(options, terminal);
    close(terminal);
    close(master);
    ASSERT_EQ(second.code, kExitOk) << second.err;
    EXPECT_EQ(Lines(), c.lines);
    if (c.told == nullptr) {
      EXPECT_THAT(second.err, Not(HasSubstr(question)));
    } else {
      EXPECT_THAT(second.err, HasSubstr(question));
      EXPECT_THAT(second.err, HasSubstr(c.told));
    }
  }
}
#endif

TEST(ExportCommandHelp, NamesEveryOptionAsTheReadmeDoes) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunExportCommand({"--help"}), kExitOk);
  const std::string help = ::testing::internal::GetCapturedStdout();
  for (const char* option :
       {"--workdir CARPETA", "[--levels NIVELES.csv]", "[--lines yes|no]",
        "[--keep-lines yes|no]", "[--force-incomplete]", "[--dry-run]"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  const std::string readme =
      testing::ReadBytes(std::string(PONTEVIA_SOURCE_DIR) + "/README.md");
  for (const char* option :
       {"[--lines yes|no]", "[--keep-lines yes|no]", "[--dry-run]"}) {
    EXPECT_THAT(readme, HasSubstr(option));
  }
}

}  // namespace
}  // namespace pontevia::cli
