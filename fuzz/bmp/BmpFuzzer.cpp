// Fuzz target for the BMP plug-in: the input is a file, given to ifbmp's
// IsSupported and GetPicture in memory as the host hands files over. What
// the plug-in delivers must pass the host's checks and is taken over by the
// same function every decode calls; a plug-in that reports success must
// deliver a picture the host accepts, one that reports failure nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "spi/SPILib.h"
#include "spi/SpiPlugin.h"

QUIRN_SPI_EXPORT int GetPicture(const char* buffer, std::intptr_t length, unsigned flag, quirn::spi::THandle* info,
                                quirn::spi::THandle* bits, quirn::spi::TProgressCallback progress,
                                std::intptr_t data);
QUIRN_SPI_EXPORT int IsSupported(const char* fileName, std::uintptr_t data);

namespace {

using namespace quirn;

// Pictures above this many pixels are decoded but not copied, so that one
// input costs milliseconds, not seconds.
constexpr std::int64_t MaxCopiedPixels = std::int64_t{1} << 22;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool FitsCopy(spi::THandle info) {
    const void* header = ::LocalLock(info);
    TDibFormat format;
    const bool small = !header || !ReadDibFormat(header, ::LocalSize(info), format) ||
                       std::int64_t{format.Width} * format.Height <= MaxCopiedPixels;
    ::LocalUnlock(info);
    return small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The host's memory image: whole 8 KB steps, zero past the file.
    std::vector<std::uint8_t> image((size + 8191) / 8192 * 8192 + 8192);
    if (size) std::memcpy(image.data(), data, size);
    IsSupported(nullptr, reinterpret_cast<std::uintptr_t>(image.data()));

    spi::THandle info = nullptr, bits = nullptr;
    const int result = GetPicture(reinterpret_cast<const char*>(image.data()), static_cast<std::intptr_t>(size),
                                  spi::siMemory, &info, &bits, nullptr, 0);
    if (result != spi::spiSuccess) {
        Check(!info && !bits);
        return 0;
    }
    Check(info && bits);
    if (!FitsCopy(info)) {
        TLocalBlock infoBlock(info), bitsBlock(bits);
        return 0;
    }
    TBitmap bitmap;
    try {
        TSpiLib32::DeliverPicture(info, bits, bitmap);
    } catch (const EAbort&) {
        std::abort();  // the plug-in delivered what the host refuses
    }
    Check(!bitmap.Empty());
    Check(LocalBlockCount() == 0);
    return 0;
}
