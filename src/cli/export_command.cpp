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
#include "text/catalogue.h"
#include "version.h"
#include "workdir/working_folder.h"

namespace pontevia::cli {

namespace {

// The tables the help names, as their files are named.
std::string TableName(const access::WorkingTable& table) { return table.name; }

// Builds the help text from the table descriptions, so it names the files the run actually writes.
// On Windows --workdir shows a default; elsewhere it is required, which matches ParseOptions.
std::string Usage() {
  using text::Format;
  using text::Tr;
  // Kept in one variable because the lines table is named in three of the paragraphs below, as
  // {6}, {1} and {0}.
  const std::string lines_table = TableName(access::asigt::kTable);
  const std::string solution_table = access::soluc::kName;
  std::string out =
#ifdef _WIN32
      Tr("Uso: pontevia export ORIGEN.xml [--workdir CARPETA] [--levels "
         "NIVELES.csv]\n");
#else
      Tr("Uso: pontevia export ORIGEN.xml --workdir CARPETA [--levels "
         "NIVELES.csv]\n");
#endif
  // Placeholders {0} to {7} follow the order of the list passed after the pattern; reordering one
  // side without the other would name the wrong table in the help.
  out += Format(
      Tr("                     [--lines yes|no] [--keep-lines yes|no] "
         "[--force-incomplete]\n"
         "                     [--dry-run]\n"
         "\n"
         "Crea las tablas de trabajo de Horalia ({0}, {1}, {2}, {3}, {4},\n"
         "{5}, {6} y {7}) a partir del archivo XML que exporta GestIB.\n"
         "\n"),
      {TableName(access::asignomt::kTable), TableName(access::proft::kTable),
       TableName(access::aulat::kTable), TableName(access::cursost::kTable),
       TableName(access::grupost::kTable), TableName(access::matib::kTable),
       lines_table, TableName(access::diashorast::kTable)});
  out +=
      Tr("  --workdir CARPETA     carpeta de trabajo de Horalia, que debe "
         "existir");
#ifdef _WIN32
  out += Tr(" (por omisión C:\\HTEMP)");
#endif
  out += "\n";
  out += Format(
      Tr("  --levels NIVELES.csv  nivel y curso de cada curso, en UTF-8, con "
         "la cabecera\n"
         "                        codi,nivel,curso (también con ';'); codi es "
         "el código del\n"
         "                        curso tal como lo escribe GestIB (de uno de "
         "más de 20\n"
         "                        caracteres cuentan los 20 primeros, como en "
         "{0}); sin\n"
         "                        esta opción, en un terminal se preguntan uno "
         "a uno\n"
         "  --lines yes|no        proponer las líneas de asignaturas que "
         "falten "
         "(por omisión,\n"
         "                        yes; también se admiten si y sí)\n"
         "  --keep-lines yes|no   si la tabla de líneas ({1}) ya tiene líneas "
         "de la\n"
         "                        exportación anterior: yes las conserva, no "
         "las sustituye\n"
         "                        (también se admiten si y sí); sin esta "
         "opción se pregunta\n"
         "                        en un terminal y, si no lo hay, se "
         "sustituyen "
         "con un aviso\n"
         "  --force-incomplete    seguir aunque algún curso quede sin nivel o "
         "curso\n"
         "                        (los datos recogidos serán incoherentes)\n"
         "  --dry-run             prueba: hace toda la exportación aparte y "
         "solo escribe su\n"
         "                        informe, «Informe de exportación "
         "(prueba).html», en la\n"
         "                        carpeta de trabajo; no cambia ninguna "
         "tabla\n"
         "\n"),
      {TableName(access::cursost::kTable), lines_table});
  out += Format(
      Tr("De una exportación a la siguiente en la misma carpeta:\n"
         "  - Cada materia, profesor, aula y grupo conserva su abreviatura (se "
         "le reconoce\n"
         "    por su código de GestIB); la de uno que ya no está no se da a "
         "ningún otro.\n"
         "  - Se conservan los datos escritos en Horalia que GestIB no da: las "
         "horas de\n"
         "    las materias, el departamento y el DNI del profesorado, el "
         "edificio y la\n"
         "    capacidad de las aulas, y el turno y el marco de los grupos.\n"
         "  - Si {0} tiene líneas, se pregunta si conservarlas (--keep-lines): "
         "se quitan\n"
         "    las de materias o grupos que ya no están y se deja en blanco el "
         "profesor o\n"
         "    el aula que ya no está. Las tablas sustituidas quedan en "
         "Copias.\n"
         "  - Al importar una solución ({1}) hecha antes de la última "
         "exportación, un\n"
         "    aviso dice que es «anterior a la última exportación» y qué "
         "cambió; si alguna\n"
         "    sesión usa lo cambiado, genere de nuevo el horario en Horalia.\n"
         "  - Un archivo de GestIB sin materias, profesorado, aulas ni cursos "
         "no se exporta,\n"
         "    y una {1} sin sesiones no se importa (código de salida 4); no se "
         "cambia nada.\n"),
      {lines_table, solution_table});
  return out;
}

// The export's own exit codes, as the README gives them.
const char* ExportExitCodes() {
  // Kept apart from Usage so that both --help and every usage error append it; the numbers match
  // the ExitStatus values in commands.h.
  return text::Tr(
      "Códigos de salida: 0 hecho; 1 no existe ORIGEN.xml o NIVELES.csv; 2 "
      "argumentos\n"
      "incorrectos; 3 algún curso queda sin nivel o curso; 4 ORIGEN.xml no es "
      "una\n"
      "exportación de GestIB o no tiene ninguna materia, profesor, aula o "
      "curso, o\n"
      "NIVELES.csv no se entiende; 5 no existe la carpeta de trabajo, o una "
      "tabla falta,\n"
      "está dañada, la tiene abierta otro programa o no se puede escribir. Si "
      "algo\n"
      "falla, la carpeta de trabajo queda como estaba.\n");
}

// Widths of the courses table's fields: a GestIB code longer than CODI is
// stored cut, and NIVEL and CURSO keep only this many characters of what the
// user gives.
namespace cursost = access::cursost;
// Computed at compile time from the table description, so a change in a field's width changes the
// cut and its warnings together.
constexpr size_t kCodeWidth = cursost::kTable.Width(cursost::kCodi);
constexpr size_t kLevelWidth = cursost::kTable.Width(cursost::kNivel);
constexpr size_t kCourseWidth = cursost::kTable.Width(cursost::kCurso);

// What ParseOptions fills in. The defaults propose missing lines and leave the keep-lines question
// open.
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

// Prints the message, the full help and the exit codes to stderr, and returns kExitUsage so that
// ParseOptions can return its result directly.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), Usage().c_str(),
               ExportExitCodes());
  return kExitUsage;
}

