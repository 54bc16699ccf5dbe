// The one-call decoder against the streaming one: for every PngSuite
// picture, every kept crasher and damaged copies of the pictures (cut short,
// a byte changed in the image data or in a CRC, data after the stream),
// both must leave the same image (rows decoded so far included), the same
// chunks and the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "PngTestSupport.h"
#include "png/pngimage_internal.h"

using namespace quirn;
using namespace pngtest;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What loading leaves behind: the error, the chunk types, and every byte of
// the image buffers and colour table.
std::string Outcome(const std::string& bytes, bool whole) {
    SetWholeDecoding(whole);
    TPNGObject png;
    std::string out;
    try {
        Load(png, bytes);
    } catch (const std::exception& e) {
        out = std::string("error ") + typeid(e).name() + ": " + e.what() + "\n";
    }
    SetWholeDecoding(true);
    for (std::uint32_t i = 0; i < png.Chunks().Count(); ++i) {
        const auto& name = png.Chunks().ItemAt(i)->Name();
        out.append(reinterpret_cast<const char*>(name.data()), 4);
    }
    if (!png.HasHeader() || !png.HeaderChunk().HasImage()) return out;
    const TChunkIHDR& h = png.HeaderChunk();
    out.append(reinterpret_cast<const char*>(&h.DibInfo()), sizeof h.DibInfo());
    for (std::uint32_t y = 0; y < h.Height; ++y) {
        out.append(reinterpret_cast<const char*>(h.Row(y)), static_cast<std::size_t>(h.RowStride()));
        if (h.AlphaRow(y)) out.append(reinterpret_cast<const char*>(h.AlphaRow(y)), h.Width);
    }
    return out;
}

void ExpectSameOutcome(const std::string& bytes, const std::string& what) {
    const std::string streaming = Outcome(bytes, false), whole = Outcome(bytes, true);
    EXPECT_TRUE(streaming == whole) << what << "\nstreaming: " << streaming.substr(0, 200)
                                    << "\none call:  " << whole.substr(0, 200);
}

// Offset of the first IDAT chunk's data, or 0.
std::size_t FirstImageData(const std::string& file) {
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = ReadBigEndian32(reinterpret_cast<const std::uint8_t*>(file.data() + at));
        if (file.compare(at + 4, 4, "IDAT") == 0) return at + 8;
        at += 12 + static_cast<std::size_t>(length);
    }
    return 0;
}

}  // namespace

TEST(PngWholeDecode, AgreesWithTheStreamingDecoderOnSoundAndDamagedFiles) {
    int pictures = 0;
    const std::uint64_t before = WholeDecodeCount();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUIRN_CORPUS_DIR "/pngsuite")) {
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        const std::string file = ReadFile(entry.path());
        const std::string name = entry.path().filename().string();
        ExpectSameOutcome(file, name);
        const std::size_t data = FirstImageData(file);
        if (data == 0) continue;
        for (const std::size_t cut : {data + 1, data + (file.size() - data) / 2, file.size() - 13})
            ExpectSameOutcome(file.substr(0, cut), name + " cut at " + std::to_string(cut));
        std::string changed = file;
        changed[data + 7] = static_cast<char>(changed[data + 7] ^ 0x5A);
        ExpectSameOutcome(changed, name + " with a byte of its image data changed");
        // The CRC of the last IDAT chunk: the 4 bytes before IEND's frame.
        changed = file;
        changed[file.size() - 13] = static_cast<char>(changed[file.size() - 13] ^ 1);
        ExpectSameOutcome(changed, name + " with a CRC changed");
        const std::string extra = Chunk("IDAT", "trailing bytes");
        ExpectSameOutcome(file.substr(0, file.size() - 12) + extra + Iend(),
                          name + " with image data after the stream");
    }
    EXPECT_GT(pictures, 50);
    // The sound pictures (all but the few broken on purpose) took the one call.
    EXPECT_GT(WholeDecodeCount() - before, static_cast<std::uint64_t>(pictures) - 20);
    for (const auto& entry : std::filesystem::directory_iterator(QUIRN_PNG_CRASHERS))
        ExpectSameOutcome(ReadFile(entry.path()), entry.path().filename().string());
}

TEST(PngWholeDecode, StreamLongerOrShorterThanTheImageFallsBack) {
    // Two rows of a 3-pixel grey image (filter byte + 3 bytes each), with one
    // row too many and one too few: the streaming decoder's outcome stands.
    const std::string rows = Bytes({0, 1, 2, 3, 1, 4, 4, 4});
    for (const std::string& raw : {rows + Bytes({0, 9, 9, 9}), rows.substr(0, 4), rows}) {
        const std::string file = Png(Ihdr(3, 2, 8, 0), raw);
        ExpectSameOutcome(file, "raw data of " + std::to_string(raw.size()) + " bytes");
    }
    // Split over IDAT chunks of 3 bytes.
    ExpectSameOutcome(Signature() + Ihdr(3, 2, 8, 0) + Idats(Compress(rows), 3) + Iend(), "split image data");
}

TEST(PngWholeDecode, LargePicturesTakeTheOneCallOnlyWhenTheirDataIsSmall) {
    // Above a megabyte of rows the one call holds the compressed data and
    // the filtered rows beside the picture: worth it for flat pictures (and
    // their rows' pages go back as they are placed), not for noise.
    const auto picture = [](std::uint32_t width, std::uint32_t height, bool noise) {
        std::mt19937 random(3);
        std::string raw;
        for (std::uint32_t y = 0; y < height; ++y) {
            raw += static_cast<char>(y % 5);  // every filter type in turn
            for (std::uint32_t i = 0; i < 3 * width; ++i)
                raw += static_cast<char>(noise ? random() : (i / 3 + y / 7) % 13 == 0 ? 40 : 230);
        }
        return Png(Ihdr(width, height, 8, 2), raw);
    };
    const struct {
        const char* name;
        std::string file;
        bool whole;
    } cases[] = {{"flat, 5 MB of rows", picture(1200, 1400, false), true},
                 {"noise, 1.4 MB of rows", picture(800, 600, true), false}};
    for (const auto& c : cases) {
        const std::uint64_t before = WholeDecodeCount();
        ExpectSameOutcome(c.file, c.name);
        EXPECT_EQ(WholeDecodeCount() - before, c.whole ? 1u : 0u) << c.name;
    }
}
