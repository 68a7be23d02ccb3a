/*
 * Runs one modal showing of the level and course editor. The window holds a gradient panel with a
 * CoursesGrid, a Navigator, a column of explanatory labels and two owner-drawn buttons. ShowModal
 * creates them, FormShow reads the courses into the grid, and a modal loop then runs until
 * EndModal sets done_. The grid reports back through callbacks: each changed record is stored with
 * StoreCourseLevel, and a store failure is handed back later through the message loop. OK, the
 * forced exit and the close box each commit the current record and set outcome_, which
 * ShowCoursesDialog returns once the window is gone.
 */
#include "dialogs/courses_dialog.h"

#include <commctrl.h>

#include <vector>

#include "dialogs/courses_grid.h"
#include "dialogs/grid_logic.h"
#include "dialogs/navigator.h"
#include "export/course_levels.h"
#include "export/courses_check.h"
#include "export/courses_completion.h"
#include "text/catalogue.h"
#include "win/bit_button.h"
#include "win/control_ids.h"
#include "win/glyphs.h"
#include "win/gradient_panel.h"
#include "win/help.h"
#include "win/modal_loop.h"
#include "win/win_util.h"
#include "win/window.h"

namespace pontevia::dialogs {

namespace {

namespace ids = win::ids;
using text::N_;
using text::Tr;
using win::Bounds;

constexpr wchar_t kDialogClass[] = L"TControlCursos";

// Logical client size, unscaled. CreateWindowAndControls scales it by the owner's dpi, and
// ApplyDpi resizes the window to it for the window's own dpi.
constexpr int kClientWidth = 920;
constexpr int kClientHeight = 424;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Indices into kFontStyles and fonts_. The order must match kFontStyles entry by entry, and
// kFontCount sizes that array.
enum FontSlot {
  kFontCells,
  kFontBold,
  kFontTitle,
  kFontBoldUnderline,
  kFontCount
};
const win::FontStyle kFontStyles[kFontCount] = {
    {L"MS Sans Serif", 8, false, false},
    {L"MS Sans Serif", 8, true, false},
    {L"Arial", 12, true, false},
    {L"MS Sans Serif", 8, true, true},
};

// One static label of the right-hand column. `font` is a FontSlot, and `visible` false marks the
// notices that ShowMissing or FormShow reveal later.
struct LabelDef {
  int id;
  const char* caption;
  Bounds bounds;
  bool visible;
  DWORD align;
  int font;
  win::LabelStyle style;
};

// Label looks handed to the panel: plain, black on yellow for the notices, and red text for the
// rule on distinct levels.
const win::LabelStyle kPlain{};
const win::LabelStyle kOnYellow{RGB(0, 0, 0), true, kYellow};
const win::LabelStyle kRedText{kRed};

// The explanation column on the right, top to bottom.
const LabelDef kLabels[] = {
    {ids::kCoursesTitle,
     N_("ASIGNACIÓN DE NIVELES Y CURSOS"),
     {8, 8, 904, 22},
     true,
     SS_CENTER,
     kFontTitle,
     kPlain},
    {ids::kCoursesIncidentsTitle,
     N_("INCIDENCIAS EN EL TRASPASO"),
     {508, 38, 404, 16},
     false,
     SS_CENTER,
     kFontBold,
     kOnYellow},
    {ids::kCoursesMissingLabel,
     N_("Se ha detectado que falta por indicar algún NIVEL  o CURSO. Complete "
        "el/los datos que "
        "falten, para poder concluir el proceso, antes de Salir."),
     {508, 56, 404, 44},
     false,
     SS_LEFT,
     kFontBold,
     kOnYellow},
    {ids::kCoursesImportantTitle,
     N_("¡ IMPORTANTE !"),
     {508, 108, 404, 16},
     true,
     SS_CENTER,
     kFontBold,
     kPlain},
    {ids::kCoursesAbbreviationRule,
     N_("Las Abreviaturas de sus Grupos (Unidades), se formarán, en función "
        "del "
        "NIVEL y CURSO, del "
        "siguiente modo: "),
     {508, 128, 404, 30},
     true,
     SS_LEFT,
     kFontBold,
     kPlain},
    {ids::kCoursesExampleLabel,
     N_("Por ejemplo, NIVEL=ESO y CURSO=1 daría como resultado"),
     {508, 162, 404, 16},
     true,
     SS_LEFT,
     kFontBold,
     kPlain},
    {ids::kCoursesExampleResult,
     N_("Abreviatura del Grupo = ESO1A"),
     {508, 182, 404, 16},
     true,
     SS_CENTER,
     kFontBold,
     kPlain},
    {ids::kCoursesSequenceLabel,
     N_("y así secuencialmente para el resto de Grupos del mismo NIVEL y "
        "CURSO, "
        "ESO1B, ESO1C."),
     {508, 202, 404, 30},
     true,
     SS_LEFT,
     kFontBold,
     kPlain},
    {ids::kCoursesLevelExamples,
     N_("Ejemplos de Niveles: BCT=Bach.C.T., BHC=Bach.Hum., BT=Bach.Tecnol., "
        "LS=Leng.Signos, "
        "GAD=Gest.Admin., EDSO=ESO Diversificación, etc..."),
     {508, 236, 404, 44},
     true,
     SS_LEFT,
     kFontBold,
     kPlain},
    {ids::kCoursesDistinctLevelsLabel,
     N_("Luego es de vital IMPORTANCIA que para cada NIVEL sus 5 Primeros "
        "caracteres sean "
        "DISTINTOS."),
     {508, 286, 404, 30},
     true,
     SS_LEFT,
     kFontBoldUnderline,
     kRedText},
    {ids::kCoursesForceExitWarning,
     N_("¡ Atención ! Si fuerza la Salida, los Datos recogidos serán "
        "INCOHERENTES."),
     {508, 390, 404, 28},
     false,
     SS_CENTER,
     kFontBold,
     kOnYellow},
};

// Logical bounds of the panel (the whole client area), the grid, the navigator and the two
// buttons; the layout rescales them for the dpi.
const Bounds kPanelBounds{0, 0, kClientWidth, kClientHeight};
const Bounds kGridBounds{8, 66, 488, 350};
const Bounds kNavigatorBounds{8, 38, 250, 25};
const Bounds kOkButtonBounds{665, 324, 89, 25};
const Bounds kForceExitButtonBounds{580, 358, 260, 25};

// Not copyable because the grid callbacks and the modal-loop filter capture `this`.
class TControlCursos : public win::Window {
 public:
  TControlCursos(access::Env* env, std::string folder, bool force_exit_offered)
      : env_(env),
        folder_(std::move(folder)),
        force_exit_offered_(force_exit_offered) {}
  TControlCursos(const TControlCursos&) = delete;
  TControlCursos& operator=(const TControlCursos&) = delete;

