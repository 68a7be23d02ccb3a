// Program start of Pontevia.exe: decides the run mode from the parameters,
// creates the main window and runs the message loop until the window closes.
#include <windows.h>
// windows.h must come first: the other system headers need its types.

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/run_mode.h"
#include "export/working_tables.h"
#include "files/env.h"
#include "text/catalogue.h"
#include "win/help.h"
#include "win/language.h"
#include "win/win_util.h"
#include "workdir/working_folder.h"

namespace {

// The parameters after the program name, UTF-8.
std::vector<std::string> Parameters() {
  std::vector<std::string> params;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return params;
  for (int i = 1; i < argc; ++i)
    params.push_back(pontevia::win::Utf8FromWide(argv[i]));
  LocalFree(argv);
  return params;
}

// COM for the XML engine and the file dialog, on this one thread.
class ScopedCom {
 public:
  ScopedCom()
      : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ScopedCom() {
    if (ok_) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;

 private:
  bool ok_;
};

int Run(int show_command) {
  // Before any text is looked up or any window made, commanded or not.
  pontevia::text::SetLanguage(pontevia::win::StartupLanguage());
  ScopedCom com;
  INITCOMMONCONTROLSEX icc{
      sizeof(icc),
      static_cast<DWORD>(ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                         ICC_BAR_CLASSES | ICC_WIN95_CLASSES)};
  InitCommonControlsEx(&icc);

  // Before anything is shown or read: an export that a dead run left halfway
  // is undone now, so Horalia never meets its mix of old and new tables.
  std::string note;
  pontevia::Status recovered = pontevia::workdir::RecoverWorkingFolder(
      pontevia::access::Env::Default(), pontevia::app::kWorkingFolder,
      pontevia::access::WorkingTableSet(), &note);
  if (!recovered.ok()) note = recovered.message();
  if (!note.empty()) {
    pontevia::win::ShowMessage(nullptr, note, pontevia::win::kProgramTitle,
                               MB_OK | MB_ICONWARNING);
  }

  pontevia::app::MainForm form;
  pontevia::app::MainForm::CreateArgs args;
  if (recovered.ok()) args.recovery_note = note;
  args.start = pontevia::app::ParseStart(Parameters());
  args.show_command = show_command;
  if (!form.Create(args)) {
    pontevia::win::ShowMessage(
        nullptr,
        pontevia::text::Tr("No se pudo crear la ventana principal de "
                           "Pontevia. Cierre otros programas y vuelva a "
                           "intentarlo."),
        pontevia::win::kProgramTitle, MB_OK | MB_ICONERROR);
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (form.PreTranslate(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  pontevia::win::CloseAllHelp();
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  try {
    return Run(show_command);
  } catch (const std::exception&) {
    // Only a programming fault or exhausted memory gets here. The tables
    // are staged apart and moved in under a journal, so C:\HTEMP holds
    // either the old tables or the new ones; an interrupted move is finished
    // or undone the next time Pontevia opens the folder.
    pontevia::win::ShowMessage(
        nullptr,
        pontevia::text::Tr(
            "Pontevia ha encontrado un error interno y se cerrará. Las tablas "
            "de C:\\HTEMP no han quedado a medias: siguen como estaban, o "
            "completas si la exportación ya había terminado. Comunique el "
            "error al coordinador TIC del centro, explicando qué estaba "
            "haciendo."),
        pontevia::win::kProgramTitle, MB_OK | MB_ICONERROR);
    return 1;
  }
}
