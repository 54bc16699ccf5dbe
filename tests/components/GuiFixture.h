// A shown form for GUI tests, and real input: messages posted to a window
// and pumped through the application's loop, with modifier keys that
// GetKeyState sees.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/Forms.h"

namespace quirn::test {

// Handles every message waiting now, several rounds, so that posted input,
// the messages it brings and the paints after it are all through.
inline void Pump() {
    for (int i = 0; i < 4; ++i) {
        Application().ProcessMessages();
        ::Sleep(5);
    }
}

// The thread's keyboard state with the given modifiers held; released again
// at the end of the scope.
class THeldKeys {
public:
    explicit THeldKeys(const std::vector<int>& keys) {
        ::GetKeyboardState(FSaved);
        BYTE state[256];
        ::GetKeyboardState(state);
        for (int key : keys) state[key] = 0x80;
        ::SetKeyboardState(state);
    }
    ~THeldKeys() {
        FSaved[VK_CONTROL] = FSaved[VK_SHIFT] = FSaved[VK_MENU] = 0;
        ::SetKeyboardState(FSaved);
    }
    THeldKeys(const THeldKeys&) = delete;
    THeldKeys& operator=(const THeldKeys&) = delete;

private:
    BYTE FSaved[256];
};

// A key press as the keyboard brings it: key down (TranslateMessage makes
// the character), key up.
inline void PressKey(HWND window, WORD key) {
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    ::PostMessageW(window, WM_KEYDOWN, key, 1 | (scan << 16));
    ::PostMessageW(window, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    Pump();
}

inline void TypeText(HWND window, const wchar_t* text) {
    for (; *text; ++text) ::PostMessageW(window, WM_CHAR, *text, 1);
    Pump();
}

// A shown, active form 432 x 368 with the program's font, at (40, 40).
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Initialize();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(40, 40, 0, 0);
        form->SetClientSize(432, 368);
    }
    void TearDown() override {
        form.reset();
        Pump();
    }
    void ShowForm() {
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        ::SetForegroundWindow(form->Handle());
        Pump();
    }

    std::unique_ptr<TForm> form;
};

}  // namespace quirn::test
