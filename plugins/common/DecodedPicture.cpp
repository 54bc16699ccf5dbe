/*
 * Sizes, fills and hands over a decoded picture. Allocate refuses sizes that SizeAllowed rejects
 * and otherwise starts from opaque black. Deliver chooses 24 or 32 bits through HasAlpha, then
 * builds a header block and a block of rows flipped to bottom-up order, spaced by DibRowStride.
 */
#include "plugins/common/DecodedPicture.h"

#include <cstring>

#include "plugins/common/PluginInput.h"

namespace quirn::plugin {

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    // Each side is bounded before the product is taken, so width * height is at most
    // MaxPicturePixels squared and cannot overflow 64 bits.
    return width > 0 && height > 0 && width <= MaxPicturePixels && height <= MaxPicturePixels &&
           width * height <= MaxPicturePixels;
}

bool TDecodedPicture::Allocate(std::int64_t width, std::int64_t height) {
    // Cleared before the check so that a refused size leaves an empty picture.
    Width = Height = 0;
    Pixels.clear();
    if (!SizeAllowed(width, height)) return false;
    Width = static_cast<int>(width);
    Height = static_cast<int>(height);
    Pixels.assign(static_cast<std::size_t>(width * height) * 4, 0);
    for (std::size_t i = 3; i < Pixels.size(); i += 4) Pixels[i] = 255;
    return true;
}

bool TDecodedPicture::HasAlpha() const {
    for (std::size_t i = 3; i < Pixels.size(); i += 4)
        if (Pixels[i] != 255) return true;
    return false;
}

int Deliver(const TDecodedPicture& picture, spi::THandle* info, spi::THandle* bits) {
    const int bitCount = picture.HasAlpha() ? 32 : 24;
    const int bytes = bitCount / 8;
    const auto stride = static_cast<std::size_t>(DibRowStride(picture.Width, bitCount));
    const std::size_t imageSize = stride * static_cast<std::size_t>(picture.Height);
    TOutputBlock infoBlock = MakeBlock(DibInfoHeaderSize, [&](std::uint8_t* h) {
        TDibHeaderFields header;
        header.Width = picture.Width;
        header.Height = picture.Height;
        header.BitCount = bitCount;
        header.ImageSize = static_cast<std::uint32_t>(imageSize);
        WriteDibInfoHeader(h, header);
    });
    if (!infoBlock) return spi::spiNoMemory;
    TOutputBlock bitsBlock = MakeBlock(imageSize, [&](std::uint8_t* out) {
        for (int y = 0; y < picture.Height; ++y) {
            const std::uint8_t* src = picture.Row(y);
            // Row y lands at row Height - 1 - y: with Height 3, the top row is written at offset 2
            // * stride.
            std::uint8_t* dst = out + stride * static_cast<std::size_t>(picture.Height - 1 - y);
            if (bytes == 4) {
                std::memcpy(dst, src, static_cast<std::size_t>(picture.Width) * 4);
                continue;
            }
            // 24-bit rows take blue, green and red of each pixel and drop its alpha byte, which
            // HasAlpha found to be 255 everywhere.
            for (int x = 0; x < picture.Width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
        }
    });
    if (!bitsBlock) return spi::spiNoMemory;
    *info = infoBlock.release();
    *bits = bitsBlock.release();
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
