// `pontevia export`: the export run from the command line. The level and
// course dialog is answered from LEVELS.csv or, on a terminal, by asking for
// each course; the question before the assignment lines by --lines, and
// whether to keep the lines of an earlier export by --keep-lines or, on a
// terminal, by asking. Messages go to stderr, the summary to stdout.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/levels_file.h"
#include "export/course_levels.h"
#include "export/courses_check.h"
#include "export/courses_completion.h"
#include "export/export_run.h"
#include "export/user_interaction.h"
#include "export/working_tables.h"
#include "files/env.h"
#include "report/export_report.h"
#include "text/ansi.h"
#include "text/counted.h"
#include "version.h"
#include "workdir/working_folder.h"

namespace pontevia::cli {

namespace {

// The tables the help names, as their files are named.
std::string TableName(const access::WorkingTable& table) { return table.name; }

std::string Usage() {
  const std::string lines_table = TableName(access::asigt::kTable);
  const std::string solution_table = access::soluc::kName;
  return
#ifdef _WIN32
      "Uso: pontevia export ORIGEN.xml [--workdir CARPETA] [--levels "
      "NIVELES.csv]\n"
#else
      "Uso: pontevia export ORIGEN.xml --workdir CARPETA [--levels "
      "NIVELES.csv]\n"
#endif
      "                     [--lines yes|no] [--keep-lines yes|no] "
      "[--force-incomplete]\n"
      "                     [--dry-run]\n"
      "\n"
      "Crea las tablas de trabajo de Horalia (" +
      TableName(access::asignomt::kTable) + ", " +
      TableName(access::proft::kTable) + ", " +
      TableName(access::aulat::kTable) + ", " +
      TableName(access::cursost::kTable) + ", " +
      TableName(access::grupost::kTable) + ",\n" +
      TableName(access::matib::kTable) + ", " + lines_table + " y " +
      TableName(access::diashorast::kTable) +
      ") a partir del archivo XML que exporta GestIB.\n"
      "\n"
      "  --workdir CARPETA     carpeta de trabajo de Horalia, que debe existir"
#ifdef _WIN32
      " (por omisión C:\\HTEMP)"
#endif
      "\n"
      "  --levels NIVELES.csv  nivel y curso de cada curso, en UTF-8, con la "
      "cabecera\n"
      "                        codi,nivel,curso (también con ';'); codi es el "
      "código del\n"
      "                        curso tal como lo escribe GestIB (de uno de más "
      "de 20\n"
      "                        caracteres cuentan los 20 primeros, como en " +
      TableName(access::cursost::kTable) +
      "); sin\n"
      "                        esta opción, en un terminal se preguntan uno a "
      "uno\n"
      "  --lines yes|no        proponer las líneas de asignaturas que falten "
      "(por omisión,\n"
      "                        yes; también se admiten si y sí)\n"
      "  --keep-lines yes|no   si la tabla de líneas (" +
      lines_table +
      ") ya tiene líneas de la\n"
      "                        exportación anterior: yes las conserva, no las "
      "sustituye\n"
      "                        (también se admiten si y sí); sin esta opción "
      "se pregunta\n"
      "                        en un terminal y, si no lo hay, se sustituyen "
      "con un aviso\n"
      "  --force-incomplete    seguir aunque algún curso quede sin nivel o "
      "curso\n"
      "                        (los datos recogidos serán incoherentes)\n"
      "  --dry-run             prueba: hace toda la exportación aparte y solo "
      "escribe su\n"
      "                        informe, «Informe de exportación "
      "(prueba).html», en la\n"
      "                        carpeta de trabajo; no cambia ninguna tabla\n"
      "\n"
      "De una exportación a la siguiente en la misma carpeta:\n"
      "  - Cada materia, profesor, aula y grupo conserva su abreviatura (se le "
      "reconoce\n"
      "    por su código de GestIB); la de uno que ya no está no se da a "
      "ningún otro.\n"
      "  - Se conservan los datos escritos en Horalia que GestIB no da: las "
      "horas de\n"
      "    las materias, el departamento y el DNI del profesorado, el edificio "
      "y la\n"
      "    capacidad de las aulas, y el turno y el marco de los grupos.\n"
      "  - Si " +
      lines_table +
      " tiene líneas, se pregunta si conservarlas (--keep-lines): se quitan\n"
      "    las de materias o grupos que ya no están y se deja en blanco el "
      "profesor o\n"
      "    el aula que ya no está. Las tablas sustituidas quedan en Copias.\n"
      "  - Al importar una solución (" +
      solution_table +
      ") hecha antes de la última exportación, un\n"
      "    aviso dice que es «anterior a la última exportación» y qué cambió; "
      "si alguna\n"
      "    sesión usa lo cambiado, genere de nuevo el horario en Horalia.\n"
      "  - Un archivo de GestIB sin materias, profesorado, aulas ni cursos no "
      "se exporta,\n"
      "    y una " +
      solution_table +
      " sin sesiones no se importa (código de salida 4); no se cambia nada.\n";
}

// The export's own exit codes, as the README gives them.
constexpr char kExportExitCodes[] =
    "Códigos de salida: 0 hecho; 1 no existe ORIGEN.xml o NIVELES.csv; 2 "
    "argumentos\n"
    "incorrectos; 3 algún curso queda sin nivel o curso; 4 ORIGEN.xml no es "
    "una\n"
    "exportación de GestIB o no tiene ninguna materia, profesor, aula o curso, "
    "o\n"
    "NIVELES.csv no se entiende; 5 no existe la carpeta de trabajo, o una "
    "tabla falta,\n"
    "está dañada, la tiene abierta otro programa o no se puede escribir. Si "
    "algo\n"
    "falla, la carpeta de trabajo queda como estaba.\n";

// Widths of the courses table's fields: a GestIB code longer than CODI is
// stored cut, and NIVEL and CURSO keep only this many characters of what the
// user gives.
namespace cursost = access::cursost;
constexpr size_t kCodeWidth = cursost::kTable.Width(cursost::kCodi);
constexpr size_t kLevelWidth = cursost::kTable.Width(cursost::kNivel);
constexpr size_t kCourseWidth = cursost::kTable.Width(cursost::kCurso);

struct Options {
  std::string source;
  std::string workdir;
  std::string levels;
  bool lines = true;
  // --keep-lines: 1 keep, 0 replace, -1 not given (ask on a terminal).
  int keep_lines = -1;
  bool force_incomplete = false;
  bool dry_run = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), Usage().c_str(),
               kExportExitCodes);
  return kExitUsage;
}

