// The program as it starts and runs: Quirn.exe, copied into a folder of its
// own with a settings file written there, is started as a process of its
// own and looked at from outside, as the task bar, Alt+Tab and a user see it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring UserName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    ::GetUserNameW(name, &size);
    return name;
}

std::string Bytes(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

template <class Done>
bool WaitFor(Done&& done) {
    for (int i = 0; i < 250 && !done(); ++i) ::Sleep(20);
    return done();
}

class RunningQuirn {
public:
    // Starts the program with settings (the bytes of Quirn.ini; none when empty).
    explicit RunningQuirn(const std::string& settings = {}) {
        fs::copy_file(fs::u8path(QUIRN_EXE), fs::u8path(FDir.Path("Quirn.exe")));
        if (!settings.empty()) std::ofstream(fs::u8path(IniPath()), std::ios::binary) << settings;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + quirn::Utf8ToWide(FDir.Path("Quirn.exe")) + L"\"";
        FStarted = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                    &FProcess);
        if (!FStarted) return;
        ::WaitForInputIdle(FProcess.hProcess, 10000);
        WaitFor([this] { return MainForm() && ::IsWindowVisible(MainForm()); });
    }
    ~RunningQuirn() {
        if (!FStarted) return;
        if (::WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) Close();
        if (::WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(FProcess.hProcess, 1);
        ::CloseHandle(FProcess.hThread);
        ::CloseHandle(FProcess.hProcess);
    }
    RunningQuirn(const RunningQuirn&) = delete;
    RunningQuirn& operator=(const RunningQuirn&) = delete;

    bool Started() const { return FStarted; }
    std::string IniPath() const { return FDir.Path("Quirn.ini"); }

    std::vector<HWND> TopLevelWindows() const {
        struct Search {
            DWORD process;
            std::vector<HWND> found;
            static BOOL CALLBACK Visit(HWND window, LPARAM data) {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                if (process == s->process) s->found.push_back(window);
                return TRUE;
            }
        } search{FProcess.dwProcessId, {}};
        ::EnumWindows(&Search::Visit, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The windows that get a task bar button and an Alt+Tab entry: shown,
    // not tool windows, and unowned or marked as application windows.
    std::vector<HWND> TaskBarWindows() const {
        std::vector<HWND> buttons;
        for (HWND w : TopLevelWindows()) {
            const LONG ex = ::GetWindowLongW(w, GWL_EXSTYLE);
            if (!::IsWindowVisible(w) || (ex & WS_EX_TOOLWINDOW)) continue;
            if (::GetWindow(w, GW_OWNER) && !(ex & WS_EX_APPWINDOW)) continue;
            buttons.push_back(w);
        }
        return buttons;
    }

    HWND MainForm() const {
        for (HWND w : TopLevelWindows())
            if (WindowText(w) == L"Quirn") return w;
        return nullptr;
    }

    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return ::GetGUIThreadInfo(FProcess.dwThreadId, &info) ? info.hwndFocus : nullptr;
    }

    // Closes the main window as its close box does and waits for the end.
    bool Close() {
        ::PostMessageW(MainForm(), WM_CLOSE, 0, 0);
        return ::WaitForSingleObject(FProcess.hProcess, 10000) == WAIT_OBJECT_0;
    }

private:
    TempDir FDir;
    PROCESS_INFORMATION FProcess{};
    bool FStarted = false;
};

// The window rectangle's top-left corner, in screen coordinates.
POINT TopLeft(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return {r.left, r.top};
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(StartUp, OneTaskBarButtonTitledWithTheApplicationBringsTheWindowBack) {
    RunningQuirn quirn;
    ASSERT_TRUE(quirn.Started());
    HWND form = quirn.MainForm();
    ASSERT_TRUE(form);
    const std::vector<HWND> buttons = quirn.TaskBarWindows();
    ASSERT_EQ(buttons.size(), 1u);
    HWND button = buttons[0];
    EXPECT_EQ(WindowText(button), L"クィルン");

    // The task bar's commands on the button: minimise, restore, activate.
    ::PostMessageW(button, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(form) && ::IsIconic(button); })) << "not minimised";
    ::PostMessageW(button, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(form) && !::IsIconic(button); })) << "not restored";
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == form; })) << "not active after restoring";

    // Chosen on the task bar while another window is in front.
    HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                   nullptr, nullptr);
    ::SetForegroundWindow(other);
    ASSERT_EQ(::GetForegroundWindow(), other);
    ::SetForegroundWindow(button);
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == form; })) << "the button did not bring the window";
    ::DestroyWindow(other);
    EXPECT_TRUE(quirn.Close());
}

