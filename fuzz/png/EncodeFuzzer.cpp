// Fuzz target for the PNG encoder. The input chooses a picture (colour type,
// bit depth, size, interlacing, filters, compression level, palette,
// transparency, text and time chunks, pixels); the codec saves it and loads
// it back, and everything the format keeps must come back unchanged. In the
// replay build libpng reads the saved file as well and must see the same.
//
// Input layout (missing bytes read as 0):
//   0     colour type: 0, 2, 3, 4, 6 (value mod 5)
//   1     bit depth: the type's depths, in increasing order (value mod count)
//   2, 3  width - 1, little-endian, mod 192
//   4     height - 1, mod 64 (small pictures keep each input cheap; the
//         edges of rows and Adam7 passes are all within)
//   5     bit 0 Adam7; bit 1 a tRNS chunk; bit 2 texts after the image
//         data; bits 3-4 the number of text chunks; bit 5 a tIME chunk;
//         bit 6 an oFFs chunk
//   6     filter set (low five bits)
//   7     compression level (mod 10)
//   then  palette (type 3): entry count - 1 (mod 2^depth), 3 bytes per entry
//         tRNS: type 0 two bytes, type 2 six, type 3 a count - 1 (mod
//         entries) and that many alpha values
//         each text chunk: kind (bit 0: zTXt), keyword length, keyword,
//         text length, text
//         tIME: 7 bytes (month to second brought into their ranges)
//         oFFs: x and y, 4 bytes each, big-endian; the unit (mod 2)
//   rest  samples, repeated as often as the picture needs
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/Streams.h"
#include "png/pngimage.h"
#include "platform/ByteOrder.h"

#ifdef QUIRN_LIBPNG_ORACLE
#include <png.h>
#endif

using namespace quirn;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    std::string Bytes(std::size_t count) {
        std::string out;
        while (count--) out += static_cast<char>(Byte());
        return out;
    }
    // The unread rest, or a pattern when nothing is left.
    std::vector<std::uint8_t> Rest() const {
        if (FAt >= FSize) return {0x00, 0x5A, 0xFF, 0x13, 0x80, 0x7F, 0x01, 0xC6};
        return {FData + FAt, FData + FSize};
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

struct TText {
    bool Compressed = false;
    std::string Key, Body;
};

// The picture as chosen, in the codec's terms: samples are what its buffers
// hold (16-bit samples as their high byte).
struct TChoice {
    int ColorType = 0, BitDepth = 1;
    std::uint32_t Width = 1, Height = 1;
    bool Interlaced = false;
    std::uint8_t Filters = 0;
    int Level = 0;
    std::vector<TRGBQuad> Palette;
    std::string Transparency;  // tRNS content
    bool HasTransparency = false;
    std::vector<TText> Texts;
    bool TextsAfterImage = false;
    std::string Time;        // tIME content, empty for none
    bool HasOffset = false;  // oFFs
    std::int32_t OffsetX = 0, OffsetY = 0;
    std::uint8_t OffsetUnit = 0;
    std::vector<std::uint8_t> Samples;  // Channels() per pixel, rows top-down

    int Channels() const { return ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1; }
    // The largest sample of a grey level or palette index.
    int SampleMask() const { return BitDepth >= 8 ? 0xFF : (1 << BitDepth) - 1; }
    std::uint8_t Sample(std::uint32_t x, std::uint32_t y, int c) const {
        return Samples[(static_cast<std::size_t>(y) * Width + x) * Channels() + c];
    }
};

int DepthOf(int colorType, std::uint8_t choice) {
    static const std::vector<int> grey{1, 2, 4, 8, 16}, palette{1, 2, 4, 8}, other{8, 16};
    const auto& depths = colorType == 0 ? grey : colorType == 3 ? palette : other;
    return depths[choice % depths.size()];
}

// Keywords of letters and digits, 1 to 79 of them, as the format allows.
std::string Keyword(TInput& in) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string key = in.Bytes(1 + in.Byte() % 79);
    for (char& c : key) c = letters[static_cast<std::uint8_t>(c) % (sizeof letters - 1)];
    return key;
}

