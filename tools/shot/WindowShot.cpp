// Opens the main window with two pictures loaded and compared, for the
// screenshots of the documentation:
//   window-shot PICTURE1 PICTURE2 [SECONDS [hint|open|view]]
// The plug-ins of the plugins folder beside it are loaded, as a user who
// chose that folder gets them. "hint" rests the mouse on the compare button
// so that its hint shows; "open" opens the picture 1 dialog in PICTURE1's
// folder with that file selected, so that the preview pane shows it; "view"
// opens the full-size view of the extraction beside the window, zoomed in.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

#include <memory>
#include <string>

#include "app/ClipMain.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace {

quirn::TFQuirn* gForm = nullptr;
std::wstring gSelect;

void RestMouseOn(HWND window) {
    RECT r;
    ::GetWindowRect(window, &r);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (r.left + r.right) / 2 * 65535 / (::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = (r.top + r.bottom) / 2 * 65535 / (::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof input);
    ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2));
}

BOOL CALLBACK FindList(HWND window, LPARAM out) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    if (std::wcscmp(name, L"SysListView32") != 0) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// Runs inside the open dialog's loop: selects the picture in its list.
void CALLBACK SelectInDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::GetForegroundWindow(), list = nullptr;
    ::EnumChildWindows(dialog, FindList, reinterpret_cast<LPARAM>(&list));
    if (!list) return;
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = gSelect.c_str();
    const int item = static_cast<int>(::SendMessageW(list, LVM_FINDITEMW, -1, reinterpret_cast<LPARAM>(&find)));
    if (item < 0) return;
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    ::KillTimer(nullptr, id);
}

void CALLBACK OpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::SetTimer(nullptr, 0, 300, SelectInDialog);
    gForm->PathNameButtonClick(&gForm->SrcPathName);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace quirn;
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 3) return 2;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_HOTKEY_CLASS | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    Application().Initialize();
    Application().SetTitle("クィルン");
    auto form = std::make_unique<TFQuirn>(nullptr);
    const std::string plugins = ExtractFilePath(ExeFileName()) + "plugins";
    if (DirectoryExists(plugins) && form->plugin.PicPlugInList().Count() == 0) {
        form->PluginFolder.SetText(plugins);
        form->plugin.LoadPlugIns(IncludeTrailingPathDelimiter(plugins));
    }
    TStringList first, second;
    first.Add(WideToUtf8(argv[1]));
    second.Add(WideToUtf8(argv[2]));
    form->DropSetDstFileDrop(&form->DropSetSrc, first, 0, 0);
    form->DropSetDstFileDrop(&form->DropSetDst, second, 0, 0);
    form->CompButtonClick(&form->CompButton);
    Application().SetMainForm(form.get());
    form->Show();
    ::ShowWindow(form->Handle(), SW_SHOW);
    const std::wstring mode = argc > 4 ? argv[4] : L"";
    gForm = form.get();
    if (mode == L"hint") RestMouseOn(form->CompButton.Handle());
    if (mode == L"view") {
        form->ShowView(TSide::Extraction);
        form->View()->SetBounds(form->Left() + form->Width() + 8, form->Top(), 520, 420);
        form->View()->SetZoom(200);
    }
    if (mode == L"open") {
        const std::string picture = WideToUtf8(argv[1]);
        wchar_t folder[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, folder);
        form->OpenPicture.InitialDir = ExtractFilePath(picture).empty() ? WideToUtf8(folder) : ExtractFilePath(picture);
        gSelect = Utf8ToWide(ExtractFileName(picture));
        ::SetTimer(nullptr, 0, 500, OpenDialog);
    }
    const DWORD end = ::GetTickCount() + 1000 * (argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 4);
    while (::GetTickCount() < end) {
        Application().ProcessMessages();
        ::Sleep(20);
    }
    ::LocalFree(argv);
    return 0;
}
