/*
 * Implements the editable course grid: a report-mode list view subclassed by ListProc, with a
 * single EDIT control laid over the current cell while a value is typed. rows_ holds what the user
 * sees and stored_ the values last stored, so a record can be restored. dirty_ marks the current
 * record as changed, and PostCurrent stores it through the post callback. Moving to another row,
 * leaving the grid and the dialog's CommitAndPost all pass through CommitEditor and then
 * PostCurrent. The dialog hears of column changes, state changes and tab-outs through the other
 * callbacks, and custom draw colours each cell.
 */
#include "dialogs/courses_grid.h"

#include <commctrl.h>

#include <algorithm>

#include "dialogs/grid_logic.h"
#include "export/working_tables.h"
#include "text/catalogue.h"
#include "win/control_ids.h"

namespace pontevia::dialogs {

namespace {

// The editor is destroyed from the message loop, never from inside its own
// focus or key handling.
constexpr UINT kMsgDestroyEditor = WM_APP + 10;
// Separate subclass ids, so the list and its editor child can each be subclassed with this object
// as data.
constexpr UINT_PTR kListSubclass = 1;
constexpr UINT_PTR kEditorSubclass = 2;

// max_length is both the edit limit and the editable flag.
struct ColumnDef {
  const char* title;
  int width_chars;
  int max_length;  // 0: read-only
};
// Widths in characters, as the table's fields are shown; NIVEL and CURSO are
// as wide as their fields, 5 and 3 characters.
namespace cursost = access::cursost;
constexpr ColumnDef kColumns[kGridColumns] = {
    {text::N_("CÓD.GESTIB"), 10, 0},
    {text::N_("DESCRIPCIÓN"), 40, 0},
    {text::N_("NIVEL"), cursost::kTable.Width(cursost::kNivel),
     cursost::kTable.Width(cursost::kNivel)},
    {text::N_("CURSO"), cursost::kTable.Width(cursost::kCurso),
     cursost::kTable.Width(cursost::kCurso)},
};

// Out-of-range columns count as read-only.
bool Editable(int column) {
  return column >= 0 && column < kGridColumns &&
         kColumns[column].max_length > 0;
}

// Pixel width of s in font, which is selected into dc only for the measurement.
int TextWidth(HDC dc, HFONT font, const std::wstring& s) {
  win::ScopedSelect sel(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

}  // namespace

// Columns start 60 pixels wide; SetFonts gives them their real widths once fonts exist.
bool CoursesGrid::Create(const CreateArgs& args, int dpi, win::Layout* layout) {
  callbacks_ = args.callbacks;
  RECT rc = win::ScaledRect(args.bounds, dpi);
  list_ = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT |
          LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
      rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, args.parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)),
      GetModuleHandleW(nullptr), nullptr);
  if (!list_) return false;
  layout->Add(list_, args.bounds, -1);
  ListView_SetExtendedListViewStyle(list_,
                                    LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  for (int c = 0; c < kGridColumns; ++c) {
    std::wstring title = win::WideFromUtf8(text::Tr(kColumns[c].title));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    col.fmt = LVCFMT_LEFT;
    col.cx = 60;
    col.pszText = title.data();
    col.iSubItem = c;
    SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  // From here on ListProc sees every list message. The subclass is dropped at WM_NCDESTROY.
  SetWindowSubclass(list_, &CoursesGrid::ListProc, kListSubclass,
                    reinterpret_cast<DWORD_PTR>(this));
  return true;
}

void CoursesGrid::SetFonts(HFONT cells, HFONT titles) {
  cell_font_ = cells;
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(cells), TRUE);
  if (HWND header = ListView_GetHeader(list_)) {
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(titles), TRUE);
  }
  if (editor_)
    SendMessageW(editor_, WM_SETFONT, reinterpret_cast<WPARAM>(cells), TRUE);
  win::ScopedGetDC dc(list_);
  // digit is the width of one "0" and pad the width of two; they are the units for column widths.
  const int digit = TextWidth(dc.get(), cells, L"0");
  const int pad = TextWidth(dc.get(), cells, L"00");
  int widths[kGridColumns];
  int total = 0;
  for (int c = 0; c < kGridColumns; ++c) {
    const int title =
        TextWidth(dc.get(), titles,
                  win::WideFromUtf8(text::Tr(kColumns[c].title))) +
        2 * pad;
    // A column takes its characters plus pad, or its title plus pad on both sides, whichever is
    // wider. With a 6-pixel digit, a 5-character field gives 5 × 6 + 12 = 42 pixels, unless its
    // title is wider.
    widths[c] = (std::max)(kColumns[c].width_chars * digit + pad, title);
    total += widths[c];
  }
  // The list view cannot keep a column fixed while it scrolls sideways, so
  // the columns never need to: the description gives up what does not fit
  // beside a vertical scroll bar.
  RECT client;
  GetClientRect(list_, &client);
  // room is the client width less a vertical scroll bar and 2 pixels.
  const int room = client.right - GetSystemMetrics(SM_CXVSCROLL) - 2;
  if (total > room) {
    // With a 6-pixel digit, a total of 600 and a room of 460, a 252-pixel description would drop
    // to 112. It is held at 120 instead, so the columns then overflow.
    widths[1] = (std::max)(widths[1] - (total - room), 20 * digit);
  }
  for (int c = 0; c < kGridColumns; ++c)
    ListView_SetColumnWidth(list_, c, widths[c]);
}

