// Reading BMP and DIB files for the ifbmp plug-in: the file is checked and
// described (ReadBmp), then its pixels are written as a bottom-up
// device-independent bitmap that every host can copy: palette pictures keep
// their bit count and colour table (RLE4 and RLE8 are expanded), 16- and
// 32-bit pictures without masks keep their layout, 24-bit ones stay, and
// pictures with colour masks become 24-bit.
//
// Every offset and size in the file is checked against the file's length
// before it is used; a damaged file is declined, never read past its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quirn::bmp {

// What ReadBmp found in a file that it accepts.
struct TBmpPicture {
    std::size_t HeaderSize = 0;  // 12 (core), 40, 52, 56, 108 or 124
    int Width = 0;
    int Height = 0;  // rows, positive
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = 0;
    std::array<std::uint32_t, 3> Masks{};  // red, green, blue, when the picture has masks
    int ColorCount = 0;
    std::array<std::uint8_t, 256 * 4> Colors{};  // blue, green, red, 0 per entry
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::size_t PixelOffset = 0;  // where the pixel data begins in the file

    int OutputBitCount() const;
    std::size_t OutputStride() const;
    std::size_t OutputImageSize() const { return OutputStride() * static_cast<std::size_t>(Height); }
};

// Results, with the numbers of the plug-in interface.
enum TBmpResult : int { brOk = 0, brUnknownFormat = 2, brBrokenData = 3 };

// True when the first `available` bytes begin a BMP file this reader
// understands (only the file and information headers are looked at).
bool LooksLikeBmp(const std::uint8_t* head, std::size_t available);

// Checks and describes a whole file held in memory.
TBmpResult ReadBmp(const std::uint8_t* file, std::size_t size, TBmpPicture& picture);

// The information block of the output: a 40-byte BITMAPINFOHEADER and the
// colour table.
std::vector<std::uint8_t> OutputInfo(const TBmpPicture& picture);

// Writes the output rows, bottom row first, into out (OutputImageSize bytes,
// zero-filled by the caller: RLE pixels that the file skips stay index 0).
void DecodePixels(const TBmpPicture& picture, const std::uint8_t* file, std::size_t size, std::uint8_t* out);

}  // namespace quirn::bmp
