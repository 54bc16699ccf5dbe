// ifbmp.spi: BMP files of every kind it reads, written here, decode through
// the registry to the pixels they were made from, and (natively) to the pixels
// ImageMagick reads from the same files; files written by ImageMagick decode
// as ImageMagick decodes them. Damaged files are declined or end in a
// refusal, never in a crash. The exports are also called directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

#include "imaging/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/process/Module.h"
#include "platform/files/Streams.h"
#include "spi/SPILib.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using spitest::Put16;
using spitest::Put32;
using testdib::PackField;

namespace {

// An odd width leaves padding at the end of most stored rows: at 8 bits the 13 bytes of a row take
// a stride of 16, and at 24 bits 39 bytes become 40.
constexpr int W = 13;
constexpr int H = 5;

// Colours with every channel 0 or 255 survive 5- and 6-bit fields exactly.
const TColor Plain[] = {clRed, clLime, clBlue, clWhite, clBlack, clYellow, clFuchsia, clAqua};
// Used by every kind except the 16-bit ones, for which Colours picks Plain; palette kinds take
// their first k.colours entries in order.
const TColor Rich[] = {RGBColor(12, 200, 77), RGBColor(255, 128, 0),   RGBColor(1, 2, 3),    RGBColor(90, 90, 250),
                       RGBColor(0, 0, 0),     RGBColor(255, 255, 255), RGBColor(7, 77, 177), RGBColor(200, 30, 130)};

// One BMP variant that WriteBmp writes and whose decoded pixels Expected predicts.
struct TKind {
    const char* name;
    int bits;
    std::uint32_t compression;           // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    std::array<std::uint32_t, 4> masks;  // red, green, blue, alpha
    // 12 selects the core header with 16-bit width and height and no compression field; above 40
    // the header is filled up with zeros to this size.
    std::uint32_t headerSize;
    // Written as a negative height, with the top row stored first.
    bool topDown;
    int colours;  // palette size for 1 to 8 bits
};

const TColor* Colours(const TKind& k) { return k.bits == 16 ? Plain : Rich; }
int IndexAt(const TKind& k, int x, int y) {
    // Palette kinds cycle through their own entries and the others through all 8 table colours;
    // for example, x 5, y 1 at 8 colours gives (2 + 3) % 8 = 5, and at 2 colours it gives 1.
    const int n = k.bits <= 8 ? k.colours : 8;
    return (x / 2 + y * 3) % n;  // runs of two, so that run-length data has runs
}
// Palette kinds write their colour table from the same list, so an index and its expected colour
// always agree.
TColor Expected(const TKind& k, int x, int y) { return Colours(k)[IndexAt(k, x, y)]; }

// One row of run-length data: runs of equal pixels, and stretches without
// runs stored as they are.
void EncodeRleRow(const std::vector<int>& row, bool four, std::vector<std::uint8_t>& out) {
    std::size_t x = 0;
    while (x < row.size()) {
        // A run is capped at 255 because its count is stored in one byte.
        std::size_t run = 1;
        while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
        // A stored-as-is stretch needs at least 3 pixels, since 0 followed by 0, 1 or 2 means end
        // of line, end of bitmap or a move; so a lone pixel among the last two is written as a run
        // of one.
        if (run >= 2 || row.size() - x < 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            // In run-length 4-bit data a run alternates the two nibbles, so both hold the index to
            // repeat a single colour.
            out.push_back(static_cast<std::uint8_t>(four ? row[x] << 4 | row[x] : row[x]));
            x += run;
            continue;
        }
        std::size_t n = 1;  // pixels up to the next run
        while (x + n < row.size() && !(x + n + 1 < row.size() && row[x + n] == row[x + n + 1])) ++n;
        // For the row 1 2 3 4 4 this gives 0, 3, the bytes 1 2 3 and a pad byte, and then the run
        // 2, 4.
        if (n < 3) n = 3 > row.size() - x ? row.size() - x : 3;
        // The 0 escape and the pixel count introduce the literal stretch.
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) {
            if (!four) bytes.push_back(static_cast<std::uint8_t>(row[x + i]));
            else if (i % 2 == 0) bytes.push_back(static_cast<std::uint8_t>(row[x + i] << 4));
            else bytes.back() |= static_cast<std::uint8_t>(row[x + i]);
        }
        // Literal data is padded to an even byte count.
        if (bytes.size() % 2) bytes.push_back(0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        x += n;
    }
    // Every row ends with an end-of-line escape, the last one included.
    out.push_back(0);
    out.push_back(0);
}

// A BMP file: the file header, the information block, the pixel rows.
std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> file{'B', 'M'};
    // The 14-byte file header: total size, four reserved zero bytes, and the pixel offset, which
    // lies just past the header block and its colour table.
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<std::uint8_t> WriteBmp(const TKind& k) {
    const bool core = k.headerSize == 12;
    std::vector<std::uint8_t> info;
    Put32(info, k.headerSize);
    if (core) {
        Put16(info, W);
        Put16(info, H);
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(k.bits));
    } else {
        Put32(info, W);
        // Negative height marks top-down storage.
        Put32(info, static_cast<std::uint32_t>(k.topDown ? -H : H));
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(k.bits));
        Put32(info, k.compression);
        // Image size 0, horizontal resolution 2835 per metre, vertical 0.
        for (int i = 0; i < 3; ++i) Put32(info, i == 1 ? 2835 : 0);
        // The colour count equals the entries written, so the colour table ends exactly where the
        // pixels begin.
        Put32(info, k.bits <= 8 ? static_cast<std::uint32_t>(k.colours) : 0);
        Put32(info, 0);
        // The masks go straight after the first 40 bytes, where V4, V5 and 56-byte headers keep
        // them, so the padding below leaves them in place.
        if (k.compression == 3 || k.compression == 6)
            for (std::size_t i = 0; i < (k.compression == 6 ? 4u : 3u); ++i) Put32(info, k.masks[i]);
        // An OS/2 2.x header of 64 bytes gets its 24 extra bytes as zeros.
        if (k.headerSize > 40) info.resize(k.headerSize, 0);
    }
    if (k.bits <= 8) {
        // A core header's table always has 2^bits entries of 3 bytes (256 for the 8-bit core
        // kind); the others have k.colours entries of 4 bytes, and any entries past the listed
        // colours are black.
        const int entries = core ? 1 << k.bits : k.colours;
        for (int i = 0; i < entries; ++i) {
            const auto c = static_cast<std::uint32_t>(i < k.colours ? Colours(k)[i] : 0);
            // Table entries are stored blue, green, red.
            info.push_back(BValue(c));
            info.push_back(GValue(c));
            info.push_back(RValue(c));
            if (!core) info.push_back(0);
        }
    }
    std::vector<std::uint8_t> pixels;
    // Rows are padded to a multiple of 4 bytes: at 1 bit, 13 bits take 4 bytes.
    const std::size_t stride = static_cast<std::size_t>((W * k.bits + 31) / 32 * 4);
    for (int stored = 0; stored < H; ++stored) {
        // Bottom-up files store the bottom row first.
        const int y = k.topDown ? stored : H - 1 - stored;
        // Run-length rows are encoded at their own length and have no stride padding.
        if (k.compression == 1 || k.compression == 2) {
            std::vector<int> row;
            for (int x = 0; x < W; ++x) row.push_back(IndexAt(k, x, y));
            EncodeRleRow(row, k.compression == 2, pixels);
            continue;
        }
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < W; ++x) {
            const int index = IndexAt(k, x, y);
            const auto c = static_cast<std::uint32_t>(Expected(k, x, y));
            // The 5-5-5 kind uses no compression and writes no masks, but its listed masks are the
            // standard ones, so packing with them gives the layout readers assume.
            const bool masked = k.bits == 16 || k.bits == 32;
            // Half transparent where there is an alpha field: readers drop it.
            const std::uint32_t alpha = k.masks[3] ? PackField(0x80, k.masks[3]) : 0;
            const std::uint32_t v = masked ? PackField(RValue(c), k.masks[0]) | PackField(GValue(c), k.masks[1]) |
                                                 PackField(BValue(c), k.masks[2]) | alpha
                                           : 0;
            switch (k.bits) {
                // The leftmost pixel takes the high bit.
                case 1: row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8)); break;
                // The even pixel goes in the high nibble.
                case 4: row[x / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4)); break;
                case 8: row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index); break;
                case 24:
                    row[3 * x] = BValue(c);
                    row[3 * x + 1] = GValue(c);
                    row[3 * x + 2] = RValue(c);
                    break;
                // 16 and 32 bits: the packed value as little-endian bytes.
                default:
                    for (int i = 0; i < k.bits / 8; ++i)
                        row[static_cast<std::size_t>(k.bits / 8 * x + i)] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // End of bitmap after the last row's end of line.
    if (k.compression == 1 || k.compression == 2) {
        pixels.push_back(0);
        pixels.push_back(1);
    }
    return BmpFile(info, pixels);
}