// Any column not matched, out-of-range ones included, yields curso. The row must exist.
std::string& CoursesGrid::Cell(int row, int column) {
  CourseRow& r = rows_[row];
  switch (column) {
    case 0:
      return r.codi;
    case 1:
      return r.descripcio;
    case kColumnNivel:
      return r.nivel;
    default:
      return r.curso;
  }
}

// Writes all four cells of a row from rows_, converting the ANSI strings.
void CoursesGrid::ShowRow(int row) {
  for (int c = 0; c < kGridColumns; ++c) {
    std::wstring text = win::WideFromAnsi(Cell(row, c));
    LVITEMW item{};
    item.iSubItem = c;
    item.pszText = text.data();
    SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  }
}

// Rows outside the list, such as row 0 of an empty grid, are ignored.
void CoursesGrid::RedrawRow(int row) {
  if (row >= 0 && row < static_cast<int>(rows_.size()))
    ListView_RedrawItems(list_, row, row);
}

// Once set, this stays on, and empty editable cells are painted yellow from then on.
void CoursesGrid::MarkMissing() {
  mark_missing_ = true;
  InvalidateRect(list_, nullptr, FALSE);
}

void CoursesGrid::SetRows(std::vector<CourseRow> rows, bool opening) {
  // An open editor is dropped, not committed, because its text belongs to the old rows.
  if (editor_) CancelEditor();
  rows_ = std::move(rows);
  // The rows just read become the stored copy that CancelRecord restores from.
  stored_ = rows_;
  ListView_DeleteAllItems(list_);
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    ShowRow(r);
  }
  // The current row survives a reload, clamped to the new size: row 7 with 5 rows becomes 4, and
  // an empty table gives 0.
  row_ = std::clamp(row_, 0, (std::max)(0, static_cast<int>(rows_.size()) - 1));
  dirty_ = false;
  editing_ = false;
  if (opening && callbacks_.column_entered) callbacks_.column_entered();
  if (!rows_.empty()) ListView_EnsureVisible(list_, row_, FALSE);
  // If the grid already has the focus, the current record goes straight into editing, as on
  // entering.
  if (GetFocus() == list_) GridEnter();
  if (callbacks_.state_changed) callbacks_.state_changed();
}

// Stores only when dirty_ is set. On failure it returns before clearing dirty_ and editing_, so
// the record stays changed; stored_ is updated only after success.
Status CoursesGrid::PostCurrent() {
  if (rows_.empty()) return Status::OK();
  if (dirty_) {
    if (callbacks_.post)
      PONTEVIA_RETURN_IF_ERROR(callbacks_.post(row_, rows_[row_]));
    stored_[row_] = rows_[row_];
    dirty_ = false;
  }
  editing_ = false;
  return Status::OK();
}

