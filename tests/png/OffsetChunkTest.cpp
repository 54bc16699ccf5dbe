// The oFFs chunk: read into its offset, kept and written back as read, made
// by the program before the image data, and carried through a save and load.
#include <gtest/gtest.h>

#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

TEST(PngOffset, ReadKeptAndWrittenBack) {
    struct Case {
        std::string content;
        std::int32_t x, y;
        int unit;
    };
    const Case cases[] = {
        {Bytes({0, 0, 0, 30, 0, 0, 0, 20, 0}), 30, 20, 0},
        {Bytes({0xFF, 0xFF, 0xFF, 0xFB, 0, 1, 0x11, 0x70, 1}), -5, 70000, 1},
        {Bytes({0, 0, 0, 30, 0, 0, 0, 20}), 0, 0, 0},   // too short: reads as nothing, kept as it is
        {Bytes({0, 0, 0, 1, 0, 0, 0, 2, 7}), 1, 2, 7},  // an unknown unit is read as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.size());
        TPNGObject png;
        Load(png, Png(Ihdr(1, 1, 8, 0), Bytes({0, 0}), Chunk("oFFs", c.content)));
        const auto* chunk = png.Chunks().Find<TChunkoFFs>();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->OffsetX(), c.x);
        EXPECT_EQ(chunk->OffsetY(), c.y);
        EXPECT_EQ(chunk->Unit(), c.unit);
        std::string written = "(not written)";
        for (const auto& saved : ParseChunks(Save(png)))
            if (saved.type == "oFFs") written = saved.data;
        EXPECT_EQ(written, c.content);
    }
}

TEST(PngOffset, MadeBeforeTheImageDataAndCarriedThroughALoad) {
    TPNGObject png;
    Load(png, Png(Ihdr(2, 1, 8, 2), Bytes({0, 1, 2, 3, 4, 5, 6}), ""));
    png.Chunks().Add<TChunkoFFs>().SetOffset(-3, 12);
    const std::string saved = Save(png);
    std::vector<std::string> types;
    for (const auto& c : ParseChunks(saved)) types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "oFFs", "IDAT", "IEND"}));
    TPNGObject back;
    Load(back, saved);
    const auto* chunk = back.Chunks().Find<TChunkoFFs>();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->OffsetX(), -3);
    EXPECT_EQ(chunk->OffsetY(), 12);
    EXPECT_EQ(chunk->Unit(), TChunkoFFs::UnitPixel);
    // A copy of the image copies the chunk.
    TPNGObject copy;
    copy.Assign(back);
    ASSERT_NE(copy.Chunks().Find<TChunkoFFs>(), nullptr);
    EXPECT_EQ(copy.Chunks().Find<TChunkoFFs>()->OffsetY(), 12);
}
