// The import against its two unavoidable costs, measured in one run on one
// working folder: a SOLUC of 1,000,000 records with lookup tables of a
// school a hundred times the sample's size.
//
//   ReadSoluc      a plain walk of SOLUC with the table engine, reading the
//                  seven fields the import reads
//   WriteBytes     plain buffered writing of the document's bytes (made
//                  beforehand, outside the timing)
//   WriteDocument  building and saving, through the XML backend, a document
//                  of as many SESSIO elements with nine attributes of the
//                  same texts: what the import cost when it built the whole
//                  document before saving it, kept for comparison
//   Import         the whole import run
//   ImportReport   the whole import run with its report listening, and the
//                  report written: at this size, far past any school, the
//                  report's weekly grids are most of what is written
//
// Target: Import within 2x (ReadSoluc + WriteBytes). The ratios are printed
// after the table.
//
// `import_bench --peak-memory N [--keep]` instead builds a SOLUC of N records,
// runs one import and prints the process's peak memory before and after it:
// the import's own memory must not grow with the number of sessions; then
// one with its report, whose memory grows with the school and not with the
// sessions either.
// With
// --keep the tables stay, for timing other builds of `pontevia import`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "files/env.h"
#include "files/string_file.h"
#include "import/import_run.h"
#include "import/solution_writer.h"
#include "peak_memory.h"
#include "report/import_report.h"
#include "soluc_fixture.h"
#include "xml/xml_document.h"

namespace {

using pontevia::Status;
using pontevia::access::Env;
using pontevia::access::FieldType;
using pontevia::access::TableBuilder;
using pontevia::access::TableDef;
using pontevia::access::TableReader;

int64_t solucRecords = 1000000;
bool keepSessions =
    true;  // the baselines need the texts; the memory run must not hold them
constexpr int kScale = 100;  // of the fixture's lookup tables

void Check(const Status& status, const char* what) {
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, status.message().c_str());
    std::exit(1);
  }
}

struct Fixture {
  std::string root, workdir, chosen, baseline_path;
  // Attribute values of the exported sessions, for the baseline document.
  std::vector<std::array<const std::string*, 9>> sessions;
  std::deque<std::string>
      texts;  // owns what `sessions` points into (stable addresses)
};

Fixture* fixture = nullptr;

void BuildFixture() {
  fixture = new Fixture;
  Fixture& f = *fixture;
  f.root = (std::filesystem::temp_directory_path() / "pontevia_import_bench")
               .string();
  std::filesystem::remove_all(f.root);
  f.workdir = f.root + "/htemp";
  std::filesystem::create_directories(f.workdir);
  std::filesystem::create_directories(f.root + "/saga");
  f.chosen = f.root + "/saga/elegido.xml";
  f.baseline_path = f.root + "/saga/referencia.xml";
  std::FILE* chosen = std::fopen(f.chosen.c_str(), "w");
  std::fclose(chosen);

  if (keepSessions) f.sessions.reserve(solucRecords);
  // Outlives the fixture's building: the sessions point to it.
  static const std::string empty;
  std::vector<std::string> activity_codes;
  // The activity codes are known once the subjects table is written, before
  // the first SOLUC record.
  pontevia::bench::FixtureSizes sizes;
  for (int i = 0; i < sizes.activities(); ++i)
    activity_codes.push_back("52" + std::to_string(sizes.subjects() + i));
  using namespace pontevia::bench;
  WriteSolucFixture(f.workdir, solucRecords, [&](const FixtureRecord& r) {
    if (r.day == 0 || !keepSessions) return;
    // The texts the import will write for this record, for the baseline.
    auto keep = [&](std::string s) -> const std::string* {
      f.texts.push_back(std::move(s));
      return &f.texts.back();
    };
    std::array<const std::string*, 9> s;
    s[0] = keep(TeacherCodi(r.teacher));
    s[1] = r.task ? &empty : keep(CourseCodi(r.group));
    s[2] = r.task ? &empty : keep(GroupCodi(r.group));
    s[3] = keep(std::to_string(r.day));
    s[4] = keep(PeriodStart(r.period));
    s[5] = keep("30");
    s[6] = r.task ? &empty : keep(RoomCodi(r.room));
    s[7] = r.task ? &empty : keep(SubjectCodi(r.subject));
    s[8] = r.task ? keep(activity_codes[r.activity]) : &empty;
    f.sessions.push_back(s);
  });
}

