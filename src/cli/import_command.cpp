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
#include "text/counted.h"
#include "workdir/working_folder.h"

namespace pontevia::cli {
namespace {

// The tables the help names, as their files are named.
const std::string kSolutionTable = access::soluc::kName;
const std::string kFrameTable = access::diashorast::kTable.name;

std::string ImportUsage() {
  return
#ifdef _WIN32
      "Uso: pontevia import ARCHIVO [--workdir CARPETA]\n"
#else
      "Uso: pontevia import ARCHIVO --workdir CARPETA\n"
#endif
      "\n"
      "Escribe SolucioHorari.xml, el horario para GestIB, a partir de la "
      "solución que\n"
      "Horalia deja en la tabla " +
      kSolutionTable +
      ", y a su lado el informe de la importación.\n"
      "\n"
      "  ARCHIVO            un archivo que ya exista en la carpeta donde se "
      "quiere\n"
      "                     SolucioHorari.xml (por ejemplo, el XML exportado "
      "desde\n"
      "                     GestIB); no se lee ni se cambia, solo se toma su "
      "carpeta\n"
      "  --workdir CARPETA  carpeta de trabajo de Horalia, que debe existir"
#ifdef _WIN32
      " (por omisión C:\\HTEMP)"
#endif
      "\n"
      "\n"
      "Si Horalia generó el horario antes de la última exportación (la "
      "solución es\n"
      "anterior a ella), la importación lo avisa antes que nada: dice cuándo "
      "fue esa\n"
      "exportación, qué profesores, grupos, aulas o materias cambiaron en ella "
      "y\n"
      "cuántas sesiones los usan. Si alguna los usa, genere de nuevo el "
      "horario en\n"
      "Horalia e importe otra vez; si ninguna, las sesiones llegan bien a "
      "GestIB.\n"
      "Si " +
      kSolutionTable +
      " no tiene ninguna clase colocada (Horalia no ha generado el horario,\n"
      "o todas sus clases tienen día 0), no se escribe nada y se sale con el "
      "código 4.\n";
}

// The import's own exit codes, not the export's.
std::string ImportExitCodes() {
  return "Códigos de salida: 0 hecho; 1 no existe el archivo elegido; 2 "
         "argumentos\n"
         "incorrectos; 4 a " +
         kSolutionTable +
         " o a una tabla de trabajo le falta un campo o tiene un\n"
         "valor que no es un número, " +
         kSolutionTable +
         " no tiene ninguna sesión o ninguna tiene su día\n"
         "y hora en " +
         kFrameTable +
         "; 5 falta una tabla, está dañada o la tiene abierta otro\n"
         "programa, o no se puede escribir SolucioHorari.xml.\n";
}

int ImportUsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), ImportUsage().c_str(),
               ImportExitCodes().c_str());
  return kExitUsage;
}

}  // namespace

