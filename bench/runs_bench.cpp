// Both runs as the user runs them: `pontevia import` and `pontevia export`
// started as processes, report included, each timed against its floor and
// measured for its peak memory.
//
//   import  a SOLUC of N records (450,000 and 1,000,000 by default) with the
//           lookup tables of a school a hundred times the sample's size.
//           Floor: a plain walk of SOLUC with the table engine reading the
//           seven fields the import reads, plus plain buffered writing of
//           the bytes the run wrote (SolucioHorari.xml and its report).
//   export  a school of scale 99 from the school generator, with its levels
//           file, into an empty working folder. Floor: libxml2's streaming
//           reader visiting every node and attribute of the source, plus
//           plain buffered writing of every byte the run wrote.
//
// Each figure is the best of three, the least disturbed by the other
// programs sharing the machine; the peak memory is the child's own
// (getrusage of the finished process), with the fixtures built in other
// processes so that this one stays small while the runs are measured. Targets:
// each run within 2x its floor; the import's peak memory below SOLUC's size and
// about the same at both sizes. The report's bytes per session are printed, to
// tell that the report grows with the school and not faster.
//
//   runs_bench [--import N]... [--export SCALE] [--only import|export]
//              [--pontevia PROGRAM] [--keep FOLDER]
//
// --keep builds the fixtures under FOLDER and leaves them there, with what
// the last run wrote, for a profiler to run the program on them again.
#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbase/table_reader.h"
#include "files/env.h"
#include "school.h"
#include "soluc_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using pontevia::bench::CheckFixture;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double ProcessorSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
             1e6;
}

// What this process has spent on the processor so far.
double OwnProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return ProcessorSeconds(usage);
}

// Wall-clock and processor seconds of one piece of work. On a machine
// shared with other programs the wall clock counts the time spent waiting
// for a processor too; the processor time does not, and its ratio is the
// one to read when the load is high.
struct Timing {
  double wall = 0, cpu = 0;
};

struct ChildRun {
  Timing time;
  double peak_mb = 0;  // the child's peak resident memory
};

// Runs `args` as a process with its output and messages thrown away, and stops
// the benchmark when it does not end with 0: a failed run is no measure.
ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    std::fprintf(stderr, "no se puede ejecutar %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.time = {Seconds(start), ProcessorSeconds(usage)};
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s acabó con el código %d\n", argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::exit(1);
  }
  return run;
}

// Runs `f` in a child process of its own. The peak memory the system gives
// for a program started from this one counts this one's peak too (a
// process keeps its highest mark across exec), so what a fixture costs to
// build must never be this process's.
template <typename F>
void InChild(F f) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    f();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "no se ha podido preparar la medición\n");
    std::exit(1);
  }
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plain buffered writing of `files` into `scratch`, one file each, as a
// program that had their bytes ready would write them.
Timing WriteFloor(const std::vector<std::string>& files,
                  const fs::path& scratch) {
  fs::create_directories(scratch);
  const auto start = Clock::now();
  const double cpu = OwnProcessorSeconds();
  size_t n = 0;
  for (const std::string& bytes : files) {
    const std::string path = (scratch / std::to_string(n++)).string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "no se puede crear %s\n", path.c_str());
      std::exit(1);
    }
    constexpr size_t kChunk = 1 << 16;
    for (size_t at = 0; at < bytes.size(); at += kChunk)
      std::fwrite(bytes.data() + at, 1, std::min(kChunk, bytes.size() - at),
                  out);
    std::fclose(out);
  }
  const Timing took{Seconds(start), OwnProcessorSeconds() - cpu};
  fs::remove_all(scratch);
  return took;
}

Timing ReadSolucFloor(const std::string& workdir) {
  const auto start = Clock::now();
  const double cpu = OwnProcessorSeconds();
  int64_t records = 0;
  double sum = 0;
  CheckFixture(pontevia::bench::WalkSolucPlainly(workdir, &records, &sum),
               "SOLUC");
  const Timing took{Seconds(start), OwnProcessorSeconds() - cpu};
  if (sum < 0) std::printf("%f\n", sum);  // keeps the walk from being dropped
  return took;
}

