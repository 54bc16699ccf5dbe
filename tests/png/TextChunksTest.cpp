// Text and time chunks: read into fields, written back from them.
#include <gtest/gtest.h>

#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// Loads an image carrying the chunk, and gives back the chunk as saved.
template <class C>
std::string Through(const std::string& type, const std::string& data, C** chunk, TPNGObject& png) {
    // Builds a 1 × 1 grey picture of depth 8, whose raw data is filter byte 0 and one pixel,
    // carrying the chunk under test; Find then hands back that chunk's parsed object through
    // chunk.
    Load(png, Png(Ihdr(1, 1, 8, 0), Bytes({0, 0}), Chunk(type, data)));
    *chunk = png.Chunks().Find<C>();
    // Saves the object, splits the bytes into chunks again and returns the data of the first chunk
    // of the given type, so a case checks what was written rather than the fields.
    for (const auto& c : ParseChunks(Save(png)))
        if (c.type == type) return c.data;
    // Matches no expected data, so a chunk dropped on save fails the comparison with a readable
    // value.
    return "(not written)";
}

}  // namespace

TEST(PngText, PlainText) {
    struct Case {
        std::string content, key, text, written;
    };
    // Traced: "Title\0abc" splits at its zero byte; "NoZeroByte" has no separator, so all ten
    // bytes become the keyword and the save adds the zero byte (11 bytes); "ab" is taken as too
    // short and saves as a lone zero byte, an empty keyword and empty text; bytes above 0x7F in
    // the text pass through unchanged both ways.
    const Case cases[] = {
        {std::string("Title\0abc", 9), "Title", "abc", std::string("Title\0abc", 9)},
        {"ab", "", "", std::string(1, '\0')},  // too short: fields stay empty
        {"NoZeroByte", "NoZeroByte", "", std::string("NoZeroByte\0", 11)},
        {std::string("k\0", 2) + "\xE9t\xE9", "k", "\xE9t\xE9", std::string("k\0", 2) + "\xE9t\xE9"},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so no chunk of an earlier case is found or saved.
        TPNGObject png;
        TChunktEXt* chunk = nullptr;
        const std::string written = Through<TChunktEXt>("tEXt", c.content, &chunk, png);
        // Stops this case before a null pointer would be read.
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->KeyName(), c.key);
        EXPECT_EQ(chunk->TextBody(), c.text);
        EXPECT_EQ(written, c.written);
    }
}

TEST(PngText, KeywordAndTextSetAreWritten) {
    // The zTXt pass expects Find<TChunktEXt> to return the zTXt chunk too, and its keyword and
    // text to be set through the same setters.
    for (const std::string type : {"tEXt", "zTXt"}) {
        TPNGObject png;
        TChunktEXt* chunk = nullptr;
        // The loaded content only seeds the chunk; the setters below replace both fields, so only
        // their values should survive.
        Through<TChunktEXt>(type, std::string("Old\0old", 7), &chunk, png);
        chunk->SetKeyName("Author");
        chunk->SetTextBody("\xE9t\xE9");
        TPNGObject reloaded;
        // Reloads the saved bytes into a second object, so the check covers what was written, not
        // fields still held in memory.
        Load(reloaded, Save(png));
        const TChunktEXt* again = reloaded.Chunks().Find<TChunktEXt>();
        ASSERT_NE(again, nullptr) << type;
        EXPECT_EQ(again->KeyName(), "Author") << type;
        EXPECT_EQ(again->TextBody(), "\xE9t\xE9") << type;
    }
}

