// quirn-extract --base: one base against many variants. Every piece is laid
// back over a canvas by ImageMagick (its page offset read from oFFs) and held
// against what the test itself expects, pixel for pixel: changes at the
// edges and corners, both modes, with and without --grow. Then the key
// colour's collisions, and the refusals and failures.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"
#include "cli/Stats.h"

using namespace quirn;

namespace {

// Every picture in the set tests is 48 × 36; the literal "48x36" canvas size and the
// "\"width\":48" statistics check below must change with these.
constexpr int kW = 48, kH = 36;

// The base: a pattern of many colours, none of them white or black.
TColor BasePixel(int x, int y) {
    // The channels run from 20 to 208 (red), 30 to 205 (green) and 60 to 149 (blue), so no base
    // pixel is white (the default key) or black (the canvas in normal mode).
    return RGBColor(static_cast<std::uint8_t>(20 + x * 4), static_cast<std::uint8_t>(30 + y * 5),
                    static_cast<std::uint8_t>(60 + (x * 7 + y * 3) % 90));
}

// A rectangle in pixels, covering x to x + w - 1 and y to y + h - 1.
struct Change {
    int x, y, w, h;
};

// A variant: the base with the rectangles painted in colour.
void WriteVariant(const std::string& path, const std::vector<Change>& changes, TColor colour, int w = kW) {
    // The fill from PaintBitmap is overwritten at every pixel; w lets a test write a wider
    // picture, while the height stays kH.
    TBitmap picture;
    PaintBitmap(picture, w, kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < w; ++x) picture.SetPixel(x, y, BasePixel(x, y));
    // Changes are not clipped, so each must lie inside the picture; where they overlap, the same
    // colour is painted twice.
    for (const Change& c : changes)
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) picture.SetPixel(x, y, colour);
    WriteBitmapPng(path, picture);
}

// Half-open bounds, matching the loops in WriteVariant, so a change of width 1 at kW - 1 covers
// only the last column.
bool InChange(const std::vector<Change>& changes, int x, int y) {
    for (const Change& c : changes)
        if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) return true;
    return false;
}

// Whether (x, y) is kept: it differs (reverse) or agrees (normal), or lies
// within grow of such a pixel.
bool Kept(const std::vector<Change>& changes, bool reverse, int grow, int x, int y) {
    // Checks the square of side 2 * grow + 1 around (x, y), clipped to the picture; InChange ==
    // reverse means "changed" in reverse mode and "unchanged" in normal mode. With grow 2 and the
    // middle change starting at x = 20, (18, 12) is kept in reverse mode and (17, 12) is not.
    for (int v = std::max(0, y - grow); v <= std::min(kH - 1, y + grow); ++v)
        for (int u = std::max(0, x - grow); u <= std::min(kW - 1, x + grow); ++u)
            if (InChange(changes, u, v) == reverse) return true;
    return false;
}

// What laying the piece over the canvas must give: the variant where kept,
// the canvas elsewhere. The canvas is the base in reverse mode (where the
// variant agrees with it), black in normal mode.
void WriteExpected(const std::string& path, const std::vector<Change>& changes, TColor colour, bool reverse, int grow) {
    TBitmap picture;
    PaintBitmap(picture, kW, kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // This treats every changed pixel as differing from the base, which holds because each
            // test colour falls outside the base's channel ranges.
            const TColor variant = InChange(changes, x, y) ? colour : BasePixel(x, y);
            const TColor canvas = reverse ? BasePixel(x, y) : clBlack;
            // In reverse mode a non-kept pixel is one where the variant equals the base, so laying
            // over the base restores it exactly.
            picture.SetPixel(x, y, Kept(changes, reverse, grow, x, y) ? variant : canvas);
        }
    WriteBitmapPng(path, picture);
}

// The box of the kept pixels, as the test works it out: x, y, w, h.
std::array<int, 4> ExpectedBox(const std::vector<Change>& changes, bool reverse, int grow) {
    // These starting values only make sense if some pixel is kept; every variant here has both
    // changed and unchanged pixels, so both modes keep something.
    int left = kW, top = kH, right = -1, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (Kept(changes, reverse, grow, x, y))
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = y;
    return {left, top, right - left + 1, bottom - top + 1};
}

