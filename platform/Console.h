// The program's console streams.
#pragma once

namespace quirn {

// True when standard error is shown to a person (a terminal, or a Windows
// console) rather than written to a file or a pipe.
bool StdErrIsTerminal();

}  // namespace quirn