Timing StreamWalkFloor(const std::string& xml) {
  const auto start = Clock::now();
  const double cpu = OwnProcessorSeconds();
  xmlTextReaderPtr reader =
      xmlReaderForFile(xml.c_str(), nullptr, XML_PARSE_NONET);
  if (reader == nullptr) {
    std::fprintf(stderr, "libxml2 no puede abrir %s\n", xml.c_str());
    std::exit(1);
  }
  size_t length = 0;
  while (xmlTextReaderRead(reader) == 1) {
    while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
      const xmlChar* value = xmlTextReaderConstValue(reader);
      if (value != nullptr) ++length;
    }
  }
  xmlFreeTextReader(reader);
  const Timing took{Seconds(start), OwnProcessorSeconds() - cpu};
  if (length == 0) std::printf("(vacío)\n");
  return took;
}

// The best wall-clock and the best processor time of kRepeats runs.
template <typename F>
Timing Best(F f) {
  Timing best = f();
  for (int i = 1; i < kRepeats; ++i) {
    const Timing t = f();
    best.wall = std::min(best.wall, t.wall);
    best.cpu = std::min(best.cpu, t.cpu);
  }
  return best;
}

// The best of kRepeats runs of the program, and its highest peak memory.
template <typename F>
ChildRun BestRun(F f) {
  ChildRun best;
  best.time = Best([&] {
    const ChildRun run = f();
    best.peak_mb = std::max(best.peak_mb, run.peak_mb);
    return run.time;
  });
  return best;
}

// "1.234 s (1.000 s de procesador)"
std::string Shown(const Timing& t) {
  char text[80];
  std::snprintf(text, sizeof text, "%.3f s (%.3f s de procesador)", t.wall,
                t.cpu);
  return text;
}

// "import / suelo = 1.50 en tiempo real, 1.20 en tiempo de procesador"
void PrintRatio(const char* what, const Timing& run, const Timing& floor) {
  std::printf(
      "  %s / suelo = %.2f en tiempo real, %.2f en tiempo de procesador "
      "(objetivo: <= 2)\n",
      what, run.wall / floor.wall, run.cpu / floor.cpu);
}

Timing Sum(const Timing& a, const Timing& b) {
  return {a.wall + b.wall, a.cpu + b.cpu};
}

std::string Uptime() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

int64_t CountOf(const std::string& text, const std::string& what) {
  int64_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

void BenchImport(const std::string& pontevia, int64_t records,
                 const fs::path& root, bool keep) {
  fs::remove_all(root);
  const fs::path workdir = root / "htemp", out = root / "saga";
  fs::create_directories(workdir);
  fs::create_directories(out);
  const fs::path chosen = out / "elegido.xml";
  std::ofstream(chosen).put('\n');
  std::printf("Importación: SOLUC de %lld registros...\n",
              static_cast<long long>(records));
  std::fflush(stdout);
  InChild(
      [&] { pontevia::bench::WriteSolucFixture(workdir.string(), records); });
  const double soluc_mb =
      static_cast<double>(fs::file_size(workdir / "SOLUC.DBF")) / 1048576.0;

  const ChildRun best = BestRun([&] {
    return RunChild(
        {pontevia, "import", chosen.string(), "--workdir", workdir.string()});
  });
  std::vector<std::string> written;
  int64_t sessions = 0;
  size_t document = 0, report = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path() == chosen) continue;
    written.push_back(ReadAll(entry.path()));
    if (entry.path().filename() == "SolucioHorari.xml") {
      document = written.back().size();
      sessions = CountOf(written.back(), "<SESSIO ");
    } else {
      report += written.back().size();
    }
  }
  const Timing read = Best([&] { return ReadSolucFloor(workdir.string()); });
  const Timing write =
      Best([&] { return WriteFloor(written, root / "copia"); });
  std::printf(
      "  import con informe: %s\n"
      "  suelo: lectura de SOLUC %s + escritura de %.1f MB %s\n",
      Shown(best.time).c_str(), Shown(read).c_str(),
      static_cast<double>(document + report) / 1e6, Shown(write).c_str());
  PrintRatio("import", best.time, Sum(read, write));
  std::printf(
      "  memoria máxima %.1f MB; SOLUC %.1f MB: %.2f veces SOLUC (objetivo: "
      "< 1)\n"
      "  %lld sesiones: documento %.1f MB, informe %.1f MB, %.1f bytes de "
      "informe por sesión\n",
      best.peak_mb, soluc_mb, best.peak_mb / soluc_mb,
      static_cast<long long>(sessions), static_cast<double>(document) / 1e6,
      static_cast<double>(report) / 1e6,
      sessions > 0 ? static_cast<double>(report) / sessions : 0.0);
  std::fflush(stdout);
  if (!keep) fs::remove_all(root);
}

