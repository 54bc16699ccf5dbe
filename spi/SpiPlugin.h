// The picture plug-in interface as the program and plug-ins see it: the export
// names and their signatures. Exports use the standard calling convention on
// Windows (which on i686 is not the compiler's default). In 64-bit builds the
// arguments that carry an address or a size are pointer-sized: a 32-bit
// integer there would cut a 64-bit address. Texts are in the system's ANSI
// code page. Memory handed back is movable memory (platform/LocalMemory.h)
// that the receiver frees.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define QUIRN_SPI_CALL __stdcall
#define QUIRN_SPI_EXPORT extern "C" __declspec(dllexport)
#else
#define QUIRN_SPI_CALL
#define QUIRN_SPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace quirn::spi {

using THandle = void*;

// Plug-in kinds, as information number 0 names them.
inline constexpr char PictureApiVersion[] = "00IN";

// Results of GetPicture and GetPictureInfo.
enum TSpiResult : int {
    spiSuccess = 0,
    spiNotImplemented = -1,
    spiCancelled = 1,
    spiUnknownFormat = 2,
    spiBrokenData = 3,
    spiNoMemory = 4,
    spiMemoryError = 5,
    spiFileReadError = 6,
    spiInternalError = 8,
};

// The low three bits of GetPicture's flag: where the input is.
enum TSpiInput : unsigned { siFile = 0, siMemory = 1 };

// Called during a decode with the progress so far; non-zero stops it.
using TProgressCallback = int(QUIRN_SPI_CALL*)(int num, int denom, std::intptr_t data);

// Geometry of a picture without its pixels (GetPictureInfo). Packed to bytes
// as the interface lays it out.
#pragma pack(push, 1)
struct TPictureInfo {
    std::int32_t left, top;
    std::int32_t width, height;
    std::uint16_t x_density, y_density;
    std::int16_t colorDepth;
    THandle hInfo;  // text information, or null
};
#pragma pack(pop)

using TGetPluginInfo = int(QUIRN_SPI_CALL*)(int infoNo, char* buffer, int bufferLength);
// fileName may be null; data is the address of the picture's first bytes
// (at least 2 KB readable).
using TIsSupported = int(QUIRN_SPI_CALL*)(const char* fileName, std::uintptr_t data);
using TGetPictureInfo = int(QUIRN_SPI_CALL*)(const char* buffer, std::intptr_t length, unsigned flag,
                                             TPictureInfo* info);
using TGetPicture = int(QUIRN_SPI_CALL*)(const char* buffer, std::intptr_t length, unsigned flag, THandle* info,
                                         THandle* bits, TProgressCallback progress, std::intptr_t data);
// Exports the program keeps but never calls; their signatures do not matter to it.
using TUnusedEntry = void (*)();

}  // namespace quirn::spi