  Status ShowModal(HWND owner);
  exporter::CoursesDialogOutcome outcome() const { return outcome_; }

 private:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnDpiChanged(int dpi) override;
  bool CreateWindowAndControls(HWND owner);
  // Fonts, controls and window size for dpi().
  void ApplyDpi();

  // Event handlers, named after the controls and events they serve. The
  // grid's own enter and exit (start editing, post) live in CoursesGrid.
  Status FormShow();
  void OkButtonClick();
  void ForceExitButtonClick();
  void GridColumnEnter();
  void NavigatorClick(NavButton button);
  void UpdateNavigator();
  // The notice that levels or courses are missing, and the cells lacking them.
  void ShowMissing();
  // Records the result of the showing and wakes the loop; only the first call counts.
  void EndModal(Status status);

  access::Env* env_;
  std::string folder_;
  bool force_exit_offered_;

  // done_ is watched by the modal loop. table_open_ is true from a successful read until OK or the
  // forced exit, and it feeds the navigator's enabling. pending_error_ keeps the first store
  // failure until kMsgPostFailed delivers it.
  HWND owner_ = nullptr;
  bool done_ = false;
  bool table_open_ = false;
  Status result_;
  Status pending_error_;

  win::GradientPanel panel_;
  CoursesGrid grid_;
  Navigator navigator_;
  HWND ok_button_ = nullptr;
  HWND force_exit_button_ = nullptr;
  HWND missing_label_ = nullptr;
  HWND incidents_title_ = nullptr;
  HWND force_exit_warning_ = nullptr;

