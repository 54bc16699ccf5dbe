// The bundled format plug-ins (ifwic.spi on Windows; ifjpeg, ifgif, iftiff
// and ifwebp natively) read pictures that ImageMagick wrote as ImageMagick
// reads them, through the registry, from the plug-in folder the programs use.
// Damaged, truncated and oversized files end in a clear failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/process/Module.h"
#include "spi/LoadedPlugIn.h"
#include "spi/SPILib.h"
#include "tests/PictureFiles.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;

namespace {

std::string Picture(const std::string& name) { return std::string(QUIRN_TEST_PICTURES) + "/" + name; }

std::vector<std::uint8_t> Bytes(const std::string& path) {
    const std::string text = FileBytes(path);
    return {text.begin(), text.end()};
}

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ImageMagick's reading of a picture, written beside it at build time.
struct TReference {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb;  // top row first
};

bool ReadPpm(const std::string& path, TReference& ref) {
    const std::string bytes = FileBytes(path);
    int maxValue = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &ref.Width, &ref.Height, &maxValue, &used) != 3 || maxValue != 255)
        return false;
    const std::size_t size = static_cast<std::size_t>(ref.Width) * ref.Height * 3;
    if (bytes.size() < static_cast<std::size_t>(used) + 1 + size) return false;
    ref.Rgb.assign(bytes.begin() + used + 1, bytes.begin() + used + 1 + static_cast<std::ptrdiff_t>(size));
    return true;
}

struct TDifference {
    int Max = 0;
    double Mean = 0;
};

TDifference Compare(const TBitmap& bitmap, const TReference& ref) {
    TDifference d;
    double sum = 0;
    for (int y = 0; y < ref.Height; ++y)
        for (int x = 0; x < ref.Width; ++x) {
            const std::uint8_t* p = &ref.Rgb[(static_cast<std::size_t>(y) * ref.Width + x) * 3];
            const auto c = static_cast<std::uint32_t>(bitmap.Pixel(x, y));
            for (int diff : {std::abs(RValue(c) - p[0]), std::abs(GValue(c) - p[1]), std::abs(BValue(c) - p[2])}) {
                d.Max = std::max(d.Max, diff);
                sum += diff;
            }
        }
    d.Mean = sum / (3.0 * ref.Width * ref.Height);
    return d;
}

class FormatPlugins : public ::testing::Test {
protected:
    FormatPlugins() { FRegistry.LoadPlugIns(spitest::IfBmpPath().parent_path().string() + PathDelimiter()); }

    // Decodes as the program loads pictures: through the registry, then 24 bits.
    void Decode(const std::string& path, TBitmap& bitmap) {
        FRegistry.DecodeFile(path, bitmap);
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    }

    TSpiLib32 FRegistry{nullptr};
};

#ifdef _WIN32
constexpr bool Windows = true;
#else
constexpr bool Windows = false;
#endif

struct TCase {
    const char* file;
    int maxDifference;  // largest difference of a channel from ImageMagick's reading
    double maxMean;     // mean difference per channel
    bool onWindows, natively;
};

// Native plug-ins use the libraries ImageMagick uses: exact, but for 16-bit
// TIFF, which libtiff cuts to 8 bits where ImageMagick rounds. WIC turns
// CMYK into RGB its own way too (up to 2 apart under Wine). WIC under Wine decodes
// 4:2:0 JPEG chroma with other upsampling: up to about 17 apart on edges,
// mean under 1.
constexpr int Jpeg = Windows ? 1 : 0;
const TCase Cases[] = {
    {"jpeg-444.jpg", Jpeg, 0.5, true, true},   {"jpeg-progressive.jpg", Jpeg, 0.5, true, true},
    {"jpeg-grey.jpg", Jpeg, 0.5, true, true},  {"jpeg-cmyk.jpg", Windows ? 2 : 0, 0.5, true, true},
    {"jpeg-exif2.jpg", Jpeg, 0.5, true, true}, {"jpeg-exif3.jpg", Jpeg, 0.5, true, true},
    {"jpeg-exif4.jpg", Jpeg, 0.5, true, true}, {"jpeg-exif5.jpg", Jpeg, 0.5, true, true},
    {"jpeg-exif6.jpg", Jpeg, 0.5, true, true}, {"jpeg-exif7.jpg", Jpeg, 0.5, true, true},
    {"jpeg-exif8.jpg", Jpeg, 0.5, true, true}, {"gif-transparent.gif", 0, 0, true, true},
    {"gif-animated.gif", 0, 0, true, true},    {"gif-many.gif", 0, 0, true, true},
    {"tiff-8.tif", 0, 0, true, true},          {"tiff-16.tif", 1, 1.0, true, true},
    {"tiff-lzw.tif", 0, 0, true, true},        {"icon-alpha.ico", 0, 0, true, true},
    {"webp-lossless.webp", 0, 0, false, true},
};

