// What this program does while it is inside a plug-in's export.
//
// A plug-in in this process can end the process (ExitProcess, exit) or
// never return. While a call is under way (TPlugInCallScope), the process's
// end is taken as the failure it is: the exit hook writes which plug-in and
// which call ended it and changes the exit code to 1; a fault that no guard
// could take (a stack overflow) gets the fault message the same way. And with a limit set,
// a call that outlasts it ends the program with exit code 1 and the same
// words as the fault message: nothing in the process can end the call
// otherwise.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/process/ProcessExit.h"
#include "spi/Deadlines.h"

namespace quirn {

struct TFault;

// The time limit of each in-process call; zero or less: none (the window's
// default, where the user decides). Set it before the first call.
void SetInProcessCallLimit(std::chrono::milliseconds limit);

// Takes the process's end during a plug-in call as a failure (see above).
// The program calls it once, before it registers plug-ins.
void GuardProcessExitDuringPlugInCalls();

class TPlugInCallScope {
public:
    TPlugInCallScope(const std::string& fileName, const char* entry);
    ~TPlugInCallScope();
    TPlugInCallScope(const TPlugInCallScope&) = delete;
    TPlugInCallScope& operator=(const TPlugInCallScope&) = delete;

private:
    std::string FFileName;
    const char* FEntry;
    const TPlugInCallScope* FOuter;
    std::optional<TDeadline> FDeadline;  // with a limit set
    TWatchProcessEnd FWatch;

    friend void ReportEndDuringCall(const TFault* fault);
};

}  // namespace quirn
