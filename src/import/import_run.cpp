// The import run: one SESSIO element for every record of Horalia's solution
// table whose day is
// not 0, its short codes resolved back to GestIB's identifiers through the
// tables the last export wrote, its day and hour through the frame Horalia
// filled. The document is written as the solution is walked, under a temporary
// name that replaces SolucioHorari.xml only once the walk has passed, so a
// run that fails on the way leaves any earlier SolucioHorari.xml as it was.
//
// Every lookup means "the first record, in record order, whose field is
// exactly equal" (letter case counts). Walking the table for each of a
// million solution records would be quadratic, so each lookup table is read
// once into a hash index that keeps only the first record of every key,
// which gives the same answers.
#include "import/import_run.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dbase/first_match_index.h"
#include "dbase/table_reader.h"
#include "export/working_tables.h"
#include "facts/export_state.h"
#include "import/day_hour_key.h"
#include "import/solution_writer.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "workdir/working_folder.h"

namespace pontevia::importer {
namespace {

using Table = access::TableReader;
namespace asignomt = access::asignomt;
namespace aulat = access::aulat;
namespace diashorast = access::diashorast;
namespace grupost = access::grupost;
namespace proft = access::proft;

constexpr char kOutputName[] = "SolucioHorari.xml";
// The tables the messages name, as their files are named.
const std::string kSolutionTable = access::soluc::kName;
const std::string kFrameTable = diashorast::kTable.name;
// Held in the output folder while the document is written there: runs from
// two working folders may choose the same output folder.
constexpr char kOutputLockName[] = "SolucioHorari.xml.lock";
// Said after whatever stopped the run before the document was written.
std::string NothingWritten() {
  return text::Tr(" No se ha escrito SolucioHorari.xml.");
}
// What to do, looked up with text::Tr where it is told.
constexpr const char* kRedoSolution =
    text::N_("Vuelva a generar el horario en Horalia y repita la importación.");
constexpr const char* kRedoExport = text::N_(
    "Vuelva a exportar con Pontevia (con Horalia cerrado) para rehacer las "
    "tablas de trabajo y repita la importación.");

// Quotes a table value inside a (UTF-8) message.
std::string Quoted(std::string_view ansi) {
  return "«" + text::ShownText(ansi) + "»";
}

// One field of an open table, resolved once by name.
class FieldReader {
 public:
  static Status Resolve(const Table& table, std::string_view name,
                        const char* remedy, FieldReader* out) {
    int index = 0;
    if (!access::ResolveFields(table, {name}, &index).ok()) {
      return Status::BadInput(
          text::Format(text::Tr("La tabla {0} no tiene el campo {1}"
                                ", que la importación necesita. {2}"),
                       {table.name(), name, text::Tr(remedy)}) +
          NothingWritten());
    }
    out->table_ = &table;
    out->name_ = std::string(name);
    out->index_ = index;
    out->character_ =
        table.fields()[index].type == access::FieldType::kCharacter;
    return Status::OK();
  }

  int index() const { return index_; }

  // The field of the current record as text, without trailing blanks, in
  // `*text`. `scratch` holds the text when the field is not a character
  // field.
  Status Text(std::string* scratch, std::string_view* text) const {
    if (character_) {
      *text = table_->TextView(index_);
      return Status::OK();
    }
    Result<std::string> value = table_->GetText(name_);
    if (!value.ok()) return value.status();
    *scratch = std::move(value).value();
    *text = *scratch;
    return Status::OK();
  }

  // The field of the current record as a number. Horalia's numeric columns
  // come in several types (N, F, binary integers, any width and decimals);
  // the table engine reads them all. A character column is accepted when it
  // holds a number written with a point or a comma.
  Status Number(int64_t record, double* value) const {
    if (character_) {
      std::string_view raw = text::Trim(table_->TextView(index_));
      std::string digits(raw);
      for (char& c : digits) {
        if (c == ',') c = '.';
      }
      const char* begin = digits.c_str();
      char* end = nullptr;
      errno = 0;
      const double parsed = std::strtod(begin, &end);
      if (digits.empty() || end != begin + digits.size() || errno == ERANGE) {
        return NotANumber(record, raw);
      }
      *value = parsed;
    } else {
      Result<double> parsed = table_->GetFloat(index_);
      if (!parsed.ok())
        return NotANumber(record, text::Trim(table_->TextView(index_)));
      *value = *parsed;
    }
    if (!IsUsableDayHour(*value))
      return NotANumber(record, text::Trim(table_->TextView(index_)));
    return Status::OK();
  }

 private:
  Status NotANumber(int64_t record, std::string_view raw) const {
    return Status::BadInput(
        text::Format(text::Tr("El campo {0} del registro {1} de la tabla {2}"
                              " no contiene un número válido ({3}). {4}"),
                     {name_, std::to_string(record), table_->name(),
                      Quoted(raw), text::Tr(kRedoSolution)}) +
        NothingWritten());
  }

  const Table* table_ = nullptr;
  std::string name_;
  int index_ = 0;
  bool character_ = false;
};

// The working tables of the run, opened in the order Horalia's users know
// (the solution first) and exclusively, so that a table Horalia still holds is
// reported instead of read half-written.
struct RunTables {
  std::unique_ptr<Table> soluc, proft, aulat, asignomt, grupost, diashorast;
};

Status OpenTable(access::Env* env, const std::string& workdir,
                 const std::string& name, const char* remedy,
                 std::unique_ptr<Table>* out) {
  Status status =
      Table::Open(env, workdir, name, access::ShareMode::kExclusive, out);
  if (status.ok()) return status;
  if (status.code() == StatusCode::kNotFound) {
    return Status::NotFound(
        text::Format(text::Tr("No se encuentra la tabla {0} ({0}.DBF) en la "
                              "carpeta de trabajo «{1}». {2}"),
                     {name, workdir, text::Tr(remedy)}) +
        NothingWritten());
  }
  // The engine's message names the table and the file and says what to do.
  return status.WithMessage(status.message() + NothingWritten());
}

Status OpenAll(access::Env* env, const std::string& workdir, RunTables* t) {
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, access::soluc::kName,
                text::N_("Genere antes el horario en Horalia; la importación "
                         "lee su solución de esa tabla."),
                &t->soluc));
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, proft::kTable.name, kRedoExport, &t->proft));
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, aulat::kTable.name, kRedoExport, &t->aulat));
  PONTEVIA_RETURN_IF_ERROR(OpenTable(env, workdir, asignomt::kTable.name,
                                     kRedoExport, &t->asignomt));
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, grupost::kTable.name, kRedoExport, &t->grupost));
  return OpenTable(env, workdir, diashorast::kTable.name, kRedoExport,
                   &t->diashorast);
}

