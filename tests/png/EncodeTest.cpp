// Image data encoding: row packing, filter choice, IDAT cutting, and the
// settings that steer them.
#include <gtest/gtest.h>

#include <random>

#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// An image loaded from raw (unfiltered) rows.
void LoadRaw(TPNGObject& png, std::uint32_t w, std::uint32_t h, int depth, int type, const std::string& rows,
             const std::string& before = "", int interlace = 0) {
    Load(png, Png(Ihdr(w, h, depth, type, interlace), rows, before));
}

std::string RandomRows(std::uint32_t rows, std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw += '\0';
        for (std::size_t i = 0; i < bytes; ++i) raw += static_cast<char>(random());
    }
    return raw;
}

}  // namespace

TEST(PngEncode, DefaultSettingsWriteEveryRowWithSub) {
    TPNGObject png;
    LoadRaw(png, 3, 4, 8, 2, RandomRows(4, 9, 1));
    EXPECT_EQ(png.FilterSet(), 2);
    const std::string data = ImageData(Save(png));
    ASSERT_EQ(data.size(), 4u * 10u);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(data[y * 10], 1) << y;
    // Sub of the first pixel is the pixel itself; later bytes the difference.
    TPNGObject again;
    Load(again, Save(png));
    EXPECT_EQ(Save(again), Save(png));
}

TEST(PngEncode, FilterChoice) {
    struct Case {
        std::uint8_t filters;
        std::string row;  // one raw grey row, 8 bits
        int expected;
    };
    const Case cases[] = {
        // No filtered form shows a byte equal to one of the two before it.
        {(1 << 2) | (1 << 4), Bytes({1, 2, 4, 7, 11, 16}), 0},
        // None and Sub count alike (one each): the earlier, None, wins.
        {1 | 2, Bytes({5, 5, 6, 7, 7, 9}), 0},
        // Sub turns a ramp into repeats; None sees none.
        {1 | 2, Bytes({3, 6, 9, 12, 15, 18}), 1},
        // A set of one filter takes that filter whatever the counts.
        {1 << 3, Bytes({1, 2, 4, 7, 11, 16}), 3},
        // An empty set writes None.
        {0, Bytes({3, 6, 9, 12, 15, 18}), 0},
    };
    for (const Case& c : cases) {
        TPNGObject png;
        LoadRaw(png, static_cast<std::uint32_t>(c.row.size()), 1, 8, 0, '\0' + c.row);
        png.SetFilterSet(c.filters);
        const std::string data = ImageData(Save(png));
        EXPECT_EQ(data[0], c.expected) << int(c.filters);
    }
    // Rows of fewer than 3 bytes count 0 for every filter: None.
    TPNGObject narrow;
    LoadRaw(narrow, 2, 1, 8, 0, Bytes({0, 9, 9}));
    narrow.SetFilterSet(2 | 4 | 16);
    EXPECT_EQ(ImageData(Save(narrow))[0], 0);
}

TEST(PngEncode, SmallestFileTriesEachFilterForTheWholePicture) {
    // Rows of 7-byte words from a small vocabulary: unfiltered the words
    // repeat exactly, while any filter mixes each with its neighbours. The
    // count of repeated bytes prefers filters on some rows, so only the
    // trial of None for the whole picture finds the smaller file.
    std::mt19937 random(8);
    std::string words[16];
    for (auto& word : words)
        for (int i = 0; i < 7; ++i) word += static_cast<char>(random());
    std::string raw;
    const std::uint32_t width = 70, height = 40;  // 3 bytes a pixel: 30 words a row
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (int w = 0; w < 30; ++w) raw += words[random() % 16];
    }
    TPNGObject perRow;
    LoadRaw(perRow, width, height, 8, 2, raw);
    perRow.SetFilterSet(0x1F);
    perRow.SetCompressionLevel(9);
    const std::string perRowData = ImageData(Save(perRow));
    ASSERT_EQ(perRowData.size(), raw.size());
    int filtered = 0;
    for (std::uint32_t y = 0; y < height; ++y) filtered += perRowData[y * 211] != 0;
    ASSERT_GT(filtered, 0) << "the per-row choice should filter some rows";

    TPNGObject smallest;
    LoadRaw(smallest, width, height, 8, 2, raw);
    smallest.SetFilterSet(0x1F);
    smallest.SetSmallestFile(true);
    const std::string file = Save(smallest);
    EXPECT_EQ(ImageData(file), raw);  // every row unfiltered
    EXPECT_LT(file.size(), Save(perRow).size());
}