// The words --lines and --keep-lines take. False when `word` is none.
bool YesOrNo(const std::string& word, bool* yes) {
  // Only these lower-case spellings are accepted; KeepReply folds ASCII case before it calls here,
  // but ParseOptions does not, so "--lines YES" is a usage error.
  if (word == "yes" || word == "si" || word == "sí") {
    *yes = true;
  } else if (word == "no") {
    *yes = false;
  } else {
    // *yes is left untouched when the word is not recognised, so the caller's default survives.
    return false;
  }
  return true;
}

// Returns -1 when the run may go on, else the exit status.
int ParseOptions(const std::vector<std::string>& args, Options* options) {
  // Tracked apart from the workdir text, so an omitted --workdir (which gets a default or an
  // error) is told from "--workdir=" with an empty value, which is rejected below.
  bool workdir_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // Only arguments that start with "--" may carry "=value": "--lines=no" becomes arg "--lines"
    // and value "no". A source path containing "=" is left whole.
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_value = true;
      }
    }
    // Takes the inline value if there is one; otherwise it consumes the next argument by advancing
    // i, so in "--levels x.csv" the loop skips x.csv. Returns false when no argument is left.
    auto take_value = [&](std::string* out) {
      if (has_value) {
        *out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    // --help and --version succeed at once, so the arguments after them are never checked and
    // nothing else runs.
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", Usage().c_str(), ExportExitCodes());
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("pontevia %s\n", PONTEVIA_VERSION);
      return kExitOk;
    } else if (arg == "--workdir") {
      if (!take_value(&options->workdir))
        return UsageError(MissingValue("--workdir", text::Tr("la carpeta")));
      workdir_given = true;
    } else if (arg == "--levels") {
      if (!take_value(&options->levels))
        return UsageError(MissingValue("--levels", text::Tr("el archivo")));
    } else if (arg == "--lines") {
      std::string answer;
      if (!take_value(&answer))
        return UsageError(MissingValue("--lines", text::Tr("yes o no")));
      if (!YesOrNo(answer, &options->lines)) {
        return UsageError(text::Format(
            text::Tr("{0} admite yes o no (también si o sí), no «{1}»."),
            {"--lines", answer}));
      }
    } else if (arg == "--keep-lines") {
      std::string answer;
      bool keep = false;
      if (!take_value(&answer))
        return UsageError(MissingValue("--keep-lines", text::Tr("yes o no")));
      if (!YesOrNo(answer, &keep)) {
        return UsageError(text::Format(
            text::Tr("{0} admite yes o no (también si o sí), no «{1}»."),
            {"--keep-lines", answer}));
      }
      // Set only here, so keep_lines stays -1 (ask) unless the option is given; a later
      // --keep-lines overrides an earlier one, as with the other options.
      options->keep_lines = keep ? 1 : 0;
    } else if (arg == "--force-incomplete") {
      // A value given with "=" to a flag is an error rather than being ignored.
      if (has_value)
        return UsageError(text::Format(text::Tr("{0} no lleva valor."),
                                       {"--force-incomplete"}));
      options->force_incomplete = true;
    } else if (arg == "--dry-run") {
      if (has_value)
        return UsageError(
            text::Format(text::Tr("{0} no lleva valor."), {"--dry-run"}));
      options->dry_run = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(UnknownOption(args[i]));
    } else if (options->source.empty()) {
      options->source = arg;
    } else {
      return UsageError(
          ExtraArgument(arg, text::Tr("solo se exporta un archivo cada vez")));
    }
  }
  // Checked after the loop, so options may come before or after the source.
  if (options->source.empty())
    return UsageError(text::Tr("Falta el archivo XML de GestIB."));
  if (!workdir_given) {
#ifdef _WIN32
    // Without --workdir, Windows runs use this folder; other systems stop with the usage error, as
    // the help says.
    options->workdir = "C:\\HTEMP";
#else
    return UsageError(text::Tr(kMissingWorkdir));
#endif
  }
  // Catches "--workdir=" and an empty quoted argument, both of which set workdir_given.
  if (options->workdir.empty())
    return UsageError(
        text::Tr("La carpeta de --workdir no puede estar vacía."));
  return -1;
}

