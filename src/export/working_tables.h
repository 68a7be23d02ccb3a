// The eight working tables the export writes and the import reads back, each
// defined once: its file name, its fields in record order with kind, width
// and decimals, its index tags. Builders create their table from here and
// write by the positions named here; whoever opens one of these tables from
// disk (the next step of the export, the courses dialog, the import) finds
// its fields by the names given here, through ResolveFields.
//
// Positions are enums beside the field list, one row per field, and a
// compile-time check refuses a list whose rows are out of the enum's order,
// so the two cannot drift apart. Names are as on disk: upper case, at most
// ten characters.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

#include "base/status.h"
#include "dbase/dbf_format.h"
#include "dbase/table_def.h"

namespace pontevia::workdir {
struct TableSet;
}  // namespace pontevia::workdir

namespace pontevia::access {

class TableBuilder;
class TableReader;

struct WorkingField {
  int position;  // the field's place in the record, 0 first
  const char* name;
  FieldType type;
  int width;     // as on disk: 1..254 for text, fixed for the other kinds
  int decimals;  // as on disk
};

// An index tag of the table's production index (NAME.MDX).
struct WorkingIndex {
  const char* tag;
  const char* field;
};

struct WorkingTable {
  const char* name;  // the file name without ".DBF", e.g. "GRUPOST"
  std::span<const WorkingField> fields;
  std::span<const WorkingIndex> indexes;  // empty: the table has no MDX

  constexpr const char* FieldName(int position) const {
    return fields[position].name;
  }
  constexpr int Width(int position) const { return fields[position].width; }
};

// True when every row sits at the place its position names.
constexpr bool InOrder(std::span<const WorkingField> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].position != static_cast<int>(i)) return false;
  }
  return true;
}

namespace field_kind {
// Text of `width` bytes; integers and floats take the widths the engine
// writes for them (doc/dbf_format.md).
constexpr WorkingField Text(int position, const char* name, int width) {
  return {position, name, FieldType::kCharacter, width, 0};
}
constexpr WorkingField Logical(int position, const char* name) {
  return {position, name, FieldType::kLogical, 1, 0};
}
constexpr WorkingField Integer(int position, const char* name) {
  return {position, name, FieldType::kInteger, dbf::kIntegerWidth, 0};
}
constexpr WorkingField Float(int position, const char* name) {
  return {position, name, FieldType::kFloat, dbf::kFloatWidth,
          dbf::kFloatDecimals};
}
}  // namespace field_kind

// ASIGNOMT: the subjects, then the activities.
namespace asignomt {
enum Field : int {
  kCod,
  kCodLargo,
  kNombre,
  kCodi,
  kHoras,
  kCodiCurs,
  kEsTarea,
  kDeNivel,
  kDeCurso
};
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kCod, "COD", 10),
    field_kind::Text(kCodLargo, "CODLARGO", 10),
    field_kind::Text(kNombre, "NOMBRE", 80),
    field_kind::Text(kCodi, "CODI", 20),
    field_kind::Text(kHoras, "HORAS", 8),
    field_kind::Text(kCodiCurs, "CODICURS", 20),
    field_kind::Logical(kEsTarea, "ESTAREA"),
    field_kind::Text(kDeNivel, "DENIVEL", 5),
    field_kind::Text(kDeCurso, "DECURSO", 3),
};
static_assert(InOrder(kFields) && std::size(kFields) == kDeCurso + 1);
inline constexpr WorkingTable kTable{"ASIGNOMT", kFields, {}};
}  // namespace asignomt

// PROFT: the teachers (staff posts).
namespace proft {
enum Field : int { kAbrev, kNombre, kDepart, kDni, kCodi };
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kAbrev, "ABREV", 10),
    field_kind::Text(kNombre, "NOMBRE", 80),
    field_kind::Text(kDepart, "DEPART", 40),
    field_kind::Integer(kDni, "DNI"),
    field_kind::Text(kCodi, "CODI", 40),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCodi + 1);
