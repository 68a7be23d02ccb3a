/*
 * Supplies the export tests with their inputs and probes. It writes inline XML to disk and reads
 * it back through the selection the export uses. It reads a table back as text, snapshots a folder
 * tree as bytes and compares two snapshots. It also plays a user who follows a script: each dialog
 * call takes the next Showing in order, writes that showing's levels and edits into the courses
 * table of the folder it is given, then ends as the showing says. Failures are recorded without
 * aborting, so each helper returns whatever it reached.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dbase/table_reader.h"
#include "export/courses_check.h"
#include "export/gestib_source.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::testing {

std::unique_ptr<access::XmlSelection> LoadXmlText(const std::string& folder,
                                                  const std::string& xml,
                                                  const std::string& name) {
  const std::string path = access::JoinPath(folder, name);
  WriteBytes(path, xml);
  auto source =
      std::make_unique<access::XmlSelection>(exporter::GestibSelection());
  std::string note;
  Status s = access::XmlSelection::Read(access::Env::Default(), path,
                                        source.get(), &note);
  // EXPECT rather than ASSERT, since gtest's fatal asserts need a void function; the selection is
  // returned even when reading failed, and the note is dropped.
  EXPECT_TRUE(s.ok()) << s.message();
  return source;
}

std::vector<std::string> TableText::Column(const std::string& field) const {
  std::vector<std::string> values;
  // Cells are found by position: with fields {"CODI","NIVEL"}, Column("NIVEL") takes element 1 of
  // every row. Only the first field of that name counts.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] != field) continue;
    for (const auto& row : rows) values.push_back(row[i]);
    return values;
  }
  ADD_FAILURE() << "no field " << field;
  return values;
}

TableText ReadTableText(const std::string& folder, const std::string& name) {
  TableText out;
  std::unique_ptr<access::TableReader> table;
  Status s = access::TableReader::Open(access::Env::Default(), folder, name,
                                       access::ShareMode::kShared, &table);
  EXPECT_TRUE(s.ok()) << s.message();
  // A table that cannot be opened gives an empty TableText, with no fields and no rows.
  if (!s.ok()) return out;
  for (const access::FieldDef& f : table->fields())
    out.fields.push_back(f.name);
  s = table->First();
  EXPECT_TRUE(s.ok()) << s.message();
  // Stops at the end of the table or at the first failing First or Next; the rows read so far are
  // kept.
  while (s.ok() && !table->Eof()) {
    std::vector<std::string> row;
    for (const access::FieldDef& f : table->fields()) {
      if (f.type == access::FieldType::kLogical) {
        Result<bool> b = table->GetBool(f.name);
        EXPECT_TRUE(b.ok()) << b.status().message();
        // A failed logical read reads as "F" and a failed text read as "?", so each row keeps one
        // cell per field.
        row.push_back(b.ok() && *b ? "T" : "F");
      } else {
        Result<std::string> t = table->GetText(f.name);
        EXPECT_TRUE(t.ok()) << t.status().message();
        row.push_back(t.ok() ? *t : "?");
      }
    }
    out.rows.push_back(std::move(row));
    s = table->Next();
    EXPECT_TRUE(s.ok()) << s.message();
  }
  s = table->Close();
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder))) {
    // generic_string gives forward slashes on every platform, so keys from the same tree match
    // wherever the test runs.
    std::string relative =
        fs::relative(entry.path(), fs::path(folder)).generic_string();
    if (entry.is_directory()) {
      // Folders get a key of their own, so an empty folder that appears or vanishes also counts as
      // a difference.
      files[relative + "/"] = "";
    } else {
      files[relative] = ReadBytes(entry.path().string());
    }
  }
  return files;
}

std::string FolderDifference(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
  std::string diff;
  // For example, before {a, b} and after {b with other bytes, c} give " missing a; changed b; new
  // c;".
  for (const auto& [name, bytes] : before) {
    auto found = after.find(name);
    if (found == after.end())
      diff += " missing " + name + ";";
    else if (found->second != bytes)
      diff += " changed " + name + ";";
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) diff += " new " + name + ";";
  }
  return diff;
}

Status ScriptedUser::ShowCoursesDialog(
    access::Env* env, const std::string& folder, bool offered,
    exporter::CoursesDialogOutcome* outcome) {
  // Recorded before the script is checked, so a showing beyond the script still counts.
  force_exit_offered.push_back(offered);
  folders.push_back(folder);
  if (showings_.empty()) {
    ADD_FAILURE() << "the dialog was shown more often than scripted";
    return Status::Cancelled("sin más respuestas");
  }
  // Copied, then removed from the front, so showings are used in the order given.
  Showing showing = showings_.front();
  showings_.erase(showings_.begin());

  std::vector<exporter::CourseRow> rows;
  PONTEVIA_RETURN_IF_ERROR(exporter::ReadCourses(env, folder, &rows));
  for (exporter::CourseRow& row : rows) {
    auto found = showing.levels.find(row.codi);
    // Courses the showing does not name keep what they held.
    if (found == showing.levels.end()) continue;
    row.nivel = found->second.first;
    row.curso = found->second.second;
  }
  if (showing.edit) showing.edit(&rows);
  // Written before the ending is chosen, so a forced exit or a title-bar close still leaves the
  // edits in the table.
  PONTEVIA_RETURN_IF_ERROR(exporter::WriteCourseLevels(env, folder, rows));

  switch (showing.end) {
    case Showing::End::kOk: {
      bool missing = false;
      PONTEVIA_RETURN_IF_ERROR(
          exporter::CheckCoursesComplete(env, folder, &missing));
      // With no missing data, and for a title-bar close, the outcome stays as the caller set it.
      if (missing) *outcome = exporter::CoursesDialogOutcome::kMissingData;
      return Status::OK();
    }
    case Showing::End::kForcedExit:
      *outcome = exporter::CoursesDialogOutcome::kForcedExit;
      return Status::OK();
    case Showing::End::kTitleBar:
      return Status::OK();
  }
  // Reached only for a value outside the three ends.
  return Status::OK();
}

std::unique_ptr<ScriptedUser> CompletingUser(
    std::map<std::string, std::pair<std::string, std::string>> levels) {
  Showing showing;
  showing.levels = std::move(levels);
  // A single showing that ends with OK.
  return std::make_unique<ScriptedUser>(std::vector<Showing>{showing});
}

}  // namespace pontevia::testing
