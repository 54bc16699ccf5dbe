// The vectorised kernels behind ExtractRow, MatchRow and the anti-aliasing
// test, each in a file of its own beside its plain reference. The row
// kernels do the whole 16-pixel blocks of a row and return how many pixels
// they did; the anti-aliasing one says whether it could do the pixel. Built
// without SSE2 they do nothing, and the plain loops do it all. The public
// functions are the one place that chooses.
#pragma once

#include <cstdint>

#include "extract/AntiAliased.h"
#include "extract/Agree.h"
#include "extract/Extract.h"

namespace quirn {

// ExtractRow's blocks; equal receives how many of their pixel pairs agree.
int ExtractBlocksSse2(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                      TBgrPixel background, int tolerance, int& equal);

// MatchRow's blocks; agree receives how many of their pixel pairs agree.
int MatchBlocksSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width,
                    const TPixelMatch& match, int& agree);

// NeighbourExtremes for a pixel off the picture's border; false (e untouched)
// on the border.
bool NeighbourExtremesSse2(const TPixelView& picture, int x, int y, TNeighbourExtremes& e);

}  // namespace quirn
