// Device-independent bitmaps handed over in memory: an information block (a
// BITMAPINFOHEADER, or a BITMAPCOREHEADER, followed by its colour masks and
// colour table) and a block of pixel rows, each row padded to a multiple of 4
// bytes, bottom row first unless the height is negative.
//
// ReadDibFormat checks an information block against the size of the block
// that holds it before anything in it is used; CopyDibRows then copies rows
// into a TBitmap, converting them to the bitmap's pixel format. Neither reads
// outside the blocks it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/ColorMasks.h"

namespace quirn {

enum TDibCompression : std::uint32_t { dcRGB = 0, dcRLE8 = 1, dcRLE4 = 2, dcBitFields = 3 };

// Largest picture accepted: 2^28 pixels (1 GiB as a 32-bit bitmap).
constexpr std::int64_t MaxDibPixels = std::int64_t{1} << 28;

// What an information block says, checked.
struct TDibFormat {
    int Width = 0;
    int Height = 0;  // the number of rows, always positive
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = dcRGB;
    std::size_t RowStride = 0;
    int ColorCount = 0;                  // entries read from the colour table (bit counts 1, 4, 8)
    std::array<TRGBQuad, 256> Colors{};  // entries past ColorCount are black
    TColorMasks Masks{};                 // bit counts 16 and 32

    bool RunLength() const { return Compression == dcRLE8 || Compression == dcRLE4; }
    // Bytes of pixel rows the picture needs; run-length rows need no fixed
    // number (a short block leaves the rest of the picture at entry 0).
    std::size_t ImageSize() const { return RunLength() ? 0 : RowStride * static_cast<std::size_t>(Height); }
};

// Reads an information block of infoSize bytes. False unless the header size
// is one of a core header (12) or an information header (40 or more) within
// the block; the bit count is 1, 4, 8, 16, 24 or 32; the compression is
// uncompressed, run-length for bottom-up 8-bit (RLE8) or 4-bit (RLE4)
// pictures, or bit fields for 16 and 32 bits with three non-empty,
// contiguous, non-overlapping masks inside the pixel; the colour table the
// header implies lies within the block; the width is positive, the height
// not zero, and the picture at most MaxDibPixels pixels.
bool ReadDibFormat(const void* info, std::size_t infoSize, TDibFormat& format);

// Copies format.Height rows from the pixel block into bitmap, which must
// already have format's width and height; the rows arrive top row first
// whichever way the block stores them. Run-length rows are decoded with
// every run, literal and move kept inside the picture and the block; pixels
// they do not reach take colour-table entry 0. False, with the bitmap untouched,
// when the block is shorter than the rows or the bitmap's size differs.
bool CopyDibRows(const TDibFormat& format, const void* bits, std::size_t bitsSize, TBitmap& bitmap);

}  // namespace quirn
