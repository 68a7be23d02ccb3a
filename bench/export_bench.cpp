// The export of synthetic schools at scales 1, 10 and 100, against what
// reading the same files costs at the least, measured in the same run:
//   StreamWalk  libxml2's streaming reader visiting every node and attribute
//               of the file: the floor
//   BareParse   libxml2 building the file's whole tree: what the export cost
//               when it read a tree, kept for comparison
// Prints the ratios the export is held to:
//   export at scale 100 / stream walk at scale 100  (target: at most 2)
//   export at scale 100 / export at scale 1         (target: at most 120, i.e.
//   linear)
// and what flushing the tables to the disk before they are moved into place
// costs: the export against the same export with every flush skipped.
// Run: build/native/bench/export_bench
//
// `export_bench --peak-memory SCALE` instead writes a school of that scale,
// runs one export and prints the process's peak memory before and after it
// against the source file's size (target: at most twice the size).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/course_levels.h"
#include "export/export_run.h"
#include "export/user_interaction.h"
#include "files/env.h"
#include "peak_memory.h"
#include "report/export_report.h"
#include "school.h"

namespace {

namespace fs = std::filesystem;
using pontevia::Status;

constexpr int kScales[] = {1, 10, 100};

// Answers the export as a user with a complete levels file would.
class BenchUser : public pontevia::exporter::UserInteraction {
 public:
  explicit BenchUser(
      const std::map<std::string, std::pair<std::string, std::string>>* levels)
      : levels_(levels) {}
  Status ShowCoursesDialog(pontevia::access::Env* env,
                           const std::string& folder, bool,
                           pontevia::exporter::CoursesDialogOutcome*) override {
    std::vector<pontevia::exporter::CourseRow> rows;
    PONTEVIA_RETURN_IF_ERROR(
        pontevia::exporter::ReadCourses(env, folder, &rows));
    for (auto& row : rows) {
      auto found = levels_->find(row.codi);
      if (found == levels_->end()) continue;
      row.nivel = found->second.first;
      row.curso = found->second.second;
    }
    return pontevia::exporter::WriteCourseLevels(env, folder, rows);
  }
  bool KeepAssignmentLines(int64_t) override { return false; }
  bool ConfirmAssignmentLines() override { return true; }
  void Warn(const std::string& message) override {
    std::fprintf(stderr, "%s\n", message.c_str());
  }

 private:
  const std::map<std::string, std::pair<std::string, std::string>>* levels_;
};

struct School {
  std::string xml_path;
  std::string workdir;
  std::map<std::string, std::pair<std::string, std::string>> levels;
};

fs::path BenchFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / "pontevia-export-bench";
  return folder;
}

// The export of `school`, report included, as the front ends run it.
pontevia::exporter::ExportRequest ExportOf(const School& school) {
  return {school.xml_path,
          school.workdir,
          false,
          {},
          pontevia::report::WriteExportReport};
}

const School& SchoolAt(int scale) {
  static std::map<int, School> schools;
  auto found = schools.find(scale);
  if (found != schools.end()) return found->second;
  School school;
  const fs::path folder = BenchFolder() / ("escala" + std::to_string(scale));
  fs::remove_all(folder);
  fs::create_directories(folder / "HTEMP");
  pontevia::tools::SchoolOptions options;
  options.scale = scale;
  school.xml_path = (folder / "centre.xml").string();
  std::ofstream(school.xml_path, std::ios::binary)
      << pontevia::tools::GenerateSchoolXml(options);
  school.workdir = (folder / "HTEMP").string();
  // codi,nivel,curso lines; all ASCII, so no conversion is needed.
  const std::string csv = pontevia::tools::GenerateLevelsCsv(options);
  size_t pos = csv.find('\n') + 1;
  while (pos < csv.size()) {
    size_t end = csv.find('\n', pos);
    std::string line = csv.substr(pos, end - pos);
    size_t a = line.find(','), b = line.find(',', a + 1);
    school.levels[line.substr(0, a)] = {line.substr(a + 1, b - a - 1),
                                        line.substr(b + 1)};
    pos = end + 1;
  }
  return schools.emplace(scale, std::move(school)).first->second;
}

