// A picture as the project's format plug-ins decode it before handing it to
// the program that loads it: top row first, four bytes per pixel in the order blue, green, red,
// alpha (255 opaque), colours not premultiplied. The plug-in owns it; Deliver
// turns it into the two movable blocks of the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/DibLayout.h"
#include "spi/SpiPlugin.h"

namespace quirn::plugin {

// Largest picture a plug-in decodes: the DIB layout's limit, 2^26 pixels
// (256 MiB while decoding, as much again for the delivered rows). Every
// size read from a file is checked against it before anything is
// allocated, so that a few bytes claiming a huge picture cost nothing. The
// fuzz targets lower it.
#ifdef QUIRN_PLUGIN_MAX_PIXELS
constexpr std::int64_t MaxPicturePixels = QUIRN_PLUGIN_MAX_PIXELS;
#else
constexpr std::int64_t MaxPicturePixels = MaxDibPixels;
#endif

// The most scans a progressive JPEG may have, the bound libjpeg-turbo's own
// tools offer (-maxscans): enough for any sensible file, far below the
// thousands that take a decoder minutes.
constexpr int MaxJpegScans = 1000;

struct TDecodedPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;  // Width * Height * 4 bytes

    // Sizes the picture (all black, opaque); false, leaving it empty, when
    // the size is not positive or above MaxPicturePixels.
    [[nodiscard]] bool Allocate(std::int64_t width, std::int64_t height);
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<std::size_t>(y) * Width * 4; }
    const std::uint8_t* Row(int y) const { return Pixels.data() + static_cast<std::size_t>(y) * Width * 4; }
    // True when some pixel is not fully opaque.
    bool HasAlpha() const;
};

// True when width x height is a picture a plug-in may decode.
bool SizeAllowed(std::int64_t width, std::int64_t height);

// Hands the picture over as the interface delivers pictures: a 40-byte
// BITMAPINFOHEADER in one movable block and the rows, bottom row first, in
// another. Opaque pictures become 24-bit rows; pictures with alpha become
// 32-bit rows whose fourth byte is the alpha, with the colours kept as they
// are (not blended with any background). Programs that read 32-bit rows as
// plain RGB see the stored colours, the same colours an opaque reading of
// the file would give, as Quirn's own PNG reading keeps them too. On failure
// (out of memory) nothing is delivered and spiNoMemory is returned.
int Deliver(const TDecodedPicture& picture, spi::THandle* info, spi::THandle* bits);

}  // namespace quirn::plugin
