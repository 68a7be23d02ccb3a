/*
 * Recalls the level and course staff gave each course code in the previous export by reading a
 * courses table, first from the working folder and then from each backup folder, newest first,
 * stopping at the first that reads. ReadFrom fills one shared result: warnings pile up across
 * attempts in the order tried, while the code map is emptied before each backup.
 */
#include "export/remembered_levels.h"

#include <vector>

#include "export/course_levels.h"
#include "export/working_tables.h"
#include "text/catalogue.h"
#include "workdir/table_commit.h"

namespace pontevia::exporter {
namespace {

// Returns true only when the courses table in `folder` was read; `newest` picks the warning's
// wording for the working folder versus a backup.
bool ReadFrom(access::Env* env, const std::string& folder, bool newest,
              RememberedLevels* out) {
  std::vector<CourseRow> rows;
  const Status s = ReadCourses(env, folder, &rows);
  if (!s.ok()) {
    // No courses table there is no news; one that is there but unreadable is,
    // as staff would otherwise find every level asked again without a word.
    if (s.code() != StatusCode::kNotFound) {
      out->warnings.push_back(text::Format(
          newest ? text::Tr("No se han podido recordar los niveles y cursos "
                            "de la exportación anterior a partir de «{0}»: "
                            "{1} Se buscan en la copia más reciente de la "
                            "subcarpeta Copias; si no los hay, indíquelos de "
                            "nuevo.")
                 : text::Tr("No se han podido recordar los niveles y cursos "
                            "de la exportación anterior a partir de «{0}»: "
                            "{1} Se buscan en una copia anterior; si no los "
                            "hay, indíquelos de nuevo."),
          {access::JoinPath(folder,
                            std::string(access::cursost::kTable.name) + ".DBF"),
           s.message()}));
    }
    return false;
  }
  out->source = access::JoinPath(
      folder, std::string(access::cursost::kTable.name) + ".DBF");
  for (const CourseRow& row : rows) {
    // try_emplace leaves an existing entry alone, so of two rows with code 'X' the first one's
    // level and course are kept.
    out->by_code.try_emplace(row.codi, row.nivel, row.curso);
  }
  return true;
}

}  // namespace

RememberedLevels ReadRememberedLevels(access::Env* env,
                                      const std::string& workdir) {
  RememberedLevels remembered;
  if (ReadFrom(env, workdir, true, &remembered)) return remembered;
  const std::vector<std::string> backups =
      workdir::BackupFoldersOldestFirst(env, workdir);
  // The list comes oldest first, so walking it backwards tries the newest backup first.
  for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
    remembered.by_code.clear();
    if (ReadFrom(env, *it, false, &remembered)) return remembered;
  }
  // Nothing was read: source and by_code come back empty and only the warnings survive.
  RememberedLevels none;
  none.warnings = std::move(remembered.warnings);
  return none;
}

}  // namespace pontevia::exporter