inline constexpr WorkingTable kTable{"PROFT", kFields, {}};
}  // namespace proft

// AULAT: the rooms.
namespace aulat {
enum Field : int { kAbrev, kNombre, kEdificio, kMaxAlum, kCodi };
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kAbrev, "ABREV", 10),
    field_kind::Text(kNombre, "NOMBRE", 80),
    field_kind::Text(kEdificio, "EDIFICIO", 1),
    field_kind::Integer(kMaxAlum, "MAXALUM"),
    field_kind::Text(kCodi, "CODI", 60),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCodi + 1);
inline constexpr WorkingTable kTable{"AULAT", kFields, {}};
}  // namespace aulat

// CURSOST: the courses, with the level and course the user gives each one.
namespace cursost {
enum Field : int { kCodi, kDescripcio, kNivel, kCurso };
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kCodi, "CODI", 20),
    field_kind::Text(kDescripcio, "DESCRIPCIO", 100),
    field_kind::Text(kNivel, "NIVEL", 5),
    field_kind::Text(kCurso, "CURSO", 3),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCurso + 1);
inline constexpr WorkingTable kTable{"CURSOST", kFields, {}};
}  // namespace cursost

// GRUPOST: the groups of every course.
namespace grupost {
enum Field : int {
  kAbrev,
  kTurno,
  kNivel,
  kCurso,
  kGrupo,
  kDescrip,
  kMarco,
  kCodi,
  kCodiCurs
};
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kAbrev, "ABREV", 10),
    field_kind::Text(kTurno, "TURNO", 1),
    field_kind::Text(kNivel, "NIVEL", 5),
    field_kind::Text(kCurso, "CURSO", 3),
    field_kind::Text(kGrupo, "GRUPO", 2),
    field_kind::Text(kDescrip, "DESCRIP", 80),
    field_kind::Text(kMarco, "MARCO", 1),
    field_kind::Text(kCodi, "CODI", 20),
    field_kind::Text(kCodiCurs, "CODICURS", 20),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCodiCurs + 1);
inline constexpr WorkingTable kTable{"GRUPOST", kFields, {}};
}  // namespace grupost

// MATIB: the subjects by level, the one table Horalia searches by index.
namespace matib {
enum Field : int { kAbrev, kAbrev8, kNombre, kNivel, kCurso };
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kAbrev, "ABREV", 10),
    field_kind::Text(kAbrev8, "ABREV8", 10),
    field_kind::Text(kNombre, "NOMBRE", 80),
    field_kind::Text(kNivel, "NIVEL", 5),
    field_kind::Text(kCurso, "CURSO", 3),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCurso + 1);
inline constexpr WorkingIndex kIndexes[] = {{"ABREV", "ABREV"}};
inline constexpr WorkingTable kTable{"MATIB", kFields, kIndexes};
}  // namespace matib

// ASIGT: the assignment lines, one per group and subject of its course.
namespace asigt {
enum Field : int {
  kCAsig,
  kCProf,
  kCGrup,
  kCAula,
  kTurno,
  kNivel,
  kCurso,
  kGrupo,
  kHoras,
  kSesiones,
  kNConex,
  kCTarea
};
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kCAsig, "CASIG", 10),
    field_kind::Text(kCProf, "CPROF", 10),
    field_kind::Text(kCGrup, "CGRUP", 10),
    field_kind::Text(kCAula, "CAULA", 10),
    field_kind::Text(kTurno, "TURNO", 1),
    field_kind::Text(kNivel, "NIVEL", 5),
    field_kind::Text(kCurso, "CURSO", 3),
    field_kind::Text(kGrupo, "GRUPO", 2),
    field_kind::Float(kHoras, "HORAS"),
    field_kind::Text(kSesiones, "SESIONES", 20),
    field_kind::Text(kNConex, "NCONEX", 4),
    field_kind::Text(kCTarea, "CTAREA", 10),
};
static_assert(InOrder(kFields) && std::size(kFields) == kCTarea + 1);
inline constexpr WorkingTable kTable{"ASIGT", kFields, {}};
}  // namespace asigt

