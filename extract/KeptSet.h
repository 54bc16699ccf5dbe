// Which pixels an extraction keeps, as a plane of its own, and what is done
// with that plane to cut a piece: widen it, find the box that holds it,
// paint what it leaves out, cut the picture to the box. Pictures are 24-bit
// working bitmaps of the plane's size.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/Extract.h"
#include "extract/Visual.h"
#include "imaging/Bitmap.h"

namespace quirn {

// One byte per pixel, rows from the top: 1 where picture 1's pixel is kept,
// 0 where the background is painted.
struct TKeptSet {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Kept;

    std::uint8_t* Row(int y) { return Kept.data() + static_cast<std::size_t>(y) * Width; }
    const std::uint8_t* Row(int y) const { return Kept.data() + static_cast<std::size_t>(y) * Width; }
    std::uint64_t Count() const;
};

// A rectangle of pixels; Width 0 when it holds nothing.
struct TPieceBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// The pixels an extraction keeps: those whose class agrees in normal mode,
// those that differ in reverse mode. Takes the classes' memory.
TKeptSet KeptByClass(TClassMap&& classes, bool reverse);

// Widens the kept set by radius pixels in every direction (a square
// neighbourhood), clipped to the picture. radius 0 changes nothing.
void GrowKept(TKeptSet& kept, int radius);

// The smallest box that holds every kept pixel; empty when none is kept.
TPieceBox KeptBox(const TKeptSet& kept);

// Paints background into every pixel of picture the set does not keep.
void PaintUnkept(TBitmap& picture, const TKeptSet& kept, TBgrPixel background);

// The part of a plane of one byte per pixel, rows from the top, inside box.
std::vector<std::uint8_t> CutPlane(const std::vector<std::uint8_t>& plane, int width, const TPieceBox& box);

// Makes piece the part of picture inside box (which lies within it), 24-bit.
void CutPiece(const TBitmap& picture, const TPieceBox& box, TBitmap& piece);

}  // namespace quirn