// ImageMagick: how many pixels of a and b differ ("0" when none).
std::string DifferingPixels(const TempDir& dir, const std::string& a, const std::string& b) {
    // compare writes the AE count to standard error and its difference image to null:, so the
    // count is read from err and the exit status is ignored.
    const ProgramRun run =
        RunProgram("/usr/bin/compare", {"-metric", "AE", a, b, "null:"}, dir.Path("cmp.out"), dir.Path("cmp.err"));
    return run.err;
}

struct Variant {
    std::string name;
    std::vector<Change> changes;
};

// Built once; the names double as file names, so they must stay distinct. The corners variant
// touches both (0, 0) and (47, 35), making its reverse box the whole picture.
const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"corners", {{0, 0, 3, 2}, {kW - 1, kH - 1, 1, 1}}},
        {"right-edge", {{kW - 1, 10, 1, 11}}},
        {"top-left", {{0, 0, 5, 4}}},
        {"middle", {{20, 12, 6, 5}}},
        {"bottom", {{10, kH - 2, 30, 2}}},
    };
    return variants;
}

}  // namespace

TEST(QuirnExtractSet, EveryPieceLaidOverItsCanvasGivesTheVariantBack) {
    TempDir dir;
    // The base is a variant with no changes; the colour argument is then never used.
    WriteVariant(dir.Path("base.png"), {}, 0);
    // These arguments are shared by all four rounds, and each round writes over the previous
    // round's pieces in the same out directory.
    std::vector<std::string> args = {"--base", dir.Path("base.png"), "--out-dir", dir.Path("out"),
                                     "--crop", "--stats=json",       "--jobs",    "2"};
    // A blue of 250 is above the base's maximum of 149, so every painted pixel really differs from
    // the base.
    const TColor colour = RGBColor(200, 10, 250);
    for (const Variant& v : Variants()) {
        WriteVariant(dir.Path(v.name + ".png"), v.changes, colour);
        args.push_back(dir.Path(v.name + ".png"));
    }
    for (const bool reverse : {true, false})
        for (const int grow : {0, 2}) {
            SCOPED_TRACE(std::string(reverse ? "reverse" : "normal") + ", grow " + std::to_string(grow));
            // Copied so --reverse and --grow do not pile up across rounds.
            std::vector<std::string> run = args;
            if (reverse) run.push_back("--reverse");
            run.insert(run.end(), {"--grow", std::to_string(grow)});
            const ProgramRun result = Extract(run, dir);
            ASSERT_EQ(result.status, 0) << result.err;
            for (const Variant& v : Variants()) {
                SCOPED_TRACE(v.name);
                const std::string piece = dir.Path("out/" + v.name + ".png");
                const Decoded d = ReadPng(piece);
                const std::array<int, 4> box = ExpectedBox(v.changes, reverse, grow);
                ASSERT_TRUE(d.hasOffset);
                // The oFFs offset and the piece's size together must equal the box the test
                // derives from Kept.
                EXPECT_EQ((std::array{d.offsetX, d.offsetY, d.width, d.height}), box);
                // Each variant's JSON record names its file and reports the full width, not the
                // crop width.
                EXPECT_NE(result.out.find("\"file\":" + JsonString(dir.Path(v.name + ".png")) + ",\"width\":48"),
                          std::string::npos);
                EXPECT_NE(result.out.find("\"crop_x\":" + std::to_string(box[0]) + ",\"crop_y\":" +
                                          std::to_string(box[1]) + ",\"crop_width\":" + std::to_string(box[2]) +
                                          ",\"crop_height\":" + std::to_string(box[3])),
                          std::string::npos)
                    << result.out;
                WriteExpected(dir.Path("expected.png"), v.changes, colour, reverse, grow);
                // xc:black is an ImageMagick solid canvas whose size comes from -size; -flatten
                // places the piece at its page offset and -alpha off drops transparency before
                // comparing.
                const std::string canvas = reverse ? dir.Path("base.png") : "xc:black";
                const ProgramRun laid =
                    RunProgram("/usr/bin/convert",
                               {"-size", "48x36", canvas, piece, "-flatten", "-alpha", "off", dir.Path("laid.png")},
                               dir.Path("im.out"), dir.Path("im.err"));
                ASSERT_EQ(laid.status, 0) << laid.err;
                // "0" means laying the piece back gave the expected picture at every one of the
                // 1728 pixels.
                EXPECT_EQ(DifferingPixels(dir, dir.Path("expected.png"), dir.Path("laid.png")), "0");
            }
        }
}

