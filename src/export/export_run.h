// The export: GestIB's XML document into Horalia's eight working tables, in
// a fixed order, staged beside the working folder and moved into place only
// when every step has succeeded (the tables replaced are first copied into
// Copias\AAAAMMDD-HHMMSS\ inside the working folder). The report the front
// end writes for it, "Informe de exportación.html", goes in with the tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "export/user_interaction.h"
#include "facts/export_summary.h"
#include "files/env.h"

namespace pontevia::exporter {

// The name of the report a trial leaves beside the tables it left alone.
inline constexpr char kTrialExportReportName[] =
    "Informe de exportación (prueba).html";

// Writes the export's report for `summary` at `path`, through `env`, the
// run's own. The front end gives the renderer (report/export_report.h),
// which the run does not know.
using ReportWriter = std::function<Status(
    access::Env* env, const ExportSummary& summary, const std::string& path)>;

struct ExportRequest {
  std::string source_path;  // the GestIB XML file the user chose
  std::string workdir;      // Horalia's working folder (C:\HTEMP on Windows)
  // A trial: the whole export is built in the staging folder and thrown
  // away; only its report, "Informe de exportación (prueba).html", is left
  // in the working folder, and no table changes.
  bool trial = false;
  // Warnings the front end has already told before the run (reading its
  // levels file, putting right an export a dead run left halfway): kept
  // first among the run's, for its count and its report, and not told again.
  std::vector<std::string> told_before = {};
  // Writes the report. A real export calls it into its staging folder once
  // the tables are built, so the report goes in with the tables it
  // describes, by the same commit, and its failure changes nothing; a trial
  // calls it for the working folder. Without one, no report is written.
  ReportWriter write_report = nullptr;
};

// What the window shows, alone, when the chosen file does not exist.
inline constexpr char kNoFileMessage[] = "No existe archivo";

// Runs the whole export. On failure the working folder is left exactly as it
// was and the Status carries a Spanish message. The source file is checked
// here and nowhere before: one that does not exist (or is a folder) gives
// kNotFound with exactly kNoFileMessage, before anything else. kBadInput for a
// document that is not well-formed or not a GestIB CENTRE document, kLocked for
// a table another program holds (named in the message). A report that cannot be
// written stops the run before any table is replaced; a trial whose report
// cannot be written has failed.
Status RunExport(access::Env* env, const ExportRequest& request,
                 UserInteraction* ui, ExportSummary* summary);

}  // namespace pontevia::exporter