// FileCases and the exports test pick entries 3, 4, 8 and 10 by position, so reordering this table
// changes which files they edit.
const TKind Kinds[] = {
    {"1 bit", 1, 0, {}, 40, false, 2},
    {"4 bits", 4, 0, {}, 40, false, 8},
    {"4 bits run-length", 4, 2, {}, 40, false, 8},
    {"8 bits", 8, 0, {}, 40, false, 8},
    {"8 bits run-length", 8, 1, {}, 40, false, 8},
    {"8 bits top-down", 8, 0, {}, 40, true, 8},
    {"8 bits core header", 8, 0, {}, 12, false, 8},
    {"16 bits 5-5-5", 16, 0, {0x7C00, 0x03E0, 0x1F}, 40, false, 0},
    {"16 bits 5-6-5 fields", 16, 3, {0xF800, 0x07E0, 0x1F}, 40, false, 0},
    {"16 bits 5-6-5 fields, V5 header", 16, 3, {0xF800, 0x07E0, 0x1F}, 124, false, 0},
    {"24 bits", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 40, false, 0},
    {"24 bits top-down", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 40, true, 0},
    {"24 bits core header", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 12, false, 0},
    {"24 bits V4 header", 24, 0, {0xFF0000, 0xFF00, 0xFF}, 108, false, 0},
    {"32 bits", 32, 0, {0xFF0000, 0xFF00, 0xFF}, 40, false, 0},
    {"32 bits fields, blue high", 32, 3, {0xFF, 0xFF00, 0xFF0000}, 40, true, 0},
    {"16 bits 4-4-4-4 alpha fields", 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 40, false, 0},
    {"32 bits alpha fields, V5 header", 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124, true, 0},
    {"32 bits alpha fields, 56-byte header", 32, 6, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 56, false, 0},
    {"8 bits OS/2 header", 8, 0, {}, 64, false, 8},
    {"4 bits run-length OS/2 header", 4, 2, {}, 64, false, 8},
    {"24 bits OS/2 header", 24, 0, {}, 64, false, 0},
};

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BmpPlugin : public ::testing::Test {
protected:
    // ifbmp alone: the plug-in folder also holds plug-ins for other formats.
    BmpPlugin() {
        TStringList paths;
        paths.Add(spitest::IfBmpPath().string());
        FRegistry.RegisterPlugIns(paths);
    }

    // Decodes as the program loads pictures: through the registry, then 24 bits.
    void Decode(const std::string& path, TBitmap& bitmap) {
        FRegistry.DecodeFile(path, bitmap);
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    }

    // Each test gets a fresh folder for the files it writes.
    TempDir FDir;
    TSpiLib32 FRegistry{nullptr};
};

