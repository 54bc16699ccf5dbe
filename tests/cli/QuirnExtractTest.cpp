// quirn-extract run as a user runs it; its output checked with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "PictureFiles.h"
#include "TempDir.h"
#include "platform/Bitmap.h"
#include "png/pngimage.h"

using namespace quirn;

namespace {

// The test plug-ins; the faulting ones ("qf_…") have a folder of their own.
std::string BuiltTestPlugin(const std::string& name) {
    const bool faulting = name.rfind("qf_", 0) == 0;
    return std::string(faulting ? QUIRN_FAULT_PLUGINS : QUIRN_TEST_PLUGINS) + "/" + name + ".spi";
}

struct RunResult {
    int status;
    std::string err;
};

RunResult Extract(const std::string& args, const TempDir& dir) {
    const std::string errFile = dir.Path("stderr.txt");
    const std::string command = std::string(QUIRN_EXTRACT) + " " + args + " 2>" + errFile + " >/dev/null";
    const int raw = std::system(command.c_str());
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    return {WEXITSTATUS(raw), text.str()};
}

// Decodes with libpng: RGB rows, and the tRNS colour.
struct Decoded {
    int width = 0, height = 0, colorType = -1;
    std::vector<std::uint8_t> rgb;
    bool hasTrns = false;
    int trnsR = -1, trnsG = -1, trnsB = -1;
};

Decoded ReadWithLibpng(const std::string& path) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Decoded{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    d.colorType = png_get_color_type(png, info);
    png_color_16p trans = nullptr;
    if (png_get_tRNS(png, info, nullptr, nullptr, &trans) && trans) {
        d.hasTrns = true;
        d.trnsR = trans->red, d.trnsG = trans->green, d.trnsB = trans->blue;
    }
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    std::vector<png_bytep> rows(static_cast<std::size_t>(d.height));
    for (int y = 0; y < d.height; ++y) rows[static_cast<std::size_t>(y)] = d.rgb.data() + static_cast<std::size_t>(y) * d.width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return d;
}

}  // namespace

TEST(QuirnExtract, BothModesWithNamedAndHexColours) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, RGBColor(10, 20, 30));
    WritePng(b, 4, 2, RGBColor(10, 20, 30), 1, RGBColor(10, 20, 31));

    ASSERT_EQ(Extract(a + " " + b + " " + out, dir).status, 0);
    Decoded d = ReadWithLibpng(out);
    ASSERT_EQ(d.width, 4);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
    ASSERT_TRUE(d.hasTrns);
    EXPECT_EQ(d.trnsR, 255);
    EXPECT_EQ(d.trnsG, 255);
    EXPECT_EQ(d.trnsB, 255);
    EXPECT_EQ(d.rgb[0], 10);
    EXPECT_EQ(d.rgb[3], 255);  // column 1 differs: painted white

    const RunResult run = Extract("--reverse --background '$0000FF00' " + a + " " + b + " " + out, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    d = ReadWithLibpng(out);
    EXPECT_EQ(d.trnsR, 0);
    EXPECT_EQ(d.trnsG, 255);
    EXPECT_EQ(d.trnsB, 0);
    EXPECT_EQ(d.rgb[0], 0);     // equal pixel: background
    EXPECT_EQ(d.rgb[1], 255);
    EXPECT_EQ(d.rgb[3], 10);    // differing pixel: picture 1's
    EXPECT_EQ(d.rgb[5], 30);
}

TEST(QuirnExtract, ReadsBitmapsThroughTheBundledPlugIn) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), bmp = dir.Path("a.bmp"), out = dir.Path("out.png");
    WritePng(a, 3, 3, RGBColor(200, 100, 50));
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) picture.SetPixel(x, y, RGBColor(200, 100, 50));
    picture.SetPixel(2, 2, clBlack);
    {
        TFileStream file(bmp, TFileMode::fmCreate);
        picture.SaveToStream(file);
    }
    ASSERT_EQ(Extract(a + " " + bmp + " " + out, dir).status, 0);
    const Decoded d = ReadWithLibpng(out);
    ASSERT_EQ(d.width, 3);
    EXPECT_EQ(d.rgb[0], 200);
    EXPECT_EQ(d.rgb[3 * 8], 255);  // pixel (2, 2) differed
}

TEST(QuirnExtract, UsageErrorsExitTwo) {
    TempDir dir;
    for (const char* args : {"", "a.png b.png", "a.png b.png c.png d.png", "--background", "--frobnicate a b c",
                             "--list-plugins", "--list-plugins x a.png"}) {
        const RunResult run = Extract(args, dir);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << args;
    }
    EXPECT_EQ(Extract("--help", dir).status, 0);
}

TEST(QuirnExtract, VersionIsTheProjectVersion) {
    FILE* out = popen((std::string(QUIRN_EXTRACT) + " --version").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    EXPECT_EQ(WEXITSTATUS(pclose(out)), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), std::string("quirn-extract ") + QUIRN_VERSION + "\n");
}

