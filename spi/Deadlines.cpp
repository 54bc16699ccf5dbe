/*
 * One detached thread serves every TDeadline. The constructor adds an entry, a due time and an
 * action, under a ticket. The thread sleeps until the earliest waiting entry is due and then runs
 * its action. Finish removes the entry by its ticket and says whether the action ran. All state
 * sits in one TWatcher behind one mutex, and one condition variable carries every change both
 * ways: a new entry wakes the thread, and a finished action wakes Remove. An entry goes from
 * waiting to running to passed, and only Remove erases it.
 */
#include "spi/Deadlines.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quirn {

namespace {

using TClock = std::chrono::steady_clock;

class TWatcher {
public:
    std::uint64_t Add(TClock::time_point at, std::function<void()> action);
    // Waits for an action under way; true when the deadline had passed.
    bool Remove(std::uint64_t ticket);

private:
    // wsRunning marks an action under way with the lock dropped. wsPassed keeps a run entry for
    // Remove to report; Earliest picks only wsWaiting entries, so no action runs twice.
    enum TState { wsWaiting, wsRunning, wsPassed };
    struct TEntry {
        TClock::time_point At;
        std::function<void()> Action;
        TState State = wsWaiting;
    };
    using TEntries = std::map<std::uint64_t, TEntry>;

    [[noreturn]] void Watch();
    TEntries::iterator Earliest();
    void Run(std::unique_lock<std::mutex>& lock, TEntries::iterator entry);

    std::mutex FLock;
    std::condition_variable FChanged;
    TEntries FEntries;
    // Tickets start at 1 because TDeadline takes a ticket of 0 to mean not watched.
    std::uint64_t FNext = 1;
    // This is set under FLock, so only the first Add starts the thread, however many threads add
    // at once.
    bool FStarted = false;
};

// Made once and never destroyed: its thread outlives every static.
TWatcher& Watcher() {
    static TWatcher* watcher = new TWatcher;
    return *watcher;
}

std::uint64_t TWatcher::Add(TClock::time_point at, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FStarted) std::thread([this] { Watch(); }).detach(), FStarted = true;
    const std::uint64_t ticket = FNext++;
    FEntries.emplace(ticket, TEntry{at, std::move(action)});
    // Wakes the watcher, so an entry due before the one it sleeps on is not left waiting.
    FChanged.notify_all();
    return ticket;
}

bool TWatcher::Remove(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(FLock);
    const auto entry = FEntries.find(ticket);
    // An action under way has dropped the lock. Waiting until Run marks it passed keeps the entry,
    // and whatever the action touches, alive until the action is done.
    FChanged.wait(lock, [&] { return entry->second.State != wsRunning; });
    const bool passed = entry->second.State == wsPassed;
    FEntries.erase(entry);
    return passed;
}

// This is a linear scan because entries are keyed by ticket, not by time. For example, ticket 1
// due at t+5s and ticket 2 due at t+1s give ticket 2.
TWatcher::TEntries::iterator TWatcher::Earliest() {
    auto earliest = FEntries.end();
    for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry)
        if (entry->second.State == wsWaiting && (earliest == FEntries.end() || entry->second.At < earliest->second.At))
            earliest = entry;
    return earliest;
}

// The action runs without the lock, so that calls may start and finish
// meanwhile; its entry stays until then, as Remove waits for it.
void TWatcher::Run(std::unique_lock<std::mutex>& lock, TEntries::iterator entry) {
    entry->second.State = wsRunning;
    const std::function<void()> action = std::move(entry->second.Action);
    lock.unlock();
    if (action) action();
    lock.lock();
    // The iterator held across the unlock is still valid, because Remove waits while the entry is
    // wsRunning.
    entry->second.State = wsPassed;
    FChanged.notify_all();
}

void TWatcher::Watch() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        const auto entry = Earliest();
        if (entry == FEntries.end()) {
            FChanged.wait(lock);
            continue;
        }
        // A copy: the entry may go while the thread waits.
        const TClock::time_point at = entry->second.At;
        // Any change wakes the wait early and the loop picks again, so an entry added or removed
        // meanwhile is seen. A spurious wake only rechecks.
        if (TClock::now() < at) FChanged.wait_until(lock, at);
        else Run(lock, entry);
    }
}

}  // namespace

std::string SecondsText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    // Whole seconds drop the fraction, and others keep one truncated tenth: 5000 gives "5", 1500
    // gives "1.5", and 1550 also gives "1.5".
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

std::string NoAnswerReason(std::chrono::milliseconds limit) {
    return "応答がありません (" + SecondsText(limit) + " 秒)";
}

TDeadline::TDeadline(std::chrono::milliseconds limit, std::function<void()> action) {
    // A limit of 0 or less leaves FTicket at 0, so Finish never touches the watcher.
    if (limit.count() > 0) FTicket = Watcher().Add(TClock::now() + limit, std::move(action));
}

bool TDeadline::Finish() {
    // std::exchange zeroes the ticket first. A second Finish, such as the destructor's after an
    // explicit call, then returns the stored FPassed without calling Remove.
    if (FTicket != 0) FPassed = Watcher().Remove(std::exchange(FTicket, 0));
    return FPassed;
}

}  // namespace quirn
