// A time limit for calls into foreign code: armed before the call and
// disarmed after it, it runs its action on a thread of its own when the
// call outlasts the limit. The action ends what hangs (a helper process, or
// this program); the caller learns from Disarm whether it ran.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quirn {

// A limit as messages give it: "5", "1.5".
inline std::string SecondsText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

class TCallTimer {
public:
    TCallTimer();
    ~TCallTimer();
    TCallTimer(const TCallTimer&) = delete;
    TCallTimer& operator=(const TCallTimer&) = delete;

    // Runs action after limit unless Disarm comes first. A limit of zero
    // or less means no limit.
    void Arm(std::chrono::milliseconds limit, std::function<void()> action);
    // False when the limit passed and the action ran; it has finished by
    // the time Disarm returns.
    bool Disarm();

private:
    void Watch();

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FArmed = false;
    bool FExpired = false;
    bool FRunning = false;  // the action is under way
    bool FStopping = false;
    std::chrono::steady_clock::time_point FDeadline;
    std::function<void()> FAction;
    std::thread FThread;
};

// Arms timer for the life of a scope; Expired() after the scope's call.
class TTimedCall {
public:
    TTimedCall(TCallTimer& timer, std::chrono::milliseconds limit, std::function<void()> action) : FTimer(timer) {
        FTimer.Arm(limit, std::move(action));
    }
    ~TTimedCall() { Finish(); }
    TTimedCall(const TTimedCall&) = delete;
    TTimedCall& operator=(const TTimedCall&) = delete;
    // Disarms the timer; true when the limit had passed.
    bool Finish() {
        if (!FDone) FExpired = !FTimer.Disarm(), FDone = true;
        return FExpired;
    }

private:
    TCallTimer& FTimer;
    bool FDone = false;
    bool FExpired = false;
};

}  // namespace quirn
