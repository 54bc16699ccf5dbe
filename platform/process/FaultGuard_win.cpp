#include <windows.h>

#include <float.h>

#include "platform/process/FaultGuard.h"

namespace quirn {

namespace {

thread_local DWORD t_faultCode = 0;

TFaultKind KindOf(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT: return TFaultKind::fkAccessViolation;
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION: return TFaultKind::fkIllegalInstruction;
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return TFaultKind::fkDivideByZero;
        case EXCEPTION_STACK_OVERFLOW: return TFaultKind::fkStackOverflow;
        default: return TFaultKind::fkOther;
    }
}

// Faults of the processor, as opposed to exceptions raised on purpose (C++
// throws, RaiseException) and to a stack overflow, after which there is no
// stack left to recover on (ProcessExit.h reports that one).
bool IsHardwareFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW: return true;
        default: return false;
    }
}

constexpr DWORD UnwindFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

}  // namespace

#if defined(__x86_64__)

// x86_64: handlers are found through each function's unwind information, so
// the guard is a function of its own whose unwind information names
// QuirnGuardHandler. quirn_guarded_call(proc, context) returns 0 after the
// call; a fault unwinds to quirn_guard_resume with 1 in rax.
extern "C" {
int quirn_guarded_call(TGuardedProc proc, void* context);
void quirn_guard_resume();
EXCEPTION_DISPOSITION QuirnGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, DISPATCHER_CONTEXT* dispatch);
}

asm(R"(
    .text
    .globl quirn_guarded_call
    .globl quirn_guard_resume
    .def quirn_guarded_call; .scl 2; .type 32; .endef
    .seh_proc quirn_guarded_call
quirn_guarded_call:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler QuirnGuardHandler, @except
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    xorl %eax, %eax
quirn_guard_resume:
    addq $40, %rsp
    retq
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION QuirnGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                   DISPATCHER_CONTEXT* dispatch) {
    if ((record->ExceptionFlags & UnwindFlags) || !IsHardwareFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    t_faultCode = record->ExceptionCode;
    // Unwinds the frames below the guard (running the plug-in's own
    // termination handlers) and resumes the guard with the result 1.
    ::RtlUnwindEx(frame, reinterpret_cast<void*>(&quirn_guard_resume), record, reinterpret_cast<void*>(1),
                  dispatch->ContextRecord, dispatch->HistoryTable);
    return ExceptionContinueSearch;
}

static bool CallGuarded(TGuardedProc proc, void* context) { return quirn_guarded_call(proc, context) == 0; }

#elif defined(__i386__)

// i686: handlers are a chain of registration records on the stack, headed
// at fs:[0]. The guard links one in for the call; its handler unwinds the
// records below it and jumps back into the guard.
namespace {

struct TGuardFrame {
    EXCEPTION_REGISTRATION_RECORD Record;  // first: the handler receives its address
    void* Resume[5];                       // for __builtin_setjmp / __builtin_longjmp
};

// RtlUnwind may leave ebx, esi and edi changed; they are declared clobbered.
void UnwindTo(void* frame, EXCEPTION_RECORD* record) {
    asm volatile(
        "pushl $0\n\t"
        "pushl %1\n\t"
        "pushl $0\n\t"
        "pushl %0\n\t"
        "call _RtlUnwind@16"
        : "+a"(frame), "+c"(record)
        :
        : "ebx", "esi", "edi", "edx", "memory", "cc");
}

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if ((record->ExceptionFlags & UnwindFlags) || !IsHardwareFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    t_faultCode = record->ExceptionCode;
    TGuardFrame* volatile guard = static_cast<TGuardFrame*>(frame);
    UnwindTo(frame, record);
    __builtin_longjmp(guard->Resume, 1);
}

// The head of the thread's handler chain, fs:[0].
EXCEPTION_REGISTRATION_RECORD* ChainHead() {
    EXCEPTION_REGISTRATION_RECORD* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void SetChainHead(EXCEPTION_REGISTRATION_RECORD* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

}  // namespace

static bool __attribute__((noinline)) CallGuarded(TGuardedProc proc, void* context) {
    TGuardFrame guard{};
    guard.Record.Next = ChainHead();
    guard.Record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&GuardHandler);
    SetChainHead(&guard.Record);
    const bool returned = __builtin_setjmp(guard.Resume) == 0;
    if (returned) proc(context);
    SetChainHead(guard.Record.Next);
    return returned;
}

#else
#error "no fault guard for this processor"
#endif

TFault FaultOfCode(std::uint32_t code) {
    TFault fault;
    fault.Code = code;
    fault.Kind = KindOf(code);
    return fault;
}

bool RunGuarded(TGuardedProc proc, void* context, TFault& fault) {
    if (CallGuarded(proc, context)) return true;
    // A fault in the middle of a floating-point sequence may leave the unit
    // in any state.
    ::_fpreset();
    fault.Code = t_faultCode;
    fault.Kind = KindOf(t_faultCode);
    return false;
}

}  // namespace quirn
