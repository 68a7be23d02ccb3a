#include "app/main_form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <exception>
#include <new>

#include "app/button_state.h"
#include "app/gui_interaction.h"
#include "app/outcome_report.h"
#include "app/resource.h"
#include "app/run_ending.h"
#include "dialogs/restore_dialog.h"
#include "export/export_run.h"
#include "files/env.h"
#include "import/import_run.h"
#include "report/export_report.h"
#include "report/import_report.h"
#include "report/restore_report.h"
#include "text/catalogue.h"
#include "win/bit_button.h"
#include "win/control_ids.h"
#include "win/glyphs.h"
#include "win/help.h"
#include "win/language.h"

namespace pontevia::app {

namespace {

namespace ids = win::ids;
using text::Tr;

constexpr wchar_t kMainClass[] = L"TMForm";
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 266;

// Style of the dialog frame in interactive mode.
constexpr DWORD kFramedStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFramedExStyle =
    WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD kChildExStyle = WS_EX_CONTROLPARENT;

enum FontSlot { kFontDefault, kFontBold, kFontTitle, kFontCount };

const win::FontStyle kFontStyles[kFontCount] = {
    {L"MS Sans Serif", 8, false, false},
    {L"MS Sans Serif", 8, true, false},
    {L"Arial", 12, true, false},
};

// Colours of the panels, top to bottom.
constexpr COLORREF kHalfStart = RGB(0xF9, 0xD3, 0x7D);
constexpr COLORREF kHalfMiddle = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kHalfEnd = RGB(0xFF, 0xEE, 0xDD);
constexpr COLORREF kBandStart = RGB(0xC2, 0xCD, 0xFE);
constexpr COLORREF kBandMiddle = RGB(0xCF, 0xF2, 0xFE);
constexpr COLORREF kBandEnd = RGB(0xCC, 0xD8, 0xE6);

// The entry that opens the language choice says its name in both languages,
// so a user who cannot read the one shown still finds it; each language is
// named in its own words.
constexpr char kLanguageEntry[] = "Idioma / Llengua";
constexpr char kSpanishEntry[] = "Castellano";
constexpr char kCatalanEntry[] = "Català";

bool IsOwnWindow(HWND root, HWND hwnd) {
  return hwnd == root || IsChild(root, hwnd);
}

}  // namespace

bool MainForm::Create(const CreateArgs& args) {
  start_ = args.start;
  recovery_note_ = args.recovery_note;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  win::WindowClass window_class{kMainClass};
  window_class.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PONTEVIA));
  window_class.small_icon = static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(IDI_PONTEVIA), IMAGE_ICON,
      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

  // The run mode decides the kind of window, so it is settled before the
  // window exists; the message about a bad handle comes first, as the
  // window's creation reports it.
  FormCreate();

  DWORD style = kFramedStyle;
  DWORD ex_style = kFramedExStyle;
  int dpi;
  if (parent_) {
    style = kChildStyle;
    ex_style = kChildExStyle;
    dpi = win::DpiOf(parent_);
  } else {
    POINT origin{0, 0};
    dpi = win::DpiOfPoint(origin);
  }
  SIZE size = win::WindowSizeForClient(win::Scaled(kClientWidth, dpi),
                                       win::Scaled(kClientHeight, dpi), style,
                                       ex_style, dpi);
  if (!CreateHwnd(window_class,
                  {style, ex_style, "", 0, 0, size.cx, size.cy, parent_})) {
    return false;
  }
  CreateControls();
  AddSystemMenuEntries();
  ApplyTexts();
  ApplyDpi();

  // Where to stand: centred on the screen, or inside Horalia's window.
  RECT wr;
  GetWindowRect(hwnd(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  int x = 0, y = 0;
  if (parent_) {
    RECT pc;
    GetClientRect(parent_, &pc);
    x = (std::max)(0, static_cast<int>(pc.right - w) / 2);
    y = (std::max)(0, static_cast<int>(pc.bottom - h) / 2);
  } else {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &mi);
    x = mi.rcWork.left + ((mi.rcWork.right - mi.rcWork.left) - w) / 2;
    y = mi.rcWork.top + ((mi.rcWork.bottom - mi.rcWork.top) - h) / 2;
  }
  SetWindowPos(hwnd(), nullptr, x, y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  ShowWindow(hwnd(), parent_ ? SW_SHOW : args.show_command);
  UpdateWindow(hwnd());
  SetFocus(export_button_);
  // The commanded action starts once the window stands on the screen, from
  // the message loop, as the first showing does.
  PostMessageW(hwnd(), ids::kMsgFormShow, 0, 0);
  return true;
}

void MainForm::FormCreate() {
  result_flag_ = kOutcomeNone;
  if (!start_.two_params) return;
  if (!start_.handle_valid) {
    // The handle is unusable: the window stays an ordinary framed window in
    // interactive mode, though the action still starts when it is shown.
    win::ShowMessage(nullptr, start_.handle_error, win::kProgramTitle,
                     MB_OK | MB_ICONERROR);
    return;
  }
  HWND parent =
      reinterpret_cast<HWND>(static_cast<uintptr_t>(start_.parent_handle));
  // A handle of no window (Horalia already gone, or 0) cannot hold a child:
  // the window then stands framed on its own, but the outcome is still
  // reported, since the caller waits for it.
  parent_ = (parent && IsWindow(parent)) ? parent : nullptr;
  run_mode_ = RunMode::kCommanded;
}

void MainForm::CreateControls() {
  const int dpi = this->dpi();
  win::GradientPanel::CreateArgs band{
      hwnd(),     ids::kBottomBand, {0, 168, 633, 97},
      kBandStart, kBandMiddle,      kBandEnd};
  band_panel_.Create(band, dpi);
  win::GradientPanel::CreateArgs left{
      hwnd(),     ids::kExportPanel, {0, -1, 315, 169},
      kHalfStart, kHalfMiddle,       kHalfEnd};
  export_panel_.Create(left, dpi);
  win::GradientPanel::CreateArgs right{
      hwnd(),     ids::kImportPanel, {315, 0, 317, 169},
      kHalfStart, kHalfMiddle,       kHalfEnd};
  import_panel_.Create(right, dpi);
  layout_.Add(band_panel_.hwnd(), band.bounds, -1);
  layout_.Add(export_panel_.hwnd(), left.bounds, -1);
  layout_.Add(import_panel_.hwnd(), right.bounds, -1);

  auto add = [&](const win::ControlArgs& args, int font) {
    HWND control = win::CreateControl(args, dpi);
    layout_.Add(control, args.bounds, font);
    return control;
  };
  // The bitmap buttons draw themselves (glyph and caption); the help
  // button is a plain push button.
  const DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
  const DWORD kLabel = SS_NOPREFIX;

  // Export half.
  export_title_ = add({export_panel_.hwnd(),
                       ids::kExportTitle,
                       L"STATIC",
                       "",
                       kLabel | SS_LEFT,
                       0,
                       {24, 24, 265, 57}},
                      kFontTitle);
  export_button_ = add({export_panel_.hwnd(),
                        ids::kExportButton,
                        L"BUTTON",
                        "",
                        kButton,
                        0,
                        {96, 120, 89, 25}},
                       kFontDefault);
  // Import half.
  import_title_ = add({import_panel_.hwnd(),
                       ids::kImportTitle,
                       L"STATIC",
                       "",
                       kLabel | SS_LEFT,
                       0,
                       {8, 24, 305, 57}},
                      kFontTitle);
  import_button_ = add({import_panel_.hwnd(),
                        ids::kImportButton,
                        L"BUTTON",
                        "",
                        kButton,
                        0,
                        {96, 120, 89, 25}},
                       kFontDefault);
  // Bottom band.
  close_button_ = add({band_panel_.hwnd(),
                       ids::kCloseButton,
                       L"BUTTON",
                       "",
                       kButton,
                       0,
                       {256, 32, 89, 25}},
                      kFontDefault);
  help_button_ = add({band_panel_.hwnd(),
                      ids::kHelpButton,
                      L"BUTTON",
                      "",
                      BS_PUSHBUTTON | WS_TABSTOP,
                      0,
                      {265, 67, 75, 18}},
                     kFontDefault);
  version_label_ = add({band_panel_.hwnd(),
                        ids::kVersionLabel,
                        L"STATIC",
                        "",
                        kLabel | SS_LEFTNOWORDWRAP,
                        0,
                        {8, 72, 222, 13}},
                       kFontBold);

  export_panel_.SetLabelStyle(export_title_, win::LabelStyle{});
  import_panel_.SetLabelStyle(import_title_, win::LabelStyle{});
  band_panel_.SetLabelStyle(version_label_, win::LabelStyle{RGB(255, 0, 0)});
}

void MainForm::AddSystemMenuEntries() {
  // Inside Horalia's window there is no system menu: the language is the
  // one chosen in a window started by hand.
  if (parent_) return;
  HMENU menu = GetSystemMenu(hwnd(), FALSE);
  if (!menu) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  language_menu_ = CreatePopupMenu();
  AppendMenuW(language_menu_, MF_STRING, ids::kSysLanguageSpanish,
              win::WideFromUtf8(kSpanishEntry).c_str());
  AppendMenuW(language_menu_, MF_STRING, ids::kSysLanguageCatalan,
              win::WideFromUtf8(kCatalanEntry).c_str());
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(language_menu_),
              win::WideFromUtf8(kLanguageEntry).c_str());
  // The parameter count decides, as for the action: a window Horalia
  // started does what Horalia asked and nothing else.
  if (start_.two_params) return;
  AppendMenuW(menu, MF_STRING, ids::kSysRestoreBackup, L"");
  has_restore_entry_ = true;
}

