#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/process/ProcessExit.h"

namespace quirn {

namespace {
std::atomic<void (*)(const TFault*)> g_hook{nullptr};
void RunHook() {
    if (auto hook = g_hook.exchange(nullptr)) hook(nullptr);
}
}  // namespace

// exit() runs the atexit functions on any thread; a fault outside the fault
// guard ends the process through the system, which runs nothing of ours.
void SetProcessEndHook(void (*hook)(const TFault*)) {
    static const bool registered = std::atexit(RunHook) == 0;
    (void)registered;
    g_hook = hook;
}

TWatchProcessEnd::TWatchProcessEnd() : FOuter(nullptr) {}
TWatchProcessEnd::~TWatchProcessEnd() = default;

void EndProcessNow(int code) { ::_exit(code); }

}  // namespace quirn
