// The chunk stream: signature, framing, CRC, order rules, unknown chunks,
// the chunk list and the codec's errors in its own words.
#include <gtest/gtest.h>

#include "PngMessageTexts.h"
#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// A 2 x 2 8-bit grey image with the given chunks between header and data.
std::string Grey2x2(const std::string& before = "", const std::string& after = "") {
    // Each 2-byte row is preceded by filter byte 0: row 0 is 0x10, 0x20 and row 1 is 0x30, 0x40.
    const std::string raw("\0\x10\x20\0\x30\x40", 6);
    return Signature() + Ihdr(2, 2, 8, 0) + before + Idats(Compress(raw)) + after + Iend();
}

// Types are kept as four raw bytes, so a type holding a zero byte still compares whole.
std::vector<std::string> ChunkTypes(const TPNGObject& png) {
    std::vector<std::string> types;
    for (std::uint32_t i = 0; i < png.Chunks().Count(); ++i) {
        const auto& n = png.Chunks().ItemAt(i)->Name();
        types.emplace_back(n.begin(), n.end());
    }
    return types;
}

}  // namespace

TEST(PngChunkStream, BadStreamsRaiseTheirErrorsWithTheirMessages) {
    // Each case gives a stream, a function that loads it and returns the message of the expected
    // exception type, and the text number that message must match.
    struct Case {
        const char* what;
        std::string bytes;
        std::string (*message)(const std::string&);
        int number;
    };
    const std::string good = Grey2x2();
    std::string badCrc = good;
    // 8 + 8 + 13 = 29: past the signature, the IHDR's length and type and its 13 data bytes, onto
    // its first CRC byte.
    badCrc[8 + 8 + 13] ^= 1;  // the IHDR's CRC
    // Cutting 12 bytes from the end removes exactly the IEND chunk: 4 of length, 4 of type, no
    // data and 4 of CRC.
    const Case cases[] = {
        {"signature", "\x89PNG\r\n\x1a\x0b" + good.substr(8), MessageOf<EPNGInvalidFileHeader>,
         EPngInvalidFileHeaderText},
        {"short signature", "\x89PN", MessageOf<EPNGInvalidFileHeader>, EPngInvalidFileHeaderText},
        {"first chunk", Signature() + Chunk("cHRM", std::string(32, '\0')) + good.substr(8),
         MessageOf<EPNGIHDRNotFirst>, EPngIHDRNotFirstText},
        {"ends before IEND", good.substr(0, good.size() - 12), MessageOf<EPngUnexpectedEnd>, EPngUnexpectedEndText},
        {"crc", badCrc, MessageOf<EPngInvalidCRC>, EPngInvalidCRCText},
        {"critical unknown", Grey2x2(Chunk("ABCD", "x")), MessageOf<EPNGUnknownCriticalChunk>,
         EPngUnknownCriticalChunkText},
        {"IEND before data", Signature() + Ihdr(2, 2, 8, 0) + Iend(), MessageOf<EPNGNoImageData>, EPngNoImageDataText},
        // A length beyond the standard's 2^31 - 1 sizes nothing and is refused.
        {"length 2^31", Signature() + Ihdr(2, 2, 8, 0) + Be32(0x80000000u) + "tEXt" + "abc", MessageOf<EPngInvalidCRC>,
         EPngInvalidCRCText},
        {"length 2^32-1 skipped chunk", Signature() + Ihdr(2, 2, 8, 0) + Be32(0xFFFFFFFFu) + "cHRM",
         MessageOf<EPngInvalidCRC>, EPngInvalidCRCText},
        // A length the stream cannot back fails as a chunk cut short.
        {"length beyond the data", Signature() + Ihdr(2, 2, 8, 0) + Be32(0x7FFFFFFFu) + "tEXt" + "abc",
         MessageOf<EPngInvalidCRC>, EPngInvalidCRCText},
    };
    // Each mismatch carries the case's name, so one failing case does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(c.message(c.bytes), LiteralMessage(c.number)) << c.what;
}

TEST(PngChunkStream, WhatAFailedLoadLeavesInTheList) {
    TPNGObject png;
    // A refused signature, and a first chunk that is not IHDR, both leave the object empty.
    EXPECT_THROW(Load(png, "not a png at all"), EPNGInvalidFileHeader);
    EXPECT_TRUE(png.GetEmpty());
    EXPECT_THROW(Load(png, Signature() + Chunk("cHRM", "") + Iend()), EPNGIHDRNotFirst);
    EXPECT_TRUE(png.GetEmpty());
    // The chunks read before the end stay, the last one included.
    const std::string good = Grey2x2(Chunk("tEXt", "a\0b"));
    // With IEND cut off, the IHDR, tEXt and IDAT already read remain, and the object no longer
    // counts as empty.
    EXPECT_THROW(Load(png, good.substr(0, good.size() - 12)), EPngUnexpectedEnd);
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "tEXt", "IDAT"}));
    EXPECT_FALSE(png.GetEmpty());
    // A failing chunk stays in the list too.
    EXPECT_THROW(Load(png, Grey2x2(Chunk("ABCD", ""))), EPNGUnknownCriticalChunk);
    // The reload drops the earlier chunks, and the refused ABCD is the last entry in the list.
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "ABCD"}));
}

