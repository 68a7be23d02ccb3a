// school_generator: writes a synthetic GestIB school and, on request, a
// levels file for it.
//   school_generator [--scale K] [--seed N] OUT.xml [--levels OUT.csv]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "school.h"

namespace {

// Opens in binary mode so the bytes land unchanged, and returns false if the file cannot be
// opened, if fewer bytes than given are written, or if closing fails.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write so the handle is always released, and a failure at close
  // also counts, since buffered bytes may only fail to reach the file then.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// The help reads as it prints: one source line a printed line.
// clang-format off
constexpr char kUsage[] =
    "Uso: school_generator [--scale K] [--seed N] SALIDA.xml [--levels NIVELES.csv]\n";

// Printed only after kUsage, by --help or -h, so it starts with a blank line.
constexpr char kHelp[] =
    "\n"
    "Escribe en SALIDA.xml un centro de GestIB inventado, para las pruebas y las\n"
    "mediciones; las mismas opciones dan siempre los mismos bytes.\n"
    "\n"
    "  --scale K             tamaño: con 1 (por omisión), un instituto grande de 40\n"
    "                        cursos de 3 grupos, 350 materias, 90 plazas y 60 aulas;\n"
    "                        con K, K veces más de cada cosa\n"
    "  --seed N              semilla: otra semilla da otro centro del mismo tamaño\n"
    "  --levels NIVELES.csv  escribe también el archivo de niveles del centro, con\n"
    "                        el nivel y el curso de cada curso\n"
    "\n"
    "Códigos de salida: 0 hecho; 2 argumentos incorrectos; 5 no se puede escribir\n"
    "SALIDA.xml o NIVELES.csv.\n";
// clang-format on

int Usage() {
  // Returns 2 so each caller can hand it straight back as the exit code for wrong arguments.
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

// A whole decimal number from `low` up, or false.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high,
                 unsigned long* out) {
  // strtoul would accept leading spaces, a '+' or a '-' (which wraps, so "-1" becomes a huge
  // value); requiring a digit first rejects them all.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  // Cleared first so an ERANGE seen below comes from this call alone.
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // A leftover character such as in "12x" leaves end short of the terminator and is rejected, as
  // is any value outside low..high.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pontevia::tools::SchoolOptions options;
  std::string out, levels;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    unsigned long number = 0;
    // Help ends the run at once, whatever other arguments were given.
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (arg == "--scale" && i + 1 < argc &&
               ParseNumber(argv[i + 1], 1, 100000, &number)) {
      // The parse caps scale at 100000, so the cast to int cannot overflow.
      options.scale = static_cast<int>(number);
      ++i;
    } else if (arg == "--seed" && i + 1 < argc &&
               ParseNumber(argv[i + 1], 0, 4294967295UL, &number)) {
      // The parse bound is the largest uint32_t, so the cast keeps the value exactly.
      options.seed = static_cast<uint32_t>(number);
      ++i;
    } else if (arg == "--levels" && i + 1 < argc) {
      // The next argument is taken as the path without any check, even if it starts with '-'.
      levels = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      // Only the first positional argument is kept. A second one, an unknown flag, or --scale or
      // --seed without a valid number all fall to the error below.
      out = arg;
    } else {
      std::fprintf(stderr, "Argumento no válido: %s\n", arg.c_str());
      return Usage();
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "Falta SALIDA.xml, el archivo que se escribe.\n");
    return Usage();
  }
  pontevia::tools::SchoolCounts counts;
  // The XML is written before the levels file, so if it fails nothing else is written and the run
  // ends with 5.
  if (!WriteFile(out, pontevia::tools::GenerateSchoolXml(options, &counts))) {
    std::fprintf(stderr, "No se pudo escribir %s\n", out.c_str());
    return 5;
  }
  if (!levels.empty() &&
      !WriteFile(levels, pontevia::tools::GenerateLevelsCsv(options))) {
    std::fprintf(stderr, "No se pudo escribir %s\n", levels.c_str());
    return 5;
  }
  // The counts were filled by GenerateSchoolXml, so they describe exactly what was written.
  std::printf(
      "%s: %lld cursos, %lld grupos, %lld materias, %lld actividades, %lld "
      "plazas, %lld aulas\n",
      out.c_str(), static_cast<long long>(counts.courses),
      static_cast<long long>(counts.groups),
      static_cast<long long>(counts.subjects),
      static_cast<long long>(counts.activities),
      static_cast<long long>(counts.posts),
      static_cast<long long>(counts.rooms));
  return 0;
}