#ifdef QUIRN_IMAGEMAGICK
// ImageMagick's reading of a file as width, height and RGB bytes, top row first.
bool MagickPixels(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    // The path is single-quoted for the shell, and the output is an 8-bit binary PPM written to
    // standard output.
    const std::string command = std::string(QUIRN_IMAGEMAGICK) + " '" + path + "' -depth 8 ppm:-";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    int maxValue = 0;
    // The single byte after the maximum value must be a newline, so the binary pixels start at the
    // next read.
    bool ok =
        std::fscanf(p, "P6 %d %d %d", &width, &height, &maxValue) == 3 && maxValue == 255 && std::fgetc(p) == '\n';
    if (ok) {
        rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
        ok = std::fread(rgb.data(), 1, rgb.size(), p) == rgb.size();
    }
    // A nonzero exit status fails the reading even when all the bytes arrived.
    return ::pclose(p) == 0 && ok;
}

void ExpectSameAsMagick(const std::string& path, const TBitmap& bitmap) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(MagickPixels(path, w, h, rgb)) << path;
    ASSERT_EQ(bitmap.Width(), w);
    ASSERT_EQ(bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The PPM is top row first, three bytes per pixel, matching the bitmap's x and y.
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            ASSERT_EQ(bitmap.Pixel(x, y), RGBColor(p[0], p[1], p[2])) << path << " at " << x << "," << y;
        }
}
#endif

