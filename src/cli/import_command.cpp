// `pontevia import ARCHIVO [--workdir CARPETA]`: Horalia's solution table
// into SolucioHorari.xml beside ARCHIVO, with a short summary.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "export/working_tables.h"
#include "files/env.h"
#include "import/import_run.h"
#include "report/import_report.h"
#include "text/catalogue.h"
#include "workdir/working_folder.h"

namespace pontevia::cli {
namespace {

// The tables the help names, as their files are named.
const std::string kSolutionTable = access::soluc::kName;
// Name of the frame table, filled into the usage and exit-code texts as {1} so the help matches
// the table's file name.
const std::string kFrameTable = access::diashorast::kTable.name;

// Assembles the help text from translated pieces, substituting the solution table's name for {0}.
// The synopsis and the default line depend on the platform because only Windows gives --workdir a
// default.
std::string ImportUsage() {
  using text::Format;
  using text::Tr;
  std::string out =
#ifdef _WIN32
      Tr("Uso: pontevia import ARCHIVO [--workdir CARPETA]\n");
#else
      // Outside Windows the request starts with no working folder, so the synopsis shows --workdir
      // as required, matching the empty-workdir check in RunImportCommand.
      Tr("Uso: pontevia import ARCHIVO --workdir CARPETA\n");
#endif
  out += Format(
      Tr("\n"
         "Escribe SolucioHorari.xml, el horario para GestIB, a partir de la "
         "solución que\n"
         "Horalia deja en la tabla {0}, y a su lado el informe de la "
         "importación.\n"
         "\n"
         "  ARCHIVO            un archivo que ya exista en la carpeta donde se "
         "quiere\n"
         "                     SolucioHorari.xml (por ejemplo, el XML "
         "exportado desde\n"
         "                     GestIB); no se lee ni se cambia, solo se toma "
         "su carpeta\n"),
      {kSolutionTable});
  out += Tr(
      "  --workdir CARPETA  carpeta de trabajo de Horalia, que debe existir");
#ifdef _WIN32
  // This default is the same folder RunImportCommand places in the request on Windows.
  out += Tr(" (por omisión C:\\HTEMP)");
#endif
  out += Format(
      Tr("\n"
         "\n"
         "Si Horalia generó el horario antes de la última exportación (la "
         "solución es\n"
         "anterior a ella), la importación lo avisa antes que nada: dice "
         "cuándo fue esa\n"
         "exportación, qué profesores, grupos, aulas o materias cambiaron en "
         "ella y\n"
         "cuántas sesiones los usan. Si alguna los usa, genere de nuevo el "
         "horario en\n"
         "Horalia e importe otra vez; si ninguna, las sesiones llegan bien a "
         "GestIB.\n"
         "Si {0} no tiene ninguna clase colocada (Horalia no ha generado el "
         "horario,\n"
         "o todas sus clases tienen día 0), no se escribe nada y se sale con "
         "el código 4.\n"),
      {kSolutionTable});
  return out;
}

// The import's own exit codes, not the export's.
std::string ImportExitCodes() {
  // {0} is the solution table and {1} the frame table. Codes 4 and 5 are not chosen here: they
  // come from ExitStatusFor on the import's Status.
  return text::Format(
      text::Tr("Códigos de salida: 0 hecho; 1 no existe el archivo elegido; 2 "
               "argumentos\n"
               "incorrectos; 4 a {0} o a una tabla de trabajo le falta un "
               "campo o tiene un\n"
               "valor que no es un número, {0} no tiene ninguna sesión o "
               "ninguna tiene su día\n"
               "y hora en {1}; 5 falta una tabla, está dañada o la tiene "
               "abierta otro\n"
               "programa, o no se puede escribir SolucioHorari.xml.\n"),
      {kSolutionTable, kFrameTable});
}

// Prints the message, a blank line, the usage and the exit codes to stderr, then returns
// kExitUsage so every argument error ends the same way.
int ImportUsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), ImportUsage().c_str(),
               ImportExitCodes().c_str());
  return kExitUsage;
}

}  // namespace