Status CoursesGrid::MoveToCell(int row, int column) {
  if (rows_.empty()) return Status::OK();
  // Targets are clamped, so moves that overshoot stop at the edges.
  row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
  column = std::clamp(column, 0, kGridColumns - 1);
  // The typed value goes into rows_ before any store, so the post below includes it.
  CommitEditor(true);
  if (row != row_) {
    // Moving to another record stores the changed one first, and stays put
    // when it cannot be stored.
    PONTEVIA_RETURN_IF_ERROR(PostCurrent());
    const int old = row_;
    row_ = row;
    RedrawRow(old);
  }
  if (column != column_) {
    column_ = column;
    // Fires only on a real column change; the dialog hides the forced exit on it.
    if (callbacks_.column_entered) callbacks_.column_entered();
  }
  ListView_EnsureVisible(list_, row_, FALSE);
  RedrawRow(row_);
  if (callbacks_.state_changed) callbacks_.state_changed();
  return Status::OK();
}

Status CoursesGrid::MoveToRow(int row) { return MoveToCell(row, column_); }

// Only marks the record as in editing; no editor is opened.
void CoursesGrid::EditRecord() {
  if (rows_.empty()) return;
  editing_ = true;
  if (callbacks_.state_changed) callbacks_.state_changed();
}

Status CoursesGrid::PostRecord() {
  // The editor is committed first, so its text is part of the stored record.
  CommitEditor(true);
  Status st = PostCurrent();
  RedrawRow(row_);
  if (callbacks_.state_changed) callbacks_.state_changed();
  return st;
}

void CoursesGrid::CancelRecord() {
  if (editor_) CancelEditor();
  if (rows_.empty()) return;
  // Discards every unstored change in the record, not only the open cell's.
  rows_[row_] = stored_[row_];
  dirty_ = false;
  editing_ = false;
  ShowRow(row_);
  if (callbacks_.state_changed) callbacks_.state_changed();
}

Status CoursesGrid::CommitAndPost() {
  // With keep_focus false the focus is not pulled back to the list.
  CommitEditor(false);
  Status st = PostCurrent();
  if (callbacks_.state_changed) callbacks_.state_changed();
  return st;
}

void CoursesGrid::GridEnter() {
  // Entering the grid puts the current record into editing.
  if (!editing_ && !rows_.empty()) editing_ = true;
  RedrawRow(row_);
  if (callbacks_.state_changed) callbacks_.state_changed();
}

void CoursesGrid::GridExit() {
  // Leaving the grid stores the record being edited. A failure has been
  // reported through the post callback; the record stays changed.
  (void)PostCurrent();
  RedrawRow(row_);
  if (callbacks_.state_changed) callbacks_.state_changed();
}

// CellAfterEnter picks the next cell. When it says to leave, or the grid is empty, focus moves on
// through the leave callback.
void CoursesGrid::EnterPressed() {
  const CellMove to = CellAfterEnter(
      row_, column_, static_cast<int>(rows_.size()), kGridColumns);
  if (rows_.empty() || to.leave_grid) {
    if (callbacks_.leave) callbacks_.leave(false);
    return;
  }
  (void)MoveToCell(to.row, to.column);
}

