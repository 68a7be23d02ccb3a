// The message loop of Pontevia's own modal dialogs (the level and course
// dialog, the restore dialog). They are ordinary top-level windows, not
// dialog templates, so the loop that makes them modal is ours: the owner is
// disabled while the dialog is up, F1 anywhere in the dialog asks for its
// help, and Tab and Enter move between controls as in a dialog box.
#pragma once

#include <windows.h>

#include <functional>

namespace pontevia::win {

// Disables `owner` (when there is one), shows `dialog`, gives `focus` the
// keyboard and runs messages until `done` turns true or the program quits
// (the quit is posted again for the outer loop). `intercept`, when given,
// sees every message first and returns true for those it handled itself.
// The owner is enabled again before returning, so it takes the activation
// when the caller then destroys the dialog.
void RunModalLoop(HWND dialog, HWND owner, HWND focus, const bool& done,
                  const std::function<bool(const MSG&)>& intercept = {});

}  // namespace pontevia::win