// The words --lines and --keep-lines take. False when `word` is none.
bool YesOrNo(const std::string& word, bool* yes) {
  if (word == "yes" || word == "si" || word == "sí") {
    *yes = true;
  } else if (word == "no") {
    *yes = false;
  } else {
    return false;
  }
  return true;
}

// Returns -1 when the run may go on, else the exit status.
int ParseOptions(const std::vector<std::string>& args, Options* options) {
  bool workdir_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_value = true;
      }
    }
    auto take_value = [&](std::string* out) {
      if (has_value) {
        *out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", Usage().c_str(), kExportExitCodes);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("pontevia %s\n", PONTEVIA_VERSION);
      return kExitOk;
    } else if (arg == "--workdir") {
      if (!take_value(&options->workdir))
        return UsageError(MissingValue("--workdir", "la carpeta"));
      workdir_given = true;
    } else if (arg == "--levels") {
      if (!take_value(&options->levels))
        return UsageError(MissingValue("--levels", "el archivo"));
    } else if (arg == "--lines") {
      std::string answer;
      if (!take_value(&answer))
        return UsageError(MissingValue("--lines", "yes o no"));
      if (!YesOrNo(answer, &options->lines)) {
        return UsageError("--lines admite yes o no (también si o sí), no «" +
                          answer + "».");
      }
    } else if (arg == "--keep-lines") {
      std::string answer;
      bool keep = false;
      if (!take_value(&answer))
        return UsageError(MissingValue("--keep-lines", "yes o no"));
      if (!YesOrNo(answer, &keep)) {
        return UsageError(
            "--keep-lines admite yes o no (también si o sí), no «" + answer +
            "».");
      }
      options->keep_lines = keep ? 1 : 0;
    } else if (arg == "--force-incomplete") {
      if (has_value) return UsageError("--force-incomplete no lleva valor.");
      options->force_incomplete = true;
    } else if (arg == "--dry-run") {
      if (has_value) return UsageError("--dry-run no lleva valor.");
      options->dry_run = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(UnknownOption(args[i]));
    } else if (options->source.empty()) {
      options->source = arg;
    } else {
      return UsageError(
          ExtraArgument(arg, "solo se exporta un archivo cada vez"));
    }
  }
  if (options->source.empty())
    return UsageError("Falta el archivo XML de GestIB.");
  if (!workdir_given) {
#ifdef _WIN32
    options->workdir = "C:\\HTEMP";
#else
    return UsageError(kMissingWorkdir);
#endif
  }
  if (options->workdir.empty())
    return UsageError("La carpeta de --workdir no puede estar vacía.");
  return -1;
}