TEST(PngChunkStream, UnknownAncillaryChunksAreKeptAndWrittenBackInPlace) {
    const std::string unknown = Chunk("prVt", std::string("\x01\x02\x00\x03", 4));
    const std::string lowerIdat = Chunk("idat", "zz");
    const std::string zeroType = Chunk(std::string("\0abc", 4), "q");
    TPNGObject png;
    Load(png, Grey2x2(unknown + lowerIdat + zeroType));
    EXPECT_EQ(ChunkTypes(png),
              (std::vector<std::string>{"IHDR", "prVt", "idat", std::string("\0abc", 4), "IDAT", "IEND"}));
    // An unrecognised type is held in the base TChunk class, not in a typed one.
    EXPECT_EQ(&png.Chunks().ItemAt(1)->Class(), &ChunkClassOf<TChunk>());
    const std::string saved = Save(png);
    EXPECT_NE(saved.find(unknown + lowerIdat + zeroType), std::string::npos);
    // 8 + 25 is the signature plus the IHDR chunk (4 + 4 + 13 + 4), so prVt is written directly
    // after the header, where it was read.
    EXPECT_EQ(saved.find(unknown), 8u + 25u);
}

// A cHRM is dropped on read, so its broken CRC raises nothing. An IDAT that comes after other
// chunks have ended the image data is dropped too.
TEST(PngChunkStream, ChrmAndLateImageDataAreSkippedWithoutCrcCheck) {
    std::string chrm = Chunk("cHRM", std::string(32, '\x07'));
    chrm[chrm.size() - 1] ^= 0x55;  // its CRC is never checked
    const std::string late = Chunk("IDAT", "garbage that is never decoded");
    TPNGObject png;
    Load(png, Grey2x2(chrm, Chunk("tEXt", "k\0v") + late));
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "tEXt", "IEND"}));
    EXPECT_EQ(Save(png).find("cHRM"), std::string::npos);
    // Pixel (1,1) is the last sample of raw, 0x40, so only the first IDAT was decoded.
    EXPECT_EQ(pngtest::DibIndex(png.HeaderChunk(), 1, 1), 0x40u);
}

TEST(PngChunkStream, BytesAfterIendAreNeverRead) {
    TPNGObject png;
    // Reading stops at IEND, so trailing bytes raise nothing.
    EXPECT_NO_THROW(Load(png, Grey2x2() + "trailing junk of any kind"));
    EXPECT_EQ(png.GetWidth(), 2);
}

TEST(PngChunkStream, FramingAndCrcOfWrittenChunks) {
    TPNGObject png;
    Load(png, Grey2x2());
    const std::string saved = Save(png);
    EXPECT_EQ(saved.substr(saved.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    // UpdateCrc carries the register without the final inversion. Starting from 0xFFFFFFFF and
    // inverting the result gives the standard CRC-32, here the one stored for IEND.
    EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>("IEND"), 4), ~0xAE426082u);
    // Any length, in pieces or whole, agrees with zlib's CRC-32.
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7919 % 251);
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 1000u}) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const std::uint32_t whole = ~UpdateCrc(0xFFFFFFFFu, p, n);
        // The split at n / 3 (333 and 667 for n = 1000, 0 and 1 for n = 1) checks that the
        // register carries correctly across calls.
        const std::uint32_t pieces = ~UpdateCrc(UpdateCrc(0xFFFFFFFFu, p, n / 3), p + n / 3, n - n / 3);
        EXPECT_EQ(whole, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n))) << n;
        EXPECT_EQ(pieces, whole) << n;
    }
}

// An object without a header reports zero size and zero row layout, and asking for its header
// throws.
TEST(PngChunkStream, EmptyObjectAndRefusedResize) {
    TPNGObject png;
    EXPECT_TRUE(png.GetEmpty());
    EXPECT_EQ(png.GetWidth(), 0);
    EXPECT_EQ(png.GetHeight(), 0);
    EXPECT_FALSE(png.HasHeader());
    EXPECT_THROW(png.HeaderChunk(), EPNGHeaderNotPresent);
    std::int32_t rowBytes = -1, distance = -1;
    png.RowLayout(rowBytes, distance);
    EXPECT_EQ(rowBytes, 0);
    EXPECT_EQ(distance, 0);
    // Size comes only from loaded data: setting width or height throws the cannot-resize error,
    // whether the object is empty or loaded.
    try {
        png.SetWidth(10);
        FAIL() << "SetWidth was accepted";
    } catch (const EPngError& e) {
        EXPECT_EQ(e.what(), LiteralMessage(EPngCannotResizeText));
    }
    EXPECT_THROW(png.SetHeight(10), EPngError);
    Load(png, Grey2x2());
    EXPECT_THROW(png.SetWidth(3), EPngError);
    EXPECT_EQ(png.GetWidth(), 2);
    EXPECT_EQ(png.CompressionLevel(), 7);
}

