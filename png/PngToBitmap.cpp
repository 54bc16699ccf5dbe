/*
 * Decodes into a local bitmap and converts it to 24 bits, then swaps it into picture, so an error
 * thrown earlier leaves picture untouched.
 */
#include "png/PngToBitmap.h"

#include "png/pngimage.h"

namespace quirn {

void DecodePngToBitmap(TStream& stream, TBitmap& picture) {
    TPNGObject png;
    png.LoadFromStream(stream);
    TBitmap bitmap;
    png.MoveToBitmap(bitmap);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture.Swap(bitmap);
}

}  // namespace quirn
