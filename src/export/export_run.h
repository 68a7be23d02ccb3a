// The export: GestIB's XML document into Horalia's eight working tables, in
// a fixed order, staged beside the working folder and moved into place only
// when every step has succeeded (the tables replaced are first copied into
// Copias\AAAAMMDD-HHMMSS\ inside the working folder). Every export leaves
// its report, "Informe de exportación.html", in the working folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/env.h"
#include "base/status.h"
#include "export/export_facts.h"
#include "export/user_interaction.h"
#include "export/warning_log.h"

namespace pontevia::exporter {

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
};

struct TableCount {
  std::string table;  // as its file is named, without ".DBF"
  int64_t records = 0;
};

struct ExportSummary {
  // Sentences (UTF-8) that go before everything else in the summary, the
  // window's closing message and the report: a kind of element that lost
  // more than half of its members since the earlier export.
  std::vector<std::string> alerts;
  std::vector<TableCount> tables;     // in the order they were built
  std::vector<std::string> warnings;  // UTF-8, also passed to ui->Warn
  bool forced_exit = false;           // the level and course dialog was left by its forced exit
  std::string backup_folder;          // where the replaced tables were copied; empty if none
  // Courses whose level and course were filled in from the previous export
  // before the dialog opened.
  int64_t remembered_courses = 0;
  std::vector<Warning> every_warning;  // all of them, with where they point, for the report
  ExportFacts facts;                   // for the report
  std::string report_path;             // where the report was written; empty if it could not be
};

// What the window shows, alone, when the chosen file does not exist.
inline constexpr char kNoFileMessage[] = "No existe archivo";

// Runs the whole export. On failure the working folder is left exactly as it
// was and the Status carries a Spanish message. The source file is checked
// here and nowhere before: one that does not exist (or is a folder) gives
// kNotFound with exactly kNoFileMessage, before anything else. kBadInput for a document that
// is not well-formed or not a GestIB CENTRE document, kLocked for a table
// another program holds (named in the message). Once the tables are in, a
// report that cannot be written is one more warning; a trial whose report
// cannot be written has failed.
Status RunExport(access::Env* env, const ExportRequest& request, UserInteraction* ui,
                 ExportSummary* summary);

}  // namespace pontevia::exporter
