/*
 * Reads a PNG file into a Decoded or into plain RGBA bytes, with the implementation chosen at
 * compile time: on Windows through the program's own TPNGObject codec, elsewhere through libpng.
 * ReadPng fills the size, the header fields, the oFFs offset and a single tRNS colour. The Windows
 * version fills rgb for every pixel of any format, while the libpng version fills rgb only for
 * 8-bit, non-interlaced RGB files. Both versions return a default Decoded (width 0, rgb empty)
 * when the file cannot be read. ReadRgba gives four bytes a pixel, top row first, or an empty
 * vector; WriteRgba exists only in the libpng build.
 */
#include "DecodedPng.h"

#ifdef _WIN32
#include "imaging/Bitmap.h"
#include "platform/Colors.h"
#include "png/pngimage.h"

Decoded ReadPng(const std::string& path) {
    Decoded d;
    quirn::TPNGObject png;
    try {
        // A failed load returns d at its defaults: width 0, rgb empty and hasTrns false.
        png.LoadFromFile(path);
    } catch (const std::exception&) {
        return d;
    }
    const quirn::TChunkIHDR& header = png.HeaderChunk();
    d.width = png.GetWidth();
    d.height = png.GetHeight();
    // rgb8 reports the file's own format (colour type 2, 8 bits, not interlaced), even though rgb
    // is filled here for every format.
    d.rgb8 = header.ColorType == 2 && header.BitDepth == 8 && header.InterlaceMethod == 0;
    d.colorType = header.ColorType;
    d.bitDepth = header.BitDepth;
    if (const auto* offset = png.Chunks().Find<quirn::TChunkoFFs>()) {
        d.hasOffset = true;
        d.offsetX = offset->OffsetX(), d.offsetY = offset->OffsetY(), d.offsetUnit = offset->Unit();
    }
    // Only the bit transparency mode gives a single key colour; in every other mode hasTrns stays
    // false.
    if (png.TransparencyMode() == quirn::TPNGTransparencyMode::trBit) {
        const auto c = static_cast<std::uint32_t>(png.BitTransparentColor());
        d.hasTrns = true;
        d.trnsR = quirn::RValue(c), d.trnsG = quirn::GValue(c), d.trnsB = quirn::BValue(c);
    }
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Each pixel is split by RValue, GValue and BValue into three bytes, row by row, from
            // the top.
            const auto c = static_cast<std::uint32_t>(png.PixelColor(x, y));
            d.rgb.insert(d.rgb.end(), {quirn::RValue(c), quirn::GValue(c), quirn::BValue(c)});
        }
    return d;
}

std::vector<std::uint8_t> ReadRgba(const std::string& path, int& width, int& height) {
    quirn::TPNGObject png;
    try {
        png.LoadFromFile(path);
    } catch (const std::exception&) {
        return {};
    }
    // width and height are set only after a successful load; on failure the caller's variables
    // keep their values.
    width = png.GetWidth(), height = png.GetHeight();
    const quirn::TChunkIHDR& header = png.HeaderChunk();
    const bool key = png.TransparencyMode() == quirn::TPNGTransparencyMode::trBit;
    // The key colour as a 24-bit value, compared with each pixel's colour masked to its low 24
    // bits.
    const auto keyColour = key ? static_cast<std::uint32_t>(png.BitTransparentColor()) : 0u;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = static_cast<std::uint32_t>(png.PixelColor(x, y));
            const std::uint8_t* alpha = header.AlphaRow(y);
            // Alpha comes from the file's own alpha row when it has one; otherwise it is 0 for
            // pixels that match the tRNS key and 255 for all others.
            const std::uint8_t a = alpha ? alpha[x] : key && (c & 0xFFFFFF) == keyColour ? 0 : 255;
            rgba.insert(rgba.end(), {quirn::RValue(c), quirn::GValue(c), quirn::BValue(c), a});
        }
    return rgba;
}

#else
#include <png.h>

#include <cstdio>

namespace {

// libpng reports errors by a long jump back here; the file stays with the caller.
Decoded ReadFrom(FILE* f) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng reports an error in any later call. The structs are then
    // freed and an empty Decoded returned, dropping any fields already set.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    d.rgb8 = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8 &&
             png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    d.colorType = png_get_color_type(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    png_int_32 offX = 0, offY = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &offX, &offY, &unit)) {
        d.hasOffset = true;
        d.offsetX = offX, d.offsetY = offY, d.offsetUnit = unit;
    }
    png_color_16p trans = nullptr;
    // Both the return value and trans are checked before the colour is read.
    if (png_get_tRNS(png, info, nullptr, nullptr, &trans) && trans) {
        d.hasTrns = true;
        d.trnsR = trans->red, d.trnsG = trans->green, d.trnsB = trans->blue;
    }
    // Pixels are read only for 8-bit, non-interlaced RGB, where a row is exactly width * 3 bytes
    // and can go straight into rgb; every other format returns with rgb empty.
    if (d.rgb8) {
        d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
        std::vector<png_bytep> rows(static_cast<std::size_t>(d.height));
        for (int y = 0; y < d.height; ++y)
            rows[static_cast<std::size_t>(y)] = d.rgb.data() + static_cast<std::size_t>(y) * d.width * 3;
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

}  // namespace

Decoded ReadPng(const std::string& path) {
    // The file is opened here and closed after ReadFrom returns, whether or not decoding
    // succeeded.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Decoded{};
    Decoded d = ReadFrom(f);
    std::fclose(f);
    return d;
}
std::vector<std::uint8_t> ReadRgba(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Setting format to RGBA after begin_read makes libpng convert any colour type, tRNS included,
    // to four bytes a pixel. PNG_IMAGE_SIZE then gives width * height * 4.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows with the top row first. Returns empty if decoding fails.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    return rgba;
}

// rgba must hold width * height * 4 bytes as packed rows, top row first. Returns false when libpng
// cannot write the file.
bool WriteRgba(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}
#endif