std::string Describe(const exporter::CourseRow& row) {
  std::string s = text::AnsiToUtf8(row.codi);
  if (!row.descripcio.empty())
    s += " (" + text::AnsiToUtf8(row.descripcio) + ")";
  return s;
}

// The front end's side of the export: the level and course dialog answered
// from the levels file or the terminal, the question by --lines, whether to
// keep the earlier lines by --keep-lines or the terminal, warnings on stderr.
class CommandLineInteraction : public exporter::UserInteraction {
 public:
  // `interactive`: the courses are asked at the terminal (no levels file);
  // `terminal`: there is a terminal to ask anything at.
  CommandLineInteraction(const Options& options, std::vector<LevelEntry> levels,
                         bool interactive, bool terminal)
      : options_(options),
        levels_(std::move(levels)),
        interactive_(interactive),
        terminal_(terminal) {}

  Status ShowCoursesDialog(access::Env* env, const std::string& folder,
                           bool force_exit_offered,
                           exporter::CoursesDialogOutcome* outcome) override {
    std::vector<exporter::CourseRow> rows;
    PONTEVIA_RETURN_IF_ERROR(exporter::ReadCourses(env, folder, &rows));
    if (!levels_applied_ && !options_.levels.empty()) {
      ApplyLevelsFile(&rows);
      levels_applied_ = true;
      PONTEVIA_RETURN_IF_ERROR(exporter::WriteCourseLevels(env, folder, rows));
    } else if (interactive_ &&
               !(force_exit_offered && options_.force_incomplete)) {
      if (!AskMissing(&rows, force_exit_offered)) return Incomplete(rows);
      PONTEVIA_RETURN_IF_ERROR(exporter::WriteCourseLevels(env, folder, rows));
    }

    // The dialog's own OK check decides, as it does in the Windows program.
    bool missing = false;
    PONTEVIA_RETURN_IF_ERROR(
        exporter::CheckCoursesComplete(env, folder, &missing));
    switch (exporter::NextCompletionStep({force_exit_offered,
                                          options_.force_incomplete,
                                          interactive_, missing})) {
      case exporter::CompletionStep::kComplete:
        return Status::OK();
      case exporter::CompletionStep::kForcedExit:
        *outcome = exporter::CoursesDialogOutcome::kForcedExit;
        return Status::OK();
      case exporter::CompletionStep::kShowAgain:
        if (interactive_)
          std::fprintf(stderr, "\n¡Atención! Falta algún Dato\n");
        *outcome = exporter::CoursesDialogOutcome::kMissingData;
        return Status::OK();
      case exporter::CompletionStep::kAskForcedExit:
        switch (AskForcedExit()) {
          case Answer::kYes:
            *outcome = exporter::CoursesDialogOutcome::kForcedExit;
            return Status::OK();
          case Answer::kNo:
            *outcome = exporter::CoursesDialogOutcome::kMissingData;
            return Status::OK();
          case Answer::kEndOfInput:
            break;
        }
        break;
      case exporter::CompletionStep::kIncomplete:
        break;
    }
    return Incomplete(rows);
  }