void BM_ReadSoluc(benchmark::State& state) {
  int64_t total = 0;
  for (auto _ : state) {
    int64_t records = 0;
    double sum = 0;
    Check(pontevia::bench::WalkSolucPlainly(fixture->workdir, &records, &sum),
          "SOLUC");
    benchmark::DoNotOptimize(sum);
    total += records;
  }
  state.counters["records"] = static_cast<double>(total) / state.iterations();
}

// The document's bytes, made once: the floor is writing them, not making them.
const std::string& DocumentBytes() {
  static const std::string bytes = [] {
    static const char* const kNames[9] = {"placa", "curs",    "grup",
                                          "dia",   "hora",    "durada",
                                          "aula",  "materia", "activitat"};
    std::string out;
    pontevia::access::StringFile file(&out);
    pontevia::importer::SolutionWriter writer(&file);
    Check(writer.Begin(), "Begin");
    for (const auto& values : fixture->sessions) {
      pontevia::importer::SolutionWriter::Attribute attributes[9];
      for (int i = 0; i < 9; ++i) attributes[i] = {kNames[i], *values[i]};
      Check(writer.Session(attributes, 9), "Session");
    }
    Check(writer.Finish(), "Finish");
    return out;
  }();
  return bytes;
}

void BM_WriteBytes(benchmark::State& state) {
  const std::string& bytes = DocumentBytes();
  for (auto _ : state) {
    std::FILE* out = std::fopen(fixture->baseline_path.c_str(), "wb");
    if (out == nullptr)
      Check(Status::IoError("no se puede crear " + fixture->baseline_path),
            "WriteBytes");
    constexpr size_t kChunk = 1 << 16;
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
      std::fwrite(bytes.data() + at, 1, std::min(kChunk, bytes.size() - at),
                  out);
    }
    std::fclose(out);
  }
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_WriteDocument(benchmark::State& state) {
  static const char* const kNames[9] = {"placa", "curs",    "grup",
                                        "dia",   "hora",    "durada",
                                        "aula",  "materia", "activitat"};
  for (auto _ : state) {
    std::unique_ptr<pontevia::access::XmlDocument> doc;
    Check(pontevia::access::XmlDocument::Create(&doc), "Create");
    pontevia::access::XmlNode horari = doc->CreateElement("HORARI");
    Check(doc->AppendChild(horari), "HORARI");
    pontevia::access::XmlNode sessions = doc->CreateElement("SESSIONS");
    Check(horari.AppendChild(sessions), "SESSIONS");
    for (const auto& values : fixture->sessions) {
      pontevia::access::XmlNode session = doc->CreateElement("SESSIO");
      for (int i = 0; i < 9; ++i)
        Check(session.SetAttribute(kNames[i], *values[i]), "attribute");
      Check(sessions.AppendChild(session), "SESSIO");
    }
    Check(doc->Save(pontevia::access::Env::Default(), fixture->baseline_path),
          "Save");
  }
  state.counters["sessions"] = static_cast<double>(fixture->sessions.size());
}

void BM_Import(benchmark::State& state) {
  pontevia::importer::ImportSummary summary;
  for (auto _ : state) {
    Check(pontevia::importer::RunImport(
              Env::Default(), {fixture->chosen, fixture->workdir}, &summary),
          "import");
  }
  if (summary.sessions != static_cast<int64_t>(fixture->sessions.size())) {
    std::fprintf(stderr, "the import wrote %lld sessions, %zu expected\n",
                 static_cast<long long>(summary.sessions),
                 fixture->sessions.size());
    std::exit(1);
  }
  state.counters["sessions"] = static_cast<double>(summary.sessions);
}

