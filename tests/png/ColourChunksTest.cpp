// Palette, transparency and gamma chunks.
#include <gtest/gtest.h>

#include "PngMessageTexts.h"
#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// A 2 x 1 palette image whose single row is filter byte 0 followed by indices 1 and 0 at depth 8;
// plte and extra sit between the header and the data.
std::string PaletteImage(const std::string& plte, const std::string& extra = "", int depth = 8) {
    return Signature() + Ihdr(2, 1, depth, 3) + plte + extra + Idats(Compress(std::string("\0\x01\x00", 3))) + Iend();
}

}  // namespace

TEST(PngPalette, LengthsAndEntries) {
    TPNGObject png;
    // An empty PLTE loads, but asking it for any entry throws the invalid-index error.
    Load(png, PaletteImage(Chunk("PLTE", "")));
    try {
        png.Chunks().Find<TChunkPLTE>()->EntryColor(0);
        FAIL() << "entry of an empty palette";
    } catch (const EPngError& e) {
        EXPECT_EQ(e.what(), LiteralMessage(EPngInvalidPaletteIndexText));
    }
    // 769 = 256 x 3 + 1 is not a whole number of entries, and 771 = 257 x 3 is one entry too many;
    // both are refused while loading.
    for (std::size_t length : {769u, 771u}) {
        try {
            Load(png, PaletteImage(Chunk("PLTE", std::string(length, '\1'))));
            ADD_FAILURE() << length;
        } catch (const EPNGInvalidPalette& e) {
            EXPECT_EQ(e.what(), LiteralMessage(EPngInvalidPaletteText));
        }
    }
    Load(png, PaletteImage(Chunk("PLTE", Bytes({10, 20, 30, 40, 50, 60}))));
    const TChunkPLTE& plte = *png.Chunks().Find<TChunkPLTE>();
    // EntryColor packs red into the high byte: 40 = 0x28, 50 = 0x32, 60 = 0x3C.
    EXPECT_EQ(plte.EntryColor(1), 0x28323Cu);  // red 40, green 50, blue 60
    EXPECT_THROW(plte.EntryColor(2), EPngError);
    // DibColor gives the same entry with the byte order reversed, red in the low byte.
    EXPECT_EQ(DibColor(png.HeaderChunk(), 0, 0), 0x3C3228u);  // pixel 0 is index 1
    // Copying a palette chunk copies only its count.
    TPNGObject other;
    TChunkPLTE copy(other);
    copy.CopyFrom(plte);
    EXPECT_EQ(copy.EntryCount(), 2);
    // A count set is held to what a palette can have.
    for (const auto& [set, held] : {std::pair{5, 5}, {0, 0}, {256, 256}, {257, 256}, {-1, 0}}) {
        copy.SetEntryCount(set);
        EXPECT_EQ(copy.EntryCount(), held) << set;
    }
    // Copying from a chunk of another type throws.
    EXPECT_THROW(copy.CopyFrom(*png.Chunks().Find<TChunkIEND>()), EPngError);
}

TEST(PngTransparency, ReadingDecidesBitOrPartial) {
    const std::string plte = Chunk("PLTE", std::string(12, '\x40'));
    struct Case {
        std::string data;
        bool bit;
    };
    // In these cases bit transparency holds where exactly one entry is below 255, whatever its
    // value; two partial entries, or none, read as not bit.
    const Case cases[] = {{Bytes({255, 0, 255, 255}), true},
                          {Bytes({255, 128, 255}), true},
                          {Bytes({100, 128, 255}), false},
                          {Bytes({255, 255}), false}};
    for (const Case& c : cases) {
        TPNGObject png;
        Load(png, PaletteImage(plte, Chunk("tRNS", c.data)));
        const TChunktRNS& trns = *png.Chunks().Find<TChunktRNS>();
        EXPECT_EQ(trns.IsBitTransparent(), c.bit);
        EXPECT_EQ(trns.AlphaValues()[c.data.size()], 255);  // beyond the data: opaque
        // Values set are taken as values read, and written as they were set.
        TChunktRNS set(png);
        set.SetAlphaValues(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size());
        EXPECT_EQ(set.IsBitTransparent(), c.bit);
        EXPECT_EQ(set.AlphaValues(), trns.AlphaValues());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.Content()), set.ContentSize()), c.data);
    }
    TPNGObject png;
    // More than 256 alpha values are refused both when read and when set.
    EXPECT_THROW(Load(png, PaletteImage(plte, Chunk("tRNS", std::string(257, '\0')))), EPNGInvalidPalette);
    Load(png, PaletteImage(plte));
    TChunktRNS set(png);
    const std::string tooMany(257, '\0');
    EXPECT_THROW(set.SetAlphaValues(reinterpret_cast<const std::uint8_t*>(tooMany.data()), tooMany.size()),
                 EPNGInvalidPalette);
}