// The course code, followed by its description in parentheses when there is one, converted from
// the table's Windows-1252 to UTF-8 for the terminal.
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

  // Stands in for the Windows dialog. It fills in what it can from the levels file or the
  // terminal, writes those values to the courses table, and then lets the completeness check and
  // NextCompletionStep choose between success, a forced exit, a report of missing data, a
  // forced-exit question or an incomplete failure.
  Status ShowCoursesDialog(access::Env* env, const std::string& folder,
                           bool force_exit_offered,
                           exporter::CoursesDialogOutcome* outcome) override {
    std::vector<exporter::CourseRow> rows;
    PONTEVIA_RETURN_IF_ERROR(exporter::ReadCourses(env, folder, &rows));
    // levels_applied_ keeps the file from being applied twice if this method is called again. With
    // a file, interactive_ is false, so a later call skips the asking branch as well and goes
    // straight to the check.
    if (!levels_applied_ && !options_.levels.empty()) {
      ApplyLevelsFile(&rows);
      levels_applied_ = true;
      PONTEVIA_RETURN_IF_ERROR(exporter::WriteCourseLevels(env, folder, rows));
    } else if (interactive_ &&
               !(force_exit_offered && options_.force_incomplete)) {
      // End of input while asking fails the run as incomplete, and the partial answers are never
      // written.
      if (!AskMissing(&rows, force_exit_offered)) return Incomplete(rows);
      PONTEVIA_RETURN_IF_ERROR(exporter::WriteCourseLevels(env, folder, rows));
    }

    // The dialog's own OK check decides, as it does in the Windows program.
    bool missing = false;
    PONTEVIA_RETURN_IF_ERROR(
        exporter::CheckCoursesComplete(env, folder, &missing));
    // The four facts are given positionally: whether the forced exit is offered,
    // --force-incomplete, whether asking is possible, and whether data is still missing.
    switch (exporter::NextCompletionStep({force_exit_offered,
                                          options_.force_incomplete,
                                          interactive_, missing})) {
      case exporter::CompletionStep::kComplete:
        return Status::OK();
      case exporter::CompletionStep::kForcedExit:
        *outcome = exporter::CoursesDialogOutcome::kForcedExit;
        return Status::OK();
      case exporter::CompletionStep::kShowAgain:
        // Only a terminal user sees the warning; the outcome reports missing data either way.
        if (interactive_)
          std::fputs(text::Tr("\n¡Atención! Falta algún Dato\n"), stderr);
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
    // Reached by kIncomplete and by end of input at the forced-exit question. The run fails with
    // the list of courses that still lack a level or a course.
    return Incomplete(rows);
  }

  // Assignment lines are often hours of work in Horalia (teachers, rooms,
  // hours), so a script that did not say what to do with them is told,
  // through the report too, that they went and where to find them.
  bool KeepAssignmentLines(int64_t lines) override {
    // An explicit --keep-lines (0 or 1) answers with no message; only -1 goes on to warn or ask.
    if (options_.keep_lines >= 0) return options_.keep_lines == 1;
    using text::Format;
    using text::Tr;
    using text::TrN;
    // n picks the singular or plural form; the same count goes in as text for {0}.
    const unsigned long n = static_cast<unsigned long>(lines);
    const std::string count = std::to_string(lines);
    const std::string table = access::asigt::kTable.name;
    // A trial changes no table, so its sentence says the lines were replaced in the trial and does
    // not point to Copias.
    const std::string replaced =
        options_.dry_run
            ? Format(TrN("La prueba ha sustituido la línea que {1} tiene de "
                         "la exportación anterior, como en una primera "
                         "exportación.",
                         "La prueba ha sustituido las {0} líneas que {1} "
                         "tiene de la exportación anterior, como en una "
                         "primera exportación.",
                         n),
                     {count, table})
            : Format(TrN("Se ha sustituido la línea que {1}"
                         " tenía de la exportación anterior, como en una "
                         "primera exportación; está en la copia de las "
                         "tablas de Copias.",
                         "Se han sustituido las {0} líneas que {1} tenía de "
                         "la exportación anterior, como en una primera "
                         "exportación; están en la copia de las tablas de "
                         "Copias.",
                         n),
                     {count, table});
    // With no terminal there is no one to ask. The lines are replaced, and the warning, which
    // names the option that would keep them, goes through ReportWarning.
    if (!terminal_) {
      ReportWarning(
          Format(TrN("{0} Para conservarla, use --keep-lines yes.",
                     "{0} Para conservarlas, use --keep-lines yes.", n),
                 {replaced}));
      return false;
    }
    // The count is inserted as {1} here, while the table is {0}, the reverse of the order in
    // `replaced`.
    std::fputs(
        Format(TrN("\nLa tabla de líneas de asignaturas ({0}) tiene {1} línea "
                   "de la exportación anterior, quizá con el profesor, el "
                   "aula y las horas puestos en Horalia.\n",
                   "\nLa tabla de líneas de asignaturas ({0}) tiene {1} "
                   "líneas de la exportación anterior, quizá con el "
                   "profesor, el aula y las horas puestos en Horalia.\n",
                   n),
               {table, count})
            .c_str(),
        stderr);
    std::fputs(
        Tr("  S: conservarlas. Se quitan las de materias o grupos que ya no "
           "están en GestIB y se deja en blanco el profesor o el aula que ya "
           "no está; la propuesta solo añade líneas a los grupos y materias "
           "que no tengan ninguna.\n"
           "  n: sustituirlas como en una primera exportación (las anteriores "
           "quedan en la copia de Copias).\n"),
        stderr);
    // Asks until a recognised answer comes. End of input replaces the lines with the same warning
    // a script would get, prefixed by the reason.
    for (;;) {
      std::fputs(Tr("¿Conservar las líneas? (S/n): "), stderr);
      std::fflush(stderr);
      std::string line;
      if (!ReadInputLine(&line)) {
        std::fprintf(stderr, "\n");
        ReportWarning(Format(Tr("No hubo respuesta (fin de la entrada). {0}"),
                             {replaced}));
        return false;
      }
      bool keep = false;
      // An unrecognised reply asks again rather than choosing a default.
      if (KeepReply(line, &keep)) return keep;
      std::fputs(Tr("Responda s (conservar) o n (sustituir).\n"), stderr);
    }
  }
  // True unless --lines no was given.
  bool ConfirmAssignmentLines() override { return options_.lines; }

  // True for a course whose level and course came from the levels file. codi is cut and trimmed
  // the same way it was when the file was applied, so a long code still matches.
  bool LevelsFromFile(const std::string& codi) const override {
    return from_file_.count(AsStored(codi)) != 0;
  }

  void Warn(const std::string& message) override {
    std::fputs(text::Format(text::Tr("Aviso: {0}\n"), {message}).c_str(),
               stderr);
  }

 private:
  // The file holds GestIB's codes as GestIB writes them, but the courses
  // table keeps only the first characters of a long code, so both sides are
  // compared as that table stores them. Two codes that share those characters
  // are one course for Horalia too: the first line wins.
  static std::string AsStored(const std::string& code) {
    // The code is cut to the table's field width and trimmed. With the 20 characters the help
    // names, two codes that differ only after the 20th map to the same key.
    return std::string(
        text::Trim(std::string_view(code).substr(0, kCodeWidth)));
  }

  // Indexes the file by stored code, keeping the first line for each key and noting duplicates and
  // over-long values. It then copies level and course into each matching row, records which
  // courses the file gave, and notes lines that match no course.
  void ApplyLevelsFile(std::vector<exporter::CourseRow>* rows) {
    using text::Format;
    using text::Tr;
    std::map<std::string, const LevelEntry*> by_code;
    for (const LevelEntry& entry : levels_) {
      const std::string where =
          Format(Tr("{0}, línea {1}: "),
                 {options_.levels, std::to_string(entry.line)});
      // emplace leaves an existing key alone, so the first line wins; the cut warnings are given
      // only for the line that is kept.
      auto [it, added] = by_code.emplace(AsStored(entry.codi), &entry);
      if (added) {
        WarnIfCut(where, Field::kLevel, entry.nivel, kLevelWidth);
        WarnIfCut(where, Field::kCourse, entry.curso, kCourseWidth);
      } else if (it->second->codi == entry.codi) {
        Note(where +
             Format(Tr("el curso {0} ya aparece antes; se usa la primera "
                       "línea."),
                    {text::ShownText(entry.codi)}));
      } else {
        Note(where +
             Format(Tr("los códigos {0} (línea {1}) y {2} coinciden "
                       "en sus {3} primeros caracteres, que es lo que "
                       "guarda Horalia; se usa la primera línea."),
                    {text::ShownText(it->second->codi),
                     std::to_string(it->second->line),
                     text::ShownText(entry.codi), std::to_string(kCodeWidth)}));
      }
    }
    // Used as a set of the stored codes that matched at least one row.
    std::map<std::string, bool> used;
    for (exporter::CourseRow& row : *rows) {
      auto found = by_code.find(AsStored(row.codi));
      if (found == by_code.end()) continue;
      // Overwrites whatever the row already held, for every course the file names.
      row.nivel = found->second->nivel;
      row.curso = found->second->curso;
      used[found->first] = true;
      from_file_.insert(found->first);
    }
    // Walks by_code, so each unmatched code is noted once, in code order rather than file order.
    for (const auto& [code, entry] : by_code) {
      if (!used.count(code)) {
        Note(Format(Tr("{0}, línea {1}: el curso {2} no está en el archivo de "
                       "GestIB; se ignora."),
                    {options_.levels, std::to_string(entry->line),
                     text::ShownText(entry->codi)}));
      }
    }
  }

  enum class Field { kLevel, kCourse };

  void WarnIfCut(const std::string& where, Field field,
                 const std::string& value, size_t width) {
    // size() counts bytes. With a width of 5, NIVEL «BACHILLER» is noted as stored «BACHI».
    if (value.size() <= width) return;
    const char* pattern =
        field == Field::kLevel
            ? text::Tr(
                  "el NIVEL «{0}» tiene más de {1} caracteres; Horalia "
                  "guardará «{2}».")
            : text::Tr(
                  "el CURSO «{0}» tiene más de {1} caracteres; Horalia "
                  "guardará «{2}».");
    Note(where +
         text::Format(pattern, {text::ShownText(value), std::to_string(width),
                                text::ShownText(value.substr(0, width))}));
  }

  // Asks for the level and course of every course that lacks one. False when
  // the input ends.
  bool AskMissing(std::vector<exporter::CourseRow>* rows, bool again) {
    using text::Format;
    using text::Tr;
    // Counted first so the heading can give the number; nothing is printed or asked when every
    // course is complete.
    int missing = 0;
    for (const exporter::CourseRow& row : *rows)
      missing += exporter::LacksLevelOrCourse(row);
    if (missing == 0) return true;
    // `again` is the forced-exit offer from the caller: the short reminder replaces the full
    // explanation. Complete rows are skipped below, so only the rest are asked.
    if (again) {
      std::fputs(
          Format(text::TrN("\nQueda {0} curso sin NIVEL o CURSO. Complételos "
                           "(Intro deja el valor como está).\n",
                           "\nQuedan {0} cursos sin NIVEL o CURSO. Complételos "
                           "(Intro deja el valor como está).\n",
                           static_cast<unsigned long>(missing)),
                 {std::to_string(missing)})
              .c_str(),
          stderr);
    } else {
      std::fputs(
          Format(Tr("\nIndique el NIVEL y el CURSO de cada curso ({0}). Con "
                    "ellos se forman las abreviaturas de los grupos: NIVEL=ESO "
                    "y CURSO=1 dan ESO1A, ESO1B...\n"
                    "Los 5 primeros caracteres de cada NIVEL deben ser "
                    "distintos.\n"),
                 {std::to_string(missing)})
              .c_str(),
          stderr);
    }
    for (exporter::CourseRow& row : *rows) {
      if (!exporter::LacksLevelOrCourse(row)) continue;
      const std::string where = Format(Tr("Curso {0}: "), {Describe(row)});
      std::fputs(Format(Tr("\nCurso {0}\n"), {Describe(row)}).c_str(), stderr);
      // Each answer is checked for length right after it is typed, so its note follows its prompt.
      if (!Ask(Tr("  NIVEL (hasta 5 caracteres)"), &row.nivel)) return false;
      WarnIfCut(where, Field::kLevel, row.nivel, kLevelWidth);
      if (!Ask(Tr("  CURSO (hasta 3 caracteres)"), &row.curso)) return false;
      WarnIfCut(where, Field::kCourse, row.curso, kCourseWidth);
    }
    return true;
  }

  // Shows the current value in brackets, converted from Windows-1252, and converts the typed line
  // back before trimming it. An empty answer keeps the current value. Returns false only at end of
  // input.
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
    // Characters Windows-1252 lacks became "?" in the conversion; the user is told once per
    // answer.
    if (lossy)
      Note(
          text::Tr("Se han cambiado por «?» caracteres que las tablas de "
                   "Horalia no pueden guardar."));
    if (!answer.empty()) *value = answer;
    return true;
  }

  enum class Answer { kYes, kNo, kEndOfInput };

  // A line typed at the question on the lines: Enter keeps them, as the
  // capital S offers. False when the line is neither yes nor no.
  static bool KeepReply(const std::string& line, bool* keep) {
    // ASCII letters are folded, then: empty, s or y keep; n replaces; anything else goes to
    // YesOrNo, which also knows yes, si, sí and no.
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

  // The default is No: only an exact "s", "S", "si" or "sí", untrimmed, forces the exit, so an
  // empty line or "SI" answers No. End of input is kept apart so the caller can fail as
  // incomplete.
  Answer AskForcedExit() {
    std::fputs(text::Tr("\n¡Atención! Si fuerza la salida, los datos serán "
                        "incoherentes.\n"
                        "¿Forzar la salida sin terminar el proceso? (s/N): "),
               stderr);
    std::fflush(stderr);
    std::string line;
    if (!ReadInputLine(&line)) return Answer::kEndOfInput;
    return line == "s" || line == "S" || line == "si" || line == "sí"
               ? Answer::kYes
               : Answer::kNo;
  }

  // Lists at most 20 courses, then how many more. With 25 missing, it gives 20 names and "... y 5
  // más", while the message's count is the full 25.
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
      list += text::Format(text::Tr("\n  ... y {0} más"),
                           {std::to_string(names.size() - kListed)});
    }
    return Status::Incomplete(text::Format(
        text::TrN("Falta el NIVEL o el CURSO de {0} curso:{1}\n"
                  "Indíquelos en un archivo --levels (columnas "
                  "codi,nivel,curso) o use --force-incomplete para seguir "
                  "sin ellos. No se ha cambiado nada en la carpeta de "
                  "trabajo.",
                  "Falta el NIVEL o el CURSO de {0} cursos:{1}\n"
                  "Indíquelos en un archivo --levels (columnas "
                  "codi,nivel,curso) o use --force-incomplete para seguir "
                  "sin ellos. No se ha cambiado nada en la carpeta de "
                  "trabajo.",
                  static_cast<unsigned long>(names.size())),
        {std::to_string(names.size()), list}));
  }

  // Told at once and, through the run, kept for the report and the
  // summary's count.
  void Note(const std::string& message) { ReportWarning(message); }

  // A reference: the Options passed in must outlive this object, as RunExportCommand's local does.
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
  // Prints nothing when there is no earlier export. The counts are summed over every kind of
  // element, so the line gives totals, not one figure per kind.
  if (!facts.has_earlier) return;
  int64_t kept = 0, made = 0, reclaimed = 0, retired = 0;
  for (const exporter::KindChanges& kind : facts.kinds) {
    kept += kind.codes_kept;
    made += kind.codes_new;
    reclaimed += kind.codes_reclaimed;
    retired += kind.codes_retired;
  }
  using text::Format;
  using text::Tr;
  auto n = [](int64_t v) { return std::to_string(v); };
  // With no stamp, the heading leaves out the parenthesised time.
  if (facts.earlier_stamp.empty()) {
    std::fputs(Tr("Desde la exportación anterior:\n"), stdout);
  } else {
    std::fputs(Format(Tr("Desde la exportación anterior ({0}):\n"),
                      {report::ShownStamp(facts.earlier_stamp)})
                   .c_str(),
               stdout);
  }
  // Word first, number after: a script reads them, and no plural to agree.
  std::fputs(Format(Tr("  Abreviaturas: conservadas {0}, nuevas {1}, "
                       "recuperadas {2}, retiradas {3}\n"),
                    {n(kept), n(made), n(reclaimed), n(retired)})
                 .c_str(),
             stdout);
  if (!facts.values_kept.empty()) {
    std::fputs(Format(Tr("  Datos de Horalia conservados: {0}\n"),
                      {KeptValues(facts.values_kept)})
                   .c_str(),
               stdout);
  }
  const exporter::LinesCarried& lines = facts.lines;
  // Kept lines get the full breakdown; replaced ones get only their number and the new proposals;
  // with no earlier lines this part is left out.
  if (lines.earlier > 0 && lines.kept) {
    std::fputs(
        Format(Tr("  Líneas de asignaturas: conservadas {0} (sin su profesor "
                  "{1}, sin su aula {2}), quitadas {3}, propuestas {4}\n"),
               {n(lines.kept_lines), n(lines.teachers_blanked),
                n(lines.rooms_blanked), n(lines.dropped), n(lines.proposed)})
            .c_str(),
        stdout);
  } else if (lines.earlier > 0) {
    std::fputs(Format(Tr("  Líneas de asignaturas: sustituidas {0}, "
                         "propuestas {1}\n"),
                      {n(lines.earlier), n(lines.proposed)})
                   .c_str(),
               stdout);
  }
}

