// ifbmp.spi reads icons and cursors: the largest entry of the directory,
// whether a DIB (every bit count, with its AND mask) or a PNG file, decodes
// to the colours it was made from and (natively) to ImageMagick's reading
// of the same entry. Hostile directories are refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "imaging/Bitmap.h"
#include "imaging/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/process/Module.h"
#include "spi/SPILib.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using spitest::Put16;
using spitest::Put32;

namespace {

// The test colour of pixel (x, y); `alpha` for 32-bit and PNG entries.
TColor Colour(int x, int y) {
    return RGBColor(static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(255 - y * 23),
                    static_cast<std::uint8_t>(x * y * 5));
}
std::uint8_t Alpha(int x, int y) { return static_cast<std::uint8_t>((x + y) * 40); }

// Palette entries: the first 2^bits colours of the first row.
int PaletteIndex(int x, int y, int bits) { return (x + 3 * y) % (1 << bits); }
TColor PaletteColour(int i) { return Colour(i % 16, i / 16); }

TColor Expected(int bits, int x, int y) { return bits <= 8 ? PaletteColour(PaletteIndex(x, y, bits)) : Colour(x, y); }

// A DIB entry: the information header with the height doubled, the colour
// table, the colour rows bottom-up, and an AND mask with every third pixel
// set (transparent: its stored colour is delivered all the same).
std::vector<std::uint8_t> DibEntry(int w, int h, int bits) {
    std::vector<std::uint8_t> e;
    Put32(e, 40);
    Put32(e, static_cast<std::uint32_t>(w));
    Put32(e, static_cast<std::uint32_t>(2 * h));
    Put16(e, 1);
    Put16(e, static_cast<std::uint32_t>(bits));
    for (int i = 0; i < 6; ++i) Put32(e, 0);
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            const auto c = static_cast<std::uint32_t>(PaletteColour(i));
            e.insert(e.end(), {BValue(c), GValue(c), RValue(c), 0});
        }
    }
    const std::size_t stride = static_cast<std::size_t>(DibRowStride(w, bits));
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const int index = bits <= 8 ? PaletteIndex(x, y, bits) : 0;
            const auto c = static_cast<std::uint32_t>(Colour(x, y));
            const auto i = static_cast<std::size_t>(x);
            switch (bits) {
                case 1: row[i / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8)); break;
                case 4: row[i / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4)); break;
                case 8: row[i] = static_cast<std::uint8_t>(index); break;
                default:
                    std::uint8_t* p = &row[i * static_cast<std::size_t>(bits / 8)];
                    p[0] = BValue(c);
                    p[1] = GValue(c);
                    p[2] = RValue(c);
                    if (bits == 32) p[3] = Alpha(x, y);
            }
        }
        e.insert(e.end(), row.begin(), row.end());
    }
    const std::size_t maskStride = static_cast<std::size_t>(DibRowStride(w, 1));
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x)
            if ((x + y) % 3 == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        e.insert(e.end(), row.begin(), row.end());
    }
    return e;
}

void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    png.insert(png.end(), body.begin(), body.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

// A PNG file of w x h RGBA pixels, written here with zlib.
std::vector<std::uint8_t> PngEntry(int w, int h) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    for (int v : {w, h})
        for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const auto c = static_cast<std::uint32_t>(Colour(x, y));
            raw.insert(raw.end(), {RValue(c), GValue(c), BValue(c), Alpha(x, y)});
        }
    }
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packedSize);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

struct TEntry {
    int width, height;  // the picture's own size
    int bits;
    std::vector<std::uint8_t> data;
    int stated = -1;  // the width and height the directory states, when not the picture's
};

std::vector<std::uint8_t> IconFile(int type, const std::vector<TEntry>& entries) {
    std::vector<std::uint8_t> f;
    Put16(f, 0);
    Put16(f, static_cast<std::uint32_t>(type));
    Put16(f, static_cast<std::uint32_t>(entries.size()));
    std::size_t offset = 6 + 16 * entries.size();
    for (const TEntry& e : entries) {
        // 256 is stored as 0.
        const int w = e.stated >= 0 ? e.stated : e.width, h = e.stated >= 0 ? e.stated : e.height;
        f.insert(f.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h), 0, 0});
        Put16(f, type == 1 ? 1 : 3);  // planes, or the cursor's hot spot
        Put16(f, type == 1 ? static_cast<std::uint32_t>(e.bits) : 5);
        Put32(f, static_cast<std::uint32_t>(e.data.size()));
        Put32(f, static_cast<std::uint32_t>(offset));
        offset += e.data.size();
    }
    for (const TEntry& e : entries) f.insert(f.end(), e.data.begin(), e.data.end());
    return f;
}

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture as text: its size and every pixel's colour, top row first.
std::string Answer(int width, int height, const std::function<TColor(int x, int y)>& colour) {
    std::string out = std::to_string(width) + "x" + std::to_string(height) + ":";
    char hex[8];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = static_cast<std::uint32_t>(colour(x, y));
            std::snprintf(hex, sizeof hex, " %02x%02x%02x", RValue(c), GValue(c), BValue(c));
            out += hex;
        }
    return out;
}

