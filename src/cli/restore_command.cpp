// `pontevia restore`: the backups in Copias, newest first, and putting one
// back as the working tables. Messages go to stderr, the list and the
// summary to stdout.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "export/restored_codes.h"
#include "export/working_tables.h"
#include "files/env.h"
#include "report/restore_report.h"
#include "text/catalogue.h"
#include "version.h"
#include "workdir/restore.h"
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"

namespace pontevia::cli {

namespace {

using text::Format;
using text::Tr;

// Builds the text for --help and for every usage error. {0} is filled with the name of the cursost
// table.
std::string Usage() {
#ifdef _WIN32
  std::string out = Tr("Uso: pontevia restore [--workdir CARPETA] [COPIA]\n");
#else
  std::string out = Tr("Uso: pontevia restore --workdir CARPETA [COPIA]\n");
#endif
  out += Format(
      Tr("\n"
         "Sin COPIA, lista las copias de las tablas de trabajo que guarda la "
         "carpeta Copias,\n"
         "la más reciente primero: su nombre (la fecha y la hora en que se "
         "hizo), las\n"
         "tablas con sus registros y, cuando se sabe, la exportación y el "
         "archivo de GestIB\n"
         "de los que salieron.\n"
         "\n"
         "Con COPIA (el nombre de una de ellas, p. ej. 20261213-104512), pone "
         "sus tablas\n"
         "como tablas de trabajo, tal como se guardaron, junto con lo que las "
         "acompaña\n"
         "(las abreviaturas retiradas de Pontevia.codigos y el informe de su "
         "exportación);\n"
         "los niveles y cursos recordados son los de su {0}. Antes guarda en "
         "Copias\n"
         "las tablas que sustituye, así que una restauración también se puede "
         "deshacer.\n"
         "Todo cambia a la vez o nada: si se interrumpe, la próxima orden "
         "sobre la carpeta\n"
         "(también la lista) lo termina o lo deshace. Una copia incompleta o "
         "dañada, o una\n"
         "tabla que Horalia tenga abierta, se rechaza sin cambiar nada.\n"
         "\n"),
      {access::cursost::kTable.name});
#ifdef _WIN32
  out +=
      Tr("  --workdir CARPETA     carpeta de trabajo de Horalia, que debe "
         "existir (por omisión C:\\HTEMP)\n");
#else
  out +=
      Tr("  --workdir CARPETA     carpeta de trabajo de Horalia, que debe "
         "existir\n");
#endif
  return out;
}

// This text follows the usage text both in --help and in every usage error.
const char* RestoreExitCodes() {
  return Tr(
      "Códigos de salida: 0 correcto, 1 no existe esa copia en Copias, 2 uso "
      "incorrecto,\n"
      "4 copia incompleta o dañada, 5 error al leer o escribir un archivo (o "
      "una tabla\n"
      "abierta en Horalia, u otra exportación o importación en curso).\n");
}

// An empty `stamp` means list the backups; a non-empty one names the backup to restore.
struct Options {
  std::string workdir;
  std::string stamp;
};

// Message, a blank line, then usage and exit codes, all to stderr.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n%s", message.c_str(), Usage().c_str(),
               RestoreExitCodes());
  return kExitUsage;
}

// Returns -1 when the command may go on, else the exit status.
int ParseOptions(const std::vector<std::string>& args, Options* options) {
  bool workdir_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // Only "--" options are split at '=': "--workdir=D:\H" gives "--workdir" and "D:\H". A name
    // such as "--help=x" becomes "--help" as well.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_value = true;
    }
    // Returns at once, so arguments after --help or --version are never checked.
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", Usage().c_str(), RestoreExitCodes());
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("pontevia %s\n", PONTEVIA_VERSION);
      return kExitOk;
    } else if (arg == "--workdir") {
      if (!has_value) {
        if (i + 1 >= args.size())
          return UsageError(MissingValue("--workdir", Tr("la carpeta")));
        // The next argument is taken as the folder even if it begins with '-'.
        value = args[++i];
      }
      options->workdir = value;
      workdir_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(UnknownOption(args[i]));
    } else if (options->stamp.empty()) {
      options->stamp = arg;
    } else {
      return UsageError(
          ExtraArgument(arg, Tr("se restaura una sola copia cada vez")));
    }
  }
  if (!workdir_given) {
#ifdef _WIN32
    // Outside Windows there is no default folder, so --workdir is required.
    options->workdir = "C:\\HTEMP";
#else
    return UsageError(kMissingWorkdir);
#endif
  }
  // Catches "--workdir=" or an empty next argument, which leave `workdir` empty.
  if (options->workdir.empty())
    return UsageError(Tr("La carpeta de --workdir no puede estar vacía."));
  // -1 cannot be confused with an exit status, since the statuses returned here are kExitOk and
  // kExitUsage.
  return -1;
}