// Order on stdout: the verdict, the alerts followed by a blank line, where the tables went, the
// count per table, the cross-run totals, the backup, remembered courses, the forced exit, the
// report path, then the warnings.
void PrintSummary(const Options& options,
                  const exporter::ExportSummary& summary) {
  // The verdict first, in the words the report opens with; then what no
  // one may miss.
  std::printf("%s\n", report::ExportVerdict(summary).sentence.c_str());
  for (const std::string& alert : summary.alerts)
    std::printf("%s\n", alert.c_str());
  if (!summary.alerts.empty()) std::printf("\n");
  using text::Format;
  using text::Tr;
  using text::TrN;
  auto out = [](const std::string& line) { std::fputs(line.c_str(), stdout); };
  if (options.dry_run) {
    out(Format(Tr("Prueba terminada: no se ha cambiado ninguna tabla de {0}. "
                  "Tablas que dejaría:\n"),
               {options.workdir}));
  } else {
    out(Format(Tr("Exportación terminada en {0}\n"), {options.workdir}));
  }
  for (const exporter::TableCount& table : summary.tables) {
    // %-10s and %8lld line the names and counts up in columns; the cast makes the count match
    // %lld.
    std::printf("  %-10s %8lld %s\n", table.table.c_str(),
                static_cast<long long>(table.records),
                TrN("registro", "registros",
                    static_cast<unsigned long>(table.records)));
  }
  PrintCrossRun(summary.facts.cross_run);
  if (!summary.backup_folder.empty()) {
    out(Format(Tr("Copia de las tablas anteriores: {0}\n"),
               {summary.backup_folder}));
  }
  if (summary.remembered_courses > 0) {
    out(Format(
        TrN("{0} curso tomó su nivel y curso de la exportación anterior.\n",
            "{0} cursos tomaron su nivel y curso de la exportación "
            "anterior.\n",
            static_cast<unsigned long>(summary.remembered_courses)),
        {std::to_string(summary.remembered_courses)}));
  }
  if (summary.forced_exit) {
    out(
        Tr("Salida forzada: hay cursos sin NIVEL o CURSO; los datos recogidos "
           "serán incoherentes.\n"));
  }
  if (!summary.report_path.empty())
    out(Format(Tr("Informe: {0}\n"), {summary.report_path}));
  const std::vector<std::string>& all = summary.warnings;
  if (all.empty()) return;
  // With 11 warnings, this prints the count 11, eight warning lines and "... y 3 avisos más.".
  constexpr size_t kListed = 8;
  out(Format(Tr("Avisos: {0}\n"), {std::to_string(all.size())}));
  for (size_t i = 0; i < all.size() && i < kListed; ++i) {
    std::printf("  - %s\n", all[i].c_str());
  }
  if (all.size() > kListed) {
    const size_t more = all.size() - kListed;
    out(Format(TrN("  ... y {0} aviso más.\n", "  ... y {0} avisos más.\n",
                   static_cast<unsigned long>(more)),
               {std::to_string(more)}));
  }
}

}  // namespace