// A reader's answer for a file, as text: "refused", or the size and every
// pixel's colour (RGB), top row first.
std::string Answer(int width, int height, const std::function<TColor(int x, int y)>& colour) {
    // For a 1 x 2 picture, red over blue, this gives "1x2: ff0000 / 0000ff"; hex holds the seven
    // characters of one pixel plus the terminator.
    std::string out = std::to_string(width) + "x" + std::to_string(height);
    char hex[8];
    for (int y = 0; y < height; ++y) {
        out += y ? " /" : ":";
        for (int x = 0; x < width; ++x) {
            const auto c = static_cast<std::uint32_t>(colour(x, y));
            std::snprintf(hex, sizeof hex, " %02x%02x%02x", RValue(c), GValue(c), BValue(c));
            out += hex;
        }
    }
    return out;
}

std::string Answer(TBitmap& bitmap) {
    // A reader that declined leaves an empty bitmap.
    if (bitmap.Empty()) return "refused";
    // Both readers' results are brought to 24 bits before colours are compared.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    return Answer(bitmap.Width(), bitmap.Height(), [&](int x, int y) { return bitmap.Pixel(x, y); });
}

// The program's own reading of a BMP file, as the open dialog's preview reads it.
std::string HostAnswer(const std::vector<std::uint8_t>& file) {
    TMemoryStream stream;
    stream.Write(file.data(), file.size());
    stream.Seek(0, TSeekOrigin::soBeginning);
    TBitmap bitmap;
    // Any Exception from loading counts as a refusal.
    try {
        bitmap.LoadFromStream(stream);
    } catch (const Exception&) {
        return "refused";
    }
    return Answer(bitmap);
}

// Colour-table entries 0 to 15 as distinct colours: entry i is (i, 16 i, 255 - i).
TColor Entry(int i) {
    // 16 * i stays within a byte for i up to 15.
    return RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(16 * i),
                    static_cast<std::uint8_t>(255 - i));
}

// A 4 x 3 run-length file of 16 colours holding `rle`, and the answer from
// its colour-table indices (top row first, rows split by '/').
std::pair<std::vector<std::uint8_t>, std::string> RunLengthFile(std::uint32_t compression,
                                                                const std::vector<std::uint8_t>& rle,
                                                                const std::string& indices) {
    std::vector<std::uint32_t> table;
    for (std::uint32_t i = 0; i < 16; ++i) table.push_back(static_cast<std::uint32_t>(Entry(static_cast<int>(i))));
    // The entries are repacked with red in bits 16 to 23, green 8 to 15 and blue 0 to 7 for
    // InfoHeader.
    for (std::uint32_t& e : table) e = (RValue(e) << 16) | (GValue(e) << 8) | BValue(e);
    // RLE8 (compression 1) gets 8 bits; anything else gets 4.
    const auto info = testdib::InfoHeader(4, 3, compression == 1 ? 8 : 4, compression, table);
    const std::vector<std::uint8_t> file = BmpFile(info, rle);
    const auto at = [&](int x, int y) {
        // Each row takes 5 characters, four digits and a '/', so for y 1 and x 2 the character
        // comes from position 7; digits 0 to 9 and A to F name the entries.
        const char c = indices[static_cast<std::size_t>(y * 5 + x)];
        return Entry(c <= '9' ? c - '0' : c - 'A' + 10);
    };
    return {file, Answer(4, 3, at)};
}

struct TFileCase {
    std::string name;
    std::vector<std::uint8_t> file;
    std::string answer;
    bool magick = false;  // ImageMagick reads it the same way (natively)
};

// ImageMagick 6 reads no alpha bit fields, and reads an OS/2 2.x colour
// table as 3-byte entries where OS/2 2.x has 4 (RGB2). Damaged run-length
// data it refuses or reads in its own way.
bool MagickReadsAlike(const TKind& k) { return k.compression != 6 && !(k.headerSize == 64 && k.bits <= 8); }

