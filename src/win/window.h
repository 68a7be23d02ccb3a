// The base of every window class Pontevia registers itself, top-level
// windows and controls alike. A window is a C++ object that derives from
// Window:
//
//   - its class is registered the first time a window of it is created, and
//     only then;
//   - the object travels as the creation parameter, is kept in the window's
//     user data and receives every message through the virtual OnMessage,
//     from WM_NCCREATE on; WM_NCDESTROY detaches it, so no message reaches an
//     object whose window is gone;
//   - the object owns its window: destroying the object destroys the window
//     if it still stands, and the window's last messages then go to the
//     system's default handling, not to the half-destroyed object;
//   - a move to a monitor of another DPI is answered here once: the window
//     takes the rectangle the system suggests, dpi() changes, and
//     OnDpiChanged lays the contents out again (also when the DPI of a
//     parent in another program changes under a child window).
//
// A new window needs a WindowClass, a call to CreateHwnd, an OnMessage for
// its own messages and, when it scales, an OnDpiChanged.
#pragma once

#include <windows.h>

#include <string>

#include "win/win_util.h"

namespace pontevia::win {

// What the class of a window registers. Windows of one class name share
// what the first of them registered.
struct WindowClass {
  const wchar_t* name = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  const wchar_t* cursor = IDC_ARROW;  // a system cursor
};

class Window {
 public:
  // A window in device pixels; `parent` is the parent of a child window and
  // the owner of a popup.
  struct CreateArgs {
    DWORD style = 0;
    DWORD ex_style = 0;
    std::string title;  // UTF-8
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr;
    int id = 0;  // the control ID of a child window
  };

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  // Null before the window is created and once it has been destroyed.
  HWND hwnd() const { return hwnd_; }
  // The DPI the window is shown at.
  int dpi() const { return dpi_; }

  // Destroys the window now, with every message reaching the object as
  // usual; nothing happens when there is no window.
  void Destroy();

 protected:
  Window() = default;

  // Registers `window_class` if no window of its name has been created yet,
  // then creates the window. False when the system refused it.
  bool CreateHwnd(const WindowClass& window_class, const CreateArgs& args);

  // Every message of the window but WM_NCDESTROY and the DPI changes; what
  // an override does not handle goes to DefaultProc.
  virtual LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);

  // The window now stands at `dpi` (also dpi()): fonts and layout follow.
  virtual void OnDpiChanged(int dpi) {}

  // Sizes the window, frame included, for a client area of the given size
  // at 96 DPI scaled to dpi(), keeping its place.
  void SizeClientTo(int width96, int height96);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  int dpi_ = 96;
};

}  // namespace pontevia::win
