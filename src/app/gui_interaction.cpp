#include "app/gui_interaction.h"

#include <windows.h>

#include <string>

#include "app/main_form.h"
#include "dialogs/courses_dialog.h"
#include "export/working_tables.h"
#include "files/env.h"
#include "text/catalogue.h"
#include "win/win_util.h"

namespace pontevia::app {

using text::Tr;

namespace {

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

bool GuiInteraction::KeepAssignmentLines(int64_t lines) {
  ArrowWhileModal arrow(form_);
  // {0} is the table's file name, {1} the number of lines.
  const std::string question = text::Format(
      text::TrN(
          "La tabla de Líneas de Asignaturas ({0}) tiene {1} línea de la "
          "exportación anterior, quizá con el profesor, el aula y las horas "
          "que se le dieron en Horalia.\n\nSí: conservarla. Se quitan las de "
          "materias o grupos que ya no están en GestIB, y queda en blanco el "
          "profesor o el aula que ya no está. Si después acepta crear las "
          "líneas, solo se añaden a los grupos y materias que no tengan "
          "ninguna.\n\nNo: sustituirla, como en una primera exportación. La "
          "anterior queda en la copia de las tablas, en C:\\HTEMP\\Copias."
          "\n\n¿Conservar la línea?",
          "La tabla de Líneas de Asignaturas ({0}) tiene {1} líneas de la "
          "exportación anterior, quizá con el profesor, el aula y las horas "
          "que se le dieron en Horalia.\n\nSí: conservarlas. Se quitan las de "
          "materias o grupos que ya no están en GestIB, y queda en blanco el "
          "profesor o el aula que ya no está. Si después acepta crear las "
          "líneas, solo se añaden a los grupos y materias que no tengan "
          "ninguna.\n\nNo: sustituirlas, como en una primera exportación. "
          "Las anteriores quedan en la copia de las tablas, en "
          "C:\\HTEMP\\Copias.\n\n¿Conservar las líneas?",
          static_cast<unsigned long>(lines)),
      {access::asigt::kTable.name, std::to_string(lines)});
  return win::ShowMessage(
             form_.hwnd(), question,
             Tr("Líneas de Asignaturas de la exportación anterior"),
             MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool GuiInteraction::ConfirmAssignmentLines() {
  ArrowWhileModal arrow(form_);
  // The question keeps the line breaks Horalia's users know: a line feed,
  // then a carriage return. The catalogue holds it with plain line feeds,
  // as gettext wants; each gets its carriage return here.
  const char* asked =
      Tr("¿Quiere crear automáticamente las Líneas de Asignaturas \n"
         "que esta aplicación estime necesarias para cada Grupo? \n"
         "Seguramente se crearán más líneas de las necesarias, \n"
         "pero podrá eliminar las que considere innecesarias. \n"
         "                            ¿Crear Líneas?");
  std::string question;
  for (const char* c = asked; *c != '\0'; ++c) {
    question += *c;
    if (*c == '\n') question += '\r';
  }
  return win::ShowMessage(form_.hwnd(), question,
                          Tr("Creación automática de Líneas de Asignaturas"),
                          MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// The export keeps every warning and the window tells them at the end; the
// ones told on the way are not needed here.
void GuiInteraction::Warn(const std::string&) {}

void GuiInteraction::SetBusy(bool busy) { form_.SetBusy(busy); }

}  // namespace pontevia::app
