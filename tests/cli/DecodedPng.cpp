#include "DecodedPng.h"

#ifdef _WIN32
#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "png/pngimage.h"

Decoded ReadPng(const std::string& path) {
    Decoded d;
    quirn::TPNGObject png;
    try {
        png.LoadFromFile(path);
    } catch (const std::exception&) {
        return d;
    }
    const quirn::TChunkIHDR& header = png.HeaderChunk();
    d.width = png.GetWidth();
    d.height = png.GetHeight();
    d.rgb8 = header.ColorType == 2 && header.BitDepth == 8 && header.InterlaceMethod == 0;
    if (png.TransparencyMode() == quirn::TPNGTransparencyMode::trBit) {
        const auto c = static_cast<std::uint32_t>(png.BitTransparentColor());
        d.hasTrns = true;
        d.trnsR = quirn::RValue(c), d.trnsG = quirn::GValue(c), d.trnsB = quirn::BValue(c);
    }
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const auto c = static_cast<std::uint32_t>(png.PixelColor(x, y));
            d.rgb.insert(d.rgb.end(), {quirn::RValue(c), quirn::GValue(c), quirn::BValue(c)});
        }
    return d;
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
    png_color_16p trans = nullptr;
    if (png_get_tRNS(png, info, nullptr, nullptr, &trans) && trans) {
        d.hasTrns = true;
        d.trnsR = trans->red, d.trnsG = trans->green, d.trnsB = trans->blue;
    }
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
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Decoded{};
    Decoded d = ReadFrom(f);
    std::fclose(f);
    return d;
}
#endif
