// The record navigator above the courses grid: ten picture buttons in a row
// (first, prior page, prior, next, next page, last, edit, post, cancel,
// refresh), each with its hint. The buttons never take the focus, so
// pressing one leaves the grid's editing as it was. A stepping button held
// down repeats, first after 500 ms, then every 100 ms. A press reaches the
// parent as WM_COMMAND/BN_CLICKED with the button's ID.
#pragma once

#include <windows.h>

#include <array>

#include "dialogs/grid_logic.h"
#include "win/win_util.h"
#include "win/window.h"

namespace pontevia::dialogs {

// One button of the navigator, drawn as a push button with its glyph.
class NavigatorButton : public win::Window {
 public:
  bool Create(HWND parent, int id, NavButton kind, const char* hint,
              const win::Bounds& bounds, int dpi);

 private:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint();
  bool CursorInside() const;
  // Tells the parent the button was pressed.
  void Fire();

  NavButton kind_ = NavButton::kFirst;
  bool pressed_ = false;   // mouse held down on the button
  bool tracking_ = false;  // mouse captured since the press
};

class Navigator {
 public:
  struct CreateArgs {
    HWND parent = nullptr;
    HWND tooltip_owner = nullptr;  // the dialog
    int first_id = 0;    // IDs first_id .. first_id + 9, in NavButton order
    win::Bounds bounds;  // the whole bar; each button is a tenth of it
  };

  bool Create(const CreateArgs& args, int dpi, win::Layout* layout);
  void SetEnabled(const std::array<bool, kNavButtonCount>& enabled);
  HWND button(NavButton b) const {
    return buttons_[static_cast<int>(b)].hwnd();
  }

 private:
  std::array<NavigatorButton, kNavButtonCount> buttons_;
  HWND tooltip_ = nullptr;
};

}  // namespace pontevia::dialogs
