#include <csetjmp>
#include <csignal>

#include "platform/process/FaultGuard.h"

namespace quirn {

namespace {

constexpr int GuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int SignalCount = sizeof GuardedSignals / sizeof GuardedSignals[0];

thread_local sigjmp_buf* t_guard = nullptr;
thread_local int t_signal = 0;

void OnFault(int signal, siginfo_t*, void*) {
    if (!t_guard) {
        // Not ours (another thread): the default action, as if we were not here.
        std::signal(signal, SIG_DFL);
        return;
    }
    t_signal = signal;
    siglongjmp(*t_guard, 1);
}

TFaultKind KindOf(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS: return TFaultKind::fkAccessViolation;
        case SIGILL: return TFaultKind::fkIllegalInstruction;
        case SIGFPE: return TFaultKind::fkDivideByZero;
        default: return TFaultKind::fkOther;
    }
}

// The guard's handlers for the duration of one call; the previous ones after.
class TSignalHandlers {
public:
    TSignalHandlers() {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < SignalCount; ++i) sigaction(GuardedSignals[i], &action, &FPrevious[i]);
    }
    ~TSignalHandlers() {
        for (int i = 0; i < SignalCount; ++i) sigaction(GuardedSignals[i], &FPrevious[i], nullptr);
    }
    TSignalHandlers(const TSignalHandlers&) = delete;
    TSignalHandlers& operator=(const TSignalHandlers&) = delete;

private:
    struct sigaction FPrevious[SignalCount] {};
};

}  // namespace

bool RunGuarded(TGuardedProc proc, void* context, TFault& fault) {
    TSignalHandlers handlers;
    sigjmp_buf guard;
    sigjmp_buf* const outer = t_guard;
    // The signal mask is saved: the jump leaves the handler with its signal
    // still blocked otherwise.
    if (sigsetjmp(guard, 1) != 0) {
        t_guard = outer;
        fault.Code = static_cast<std::uint32_t>(t_signal);
        fault.Kind = KindOf(t_signal);
        return false;
    }
    t_guard = &guard;
    proc(context);
    t_guard = outer;
    return true;
}

}  // namespace quirn
