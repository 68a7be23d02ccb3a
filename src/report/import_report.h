// The report of an import, "Informe de importación.html" beside
// SolucioHorari.xml: what was written, every SOLUC record whose codes did not
// resolve or whose day and hour is not in the frame (with what to do), the
// overlaps to review, the sessions placed per group and subject against the
// hours of its assignment lines, and the weekly timetable of every group,
// teacher and room. It listens to the run record by record and keeps only what it shows.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/env.h"
#include "base/status.h"
#include "import/import_observer.h"
#include "import/import_run.h"

namespace pontevia::report {

inline constexpr char kImportReportName[] = "Informe de importación.html";

class ImportReport : public importer::ImportObserver {
 public:
  void OnFrameSlot(const importer::FrameSlot& slot) override;
  void OnSession(const importer::SessionRecord& session) override;
  void OnAssignmentLine(const importer::AssignmentLine& line) override;
  void OnAssignmentLinesUnread(const std::string& why) override;

  // True when the page has something staff should look at before handing
  // the timetable to GestIB: an unresolved code, a session outside the
  // frame, a teacher or room in two places at once, or a group and subject
  // whose sessions placed differ from the hours of its assignment lines.
  bool HasThingsToReview() const;

  // The page, for `request` and the run's `summary`; `when` is the date and
  // time to show.
  std::string Html(const importer::ImportRequest& request, const importer::ImportSummary& summary,
                   const std::string& when) const;
  // Writes the page beside summary.output_path; *path receives where.
  Status Write(access::Env* env, const importer::ImportRequest& request,
               const importer::ImportSummary& summary, std::string* path) const;

 private:
  struct Problem {
    int64_t record;
    std::string what;  // "profesor", ...
    std::string code;  // UTF-8
  };
  struct Placed {
    std::string day, start;  // from the frame
  };
  // Per entity (kind + code, UTF-8): cell text per (day, start).
  using Grid = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

  std::set<std::string> days_;    // frame days, compared as numbers when they are
  std::set<std::string> starts_;  // frame starts ("08:00" sorts as text)
  std::vector<Problem> unresolved_;
  std::vector<std::pair<int64_t, std::string>> slot_misses_;  // record, "día D, hora H"
  std::map<std::string, std::map<std::string, Grid>> grids_;  // kind -> code -> grid
  // (kind, code, day, start) -> records, for the overlaps.
  std::map<std::vector<std::string>, std::vector<int64_t>> at_slot_;
  // (group, subject), UTF-8 -> hours in ASIGT, sessions placed.
  std::map<std::pair<std::string, std::string>, std::pair<double, int64_t>> hours_;
  bool lines_read_ = false;  // at least one ASIGT line was told
  std::string lines_unread_;  // why ASIGT could not be read; empty when it was

  bool HoursDiffer(const std::pair<double, int64_t>& hours) const;
};

}  // namespace pontevia::report
