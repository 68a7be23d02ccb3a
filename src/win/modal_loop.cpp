/*
 * Runs a nested message loop that keeps a dialog modal until the caller's flag turns true.
 */
#include "win/modal_loop.h"

namespace pontevia::win {

void RunModalLoop(HWND dialog, HWND owner, HWND focus, const bool& done,
                  const std::function<bool(const MSG&)>& intercept) {
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetFocus(focus);
  MSG msg;
  while (!done) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: leave the quit for the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    // IsChild also matches controls nested deeper inside the dialog.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 &&
        (msg.hwnd == dialog || IsChild(dialog, msg.hwnd))) {
      SendMessageW(dialog, WM_HELP, 0, 0);
      continue;
    }
    // Runs before IsDialogMessageW so it can claim keys the dialog handling would otherwise
    // consume.
    if (intercept && intercept(msg)) continue;
    if (IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) EnableWindow(owner, TRUE);
}

}  // namespace pontevia::win
