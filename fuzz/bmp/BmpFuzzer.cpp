// Fuzz target for the BMP plug-in (BMP files, icons and cursors): the input
// is a file, given to ifbmp's IsSupported and GetPicture in memory as the
// host hands files over. What
// the plug-in delivers must pass the host's checks and is taken over by the
// same function every decode calls; a plug-in that reports success must
// deliver a picture the host accepts, one that reports failure nothing.
#include <cstdint>
#include <cstdlib>

#include "fuzz/PluginCall.h"
#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "plugins/bmp/BmpDecoder.h"
#include "plugins/bmp/IconDecoder.h"
#include "spi/SPILib.h"

namespace {

using namespace quirn;
using fuzz::Check;

// Pictures above this many pixels are passed over, so that one input costs
// milliseconds, not seconds: a run-length picture of a few bytes can ask
// for millions of rows, each decoded and copied (about 0.4 s per million
// under the sanitizers, which alone is no fault).
constexpr std::int64_t MaxPixels = std::int64_t{1} << 20;

bool IsHuge(const std::uint8_t* data, std::size_t size) {
    bmp::TIconEntry entry;
    if (bmp::FindLargestIconEntry(data, size, entry) == dvAccepted)
        return std::int64_t{entry.Width} * entry.Height > MaxPixels;
    bmp::TBmpPicture picture;
    return bmp::ReadBmp(data, size, picture) == dvAccepted &&
           std::int64_t{picture.Format.Width} * picture.Format.Height > MaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (IsHuge(data, size)) return 0;
    spi::THandle info, bits;
    const int result = fuzz::GetPictureAsHost(data, size, info, bits);
    if (result != spi::spiSuccess) {
        Check(!info && !bits);
        return 0;
    }
    Check(info && bits);
    TBitmap bitmap;
    try {
        TSpiLib32::DeliverPicture(info, bits, bitmap);
    } catch (const EPlugInRefusal&) {
        std::abort();  // the plug-in delivered what the host refuses
    }
    Check(!bitmap.Empty());
    Check(LocalBlockCount() == 0);
    return 0;
}
