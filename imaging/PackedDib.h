// Packed device-independent bitmaps: one block holding the information block
// (header, colour masks, colour table) directly followed by the pixel rows,
// the form in which the clipboard carries bitmaps (CF_DIB, CF_DIBV5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Bitmap.h"

namespace quirn {

// A picture as a 24-bit packed DIB: a BITMAPINFOHEADER and its rows,
// bottom-up, uncompressed. Empty for an empty picture.
std::vector<std::uint8_t> PackedDibOf(const TBitmap& picture);

// Reads a packed DIB of size bytes into picture as a 24-bit working bitmap.
// False, with picture unchanged, when the block is not a DIB that
// ReadDibFormat accepts or is too short for its rows.
bool ReadPackedDib(const void* block, std::size_t size, TBitmap& picture);

}  // namespace quirn
