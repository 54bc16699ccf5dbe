// Drives a real modal dialog of this thread from inside its own message
// loop: a timer waits for the dialog to show, hands it to the test, and then
// presses the button the test names.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quirn::test {

// What a test does with the dialog: look at it, act on it, then name the
// button to press (IDOK or IDCANCEL), or 0 to be called again at the next
// tick (while the dialog is still getting ready).
using TDialogAction = std::function<int(HWND dialog)>;

struct TDialogRun {
    TDialogAction action;
    bool acted = false;
    int ticks = 0;
};

inline TDialogRun& CurrentDialogRun() {
    static TDialogRun run;
    return run;
}

inline BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

inline void CALLBACK DialogTick(HWND, UINT, UINT_PTR id, DWORD) {
    TDialogRun& run = CurrentDialogRun();
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
    const bool giveUp = ++run.ticks >= 200;
    if (!dialog && !giveUp) return;
    if (!dialog) {
        ::KillTimer(nullptr, id);
        ADD_FAILURE() << "the dialog did not show";
        return;
    }
    int button = run.action(dialog);
    if (button == 0 && !giveUp) return;
    if (button == 0) button = IDCANCEL;
    ::KillTimer(nullptr, id);
    run.acted = true;
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

// Runs show() (which opens the dialog and returns when it has closed) with
// action applied to the dialog once it shows.
template <class Show>
auto RunRealDialog(Show&& show, TDialogAction action) {
    CurrentDialogRun() = {std::move(action), false, 0};
    ::SetTimer(nullptr, 0, 50, DialogTick);
    auto result = show();
    EXPECT_TRUE(CurrentDialogRun().acted);
    return result;
}

}  // namespace quirn::test
