// What the export needs from the person at the screen, asked through an
// interface the core owns: the Windows program answers with real dialogs,
// the command line with options or prompts, the tests with scripts.
// Messages are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace pontevia::access {
class Env;
}  // namespace pontevia::access

namespace pontevia::exporter {

class WarningLog;

// How one showing of the level and course dialog ended.
enum class CoursesDialogOutcome {
  kAccepted,     // OK with every course complete, or closed from its title bar
  kMissingData,  // the OK check found a course without level or course
  kForcedExit,   // the user left through the forced exit
};

class UserInteraction {
 public:
  virtual ~UserInteraction() = default;

  // One showing of the level and course dialog over the courses table in
  // `folder` (the staged copy the export is building), read and written through
  // `env`, the run's own. The front end lets the user edit NIVEL and CURSO,
  // stores the changes in the table, and sets `*outcome` (kAccepted on entry)
  // to how the showing ended. `force_exit_offered` says whether to offer the
  // forced exit. A Status that is not OK aborts the export (e.g. table
  // unreadable).
  virtual Status ShowCoursesDialog(access::Env* env, const std::string& folder,
                                   bool force_exit_offered,
                                   CoursesDialogOutcome* outcome) = 0;

  // Asked only when the working folder's assignment lines table
  // holds `lines` lines from before, and before ConfirmAssignmentLines:
  // true keeps them (those whose subject and group are still in GestIB),
  // false replaces them as a first export does.
  virtual bool KeepAssignmentLines(int64_t lines) = 0;

  // The question before the assignment lines are proposed. True for OK.
  virtual bool ConfirmAssignmentLines() = 0;

  // A warning that does not stop the run (a missing attribute, a character
  // that 1252 cannot hold). UTF-8.
  virtual void Warn(const std::string& message) = 0;

  // The export is about to work (true) or has finished working (false): the
  // Windows program shows the hourglass.
  virtual void SetBusy(bool busy) {}

  // Whether the level and course of the course `codi` (as the courses table
  // holds it) were set from a levels file rather than typed; for the report.
  virtual bool LevelsFromFile(const std::string& codi) const { return false; }

  // Set by the export run while it runs. A front end tells the warnings it
  // finds itself (a levels file naming a course GestIB's file lacks) through
  // ReportWarning, so the run's report lists them too; they reach Warn as
  // well.
  void set_warning_log(WarningLog* log) { warning_log_ = log; }

 protected:
  void ReportWarning(const std::string& message);

 private:
  WarningLog* warning_log_ = nullptr;
};

}  // namespace pontevia::exporter
