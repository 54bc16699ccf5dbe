// Time limits on calls into foreign code: a plug-in in this process, or a
// plug-in host process. A call holds a TDeadline for as long as it runs; one
// watcher thread for all of them, started with the first deadline and never
// ended, runs the action of each deadline that passes before its call has
// finished. The action ends what hangs (the plug-in host process, or this
// program) and must be quick; deadlines of other calls wait while it runs.
// The watcher is never joined: it must not wait on a thread's exit while
// the loader may be held, and it outlives every static.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quirn {

// A limit as messages give it: "5", "1.5".
std::string SecondsText(std::chrono::milliseconds limit);
// Why a call failed that outlasted limit: "応答がありません (5 秒)".
std::string NoAnswerReason(std::chrono::milliseconds limit);

class TDeadline {
public:
    // Runs action on the watcher's thread when limit passes before Finish.
    // A limit of zero or less is no limit.
    TDeadline(std::chrono::milliseconds limit, std::function<void()> action);
    ~TDeadline() { Finish(); }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

    // Ends the watch; true when the limit had passed. An action under way
    // has finished by the time it returns.
    bool Finish();

private:
    std::uint64_t FTicket = 0;  // 0: not watched (no limit, or finished)
    bool FPassed = false;
};

}  // namespace quirn