TEST_F(FormatPlugins, PicturesDecodeAsImageMagickReadsThem) {
    for (const TCase& c : Cases) {
        if (!(Windows ? c.onWindows : c.natively)) continue;
        SCOPED_TRACE(c.file);
        TReference ref;
        const std::string name(c.file);
        ASSERT_TRUE(ReadPpm(Picture(name.substr(0, name.rfind('.')) + ".ppm"), ref));
        TBitmap bitmap;
        Decode(Picture(c.file), bitmap);
        ASSERT_EQ(bitmap.Width(), ref.Width);
        ASSERT_EQ(bitmap.Height(), ref.Height);
        const TDifference d = Compare(bitmap, ref);
        EXPECT_LE(d.Max, c.maxDifference);
        EXPECT_LE(d.Mean, c.maxMean);
        std::printf("%-22s largest difference %3d, mean %.3f\n", c.file, d.Max, d.Mean);
    }
}

TEST_F(FormatPlugins, ChromaHalvedJpegIsCloseOnAverage) {
    TReference ref;
    ASSERT_TRUE(ReadPpm(Picture("jpeg-420.ppm"), ref));
    TBitmap bitmap;
    Decode(Picture("jpeg-420.jpg"), bitmap);
    ASSERT_EQ(bitmap.Width(), ref.Width);
    ASSERT_EQ(bitmap.Height(), ref.Height);
    const TDifference d = Compare(bitmap, ref);
    std::printf("jpeg-420.jpg           largest difference %3d, mean %.3f\n", d.Max, d.Mean);
    if (Windows) {
        EXPECT_LT(d.Mean, 1.0);
    } else {
        EXPECT_EQ(d.Max, 0);  // the same libjpeg-turbo as ImageMagick
    }
}

// Headers edited to claim a huge picture (tens of thousands of pixels each
// way): declined before anything that size is allocated.
void Put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v, bool bigEndian) {
    f.at(at + (bigEndian ? 1 : 0)) = static_cast<std::uint8_t>(v);
    f.at(at + (bigEndian ? 0 : 1)) = static_cast<std::uint8_t>(v >> 8);
}

std::vector<std::uint8_t> HugeJpeg() {
    std::vector<std::uint8_t> f = Bytes(Picture("jpeg-444.jpg"));
    for (std::size_t i = 2; i + 9 < f.size(); ++i)
        if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
            Put16(f, i + 5, 60000, true);
            Put16(f, i + 7, 60000, true);
            return f;
        }
    return {};
}

std::vector<std::uint8_t> HugeGif() {
    std::vector<std::uint8_t> f = Bytes(Picture("gif-animated.gif"));
    std::size_t at = 13 + ((f.at(10) & 0x80) ? 3u << (1 + (f[10] & 7)) : 0);
    while (at < f.size() && f[at] == 0x21) {  // extension blocks: label, then sub-blocks up to an empty one
        at += 2;
        while (at < f.size() && f[at] != 0) at += 1 + f[at];
        ++at;
    }
    if (at + 9 > f.size() || f[at] != 0x2C) return {};
    Put16(f, at + 5, 65535, false);
    Put16(f, at + 7, 65535, false);
    return f;
}

std::vector<std::uint8_t> HugeTiff() {
    std::vector<std::uint8_t> f = Bytes(Picture("tiff-8.tif"));
    if (f.size() < 8 || f[0] != 'I') return {};
    const std::size_t ifd = f[4] | f[5] << 8 | f[6] << 16 | static_cast<std::size_t>(f[7]) << 24;
    const std::size_t entries = f.at(ifd) | f.at(ifd + 1) << 8;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        const std::uint32_t tag = f.at(entry) | f.at(entry + 1) << 8;
        if (tag == 256 || tag == 257) Put16(f, entry + 8, 65535, false);
    }
    return f;
}

std::vector<std::uint8_t> HugeWebp() {
    std::vector<std::uint8_t> f = Bytes(Picture("webp-lossless.webp"));
    if (f.size() < 25 || f[20] != 0x2F) return {};  // the lossless header: 14 bits each of width - 1, height - 1
    f[21] = f[22] = 0xFF;
    f[23] = 0xFF;
    f[24] = static_cast<std::uint8_t>((f[24] & 0xF0) | 0x0F);
    return f;
}

