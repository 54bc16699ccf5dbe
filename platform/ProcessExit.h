// The end of this process, for code that must see it: a hook that runs when
// the process ends through exit() or ExitProcess (whoever calls it), and an
// end that runs nothing at all.
#pragma once

#include <string>

namespace quirn {

// hook runs once when the process ends normally: exit(), a return from
// main, and on Windows ExitProcess called by any module (while the loader
// detaches the modules, so it may do little: write, and end the process).
void SetProcessExitHook(void (*hook)());

// Writes text to standard error without the C library's buffers.
void WriteStdErr(const std::string& text);

// Ends the process at once with code; no exit hook, no destructors.
[[noreturn]] void EndProcessNow(int code);

}  // namespace quirn