#ifdef QUIRN_IMAGEMAGICK
// ImageMagick's reading of one entry of an icon, as the same text.
std::string MagickAnswer(const std::string& path, int entry) {
    const std::string command =
        std::string(QUIRN_IMAGEMAGICK) + " '" + path + "[" + std::to_string(entry) + "]' -depth 8 ppm:-";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "no ImageMagick";
    int width = 0, height = 0, maxValue = 0;
    std::vector<std::uint8_t> rgb;
    bool ok =
        std::fscanf(p, "P6 %d %d %d", &width, &height, &maxValue) == 3 && maxValue == 255 && std::fgetc(p) == '\n';
    if (ok) {
        rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
        ok = std::fread(rgb.data(), 1, rgb.size(), p) == rgb.size();
    }
    if (::pclose(p) != 0 || !ok) return "unreadable by ImageMagick";
    return Answer(width, height, [&](int x, int y) {
        const std::uint8_t* c = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
        return RGBColor(c[0], c[1], c[2]);
    });
}
#endif

class IconPlugin : public ::testing::Test {
protected:
    IconPlugin() {
        TStringList paths;
        paths.Add(spitest::IfBmpPath().string());
        FRegistry.RegisterPlugIns(paths);
    }

    // The plug-in's answer for a file: "refused", or the picture as text.
    std::string Decode(const std::string& path) {
        TBitmap bitmap;
        try {
            FRegistry.DecodeFile(path, bitmap);
        } catch (const EPlugInRefusal&) {
            return "refused";
        }
        if (bitmap.Empty()) return "refused";
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        return Answer(bitmap.Width(), bitmap.Height(), [&](int x, int y) { return bitmap.Pixel(x, y); });
    }

    TempDir FDir;
    TSpiLib32 FRegistry{nullptr};
};