TEST(QuirnExtractSet, NothingKeptWritesNoPieceAndAGrownChangeHasItsBox) {
    TempDir dir;
    WriteVariant(dir.Path("base.png"), {}, 0);
    WriteVariant(dir.Path("same.png"), {}, 0);
    // A 40 x 30 change at (3, 2) with --grow 2: 44 x 34 at (1, 0).
    WriteVariant(dir.Path("big.png"), {{3, 2, 40, 30}}, RGBColor(1, 2, 3));
    // Growing by 2 from y = 2 reaches the top edge, so the box is clipped to y = 0 while x starts
    // at 1.
    const ProgramRun run = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("out"), "--reverse", "--crop",
                                    "--grow", "2", "--stats=json", dir.Path("same.png"), dir.Path("big.png")},
                                   dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // In reverse mode an identical variant keeps nothing, so no file is written for it.
    EXPECT_FALSE(Exists(dir.Path("out/same.png")));
    // The identical variant still gets a JSON record, with a count of zero and a null crop.
    EXPECT_NE(run.out.find("\"differing\":0,\"differing_percent\":0.000000,\"crop\":null}"), std::string::npos)
        << run.out;
    const Decoded d = ReadPng(dir.Path("out/big.png"));
    EXPECT_EQ((std::array{d.offsetX, d.offsetY, d.width, d.height}), (std::array{1, 0, 44, 34}));
    // The summary line on standard error counts each variant once.
    EXPECT_NE(run.err.find("variants: 2, identical: 1, differing: 1, failed: 0"), std::string::npos) << run.err;
}

TEST(QuirnExtractSet, WithoutCropASetWritesWhatSingleRunsWrite) {
    TempDir dir;
    WriteVariant(dir.Path("base.png"), {}, 0);
    WriteVariant(dir.Path("v.png"), {{5, 5, 9, 9}}, RGBColor(9, 99, 199));
    // A single run takes the variant, the base and the output, in that order.
    ASSERT_EQ(Extract({"--reverse", "--background", "clNavy", dir.Path("v.png"), dir.Path("base.png"),
                       dir.Path("single.png")},
                      dir)
                  .status,
              0);
    const ProgramRun set = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("set"), "--reverse",
                                    "--background", "clNavy", dir.Path("v.png")},
                                   dir);
    ASSERT_EQ(set.status, 0) << set.err;
    // Without --crop, a set must write byte-for-byte what a single run with the same options
    // writes, background included.
    EXPECT_EQ(FileBytes(dir.Path("set/v.png")), FileBytes(dir.Path("single.png")));
}

