// TSpiLib32 with the test plug-ins: which files register, the lists and the
// filter, unloading, and decoding through the first accepting plug-in.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>

#include "platform/LocalMemory.h"
#include "platform/files/Streams.h"
#include "platform/Text.h"
#include "spi/LoadedPlugIn.h"
#include "spi/SPILib.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using namespace spitest;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before the next line uses it; u8path keeps UTF-8 names intact.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
}

// Copies the items into a vector so that EXPECT_EQ can compare two lists and print both on
// failure.
std::vector<std::string> Lines(const TStrings& list) { return list.Items(); }

TEST(SpiRegistry, FolderRegistersOnlyPicturePlugInsWithTheRightVersionAndName) {
    TempDir dir;
    const std::string first = Install(dir, "qt_first", "First.SPI");
    const std::string second = Install(dir, "qt_second", "second.spi");
    const std::string lower = Install(dir, "qt_lower", "lower.spi");
    const std::string archive = Install(dir, "qt_archive", "archive.spi");
    Install(dir, "qt_noinfo", "noinfo.spi");
    // The same module as First.SPI under another extension, so the extension alone keeps it out.
    Install(dir, "qt_first", "other.dll");
    WriteFile(dir.Path("bogus.SPI"), "this is not a module");
    // A directory whose name matches the pattern must not be taken for a module.
    std::filesystem::create_directory(std::filesystem::u8path(dir.Path("folder.spi")));
#ifdef _WIN32
    const std::string hidden = Install(dir, "qt_first", "hidden.spi");
    ::SetFileAttributesW(Utf8ToWide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
    // Outside Windows, a leading dot is what makes the file hidden.
    const std::string hidden = Install(dir, "qt_first", ".hidden.spi");
#endif

    TSpiLib32 registry(nullptr);
    registry.LoadPlugIns(Folder(dir));

    // Exactly two entries; the checks below hold only for the one whose pattern is *.jpg.
    ASSERT_EQ(registry.PicPlugs().size(), 2u);
    // The folder's listing order is the file system's; either order is right.
    const bool firstFirst = registry.PicPlugs()[0]->Pattern == "*.jpg";
    const TPicPlug& one = *registry.PicPlugs()[firstFirst ? 0 : 1];
    // PFilter joins each pattern followed by a semicolon, in registration order.
    EXPECT_EQ(registry.PFilter(), firstFirst ? "*.jpg;*.bmp;" : "*.bmp;*.jpg;");
    EXPECT_EQ(one.ApiVersion, "00IN");
    EXPECT_EQ(one.PlugInName, "Quirn test plug-in one");
    EXPECT_EQ(one.PatternName, "JPEG pictures");
    EXPECT_EQ(one.Folder, Folder(dir));
    // The reference cast throws if the entry is not a TLoadedPicPlug, which fails the test instead
    // of reading a wrong type.
    const auto& loaded = dynamic_cast<const TLoadedPicPlug&>(one);
    // The test plug-in exports only these three entries, so the other pointers must stay null.
    EXPECT_TRUE(loaded.GetPluginInfo && loaded.IsSupported && loaded.GetPicture);
    EXPECT_FALSE(loaded.GetPictureInfo || loaded.GetPreview || loaded.ConfigurationDlg);
    EXPECT_EQ(registry.PicPlugInList().Count(), 2);
    EXPECT_TRUE(registry.AFilter().empty());
    EXPECT_EQ(registry.ArcPlugInList().Count(), 0);

    // Registered modules stay loaded; the ones passed over must not be left loaded.
    EXPECT_TRUE(ModuleLoaded(first));
    EXPECT_TRUE(ModuleLoaded(second));
    EXPECT_FALSE(ModuleLoaded(lower));
    EXPECT_FALSE(ModuleLoaded(archive));
    EXPECT_FALSE(ModuleLoaded(hidden));
}

// Paths are registered in the order given; a path with no file behind it is skipped without
// stopping the ones after it.
TEST(SpiRegistry, RegistrationOrderGivesFilterAndListOrder) {
    TempDir dir;
    TStringList paths;
    paths.Add(Install(dir, "qt_first", "a.spi"));
    paths.Add(dir.Path("missing.spi"));
    paths.Add(Install(dir, "qt_second", "b.spi"));
    TSpiLib32 registry(nullptr);
    registry.RegisterPlugIns(paths);
    EXPECT_EQ(registry.PFilter(), "*.jpg;*.bmp;");
    EXPECT_EQ(Lines(registry.PicPlugInList()),
              (std::vector<std::string>{"Quirn test plug-in one", "Quirn test plug-in two"}));

    // With false the list keeps its line and gains both names (1 + 2 = 3); with true it is cleared
    // first and ends equal to PicPlugInList.
    TStringList list;
    list.Add("kept");
    registry.ListPicPlugIns(list, false);
    EXPECT_EQ(list.Count(), 3);
    registry.ListPicPlugIns(list, true);
    EXPECT_EQ(Lines(list), Lines(registry.PicPlugInList()));
}

TEST(SpiRegistry, FoldersWithoutPlugInsLeaveEverythingEmpty) {
    TempDir dir;
    WriteFile(dir.Path("readme.txt"), "no plug-ins here");
    // Both a folder holding only a text file and a folder that does not exist must give empty
    // results without an error.
    for (const std::string& folder : {Folder(dir), dir.Path("absent") + PathDelimiter()}) {
        TSpiLib32 registry(nullptr);
        registry.LoadPlugIns(folder);
        EXPECT_TRUE(registry.PicPlugs().empty());
        EXPECT_TRUE(registry.PFilter().empty());
        EXPECT_TRUE(registry.AFilter().empty());
        EXPECT_EQ(registry.PicPlugInList().Count(), 0);
        EXPECT_EQ(registry.ArcPlugInList().Count(), 0);
    }
}

// The registry is made as a component of owner, so it is destroyed at the closing brace of the
// inner block and both modules must be unloaded after it.
TEST(SpiRegistry, DestroyingTheRegistryUnloadsEveryPlugIn) {
    TempDir dir;
    const std::string a = Install(dir, "qt_first", "a.spi");
    const std::string b = Install(dir, "qt_second", "b.spi");
    {
        TComponent owner(nullptr);
        auto& registry = owner.Make<TSpiLib32>();
        registry.LoadPlugIns(Folder(dir));
        ASSERT_EQ(registry.PicPlugs().size(), 2u);
        EXPECT_TRUE(ModuleLoaded(a) && ModuleLoaded(b));
    }
    EXPECT_FALSE(ModuleLoaded(a));
    EXPECT_FALSE(ModuleLoaded(b));
}

// A host with the given test plug-ins registered in order, from a folder of
// its own.
class SpiDecode : public ::testing::Test {
protected:
    // Each name is installed as name.spi in the fixture's folder and all are registered in one
    // call, in the order of names.
    void Register(const std::vector<std::string>& names) {
        TStringList paths;
        for (const std::string& name : names) paths.Add(Install(FDir, name, name + ".spi"));
        FRegistry.RegisterPlugIns(paths);
    }
    // Reads the counters of the module installed under that name.
    QtPluginState State(const std::string& name) { return StateOf(FDir.Path(name + ".spi")); }
    void Decode(const std::vector<std::uint8_t>& image, TBitmap& bitmap) {
        FRegistry.DecodeMemory(image.data(), image.size(), bitmap);
    }

    // Declared before the registry, so the registry and the modules it loaded from the folder are
    // destroyed first.
    TempDir FDir;
    TSpiLib32 FRegistry{nullptr};
};

// Two rows of two palette indices, each row padded to four bytes: indices 0, 1 then 2, 3.
const std::vector<std::uint8_t> TwoByTwo8 = {0, 1, 0, 0, 2, 3, 0, 0};  // bottom row first
// Blue, green, red, grey as B, G, R, 0 entries.
const std::vector<std::uint32_t> FourColours = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};