// Tells `observer` every assignment line, which only the report wants, so a
// table that is missing or held is the report's to mention, not a failure.
void TellAssignmentLines(access::Env* env, const std::string& workdir,
                         ImportObserver* observer) {
  namespace asigt = access::asigt;
  std::unique_ptr<Table> table;
  Status s = Table::Open(env, workdir, asigt::kTable.name,
                         access::ShareMode::kShared, &table);
  int f[3];
  if (s.ok()) {
    s = access::ResolveFields(*table, asigt::kTable,
                              {asigt::kCGrup, asigt::kCAsig, asigt::kHoras}, f);
  }
  for (s = s.ok() ? table->First() : s; s.ok() && !table->Eof();
       s = table->Next()) {
    Result<std::string> group = table->GetText(f[0]);
    Result<std::string> subject = table->GetText(f[1]);
    Result<double> hours = table->GetFloat(f[2]);
    for (const Status* field :
         {&group.status(), &subject.status(), &hours.status()}) {
      if (!field->ok()) s = *field;
    }
    if (!s.ok()) break;
    observer->OnAssignmentLine({*group, *subject, *hours});
  }
  if (!s.ok()) observer->OnAssignmentLinesUnread(s.message());
}

// Tells `observer` the names of the teachers, groups, rooms, subjects and
// days, which only the report wants: a table that cannot be read leaves the
// report showing codes, and the timetable is written all the same.
void TellNames(access::Env* env, const std::string& workdir,
               ImportObserver* observer) {
  const struct {
    const access::WorkingTable& table;
    int code, name;
    NameKind kind;
  } kSources[] = {
      {proft::kTable, proft::kAbrev, proft::kNombre, NameKind::kTeacher},
      {grupost::kTable, grupost::kAbrev, grupost::kDescrip, NameKind::kGroup},
      {aulat::kTable, aulat::kAbrev, aulat::kNombre, NameKind::kRoom},
      {asignomt::kTable, asignomt::kCod, asignomt::kNombre, NameKind::kSubject},
      {diashorast::kTable, diashorast::kDia, diashorast::kTextoDia,
       NameKind::kDay},
  };
  for (const auto& source : kSources) {
    std::unique_ptr<Table> table;
    Status s = Table::Open(env, workdir, source.table.name,
                           access::ShareMode::kShared, &table);
    int f[2];
    if (s.ok())
      s = access::ResolveFields(*table, source.table,
                                {source.code, source.name}, f);
    for (s = s.ok() ? table->First() : s; s.ok() && !table->Eof();
         s = table->Next()) {
      Result<std::string> code = table->GetText(f[0]);
      Result<std::string> name = table->GetText(f[1]);
      if (!code.ok() || !name.ok()) break;
      observer->OnName(source.kind, text::TrimRightBlanks(*code),
                       text::TrimRightBlanks(*name));
    }
  }
}

// Reads `table` once: for every key the values of `fields` (positions in
// `schema`) in the first record that carries it.
Status BuildIndex(Table* table, const access::WorkingTable& schema,
                  int key_field, std::initializer_list<int> fields,
                  access::FirstMatchIndex* index) {
  FieldReader key;
  PONTEVIA_RETURN_IF_ERROR(FieldReader::Resolve(
      *table, schema.FieldName(key_field), kRedoExport, &key));
  std::vector<int> positions;
  for (int field : fields) {
    FieldReader reader;
    PONTEVIA_RETURN_IF_ERROR(FieldReader::Resolve(
        *table, schema.FieldName(field), kRedoExport, &reader));
    positions.push_back(reader.index());
  }
  return access::FirstMatchIndex::Build(table, key.index(), positions, index);
}

// A lookup table of the run, with the attributes each entry gives a session
// written beforehand as they go in the document: a code recurs in thousands
// of sessions, and its attributes are escaped once instead of each time.
// Only what the run reads is kept, so that the five tables stay small enough
// for the processor's cache.
struct CodeLookup {
  // Every entry: the values read when asked to keep them, then the
  // attributes written, then the entry's own number (four bytes), which a
  // listener keeps what it knows of the element by.
  access::FirstMatchIndex index;
  // The attributes, empty, of a session whose code is not found.
  std::string not_found;
  size_t written = 0;  // where the written attributes lie among the values

  std::string_view Attributes(
      const access::FirstMatchIndex::Entry& entry) const {
    return entry ? entry[written] : std::string_view(not_found);
  }
  uint32_t Number(const access::FirstMatchIndex::Entry& entry) const {
    if (!entry) return kNoEntry;
    uint32_t number = kNoEntry;
    const std::string_view bytes = entry[written + 1];
    if (bytes.size() == sizeof number)
      std::memcpy(&number, bytes.data(), sizeof number);
    return number;
  }
};

// BuildIndex, then each entry's `attributes` written: a name and the position
// among `fields` of the value it takes. With `keep_values` the values read
// stay in the entries too.
Status BuildLookup(
    Table* table, const access::WorkingTable& schema, int key_field,
    std::initializer_list<int> fields,
    std::initializer_list<std::pair<const char*, size_t>> attributes,
    bool keep_values, CodeLookup* out) {
  access::FirstMatchIndex read;
  PONTEVIA_RETURN_IF_ERROR(BuildIndex(table, schema, key_field, fields, &read));
  for (auto [name, from] : attributes)
    SolutionWriter::AppendAttribute(name, "", &out->not_found);
  out->written = keep_values ? fields.size() : 0;
  access::FirstMatchIndex::Values values;
  for (size_t i = 0; i < read.size(); ++i) {
    const access::FirstMatchIndex::Entry entry = read.at(i);
    values.clear();
    for (size_t v = 0; keep_values && v < entry.size(); ++v)
      values.emplace_back(entry[v]);
    std::string& written = values.emplace_back();
    for (auto [name, from] : attributes)
      SolutionWriter::AppendAttribute(name, entry[from], &written);
    const uint32_t number = static_cast<uint32_t>(i);
    values.emplace_back(reinterpret_cast<const char*>(&number), sizeof number);
    out->index.Add(entry.key(), values);
  }
  return Status::OK();
}