// Every file both readers must answer alike: each kind they read, run-length
// data that tries to leave the picture or the block, and damaged or
// unsupported files that both refuse.
std::vector<TFileCase> FileCases() {
    std::vector<TFileCase> cases;
    for (const TKind& k : Kinds)
        cases.push_back(
            {k.name, WriteBmp(k), Answer(W, H, [&](int x, int y) { return Expected(k, x, y); }), MagickReadsAlike(k)});

    // Run-length data is stored bottom-up: in the first case, 2 of 1 and 2 of 2 fill the bottom
    // row "1122", then 4 of 3 fill the middle, then 1 of 5 fills the top, and 0, 1 ends it; in
    // "RLE8 move" the move 2, 1 takes the position from x 1 to x 3 one row up.
    const struct {
        const char* name;
        std::uint32_t compression;
        std::vector<std::uint8_t> rle;
        const char* indices;  // 4 x 3, top row first; rows are stored bottom-up
    } runs[] = {
        {"RLE8 runs and line ends", 1, {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 5, 0, 1}, "5000/3333/1122"},
        {"RLE8 literal with pad", 1, {0, 3, 7, 8, 9, 0, 0, 0, 0, 1}, "0000/0000/7890"},
        {"RLE8 move", 1, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, "0000/0002/1000"},
        {"RLE8 run past the row end", 1, {200, 4, 0, 0, 1, 6, 0, 1}, "0000/6000/4444"},
        {"RLE8 move past the right edge and the top",
         1,
         {1, 1, 0, 2, 200, 0, 2, 5, 0, 2, 0, 9, 3, 3},
         "0000/0000/1000"},
        {"RLE8 literal past the row end", 1, {0, 6, 1, 2, 3, 4, 5, 6, 1, 7, 0, 1}, "0000/0000/1234"},
        {"RLE8 literal past the block", 1, {0, 200, 1, 2}, "0000/0000/1200"},
        {"RLE8 cut inside a move", 1, {1, 3, 0, 2, 1}, "0000/0000/3000"},
        {"RLE8 without an end", 1, {4, 1, 0, 0, 4, 2}, "0000/2222/1111"},
        {"RLE4 runs alternate the nibbles", 2, {3, 0x12, 0, 0, 4, 0x34, 0, 1}, "0000/3434/1210"},
        {"RLE4 literal with pad", 2, {0, 3, 0x56, 0x70, 0, 0, 0, 0, 0, 1}, "0000/0000/5670"},
        {"RLE4 literal past the block", 2, {0, 5, 0x9A}, "0000/0000/9A00"},
        {"RLE4 move and run", 2, {0, 2, 3, 1, 1, 0xF0, 0, 1}, "0000/000F/0000"},
    };
    // The run-length cases leave magick false, so only the two program readers are compared on
    // them.
    for (const auto& r : runs) {
        auto [file, answer] = RunLengthFile(r.compression, r.rle, r.indices);
        cases.push_back({r.name, file, answer});
    }

    // An edit overwrites `bytes` bytes at file offset `at` with `value`, low byte first.
    struct TEdit {
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    const auto edited = [](const TKind& kind, std::initializer_list<TEdit> edits) {
        std::vector<std::uint8_t> f = WriteBmp(kind);
        for (const TEdit& e : edits)
            for (int i = 0; i < e.bytes; ++i)
                f[e.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e.value >> (8 * i));
        return f;
    };
    // The 8-bit, 8-bit run-length, 24-bit and 5-6-5 field kinds, in that order.
    const TKind pal8 = Kinds[3], rle8 = Kinds[4], rgb24 = Kinds[10], fields16 = Kinds[8];
    const std::vector<std::uint8_t> good = WriteBmp(pal8);
    // Offsets: 10 is the pixel offset, 14 the header size, 14+4 the width, 14+8 the height, 14+14
    // the bit count, 14+16 the compression, 14+32 the colour count and 14+40 the red mask. 255
    // colours need 1020 table bytes while the pixels start at 86, and 8193 x 8192 is 67,117,056
    // pixels, just above 2^26 = 67,108,864.
    const std::pair<const char*, std::vector<std::uint8_t>> refused[] = {
        {"pixel rows cut short", {good.begin(), good.end() - 1}},
        {"headers cut short", {good.begin(), good.begin() + 30}},
        {"pixel offset past the end", edited(pal8, {{10, 100000, 4}})},
        {"pixel offset inside the headers", edited(pal8, {{10, 20, 4}})},
        {"colour table past the pixel offset", edited(pal8, {{14 + 32, 255, 4}})},
        {"header size 41", edited(pal8, {{14, 41, 4}})},
        {"header size 200", edited(pal8, {{14, 200, 4}})},
        {"bit count 2", edited(pal8, {{14 + 14, 2, 2}})},
        {"JPEG inside", edited(rgb24, {{14 + 16, 4, 4}})},
        {"run-length at 24 bits", edited(rgb24, {{14 + 16, 1, 4}})},
        {"run-length top-down", edited(rle8, {{14 + 8, static_cast<std::uint32_t>(-H), 4}})},
        {"bit fields in an OS/2 header (Huffman there)", edited(fields16, {{14, 64, 4}})},
        {"overlapping masks", edited(fields16, {{14 + 40, 0xFFE0, 4}})},
        {"width zero", edited(pal8, {{14 + 4, 0, 4}})},
        {"above 2^26 pixels", edited(rgb24, {{14 + 4, 8193, 4}, {14 + 8, 8192, 4}})},
        {"not a BMP", {'G', 'I', 'F', '8', '9', 'a'}},
    };
    for (const auto& [name, file] : refused) cases.push_back({name, file, "refused"});
    return cases;
}

TEST_F(BmpPlugin, TheHostAndTheDecoderAnswerEveryFileAlike) {
    // The registry's filter ends with ';', while the plug-in's own answer to GetPluginInfo(2)
    // below does not.
    ASSERT_EQ(FRegistry.PFilter(), "*.bmp;*.dib;*.ico;*.cur;");
    for (const TFileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        // One path serves every case and is overwritten each time.
        const std::string path = FDir.Path("case.bmp");
        Save(path, c.file);
        EXPECT_EQ(HostAnswer(c.file), c.answer);
        TBitmap bitmap;
        // Only a refusal is caught here; any other exception fails the test.
        try {
            FRegistry.DecodeFile(path, bitmap);
        } catch (const EPlugInRefusal&) {
            EXPECT_TRUE(bitmap.Empty());  // the refusal leaves the bitmap as it was
        }
        EXPECT_EQ(Answer(bitmap), c.answer);
#ifdef QUIRN_IMAGEMAGICK
        // Only kinds that MagickReadsAlike approves are compared against ImageMagick.
        if (c.magick) ExpectSameAsMagick(path, bitmap);
#endif
    }
}

#ifdef QUIRN_IMAGEMAGICK
TEST_F(BmpPlugin, FilesWrittenByImageMagickDecodeAsImageMagickReadsThem) {
    const std::string source = FDir.Path("source.ppm");
    {
        std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // (x * 7 + y * 3) % 8 gives neighbouring pixels different colours.
                const auto c = static_cast<std::uint32_t>(Rich[(x * 7 + y * 3) % 8]);
                ppm += {static_cast<char>(RValue(c)), static_cast<char>(GValue(c)), static_cast<char>(BValue(c))};
            }
        std::ofstream(source, std::ios::binary) << ppm;
    }
    // Each value is ImageMagick options followed by the output format prefix as its last word; the
    // key names the output file.
    const std::map<std::string, std::string> variants = {
        {"bmp3-24", "bmp3:"},
        {"bmp3-palette", "-type palette bmp3:"},
        {"bmp3-rle8", "-type palette -compress RLE bmp3:"},
        {"bmp3-mono", "-type bilevel bmp3:"},
        {"bmp2-core", "bmp2:"},
        {"bmp5", "bmp:"},
        {"bmp5-565", "-define bmp:subtype=RGB565 bmp:"},
        {"bmp5-alpha", "-alpha set -channel A -evaluate set 50% bmp:"},
    };
    for (const auto& [name, how] : variants) {
        SCOPED_TRACE(name);
        const std::string path = FDir.Path(name + ".bmp");
        // With no space, rfind gives npos and npos + 1 wraps to 0, so "bmp3:" is taken whole and
        // options stay empty.
        const std::string format = how.substr(how.rfind(' ') + 1);
        const std::string options = how.size() > format.size() ? how.substr(0, how.size() - format.size()) : "";
        const std::string command =
            std::string(QUIRN_IMAGEMAGICK) + " '" + source + "' " + options + format + "'" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        TBitmap bitmap;
        Decode(path, bitmap);
        ExpectSameAsMagick(path, bitmap);
    }
}
#endif

