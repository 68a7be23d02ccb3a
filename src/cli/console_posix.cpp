/*
 * The POSIX console: argv is taken as it is, there is no setup, the language comes from the
 * environment, and input is read as bytes.
 */
#include <unistd.h>

#include <cstdio>

#include "cli/console.h"

namespace pontevia::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void SetUpConsole() {}

text::Language PreferredLanguage() { return text::LanguageFromEnvironment(); }

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadInputLine(std::string* line) { return ReadByteLine(line); }

}  // namespace pontevia::cli
