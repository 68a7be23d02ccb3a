// The same mistake on the command line reads the same in every subcommand.
#include "cli/commands.h"

namespace pontevia::cli {

std::string UnknownOption(const std::string& arg) {
  return "Opción desconocida: «" + arg +
         "». Las opciones válidas se ven con --help.";
}

std::string ExtraArgument(const std::string& arg, const std::string& why) {
  return "Sobra el argumento «" + arg + "»: " + why + ".";
}

std::string MissingValue(const std::string& option, const std::string& what) {
  return "Falta " + what + " tras " + option + ".";
}

}  // namespace pontevia::cli
