// Fuzz target for picture plug-in output. The first byte chooses the path:
//   even: the rest is a file given to ifbmp's GetPicture in memory (and to
//         IsSupported); what it delivers must pass the host's checks of the
//         information and pixel blocks, and is copied into a bitmap.
//   odd:  the rest is an information block and a pixel block as a plug-in
//         might hand them back (the second byte, and the third, give the
//         information block's length); the host's checks and row copy run
//         on them, into a bitmap of a pixel format the byte also chooses.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/Dib.h"
#include "platform/LocalMemory.h"
#include "spi/SpiPlugin.h"

QUIRN_SPI_EXPORT int GetPicture(const char* buffer, std::intptr_t length, unsigned flag, quirn::spi::THandle* info,
                                quirn::spi::THandle* bits, quirn::spi::TProgressCallback progress,
                                std::intptr_t data);
QUIRN_SPI_EXPORT int IsSupported(const char* fileName, std::uintptr_t data);

namespace {

using namespace quirn;

// Copies are limited to pictures of this many pixels, so that one input
// costs milliseconds, not seconds.
constexpr std::int64_t MaxCopiedPixels = std::int64_t{1} << 22;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CopyIntoBitmap(const TDibFormat& format, const void* bits, std::size_t size, TPixelFormat pixelFormat) {
    if (std::int64_t{format.Width} * format.Height > MaxCopiedPixels) return;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pixelFormat);
    bitmap.SetSize(format.Width, format.Height);
    Check(CopyDibRows(format, bits, size, bitmap));
}

void PlugInPath(const std::uint8_t* data, std::size_t size) {
    // The host's memory image: whole 8 KB steps, zero past the file.
    std::vector<std::uint8_t> image((size + 8191) / 8192 * 8192 + 8192);
    if (size) std::memcpy(image.data(), data, size);
    IsSupported(nullptr, reinterpret_cast<std::uintptr_t>(image.data()));

    spi::THandle info = nullptr, bits = nullptr;
    const int result = GetPicture(reinterpret_cast<const char*>(image.data()), static_cast<std::intptr_t>(size),
                                  spi::siMemory, &info, &bits, nullptr, 0);
    TLocalBlock infoBlock(info), bitsBlock(bits);
    if (result != spi::spiSuccess) {
        Check(!info && !bits);
        return;
    }
    const void* header = infoBlock.Lock();
    const void* pixels = bitsBlock.Lock();
    Check(header && pixels);
    TDibFormat format;
    Check(ReadDibFormat(header, infoBlock.Size(), format));
    Check(bitsBlock.Size() >= format.ImageSize());
    CopyIntoBitmap(format, pixels, bitsBlock.Size(), TPixelFormat::pfDevice);
}

void HostPath(std::uint8_t mode, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::size_t infoSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::uint8_t* info = data + 2;
    const std::uint8_t* pixels = info + infoSize;
    const std::size_t pixelsSize = size - 2 - infoSize;
    // Exact-size copies, so that a read past either block is caught.
    std::vector<std::uint8_t> infoCopy(info, info + infoSize), pixelsCopy(pixels, pixels + pixelsSize);
    TDibFormat format;
    if (!ReadDibFormat(infoCopy.data(), infoCopy.size(), format)) return;
    static constexpr TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf32bit,
                                               TPixelFormat::pf8bit, TPixelFormat::pf16bit};
    const TPixelFormat target = formats[(mode >> 1) % std::size(formats)];
    // Run-length rows need no fixed size, but an empty block is no block.
    if (pixelsSize < format.ImageSize() || pixelsSize == 0) {
        TBitmap bitmap;
        if (std::int64_t{format.Width} * format.Height <= MaxCopiedPixels) {
            bitmap.SetSize(format.Width, format.Height);
            Check(!CopyDibRows(format, pixelsCopy.data(), pixelsCopy.size(), bitmap));
        }
        return;
    }
    CopyIntoBitmap(format, pixelsCopy.data(), pixelsCopy.size(), target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) HostPath(data[0], data + 1, size - 1);
    else PlugInPath(data + 1, size - 1);
    Check(quirn::LocalBlockCount() == 0);
    return 0;
}