TChoice Choose(const std::uint8_t* data, std::size_t size) {
    TInput in(data, size);
    TChoice p;
    static const int types[] = {0, 2, 3, 4, 6};
    p.ColorType = types[in.Byte() % 5];
    p.BitDepth = DepthOf(p.ColorType, in.Byte());
    const unsigned low = in.Byte(), high = in.Byte();
    p.Width = 1 + (low | high << 8) % 192;
    p.Height = 1 + in.Byte() % 64;
    const std::uint8_t flags = in.Byte();
    p.Interlaced = flags & 1;
    p.HasTransparency = (flags & 2) && p.ColorType != 4 && p.ColorType != 6;
    p.TextsAfterImage = flags & 4;
    p.Filters = in.Byte() & 0x1F;
    p.Level = in.Byte() % 10;
    if (p.ColorType == 3) {
        p.Palette.resize(1 + in.Byte() % (1u << p.BitDepth));
        for (auto& e : p.Palette) e = TRGBQuad{in.Byte(), in.Byte(), in.Byte(), 0};
    }
    if (p.HasTransparency) {
        if (p.ColorType == 3) {
            p.Transparency = in.Bytes(1 + in.Byte() % p.Palette.size());
        } else {
            // Key samples within the bit depth: 16-bit keys are whole.
            p.Transparency = in.Bytes(p.ColorType == 0 ? 2 : 6);
            if (p.BitDepth < 16)
                for (std::size_t i = 0; i < p.Transparency.size(); i += 2)
                    p.Transparency[i] = 0,
                    p.Transparency[i + 1] = static_cast<char>(p.Transparency[i + 1] & p.SampleMask());
        }
    }
    for (int n = (flags >> 3) & 3; n > 0; --n) {
        TText t;
        t.Compressed = in.Byte() & 1;
        t.Key = Keyword(in);
        t.Body = in.Bytes(in.Byte());
        std::replace(t.Body.begin(), t.Body.end(), '\0', ' ');
        // Only texts the format keeps: a zTXt text is never empty (an empty
        // one is written as " "), and a tEXt content of under 3 bytes is
        // read as no text at all.
        if (t.Compressed && t.Body.empty()) t.Body = "z";
        if (!t.Compressed && t.Key.size() + 1 + t.Body.size() < 3) t.Body += 't';
        p.Texts.push_back(t);
    }
    if (flags & 0x20) {
        // A time the format allows: year, month 1-12, day 1-31, hour,
        // minute, second up to a leap second.
        p.Time = in.Bytes(7);
        static const int limits[] = {12, 31, 24, 60, 61};
        for (int i = 0; i < 5; ++i) {
            const int v = static_cast<std::uint8_t>(p.Time[2 + i]) % limits[i];
            p.Time[2 + i] = static_cast<char>(i < 2 ? v + 1 : v);
        }
    }
    if (flags & 0x40) {
        p.HasOffset = true;
        std::uint32_t v[2] = {};
        for (auto& word : v)
            for (int i = 0; i < 4; ++i) word = word << 8 | in.Byte();
        p.OffsetX = static_cast<std::int32_t>(v[0]), p.OffsetY = static_cast<std::int32_t>(v[1]);
        p.OffsetUnit = in.Byte() % 2;
    }
    const std::vector<std::uint8_t> rest = in.Rest();
    p.Samples.resize(static_cast<std::size_t>(p.Width) * p.Height * p.Channels());
    for (std::size_t i = 0; i < p.Samples.size(); ++i) {
        std::uint8_t s = rest[i % rest.size()];
        const bool levelOrIndex = p.ColorType == 0 || p.ColorType == 3 || (p.ColorType == 4 && i % 2 == 0);
        if (p.ColorType == 3) s = static_cast<std::uint8_t>(s % p.Palette.size());
        else if (levelOrIndex) s = static_cast<std::uint8_t>(s & p.SampleMask());
        p.Samples[i] = s;
    }
    return p;
}

