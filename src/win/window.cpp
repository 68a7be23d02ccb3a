/*
 * Wires C++ window objects to their Win32 windows. CreateHwnd registers the class on first use and
 * passes the object as the creation parameter. Proc stores it in the window's user data at
 * WM_NCCREATE, then routes messages to it, handles the DPI messages itself and clears the link at
 * WM_NCDESTROY. The destructor clears the link before destroying a window that still stands.
 */
#include "win/window.h"

namespace pontevia::win {

namespace {

void RegisterOnce(const WindowClass& window_class, WNDPROC proc) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // A class already registered under this module is kept as is, so later WindowClass values with
  // the same name have no effect.
  if (GetClassInfoExW(instance, window_class.name, &wc)) return;
  wc.style = window_class.style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, window_class.cursor);
  wc.hbrBackground = window_class.background;
  wc.hIcon = window_class.icon;
  wc.hIconSm = window_class.small_icon;
  wc.lpszClassName = window_class.name;
  // A failure shows as the window's creation failing.
  RegisterClassExW(&wc);
}

}  // namespace

Window::~Window() {
  if (!hwnd_) return;
  // The derived object is gone already: the window's last messages go to
  // the system's default handling.
  HWND hwnd = hwnd_;
  // Clearing the user data first makes Proc send the destruction messages to DefWindowProcW, since
  // the derived part of the object no longer exists.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

void Window::Destroy() {
  // Unlike the destructor, this keeps the link, so the object sees WM_DESTROY; WM_NCDESTROY then
  // clears hwnd_.
  if (hwnd_) DestroyWindow(hwnd_);
}

bool Window::CreateHwnd(const WindowClass& window_class,
                        const CreateArgs& args) {
  RegisterOnce(window_class, &Window::Proc);
  // A child's menu handle is its control ID.
  const HMENU menu =
      (args.style & WS_CHILD)
          ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id))
          : nullptr;
  // `this` arrives in Proc as lpCreateParams of WM_NCCREATE.
  const HWND hwnd = CreateWindowExW(
      args.ex_style, window_class.name, WideFromUtf8(args.title).c_str(),
      args.style, args.x, args.y, args.width, args.height, args.parent, menu,
      GetModuleHandleW(nullptr), this);
  if (!hwnd) return false;
  // Read again after creation, once the window has its final place.
  dpi_ = DpiOf(hwnd);
  return true;
}

LRESULT Window::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  return DefaultProc(msg, wp, lp);
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Window::SizeClientTo(int width96, int height96) {
  // The current styles are read so the frame added matches the window as it is; a 400 by 300
  // client at 144 DPI asks for 600 by 450 plus that frame.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const DWORD ex_style =
      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  const SIZE size = WindowSizeForClient(
      Scaled(width96, dpi_), Scaled(height96, dpi_), style, ex_style, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<Window*>(
        reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
    self->dpi_ = DpiOf(hwnd);
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // The few messages before WM_NCCREATE (WM_GETMINMAXINFO) and any after
  // the object let go of the window.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_DPICHANGED: {
      // lp points to the rectangle suggested for the new DPI; the resize it causes reaches
      // OnMessage before dpi() changes.
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // The high word carries the Y DPI, equal to the X DPI in the low word.
      self->dpi_ = HIWORD(wp);
      self->OnDpiChanged(self->dpi_);
      return 0;
    }
    case WM_DPICHANGED_AFTERPARENT:
      // A child window inside a parent that changed DPI (Horalia's window,
      // in commanded mode).
      self->dpi_ = DpiOf(hwnd);
      self->OnDpiChanged(self->dpi_);
      return 0;
  }
  return self->OnMessage(msg, wp, lp);
}

}  // namespace pontevia::win