TEST(QuirnExtractSet, KeptPixelsOfTheKeyAreCountedAndAutoKeepsThemOpaque) {
    TempDir dir;
    WriteVariant(dir.Path("base.png"), {}, 0);
    WriteVariant(dir.Path("white.png"), {{4, 6, 5, 4}}, clWhite);  // 20 white pixels
    // The single run prints this text as is; a set prefixes it with the variant's path, as checked
    // below.
    const std::string warning =
        "20 kept pixels have the background colour clWhite and will be transparent; choose another --background "
        "or --background auto";
    // A single run and a set warn alike; the exit status stays 0.
    ProgramRun run =
        Extract({"--reverse", "--stats=json", dir.Path("white.png"), dir.Path("base.png"), dir.Path("s.png")}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    // The JSON statistics count the same 20 collisions that the warning reports.
    EXPECT_NE(run.out.find("\"background_collisions\":20"), std::string::npos) << run.out;
    // Plain --stats prints key=value pairs rather than JSON.
    run = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("out"), "--reverse", "--crop", "--stats",
                   dir.Path("white.png")},
                  dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(dir.Path("white.png") + ": " + warning), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("background_collisions=20"), std::string::npos) << run.out;
    // auto: no warning, the colour named, every kept pixel opaque.
    run = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("auto"), "--reverse", "--background", "auto",
                   "--stats=json", dir.Path("white.png")},
                  dir);
    EXPECT_EQ(run.status, 0);
    // No collision warning is printed when auto picks the key.
    EXPECT_EQ(run.err.find("kept pixel"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\"background\":\"clFuchsia\""), std::string::npos) << run.out;
    int w = 0, h = 0;
    const std::vector<std::uint8_t> rgba = ReadRgba(dir.Path("auto/white.png"), w, h);
    // This run has no --crop, so the piece is the full 48 × 36 at 4 bytes per pixel.
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(4 * kW * kH));
    int opaqueWhite = 0, opaque = 0;
    // Every fourth byte is alpha; a pixel counts as white only if it is opaque and all three
    // colour bytes are 255.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        opaque += rgba[i + 3] == 255;
        opaqueWhite += rgba[i + 3] == 255 && rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255;
    }
    // The 20 white pixels are the only kept ones, and they all stay opaque; every other pixel is
    // transparent.
    EXPECT_EQ(opaqueWhite, 20);
    EXPECT_EQ(opaque, 20);
    // Without a collision auto keeps clWhite.
    WriteVariant(dir.Path("red.png"), {{4, 6, 5, 4}}, clRed);
    run = Extract(
        {"--reverse", "--background", "auto", "--stats", dir.Path("red.png"), dir.Path("base.png"), dir.Path("r.png")},
        dir);
    // Red never matches white, so auto has no reason to leave clWhite.
    EXPECT_NE(run.out.find("background=clWhite"), std::string::npos) << run.out;
}

TEST(QuirnExtractSet, RefusalsBeforeAnyWorkAndFailuresOfOneVariant) {
    TempDir dir;
    WriteVariant(dir.Path("base.png"), {}, 0);
    // u8path keeps any non-ASCII part of the temporary path intact.
    std::filesystem::create_directories(std::filesystem::u8path(dir.Path("a")));
    std::filesystem::create_directories(std::filesystem::u8path(dir.Path("b")));
    WriteVariant(dir.Path("a/x.png"), {{1, 1, 2, 2}}, clRed);
    // Same stem as a/x.png, so both inputs map to out/x.png.
    WriteBmp(dir.Path("b/x.bmp"), kW, kH, clRed, 3, clBlue);
    const std::string out = dir.Path("out");
    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    } refusals[] = {
        {{"--base", dir.Path("base.png"), "--out-dir", out, dir.Path("a/x.png"), dir.Path("b/x.bmp")},
         dir.Path("a/x.png") + " and " + dir.Path("b/x.bmp") + " would both write " + out + "/x.png"},
        {{"--base", dir.Path("base.png"), "--out-dir", dir.Path("a"), dir.Path("a/x.png")},
         "the output " + dir.Path("a") + "/x.png would replace the input " + dir.Path("a/x.png")},
        {{"--base", dir.Path("base.png"), "--out-dir", dir.Path(""), dir.Path("a/x.png"), dir.Path("a/../base.png")},
         "would replace the input"},
    };
    // Each refusal exits with 2, prints exactly one line and creates no output directory.
    for (const Refusal& r : refusals) {
        const ProgramRun run = Extract(r.args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(Exists(out));
    }
    // An unreadable variant and one of another size fail alone; the good one is written.
    WriteVariant(dir.Path("wide.png"), {}, 0, kW + 1);
    // Not PNG data, so loading it fails.
    std::ofstream(dir.Path("broken.png"), std::ios::binary) << "not a picture";
    const ProgramRun run =
        Extract({"--base", dir.Path("base.png"), "--out-dir", out, "--stats=json", dir.Path("wide.png"),
                 dir.Path("broken.png"), dir.Path("missing.png"), dir.Path("a/x.png")},
                dir);
    // Status 1: some variants failed but the good one was still written.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Exists(out + "/x.png"));
    // The size message names the variant, both sizes (using the × sign) and the base.
    EXPECT_NE(run.err.find(dir.Path("wide.png") + ": 49 × 36 against 48 × 36 (" + dir.Path("base.png") + ")"),
              std::string::npos)
        << run.err;
    // A variant that cannot be loaded still gets a JSON record, with an error key instead of
    // statistics.
    for (const char* name : {"broken.png", "missing.png"})
        EXPECT_NE(run.out.find("{\"file\":" + JsonString(dir.Path(name)) + ",\"error\":"), std::string::npos)
            << run.out;
    // The size mismatch counts among the failures, giving 3 of 4.
    EXPECT_NE(run.err.find("variants: 4, identical: 0, differing: 1, failed: 3"), std::string::npos) << run.err;
    // Wrong usage.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--base", dir.Path("base.png"), dir.Path("a/x.png")},
             {"--base", dir.Path("base.png"), "--out-dir", out, "--grow", "65", dir.Path("a/x.png")},
             {"--base", dir.Path("base.png"), "--out-dir", out}})
        EXPECT_EQ(Extract(args, dir).status, 2);
}