TEST(PngText, CompressedText) {
    TPNGObject png;
    TChunkzTXt* chunk = nullptr;
    // The data is the keyword, its zero byte, compression method 0, then the zlib stream.
    std::string written = Through<TChunkzTXt>("zTXt", std::string("Comment\0\0", 9) + Compress("hello"), &chunk, png);
    EXPECT_EQ(chunk->KeyName(), "Comment");
    EXPECT_EQ(chunk->TextBody(), "hello");
    // Only the header is compared byte for byte; the stream is compared after inflating, since
    // other encoder settings could give other bytes for the same text.
    EXPECT_EQ(written.substr(0, 9), std::string("Comment\0\0", 9));
    EXPECT_EQ(Inflate(written.substr(9)), "hello");
    // An unknown method loads empty and is written back as " " with method 0.
    written = Through<TChunkzTXt>("zTXt", std::string("K\0\1", 3) + Compress("x"), &chunk, png);
    EXPECT_EQ(chunk->TextBody(), " ");
    EXPECT_EQ(written.substr(0, 3), std::string("K\0\0", 3));
    EXPECT_EQ(Inflate(written.substr(3)), " ");
    // Damaged data loads empty without an error; so does a preset dictionary.
    Through<TChunkzTXt>("zTXt", std::string("K\0\0", 3) + "\x78\x9C\xFF\xFF garbage", &chunk, png);
    // Only the keyword is checked: it still loads although the stream does not inflate.
    EXPECT_EQ(chunk->KeyName(), "K");
    Through<TChunkzTXt>("zTXt", std::string("K\0\0", 3) + Bytes({0x78, 0xBB, 0, 0, 0, 1}) + Compress("x").substr(2),
                        &chunk, png);
    EXPECT_EQ(chunk->KeyName(), "K");
    // The whole-buffer helpers themselves.
    std::vector<std::uint8_t> out;
    std::string error;
    // The same preset-dictionary stream as above, passed straight to the helper.
    const std::string dictionary = Bytes({0x78, 0xBB, 0, 0, 0, 1}) + Compress("x").substr(2);
    EXPECT_FALSE(
        InflateBuffer(reinterpret_cast<const std::uint8_t*>(dictionary.data()), dictionary.size(), out, error));
    // The error names the failure and gives zlib's return code in brackets.
    EXPECT_EQ(error, "need dictionary (2)");
    // 100000 equal bytes at level 9, deflated and inflated again, must come back byte for byte.
    const std::string big(100000, 'q');
    ASSERT_TRUE(DeflateBuffer(reinterpret_cast<const std::uint8_t*>(big.data()), big.size(), 9, out, error));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(InflateBuffer(out.data(), out.size(), back, error));
    EXPECT_EQ(std::string(back.begin(), back.end()), big);
}

// Compressed text inflates at most 8 MiB per chunk and 32 MiB per file;
// beyond that the text stays empty, as when it fails to inflate.
TEST(PngText, CompressedTextStopsAtItsLimits) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;     // inflated size of each zTXt chunk
        std::vector<std::size_t> expected;  // text length after loading
    };
    // Traced: with five chunks of 7 MiB, four reach 28 MiB and the fifth would make 35 MiB, over
    // 32, so it stays empty; in the last case each 9 MiB chunk yields nothing, yet the inflating
    // spent on them counts toward the file's 32 MiB, so even the 1-byte chunk stays empty.
    const Case cases[] = {
        {"at the chunk limit", {8 * MiB}, {8 * MiB}},
        {"one byte over it", {8 * MiB + 1}, {0}},
        {"over the file limit", {7 * MiB, 7 * MiB, 7 * MiB, 7 * MiB, 7 * MiB}, {7 * MiB, 7 * MiB, 7 * MiB, 7 * MiB, 0}},
        {"after bombs", {9 * MiB, 9 * MiB, 9 * MiB, 9 * MiB, 1}, {0, 0, 0, 0, 0}},  // their work counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chunks;
        for (std::size_t size : c.sizes)
            chunks += Chunk("zTXt", std::string("Bomb\0\0", 6) + Compress(std::string(size, 'z')));
        TPNGObject png;
        Load(png, Png(Ihdr(1, 1, 8, 0), Bytes({0, 0}), chunks));
        std::vector<std::size_t> lengths;
        // Only zTXt chunks are collected, in list order, so the lengths line up with the sizes.
        for (std::uint32_t i = 0; i < png.Chunks().Count(); ++i)
            if (auto* text = dynamic_cast<TChunkzTXt*>(png.Chunks().ItemAt(i)))
                lengths.push_back(text->TextBody().size());
        EXPECT_EQ(lengths, c.expected);
    }
}

TEST(PngText, Time) {
    TPNGObject png;
    TChunktIME* chunk = nullptr;
    // The year is two bytes big-endian, 0x07 × 256 + 0xD0 = 1792 + 208 = 2000, followed by one
    // byte each for month, day, hour, minute and second.
    const std::string stamp = Bytes({0x07, 0xD0, 0x0C, 0x1F, 0x17, 0x3B, 0x3C});
    EXPECT_EQ(Through<TChunktIME>("tIME", stamp, &chunk, png), stamp);
    EXPECT_EQ(chunk->Year, 2000);
    EXPECT_EQ(chunk->Month, 12);
    EXPECT_EQ(chunk->Day, 31);
    EXPECT_EQ(chunk->Hour, 23);
    EXPECT_EQ(chunk->Minute, 59);
    EXPECT_EQ(chunk->Second, 60);
    // Six bytes, one short of a tIME chunk: Year reads 0 and the save writes seven zero bytes.
    EXPECT_EQ(Through<TChunktIME>("tIME", Bytes({7, 208, 12, 31, 23, 59}), &chunk, png), std::string(7, '\0'));
    EXPECT_EQ(chunk->Year, 0);
}
