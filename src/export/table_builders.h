// The seven table builders of the export, one per file, called by the export
// run in a fixed order (export_run.cpp). Each creates its tables afresh in
// `ctx->folder`, fills them and closes them, and returns a Status; on failure
// the run stops and the tables of that folder are thrown away, so a builder
// never has to undo its own work. Builders do not call each other: a later
// builder reads what an earlier one wrote from the tables in the same folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "export/code_keeper.h"
#include "export/export_run.h"
#include "files/env.h"

namespace pontevia::access {
class XmlSelection;
}

namespace pontevia::exporter {

class UserInteraction;
class WarningLog;

// Where a builder writes and whom it tells. Every pointer must stay valid
// while the builder runs.
struct BuildContext {
  access::Env* env = nullptr;
  std::string folder;  // the folder the tables are written in
  UserInteraction* ui = nullptr;
  WarningLog* warnings = nullptr;
  std::vector<TableCount>* counts =
      nullptr;          // each builder adds its tables, in order
  std::string workdir;  // Horalia's folder, still holding the old tables
  int64_t remembered_courses =
      0;  // courses pre-filled from the previous export
  ExportFacts* facts =
      nullptr;  // what the report shows, added as tables are built
  // The earlier export and what this one carries over from it; without
  // one, every builder works as in a first export.
  std::shared_ptr<CarryOver> carry = std::make_shared<CarryOver>();
};

// Counts one value staff had typed in Horalia that the export kept, for
// the report.
void NoteKeptValue(BuildContext* ctx, const char* table, const char* field);

// The subjects table: the subjects (MATERIA), with short codes, then the
// activities (ACTIVITAT), which keep their GestIB identifier as their code.
Status BuildSubjectsTable(const access::XmlSelection& source,
                          BuildContext* ctx);
// The teachers table: the staff posts (PLACA).
Status BuildTeachersTable(const access::XmlSelection& source,
                          BuildContext* ctx);
// The rooms table: the rooms (AULA).
Status BuildRoomsTable(const access::XmlSelection& source, BuildContext* ctx);
// The courses table: the courses (CURS) with empty level and course, then the
// level and course dialog until every course has both, the user forces the exit
// (*forced_exit = true) or closes the dialog. `*force_exit_offered` is the
// dialog's memory across showings: set once a showing ends with data missing.
Status BuildCoursesTable(const access::XmlSelection& source, BuildContext* ctx,
                         bool* force_exit_offered, bool* forced_exit);
// The groups table from the groups (GRUP) of every course and the courses
// table's levels; then the subjects by level table, and DENIVEL/DECURSO of
// the subjects table, from each subject's first group.
Status BuildGroupsTables(const access::XmlSelection& source, BuildContext* ctx);
// The assignment lines table: after the user agrees, one line per group and
// subject of its course.
Status BuildAssignmentLines(BuildContext* ctx);
// The day and hour frame, empty, for Horalia to fill.
Status BuildDayHourFrame(BuildContext* ctx);

}  // namespace pontevia::exporter
