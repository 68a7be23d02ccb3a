// What an export did beyond filling the tables, gathered while it builds
// them, for the report staff read afterwards: the short code each subject,
// teacher, room and group received and how, and where each course's level
// and course came from. The run never reads any of it back, so gathering it
// cannot change a byte of a table. Texts are Windows-1252, as in the tables.
#pragma once

#include <string>
#include <vector>

#include "export/short_code.h"

namespace pontevia::exporter {

enum class CodeTable { kSubjects, kTeachers, kRooms, kGroups };

struct CodeGiven {
  CodeTable table;
  std::string codi;  // GestIB's identifier
  std::string name;  // the readable name (descripcio; for a group, its nom)
  std::string course;  // the CURS code a subject or group belongs to; empty for the others
  std::string base;  // the text the code was made from
  std::string code;  // the short code the table holds
  ShortCodeOutcome how;
  int line = 0;      // of the element in the source; 0 when unknown
};

enum class LevelOrigin {
  kMissing,         // still empty
  kTyped,           // typed (or changed) by the user in this export
  kLevelsFile,     // from the command line's levels file
  kPreviousExport,  // pre-filled from the previous export and kept
};

struct CourseLevels {
  std::string codi;
  std::string descripcio;
  std::string nivel;
  std::string curso;
  LevelOrigin nivel_from = LevelOrigin::kMissing;
  LevelOrigin curso_from = LevelOrigin::kMissing;
};

struct ExportFacts {
  std::vector<CodeGiven> codes;       // in the order the tables received them
  std::vector<CourseLevels> courses;  // in CURSOST's record order, as the dialog left it
  std::string remembered_from;        // the CURSOST.DBF levels were pre-filled from; empty if none
};

}  // namespace pontevia::exporter
