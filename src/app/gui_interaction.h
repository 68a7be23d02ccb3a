// The export's questions answered by the person at the screen: the level and
// course dialog, whether to keep the assignment lines of the earlier export
// and the question before the assignment lines. The warnings are shown once,
// when the run ends (run_ending.h).
#pragma once

#include <string>
#include <vector>

#include "export/user_interaction.h"

namespace pontevia::app {

class MainForm;

class GuiInteraction : public exporter::UserInteraction {
 public:
  // `form` must outlive this object.
  explicit GuiInteraction(MainForm& form) : form_(form) {}

  Status ShowCoursesDialog(access::Env* env, const std::string& folder,
                           bool force_exit_offered,
                           exporter::CoursesDialogOutcome* outcome) override;
  bool KeepAssignmentLines(int64_t lines) override;
  bool ConfirmAssignmentLines() override;
  void Warn(const std::string& message) override;
  void SetBusy(bool busy) override;

 private:
  MainForm& form_;
};

}  // namespace pontevia::app