TEST_F(FormatPlugins, DamagedTruncatedAndHugePicturesFailClearly) {
    TempDir dir;
    for (const TCase& c : Cases) {
        if (!(Windows ? c.onWindows : c.natively)) continue;
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> good = Bytes(Picture(c.file));
        TReference ref;
        const std::string name(c.file);
        ASSERT_TRUE(ReadPpm(Picture(name.substr(0, name.rfind('.')) + ".ppm"), ref));

        // Cut in half: the refusal (or, where the header did not fit,
        // no picture), never a picture with rows made up.
        const std::string cut = dir.Path("cut" + name.substr(name.rfind('.')));
        Save(cut, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
        TBitmap bitmap;
        try {
            FRegistry.DecodeFile(cut, bitmap);
        } catch (const EPlugInRefusal&) {
        }
        // The first of two thousand frames lies whole in the first half: it is shown.
        EXPECT_EQ(bitmap.Empty(), name != "gif-many.gif") << "truncated";

        // Scrambled bytes through the second half: whatever comes out has the
        // header's size, or nothing comes.
        std::vector<std::uint8_t> scrambled = good;
        for (std::size_t i = good.size() / 2; i < good.size(); i += 7) scrambled[i] ^= 0x5A;
        const std::string damaged = dir.Path("damaged" + name.substr(name.rfind('.')));
        Save(damaged, scrambled);
        TBitmap damagedBitmap;
        try {
            FRegistry.DecodeFile(damaged, damagedBitmap);
        } catch (const EPlugInRefusal&) {
        }
        if (!damagedBitmap.Empty() && name.find("exif") == std::string::npos) {
            EXPECT_EQ(damagedBitmap.Width(), ref.Width);
            EXPECT_EQ(damagedBitmap.Height(), ref.Height);
        }
    }

    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> huge = {
        {"huge.jpg", HugeJpeg()}, {"huge.gif", HugeGif()}, {"huge.tif", HugeTiff()}};
    if (!Windows) huge.emplace_back("huge.webp", HugeWebp());
    for (const auto& [file, bytes] : huge) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir.Path(file);
        Save(path, bytes);
        TBitmap bitmap;
        EXPECT_THROW(FRegistry.DecodeFile(path, bitmap), EPlugInRefusal);
        EXPECT_TRUE(bitmap.Empty());
    }
}

// JPEG files whose data does not hold what they declare (made from
// jpeg-444.jpg by make-hostile-pictures.py): half a picture with its end
// marker put back (corrupt data, which the library only warns about), and
// the picture of a few kilobytes with a header that claims 8192 x 8192
// (refused before its pixels are allocated). Neither is a picture. Wine's
// WIC decoder only warns about the half picture's data; the WIC plug-in
// walks the coded data itself first.
TEST_F(FormatPlugins, JpegDataThatCannotHoldItsPictureIsRefused) {
    for (const char* file : {"jpeg-half-end.jpg", "jpeg-claims-8192.jpg"}) {
        SCOPED_TRACE(file);
        const std::string path = Picture(std::string("hostile/") + file);
        ASSERT_TRUE(FileExists(path));
        TBitmap bitmap;
        EXPECT_THROW(FRegistry.DecodeFile(path, bitmap), EPlugInRefusal);
        EXPECT_TRUE(bitmap.Empty());
    }
}

// A sequential JPEG of one scan per component, cut after its first scan
// with the end marker put back, holds one component of three: libjpeg-turbo
// would show the others grey without a word. Every bundled plug-in refuses
// it; the whole file decodes.
TEST_F(FormatPlugins, SequentialJpegWithoutItsLaterScansIsRefused) {
    const std::vector<std::uint8_t> whole = Bytes(std::string(QUIRN_JPEG_VARIANTS) + "/scans-each.jpg");
    std::vector<std::size_t> scans;  // where each start-of-scan marker stands
    for (std::size_t i = 0; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_EQ(scans.size(), 3u);
    std::vector<std::uint8_t> firstScan(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scans[1]));
    firstScan.push_back(0xFF);
    firstScan.push_back(0xD9);
    TempDir dir;
    Save(dir.Path("first-scan.jpg"), firstScan);
    TBitmap bitmap;
    EXPECT_THROW(FRegistry.DecodeFile(dir.Path("first-scan.jpg"), bitmap), EPlugInRefusal);
    EXPECT_TRUE(bitmap.Empty());
    Save(dir.Path("whole.jpg"), whole);
    EXPECT_NO_THROW(Decode(dir.Path("whole.jpg"), bitmap));
    EXPECT_FALSE(bitmap.Empty());
}