  // Assignment lines are often hours of work in Horalia (teachers, rooms,
  // hours), so a script that did not say what to do with them is told,
  // through the report too, that they went and where to find them.
  bool KeepAssignmentLines(int64_t lines) override {
    if (options_.keep_lines >= 0) return options_.keep_lines == 1;
    const std::string held = text::Counted(lines, "línea", "líneas");
    const std::string those = lines == 1 ? "la línea" : "las " + held;
    const std::string replaced =
        options_.dry_run ? "La prueba ha sustituido " + those + " que " +
                               access::asigt::kTable.name +
                               " tiene de la exportación anterior, como en una "
                               "primera exportación."
                         : std::string(lines == 1 ? "Se ha sustituido "
                                                  : "Se han sustituido ") +
                               those + " que " + access::asigt::kTable.name +
                               " tenía de la exportación anterior, como en una "
                               "primera exportación; " +
                               (lines == 1 ? "está" : "están") +
                               " en la copia de las tablas de Copias.";
    if (!terminal_) {
      ReportWarning(replaced +
                    (lines == 1 ? " Para conservarla" : " Para conservarlas") +
                    ", use --keep-lines yes.");
      return false;
    }
    std::fprintf(
        stderr,
        "\nLa tabla de líneas de asignaturas (%s) tiene %s de la exportación "
        "anterior, quizá con el profesor, el aula y las horas puestos en "
        "Horalia.\n"
        "  S: conservarlas. Se quitan las de materias o grupos que ya no están "
        "en "
        "GestIB y se deja en blanco el profesor o el aula que ya no está; la "
        "propuesta "
        "solo añade líneas a los grupos y materias que no tengan ninguna.\n"
        "  n: sustituirlas como en una primera exportación (las anteriores "
        "quedan en "
        "la copia de Copias).\n",
        access::asigt::kTable.name, held.c_str());
    for (;;) {
      std::fprintf(stderr, "¿Conservar las líneas? (S/n): ");
      std::fflush(stderr);
      std::string line;
      if (!ReadInputLine(&line)) {
        std::fprintf(stderr, "\n");
        ReportWarning("No hubo respuesta (fin de la entrada). " + replaced);
        return false;
      }
      bool keep = false;
      if (KeepReply(line, &keep)) return keep;
      std::fprintf(stderr, "Responda s (conservar) o n (sustituir).\n");
    }
  }
  bool ConfirmAssignmentLines() override { return options_.lines; }

  bool LevelsFromFile(const std::string& codi) const override {
    return from_file_.count(AsStored(codi)) != 0;
  }

  void Warn(const std::string& message) override {
    std::fprintf(stderr, "Aviso: %s\n", message.c_str());
  }

 private:
  // The file holds GestIB's codes as GestIB writes them, but the courses
  // table keeps only the first characters of a long code, so both sides are
  // compared as that table stores them. Two codes that share those characters
  // are one course for Horalia too: the first line wins.
  static std::string AsStored(const std::string& code) {
    return std::string(
        text::Trim(std::string_view(code).substr(0, kCodeWidth)));
  }

  void ApplyLevelsFile(std::vector<exporter::CourseRow>* rows) {
    std::map<std::string, const LevelEntry*> by_code;
    for (const LevelEntry& entry : levels_) {
      const std::string where =
          options_.levels + ", línea " + std::to_string(entry.line) + ": ";
      auto [it, added] = by_code.emplace(AsStored(entry.codi), &entry);
      if (added) {
        WarnIfCut(where, "el NIVEL", entry.nivel, kLevelWidth);
        WarnIfCut(where, "el CURSO", entry.curso, kCourseWidth);
      } else if (it->second->codi == entry.codi) {
        Note(where + "el curso " + text::ShownText(entry.codi) +
             " ya aparece antes; se usa la primera línea.");
      } else {
        Note(where + "los códigos " + text::ShownText(it->second->codi) +
             " (línea " + std::to_string(it->second->line) + ") y " +
             text::ShownText(entry.codi) + " coinciden en sus " +
             std::to_string(kCodeWidth) +
             " primeros caracteres, que es lo que guarda Horalia; se usa la "
             "primera línea.");
      }
    }
    std::map<std::string, bool> used;
    for (exporter::CourseRow& row : *rows) {
      auto found = by_code.find(AsStored(row.codi));
      if (found == by_code.end()) continue;
      row.nivel = found->second->nivel;
      row.curso = found->second->curso;
      used[found->first] = true;
      from_file_.insert(found->first);
    }
    for (const auto& [code, entry] : by_code) {
      if (!used.count(code)) {
        Note(options_.levels + ", línea " + std::to_string(entry->line) +
             ": el curso " + text::ShownText(entry->codi) +
             " no está en el archivo de GestIB; se ignora.");
      }
    }
  }

