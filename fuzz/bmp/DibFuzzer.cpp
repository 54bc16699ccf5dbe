// Fuzz target for the DIB layout (imaging/DibLayout.h: the information
// block's one acceptance rule and the run-length expander) as the host uses
// it: what a plug-in's GetPicture might hand back, taken over by the same
// function every decode calls, into every pixel format a bitmap can have.
// BmpFuzzer beside it covers what only the plug-in reads: the BMP file
// header and its pixel offset, icon directories and their DIB and PNG
// entries, and what the plug-in delivers.
//
// Input: one byte of choices (bit 0: a pixel handle is delivered at all;
// bits 1 to 3: the pixel format the caller's bitmap has), two bytes giving
// the information block's length (little-endian), the information block,
// and the pixel block (the rest). Both blocks are exact-size movable memory,
// so a read past either is caught.
//
// Whatever the blocks hold, the delivery either sizes the bitmap as the
// header says or ends in the refusal with the bitmap untouched, and it
// frees both handles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "imaging/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "spi/SPILib.h"

namespace {

using namespace quirn;

// Pictures above this many pixels are passed over: sizing the bitmap alone
// would cost more than the fuzzer should spend on one input. A bitmap with
// a palette searches it for every pixel stored, which under coverage
// instrumentation costs seconds for a quarter of a million pixels.
constexpr std::int64_t MaxPixels = std::int64_t{1} << 22;
constexpr std::int64_t MaxPalettePixels = std::int64_t{1} << 16;

bool HasPalette(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

HLOCAL MovableCopy(const std::uint8_t* data, std::size_t size) {
    HLOCAL handle = LocalAlloc(LMEM_MOVEABLE, size);
    Check(handle != nullptr);
    if (size) std::memcpy(::LocalLock(handle), data, size);
    ::LocalUnlock(handle);
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t choices = data[0];
    const std::size_t infoSize = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const std::uint8_t* info = data + 3;
    const std::uint8_t* pixels = info + infoSize;
    const std::size_t pixelsSize = size - 3 - infoSize;

    static constexpr TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf32bit,
                                               TPixelFormat::pf8bit,   TPixelFormat::pf16bit, TPixelFormat::pf1bit,
                                               TPixelFormat::pf4bit,   TPixelFormat::pf15bit};
    const TPixelFormat pixelFormat = formats[(choices >> 1) % std::size(formats)];

    TDibFormat format;
    const bool readable = ReadDibFormat(info, infoSize, format);
    const std::int64_t pixelCount = std::int64_t{format.Width} * format.Height;
    if (readable && pixelCount > (HasPalette(pixelFormat) ? MaxPalettePixels : MaxPixels)) return 0;

    TBitmap bitmap;
    bitmap.SetPixelFormat(pixelFormat);
    bitmap.SetSize(3, 2);  // what an earlier picture left; a refused one must not change it

    const std::size_t invalidBefore = LocalInvalidHandleCount();
    HLOCAL infoHandle = MovableCopy(info, infoSize);
    HLOCAL bitsHandle = (choices & 1) ? MovableCopy(pixels, pixelsSize) : nullptr;
    bool delivered = true;
    try {
        TSpiLib32::DeliverPicture(infoHandle, bitsHandle, bitmap);
    } catch (const EPlugInRefusal&) {
        delivered = false;
    }
    Check(LocalBlockCount() == 0);
    Check(LocalInvalidHandleCount() == invalidBefore);
    if (delivered) {
        Check(readable && bitsHandle);
        Check(bitmap.Width() == format.Width && bitmap.Height() == format.Height);
    } else {
        Check(bitmap.Width() == 3 && bitmap.Height() == 2);
    }
    return 0;
}
