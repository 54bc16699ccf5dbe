// The program entry: no command line is read.
#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "app/ClipMain.h"
#include "platform/process/Console.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace quirn;
    // Whatever standard handles the window was started with are its own:
    // no plug-in prints into them and no program it starts inherits them.
    TakeStandardStreams();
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
