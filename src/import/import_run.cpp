// The import run: one SESSIO element for every record of SOLUC whose day is
// not 0, its short codes resolved back to GestIB's identifiers through the
// tables the last export wrote, its day and hour through the frame Horalia
// filled. The document is written as SOLUC is walked, under a temporary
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
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "access/dbf_table.h"
#include "access/first_match_index.h"
#include "access/working_tables.h"
#include "export/working_folder.h"
#include "import/day_hour_key.h"
#include "import/solution_writer.h"
#include "text/ansi.h"
#include "text/counted.h"

namespace pontevia::importer {
namespace {

using access::Table;
namespace asignomt = access::asignomt;
namespace aulat = access::aulat;
namespace diashorast = access::diashorast;
namespace grupost = access::grupost;
namespace proft = access::proft;

constexpr char kOutputName[] = "SolucioHorari.xml";
// Held in the output folder while the document is written there: runs from
// two working folders may choose the same output folder.
constexpr char kOutputLockName[] = "SolucioHorari.xml.lock";
constexpr char kNothingWritten[] = " No se ha escrito SolucioHorari.xml.";
constexpr char kRedoSolution[] =
    "Vuelva a generar el horario en Horalia y repita la importación.";
constexpr char kRedoExport[] =
    "Vuelva a exportar con Pontevia (con Horalia cerrado) para rehacer las tablas de "
    "trabajo y repita la importación.";

// "ninguna de las 3 sesiones"; with one, "ninguna de las 1 sesiones" would
// read as a fault, so just "ninguna sesión".
std::string NoneOfTheSessions(int64_t sessions) {
  return sessions == 1 ? std::string("ninguna sesión")
                       : "ninguna de las " + std::to_string(sessions) + " sesiones";
}

std::string FirstUpper(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Quotes a table value inside a (UTF-8) message.
std::string Quoted(std::string_view ansi) { return "«" + text::ShownText(ansi) + "»"; }

// One field of an open table, resolved once by name.
class FieldReader {
 public:
  static Status Resolve(const Table& table, std::string_view name, const char* remedy,
                        FieldReader* out) {
    int index = 0;
    if (!access::ResolveFields(table, {name}, &index).ok()) {
      return Status::BadInput("La tabla " + table.name() + " no tiene el campo " +
                              std::string(name) + ", que la importación necesita. " + remedy +
                              kNothingWritten);
    }
    out->table_ = &table;
    out->name_ = std::string(name);
    out->index_ = index;
    out->character_ = table.fields()[index].type == access::FieldType::kCharacter;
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
      if (!parsed.ok()) return NotANumber(record, text::Trim(table_->TextView(index_)));
      *value = *parsed;
    }
    if (!IsUsableDayHour(*value)) return NotANumber(record, text::Trim(table_->TextView(index_)));
    return Status::OK();
  }

 private:
  Status NotANumber(int64_t record, std::string_view raw) const {
    return Status::BadInput("El campo " + name_ + " del registro " + std::to_string(record) +
                            " de la tabla " + table_->name() + " no contiene un número válido (" +
                            Quoted(raw) + "). " + kRedoSolution + kNothingWritten);
  }

  const Table* table_ = nullptr;
  std::string name_;
  int index_ = 0;
  bool character_ = false;
};

// The working tables of the run, opened in the order Horalia's users know
// (SOLUC first) and exclusively, so that a table Horalia still holds is
// reported instead of read half-written.
struct RunTables {
  std::unique_ptr<Table> soluc, proft, aulat, asignomt, grupost, diashorast;
};

Status OpenTable(access::Env* env, const std::string& workdir, const std::string& name,
                 const char* remedy, std::unique_ptr<Table>* out) {
  Status status = Table::Open(env, workdir, name, access::ShareMode::kExclusive, out);
  if (status.ok()) return status;
  if (status.code() == StatusCode::kNotFound) {
    return Status::NotFound("No se encuentra la tabla " + name + " (" + name +
                            ".DBF) en la carpeta de trabajo «" + workdir + "». " + remedy +
                            kNothingWritten);
  }
  // The engine's message names the table and the file and says what to do.
  return status.WithMessage(status.message() + kNothingWritten);
}

Status OpenAll(access::Env* env, const std::string& workdir, RunTables* t) {
  PONTEVIA_RETURN_IF_ERROR(OpenTable(env, workdir, access::soluc::kName,
                                     "Genere antes el horario en Horalia; la importación lee su "
                                     "solución de esa tabla.",
                                     &t->soluc));
  PONTEVIA_RETURN_IF_ERROR(OpenTable(env, workdir, proft::kTable.name, kRedoExport, &t->proft));
  PONTEVIA_RETURN_IF_ERROR(OpenTable(env, workdir, aulat::kTable.name, kRedoExport, &t->aulat));
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, asignomt::kTable.name, kRedoExport, &t->asignomt));
  PONTEVIA_RETURN_IF_ERROR(
      OpenTable(env, workdir, grupost::kTable.name, kRedoExport, &t->grupost));
  return OpenTable(env, workdir, diashorast::kTable.name, kRedoExport, &t->diashorast);
}

