#include "spi/PlugInCall.h"

#include <atomic>

#include "platform/process/Console.h"
#include "platform/process/FaultGuard.h"
#include "platform/process/ProcessExit.h"
#include "spi/PlugInMessages.h"

namespace quirn {

namespace {

std::atomic<long long> g_limitMs{0};
// The innermost call under way, of whichever thread made it last.
std::atomic<const TPlugInCallScope*> g_current{nullptr};

}  // namespace

void ReportEndDuringCall(const TFault* fault);

void SetInProcessCallLimit(std::chrono::milliseconds limit) { g_limitMs = limit.count(); }

// The process ends while a plug-in call is under way: by the plug-in's own
// exit, or by a fault that nothing handled (a stack overflow).
void ReportEndDuringCall(const TFault* fault) {
    const TPlugInCallScope* call = g_current.load();
    if (!call) return;
    WriteStdErr(fault ? PlugInFaultMessage(call->FFileName, call->FEntry, fault->Description()) + "\n"
                      : "プラグイン " + call->FFileName + " が " + call->FEntry +
                            " の実行中にプログラムを終了させました。この終了は失敗として扱います。\n");
    EndProcessNow(1);
}

void GuardProcessExitDuringPlugInCalls() { SetProcessEndHook(ReportEndDuringCall); }

// Nothing in the process can end a call that hangs: its deadline ends the
// program.
TPlugInCallScope::TPlugInCallScope(const std::string& fileName, const char* entry)
    : FFileName(fileName),
      FEntry(entry),
      FOuter(g_current.exchange(this)) {
    const std::chrono::milliseconds limit(g_limitMs.load());
    if (limit.count() <= 0) return;
    const std::string message =
        PlugInFaultHead(fileName, entry, NoAnswerReason(limit)) + "。プログラムを終了します。\n";
    FDeadline.emplace(limit, [message] {
        WriteStdErr(message);
        EndProcessNow(1);
    });
}

TPlugInCallScope::~TPlugInCallScope() {
    FDeadline.reset();
    g_current = FOuter;
}

}  // namespace quirn
