// The program entry: no command line is read.
#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "app/ClipMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace quirn;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_HOTKEY_CLASS | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    Application().Initialize();
    Application().SetTitle("クィルン");
    auto form = std::make_unique<TFQuirn>(nullptr);
    Application().SetMainForm(form.get());
    Application().Run();
    form.reset();
    return 0;
}