void MainForm::ApplyTexts() {
  SetWindowTextW(
      hwnd(), win::WideFromUtf8(Tr("Exportar e importar datos entre Horalia y "
                                   "GestIB"))
                  .c_str());
  const struct {
    HWND control;
    const char* text;
  } labels[] = {
      {export_title_, Tr("Transformar datos desde GestIB hacia Horalia ")},
      {export_button_, Tr("Aceptar")},
      {import_title_, Tr("Transformar datos desde Horalia hacia GestIB")},
      {import_button_, Tr("Aceptar")},
      {close_button_, Tr("&Salir")},
      {help_button_, Tr("F1 AYUDA")},
      {version_label_, Tr("Pasavia para QV27 V-1.0")},
  };
  for (const auto& l : labels)
    SetWindowTextW(l.control, win::WideFromUtf8(l.text).c_str());
  HMENU menu = GetSystemMenu(hwnd(), FALSE);
  if (menu && has_restore_entry_) {
    ModifyMenuW(menu, ids::kSysRestoreBackup, MF_BYCOMMAND | MF_STRING,
                ids::kSysRestoreBackup,
                win::WideFromUtf8(Tr("Restaurar una copia…")).c_str());
  }
  if (language_menu_) {
    const bool catalan = text::CurrentLanguage() == text::Language::kCatalan;
    CheckMenuRadioItem(
        language_menu_, ids::kSysLanguageSpanish, ids::kSysLanguageCatalan,
        catalan ? ids::kSysLanguageCatalan : ids::kSysLanguageSpanish,
        MF_BYCOMMAND);
  }
}

