/*
 * Turns a class map into a plane of 0 and 1 bytes and works on it: a separable sliding-window
 * dilation widens it, and a row scan finds its bounding box. The plane and the box then drive
 * painting the unkept pixels and cutting the picture and other planes to the box.
 */
#include "extract/KeptSet.h"

#include <algorithm>
#include <cstring>

namespace quirn {

std::uint64_t TKeptSet::Count() const {
    // Counts bytes equal to 1, the only non-zero value KeptByClass and GrowKept write.
    return static_cast<std::uint64_t>(std::count(Kept.begin(), Kept.end(), std::uint8_t{1}));
}

TKeptSet KeptByClass(TClassMap&& classes, bool reverse) {
    TKeptSet kept{classes.Width, classes.Height, std::move(classes.Classes)};
    // The class buffer is rewritten in place; any class but pcDiffer counts as agreeing and
    // reverse inverts that, so pcEqual gives 1 in normal mode and pcDiffer gives 1 in reverse
    // mode.
    for (std::uint8_t& k : kept.Kept) k = (k != pcDiffer) != reverse ? 1 : 0;
    return kept;
}

namespace {

// out[i] = 1 when any of in[i - radius * step .. i + radius * step] (every
// step-th byte, count of them in all) is set: a running count of the set
// bytes in the window.
void WidenLine(const std::uint8_t* in, std::uint8_t* out, int count, std::ptrdiff_t step, int radius) {
    // Primed with entries 0 to radius-1, the count gains entry i+radius before out[i] is written
    // and loses entry i-radius after, so it covers i-radius to i+radius clipped to the line:
    // radius 1 turns 0 0 1 0 0 into 0 1 1 1 0.
    int inWindow = 0;
    for (int i = 0; i < std::min(radius, count); ++i) inWindow += in[i * step];
    for (int i = 0; i < count; ++i) {
        if (i + radius < count) inWindow += in[(i + radius) * step];
        out[i * step] = inWindow > 0 ? 1 : 0;
        if (i - radius >= 0) inWindow -= in[(i - radius) * step];
    }
}

}  // namespace

void GrowKept(TKeptSet& kept, int radius) {
    if (radius <= 0 || kept.Kept.empty()) return;
    // A square neighbourhood is a run along the rows, then one down the columns.
    std::vector<std::uint8_t> from = kept.Kept;
    for (int y = 0; y < kept.Height; ++y)
        WidenLine(from.data() + static_cast<std::size_t>(y) * kept.Width, kept.Row(y), kept.Width, 1, radius);
    from = kept.Kept;
    for (int x = 0; x < kept.Width; ++x)
        WidenLine(from.data() + x, kept.Kept.data() + x, kept.Height, kept.Width, radius);
}

TPieceBox KeptBox(const TKeptSet& kept) {
    int left = kept.Width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < kept.Height; ++y) {
        const std::uint8_t* row = kept.Row(y);
        const std::uint8_t* first = std::find(row, row + kept.Width, std::uint8_t{1});
        if (first == row + kept.Width) continue;
        const auto last =
            std::find(std::make_reverse_iterator(row + kept.Width), std::make_reverse_iterator(row), std::uint8_t{1});
        left = std::min(left, static_cast<int>(first - row));
        // last.base() points one past the last 1, so in row 0 0 1 1 0 it is index 4 and right
        // becomes 3.
        right = std::max(right, static_cast<int>(last.base() - row) - 1);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

void PaintUnkept(TBitmap& picture, const TKeptSet& kept, TBgrPixel background) {
    for (int y = 0; y < kept.Height; ++y) {
        std::uint8_t* p = picture.ScanLine(y);
        const std::uint8_t* row = kept.Row(y);
        for (int x = 0; x < kept.Width; ++x, p += 3)
            if (!row[x]) {
                p[0] = background.Blue;
                p[1] = background.Green;
                p[2] = background.Red;
            }
    }
}

void CutPiece(const TBitmap& picture, const TPieceBox& box, TBitmap& piece) {
    piece.FreeImage();
    piece.SetPixelFormat(TPixelFormat::pf24bit);
    piece.SetSize(box.Width, box.Height);
    for (int y = 0; y < box.Height; ++y)
        std::memcpy(piece.ScanLine(y), picture.ScanLine(box.Y + y) + 3 * static_cast<std::size_t>(box.X),
                    3 * static_cast<std::size_t>(box.Width));
}

std::vector<std::uint8_t> CutPlane(const std::vector<std::uint8_t>& plane, int width, const TPieceBox& box) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(box.Width) * box.Height);
    for (int y = box.Y; y < box.Y + box.Height; ++y) {
        const auto row = plane.begin() + static_cast<std::ptrdiff_t>(y) * width + box.X;
        out.insert(out.end(), row, row + box.Width);
    }
    return out;
}

}  // namespace quirn
