// A picture plug-in that takes its time, for the window's busy-cursor tests.
// It accepts files that begin with "SLOW"; GetPicture waits a moment, notes
// the cursor the program shows meanwhile (SlowCursorSeen hands it to the
// test), then delivers a 2 x 1 picture, red and blue, or, when the file
// begins with "SLOWFAIL", nothing at all, which the registry treats as a failed
// decode.
#include <windows.h>

#include <cstring>

#include "spi/SpiPlugin.h"

namespace spi = quirn::spi;

namespace {

HCURSOR gSeen = nullptr;

HLOCAL Block(const void* from, std::size_t size) {
    HLOCAL handle = ::LocalAlloc(LMEM_MOVEABLE, size);
    if (!handle) return nullptr;
    std::memcpy(::LocalLock(handle), from, size);
    ::LocalUnlock(handle);
    return handle;
}

}  // namespace

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int length) {
    static const char* const texts[] = {"00IN", "Slow test plug-in", "*.slow", "Slow pictures"};
    if (infoNo < 0 || infoNo > 3 || length <= 0) return 0;
    std::strncpy(buffer, texts[infoNo], static_cast<std::size_t>(length));
    return static_cast<int>(std::strlen(buffer));
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    return std::memcmp(reinterpret_cast<const void*>(data), "SLOW", 4) == 0;
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned, spi::THandle* info,
                                               spi::THandle* bits, spi::TProgressCallback, std::intptr_t) {
    ::Sleep(100);
    gSeen = ::GetCursor();
    if (length >= 8 && std::memcmp(buffer, "SLOWFAIL", 8) == 0) return spi::spiBrokenData;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const unsigned char row[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    *info = Block(&header, sizeof header);
    *bits = Block(row, sizeof row);
    return spi::spiSuccess;
}

QUIRN_SPI_EXPORT HCURSOR QUIRN_SPI_CALL SlowCursorSeen() { return gSeen; }
