/*
 * Reads the earlier export's code tables for subjects, teachers, rooms and groups into
 * EarlierExport and indexes each by code and by GestIB identity. ReadEarlierExport tries the
 * working folder first and then the backups, newest first. Whichever folder reads supplies the
 * count of the lines table and the export state. When no folder reads, an empty EarlierExport is
 * returned. ForEachEarlierLine streams that folder's lines table as twelve texts per record, and
 * FindCode and FindIdentity look elements up through the indexes built here.
 */
#include "export/earlier_export.h"

#include <memory>
#include <utility>

#include "dbase/table_reader.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "workdir/table_commit.h"

namespace pontevia::exporter {
namespace {

namespace asignomt = access::asignomt;
namespace proft = access::proft;
namespace aulat = access::aulat;
namespace grupost = access::grupost;
namespace asigt = access::asigt;

// A field as text: a character field without its trailing blanks, a number
// as GetNumberText writes it (blank as ""), a logical as "T" or "F".
Status FieldText(const access::TableReader& table, int field,
                 std::string* out) {
  // A single call serves every field type, so kept fields and line fields of any type need no
  // switch on the type here.
  Result<std::string> value = table.GetNumberText(field);
  if (!value.ok()) return value.status();
  *out = std::move(value).value();
  return Status::OK();
}

// Both indexes store record positions. by_code takes every record, but by_identity skips records
// with an empty identifier, so such an earlier element is never matched by identity.
void Index(EarlierTable* table, ElementKind kind_of_first, bool asignomt) {
  for (size_t i = 0; i < table->records.size(); ++i) {
    const EarlierElement& e = table->records[i];
    table->by_code.Insert(e.code, static_cast<uint32_t>(i));
    if (e.codi.empty()) continue;
    // Only the subjects table mixes kinds. A record flagged as an activity is keyed with "A:" and
    // any other with "M:", so codi "17" gives "A:17" for an activity and "M:17" for a subject.
    const ElementKind kind =
        asignomt && e.activity ? ElementKind::kActivity : kind_of_first;
    table->by_identity.Insert(IdentityKey(kind, e.codi),
                              static_cast<uint32_t>(i));
  }
}

// Reads one table: `code`, `codi`, `name` and up to three kept fields, by
// their positions in `schema`; `extra` reads what only that table has.
template <typename Extra>
Status ReadTable(access::Env* env, const std::string& folder,
                 const access::WorkingTable& schema,
                 std::initializer_list<int> fields, EarlierTable* out,
                 Extra extra) {
  std::unique_ptr<access::TableReader> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableReader::Open(
      env, folder, schema.name, access::ShareMode::kShared, &table));
  // Holds one resolved position per listed field, in list order: 0 is the code, 1 the identifier,
  // 2 the name, and from 3 on the kept fields. The lists used here have at most six entries.
  int f[8];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(*table, schema, fields, f));
  const size_t count = fields.size();
  out->records.clear();
  PONTEVIA_RETURN_IF_ERROR(table->First());
  while (!table->Eof()) {
    EarlierElement e;
    e.code = std::string(table->TextView(f[0]));
    e.codi = std::string(table->TextView(f[1]));
    e.name = std::string(table->TextView(f[2]));
    // Kept fields start at list position 3. The loop also stops at the size of e.kept, so listed
    // fields past it are left unread.
    for (size_t k = 3; k < count && k - 3 < e.kept.size(); ++k) {
      PONTEVIA_RETURN_IF_ERROR(FieldText(*table, f[k], &e.kept[k - 3]));
    }
    // The table-specific reader runs once per record, after the shared fields are filled.
    PONTEVIA_RETURN_IF_ERROR(extra(*table, &e));
    out->records.push_back(std::move(e));
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  return table->Close();
}

Status ReadSubjects(access::Env* env, const std::string& folder,
                    EarlierTable* out) {
  // The lambda only receives the open table, so the EsTarea position is resolved on the first
  // record and remembered through the captured flag. An empty table never resolves it.
  int estarea = 0;
  bool resolved = false;
  return ReadTable(
      env, folder, asignomt::kTable,
      {asignomt::kCod, asignomt::kCodi, asignomt::kNombre, asignomt::kHoras},
      out, [&](const access::TableReader& table, EarlierElement* e) -> Status {
        if (!resolved) {
          PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
              table, asignomt::kTable, {asignomt::kEsTarea}, &estarea));
          resolved = true;
        }
        // EsTarea is read as a logical field, and Index uses it to decide whether the record gets
        // an activity key.
        Result<bool> activity = table.GetBool(estarea);
        if (!activity.ok()) return activity.status();
        e->activity = *activity;
        return Status::OK();
      });
}