int RunImportCommand(const std::vector<std::string>& args) {
  importer::ImportRequest request;
#ifdef _WIN32
  request.workdir = "C:\\HTEMP";
#endif
  bool have_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--workdir" && i + 1 < args.size()) {
      request.workdir = args[++i];
    } else if (arg.rfind("--workdir=", 0) == 0) {
      request.workdir = arg.substr(10);
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", ImportUsage().c_str(), ImportExitCodes().c_str());
      return kExitOk;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      if (arg == "--workdir")
        return ImportUsageError(MissingValue("--workdir", "la carpeta"));
      return ImportUsageError(UnknownOption(arg));
    } else if (!have_file) {
      request.chosen_file = arg;
      have_file = true;
    } else {
      return ImportUsageError(
          ExtraArgument(arg, "basta un archivo para indicar la carpeta"));
    }
  }
  if (!have_file) {
    return ImportUsageError(
        "Falta el archivo que indica la carpeta de SolucioHorari.xml.");
  }
  if (request.workdir.empty()) {
    return ImportUsageError(kMissingWorkdir);
  }

  if (std::string why = NotAFileReason(request.chosen_file); !why.empty()) {
    std::fprintf(stderr,
                 "No es un archivo: %s (%s). Indique un archivo de la carpeta "
                 "donde debe "
                 "escribirse SolucioHorari.xml.\n",
                 request.chosen_file.c_str(), why.c_str());
    return kExitNoFile;
  }
  access::Env* env = access::Env::Default();

  // Before anything is read: an export that a dead run left halfway is
  // undone (the run itself holds the folder while it works). A missing
  // working folder has nothing to undo.
  std::string note;
  Status recovered = workdir::RecoverWorkingFolder(
      env, request.workdir, access::WorkingTableSet(), &note);
  if (!recovered.ok()) {
    std::fprintf(stderr, "%s\n", recovered.message().c_str());
    return ExitStatusFor(recovered);
  }
  if (!note.empty()) std::fprintf(stderr, "Aviso: %s\n", note.c_str());

  importer::ImportSummary summary;
  report::ImportReport report;
  Status status = importer::RunImport(env, request, &summary, &report);
  if (!status.ok()) {
    // The run checks the chosen file first and then the working folder, and
    // the command line tells each in its own words.
    if (status.code() == StatusCode::kNotFound &&
        status.message() == importer::kNoFileMessage) {
      std::fprintf(stderr, "%s: %s\n", importer::kNoFileMessage,
                   request.chosen_file.c_str());
      return kExitNoFile;
    }
    if (status.code() == StatusCode::kNotFound &&
        WorkdirMissing(request.workdir))
      return kExitFileError;
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return ExitStatusFor(status);
  }

  // A solution older than the last export is told before anything else.
  if (!summary.stale_warning.empty())
    std::fprintf(stderr, "Aviso: %s\n", summary.stale_warning.c_str());
  std::printf("Horario escrito en %s\n", summary.output_path.c_str());
  std::printf(
      "  Sesiones escritas: %lld (registros con día 0 omitidos: %lld)\n",
      static_cast<long long>(summary.sessions),
      static_cast<long long>(summary.skipped_day_zero));
  std::printf("  Horas en medias horas: %s\n",
              summary.half_hours ? "sí" : "no");
  std::printf(
      "  Códigos sin resolver: profesores %lld, grupos %lld, aulas %lld, "
      "materias %lld\n",
      static_cast<long long>(summary.unresolved_teachers),
      static_cast<long long>(summary.unresolved_groups),
      static_cast<long long>(summary.unresolved_rooms),
      static_cast<long long>(summary.unresolved_subjects));
  // Codes an export retired, with the element each belonged to; the report
  // lists their sessions.
  constexpr size_t kRetiredShown = 10;
  for (size_t i = 0; i < summary.retired_codes.size() && i < kRetiredShown;
       ++i) {
    const importer::ImportSummary::RetiredCodeMet& r = summary.retired_codes[i];
    std::printf("    %s (%s)\n", r.sentence.c_str(),
                text::Counted(r.sessions, "sesión", "sesiones").c_str());
  }
  if (summary.retired_codes.size() > kRetiredShown) {
    std::printf("    ... y %zu códigos retirados más (véase el informe)\n",
                summary.retired_codes.size() - kRetiredShown);
  }
  std::printf("  Franjas no encontradas en %s: %lld\n", kFrameTable.c_str(),
              static_cast<long long>(summary.slots_not_found));
  // The stale warning, first among them, is already out.
  for (size_t i = summary.stale_warning.empty() ? 0 : 1;
       i < summary.warnings.size(); ++i) {
    std::fprintf(stderr, "Aviso: %s\n", summary.warnings[i].c_str());
  }
  std::string report_path;
  Status written = report.Write(env, summary, &report_path);
  if (written.ok()) {
    std::printf("Informe: %s\n", report_path.c_str());
  } else {
    // The timetable itself is in place; the report is a help to review it.
    std::fprintf(stderr, "Aviso: %s\n", written.message().c_str());
  }
  return kExitOk;
}

}  // namespace pontevia::cli
