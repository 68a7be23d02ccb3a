// The subcommands of `pontevia`. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "text/catalogue.h"

namespace pontevia::cli {

// Exit statuses shared by every subcommand.
enum ExitStatus {
  kExitOk = 0,
  kExitNoFile = 1,  // "No existe archivo"
  kExitUsage = 2,
  kExitIncomplete = 3,  // courses left without level or course
  kExitBadInput = 4,
  kExitFileError = 5,  // a file that cannot be read or written
};

// The exit status that tells a script what kind of failure `status` is.
int ExitStatusFor(const Status& status);

// True, having told the user on stderr, when `workdir` is not an existing
// folder; the caller then exits with kExitFileError.
bool WorkdirMissing(const std::string& workdir);

// Why `path` is not a file the run can read ("es una carpeta", ...), or
// empty when it is a regular file or names nothing at all.
std::string NotAFileReason(const std::string& path);

// How the subcommands name the same usage mistake, so both read alike.
std::string UnknownOption(const std::string& arg);
std::string ExtraArgument(const std::string& arg, const std::string& why);
std::string MissingValue(const std::string& option, const std::string& what);
// Looked up with text::Tr where it is told.
inline constexpr const char* kMissingWorkdir =
    text::N_("Falta --workdir CARPETA, la carpeta de trabajo de Horalia.");

// Arguments after the subcommand name, UTF-8.
int RunExportCommand(const std::vector<std::string>& args);
int RunImportCommand(const std::vector<std::string>& args);
int RunRestoreCommand(const std::vector<std::string>& args);

}  // namespace pontevia::cli
