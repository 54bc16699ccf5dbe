// The end of this process, for code that must see it: a hook that runs when
// the process ends through exit() or ExitProcess (whoever calls it) or
// through a fault nothing handled, and an end that runs nothing at all.
#pragma once

#include <string>

namespace quirn {

struct TFault;

// hook runs when the process is about to end: with null for a normal end
// (exit(), ExitProcess called by any module), with the fault for one that
// no handler took (on Windows, a stack overflow among them). It may do
// little: write, and end the process. On Windows a normal end is seen only
// on threads that watch for it (TWatchProcessEnd).
void SetProcessEndHook(void (*hook)(const TFault* fault));

// Watches for the process's normal end on this thread for the life of the
// scope (Windows: ExitProcess reports it only for the threads that asked).
class TWatchProcessEnd {
public:
    TWatchProcessEnd();
    ~TWatchProcessEnd();
    TWatchProcessEnd(const TWatchProcessEnd&) = delete;
    TWatchProcessEnd& operator=(const TWatchProcessEnd&) = delete;

private:
    [[maybe_unused]] void* FOuter;  // the watch this one replaced (Windows only)
};

// Ends the process at once with code; no exit hook, no destructors.
[[noreturn]] void EndProcessNow(int code);

}  // namespace quirn
