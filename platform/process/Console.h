// The program's console streams, kept for the program alone.
//
// A plug-in runs inside the program and shares its process: whatever it
// prints goes to the process's standard output, and a program it starts
// inherits the process's standard handles. So at start the program takes
// standard output and error for itself (TakeStandardStreams): it keeps
// private copies that no child inherits and points the process's standard
// handles, and the C runtime's descriptors 0 to 2, at the null device. From
// then on the program writes through StdOut() and StdErr() only; a
// plug-in's printing goes nowhere and a child it starts holds none of the
// caller's pipes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quirn {

// Takes the standard streams as described above. False when standard output
// or standard error was missing or closed at start; the other is still
// taken, and StdErr() is then the null device if standard error is missing.
bool TakeStandardStreams();

// The program's own standard output and error: after TakeStandardStreams its
// copies, before it the C library's streams. Standard error is unbuffered.
std::FILE* StdOut();
std::FILE* StdErr();

// Flushes StdOut(); false, with the system's reason in cause, when anything
// written to it since the start did not arrive (a full disk, a closed pipe).
bool StdOutDelivered(std::string& cause);

// The system's handle of the program's standard error (a descriptor, or a
// Windows handle as a number), for a child's output; -1 when there is none.
std::intptr_t StdErrHandle();

// Writes text to standard error without the C library's buffers.
void WriteStdErr(const std::string& text);

// True when standard error is shown to a person (a terminal, or a Windows
// console) rather than written to a file or a pipe.
bool StdErrIsTerminal();

}  // namespace quirn