// Used for teachers and rooms, whose records need nothing beyond the shared fields.
Status NoExtra(const access::TableReader&, EarlierElement*) {
  return Status::OK();
}

Status ReadGroups(access::Env* env, const std::string& folder,
                  EarlierTable* out) {
  // The lambda fills f[0] with NIVEL and f[1] with CURSO on the first record and reuses them for
  // the rest.
  int f[2];
  bool resolved = false;
  return ReadTable(
      env, folder, grupost::kTable,
      {grupost::kAbrev, grupost::kCodi, grupost::kDescrip, grupost::kTurno,
       grupost::kMarco},
      out, [&](const access::TableReader& table, EarlierElement* e) -> Status {
        if (!resolved) {
          PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
              table, grupost::kTable, {grupost::kNivel, grupost::kCurso}, f));
          resolved = true;
        }
        e->nivel = std::string(table.TextView(f[0]));
        e->curso = std::string(table.TextView(f[1]));
        return Status::OK();
      });
}

// The twelve positions follow the list order, so f[k], and line[k] in ForEachEarlierLine, run from
// CASIG at 0 to CTAREA at 11.
Status OpenLines(access::Env* env, const std::string& folder,
                 std::unique_ptr<access::TableReader>* table, int f[12]) {
  PONTEVIA_RETURN_IF_ERROR(access::TableReader::Open(
      env, folder, asigt::kTable.name, access::ShareMode::kShared, table));
  return access::ResolveFields(
      **table, asigt::kTable,
      {asigt::kCAsig, asigt::kCProf, asigt::kCGrup, asigt::kCAula,
       asigt::kTurno, asigt::kNivel, asigt::kCurso, asigt::kGrupo,
       asigt::kHoras, asigt::kSesiones, asigt::kNConex, asigt::kCTarea},
      f);
}

// Opening resolves all twelve fields, so a lines table that lacks any of them makes the count
// fail, not just a missing table.
Status CountLines(access::Env* env, const std::string& folder, int64_t* count) {
  std::unique_ptr<access::TableReader> table;
  int f[12];
  PONTEVIA_RETURN_IF_ERROR(OpenLines(env, folder, &table, f));
  *count = table->RecordCount();
  return table->Close();
}

// The four tables that hold codes, from one folder; `why` names the first
// that did not read.
bool ReadCodeTables(access::Env* env, const std::string& folder,
                    EarlierExport* out, Status* why) {
  // Tables are read in the order subjects, teachers, rooms, groups. Each later read runs only
  // while s is still OK, so the first failure skips the rest and becomes `why`.
  Status s = ReadSubjects(env, folder, &out->subjects);
  if (s.ok()) {
    s = ReadTable(env, folder, proft::kTable,
                  {proft::kAbrev, proft::kCodi, proft::kNombre, proft::kDepart,
                   proft::kDni, proft::kNombre},
                  &out->teachers, NoExtra);
  }
  if (s.ok()) {
    s = ReadTable(env, folder, aulat::kTable,
                  {aulat::kAbrev, aulat::kCodi, aulat::kNombre,
                   aulat::kEdificio, aulat::kMaxAlum},
                  &out->rooms, NoExtra);
  }
  if (s.ok()) s = ReadGroups(env, folder, &out->groups);
  *why = s;
  if (!s.ok()) return false;
  // Indexing, folder and present are set only once all four tables have read. A partly filled
  // `out` from a failed read is dropped by the caller.
  Index(&out->subjects, ElementKind::kSubject, true);
  Index(&out->teachers, ElementKind::kTeacher, false);
  Index(&out->rooms, ElementKind::kRoom, false);
  Index(&out->groups, ElementKind::kGroup, false);
  out->folder = folder;
  out->present = true;
  return true;
}

// Any status other than kNotFound counts as a table being there, so a locked or unreadable table
// still means the working folder held an earlier export.
bool AnyTableIn(access::Env* env, const std::string& folder) {
  for (const char* name :
       {access::asignomt::kTable.name, access::proft::kTable.name,
        access::aulat::kTable.name, access::grupost::kTable.name}) {
    std::unique_ptr<access::TableReader> table;
    if (access::TableReader::Open(env, folder, name, access::ShareMode::kShared,
                                  &table)
            .code() != StatusCode::kNotFound) {
      return true;
    }
  }
  return false;
}

}  // namespace