// Tells `observer` every line of ASIGT, which only the report wants, so a
// table that is missing or held is the report's to mention, not a failure.
void TellAssignmentLines(access::Env* env, const std::string& workdir, ImportObserver* observer) {
  namespace asigt = access::asigt;
  std::unique_ptr<Table> table;
  Status s = Table::Open(env, workdir, asigt::kTable.name, access::ShareMode::kShared, &table);
  int f[3];
  if (s.ok()) {
    s = access::ResolveFields(*table, asigt::kTable, {asigt::kCGrup, asigt::kCAsig, asigt::kHoras}, f);
  }
  for (s = s.ok() ? table->First() : s; s.ok() && !table->Eof(); s = table->Next()) {
    Result<std::string> group = table->GetText(f[0]);
    Result<std::string> subject = table->GetText(f[1]);
    Result<double> hours = table->GetFloat(f[2]);
    for (const Status* field : {&group.status(), &subject.status(), &hours.status()}) {
      if (!field->ok()) s = *field;
    }
    if (!s.ok()) break;
    observer->OnAssignmentLine({*group, *subject, *hours});
  }
  if (!s.ok()) observer->OnAssignmentLinesUnread(s.message());
}

// Reads `table` once: for every key the values of `fields` (positions in
// `schema`) in the first record that carries it.
Status BuildIndex(Table* table, const access::WorkingTable& schema, int key_field,
                  std::initializer_list<int> fields, access::FirstMatchIndex* index) {
  FieldReader key;
  PONTEVIA_RETURN_IF_ERROR(
      FieldReader::Resolve(*table, schema.FieldName(key_field), kRedoExport, &key));
  std::vector<int> positions;
  for (int field : fields) {
    FieldReader reader;
    PONTEVIA_RETURN_IF_ERROR(
        FieldReader::Resolve(*table, schema.FieldName(field), kRedoExport, &reader));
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
  // attributes written.
  access::FirstMatchIndex index;
  // The attributes, empty, of a session whose code is not found.
  std::string not_found;
  size_t written = 0;  // where the written attributes lie among the values

  std::string_view Attributes(const access::FirstMatchIndex::Entry& entry) const {
    return entry ? entry[written] : std::string_view(not_found);
  }
};

// BuildIndex, then each entry's `attributes` written: a name and the position
// among `fields` of the value it takes. With `keep_values` the values read
// stay in the entries too.
Status BuildLookup(Table* table, const access::WorkingTable& schema, int key_field,
                   std::initializer_list<int> fields,
                   std::initializer_list<std::pair<const char*, size_t>> attributes,
                   bool keep_values, CodeLookup* out) {
  access::FirstMatchIndex read;
  PONTEVIA_RETURN_IF_ERROR(BuildIndex(table, schema, key_field, fields, &read));
  for (auto [name, from] : attributes) SolutionWriter::AppendAttribute(name, "", &out->not_found);
  out->written = keep_values ? fields.size() : 0;
  access::FirstMatchIndex::Values values;
  for (size_t i = 0; i < read.size(); ++i) {
    const access::FirstMatchIndex::Entry entry = read.at(i);
    values.clear();
    for (size_t v = 0; keep_values && v < entry.size(); ++v) values.emplace_back(entry[v]);
    std::string& written = values.emplace_back();
    for (auto [name, from] : attributes) SolutionWriter::AppendAttribute(name, entry[from], &written);
    out->index.Add(entry.key(), values);
  }
  return Status::OK();
}

// A code about to be looked up, its slot already asked for: a record's
// lookups are started together so that their cache misses overlap.
class PendingLookup {
 public:
  PendingLookup(const CodeLookup& lookup, std::string_view key)
      : lookup_(lookup), key_(key), hash_(access::FirstMatchIndex::HashOf(key)) {
    lookup_.index.Prefetch(hash_);
  }
  void PrefetchEntry() const { lookup_.index.PrefetchEntry(hash_); }
  access::FirstMatchIndex::Entry Find() const { return lookup_.index.Find(key_, hash_); }

 private:
  const CodeLookup& lookup_;
  std::string_view key_;
  uint32_t hash_;
};

Status CloseAll(RunTables* t) {
  // The order Horalia's own users close them in; nothing was changed, so
  // closing writes nothing.
  for (std::unique_ptr<Table>* table :
       {&t->soluc, &t->grupost, &t->proft, &t->aulat, &t->asignomt, &t->diashorast}) {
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
    return Status::Locked("Otra importación está escribiendo SolucioHorari.xml en la carpeta " +
                          (folder.empty() ? std::string(".") : folder) +
                          ". Espere a que termine y vuelva a intentarlo." + kNothingWritten);
  }
  if (!s.ok()) return s.WithMessage(s.message() + kNothingWritten);
  std::vector<std::string> names;
  if (!env->ListDirectory(folder.empty() ? "." : folder, &names).ok()) return Status::OK();
  const std::string prefix = std::string(kOutputName) + ".";
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) == 0 && access::IsTemporaryName(name)) {
      (void)env->RemoveFile(folder + name);
    }
  }
  return Status::OK();
}

}  // namespace

