// Saving the extraction: handing the picture's pixels to the encoder must
// write the bytes a copying save writes, on any number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "TempDir.h"
#include "io/PictureIO.h"
#include "png/SegmentDeflate.h"
#include "spi/SPILib.h"

using namespace quirn;

namespace {

// If the file cannot be opened, the stream fails and the result is an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture with flat areas and noise, so that both engines are in play.
void MakePicture(TBitmap& bitmap, int width, int height) {
    // With 24 bits, ScanLine holds three bytes per pixel. The fixed seed makes every run produce
    // the same picture. Rows with y % 9 below 4 repeat a five-step ramp, and the others are random
    // bytes.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(y % 9 < 4 ? (i / 3 + y) % 5 * 40 : random());
}

// Sends even small pictures through segments of a few rows.
struct TSmallSegments {
    // Saved is initialised before the constructor body changes the global settings. The destructor
    // restores them, so later tests see the values that were in force before.
    TImageSegmenting Saved = ImageSegmenting();
    TSmallSegments() {
        ImageSegmenting().Minimum = 0;
        ImageSegmenting().Options.SegmentSize = 1000;
    }
    ~TSmallSegments() { ImageSegmenting() = Saved; }
};

}  // namespace

// One copying save is the reference. Each thread count must then reproduce it exactly when the
// picture is moved, and the move must leave the source empty.
TEST(PictureIO, MovingTheExtractionWritesTheCopyingSavesBytes) {
    TSmallSegments segments;
    TempDir dir;
    TBitmap original;
    MakePicture(original, 61, 40);
    original.SetTransparent(true);  // a key the picture came with gives way to the colour text
    original.SetTransparentColor(clBlue);
    SaveExtraction(original, "clWhite", dir.Path("copied.png"));
    const std::string copied = ReadFile(dir.Path("copied.png"));
    ASSERT_GT(copied.size(), 100u);
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads);
        TBitmap clip;
        // The picture is copied again on each pass, because the move empties it.
        clip.Assign(original);
        MoveExtractionToFile(clip, "clWhite", dir.Path("moved.png"), threads);
        EXPECT_TRUE(clip.Empty());
        EXPECT_EQ(ReadFile(dir.Path("moved.png")), copied);
    }
}

TEST(PictureIO, EveryCompressionWritesTheSameBytesOnAnyThreadCount) {
    TSmallSegments segments;
    TempDir dir;
    TBitmap original;
    MakePicture(original, 83, 50);
    // Each entry gives a level and a smallest flag. Level 0 through level 9 with the smallest flag
    // covers the whole range.
    const TCompression compressions[] = {{0, false}, {1, false}, {6, false}, {9, false}, {9, true}};
    for (const TCompression& compression : compressions) {
        SCOPED_TRACE("level " + std::to_string(compression.Level) + (compression.Smallest ? ", smallest" : ""));
        std::string first;
        for (const unsigned threads : {1u, 3u}) {
            TBitmap clip;
            clip.Assign(original);
            MoveExtractionToFile(clip, "clWhite", dir.Path("out.png"), threads, compression);
            const std::string bytes = ReadFile(dir.Path("out.png"));
            // The first thread count's output becomes the reference for the next.
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads";
        }
        TSpiLib32 noPlugIns(nullptr);
        TBitmap back;
        ASSERT_TRUE(LoadPictureFile(dir.Path("out.png"), noPlugIns, back));
        // Reading the file back checks that every compression is lossless, comparing all 3 * 83
        // bytes of each row.
        for (int y = 0; y < original.Height(); ++y)
            ASSERT_EQ(std::memcmp(back.ScanLine(y), original.ScanLine(y), 3 * 83), 0) << "row " << y;
    }
}

// An unreadable colour text must throw before anything is moved or written. The picture keeps its
// width, and no file appears.
TEST(PictureIO, AnInvalidColourLeavesThePictureAndWritesNothing) {
    TempDir dir;
    TBitmap clip;
    MakePicture(clip, 5, 4);
    EXPECT_THROW(MoveExtractionToFile(clip, "nocolour", dir.Path("out.png")), EConvertError);
    EXPECT_EQ(clip.Width(), 5);
    EXPECT_FALSE(std::ifstream(dir.Path("out.png")).good());
}

TEST(PictureIO, PicturesToLookAtAreWrittenWithoutTransparencyAndCopiedAsTheyAre) {
    TempDir dir;
    TBitmap original;
    MakePicture(original, 23, 9);
    original.SetTransparent(true);  // a key the picture came with plays no part
    original.SetTransparentColor(clBlue);
    TBitmap moved;
    moved.Assign(original);
    MovePictureToFile(moved, dir.Path("look.png"), 1, {1, false});
    EXPECT_TRUE(moved.Empty());
    const std::string bytes = ReadFile(dir.Path("look.png"));
    // The picture's own key must not produce a transparency chunk.
    EXPECT_EQ(bytes.find("tRNS"), std::string::npos);
    TSpiLib32 noPlugins(nullptr);
    TBitmap back;
    ASSERT_TRUE(LoadPictureFile(dir.Path("look.png"), noPlugins, back));
    ASSERT_EQ(back.Width(), 23);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(std::memcmp(back.ScanLine(y), original.ScanLine(y), 3 * 23), 0) << y;

    CopyPictureFile(dir.Path("look.png"), dir.Path("copy.png"));
    EXPECT_EQ(ReadFile(dir.Path("copy.png")), bytes);
    // A missing source throws an open error and leaves the earlier copy unchanged. A destination
    // whose path runs through a file throws a create error.
    EXPECT_THROW(CopyPictureFile(dir.Path("none.png"), dir.Path("copy.png")), EFOpenError);
    EXPECT_EQ(ReadFile(dir.Path("copy.png")), bytes);  // untouched by the failed copy
    EXPECT_THROW(CopyPictureFile(dir.Path("look.png"), dir.Path("look.png/x.png")), EFCreateError);
}