// A code about to be looked up, its slot and entry already asked for from
// memory (the records are read a few ahead of their turn, and theirs asked
// for together, so that the cache misses overlap).
class PendingLookup {
 public:
  PendingLookup(const CodeLookup& lookup, std::string_view key, uint32_t hash)
      : lookup_(lookup), key_(key), hash_(hash) {}
  access::FirstMatchIndex::Entry Find() const {
    return lookup_.index.Find(key_, hash_);
  }
  std::string_view key() const { return key_; }
  uint32_t hash() const { return hash_; }

 private:
  const CodeLookup& lookup_;
  std::string_view key_;
  uint32_t hash_;
};

// ---- what the last export left for the import ---------------------------

// The solution's fields whose codes an export can change, in the order of
// SessionRecord and of ImportSummary::RetiredCodeMet::what; the task comes
// last and only the stale check looks at it.
enum Field {
  kTeacherField,
  kGroupField,
  kRoomField,
  kSubjectField,
  kTaskField,
  kFields
};

// The fields in which a code of `kind` appears. Subjects and activities
// share the subjects table, so an activity's code may stand in ASIG as well as
// in TAREA.
std::vector<Field> FieldsOf(exporter::ElementKind kind) {
  using K = exporter::ElementKind;
  switch (kind) {
    case K::kTeacher:
      return {kTeacherField};
    case K::kGroup:
      return {kGroupField};
    case K::kRoom:
      return {kRoomField};
    case K::kSubject:
      return {kSubjectField};
    case K::kActivity:
      return {kSubjectField, kTaskField};
  }
  return {};
}

// ", del 13/12/2026 a las 10:45," from a stamp "20261213-104512", to follow
// "la última exportación"; empty when the stamp is not one.
std::string ExportedWhen(const std::string& stamp) {
  if (stamp.size() < 13 || stamp[8] != '-') return std::string();
  for (size_t i = 0; i < 13; ++i) {
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i])))
      return std::string();
  }
  const std::string date =
      stamp.substr(6, 2) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(0, 4);
  const std::string time = stamp.substr(9, 2) + ":" + stamp.substr(11, 2);
  // TRANSLATORS: {0} is a date (13/12/2026), {1} a time (10:45); the text
  // goes right after "the last export" inside a longer sentence.
  return text::Format(text::Tr(", del {0} a las {1},"), {date, time});
}

// "A", "A y B", "A, B y C".
std::string ListInWords(const std::vector<std::string>& items) {
  if (items.empty()) return std::string();
  std::string head;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (i > 0) head += ", ";
    head += items[i];
  }
  if (items.size() == 1) return items[0];
  return text::Format(text::Tr("{0} y {1}"), {head, items.back()});
}

// Pontevia.codigos made ready for the walk. Both kinds of lookup are small
// (a school's changes and retired codes) and built once; a session asks
// them nothing unless the solution is older than the export (the changed codes)
// or one of its codes is not found (the retired ones), so a current solution
// costs one branch a record.
struct CrossRun {
  exporter::ExportState state;
  bool have_state = false;  // Pontevia.codigos was read
  bool stale = false;       // the solution is older than the export it records
  // Per field, the codes of the elements that the export removed (keys
  // only). An added or renamed element keeps reaching the right GestIB
  // identifier, since codes never move; one that left reaches none.
  access::FirstMatchIndex changed[kFields];
  // Per field, every retired code; the value is its place in state.retired.
  access::FirstMatchIndex retired[kTaskField];
  std::vector<int64_t>
      retired_uses;  // per state.retired, the sessions that used it

  void Build() {
    if (stale) {
      for (const exporter::ElementChange& c : state.changes) {
        if (c.what != exporter::ElementChange::What::kRemoved) continue;
        for (Field f : FieldsOf(c.kind))
          changed[f].Add(text::TrimRightBlanks(c.code), {});
      }
    }
    retired_uses.assign(state.retired.size(), 0);
    for (size_t i = 0; i < state.retired.size(); ++i) {
      const exporter::RetiredCode& r = state.retired[i];
      for (Field f : FieldsOf(r.kind)) {
        if (f != kTaskField)
          retired[f].Add(text::TrimRightBlanks(r.code), {std::to_string(i)});
      }
    }
  }

  bool Changed(Field field, std::string_view code, uint32_t hash) const {
    return static_cast<bool>(changed[field].Find(code, hash));
  }

  // Counts a session whose `code` of `field` was not found, when an export
  // retired it.
  void NotFound(Field field, const PendingLookup& lookup) {
    if (retired[field].empty()) return;
    const access::FirstMatchIndex::Entry entry =
        retired[field].Find(lookup.key(), lookup.hash());
    if (entry)
      ++retired_uses[std::strtoul(std::string(entry[0]).c_str(), nullptr, 10)];
  }
};

