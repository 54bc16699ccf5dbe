// Small picture files for tests: a 24-bit PNG of one colour (with one
// column of another), written by the codec, and a file's bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/Bitmap.h"
#include "png/pngimage.h"

inline void WritePng(const std::string& path, int w, int h, quirn::TColor fill, int spotX = -1,
                     quirn::TColor spot = 0) {
    quirn::TBitmap b;
    b.SetPixelFormat(quirn::TPixelFormat::pf24bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, x == spotX ? spot : fill);
    quirn::TPNGObject png;
    png.Assign(b);
    png.SaveToFile(path);
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
