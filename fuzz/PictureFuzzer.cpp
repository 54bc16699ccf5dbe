// Fuzz target body shared by the format plug-ins: the input is a picture
// file, given to the plug-in as the host gives it (IsSupported on the
// memory image, then GetPicture from memory). What the plug-in delivers
// must pass the host's checks and copy into a bitmap; nothing may leak.
#include <cstdint>

#include "fuzz/PluginCall.h"
#include "imaging/Dib.h"
#include "platform/LocalMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quirn;
    using fuzz::Check;
    spi::THandle info, bits;
    const int result = fuzz::GetPictureAsHost(data, size, info, bits);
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
