#include "spi/PlugInCall.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Console.h"
#include "platform/FaultGuard.h"
#include "platform/ProcessExit.h"
#include "spi/CallTimer.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

std::atomic<long long> g_limitMs{0};
// The innermost call under way, of whichever thread made it last.
std::atomic<const TPlugInCallScope*> g_current{nullptr};

// The deadlines of the calls under way, on every thread, watched by one
// thread of its own that is never joined: it must not be ended by a
// thread's exit, when the loader may be held.
class TDeadlines {
public:
    using TClock = std::chrono::steady_clock;
    using TEntry = std::multimap<TClock::time_point, std::string>::iterator;

    TEntry Add(TClock::time_point deadline, std::string message) {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FStarted) std::thread([this] { Watch(); }).detach(), FStarted = true;
        const TEntry entry = FEntries.emplace(deadline, std::move(message));
        FChanged.notify_all();
        return entry;
    }
    void Remove(TEntry entry) {
        std::lock_guard<std::mutex> lock(FLock);
        FEntries.erase(entry);
    }

private:
    // Ends the program when the earliest deadline passes.
    [[noreturn]] void Watch() {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            if (FEntries.empty()) {
                FChanged.wait(lock);
                continue;
            }
            // A copy: the entry may go while the thread waits.
            const TClock::time_point deadline = FEntries.begin()->first;
            if (TClock::now() < deadline) {
                FChanged.wait_until(lock, deadline);
                continue;
            }
            WriteStdErr(FEntries.begin()->second);
            EndProcessNow(1);
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::multimap<TClock::time_point, std::string> FEntries;
    bool FStarted = false;
};

// Made once and never destroyed: its thread outlives every static.
TDeadlines& Deadlines() {
    static TDeadlines* deadlines = new TDeadlines;
    return *deadlines;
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
    std::string message = "プラグイン " + fileName + " が " + entry +
                          " の実行中に異常終了しました (応答がありません (" +
                          SecondsText(std::chrono::milliseconds(limit)) + " 秒))。プログラムを終了します。\n";
    FDeadline = Deadlines().Add(std::chrono::steady_clock::now() + std::chrono::milliseconds(limit), message);
}

TPlugInCallScope::~TPlugInCallScope() {
    if (FTimed) Deadlines().Remove(std::any_cast<TDeadlines::TEntry>(FDeadline));
    g_current = FOuter;
}

}  // namespace quirn
