#include "ui/Hints.h"

#include <commctrl.h>

#include "platform/Text.h"
#include "ui/Forms.h"

namespace quirn {

namespace {

// The fields common to comctl32 5 and 6, so that programs without the
// visual-styles manifest (the tests) get hints too.
TOOLINFOW ToolInfo(HWND control) {
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // The message loop relays the mouse (Relay), so the tooltip need not
    // subclass the control's window.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = ::GetParent(control) ? ::GetParent(control) : control;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    return info;
}

}  // namespace

bool THintWindow::HandleNeeded() {
    if (FTooltip) return true;
    // Owned by the application window, so that it never has a task bar
    // button of its own and goes with the application.
    FTooltip.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Application().Handle(),
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr));
    if (!FTooltip) return false;
    // A maximum width makes the tooltip honour line breaks; the screen's
    // width keeps it from wrapping anywhere else.
    ::SendMessageW(FTooltip.get(), TTM_SETMAXTIPWIDTH, 0, ::GetSystemMetrics(SM_CXSCREEN));
    return true;
}

void THintWindow::SetHint(HWND control, const std::string& text) {
    Remove(control);
    if (text.empty() || !HandleNeeded()) return;
    // The hint is written in the controls' own font, which has the glyphs
    // of the window's language.
    if (const LRESULT font = ::SendMessageW(control, WM_GETFONT, 0, 0))
        ::SendMessageW(FTooltip.get(), WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    std::wstring wide = Utf8ToWide(text);
    TOOLINFOW info = ToolInfo(control);
    info.lpszText = wide.data();
    ::SendMessageW(FTooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void THintWindow::Remove(HWND control) {
    if (!FTooltip) return;
    TOOLINFOW info = ToolInfo(control);
    ::SendMessageW(FTooltip.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void THintWindow::Relay(const MSG& msg) {
    if (!FTooltip) return;
    switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: {
            MSG copy = msg;
            ::SendMessageW(FTooltip.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: Hide(); break;
        default: break;
    }
}

void THintWindow::Hide() {
    if (FTooltip) ::SendMessageW(FTooltip.get(), TTM_POP, 0, 0);
}

THintWindow& HintWindow() {
    static THintWindow hints;
    return hints;
}

}  // namespace quirn
