// Opens the main window with two pictures loaded and compared, for the
// screenshots of the documentation: window-shot PICTURE1 PICTURE2 [SECONDS].
// The plug-ins of the plugins folder beside it are loaded, as a user who
// chose that folder gets them.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "app/ClipMain.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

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
    form->Show();
    ::ShowWindow(form->Handle(), SW_SHOW);
    const DWORD end = ::GetTickCount() + 1000 * (argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 4);
    while (::GetTickCount() < end) {
        Application().ProcessMessages();
        ::Sleep(20);
    }
    ::LocalFree(argv);
    return 0;
}
