// Times the comparison kernels on one picture pair (PNG files): the exact
// comparison of the window, the row classification with --threshold 0.1 in
// its vectorised and plain forms, and the whole classification with
// --threshold 0.1 --antialiasing, on one worker and on one per core. Each
// figure is the median of the runs; the ratios are to the exact comparison,
// measured in the same run.
// usage: visual-kernel A.png B.png [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "extract/Extract.h"
#include "extract/Visual.h"
#include "io/PictureIO.h"
#include "spi/SPILib.h"

using namespace quirn;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double Once(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: visual-kernel A.png B.png [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 9;
    TSpiLib32 plugins(nullptr);
    TBitmap a, b, clip;
    if (!LoadPictureFile(argv[1], plugins, a) || !LoadPictureFile(argv[2], plugins, b)) return 1;
    const int w = a.Width(), h = a.Height();
    clip.SetPixelFormat(TPixelFormat::pf24bit);
    clip.SetSize(w, h);
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(w));
    const TPixelMatch threshold{0.1, 0};
    TVisualRules rules;
    rules.Match = threshold;
    rules.AntiAliasing = true;
    TVisualRules single = rules;
    single.Threads = 1;
    std::vector<double> exact, fast, plain, whole, one;
    TPixelCounts counts;
    for (int i = 0; i < runs; ++i) {  // taking turns, so that a busy moment hits all alike
        exact.push_back(Once([&] {
            for (int y = 0; y < h; ++y) ExtractRow(a.ScanLine(y), b.ScanLine(y), clip.ScanLine(y), w, false, {});
        }));
        fast.push_back(Once([&] {
            for (int y = 0; y < h; ++y) MatchRow(a.ScanLine(y), b.ScanLine(y), classes.data(), w, threshold);
        }));
        plain.push_back(Once([&] {
            for (int y = 0; y < h; ++y) MatchRowPlain(a.ScanLine(y), b.ScanLine(y), classes.data(), w, threshold);
        }));
        whole.push_back(Once([&] { ClassifyPixels(a, b, rules, counts); }));
        one.push_back(Once([&] { ClassifyPixels(a, b, single, counts); }));
    }
    const double e = Median(exact);
    std::printf("  kernels on %d x %d, %llu pixels differing, %llu anti-aliased (median of %d)\n", w, h,
                static_cast<unsigned long long>(counts.Differing), static_cast<unsigned long long>(counts.AntiAliased),
                runs);
    std::printf("    exact comparison (window's rule)         %8.2f ms\n", e);
    std::printf("    threshold 0.1 rows, vectorised            %8.2f ms  %5.2f x exact\n", Median(fast),
                Median(fast) / e);
    std::printf("    threshold 0.1 rows, plain                 %8.2f ms  %5.2f x exact\n", Median(plain),
                Median(plain) / e);
    std::printf("    threshold 0.1 + anti-aliasing, all steps  %8.2f ms  %5.2f x exact\n", Median(whole),
                Median(whole) / e);
    std::printf("      the same on one worker                  %8.2f ms  %5.2f x exact\n", Median(one),
                Median(one) / e);
    return 0;
}
