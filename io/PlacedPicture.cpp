/*
 * Builds a straight-alpha RGBA copy of a 24-bit bitmap. It swaps each pixel's stored blue, green,
 * red order into red, green, blue, and takes alpha from a given plane or from a colour key.
 */
#include "io/PlacedPicture.h"

#include "platform/Colors.h"

namespace quirn {

TRgbaPicture RgbaOf(const TBitmap& picture, const std::vector<std::uint8_t>* alpha, std::optional<TColor> key) {
    if (picture.PixelFormat() != TPixelFormat::pf24bit) throw Exception("an RGBA copy needs a 24-bit picture");
    TRgbaPicture out;
    out.Width = picture.Width();
    out.Height = picture.Height();
    const auto width = static_cast<std::size_t>(out.Width);
    if (alpha && alpha->size() != width * static_cast<std::size_t>(out.Height))
        throw Exception("the alpha plane does not fit the picture");
    out.Pixels.resize(width * static_cast<std::size_t>(out.Height) * 4);
    // With no key each part is -1, which no byte equals, so without a plane every pixel is opaque.
    // A key of $00FF8000 gives red 0, green 128 and blue 255.
    const int keyRed = key ? *key & 0xFF : -1, keyGreen = key ? (*key >> 8) & 0xFF : -1,
              keyBlue = key ? (*key >> 16) & 0xFF : -1;
    for (int y = 0; y < out.Height; ++y) {
        const std::uint8_t* bgr = picture.ScanLine(y);
        std::uint8_t* rgba = out.Row(y);
        const std::uint8_t* a = alpha ? alpha->data() + static_cast<std::size_t>(y) * width : nullptr;
        for (std::size_t x = 0; x < width; ++x, bgr += 3, rgba += 4) {
            rgba[0] = bgr[2];
            rgba[1] = bgr[1];
            rgba[2] = bgr[0];
            const bool keyed = bgr[2] == keyRed && bgr[1] == keyGreen && bgr[0] == keyBlue;
            // A given plane takes precedence over the key.
            rgba[3] = a ? a[x] : keyed ? 0 : 255;
        }
    }
    return out;
}

}  // namespace quirn