TEST(StartUp, TheFocusStartsInTheFirstPathField) {
    RunningQuirn quirn;
    ASSERT_TRUE(quirn.Started());
    ASSERT_TRUE(WaitFor([&] { return quirn.Focus() != nullptr; }));
    HWND focus = quirn.Focus();
    ASSERT_EQ(::GetAncestor(focus, GA_ROOT), quirn.MainForm());
    RECT r;
    ::GetWindowRect(focus, &r);
    ::MapWindowPoints(HWND_DESKTOP, quirn.MainForm(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 8);  // SrcPathName's place
    EXPECT_EQ(r.top, 24);
}

TEST(StartUp, ASavedPlaceOffEveryScreenOpensAtTheCorner) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    const struct {
        long long top, left;
        bool kept;
    } cases[] = {
        {-32000, -32000, false},
        {5000, 5000, false},
        {2147483647, 2147483647, false},
        {-2147483647 - 1, 0, false},
        {0, width + 10, false},
        {height - 40, width - 40, true},  // partly on the screen: where the user put it
        {100, 150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + ", " + std::to_string(c.left));
        const std::string ini = "[" + quirn::WideToUtf8(UserName()) + "]\r\nFQuirnTop=" + std::to_string(c.top) +
                                "\r\nFQuirnLeft=" + std::to_string(c.left) + "\r\n";
        RunningQuirn quirn(ini);
        ASSERT_TRUE(quirn.MainForm());
        const POINT at = TopLeft(quirn.MainForm());
        EXPECT_EQ(at.x, c.kept ? c.left : 0);
        EXPECT_EQ(at.y, c.kept ? c.top : 0);
    }
}

// Settings files in UTF-16 (Notepad's "Unicode") and in the ANSI code page
// are read, and written back whole in their own encoding.
TEST(StartUp, SettingsInUtf16AndTheAnsiCodePageSurviveARun) {
    const std::wstring name = UserName();
    const std::u16string user(name.begin(), name.end());
    const std::string utf16 =
        "\xFF\xFE" + Bytes(u"[" + user + u"]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\nBGColor=clRed\r\n");
    // The ANSI form by hand: Shift-JIS on a Japanese system, Windows-1252 on
    // a Western one.
    std::string ansiFolder, shown;
    if (::GetACP() == 932) {
        ansiFolder = "C:\\\x83\x76\x83\x89\x83\x4F\x83\x43\x83\x93\\";
        shown = "C:\\プラグイン\\";
    } else if (::GetACP() == 1252) {
        ansiFolder = "C:\\Caf\xE9\\";
        shown = "C:\\Café\\";
    }
    struct Case {
        const char* name;
        std::string file;
        std::string folder;
    };
    std::vector<Case> cases{{"UTF-16", utf16, "C:\\プラグイン\\"}};
    if (!ansiFolder.empty()) {
        std::string ansiUser;
        for (const wchar_t c : name) ansiUser += static_cast<char>(c);  // an ASCII name in the tests
        cases.push_back(
            {"ANSI", "[" + ansiUser + "]\r\nPluginFolder=" + ansiFolder + "\r\nReverse=1\r\nBGColor=clRed\r\n", shown});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", code page " + std::to_string(::GetACP()));
        RunningQuirn quirn(c.file);
        ASSERT_TRUE(quirn.MainForm());
        // The field shows the value exactly.
        HWND field = ::ChildWindowFromPointEx(quirn.MainForm(), POINT{230, 230}, CWP_SKIPINVISIBLE);
        wchar_t text[256] = {};
        ::SendMessageW(field, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(quirn::WideToUtf8(text), c.folder);
        ASSERT_TRUE(quirn.Close());
        // Written back unchanged: the same encoding, the same bytes (the
        // window stands where the settings left it: at the corner).
        const std::string before = c.file;
        std::string expected = before;
        if (c.file == utf16) {
            expected = "\xFF\xFE" + Bytes(u"[" + user +
                                          u"]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\nBGColor=clRed\r\n"
                                          u"FQuirnTop=0\r\nFQuirnLeft=0\r\n");
        } else {
            expected += "FQuirnTop=0\r\nFQuirnLeft=0\r\n";
        }
        EXPECT_EQ(FileBytes(quirn.IniPath()), expected);
    }
}
