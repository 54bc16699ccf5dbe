// ifbmp.spi: BMP files of every kind it reads, written here, decode through
// the host to the pixels they were made from, and (natively) to the pixels
// ImageMagick reads from the same files; files written by ImageMagick decode
// as ImageMagick decodes them. Damaged files are declined or end in the
// silent abort, never in a crash. The exports are also called directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/Module.h"
#include "spi/SPILib.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using spitest::Put16;
using spitest::Put32;
using testdib::PackField;

namespace {

constexpr int W = 13;
constexpr int H = 5;

// Colours with every channel 0 or 255 survive 5- and 6-bit fields exactly.
const TColor Plain[] = {clRed, clLime, clBlue, clWhite, clBlack, clYellow, clFuchsia, clAqua};
const TColor Rich[] = {RGBColor(12, 200, 77), RGBColor(255, 128, 0),   RGBColor(1, 2, 3),    RGBColor(90, 90, 250),
                       RGBColor(0, 0, 0),     RGBColor(255, 255, 255), RGBColor(7, 77, 177), RGBColor(200, 30, 130)};

struct TKind {
    const char* name;
    int bits;
    std::uint32_t compression;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    std::array<std::uint32_t, 3> masks;
    std::uint32_t headerSize;
    bool topDown;
    int colours;  // palette size for 1 to 8 bits
};

const TColor* Colours(const TKind& k) { return k.bits == 16 ? Plain : Rich; }
int IndexAt(const TKind& k, int x, int y) {
    const int n = k.bits <= 8 ? k.colours : 8;
    return (x / 2 + y * 3) % n;  // runs of two, so that run-length data has runs
}
TColor Expected(const TKind& k, int x, int y) { return Colours(k)[IndexAt(k, x, y)]; }

// One row of run-length data: runs of equal pixels, and stretches without
// runs stored as they are.
void EncodeRleRow(const std::vector<int>& row, bool four, std::vector<std::uint8_t>& out) {
    std::size_t x = 0;
    while (x < row.size()) {
        std::size_t run = 1;
        while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
        if (run >= 2 || row.size() - x < 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(static_cast<std::uint8_t>(four ? row[x] << 4 | row[x] : row[x]));
            x += run;
            continue;
        }
        std::size_t n = 1;  // pixels up to the next run
        while (x + n < row.size() && !(x + n + 1 < row.size() && row[x + n] == row[x + n + 1])) ++n;
        if (n < 3) n = 3 > row.size() - x ? row.size() - x : 3;
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) {
            if (!four) bytes.push_back(static_cast<std::uint8_t>(row[x + i]));
            else if (i % 2 == 0) bytes.push_back(static_cast<std::uint8_t>(row[x + i] << 4));
            else bytes.back() |= static_cast<std::uint8_t>(row[x + i]);
        }
        if (bytes.size() % 2) bytes.push_back(0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        x += n;
    }
    out.push_back(0);
    out.push_back(0);
}

std::vector<std::uint8_t> WriteBmp(const TKind& k) {
    const bool core = k.headerSize == 12;
    std::vector<std::uint8_t> info;
    Put32(info, k.headerSize);
    if (core) {
        Put16(info, W);
        Put16(info, H);
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(k.bits));
    } else {
        Put32(info, W);
        Put32(info, static_cast<std::uint32_t>(k.topDown ? -H : H));
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(k.bits));
        Put32(info, k.compression);
        for (int i = 0; i < 3; ++i) Put32(info, i == 1 ? 2835 : 0);
        Put32(info, k.bits <= 8 ? static_cast<std::uint32_t>(k.colours) : 0);
        Put32(info, 0);
        if (k.compression == 3)
            for (auto m : k.masks) Put32(info, m);
        if (k.headerSize > 40) info.resize(k.headerSize, 0);
    }
    if (k.bits <= 8) {
        const int entries = core ? 1 << k.bits : k.colours;
        for (int i = 0; i < entries; ++i) {
            const auto c = static_cast<std::uint32_t>(i < k.colours ? Colours(k)[i] : 0);
            info.push_back(BValue(c));
            info.push_back(GValue(c));
            info.push_back(RValue(c));
            if (!core) info.push_back(0);
        }
    }
    std::vector<std::uint8_t> pixels;
    const std::size_t stride = static_cast<std::size_t>((W * k.bits + 31) / 32 * 4);
    for (int stored = 0; stored < H; ++stored) {
        const int y = k.topDown ? stored : H - 1 - stored;
        if (k.compression == 1 || k.compression == 2) {
            std::vector<int> row;
            for (int x = 0; x < W; ++x) row.push_back(IndexAt(k, x, y));
            EncodeRleRow(row, k.compression == 2, pixels);
            continue;
        }
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < W; ++x) {
            const int index = IndexAt(k, x, y);
            const auto c = static_cast<std::uint32_t>(Expected(k, x, y));
            const bool masked = k.bits == 16 || k.bits == 32;
            const std::uint32_t v = masked ? PackField(RValue(c), k.masks[0]) | PackField(GValue(c), k.masks[1]) |
                                                 PackField(BValue(c), k.masks[2])
                                           : 0;
            switch (k.bits) {
                case 1: row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8)); break;
                case 4: row[x / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4)); break;
                case 8: row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index); break;
                case 24:
                    row[3 * x] = BValue(c);
                    row[3 * x + 1] = GValue(c);
                    row[3 * x + 2] = RValue(c);
                    break;
                default:
                    for (int i = 0; i < k.bits / 8; ++i)
                        row[static_cast<std::size_t>(k.bits / 8 * x + i)] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    if (k.compression == 1 || k.compression == 2) {
        pixels.push_back(0);
        pixels.push_back(1);
    }
    std::vector<std::uint8_t> file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