namespace {

// RGBA pictures for --alpha: a transparent margin whose stored colours
// differ between the two, an opaque inside, and in the variant a
// half-transparent patch and a pixel whose alpha alone changes.
constexpr int kAw = 16, kAh = 12;

// The margin is fully transparent in both pictures but stores a red of 9 in one and 200 in the
// other, so it must count as agreeing; the 3 × 3 patch at (5, 4) is half transparent only in the
// variant.
std::array<std::uint8_t, 4> AlphaPixel(bool variant, int x, int y) {
    const bool margin = x < 2 || y < 2 || x >= kAw - 2 || y >= kAh - 2;
    if (margin) return {static_cast<std::uint8_t>(variant ? 9 : 200), static_cast<std::uint8_t>(x * 10), 77, 0};
    if (variant && x >= 5 && x < 8 && y >= 4 && y < 7) return {250, 20, 20, 128};
    if (variant && x == 10 && y == 8) return {40, 50, 60, 200};
    // The inside is opaque and the same in both pictures, apart from the patch and (10, 8).
    return {static_cast<std::uint8_t>(x * 15), static_cast<std::uint8_t>(y * 20), 60, 255};
}

std::vector<std::uint8_t> AlphaPicture(bool variant) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kAh; ++y)
        for (int x = 0; x < kAw; ++x) {
            auto p = AlphaPixel(variant, x, y);
            // The base's (10, 8) gets the variant's colour with full alpha, so that pixel differs
            // by alpha alone.
            if (x == 10 && y == 8 && !variant) p = {40, 50, 60, 255};
            // Row-major, 4 bytes per pixel, with no row padding.
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return rgba;
}

}  // namespace