  // Stays kAccepted when the showing ends before any handler changes it, for example on a read
  // error.
  exporter::CoursesDialogOutcome outcome_ =
      exporter::CoursesDialogOutcome::kAccepted;

  // The layout keeps every control with its logical bounds and font slot; fonts_ is rebuilt on
  // each dpi change.
  win::Layout layout_;
  win::FontSet fonts_;
};

bool TControlCursos::CreateWindowAndControls(HWND owner) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  // The window does not exist yet, so the first size uses the owner's dpi, or the dpi at the
  // screen origin when there is no owner. ApplyDpi later resizes the window for the dpi it
  // actually got.
  const int owner_dpi =
      owner ? win::DpiOf(owner) : win::DpiOfPoint(POINT{0, 0});
  SIZE size = win::WindowSizeForClient(win::Scaled(kClientWidth, owner_dpi),
                                       win::Scaled(kClientHeight, owner_dpi),
                                       style, ex_style, owner_dpi);
  // Centred over the window that shows it (Horalia's, in commanded mode).
  RECT area;
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Without an owner, or when its root window's rect cannot be read, the window is centred on the
  // work area instead.
  if (!root || !GetWindowRect(root, &area)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // For example, a 1920-wide area starting at 0 and a 940-wide window give x = 490. A window wider
  // than the area is pinned to 0 rather than placed at a negative position.
  const int x =
      (std::max)(0L, area.left + ((area.right - area.left) - size.cx) / 2);
  const int y =
      (std::max)(0L, area.top + ((area.bottom - area.top) - size.cy) / 2);
  win::WindowClass window_class{kDialogClass};
  // COLOR_BTNFACE + 1 is the Windows convention for using a system colour as a class brush.
  window_class.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!CreateHwnd(window_class,
                  {style, ex_style, Tr("Asignación de Niveles y Cursos"), x, y,
                   size.cx, size.cy, owner})) {
    return false;
  }

  // From here on the window's own dpi is used, which can differ from owner_dpi.
  const int real_dpi = this->dpi();
  panel_.Create({hwnd(), ids::kCoursesPanel, kPanelBounds, kRed, kYellow, kRed},
                real_dpi);
  layout_.Add(panel_.hwnd(), kPanelBounds, -1);
  const HWND panel = panel_.hwnd();

  // The grid comes first in the tab order: it takes the focus when the
  // dialog opens.
  CoursesGrid::Callbacks callbacks;
  callbacks.column_entered = [this] { GridColumnEnter(); };
  // The grid calls this for each changed record it stores. The returned status lets the grid keep
  // the record changed when the store fails.
  callbacks.post = [this](int row, const CourseRow& r) {
    Status st = exporter::StoreCourseLevel(env_, folder_, row, r);
    // Only the first failure is queued; later ones are still returned to the grid.
    if (!st.ok() && pending_error_.ok()) {
      // Shown from the message loop: the failure may happen inside a
      // change of focus.
      pending_error_ = st;
      PostMessageW(hwnd(), ids::kMsgPostFailed, 0, 0);
    }
    return st;
  };
  callbacks.state_changed = [this] { UpdateNavigator(); };
  // Used when Tab leaves the grid or Enter goes past its cells. Focus moves to the next or
  // previous tab stop after the grid, and stays put if there is none.
  callbacks.leave = [this](bool backwards) {
    if (HWND next = GetNextDlgTabItem(hwnd(), grid_.hwnd(), backwards))
      SetFocus(next);
  };
  grid_.Create({panel, ids::kCoursesGrid, kGridBounds, callbacks}, real_dpi,
               &layout_);
  // The navigator reports to hwnd() with ids starting at kNavigatorFirst, which OnMessage maps
  // back to NavButton.
  navigator_.Create({panel, hwnd(), ids::kNavigatorFirst, kNavigatorBounds},
                    real_dpi, &layout_);

