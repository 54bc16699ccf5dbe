// A picture plug-in for the registry's tests, built in several variants (see
// CMakeLists.txt) that differ in their texts and in which exports they have.
//
// It accepts a memory image that begins with "QDIB" and delivers what the
// image itself describes, so that a test can hand the registry any output:
//   "QDIB", u32 flags, u32 info length, info bytes, u32 bits length, bits bytes
// flags: 1 deliver an information handle, 2 deliver a pixel handle (each a
// movable block holding the bytes; a length of 0 gives a block that cannot
// be locked), 4 free the pixel block before handing its handle over, 8 hand
// over a made-up pixel handle, 16 print a line to standard output and one
// to standard error, 32 start a program that sleeps for 15 seconds and
// inherits every handle it can (qt_sleeper.exe beside the plug-in on
// Windows, /bin/sleep elsewhere). Built with QT_ACCEPT_ALL it accepts
// every picture and delivers none (GetPicture answers spiBrokenData). The plug-in counts its calls and remembers the
// arguments of the last ones; QtState hands them to the test.
#ifdef _WIN32
#include <windows.h>
#else
#include "platform/LocalMemory.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "spi/SpiPlugin.h"
#include "tests/spi/TestPluginState.h"

namespace spi = quirn::spi;

namespace {

QtPluginState State;

[[maybe_unused]] std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A movable block holding `size` bytes from `from` (null for size 0).
[[maybe_unused]] HLOCAL Block(const std::uint8_t* from, std::uint32_t size) {
    HLOCAL handle = ::LocalAlloc(LMEM_MOVEABLE, size);
    if (handle && size) {
        void* p = ::LocalLock(handle);
        std::memcpy(p, from, size);
        ::LocalUnlock(handle);
    }
    return handle;
}

// What a careless plug-in prints: through the C library and, on Windows,
// through the process's standard handles as well.
[[maybe_unused]] void Print() {
    std::printf("plug-in text on standard output\n");
    std::fflush(stdout);
    std::fprintf(stderr, "plug-in text on standard error\n");
#ifdef _WIN32
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "plug-in handle text\n", 20, &written, nullptr);
#endif
}

#ifdef _WIN32
[[maybe_unused]] void StartSleeper() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&StartSleeper), &self);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring program(path);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"qt_sleeper.exe";
    std::wstring line = L"\"" + program + L"\" 15";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}
#else
extern "C" char** environ;
[[maybe_unused]] void StartSleeper() {
    char sleep[] = "sleep", seconds[] = "15";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t pid = 0;
    ::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ);
}
#endif

}  // namespace

#ifndef QT_NO_PLUGIN_INFO
QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int length) {
    static const char* const texts[] = {QT_VERSION, QT_NAME, QT_PATTERN, QT_PATTERN_NAME};
    if (infoNo < 0 || infoNo > 3 || length <= 0) return 0;
    std::strncpy(buffer, texts[infoNo], static_cast<std::size_t>(length));
    return static_cast<int>(std::strlen(buffer));
}
#endif

#ifndef QT_NO_DECODE
QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char* fileName, std::uintptr_t data) {
    ++State.IsSupportedCalls;
    State.FileNameWasNull = fileName == nullptr;
    State.IsSupportedData = data;
#ifdef QT_ACCEPT_ALL
    return 1;
#else
    return std::memcmp(reinterpret_cast<const void*>(data), "QDIB", 4) == 0;
#endif
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits, spi::TProgressCallback progress,
                                               std::intptr_t data) {
    ++State.GetPictureCalls;
    State.Buffer = reinterpret_cast<std::uintptr_t>(buffer);
    State.Length = length;
    State.Flag = flag;
    State.ProgressWasNull = progress == nullptr;
    State.UserData = data;
    // Everything up to the next 8 KB boundary must be readable and zero.
    const auto* image = reinterpret_cast<const std::uint8_t*>(buffer);
    const std::intptr_t end = (length + 8191) / 8192 * 8192;
    State.TailSum = 0;
    for (std::intptr_t i = length; i < end; ++i) State.TailSum += image[i];

#ifdef QT_ACCEPT_ALL
    return spi::spiBrokenData;
#endif
    if (length < 16) return spi::spiBrokenData;
    const std::uint32_t flags = Get32(image + 4);
    const std::uint32_t infoLength = Get32(image + 8);
    const std::uint8_t* infoBytes = image + 12;
    const std::uint32_t bitsLength = Get32(infoBytes + infoLength);
    const std::uint8_t* bitsBytes = infoBytes + infoLength + 4;
    if (flags & 1) *info = Block(infoBytes, infoLength);
    if (flags & 2) *bits = Block(bitsBytes, bitsLength);
    if (flags & 4) ::LocalFree(*bits);
    if (flags & 8) *bits = reinterpret_cast<HLOCAL>(std::uintptr_t{0x7ffe1230});
    if (flags & 16) Print();
    if (flags & 32) StartSleeper();
    State.Info = *info;
    State.Bits = *bits;
    return spi::spiSuccess;
}
#endif

QUIRN_SPI_EXPORT void QUIRN_SPI_CALL QtState(QtPluginState* state) { *state = State; }
