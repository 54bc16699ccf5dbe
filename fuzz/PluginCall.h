// What the fuzz targets of the plug-ins share: the plug-in's exports, and a
// call that hands a file to the plug-in the way the host does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "spi/SpiPlugin.h"

QUIRN_SPI_EXPORT int GetPicture(const char* buffer, std::intptr_t length, unsigned flag, quirn::spi::THandle* info,
                                quirn::spi::THandle* bits, quirn::spi::TProgressCallback progress, std::intptr_t data);
QUIRN_SPI_EXPORT int IsSupported(const char* fileName, std::uintptr_t data);

namespace quirn::fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// IsSupported on the host's memory image of the file (whole 8 KB steps,
// zero past the end), then GetPicture from memory.
inline int GetPictureAsHost(const std::uint8_t* data, std::size_t size, spi::THandle& info, spi::THandle& bits) {
    std::vector<std::uint8_t> image((size + 8191) / 8192 * 8192 + 8192);
    if (size) std::memcpy(image.data(), data, size);
    IsSupported(nullptr, reinterpret_cast<std::uintptr_t>(image.data()));
    info = nullptr;
    bits = nullptr;
    return GetPicture(reinterpret_cast<const char*>(image.data()), static_cast<std::intptr_t>(size), spi::siMemory,
                      &info, &bits, nullptr, 0);
}

}  // namespace quirn::fuzz