// Reads Pontevia.codigos and, when there is one, the solution's date beside it.
// Neither stops the import: without them it only cannot tell a stale
// solution or name a retired code, and says so when that is news.
void ReadCrossRun(access::Env* env, const std::string& workdir, CrossRun* cross,
                  std::vector<std::string>* warnings) {
  const std::string state_path =
      access::JoinPath(workdir, exporter::kExportStateName);
  Status read = exporter::ReadExportState(env, workdir, &cross->state);
  // A folder no export of this version has written to: nothing to check.
  if (read.code() == StatusCode::kNotFound) return;
  if (!read.ok()) {
    warnings->push_back(
        read.code() == StatusCode::kCorrupt
            ? text::Format(
                  text::Tr("El archivo {0} está dañado. En él deja cada "
                           "exportación cuándo escribió las tablas de trabajo "
                           "y qué códigos retiró, así que la importación no "
                           "puede comprobar si el horario de Horalia es de "
                           "antes de la última exportación. Si GestIB ha "
                           "cambiado desde que Horalia generó el horario, "
                           "genérelo de nuevo en Horalia y repita la "
                           "importación; la próxima exportación rehará el "
                           "archivo."),
                  {state_path})
            : text::Format(
                  text::Tr("No se ha podido leer el archivo {0} ({1}). En él "
                           "deja cada exportación cuándo escribió las tablas "
                           "de trabajo y qué códigos retiró, así que la "
                           "importación no puede comprobar si el horario de "
                           "Horalia es de antes de la última exportación. Si "
                           "GestIB ha cambiado desde que Horalia generó el "
                           "horario, genérelo de nuevo en Horalia y repita la "
                           "importación; la próxima exportación rehará el "
                           "archivo."),
                  {state_path, read.message()}));
    cross->state = exporter::ExportState();
    return;
  }
  cross->have_state = true;

  // The solution's file may be named in any letter case, as the table open
  // finds it.
  std::string soluc =
      access::JoinPath(workdir, std::string(access::soluc::kName) + ".DBF");
  if (!env->FileExists(soluc)) {
    std::vector<std::string> names;
    if (env->ListDirectory(workdir, &names).ok()) {
      for (const std::string& name : names) {
        if (text::EqualsIgnoreCase(
                name, std::string(access::soluc::kName) + ".DBF")) {
          soluc = access::JoinPath(workdir, name);
          break;
        }
      }
    }
  }
  int64_t modified = 0;
  Status dated = env->ModifiedTime(soluc, &modified);
  if (!dated.ok()) {
    warnings->push_back(text::Format(
        text::Tr("No se ha podido leer la fecha de la tabla {0} ({1}), así "
                 "que la importación no puede comprobar si el horario de "
                 "Horalia es de antes de la última exportación. Si GestIB ha "
                 "cambiado desde que Horalia generó el horario, genérelo de "
                 "nuevo y repita la importación."),
        {access::soluc::kName, dated.message()}));
  } else {
    cross->stale = modified < cross->state.exported_at;
  }
  cross->Build();
}

// How many elements of a kind changed in one way, and a few of their names:
// "1 baja: «A»", "2 cambios de nombre: «B» ahora «C» y «D»".
std::string ChangedInWords(exporter::ElementChange::What what, int64_t count,
                           const std::string& names) {
  using What = exporter::ElementChange::What;
  const auto n = static_cast<unsigned long>(count);
  const char* pattern = "";
  switch (what) {
    case What::kAdded:
      pattern = text::TrN("{0} alta: {1}", "{0} altas: {1}", n);
      break;
    case What::kRemoved:
      pattern = text::TrN("{0} baja: {1}", "{0} bajas: {1}", n);
      break;
    case What::kRenamed:
      pattern = text::TrN("{0} cambio de nombre: {1}",
                          "{0} cambios de nombre: {1}", n);
      break;
  }
  return text::Format(pattern, {std::to_string(count), names});
}

// How many elements of a kind changed, and how: "2 profesores (1 baja: «A»;
// 1 cambio de nombre: «B» ahora «C»)".
std::string KindChangedInWords(exporter::ElementKind kind, int64_t count,
                               const std::string& ways) {
  using K = exporter::ElementKind;
  const auto n = static_cast<unsigned long>(count);
  const char* pattern = "";
  switch (kind) {
    case K::kTeacher:
      pattern = text::TrN("{0} profesor ({1})", "{0} profesores ({1})", n);
      break;
    case K::kGroup:
      pattern = text::TrN("{0} grupo ({1})", "{0} grupos ({1})", n);
      break;
    case K::kRoom:
      pattern = text::TrN("{0} aula ({1})", "{0} aulas ({1})", n);
      break;
    case K::kSubject:
      pattern = text::TrN("{0} materia ({1})", "{0} materias ({1})", n);
      break;
    case K::kActivity:
      pattern = text::TrN("{0} actividad ({1})", "{0} actividades ({1})", n);
      break;
  }
  return text::Format(pattern, {std::to_string(count), ways});
}