  void WarnIfCut(const std::string& where, const char* what,
                 const std::string& value, size_t width) {
    if (value.size() <= width) return;
    Note(where + what + " «" + text::ShownText(value) + "» tiene más de " +
         std::to_string(width) + " caracteres; Horalia guardará «" +
         text::ShownText(value.substr(0, width)) + "».");
  }

  // Asks for the level and course of every course that lacks one. False when
  // the input ends.
  bool AskMissing(std::vector<exporter::CourseRow>* rows, bool again) {
    int missing = 0;
    for (const exporter::CourseRow& row : *rows)
      missing += exporter::LacksLevelOrCourse(row);
    if (missing == 0) return true;
    if (again) {
      std::fprintf(
          stderr,
          "\n%s sin NIVEL o CURSO. Complételos (Intro deja el valor como "
          "está).\n",
          missing == 1
              ? "Queda 1 curso"
              : ("Quedan " + std::to_string(missing) + " cursos").c_str());
    } else {
      std::fprintf(
          stderr,
          "\nIndique el NIVEL y el CURSO de cada curso (%d). Con ellos se "
          "forman las "
          "abreviaturas de los grupos: NIVEL=ESO y CURSO=1 dan ESO1A, "
          "ESO1B...\n"
          "Los 5 primeros caracteres de cada NIVEL deben ser distintos.\n",
          missing);
    }
    for (exporter::CourseRow& row : *rows) {
      if (!exporter::LacksLevelOrCourse(row)) continue;
      std::fprintf(stderr, "\nCurso %s\n", Describe(row).c_str());
      if (!Ask("  NIVEL (hasta 5 caracteres)", &row.nivel)) return false;
      WarnIfCut("Curso " + Describe(row) + ": ", "el NIVEL", row.nivel,
                kLevelWidth);
      if (!Ask("  CURSO (hasta 3 caracteres)", &row.curso)) return false;
      WarnIfCut("Curso " + Describe(row) + ": ", "el CURSO", row.curso,
                kCourseWidth);
    }
    return true;
  }

  bool Ask(const char* prompt, std::string* value) {
    if (value->empty()) {
      std::fprintf(stderr, "%s: ", prompt);
    } else {
      std::fprintf(stderr, "%s [%s]: ", prompt,
                   text::AnsiToUtf8(*value).c_str());
    }
    std::fflush(stderr);
    std::string line;
    if (!ReadInputLine(&line)) return false;
    bool lossy = false;
    std::string answer(text::Trim(text::Utf8ToAnsi(line, &lossy)));
    if (lossy)
      Note(
          "Se han cambiado por «?» caracteres que las tablas de Horalia no "
          "pueden guardar.");
    if (!answer.empty()) *value = answer;
    return true;
  }

  enum class Answer { kYes, kNo, kEndOfInput };

