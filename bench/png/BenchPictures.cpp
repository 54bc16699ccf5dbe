/*
 * Builds the benchmarks' test pictures from fixed seeds, so the same size always gives the same
 * pixels, encodes a picture to a PNG file in memory with libpng, and times contenders and reads
 * the machine's load. Screenshot and Photo fill a TPicture's rgb bytes row by row.
 * EncodeWithLibpng reads those bytes, optionally maps them to a 252-entry palette, and gives
 * libpng callbacks that append to a vector. LoadAverage reads /proc/loadavg and gives 0 where that
 * file cannot be read.
 */
#include "BenchPictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace pngbench {

TPicture Screenshot(int width, int height) {
    TPicture p{"screenshot " + std::to_string(width) + "x" + std::to_string(height), width, height, {}};
    p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(1);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // Offset of pixel (x, y) in rows of width pixels, 3 bytes each, computed in size_t so
        // large pictures do not overflow int.
        std::uint8_t* q = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        q[0] = r, q[1] = g, q[2] = b;
    };
    // Desktop background: a soft vertical gradient.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(x, y, static_cast<std::uint8_t>(30 + y * 60 / height), static_cast<std::uint8_t>(80 + y * 40 / height),
                140);
    // Windows: title bar, white client area with lines of "text".
    for (int w = 0; w < 12; ++w) {
        // Each window's top-left lies in the first three quarters of the picture, which needs
        // width and height of at least 2 so the modulus is not zero; its size is 300 to 1199 by
        // 200 to 899 pixels, clipped at the right and bottom edges.
        const int left = static_cast<int>(random() % (width * 3 / 4)),
                  top = static_cast<int>(random() % (height * 3 / 4));
        const int right = std::min(width, left + 300 + static_cast<int>(random() % 900));
        const int bottom = std::min(height, top + 200 + static_cast<int>(random() % 700));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                // The first 24 rows are the title bar; the left, right and bottom edges are a grey
                // frame. Later windows paint over earlier ones.
                if (y < top + 24) {
                    put(x, y, 0, 84, 153);
                } else if (x == left || x == right - 1 || y == bottom - 1) {
                    put(x, y, 100, 100, 100);
                } else {
                    // Text lines repeat every 18 rows with ink in rows 4 to 13, and glyph cells
                    // every 8 columns with ink in columns 0 to 5. The % 5 < 2 test inks about two
                    // pixels in five, and cells whose running count is a multiple of 11 stay
                    // blank, like spaces.
                    const int line = (y - top - 24) % 18, column = (x - left) % 8;
                    const bool ink = line >= 4 && line < 14 && column < 6 && ((x * 7 + y * 13 + w) % 5 < 2) &&
                                     ((x - left) / 8 + (y - top) / 18 * 3) % 11 != 0;
                    const std::uint8_t v = ink ? 20 : 255;
                    put(x, y, v, v, v);
                }
            }
    }
    return p;
}

TPicture Photo(int width, int height) {
    TPicture p{"photo " + std::to_string(width) + "x" + std::to_string(height), width, height, {}};
    p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(2);
    // Noise with a standard deviation of 4 per channel keeps neighbouring pixels from matching
    // exactly.
    std::normal_distribution<float> noise(0.0f, 4.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(width),
                        fy = static_cast<float>(y) / static_cast<float>(height);
            const float base[3] = {120 + 80 * std::sin(fx * 5.1f + fy * 2.3f),
                                   110 + 70 * std::cos(fx * 3.7f - fy * 4.1f),
                                   100 + 60 * std::sin(fx * 2.2f * fy + 1.3f)};
            std::uint8_t* q = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0.0f, 255.0f));
        }
    return p;
}

namespace {

// libpng's write callback. The io pointer is the vector given to png_set_write_fn, and each block
// is appended, so the vector ends up holding the whole file.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> EncodeWithLibpng(const TPicture& picture, const TEncodeOptions& options) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; the structures are freed and the error becomes an
    // exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng cannot write the picture");
    }
    png_set_write_fn(png, &out, WriteToVector, Flush);
    png_set_compression_level(png, options.level);
    // A value of -1 keeps libpng's own choice; any other value is passed through unchanged.
    if (options.filters >= 0) png_set_filter(png, 0, options.filters);
    if (options.strategy >= 0) png_set_compression_strategy(png, options.strategy);
    const int interlace = options.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    std::vector<std::uint8_t> pixels = picture.rgb;
    int rowBytes = picture.width * 3;
    if (options.palette) {
        // 6 x 7 x 6 colour cube: every pixel becomes its nearest cube entry.
        std::vector<png_color> palette;
        // Red and blue take 6 levels 51 apart (0 to 255), green 7 levels 42 apart (0 to 252): 252
        // entries, with blue varying fastest.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(
                        {static_cast<png_byte>(r * 51), static_cast<png_byte>(g * 42), static_cast<png_byte>(b * 51)});
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(picture.width) * picture.height);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // Rounds each channel to its nearest level. For example, red 200, green 255 and blue 0
            // give r = 225 / 51 = 4, g = 276 / 42 = 6 and b = 0, so the index is (4 * 7 + 6) * 6 +
            // 0 = 204.
            const int r = (picture.rgb[3 * i] + 25) / 51, g = (picture.rgb[3 * i + 1] + 21) / 42,
                      b = (picture.rgb[3 * i + 2] + 25) / 51;
            indices[i] = static_cast<std::uint8_t>((r * 7 + std::min(g, 6)) * 6 + b);
        }
        pixels = std::move(indices);
        // Palette rows hold one byte per pixel, so the row pointers below step by width, not width
        // * 3.
        rowBytes = picture.width;
        png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    } else {
        png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The row pointers point into pixels, which stays alive until png_write_image is done.
    for (int y = 0; y < picture.height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<double> Fastest(int runs, const std::vector<std::function<void()>>& contenders) {
    std::vector<double> best(contenders.size(), 1e30);
    // If runs is zero, every result stays 1e30.
    for (int i = 0; i < runs; ++i) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const auto start = std::chrono::steady_clock::now();
            contenders[c]();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[c] = std::min(best[c], seconds);
        }
    }
    return best;
}

double LoadAverage() {
    // The first number in /proc/loadavg is the one-minute average; a failed open or read leaves 0.
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    double load = 0;
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

}  // namespace pngbench