TEST(QuirnExtract, FailuresExitOneAndLeaveTheOutputAlone) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), wide = dir.Path("wide.png");
    const std::string damaged = dir.Path("damaged.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, clRed);
    WritePng(b, 4, 2, clRed);
    WritePng(wide, 5, 2, clRed);
    std::string bytes = FileBytes(a);
    bytes[bytes.size() / 2] ^= 0x55;
    std::ofstream(damaged, std::ios::binary) << bytes;
    const std::string notPng = dir.Path("text.png");
    std::ofstream(notPng, std::ios::binary) << "not a picture at all";
    std::ofstream(out, std::ios::binary) << "keep me";

    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {damaged + " " + b, "invalid pieces of data (crc error)"},
        // The pictures load together; picture 1's error is the one reported.
        {damaged + " " + notPng, "invalid pieces of data (crc error)"},
        {notPng + " " + damaged, "contains an invalid header"},
        {a + " " + damaged, "invalid pieces of data (crc error)"},
        {a + " " + wide, "これらの画像は処理できません。"},
        {a + " " + dir.Path("missing.png"), "比較画像が読み込まれていません。"},
        {"--background nocolour " + a + " " + b, "'nocolour' は整数ではありません"},
    };
    for (const auto& c : cases) {
        const RunResult run = Extract(c.args + " " + out, dir);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FileBytes(out), "keep me");
    }
    const std::string fresh = dir.Path("fresh.png");
    EXPECT_EQ(Extract(damaged + " " + b + " " + fresh, dir).status, 1);
    std::ifstream probe(fresh);
    EXPECT_FALSE(probe.good());
}

// Each failure to load says, after the window's text, which picture failed,
// its path and why; plug-in folders that are missing or hold nothing
// loadable are errors that say so.
TEST(QuirnExtract, ErrorsNameTheInputAndTheCause) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, clRed);
    std::string bytes = FileBytes(a);
    bytes[bytes.size() / 2] ^= 0x55;
    const std::string damaged = dir.Path("damaged.png");
    std::ofstream(damaged, std::ios::binary) << bytes;
    const std::string text = dir.Path("notes.xyz");
    std::ofstream(text) << "not a picture";
    const std::string empty = dir.Path("empty.qdb");
    std::ofstream(empty, std::ios::binary) << std::string("QDIB\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    const std::string faulting = dir.Path("faulting.qft");
    std::ofstream(faulting, std::ios::binary) << "QFLT";

    const auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = dir.Path(name);
        std::filesystem::create_directories(path);
        for (const auto& [file, content] : files) {
            if (content.empty())
                std::filesystem::copy_file(BuiltTestPlugin(file), path + "/" + file + ".spi");
            else
                std::ofstream(path + "/" + file, std::ios::binary) << content;
        }
        return path;
    };
    const std::string textSpi = folder("text-spi", {{"x.spi", "just text"}});
    // A Windows module's headers, for the 32-bit processor.
    std::string pe = "MZ" + std::string(58, '\0') + std::string("\x40\0\0\0", 4) + "PE" + std::string("\0\0\x4c\x01", 4);
    pe.resize(256, '\0');
    const std::string foreign = folder("foreign", {{"old.spi", pe}});
    const std::string silent = folder("silent", {{"qt_first", ""}});
    const std::string faults = folder("faults", {{"qf_picture_write", ""}});
    const std::string bundled = std::string(QUIRN_EXTRACT).substr(0, std::string(QUIRN_EXTRACT).rfind('/')) + "/plugins";
    const std::string notLoaded = "比較画像が読み込まれていません。\n";

    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {a + " " + dir.Path("missing.bmp"), notLoaded + "画像 2 (" + dir.Path("missing.bmp") + "): ファイルがありません。"},
        {dir.Path("") + " " + a, notLoaded + "画像 1 (" + dir.Path("") + "): フォルダです。画像ファイルを指定してください。"},
        {"--plugins " + bundled + " " + a + " " + text,
         notLoaded + "画像 2 (" + text + "): この画像を読めるプラグインがありません。"},
        {"--plugins " + dir.Path("no-such") + " " + a + " " + a, "プラグインフォルダ " + dir.Path("no-such") + " がありません。"},
        {"--plugins " + textSpi + " " + a + " " + a, "プラグインフォルダ " + textSpi + " のプラグインはどれも読み込めません。\n"},
        {"--plugins " + foreign + " " + a + " " + a,
         "プラグインフォルダ " + foreign + " のプラグインはどれも読み込めません。（old.spi は x86 用のモジュールです。"
         "このプログラムは x86_64 用です。）"},
        {"--plugins " + silent + " " + empty + " " + a,
         notLoaded + "画像 1 (" + empty + "): プラグインが画像を受け付けましたが、画像を返しませんでした。"},
        {damaged + " " + a, notLoaded + "画像 1 (" + damaged + "): This \"Portable Network Graphics\" image is not valid"},
        {"--plugins " + faults + " " + a + " " + faulting,
         notLoaded + "画像 2 (" + faulting + "): プラグイン " + faults + "/qf_picture_write.spi が GetPicture の実行中に"},
    };
    for (const auto& c : cases) {
        const RunResult run = Extract(c.args + " " + out, dir);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << c.args;
    }
    const RunResult list = Extract("--list-plugins " + dir.Path("no-such"), dir);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "プラグインフォルダ " + dir.Path("no-such") + " がありません。\n");
}

