// Tells apart, for the command line, a path that names nothing from one that
// names something other than a file. Both fail the same way inside the runs
// (the window's "No existe archivo" stays as it is), but on the command line
// "No existe archivo" for a folder the user can see misleads, and a FIFO or a
// device would hang or feed endless bytes if it were opened.
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "text/catalogue.h"

namespace pontevia::cli {

std::string NotAFileReason(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status =
      fs::status(fs::path(std::u8string(path.begin(), path.end())), error);
  if (error || !fs::exists(status) || fs::is_regular_file(status)) return "";
  if (fs::is_directory(status)) return text::Tr("es una carpeta");
  return text::Tr("no es un archivo normal, sino una tubería o un dispositivo");
}

}  // namespace pontevia::cli
