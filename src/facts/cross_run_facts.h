// What an export carried over from the export before it, for the summary
// and the report's "Cambios desde la exportación anterior": elements added,
// removed and renamed, codes kept, new and retired, values staff had typed
// in Horalia that were kept, and what became of the assignment lines.
// Texts are Windows-1252, as in the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facts/export_state.h"

namespace pontevia::exporter {

// A group whose level and course changed, and with them its code.
struct Recoded {
  std::string codi, name;
  std::string old_code, new_code;
};

struct KindChanges {
  int64_t before = 0;  // elements of this kind in the earlier export
  int64_t now = 0;     // and in this one
  std::vector<ElementChange> added, removed, renamed;
  int64_t codes_kept = 0;  // elements that kept their earlier code
  int64_t codes_new =
      0;  // codes made in this export (new elements, recoded groups)
  int64_t codes_reclaimed =
      0;  // elements back in GestIB that took their old code again
  int64_t codes_retired = 0;  // codes this export retired
  std::vector<Recoded> recoded;
};

// How many elements kept a value staff had typed in Horalia in one field.
struct KeptValue {
  std::string table, field;  // as on disk, e.g. the subjects table and "HORAS"
  int64_t count = 0;
};

struct LinesCarried {
  int64_t earlier = 0;  // assignment lines held before the export
  bool kept = false;    // the user chose to keep them
  int64_t kept_lines = 0;
  int64_t teachers_blanked = 0;  // kept lines whose teacher left GestIB
  int64_t rooms_blanked = 0;     // kept lines whose room left GestIB
  int64_t dropped = 0;           // lines whose subject or group left GestIB
  int64_t proposed = 0;          // lines the proposal added
};

struct CrossRunFacts {
  // False for a first export: nothing below applies.
  bool has_earlier = false;
  std::string earlier_from;   // the folder the earlier tables were read from
  std::string earlier_stamp;  // when that export put them in
                              // ("20261213-104512"); empty if unknown
  KindChanges kinds[kElementKinds];    // by ElementKind
  std::vector<KeptValue> values_kept;  // only fields where some value was kept
  LinesCarried lines;
  // Kinds (subjects, teachers, rooms, groups) that lost more than half of
  // their members against the earlier export.
  std::vector<ElementKind> halved;

  const KindChanges& of(ElementKind kind) const {
    return kinds[static_cast<int>(kind)];
  }
  KindChanges& of(ElementKind kind) { return kinds[static_cast<int>(kind)]; }
};

}  // namespace pontevia::exporter
