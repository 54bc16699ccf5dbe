// Device-independent bitmaps handed over in memory, copied into a TBitmap.
// The layout itself, and the rule that decides what is accepted, are
// DibLayout.h's: ReadDibFormat checks an information block against the size
// of the block that holds it before anything in it is used; CopyDibRows then
// copies rows into a TBitmap, converting them to the bitmap's pixel format.
// Neither reads outside the blocks it is given.
#pragma once

#include <cstddef>

#include "imaging/Bitmap.h"
#include "imaging/DibLayout.h"

namespace quirn {

// Copies format.Height rows from the pixel block into bitmap, which must
// already have format's width and height; the rows arrive top row first
// whichever way the block stores them. Run-length rows are expanded by
// TDibRunLength; pixels they do not reach take colour-table entry 0. False,
// with the bitmap untouched, when the block is shorter than the rows or the
// bitmap's size differs.
bool CopyDibRows(const TDibFormat& format, const void* bits, std::size_t bitsSize, TBitmap& bitmap);

}  // namespace quirn
