#include "spi/PlugInCall.h"

#include <atomic>
#include <memory>

#include "platform/FaultGuard.h"
#include "platform/ProcessExit.h"
#include "spi/CallTimer.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

std::atomic<long long> g_limitMs{0};
// The innermost call under way, of whichever thread made it last.
std::atomic<const TPlugInCallScope*> g_current{nullptr};

std::string Seconds(long long ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000)
                          : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

TCallTimer& ThreadTimer() {
    thread_local std::unique_ptr<TCallTimer> timer = std::make_unique<TCallTimer>();
    return *timer;
}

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

TPlugInCallScope::TPlugInCallScope(const std::string& fileName, const char* entry)
    : FFileName(fileName),
      FEntry(entry),
      FOuter(g_current.exchange(this)) {
    const long long limit = g_limitMs;
    if (limit <= 0) return;
    FTimed = true;
    // Built now: the timer's thread must not take this scope's fields while
    // the call may end it.
    std::string message = "プラグイン " + fileName + " が " + entry +
                          " の実行中に異常終了しました (応答がありません (" + Seconds(limit) +
                          " 秒))。プログラムを終了します。\n";
    ThreadTimer().Arm(std::chrono::milliseconds(limit), [message] {
        WriteStdErr(message);
        EndProcessNow(1);
    });
}

TPlugInCallScope::~TPlugInCallScope() {
    if (FTimed) ThreadTimer().Disarm();
    g_current = FOuter;
}

}  // namespace quirn