void CoursesGrid::BeginCellEdit(wchar_t first_char) {
  // Opens only on an existing row and an editable column. With an editor already open, a typed
  // character goes into it instead.
  if (rows_.empty() || !Editable(column_)) return;
  if (editor_) {
    if (first_char) SendMessageW(editor_, WM_CHAR, first_char, 0);
    return;
  }
  ListView_EnsureVisible(list_, row_, FALSE);
  RECT rc{};
  ListView_GetSubItemRect(list_, row_, column_, LVIR_BOUNDS, &rc);
  // A typed character replaces the cell's text; F2 or a double click starts from the current
  // value.
  std::wstring text = first_char ? std::wstring(1, first_char)
                                 : win::WideFromAnsi(Cell(row_, column_));
  // The editor is a child of the list, placed one pixel inside the subitem's bounds.
  editor_ = CreateWindowExW(
      0, L"EDIT", text.c_str(),
      WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT, rc.left + 1, rc.top + 1,
      rc.right - rc.left - 1, rc.bottom - rc.top - 1, list_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(win::ids::kCellEditor)),
      GetModuleHandleW(nullptr), nullptr);
  if (!editor_) return;
  SendMessageW(editor_, WM_SETFONT, reinterpret_cast<WPARAM>(cell_font_),
               FALSE);
  // Limits typing to the column's max_length.
  SendMessageW(editor_, EM_LIMITTEXT, kColumns[column_].max_length, 0);
  SetWindowSubclass(editor_, &CoursesGrid::EditorProc, kEditorSubclass,
                    reinterpret_cast<DWORD_PTR>(this));
  editing_ = true;
  SetFocus(editor_);
  // With a typed character the caret goes after it; otherwise the whole value is selected so
  // typing replaces it.
  if (first_char) {
    SendMessageW(editor_, EM_SETSEL, 1, 1);
  } else {
    SendMessageW(editor_, EM_SETSEL, 0, -1);
  }
  if (callbacks_.state_changed) callbacks_.state_changed();
}

void CoursesGrid::CommitEditor(bool keep_focus, bool losing_focus) {
  if (!editor_) return;
  HWND e = editor_;
  // editor_ is cleared first. The SetFocus below makes the editor lose focus, and its WM_KILLFOCUS
  // calls CommitEditor again, which must then return at once.
  editor_ = nullptr;
  std::string text = win::AnsiFromWide(win::WindowTextOf(e));
  std::string& cell = Cell(row_, column_);
  // Only a real change marks the record dirty; closing an unchanged editor leaves dirty_ as it
  // was.
  if (cell != text) {
    cell = text;
    dirty_ = true;
    editing_ = true;
    ShowRow(row_);
  }
  // The list takes the focus only if the editor had it, so focus elsewhere is not taken away.
  if (keep_focus && GetFocus() == e) SetFocus(list_);
  // Hiding the editor while the focus is leaving it would make the system
  // move the focus again, to the grid, and a button being pressed would
  // lose its click: then it just waits for its destruction.
  if (!losing_focus) ShowWindow(e, SW_HIDE);
  // Destruction is posted to the list, so the editor is never destroyed inside its own message
  // handling.
  PostMessageW(list_, kMsgDestroyEditor, reinterpret_cast<WPARAM>(e), 0);
  RedrawRow(row_);
}

// Drops the typed text. The cell keeps its previous value, and unlike CancelRecord the rest of the
// record is untouched.
void CoursesGrid::CancelEditor() {
  if (!editor_) return;
  HWND e = editor_;
  editor_ = nullptr;
  if (GetFocus() == e) SetFocus(list_);
  ShowWindow(e, SW_HIDE);
  PostMessageW(list_, kMsgDestroyEditor, reinterpret_cast<WPARAM>(e), 0);
  RedrawRow(row_);
}

