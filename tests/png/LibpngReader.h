// An independent decoder for the tests: libpng's raw samples of a file, one
// vector per row with the channels interleaved (samples below 8 bits one
// per byte, 16-bit ones whole), with its palette, gAMA and tRNS key.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pngtest {

struct TRawImage {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = 0;
    std::vector<std::vector<std::uint16_t>> samples;  // per row, channels interleaved
    std::vector<png_color> palette;
    std::uint32_t gamma = 0;  // gAMA value, 0 when absent
    bool hasKey = false;      // a tRNS key colour (grey and RGB images)
    png_color_16 key{};
};

inline TRawImage DecodeWithLibpng(const std::string& path) {
    TRawImage out;
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.depth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma)) out.gamma = static_cast<std::uint32_t>(gamma);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries)) out.palette.assign(palette, palette + entries);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (out.colorType != PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, &alphas, &alphaCount, &key) && key) {
        out.hasKey = true;
        out.key = *key;
    }
    if (out.depth < 8) png_set_packing(png);  // one byte per sample, values unchanged
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(out.height, std::vector<png_byte>(rowBytes));
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    for (auto& r : rows) {
        std::vector<std::uint16_t> s;
        if (out.depth == 16)
            for (std::size_t i = 0; i + 1 < r.size(); i += 2)
                s.push_back(static_cast<std::uint16_t>(r[i] << 8 | r[i + 1]));
        else s.assign(r.begin(), r.end());
        out.samples.push_back(std::move(s));
    }
    return out;
}

}  // namespace pngtest
