// The report of an export, "Informe de exportación.html" in the working
// folder: where the data came from and went, the records of each table,
// every warning with the element, attribute and line it points at, the short
// code each subject, teacher, room and group received (numbered and cut ones
// marked and explained), and each course's level and course with where they
// came from. A trial export leaves "Informe de exportación (prueba).html".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "facts/export_summary.h"
#include "files/env.h"
#include "report/verdict.h"

namespace pontevia::report {

// True when the page has something staff should look at before working in
// Horalia: an alert, a warning, a course left without level or course, a
// code that had to be numbered or could not be made.
bool ExportHasThingsToReview(const exporter::ExportSummary& summary);

// The sentence and colour that open the page: whether the tables can be
// opened in Horalia as they are, or what must be done first. The command
// line and the window end the run with the same sentence.
Verdict ExportVerdict(const exporter::ExportSummary& summary);

// What the window's closing message lists: the alerts first, then the
// run's warnings (an alert the run also kept as a warning, once).
std::vector<std::string> ExportClosingWarnings(
    const exporter::ExportSummary& summary);

// An export's stamp ("20261213-104512") as the page shows a date,
// "13/12/2026 10:45"; anything else as it is.
std::string ShownStamp(const std::string& stamp);

// The GestIB file an export's report names, as the user gave it (UTF-8), or
// empty when `html` is not such a report. Lets the list of backups say
// which file each set of tables came from.
std::string SourceNamedInExportReport(std::string_view html);

// The page; `when` is the date and time to show.
std::string ExportReportHtml(const exporter::ExportSummary& summary,
                             const std::string& when);

// Writes the page at `path`, through a temporary file. The export run says
// where (exporter::ReportWriter): a real export, its staging folder, so that
// the report goes in with the tables it describes, by the same commit, and
// the previous one goes to Copias with the tables it described; a trial,
// the working folder.
//
// REQUIRES: the caller holds the working folder (WorkingFolder).
Status WriteExportReport(access::Env* env,
                         const exporter::ExportSummary& summary,
                         const std::string& path);

}  // namespace pontevia::report
