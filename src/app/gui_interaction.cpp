#include "app/gui_interaction.h"

#include <windows.h>

#include "access/env.h"
#include "app/main_form.h"
#include "win/win_util.h"
#include "dialogs/courses_dialog.h"

namespace pontevia::app {

namespace {

// The question's text keeps the line breaks Horalia's users know: a line
// feed, then a carriage return.
constexpr char kLinesCaption[] = "Creación automática de Líneas de Asignaturas";
constexpr char kLinesQuestion[] =
    "¿Quiere crear automáticamente las Líneas de Asignaturas \n\r"
    "que esta aplicación estime necesarias para cada Grupo? \n\r"
    "Seguramente se crearán más líneas de las necesarias, \n\r"
    "pero podrá eliminar las que considere innecesarias. \n\r"
    "                            ¿Crear Líneas?";

// While a modal window of the run is up, the arrow replaces the hourglass.
class ArrowWhileModal {
 public:
  explicit ArrowWhileModal(MainForm& form) : form_(form), busy_(form.busy()) {
    if (busy_) form_.SetBusy(false);
  }
  ~ArrowWhileModal() {
    if (busy_) form_.SetBusy(true);
  }

 private:
  MainForm& form_;
  bool busy_;
};

}  // namespace

Status GuiInteraction::ShowCoursesDialog(
    access::Env* env, const std::string& folder, bool force_exit_offered,
    exporter::CoursesDialogOutcome* outcome) {
  ArrowWhileModal arrow(form_);
  Status st = dialogs::ShowCoursesDialog(form_.hwnd(), env, folder,
                                         force_exit_offered, outcome);
  if (st.ok() && *outcome == exporter::CoursesDialogOutcome::kForcedExit) {
    form_.RequestCloseDuringRun();
  }
  return st;
}

bool GuiInteraction::ConfirmAssignmentLines() {
  ArrowWhileModal arrow(form_);
  return win::ShowMessage(form_.hwnd(), kLinesQuestion, kLinesCaption,
                     MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// The export keeps every warning and the window tells them at the end; the
// ones told on the way are not needed here.
void GuiInteraction::Warn(const std::string&) {}

void GuiInteraction::SetBusy(bool busy) { form_.SetBusy(busy); }

}  // namespace pontevia::app
