// The courses table, and the loop of the level and course dialog.
// The source document gives each course only its code and description; the
// groups' short codes need a level and a course within the level, which only
// the user can say. So the table is written with both empty and the dialog is
// shown, a fresh showing each time, until no course lacks them or the user
// leaves through the forced exit (offered once a showing has ended with data
// missing) or closes the dialog from its title bar.
#include <memory>

#include "dbase/table_builder.h"
#include "export/code_checker.h"
#include "export/course_levels.h"
#include "export/gestib_source.h"
#include "export/remembered_levels.h"
#include "export/source_attributes.h"
#include "export/table_builders.h"
#include "export/user_interaction.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {

namespace {

namespace cursost = access::cursost;

LevelOrigin OriginOf(const std::string& value, const std::string& remembered,
                     bool from_file) {
  if (value.empty()) return LevelOrigin::kMissing;
  if (from_file) return LevelOrigin::kLevelsFile;
  if (value == remembered) return LevelOrigin::kPreviousExport;
  return LevelOrigin::kTyped;
}

// Where each course's level and course came from, for the report: what the
// dialog left in the table against what it was offered.
Status NoteCourses(BuildContext* ctx, const RememberedLevels& remembered) {
  if (ctx->facts == nullptr) return Status::OK();
  std::vector<CourseRow> rows;
  PONTEVIA_RETURN_IF_ERROR(ReadCourses(ctx->env, ctx->folder, &rows));
  ctx->facts->remembered_from = remembered.source;
  for (const CourseRow& row : rows) {
    std::pair<std::string, std::string> offered;
    if (auto found = remembered.by_code.find(row.codi);
        found != remembered.by_code.end()) {
      offered = found->second;
    }
    const bool from_file = ctx->ui->LevelsFromFile(row.codi);
    ctx->facts->courses.push_back(
        {row.codi, row.descripcio, row.nivel, row.curso,
         OriginOf(row.nivel, offered.first, from_file),
         OriginOf(row.curso, offered.second, from_file)});
  }
  return Status::OK();
}

}  // namespace

Status BuildCoursesTable(const access::XmlSelection& source, BuildContext* ctx,
                         bool* force_exit_offered, bool* forced_exit) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, cursost::kTable.name,
      access::DefinitionOf(cursost::kTable), &table));
  int64_t records = 0;
  CodeChecker codes(cursost::kTable, cursost::kCodi, ctx->warnings);
  // The dialog opens as always, but showing what staff gave last time.
  const RememberedLevels remembered =
      ReadRememberedLevels(ctx->env, ctx->workdir);
  for (const std::string& warning : remembered.warnings)
    ctx->warnings->Report(WarningKind::kOther, warning);
  for (const access::XmlElement& course : source.Select(kCoursesPath)) {
    const std::string codi = ReadAttribute(course, "codi", ctx->warnings);
    WarnIfEmpty(course, "codi", codi, ctx->warnings);
    codes.Check(course, codi);
    const std::string descripcio =
        ReadAttribute(course, "descripcio", ctx->warnings);
    WarnIfCut(course, "descripcio", descripcio, cursost::kTable,
              cursost::kDescripcio, ctx->warnings);
    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(cursost::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(cursost::kDescripcio, descripcio));
    std::string nivel, curso;
    // The courses table keeps the code cut to its width; the previous one did
    // the same.
    auto found = remembered.by_code.find(
        std::string(text::TrimRightBlanks(std::string_view(codi).substr(
            0, cursost::kTable.Width(cursost::kCodi)))));
    if (found != remembered.by_code.end()) {
      nivel = found->second.first;
      curso = found->second.second;
      if (!nivel.empty() && !curso.empty()) ++ctx->remembered_courses;
    }
    PONTEVIA_RETURN_IF_ERROR(table->SetText(cursost::kNivel, nivel));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(cursost::kCurso, curso));
    ++records;
  }
  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  table.reset();
  ctx->counts->push_back({cursost::kTable.name, records});

  *forced_exit = false;
  for (;;) {
    CoursesDialogOutcome outcome =
        CoursesDialogOutcome::kAccepted;  // every showing starts afresh
    PONTEVIA_RETURN_IF_ERROR(ctx->ui->ShowCoursesDialog(
        ctx->env, ctx->folder, *force_exit_offered, &outcome));
    if (outcome == CoursesDialogOutcome::kMissingData) {
      *force_exit_offered = true;
      continue;
    }
    *forced_exit = outcome == CoursesDialogOutcome::kForcedExit;
    return NoteCourses(ctx, remembered);
  }
}

}  // namespace pontevia::exporter
