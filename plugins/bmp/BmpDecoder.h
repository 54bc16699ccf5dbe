// Reading BMP files for the ifbmp plug-in: the file is checked and described
// (ReadBmp, by the DIB layout's one rule), then its pixels are written as a
// bottom-up device-independent bitmap that every host can copy: palette
// pictures keep their bit count and colour table (RLE4 and RLE8 are
// expanded), 16- and 32-bit pictures without masks keep their layout, 24-bit
// ones stay, and pictures with colour masks become 24-bit.
//
// Every offset and size in the file is checked against the file's length
// before it is used; a damaged file is declined, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/DibLayout.h"

namespace quirn::bmp {

// A picture this reader accepts: its format and its stored rows, which lie
// inside the buffer it was read from.
struct TBmpPicture {
    TDibFormat Format;
    const std::uint8_t* Pixels = nullptr;
    std::size_t PixelsSize = 0;  // bytes from Pixels to the end of the buffer

    int OutputBitCount() const;
    std::size_t OutputStride() const;
    std::size_t OutputImageSize() const { return OutputStride() * static_cast<std::size_t>(Format.Height); }
};

// True when the first `available` bytes begin a BMP file this reader
// understands (only the file header and the information block are looked at).
[[nodiscard]] bool LooksLikeBmp(const std::uint8_t* head, std::size_t available);

// Checks and describes a whole file held in memory.
[[nodiscard]] TDibVerdict ReadBmp(const std::uint8_t* file, std::size_t size, TBmpPicture& picture);

// The information block of the output: a 40-byte BITMAPINFOHEADER and the
// colour table.
std::vector<std::uint8_t> OutputInfo(const TBmpPicture& picture);

// Writes the output rows, bottom row first, into out (OutputImageSize bytes,
// zero-filled by the caller: RLE pixels that the file skips stay index 0).
void DecodePixels(const TBmpPicture& picture, std::uint8_t* out);

}  // namespace quirn::bmp