  // Of the label handles, only the three notices shown and hidden later are kept.
  for (const LabelDef& def : kLabels) {
    HWND label = win::CreateControl(
        {panel, def.id, L"STATIC", Tr(def.caption), SS_NOPREFIX | def.align, 0,
         def.bounds, def.visible},
        real_dpi);
    layout_.Add(label, def.bounds, def.font);
    panel_.SetLabelStyle(label, def.style);
    if (def.id == ids::kCoursesMissingLabel) missing_label_ = label;
    if (def.id == ids::kCoursesIncidentsTitle) incidents_title_ = label;
    if (def.id == ids::kCoursesForceExitWarning) force_exit_warning_ = label;
  }
  ok_button_ = win::CreateControl(
      {panel, ids::kCoursesOkButton, L"BUTTON", Tr("Aceptar"),
       BS_OWNERDRAW | WS_TABSTOP, 0, kOkButtonBounds},
      real_dpi);
  layout_.Add(ok_button_, kOkButtonBounds, kFontCells);
  // The forced-exit button is created hidden; only FormShow shows it, and only when
  // force_exit_offered_ is set.
  force_exit_button_ = win::CreateControl(
      {panel, ids::kCoursesForceExitButton, L"BUTTON",
       Tr("Forzar Salida Sin Terminar Proceso "), BS_OWNERDRAW | WS_TABSTOP, 0,
       kForceExitButtonBounds, false},
      real_dpi);
  layout_.Add(force_exit_button_, kForceExitButtonBounds, kFontBold);
  // Fonts and final sizes are applied once, after every control exists.
  ApplyDpi();
  return true;
}

void TControlCursos::OnDpiChanged(int) { ApplyDpi(); }

void TControlCursos::ApplyDpi() {
  fonts_.Create(kFontStyles, dpi());
  layout_.Apply(dpi(), fonts_.handles());
  // This runs after layout_.Apply because SetFonts measures the list's client width to fit the
  // columns.
  grid_.SetFonts(fonts_[kFontCells], fonts_[kFontBold]);
  SizeClientTo(kClientWidth, kClientHeight);
}

Status TControlCursos::ShowModal(HWND owner) {
  owner_ = owner;
  // On failure nothing is shown and the outcome stays kAccepted.
  if (!CreateWindowAndControls(owner)) {
    return Status::IoError(
        Tr("No se pudo abrir la ventana de niveles y cursos. Cierre otros "
           "programas y vuelva a intentarlo."));
  }
  // A table that cannot be read ends the showing before the modal loop starts.
  Status st = FormShow();
  if (!st.ok()) {
    Destroy();
    return st;
  }
  // As the dialog becomes active the grid, first in the tab order, takes
  // the focus and puts the first course into editing.
  win::RunModalLoop(
      hwnd(), owner_, grid_.hwnd(), done_, [this](const MSG& msg) {
        // Enter presses the focused button, the forced exit included; elsewhere
        // the dialog manager gives it to the default button, OK.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
            (msg.hwnd == ok_button_ || msg.hwnd == force_exit_button_)) {
          // The click is posted so it is handled from the loop like any other. Returning true
          // keeps the key away from the dialog manager.
          PostMessageW(msg.hwnd, BM_CLICK, 0, 0);
          return true;
        }
        return false;
      });
  // result_ is whatever the first EndModal recorded.
  Destroy();
  return result_;
}