TEST(QuirnExtract, ListsPlugIns) {
    TempDir dir;
    const std::string plugins = std::string(QUIRN_EXTRACT).substr(0, std::string(QUIRN_EXTRACT).rfind('/')) + "/plugins";
    const std::string listing = dir.Path("list.txt");
    ASSERT_EQ(std::system((std::string(QUIRN_EXTRACT) + " --list-plugins " + plugins + " >" + listing).c_str()), 0);
    const std::string text = FileBytes(listing);
    EXPECT_NE(text.find("*.bmp;*.dib\n"), std::string::npos) << text;
    // The filter line lists every plug-in's patterns, in the folder's order.
    const std::string filter = text.substr(text.rfind('\n', text.size() - 2) + 1);
    for (const char* pattern : {"*.bmp;*.dib;", "*.jpg;*.jpeg;*.jpe;*.jfif;", "*.gif;", "*.tif;*.tiff;", "*.webp;"})
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern << " in " << filter;
}

#ifdef QUIRN_TEST_PICTURES
// Photos through the plug-ins of the default folder, turned as their EXIF
// orientation says: a photo against its quarter-turned copy is refused for
// its size; against itself everything matches (reverse mode: all
// background); against its mirrored copy most pixels differ.
TEST(QuirnExtract, PhotosLoadThroughTheDefaultPlugInFolder) {
    TempDir dir;
    const std::string photo = std::string(QUIRN_TEST_PICTURES) + "/jpeg-444.jpg";
    const std::string turned = std::string(QUIRN_TEST_PICTURES) + "/jpeg-exif6.jpg";
    const std::string mirrored = std::string(QUIRN_TEST_PICTURES) + "/jpeg-exif2.jpg";
    const std::string out = dir.Path("out.png");
    EXPECT_EQ(Extract(photo + " " + turned + " " + out, dir).status, 1);
    auto backgroundPixels = [&](const std::string& args) {
        EXPECT_EQ(Extract("--background clLime " + args + " " + out, dir).status, 0) << args;
        const Decoded d = ReadWithLibpng(out);
        EXPECT_EQ(d.width, 70);
        EXPECT_EQ(d.height, 46);
        std::size_t count = 0;
        for (std::size_t i = 0; i + 2 < d.rgb.size(); i += 3) count += d.rgb[i] == 0 && d.rgb[i + 1] == 255 && d.rgb[i + 2] == 0;
        return count;
    };
    EXPECT_EQ(backgroundPixels("--reverse " + photo + " " + photo), 70u * 46u);
    const std::size_t differing = backgroundPixels(photo + " " + mirrored);
    EXPECT_GT(differing, 70u * 46u / 2);
}
#endif

// BMP files written by ImageMagick, read by the bundled plug-in, must give
// ImageMagick's own pixels: in reverse mode against ImageMagick's PNG of the
// same file, every pixel is equal and so painted with the background.
TEST(QuirnExtract, BitmapsDecodeAsImageMagickReadsThem) {
    TempDir dir;
    const std::string source = dir.Path("source.png");
    {
        TBitmap b;
        b.SetPixelFormat(TPixelFormat::pf24bit);
        b.SetSize(13, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) b.SetPixel(x, y, RGBColor(x * 19, y * 36, (x * y * 5) & 0xFF));
        TPNGObject png;
        png.Assign(b);
        png.SaveToFile(source);
    }
    const char* kinds[] = {"-type TrueColor BMP3:", "-type Palette BMP3:", "-type Palette -compress RLE BMP3:",
                           "-type Palette -colors 16 BMP3:", "-type Bilevel BMP3:", "-type TrueColorAlpha BMP:"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string bmp = dir.Path("picture.bmp"), reference = dir.Path("reference.png");
        const std::string out = dir.Path("out.png");
        ASSERT_EQ(std::system(("convert " + source + " " + kind + bmp).c_str()), 0);
        ASSERT_EQ(std::system(("convert " + bmp + " -alpha off -define png:color-type=2 -depth 8 " + reference).c_str()), 0);
        const RunResult run = Extract("--reverse --background '$00030201' " + bmp + " " + reference + " " + out, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const Decoded d = ReadWithLibpng(out);
        ASSERT_EQ(d.width, 13);
        int kept = 0;
        for (std::size_t i = 0; i < d.rgb.size(); i += 3)
            if (d.rgb[i] != 1 || d.rgb[i + 1] != 2 || d.rgb[i + 2] != 3) ++kept;
        EXPECT_EQ(kept, 0);
    }
}
