// Helpers for the export's tests: a school document from inline XML, a
// table read back as text, a folder's bytes, and a user who follows a script.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/course_levels.h"
#include "export/user_interaction.h"
#include "xml/xml_selection.h"

namespace pontevia::testing {

// Writes `xml` (UTF-8) as folder/name and reads what the export reads of it;
// fails the test on error.
std::unique_ptr<access::XmlSelection> LoadXmlText(
    const std::string& folder, const std::string& xml,
    const std::string& name = "centre.xml");

// Whether the message for a source that is not well-formed gives the
// fault's line. libxml2, the backend of every build but Windows, gives it;
// MSXML under Wine gives none. (Each element's line, which the warnings
// name, comes from both backends.) Decided by the platform rather than by
// asking the backend, so a libxml2 build that loses its line numbers fails
// the checks instead of skipping them.
#ifdef _WIN32
inline constexpr bool kXmlFaultsHaveLines = false;
#else
inline constexpr bool kXmlFaultsHaveLines = true;
#endif

// A table as text: field names in order, and per record each field as
// GetText gives it ("T"/"F" for logical fields).
struct TableText {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
  // The values of one field, record by record.
  std::vector<std::string> Column(const std::string& field) const;
};
TableText ReadTableText(const std::string& folder, const std::string& name);

// Every file below `folder` (relative path -> bytes), folders as "name/".
std::map<std::string, std::string> FolderBytes(const std::string& folder);
// Empty when equal; else the names that differ, for a readable failure.
std::string FolderDifference(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after);

// One showing of the level and course dialog: what the user types into
// CURSOST, then how the showing ends.
struct Showing {
  enum class End { kOk, kForcedExit, kTitleBar };
  std::map<std::string, std::pair<std::string, std::string>>
      levels;  // codi -> (NIVEL, CURSO)
  std::function<void(std::vector<exporter::CourseRow>*)>
      edit;  // then this, if set
  End end = End::kOk;
};

class ScriptedUser : public exporter::UserInteraction {
 public:
  ScriptedUser() = default;
  explicit ScriptedUser(std::vector<Showing> showings)
      : showings_(std::move(showings)) {}

  // The dialog's answers. Running out of them fails the test.
  std::vector<Showing> showings_;
  bool confirm_lines = true;
  bool keep_lines = false;

  // What happened.
  std::vector<bool> force_exit_offered;  // one per showing
  std::vector<std::string> folders;      // the folder each showing was given
  int questions = 0;
  std::vector<int64_t> keep_questions;  // the lines each keep question named
  std::vector<std::string> warnings;

  Status ShowCoursesDialog(access::Env* env, const std::string& folder,
                           bool offered,
                           exporter::CoursesDialogOutcome* outcome) override;
  bool KeepAssignmentLines(int64_t lines) override {
    keep_questions.push_back(lines);
    return keep_lines;
  }
  bool ConfirmAssignmentLines() override {
    ++questions;
    return confirm_lines;
  }
  void Warn(const std::string& message) override {
    warnings.push_back(message);
  }
};

// A user who completes every course of `levels` at the first showing.
std::unique_ptr<ScriptedUser> CompletingUser(
    std::map<std::string, std::pair<std::string, std::string>> levels);

}  // namespace pontevia::testing