// Packed pixel x of a buffer row at 1, 4 or 8 bits.
std::uint8_t GetPacked(const std::uint8_t* row, std::uint32_t x, int bits) {
    const std::size_t bit = static_cast<std::size_t>(x) * bits;
    return static_cast<std::uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
}
void SetPacked(std::uint8_t* row, std::uint32_t x, int bits, std::uint8_t value) {
    const std::size_t bit = static_cast<std::size_t>(x) * bits;
    const int shift = static_cast<int>(8 - bits - bit % 8);
    row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~(((1 << bits) - 1) << shift)) | (value << shift));
}

template <class C>
C& AppendChunk(TPNGObject& png) {
    return static_cast<C&>(png.Chunks().Append(ChunkClassOf<C>().Create(png)));
}

void AppendTexts(TPNGObject& png, const TChoice& p) {
    for (const TText& t : p.Texts) {
        TChunktEXt& chunk = t.Compressed ? AppendChunk<TChunkzTXt>(png) : AppendChunk<TChunktEXt>(png);
        chunk.SetKeyName(t.Key);
        chunk.SetTextBody(t.Body);
    }
}

void Build(TPNGObject& png, const TChoice& p) {
    auto& header = AppendChunk<TChunkIHDR>(png);
    header.Width = p.Width;
    header.Height = p.Height;
    header.ColorType = static_cast<TPngColorType>(p.ColorType);
    header.BitDepth = static_cast<TPngBitDepth>(p.BitDepth);
    header.PrepareImage();
    png.SetInterlacing(p.Interlaced ? 1 : 0);
    png.SetFilterSet(p.Filters);
    png.SetCompressionLevel(p.Level);
    if (p.ColorType == 3) {
        AppendChunk<TChunkPLTE>(png).SetEntryCount(static_cast<std::int32_t>(p.Palette.size()));
        for (std::size_t i = 0; i < p.Palette.size(); ++i) header.SetColor(static_cast<int>(i), p.Palette[i]);
    }
    if (p.HasTransparency) {
        // A key's samples are raw, at the image's depth.
        AppendChunk<TChunktRNS>(png).SetAlphaValues(reinterpret_cast<const std::uint8_t*>(p.Transparency.data()),
                                                    p.Transparency.size());
    }
    if (!p.Time.empty()) {
        auto& time = AppendChunk<TChunktIME>(png);
        const auto* t = reinterpret_cast<const std::uint8_t*>(p.Time.data());
        time.Year = ReadBigEndian16(t);
        time.Month = t[2], time.Day = t[3], time.Hour = t[4], time.Minute = t[5], time.Second = t[6];
    }
    if (p.HasOffset) AppendChunk<TChunkoFFs>(png).SetOffset(p.OffsetX, p.OffsetY, p.OffsetUnit);
    if (!p.TextsAfterImage) AppendTexts(png, p);
    AppendChunk<TChunkIDAT>(png);
    if (p.TextsAfterImage) AppendTexts(png, p);
    AppendChunk<TChunkIEND>(png);

    const int bits = header.BitCount();
    for (std::uint32_t y = 0; y < p.Height; ++y) {
        std::uint8_t* row = header.Row(y);
        for (std::uint32_t x = 0; x < p.Width; ++x) {
            if (bits == 24) {
                for (int c = 0; c < 3; ++c) row[3 * x + c] = p.Sample(x, y, 2 - c);  // blue, green, red
            } else {
                SetPacked(row, x, bits, p.Sample(x, y, 0));
            }
            if (p.ColorType == 4 || p.ColorType == 6) header.AlphaRow(y)[x] = p.Sample(x, y, p.Channels() - 1);
        }
    }
}

// The tRNS content as written: a grey or RGB key names samples at the depth
// the pixels are written with (16-bit pixels hold their high byte, 2-bit
// grey is written as 4-bit grey times 5), so its key is written likewise.
std::string WrittenTransparency(const TChoice& p) {
    std::string out = p.Transparency;
    if (p.ColorType == 3) return out;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const auto lo = static_cast<std::uint8_t>(out[i + 1]);
        if (p.BitDepth == 16) out[i + 1] = 0;
        if (p.BitDepth == 2) out[i + 1] = static_cast<char>((lo & 3) * 5);
    }
    return out;
}

