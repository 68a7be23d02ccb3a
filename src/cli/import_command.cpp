// `pontevia import ARCHIVO [--workdir CARPETA]`: Horalia's solution (SOLUC)
// into SolucioHorari.xml beside ARCHIVO, with a short summary.
#include <cstdio>
#include <string>
#include <vector>

#include "access/env.h"
#include "cli/commands.h"
#include "export/working_folder.h"
#include "import/import_run.h"
#include "report/import_report.h"

namespace pontevia::cli {
namespace {

constexpr char kImportUsage[] =
    "Uso: pontevia import ARCHIVO [--workdir CARPETA]\n"
    "\n"
    "Escribe SolucioHorari.xml, el horario para GestIB, a partir de la solución que\n"
    "Horalia deja en la tabla SOLUC, y a su lado el informe de la importación.\n"
    "\n"
    "  ARCHIVO            un archivo que ya exista en la carpeta donde se quiere\n"
    "                     SolucioHorari.xml (por ejemplo, el XML exportado desde\n"
    "                     GestIB); no se lee ni se cambia, solo se toma su carpeta\n"
    "  --workdir CARPETA  carpeta de trabajo de Horalia, que debe existir"
#ifdef _WIN32
    " (por omisión C:\\HTEMP)"
#endif
    "\n";

int ImportUsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), kImportUsage, kExitCodesHelp);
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
      std::printf("%s\n%s", kImportUsage, kExitCodesHelp);
      return kExitOk;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      if (arg == "--workdir") return ImportUsageError(MissingValue("--workdir", "la carpeta"));
      return ImportUsageError(UnknownOption(arg));
    } else if (!have_file) {
      request.chosen_file = arg;
      have_file = true;
    } else {
      return ImportUsageError(ExtraArgument(arg, "basta un archivo para indicar la carpeta"));
    }
  }
  if (!have_file) {
    return ImportUsageError("Falta el archivo que indica la carpeta de SolucioHorari.xml.");
  }
  if (request.workdir.empty()) {
    return ImportUsageError(kMissingWorkdir);
  }

  if (std::string why = NotAFileReason(request.chosen_file); !why.empty()) {
    std::fprintf(stderr,
                 "No es un archivo: %s (%s). Indique un archivo de la carpeta donde debe "
                 "escribirse SolucioHorari.xml.\n",
                 request.chosen_file.c_str(), why.c_str());
    return kExitNoFile;
  }
  access::Env* env = access::Env::Default();

  // Before anything is read: an export that a dead run left halfway is
  // undone (the run itself holds the folder while it works). A missing
  // working folder has nothing to undo.
  std::string note;
  Status recovered = exporter::RecoverWorkingFolder(env, request.workdir, &note);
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
    if (status.code() == StatusCode::kNotFound && status.message() == importer::kNoFileMessage) {
      std::fprintf(stderr, "%s: %s\n", importer::kNoFileMessage, request.chosen_file.c_str());
      return kExitNoFile;
    }
    if (status.code() == StatusCode::kNotFound && WorkdirMissing(request.workdir)) return kExitFileError;
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return ExitStatusFor(status);
  }

  std::printf("Horario escrito en %s\n", summary.output_path.c_str());
  std::printf("  Sesiones escritas: %lld (registros con día 0 omitidos: %lld)\n",
              static_cast<long long>(summary.sessions),
              static_cast<long long>(summary.skipped_day_zero));
  std::printf("  Horas en medias horas: %s\n", summary.half_hours ? "sí" : "no");
  std::printf("  Códigos sin resolver: profesores %lld, grupos %lld, aulas %lld, materias %lld\n",
              static_cast<long long>(summary.unresolved_teachers),
              static_cast<long long>(summary.unresolved_groups),
              static_cast<long long>(summary.unresolved_rooms),
              static_cast<long long>(summary.unresolved_subjects));
  std::printf("  Franjas no encontradas en DIASHORAST: %lld\n",
              static_cast<long long>(summary.slots_not_found));
  for (const std::string& warning : summary.warnings) std::fprintf(stderr, "Aviso: %s\n", warning.c_str());
  std::string report_path;
  Status written = report.Write(env, request, summary, &report_path);
  if (written.ok()) {
    std::printf("Informe: %s\n", report_path.c_str());
  } else {
    // The timetable itself is in place; the report is a help to review it.
    std::fprintf(stderr, "Aviso: %s\n", written.message().c_str());
  }
  return kExitOk;
}

}  // namespace pontevia::cli