void MainForm::LanguageMenuClick(text::Language language) {
  if (language == text::CurrentLanguage()) return;
  text::SetLanguage(language);
  // The windows speak the new language at once; the choice is kept for the
  // next start, and a registry that refuses it costs only that.
  ApplyTexts();
  // The labels paint over the panels' gradient: the panels are painted again
  // under them, or the old words would show through.
  RedrawWindow(hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Status st = win::StoreLanguage(language);
  if (!st.ok()) {
    win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
  }
}

void MainForm::OnDpiChanged(int) { ApplyDpi(); }

void MainForm::ApplyDpi() {
  fonts_.Create(kFontStyles, dpi());
  layout_.Apply(dpi(), fonts_.handles());
  // The client area keeps its 632 x 266 design size at every DPI.
  SizeClientTo(kClientWidth, kClientHeight);
}

void MainForm::UpdateButtons() {
  if (!hwnd()) return;
  const MainButtons enabled = MainButtonsEnabled({run_completed_, running_});
  const HWND focus = GetFocus();
  EnableWindow(export_button_, enabled.exportar);
  EnableWindow(import_button_, enabled.importar);
  EnableWindow(close_button_, enabled.salir);
  EnableWindow(help_button_, enabled.ayuda);
  // A disabled button cannot keep the focus; leave it on "Salir".
  if ((focus == export_button_ || focus == import_button_) &&
      !IsWindowEnabled(focus)) {
    SetFocus(close_button_);
  }
}

bool MainForm::PreTranslate(MSG* msg) {
  if (!hwnd() || !IsOwnWindow(hwnd(), msg->hwnd)) return false;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    HelpButtonClick();
    return true;
  }
  // Enter presses the focused bitmap button, as it does a plain one.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    HWND focus = GetFocus();
    if (focus == export_button_ || focus == import_button_ ||
        focus == close_button_) {
      PostMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
  }
  return IsDialogMessageW(hwnd(), msg) != FALSE;
}