// Both plug-ins accept QDIB; the first registered delivers, so the second is never even asked.
TEST_F(SpiDecode, FirstAcceptingPlugInDecodesAnEightBitPictureWithItsColours) {
    Register({"qt_first", "qt_second"});
    TBitmap bitmap;
    // Information and pixel blocks are delivered: a 2 × 2, 8-bit, uncompressed header with a
    // four-entry table.
    Decode(EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8), bitmap);
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(bitmap.Pixel(0, 1), RGBColor(0, 0, 255));  // bottom row first in the block
    // Bottom row indices 0 and 1 give blue and green; the top row's 2 and 3 give red and grey.
    EXPECT_EQ(bitmap.Pixel(1, 1), RGBColor(0, 255, 0));
    EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(255, 0, 0));
    EXPECT_EQ(bitmap.Pixel(1, 0), RGBColor(128, 128, 128));
    EXPECT_EQ(State("qt_first").GetPictureCalls, 1);
    EXPECT_EQ(State("qt_second").IsSupportedCalls, 0);
}

// qt_noentries is registered, yet the decode must go on to qt_second without failing.
TEST_F(SpiDecode, PlugInsWithoutDecodingEntriesArePassedOver) {
    Register({"qt_noentries", "qt_second"});
    ASSERT_EQ(FRegistry.PicPlugs().size(), 2u);
    TBitmap bitmap;
    Decode(EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8), bitmap);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(State("qt_second").GetPictureCalls, 1);
}

