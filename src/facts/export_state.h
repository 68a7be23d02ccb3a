// What one export leaves for the next runs beside the tables, in the file
// Pontevia.codigos of the working folder (doc/pontevia_codigos.md gives its
// bytes): when the export put its tables in, which short codes no element
// may be given again because the element that held them left GestIB, and
// what changed in that export.
//
// The tables alone cannot tell a later export that a code was once handed
// out: the element that held it is gone from them. Without this file a new
// teacher could receive a departed teacher's code, and an older solution of
// Horalia would then put the departed teacher's classes on the new one. The
// file is staged with the tables and goes in by the same commit, so the
// tables and the codes they retire can never come from two exports; it is
// copied into Copias with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "files/env.h"

namespace pontevia::exporter {

// The file's name inside the working folder.
inline constexpr char kExportStateName[] = "Pontevia.codigos";

// The kinds of element that have a short code, or an identity across
// exports. Activities keep their GestIB identifier as their code, so they
// never retire a code, but they are added, removed and renamed like others.
enum class ElementKind { kSubject, kActivity, kTeacher, kRoom, kGroup };
inline constexpr int kElementKinds = 5;

// A code that no later export may hand to another element. Texts are
// Windows-1252, as the tables hold them.
struct RetiredCode {
  ElementKind kind = ElementKind::kSubject;
  std::string code;  // the short code, as the table held it
  std::string codi;  // GestIB's identifier of the element that held it
  std::string name;  // its name then (NOMBRE; for a group, DESCRIP)
  // A group's level and course when it held the code: a group that comes
  // back with the same ones takes its code back.
  std::string nivel, curso;
};

// One element that one export added, removed or renamed.
struct ElementChange {
  enum class What { kAdded, kRemoved, kRenamed };
  ElementKind kind = ElementKind::kSubject;
  What what = What::kAdded;
  std::string code;      // its short code (for a removed one, the code it had)
  std::string codi;      // GestIB's identifier
  std::string name;      // its name (for a removed one, its last name)
  std::string old_name;  // for a renamed one, the name it had before
};

struct ExportState {
  // When the export put its tables in: seconds since 1970-01-01 UTC, and
  // the same moment as the user's clock showed it ("20261213-104512").
  int64_t exported_at = 0;
  std::string exported_stamp;
  std::vector<RetiredCode> retired;
  std::vector<ElementChange> changes;  // what that export changed
};

// The file's contents for `state`.
std::string SerializeExportState(const ExportState& state);
// kCorrupt when `bytes` are not such contents (a cut or altered file).
Status ParseExportState(const std::string& bytes, ExportState* state);

// Reads `folder`/Pontevia.codigos: kNotFound when there is none (a folder
// never exported to by this version), kCorrupt when it does not read.
Status ReadExportState(access::Env* env, const std::string& folder,
                       ExportState* state);
// Writes it in `folder` under a name of its own, flushed, then renamed.
Status WriteExportState(access::Env* env, const std::string& folder,
                        const ExportState& state);

// "la materia", "el profesor"..., for sentences; the noun alone ("materia")
// and its plural ("materias"), for counts.
const char* KindName(ElementKind kind);
const char* KindSingular(ElementKind kind);
const char* KindPlural(ElementKind kind);

}  // namespace pontevia::exporter
