/*
 * Builds the navigator's ten buttons as self-drawn windows that turn mouse presses into
 * WM_COMMAND/BN_CLICKED sent to their parent. A press captures the mouse. The button looks pushed
 * only while the cursor stays over it, and it fires on release only if the release is inside. The
 * four stepping buttons also start a timer on the press and keep firing while held. Navigator cuts
 * the bar into equal slices, one per button, and registers each button with the layout and a
 * shared tooltip. SetEnabled applies an enabled array in NavButton order, such as the one
 * NavigatorEnabled returns.
 */
#include "dialogs/navigator.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "win/glyphs.h"

namespace pontevia::dialogs {

namespace {

// The first repeat comes 500 ms after the press. From then on the timer is re-armed at 100 ms, so
// a held Next steps about ten records a second.
constexpr UINT kInitialDelayMs = 500;
constexpr UINT kRepeatMs = 100;
constexpr UINT_PTR kRepeatTimer = 1;

// CS_DBLCLKS makes a quick second click arrive as WM_LBUTTONDBLCLK. That message is handled like a
// press, so fast clicking steps once per click.
const win::WindowClass kNavButtonClass{L"PonteviaNavButton", CS_DBLCLKS};

// Indexed by NavButton order. Each hint is both the window text and the tooltip text.
constexpr const char* kHints[kNavButtonCount] = {
    "Move to first record",
    "Move backward 10 records",
    "Move to prior record",
    "Move to next record",
    "Move forward 10 records",
    "Move to last record",
    "Edit current record",
    "Post changes of current record",
    "Cancel changes made to current record",
    "Refresh the contents of the dataset",
};

// Only the stepping buttons repeat: repeating edit, post or cancel would
// mean nothing more than one press.
bool Repeats(NavButton b) {
  return b == NavButton::kPriorPage || b == NavButton::kPrior ||
         b == NavButton::kNext || b == NavButton::kNextPage;
}

}  // namespace

bool NavigatorButton::Create(HWND parent, int id, NavButton kind,
                             const char* hint, const win::Bounds& bounds,
                             int dpi) {
  kind_ = kind;
  const RECT rc = win::ScaledRect(bounds, dpi);
  return CreateHwnd(kNavButtonClass,
                    {WS_CHILD | WS_VISIBLE, 0, hint, rc.left, rc.top,
                     rc.right - rc.left, rc.bottom - rc.top, parent, id});
}

bool NavigatorButton::CursorInside() const {
  POINT pt;
  GetCursorPos(&pt);
  RECT rc;
  GetWindowRect(hwnd(), &rc);
  return PtInRect(&rc, pt) != FALSE;
}

void NavigatorButton::Fire() {
  SendMessageW(GetParent(hwnd()), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(hwnd()), BN_CLICKED),
               reinterpret_cast<LPARAM>(hwnd()));
}

void NavigatorButton::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  RECT rc;
  GetClientRect(hwnd(), &rc);
  DrawFrameControl(dc, &rc, DFC_BUTTON,
                   DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
  // The glyph is a centred square 16/25 of the shorter client side. For example, a 25x25 button
  // gets a 16 px glyph at (4,4)–(20,20).
  const int side = (std::min)(rc.right, rc.bottom) * 16 / 25;
  RECT glyph{(rc.right - side) / 2, (rc.bottom - side) / 2, 0, 0};
  glyph.right = glyph.left + side;
  glyph.bottom = glyph.top + side;
  // While pushed, the glyph shifts one pixel down and right to look sunk.
  if (pressed_) OffsetRect(&glyph, 1, 1);
  // The glyph is kNavFirst plus the button's index, so the glyph list must run in NavButton order.
  win::DrawGlyph(
      dc,
      static_cast<win::Glyph>(static_cast<int>(win::Glyph::kNavFirst) +
                              static_cast<int>(kind_)),
      glyph, IsWindowEnabled(hwnd()) != FALSE);
  EndPaint(hwnd(), &ps);
}