// GetPicture sums every byte from the end of the image up to the next 8192 boundary, so a zero sum
// shows that the registry passes a zero-padded buffer of whole 8 KB steps.
TEST_F(SpiDecode, PlugInIsCalledWithTheMemoryImageInWholeEightKilobyteSteps) {
    Register({"qt_first"});
    // Starts with QDIB, so IsSupported accepts; at 6 bytes it is under the plug-in's 16-byte
    // minimum, so GetPicture answers spiBrokenData.
    const std::vector<std::uint8_t> image{'Q', 'D', 'I', 'B', 0, 0};  // accepted, then too short to deliver
    TBitmap bitmap;
    EXPECT_THROW(Decode(image, bitmap), EPlugInRefusal);
    const QtPluginState s = State("qt_first");
    EXPECT_EQ(s.IsSupportedCalls, 1);
    EXPECT_TRUE(s.FileNameWasNull);
    // IsSupported saw the same address that GetPicture got as its buffer.
    EXPECT_EQ(s.IsSupportedData, s.Buffer);
    EXPECT_EQ(s.Length, 6);
    EXPECT_EQ(s.Flag, 1u);
    EXPECT_TRUE(s.ProgressWasNull);
    EXPECT_EQ(s.UserData, 0);
    EXPECT_EQ(s.TailSum, 0u);  // and, under AddressSanitizer, readable
}

// The 3 × 1 bitmap with a red pixel stands for a caller's earlier picture, which must survive.
TEST_F(SpiDecode, EmptyOrUnacceptedInputLeavesTheBitmapAlone) {
    Register({"qt_first"});
    TBitmap bitmap;
    bitmap.SetSize(3, 1);
    bitmap.SetPixel(1, 0, clRed);
    // A null image, an empty stream and an empty file must all return without calling any plug-in.
    FRegistry.DecodeMemory(nullptr, 0, bitmap);
    TMemoryStream empty;
    FRegistry.DecodeStream(empty, bitmap);
    const std::string emptyFile = FDir.Path("empty.qdb");
    WriteFile(emptyFile, "");
    FRegistry.DecodeFile(emptyFile, bitmap);
    EXPECT_EQ(State("qt_first").IsSupportedCalls, 0);
    // Four bytes that no plug-in accepts: one IsSupported call, no exception and no change to the
    // bitmap.
    Decode({'P', 'N', 'G', '?'}, bitmap);
    EXPECT_EQ(State("qt_first").IsSupportedCalls, 1);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Pixel(1, 0), clRed);
}