Status TControlCursos::FormShow() {
  std::vector<CourseRow> rows;
  // A read failure returns before table_open_ is set.
  PONTEVIA_RETURN_IF_ERROR(exporter::ReadCourses(env_, folder_, &rows));
  table_open_ = true;
  // Opening the table enters the grid's current column, which hides the
  // forced exit; so it is offered only afterwards.
  grid_.SetRows(std::move(rows), true);
  if (force_exit_offered_) {
    ShowWindow(force_exit_button_, SW_SHOW);
    ShowWindow(force_exit_warning_, SW_SHOW);
    // The forced exit is on offer because an earlier showing found courses
    // missing: this one says so, and shows which, from the start.
    ShowMissing();
  }
  // Enables the navigator buttons now that the rows are in and table_open_ is true.
  UpdateNavigator();
  return Status::OK();
}

void TControlCursos::GridColumnEnter() {
  // The forced exit stays on offer only until the user first moves between
  // columns; it comes back only with the next showing.
  ShowWindow(force_exit_button_, SW_HIDE);
  ShowWindow(force_exit_warning_, SW_HIDE);
}

void TControlCursos::OkButtonClick() {
  // Commits the open cell and stores the current record; a store failure ends the showing with
  // that error.
  Status st = grid_.CommitAndPost();
  if (!st.ok()) return EndModal(st);
  outcome_ = exporter::CoursesDialogOutcome::kAccepted;
  bool missing = false;
  st = exporter::CheckCoursesComplete(env_, folder_, &missing);
  if (!st.ok()) return EndModal(st);
  // The window asks about the forced exit by showing itself again with the
  // exit on offer, so asking and showing again end this showing alike.
  const exporter::CompletionStep step = exporter::NextCompletionStep(
      {force_exit_offered_, /*forced=*/false, /*interactive=*/true, missing});
  // Any step other than kComplete ends the showing as kMissingData, after marking the cells and
  // warning the user.
  if (step != exporter::CompletionStep::kComplete) {
    outcome_ = exporter::CoursesDialogOutcome::kMissingData;
    ShowMissing();
    // Paints the revealed notice and the marked cells before the message box blocks.
    UpdateWindow(hwnd());
    win::ShowMessage(hwnd(), Tr("¡Atención! Falta algún Dato"),
                     win::kProgramTitle, MB_OK);
  }
  table_open_ = false;
  // The showing ends with an OK status even when data is missing; outcome_ carries that instead.
  EndModal(Status::OK());
}

void TControlCursos::ShowMissing() {
  ShowWindow(incidents_title_, SW_SHOW);
  ShowWindow(missing_label_, SW_SHOW);
  grid_.MarkMissing();
}

// Works like OK without the completeness check. The record is still stored first, and a store
// failure takes precedence over the forced exit.
void TControlCursos::ForceExitButtonClick() {
  Status st = grid_.CommitAndPost();
  if (!st.ok()) return EndModal(st);
  table_open_ = false;
  outcome_ = exporter::CoursesDialogOutcome::kForcedExit;
  EndModal(Status::OK());
}

void TControlCursos::NavigatorClick(NavButton button) {
  // The row count is passed to RowAfter for the moving buttons.
  const int count = static_cast<int>(grid_.rows().size());
  switch (button) {
    case NavButton::kEdit:
      grid_.EditRecord();
      break;
    // The post callback has already queued a failed store as the pending error.
    case NavButton::kPost:
      (void)grid_.PostRecord();
      break;
    case NavButton::kCancel:
      grid_.CancelRecord();
      break;
    case NavButton::kRefresh: {
      // Refresh stores the current record first. If that fails, the grid keeps its rows and the
      // error arrives through kMsgPostFailed.
      if (!grid_.CommitAndPost().ok()) break;
      std::vector<CourseRow> rows;
      Status st = exporter::ReadCourses(env_, folder_, &rows);
      if (!st.ok()) return EndModal(st);
      // opening is false here, so a refresh does not count as entering a column and does not hide
      // the forced exit.
      grid_.SetRows(std::move(rows), false);
      break;
    }
    // The remaining buttons move rows. RowAfter picks the target from the button, the current row
    // and the count.
    default:
      (void)grid_.MoveToRow(RowAfter(button, grid_.current_row(), count));
      break;
  }
  UpdateNavigator();
}