// Good JPEG files of every kind the encoders write (every sampling, odd
// sizes, restart intervals, optimised tables, one scan per component,
// progressive, arithmetic coding; tests/plugins/make-jpeg-variants.sh) all
// decode: the checks made before the decoder sees a file refuse none.
TEST_F(FormatPlugins, JpegFilesOfEveryKindDecode) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUIRN_JPEG_VARIANTS)) {
        if (entry.path().extension() != ".jpg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        TBitmap bitmap;
        EXPECT_NO_THROW(Decode(entry.path().string(), bitmap));
        EXPECT_FALSE(bitmap.Empty());
    }
    EXPECT_GE(files, 28);
}

// Pictures made to cost a decoder time (tests/spi/make-hostile-pictures.py).
// A progressive JPEG of 2660 scans, above the bound of 1000 that the JPEG
// plug-ins keep, is refused (through WIC, before Wine's decoder sees it);
// the same picture in 950 scans is read, so the count alone decides. A GIF
// of a thousand frames gives its first.
TEST_F(FormatPlugins, ThousandsOfScansAreRefusedAThousandFramesGiveTheFirst) {
    const auto hostile = [](const std::string& name) { return Picture("hostile/" + name); };
    const auto expectPlain = [](const TBitmap& bitmap, int size, TColor colour) {
        ASSERT_EQ(bitmap.Width(), size);
        ASSERT_EQ(bitmap.Height(), size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) EXPECT_EQ(bitmap.Pixel(x, y), colour) << x << "," << y;
    };
    TBitmap within;
    Decode(hostile("jpeg-scans-950.jpg"), within);
    expectPlain(within, 16, RGBColor(128, 128, 128));

    TBitmap beyond;
    EXPECT_THROW(FRegistry.DecodeFile(hostile("jpeg-scans-2660.jpg"), beyond), EPlugInRefusal);
    EXPECT_TRUE(beyond.Empty());

    TBitmap frames;
    Decode(hostile("gif-frames-1000.gif"), frames);
    expectPlain(frames, 2, clBlack);
}

// BMP files and icons whose headers claim more than their data holds give
// no picture: above the plug-ins' bound ifbmp does not take the file for a
// BMP at all; a few bytes for 8000 x 8000 pixels it refuses.
TEST_F(FormatPlugins, BmpFilesAndIconsClaimingMoreThanTheirDataGiveNoPicture) {
    const struct {
        const char* file;
        bool refused;  // accepted, then refused; else accepted by no plug-in
    } cases[] = {
        {"bmp-claims-30000.bmp", false}, {"bmp-claims-8000.bmp", true}, {"bmp-icon-png-claims-8000.ico", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Picture(std::string("hostile/") + c.file);
        ASSERT_TRUE(FileExists(path));
        TBitmap bitmap;
        bool refused = false;
        try {
            FRegistry.DecodeFile(path, bitmap);
        } catch (const EPlugInRefusal&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_TRUE(bitmap.Empty());
    }
}

// The plug-ins tell formats by their first bytes, whatever the file name,
// and name what they read in their patterns.
TEST_F(FormatPlugins, HeadersNotNamesChooseThePlugIn) {
    const std::string filter = FRegistry.PFilter();
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.gif", "*.tif", "*.tiff", "*.bmp"})
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern << " in " << filter;
    EXPECT_NE(filter.find("*.ico"), std::string::npos) << filter;               // ifbmp's, on every system
    EXPECT_EQ(filter.find("*.webp") != std::string::npos, !Windows) << filter;  // Wine has no WebP decoder

    // Each picture is accepted by exactly one plug-in, asked with a wrong name.
    for (const TCase& c : Cases) {
        if (!(Windows ? c.onWindows : c.natively)) continue;
        SCOPED_TRACE(c.file);
        std::vector<std::uint8_t> head = Bytes(Picture(c.file));
        head.resize(std::max<std::size_t>(head.size(), 2048) + 8192, 0);
        int accepting = 0;
        for (const auto& plug : FRegistry.PicPlugs()) {
            const auto& loaded = dynamic_cast<const TLoadedPicPlug&>(*plug);
            if (loaded.IsSupported && loaded.IsSupported("picture.bmp", reinterpret_cast<std::uintptr_t>(head.data())))
                ++accepting;
        }
        EXPECT_EQ(accepting, 1);
    }
    // A JPEG saved under a GIF's name still decodes as a JPEG.
    TempDir dir;
    const std::string renamed = dir.Path("photo.gif");
    Save(renamed, Bytes(Picture("jpeg-444.jpg")));
    TBitmap bitmap;
    FRegistry.DecodeFile(renamed, bitmap);
    EXPECT_EQ(bitmap.Width(), 70);
}

}  // namespace
