// The courses table as the front ends see it while the user completes the
// levels and courses, the one editor of the table for all of them: the Windows
// dialog stores each record as the user leaves it, the command line fills the
// table from a file or from prompts, tests fill it as a scripted dialog would.
// Texts are Windows-1252.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbase/table_reader.h"
#include "files/env.h"

namespace pontevia::exporter {

struct CourseRow {
  std::string codi;
  std::string descripcio;
  std::string nivel;
  std::string curso;
};

// The courses table in `folder`, opened with `mode`, and the positions of its
// NIVEL and CURSO fields in levels[0] and levels[1]: what every reader of the
// levels starts with.
Status OpenCourseLevels(access::Env* env, const std::string& folder,
                        access::ShareMode mode,
                        std::unique_ptr<access::TableReader>* table,
                        int levels[2]);

// The records of the courses table in `folder`, in record order.
Status ReadCourses(access::Env* env, const std::string& folder,
                   std::vector<CourseRow>* rows);

// Stores NIVEL and CURSO of every record from `rows`, which must hold the
// records ReadCourses gave, in the same order (CODI and DESCRIPCIO are not
// written: the dialog cannot change them).
Status WriteCourseLevels(access::Env* env, const std::string& folder,
                         const std::vector<CourseRow>& rows);

// Stores NIVEL and CURSO of the `index`-th record (0 first) from `row`,
// leaving the others as they are. kNotFound when the table has fewer records
// (another program changed it).
Status StoreCourseLevel(access::Env* env, const std::string& folder, int index,
                        const CourseRow& row);

// True when the level or the course, without blanks and control characters,
// is empty: what the dialog's OK check counts as missing.
bool LacksLevelOrCourse(const CourseRow& row);

}  // namespace pontevia::exporter