// The reloaded picture holds what was chosen.
void CheckReloaded(const TPNGObject& png, const TChoice& p) {
    const TChunkIHDR& header = png.HeaderChunk();
    Check(header.Width == p.Width && header.Height == p.Height && header.ColorType == p.ColorType);
    Check(header.BitDepth == (p.BitDepth == 2 ? 4 : p.BitDepth));  // 2-bit pictures are written at 4 bits
    Check(header.InterlaceMethod == (p.Interlaced ? 1 : 0));
    const int bits = header.BitCount();
    for (std::uint32_t y = 0; y < p.Height; ++y) {
        const std::uint8_t* row = header.Row(y);
        for (std::uint32_t x = 0; x < p.Width; ++x) {
            if (bits == 24) {
                for (int c = 0; c < 3; ++c) Check(row[3 * x + c] == p.Sample(x, y, 2 - c));
            } else {
                Check(GetPacked(row, x, bits) == p.Sample(x, y, 0));
            }
            if (p.ColorType == 4 || p.ColorType == 6) Check(header.AlphaRow(y)[x] == p.Sample(x, y, p.Channels() - 1));
        }
    }
    if (p.ColorType == 3) {
        const auto* palette = png.Chunks().Find<TChunkPLTE>();
        Check(palette && palette->EntryCount() == static_cast<std::int32_t>(p.Palette.size()));
        for (std::size_t i = 0; i < p.Palette.size(); ++i) {
            const TRGBQuad& e = header.DibInfo().bmiColors[i];
            Check(e.rgbRed == p.Palette[i].rgbRed && e.rgbGreen == p.Palette[i].rgbGreen &&
                  e.rgbBlue == p.Palette[i].rgbBlue);
        }
    }
    const auto* trns = png.Chunks().Find<TChunktRNS>();
    Check(!!trns == p.HasTransparency);
    if (trns) {
        const std::string written = WrittenTransparency(p);
        Check(trns->ContentSize() == static_cast<std::int32_t>(written.size()) &&
              std::memcmp(trns->Content(), written.data(), written.size()) == 0);
    }
    const auto* time = png.Chunks().Find<TChunktIME>();
    Check(!!time == !p.Time.empty());
    if (time) Check(std::memcmp(time->Content(), p.Time.data(), 7) == 0);
    const auto* offset = png.Chunks().Find<TChunkoFFs>();
    Check(!!offset == p.HasOffset);
    if (offset)
        Check(offset->OffsetX() == p.OffsetX && offset->OffsetY() == p.OffsetY && offset->Unit() == p.OffsetUnit);
    std::size_t text = 0;
    for (std::uint32_t i = 0; i < png.Chunks().Count(); ++i) {
        const auto* chunk = dynamic_cast<const TChunktEXt*>(png.Chunks().ItemAt(i));
        if (!chunk) continue;
        Check(text < p.Texts.size());
        const TText& t = p.Texts[text++];
        Check(chunk->KeyName() == t.Key && chunk->TextBody() == t.Body);
        Check((dynamic_cast<const TChunkzTXt*>(chunk) != nullptr) == t.Compressed);
    }
    Check(text == p.Texts.size());
}

#ifdef QUIRN_LIBPNG_ORACLE
// libpng reads the file the codec wrote; its header, palette, transparency,
// texts and samples must be the chosen ones.
struct TMemoryRead {
    const std::uint8_t* Data;
    std::size_t Size, At = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<TMemoryRead*>(png_get_io_ptr(png));
    if (count > source->Size - source->At) png_error(png, "read past the end");
    std::memcpy(out, source->Data + source->At, count);
    source->At += count;
}

// A warning is a finding too: the codec's files are to be clean.
void Warned(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng: %s\n", message);
    std::abort();
}

