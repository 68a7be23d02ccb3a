/*
 * Shows, as a modal window, the backups kept in the working folder's Copias and restores the one
 * the user picks. ShowModal creates the window and controls, loads the list through
 * WorkingFolder::Open and ListBackups, fills the list view, and runs a modal loop until EndModal
 * sets done_. The selection drives the details text and the Restore button. Restore, by button or
 * double click, runs workdir::RestoreBackup with Confirm as its question and a callback that
 * carries the retired codes into the staging copy. On success the outcome is recorded and the
 * dialog ends; on failure the messages are shown, the list is reloaded and the choice is kept.
 * busy_ blocks Cancel, Close and a second restore while one runs.
 */
#include "dialogs/restore_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "export/restored_codes.h"
#include "export/working_tables.h"
#include "report/restore_report.h"
#include "text/catalogue.h"
#include "win/control_ids.h"
#include "win/help.h"
#include "win/modal_loop.h"
#include "win/win_util.h"
#include "win/window.h"
#include "workdir/working_folder.h"

namespace pontevia::dialogs {

namespace {

namespace ids = win::ids;
using text::Format;
using text::Tr;
using text::TrN;
using win::Bounds;

constexpr wchar_t kDialogClass[] = L"TRestaurarCopia";
// Marked for translation only; Tr translates it when the window is created.
constexpr const char* kCaption = text::N_("Restaurar una copia de las tablas");

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 320;

enum FontSlot { kFontDefault, kFontBold, kFontCount };
const win::FontStyle kFontStyles[kFontCount] = {
    {L"MS Sans Serif", 8, false, false},
    {L"MS Sans Serif", 8, true, false},
};

const Bounds kIntroBounds{12, 10, 536, 30};
const Bounds kListBounds{12, 44, 536, 160};
const Bounds kDetailsBounds{12, 212, 536, 66};
const Bounds kRestoreBounds{364, 286, 88, 25};
const Bounds kCancelBounds{460, 286, 88, 25};

struct Column {
  const char* title;
  int width96;
  int format;
};
// Column order must match the cells array that FillList builds.
const Column kColumns[] = {
    {text::N_("Copia"), 110, LVCFMT_LEFT},
    {text::N_("Fecha"), 282, LVCFMT_LEFT},
    {text::N_("Tablas"), 50, LVCFMT_RIGHT},
    {text::N_("Registros"), 70, LVCFMT_RIGHT},
};

// "ASIGT, CURSOST y MATIB".
std::string Enumeration(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? Tr(" y ") : ", ";
    out += names[i];
  }
  return out;
}

// The files a restore replaces, grouped as staff know them: the tables,
// their indexes, then the files that go with them, one group a line.
std::string ReplacedFiles(const std::vector<std::string>& names) {
  std::vector<std::string> tables, indexes, others;
  // Grouping is by extension, compared after ASCII upper-casing. For example,
  // {"cursost.dbf","CURSOST.MDX","x.txt"} gives "\n- la tabla cursost\n- el índice CURSOST.MDX\n-
  // x.txt". A name with no dot goes with the other files.
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const size_t dot = upper.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : upper.substr(dot);
    if (ext == ".DBF") {
      // The table keeps its original case without the extension; dot is valid here because upper
      // has the same length as name.
      tables.push_back(name.substr(0, dot));
    } else if (ext == ".MDX") {
      indexes.push_back(name);
    } else {
      others.push_back(name);
    }
  }
  std::string out;
  if (!tables.empty()) {
    // TrN picks the singular or plural wording from the count of names in the group.
    out += "\n- " + Format(TrN("la tabla {0}", "las tablas {0}",
                               static_cast<unsigned long>(tables.size())),
                           {Enumeration(tables)});
  }
  if (!indexes.empty()) {
    out += "\n- " + Format(TrN("el índice {0}", "los índices {0}",
                               static_cast<unsigned long>(indexes.size())),
                           {Enumeration(indexes)});
  }
  for (const std::string& name : others) out += "\n- " + name;
  return out;
}

