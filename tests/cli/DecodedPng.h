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
    int colorType = -1, bitDepth = 0;
    bool hasOffset = false;  // oFFs
    int offsetX = 0, offsetY = 0, offsetUnit = -1;
};

Decoded ReadPng(const std::string& path);

// The pixels as red, green, blue and alpha, 8 bits each, top row first, for
// any colour type (tRNS made alpha); empty when the file cannot be read.
std::vector<std::uint8_t> ReadRgba(const std::string& path, int& width, int& height);

#ifndef _WIN32
// Writes an RGBA PNG (8 bits a sample) with libpng.
bool WriteRgba(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);
#endif
