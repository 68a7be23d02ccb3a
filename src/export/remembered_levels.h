// The levels and courses staff gave in the previous export, so they need
// not type them again: read from the courses table about to be replaced or,
// when the working folder has none, from the newest copy in Copias. A course
// keeps its level and course by its code; the first record of a code wins,
// as in every lookup by code.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/status.h"
#include "files/env.h"

namespace pontevia::exporter {

struct RememberedLevels {
  std::string source;  // the courses table file they came from; empty when none
                       // was found
  // Course code -> (NIVEL, CURSO) of its first record, as the table gives
  // them back (either may be empty: nothing to offer for that one).
  std::unordered_map<std::string, std::pair<std::string, std::string>> by_code;
  // One Spanish sentence for each previous courses table that is there but
  // could not be read, naming it and the reason, in the order they were tried.
  std::vector<std::string> warnings;
};

// Never fails for want of a previous export; a previous courses table that
// cannot be read is skipped (the next one is tried, or the user types as
// before), since remembering is a help, and told in `warnings`.
RememberedLevels ReadRememberedLevels(access::Env* env,
                                      const std::string& workdir);

}  // namespace pontevia::exporter