TEST(PngTransparency, KeyColourByColourType) {
    TPNGObject rgb;
    Load(rgb, Signature() + Ihdr(1, 1, 8, 2) + Idats(Compress(std::string(4, '\0'))) + Iend());
    auto& trns = rgb.Chunks().Add<TChunktRNS>();
    // For colour type 2 the key is three 16-bit samples, 6 bytes, with each 255 written as 0, 255.
    trns.SetKeyColor(0xFFFFFF);
    EXPECT_EQ(trns.ContentSize(), 6);
    EXPECT_EQ(trns.KeyColor(), 0xFFFFFFu);
    EXPECT_NE(Save(rgb).find(Chunk("tRNS", Bytes({0, 255, 0, 255, 0, 255}))), std::string::npos);

    TPNGObject grey;
    Load(grey, Signature() + Ihdr(1, 1, 8, 0) + Idats(Compress(std::string(2, '\0'))) + Iend());
    auto& greyKey = grey.Chunks().Add<TChunktRNS>();
    // A grey key keeps a single level: the 200 given for red becomes the grey, and the key reads
    // back as 200 in all three channels.
    greyKey.SetKeyColor(static_cast<std::uint32_t>(RGBColor(200, 10, 10)));
    EXPECT_EQ(greyKey.KeyColor(), static_cast<std::uint32_t>(RGBColor(200, 200, 200)));
    EXPECT_NE(Save(grey).find(Chunk("tRNS", Bytes({0, 200}))), std::string::npos);

    std::string colours;
    for (int i = 0; i < 8; ++i) colours += Bytes({i * 10, i * 20, i * 30});
    TPNGObject palette;
    Load(palette, PaletteImage(Chunk("PLTE", colours)));
    auto& key = palette.Chunks().Add<TChunktRNS>();
    // For a palette the key is matched against the entries. Entry 5 is 50, 100, 150, so the
    // written table is five 255s followed by a 0 at index 5.
    key.SetKeyColor(static_cast<std::uint32_t>(RGBColor(50, 100, 150)));  // entry 5
    EXPECT_EQ(key.KeyColor(), static_cast<std::uint32_t>(RGBColor(50, 100, 150)));
    EXPECT_NE(Save(palette).find(Chunk("tRNS", Bytes({255, 255, 255, 255, 255, 0}))), std::string::npos);
    // No entry matches: entry 0 becomes transparent.
    key.SetKeyColor(static_cast<std::uint32_t>(RGBColor(1, 2, 3)));
    // With no match the table is a single 0 byte for entry 0, and the key reads back as entry 0's
    // colour, black.
    EXPECT_EQ(key.ContentSize(), 1);
    EXPECT_EQ(key.KeyColor(), 0u);
}

TEST(PngGamma, TablesFromTheGammaValue) {
    const auto load = [](TPNGObject& png, std::uint32_t value) {
        Load(png, Signature() + Ihdr(1, 1, 8, 0) + Chunk("gAMA", Be32(value)) + Idats(Compress(std::string(2, '\0'))) +
                      Iend());
    };
    TPNGObject png;
    // 0 and 45455 both give identity tables: 0.45455 x 2.2 is about 1, so the exponent rounds
    // every entry back onto itself.
    for (std::uint32_t identity : {0u, 45455u}) {
        load(png, identity);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(png.GammaTable()[i], i);
            ASSERT_EQ(png.InverseGamma()[i], i);
        }
    }
    // 100000 gives the exponent 1 / 2.2. For example, (64 / 255) raised to 0.4545, times 255,
    // comes to about 136.
    load(png, 100000);
    EXPECT_EQ(png.GammaTable()[1], 21);
    EXPECT_EQ(png.GammaTable()[64], 136);
    EXPECT_EQ(png.GammaTable()[128], 186);
    EXPECT_EQ(png.GammaTable()[192], 224);
    EXPECT_EQ(png.GammaTable()[254], 255);
    EXPECT_EQ(png.GammaTable()[255], 255);
    // The inverse maps 21 back to 1, and it also maps 1, which no table entry produces, to 1.
    EXPECT_EQ(png.InverseGamma()[21], 1);
    EXPECT_EQ(png.InverseGamma()[1], 1);
    EXPECT_EQ(png.InverseGamma()[255], 255);
    EXPECT_EQ(png.Chunks().Find<TChunkgAMA>()->GammaValue(), 100000u);
    // A reload starts again from identity tables.
    load(png, 0);
    EXPECT_EQ(png.GammaTable()[1], 1);
    // A gAMA of the wrong length reads as 1.
    TChunkgAMA odd(png);
    // The size 3 is not kept: the chunk stays at 4 bytes.
    odd.SetContentSize(3);
    EXPECT_EQ(odd.GammaValue(), 1u);
    EXPECT_EQ(odd.ContentSize(), 4);
}

// Palette entries pass through the gamma table only when gAMA has been read before PLTE; the raw
// bytes here are 64, 128, 1.
TEST(PngGamma, PaletteIsBrightenedOnlyAfterTheGammaChunk) {
    const std::string gama = Chunk("gAMA", Be32(100000));
    const std::string plte = Chunk("PLTE", Bytes({64, 128, 1, 0, 0, 0}));
    TPNGObject after;
    Load(after, Signature() + Ihdr(2, 1, 8, 3) + gama + plte + Idats(Compress(std::string(3, '\0'))) + Iend());
    EXPECT_EQ(after.Chunks().Find<TChunkPLTE>()->EntryColor(0), 0x88BA15u);  // 136, 186, 21
    // Written back through the inverse table.
    const auto& inv = after.InverseGamma();
    EXPECT_NE(Save(after).find(Chunk("PLTE", Bytes({inv[136], inv[186], inv[21], 0, 0, 0}))), std::string::npos);
    TPNGObject before;
    Load(before, Signature() + Ihdr(2, 1, 8, 3) + plte + gama + Idats(Compress(std::string(3, '\0'))) + Iend());
    // With gAMA after PLTE the entry stays as read: 0x408001 is 64, 128, 1 with red in the high
    // byte.
    EXPECT_EQ(before.Chunks().Find<TChunkPLTE>()->EntryColor(0), 0x408001u);
}