bool CoursesGrid::HandleKey(UINT vk) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const int last_row = static_cast<int>(rows_.size()) - 1;
  // page is the number of rows visible at once, at least 1, so PageUp and PageDown always move.
  const int page =
      (std::max)(1, static_cast<int>(ListView_GetCountPerPage(list_)));
  switch (vk) {
    case VK_LEFT:
      (void)MoveToCell(row_, column_ - 1);
      return true;
    case VK_RIGHT:
      (void)MoveToCell(row_, column_ + 1);
      return true;
    case VK_UP:
      (void)MoveToCell(row_ - 1, column_);
      return true;
    case VK_DOWN:
      (void)MoveToCell(row_ + 1, column_);
      return true;
    case VK_PRIOR:
      (void)MoveToCell(row_ - page, column_);
      return true;
    case VK_NEXT:
      (void)MoveToCell(row_ + page, column_);
      return true;
    case VK_HOME:
      (void)(ctrl ? MoveToCell(0, column_) : MoveToCell(row_, 0));
      return true;
    case VK_END:
      (void)(ctrl ? MoveToCell(last_row, column_)
                  : MoveToCell(row_, kGridColumns - 1));
      return true;
    case VK_RETURN:
      EnterPressed();
      return true;
    case VK_F2:
      BeginCellEdit(0);
      return true;
    case VK_ESCAPE:
      // Escape in the grid undoes the whole record, not just one cell.
      CancelRecord();
      return true;
    // No key adds or removes a course.
    case VK_INSERT:
    case VK_DELETE:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK CoursesGrid::ListProc(HWND hwnd, UINT msg, WPARAM wp,
                                       LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CoursesGrid*>(data);
  // The subclass is removed and list_ cleared as the list goes away.
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, &CoursesGrid::ListProc, kListSubclass);
    self->list_ = nullptr;
    return DefSubclassProc(hwnd, msg, wp, lp);
  }
  bool handled = false;
  LRESULT r = self->OnListMessage(msg, wp, lp, &handled);
  return handled ? r : DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CoursesGrid::OnListMessage(UINT msg, WPARAM wp, LPARAM lp,
                                   bool* handled) {
  *handled = true;
  switch (msg) {
    // Arrows and characters always come to the grid. Return and Escape come only when the dialog
    // manager asks about those keys, so they do not become OK or IDCANCEL while the grid has
    // focus. Tab is not claimed, so it still moves between controls.
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if (m && m->message == WM_KEYDOWN &&
          (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE)) {
        code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_KEYDOWN:
      if (HandleKey(static_cast<UINT>(wp))) return 0;
      // Type-ahead search and the list's own selection keys stay off.
      return 0;
    // Characters below 32, such as Backspace, Enter and Escape, do not open the editor. A
    // printable character on an editable column opens it with that character.
    case WM_CHAR:
      if (wp >= 32 && Editable(column_))
        BeginCellEdit(static_cast<wchar_t>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(list_);
      LVHITTESTINFO hit{};
      // Coordinates pass through short so that positions left of or above the list stay negative.
      hit.pt =
          POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (ListView_SubItemHitTest(list_, &hit) >= 0 && hit.iItem >= 0) {
        // A double click opens the editor only if the move succeeded, that is, if the previous
        // record could be stored.
        if (MoveToCell(hit.iItem, hit.iSubItem).ok() && msg == WM_LBUTTONDBLCLK)
          BeginCellEdit(0);
      }
      return 0;
    }
    // Right clicks only take the focus; the list's own right-click handling is not reached.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetFocus(list_);
      return 0;
    // Default handling runs first, then the record enters editing.
    case WM_SETFOCUS: {
      LRESULT r = DefSubclassProc(list_, msg, wp, lp);
      GridEnter();
      return r;
    }
    case WM_KILLFOCUS: {
      LRESULT r = DefSubclassProc(list_, msg, wp, lp);
      // Focus moving into the cell editor is not leaving the grid; any other target stores the
      // record.
      if (reinterpret_cast<HWND>(wp) != editor_ || !editor_) GridExit();
      return r;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
      // The editor sits at a fixed place over the list, so it is committed before the scroll moves
      // its cell; the scroll itself then runs as usual.
      CommitEditor(true);
      *handled = false;
      return 0;
    // Destroys an editor queued by CommitEditor or CancelEditor.
    case kMsgDestroyEditor:
      DestroyWindow(reinterpret_cast<HWND>(wp));
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CALLBACK CoursesGrid::EditorProc(HWND hwnd, UINT msg, WPARAM wp,
                                         LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CoursesGrid*>(data);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, &CoursesGrid::EditorProc, kEditorSubclass);
    // editor_ is cleared only if it still names this window, since a newer editor may already have
    // replaced it.
    if (self->editor_ == hwnd) self->editor_ = nullptr;
    return DefSubclassProc(hwnd, msg, wp, lp);
  }
  // A committed or cancelled editor waiting for destruction gets only default handling.
  if (hwnd != self->editor_) return DefSubclassProc(hwnd, msg, wp, lp);
  bool handled = false;
  LRESULT r = self->OnEditorMessage(msg, wp, lp, &handled);
  return handled ? r : DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CoursesGrid::OnEditorMessage(UINT msg, WPARAM wp, LPARAM lp,
                                     bool* handled) {
  *handled = true;
  switch (msg) {
    case WM_GETDLGCODE:
      // Claims every key, so Enter, Escape and Tab reach the editor instead of the dialog manager.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_RETURN:
          // Enter commits, then moves on as Enter does in the grid.
          CommitEditor(true);
          EnterPressed();
          return 0;
        case VK_ESCAPE:
          // Escape drops only the open cell's text.
          CancelEditor();
          return 0;
        // Vertical moves commit and navigate; Left and Right stay with the edit control to move
        // the caret.
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
          CommitEditor(true);
          HandleKey(static_cast<UINT>(wp));
          return 0;
        // Tab commits and leaves the grid, backwards with Shift held.
        case VK_TAB:
          CommitEditor(true);
          if (callbacks_.leave) callbacks_.leave(GetKeyState(VK_SHIFT) < 0);
          return 0;
      }
      break;
    case WM_CHAR:
      // The characters that follow Enter, Tab and Escape, already acted on at key down, are kept
      // out of the edit control.
      if (wp == '\r' || wp == '\t' || wp == 0x1B) return 0;
      break;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      // With losing_focus true the editor is not hidden while the focus leaves it; it is only
      // committed and queued for destruction.
      CommitEditor(false, true);
      // Focus going back to the list keeps the grid entered; focus going anywhere else stores the
      // record.
      if (to != list_) GridExit();
      break;
    }
  }
  *handled = false;
  return 0;
}

bool CoursesGrid::OnNotify(const NMHDR* hdr, LRESULT* result) {
  // Handles only the list's custom draw; the dialog passes every other notification on.
  if (hdr->hwndFrom != list_ || hdr->code != NM_CUSTOMDRAW) return false;
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(hdr));
  switch (cd->nmcd.dwDrawStage) {
    // Asks for item and then subitem notifications, so each cell can get its own colours.
    case CDDS_PREPAINT:
      *result = CDRF_NOTIFYITEMDRAW;
      return true;
    case CDDS_ITEMPREPAINT:
      *result = CDRF_NOTIFYSUBITEMDRAW;
      return true;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(cd->nmcd.dwItemSpec);
      const int column = cd->iSubItem;
      const HWND focus = GetFocus();
      const bool focused = focus == list_ || (editor_ && focus == editor_);
      // The list's own selection and focus drawing is switched off; the current cell is shown by
      // the colours below instead.
      cd->nmcd.uItemState &= ~(CDIS_FOCUS | CDIS_SELECTED);
      cd->clrText = RGB(0, 0, 0);
      // Colours by priority: the current cell (system highlight while the grid or its editor has
      // focus, grey otherwise), then marked empty values, then the rest of the current row in pale
      // yellow, then read-only columns in light grey, then white.
      if (row == row_ && column == column_) {
        cd->clrTextBk =
            focused ? GetSysColor(COLOR_HIGHLIGHT) : RGB(192, 192, 192);
        cd->clrText = focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
      } else if (mark_missing_ && Editable(column) &&
                 CellLacksValue(Cell(row, column))) {
        // The yellow of the dialog's notice that levels or courses are missing.
        cd->clrTextBk = RGB(255, 255, 0);
      } else if (row == row_) {
        cd->clrTextBk = RGB(255, 255, 208);
      } else if (!Editable(column)) {
        cd->clrTextBk = RGB(240, 240, 240);
      } else {
        cd->clrTextBk = RGB(255, 255, 255);
      }
      *result = CDRF_NEWFONT;
      // CDRF_NEWFONT makes the list use the changed colours for this subitem.
      return true;
    }
    // Other draw stages are left to the list.
    default:
      *result = CDRF_DODEFAULT;
      return true;
  }
}

}  // namespace pontevia::dialogs