  // A line typed at the question on the lines: Enter keeps them, as the
  // capital S offers. False when the line is neither yes nor no.
  static bool KeepReply(const std::string& line, bool* keep) {
    std::string word(text::Trim(line));
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word.empty() || word == "s" || word == "y") {
      *keep = true;
      return true;
    }
    if (word == "n") {
      *keep = false;
      return true;
    }
    return YesOrNo(word, keep);
  }

  Answer AskForcedExit() {
    std::fprintf(
        stderr,
        "\n¡Atención! Si fuerza la salida, los datos serán incoherentes.\n"
        "¿Forzar la salida sin terminar el proceso? (s/N): ");
    std::fflush(stderr);
    std::string line;
    if (!ReadInputLine(&line)) return Answer::kEndOfInput;
    return line == "s" || line == "S" || line == "si" || line == "sí"
               ? Answer::kYes
               : Answer::kNo;
  }

  Status Incomplete(const std::vector<exporter::CourseRow>& rows) {
    std::vector<std::string> names;
    for (const exporter::CourseRow& row : rows) {
      if (exporter::LacksLevelOrCourse(row)) names.push_back(Describe(row));
    }
    constexpr size_t kListed = 20;
    std::string list;
    for (size_t i = 0; i < names.size() && i < kListed; ++i)
      list += "\n  " + names[i];
    if (names.size() > kListed) {
      list += "\n  ... y " + std::to_string(names.size() - kListed) + " más";
    }
    return Status::Incomplete(
        "Falta el NIVEL o el CURSO de " +
        text::Counted(static_cast<int64_t>(names.size()), "curso", "cursos") +
        ":" + list +
        "\nIndíquelos en un archivo --levels (columnas codi,nivel,curso) o use "
        "--force-incomplete para seguir sin ellos. No se ha cambiado nada en "
        "la carpeta de "
        "trabajo.");
  }

  // Told at once and, through the run, kept for the report and the
  // summary's count.
  void Note(const std::string& message) { ReportWarning(message); }

  const Options& options_;
  std::vector<LevelEntry> levels_;
  bool interactive_;
  bool terminal_;
  bool levels_applied_ = false;
  std::set<std::string> from_file_;  // the courses the levels file gave, as the
                                     // courses table holds them
};

// "TABLE.FIELD 40, OTHER.FIELD 12": each table and field, and how many values
// were kept
std::string KeptValues(const std::vector<exporter::KeptValue>& values) {
  std::string out;
  for (const exporter::KeptValue& v : values) {
    if (!out.empty()) out += ", ";
    out += v.table + "." + v.field + " " + std::to_string(v.count);
  }
  return out;
}

// What was carried over from the earlier export, in a few lines; the
// report has every element.
void PrintCrossRun(const exporter::CrossRunFacts& facts) {
  if (!facts.has_earlier) return;
  int64_t kept = 0, made = 0, reclaimed = 0, retired = 0;
  for (const exporter::KindChanges& kind : facts.kinds) {
    kept += kind.codes_kept;
    made += kind.codes_new;
    reclaimed += kind.codes_reclaimed;
    retired += kind.codes_retired;
  }
  std::printf(
      "Desde la exportación anterior%s:\n",
      facts.earlier_stamp.empty()
          ? ""
          : (" (" + report::ShownStamp(facts.earlier_stamp) + ")").c_str());
  // Word first, number after: a script reads them, and no plural to agree.
  std::printf(
      "  Abreviaturas: conservadas %lld, nuevas %lld, recuperadas %lld, "
      "retiradas %lld\n",
      static_cast<long long>(kept), static_cast<long long>(made),
      static_cast<long long>(reclaimed), static_cast<long long>(retired));
  if (!facts.values_kept.empty()) {
    std::printf("  Datos de Horalia conservados: %s\n",
                KeptValues(facts.values_kept).c_str());
  }
  const exporter::LinesCarried& lines = facts.lines;
  if (lines.earlier > 0 && lines.kept) {
    std::printf(
        "  Líneas de asignaturas: conservadas %lld (sin su profesor %lld, sin "
        "su aula "
        "%lld), quitadas %lld, propuestas %lld\n",
        static_cast<long long>(lines.kept_lines),
        static_cast<long long>(lines.teachers_blanked),
        static_cast<long long>(lines.rooms_blanked),
        static_cast<long long>(lines.dropped),
        static_cast<long long>(lines.proposed));
  } else if (lines.earlier > 0) {
    std::printf("  Líneas de asignaturas: sustituidas %lld, propuestas %lld\n",
                static_cast<long long>(lines.earlier),
                static_cast<long long>(lines.proposed));
  }
}

