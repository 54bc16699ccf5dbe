// Times the comparison on a 3840 x 2160 pair with about 5% of the pixels
// differing, in both modes, against memcpy of the two input pictures' bytes
// and against a plain per-pixel loop, all in this run; prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "extract/Extract.h"

using namespace quirn;
using Clock = std::chrono::steady_clock;

namespace {

// Runs f the given number of times and returns the shortest time in milliseconds; the minimum
// drops runs slowed by other work on the machine. With zero runs it returns 1e30.
template <class F>
double BestOf(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// The fixed seed makes every run build the same pair. Each pixel of b has a 5 in 100 chance of one
// of its three bytes getting bit 0x10 flipped, so about 5% of pixels differ.
void MakePair(TBitmap& a, TBitmap& b, int w, int h) {
    std::mt19937 rng(1);
    a.SetPixelFormat(TPixelFormat::pf24bit);
    a.SetSize(w, h);
    for (int y = 0; y < h; ++y)  // screenshot-like: flat runs of colour
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = a.ScanLine(y) + 3 * x;
            // The first byte steps by 7 every 64 columns and wraps at 256, the second by 5 every
            // 32 rows, and the third is x ^ y cut to a byte, giving flat runs with some variation.
            p[0] = static_cast<std::uint8_t>((x / 64) * 7);
            p[1] = static_cast<std::uint8_t>((y / 32) * 5);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    b.Assign(a);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() % 100 < 5) b.ScanLine(y)[3 * x + rng() % 3] ^= 0x10;
}

}  // namespace

int main() {
    const int w = 3840, h = 2160, runs = 15;
    TBitmap a, b, clip;
    MakePair(a, b, w, h);
    clip.SetPixelFormat(TPixelFormat::pf24bit);
    clip.SetSize(w, h);
    // The memcpy baseline copies RowStride bytes per row, padding included, as one block read from
    // Bits().
    const std::size_t bytes = static_cast<std::size_t>(a.RowStride()) * h;
    std::vector<std::uint8_t> copyA(bytes), copyB(bytes);
    const TBgrPixel bg{0xFF, 0xFF, 0xFF};

    const double memcpyMs = BestOf(runs, [&] {
        std::memcpy(copyA.data(), a.Bits(), bytes);
        std::memcpy(copyB.data(), b.Bits(), bytes);
    });
    double fast[2], plain[2];
    // reverse is both the array index and the flag passed to the row functions: 0 for normal, 1
    // for reverse.
    for (int reverse = 0; reverse < 2; ++reverse) {
        fast[reverse] = BestOf(runs, [&] {
            // Both row loops go bottom-up over the same rows, width and white background, so only
            // the per-row code differs between the two timings.
            for (int y = h - 1; y >= 0; --y) ExtractRow(a.ScanLine(y), b.ScanLine(y), clip.ScanLine(y), w, reverse, bg);
        });
        plain[reverse] = BestOf(runs, [&] {
            for (int y = h - 1; y >= 0; --y)
                ExtractRowPlain(a.ScanLine(y), b.ScanLine(y), clip.ScanLine(y), w, reverse, bg);
        });
    }
    // The whole call gets only 5 runs; it times the checks and the sizing of clip as well as the
    // rows.
    const double full = BestOf(5, [&] { CompareImages(a, b, "clWhite", false, clip); });

    std::printf("comparison of a %d x %d pair, ~5%% of pixels differing (best of %d)\n", w, h, runs);
    std::printf("  memcpy of both pictures      %8.2f ms\n", memcpyMs);
    for (int r = 0; r < 2; ++r) {
        // The last column is plain time over vectorised time, so a value above 1 means the
        // vectorised row is faster.
        std::printf("  %-8s vectorised          %8.2f ms   %.2f x memcpy   %.2f x faster than plain\n",
                    r ? "reverse" : "normal", fast[r], fast[r] / memcpyMs, plain[r] / fast[r]);
        std::printf("  %-8s plain loop          %8.2f ms\n", r ? "reverse" : "normal", plain[r]);
    }
    std::printf("  CompareImages (checks, sizing, rows) %8.2f ms   %.2f x memcpy\n", full, full / memcpyMs);
    return 0;
}