TEST(QuirnExtractSet, AlphaIsComparedAndWrittenAsAnIndependentComputationSays) {
    TempDir dir;
    const std::vector<std::uint8_t> base = AlphaPicture(false), variant = AlphaPicture(true);
    ASSERT_TRUE(WriteRgba(dir.Path("base.png"), kAw, kAh, base));
    ASSERT_TRUE(WriteRgba(dir.Path("v.png"), kAw, kAh, variant));
    for (const bool reverse : {true, false}) {
        SCOPED_TRACE(reverse ? "reverse" : "normal");
        std::vector<std::string> args = {"--alpha", "--stats", dir.Path("v.png"), dir.Path("base.png"),
                                         dir.Path("out.png")};
        if (reverse) args.push_back("--reverse");
        const ProgramRun run = Extract(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        int w = 0, h = 0;
        const std::vector<std::uint8_t> out = ReadRgba(dir.Path("out.png"), w, h);
        // PNG colour type 6 is RGBA, so --alpha keeps an alpha channel in the output.
        ASSERT_EQ(ReadPng(dir.Path("out.png")).colorType, 6);
        ASSERT_EQ(out.size(), base.size());
        int differing = 0;
        for (std::size_t i = 0; i < out.size(); i += 4) {
            // The reference rule: two fully transparent pixels agree whatever their colour;
            // otherwise all four bytes must match.
            const bool bothClear = base[i + 3] == 0 && variant[i + 3] == 0;
            const bool agree = bothClear || std::equal(&base[i], &base[i + 4], &variant[i]);
            differing += !agree;
            // Reverse mode keeps differing pixels and normal mode keeps agreeing ones.
            const bool kept = agree != reverse;
            // A kept pixel takes the variant's alpha (128 in the patch); everything else is fully
            // transparent.
            EXPECT_EQ(out[i + 3], kept ? variant[i + 3] : 0) << i / 4;
            // Colour is compared only where the output is visible.
            if (out[i + 3] > 0) {
                EXPECT_TRUE(std::equal(&out[i], &out[i + 3], &variant[i])) << i / 4;
            }
        }
        EXPECT_EQ(differing, 10);  // the 3 x 3 patch and the pixel of another alpha
        EXPECT_NE(run.out.find("differing=10 "), std::string::npos) << run.out;
    }
    // In a set with --crop: the patch and the pixel, at their place.
    const ProgramRun run = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("set"), "--alpha",
                                    "--reverse", "--crop", dir.Path("v.png")},
                                   dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded d = ReadPng(dir.Path("set/v.png"));
    // The patch spans x 5 to 7 and y 4 to 6 and the pixel is at (10, 8), so the box is 6 × 5 at
    // (5, 4), still RGBA.
    EXPECT_EQ((std::array{d.offsetX, d.offsetY, d.width, d.height, d.colorType}), (std::array{5, 4, 6, 5, 6}));
}

#ifndef _WIN32
// A disk that takes no more (here the file size limit of the process): the
// variant whose piece does not fit fails alone, its message naming the file
// and the cause; the others are written and nothing half-written stays.
TEST(QuirnExtractSet, AFullDiskFailsOnlyTheVariantThatDoesNotFitAndSaysWhy) {
    // A filled disk is imitated with the file size limit; the noisy variant's piece is large, the
    // small one's tiny.
    TempDir dir;
    WriteVariant(dir.Path("base.png"), {}, 0);
    WriteVariant(dir.Path("small.png"), {{3, 3, 2, 2}}, clRed);
    TBitmap noise;
    PaintBitmap(noise, kW, kH, 0);
    // A fixed seed makes the noise, and so the size of its piece, the same on every run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) noise.SetPixel(x, y, static_cast<TColor>((seed = seed * 1103515245 + 12345) >> 8));
    WriteBitmapPng(dir.Path("noisy.png"), noise);
    const std::string out = dir.Path("out");
    // Made beforehand so the directory listing below works even if nothing is written.
    std::filesystem::create_directories(std::filesystem::u8path(out));

    // The old limit and signal handler are saved and restored right after the run, before any
    // assertion, so the test's own file writes are not limited.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);  // inherited: the program sees EFBIG
    rlimit limited = old;
    limited.rlim_cur = 4096;  // a noisy 48 × 36 piece needs more, the small one far less
    // The limit applies to this process and to the program it starts.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ProgramRun run = Extract({"--base", dir.Path("base.png"), "--out-dir", out, "--reverse", "--crop",
                                    dir.Path("noisy.png"), dir.Path("small.png")},
                                   dir);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);

    // One variant failed, so the exit status is 1 rather than 0 or 2.
    EXPECT_EQ(run.status, 1) << run.err;
    // The message names the output file and ends with the system's text for EFBIG.
    EXPECT_NE(run.err.find("ファイル " + out + "/noisy.png に書き込めません (File too large)"), std::string::npos)
        << run.err;
    // Only small.png may be present, so no partial noisy.png remains.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(out)))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"small.png"});
    // The small piece is cropped to its 2 × 2 change.
    EXPECT_EQ(ReadPng(out + "/small.png").width, 2);
}
#endif
