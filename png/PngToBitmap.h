// The codec's one decode entry: a PNG picture read from a stream becomes a
// 24-bit working bitmap. The programs' picture verbs (io/) and the PNG
// entries of icons (ifbmp) read PNG through it alone, so the same bytes give
// the same pixels wherever they are read.
#pragma once

#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"

namespace quirn {

// Reads a PNG from the stream's position and gives its picture to picture
// at 24 bits per pixel, its stored colours (alpha plays no part). A 24-bit
// image's pixel buffer becomes the bitmap's without a copy. The codec's errors pass
// through, and picture is then unchanged.
void DecodePngToBitmap(TStream& stream, TBitmap& picture);

}  // namespace quirn
