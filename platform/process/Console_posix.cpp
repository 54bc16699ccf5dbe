#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Descriptors_posix.h"
#include "platform/process/Console.h"

namespace quirn {

namespace {

int g_out = STDOUT_FILENO;
int g_err = STDERR_FILENO;
std::FILE* g_outFile = nullptr;
std::FILE* g_errFile = nullptr;

// A copy of fd above the standard three, closed in every program started
// later; -1 when fd is not open.
int OwnCopy(int fd) {
    if (::fcntl(fd, F_GETFD) < 0) return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

bool TakeStandardStreams() {
    // A write to a closed pipe must fail with EPIPE, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    const int out = OwnCopy(STDOUT_FILENO), err = OwnCopy(STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd)
        if (null >= 0 && null != fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    g_out = out >= 0 ? out : ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    g_err = err >= 0 ? err : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    g_outFile = ::fdopen(g_out, "w");
    g_errFile = ::fdopen(g_err, "w");
    if (g_errFile) std::setvbuf(g_errFile, nullptr, _IONBF, 0);
    return out >= 0 && err >= 0;
}

std::FILE* StdOut() { return g_outFile ? g_outFile : stdout; }
std::FILE* StdErr() { return g_errFile ? g_errFile : stderr; }

bool StdOutDelivered(std::string& cause) {
    std::FILE* out = StdOut();
    errno = 0;
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    if (!ok) cause = std::strerror(errno ? errno : EIO);
    return ok;
}

std::intptr_t StdErrHandle() { return g_err; }

void WriteStdErr(const std::string& text) { WriteAll(g_err, text.data(), text.size()); }

bool StdErrIsTerminal() { return ::isatty(g_err) == 1; }

}  // namespace quirn