// The warning of a stale solution: when the export was, what it changed,
// how many sessions use a changed element and what to do.
std::string StaleWarning(const exporter::ExportState& state,
                         int64_t sessions_of_changed) {
  using K = exporter::ElementKind;
  using What = exporter::ElementChange::What;
  constexpr size_t kNamed = 3;
  std::vector<std::string> kinds;
  for (K kind : {K::kTeacher, K::kGroup, K::kRoom, K::kSubject, K::kActivity}) {
    int64_t of_kind = 0;
    std::string ways;
    for (What way : {What::kAdded, What::kRemoved, What::kRenamed}) {
      int64_t count = 0;
      std::vector<std::string> names;
      for (const exporter::ElementChange& c : state.changes) {
        if (c.kind != kind || c.what != way) continue;
        if (++count > static_cast<int64_t>(kNamed)) continue;
        const std::string& name = c.name.empty() ? c.code : c.name;
        names.push_back(c.what == What::kRenamed && !c.old_name.empty()
                            ? text::Format(text::Tr("{0} ahora {1}"),
                                           {Quoted(c.old_name), Quoted(name)})
                            : Quoted(name));
      }
      if (count == 0) continue;
      of_kind += count;
      if (count > static_cast<int64_t>(names.size())) {
        const int64_t more = count - static_cast<int64_t>(names.size());
        names.push_back(text::Format(
            text::TrN("{0} más", "{0} más", static_cast<unsigned long>(more)),
            {std::to_string(more)}));
      }
      if (!ways.empty()) ways += "; ";
      ways += ChangedInWords(way, count, ListInWords(names));
    }
    if (of_kind == 0) continue;
    kinds.push_back(KindChangedInWords(kind, of_kind, ways));
  }
  const std::string when = ExportedWhen(state.exported_stamp);
  if (kinds.empty()) {
    const char* pattern = text::Tr(
        // TRANSLATORS: {0} is the solution's table; {1} is empty or ", del
        // 13/12/2026 a las 10:45,".
        "La solución de Horalia (la tabla {0}) es anterior a la "
        "última exportación{1} que no dio de alta, de baja ni cambió "
        "de nombre ningún elemento: las sesiones llegan a los "
        "identificadores correctos de GestIB, porque un código nunca "
        "pasa de un elemento a otro; si en GestIB cambió otra cosa "
        "(horas, líneas de asignaturas), genere de nuevo el horario "
        "en Horalia y repita la importación.");
    return text::Format(pattern, {access::soluc::kName, when});
  }
  if (sessions_of_changed == 0) {
    const char* pattern = text::Tr(
        // TRANSLATORS: {0} is the solution's table; {1} is empty or ", del
        // 13/12/2026 a las 10:45,"; {2} lists what the export changed.
        "La solución de Horalia (la tabla {0}) es anterior a la "
        "última exportación{1} que cambió {2}: ninguna sesión de la "
        "solución usa un elemento que ya no esté en GestIB, así que "
        "las sesiones llegan a los identificadores correctos de "
        "GestIB, porque un código nunca pasa de un elemento a otro; "
        "genere de nuevo el horario en Horalia y repita la "
        "importación solo si quiere que tenga en cuenta esos "
        "cambios.");
    return text::Format(pattern,
                        {access::soluc::kName, when, ListInWords(kinds)});
  }
  const char* pattern = text::TrN(
      // TRANSLATORS: {0} is the solution's table; {1} is empty or ", del
      // 13/12/2026 a las 10:45,"; {2} lists what the export changed; {3} is how
      // many sessions.
      "La solución de Horalia (la tabla {0}) es anterior a la "
      "última exportación{1} que cambió {2}: {3} sesión de la "
      "solución usa un elemento que ya no está en GestIB y llegaría "
      "a GestIB sin ese dato (las demás llegan a los identificadores "
      "correctos, porque un código nunca pasa de un elemento a "
      "otro), así que genere de nuevo el horario en Horalia y "
      "repita la importación.",
      "La solución de Horalia (la tabla {0}) es anterior a la "
      "última exportación{1} que cambió {2}: {3} sesiones de la "
      "solución usan un elemento que ya no está en GestIB y "
      "llegarían a GestIB sin ese dato (las demás llegan a los "
      "identificadores correctos, porque un código nunca pasa de un "
      "elemento a otro), así que genere de nuevo el horario en "
      "Horalia y repita la importación.",
      static_cast<unsigned long>(sessions_of_changed));
  return text::Format(pattern, {access::soluc::kName, when, ListInWords(kinds),
                                std::to_string(sessions_of_changed)});
}

// What a retired code belonged to, for the import's summary ("el código ANT
// era del profesor «Antiga» (GestIB 123), que ya no está en GestIB") and, as
// a sentence of its own, for the report's rows.
void RetiredSentences(std::string_view code, const exporter::RetiredCode& r,
                      std::string* clause, std::string* alone) {
  using K = exporter::ElementKind;
  struct Said {
    const char *clause, *alone;
    K kind;
  };
  constexpr Said kSaid[] = {
      // TRANSLATORS: in these ten, {0} is the code; {1} is empty or "
      // «name» (GestIB 123)", with its leading space.
      {text::N_("el código {0} era del profesor{1}, que ya no está en GestIB"),
       text::N_("El código {0} era del profesor{1}, que ya no está en GestIB."),
       K::kTeacher},
      {text::N_("el código {0} era del grupo{1}, que ya no está en GestIB"),
       text::N_("El código {0} era del grupo{1}, que ya no está en GestIB."),
       K::kGroup},
      {text::N_("el código {0} era del aula{1}, que ya no está en GestIB"),
       text::N_("El código {0} era del aula{1}, que ya no está en GestIB."),
       K::kRoom},
      {text::N_("el código {0} era de la materia{1}, que ya no está en GestIB"),
       text::N_(
           "El código {0} era de la materia{1}, que ya no está en GestIB."),
       K::kSubject},
      {text::N_(
           "el código {0} era de la actividad{1}, que ya no está en GestIB"),
       text::N_(
           "El código {0} era de la actividad{1}, que ya no está en GestIB."),
       K::kActivity},
  };
  std::string which;
  if (!r.name.empty()) which.append(" ").append(Quoted(r.name));
  if (!r.codi.empty()) which += " (GestIB " + text::ShownText(r.codi) + ")";
  const std::string shown = text::ShownText(code);
  for (const Said& said : kSaid) {
    if (said.kind != r.kind) continue;
    *clause = text::Format(text::Tr(said.clause), {shown, which});
    *alone = text::Format(text::Tr(said.alone), {shown, which});
    return;
  }
}

Status CloseAll(RunTables* t) {
  // The order Horalia's own users close them in; nothing was changed, so
  // closing writes nothing.
  for (std::unique_ptr<Table>* table :
       {&t->soluc, &t->grupost, &t->proft, &t->aulat, &t->asignomt,
        &t->diashorast}) {
    Status status = (*table)->Close();
    if (!status.ok()) return status;
    table->reset();
  }
  return Status::OK();
}

// Takes the output folder for this run and removes the temporary documents
// that runs which died there left.
Status HoldOutputFolder(access::Env* env, const std::string& output_path,
                        std::unique_ptr<access::RunLock>* lock) {
  const std::string folder = access::FolderOf(output_path);
  Status s = env->AcquireRunLock(folder + kOutputLockName, lock);
  if (s.code() == StatusCode::kLocked) {
    const char* pattern = text::Tr(
        "Otra importación está escribiendo SolucioHorari.xml en la carpeta"
        " {0}. Espere a que termine y vuelva a intentarlo.");
    return Status::Locked(
        text::Format(pattern, {folder.empty() ? std::string(".") : folder}) +
        NothingWritten());
  }
  if (!s.ok()) return s.WithMessage(s.message() + NothingWritten());
  std::vector<std::string> names;
  if (!env->ListDirectory(folder.empty() ? "." : folder, &names).ok())
    return Status::OK();
  const std::string prefix = std::string(kOutputName) + ".";
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) == 0 &&
        access::IsTemporaryName(name)) {
      (void)env->RemoveFile(folder + name);
    }
  }
  return Status::OK();
}

}  // namespace

