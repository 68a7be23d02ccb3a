// What an import hands back when it ends: the plain facts its report
// renders and the front end's closing message tells, kept apart from the run
// that gathers them so the renderer (report/) reads them without knowing the
// run. The report hears the rest record by record (import_observer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pontevia::importer {

struct ImportSummary {
  std::string workdir;      // the working folder the solution was read from
  std::string output_path;  // the SolucioHorari.xml written
  int64_t sessions = 0;     // SESSIO elements written
  int64_t skipped_day_zero = 0;  // solution records of day 0, not exported
  // Non-blank codes found in no record of their table (written as empty
  // attributes). Activities count only their teacher: their group, room and
  // subject are emptied anyway.
  int64_t unresolved_teachers = 0;
  int64_t unresolved_groups = 0;
  int64_t unresolved_rooms = 0;
  int64_t unresolved_subjects = 0;
  // Day-hour keys with no record in the day and hour frame.
  int64_t slots_not_found = 0;
  bool half_hours = false;  // some HORA had a fraction
  // When the solution is older than the last export (as Pontevia.codigos
  // records it): the sentence that tells staff so, what changed in that
  // export and what to do. It is also the first of `warnings`, and every
  // front end shows it before anything else. Empty when the solution is not
  // older, or when no export has left its record.
  std::string stale_warning;
  // With a stale solution: the sessions written whose teacher, group, room,
  // subject or task code is one that the last export retired or that
  // belongs to an element it added or renamed.
  int64_t sessions_of_changed_elements = 0;
  // An unresolved code that an export retired: the element that held it is
  // no longer in GestIB. One entry per code met, in the order of
  // Pontevia.codigos.
  struct RetiredCodeMet {
    int what = 0;  // the solution's field: 0 PROF, 1 CODGRUPO, 2 AULA, 3 ASIG
    std::string code;      // as the solution holds it (Windows-1252)
    std::string sentence;  // UTF-8, "el código ANT era del profesor «Antiga»
                           // (GestIB 123), que ya no está en GestIB"
    std::string alone;     // the same as a sentence of its own: "El
                           // código ANT era ..., que ya no está en GestIB."
    int64_t sessions = 0;  // sessions written with it
  };
  std::vector<RetiredCodeMet> retired_codes;
  // Complete Spanish sentences (UTF-8) for the user: things that did not
  // stop the run but that the timetable written may lack.
  std::vector<std::string> warnings;
};

}  // namespace pontevia::importer
