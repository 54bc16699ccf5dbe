// A picture plug-in that faults, for the program's fault guard. Built in
// variants (see CMakeLists.txt): QF_WHERE names the call that faults (1
// GetPluginInfo, asked for its description; 2 IsSupported; 3 GetPicture; 4
// loading) and QF_KIND how (1 a write through a null pointer, 2 an integer
// division by zero, 3 an illegal instruction; and the misdeeds that are no
// fault: 4 a loop that never ends, 5 ending the process with exit code 0,
// 6 a recursion that overflows the stack). The faults are written in
// assembly so that no compiler check stands in for the processor's.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <cstring>

#include "spi/SpiPlugin.h"

namespace spi = quirn::spi;

namespace {

// Each level keeps a page of its own on the stack, so the recursion reaches
// the stack's end quickly and cannot be turned into a loop.
[[maybe_unused]] __attribute__((noinline)) int Recurse(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    return depth == 0x7FFFFFFF ? 0 : Recurse(depth + 1) + page[0];
}

void Fault() {
#if QF_KIND == 1
    asm volatile("movl $1, 0" ::: "memory");
#elif QF_KIND == 2
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
#elif QF_KIND == 3
    asm volatile("ud2");
#elif QF_KIND == 4
    for (;;) asm volatile("pause");
#elif QF_KIND == 5
#ifdef _WIN32
    ::ExitProcess(0);
#else
    std::exit(0);
#endif
#else
    Recurse(0);
#endif
}

}  // namespace

#if QF_WHERE == 4
#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Fault();
    return TRUE;
}
#endif
#endif

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int length) {
    static const char* const texts[] = {"00IN", "Faulting plug-in", "*.flt", "Faulting pictures"};
    if (infoNo < 0 || infoNo > 3 || length <= 0) return 0;
    if (QF_WHERE == 1 && infoNo == 1) Fault();
    std::strncpy(buffer, texts[infoNo], static_cast<std::size_t>(length));
    return static_cast<int>(std::strlen(buffer));
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    if (QF_WHERE == 2) Fault();
    return std::memcmp(reinterpret_cast<const void*>(data), "QFLT", 4) == 0;
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char*, std::intptr_t, unsigned, spi::THandle* info,
                                               spi::THandle* bits, spi::TProgressCallback, std::intptr_t) {
    // Handles that the program must not touch after the fault.
    *info = reinterpret_cast<spi::THandle>(0x10);
    *bits = reinterpret_cast<spi::THandle>(0x20);
    if (QF_WHERE == 3) Fault();
    return spi::spiBrokenData;
}
