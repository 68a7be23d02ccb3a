// The OK check of the level and course dialog: the first course found
// without a level, or else without a course, ends the walk.
#include "export/courses_check.h"

#include <memory>

#include "dbase/table_reader.h"
#include "export/course_levels.h"
#include "export/working_tables.h"
#include "text/ansi.h"

namespace pontevia::exporter {

namespace cursost = access::cursost;

Status CheckCoursesComplete(access::Env* env, const std::string& folder,
                            bool* missing_data) {
  *missing_data = false;
  std::unique_ptr<access::TableReader> table;
  int f[2];
  PONTEVIA_RETURN_IF_ERROR(
      OpenCourseLevels(env, folder, access::ShareMode::kShared, &table, f));
  PONTEVIA_RETURN_IF_ERROR(table->First());
  while (!table->Eof()) {
    if (text::Trim(table->TextView(f[0])).empty() ||
        text::Trim(table->TextView(f[1])).empty()) {
      *missing_data = true;
      break;
    }
    PONTEVIA_RETURN_IF_ERROR(table->Next());
  }
  return table->Close();
}

}  // namespace pontevia::exporter
