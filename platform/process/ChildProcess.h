// A helper program started by this one, with a private two-way byte channel
// (one pipe each way on Windows, a socket pair elsewhere) that only the two
// of them hold, and through which the program can hand its child shared
// memory sections (SharedSection.h).
//
// The child is told its ends of the channel by two numbers appended to its
// arguments; TChannel::FromArguments turns them back into a channel. It
// inherits nothing else: its standard input is empty, its standard output
// and error are the parent's own standard error (Console.h). The parent's
// TChildProcess owns the child and every process the child starts (a job
// object on Windows, a process group elsewhere): its destructor ends them
// all and waits for the child. Kill may be called from another thread while
// a Read waits: the child's ends close with it, and the Read returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/OwnedHandle.h"
#include "platform/SharedSection.h"

namespace quirn {

// One end of a pipe: a file descriptor, or a Windows handle as a number.
struct TPipeEndTraits {
    static std::intptr_t Empty() { return -1; }
    static void Close(std::intptr_t end);
};
using TPipeEnd = TOwnedHandle<std::intptr_t, TPipeEndTraits>;

class TChannel {
public:
    TChannel() = default;
    // peer: on Windows, the program's side names the child's process, into
    // which SendSection duplicates sections.
    TChannel(TPipeEnd in, TPipeEnd out, std::intptr_t peer = 0)
        : FIn(std::move(in)),
          FOut(std::move(out)),
          FPeer(peer) {}
    // The child's channel from the two numbers its parent appended; an empty
    // channel when they are not numbers.
    static TChannel FromArguments(const std::string& in, const std::string& out);

    // Reads exactly size bytes; false when the other side has gone or the
    // pipe fails.
    bool Read(void* data, std::size_t size);
    // Writes all size bytes; false when the other side has gone.
    bool Write(const void* data, std::size_t size);
    // The program's side: gives the child a handle of its own to section,
    // and writes what names it there (8 bytes). The program keeps its own
    // handle and view. False when the child has gone or cannot take it.
    bool SendSection(const TSharedSection& section);
    // The child's side: the section SendSection sent, its first size bytes
    // mapped; empty when the program has gone or the section is smaller.
    TSharedSection ReceiveSection(std::size_t size);
    explicit operator bool() const { return FIn && FOut; }

private:
    TPipeEnd FIn;
    TPipeEnd FOut;
    [[maybe_unused]] std::intptr_t FPeer = 0;
};

class TChildProcess {
public:
    // Starts program with args, then the channel's two numbers. Raises
    // Exception, with the system's reason, when the program cannot start.
    static std::unique_ptr<TChildProcess> Start(const std::string& program, const std::vector<std::string>& args);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    TChannel& Channel() { return FChannel; }
    // Ends the child at once (if it still runs). Thread-safe.
    void Kill();
    // Waits until the child has ended; its exit code.
    int Wait();

private:
    TChildProcess() = default;
    TChannel FChannel;
    std::intptr_t FProcess = -1;              // a process id, or a process handle
    [[maybe_unused]] std::intptr_t FJob = 0;  // Windows: the job object of the child and its children
    std::mutex FLock;                         // Kill against the end of Wait
    bool FWaited = false;
    int FExitCode = 0;
};

}  // namespace quirn