TEST(PngEncode, FilterRowIsUndoneByThePlainUnfilter) {
    std::mt19937 random(7);
    for (int distance = 1; distance <= 8; ++distance) {
        for (std::uint8_t filter = 0; filter <= 4; ++filter) {
            for (const bool firstRow : {true, false}) {
                for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 64u, 301u}) {
                    std::vector<std::uint8_t> row(size), previous(size, 0), out(size);
                    for (auto& b : row) b = static_cast<std::uint8_t>(random());
                    if (!firstRow)
                        for (auto& b : previous) b = static_cast<std::uint8_t>(random());
                    FilterRow(filter, out.data(), row.data(), previous.data(), size, distance);
                    // Up against a zero row is the only filter that leaves a row as it is.
                    if (filter != 0 && !(filter == 2 && firstRow) && size >= 64) {
                        ASSERT_NE(out, row);
                    }
                    UnfilterRowPlain(filter, out.data(), previous.data(), size, distance);
                    ASSERT_EQ(out, row) << "filter " << int(filter) << " distance " << distance << " size " << size
                                        << " first row " << firstRow;
                }
            }
        }
    }
}

TEST(PngEncode, EveryFilterWritesThePlainFilteredRows) {
    struct Layout {
        int type, bytesPerPixel;
    };
    for (const Layout l : {Layout{0, 1}, Layout{4, 2}, Layout{2, 3}, Layout{6, 4}}) {
        const std::size_t rowBytes = 7u * l.bytesPerPixel;
        const std::string raw = RandomRows(5, rowBytes, 2);
        for (std::uint8_t t = 0; t <= 4; ++t) {
            TPNGObject png;
            LoadRaw(png, 7, 5, 8, l.type, raw);
            png.SetFilterSet(static_cast<std::uint8_t>(1 << t));
            const std::string saved = Save(png);
            const std::string data = ImageData(saved);
            ASSERT_EQ(data.size(), raw.size());
            std::vector<std::uint8_t> previous(rowBytes, 0), expected(rowBytes);
            for (std::size_t y = 0; y < 5; ++y) {
                const auto* row = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (rowBytes + 1) + 1;
                FilterRow(t, expected.data(), row, previous.data(), rowBytes, l.bytesPerPixel);
                EXPECT_EQ(data[y * (rowBytes + 1)], t);
                EXPECT_EQ(data.substr(y * (rowBytes + 1) + 1, rowBytes), std::string(expected.begin(), expected.end()))
                    << "type " << l.type << " filter " << int(t) << " row " << y;
                previous.assign(row, row + rowBytes);
            }
            TPNGObject again;
            Load(again, saved);
            again.SetFilterSet(png.FilterSet());
            EXPECT_EQ(Save(again), saved);
        }
    }
}

TEST(PngEncode, ImageDataIsCutAtMaxIdatSize) {
    TPNGObject png;
    LoadRaw(png, 200, 220, 8, 2, RandomRows(220, 600, 3));  // incompressible: over 130 KB
    png.SetMaxIdatSize(1u << 22);
    const auto whole = ParseChunks(Save(png));
    std::size_t total = 0;
    for (const auto& c : whole)
        if (c.type == "IDAT") total += c.data.size();
    ASSERT_GT(total, 2u * 65535u);
    const auto sizesFor = [&](std::uint32_t max) {
        png.SetMaxIdatSize(max);
        std::vector<std::size_t> sizes;
        for (const auto& c : ParseChunks(Save(png)))
            if (c.type == "IDAT") sizes.push_back(c.data.size());
        return sizes;
    };
    EXPECT_EQ(sizesFor(static_cast<std::uint32_t>(total)), std::vector<std::size_t>{total});
    EXPECT_EQ(sizesFor(static_cast<std::uint32_t>(total - 1)), (std::vector<std::size_t>{total - 1, 1}));
    const std::uint32_t half = static_cast<std::uint32_t>(total / 2);
    std::vector<std::size_t> halves{half, half};
    if (total % 2) halves.push_back(1);
    EXPECT_EQ(sizesFor(half), halves);
    // Below 65535 the setter raises the size to 65535.
    png.SetMaxIdatSize(100);
    EXPECT_EQ(png.MaxIdatSize(), 65535u);
    EXPECT_EQ(sizesFor(65535)[0], 65535u);
}