void TControlCursos::UpdateNavigator() {
  navigator_.SetEnabled(
      NavigatorEnabled({table_open_, static_cast<int>(grid_.rows().size()),
                        grid_.current_row(), grid_.editing()}));
}

// A second call keeps the first result. For example, kMsgPostFailed arriving after OK has already
// ended the showing changes nothing.
void TControlCursos::EndModal(Status status) {
  if (done_) return;
  result_ = std::move(status);
  done_ = true;
  // Wakes the modal loop.
  PostMessageW(hwnd(), WM_NULL, 0, 0);
}

LRESULT TControlCursos::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Names OK as the default button, so Enter in a control that does not claim it clicks OK.
    case DM_GETDEFID:
      return MAKELRESULT(ids::kCoursesOkButton, DC_HASDEFID);
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // Only button clicks act; other WM_COMMAND notifications fall through to DefaultProc.
      if (HIWORD(wp) != BN_CLICKED) break;
      if (id == ids::kCoursesOkButton) {
        OkButtonClick();
      } else if (id == ids::kCoursesForceExitButton) {
        ForceExitButtonClick();
      } else if (id >= ids::kNavigatorFirst && id <= ids::kNavigatorLast) {
        // Navigator ids run consecutively from kNavigatorFirst in NavButton order.
        NavigatorClick(static_cast<NavButton>(id - ids::kNavigatorFirst));
      }
      // IDCANCEL (Escape) does nothing: the dialog has no cancel button.
      return 0;
    }
    // Only the grid's custom draw is handled here; any other notification goes to DefaultProc.
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (grid_.OnNotify(reinterpret_cast<const NMHDR*>(lp), &result))
        return result;
      break;
    }
    // OK is drawn with the OK glyph and the default-button look; any other button drawn here gets
    // red text.
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      win::BitButtonLook look;
      look.dpi = dpi();
      if (di->CtlID == static_cast<UINT>(ids::kCoursesOkButton)) {
        look.glyph = win::Glyph::kOk;
        look.is_default = true;
      } else {
        look.text = kRed;
      }
      win::DrawBitButton(di, look);
      return TRUE;
    }
    case ids::kMsgPostFailed:
      // Delivers the store failure queued by the post callback, outside the focus change that
      // caused it.
      EndModal(pending_error_);
      return 0;
    case WM_CLOSE: {
      // The close box ends the showing as complete, without the check; what
      // was typed in the current record is kept.
      Status st = grid_.CommitAndPost();
      outcome_ = exporter::CoursesDialogOutcome::kAccepted;
      EndModal(st);
      return 0;
    }
    // A help failure is only reported; it does not end the showing.
    case WM_HELP: {
      Status st = win::ShowHelpContents(hwnd());
      if (!st.ok())
        win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                         MB_OK | MB_ICONWARNING);
      return TRUE;
    }
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace

// The dialog lives on the stack. The outcome is written even when the status is not OK, and then
// it is kAccepted unless a handler changed it first.
Status ShowCoursesDialog(HWND owner, access::Env* env,
                         const std::string& folder, bool force_exit_offered,
                         exporter::CoursesDialogOutcome* outcome) {
  TControlCursos dialog(env, folder, force_exit_offered);
  Status st = dialog.ShowModal(owner);
  *outcome = dialog.outcome();
  return st;
}

}  // namespace pontevia::dialogs
