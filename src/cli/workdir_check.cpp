// Both subcommands refuse a working folder that does not exist, before any
// other check, with words for the command line: unlike the window, which
// always uses C:\HTEMP, here the user chose the folder and can name another.
#include <cstdio>

#include "cli/commands.h"
#include "files/env.h"
#include "text/catalogue.h"

namespace pontevia::cli {

bool WorkdirMissing(const std::string& workdir) {
  if (access::Env::Default()->DirectoryExists(workdir)) return false;
  std::fputs(
      text::Format(
          text::Tr("No existe la carpeta de trabajo de Horalia «{0}». "
                   "Pontevia no la crea: indique con --workdir la carpeta "
                   "donde Horalia guarda sus tablas (la que ya existe). No se "
                   "ha cambiado nada.\n"),
          {workdir})
          .c_str(),
      stderr);
  return true;
}

}  // namespace pontevia::cli
