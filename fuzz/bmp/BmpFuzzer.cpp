// Fuzz target for the BMP plug-in: the input is a file, given to ifbmp's
// IsSupported and GetPicture in memory as the host hands files over. What
// the plug-in delivers must pass the host's checks and is taken over by the
// same function every decode calls; a plug-in that reports success must
// deliver a picture the host accepts, one that reports failure nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "plugins/bmp/BmpDecoder.h"
#include "spi/SPILib.h"
#include "spi/SpiPlugin.h"

QUIRN_SPI_EXPORT int GetPicture(const char* buffer, std::intptr_t length, unsigned flag, quirn::spi::THandle* info,
                                quirn::spi::THandle* bits, quirn::spi::TProgressCallback progress,
                                std::intptr_t data);
QUIRN_SPI_EXPORT int IsSupported(const char* fileName, std::uintptr_t data);

namespace {

using namespace quirn;

// Pictures above this many pixels are passed over, so that one input costs
// milliseconds, not seconds: a run-length picture of a few bytes can ask
// for millions of rows, each decoded and copied (about 0.4 s per million
// under the sanitizers, which alone is no fault).
constexpr std::int64_t MaxPixels = std::int64_t{1} << 20;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsHuge(const std::uint8_t* data, std::size_t size) {
    bmp::TBmpPicture picture;
    return bmp::ReadBmp(data, size, picture) == bmp::brOk &&
           std::int64_t{picture.Width} * picture.Height > MaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (IsHuge(data, size)) return 0;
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