void BM_BareParse(benchmark::State& state) {
  const School& school = SchoolAt(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadFile(school.xml_path.c_str(), nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
      state.SkipWithError("libxml2 could not parse the school");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
}

void BM_StreamWalk(benchmark::State& state) {
  const School& school = SchoolAt(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlTextReaderPtr reader =
        xmlReaderForFile(school.xml_path.c_str(), nullptr, XML_PARSE_NONET);
    if (reader == nullptr)
      state.SkipWithError("libxml2 could not open the school");
    int64_t visited = 0;
    int more = 0;
    while ((more = xmlTextReaderRead(reader)) == 1) {
      ++visited;
      while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
        ++visited;
      }
    }
    if (more != 0) state.SkipWithError("libxml2 could not read the school");
    benchmark::DoNotOptimize(visited);
    xmlFreeTextReader(reader);
  }
}

// The real file system with its flushes skipped: the export as it was before
// it made its commit survive a power cut.
class UnflushedEnv : public pontevia::access::Env {
 public:
  using WritableFile = pontevia::access::WritableFile;
  using FileLock = pontevia::access::FileLock;
  using RunLock = pontevia::access::RunLock;
  bool FileExists(const std::string& p) override {
    return base_->FileExists(p);
  }
  bool DirectoryExists(const std::string& p) override {
    return base_->DirectoryExists(p);
  }
  Status ReadFile(const std::string& p, std::string* c) override {
    return base_->ReadFile(p, c);
  }
  Status NewWritableFile(const std::string& p,
                         std::unique_ptr<WritableFile>* o) override {
    return base_->NewWritableFile(p, o);
  }
  Status NewExclusiveFile(const std::string& p,
                          std::unique_ptr<WritableFile>* o) override {
    return base_->NewExclusiveFile(p, o);
  }
  Status RenameFile(const std::string& f, const std::string& t) override {
    return base_->RenameFile(f, t);
  }
  Status RemoveFile(const std::string& p) override {
    return base_->RemoveFile(p);
  }
  Status CopyFile(const std::string& f, const std::string& t) override {
    return base_->CopyFile(f, t);
  }
  Status CreateDirectories(const std::string& p) override {
    return base_->CreateDirectories(p);
  }
  Status CreateFolder(const std::string& p) override {
    return base_->CreateFolder(p);
  }
  Status SyncFile(const std::string&) override { return Status::OK(); }
  Status SyncFolder(const std::string&) override { return Status::OK(); }
  Status RemoveDirectoryTree(const std::string& p) override {
    return base_->RemoveDirectoryTree(p);
  }
  Status ListDirectory(const std::string& p,
                       std::vector<std::string>* n) override {
    return base_->ListDirectory(p, n);
  }
  Status LockFile(const std::string& p, pontevia::access::ShareMode m,
                  std::unique_ptr<FileLock>* o) override {
    return base_->LockFile(p, m, o);
  }
  Status AcquireRunLock(const std::string& p,
                        std::unique_ptr<RunLock>* o) override {
    return base_->AcquireRunLock(p, o);
  }
  bool NamesIgnoreCase() const override { return base_->NamesIgnoreCase(); }
  std::tm LocalTimeNow() override { return base_->LocalTimeNow(); }

 private:
  pontevia::access::Env* base_ = pontevia::access::Env::Default();
};

// range(0): the scale; range(1): 1 to flush, 0 to skip the flushes; range(2):
// 1 to start from a folder holding an earlier export (whose tables are then
// copied and flushed too), 0 for an empty one.
void BM_ExportFlushes(benchmark::State& state) {
  const School& school = SchoolAt(static_cast<int>(state.range(0)));
  BenchUser user(&school.levels);
  UnflushedEnv unflushed;
  pontevia::access::Env* env =
      state.range(1) ? pontevia::access::Env::Default()
                     : static_cast<pontevia::access::Env*>(&unflushed);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(school.workdir))
      fs::remove_all(entry.path());
    pontevia::exporter::ExportSummary summary;
    if (state.range(2)) {
      Status s = pontevia::exporter::RunExport(&unflushed, ExportOf(school),
                                               &user, &summary);
      if (!s.ok()) state.SkipWithError(s.message().c_str());
    }
    state.ResumeTiming();
    Status s =
        pontevia::exporter::RunExport(env, ExportOf(school), &user, &summary);
    if (!s.ok()) state.SkipWithError(s.message().c_str());
  }
}

