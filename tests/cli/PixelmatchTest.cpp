// quirn-extract's perceived-colour threshold and anti-aliasing detector
// held against pixelmatch (npm, run by node), a peer no one here wrote, on
// pairs made by ImageMagick: text drawn half a pixel apart and without
// anti-aliasing, a photo-like picture re-encoded as JPEG, and a UI-like
// picture with one element moved. Both must count the same differing pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "QuirnExtractRun.h"

namespace {

// Runs command through the shell and returns everything it printed to standard output, or an empty
// string when popen fails; the pclose deleter closes the pipe on every return.
std::string Capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

// ASSERT_EQ inside a void helper returns only from this helper, so a failed convert marks the test
// failed but the caller goes on.
void Convert(const std::string& args) { ASSERT_EQ(std::system(("convert " + args).c_str()), 0) << args; }

long long Pixelmatch(const std::string& a, const std::string& b, const char* threshold, bool aa) {
    // Paths are single-quoted for the shell; the last argument is 1 or 0 for anti-aliasing
    // detection.
    const std::string out = Capture(std::string("node '") + QUIRN_PIXELMATCH_COUNT + "' '" + QUIRN_PIXELMATCH + "' '" +
                                    a + "' '" + b + "' " + threshold + (aa ? " 1" : " 0"));
    // No output gives -1, which the tests read as pixelmatch not having run; otherwise atoll takes
    // the leading number.
    return out.empty() ? -1 : std::atoll(out.c_str());
}

long long QuirnDiffering(const std::string& a, const std::string& b, const char* threshold, bool aa,
                         const TempDir& dir) {
    std::vector<std::string> args{"--stats=json", "--threshold", threshold, a, b, dir.Path("out.png")};
    // The flag is prepended, so the positional inputs and output keep their order at the end.
    if (aa) args.insert(args.begin(), "--antialiasing");
    const ProgramRun run = Extract(args, dir);
    const std::size_t at = run.out.find("\"differing\":");
    // A failed run or a missing count returns -2, which can never equal a count pixelmatch gave
    // once it is asserted non-negative.
    if (run.status != 0 || at == std::string::npos) {
        ADD_FAILURE() << run.err;
        return -2;
    }
    // 12 is the length of "differing": with its quotes and colon, so atoll starts at the number.
    return std::atoll(run.out.c_str() + at + 12);
}

const char kText[] = "-font DejaVu-Sans -pointsize 19 -fill '#203040'";

struct TPair {
    const char* name;
    std::string makeA, makeB;  // convert arguments before the output file
};

std::vector<TPair> Pairs() {
    // Each text picture is 260x70 white, and the font options from kText follow the size and
    // canvas.
    const std::string text = std::string("-size 260x70 xc:white ") + kText;
    const std::string ui =
        "-size 240x160 xc:'#f0f0f0' -fill '#3070c0' -draw 'roundrectangle 20,20 120,50 6,6' "
        "-fill '#ffffff' -draw 'rectangle 20,70 220,140' -stroke '#a0a0a0' -fill none -draw 'circle 180,40 195,40' ";
    return {
        {"text half a pixel apart", text + " -draw \"text 10,40 'Quirn 0.5 px'\"",
         text + " -draw \"text 10.5,40.5 'Quirn 0.5 px'\""},
        {"text without anti-aliasing", text + " -draw \"text 10,40 'Anti-aliasing'\"",
         text + " +antialias -draw \"text 10,40 'Anti-aliasing'\""},
        {"photo re-encoded as JPEG", "-size 200x150 -seed 7 plasma:red-blue -blur 0x1",
         "-size 200x150 -seed 7 plasma:red-blue -blur 0x1 -quality 70 jpg:- | convert jpg:- "},
        {"UI element moved", ui + "-stroke none -fill '#c04030' -draw 'rectangle 40,90 100,110'",
         ui + "-stroke none -fill '#c04030' -draw 'rectangle 42,91 102,111'"},
    };
}

}  // namespace

