#include <windows.h>

#include <atomic>

#include "platform/process/FaultGuard.h"
#include "platform/process/ProcessExit.h"

namespace quirn {

namespace {

std::atomic<void (*)(const TFault*)> g_hook{nullptr};
// ExitProcess runs no atexit function of the program and (under Wine) no TLS
// callback of it, but it does end the calling thread's fiber-local storage:
// the callback of an index whose value that thread has set runs.
DWORD g_flsIndex = FLS_OUT_OF_INDEXES;

void WINAPI ThreadEnds(void* watching) {
    if (!watching) return;
    if (auto hook = g_hook.load()) hook(nullptr);
}

LONG WINAPI Unhandled(EXCEPTION_POINTERS* exception) {
    if (auto hook = g_hook.load()) {
        const TFault fault = FaultOfCode(exception->ExceptionRecord->ExceptionCode);
        hook(&fault);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// A stack overflow is seen here first, before any handler that would need
// the stack that is no longer there (Wine stops the process for good when
// a frame's handler overflows again).
LONG WINAPI FirstChance(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) Unhandled(exception);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void SetProcessEndHook(void (*hook)(const TFault*)) {
    static const bool installed = [] {
        g_flsIndex = ::FlsAlloc(ThreadEnds);
        ::SetUnhandledExceptionFilter(Unhandled);
        ::AddVectoredExceptionHandler(1, FirstChance);
        // The filter, like the handling of any fault, needs some stack
        // left after a stack overflow.
        ULONG reserve = 64 * 1024;
        ::SetThreadStackGuarantee(&reserve);
        return true;
    }();
    (void)installed;
    g_hook = hook;
}

TWatchProcessEnd::TWatchProcessEnd() : FOuter(nullptr) {
    if (g_flsIndex == FLS_OUT_OF_INDEXES) return;
    FOuter = ::FlsGetValue(g_flsIndex);
    ::FlsSetValue(g_flsIndex, reinterpret_cast<void*>(1));
}

TWatchProcessEnd::~TWatchProcessEnd() {
    if (g_flsIndex != FLS_OUT_OF_INDEXES) ::FlsSetValue(g_flsIndex, FOuter);
}

void EndProcessNow(int code) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace quirn