TEST(PngEncode, Adam7) {
    // 1 x 1: only pass 1, one row of one pixel.
    TPNGObject tiny;
    LoadRaw(tiny, 1, 1, 8, 0, Bytes({0, 77}));
    tiny.SetInterlacing(1);
    EXPECT_EQ(ImageData(Save(tiny)), Bytes({1, 77}));
    // 2 x 2 RGB with Up only: the first row of each pass is filtered against
    // zeros, so it holds the pixels themselves.
    TPNGObject png;
    LoadRaw(png, 2, 2, 8, 2, Bytes({0, 1, 2, 3, 4, 5, 6}) + Bytes({0, 7, 8, 9, 10, 11, 12}));
    png.SetInterlacing(1);
    png.SetFilterSet(1 << 2);
    const std::string saved = Save(png);
    EXPECT_EQ(ImageData(saved), Bytes({2, 1, 2, 3, 2, 4, 5, 6, 2, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ParseChunks(saved)[0].data[12], 1);  // the header says interlaced
    TPNGObject again;
    Load(again, saved);
    EXPECT_EQ(DibColor(again.HeaderChunk(), 1, 1), 0x0C0B0Au);
}

TEST(PngEncode, SampleDepthsAsWritten) {
    // 16-bit RGBA keeps its depth with every low byte 0.
    TPNGObject rgba;
    LoadRaw(rgba, 1, 1, 16, 6, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    rgba.SetFilterSet(1);
    EXPECT_EQ(ImageData(Save(rgba)), Bytes({0, 1, 0, 3, 0, 5, 0, 7, 0}));
    // 2-bit grey: header and data at depth 4, the samples scaled to 4 bits.
    TPNGObject grey;
    LoadRaw(grey, 4, 1, 2, 0, Bytes({0, 0x1B}));
    grey.SetFilterSet(1);
    const std::string saved = Save(grey);
    EXPECT_EQ(ParseChunks(saved)[0].data[8], 4);
    EXPECT_EQ(ImageData(saved), Bytes({0, 0x05, 0xAF}));
    // 16-bit grey and grey with alpha.
    TPNGObject ga;
    LoadRaw(ga, 1, 1, 16, 4, Bytes({0, 9, 8, 7, 6}));
    ga.SetFilterSet(1);
    EXPECT_EQ(ImageData(Save(ga)), Bytes({0, 9, 0, 7, 0}));
    // Interlaced 1-bit rows are packed anew with zero padding bits.
    TPNGObject bits;
    LoadRaw(bits, 3, 1, 1, 0, Bytes({0, 0xFF}));
    bits.SetInterlacing(1);
    bits.SetFilterSet(1);
    EXPECT_EQ(ImageData(Save(bits)), Bytes({0, 0x80, 0, 0x80, 0, 0x80}));
}

TEST(PngEncode, GammaMapsColoursButNotIndices) {
    const std::string gama = Chunk("gAMA", Be32(100000));
    for (int interlace : {0, 1}) {
        TPNGObject rgb;
        LoadRaw(rgb, 1, 1, 8, 2, Bytes({0, 64, 128, 1}), gama, interlace);
        rgb.SetFilterSet(1);
        const auto& inv = rgb.InverseGamma();
        EXPECT_EQ(ImageData(Save(rgb)), Bytes({0, inv[136], inv[186], inv[21]}));
    }
    TPNGObject palette;
    LoadRaw(palette, 2, 1, 8, 3, Bytes({0, 1, 0}), gama + Chunk("PLTE", Bytes({64, 64, 64, 1, 1, 1})));
    palette.SetFilterSet(1);
    EXPECT_EQ(ImageData(Save(palette)), Bytes({0, 1, 0}));
}

TEST(PngEncode, CompressionLevelIsKeptWithinDeflatesRange) {
    TPNGObject png;
    png.SetCompressionLevel(12);
    EXPECT_EQ(png.CompressionLevel(), 9);
    png.SetCompressionLevel(-3);
    EXPECT_EQ(png.CompressionLevel(), 0);
    LoadRaw(png, 3, 4, 8, 2, RandomRows(4, 9, 4));
    png.SetCompressionLevel(0);
    const std::string stored = Save(png);
    png.SetCompressionLevel(9);
    EXPECT_EQ(ImageData(Save(png)), ImageData(stored));
}

TEST(PngEncode, AnImageWithoutBuffersIsNotWritten) {
    // A header the codec has no layout for never reaches the row packers.
    TPNGObject png;
    auto& header = static_cast<TChunkIHDR&>(png.Chunks().Append(ChunkClassOf<TChunkIHDR>().Create(png)));
    header.Width = header.Height = 2;
    header.BitDepth = static_cast<TPngBitDepth>(3);
    header.PrepareImage();
    EXPECT_FALSE(header.HasImage());
    png.Chunks().Append(ChunkClassOf<TChunkIDAT>().Create(png));
    png.Chunks().Append(ChunkClassOf<TChunkIEND>().Create(png));
    TMemoryStream out;
    EXPECT_THROW(png.SaveToStream(out), EPNGHeaderNotPresent);
}