std::string OutputPathFor(const std::string& chosen_file) {
  return access::FolderOf(chosen_file) + kOutputName;
}

Status RunImport(access::Env* env, const ImportRequest& request, ImportSummary* summary,
                 ImportObserver* observer) {
  *summary = ImportSummary();
  if (request.chosen_file.empty() || !env->FileExists(request.chosen_file) ||
      env->DirectoryExists(request.chosen_file)) {
    return Status::NotFound(kNoFileMessage);
  }
  if (!env->DirectoryExists(request.workdir)) {
    // Without this, the first table it fails to open (SOLUC) would take the
    // blame for a folder that is not there at all.
    return Status::NotFound("No existe la carpeta de trabajo de Horalia «" + request.workdir +
                            "», donde Horalia deja el horario resuelto: compruebe que Horalia "
                            "está instalado. No se ha escrito SolucioHorari.xml.");
  }
  summary->output_path = OutputPathFor(request.chosen_file);
  // Both held to the end of the run. Opening the working folder first puts
  // right an export that a dead run left halfway, before any table is read.
  std::unique_ptr<exporter::WorkingFolder> working_folder;
  PONTEVIA_RETURN_IF_ERROR(exporter::WorkingFolder::Open(env, request.workdir, &working_folder));
  if (!working_folder->recovery_note().empty()) {
    summary->warnings.push_back(working_folder->recovery_note());
  }
  std::unique_ptr<access::RunLock> output_lock;
  PONTEVIA_RETURN_IF_ERROR(HoldOutputFolder(env, summary->output_path, &output_lock));

  RunTables t;
  PONTEVIA_RETURN_IF_ERROR(OpenAll(env, request.workdir, &t));

  FieldReader dia, hora, prof, codgrupo, aula, asig, tarea;
  for (auto [reader, name] :
       {std::pair{&dia, access::soluc::kDia}, {&hora, access::soluc::kHora},
        {&prof, access::soluc::kProf}, {&codgrupo, access::soluc::kCodGrupo},
        {&aula, access::soluc::kAula}, {&asig, access::soluc::kAsig},
        {&tarea, access::soluc::kTarea}}) {
    PONTEVIA_RETURN_IF_ERROR(FieldReader::Resolve(*t.soluc, name, kRedoSolution, reader));
  }

  CodeLookup teachers, groups, slots, rooms, subjects;
  // Only the frame's values are read again, for the report.
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.proft.get(), proft::kTable, proft::kAbrev,
                                       {proft::kCodi}, {{"placa", 0}}, false, &teachers));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.grupost.get(), grupost::kTable, grupost::kAbrev,
                                       {grupost::kCodi, grupost::kCodiCurs},
                                       {{"curs", 1}, {"grup", 0}}, false, &groups));
  PONTEVIA_RETURN_IF_ERROR(
      BuildLookup(t.diashorast.get(), diashorast::kTable, diashorast::kDiho,
                  {diashorast::kDia, diashorast::kHoraDesde, diashorast::kMinutos},
                  {{"dia", 0}, {"hora", 1}, {"durada", 2}}, true, &slots));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.aulat.get(), aulat::kTable, aulat::kAbrev,
                                       {aulat::kCodi}, {{"aula", 0}}, false, &rooms));
  PONTEVIA_RETURN_IF_ERROR(BuildLookup(t.asignomt.get(), asignomt::kTable, asignomt::kCod,
                                       {asignomt::kCodi}, {{"materia", 0}}, false, &subjects));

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

  // The document is written while SOLUC is walked, under a name of its own
  // that takes SolucioHorari.xml's place only once the walk and every check
  // below have passed: a failure leaves the folder as it was.
  Status written = access::ReplaceFileContents(env, summary->output_path, [&](access::WritableFile* file) {
    SolutionWriter out(file);
    PONTEVIA_RETURN_IF_ERROR(out.Begin());
    std::string scratch[5];
    std::string slot_key, task_written, no_task;
    SolutionWriter::AppendAttribute("activitat", "", &no_task);
    record = 0;
    for (walk = t.soluc->First(); walk.ok() && !t.soluc->Eof(); walk = t.soluc->Next()) {
      ++record;
      double day = 0;
      PONTEVIA_RETURN_IF_ERROR(dia.Number(record, &day));
      if (IntegerValue(day) == 0) {
        ++summary->skipped_day_zero;
        continue;
      }
      double hour = 0;
      PONTEVIA_RETURN_IF_ERROR(hora.Number(record, &hour));

      std::string_view teacher_code, group_code, room_code, subject_code, task;
      for (auto [reader, scratch_text, text] :
           {std::tuple{&prof, &scratch[0], &teacher_code}, {&codgrupo, &scratch[1], &group_code},
            {&aula, &scratch[2], &room_code}, {&asig, &scratch[3], &subject_code},
            {&tarea, &scratch[4], &task}}) {
        PONTEVIA_RETURN_IF_ERROR(reader->Text(scratch_text, text));
      }
      // A non-blank task makes the record an activity, which belongs to no
      // group, room or subject even when its codes would match.
      const bool activity = !text::Trim(task).empty();

      slot_key.clear();
      AppendDayHourKey(day, hour, half_hours, &slot_key);
      const PendingLookup teacher_lookup(teachers, teacher_code), group_lookup(groups, group_code),
          slot_lookup(slots, slot_key), room_lookup(rooms, room_code),
          subject_lookup(subjects, subject_code);
      for (const PendingLookup* lookup :
           {&teacher_lookup, &group_lookup, &slot_lookup, &room_lookup, &subject_lookup}) {
        lookup->PrefetchEntry();
      }
      using Entry = access::FirstMatchIndex::Entry;
      const Entry teacher = teacher_lookup.Find();
      const Entry group = activity ? Entry() : group_lookup.Find();
      const Entry slot = slot_lookup.Find();
      const Entry room = activity ? Entry() : room_lookup.Find();
      const Entry subject = activity ? Entry() : subject_lookup.Find();

      if (!teacher && !text::Trim(teacher_code).empty()) ++summary->unresolved_teachers;
      if (!slot) ++summary->slots_not_found;
      if (!activity) {
        if (!group && !text::Trim(group_code).empty()) ++summary->unresolved_groups;
        if (!room && !text::Trim(room_code).empty()) ++summary->unresolved_rooms;
        if (!subject && !text::Trim(subject_code).empty()) ++summary->unresolved_subjects;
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
        seen.teacher_resolved = teacher || text::Trim(teacher_code).empty();
        seen.group_resolved = activity || group || text::Trim(group_code).empty();
        seen.room_resolved = activity || room || text::Trim(room_code).empty();
        seen.subject_resolved = activity || subject || text::Trim(subject_code).empty();
        seen.slot_found = static_cast<bool>(slot);
        seen.day = day;
        seen.hour = hour;
        if (slot) seen.slot = {slot[0], slot[1], slot[2]};
        observer->OnSession(seen);
      }

      // Every attribute is written, empty when unresolved, in this order:
      // placa, curs, grup, dia, hora, durada, aula, materia, activitat.
      // Nearly every session has no task, and so the same attribute for it.
      std::string_view task_attribute = no_task;
      if (!task.empty()) {
        task_written.clear();
        SolutionWriter::AppendAttribute("activitat", task, &task_written);
        task_attribute = task_written;
      }
      const std::string_view attributes[] = {
          teachers.Attributes(teacher), groups.Attributes(group),   slots.Attributes(slot),
          rooms.Attributes(room),       subjects.Attributes(subject), task_attribute,
      };
      PONTEVIA_RETURN_IF_ERROR(out.WrittenSession(attributes, std::size(attributes)));
      ++summary->sessions;
    }
    PONTEVIA_RETURN_IF_ERROR(walk);

    PONTEVIA_RETURN_IF_ERROR(CloseAll(&t));
    if (observer != nullptr) TellAssignmentLines(env, request.workdir, observer);

    if (record == 0) {
      summary->warnings.push_back(
          "La tabla SOLUC no tiene ninguna clase: parece que Horalia no ha generado el horario. "
          "Se escribe SolucioHorari.xml sin sesiones; genere el horario en Horalia y repita la "
          "importación antes de llevarlo a GestIB.");
    }

    // A timetable in which no session has its day and hour places nothing:
    // GestIB would take it as a timetable all the same.
    if (summary->sessions > 0 && summary->slots_not_found == summary->sessions) {
      if (slots.index.empty()) {
        return Status::BadInput(
            "Horalia todavía no ha rellenado el marco de días y horas (la tabla DIASHORAST está "
            "vacía), así que " + NoneOfTheSessions(summary->sessions) +
            " tiene día ni hora. Defina los días y las horas en Horalia, genere el horario "
            "y repita la importación." + kNothingWritten);
      }
      return Status::BadInput(
          FirstUpper(NoneOfTheSessions(summary->sessions)) + " de SOLUC tiene su día y hora en el marco de días y horas (DIASHORAST), así "
          "que el horario no colocaría ninguna. Compruebe que Horalia ha rellenado DIASHORAST con "
          "las franjas del horario generado y repita la importación." + kNothingWritten);
    }
    if (summary->slots_not_found > 0) {
      summary->warnings.push_back(
          text::Counted(summary->slots_not_found, "sesión", "sesiones") + " de " +
          std::to_string(summary->sessions) +
          (summary->slots_not_found == 1
               ? " no tiene su día y hora en DIASHORAST y se escribe sin día, hora ni duración. "
               : " no tienen su día y hora en DIASHORAST y se escriben sin día, hora ni duración. ") +
          "Compruebe en Horalia el marco de días y horas.");
    }
    return out.Finish();
  });
  // A failure's message already names SolucioHorari.xml, the reason and what
  // to do.
  if (!written.ok()) return written;
  // The document is complete under its name already; only a power cut now
  // could lose the renaming, so a folder that cannot be flushed is told, not
  // taken for a failure.
  const std::string folder = access::FolderOf(summary->output_path);
  Status flushed = env->SyncFolder(folder.empty() ? std::string(".") : folder);
  if (!flushed.ok()) {
    summary->warnings.push_back("SolucioHorari.xml está escrito, pero el sistema no ha confirmado "
                                "que haya llegado al disco (" + flushed.message() +
                                "). Si se corta la luz antes de que lo haga, repita la importación.");
  }
  return Status::OK();
}

}  // namespace pontevia::importer