const TKind Kinds[] = {
    {"1 bit", 1, 0, {}, 40, false, 2},
    {"4 bits", 4, 0, {}, 40, false, 8},
    {"4 bits run-length", 4, 2, {}, 40, false, 8},
    {"8 bits", 8, 0, {}, 40, false, 8},
    {"8 bits run-length", 8, 1, {}, 40, false, 8},
    {"8 bits top-down", 8, 0, {}, 40, true, 8},
    {"8 bits core header", 8, 0, {}, 12, false, 8},
    {"16 bits 5-5-5", 16, 0, {0x7C00, 0x03E0, 0x1F}, 40, false, 0},
    {"16 bits 5-6-5 fields", 16, 3, {0xF800, 0x07E0, 0x1F}, 40, false, 0},
    {"16 bits 5-6-5 fields, V5 header", 16, 3, {0xF800, 0x07E0, 0x1F}, 124, false, 0},
    {"24 bits", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 40, false, 0},
    {"24 bits top-down", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 40, true, 0},
    {"24 bits core header", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 12, false, 0},
    {"24 bits V4 header", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 108, false, 0},
    {"32 bits", 32, 0, {0xFF0000, 0xFF00, 0xFF}, 40, false, 0},
    {"32 bits fields, blue high", 32, 3, {0xFF, 0xFF00, 0xFF0000}, 40, true, 0},
};

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BmpPlugin : public ::testing::Test {
protected:
    // ifbmp alone: the plug-in folder also holds plug-ins for other formats.
    BmpPlugin() {
        TStringList paths;
        paths.Add(spitest::IfBmpPath().string());
        FHost.RegisterPlugIns(paths);
    }

    // Decodes as the program loads pictures: through the host, then 24 bits.
    void Decode(const std::string& path, TBitmap& bitmap) {
        FHost.DecodeFile(path, bitmap);
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    }

    TempDir FDir;
    TSpiLib32 FHost{nullptr};
};

#ifdef QUIRN_IMAGEMAGICK
// ImageMagick's reading of a file as width, height and RGB bytes, top row first.
bool MagickPixels(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    const std::string command = std::string(QUIRN_IMAGEMAGICK) + " '" + path + "' -depth 8 ppm:-";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    int maxValue = 0;
    bool ok =
        std::fscanf(p, "P6 %d %d %d", &width, &height, &maxValue) == 3 && maxValue == 255 && std::fgetc(p) == '\n';
    if (ok) {
        rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
        ok = std::fread(rgb.data(), 1, rgb.size(), p) == rgb.size();
    }
    return ::pclose(p) == 0 && ok;
}

void ExpectSameAsMagick(const std::string& path, const TBitmap& bitmap) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(MagickPixels(path, w, h, rgb)) << path;
    ASSERT_EQ(bitmap.Width(), w);
    ASSERT_EQ(bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            ASSERT_EQ(bitmap.Pixel(x, y), RGBColor(p[0], p[1], p[2])) << path << " at " << x << "," << y;
        }
}
#endif