TEST_F(SpiDecode, StreamsAreReadFromTheirStartAndFilesThroughTheFileError) {
    Register({"qt_first"});
    const auto image = EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8);
    TMemoryStream stream;
    // DecodeStream must still decode the whole image, so it reads from the start rather than the
    // current position.
    stream.WriteBuffer(image.data(), image.size());  // left positioned at its end
    TBitmap bitmap;
    FRegistry.DecodeStream(stream, bitmap);
    EXPECT_EQ(bitmap.Width(), 2);

    const std::string path = FDir.Path("picture.qdb");
    stream.SaveToFile(path);
    TBitmap fromFile;
    FRegistry.DecodeFile(path, fromFile);
    // Pixel (1, 0) is the top-right one, index 3, grey.
    EXPECT_EQ(fromFile.Pixel(1, 0), RGBColor(128, 128, 128));

    const std::string missing = FDir.Path("missing.qdb");
    try {
        FRegistry.DecodeFile(missing, fromFile);
        FAIL() << "no error for a missing file";
    } catch (const EFOpenError& e) {
        // The file error names the full path that could not be opened.
        EXPECT_EQ(e.Message(), "ファイル " + missing + " は開けません");
    }
}

// A plug-in that accepts a picture and fails does not hide those after it:
// the next accepting one delivers. When none delivers, the refusal names
// every plug-in that accepted the picture, with its answer.
TEST_F(SpiDecode, APlugInThatFailsDoesNotHideTheNextOne) {
    // The catch-all accepts first and fails, qt_noentries is passed over, and qt_first delivers.
    Register({"qt_catchall", "qt_noentries", "qt_first"});
    TBitmap bitmap;
    Decode(EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8), bitmap);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(State("qt_catchall").GetPictureCalls, 1);
    EXPECT_EQ(State("qt_first").GetPictureCalls, 1);

    TBitmap untouched;
    try {
        // Flags 0 make a 16-byte image: qt_first accepts it, returns success and hands over no
        // blocks, so every accepting plug-in has failed.
        Decode(EchoImage(0, {}, {}), untouched);
        ADD_FAILURE() << "delivered";
    } catch (const EPlugInRefusal& e) {
        EXPECT_EQ(e.Message(),
                  "この画像を受け付けたプラグインは、どれも画像を返しませんでした。\nプラグイン " +
                      FDir.Path("qt_catchall.spi") +
                      " の GetPicture は画像を返しませんでした (結果コード 3、情報ブロックがありません)。\n"
                      "プラグイン " +
                      FDir.Path("qt_first.spi") +
                      " の GetPicture は画像を返しませんでした (情報ブロックがありません)。");
    }
    // A refused decode leaves the bitmap as it was, here still empty.
    EXPECT_TRUE(untouched.Empty());
    // A picture only the catch-all accepts: its answer alone.
    EXPECT_THROW(Decode({'J', 'U', 'N', 'K'}, untouched), EPlugInRefusal);
}

TEST_F(SpiDecode, ACatchAllPlugInDoesNotHideIfBmp) {
    TStringList paths;
    // The catch-all is registered before the real BMP plug-in so that its failure comes first.
    paths.Add(Install(FDir, "qt_catchall", "catchall.spi"));
    const std::string ifbmp = FDir.Path("ifbmp.spi");
    std::filesystem::copy_file(IfBmpPath(), std::filesystem::u8path(ifbmp));
    paths.Add(ifbmp);
    FRegistry.RegisterPlugIns(paths);
    ASSERT_EQ(FRegistry.PicPlugs().size(), 2u);
    // A minimal 1 × 1, 24-bit BMP: a 14-byte file header, the information header and one 4-byte
    // padded row.
    std::vector<std::uint8_t> bmp{'B', 'M'};
    const auto header = InfoHeader(1, 1, 24);
    // File size: header bytes plus three colour bytes and one byte of padding.
    Put32(bmp, static_cast<std::uint32_t>(14 + header.size() + 4));
    // The two reserved 16-bit fields, both zero.
    Put32(bmp, 0);
    // Offset of the pixel row, right after both headers.
    Put32(bmp, static_cast<std::uint32_t>(14 + header.size()));
    bmp.insert(bmp.end(), header.begin(), header.end());
    bmp.insert(bmp.end(), {0x10, 0x20, 0xF0, 0x00});  // blue, green, red, padding
    TBitmap bitmap;
    Decode(bmp, bitmap);
    ASSERT_EQ(bitmap.Width(), 1);
    // The bytes are stored blue, green, red, so they come back as red F0, green 20, blue 10.
    EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(0xF0, 0x20, 0x10));
}

