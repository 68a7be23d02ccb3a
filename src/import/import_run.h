// The import: Horalia's solution table into SolucioHorari.xml, written
// into the folder of the file the user chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/env.h"
#include "base/status.h"
#include "import/import_observer.h"

namespace pontevia::importer {

struct ImportRequest {
  std::string chosen_file;  // any existing file; only its folder is used
  std::string workdir;      // Horalia's working folder
};

struct ImportSummary {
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
  int64_t slots_not_found = 0;  // day-hour keys with no record in the day and hour frame
  bool half_hours = false;      // some HORA had a fraction
  // When the solution is older than the last export (as Pontevia.codigos records
  // it): the sentence that tells staff so, what changed in that export and
  // what to do. It is also the first of `warnings`, and every front end
  // shows it before anything else. Empty when the solution is not older, or when
  // no export has left its record.
  std::string stale_warning;
  // With a stale solution: the sessions written whose teacher, group, room,
  // subject or task code is one that the last export retired or that
  // belongs to an element it added or renamed.
  int64_t sessions_of_changed_elements = 0;
  // An unresolved code that an export retired: the element that held it is
  // no longer in GestIB. One entry per code met, in the order of
  // Pontevia.codigos.
  struct RetiredCodeMet {
    int what = 0;          // the solution's field: 0 PROF, 1 CODGRUPO, 2 AULA, 3 ASIG
    std::string code;      // as the solution holds it (Windows-1252)
    std::string sentence;  // UTF-8, "el código ANT era del profesor «Antiga» (GestIB 123), que ya no está en GestIB"
    int64_t sessions = 0;  // sessions written with it
  };
  std::vector<RetiredCodeMet> retired_codes;
  // Complete Spanish sentences (UTF-8) for the user: things that did not
  // stop the run but that the timetable written may lack.
  std::vector<std::string> warnings;
};

// What the window shows, alone, when the chosen file does not exist.
inline constexpr char kNoFileMessage[] = "No existe archivo";

// The folder of `chosen_file` (with its final separator) followed by
// "SolucioHorari.xml".
std::string OutputPathFor(const std::string& chosen_file);

// On failure no document is written (an existing one is left as it was) and
// the Status carries a Spanish message naming the table and field.
// A chosen file that does not exist (or is a folder) gives kNotFound with
// exactly kNoFileMessage; a missing working table gives kNotFound too, with a
// message naming it. A field the solution or a lookup table lacks, or a DIA or HORA
// that is not a number, gives kBadInput; a damaged table kCorrupt; a table
// another program holds kLocked, and so does a working folder or an output
// folder another run is using. Sessions of which not one found its day and
// hour in the day and hour frame (Horalia has not filled the frame yet) give kBadInput:
// such a timetable places nothing. So does a solution without a single session
// (no record, or every record of day 0): Horalia has not made the timetable.
Status RunImport(access::Env* env, const ImportRequest& request, ImportSummary* summary,
                 ImportObserver* observer = nullptr);

}  // namespace pontevia::importer
