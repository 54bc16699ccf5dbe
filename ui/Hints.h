// The hint display: one tooltip window for the whole application, as the
// platform's programs have it. A windowed control with a hint registers its
// window here; the tooltip then shows the hint when the mouse rests on the
// control (after the system's hover time, the double-click time, 500 ms by
// default), and hides it when the mouse leaves, a button is pressed, a key
// is pressed or after the system's automatic-pop time (ten times the
// double-click time). The application's message loop hands it the mouse and
// key messages (Relay), as the platform's hint display is fed. Line breaks in a hint start new lines; a hint wraps at
// nothing else.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Handles_win.h"

namespace quirn {

class THintWindow {
public:
    // Registers (or re-registers) the hint of a control's window; an empty
    // text removes it.
    void SetHint(HWND control, const std::string& text);
    void Remove(HWND control);
    // Mouse messages go to the tooltip; a key hides the hint.
    void Relay(const MSG& msg);
    // Hides a hint that shows now.
    void Hide();
    // The tooltip window, or null before the first hint.
    HWND Handle() const { return FTooltip.get(); }

private:
    bool HandleNeeded();
    TWindowHandle FTooltip;
};

// The application's one hint display.
THintWindow& HintWindow();

}  // namespace quirn