TEST(Pixelmatch, SameDifferingCountsAtEveryThreshold) {
    TempDir dir;
    for (const TPair& pair : Pairs()) {
        const std::string a = dir.Path("a.png"), b = dir.Path("b.png");
        // -depth 8 with png:color-type=2 writes 8-bit RGB without alpha, so both tools read the
        // same stored colours.
        Convert(pair.makeA + " -depth 8 -define png:color-type=2 '" + a + "'");
        const std::string makeB = pair.makeB;
        // The JPEG pair is a shell pipeline: the first convert writes quality-70 JPEG to standard
        // output and a second reads it back. Its makeB ends in a space, so -depth needs no leading
        // one, and the options go to the second convert.
        if (makeB.find("jpg:-") != std::string::npos) {
            ASSERT_EQ(std::system(("convert " + makeB + "-depth 8 -define png:color-type=2 '" + b + "'").c_str()), 0);
        } else {
            Convert(makeB + " -depth 8 -define png:color-type=2 '" + b + "'");
        }
        // Five thresholds, each with and without anti-aliasing: ten comparisons per pair.
        for (const char* threshold : {"0", "0.05", "0.1", "0.2", "0.5"})
            for (bool aa : {false, true}) {
                const long long expected = Pixelmatch(a, b, threshold, aa);
                // ASSERT stops the test here, so a missing pixelmatch is reported once rather than
                // as a mismatch for every case.
                ASSERT_GE(expected, 0) << "pixelmatch did not run: is it installed in " << QUIRN_PIXELMATCH << "?";
                EXPECT_EQ(QuirnDiffering(a, b, threshold, aa, dir), expected)
                    << pair.name << ", threshold " << threshold << (aa ? ", anti-aliasing" : "");
            }
    }
}

// Pixels drawn at random from a few colours, some of whose order by luma
// and by perceived lightness disagree (blue and dark grey): many edges for
// the anti-aliasing detector, with ties among the neighbours.
TEST(Pixelmatch, SameCountsOnFewColoursAtRandom) {
    TempDir dir;
    const quirn::TColor palette[] = {quirn::clWhite,
                                     quirn::clBlack,
                                     quirn::clBlue,
                                     quirn::RGBColor(40, 40, 40),
                                     quirn::RGBColor(120, 30, 200),
                                     quirn::RGBColor(90, 90, 90),
                                     quirn::clYellow};
    // A fixed seed draws the same pictures on every run.
    std::mt19937 rng(5);
    quirn::TBitmap a, b;
    PaintBitmap(a, 61, 47, quirn::clWhite);
    PaintBitmap(b, 61, 47, quirn::clWhite);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) {
            // rng() % 7 picks one of the seven palette entries.
            const quirn::TColor c = palette[rng() % 7];
            a.SetPixel(x, y, c);
            // The condition is evaluated first, so the draws always come in the same order. About
            // 3 pixels in 10 are redrawn, and a redraw may land on the same colour, leaving that
            // pixel equal.
            b.SetPixel(x, y, rng() % 10 < 3 ? palette[rng() % 7] : c);
        }
    WriteBitmapPng(dir.Path("a.png"), a);
    WriteBitmapPng(dir.Path("b.png"), b);
    // A coarser set of thresholds, still with and without anti-aliasing.
    for (const char* threshold : {"0", "0.1", "0.4"})
        for (bool aa : {false, true}) {
            const long long expected = Pixelmatch(dir.Path("a.png"), dir.Path("b.png"), threshold, aa);
            ASSERT_GE(expected, 0) << "pixelmatch did not run";
            EXPECT_EQ(QuirnDiffering(dir.Path("a.png"), dir.Path("b.png"), threshold, aa, dir), expected)
                << "threshold " << threshold << (aa ? ", anti-aliasing" : "");
        }
}
