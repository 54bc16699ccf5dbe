// quirn-extract run as a user runs it, natively and under Wine; its output
// read back by an independent decoder where there is one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"
#include "TempDir.h"
#include "imaging/Bitmap.h"
#include "platform/SysUtils.h"
#include "png/pngimage.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace quirn;

// The first run is normal mode: where the pictures agree the output keeps picture 1's pixel, and
// where they differ it paints white. White is also written as the tRNS key, so the differing
// pixels read back as transparent. The second run uses reverse mode with a hex background. That
// swaps which pixels are kept, and the key becomes the background colour.
TEST(QuirnExtractRun, BothModesWithNamedAndHexColours) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, RGBColor(10, 20, 30));
    // Picture 2 differs from picture 1 only in column 1, and only by one level of blue; even that
    // small a change counts as a difference by default.
    WritePng(b, 4, 2, RGBColor(10, 20, 30), 1, RGBColor(10, 20, 31));

    ProgramRun run = Extract({a, b, out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // A plain successful run prints nothing at all, because statistics are printed only when an
    // option asks for them.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    Decoded d = ReadPng(out);
    ASSERT_EQ(d.width, 4);
    EXPECT_TRUE(d.rgb8);
    ASSERT_TRUE(d.hasTrns);
    EXPECT_EQ(d.trnsR, 255);
    EXPECT_EQ(d.trnsG, 255);
    EXPECT_EQ(d.trnsB, 255);
    // Decoded::rgb holds row-major RGB triples, so index 0 is the red of pixel (0, 0) and index 3
    // is the red of pixel (1, 0).
    EXPECT_EQ(d.rgb[0], 10);
    EXPECT_EQ(d.rgb[3], 255);  // column 1 differs: painted white

    // Options after the files, in any order.
    run = Extract({a, b, out, "--background", "$0000FF00", "--reverse"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    d = ReadPng(out);
    // The key follows the background: this background reads back as (0, 255, 0), and the checks
    // below find the same colour in the equal pixel.
    EXPECT_EQ(d.trnsR, 0);
    EXPECT_EQ(d.trnsG, 255);
    EXPECT_EQ(d.trnsB, 0);
    EXPECT_EQ(d.rgb[0], 0);  // equal pixel: background
    EXPECT_EQ(d.rgb[1], 255);
    EXPECT_EQ(d.rgb[3], 10);  // differing pixel: picture 1's
    EXPECT_EQ(d.rgb[5], 30);
}

// The BMP is read through the plug-in that ships beside the program, not through the PNG codec.
TEST(QuirnExtractRun, ReadsBitmapsThroughTheBundledPlugIn) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), bmp = dir.Path("a.bmp"), out = dir.Path("out.png");
    WritePng(a, 3, 3, RGBColor(200, 100, 50));
    WriteBmp(bmp, 3, 3, RGBColor(200, 100, 50), 2, clBlack);
    const ProgramRun run = Extract({a, bmp, out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded d = ReadPng(out);
    ASSERT_EQ(d.width, 3);
    EXPECT_EQ(d.rgb[0], 200);
    // Pixel (2, 2) of a 3-wide picture is pixel number 2 * 3 + 2 = 8, so its red byte sits at 3 *
    // 8. Column 2 of the BMP is black, so that pixel differs and is painted white.
    EXPECT_EQ(d.rgb[3 * 8], 255);  // pixel (2, 2) differed
}

// Each argument list must fail as a usage error: status 2, a message that starts with the
// program's name, and the usage text. The cases cover a wrong count of file names, an option with
// no value, an unknown option, values out of range or not integers, flags given a value, --jobs
// without --batch, --level together with --smallest, and an option placed after "--", which is
// then taken as a fourth file name.
TEST(QuirnExtractRun, UsageErrorsExitTwo) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.png", "b.png"},
        {"a.png", "b.png", "c.png", "d.png"},
        {"--background"},
        {"--frobnicate", "a", "b", "c"},
        {"--list-plugins"},
        {"--list-plugins", "x", "a.png"},
        {"--tolerance", "256", "a", "b", "c"},
        {"--tolerance", "-1", "a", "b", "c"},
        {"--tolerance=1.5", "a", "b", "c"},
        {"--tolerance", "a", "b", "c"},
        {"--stats=xml", "a", "b", "c"},
        {"--reverse=yes", "a", "b", "c"},
        {"--jobs", "2", "a", "b", "c"},
        {"--batch", "--jobs", "0", "a", "b", "c"},
        {"--batch", "a", "b"},
        {"a", "b", "--", "--reverse", "c"},
        {"--level", "10", "a", "b", "c"},
        {"--level", "-1", "a", "b", "c"},
        {"--level", "3", "--smallest", "a", "b", "c"},
        {"--smallest=yes", "a", "b", "c"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 2) << shown;
        // rfind with a start position of 0 only matches at the very beginning, so this checks the
        // prefix.
        EXPECT_EQ(run.err.rfind("quirn-extract: ", 0), 0u) << shown << run.err;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << shown;
    }
    // --help succeeds and writes to standard output; the text must describe the exit statuses and
    // name each option listed below.
    const ProgramRun help = Extract({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 "), std::string::npos) << help.out;
    for (const char* option : {"--fail-on-difference", "--threshold T", "--antialiasing", "--ignore X,Y,W,H",
                               "--mask FILE", "--shift N", "--diff-image FILE.png", "--diff-colour", "--aa-colour"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// Damaged, unreadable, missing or mismatched inputs all exit with status 1. They print no
// statistics, leave an existing output with its old bytes, and create no output where there was
// none.
TEST(QuirnExtractRun, FailuresExitOneAndLeaveTheOutputAlone) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), wide = dir.Path("wide.png");
    const std::string damaged = dir.Path("damaged.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, clRed);
    WritePng(b, 4, 2, clRed);
    WritePng(wide, 5, 2, clRed);
    std::string bytes = FileBytes(a);
    // Flipping bits in a middle byte leaves a file that still parses as a PNG but fails a chunk
    // CRC check.
    bytes[bytes.size() / 2] ^= 0x55;
    std::ofstream(std::filesystem::u8path(damaged), std::ios::binary) << bytes;
    const std::string notPng = dir.Path("text.png");
    std::ofstream(std::filesystem::u8path(notPng), std::ios::binary) << "not a picture at all";
    std::ofstream(std::filesystem::u8path(out), std::ios::binary) << "keep me";

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The size-mismatch message carries both sizes, picture 1's first. The last case shows that
    // --fail-on-difference and --stats do not turn a mismatch into status 3 or produce statistics.
    const Case cases[] = {
        {{damaged, b}, "invalid pieces of data (crc error)"},
        // The pictures load together; picture 1's error is the one reported.
        {{damaged, notPng}, "invalid pieces of data (crc error)"},
        {{notPng, damaged}, "contains an invalid header"},
        {{a, damaged}, "invalid pieces of data (crc error)"},
        {{a, wide}, "これらの画像は処理できません。 (4 × 2 against 5 × 2)\n"},
        {{wide, a}, "これらの画像は処理できません。 (5 × 2 against 4 × 2)\n"},
        {{a, dir.Path("missing.png")}, "比較画像が読み込まれていません。"},
        {{"--background", "nocolour", a, b}, "'nocolour' は整数ではありません"},
        {{"--fail-on-difference", "--stats", a, wide}, "これらの画像は処理できません。 (4 × 2 against 5 × 2)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(out);
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");  // no statistics for a failed run
        // The output was filled with "keep me" beforehand, so any write by a failed run would show
        // up here.
        EXPECT_EQ(FileBytes(out), "keep me");
    }
    const std::string fresh = dir.Path("fresh.png");
    EXPECT_EQ(Extract({damaged, b, fresh}, dir).status, 1);
    EXPECT_FALSE(Exists(fresh));
}

// An output that names an input, however spelt, is refused before
// anything is read or written; the input keeps its bytes.
TEST(QuirnExtractRun, OutputsNamingAnInputAreRefused) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png");
    WritePng(a, 4, 2, clRed);
    WritePng(b, 4, 2, clRed, 1, clBlue);
    const std::string sep(1, PathDelimiter());
    const std::string bAgain = dir.Path("") + sep + "." + sep + "b.png";
    const std::vector<std::string> cases[] = {
        {a, b, a},
        {a, b, bAgain},
        {"--diff-image", a, a, b, dir.Path("out.png")},
        {"--mask", b, a, a, b},
    };
    // The inputs' bytes are taken once, before the cases run, so a write in any case shows up as a
    // change.
    const std::string before = FileBytes(a) + FileBytes(b);
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("would replace the input "), std::string::npos) << run.err;
        EXPECT_EQ(FileBytes(a) + FileBytes(b), before);
        EXPECT_FALSE(Exists(dir.Path("out.png")));
    }
}

// A write that fails names the file and the system's reason: here the
// output's folder is a file.
TEST(QuirnExtractRun, WriteErrorsNameTheFileAndTheCause) {
    TempDir dir;
    const std::string a = dir.Path("a.png");
    WritePng(a, 4, 2, clRed);
    // The output's folder is a.png, which is a regular file, so creating the output must fail.
    const std::string out = a + PathDelimiter() + "out.png";
    const ProgramRun run = Extract({a, a, out}, dir);
    EXPECT_EQ(run.status, 1);
    // The message begins with the file's full path and an opening parenthesis; the system's text
    // for the cause then follows.
    const std::string head = "ファイル " + out + " を作成できません (";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
#ifdef _WIN32
    EXPECT_NE(run.err.find("Windows error 3)"), std::string::npos) << run.err;
#else
    EXPECT_NE(run.err.find("Not a directory)"), std::string::npos) << run.err;
#endif
}

#ifndef _WIN32
// A FIFO or a device given as a picture or a mask is refused at once,
// without waiting for a writer.
TEST(QuirnExtractRun, PicturesMustBeRegularFiles) {
    // Reading a FIFO with no writer would block, and /dev/zero never ends. The program has to
    // check the file type before it reads, or these runs would hang.
    TempDir dir;
    const std::string a = dir.Path("a.png"), fifo = dir.Path("fifo.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, clRed);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> cases[] = {{fifo, a, out}, {a, "/dev/zero", out}, {"--mask", fifo, a, a, out}};
    for (const auto& args : cases) {
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("は開けません (通常のファイルではありません)"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(out));
    }
}
#endif

// Pixel (1, 0) differs by 3 in green and (3, 1) by 40 in red.
TEST(QuirnExtractRun, ToleranceStatisticsAndExitCodes) {
    // The two picture files are written at the start of this test; the cases then vary the
    // tolerance and the statistics and exit options.
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    {
        TBitmap pa, pb;
        for (TBitmap* p : {&pa, &pb}) {
            p->SetPixelFormat(TPixelFormat::pf24bit);
            p->SetSize(4, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x) p->SetPixel(x, y, RGBColor(100, 100, 100));
        }
        // Only one channel of each changed pixel differs, by 3 and by 40. The cases therefore show
        // that a difference up to and including the tolerance counts as equal: 2 leaves both
        // pixels differing, 3 frees (1, 0), 39 still fails on (3, 1), and 40 makes all 8 pixels
        // equal.
        pb.SetPixel(1, 0, RGBColor(100, 103, 100));
        pb.SetPixel(3, 1, RGBColor(60, 100, 100));
        TPNGObject png;
        png.Assign(pa);
        png.SaveToFile(a);
        png.Assign(pb);
        png.SaveToFile(b);
    }
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string out;
        // In normal mode an equal pixel keeps picture 1's 100, while a differing pixel is painted
        // 255.
        bool pixel1Kept;  // in normal mode: whether (1, 0) counted as equal
    };
    const Case cases[] = {
        {{}, 0, "", false},
        {{"--stats"}, 0, "width=4 height=2 pixels=8 equal=6 differing=2 differing_percent=25.000000\n", false},
        {{"--tolerance", "2", "--stats"},
         0,
         "width=4 height=2 pixels=8 equal=6 differing=2 differing_percent=25.000000\n",
         false},
        {{"--tolerance=3", "--stats=json"},
         0,
         "{\"width\":4,\"height\":2,\"pixels\":8,\"equal\":7,\"differing\":1,\"differing_percent\":12.500000}\n",
         true},
        {{"--tolerance", "39", "--fail-on-difference"}, 3, "", true},
        {{"--tolerance", "40", "--fail-on-difference", "--stats"},
         0,
         "width=4 height=2 pixels=8 equal=8 differing=0 differing_percent=0.000000\n",
         true},
        {{"--fail-on-difference", "--stats=json"},
         3,
         "{\"width\":4,\"height\":2,\"pixels\":8,\"equal\":6,\"differing\":2,\"differing_percent\":25.000000}\n",
         false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {a, b, out});
        // The old output is removed so that the check below reads only this run's file.
        std::filesystem::remove(std::filesystem::u8path(out));
        const ProgramRun run = Extract(args, dir);
        std::string shown;
        for (const auto& o : c.options) shown += o + " ";
        EXPECT_EQ(run.status, c.status) << shown << run.err;
        EXPECT_EQ(run.out, c.out) << shown;
        EXPECT_EQ(run.err, "") << shown;
        const Decoded d = ReadPng(out);  // written whether or not they differ
        ASSERT_EQ(d.width, 4) << shown;
        // Index 3 + 1 is the green byte of pixel (1, 0).
        EXPECT_EQ(d.rgb[3 + 1], c.pixel1Kept ? 100 : 255) << shown;
    }
    // Identical pictures are no difference.
    const ProgramRun same = Extract({"--fail-on-difference", a, a, out}, dir);
    EXPECT_EQ(same.status, 0) << same.err;
}

// Outputs of the program as it was before the tolerance existed, for pairs
// with differences in every channel and the tails of the vectorised rows:
// --tolerance 0 must give the same bytes.
TEST(QuirnExtractRun, ToleranceZeroWritesTheSameBytesAsBefore) {
    TempDir dir;
    const std::string golden = std::string(QUIRN_SOURCE_DIR) + "/tests/cli/golden/";
    struct Case {
        std::vector<std::string> options;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "normal.png"},
        {{"--reverse", "--background", "clNavy"}, "reverse-navy.png"},
    };
    // The stored golden outputs are compared byte for byte, so any change to filtering,
    // compression or chunk order fails this test even if the pixels still match.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        const std::string out = dir.Path("out.png");
        args.insert(args.end(), {"--tolerance", "0", golden + "picture1.png", golden + "picture2.png", out});
        const ProgramRun run = Extract(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(FileBytes(out) == FileBytes(golden + c.expected)) << c.expected;
    }
}

// Every compression writes the same pixels and key, read back by libpng
// (the codec under Wine); level 9 is the default's bytes.
TEST(QuirnExtractRun, LevelsAndSmallestWriteTheSamePicture) {
    // Every compression option must decode to the same pixels and the same white key; only --level
    // 9 must also match the default output byte for byte.
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png");
    {
        // Flat panels, a gradient and a little noise: every row filter has
        // something to win.
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf24bit);
        picture.SetSize(211, 97);
        // A fixed-seed linear congruential step makes the same noise on every run, and its top
        // byte is used as the value.
        unsigned noise = 1;
        for (int y = 0; y < 97; ++y)
            for (int x = 0; x < 211; ++x) {
                noise = noise * 1103515245u + 12345u;
                // Columns 0 to 69 are flat at 40, columns 70 to 139 are the gradient x + y, at
                // most 139 + 96 = 235 so it never wraps, and columns 140 to 210 are noise.
                const auto v = static_cast<std::uint8_t>(x < 70 ? 40 : x < 140 ? x + y : noise >> 24);
                picture.SetPixel(x, y, RGBColor(v, static_cast<std::uint8_t>(v / 2), 200));
            }
        TPNGObject png;
        png.Assign(picture);
        png.SaveToFile(a);
        // Picture 2 is the same picture with a single red pixel at (5, 5).
        picture.SetPixel(5, 5, clRed);
        png.Assign(picture);
        png.SaveToFile(b);
    }
    const std::string plain = dir.Path("default.png");
    ASSERT_EQ(Extract({a, b, plain}, dir).status, 0);
    const Decoded expected = ReadPng(plain);
    ASSERT_EQ(expected.width, 211);
    const std::vector<std::vector<std::string>> cases = {
        {"--level", "0"}, {"--level", "1"}, {"--level=6"}, {"--level", "9"}, {"--smallest"}};
    for (const auto& options : cases) {
        SCOPED_TRACE(options.back());
        const std::string out = dir.Path("out.png");
        std::vector<std::string> args = options;
        args.insert(args.end(), {a, b, out});
        const ProgramRun run = Extract(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Decoded d = ReadPng(out);
        EXPECT_TRUE(d.rgb8);
        EXPECT_EQ(d.height, expected.height);
        EXPECT_TRUE(d.rgb == expected.rgb);
        EXPECT_TRUE(d.hasTrns && d.trnsR == 255 && d.trnsG == 255 && d.trnsB == 255);
        if (options.back() == "9") {
            EXPECT_TRUE(FileBytes(out) == FileBytes(plain));
        }
        if (options.back() == "0") {
            // The raw RGB data alone is 3 * 211 * 97 = 61401 bytes, so an uncompressed file must
            // be larger than that.
            EXPECT_GT(FileBytes(out).size(), 3u * 211 * 97);  // stored, not compressed
        }
    }
}

// After "--", names that begin with '-' are read as file names and not as options.
TEST(QuirnExtractRun, DoubleDashEndsTheOptions) {
    TempDir dir;
    WritePng(dir.Path("-a.png"), 2, 2, clRed);
    ProgramRun run = RunProgram(Program(), {"--", dir.Path("-a.png"), dir.Path("-a.png"), dir.Path("-out.png")},
                                dir.Path("o.txt"), dir.Path("e.txt"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadPng(dir.Path("-out.png")).rgb8);
}

TEST(QuirnExtractRun, ListsPlugIns) {
    TempDir dir;
    const ProgramRun run = Extract({"--list-plugins", ExtractFilePath(Program()) + "plugins"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("*.bmp;*.dib;*.ico;*.cur\tin-process\n"), std::string::npos) << run.out;
    // The filter line lists every plug-in's patterns, in the folder's order.
    const std::string filter = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    std::vector<std::string> patterns = {"*.bmp;*.dib;*.ico;*.cur;"};
#ifndef _WIN32
    // These plug-ins are expected only on systems other than Windows.
    patterns.insert(patterns.end(), {"*.jpg;*.jpeg;*.jpe;*.jfif;", "*.gif;", "*.tif;*.tiff;", "*.webp;"});
#endif
    for (const std::string& pattern : patterns)
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern << " in " << filter;
}

#ifndef _WIN32
// BMP files written by ImageMagick, read by the bundled plug-in, must give
// ImageMagick's own pixels: in reverse mode against ImageMagick's PNG of the
// same file, every pixel is equal and so painted with the background.
TEST(QuirnExtractRun, BitmapsDecodeAsImageMagickReadsThem) {
    TempDir dir;
    const std::string source = dir.Path("source.png");
    {
        TBitmap b;
        b.SetPixelFormat(TPixelFormat::pf24bit);
        b.SetSize(13, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                b.SetPixel(x, y,
                           RGBColor(static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 36),
                                    static_cast<std::uint8_t>(x * y * 5)));
        TPNGObject png;
        png.Assign(b);
        png.SaveToFile(source);
    }
    // The variants are true colour, a palette, an RLE-compressed palette, a 16-colour palette,
    // bilevel, and a BMP with alpha.
    const char* kinds[] = {"-type TrueColor BMP3:",          "-type Palette BMP3:", "-type Palette -compress RLE BMP3:",
                           "-type Palette -colors 16 BMP3:", "-type Bilevel BMP3:", "-type TrueColorAlpha BMP:"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string bmp = dir.Path("picture.bmp"), reference = dir.Path("reference.png");
        const std::string out = dir.Path("out.png");
        // std::system returns 0 here only when convert succeeded.
        ASSERT_EQ(std::system(("convert " + source + " " + kind + bmp).c_str()), 0);
        // The reference is ImageMagick's own decoding of the same BMP, written as an 8-bit RGB PNG
        // without alpha.
        ASSERT_EQ(
            std::system(("convert " + bmp + " -alpha off -define png:color-type=2 -depth 8 " + reference).c_str()), 0);
        // Reverse mode paints every equal pixel with the background. The background is chosen so
        // that it reads back as (1, 2, 3), as the loop below checks.
        const ProgramRun run = Extract({"--reverse", "--background", "$00030201", bmp, reference, out}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Decoded d = ReadPng(out);
        ASSERT_EQ(d.width, 13);
        int kept = 0;
        // A pixel that is not (1, 2, 3) was decoded differently from ImageMagick and so kept
        // picture 1's colour.
        for (std::size_t i = 0; i < d.rgb.size(); i += 3)
            if (d.rgb[i] != 1 || d.rgb[i + 1] != 2 || d.rgb[i + 2] != 3) ++kept;
        EXPECT_EQ(kept, 0);
    }
}
#endif
