// Photos keep the way the camera was held in the orientation tag of their
// EXIF block (a JPEG APP1 segment holding a little TIFF file). Decoders hand
// back the stored rows; every viewer turns them as the tag says, and so do
// the project's plug-ins, so that a photo looks the same whichever plug-in
// reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/DecodedPicture.h"

namespace quirn::plugin {

// The orientation tag (1 to 8) of a JPEG file's EXIF block; 1 when the file
// has none, or a damaged one. Reads nothing outside [jpeg, jpeg + size).
int JpegOrientation(const std::uint8_t* jpeg, std::size_t size);

// Turns or mirrors the picture as the tag says: 2 mirror left-right,
// 3 turn 180°, 4 mirror top-bottom, 5 transpose, 6 turn 90° clockwise,
// 7 transverse, 8 turn 90° anticlockwise; 1 and any other value leave it.
void ApplyOrientation(TDecodedPicture& picture, int orientation);

}  // namespace quirn::plugin