// A header with no pixel block behind it is no picture: missing, freed,
// made-up or empty handles and short blocks are refusals that name the
// plug-in, the call and the cause, and leave the bitmap as it was.
TEST_F(SpiDecode, PixelBlocksThatAreNotThereAreRefusalsNamingThePlugIn) {
    Register({"qt_first"});
    // A 3 × 2, 24-bit picture needs 9 bytes a row, padded to 12, times two rows: 24 bytes.
    const std::vector<std::uint8_t> rows(24, 0x40);
    const struct {
        const char* what;
        std::vector<std::uint8_t> image;
        const char* cause;
    } cases[] = {
        {"no pixel handle", EchoImage(DeliverInfo, InfoHeader(3, 2, 24), {}), "画素ブロックがありません"},
        {"empty pixel block", EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), {}),
         "画素ブロックを参照できません"},
        {"freed pixel handle", EchoImage(DeliverInfo | DeliverBits | FreeBits, InfoHeader(3, 2, 24), rows),
         "画素ブロックを参照できません"},
        {"made-up pixel handle", EchoImage(DeliverInfo | MadeUpBits, InfoHeader(3, 2, 24), {}),
         "画素ブロックを参照できません"},
        {"rows one byte short",
         EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), std::vector<std::uint8_t>(23)),
         "画素ブロックは 23 バイトで、ヘッダーの 3 × 2 には 24 バイトが必要です"},
        {"no information handle", EchoImage(DeliverBits, {}, rows), "情報ブロックがありません"},
    };
    // Each message is this prefix, the case's cause and a closing ")。".
    const std::string head = "プラグイン " + FDir.Path("qt_first.spi") + " の GetPicture は画像を返しませんでした (";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap bitmap;
        // A lime 1 × 1 bitmap that every refusal must leave unchanged.
        bitmap.SetSize(1, 1);
        bitmap.SetPixel(0, 0, clLime);
        try {
            Decode(c.image, bitmap);
            ADD_FAILURE() << "delivered";
        } catch (const EPlugInRefusal& e) {
            EXPECT_EQ(e.Message(), head + c.cause + ")。");
        }
        EXPECT_EQ(bitmap.Width(), 1);
        EXPECT_EQ(bitmap.Pixel(0, 0), clLime);
    }
}

// A height of -2 marks top-down rows, so the same block as in the first decode test must come out
// vertically flipped: index 0, blue, at the top left and index 3, grey, at the bottom right.
TEST_F(SpiDecode, TopDownRowsAreTurnedTheRightWayUp) {
    Register({"qt_first"});
    TBitmap bitmap;
    Decode(EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, -2, 8, 0, FourColours), TwoByTwo8), bitmap);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(0, 0, 255));
    EXPECT_EQ(bitmap.Pixel(1, 1), RGBColor(128, 128, 128));
}

