// Pictures the PNG benchmarks make for themselves, and timing helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pngbench {

// An 8-bit RGB picture, rows top-down, 3 bytes per pixel in red, green,
// blue order.
struct TPicture {
    std::string name;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// A desktop screenshot: flat panels, window frames, lines of small glyphs.
TPicture Screenshot(int width, int height);
// A photograph: smooth shading with fine noise everywhere.
TPicture Photo(int width, int height);

struct TEncodeOptions {
    int level = 6;
    bool interlace = false;
    bool palette = false;  // quantise to a 256-colour palette first
    int filters = -1;      // libpng filter mask; -1 its default choice
    int strategy = -1;     // zlib strategy for the image data; -1 libpng's default
};
// The picture as a PNG file written by libpng.
std::vector<std::uint8_t> EncodeWithLibpng(const TPicture& picture, const TEncodeOptions& options);

// The fastest of `runs` timed calls of each contender, in seconds. The
// contenders take turns, so a busy moment of the machine hits them alike.
std::vector<double> Fastest(int runs, const std::vector<std::function<void()>>& contenders);

// The one-minute load average (0 where the system does not tell): other
// work on the machine stretches every time measured.
double LoadAverage();

}  // namespace pngbench