void PrintSummary(const Options& options,
                  const exporter::ExportSummary& summary) {
  // What no one may miss comes before everything else.
  for (const std::string& alert : summary.alerts)
    std::printf("%s\n", alert.c_str());
  if (!summary.alerts.empty()) std::printf("\n");
  if (options.dry_run) {
    std::printf(
        "Prueba terminada: no se ha cambiado ninguna tabla de %s. Tablas que "
        "dejaría:\n",
        options.workdir.c_str());
  } else {
    std::printf("Exportación terminada en %s\n", options.workdir.c_str());
  }
  for (const exporter::TableCount& table : summary.tables) {
    std::printf("  %-10s %8lld %s\n", table.table.c_str(),
                static_cast<long long>(table.records),
                table.records == 1 ? "registro" : "registros");
  }
  PrintCrossRun(summary.facts.cross_run);
  if (!summary.backup_folder.empty()) {
    std::printf("Copia de las tablas anteriores: %s\n",
                summary.backup_folder.c_str());
  }
  if (summary.remembered_courses > 0) {
    const long long n = static_cast<long long>(summary.remembered_courses);
    std::printf(
        n == 1
            ? "%lld curso tomó su nivel y curso de la exportación anterior.\n"
            : "%lld cursos tomaron su nivel y curso de la exportación "
              "anterior.\n",
        n);
  }
  if (summary.forced_exit) {
    std::printf(
        "Salida forzada: hay cursos sin NIVEL o CURSO; los datos recogidos "
        "serán "
        "incoherentes.\n");
  }
  if (!summary.report_path.empty())
    std::printf("Informe: %s\n", summary.report_path.c_str());
  const std::vector<std::string>& all = summary.warnings;
  if (all.empty()) return;
  constexpr size_t kListed = 8;
  std::printf("Avisos: %zu\n", all.size());
  for (size_t i = 0; i < all.size() && i < kListed; ++i) {
    std::printf("  - %s\n", all[i].c_str());
  }
  if (all.size() > kListed) {
    const size_t more = all.size() - kListed;
    std::printf(
        more == 1 ? "  ... y %zu aviso más.\n" : "  ... y %zu avisos más.\n",
        more);
  }
}

}  // namespace

int RunExportCommand(const std::vector<std::string>& args) {
  Options options;
  int early = ParseOptions(args, &options);
  if (early >= 0) return early;

  access::Env* env = access::Env::Default();
  if (std::string why = NotAFileReason(options.source); !why.empty()) {
    std::fprintf(stderr,
                 "No es un archivo: %s (%s). Indique el archivo XML que "
                 "exporta GestIB.\n",
                 options.source.c_str(), why.c_str());
    return kExitNoFile;
  }
  // Before anything is read: an export that a dead run left halfway is
  // undone (the run itself holds the folder while it works). A trial only
  // tells it, and what the next real run will do.
  std::string note;
  Status recovered = workdir::RecoverWorkingFolder(
      env, options.workdir, access::WorkingTableSet(), &note, options.dry_run);
  if (!recovered.ok()) {
    std::fprintf(stderr, "%s\n", recovered.message().c_str());
    return ExitStatusFor(recovered);
  }
  std::vector<std::string> early_warnings;
  // A trial's run finds the same pending journal and tells it itself.
  if (!note.empty() && !options.dry_run) {
    std::fprintf(stderr, "Aviso: %s\n", note.c_str());
    early_warnings.push_back(note);
  }
  if (WorkdirMissing(options.workdir)) return kExitFileError;
  std::vector<LevelEntry> levels;
  if (!options.levels.empty()) {
    std::vector<std::string> notes;
    Status s = ReadLevelsFile(options.levels, &levels, &notes);
    if (s.code() == StatusCode::kNotFound) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return kExitNoFile;
    }
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return ExitStatusFor(s);
    }
    for (const std::string& note : notes) {
      std::fprintf(stderr, "Aviso: %s\n", note.c_str());
      early_warnings.push_back(note);
    }
  }

  const bool terminal = InputIsTerminal();
  CommandLineInteraction ui(options, std::move(levels),
                            options.levels.empty() && terminal, terminal);
  exporter::ExportRequest request{options.source, options.workdir,
                                  options.dry_run, std::move(early_warnings),
                                  report::WriteExportReport};
  exporter::ExportSummary summary;
  Status s = exporter::RunExport(env, request, &ui, &summary);
  if (s.code() == StatusCode::kNotFound &&
      s.message() == exporter::kNoFileMessage) {
    std::fprintf(stderr, "%s: %s\n", exporter::kNoFileMessage,
                 options.source.c_str());
    return kExitNoFile;
  }
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return ExitStatusFor(s);
  }
  PrintSummary(options, summary);
  return kExitOk;
}

}  // namespace pontevia::cli