TEST_F(BmpPlugin, EveryKindDecodesToThePixelsItWasMadeFrom) {
    ASSERT_EQ(FHost.PFilter(), "*.bmp;*.dib;");
    for (const TKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = FDir.Path(std::string(k.name) + ".bmp");
        Save(path, WriteBmp(k));
        TBitmap bitmap;
        Decode(path, bitmap);
        ASSERT_EQ(bitmap.Width(), W);
        ASSERT_EQ(bitmap.Height(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(bitmap.Pixel(x, y), Expected(k, x, y)) << x << "," << y;
#ifdef QUIRN_IMAGEMAGICK
        ExpectSameAsMagick(path, bitmap);
#endif
    }
}

#ifdef QUIRN_IMAGEMAGICK
TEST_F(BmpPlugin, FilesWrittenByImageMagickDecodeAsImageMagickReadsThem) {
    const std::string source = FDir.Path("source.ppm");
    {
        std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto c = static_cast<std::uint32_t>(Rich[(x * 7 + y * 3) % 8]);
                ppm += {static_cast<char>(RValue(c)), static_cast<char>(GValue(c)), static_cast<char>(BValue(c))};
            }
        std::ofstream(source, std::ios::binary) << ppm;
    }
    const std::map<std::string, std::string> variants = {
        {"bmp3-24", "bmp3:"},
        {"bmp3-palette", "-type palette bmp3:"},
        {"bmp3-rle8", "-type palette -compress RLE bmp3:"},
        {"bmp3-mono", "-type bilevel bmp3:"},
        {"bmp2-core", "bmp2:"},
        {"bmp5", "bmp:"},
        {"bmp5-565", "-define bmp:subtype=RGB565 bmp:"},
        {"bmp5-alpha", "-alpha set -channel A -evaluate set 50% bmp:"},
    };
    for (const auto& [name, how] : variants) {
        SCOPED_TRACE(name);
        const std::string path = FDir.Path(name + ".bmp");
        const std::string format = how.substr(how.rfind(' ') + 1);
        const std::string options = how.size() > format.size() ? how.substr(0, how.size() - format.size()) : "";
        const std::string command =
            std::string(QUIRN_IMAGEMAGICK) + " '" + source + "' " + options + format + "'" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        TBitmap bitmap;
        Decode(path, bitmap);
        ExpectSameAsMagick(path, bitmap);
    }
}
#endif

TEST_F(BmpPlugin, DamagedFilesAreDeclinedOrEndSilentlyNeverReadPastTheirEnd) {
    struct TEdit {
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    auto edited = [](const TKind& kind, std::initializer_list<TEdit> edits) {
        std::vector<std::uint8_t> f = WriteBmp(kind);
        for (const TEdit& e : edits)
            for (int i = 0; i < e.bytes; ++i)
                f[e.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e.value >> (8 * i));
        return f;
    };
    const TKind& pal8 = Kinds[3];
    const TKind& rgb24 = Kinds[10];
    const std::vector<std::uint8_t> good = WriteBmp(pal8);
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        bool accepted;  // the headers satisfy IsSupported, the data then fails GetPicture: silent abort
    } cases[] = {
        {"pixel rows cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), true},
        {"headers cut short (the rest of the 8 KB block is zero)",
         std::vector<std::uint8_t>(good.begin(), good.begin() + 30), true},
        {"pixel offset past the end", edited(pal8, {{10, 100000, 4}}), true},
        {"pixel offset inside the headers", edited(pal8, {{10, 20, 4}}), true},
        {"colour table past the end", edited(pal8, {{14 + 32, 255, 4}}), true},
        {"unknown header size", edited(pal8, {{14, 41, 4}}), false},
        {"bit count 2", edited(pal8, {{14 + 14, 2, 2}}), false},
        {"JPEG inside", edited(rgb24, {{14 + 16, 4, 4}}), false},
        {"run-length at 24 bits", edited(rgb24, {{14 + 16, 1, 4}}), false},
        {"width zero", edited(pal8, {{14 + 4, 0, 4}}), false},
        {"a billion pixels", edited(rgb24, {{14 + 4, 40000, 4}, {14 + 8, 40000, 4}}), false},
        {"not a BMP", {'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = FDir.Path("damaged.bmp");
        Save(path, c.file);
        TBitmap bitmap;
        if (c.accepted) EXPECT_THROW(FHost.DecodeFile(path, bitmap), EAbort);
        else EXPECT_NO_THROW(FHost.DecodeFile(path, bitmap));
        EXPECT_TRUE(bitmap.Empty());
    }
}

TEST_F(BmpPlugin, RunLengthDataIsClippedToThePicture) {
    // 4 x 2 pixels, 8 bits, two colours: runs longer than a row, a move past
    // the right edge and above the top, and no end-of-picture mark.
    const std::vector<std::uint8_t> rle = {6, 1, 0, 0, 0, 2, 200, 0, 2, 1, 0, 2, 0, 9};
    std::vector<std::uint8_t> bmp{'B', 'M'};
    std::vector<std::uint8_t> info;
    Put32(info, 40);
    Put32(info, 4);
    Put32(info, 2);
    Put16(info, 1);
    Put16(info, 8);
    Put32(info, 1);
    for (int i = 0; i < 3; ++i) Put32(info, 0);
    Put32(info, 2);
    Put32(info, 0);
    Put32(info, 0x0000FF);  // blue
    Put32(info, 0xFFFFFF);  // white
    Put32(bmp, static_cast<std::uint32_t>(14 + info.size() + rle.size()));
    Put32(bmp, 0);
    Put32(bmp, static_cast<std::uint32_t>(14 + info.size()));
    bmp.insert(bmp.end(), info.begin(), info.end());
    bmp.insert(bmp.end(), rle.begin(), rle.end());
    const std::string path = FDir.Path("clipped.bmp");
    Save(path, bmp);
    TBitmap bitmap;
    Decode(path, bitmap);
    ASSERT_EQ(bitmap.Width(), 4);
    // Bottom row: the run of 6 white is cut at 4. Top row: the move went past
    // the right edge, so the run of 2 white lands outside; the row stays blue.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(bitmap.Pixel(x, 1), clWhite) << x;
        EXPECT_EQ(bitmap.Pixel(x, 0), clBlue) << x;
    }
}

TEST(BmpPluginExports, AnswerTheInterfaceCalls) {
    TModule module = TModule::Load(spitest::IfBmpPath().string());
    ASSERT_TRUE(module);
    const auto info = reinterpret_cast<spi::TGetPluginInfo>(module.GetProcAddress("GetPluginInfo"));
    const auto supported = reinterpret_cast<spi::TIsSupported>(module.GetProcAddress("IsSupported"));
    const auto picture = reinterpret_cast<spi::TGetPicture>(module.GetProcAddress("GetPicture"));
    const auto pictureInfo = reinterpret_cast<spi::TGetPictureInfo>(module.GetProcAddress("GetPictureInfo"));
    ASSERT_TRUE(info && supported && picture && pictureInfo);

    char text[256];
    EXPECT_EQ(info(0, text, 255), 4);
    EXPECT_STREQ(text, "00IN");
    info(2, text, 255);
    EXPECT_STREQ(text, "*.bmp;*.dib");
    EXPECT_EQ(info(2, text, 4), 3);  // cut to the buffer, still ended
    EXPECT_STREQ(text, "*.b");
    EXPECT_EQ(info(4, text, 255), 0);

    TempDir dir;
    const TKind k = Kinds[10];                 // 24 bits
    std::vector<std::uint8_t> file(100, 'x');  // the picture starts at an offset in the file
    const std::vector<std::uint8_t> bmp = WriteBmp(k);
    file.insert(file.end(), bmp.begin(), bmp.end());
    const std::string path = dir.Path("offset.bin");
    Save(path, file);

    spi::TPictureInfo geometry{};
    ASSERT_EQ(pictureInfo(path.c_str(), 100, spi::siFile, &geometry), spi::spiSuccess);
    EXPECT_EQ(geometry.width, W);
    EXPECT_EQ(geometry.height, H);
    EXPECT_EQ(geometry.colorDepth, 24);

    spi::THandle hInfo = nullptr, hBits = nullptr;
    ASSERT_EQ(picture(path.c_str(), 100, spi::siFile, &hInfo, &hBits, nullptr, 0), spi::spiSuccess);
    {
        TLocalBlock infoBlock(hInfo), bitsBlock(hBits);
        TDibFormat format;
        ASSERT_TRUE(ReadDibFormat(infoBlock.Lock(), infoBlock.Size(), format));
        EXPECT_EQ(format.Width, W);
        EXPECT_FALSE(format.TopDown);
        EXPECT_GE(bitsBlock.Size(), format.ImageSize());
    }

    // A progress callback that asks to stop: nothing is delivered.
    hInfo = hBits = nullptr;
    const spi::TProgressCallback stop = [](int, int, std::intptr_t) QUIRN_SPI_CALL { return 1; };
    EXPECT_EQ(picture(reinterpret_cast<const char*>(bmp.data()), static_cast<std::intptr_t>(bmp.size()), spi::siMemory,
                      &hInfo, &hBits, stop, 0),
              spi::spiCancelled);
    EXPECT_EQ(hInfo, nullptr);
    EXPECT_EQ(hBits, nullptr);

    // Small values are file handles of other hosts: declined, not followed.
    EXPECT_EQ(supported(nullptr, 4), 0);
}

}  // namespace