void BM_Export(benchmark::State& state) {
  const School& school = SchoolAt(static_cast<int>(state.range(0)));
  BenchUser user(&school.levels);
  for (auto _ : state) {
    // Every run starts from an empty working folder, as a first export does.
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(school.workdir))
      fs::remove_all(entry.path());
    state.ResumeTiming();
    pontevia::exporter::ExportSummary summary;
    Status s = pontevia::exporter::RunExport(pontevia::access::Env::Default(),
                                             ExportOf(school), &user, &summary);
    if (!s.ok()) state.SkipWithError(s.message().c_str());
  }
}

BENCHMARK(BM_StreamWalk)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFlushes)
    ->ArgsProduct({{1, 100}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double n = static_cast<double>(run.iterations);
        seconds_[run.benchmark_name()] = run.real_accumulated_time / n;
        cpu_seconds_[run.benchmark_name()] = run.cpu_accumulated_time / n;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Wall-clock seconds per iteration (cpu = false) or processor seconds.
  double Seconds(const std::string& name, bool cpu = false) const {
    const auto& times = cpu ? cpu_seconds_ : seconds_;
    auto found = times.find(name);
    return found == times.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
};

int PeakMemory(int scale) {
  const School& school = SchoolAt(scale);
  BenchUser user(&school.levels);
  const double source =
      static_cast<double>(fs::file_size(school.xml_path)) / (1024.0 * 1024.0);
  const double before = pontevia::bench::PeakMegabytes();
  pontevia::exporter::ExportSummary summary;
  Status s = pontevia::exporter::RunExport(pontevia::access::Env::Default(),
                                           ExportOf(school), &user, &summary);
  const double after = pontevia::bench::PeakMegabytes();
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  std::printf(
      "Escala %d, origen de %.1f MB: memoria máxima %.1f MB antes de exportar, "
      "%.1f MB después "
      "(la exportación añade %.1f MB, %.2f veces el origen; el proceso entero, "
      "%.2f veces)\n",
      scale, source, before, after, after - before, (after - before) / source,
      after / source);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak-memory")
    return PeakMemory(std::stoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (bool cpu : {false, true}) {
    const double walk100 = reporter.Seconds("BM_StreamWalk/100", cpu);
    const double parse100 = reporter.Seconds("BM_BareParse/100", cpu);
    const double export1 = reporter.Seconds("BM_Export/1", cpu);
    const double export100 = reporter.Seconds("BM_Export/100", cpu);
    if (walk100 <= 0 || parse100 <= 0 || export1 <= 0 || export100 <= 0)
      continue;
    std::printf("\n%s time:\n", cpu ? "processor" : "wall-clock");
    std::printf(
        "  export(100) / stream walk(100) = %.2f   (target: at most 2)\n",
        export100 / walk100);
    std::printf(
        "  export(100) / bare parse(100)  = %.2f   (the tree, for "
        "comparison)\n",
        export100 / parse100);
    std::printf(
        "  export(100) / export(1)        = %.1f   (target: at most 120)\n",
        export100 / export1);
  }
  for (int scale : {1, 100}) {
    for (int earlier : {0, 1}) {
      const std::string args = std::to_string(scale) + "/";
      const double flushed = reporter.Seconds("BM_ExportFlushes/" + args +
                                              "1/" + std::to_string(earlier));
      const double unflushed = reporter.Seconds("BM_ExportFlushes/" + args +
                                                "0/" + std::to_string(earlier));
      if (flushed <= 0 || unflushed <= 0) continue;
      std::printf(
          "  flushes at scale %d, %s: export %.1f ms / without flushes %.1f ms "
          "= %.2f\n",
          scale,
          earlier ? "replacing an earlier export" : "into an empty folder",
          flushed * 1e3, unflushed * 1e3, flushed / unflushed);
    }
  }
  // A second export reads the earlier tables to keep every code and what
  // staff typed in Horalia (the lines are not kept here: BenchUser says no).
  for (int scale : {1, 100}) {
    const std::string args = std::to_string(scale) + "/0/";
    const double first = reporter.Seconds("BM_ExportFlushes/" + args + "0");
    const double again = reporter.Seconds("BM_ExportFlushes/" + args + "1");
    if (first <= 0 || again <= 0) continue;
    std::printf(
        "  export again at scale %d / first export, without flushes: %.1f ms / "
        "%.1f ms = %.2f\n",
        scale, again * 1e3, first * 1e3, again / first);
  }
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  benchmark::Shutdown();
  return 0;
}
