// Conversion between the codec and bitmaps, transparency, pixel access, the
// picture format registration and saving to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PngMessageTexts.h"
#include "PngTestSupport.h"
#include "TempDir.h"

using namespace quirn;
using namespace pngtest;

namespace {

// Gathers the chunk type names in list order, so tests can compare an image's chunk layout,
// including where chunks were inserted, with a single vector comparison.
std::vector<std::string> Types(const TPNGObject& png) {
    std::vector<std::string> types;
    for (std::uint32_t i = 0; i < png.Chunks().Count(); ++i) types.push_back(png.Chunks().ItemAt(i)->ChunkType());
    return types;
}

// Each pixel is white where (x + 2y) % 3 == 0, red at other odd x and navy at other even x: (0,0)
// is white, (1,0) red, (2,0) navy, (0,1) navy. The tests compare against bitmap.Pixel, so they
// check what the bitmap actually holds in each format.
void MakeBitmap(TBitmap& bitmap, TPixelFormat format, int width, int height) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, (x + 2 * y) % 3 == 0 ? clWhite : (x % 2 ? clRed : RGBColor(0, 0, 128)));
}

}  // namespace

// A 7 x 5 24-bit bitmap becomes colour type 2 at depth 8, not interlaced. Setting a key colour
// inserts tRNS between IHDR and IDAT.
TEST(PngConvert, TheMainWindowsSave) {
    TBitmap bitmap;
    MakeBitmap(bitmap, TPixelFormat::pf24bit, 7, 5);
    TPNGObject png;
    png.Assign(bitmap);
    png.SetCompressionLevel(9);
    png.SetBitTransparentColor(clWhite);
    EXPECT_EQ(Types(png), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
    const TChunkIHDR& h = png.HeaderChunk();
    EXPECT_EQ(h.ColorType, 2);
    EXPECT_EQ(h.BitDepth, 8);
    EXPECT_EQ(png.Interlacing(), 0);
    const std::string saved = Save(png);
    EXPECT_EQ(saved.substr(0, 8), Signature());
    const auto chunks = ParseChunks(saved);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, HeaderData(7, 5, 8, 2));
    EXPECT_EQ(chunks[1].type, "tRNS");
    // For colour type 2, tRNS holds three big-endian 16-bit samples, so white (255, 255, 255) is
    // written as 00 FF three times.
    EXPECT_EQ(chunks[1].data, Bytes({0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks.back().type, "IEND");
    // The pixels come back exactly.
    TPNGObject again;
    // Reloading the saved bytes must give back every pixel and the white key colour.
    Load(again, saved);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(again.PixelColor(x, y), bitmap.Pixel(x, y));
    EXPECT_EQ(again.BitTransparentColor(), clWhite);
    // Saving the same object a second time must give identical bytes, so Save leaves nothing
    // behind that changes the output.
    EXPECT_EQ(Save(png), saved);  // saving twice gives the same bytes
}

// Palette bitmaps of 1, 4 and 8 bits map to colour type 3, with a depth equal to their bits and 2,
// 16 or 256 PLTE entries. The 15-, 16-, 24- and 32-bit bitmaps map to RGB at depth 8 with no PLTE.
TEST(PngConvert, BitmapFormatsBecomeColourTypes) {
    struct Case {
        TPixelFormat format;
        int type, depth, entries;
    };
    const Case cases[] = {{TPixelFormat::pf1bit, 3, 1, 2},   {TPixelFormat::pf4bit, 3, 4, 16},
                          {TPixelFormat::pf8bit, 3, 8, 256}, {TPixelFormat::pf15bit, 2, 8, 0},
                          {TPixelFormat::pf16bit, 2, 8, 0},  {TPixelFormat::pf24bit, 2, 8, 0},
                          {TPixelFormat::pf32bit, 2, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(BitsPerPixel(c.format));
        TBitmap bitmap;
        MakeBitmap(bitmap, c.format, 9, 4);
        TPNGObject png;
        png.Assign(bitmap);
        EXPECT_EQ(png.HeaderChunk().ColorType, c.type);
        EXPECT_EQ(png.HeaderChunk().BitDepth, c.depth);
        const TChunkPLTE* plte = png.Chunks().Find<TChunkPLTE>();
        // Find returns null when there is no PLTE, which counts as 0 entries.
        EXPECT_EQ(plte ? plte->EntryCount() : 0, c.entries);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(png.PixelColor(x, y), bitmap.Pixel(x, y)) << x << "," << y;
        // And back: the bitmap the image gives holds the same colours.
        TBitmap back;
        back.Assign(png);
        // Converting back keeps the palette depth for type 3 and gives 24 bits for every RGB case.
        EXPECT_EQ(back.BitCount(), c.type == 3 ? c.depth : 24);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(back.Pixel(x, y), bitmap.Pixel(x, y)) << x << "," << y;
        // None of these images has tRNS, so the bitmap that comes back is not transparent.
        EXPECT_FALSE(back.Transparent());
    }
}

TEST(PngConvert, TakingABitmapWritesWhatCopyingWrites) {
    // A 24-bit bitmap hands its pixels over and is left empty; other formats
    // are copied and kept. Either way the saved bytes are Assign's.
    struct Case {
        TPixelFormat format;
        bool transparent;
        bool taken;
    };
    // Only the two 24-bit cases expect the bitmap to be emptied. The transparent flag checks that
    // the key colour travels the same way on both paths.
    const Case cases[] = {{TPixelFormat::pf24bit, false, true},
                          {TPixelFormat::pf24bit, true, true},
                          {TPixelFormat::pf8bit, true, false},
                          {TPixelFormat::pf32bit, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(BitsPerPixel(c.format)) + (c.transparent ? " transparent" : ""));
        TBitmap bitmap;
        MakeBitmap(bitmap, c.format, 13, 6);
        bitmap.SetTransparent(c.transparent);
        bitmap.SetTransparentColor(clRed);
        TPNGObject copied, taken;
        copied.Assign(bitmap);
        // TakeFromBitmap runs after Assign, because taking may empty the bitmap that Assign still
        // has to read.
        taken.TakeFromBitmap(bitmap);
        EXPECT_EQ(Types(taken), Types(copied));
        EXPECT_EQ(Save(taken), Save(copied));
        EXPECT_EQ(bitmap.Empty(), c.taken);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(taken.PixelColor(x, y), copied.PixelColor(x, y)) << x << "," << y;
    }
}

TEST(PngConvert, TransparentBitmapsAndKeyColours) {
    // A key colour missing from the palette makes entry 0 transparent.
    TBitmap bitmap;
    // The 4 x 4 pattern uses only white, red and navy, so RGB(1, 2, 3) is not in the palette.
    MakeBitmap(bitmap, TPixelFormat::pf8bit, 4, 4);
    bitmap.SetTransparent(true);
    bitmap.SetTransparentColor(RGBColor(1, 2, 3));
    TPNGObject png;
    png.Assign(bitmap);
    EXPECT_EQ(Types(png), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    // The tRNS holds one alpha byte, for palette entry 0.
    EXPECT_EQ(png.Chunks().Find<TChunktRNS>()->ContentSize(), 1);
    EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::trBit);
    // A bit-transparent image gives a transparent bitmap.
    TBitmap back;
    // Red is one of the pattern's colours. After the key changes to red, the bitmap made from the
    // image is transparent with red as its key.
    png.SetBitTransparentColor(clRed);
    back.Assign(png);
    EXPECT_TRUE(back.Transparent());
    EXPECT_EQ(back.TransparentColor(), clRed);
    // Images with alpha refuse a key colour and stay as they were.
    TPNGObject rgba;
    // A 1 x 1 RGBA image at depth 8: filter byte 0, then samples 1, 2, 3 and alpha 4.
    Load(rgba, Png(Ihdr(1, 1, 8, 6), Bytes({0, 1, 2, 3, 4})));
    try {
        rgba.SetBitTransparentColor(clWhite);
        // Reached only if the setter did not throw. The catch then checks the exact message text.
        FAIL() << "accepted";
    } catch (const EPNGCannotChangeTransparent& e) {
        EXPECT_EQ(e.what(), LiteralMessage(EPngCannotChangeTransparentText));
    }
    // The refusal leaves no tRNS behind, and the mode stays partial.
    EXPECT_EQ(Types(rgba), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(rgba.TransparencyMode(), TPNGTransparencyMode::trPartial);
    EXPECT_TRUE(rgba.GetTransparent());
    // Without a header: the mode cannot be told, the key colour is not set.
    TPNGObject empty;
    // An object with no chunks throws when asked about transparency or a row. Setting a key colour
    // is silently ignored and reads back as 0.
    EXPECT_THROW(empty.GetTransparent(), EPNGHeaderNotPresent);
    EXPECT_NO_THROW(empty.SetBitTransparentColor(clWhite));
    EXPECT_EQ(empty.BitTransparentColor(), 0);
    EXPECT_THROW(empty.RowPointer(0), EPNGHeaderNotPresent);
    TBitmap none;
    // A bitmap cannot take its contents from an image that has no header.
    EXPECT_THROW(none.Assign(empty), EConvertError);
}

TEST(PngConvert, PixelAccess) {
    TBitmap bitmap;
    MakeBitmap(bitmap, TPixelFormat::pf24bit, 400, 2);
    TPNGObject png;
    png.Assign(bitmap);
    // Valid columns are 0 to 399. Both 400 and -1 fall outside and read as 0.
    EXPECT_EQ(png.PixelColor(400, 0), 0);
    EXPECT_EQ(png.PixelColor(-1, 0), 0);
    EXPECT_EQ(png.PixelColor(300, 1), bitmap.Pixel(300, 1));
    png.SetPixelColor(300, 1, clLime);
    EXPECT_EQ(png.PixelColor(300, 1), clLime);
    // Writing outside the image changes nothing and does not throw.
    png.SetPixelColor(400, 1, clLime);  // outside: nothing happens
    // RowPointer hands out the header's own row storage.
    EXPECT_EQ(png.RowPointer(1), png.HeaderChunk().Row(1));

    // Palette pixels take the nearest entry the pixel's bits can hold; the
    // neighbours stay as they were.
    TPNGObject palette;
    // Entries 0 to 3 are black, white, red and green. Entries 4 to 15 are zeros. Entry 16, (0, 0,
    // 250), is the closest to blue.
    std::string colours = Bytes({0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0});
    colours += std::string(3 * 12, '\0') + Bytes({0, 0, 250});  // entry 16: out of a 4-bit pixel's reach
    // 3 x 1 at 4 bits per pixel: the bytes 0x12, 0x30 hold indices 1, 2 and 3, then a padding
    // nibble.
    Load(palette, Png(Ihdr(3, 1, 4, 3), Bytes({0, 0x12, 0x30}), Chunk("PLTE", colours)));
    palette.SetPixelColor(1, 0, clBlue);
    // The pixel on each side keeps its index after the middle nibble is rewritten. The new index
    // is below 16, since a 4-bit pixel cannot reach entry 16.
    EXPECT_EQ(DibIndex(palette.HeaderChunk(), 0, 0), 1u);
    EXPECT_EQ(DibIndex(palette.HeaderChunk(), 2, 0), 3u);
    EXPECT_LT(DibIndex(palette.HeaderChunk(), 1, 0), 16u);
    // (250, 5, 5) lies nearest to entry 2, so the pixel reads back as pure red.
    palette.SetPixelColor(1, 0, RGBColor(250, 5, 5));
    EXPECT_EQ(palette.PixelColor(1, 0), RGBColor(255, 0, 0));

    // Grey with alpha reads and writes its 8-bit grey samples; alpha stays.
    TPNGObject ga;
    // Two grey-with-alpha pixels: grey 10 with alpha 20, and grey 30 with alpha 40.
    Load(ga, Png(Ihdr(2, 1, 8, 4), Bytes({0, 10, 20, 30, 40})));
    EXPECT_EQ(ga.PixelColor(1, 0), RGBColor(30, 30, 30));
    ga.SetPixelColor(0, 0, RGBColor(100, 100, 100));
    EXPECT_EQ(ga.PixelColor(0, 0), RGBColor(100, 100, 100));
    EXPECT_EQ(ga.PixelColor(1, 0), RGBColor(30, 30, 30));
    // Writing pixel 0's colour leaves its alpha at 20.
    EXPECT_EQ(ga.HeaderChunk().AlphaRow(0)[0], 20);

    // A 2-bit grey sample reads at its full level: white is white.
    TPNGObject grey;
    // 0x1B packs the samples 0, 1, 2 and 3. Level 3 reads as 255, and level 1 as 255 / 3 = 85.
    Load(grey, Png(Ihdr(4, 1, 2, 0), Bytes({0, 0x1B})));
    EXPECT_EQ(grey.PixelColor(3, 0), clWhite);
    EXPECT_EQ(grey.PixelColor(1, 0), RGBColor(85, 85, 85));
    // Palette colours read as the image shows them: gamma applied once.
    TPNGObject gamma;
    // The palette entry (64, 128, 1) reads as (136, 186, 21) once the gAMA chunk's gamma is
    // applied.
    Load(gamma, Png(Ihdr(1, 1, 8, 3), Bytes({0, 0}), Chunk("gAMA", Be32(100000)) + Chunk("PLTE", Bytes({64, 128, 1}))));
    EXPECT_EQ(gamma.PixelColor(0, 0), RGBColor(136, 186, 21));
}

TEST(PngConvert, CopiesKeepChunksButNotGamma) {
    const std::string extras = Chunk("gAMA", Be32(100000)) + Chunk("tEXt", std::string("Title\0abc", 9)) +
                               Chunk("zTXt", std::string("Note\0\0", 6) + Compress("compressed")) +
                               Chunk("tIME", Bytes({7, 208, 12, 31, 23, 59, 60}));
    TPNGObject source;
    // 2 x 2 RGB at depth 8: each row has a filter byte plus 6 sample bytes, so 14 bytes in all.
    Load(source, Png(Ihdr(2, 2, 8, 2), std::string(14, '\x40'), extras));
    // Bit t selects filter t, so 1 | 16 allows None and Paeth.
    source.SetFilterSet(1 | 16);
    source.SetCompressionLevel(3);
    TPNGObject copy;
    copy.Assign(source);
    // Entry 1 of the copy's gamma table maps to 1, even though the source carries gAMA.
    EXPECT_EQ(copy.GammaTable()[1], 1);
    EXPECT_EQ(copy.FilterSet(), source.FilterSet());
    EXPECT_EQ(copy.CompressionLevel(), 3);
    EXPECT_EQ(Types(copy), Types(source));
    const auto a = ParseChunks(Save(source)), b = ParseChunks(Save(copy));
    // For each type, the last chunk of that type is compared. A type missing from both files
    // compares as two empty strings.
    for (const char* type : {"tEXt", "zTXt", "tIME", "gAMA"}) {
        std::string x, y;
        for (const auto& c : a)
            if (c.type == type) x = c.data;
        for (const auto& c : b)
            if (c.type == type) y = c.data;
        EXPECT_EQ(x, y) << type;
    }
    // AssignTo another image does the same.
    TPNGObject third;
    third.Assign(copy);
    EXPECT_EQ(Types(third), Types(source));
}

TEST(PngConvert, RegisteredAsThePictureFormatOfPng) {
    bool found = false;
    // The PNG entry must appear in the picture format list with this exact extension and
    // description.
    for (const auto& f : TPicture::FileFormats())
        if (f.extension == "PNG" && f.description == "Portable Network Graphics") found = true;
    EXPECT_TRUE(found);
    TempDir dir;
    TBitmap bitmap;
    MakeBitmap(bitmap, TPixelFormat::pf24bit, 3, 3);
    TPNGObject png;
    png.Assign(bitmap);
    png.SaveToFile(dir.Path("picture.png"));
    TPicture picture;
    picture.LoadFromFile(dir.Path("picture.png"));
    // Loading through TPicture must create a TPNGObject, chosen by the registered format.
    ASSERT_NE(dynamic_cast<TPNGObject*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 3);
}

TEST(PngConvert, AFailedSaveLeavesTheOldFile) {
    TempDir dir;
    const std::string target = dir.Path("kept.png");
    { std::ofstream(target, std::ios::binary) << "the old file"; }
    TPNGObject broken;
    // A header built by hand with depth 5, which PNG does not allow, so saving fails with
    // EPNGHeaderNotPresent before the target is replaced.
    auto& header = static_cast<TChunkIHDR&>(broken.Chunks().Append(ChunkClassOf<TChunkIHDR>().Create(broken)));
    header.Width = header.Height = 1;
    header.BitDepth = static_cast<TPngBitDepth>(5);
    broken.Chunks().Append(ChunkClassOf<TChunkIDAT>().Create(broken));
    broken.Chunks().Append(ChunkClassOf<TChunkIEND>().Create(broken));
    EXPECT_THROW(broken.SaveToFile(target), EPNGHeaderNotPresent);
    {
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
    }
    int files = 0;
    // Only the old file may remain in the folder.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path(""))))
        ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind
    // A complete save replaces it.
    TBitmap bitmap;
    MakeBitmap(bitmap, TPixelFormat::pf24bit, 2, 2);
    TPNGObject png;
    png.Assign(bitmap);
    // A complete save overwrites the same target. Reloading it proves the new image landed there.
    png.SaveToFile(target);
    TPNGObject again;
    again.LoadFromFile(target);
    EXPECT_EQ(again.PixelColor(1, 1), bitmap.Pixel(1, 1));
    // A folder that does not exist: the platform's creation error.
    EXPECT_THROW(png.SaveToFile(dir.Path("missing/out.png")), EFCreateError);
}
