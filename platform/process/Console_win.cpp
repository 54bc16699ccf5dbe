#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/process/Console.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

HANDLE g_out = nullptr;
HANDLE g_err = nullptr;
std::FILE* g_outFile = nullptr;
std::FILE* g_errFile = nullptr;

bool Usable(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    ::SetLastError(NO_ERROR);
    return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// A copy of the standard handle that no child inherits; null when the
// handle is missing or closed.
HANDLE OwnCopy(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    if (!Usable(handle)) return nullptr;
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    // The original goes with the C runtime's descriptor below; until then
    // no program started meanwhile may inherit it.
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    return copy;
}

HANDLE NullDevice() {
    return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

// A C stream on handle, in the text mode of the standard streams.
std::FILE* StreamOn(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    return fd < 0 ? nullptr : ::_fdopen(fd, "w");
}

// Points the standard handles and descriptors 0 to 2 at the null device.
void SilenceStandardStreams() {
    // Closed first, all three: two descriptors may share one handle.
    for (int fd = 0; fd < 3; ++fd) ::_close(fd);
    for (int fd = 0; fd < 3; ++fd) {
        const int null = ::_open("NUL", _O_RDWR | _O_NOINHERIT);
        if (null >= 0 && null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
    }
    ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(0)));
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
}

}  // namespace

bool TakeStandardStreams() {
    const HANDLE out = OwnCopy(STD_OUTPUT_HANDLE), err = OwnCopy(STD_ERROR_HANDLE);
    SilenceStandardStreams();
    g_out = out ? out : NullDevice();
    g_err = err ? err : NullDevice();
    g_outFile = StreamOn(g_out);
    g_errFile = StreamOn(g_err);
    if (g_errFile) std::setvbuf(g_errFile, nullptr, _IONBF, 0);
    return out && err;
}

std::FILE* StdOut() { return g_outFile ? g_outFile : stdout; }
std::FILE* StdErr() { return g_errFile ? g_errFile : stderr; }

bool StdOutDelivered(std::string& cause) {
    std::FILE* out = StdOut();
    ::SetLastError(NO_ERROR);
    if (std::fflush(out) == 0 && !std::ferror(out)) return true;
    const int code = GetLastOSError();
    cause = code ? SysErrorMessage(code) : "write error";
    return false;
}

std::intptr_t StdErrHandle() {
    const HANDLE err = g_err ? g_err : ::GetStdHandle(STD_ERROR_HANDLE);
    return Usable(err) ? reinterpret_cast<std::intptr_t>(err) : -1;
}

void WriteStdErr(const std::string& text) {
    const std::intptr_t err = StdErrHandle();
    if (err == -1) return;
    DWORD written = 0;
    ::WriteFile(reinterpret_cast<HANDLE>(err), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Only a console handle has a console mode; files and pipes do not.
bool StdErrIsTerminal() {
    DWORD mode = 0;
    const std::intptr_t err = StdErrHandle();
    return err != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(err), &mode) != 0;
}

}  // namespace quirn