// Blocks that do not fit what they claim: each ends in a refusal with
// the bitmap untouched, and never a read outside a block.
TEST_F(SpiDecode, BlocksThatDoNotFitAreRefusals) {
    Register({"qt_first"});
    // Starts from a valid 2 × 2, 8-bit header with four colours and applies one edit to it.
    auto header = [](auto edit) {
        auto h = InfoHeader(2, 2, 8, 0, FourColours);
        edit(h);
        return h;
    };
    // Writes v little-endian at byte offset at; offset 0 is the header size, 14 the bit count and
    // 16 the compression, as in BITMAPINFOHEADER.
    auto set32 = [](std::vector<std::uint8_t>& h, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> info;
        std::vector<std::uint8_t> bits;
        std::uint32_t flags;
    } cases[] = {
        {"no information handle", {}, TwoByTwo8, DeliverBits},
        {"information handle that cannot be locked", {}, TwoByTwo8, DeliverInfo | DeliverBits},
        {"block shorter than a header", std::vector<std::uint8_t>(20, 0), TwoByTwo8, DeliverInfo | DeliverBits},
        {"header size past the block", header([&](auto& h) { set32(h, 0, 200); }), TwoByTwo8,
         DeliverInfo | DeliverBits},
        {"header size zero", header([&](auto& h) { set32(h, 0, 0); }), TwoByTwo8, DeliverInfo | DeliverBits},
        {"bit count 2", header([](auto& h) { h[14] = 2; }), TwoByTwo8, DeliverInfo | DeliverBits},
        {"4-bit run-length compression at 8 bits", header([&](auto& h) { set32(h, 16, 2); }), TwoByTwo8,
         DeliverInfo | DeliverBits},
        {"top-down run-length rows", InfoHeader(2, -2, 8, 1, FourColours), TwoByTwo8, DeliverInfo | DeliverBits},
        {"bit fields at 8 bits", header([&](auto& h) { set32(h, 16, 3); }), TwoByTwo8, DeliverInfo | DeliverBits},
        {"colour table past the block", InfoHeader(2, 2, 8, 0, FourColours, 5), TwoByTwo8, DeliverInfo | DeliverBits},
        {"no colours-used count, so 256 entries, in a short table", InfoHeader(2, 2, 8, 0, FourColours, 0), TwoByTwo8,
         DeliverInfo | DeliverBits},
        {"width zero", InfoHeader(0, 2, 24), std::vector<std::uint8_t>(16), DeliverInfo | DeliverBits},
        {"negative width", InfoHeader(-2, 2, 24), std::vector<std::uint8_t>(16), DeliverInfo | DeliverBits},
        {"height zero", InfoHeader(2, 0, 24), std::vector<std::uint8_t>(16), DeliverInfo | DeliverBits},
        {"too many pixels", InfoHeader(65536, 65536, 1), {}, DeliverInfo},
        {"pixel rows shorter than the header says", InfoHeader(3, 2, 24), std::vector<std::uint8_t>(23),
         DeliverInfo | DeliverBits},
    };
    // Each case starts from a fresh lime bitmap, so no case can hide behind an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap bitmap;
        bitmap.SetSize(1, 1);
        bitmap.SetPixel(0, 0, clLime);
        // The information handle that cannot be locked comes from DeliverInfo with an empty block;
        // 65536 × 65536 is 2^32 pixels, more than any 32-bit count holds.
        EXPECT_THROW(Decode(EchoImage(c.flags, c.info, c.bits), bitmap), EPlugInRefusal);
        EXPECT_EQ(bitmap.Width(), 1);
        EXPECT_EQ(bitmap.Pixel(0, 0), clLime);
    }
}

#ifndef _WIN32
// The portable allocator knows every block: after each decode, whatever its
// outcome, the plug-in's handles are gone, and the registry never named a handle
// the allocator no longer knew (a second unlock or free).
TEST_F(SpiDecode, DeliveredHandlesAreFreedExactlyOnce) {
    Register({"qt_first"});
    // A good picture, a 2-bit header, pixels without a header, an empty pixel block and 4 bytes
    // where 24 are needed: one success and four kinds of refusal.
    const std::vector<std::uint8_t> images[] = {
        EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8),
        EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 2), TwoByTwo8),
        EchoImage(DeliverBits, {}, TwoByTwo8),
        EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), {}),
        EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), std::vector<std::uint8_t>(4)),
    };
    for (const auto& image : images) {
        // The invalid-handle count is cumulative, so each image is measured against the count
        // taken just before it.
        const std::size_t invalidBefore = quirn::LocalInvalidHandleCount();
        TBitmap bitmap;
        try {
            // Success or refusal does not matter here; only the allocator's counts after the call
            // do.
            Decode(image, bitmap);
        } catch (const EPlugInRefusal&) {
        }
        EXPECT_EQ(quirn::LocalBlockCount(), 0u);
        EXPECT_EQ(quirn::LocalInvalidHandleCount(), invalidBefore);
    }
}
#endif

}  // namespace