LRESULT NavigatorButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ENABLE:
      // Disabling a held button, for example Next on reaching the last row, drops the press and
      // stops the timer, so it cannot keep firing.
      if (!wp) {
        pressed_ = false;
        KillTimer(hwnd(), kRepeatTimer);
      }
      InvalidateRect(hwnd(), nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      tracking_ = true;
      SetCapture(hwnd());
      InvalidateRect(hwnd(), nullptr, TRUE);
      if (Repeats(kind_))
        SetTimer(hwnd(), kRepeatTimer, kInitialDelayMs, nullptr);
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_) {
        const bool inside = CursorInside();
        // Repaints only when the cursor crosses the edge, not on every move.
        if (inside != pressed_) {
          pressed_ = inside;
          InvalidateRect(hwnd(), nullptr, TRUE);
        }
      }
      return 0;
    case WM_TIMER:
      if (wp == kRepeatTimer) {
        // The first tick re-arms at the faster rate. Ticks while the cursor is off the button fire
        // nothing, but the repeat resumes when the cursor comes back.
        SetTimer(hwnd(), kRepeatTimer, kRepeatMs, nullptr);
        if (pressed_ && IsWindowEnabled(hwnd())) Fire();
      }
      return 0;
    case WM_LBUTTONUP:
      if (tracking_) {
        // Whether this is a click is decided before the state is reset. The parent is told only
        // after the capture is released.
        const bool click = pressed_ && CursorInside();
        tracking_ = false;
        pressed_ = false;
        KillTimer(hwnd(), kRepeatTimer);
        ReleaseCapture();
        InvalidateRect(hwnd(), nullptr, TRUE);
        if (click && IsWindowEnabled(hwnd())) Fire();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is dropped without firing.
      if (tracking_ && reinterpret_cast<HWND>(lp) != hwnd()) {
        tracking_ = false;
        pressed_ = false;
        KillTimer(hwnd(), kRepeatTimer);
        InvalidateRect(hwnd(), nullptr, TRUE);
      }
      return 0;
    case BM_CLICK:
      // Lets keyboard-less callers (and the tests) press the button.
      if (IsWindowEnabled(hwnd())) Fire();
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

bool Navigator::Create(const CreateArgs& args, int dpi, win::Layout* layout) {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, args.tooltip_owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Integer division leaves any remainder unused at the right. For example, 253 px gives ten 25 px
  // buttons.
  const int width = args.bounds.width / kNavButtonCount;
  for (int i = 0; i < kNavButtonCount; ++i) {
    const win::Bounds b{args.bounds.x + i * width, args.bounds.y, width,
                        args.bounds.height};
    NavigatorButton& button = buttons_[i];
    if (!button.Create(args.parent, args.first_id + i,
                       static_cast<NavButton>(i), kHints[i], b, dpi)) {
      return false;
    }
    layout->Add(button.hwnd(), b, -1);
    // A tooltip that failed to open only costs the hints; creation still succeeds.
    if (tooltip_) {
      // TTM_ADDTOOLW copies the text, so this temporary string may end with the iteration.
      std::wstring hint = win::WideFromUtf8(kHints[i]);
      TOOLINFOW ti{};
      ti.cbSize = sizeof(ti);
      // With TTF_IDISHWND, uId is the button's HWND. With TTF_SUBCLASS, the tooltip watches that
      // window's mouse messages itself.
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = args.parent;
      ti.uId = reinterpret_cast<UINT_PTR>(button.hwnd());
      ti.lpszText = hint.data();
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  return true;
}

void Navigator::SetEnabled(const std::array<bool, kNavButtonCount>& enabled) {
  for (int i = 0; i < kNavButtonCount; ++i) {
    const HWND b = buttons_[i].hwnd();
    // Only buttons whose state really changes are toggled, which avoids needless WM_ENABLE
    // repaints.
    if ((IsWindowEnabled(b) != FALSE) != enabled[i])
      EnableWindow(b, enabled[i]);
  }
}

}  // namespace pontevia::dialogs
