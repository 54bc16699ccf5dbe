#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Descriptors_posix.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

// The channel: a socket pair (a socket can carry a section's descriptor),
// whose ends are closed in every program this one starts later; the
// child's end is handed over with dup2 only. The program reads and writes
// its end through two descriptors, as it would two pipes.
void MakeChannel(TPipeEnd& programIn, TPipeEnd& programOut, TPipeEnd& childEnd) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw Exception(std::string("socketpair: ") + std::strerror(errno));
    programIn = TPipeEnd(ends[0]);
    childEnd = TPipeEnd(ends[1]);
    programOut = TPipeEnd(::fcntl(ends[0], F_DUPFD_CLOEXEC, 0));
    if (!programOut) throw Exception(std::string("fcntl: ") + std::strerror(errno));
}

// In the child, between fork and exec: only async-signal-safe calls. It
// leads a process group of its own, so that whatever it starts can be ended
// with it. Its channel ends become descriptors 3 and 4, standard input
// /dev/null, standard output and error the parent's own standard error (err,
// or /dev/null when there is none).
[[noreturn]] void ExecChild(const char* program, char* const* argv, int in, int out, int err) {
    ::setpgid(0, 0);
    // Moved out of the way first: any of them may already be 0 to 4.
    const int null = ::open("/dev/null", O_RDWR);
    const int high = 64;
    in = ::fcntl(in, F_DUPFD, high);
    out = ::fcntl(out, F_DUPFD, high);
    err = err < 0 ? null : ::fcntl(err, F_DUPFD, high);
    if (null < 0 || in < 0 || out < 0 || err < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0 || ::dup2(null, 0) < 0 ||
        ::dup2(err, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(127);
    ::execv(program, argv);
    ::_exit(127);
}

}  // namespace

void TPipeEndTraits::Close(std::intptr_t end) { ::close(static_cast<int>(end)); }

TChannel TChannel::FromArguments(const std::string& in, const std::string& out) {
    std::int32_t inEnd = -1, outEnd = -1;
    if (!TryStrToInt(in, inEnd) || !TryStrToInt(out, outEnd) || inEnd < 0 || outEnd < 0) return {};
    return TChannel(TPipeEnd(inEnd), TPipeEnd(outEnd));
}

bool TChannel::Read(void* data, std::size_t size) { return ReadAll(static_cast<int>(FIn.get()), data, size); }

bool TChannel::Write(const void* data, std::size_t size) {
    // A write to a pipe whose reader has gone must fail, not end the program.
    static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignored;
    return WriteAll(static_cast<int>(FOut.get()), data, size);
}

namespace {

// The message that carries a section: 8 bytes that name it, and room for
// one descriptor as the socket's ancillary data. Points into itself.
struct TSectionMessage {
    std::uint8_t Name[8] = {};
    iovec Bytes{Name, sizeof Name};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr Message{};

    TSectionMessage() {
        Message.msg_iov = &Bytes;
        Message.msg_iovlen = 1;
        Message.msg_control = Control;
        Message.msg_controllen = sizeof Control;
    }
    TSectionMessage(const TSectionMessage&) = delete;
    TSectionMessage& operator=(const TSectionMessage&) = delete;
};

}  // namespace

// The descriptor travels beside the 8 bytes that name it, as the socket's
// ancillary data; the child's copy is a descriptor of its own.
bool TChannel::SendSection(const TSharedSection& section) {
    if (!section) return false;
    TSectionMessage sending;
    msghdr& message = sending.Message;
    std::uint8_t* const name = sending.Name;
    constexpr std::size_t nameSize = sizeof sending.Name;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = static_cast<int>(section.Handle());
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ssize_t sent = 0;
    do sent = ::sendmsg(static_cast<int>(FOut.get()), &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent <= 0) return false;
    return static_cast<std::size_t>(sent) == nameSize || Write(name + sent, nameSize - static_cast<std::size_t>(sent));
}

TSharedSection TChannel::ReceiveSection(std::size_t size) {
    TSectionMessage receiving;
    msghdr& message = receiving.Message;
    std::uint8_t* const name = receiving.Name;
    constexpr std::size_t nameSize = sizeof receiving.Name;
    ssize_t got = 0;
    do got = ::recvmsg(static_cast<int>(FIn.get()), &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return {};
    int fd = -1;
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(sizeof(int)))
        std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    TSectionHandle owned(fd);
    if (fd < 0 || (message.msg_flags & MSG_CTRUNC)) return {};
    if (static_cast<std::size_t>(got) < nameSize && !Read(name + got, nameSize - static_cast<std::size_t>(got)))
        return {};
    return TSharedSection::Adopt(owned.release(), size);
}

std::unique_ptr<TChildProcess> TChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    if (::access(program.c_str(), X_OK) != 0) throw Exception(program + ": " + std::strerror(errno));
    TPipeEnd fromChild, toChild, childEnd;
    MakeChannel(fromChild, toChild, childEnd);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("3");
    all.push_back("4");
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int err = static_cast<int>(StdErrHandle());
    const pid_t pid = ::fork();
    if (pid < 0) throw Exception(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        ExecChild(program.c_str(), argv.data(), static_cast<int>(childEnd.get()), static_cast<int>(childEnd.get()),
                  err);
    ::setpgid(pid, pid);  // as the child does, whichever runs first
    std::unique_ptr<TChildProcess> child(new TChildProcess);
    child->FProcess = pid;
    child->FChannel = TChannel(std::move(fromChild), std::move(toChild));
    return child;
}

TChildProcess::~TChildProcess() {
    if (!FWaited) {
        Kill();
        Wait();
    }
    // Ends whatever the child started that still runs.
    ::kill(-static_cast<pid_t>(FProcess), SIGKILL);
}

void TChildProcess::Kill() {
    std::lock_guard<std::mutex> lock(FLock);
    // Once reaped, the id may name another process.
    if (FWaited) return;
    ::kill(-static_cast<pid_t>(FProcess), SIGKILL);
    ::kill(static_cast<pid_t>(FProcess), SIGKILL);
}

int TChildProcess::Wait() {
    if (FWaited) return FExitCode;
    const auto pid = static_cast<pid_t>(FProcess);
    siginfo_t info{};
    // Waits without reaping, so that a Kill meanwhile still names the child.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(FLock);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    FWaited = true;
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return FExitCode;
}

}  // namespace quirn
