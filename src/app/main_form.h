// TMForm, Pontevia's one main window: the two directions of conversion as
// two buttons, the run modes, the outcome report to Horalia and the help.
//
// In interactive mode it is a dialog-framed window centred on the screen. In
// commanded mode (Horalia passed an action and its window handle) it is a
// borderless child of Horalia's window, starts the action as soon as it is
// shown, and every close writes the result flag into Horalia.ini.
//
// Runs execute on the user-interface thread inside the button handlers; the
// file dialog, the level and course dialog and the message boxes are modal.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/run_mode.h"
#include "text/catalogue.h"
#include "win/gradient_panel.h"
#include "win/win_util.h"
#include "win/window.h"

namespace pontevia::app {

struct EndingBox;

// Horalia's working folder. Fixed: Horalia looks for its tables there.
inline constexpr char kWorkingFolder[] = "C:\\HTEMP";

class MainForm : public win::Window {
 public:
  struct CreateArgs {
    StartRequest start;
    int show_command = SW_SHOWNORMAL;
    // What undoing a dead run's export told the user at start-up, UTF-8;
    // the export that follows keeps it in its report.
    std::string recovery_note;
  };

  MainForm() = default;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // Creates and shows the window; FormCreate runs on the way. The first
  // showing then starts the commanded action from the message loop.
  bool Create(const CreateArgs& args);

  // For the message loop: F1 and the dialog keys (Tab, mnemonics). True when
  // the message was handled.
  bool PreTranslate(MSG* msg);

  // Event handlers, named after the controls and events they serve.
  void FormCreate();
  void FormShow();
  // False when the close must be abandoned (Horalia.ini could not be written).
  bool FormClose();
  void ExportButtonClick();
  void ImportButtonClick();
  void HelpButtonClick();
  // The system menu's "Restaurar una copia…": the restore dialog, then its
  // outcome told as a run's is.
  void RestoreMenuClick();

  // Closes the window as the "Salir" button does.
  void Close();
  // The forced exit of the level and course dialog closes the window; the
  // running export still finishes first, and the window goes when it returns.
  void RequestCloseDuringRun();
  // The hourglass while a run works.
  void SetBusy(bool busy);
  bool busy() const { return busy_; }

 private:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnDpiChanged(int dpi) override;
  void CreateControls();
  // Adds "Idioma / Llengua" to the system menu, and "Restaurar una copia…"
  // when a person started the window; under Horalia's command it decides
  // what runs.
  void AddSystemMenuEntries();
  // Puts the texts of the window and its system menu in the run's language.
  void ApplyTexts();
  // The choice under "Idioma / Llengua": the window speaks it at once and
  // the next start begins with it.
  void LanguageMenuClick(text::Language language);
  // Fonts, controls and window size for dpi().
  void ApplyDpi();
  void UpdateButtons();
  // Shows the file dialog; true and the full name when the user confirmed.
  bool PickFile(std::string* picked);
  // Steps shared by both runs after the file dialog.
  void EndRunWithoutFile(int commanded_flag);
  void EndRunWithError(const std::string& message);
  void EndRunCompleted();
  // The box before "Proceso finalizado" when the run has something to tell
  // (run_ending.h); Yes opens `report` in the user's browser.
  void ShowEnding(const EndingBox& box, const std::string& report);
  bool commanded() const { return run_mode_ == RunMode::kCommanded; }

  HWND parent_ = nullptr;
  StartRequest start_;

  // State that lives for the whole program run.
  std::string chosen_file_;    // UTF-8, kept from one run to the next
  std::string recovery_note_;  // until an export has taken it
  RunMode run_mode_ = RunMode::kInteractive;
  int result_flag_ = 0;
  bool run_completed_ = false;
  bool running_ = false;
  bool busy_ = false;
  bool close_after_run_ = false;
  bool shown_ = false;
  bool has_restore_entry_ = false;
  HMENU language_menu_ = nullptr;  // owned by the system menu

  win::GradientPanel band_panel_, export_panel_, import_panel_;
  HWND export_button_ = nullptr;
  HWND close_button_ = nullptr;
  HWND export_title_ = nullptr;
  HWND import_title_ = nullptr;
  HWND import_button_ = nullptr;
  HWND version_label_ = nullptr;
  HWND help_button_ = nullptr;

  win::Layout layout_;
  win::FontSet fonts_;
};

}  // namespace pontevia::app