TEST(PngChunkStream, AddChunkPlacesAncillaryChunksAndRefusesTheRest) {
    const std::string palette = Chunk("PLTE", std::string(6, '\x10'));
    TPNGObject png;
    Load(png, Signature() + Ihdr(2, 2, 8, 3) + palette + Idats(Compress(std::string(6, '\0'))) + Iend());
    // Each added type goes to its place: gAMA before PLTE, tRNS between PLTE and IDAT, and tEXt
    // after the image data, just before IEND.
    png.Chunks().Add<TChunktRNS>();
    png.Chunks().Add<TChunkgAMA>();
    png.Chunks().Add<TChunktEXt>();
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "gAMA", "PLTE", "tRNS", "IDAT", "tEXt", "IEND"}));
    // A second tRNS or gAMA is refused, as is any critical type, all with the same message.
    for (const TChunkClass* cls :
         {&ChunkClassOf<TChunktRNS>(), &ChunkClassOf<TChunkgAMA>(), &ChunkClassOf<TChunkIHDR>(),
          &ChunkClassOf<TChunkIDAT>(), &ChunkClassOf<TChunkPLTE>(), &ChunkClassOf<TChunkIEND>()}) {
        try {
            png.Chunks().AddChunk(*cls);
            ADD_FAILURE() << cls->Type << " was added";
        } catch (const EPngError& e) {
            EXPECT_EQ(e.what(), LiteralMessage(EPngCannotAddChunkText));
        }
    }
    // Without a PLTE the tRNS goes before the image data.
    TPNGObject grey;
    Load(grey, Grey2x2(Chunk("tEXt", "a\0b")));
    grey.Chunks().Add<TChunktRNS>();
    EXPECT_EQ(ChunkTypes(grey), (std::vector<std::string>{"IHDR", "tEXt", "tRNS", "IDAT", "IEND"}));
    // An image without IEND is no image to add to.
    grey.Chunks().Extract(grey.Chunks().Find<TChunkIEND>());
    try {
        grey.Chunks().Add<TChunktIME>();
        FAIL() << "added to an image without IEND";
    } catch (const EPngError& e) {
        EXPECT_EQ(e.what(), LiteralMessage(EPngCannotAddInvalidImageText));
    }
}

TEST(PngChunkStream, PointerListOperations) {
    int a = 0, b = 0, c = 0;
    TPNGPointerList list(nullptr);
    list.Append(&a);
    list.Append(&b);
    list.InsertAt(2, &c);  // index equal to the count: nothing happens
    EXPECT_EQ(list.ItemCount(), 2u);
    list.InsertAt(0, &c);
    EXPECT_EQ(list.ItemAt(0), &c);
    // Indices past the end or below zero read as null instead of throwing.
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    list.Append(&c);
    EXPECT_EQ(list.Extract(&c), &c);  // the last slot holding it
    EXPECT_EQ(list.ItemCount(), 3u);
    EXPECT_EQ(list.ItemAt(0), &c);
    // A pointer that is not in the list extracts to null.
    EXPECT_EQ(list.Extract(&list), nullptr);
    // SetItemAt with index 7 on three items is accepted without throwing; SetCount(0) then empties
    // the list.
    list.SetItemAt(7, &a);
    list.SetCount(0);
    EXPECT_EQ(list.ItemCount(), 0u);
}

TEST(PngChunkStream, FactoryAndFindChunk) {
    TPNGObject png;
    // The mapping from type to class uses the exact bytes. Lowercase spellings of known types fall
    // back to the base TChunk, whose ChunkType is empty, while a typed class reports its own type.
    const auto make = [&](const char* t) {
        return CreateChunkForType(png,
                                  {std::uint8_t(t[0]), std::uint8_t(t[1]), std::uint8_t(t[2]), std::uint8_t(t[3])});
    };
    EXPECT_EQ(&make("IHDR")->Class(), &ChunkClassOf<TChunkIHDR>());
    EXPECT_EQ(&make("zTXt")->Class(), &ChunkClassOf<TChunkzTXt>());
    EXPECT_EQ(&make("ihdr")->Class(), &ChunkClassOf<TChunk>());
    EXPECT_EQ(make("ztxt")->ChunkType(), "");
    EXPECT_EQ(make("IEND")->ChunkType(), "IEND");
    Load(png, Grey2x2(Chunk("zTXt", std::string("k\0\0", 3) + Compress("text"))));
    // Looking for tEXt also finds its descendant zTXt.
    EXPECT_NE(png.Chunks().Find<TChunktEXt>(), nullptr);
    EXPECT_EQ(png.Chunks().Find<TChunkgAMA>(), nullptr);
    // After this load the list is IHDR, zTXt, IDAT, IEND, so item 2 is the IDAT, and every chunk
    // reaches the object's header chunk.
    EXPECT_EQ(png.Chunks().ItemAt(2)->IndexInImage(), 2);
    EXPECT_EQ(png.Chunks().ItemAt(2)->ImageHeader(), &png.HeaderChunk());
}
