// A PNG file's pixels (RGB, top row first) and tRNS colour, read natively by
// libpng, a decoder that no one here wrote; the Windows build has no libpng
// and reads with the codec, which its own tests check against libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Decoded {
    int width = 0, height = 0;
    bool rgb8 = false;  // RGB, 8 bits per sample, not interlaced
    std::vector<std::uint8_t> rgb;
    bool hasTrns = false;
    int trnsR = -1, trnsG = -1, trnsB = -1;
};

Decoded ReadPng(const std::string& path);
