/*
 * Runs a program as a child process and collects its exit status, standard output and standard
 * error. There are two builds: one with Windows process calls and one with POSIX fork and exec.
 * RunProgram points the child's output at two files and reads them back once the child has ended.
 * RunPiped gives the child pipes instead and reads them to their end while the child runs, on
 * threads under Windows and in a poll loop elsewhere. It also records how long the pipes stayed
 * open after the child exited. In both builds a child that cannot be started leaves status at -1.
 */
#include "RunProgram.h"

#include "PictureFiles.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "platform/Text.h"

namespace {

// One argument quoted for the C runtime's command-line parser: backslashes
// count only before a quote.
std::wstring Quoted(const std::wstring& arg) {
    // Backslashes are held back until the next character is known. Before a quote they are doubled
    // and one more escapes the quote, so a\"b becomes "a\\\"b". Before any other character they
    // pass through as they are.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

HANDLE Inheritable(const std::string& path) {
    // The handle must be inheritable to reach the child through STARTF_USESTDHANDLES.
    // CREATE_ALWAYS empties any earlier contents, so a run never sees output left by the previous
    // one.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(quirn::Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                      const std::string& errFile) {
    std::wstring line = Quoted(quirn::Utf8ToWide(program));
    for (const auto& arg : args) line += L" " + Quoted(quirn::Utf8ToWide(arg));
    HANDLE out = Inheritable(outFile), err = Inheritable(errFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ProgramRun run;
    // Passing TRUE for inheritance is what lets the child use the two file handles. If the process
    // fails to start, status keeps its default of -1 and the files are still read.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    // The child has exited and our handles are closed, so the files hold everything it wrote.
    run.out = FileBytes(outFile);
    run.err = FileBytes(errFile);
    return run;
}

namespace {

// Reads the pipe to its end on a thread of its own; the time of the end.
struct TPipeReader {
    HANDLE pipe = nullptr;
    std::string bytes;
    // This is set when ReadFile fails or returns nothing, which happens once every write end of
    // the pipe is closed.
    std::chrono::steady_clock::time_point end;
    std::thread thread;
    void Start() {
        // The lambda captures this, so the reader must stay in place until thread is joined. The
        // bytes are only read after the join.
        thread = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
            end = std::chrono::steady_clock::now();
        });
    }
};

}  // namespace

PipedRun RunPiped(const std::string& program, const std::vector<std::string>& args, OutputKind kind) {
    std::wstring line = Quoted(quirn::Utf8ToWide(program));
    for (const auto& arg : args) line += L" " + Quoted(quirn::Utf8ToWide(arg));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    TPipeReader out, err;
    HANDLE outWrite = nullptr, errWrite = nullptr;
    ::CreatePipe(&out.pipe, &outWrite, &inherit, 0);
    ::CreatePipe(&err.pipe, &errWrite, &inherit, 0);
    ::SetHandleInformation(out.pipe, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err.pipe, HANDLE_FLAG_INHERIT, 0);
    // Closing the read end before the child starts means its writes to standard output meet a pipe
    // that has no reader.
    if (kind == OutputKind::ClosedPipe) ::CloseHandle(std::exchange(out.pipe, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = kind == OutputKind::Missing ? nullptr : outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    PipedRun run;
    const bool started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (out.pipe) out.Start();
    err.Start();
    // If the process never started, the drain is measured from this moment.
    auto ended = std::chrono::steady_clock::now();
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ended = std::chrono::steady_clock::now();
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    for (TPipeReader* reader : {&out, &err}) {
        if (!reader->pipe) continue;
        reader->thread.join();
        ::CloseHandle(reader->pipe);
        // Drain time is the later of the two pipe ends after the exit, never below 0. For example,
        // an exit at t with stderr ending at t + 0.5 s gives 0.5.
        run.drainSeconds = std::max(run.drainSeconds, std::chrono::duration<double>(reader->end - ended).count());
    }
    run.out = out.bytes;
    run.err = err.bytes;
    return run;
}

#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                      const std::string& errFile) {
    // execv takes non-const pointers but only reads them. The strings outlive the call, and
    // argv[0] is the program path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ProgramRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Status stays -1 unless the child exits normally; a child killed by a signal keeps -1.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = FileBytes(outFile);
    run.err = FileBytes(errFile);
    return run;
}

PipedRun RunPiped(const std::string& program, const std::vector<std::string>& args, OutputKind kind) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    // O_CLOEXEC closes the original pipe descriptors on exec. Only the copies that dup2 places on
    // descriptors 1 and 2 reach the program.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    if (kind == OutputKind::ClosedPipe) ::close(std::exchange(out[0], -1));
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        // Missing starts the program with descriptor 1 closed. Full makes every write fail with
        // ENOSPC.
        if (kind == OutputKind::Missing) ::close(STDOUT_FILENO);
        else if (kind == OutputKind::Full) ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
        else ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    PipedRun run;
    std::string* texts[2] = {&run.out, &run.err};
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    using TClock = std::chrono::steady_clock;
    TClock::time_point exited{}, drained{};
    bool reaped = false;
    // The loop runs until both pipes have ended and the child is reaped. The 20 ms poll timeout
    // keeps waitpid being checked even when no output arrives.
    while (ends[0].fd >= 0 || ends[1].fd >= 0 || !reaped) {
        ::poll(ends, 2, 20);
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is taken too, so end-of-file is seen. A read of 0 closes the descriptor, and
            // its -1 makes poll skip it afterwards.
            if (ends[i].fd < 0 || !(ends[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) texts[i]->append(buffer, static_cast<std::size_t>(got));
            else ::close(std::exchange(ends[i].fd, -1)), drained = TClock::now();
        }
        int status = 0;
        if (!reaped && ::waitpid(child, &status, WNOHANG) == child) {
            reaped = true;
            exited = TClock::now();
            // A child killed by a signal reports 128 plus the signal number, as shells do: SIGPIPE
            // gives 141.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    // drained holds the time the later of the two pipes ended. A pipe that ended before the exit
    // counts as 0.
    run.drainSeconds = std::max(0.0, std::chrono::duration<double>(drained - exited).count());
    return run;
}
#endif
