// A picture plug-in that faults, for the host's fault guard. Built in
// variants (see CMakeLists.txt): QF_WHERE names the call that faults (1
// GetPluginInfo, asked for its description; 2 IsSupported; 3 GetPicture; 4
// loading) and QF_KIND how (1 a write through a null pointer, 2 an integer
// division by zero, 3 an illegal instruction). The faults are written in
// assembly so that no compiler check stands in for the processor's.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

#include "spi/SpiPlugin.h"

namespace spi = quirn::spi;

namespace {

void Fault() {
#if QF_KIND == 1
    asm volatile("movl $1, 0" ::: "memory");
#elif QF_KIND == 2
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
#else
    asm volatile("ud2");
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
    // Handles that the host must not touch after the fault.
    *info = reinterpret_cast<spi::THandle>(0x10);
    *bits = reinterpret_cast<spi::THandle>(0x20);
    if (QF_WHERE == 3) Fault();
    return spi::spiBrokenData;
}