// Every file under `folder` but `except`, read back.
void ReadTree(const fs::path& folder, const std::vector<fs::path>& except,
              std::vector<std::string>* files, size_t* bytes) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (std::find(except.begin(), except.end(), entry.path()) != except.end())
      continue;
    files->push_back(ReadAll(entry.path()));
    *bytes += files->back().size();
  }
}

void BenchExport(const std::string& pontevia, int scale, const fs::path& root,
                 bool keep) {
  fs::remove_all(root);
  const fs::path workdir = root / "HTEMP";
  fs::create_directories(workdir);
  const fs::path xml = root / "centre.xml", levels = root / "niveles.csv";
  std::printf("Exportación: centro de escala %d...\n", scale);
  std::fflush(stdout);
  InChild([&] {
    pontevia::tools::SchoolOptions options;
    options.scale = scale;
    std::ofstream(xml, std::ios::binary)
        << pontevia::tools::GenerateSchoolXml(options);
    std::ofstream(levels, std::ios::binary)
        << pontevia::tools::GenerateLevelsCsv(options);
  });
  const double source_mb = static_cast<double>(fs::file_size(xml)) / 1048576.0;

  const ChildRun best = BestRun([&] {
    // Every run starts from an empty working folder, as a first export does.
    for (const auto& entry : fs::directory_iterator(workdir))
      fs::remove_all(entry.path());
    return RunChild({pontevia, "export", xml.string(), "--workdir",
                     workdir.string(), "--levels", levels.string()});
  });
  std::vector<std::string> written;
  size_t bytes = 0;
  ReadTree(root, {xml, levels}, &written, &bytes);
  const Timing walk = Best([&] { return StreamWalkFloor(xml.string()); });
  const Timing write =
      Best([&] { return WriteFloor(written, root / "copia"); });
  std::printf(
      "  export con informe: %s\n"
      "  suelo: lectura en flujo del origen (%.1f MB) %s + escritura de %zu "
      "archivos, %.1f MB, %s\n",
      Shown(best.time).c_str(), source_mb, Shown(walk).c_str(), written.size(),
      static_cast<double>(bytes) / 1e6, Shown(write).c_str());
  PrintRatio("export", best.time, Sum(walk, write));
  std::printf("  memoria máxima %.1f MB, %.2f veces el origen\n", best.peak_mb,
              best.peak_mb / source_mb);
  std::fflush(stdout);
  if (!keep) fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pontevia = PONTEVIA_PROGRAM;
  std::vector<int64_t> imports;
  int export_scale = 99;
  std::string only;
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--import" && i + 1 < argc) {
      imports.push_back(std::stoll(argv[++i]));
    } else if (arg == "--export" && i + 1 < argc) {
      export_scale = std::stoi(argv[++i]);
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--pontevia" && i + 1 < argc) {
      pontevia = argv[++i];
    } else if (arg == "--keep" && i + 1 < argc) {
      keep = fs::absolute(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "Uso: runs_bench [--import N]... [--export ESCALA] "
                   "[--only import|export] [--pontevia PROGRAMA] "
                   "[--keep CARPETA]\n");
      return 2;
    }
  }
  if (imports.empty()) imports = {450000, 1000000};
  std::printf("Programa: %s; carga de la máquina al empezar: %s\n",
              pontevia.c_str(), Uptime().c_str());
  const fs::path root = fs::temp_directory_path() / "pontevia-runs-bench";
  // Kept fixtures each have a folder of their own.
  auto where = [&](const std::string& name) {
    return keep.empty() ? root : keep / name;
  };
  if (only != "export") {
    // Each in a process of its own: the files one reads back for its floor
    // must not count in the next one's peak memory.
    for (int64_t records : imports) {
      InChild([&] {
        BenchImport(pontevia, records,
                    where("import-" + std::to_string(records)), !keep.empty());
      });
    }
  }
  if (only != "import") {
    InChild([&] {
      BenchExport(pontevia, export_scale,
                  where("export-" + std::to_string(export_scale)),
                  !keep.empty());
    });
  }
  std::printf("Carga de la máquina al acabar: %s\n", Uptime().c_str());
  return 0;
}
