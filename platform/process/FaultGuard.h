// Calls into foreign code (a plug-in) that cannot take the program down: a
// hardware fault inside the call (an access violation, an illegal or
// privileged instruction, an integer division by zero, ...) ends the call
// and is reported to the caller instead of ending the process.
//
// How: on x86_64 Windows the call runs inside a small function whose unwind
// information names a handler; on i686 Windows the call runs under an
// exception registration record linked into the thread's handler chain. In
// both, the plug-in's own handlers see a fault first; one that reaches ours
// is unwound to the guard. Elsewhere, signal handlers for SIGSEGV, SIGBUS,
// SIGILL and SIGFPE are installed for the call and jump back to the guard.
//
// The code that faulted is left as it stood: whatever it had allocated or
// locked stays so. Callers must not run it again.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace quirn {

enum class TFaultKind { fkAccessViolation, fkIllegalInstruction, fkDivideByZero, fkStackOverflow, fkOther };

struct TFault {
    TFaultKind Kind = TFaultKind::fkOther;
    // The Windows exception code, or the signal number elsewhere.
    std::uint32_t Code = 0;
    // What happened, for the user: "アクセス違反 (C0000005)".
    std::string Description() const;
};

// True where a fault inside a module's loading (its initialisation code)
// can be caught; the POSIX loader holds a lock there that a jump would leave
// taken.
#ifdef _WIN32
inline constexpr bool CanGuardModuleLoading = true;
#else
inline constexpr bool CanGuardModuleLoading = false;
#endif

using TGuardedProc = void (*)(void* context);

#ifdef _WIN32
// The fault that a Windows exception code names.
TFault FaultOfCode(std::uint32_t code);
#endif

// Runs proc(context). True when it returned; false, with fault filled, when
// a hardware fault ended it. proc must not throw.
bool RunGuarded(TGuardedProc proc, void* context, TFault& fault);

// The same for a callable; it should do no more than the foreign call, as
// nothing of its own is unwound when the call faults.
template <class F>
bool RunGuarded(F&& call, TFault& fault) {
    using TCall = std::remove_reference_t<F>;
    return RunGuarded([](void* context) { (*static_cast<TCall*>(context))(); }, &call, fault);
}

}  // namespace quirn
