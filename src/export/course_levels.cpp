/*
 * Reads and writes the NIVEL and CURSO fields of the courses table by record position. Every
 * reader or writer first opens the table and resolves where those fields lie (OpenCourseLevels,
 * EditCourseLevels). ReadCourses returns the records in table order. WriteCourseLevels and
 * StoreCourseLevel write back to the same positions, so the table must keep its record order
 * between a read and a write. WriteCourseLevels takes the table exclusively and rewrites every
 * record, while StoreCourseLevel opens it shared and changes one.
 */
#include "export/course_levels.h"

#include <memory>
#include <utility>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::exporter {

namespace cursost = access::cursost;

namespace {

// What every writer of the levels starts with: the courses table opened to be
// changed.
Status EditCourseLevels(access::Env* env, const std::string& folder,
                        access::ShareMode mode,
                        std::unique_ptr<access::TableBuilder>* table,
                        int levels[2]) {
  // The mode comes from the caller: WriteCourseLevels passes kExclusive and StoreCourseLevel
  // passes kShared.
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Open(
      env, folder, cursost::kTable.name, mode, table));
  // Positions follow the order of the list, so writers can rely on f[0] being NIVEL and f[1] being
  // CURSO.
  return access::ResolveFields(**table, cursost::kTable,
                               {cursost::kNivel, cursost::kCurso}, levels);
}

}  // namespace

Status OpenCourseLevels(access::Env* env, const std::string& folder,
                        access::ShareMode mode,
                        std::unique_ptr<access::TableReader>* table,
                        int levels[2]) {
  PONTEVIA_RETURN_IF_ERROR(access::TableReader::Open(
      env, folder, cursost::kTable.name, mode, table));
  return access::ResolveFields(**table, cursost::kTable,
                               {cursost::kNivel, cursost::kCurso}, levels);
}

Status ReadCourses(access::Env* env, const std::string& folder,
                   std::vector<CourseRow>* rows) {
  std::unique_ptr<access::TableReader> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableReader::Open(
      env, folder, cursost::kTable.name, access::ShareMode::kShared, &table));
  // f[0..3] follow the list below (CODI, DESCRIPCIO, NIVEL, CURSO), and the fields array pairs
  // each position with the CourseRow member it fills.
  int f[4];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *table, cursost::kTable,
      {cursost::kCodi, cursost::kDescripcio, cursost::kNivel, cursost::kCurso},
      f));
  // Cleared first so that rows[i] is always record i of this table and nothing left from an
  // earlier call.
  rows->clear();
  PONTEVIA_RETURN_IF_ERROR(table->First());
  while (!table->Eof()) {
    CourseRow row;
    const std::pair<int, std::string*> fields[] = {{f[0], &row.codi},
                                                   {f[1], &row.descripcio},
                                                   {f[2], &row.nivel},
                                                   {f[3], &row.curso}};
    for (const auto& [field, out] : fields) {
      Result<std::string> value = table->GetText(field);
      // A failed read ends the walk with its status. Only whole rows are pushed, so rows keeps
      // just the records read before the failure.
      if (!value.ok()) return value.status();
      *out = std::move(value).value();
    }
    rows->push_back(std::move(row));
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  // The result is Close's status, so a failure to close is reported even after every record was
  // read.
  return table->Close();
}

Status WriteCourseLevels(access::Env* env, const std::string& folder,
                         const std::vector<CourseRow>& rows) {
  std::unique_ptr<access::TableBuilder> table;
  int f[2];
  PONTEVIA_RETURN_IF_ERROR(
      EditCourseLevels(env, folder, access::ShareMode::kExclusive, &table, f));
  // Records are matched to rows by position alone. If the count differs, for example 12 rows read
  // but 13 records now, nothing is edited and the call fails.
  if (table->RecordCount() != static_cast<int64_t>(rows.size())) {
    return Status::InvalidArgument(
        text::Format(text::Tr("La tabla de cursos {0} ha cambiado mientras se "
                              "completaban los niveles y cursos; cierre "
                              "Horalia y vuelva a exportar con Pontevia."),
                     {cursost::kTable.name}));
  }
  // Record i gets rows[i]. CODI and DESCRIPCIO stay as the table has them.
  for (size_t i = 0; i < rows.size(); ++i) {
    PONTEVIA_RETURN_IF_ERROR(table->Edit(static_cast<int64_t>(i)));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(f[0], rows[i].nivel));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(f[1], rows[i].curso));
  }
  return table->Finish();
}

Status StoreCourseLevel(access::Env* env, const std::string& folder, int index,
                        const CourseRow& row) {
  std::unique_ptr<access::TableBuilder> table;
  int f[2];
  PONTEVIA_RETURN_IF_ERROR(
      EditCourseLevels(env, folder, access::ShareMode::kShared, &table, f));
  // The index counts from 0, so an index equal to the count is already past the end: with 5
  // records, index 5 fails here.
  if (index >= table->RecordCount()) {
    return Status::NotFound(text::Format(
        text::Tr("El curso {0} ya no está en la tabla {1}; otro programa la ha "
                 "cambiado. Cierre Horalia y vuelva a exportar con Pontevia."),
        {text::AnsiToUtf8(row.codi), cursost::kTable.name}));
  }
  PONTEVIA_RETURN_IF_ERROR(table->Edit(index));
  PONTEVIA_RETURN_IF_ERROR(table->SetText(f[0], row.nivel));
  PONTEVIA_RETURN_IF_ERROR(table->SetText(f[1], row.curso));
  return table->Finish();
}

bool LacksLevelOrCourse(const CourseRow& row) {
  // Trimming first means a value of blanks alone, such as "  ", counts as missing, the same test
  // the OK check's walk applies.
  return text::Trim(row.nivel).empty() || text::Trim(row.curso).empty();
}

}  // namespace pontevia::exporter