// DIASHORAST: the day and hour frame, written empty for Horalia to fill.
namespace diashorast {
enum Field : int {
  kDiho,
  kCodDiho,
  kDia,
  kTextoDia,
  kHora,
  kTextoHor,
  kHoraDesde,
  kHoraHasta,
  kMinutos,
  kMarco,
  kMarcoXml
};
inline constexpr WorkingField kFields[] = {
    field_kind::Text(kDiho, "DIHO", 10),
    field_kind::Text(kCodDiho, "CODDIHO", 10),
    field_kind::Text(kDia, "DIA", 20),
    field_kind::Text(kTextoDia, "TEXTODIA", 20),
    field_kind::Text(kHora, "HORA", 8),
    field_kind::Text(kTextoHor, "TEXTOHOR", 8),
    field_kind::Text(kHoraDesde, "HORADESDE", 8),
    field_kind::Text(kHoraHasta, "HORAHASTA", 8),
    field_kind::Text(kMinutos, "MINUTOS", 8),
    field_kind::Text(kMarco, "MARCO", 1),
    field_kind::Text(kMarcoXml, "MARCOXML", 10),
};
static_assert(InOrder(kFields) && std::size(kFields) == kMarcoXml + 1);
inline constexpr WorkingTable kTable{"DIASHORAST", kFields, {}};
}  // namespace diashorast

// The eight, in the order the export builds them.
inline constexpr const WorkingTable* kWorkingTables[] = {
    &asignomt::kTable, &proft::kTable, &aulat::kTable, &cursost::kTable,
    &grupost::kTable,  &matib::kTable, &asigt::kTable, &diashorast::kTable,
};

// The export's report, which goes in and out with the tables it describes.
inline constexpr char kExportReportName[] = "Informe de exportación.html";

// The files that make up the set an export puts in the working folder and
// the commit keeps whole: the eight tables, Pontevia.codigos (the codes
// they retire) and the report that describes them.
const workdir::TableSet& WorkingTableSet();

// SOLUC, the solution Horalia writes. Its layout is Horalia's, not ours: only
// the names the import reads.
namespace soluc {
inline constexpr char kName[] = "SOLUC";
inline constexpr char kDia[] = "DIA";
inline constexpr char kHora[] = "HORA";
inline constexpr char kProf[] = "PROF";
inline constexpr char kCodGrupo[] = "CODGRUPO";
inline constexpr char kAula[] = "AULA";
inline constexpr char kAsig[] = "ASIG";
inline constexpr char kTarea[] = "TAREA";
}  // namespace soluc

// What the text field at `position` of `table` gives back once `value` has
// been written to it: cut to the field's width, without the trailing blanks
// and 0x00 bytes the engine drops when reading.
std::string_view AsStored(const WorkingTable& table, int position,
                          std::string_view value);

// The definition TableBuilder::Create takes.
TableDef DefinitionOf(const WorkingTable& table);

// The positions in `table`, opened from disk, of the fields `names`, written
// to `positions` in the same order. A table whose layout is not the expected
// one fails with the engine's message naming the table and the field.
Status ResolveFields(const TableReader& table,
                     std::initializer_list<std::string_view> names,
                     int* positions);
Status ResolveFields(const TableBuilder& table,
                     std::initializer_list<std::string_view> names,
                     int* positions);
// The same for fields of `schema` given by their positions there.
Status ResolveFields(const TableReader& table, const WorkingTable& schema,
                     std::initializer_list<int> wanted, int* positions);
Status ResolveFields(const TableBuilder& table, const WorkingTable& schema,
                     std::initializer_list<int> wanted, int* positions);

}  // namespace pontevia::access
