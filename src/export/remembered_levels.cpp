#include "export/remembered_levels.h"

#include <vector>

#include "export/course_levels.h"
#include "export/table_commit.h"

namespace pontevia::exporter {
namespace {

bool ReadFrom(access::Env* env, const std::string& folder, RememberedLevels* out) {
  std::vector<CourseRow> rows;
  if (!ReadCourses(env, folder, &rows).ok()) return false;
  out->source = access::JoinPath(folder, "CURSOST.DBF");
  for (const CourseRow& row : rows) {
    out->by_code.try_emplace(row.codi, row.nivel, row.curso);
  }
  return true;
}

}  // namespace

RememberedLevels ReadRememberedLevels(access::Env* env, const std::string& workdir) {
  RememberedLevels remembered;
  if (ReadFrom(env, workdir, &remembered)) return remembered;
  const std::vector<std::string> backups = BackupFoldersOldestFirst(env, workdir);
  for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
    remembered.by_code.clear();
    if (ReadFrom(env, *it, &remembered)) return remembered;
  }
  return RememberedLevels();
}

}  // namespace pontevia::exporter
