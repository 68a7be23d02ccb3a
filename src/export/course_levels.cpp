#include "export/course_levels.h"

#include <memory>
#include <utility>

#include "dbase/dbf_table.h"
#include "export/working_tables.h"
#include "text/ansi.h"

namespace pontevia::exporter {

namespace cursost = access::cursost;

Status OpenCourseLevels(access::Env* env, const std::string& folder, access::ShareMode mode,
                        std::unique_ptr<access::Table>* table, int levels[2]) {
  PONTEVIA_RETURN_IF_ERROR(access::Table::Open(env, folder, cursost::kTable.name, mode, table));
  return access::ResolveFields(**table, cursost::kTable, {cursost::kNivel, cursost::kCurso},
                               levels);
}

Status ReadCourses(access::Env* env, const std::string& folder, std::vector<CourseRow>* rows) {
  std::unique_ptr<access::Table> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::Table::Open(env, folder, cursost::kTable.name, access::ShareMode::kShared, &table));
  int f[4];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *table, cursost::kTable,
      {cursost::kCodi, cursost::kDescripcio, cursost::kNivel, cursost::kCurso}, f));
  rows->clear();
  PONTEVIA_RETURN_IF_ERROR(table->First());
  while (!table->Eof()) {
    CourseRow row;
    const std::pair<int, std::string*> fields[] = {
        {f[0], &row.codi}, {f[1], &row.descripcio}, {f[2], &row.nivel}, {f[3], &row.curso}};
    for (const auto& [field, out] : fields) {
      Result<std::string> value = table->GetText(field);
      if (!value.ok()) return value.status();
      *out = std::move(value).value();
    }
    rows->push_back(std::move(row));
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  return table->Close();
}

Status WriteCourseLevels(access::Env* env, const std::string& folder,
                         const std::vector<CourseRow>& rows) {
  std::unique_ptr<access::Table> table;
  int f[2];
  PONTEVIA_RETURN_IF_ERROR(OpenCourseLevels(env, folder, access::ShareMode::kExclusive, &table, f));
  if (table->RecordCount() != static_cast<int64_t>(rows.size())) {
    return Status::InvalidArgument(
        "La tabla de cursos " + std::string(cursost::kTable.name) +
        " ha cambiado mientras se completaban los niveles y cursos; "
        "cierre Horalia y vuelva a exportar con Pontevia.");
  }
  PONTEVIA_RETURN_IF_ERROR(table->First());
  for (const CourseRow& row : rows) {
    PONTEVIA_RETURN_IF_ERROR(table->Edit());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(f[0], row.nivel));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(f[1], row.curso));
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  return table->Close();
}

Status StoreCourseLevel(access::Env* env, const std::string& folder, int index,
                        const CourseRow& row) {
  std::unique_ptr<access::Table> table;
  int f[2];
  PONTEVIA_RETURN_IF_ERROR(OpenCourseLevels(env, folder, access::ShareMode::kShared, &table, f));
  PONTEVIA_RETURN_IF_ERROR(table->First());
  for (int i = 0; i < index && !table->Eof(); ++i) PONTEVIA_RETURN_IF_ERROR(table->Next());
  if (table->Eof()) {
    return Status::NotFound("El curso " + text::AnsiToUtf8(row.codi) +
                            " ya no está en la tabla " + cursost::kTable.name +
                            "; otro programa la ha cambiado. "
                            "Cierre Horalia y vuelva a exportar con Pontevia.");
  }
  PONTEVIA_RETURN_IF_ERROR(table->Edit());
  PONTEVIA_RETURN_IF_ERROR(table->SetText(f[0], row.nivel));
  PONTEVIA_RETURN_IF_ERROR(table->SetText(f[1], row.curso));
  PONTEVIA_RETURN_IF_ERROR(table->Post());
  return table->Close();
}

bool LacksLevelOrCourse(const CourseRow& row) {
  return text::Trim(row.nivel).empty() || text::Trim(row.curso).empty();
}

}  // namespace pontevia::exporter