TEST(BmpPluginExports, AnswerTheInterfaceCalls) {
    // Loaded directly, without the registry, so the exports are called as a host would call them.
    TModule module = TModule::Load(spitest::IfBmpPath().string());
    ASSERT_TRUE(module);
    const auto info = reinterpret_cast<spi::TGetPluginInfo>(module.GetProcAddress("GetPluginInfo"));
    const auto supported = reinterpret_cast<spi::TIsSupported>(module.GetProcAddress("IsSupported"));
    const auto picture = reinterpret_cast<spi::TGetPicture>(module.GetProcAddress("GetPicture"));
    const auto pictureInfo = reinterpret_cast<spi::TGetPictureInfo>(module.GetProcAddress("GetPictureInfo"));
    ASSERT_TRUE(info && supported && picture && pictureInfo);

    char text[256];
    // The answer is the number of characters written.
    EXPECT_EQ(info(0, text, 255), 4);
    EXPECT_STREQ(text, "00IN");
    info(2, text, 255);
    EXPECT_STREQ(text, "*.bmp;*.dib;*.ico;*.cur");
    EXPECT_EQ(info(2, text, 4), 3);  // cut to the buffer, still ended
    EXPECT_STREQ(text, "*.b");
    // A number past the last entry gets no text and answers 0.
    EXPECT_EQ(info(4, text, 255), 0);

    TempDir dir;
    const TKind k = Kinds[10];                 // 24 bits
    // The BMP starts after 100 bytes of filler, and 100 is passed as its offset in the calls
    // below.
    std::vector<std::uint8_t> file(100, 'x');  // the picture starts at an offset in the file
    const std::vector<std::uint8_t> bmp = WriteBmp(k);
    file.insert(file.end(), bmp.begin(), bmp.end());
    const std::string path = dir.Path("offset.bin");
    Save(path, file);

    spi::TPictureInfo geometry{};
    ASSERT_EQ(pictureInfo(path.c_str(), 100, spi::siFile, &geometry), spi::spiSuccess);
    EXPECT_EQ(geometry.width, W);
    EXPECT_EQ(geometry.height, H);
    EXPECT_EQ(geometry.colorDepth, 24);

    spi::THandle hInfo = nullptr, hBits = nullptr;
    ASSERT_EQ(picture(path.c_str(), 100, spi::siFile, &hInfo, &hBits, nullptr, 0), spi::spiSuccess);
    {
        TLocalBlock infoBlock(hInfo), bitsBlock(hBits);
        TDibFormat format;
        // The returned info block must hold a header that ReadDibFormat accepts.
        ASSERT_TRUE(ReadDibFormat(infoBlock.Lock(), infoBlock.Size(), format));
        EXPECT_EQ(format.Width, W);
        // The 24-bit kind is written bottom-up, and the DIB keeps that order.
        EXPECT_FALSE(format.TopDown);
        // The bits block may be larger than the image but must not be smaller.
        EXPECT_GE(bitsBlock.Size(), format.ImageSize());
    }

    // A progress callback that asks to stop: nothing is delivered.
    hInfo = hBits = nullptr;
    // A nonzero return from the callback asks the plug-in to stop.
    const spi::TProgressCallback stop = [](int, int, std::intptr_t) QUIRN_SPI_CALL { return 1; };
    // From memory, the source is the data pointer and its length is the file size.
    EXPECT_EQ(picture(reinterpret_cast<const char*>(bmp.data()), static_cast<std::intptr_t>(bmp.size()), spi::siMemory,
                      &hInfo, &hBits, stop, 0),
              spi::spiCancelled);
    // After a cancel neither handle is set.
    EXPECT_EQ(hInfo, nullptr);
    EXPECT_EQ(hBits, nullptr);

    // Small values are file handles of other hosts: declined, not followed.
    EXPECT_EQ(supported(nullptr, 4), 0);
}

}  // namespace
