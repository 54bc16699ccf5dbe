// The visual-testing options of quirn-extract, natively and under Wine:
// the statistics, the exit code, the extraction and the difference picture
// must all tell the same story, in single runs and in a batch.
#include <gtest/gtest.h>

#include <filesystem>

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"

using namespace quirn;

namespace {

// 12 x 8: white, with black columns 0 to 2. Picture 1 has a grey pixel on
// the edge at (3, 2) where picture 2 has white (anti-aliasing); picture 2
// has a red dot at (9, 1) and a barely lighter grey at (10, 6), which no
// neighbour matches.
void WritePair(const std::string& a, const std::string& b) {
    // Both pictures share the ground and the black columns, so only the pixels set below differ,
    // at three positions out of 12 × 8 = 96.
    TBitmap p1, p2;
    for (TBitmap* p : {&p1, &p2}) {
        PaintBitmap(*p, 12, 8, clWhite);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 3; ++x) p->SetPixel(x, y, clBlack);
    }
    p1.SetPixel(3, 2, clGray);
    p1.SetPixel(10, 6, RGBColor(200, 200, 200));
    p2.SetPixel(9, 1, clRed);
    p2.SetPixel(10, 6, RGBColor(203, 203, 203));
    WriteBitmapPng(a, p1);
    WriteBitmapPng(b, p2);
}

// Pixels of the output that are not the background (lime: in neither picture).
int Kept(const std::string& file) {
    const Decoded d = ReadPng(file);
    int kept = 0;
    // Three bytes are read per pixel. Any pixel other than exactly (0, 255, 0) counts as kept.
    for (std::size_t i = 0; i + 2 < d.rgb.size(); i += 3)
        kept += !(d.rgb[i] == 0 && d.rgb[i + 1] == 255 && d.rgb[i + 2] == 0);
    return kept;
}

std::array<int, 3> RgbAt(const Decoded& d, int x, int y) {
    // This is the byte offset of (x, y) in rows of width pixels: (9, 1) in a 12-wide picture is at
    // 3 × (12 + 9) = 63.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) + x);
    return {d.rgb[i], d.rgb[i + 1], d.rgb[i + 2]};
}

}  // namespace

TEST(QuirnExtractVisual, StatisticsExitCodeAndPictureAgree) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    const std::string mask = dir.Path("mask.png"), bmpMask = dir.Path("mask.bmp");
    WritePair(a, b);
    // The BMP mask has column 9 white on black, which the case below counts as 8 ignored pixels.
    WriteBmp(bmpMask, 12, 8, clBlack, 9, clWhite);
    {
        TBitmap m;
        PaintBitmap(m, 12, 8, clBlack);
        m.SetPixel(9, 1, clWhite);
        // Even a nearly black (1, 0, 0) is expected to ignore its pixel, since the --mask case
        // counts all 3 marked pixels as ignored.
        m.SetPixel(3, 2, RGBColor(1, 0, 0));
        m.SetPixel(10, 6, clGray);
        WriteBitmapPng(mask, m);
    }
    struct Case {
        std::vector<std::string> options;
        int differing, antialiased, shifted, ignored;
    };
    // Threshold 0 lets all three positions differ. Threshold 0.1 accepts the 200 against 203 grey.
    // --antialiasing accepts the edge pixel (3, 2). --shift 1 matches (3, 2) with a neighbour.
    // --tolerance 3 accepts the grey, and a zero-sized --ignore covers nothing.
    const Case cases[] = {
        {{"--threshold", "0"}, 3, 0, 0, 0},
        {{"--threshold", "0.1"}, 2, 0, 0, 0},
        {{"--threshold=0.1", "--antialiasing"}, 1, 1, 0, 0},
        {{"--antialiasing"}, 2, 1, 0, 0},
        {{"--threshold", "0.1", "--antialiasing", "--ignore", "9,1,1,1"}, 0, 1, 0, 1},
        {{"--ignore", "-5,-5,100,100"}, 0, 0, 0, 96},
        {{"--ignore", "11,7,5,5", "--ignore", "3,2,1,1"}, 2, 0, 0, 2},
        {{"--mask", mask}, 0, 0, 0, 3},
        {{"--mask", bmpMask}, 2, 0, 0, 8},  // read by the plug-in: column 9 white
        {{"--shift", "1"}, 2, 0, 1, 0},
        {{"--shift", "0", "--tolerance", "3", "--ignore", "0,0,0,0"}, 2, 0, 0, 0},
        {{"--diff-image", dir.Path("d.png")}, 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& o : c.options) shown += o + " ";
        // Each case runs with and without --reverse. The statistics must match in both runs; only
        // the pixels the output keeps change.
        for (bool reverse : {false, true}) {
            std::vector<std::string> args = c.options;
            // Dropped pixels become lime, which Kept does not count. --fail-on-difference makes
            // any differing pixel exit with 3.
            args.insert(args.end(), {"--stats=json", "--fail-on-difference", "--background", "clLime"});
            if (reverse) args.push_back("--reverse");
            args.insert(args.end(), {a, b, out});
            const ProgramRun run = Extract(args, dir);
            EXPECT_EQ(run.status, c.differing > 0 ? 3 : 0) << shown << run.err;
            const std::string counts =
                "\"equal\":" + std::to_string(96 - c.differing) + ",\"differing\":" + std::to_string(c.differing);
            const std::string accepted = "\"antialiased\":" + std::to_string(c.antialiased) +
                                         ",\"shifted\":" + std::to_string(c.shifted) +
                                         ",\"ignored\":" + std::to_string(c.ignored) + "}";
            EXPECT_NE(run.out.find(counts), std::string::npos) << shown << run.out;
            EXPECT_NE(run.out.find(accepted), std::string::npos) << shown << run.out;
            // Without --reverse the equal pixels survive, and with it the differing ones: for
            // --threshold 0.1 that is 94, then 2.
            EXPECT_EQ(Kept(out), reverse ? c.differing : 96 - c.differing) << shown << (reverse ? "--reverse" : "");
        }
    }
}

