// The command-line front end: picks the subcommand and hands over.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "text/catalogue.h"
#include "version.h"

namespace {

// --workdir may be left out only on Windows, where it is C:\HTEMP.
void PrintUsage(std::FILE* out) {
  using pontevia::text::Tr;
#ifdef _WIN32
  // Windows and other systems differ only in whether --workdir is shown in brackets.
  std::fputs(Tr("Uso:\n"
                "  pontevia export ORIGEN.xml [--workdir CARPETA] [--levels "
                "NIVELES.csv]\n"
                "                  [--lines yes|no] [--keep-lines yes|no] "
                "[--force-incomplete]\n"
                "                  [--dry-run]\n"
                "  pontevia import ARCHIVO [--workdir CARPETA]\n"
                "  pontevia restore [--workdir CARPETA] [COPIA]\n"),
             out);
#else
  std::fputs(Tr("Uso:\n"
                "  pontevia export ORIGEN.xml --workdir CARPETA [--levels "
                "NIVELES.csv]\n"
                "                  [--lines yes|no] [--keep-lines yes|no] "
                "[--force-incomplete]\n"
                "                  [--dry-run]\n"
                "  pontevia import ARCHIVO --workdir CARPETA\n"
                "  pontevia restore --workdir CARPETA [COPIA]\n"),
             out);
#endif
  // This part is shared and is printed after either variant.
  std::fputs(Tr("  pontevia --help | --version\n"
                "\n"
                "Las opciones de cada orden y sus códigos de salida: pontevia "
                "export --help,\n"
                "pontevia import --help, pontevia restore --help.\n"
                "Idioma: --idioma ca|es, en cualquier orden; sin ella, el que "
                "digan\n"
                "LANGUAGE, LC_ALL, LC_MESSAGES o LANG.\n"),
             out);
}

// --idioma ca|es (or --idioma=ca) may stand anywhere; it is taken out before
// the subcommand reads its options. Without it the user's setting decides.
bool ChooseLanguage(std::vector<std::string>* args) {
  using pontevia::text::Language;
  // The language from the user's settings is the default, and it stays in force when no --idioma
  // is given.
  Language language = pontevia::cli::PreferredLanguage();
  std::string given;
  bool found = false;
  // `i` advances only when nothing is erased, so the argument that slides into slot `i` after an
  // erase is examined next.
  for (size_t i = 0; i < args->size();) {
    const std::string& a = (*args)[i];
    if (a == "--idioma") {
      found = true;
      // When --idioma is the last argument, `given` is empty and only the option itself is erased;
      // std::min keeps the erase inside the vector.
      given = i + 1 < args->size() ? (*args)[i + 1] : std::string();
      // For ["export","--idioma","ca","x.xml"], indices 1 and 2 are erased, leaving
      // ["export","x.xml"].
      args->erase(args->begin() + long(i),
                  args->begin() + long(std::min(i + 2, args->size())));
    } else if (a.rfind("--idioma=", 0) == 0) {
      found = true;
      // 9 is the length of "--idioma=", so "--idioma=ca" gives "ca".
      given = a.substr(9);
      args->erase(args->begin() + long(i));
    } else if (a == "--") {
      // Arguments after "--" are left as they are, so a file named "--idioma" can still be passed.
      break;
    } else {
      ++i;
    }
  }
  if (found && !pontevia::text::ParseLanguage(given, &language)) {
    // The error below is printed in the preferred language, since the given one could not be
    // parsed.
    pontevia::text::SetLanguage(language);
    std::fputs(
        pontevia::text::Format(
            pontevia::text::Tr("Idioma desconocido: «{0}». --idioma "
                               "acepta ca (català) o es (castellano).\n"),
            {given})
            .c_str(),
        stderr);
    return false;
  }
  pontevia::text::SetLanguage(language);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pontevia::cli::SetUpConsole();
  std::vector<std::string> args = pontevia::cli::Utf8Arguments(argc, argv);
  // The language is set before any other message, usage text included, is printed.
  if (!ChooseLanguage(&args)) return pontevia::cli::kExitUsage;
  if (args.empty()) {
    PrintUsage(stderr);
    return pontevia::cli::kExitUsage;
  }
  // --version and --help are recognised only as the first remaining argument; anywhere else they
  // go to the subcommand.
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--version") {
    std::printf("pontevia %s\n", PONTEVIA_VERSION);
    return 0;
  }
  if (command == "--help" || command == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (command == "export") return pontevia::cli::RunExportCommand(args);
  if (command == "import") return pontevia::cli::RunImportCommand(args);
  if (command == "restore") return pontevia::cli::RunRestoreCommand(args);
  std::fputs(pontevia::text::Format(
                 pontevia::text::Tr("Orden desconocida: {0}\n"), {command})
                 .c_str(),
             stderr);
  PrintUsage(stderr);
  return pontevia::cli::kExitUsage;
}
