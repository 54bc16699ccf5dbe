// quirn-plughost-<processor>: the plug-in host process. Started by the
// program with the two ends of its channel as its last arguments; it has no
// window and no console, and ends when the program closes the channel.
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "spi/host/HostServer.h"

using namespace quirn;

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    TChannel channel = TChannel::FromArguments(args[args.size() - 2], args[args.size() - 1]);
    if (!channel) return 2;
    return ServePlugIns(channel);
}

}  // namespace

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/Text.h"

// A stack overflow ends this process at once, with its code as the exit
// code, before a handler needs the stack that is gone or a debugger starts.
LONG WINAPI EndOnStackOverflow(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_STACK_OVERFLOW) ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_CONTINUE_SEARCH;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // A plug-in that fails must end this process quietly: no system error
    // box for a missing disk or a damaged module, none for a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::AddVectoredExceptionHandler(1, EndOnStackOverflow);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; argv && i < argc; ++i) args.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
#endif