class TRestaurarCopia : public win::Window {
 public:
  TRestaurarCopia(access::Env* env, std::string workdir)
      : env_(env), workdir_(std::move(workdir)) {}

  Status ShowModal(HWND owner);
  RestoreOutcome& outcome() { return outcome_; }

 private:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnDpiChanged(int dpi) override;
  bool CreateWindowAndControls(HWND owner);
  void ApplyDpi();
  // Reads Copias again, holding the working folder meanwhile, so a commit
  // a dead run left halfway is finished or undone before the list is shown.
  Status LoadBackups();
  void FillList();
  // The details line and the Restore button follow the selection.
  void SelectionChanged();
  int Selected() const;
  void RestoreButtonClick();
  bool Confirm(const workdir::Backup& backup,
               const std::vector<std::string>& replaced);
  void EndModal();

  access::Env* env_;
  std::string workdir_;
  std::vector<workdir::Backup> backups_;
  std::vector<std::string> made_by_;
  RestoreOutcome outcome_;
  HWND owner_ = nullptr;
  bool done_ = false;
  bool busy_ = false;

  HWND intro_ = nullptr;
  HWND list_ = nullptr;
  HWND details_ = nullptr;
  HWND restore_button_ = nullptr;
  HWND cancel_button_ = nullptr;

  win::Layout layout_;
  win::FontSet fonts_;
};

bool TRestaurarCopia::CreateWindowAndControls(HWND owner) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  // The window does not exist yet, so its size is computed at the owner's DPI, or at the DPI of
  // the primary screen's origin when there is no owner.
  const int owner_dpi =
      owner ? win::DpiOf(owner) : win::DpiOfPoint(POINT{0, 0});
  SIZE size = win::WindowSizeForClient(win::Scaled(kClientWidth, owner_dpi),
                                       win::Scaled(kClientHeight, owner_dpi),
                                       style, ex_style, owner_dpi);
  RECT area;
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Centres on the owner's top-level window, or on the work area when that fails. The max keeps
  // the left and top edges from going negative when the dialog is larger than the area.
  if (!root || !GetWindowRect(root, &area)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  const int x =
      (std::max)(0L, area.left + ((area.right - area.left) - size.cx) / 2);
  const int y =
      (std::max)(0L, area.top + ((area.bottom - area.top) - size.cy) / 2);
  win::WindowClass window_class{kDialogClass};
  // COLOR_BTNFACE + 1 is the Win32 way to name a system colour as a class brush.
  window_class.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!CreateHwnd(window_class, {style, ex_style, Tr(kCaption), x, y, size.cx,
                                 size.cy, owner})) {
    return false;
  }
  // From here on, the window's own DPI is used, which can differ from the owner's.
  const int dpi = this->dpi();
  intro_ = win::CreateControl(
      {hwnd(), ids::kRestoreIntro, L"STATIC",
       Format(Tr("Copias de las tablas de trabajo guardadas en {0}, la más "
                 "reciente primero. Elija la que quiere volver a poner como "
                 "tablas de trabajo."),
              {access::JoinPath(workdir_, "Copias")}),
       SS_NOPREFIX | SS_LEFT, 0, kIntroBounds},
      dpi);
  layout_.Add(intro_, kIntroBounds, kFontDefault);
  list_ = win::CreateControl(
      {hwnd(), ids::kRestoreList, WC_LISTVIEWW, "",
       LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
       WS_EX_CLIENTEDGE, kListBounds},
      dpi);
  layout_.Add(list_, kListBounds, kFontDefault);
  ListView_SetExtendedListViewStyle(list_,
                                    LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    std::wstring title = win::WideFromUtf8(Tr(kColumns[i].title));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = kColumns[i].format;
    column.cx = win::Scaled(kColumns[i].width96, dpi);
    column.pszText = title.data();
    ListView_InsertColumn(list_, i, &column);
  }
  details_ = win::CreateControl({hwnd(), ids::kRestoreDetails, L"STATIC", "",
                                 SS_NOPREFIX | SS_LEFT, 0, kDetailsBounds},
                                dpi);
  layout_.Add(details_, kDetailsBounds, kFontDefault);
  restore_button_ = win::CreateControl(
      {hwnd(), ids::kRestoreButton, L"BUTTON", Tr("&Restaurar"),
       BS_DEFPUSHBUTTON | WS_TABSTOP, 0, kRestoreBounds},
      dpi);
  layout_.Add(restore_button_, kRestoreBounds, kFontDefault);
  cancel_button_ = win::CreateControl(
      {hwnd(), ids::kRestoreCancelButton, L"BUTTON", Tr("Cancelar"),
       BS_PUSHBUTTON | WS_TABSTOP, 0, kCancelBounds},
      dpi);
  layout_.Add(cancel_button_, kCancelBounds, kFontDefault);
  ApplyDpi();
  return true;
}