void MainForm::FormShow() {
  if (shown_) return;
  shown_ = true;
  // The parameter count decides, not the run mode: a bad handle still runs
  // the action, in an ordinary window.
  if (!start_.two_params) return;
  if (start_.action == Action::kImport) ImportButtonClick();
  if (hwnd() && start_.action == Action::kExport) ExportButtonClick();
}

bool MainForm::FormClose() {
  if (!commanded()) return true;
  Status st = WriteOutcome(result_flag_);
  if (!st.ok()) {
    win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                     MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

void MainForm::Close() {
  if (hwnd()) SendMessageW(hwnd(), WM_CLOSE, 0, 0);
}

void MainForm::RequestCloseDuringRun() {
  // Horalia learns at once that the export was not completed as asked; the
  // value is replaced when the run reaches its end.
  if (commanded()) FormClose();
  close_after_run_ = true;
}

void MainForm::SetBusy(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

bool MainForm::PickFile(std::string* picked) {
  std::wstring buffer(32768, L'\0');
  const std::wstring previous = win::WideFromUtf8(chosen_file_);
  previous.copy(buffer.data(), (std::min)(previous.size(), buffer.size() - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = hwnd();
  ofn.lpstrFilter = L"*.xml\0*.xml\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = L"c:\\htemp\\saga";
  const std::wstring title = win::WideFromUtf8(Tr("Archivo XML"));
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = L"xml";
  // The dialog does not insist that the file exists: a missing file is
  // answered with the program's own message.
  ofn.Flags =
      OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) return false;
  *picked = win::Utf8FromWide(buffer.c_str());
  return true;
}

void MainForm::EndRunWithoutFile(int commanded_flag) {
  running_ = false;
  UpdateButtons();
  win::ShowMessage(hwnd(), Tr("No existe archivo"), win::kProgramTitle, MB_OK);
  if (commanded()) {
    result_flag_ = commanded_flag;
    Close();
  }
}

void MainForm::EndRunWithError(const std::string& message) {
  SetBusy(false);
  // The result flag keeps its value and, in commanded mode too, the window
  // stays open, so the user can read the message and try again.
  win::ShowMessage(hwnd(), message, win::kProgramTitle, MB_OK | MB_ICONERROR);
  running_ = false;
  UpdateButtons();
  if (close_after_run_) Close();
}

void MainForm::EndRunCompleted() {
  SetBusy(false);
  result_flag_ = kOutcomeDone;
  win::ShowMessage(hwnd(), Tr("Proceso finalizado"), win::kProgramTitle, MB_OK);
  running_ = false;
  run_completed_ = true;
  UpdateButtons();
  if (commanded() || close_after_run_) Close();
}

namespace {

// The one call that hands a report to the shell, which opens it in the
// user's browser (or whatever the system associates with .html, which is
// where a GUI scenario puts a recorder instead of a browser).
Status OpenReport(HWND owner, const std::string& path) {
  const INT_PTR r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, L"open", win::WideFromUtf8(path).c_str(), nullptr,
                    nullptr, SW_SHOWNORMAL));
  if (r > 32) return Status::OK();
  return Status::IoError(text::Format(
      Tr("No se ha podido abrir el informe en el navegador. Ábralo desde su "
         "carpeta con cualquier navegador: {0}"),
      {path}));
}

// Whether a run stopped because the chosen file does not exist: the run says
// so with `message` itself, in Spanish or in the run's language.
bool IsNoFile(const Status& st, const char* message) {
  return st.code() == StatusCode::kNotFound &&
         (st.message() == message || st.message() == Tr(message));
}

}  // namespace

void MainForm::ShowEnding(const EndingBox& box, const std::string& report) {
  if (!box.show) return;
  if (!box.ask_open) {
    win::ShowMessage(hwnd(), box.text, win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
    return;
  }
  if (win::ShowMessage(hwnd(), box.text, win::kProgramTitle,
                       MB_YESNO | MB_ICONWARNING) != IDYES) {
    return;
  }
  Status opened = OpenReport(hwnd(), report);
  if (!opened.ok()) {
    win::ShowMessage(hwnd(), opened.message(), win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
  }
}

void MainForm::ExportButtonClick() {
  if (running_ || run_completed_) return;
  running_ = true;
  UpdateButtons();
  std::string picked;
  if (PickFile(&picked)) chosen_file_ = picked;
  // Whether the chosen file exists is the run's first check; its answer
  // gets the window's own message.
  try {
    GuiInteraction ui(*this);
    exporter::ExportRequest request{chosen_file_, kWorkingFolder};
    // The run writes its report with the tables, through the renderer.
    request.write_report = report::WriteExportReport;
    // The box at start-up said it already; the report keeps it with the
    // rest of the run's warnings.
    if (!recovery_note_.empty()) request.told_before.push_back(recovery_note_);
    exporter::ExportSummary summary;
    SetBusy(true);
    Status st =
        exporter::RunExport(access::Env::Default(), request, &ui, &summary);
    SetBusy(false);
    if (st.ok()) recovery_note_.clear();
    if (IsNoFile(st, exporter::kNoFileMessage)) {
      EndRunWithoutFile(kOutcomeNoSource);
      return;
    }
    if (!st.ok()) {
      EndRunWithError(st.message());
      return;
    }
    // A kind that lost more than half its members heads the message.
    ShowEnding(
        EndingBoxFor(
            {Tr("La exportación"), report::ExportClosingWarnings(summary),
             report::ExportHasThingsToReview(summary), summary.report_path,
             commanded(), report::ExportVerdict(summary).sentence}),
        summary.report_path);
    EndRunCompleted();
  } catch (const std::bad_alloc&) {
    EndRunWithError(
        Tr("No queda memoria para terminar la exportación. Cierre otros "
           "programas y vuelva a intentarlo; las tablas de trabajo no se han "
           "modificado."));
  }
}

void MainForm::ImportButtonClick() {
  if (running_ || run_completed_) return;
  running_ = true;
  UpdateButtons();
  std::string picked;
  if (PickFile(&picked)) chosen_file_ = picked;
  try {
    importer::ImportRequest request{chosen_file_, kWorkingFolder};
    importer::ImportSummary summary;
    SetBusy(false);  // an earlier run may have left another cursor
    report::ImportReport report;
    Status st =
        importer::RunImport(access::Env::Default(), request, &summary, &report);
    if (IsNoFile(st, importer::kNoFileMessage)) {
      EndRunWithoutFile(kOutcomeNone);
      return;
    }
    // A failure (a solution without a class among them) leaves the result flag
    // as it was, so Horalia never reads the import as done.
    if (!st.ok()) {
      EndRunWithError(st.message());
      return;
    }
    // The report lies beside SolucioHorari.xml in both modes; failing to
    // write it costs only the report, so it is told among the warnings.
    std::string report_path;
    Status written =
        report.Write(access::Env::Default(), summary, &report_path);
    if (!written.ok()) {
      summary.warnings.push_back(written.message());
      report_path.clear();
    }
    // A solution older than the last export is the first warning, and so
    // the first thing the box says.
    ShowEnding(EndingBoxFor({Tr("La importación"), summary.warnings,
                             report.HasThingsToReview(), report_path,
                             commanded(), report.VerdictFor(summary).sentence}),
               report_path);
    EndRunCompleted();
  } catch (const std::bad_alloc&) {
    EndRunWithError(
        Tr("No queda memoria para terminar la importación. Cierre otros "
           "programas y vuelva a intentarlo."));
  }
}

void MainForm::RestoreMenuClick() {
  if (running_ || start_.two_params) return;
  running_ = true;
  UpdateButtons();
  dialogs::RestoreOutcome outcome;
  Status st = dialogs::ShowRestoreDialog(hwnd(), access::Env::Default(),
                                         kWorkingFolder, &outcome);
  running_ = false;
  UpdateButtons();
  if (!st.ok()) {
    win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                     MB_OK | MB_ICONERROR);
  }
  if (!st.ok() || !outcome.restored) {
    if (close_after_run_) Close();
    return;
  }
  // What the command line prints, in the run's closing boxes: first what
  // the user should know, then what was done and where the replaced set is.
  std::vector<std::string> warnings;
  if (!outcome.result.recovery_note.empty())
    warnings.push_back(outcome.result.recovery_note);
  warnings.insert(warnings.end(), outcome.result.warnings.begin(),
                  outcome.result.warnings.end());
  // The restore's own report, beside the tables; the restored set's export
  // report came back with them and is left as it was.
  report::RestoreFacts facts;
  facts.workdir = kWorkingFolder;
  facts.backup = outcome.result.backup;
  facts.made_by = report::BackupMadeBy(access::Env::Default(), facts.backup);
  facts.result = outcome.result;
  std::string report_path;
  const Status written =
      report::WriteRestoreReport(access::Env::Default(), facts, &report_path);
  if (!written.ok()) warnings.push_back(written.message());
  ShowEnding(EndingBoxFor({Tr("La restauración"), warnings, false, "", false}),
             "");
  std::string done = report::RestoreVerdict(facts);
  if (!outcome.result.replaced_backup.empty()) {
    done += text::Format(
        Tr("\n\nLas tablas sustituidas se han guardado en la copia:\n{0}"),
        {outcome.result.replaced_backup});
  }
  if (written.ok()) done += text::Format(Tr("\n\nInforme: {0}"), {report_path});
  win::ShowMessage(hwnd(), done, win::kProgramTitle,
                   MB_OK | MB_ICONINFORMATION);
  if (close_after_run_) Close();
}

void MainForm::HelpButtonClick() {
  Status st = win::ShowHelpContents(hwnd());
  if (!st.ok())
    win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
}

LRESULT MainForm::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
          case ids::kExportButton:
            ExportButtonClick();
            return 0;
          case ids::kImportButton:
            ImportButtonClick();
            return 0;
          case ids::kCloseButton:
            Close();
            return 0;
          case ids::kHelpButton:
            HelpButtonClick();
            return 0;
        }
      }
      break;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      win::BitButtonLook look;
      look.dpi = dpi();
      look.glyph =
          di->hwndItem == close_button_ ? win::Glyph::kClose : win::Glyph::kOk;
      win::DrawBitButton(di, look);
      return TRUE;
    }
    case ids::kMsgFormShow:
      FormShow();
      return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == ids::kSysRestoreBackup) {
        RestoreMenuClick();
        return 0;
      }
      if ((wp & 0xFFF0) == ids::kSysLanguageSpanish ||
          (wp & 0xFFF0) == ids::kSysLanguageCatalan) {
        LanguageMenuClick((wp & 0xFFF0) == ids::kSysLanguageCatalan
                              ? text::Language::kCatalan
                              : text::Language::kSpanish);
        return 0;
      }
      break;
    case WM_HELP:
      HelpButtonClick();
      return TRUE;
    case WM_SETCURSOR:
      if (busy_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (running_) {
        // Closing in the middle of a run (Alt+F4 from a nested dialog loop,
        // or the caller) lets the run end first, as the forced exit does.
        RequestCloseDuringRun();
        return 0;
      }
      if (FormClose()) Destroy();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace pontevia::app
