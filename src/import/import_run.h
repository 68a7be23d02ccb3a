// The import: Horalia's solution table into SolucioHorari.xml, written
// into the folder of the file the user chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "facts/import_observer.h"
#include "facts/import_summary.h"
#include "files/env.h"

namespace pontevia::importer {

struct ImportRequest {
  std::string chosen_file;  // any existing file; only its folder is used
  std::string workdir;      // Horalia's working folder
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
// message naming it. A field the solution or a lookup table lacks, or a DIA or
// HORA that is not a number, gives kBadInput; a damaged table kCorrupt; a table
// another program holds kLocked, and so does a working folder or an output
// folder another run is using. Sessions of which not one found its day and
// hour in the day and hour frame (Horalia has not filled the frame yet) give
// kBadInput: such a timetable places nothing. So does a solution without a
// single session (no record, or every record of day 0): Horalia has not made
// the timetable.
Status RunImport(access::Env* env, const ImportRequest& request,
                 ImportSummary* summary, ImportObserver* observer = nullptr);

}  // namespace pontevia::importer