void BM_ImportReport(benchmark::State& state) {
  pontevia::importer::ImportSummary summary;
  for (auto _ : state) {
    pontevia::report::ImportReport report;
    pontevia::importer::ImportRequest request{fixture->chosen,
                                              fixture->workdir};
    Check(pontevia::importer::RunImport(Env::Default(), request, &summary,
                                        &report),
          "import");
    std::string path;
    Check(report.Write(Env::Default(), summary, &path), "report");
  }
  state.counters["sessions"] = static_cast<double>(summary.sessions);
}

// Keeps each benchmark's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() *
                                                     Multiplier(run.time_unit));
    }
  }
  // The fastest repetition of each: the least disturbed by the other
  // programs sharing the machine.
  double Best(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end()) return 0;
    double best = it->second.front();
    for (double s : it->second) best = std::min(best, s);
    return best;
  }

 private:
  static double Multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-9;
      case benchmark::kMicrosecond:
        return 1e-6;
      case benchmark::kMillisecond:
        return 1e-3;
      default:
        return 1;
    }
  }
  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace

int PeakMemory(int64_t records, bool keep) {
  solucRecords = records;
  keepSessions = false;
  BuildFixture();
  const double before = pontevia::bench::PeakMegabytes();
  pontevia::importer::ImportSummary summary;
  Check(pontevia::importer::RunImport(
            Env::Default(), {fixture->chosen, fixture->workdir}, &summary),
        "import");
  const double after = pontevia::bench::PeakMegabytes();
  std::printf(
      "SOLUC de %lld registros, %lld sesiones: memoria máxima %.1f MB antes de "
      "importar, "
      "%.1f MB después (la importación añade %.1f MB)\n",
      static_cast<long long>(records), static_cast<long long>(summary.sessions),
      before, after, after - before);
  {
    pontevia::report::ImportReport report;
    pontevia::importer::ImportRequest request{fixture->chosen,
                                              fixture->workdir};
    Check(pontevia::importer::RunImport(Env::Default(), request, &summary,
                                        &report),
          "import");
    std::string path;
    Check(report.Write(Env::Default(), summary, &path), "report");
  }
  const double reported = pontevia::bench::PeakMegabytes();
  std::printf(
      "Con su informe: memoria máxima %.1f MB (el informe añade %.1f MB)\n",
      reported, reported - after);
  // Kept on request, to measure other builds of the import on the same tables.
  if (keep)
    std::printf("Tablas en %s\n", fixture->workdir.c_str());
  else
    std::filesystem::remove_all(fixture->root);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--peak-memory") {
    return PeakMemory(std::stoll(argv[2]),
                      argc == 4 && std::string(argv[3]) == "--keep");
  }
  benchmark::Initialize(&argc, argv);
  std::printf("Preparando SOLUC de %lld registros y tablas de escala %d...\n",
              static_cast<long long>(solucRecords), kScale);
  BuildFixture();
  for (auto [name, fn] : {std::pair{"ReadSoluc", &BM_ReadSoluc},
                          {"WriteBytes", &BM_WriteBytes},
                          {"WriteDocument", &BM_WriteDocument},
                          {"Import", &BM_Import},
                          {"ImportReport", &BM_ImportReport}}) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double read = reporter.Best("ReadSoluc"),
               bytes = reporter.Best("WriteBytes"),
               dom = reporter.Best("WriteDocument"),
               import = reporter.Best("Import");
  if (read > 0 && bytes > 0 && import > 0) {
    std::printf(
        "\nimport / (lectura de SOLUC + escritura de los bytes del documento) "
        "= %.3f / (%.3f + %.3f) s"
        " = %.2f (objetivo: <= 2)\n",
        import, read, bytes, import / (read + bytes));
  }
  if (read > 0 && dom > 0 && import > 0) {
    std::printf(
        "import / (lectura de SOLUC + documento construido y guardado con el "
        "XML) = %.3f / (%.3f + %.3f) s"
        " = %.2f (comparación con la importación anterior)\n",
        import, read, dom, import / (read + dom));
  }
  if (const double reported = reporter.Best("ImportReport");
      import > 0 && reported > 0) {
    std::printf("import con informe / import = %.3f / %.3f s = %.2f\n",
                reported, import, reported / import);
  }
  std::filesystem::remove_all(fixture->root);
  benchmark::Shutdown();
  return 0;
}
