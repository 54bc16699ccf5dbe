// Fuzz target body shared by the format plug-ins: the input is a picture
// file, given to the plug-in as the host gives it (IsSupported on the
// memory image, then GetPicture from memory). What the plug-in delivers
// must pass the host's checks and copy into a bitmap; nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Dib.h"
#include "platform/LocalMemory.h"
#include "spi/SpiPlugin.h"

QUIRN_SPI_EXPORT int GetPicture(const char* buffer, std::intptr_t length, unsigned flag, quirn::spi::THandle* info,
                                quirn::spi::THandle* bits, quirn::spi::TProgressCallback progress,
                                std::intptr_t data);
QUIRN_SPI_EXPORT int IsSupported(const char* fileName, std::uintptr_t data);

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quirn;
    // The host's memory image: whole 8 KB steps, zero past the file.
    std::vector<std::uint8_t> image((size + 8191) / 8192 * 8192 + 8192);
    if (size) std::memcpy(image.data(), data, size);
    IsSupported(nullptr, reinterpret_cast<std::uintptr_t>(image.data()));
    spi::THandle info = nullptr, bits = nullptr;
    const int result = GetPicture(reinterpret_cast<const char*>(image.data()), static_cast<std::intptr_t>(size),
                                  spi::siMemory, &info, &bits, nullptr, 0);
    {
        TLocalBlock infoBlock(info), bitsBlock(bits);
        if (result != spi::spiSuccess) {
            Check(!info && !bits);
        } else {
            const void* header = infoBlock.Lock();
            const void* pixels = bitsBlock.Lock();
            Check(header && pixels);
            TDibFormat format;
            Check(ReadDibFormat(header, infoBlock.Size(), format));
            Check(format.BitCount == 24 || format.BitCount == 32);
            TBitmap bitmap;
            bitmap.SetSize(format.Width, format.Height);
            Check(CopyDibRows(format, pixels, bitsBlock.Size(), bitmap));
        }
    }
    Check(LocalBlockCount() == 0);
    return 0;
}
