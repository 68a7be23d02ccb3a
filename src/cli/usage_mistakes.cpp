// The same mistake on the command line reads the same in every subcommand.
#include "cli/commands.h"
#include "text/catalogue.h"

namespace pontevia::cli {

std::string UnknownOption(const std::string& arg) {
  return text::Format(
      text::Tr("Opción desconocida: «{0}». Las opciones válidas se ven con "
               "--help."),
      {arg});
}

std::string ExtraArgument(const std::string& arg, const std::string& why) {
  return text::Format(text::Tr("Sobra el argumento «{0}»: {1}."), {arg, why});
}

std::string MissingValue(const std::string& option, const std::string& what) {
  return text::Format(text::Tr("Falta {0} tras {1}."), {what, option});
}

}  // namespace pontevia::cli