// Parses the arguments in order, then checks the chosen file and recovers the working folder
// before any table is read. After that it runs the import, prints the summary to stdout with
// warnings on stderr, and writes the report last. The return value is the process exit code.
int RunImportCommand(const std::vector<std::string>& args) {
  importer::ImportRequest request;
#ifdef _WIN32
  // On other platforms workdir stays empty unless it is given, which the check after the loop
  // rejects.
  request.workdir = "C:\\HTEMP";
#endif
  bool have_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The next argument is taken only if there is one. A trailing "--workdir" falls through to the
    // option branch below and is reported as missing its value.
    if (arg == "--workdir" && i + 1 < args.size()) {
      request.workdir = args[++i];
    } else if (arg.rfind("--workdir=", 0) == 0) {
      // 10 is the length of "--workdir=". "--workdir=" with nothing after it leaves workdir empty
      // even on Windows, and the empty-workdir check then rejects it.
      request.workdir = arg.substr(10);
    } else if (arg == "--help" || arg == "-h") {
      // Arguments are handled left to right, so --help wins only if no earlier argument has
      // already failed, e.g. "a b --help" stops at the extra argument b.
      std::printf("%s\n%s", ImportUsage().c_str(), ImportExitCodes().c_str());
      return kExitOk;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      if (arg == "--workdir")
        return ImportUsageError(
            MissingValue("--workdir", text::Tr("la carpeta")));
      return ImportUsageError(UnknownOption(arg));
    } else if (!have_file) {
      // Only the first positional argument is the file; a second one is an error.
      request.chosen_file = arg;
      have_file = true;
    } else {
      return ImportUsageError(ExtraArgument(
          arg, text::Tr("basta un archivo para indicar la carpeta")));
    }
  }
  if (!have_file) {
    return ImportUsageError(text::Tr(
        "Falta el archivo que indica la carpeta de SolucioHorari.xml."));
  }
  if (request.workdir.empty()) {
    return ImportUsageError(text::Tr(kMissingWorkdir));
  }

  // This is checked before the working folder is touched, so a bad file leaves the folder as it
  // was.
  if (std::string why = NotAFileReason(request.chosen_file); !why.empty()) {
    std::fputs(
        text::Format(text::Tr("No es un archivo: {0} ({1}). Indique un "
                              "archivo de la carpeta donde debe escribirse "
                              "SolucioHorari.xml.\n"),
                     {request.chosen_file, why})
            .c_str(),
        stderr);
    return kExitNoFile;
  }
  access::Env* env = access::Env::Default();

  // Before anything is read: an export that a dead run left halfway is
  // undone (the run itself holds the folder while it works). A missing
  // working folder has nothing to undo.
  std::string note;
  // Recovery must run before RunImport so the import never reads tables from a half-finished
  // export.
  Status recovered = workdir::RecoverWorkingFolder(
      env, request.workdir, access::WorkingTableSet(), &note);
  if (!recovered.ok()) {
    std::fprintf(stderr, "%s\n", recovered.message().c_str());
    return ExitStatusFor(recovered);
  }
  // A recovery note is only a warning; the import still goes on.
  if (!note.empty())
    std::fputs(text::Format(text::Tr("Aviso: {0}\n"), {note}).c_str(), stderr);

  importer::ImportSummary summary;
  report::ImportReport report;
  // On success RunImport fills both summary and report; the output below reads only these two.
  Status status = importer::RunImport(env, request, &summary, &report);
  if (!status.ok()) {
    // The run checks the chosen file first and then the working folder, and
    // the command line tells each in its own words.
    if (status.code() == StatusCode::kNotFound &&
        status.message() == importer::kNoFileMessage) {
      std::fputs(text::Format(text::Tr("No existe archivo: {0}\n"),
                              {request.chosen_file})
                     .c_str(),
                 stderr);
      return kExitNoFile;
    }
    // A kNotFound whose working folder is absent returns kExitFileError here rather than going
    // through ExitStatusFor.
    if (status.code() == StatusCode::kNotFound &&
        WorkdirMissing(request.workdir))
      return kExitFileError;
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return ExitStatusFor(status);
  }

  using text::Format;
  using text::Tr;
  auto n = [](int64_t v) { return std::to_string(v); };
  auto warn = [](const std::string& message) {
    std::fputs(Format(Tr("Aviso: {0}\n"), {message}).c_str(), stderr);
  };
  auto out = [](const std::string& line) { std::fputs(line.c_str(), stdout); };
  // The verdict first, in the words the report opens with; a solution
  // older than the last export right below it.
  out(report.VerdictFor(summary).sentence + "\n");
  // stdout may be buffered while stderr usually is not; flushing keeps the verdict above the stale
  // warning when both go to one terminal.
  std::fflush(stdout);
  if (!summary.stale_warning.empty()) warn(summary.stale_warning);
  out(Format(Tr("Horario escrito en {0}\n"), {summary.output_path}));
  out(Format(Tr("  Sesiones escritas: {0} (registros con día 0 omitidos: "
                "{1})\n"),
             {n(summary.sessions), n(summary.skipped_day_zero)}));
  out(Format(Tr("  Horas en medias horas: {0}\n"),
             {summary.half_hours ? Tr("sí") : Tr("no")}));
  out(Format(Tr("  Códigos sin resolver: profesores {0}, grupos {1}, aulas "
                "{2}, materias {3}\n"),
             {n(summary.unresolved_teachers), n(summary.unresolved_groups),
              n(summary.unresolved_rooms), n(summary.unresolved_subjects)}));
  // Codes an export retired, with the element each belonged to; the report
  // lists their sessions.
  constexpr size_t kRetiredShown = 10;
  // At most ten retired codes are listed. With 13, ten lines are printed and the line below adds
  // "... y 3".
  for (size_t i = 0; i < summary.retired_codes.size() && i < kRetiredShown;
       ++i) {
    const importer::ImportSummary::RetiredCodeMet& r = summary.retired_codes[i];
    // TrN picks the singular or plural text by the session count.
    out(Format(text::TrN("    {0} ({1} sesión)\n", "    {0} ({1} sesiones)\n",
                         static_cast<unsigned long>(r.sessions)),
               {r.sentence, n(r.sessions)}));
  }
  if (summary.retired_codes.size() > kRetiredShown) {
    out(Format(Tr("    ... y {0} códigos retirados más (véase el informe)\n"),
               {std::to_string(summary.retired_codes.size() - kRetiredShown)}));
  }
  out(Format(Tr("  Franjas no encontradas en {0}: {1}\n"),
             {kFrameTable, n(summary.slots_not_found)}));
  // The stale warning, first among them, is already out.
  for (size_t i = summary.stale_warning.empty() ? 0 : 1;
       i < summary.warnings.size(); ++i) {
    warn(summary.warnings[i]);
  }
  std::string report_path;
  // The report is written only after the summary is printed. If writing it fails, this is a
  // warning and the exit code stays 0.
  Status written = report.Write(env, summary, &report_path);
  if (written.ok()) {
    out(Format(Tr("Informe: {0}\n"), {report_path}));
  } else {
    // The timetable itself is in place; the report is a help to review it.
    warn(written.message());
  }
  return kExitOk;
}

}  // namespace pontevia::cli