void CheckWithLibpng(const std::uint8_t* file, std::size_t size, const TChoice& p) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Warned);
    png_infop info = png_create_info_struct(png);
    Check(png && info);
    TMemoryRead source{file, size};
    std::vector<std::vector<png_byte>> rows;
    if (setjmp(png_jmpbuf(png))) std::abort();  // libpng refused the file
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    const int depth = p.BitDepth == 2 ? 4 : p.BitDepth;
    Check(png_get_image_width(png, info) == p.Width && png_get_image_height(png, info) == p.Height);
    Check(png_get_color_type(png, info) == p.ColorType && png_get_bit_depth(png, info) == depth);
    Check(png_get_interlace_type(png, info) == (p.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE));
    if (p.ColorType == 3) {
        png_colorp palette = nullptr;
        int entries = 0;
        Check(png_get_PLTE(png, info, &palette, &entries) && entries == static_cast<int>(p.Palette.size()));
        for (int i = 0; i < entries; ++i)
            Check(palette[i].red == p.Palette[i].rgbRed && palette[i].green == p.Palette[i].rgbGreen &&
                  palette[i].blue == p.Palette[i].rgbBlue);
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool hasTrns = png_get_tRNS(png, info, &alpha, &alphaCount, &key) != 0;
    Check(hasTrns == p.HasTransparency);
    if (hasTrns && p.ColorType == 3)
        Check(alphaCount == static_cast<int>(p.Transparency.size()) &&
              std::memcmp(alpha, p.Transparency.data(), p.Transparency.size()) == 0);
    if (hasTrns && p.ColorType != 3) {
        const std::string written = WrittenTransparency(p);
        const auto word = [&](int i) {
            return ReadBigEndian16(reinterpret_cast<const std::uint8_t*>(written.data()) + 2 * i);
        };
        if (p.ColorType == 0) Check(key->gray == word(0));
        else Check(key->red == word(0) && key->green == word(1) && key->blue == word(2));
    }
    png_int_32 offsetX = 0, offsetY = 0;
    int unit = -1;
    const bool hasOffset = png_get_oFFs(png, info, &offsetX, &offsetY, &unit) != 0;
    Check(hasOffset == p.HasOffset);
    if (hasOffset) Check(offsetX == p.OffsetX && offsetY == p.OffsetY && unit == p.OffsetUnit);
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rows.assign(p.Height, std::vector<png_byte>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    png_read_end(png, info);
    const int channels = p.Channels(), bytes = depth == 16 ? 2 : 1;
    for (std::uint32_t y = 0; y < p.Height; ++y)
        for (std::uint32_t x = 0; x < p.Width; ++x)
            for (int c = 0; c < channels; ++c) {
                const png_byte* s = &rows[y][(static_cast<std::size_t>(x) * channels + c) * bytes];
                Check(s[0] == p.Sample(x, y, c));
                if (bytes == 2) Check(s[1] == 0);
            }
    png_textp texts = nullptr;
    const int textCount = png_get_text(png, info, &texts, nullptr);
    Check(textCount == static_cast<int>(p.Texts.size()));
    for (int i = 0; i < textCount; ++i) {
        const TText& t = p.Texts[static_cast<std::size_t>(i)];
        Check(texts[i].key == t.Key && std::string(texts[i].text, texts[i].text_length) == t.Body);
        Check(texts[i].compression == (t.Compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE));
    }
    png_destroy_read_struct(&png, &info, nullptr);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TChoice picture = Choose(data, size);
    TMemoryStream saved;
    {
        TPNGObject png;
        Build(png, picture);
        png.SaveToStream(saved);
    }
    saved.SetPosition(0);
    TPNGObject again;
    again.LoadFromStream(saved);  // any error here is a finding
    CheckReloaded(again, picture);
#ifdef QUIRN_LIBPNG_ORACLE
    CheckWithLibpng(static_cast<const std::uint8_t*>(saved.Memory()), static_cast<std::size_t>(saved.Size()), picture);
#endif
    return 0;
}
