// The walk over a JPEG's coded data: files of many kinds made by
// libjpeg-turbo's cjpeg and ImageMagick (make-jpeg-variants.sh) must pass,
// the same files cut short must not, and small files made here byte by byte
// show restarts, stuffing and codes outside the tables. Natively each
// refusal is held against libjpeg-turbo's own reading of the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "plugins/common/JpegEntropy.h"
#ifdef QUIRN_WITH_LIBJPEG
#include "plugins/LibjpegReading.h"
#endif

using namespace quirn;
using plugin::CheckJpegScans;
using plugin::TJpegScans;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Variant(const std::string& name) {
    const std::string bytes = ReadBytes(std::string(QUIRN_JPEG_VARIANTS) + "/" + name);
    return Bytes(bytes.begin(), bytes.end());
}

TJpegScans Check(const Bytes& f) { return CheckJpegScans(f.data(), f.size()); }

// Where the coded data of each scan starts (after its header) and ends (at
// the next marker that is not a restart).
struct TScanData {
    std::size_t Begin, End;
};
std::vector<TScanData> ScanData(const Bytes& f) {
    std::vector<TScanData> scans;
    std::size_t at = 2;
    while (at + 4 <= f.size() && f[at + 1] != 0xD9) {
        const std::uint8_t marker = f[at + 1];
        at += 2 + (f[at + 2] << 8 | f[at + 3]);
        if (marker != 0xDA) continue;
        const std::size_t begin = at;
        while (at + 1 < f.size() && !(f[at] == 0xFF && f[at + 1] != 0 && (f[at + 1] & 0xF8) != 0xD0)) ++at;
        scans.push_back({begin, at});
    }
    return scans;
}

// A refusal of the walk must be one that libjpeg-turbo warns about too: it
// never refuses what the library reads cleanly.
void ExpectLibjpegAgreesWithRefusal([[maybe_unused]] const Bytes& f) {
#ifdef QUIRN_WITH_LIBJPEG
    EXPECT_NE(test::ReadWithLibjpeg(f.data(), f.size()), test::ELibjpegReading::Clean);
#endif
}

const char* const Sequential[] = {"420.jpg",
                                  "422.jpg",
                                  "440.jpg",
                                  "411.jpg",
                                  "444.jpg",
                                  "sampling-mixed.jpg",
                                  "grey.jpg",
                                  "rgb.jpg",
                                  "1x1.jpg",
                                  "1x1-444.jpg",
                                  "17x9-422.jpg",
                                  "33x65-420.jpg",
                                  "33x65-grey.jpg",
                                  "restart-row.jpg",
                                  "restart-block.jpg",
                                  "restart-5-blocks-odd.jpg",
                                  "optimize.jpg",
                                  "q100.jpg",
                                  "q100-444-optimize.jpg",
                                  "q10.jpg",
                                  "scans-each.jpg",
                                  "scans-each-mixed.jpg",
                                  "scans-two.jpg",
                                  "im-422.jpg",
                                  "im-cmyk.jpg"};

TEST(JpegEntropy, SequentialFilesOfEveryKindAreComplete) {
    for (const char* name : Sequential) {
        SCOPED_TRACE(name);
        const Bytes f = Variant(name);
        ASSERT_GT(f.size(), 100u);
        EXPECT_EQ(Check(f), TJpegScans::Complete);
#ifdef QUIRN_WITH_LIBJPEG
        EXPECT_EQ(test::ReadWithLibjpeg(f.data(), f.size()), test::ELibjpegReading::Clean);
#endif
    }
}

// Cut anywhere from the first scan's data to its last byte, with or without
// the end marker put back: a scan ends early, or one never comes.
TEST(JpegEntropy, SequentialFilesCutShortAreRefused) {
    for (const char* name : Sequential) {
        SCOPED_TRACE(name);
        const Bytes f = Variant(name);
        const std::vector<TScanData> scans = ScanData(f);
        ASSERT_FALSE(scans.empty());
        const std::size_t first = scans.front().Begin, last = scans.back().End;
        ASSERT_EQ(last, f.size() - 2);  // cjpeg ends every file with its end marker
        for (std::size_t cut : {first + 1, first + (last - first) / 4, first + (last - first) / 2,
                                first + (last - first) * 3 / 4, last - 1}) {
            for (bool endMarker : {true, false}) {
                SCOPED_TRACE(testing::Message() << "cut at " << cut << (endMarker ? " with" : " without") << " EOI");
                Bytes cutShort(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut));
                if (endMarker) cutShort.insert(cutShort.end(), {0xFF, 0xD9});
                const TJpegScans found = Check(cutShort);
                EXPECT_TRUE(found == TJpegScans::CutShort || found == TJpegScans::ScanMissing);
                if (found == TJpegScans::CutShort) ExpectLibjpegAgreesWithRefusal(cutShort);
            }
        }
    }
}

// The last byte of one scan's data taken out, everything after it kept:
// the encoder writes a byte only when a block needs some of its bits, so
// this finds a block count too small for any scan.
TEST(JpegEntropy, ScanMissingItsLastByteIsRefused) {
    for (const char* name : Sequential) {
        const Bytes f = Variant(name);
        for (const TScanData& scan : ScanData(f)) {
            SCOPED_TRACE(testing::Message() << name << ", scan data at " << scan.Begin);
            Bytes cut = f;
            cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(scan.End) - 1);
            EXPECT_EQ(Check(cut), TJpegScans::CutShort);
            ExpectLibjpegAgreesWithRefusal(cut);
        }
    }
}