// Each early failure returns its own exit status: usage, a source that is not a file, a failed
// recovery, a missing workdir, then an unreadable levels file. Only after these does the export
// run.
int RunExportCommand(const std::vector<std::string>& args) {
  Options options;
  int early = ParseOptions(args, &options);
  // -1 means the run goes on; 0 (help, version) or kExitUsage ends it here.
  if (early >= 0) return early;

  access::Env* env = access::Env::Default();
  // An empty reason also covers a path that names nothing; that case is left to the export and the
  // kNotFound check after it.
  if (std::string why = NotAFileReason(options.source); !why.empty()) {
    std::fputs(text::Format(text::Tr("No es un archivo: {0} ({1}). Indique "
                                     "el archivo XML que exporta GestIB.\n"),
                            {options.source, why})
                   .c_str(),
               stderr);
    return kExitNoFile;
  }
  // Before anything is read: an export that a dead run left halfway is
  // undone (the run itself holds the folder while it works). A trial only
  // tells it, and what the next real run will do.
  std::string note;
  Status recovered = workdir::RecoverWorkingFolder(
      env, options.workdir, access::WorkingTableSet(), &note, options.dry_run);
  // A failed recovery stops the run before the workdir or the levels file is looked at.
  if (!recovered.ok()) {
    std::fprintf(stderr, "%s\n", recovered.message().c_str());
    return ExitStatusFor(recovered);
  }
  std::vector<std::string> early_warnings;
  // A trial's run finds the same pending journal and tells it itself.
  if (!note.empty() && !options.dry_run) {
    std::fputs(text::Format(text::Tr("Aviso: {0}\n"), {note}).c_str(), stderr);
    // Handed to the run in the request, together with the levels file's notes.
    early_warnings.push_back(note);
  }
  if (WorkdirMissing(options.workdir)) return kExitFileError;
  std::vector<LevelEntry> levels;
  if (!options.levels.empty()) {
    std::vector<std::string> notes;
    Status s = ReadLevelsFile(options.levels, &levels, &notes);
    // A missing levels file exits 1, like a missing source, as the help's exit codes say; other
    // failures map through ExitStatusFor.
    if (s.code() == StatusCode::kNotFound) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return kExitNoFile;
    }
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return ExitStatusFor(s);
    }
    for (const std::string& note : notes) {
      std::fputs(text::Format(text::Tr("Aviso: {0}\n"), {note}).c_str(),
                 stderr);
      early_warnings.push_back(note);
    }
  }

  // One terminal check serves both flags: courses are asked only when there is no levels file and
  // there is a terminal, while the keep-lines question needs only the terminal.
  const bool terminal = InputIsTerminal();
  CommandLineInteraction ui(options, std::move(levels),
                            options.levels.empty() && terminal, terminal);
  exporter::ExportRequest request{options.source, options.workdir,
                                  options.dry_run, std::move(early_warnings),
                                  report::WriteExportReport};
  exporter::ExportSummary summary;
  Status s = exporter::RunExport(env, request, &ui, &summary);
  // Only the exact kNoFileMessage counts as a missing source; any other kNotFound, such as a
  // missing table, goes through ExitStatusFor.
  if (s.code() == StatusCode::kNotFound &&
      s.message() == exporter::kNoFileMessage) {
    std::fputs(
        text::Format(text::Tr("No existe archivo: {0}\n"), {options.source})
            .c_str(),
        stderr);
    return kExitNoFile;
  }
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return ExitStatusFor(s);
  }
  // Reached only after success; a failure leaves just its message on stderr.
  PrintSummary(options, summary);
  return kExitOk;
}

}  // namespace pontevia::cli
