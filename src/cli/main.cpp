// The command-line front end: picks the subcommand and hands over.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "version.h"

namespace {

// --workdir may be left out only on Windows, where it is C:\HTEMP.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Uso:\n"
#ifdef _WIN32
               "  pontevia export ORIGEN.xml [--workdir CARPETA] [--levels "
               "NIVELES.csv]\n"
#else
               "  pontevia export ORIGEN.xml --workdir CARPETA [--levels "
               "NIVELES.csv]\n"
#endif
               "                  [--lines yes|no] [--keep-lines yes|no] "
               "[--force-incomplete]\n"
               "                  [--dry-run]\n"
#ifdef _WIN32
               "  pontevia import ARCHIVO [--workdir CARPETA]\n"
#else
               "  pontevia import ARCHIVO --workdir CARPETA\n"
#endif
#ifdef _WIN32
               "  pontevia restore [--workdir CARPETA] [COPIA]\n"
#else
               "  pontevia restore --workdir CARPETA [COPIA]\n"
#endif
               "  pontevia --help | --version\n"
               "\n"
               "Las opciones de cada orden y sus códigos de salida: pontevia "
               "export --help,\n"
               "pontevia import --help, pontevia restore --help.\n");
}

}  // namespace

int main(int argc, char** argv) {
  pontevia::cli::SetUpConsole();
  std::vector<std::string> args = pontevia::cli::Utf8Arguments(argc, argv);
  if (args.empty()) {
    PrintUsage(stderr);
    return pontevia::cli::kExitUsage;
  }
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
  std::fprintf(stderr, "Orden desconocida: %s\n", command.c_str());
  PrintUsage(stderr);
  return pontevia::cli::kExitUsage;
}