// One scan per component, the file cut after the first with its end marker
// put back: every scan there is whole, but two components have none.
TEST(JpegEntropy, SequentialFileWithoutItsLaterScansIsRefused) {
    const Bytes f = Variant("scans-each.jpg");
    const std::vector<TScanData> scans = ScanData(f);
    ASSERT_EQ(scans.size(), 3u);
    Bytes firstScanOnly(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(scans[0].End));
    firstScanOnly.insert(firstScanOnly.end(), {0xFF, 0xD9});
    EXPECT_EQ(Check(firstScanOnly), TJpegScans::ScanMissing);
}

TEST(JpegEntropy, ProgressiveAndArithmeticFilesAreLeftToTheDecoder) {
    for (const char* name : {"left-progressive.jpg", "left-arithmetic.jpg", "left-progressive-arithmetic.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes f = Variant(name);
        ASSERT_GT(f.size(), 100u);
        EXPECT_EQ(Check(f), TJpegScans::NotFollowed);
    }
}

// An 8-pixel-high greyscale file of width pixels whose DC table has one
// code, "0", for dcCategory and whose AC table has one, "0", for the end of
// block; restart every restartInterval blocks (0: none); data as given.
Bytes TinyJpeg(int width, int restartInterval, int dcCategory, const Bytes& data) {
    Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    f.insert(f.end(), 64, 1);
    const auto w = static_cast<std::uint8_t>(width);
    f.insert(f.end(), {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, w, 1, 1, 0x11, 0});
    for (int table : {0x00, 0x10}) {
        f.insert(f.end(), {0xFF, 0xC4, 0x00, 0x14, static_cast<std::uint8_t>(table), 1});
        f.insert(f.end(), 15, 0);
        f.push_back(table ? 0x00 : static_cast<std::uint8_t>(dcCategory));
    }
    if (restartInterval) f.insert(f.end(), {0xFF, 0xDD, 0x00, 0x04, 0, static_cast<std::uint8_t>(restartInterval)});
    f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0});
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

TEST(JpegEntropy, HandMadeCodedData) {
    struct TCase {
        const char* What;
        int Width, RestartInterval, DcCategory;
        Bytes Data;
        TJpegScans Expected;
    };
    const TCase cases[] = {
        {"one block, padded with ones", 8, 0, 0, {0x3F}, TJpegScans::Complete},
        {"four blocks in one byte", 32, 0, 0, {0x00}, TJpegScans::Complete},
        {"a fifth block is missing", 40, 0, 0, {0x00}, TJpegScans::CutShort},
        {"fill bytes before the end marker", 8, 0, 0, {0x3F, 0xFF, 0xFF}, TJpegScans::Complete},
        // "0", 15 ones of the DC difference, "0": the second byte is a
        // stuffed FF, and without its zero it reads as a marker.
        {"a stuffed FF", 8, 0, 15, {0x7F, 0xFF, 0x00, 0x7F}, TJpegScans::Complete},
        {"an FF not stuffed", 8, 0, 15, {0x7F, 0xFF, 0x7F}, TJpegScans::CutShort},
        {"a code in no table", 8, 0, 0, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, TJpegScans::BadCode},
        {"a restart between two blocks", 16, 1, 0, {0x3F, 0xFF, 0xD0, 0x3F}, TJpegScans::Complete},
        {"a restart of the wrong number", 16, 1, 0, {0x3F, 0xFF, 0xD5, 0x3F}, TJpegScans::Complete},
        {"stray bytes before a restart", 16, 1, 0, {0x3F, 0x12, 0xFF, 0xD0, 0x3F}, TJpegScans::Complete},
        {"no restart where one is due", 16, 1, 0, {0x0F}, TJpegScans::CutShort},
        {"the end marker where a restart is due", 16, 1, 0, {0x3F}, TJpegScans::CutShort},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const Bytes f = TinyJpeg(c.Width, c.RestartInterval, c.DcCategory, c.Data);
        EXPECT_EQ(Check(f), c.Expected);
        if (c.Expected == TJpegScans::CutShort) ExpectLibjpegAgreesWithRefusal(f);
#ifdef QUIRN_WITH_LIBJPEG
        if (c.Expected == TJpegScans::Complete) {
            EXPECT_NE(test::ReadWithLibjpeg(f.data(), f.size()), test::ELibjpegReading::Failed);
        }
#endif
    }
}

// Headers the walk does not follow leave the file to the decoder, even
// when its data is plainly short.
TEST(JpegEntropy, HeadersItCannotFollowAreLeftToTheDecoder) {
    const Bytes good = TinyJpeg(40, 0, 0, {0x00});  // a block short
    struct TEdit {
        const char* What;
        std::size_t At;
        std::uint8_t Value;
    };
    const std::size_t frame = 7 + 64, scan = frame + 13 + 2 * 22;
    const TEdit edits[] = {
        {"height given later", frame + 6, 0},
        {"progressive frame", frame + 1, 0xC2},
        {"sampling factor 5", frame + 11, 0x51},
        {"DC table of class 2", frame + 13 + 4, 0x20},
        {"scan of a component the frame lacks", scan + 5, 7},
        {"scan naming AC table 4", scan + 6, 0x04},
    };
    ASSERT_EQ(Check(good), TJpegScans::CutShort);
    for (const TEdit& e : edits) {
        SCOPED_TRACE(e.What);
        Bytes f = good;
        f[e.At] = e.Value;
        EXPECT_EQ(Check(f), TJpegScans::NotFollowed);
    }
}

}  // namespace