TEST(QuirnExtractVisual, DifferencePictureInColoursOfChoice) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    const std::string diff = dir.Path("diff.png");
    WritePair(a, b);
    // With these options only the red dot differs, and the defaults must show it red, the edge
    // yellow, and everything else faded.
    ProgramRun run = Extract({"--antialiasing", "--threshold", "0.1", "--diff-image", diff, a, b, out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded d = ReadPng(diff);
    ASSERT_EQ(d.width, 12);
    EXPECT_FALSE(d.hasTrns);
    EXPECT_EQ(RgbAt(d, 9, 1), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(RgbAt(d, 3, 2), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(RgbAt(d, 0, 0), (std::array<int, 3>{230, 230, 230}));   // black, faded
    EXPECT_EQ(RgbAt(d, 10, 6), (std::array<int, 3>{250, 250, 250}));  // agrees within the threshold

    // Without --threshold the grey at (10, 6) differs again, so it takes the --diff-colour as
    // well.
    run = Extract(
        {"--antialiasing", "--diff-image", diff, "--diff-colour", "clBlue", "--aa-colour", "$00808000", a, b, out},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    d = ReadPng(diff);
    EXPECT_EQ(RgbAt(d, 9, 1), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(RgbAt(d, 10, 6), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(RgbAt(d, 3, 2), (std::array<int, 3>{0, 128, 128}));
}

TEST(QuirnExtractVisual, ErrorsExitOneOrTwo) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    WritePair(a, b);
    WritePng(dir.Path("small.png"), 5, 4, clWhite);
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // The mask and colour errors exit with 1, and the rejected options exit with 2. -0 and 1e-1
    // are rejected even though their values lie between 0 and 1.
    const Case cases[] = {
        {{"--mask", dir.Path("small.png")}, 1, "the mask is 5x4, the pictures are 12x8"},
        {{"--mask", dir.Path("none.png")}, 1, "none.png: no such file"},
        {{"--diff-colour", "pink"}, 1, "'pink' は整数ではありません"},
        {{"--threshold", "0.1", "--tolerance", "0"}, 2, "--threshold and --tolerance exclude each other"},
        {{"--threshold", "1.5"}, 2, "--threshold takes a number from 0 to 1, not '1.5'"},
        {{"--threshold", "-0"}, 2, "--threshold takes a number from 0 to 1"},
        {{"--threshold", "1e-1"}, 2, "--threshold takes a number from 0 to 1"},
        {{"--shift", "4"}, 2, "--shift takes a number from 0 to 3, not '4'"},
        {{"--ignore", "1,2,3"}, 2, "--ignore takes X,Y,WIDTH,HEIGHT"},
        {{"--ignore", "1,2,3,4,5"}, 2, "--ignore takes X,Y,WIDTH,HEIGHT"},
        {{"--ignore", "1,2,-3,4"}, 2, "--ignore takes X,Y,WIDTH,HEIGHT"},
        {{"--ignore", "1,,3,4"}, 2, "--ignore takes X,Y,WIDTH,HEIGHT"},
        {{"--antialiasing=yes"}, 2, "--antialiasing takes no value"},
    };
    // The output exists before the runs. Each failing run must leave its bytes alone and create no
    // difference picture.
    std::ofstream(std::filesystem::u8path(out), std::ios::binary) << "keep me";
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--diff-image", dir.Path("d.png"), a, b, out});
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FileBytes(out), "keep me");
        EXPECT_FALSE(Exists(dir.Path("d.png"))) << c.message;
    }
}

TEST(QuirnExtractVisual, BatchWritesDifferencePicturesAndCounts) {
    TempDir dir;
    const std::string one = dir.Path("one"), two = dir.Path("two"), outs = dir.Path("out"), diffs = dir.Path("diff");
    for (const std::string& d : {one, two, one + "/sub", two + "/sub"})
        std::filesystem::create_directories(std::filesystem::u8path(d));
    // Only sub/p.png differs. The identical same.png pair checks that it still gets its own record
    // and difference picture.
    WritePair(one + "/sub/p.png", two + "/sub/p.png");
    WritePng(one + "/same.png", 3, 3, clRed);
    WritePng(two + "/same.png", 3, 3, clRed);
    // p.png keeps one differing pixel (9, 1) and one antialiased pixel (3, 2). --ignore 0,0,1,1
    // covers the equal pixel (0, 0) in both pairs, so each record counts 1 ignored.
    const ProgramRun run =
        Extract({"--batch", "--stats=json", "--fail-on-difference", "--threshold", "0.1", "--antialiasing", "--ignore",
                 "0,0,1,1", "--diff-image", diffs, "--background", "clLime", one, two, outs},
                dir);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.out.find("\"equal\":95,\"differing\":1,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"antialiased\":1,\"shifted\":0,\"ignored\":1}"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"antialiased\":0,\"shifted\":0,\"ignored\":1}"), std::string::npos) << run.out;
    const Decoded d = ReadPng(diffs + "/sub/p.png");
    ASSERT_EQ(d.width, 12);
    EXPECT_EQ(RgbAt(d, 9, 1), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(RgbAt(d, 3, 2), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(ReadPng(diffs + "/same.png").width, 3);
    // The output tree mirrors the inputs: 95 pixels are kept, and the differing red dot is painted
    // lime.
    EXPECT_EQ(Kept(outs + "/sub/p.png"), 95);
}