void TRestaurarCopia::OnDpiChanged(int) { ApplyDpi(); }

// Recreates the fonts for the new DPI and reapplies the layout. Column widths are reset to their
// scaled defaults, discarding any user resizing, and the client area returns to 560x320 at that
// DPI.
void TRestaurarCopia::ApplyDpi() {
  fonts_.Create(kFontStyles, dpi());
  layout_.Apply(dpi(), fonts_.handles());
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    ListView_SetColumnWidth(list_, i, win::Scaled(kColumns[i].width96, dpi()));
  SizeClientTo(kClientWidth, kClientHeight);
}

Status TRestaurarCopia::LoadBackups() {
  std::unique_ptr<workdir::WorkingFolder> folder;
  PONTEVIA_RETURN_IF_ERROR(workdir::WorkingFolder::Open(
      env_, workdir_, access::WorkingTableSet(), &folder));
  // A non-empty recovery note means opening the folder finished or undid an earlier commit; the
  // user is warned before the list appears.
  if (!folder->recovery_note().empty()) {
    win::ShowMessage(hwnd(), folder->recovery_note(), win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
  }
  PONTEVIA_RETURN_IF_ERROR(workdir::ListBackups(
      env_, workdir_, access::WorkingTableSet(), &backups_));
  // made_by_ is kept parallel to backups_, one entry per backup, because SelectionChanged indexes
  // both by the list row.
  made_by_.clear();
  for (const workdir::Backup& backup : backups_)
    made_by_.push_back(report::BackupMadeBy(env_, backup));
  return Status::OK();
}

void TRestaurarCopia::FillList() {
  ListView_DeleteAllItems(list_);
  // List rows share their index with backups_. Column 0 inserts the row, and the later columns set
  // its subitems.
  for (int row = 0; row < static_cast<int>(backups_.size()); ++row) {
    const workdir::Backup& backup = backups_[row];
    int64_t records = 0;
    for (const workdir::BackupTable& table : backup.tables)
      records += table.records;
    const std::string cells[] = {
        backup.stamp, workdir::WhenInWords(backup.when),
        std::to_string(backup.tables.size()), std::to_string(records)};
    for (int column = 0; column < static_cast<int>(std::size(cells));
         ++column) {
      std::wstring text = win::WideFromUtf8(cells[column]);
      if (column == 0) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = text.data();
        ListView_InsertItem(list_, &item);
      } else {
        ListView_SetItemText(list_, row, column, text.data());
      }
    }
  }
  // Selecting the first row gives the details line something to show straight away.
  if (!backups_.empty()) {
    ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Called directly so the empty list also gets its text; with no items, nothing sends
  // LVN_ITEMCHANGED.
  SelectionChanged();
}

int TRestaurarCopia::Selected() const {
  // -1 when nothing is selected.
  return ListView_GetNextItem(list_, -1, LVNI_SELECTED);
}

void TRestaurarCopia::SelectionChanged() {
  const int row = Selected();
  std::string text;
  if (backups_.empty()) {
    text = Tr(
        "No hay copias de tablas. Cada exportación guarda en Copias las tablas "
        "que sustituye.");
  } else if (row < 0) {
    text = Tr("Elija una copia de la lista.");
  } else {
    const workdir::Backup& backup = backups_[row];
    std::string tables;
    for (const workdir::BackupTable& t : backup.tables) {
      if (!tables.empty()) tables += ", ";
      tables += t.name + " " + std::to_string(t.records);
    }
    // For example, tables reads "ASIGT 120, CURSOST 8". An empty table list or an unknown maker
    // falls back to a fixed phrase.
    text =
        Format(Tr("Tablas (registros): {0}\nHechas por: {1}"),
               {tables.empty() ? Tr("ninguna") : tables,
                made_by_[row].empty() ? Tr("no se sabe (la copia no lo dice)")
                                      : made_by_[row]});
    if (!backup.problem.empty())
      text += Format(Tr("\nNo se puede restaurar: {0}."), {backup.problem});
  }
  SetWindowTextW(details_, win::WideFromUtf8(text).c_str());
  // Restore needs a selected backup with no problem and no restore already under way.
  EnableWindow(restore_button_,
               row >= 0 && backups_[row].problem.empty() && !busy_);
}

bool TRestaurarCopia::Confirm(const workdir::Backup& backup,
                              const std::vector<std::string>& replaced) {
  std::string text =
      Format(Tr("Las tablas de trabajo de {0} pasarán a ser las de la copia "
                "{1} ({2}).\n\n"),
             {workdir_, backup.stamp, workdir::WhenInWords(backup.when)});
  if (replaced.empty()) {
    text +=
        Tr("La carpeta no tiene ahora tablas de trabajo: no se sustituye "
           "ninguna.");
  } else {
    text += Format(Tr("Se sustituirán:{0}\n\nAntes se guardarán en una copia "
                      "nueva de Copias, así que la restauración también se "
                      "puede deshacer."),
                   {ReplacedFiles(replaced)});
  }
  text += Tr("\n\n¿Restaurar la copia?");
  // RestoreBackup asks this question mid-run under a wait cursor, so the arrow is shown while the
  // user answers. No is the default button.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const bool yes =
      win::ShowMessage(hwnd(), text, win::kProgramTitle,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  if (yes) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return yes;
}

void TRestaurarCopia::RestoreButtonClick() {
  const int row = Selected();
  // Repeats the button's own checks, because a double click reaches here even on a row with a
  // problem or while busy.
  if (busy_ || row < 0 || !backups_[row].problem.empty()) return;
  // Copied, because a failed restore reloads backups_ and the choice is then found again by stamp.
  const std::string stamp = backups_[row].stamp;
  busy_ = true;
  // With busy_ set, this disables Restore for the length of the run.
  SelectionChanged();
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  workdir::RestoreResult result;
  Status st = workdir::RestoreBackup(
      env_, workdir_, access::WorkingTableSet(), stamp,
      [this](const workdir::Backup& backup,
             const std::vector<std::string>& replaced) {
        return Confirm(backup, replaced);
      },
      &result,
      [this](const std::string& staging) {
        // Gets the staging path from RestoreBackup and returns the status of carrying the retired
        // codes into it.
        return exporter::CarryRetiredCodes(env_, workdir_, staging);
      });
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  busy_ = false;
  if (st.ok()) {
    outcome_.restored = true;
    outcome_.stamp = stamp;
    // The outcome is filled before EndModal, so ShowRestoreDialog hands it back.
    outcome_.result = std::move(result);
    EndModal();
    return;
  }
  // A recovery note is shown even on failure, ahead of the error itself.
  if (!result.recovery_note.empty()) {
    win::ShowMessage(hwnd(), result.recovery_note, win::kProgramTitle,
                     MB_OK | MB_ICONWARNING);
  }
  // Answering No to the question is the user's choice, not a failure: the
  // dialog simply stays.
  if (st.code() != StatusCode::kCancelled) {
    win::ShowMessage(hwnd(), st.message(), win::kProgramTitle,
                     MB_OK | MB_ICONERROR);
  }
  // Nothing changed, but what the folder holds may have: the list is read
  // again, keeping the choice when it is still there.
  Status listed = LoadBackups();
  if (!listed.ok()) {
    win::ShowMessage(hwnd(), listed.message(), win::kProgramTitle,
                     MB_OK | MB_ICONERROR);
    // A list that cannot be read again ends the dialog; ShowModal still returns OK with nothing
    // restored.
    EndModal();
    return;
  }
  FillList();
  for (int i = 0; i < static_cast<int>(backups_.size()); ++i) {
    if (backups_[i].stamp != stamp) continue;
    // Index -1 clears the selection and focus of every item before the backup with the same stamp
    // is selected and scrolled into view.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list_, i, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, i, FALSE);
  }
  SelectionChanged();
}

void TRestaurarCopia::EndModal() {
  // Calling it twice is harmless. The posted WM_NULL wakes the modal loop so it sees done_.
  if (done_) return;
  done_ = true;
  PostMessageW(hwnd(), WM_NULL, 0, 0);
}

Status TRestaurarCopia::ShowModal(HWND owner) {
  owner_ = owner;
  // Creation failure and a list that cannot be loaded are both returned as errors. Once the loop
  // has run, the result is OK, and whether a restore happened is in the outcome.
  if (!CreateWindowAndControls(owner)) {
    return Status::IoError(
        Tr("No se pudo abrir la ventana de las copias. Cierre otros programas "
           "y vuelva a intentarlo."));
  }
  Status st = LoadBackups();
  if (!st.ok()) {
    Destroy();
    return st;
  }
  FillList();
  // The first focus goes to Cancel when there is nothing to restore, otherwise to the list.
  win::RunModalLoop(hwnd(), owner_, backups_.empty() ? cancel_button_ : list_,
                    done_);
  Destroy();
  return Status::OK();
}

LRESULT TRestaurarCopia::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case DM_GETDEFID:
      // Names Restore as the default button, so Enter presses it.
      return MAKELRESULT(ids::kRestoreButton, DC_HASDEFID);
    case WM_COMMAND:
      if (HIWORD(wp) != BN_CLICKED) break;
      if (LOWORD(wp) == ids::kRestoreButton) {
        RestoreButtonClick();
      } else if (LOWORD(wp) == ids::kRestoreCancelButton && !busy_) {
        EndModal();
      }
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      if (hdr->hwndFrom != list_) break;
      if (hdr->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
        // Only state changes, that is selection or focus, update the details; text changes do not.
        if (change->uChanged & LVIF_STATE) SelectionChanged();
      } else if (hdr->code == NM_DBLCLK) {
        RestoreButtonClick();
      }
      return 0;
    }
    case WM_SETCURSOR:
      // Keeps the wait cursor over the client area while busy, even when the pointer moves.
      if (busy_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Closing is refused while a restore is running.
      if (!busy_) EndModal();
      return 0;
    case WM_HELP: {
      // F1 opens the help contents; if that fails, the user only gets a warning.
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

// The outcome is moved out even when ShowModal fails; it stays at its default unless a restore
// succeeded.
Status ShowRestoreDialog(HWND owner, access::Env* env,
                         const std::string& workdir, RestoreOutcome* outcome) {
  TRestaurarCopia dialog(env, workdir);
  Status st = dialog.ShowModal(owner);
  *outcome = std::move(dialog.outcome());
  return st;
}

}  // namespace pontevia::dialogs
