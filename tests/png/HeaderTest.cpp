// The header chunk: its checks, how it lays out the image buffers, and how
// it is written back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// Loads a header with the given data and one row of zero image data.
void LoadHeader(TPNGObject& png, const std::string& headerData, std::size_t rawBytes = 64) {
    Load(png, Signature() + Chunk("IHDR", headerData) + Idats(Compress(std::string(rawBytes, '\0'))) + Iend());
}

template <class E>
bool Raises(const std::string& headerData) {
    TPNGObject png;
    try {
        LoadHeader(png, headerData);
    } catch (const E&) {
        return png.HasHeader() && !png.HeaderChunk().HasImage();
    } catch (...) {
    }
    return false;
}

}  // namespace

TEST(PngHeader, ChecksInTheirOrder) {
    EXPECT_TRUE(Raises<EPngInvalidIHDR>(HeaderData(2, 2, 8, 0).substr(0, 12)));
    EXPECT_TRUE(Raises<EPNGSizeExceeds>(HeaderData(65536, 1, 8, 0)));
    EXPECT_TRUE(Raises<EPNGSizeExceeds>(HeaderData(1, 0x80000000u, 8, 0)));
    EXPECT_TRUE(Raises<EPNGSizeExceeds>(HeaderData(65536, 1, 8, 0, 2, 1)));
    EXPECT_TRUE(Raises<EPNGUnknownCompression>(HeaderData(1, 1, 8, 0, 2, 1)));
    EXPECT_TRUE(Raises<EPNGUnknownInterlace>(HeaderData(1, 1, 8, 0, 2)));
    // Formats without a row layout, and empty images, never get buffers.
    const std::pair<int, int> forbidden[] = {{1, 8},  {5, 8}, {7, 8}, {0, 3}, {0, 32},
                                             {3, 16}, {2, 4}, {4, 2}, {6, 1}, {2, 0}};
    for (auto [type, depth] : forbidden)
        EXPECT_TRUE(Raises<EPngInvalidIHDR>(HeaderData(4, 4, depth, type))) << type << "/" << depth;
    EXPECT_TRUE(Raises<EPngInvalidIHDR>(HeaderData(0, 4, 8, 0)));
    EXPECT_TRUE(Raises<EPngInvalidIHDR>(HeaderData(4, 0, 8, 0)));
}

TEST(PngHeader, AcceptedHeaders) {
    TPNGObject png;
    LoadHeader(png, HeaderData(3, 1, 8, 2) + "x");  // a 14th byte is ignored
    EXPECT_EQ(png.GetWidth(), 3);
    LoadHeader(png, HeaderData(65535, 1, 1, 0), 8193);
    EXPECT_EQ(png.GetWidth(), 65535);
    // A filter method other than 0 is kept and written back.
    LoadHeader(png, HeaderData(1, 1, 8, 0, 0, 0, 7));
    EXPECT_EQ(png.HeaderChunk().FilterMethod, 7);
    EXPECT_EQ(Save(png).substr(8, 25), Chunk("IHDR", HeaderData(1, 1, 8, 0, 0, 0, 7)));
}

TEST(PngHeader, InterlacingFollowsTheImage) {
    TPNGObject png;
    LoadHeader(png, HeaderData(1, 1, 8, 0, 1));
    EXPECT_EQ(png.Interlacing(), 1);
    EXPECT_EQ(Save(png).substr(8, 25), Chunk("IHDR", HeaderData(1, 1, 8, 0, 1)));
    png.SetInterlacing(0);
    EXPECT_EQ(Save(png).substr(8, 25), Chunk("IHDR", HeaderData(1, 1, 8, 0, 0)));
}

TEST(PngHeader, TwoBitImagesAreWrittenAtDepthFour) {
    TPNGObject png;
    LoadHeader(png, HeaderData(4, 1, 2, 0));
    Save(png);
    EXPECT_EQ(png.HeaderChunk().BitDepth, 4);
}

