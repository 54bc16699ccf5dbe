/*
 * Each timer owns one watcher thread that sleeps until armed, waits for the deadline and then runs
 * the action with the lock released. Arm and Disarm reach it through one mutex and condition
 * variable. Disarm waits out a running action, and the destructor stops and joins the thread.
 */
#include "spi/CallTimer.h"

namespace quirn {

TCallTimer::TCallTimer() : FThread([this] { Watch(); }) {}

TCallTimer::~TCallTimer() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TCallTimer::Arm(std::chrono::milliseconds limit, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(FLock);
    FArmed = limit.count() > 0;
    FExpired = false;
    FDeadline = std::chrono::steady_clock::now() + limit;
    FAction = std::move(action);
    FChanged.notify_all();
}

bool TCallTimer::Disarm() {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return !FRunning; });
    FArmed = false;
    FAction = nullptr;
    return !FExpired;
}

void TCallTimer::Watch() {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        if (!FArmed) {
            FChanged.wait(lock);
            continue;
        }
        // Waking before the deadline may mean a new Arm or a stop, so the state is checked again.
        if (FChanged.wait_until(lock, FDeadline) != std::cv_status::timeout) continue;
        if (!FArmed || std::chrono::steady_clock::now() < FDeadline) continue;
        FArmed = false;
        FExpired = true;
        FRunning = true;
        std::function<void()> action = std::move(FAction);
        lock.unlock();
        if (action) action();
        lock.lock();
        FRunning = false;
        FChanged.notify_all();
    }
}

}  // namespace quirn
