#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/ProcessExit.h"

namespace quirn {

namespace {
std::atomic<void (*)()> g_hook{nullptr};
void RunHook() {
    if (auto hook = g_hook.exchange(nullptr)) hook();
}
}  // namespace

}  // namespace quirn

// ExitProcess runs no atexit function of the program, but it does detach
// every module, calling the program's own TLS callbacks on the way.
extern "C" void NTAPI QuirnExitTlsCallback(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_DETACH) quirn::RunHook();
}
extern "C" ULONG _tls_index;
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK quirn_exit_tls_callback =
    QuirnExitTlsCallback;

namespace quirn {

void SetProcessExitHook(void (*hook)()) {
    // The TLS directory must be linked for the callback to be called.
    static volatile ULONG tlsIndex = _tls_index;
    (void)tlsIndex;
    static const bool registered = std::atexit(RunHook) == 0;
    (void)registered;
    g_hook = hook;
}

void WriteStdErr(const std::string& text) {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void EndProcessNow(int code) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace quirn