TEST(PngHeader, BufferLayoutByFormat) {
    struct Case {
        std::uint32_t width;
        int depth, type, bits, stride;
        bool palette, alpha;
    };
    const Case cases[] = {
        {1, 1, 0, 1, 4, true, false},  {33, 1, 3, 1, 8, true, false},   {5, 4, 0, 4, 4, true, false},
        {9, 2, 0, 4, 8, true, false},  {3, 8, 2, 24, 12, false, false}, {3, 16, 2, 24, 12, false, false},
        {5, 16, 0, 8, 8, true, false}, {2, 8, 4, 8, 4, true, true},     {2, 16, 6, 24, 8, false, true},
        {3, 8, 3, 8, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.depth) + " width " + std::to_string(c.width));
        TPNGObject png;
        LoadHeader(png, HeaderData(c.width, 3, c.depth, c.type), 200);
        const TChunkIHDR& h = png.HeaderChunk();
        EXPECT_EQ(h.BitCount(), c.bits);
        EXPECT_EQ(h.RowStride(), c.stride);
        EXPECT_EQ(h.UsesPalette(), c.palette);
        EXPECT_EQ(h.HasAlpha(), c.alpha);
        EXPECT_EQ(h.DibInfo().bmiHeader.biHeight, 3);  // positive: bottom-up rows
        EXPECT_EQ(h.DibInfo().bmiHeader.biSize, 40u);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (int i = 0; i < h.RowStride(); ++i) ASSERT_EQ(h.Row(y)[i], 0);
            for (std::uint32_t x = 0; c.alpha && x < c.width; ++x) ASSERT_EQ(h.AlphaRow(y)[x], 0);
        }
    }
}

TEST(PngHeader, CopyIsIndependent) {
    const std::string raw("\0\x11\x22\x33\x44\0\x55\x66\x77\x88", 10);
    TPNGObject source;
    Load(source, Signature() + Ihdr(1, 2, 8, 6) + Idats(Compress(raw)) + Iend());
    TPNGObject copy;
    copy.Assign(source);
    TChunkIHDR& h = copy.HeaderChunk();
    EXPECT_EQ(DibColor(h, 0, 1), 0x776655u);
    EXPECT_EQ(h.AlphaRow(0)[0], 0x44);
    h.Row(0)[0] = 0xFF;
    h.AlphaRow(1)[0] = 0;
    EXPECT_EQ(DibColor(source.HeaderChunk(), 0, 0), 0x332211u);
    EXPECT_EQ(source.HeaderChunk().AlphaRow(1)[0], 0x88);
    TChunkPLTE other(copy);
    EXPECT_THROW(h.CopyFrom(other), EPngError);
}

namespace {

// Resident memory of this process in bytes (0 where the system does not say).
std::int64_t ResidentBytes() {
#ifdef __linux__
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::int64_t>(resident) * 4096;
#else
    return 0;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer poisons every freed byte's shadow: freeing gigabytes costs
// it a minute, whatever the codec does. Its builds take a smaller picture.
constexpr int HugeColorTypes[] = {0};
constexpr int HugeDepth = 1;
#else
constexpr int HugeColorTypes[] = {6, 2, 0};
constexpr int HugeDepth = 8;
#endif

}  // namespace

TEST(PngHeader, HugeHeaderWithLittleDataFailsQuicklyWithoutTouchingTheBuffers) {
    // 65535 x 65535 pixels (RGBA: 12.9 GB of rows and 4.3 GB of alpha)
    // backed by a few bytes of image data. The zeroed buffers come lazily
    // from the system and are never filled by the codec.
    for (int type : HugeColorTypes) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t before = ResidentBytes();
        TPNGObject png;
        try {
            Load(png,
                 Signature() + Ihdr(65535, 65535, HugeDepth, type) + Idats(Compress(std::string(100, '\0'))) + Iend());
            ADD_FAILURE() << "loaded";
        } catch (const EPNGMissingMultipleIDAT&) {
            EXPECT_LT(ResidentBytes() - before, std::int64_t{64} << 20);
        } catch (const EPNGOutMemory&) {
            // Also right where the system cannot map so much at all.
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << type;
    }
}