TEST_F(IconPlugin, TheLargestEntryDecodesToItsStoredColours) {
    const struct {
        const char* name;
        int type;  // 1 icon, 2 cursor
        std::vector<TEntry> entries;
        int largest;         // the entry that is read
        bool magick = true;  // ImageMagick reads it alike (it takes the directory's sizes as they are)
    } cases[] = {
        {"4, 32 and 1 bits",
         1,
         {{16, 16, 4, DibEntry(16, 16, 4)}, {32, 24, 32, DibEntry(32, 24, 32)}, {8, 8, 1, DibEntry(8, 8, 1)}},
         1},
        {"24 bits first of two equal",
         1,
         {{20, 20, 24, DibEntry(20, 20, 24)}, {20, 20, 8, DibEntry(20, 20, 8)}, {10, 10, 8, DibEntry(10, 10, 8)}},
         0},
        {"8 bits last", 1, {{5, 5, 4, DibEntry(5, 5, 4)}, {19, 7, 8, DibEntry(19, 7, 8)}}, 1},
        {"a PNG entry", 1, {{16, 16, 8, DibEntry(16, 16, 8)}, {40, 30, 32, PngEntry(40, 30)}}, 1},
        {"the directory's sizes are not trusted",
         1,
         {{8, 8, 4, DibEntry(8, 8, 4), 255}, {33, 9, 24, DibEntry(33, 9, 24), 1}},
         1,
         false},
        {"a cursor", 2, {{32, 32, 24, DibEntry(32, 32, 24)}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = FDir.Path(c.type == 1 ? "case.ico" : "case.cur");
        Save(path, IconFile(c.type, c.entries));
        const TEntry& e = c.entries[static_cast<std::size_t>(c.largest)];
        const bool png = e.data[0] == 0x89;
        const std::string expected =
            Answer(e.width, e.height, [&](int x, int y) { return png ? Colour(x, y) : Expected(e.bits, x, y); });
        EXPECT_EQ(Decode(path), expected);
#ifdef QUIRN_IMAGEMAGICK
        if (c.magick) {
            EXPECT_EQ(MagickAnswer(path, c.largest), expected);
        }
#endif
    }
}

TEST_F(IconPlugin, HostileDirectoriesAreRefused) {
    struct TEdit {
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    // Entry fields: 6 + 8 its size, 6 + 12 its offset; its picture at 22.
    const auto edited = [](std::initializer_list<TEdit> edits) {
        std::vector<std::uint8_t> f = IconFile(1, {{8, 8, 24, DibEntry(8, 8, 24)}});
        for (const TEdit& e : edits)
            for (int i = 0; i < e.bytes; ++i)
                f[e.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e.value >> (8 * i));
        return f;
    };
    const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const std::vector<std::uint8_t> twoEntries =
        IconFile(1, {{8, 8, 24, DibEntry(8, 8, 24)}, {8, 8, 24, DibEntry(8, 8, 24)}});
    std::vector<std::uint8_t> hugePng = PngEntry(2, 2);
    for (std::size_t i : {17u, 21u}) hugePng[i] = 0x10;  // about 2^20 x 2^20: no decoding starts
    std::vector<std::uint8_t> brokenPng = PngEntry(4, 4);
    brokenPng[45] ^= 0xFF;  // inside the IDAT data: its CRC no longer matches
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"no entries", edited({{4, 0, 2}})},
        {"65535 entries in a short file", edited({{4, 65535, 2}})},
        {"an entry past the end", edited({{6 + 12, 100000, 4}})},
        {"an entry reaching past the end", edited({{6 + 8, 0xFFFFFFF0, 4}})},
        {"an entry overlapping the directory", edited({{6 + 12, 6, 4}})},
        {"a DIB entry of 2^32 pixels", edited({{22 + 4, 0x10000, 4}, {22 + 8, 0x20000, 4}})},
        {"a top-down DIB entry", edited({{22 + 8, static_cast<std::uint32_t>(-16), 4}})},
        {"a run-length DIB entry", edited({{22 + 14, 8, 2}, {22 + 16, 1, 4}})},
        {"a DIB entry whose rows are cut", IconFile(1, {{8, 8, 24, cut(DibEntry(8, 8, 24), 140)}})},
        {"a good entry beside one reaching past the end", cut(twoEntries, twoEntries.size() - 1)},
        {"a PNG entry of 2^40 pixels", IconFile(1, {{0, 0, 32, hugePng}})},
        {"a damaged PNG entry", IconFile(1, {{4, 4, 32, brokenPng}})},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const std::string path = FDir.Path("hostile.ico");
        Save(path, file);
        EXPECT_EQ(Decode(path), "refused");
    }
}

// The module hands over its blocks from the LocalAlloc family of the
// program that loads it, not from a copy of its own (which would keep
// blocks the program cannot size or free): it exports none of those
// functions, and the blocks of a PNG entry's picture, decoded by the codec
// inside the module, are sized and freed by the program's allocator.
TEST(IconPluginModule, HandsOverBlocksOfTheProgramsAllocator) {
    TModule module = TModule::Load(spitest::IfBmpPath().string());
    ASSERT_TRUE(module);
    for (const char* name : {"LocalAlloc", "LocalLock", "LocalUnlock", "LocalFree", "LocalSize"})
        EXPECT_EQ(module.GetProcAddress(name), nullptr) << name;
    const auto picture = reinterpret_cast<spi::TGetPicture>(module.GetProcAddress("GetPicture"));
    ASSERT_TRUE(picture);

    const std::vector<std::uint8_t> icon = IconFile(1, {{40, 30, 32, PngEntry(40, 30)}});
#ifndef _WIN32
    const std::size_t blocks = LocalBlockCount(), invalid = LocalInvalidHandleCount();
#endif
    spi::THandle info = nullptr, bits = nullptr;
    ASSERT_EQ(picture(reinterpret_cast<const char*>(icon.data()), static_cast<std::intptr_t>(icon.size()),
                      spi::siMemory, &info, &bits, nullptr, 0),
              spi::spiSuccess);
    EXPECT_EQ(quirn::LocalSize(info), DibInfoHeaderSize);
    EXPECT_EQ(quirn::LocalSize(bits), static_cast<std::size_t>(DibRowStride(40, 24)) * 30);
#ifndef _WIN32
    EXPECT_EQ(LocalBlockCount(), blocks + 2);
#endif
    EXPECT_EQ(quirn::LocalFree(info), nullptr);
    EXPECT_EQ(quirn::LocalFree(bits), nullptr);
#ifndef _WIN32
    EXPECT_EQ(LocalBlockCount(), blocks);
    EXPECT_EQ(LocalInvalidHandleCount(), invalid);
#endif
}

}  // namespace