std::string OutputPathFor(const std::string& chosen_file) {
  return access::FolderOf(chosen_file) + kOutputName;
}

Status RunImport(access::Env* env, const ImportRequest& request,
                 ImportSummary* summary, ImportObserver* observer) {
  *summary = ImportSummary();
  if (request.chosen_file.empty() || !env->FileExists(request.chosen_file) ||
      env->DirectoryExists(request.chosen_file)) {
    return Status::NotFound(kNoFileMessage);
  }
  if (!env->DirectoryExists(request.workdir)) {
    // Without this, the first table it fails to open (the solution) would take
    // the blame for a folder that is not there at all.
    return Status::NotFound(text::Format(
        text::Tr("No existe la carpeta de trabajo de Horalia «{0}», donde "
                 "Horalia deja el horario resuelto: compruebe que Horalia está "
                 "instalado. No se ha escrito SolucioHorari.xml."),
        {request.workdir}));
  }
  summary->workdir = request.workdir;
  summary->output_path = OutputPathFor(request.chosen_file);
  // Both held to the end of the run. Opening the working folder first puts
  // right an export that a dead run left halfway, before any table is read.
  std::unique_ptr<workdir::WorkingFolder> working_folder;
  PONTEVIA_RETURN_IF_ERROR(workdir::WorkingFolder::Open(
      env, request.workdir, access::WorkingTableSet(), &working_folder));
  if (!working_folder->recovery_note().empty()) {
    summary->warnings.push_back(working_folder->recovery_note());
  }
  std::unique_ptr<access::RunLock> output_lock;
  PONTEVIA_RETURN_IF_ERROR(
      HoldOutputFolder(env, summary->output_path, &output_lock));

  RunTables t;
  PONTEVIA_RETURN_IF_ERROR(OpenAll(env, request.workdir, &t));
  // Read with the solution held, so that its date is the solution's being read.
  CrossRun cross;
  ReadCrossRun(env, request.workdir, &cross, &summary->warnings);
  const bool check_changes = cross.stale && !cross.state.changes.empty();

  FieldReader dia, hora, prof, codgrupo, aula, asig, tarea;
  for (auto [reader, name] : {std::pair{&dia, access::soluc::kDia},
                              {&hora, access::soluc::kHora},
                              {&prof, access::soluc::kProf},
                              {&codgrupo, access::soluc::kCodGrupo},
                              {&aula, access::soluc::kAula},
                              {&asig, access::soluc::kAsig},
                              {&tarea, access::soluc::kTarea}}) {
    PONTEVIA_RETURN_IF_ERROR(
        FieldReader::Resolve(*t.soluc, name, kRedoSolution, reader));
  }

  CodeLookup teachers, groups, slots, rooms, subjects;
  // Only the frame's values are read again, for the report.
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.proft.get(), proft::kTable,
                                       proft::kAbrev, {proft::kCodi},
                                       {{"placa", 0}}, false, &teachers));
  PONTEVIA_RETURN_IF_ERROR(
      BuildLookup(t.grupost.get(), grupost::kTable, grupost::kAbrev,
                  {grupost::kCodi, grupost::kCodiCurs},
                  {{"curs", 1}, {"grup", 0}}, false, &groups));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(
      t.diashorast.get(), diashorast::kTable, diashorast::kDiho,
      {diashorast::kDia, diashorast::kHoraDesde, diashorast::kMinutos},
      {{"dia", 0}, {"hora", 1}, {"durada", 2}}, true, &slots));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.aulat.get(), aulat::kTable,
                                       aulat::kAbrev, {aulat::kCodi},
                                       {{"aula", 0}}, false, &rooms));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.asignomt.get(), asignomt::kTable,
                                       asignomt::kCod, {asignomt::kCodi},
                                       {{"materia", 0}}, false, &subjects));

  if (observer != nullptr) {
    for (size_t i = 0; i < slots.index.size(); ++i) {
      const access::FirstMatchIndex::Entry slot = slots.index.at(i);
      observer->OnFrameSlot({slot[0], slot[1], slot[2]});
    }
  }

  // Half-hour mode is decided over every record, those of day 0 included,
  // before the first one is exported.
  bool half_hours = false;
  int64_t record = 0;
  Status walk = t.soluc->First();
  while (walk.ok() && !t.soluc->Eof()) {
    double value = 0;
    PONTEVIA_RETURN_IF_ERROR(hora.Number(++record, &value));
    if ((half_hours = HasPositiveFraction(value))) break;
    walk = t.soluc->Next();
  }
  PONTEVIA_RETURN_IF_ERROR(walk);
  summary->half_hours = half_hours;

  // The document is written while the solution is walked, under a name of its
  // own that takes SolucioHorari.xml's place only once the walk and every check
  // below have passed: a failure leaves the folder as it was.
  Status written = access::ReplaceFileContents(
      env, summary->output_path, [&](access::WritableFile* file) {
        SolutionWriter out(file);
        PONTEVIA_RETURN_IF_ERROR(out.Begin());
        std::string scratch;
        std::string task_written, no_task;
        SolutionWriter::AppendAttribute("activitat", "", &no_task);
        // The records are read kAhead at a time, each one's codes copied out
        // of the table, and all their lookups asked for from memory before
        // the first of them is written. A record that cannot be read stops
        // the run when its turn comes, after those before it.
        constexpr size_t kAhead = 8;
        struct Ahead {
          int64_t record = 0;
          Status status;
          bool day_zero = false;
          double day = 0, hour = 0;
          // teacher, group, room, subject, task; then the slot's key
          std::string text[6];
          uint32_t hash[5] = {};  // of teacher, group, slot, room, subject
        };
        Ahead ahead[kAhead];
        FieldReader* const readers[] = {&prof, &codgrupo, &aula, &asig, &tarea};
        const CodeLookup* const lookups[] = {&teachers, &groups, &slots, &rooms,
                                             &subjects};
        auto read = [&](Ahead* a) -> Status {
          a->day_zero = false;
          PONTEVIA_RETURN_IF_ERROR(dia.Number(a->record, &a->day));
          if (IntegerValue(a->day) == 0) {
            a->day_zero = true;
            return Status::OK();
          }
          PONTEVIA_RETURN_IF_ERROR(hora.Number(a->record, &a->hour));
          for (size_t i = 0; i < std::size(readers); ++i) {
            std::string_view text;
            PONTEVIA_RETURN_IF_ERROR(readers[i]->Text(&scratch, &text));
            a->text[i].assign(text);
          }
          a->text[5].clear();
          AppendDayHourKey(a->day, a->hour, half_hours, &a->text[5]);
          return Status::OK();
        };
        // Where each lookup's key is among an Ahead's texts.
        constexpr size_t kKeyOf[] = {0, 1, 5, 2, 3};
        record = 0;
        walk = t.soluc->First();
        while (true) {
          size_t count = 0;
          while (count < kAhead && walk.ok() && !t.soluc->Eof()) {
            Ahead& a = ahead[count++];
            a.record = ++record;
            a.status = read(&a);
            if (!a.status.ok()) break;
            walk = t.soluc->Next();
          }
          if (count == 0) break;
          for (size_t n = 0; n < count; ++n) {
            Ahead& a = ahead[n];
            if (!a.status.ok() || a.day_zero) continue;
            for (size_t l = 0; l < std::size(lookups); ++l) {
              a.hash[l] = access::FirstMatchIndex::HashOf(a.text[kKeyOf[l]]);
              lookups[l]->index.Prefetch(a.hash[l]);
            }
          }
          for (size_t n = 0; n < count; ++n) {
            const Ahead& a = ahead[n];
            if (!a.status.ok() || a.day_zero) continue;
            for (size_t l = 0; l < std::size(lookups); ++l)
              lookups[l]->index.PrefetchEntry(a.hash[l]);
          }
          for (size_t n = 0; n < count; ++n) {
            const Ahead& a = ahead[n];
            PONTEVIA_RETURN_IF_ERROR(a.status);
            if (a.day_zero) {
              ++summary->skipped_day_zero;
              continue;
            }
            const int64_t record = a.record;
            const double day = a.day, hour = a.hour;
            const std::string_view teacher_code = a.text[0],
                                   group_code = a.text[1],
                                   room_code = a.text[2],
                                   subject_code = a.text[3], task = a.text[4];
            // A non-blank task makes the record an activity, which belongs to
            // no group, room or subject even when its codes would match.
            const bool activity = !text::Trim(task).empty();

            const PendingLookup teacher_lookup(teachers, teacher_code,
                                               a.hash[0]),
                group_lookup(groups, group_code, a.hash[1]),
                slot_lookup(slots, a.text[5], a.hash[2]),
                room_lookup(rooms, room_code, a.hash[3]),
                subject_lookup(subjects, subject_code, a.hash[4]);
            using Entry = access::FirstMatchIndex::Entry;
            const Entry teacher = teacher_lookup.Find();
            const Entry group = activity ? Entry() : group_lookup.Find();
            const Entry slot = slot_lookup.Find();
            const Entry room = activity ? Entry() : room_lookup.Find();
            const Entry subject = activity ? Entry() : subject_lookup.Find();

            if (!teacher && !text::Trim(teacher_code).empty()) {
              ++summary->unresolved_teachers;
              cross.NotFound(kTeacherField, teacher_lookup);
            }
            if (!slot) ++summary->slots_not_found;
            if (!activity) {
              if (!group && !text::Trim(group_code).empty()) {
                ++summary->unresolved_groups;
                cross.NotFound(kGroupField, group_lookup);
              }
              if (!room && !text::Trim(room_code).empty()) {
                ++summary->unresolved_rooms;
                cross.NotFound(kRoomField, room_lookup);
              }
              if (!subject && !text::Trim(subject_code).empty()) {
                ++summary->unresolved_subjects;
                cross.NotFound(kSubjectField, subject_lookup);
              }
            }
            if (check_changes) {
              bool changed = cross.Changed(kTeacherField, teacher_code,
                                           teacher_lookup.hash());
              if (!activity) {
                changed =
                    changed ||
                    cross.Changed(kGroupField, group_code,
                                  group_lookup.hash()) ||
                    cross.Changed(kRoomField, room_code, room_lookup.hash()) ||
                    cross.Changed(kSubjectField, subject_code,
                                  subject_lookup.hash());
              } else {
                const std::string_view task_code = text::TrimRightBlanks(task);
                changed =
                    changed ||
                    cross.Changed(kTaskField, task_code,
                                  access::FirstMatchIndex::HashOf(task_code));
              }
              summary->sessions_of_changed_elements += changed;
            }

            if (observer != nullptr) {
              SessionRecord seen;
              seen.record = record;
              seen.teacher = text::TrimRightBlanks(teacher_code);
              seen.group = text::TrimRightBlanks(group_code);
              seen.room = text::TrimRightBlanks(room_code);
              seen.subject = text::TrimRightBlanks(subject_code);
              seen.task = text::TrimRightBlanks(task);
              seen.activity = activity;
              seen.teacher_resolved =
                  teacher || text::Trim(teacher_code).empty();
              seen.group_resolved =
                  activity || group || text::Trim(group_code).empty();
              seen.room_resolved =
                  activity || room || text::Trim(room_code).empty();
              seen.subject_resolved =
                  activity || subject || text::Trim(subject_code).empty();
              seen.slot_found = static_cast<bool>(slot);
              seen.day = day;
              seen.hour = hour;
              if (slot) seen.slot = {slot[0], slot[1], slot[2]};
              seen.teacher_entry = teachers.Number(teacher);
              seen.group_entry = groups.Number(group);
              seen.room_entry = rooms.Number(room);
              seen.subject_entry = subjects.Number(subject);
              seen.slot_entry = slots.Number(slot);
              observer->OnSession(seen);
            }

            // Every attribute is written, empty when unresolved, in this order:
            // placa, curs, grup, dia, hora, durada, aula, materia, activitat.
            // Nearly every session has no task, and so the same attribute for
            // it.
            std::string_view task_attribute = no_task;
            if (!task.empty()) {
              task_written.clear();
              SolutionWriter::AppendAttribute("activitat", task, &task_written);
              task_attribute = task_written;
            }
            const std::string_view attributes[] = {
                teachers.Attributes(teacher), groups.Attributes(group),
                slots.Attributes(slot),       rooms.Attributes(room),
                subjects.Attributes(subject), task_attribute,
            };
            PONTEVIA_RETURN_IF_ERROR(
                out.WrittenSession(attributes, std::size(attributes)));
            ++summary->sessions;
          }
        }
        PONTEVIA_RETURN_IF_ERROR(walk);

        // A timetable without a single class would replace the school's
        // timetable in GestIB with nothing.
        if (summary->sessions == 0) {
          if (record == 0) {
            return Status::BadInput(
                text::Format(
                    text::Tr("La tabla {0}"
                             " no tiene ninguna clase: Horalia no ha generado "
                             "el horario. Genere el horario en Horalia y "
                             "repita la importación."),
                    {kSolutionTable}) +
                NothingWritten());
          }
          return Status::BadInput(
              text::Format(
                  text::TrN("La única clase de la tabla {1} tiene día 0, es "
                            "decir, sin colocar: Horalia no ha generado el "
                            "horario. Genere el horario en Horalia y repita "
                            "la importación.",
                            "Las {0} clases de la tabla {1} tienen día 0, es "
                            "decir, sin colocar: Horalia no ha generado el "
                            "horario. Genere el horario en Horalia y repita "
                            "la importación.",
                            static_cast<unsigned long>(record)),
                  {std::to_string(record), kSolutionTable}) +
              NothingWritten());
        }

        // Records the walks left out (past the header's count, or damaged) may
        // be sessions missing from the document: staff hear of them by table.
        for (const auto* table : {&t.soluc, &t.proft, &t.aulat, &t.asignomt,
                                  &t.grupost, &t.diashorast}) {
          for (std::string& warning : (*table)->Warnings())
            summary->warnings.push_back(std::move(warning));
        }
        PONTEVIA_RETURN_IF_ERROR(CloseAll(&t));
        if (observer != nullptr) {
          TellAssignmentLines(env, request.workdir, observer);
          TellNames(env, request.workdir, observer);
        }

        // A timetable in which no session has its day and hour places nothing:
        // GestIB would take it as a timetable all the same.
        if (summary->sessions > 0 &&
            summary->slots_not_found == summary->sessions) {
          if (slots.index.empty()) {
            const char* pattern = text::TrN(
                "Horalia todavía no ha rellenado el marco de días y horas"
                " (la tabla {1} está vacía), así que ninguna sesión tiene día "
                "ni hora. Defina los días y las horas en Horalia, genere el "
                "horario y repita la importación.",
                "Horalia todavía no ha rellenado el marco de días y horas"
                " (la tabla {1} está vacía), así que ninguna de las {0} "
                "sesiones tiene día ni hora. Defina los días y las horas en "
                "Horalia, genere el horario y repita la importación.",
                static_cast<unsigned long>(summary->sessions));
            return Status::BadInput(
                text::Format(pattern,
                             {std::to_string(summary->sessions), kFrameTable}) +
                NothingWritten());
          }
          return Status::BadInput(
              text::Format(
                  text::TrN(
                      "Ninguna sesión de {1}"
                      " tiene su día y hora en el marco de días y horas ({2}), "
                      "así que el horario no colocaría ninguna. Compruebe que "
                      "Horalia ha rellenado {2} con las franjas del horario "
                      "generado y repita la importación.",
                      "Ninguna de las {0} sesiones de {1}"
                      " tiene su día y hora en el marco de días y horas ({2}), "
                      "así que el horario no colocaría ninguna. Compruebe que "
                      "Horalia ha rellenado {2} con las franjas del horario "
                      "generado y repita la importación.",
                      static_cast<unsigned long>(summary->sessions)),
                  {std::to_string(summary->sessions), kSolutionTable,
                   kFrameTable}) +
              NothingWritten());
        }
        if (summary->slots_not_found > 0) {
          summary->warnings.push_back(text::Format(
              text::TrN(
                  "{0} sesión de {1} no tiene su día y hora en {2} y se "
                  "escribe sin día, hora ni duración. Compruebe en "
                  "Horalia el marco de días y horas.",
                  "{0} sesiones de {1}"
                  " no tienen su día y hora en {2} y se escriben sin día, "
                  "hora ni duración. Compruebe en Horalia el marco de "
                  "días y horas.",
                  static_cast<unsigned long>(summary->slots_not_found)),
              {std::to_string(summary->slots_not_found),
               std::to_string(summary->sessions), kFrameTable}));
        }
        return out.Finish();
      });
  // A failure's message already names SolucioHorari.xml, the reason and what
  // to do.
  if (!written.ok()) return written;

  for (size_t i = 0; i < cross.retired_uses.size(); ++i) {
    if (cross.retired_uses[i] == 0) continue;
    const exporter::RetiredCode& r = cross.state.retired[i];
    for (Field f : FieldsOf(r.kind)) {
      if (f == kTaskField) continue;
      const std::string code(text::TrimRightBlanks(r.code));
      ImportSummary::RetiredCodeMet met;
      met.what = f;
      met.code = code;
      RetiredSentences(code, r, &met.sentence, &met.alone);
      met.sessions = cross.retired_uses[i];
      summary->retired_codes.push_back(std::move(met));
      break;
    }
  }
  // Staff must read this before anything else the run says: the timetable
  // may be one made for elements GestIB no longer has.
  if (cross.stale) {
    summary->stale_warning =
        StaleWarning(cross.state, summary->sessions_of_changed_elements);
    summary->warnings.insert(summary->warnings.begin(), summary->stale_warning);
  }
  // The document is complete under its name already; only a power cut now
  // could lose the renaming, so a folder that cannot be flushed is told, not
  // taken for a failure.
  const std::string folder = access::FolderOf(summary->output_path);
  Status flushed = env->SyncFolder(folder.empty() ? std::string(".") : folder);
  if (!flushed.ok()) {
    summary->warnings.push_back(text::Format(
        text::Tr(
            "SolucioHorari.xml está escrito, pero el sistema no ha confirmado "
            "que haya llegado al disco ({0}). Si se corta la luz antes de "
            "que lo haga, repita la importación."),
        {flushed.message()}));
  }
  return Status::OK();
}

}  // namespace pontevia::importer