// Prints one block per backup: the name and its time in words, then the tables as "NAME count"
// joined by ", " (or "ninguna"), then who made it, and a line saying why it cannot be restored
// only when `problem` is set.
void PrintBackup(access::Env* env, const workdir::Backup& backup) {
  std::printf("%s  %s\n", backup.stamp.c_str(),
              workdir::WhenInWords(backup.when).c_str());
  std::string tables;
  for (const workdir::BackupTable& t : backup.tables) {
    if (!tables.empty()) tables += ", ";
    tables += t.name + " " + std::to_string(t.records);
  }
  std::printf("%s\n", Format(Tr("  Tablas (registros): {0}"),
                             {tables.empty() ? Tr("ninguna") : tables})
                          .c_str());
  const std::string made_by = report::BackupMadeBy(env, backup);
  std::printf("%s\n",
              Format(Tr("  Hechas por: {0}"),
                     {made_by.empty() ? Tr("no se sabe (la copia no lo dice)")
                                      : made_by})
                  .c_str());
  if (!backup.problem.empty())
    std::printf(
        "%s\n",
        Format(Tr("  No se puede restaurar: {0}."), {backup.problem}).c_str());
}

// An empty list is not an error: it prints where the copies would be and exits with kExitOk.
int List(access::Env* env, const Options& options) {
  std::vector<workdir::Backup> backups;
  Status s = workdir::ListBackups(env, options.workdir,
                                  access::WorkingTableSet(), &backups);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return ExitStatusFor(s);
  }
  const std::string copies = access::JoinPath(options.workdir, "Copias");
  if (backups.empty()) {
    std::printf("%s\n",
                Format(Tr("No hay copias de tablas en {0}. Cada exportación "
                          "guarda ahí las tablas que sustituye."),
                       {copies})
                    .c_str());
    return kExitOk;
  }
  std::printf(
      "%s\n",
      Format(Tr("Copias de las tablas en {0}, la más reciente primero:"),
             {copies})
          .c_str());
  for (const workdir::Backup& backup : backups) {
    std::printf("\n");
    PrintBackup(env, backup);
  }
  return kExitOk;
}

int Restore(access::Env* env, const Options& options) {
  workdir::RestoreResult result;
  // The callback receives the staging folder RestoreBackup prepares, and CarryRetiredCodes brings
  // the retired codes into it so they are replaced along with the tables.
  Status s = workdir::RestoreBackup(
      env, options.workdir, access::WorkingTableSet(), options.stamp, {},
      &result, [&](const std::string& staging) {
        return exporter::CarryRetiredCodes(env, options.workdir, staging);
      });
  // The recovery note is printed before the result is checked, so it appears even when the restore
  // fails.
  if (!result.recovery_note.empty())
    std::fputs(Format(Tr("Aviso: {0}\n"), {result.recovery_note}).c_str(),
               stderr);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    // These two codes get exit statuses of their own, 1 and 4 in the help text; any other failure
    // goes through ExitStatusFor.
    if (s.code() == StatusCode::kNotFound) return kExitNoFile;
    // What the copy holds is the restore's input, as a source file is the
    // export's.
    if (s.code() == StatusCode::kCorrupt) return kExitBadInput;
    return ExitStatusFor(s);
  }
  report::RestoreFacts facts;
  facts.workdir = options.workdir;
  facts.backup = result.backup;
  facts.made_by = report::BackupMadeBy(env, result.backup);
  facts.result = result;
  std::string report_path;
  // The report is written before the verdict is printed, but a write failure only adds a warning
  // on stderr; once the restore succeeded the exit status stays kExitOk.
  const Status written = report::WriteRestoreReport(env, facts, &report_path);
  std::printf("%s\n", report::RestoreVerdict(facts).c_str());
  if (!result.replaced_backup.empty()) {
    std::printf("%s\n", Format(Tr("Copia de las tablas sustituidas: {0}"),
                               {result.replaced_backup})
                            .c_str());
  }
  for (const std::string& warning : result.warnings)
    std::fputs(Format(Tr("Aviso: {0}\n"), {warning}).c_str(), stdout);
  if (written.ok()) {
    std::fputs(Format(Tr("Informe: {0}\n"), {report_path}).c_str(), stdout);
  } else {
    std::fputs(Format(Tr("Aviso: {0}\n"), {written.message()}).c_str(), stderr);
  }
  return kExitOk;
}

}  // namespace

int RunRestoreCommand(const std::vector<std::string>& args) {
  Options options;
  const int early = ParseOptions(args, &options);
  if (early >= 0) return early;
  // This check comes before anything reads the folder, so a missing folder gets the command-line
  // wording.
  if (WorkdirMissing(options.workdir)) return kExitFileError;
  access::Env* env = access::Env::Default();
  // A backup name leads straight to Restore, which does not open a WorkingFolder here; only the
  // listing path below does.
  if (!options.stamp.empty()) return Restore(env, options);

  // The folder is held while Copias is read, and a restore or export that a
  // dead run left halfway is finished or undone first: the list shows the
  // folder as it then is.
  std::unique_ptr<workdir::WorkingFolder> folder;
  Status s = workdir::WorkingFolder::Open(env, options.workdir,
                                          access::WorkingTableSet(), &folder);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return ExitStatusFor(s);
  }
  // The note tells what the interrupted run was that Open finished or undid, and it goes to stderr
  // so stdout holds only the list.
  if (!folder->recovery_note().empty())
    std::fputs(Format(Tr("Aviso: {0}\n"), {folder->recovery_note()}).c_str(),
               stderr);
  // `folder` is still alive during List and is released only when this function returns.
  return List(env, options);
}

}  // namespace pontevia::cli