// One EarlierLine object is reused for every record, with each of its twelve texts overwritten
// before `each` runs. An error from `each` ends the walk with that status.
Status ForEachEarlierLine(access::Env* env, const std::string& folder,
                          const std::function<Status(EarlierLine*)>& each) {
  std::unique_ptr<access::TableReader> table;
  int f[12];
  PONTEVIA_RETURN_IF_ERROR(OpenLines(env, folder, &table, f));
  EarlierLine line;
  PONTEVIA_RETURN_IF_ERROR(table->First());
  while (!table->Eof()) {
    for (int k = 0; k < 12; ++k)
      PONTEVIA_RETURN_IF_ERROR(FieldText(*table, f[k], &line[k]));
    PONTEVIA_RETURN_IF_ERROR(each(&line));
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  return table->Close();
}

std::string IdentityKey(ElementKind kind, const std::string& codi) {
  // Subjects and activities share the subjects table; the other kinds each have
  // a table of their own, where the kind is the same for every record.
  return (kind == ElementKind::kActivity ? "A:" : "M:") + codi;
}

const EarlierElement* EarlierTable::FindCode(const std::string& code) const {
  const uint32_t* i = by_code.Find(code);
  return i == nullptr ? nullptr : &records[*i];
}

const EarlierElement* EarlierTable::FindIdentity(const std::string& key) const {
  const uint32_t* i = by_identity.Find(key);
  return i == nullptr ? nullptr : &records[*i];
}

// Subjects and activities share one table, so both kinds return the subjects table.
const EarlierTable& EarlierExport::table(ElementKind kind) const {
  switch (kind) {
    case ElementKind::kSubject:
    case ElementKind::kActivity:
      return subjects;
    case ElementKind::kTeacher:
      return teachers;
    case ElementKind::kRoom:
      return rooms;
    case ElementKind::kGroup:
      return groups;
  }
  // Reached only for a value outside the enumerated kinds, which falls back to the subjects table.
  return subjects;
}

EarlierExport ReadEarlierExport(access::Env* env, const std::string& workdir,
                                WarningLog* warnings) {
  EarlierExport earlier;
  Status why;
  bool read = ReadCodeTables(env, workdir, &earlier, &why);
  if (!read) {
    // Checked before the backups are tried, so the warning below depends only on what the working
    // folder held.
    const bool had_tables = AnyTableIn(env, workdir);
    const std::vector<std::string> backups =
        workdir::BackupFoldersOldestFirst(env, workdir);
    // The list comes oldest first, so walking it in reverse tries the newest backup first. The
    // first backup whose four tables read is kept, while `why` still holds the working folder's
    // failure.
    for (auto it = backups.rbegin(); !read && it != backups.rend(); ++it) {
      EarlierExport from_backup;
      Status ignored;
      if (ReadCodeTables(env, *it, &from_backup, &ignored)) {
        earlier = std::move(from_backup);
        read = true;
      }
    }
    // No warning when the working folder had none of the four tables, as in a first export, even
    // if a backup is used.
    if (had_tables && warnings != nullptr) {
      warnings->Report(
          WarningKind::kOther,
          read ? text::Format(
                     text::Tr("Las tablas de la exportación anterior en la "
                              "carpeta de trabajo no se pueden leer ({0}); las "
                              "abreviaturas y los datos de Horalia se toman de "
                              "la copia {1}, la más reciente que se puede "
                              "leer."),
                     {why.message(), earlier.folder})
               : text::Format(
                     text::Tr("Las tablas de la exportación anterior en la "
                              "carpeta de trabajo no se pueden leer ({0}); no "
                              "hay ninguna copia legible en Copias, así que "
                              "las abreviaturas se forman de nuevo, como en "
                              "una primera exportación. Si Horalia tiene un "
                              "horario hecho con las anteriores, vuelva a "
                              "generarlo después de exportar."),
                     {why.message()}));
    }
  }
  // Every folder failed, so an empty EarlierExport is returned and any partial reads are
  // discarded.
  if (!read) return EarlierExport();

  // Counted in the folder the tables came from, which may be a backup. A failed count only clears
  // lines_read and does not stop the export.
  earlier.lines_read =
      CountLines(env, earlier.folder, &earlier.line_count).ok();
  Status state = ReadExportState(env, earlier.folder, &earlier.state);
  // Only a corrupt state file is reported. Other failures of ReadExportState pass silently and
  // leave earlier.state as that call set it.
  if (state.code() == StatusCode::kCorrupt && warnings != nullptr) {
    warnings->Report(
        WarningKind::kOther,
        text::Format(
            text::Tr("{0} Pontevia anota en él las abreviaturas de los "
                     "elementos que ya no están en GestIB, para no dárselas a "
                     "otros; esta vez solo evita las que tienen las tablas. Se "
                     "escribe de nuevo al terminar la exportación."),
            {state.message()}));
  }
  return earlier;
}

}  // namespace pontevia::exporter
