#include "plugins/bmp/BmpDecoder.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/ColorMasks.h"

namespace quirn::bmp {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t CoreHeaderSize = 12;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::int64_t MaxPixels = std::int64_t{1} << 28;

enum : std::uint32_t { cmRGB = 0, cmRLE8 = 1, cmRLE4 = 2, cmBitFields = 3, cmAlphaBitFields = 6 };

std::size_t Stride(std::int64_t width, int bits) { return static_cast<std::size_t>((width * bits + 31) / 32 * 4); }

bool KnownHeaderSize(std::size_t size) {
    return size == CoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool HasMasks(std::uint32_t compression) { return compression == cmBitFields || compression == cmAlphaBitFields; }

bool ValidCompression(int bits, std::uint32_t compression) {
    switch (compression) {
        case cmRGB: return true;
        case cmRLE8: return bits == 8;
        case cmRLE4: return bits == 4;
        case cmBitFields:
        case cmAlphaBitFields: return bits == 16 || bits == 32;
        default: return false;
    }
}

// The headers: everything up to the colour table. `size` is how many bytes
// may be read. Returns where the colour table begins, or 0 when declined.
std::size_t ReadHeaders(const std::uint8_t* file, std::size_t size, TBmpPicture& pic, TBmpResult& result) {
    result = brUnknownFormat;
    if (size < FileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return 0;
    const std::uint8_t* h = file + FileHeaderSize;
    pic.HeaderSize = ReadLittleEndian32(h);
    if (!KnownHeaderSize(pic.HeaderSize)) return 0;
    result = brBrokenData;
    if (size < FileHeaderSize + pic.HeaderSize) return 0;
    std::int64_t width = 0, height = 0;
    if (pic.HeaderSize == CoreHeaderSize) {
        width = ReadLittleEndian16(h + 4);
        height = ReadLittleEndian16(h + 6);
        pic.BitCount = static_cast<int>(ReadLittleEndian16(h + 10));
    } else {
        width = static_cast<std::int32_t>(ReadLittleEndian32(h + 4));
        height = static_cast<std::int32_t>(ReadLittleEndian32(h + 8));
        pic.BitCount = static_cast<int>(ReadLittleEndian16(h + 14));
        pic.Compression = ReadLittleEndian32(h + 16);
        pic.XPelsPerMeter = static_cast<std::int32_t>(ReadLittleEndian32(h + 24));
        pic.YPelsPerMeter = static_cast<std::int32_t>(ReadLittleEndian32(h + 28));
    }
    const int bits = pic.BitCount;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return 0;
    if (!ValidCompression(bits, pic.Compression)) {
        result = brUnknownFormat;  // JPEG or PNG inside, or an unknown scheme
        return 0;
    }
    pic.TopDown = height < 0;
    if (height < 0) height = -height;
    // Run-length rows are stored bottom-up only.
    if (pic.TopDown && (pic.Compression == cmRLE8 || pic.Compression == cmRLE4)) return 0;
    if (width <= 0 || height <= 0 || width * height > MaxPixels) return 0;
    pic.Width = static_cast<int>(width);
    pic.Height = static_cast<int>(height);

    std::size_t tableStart = FileHeaderSize + pic.HeaderSize;
    if (HasMasks(pic.Compression)) {
        std::size_t masksAt = FileHeaderSize + InfoHeaderSize;
        if (pic.HeaderSize < 52) {
            masksAt = tableStart;
            tableStart += pic.Compression == cmAlphaBitFields ? 16 : 12;
            if (tableStart > size) return 0;
        }
        for (int i = 0; i < 3; ++i) pic.Masks[static_cast<std::size_t>(i)] = ReadLittleEndian32(file + masksAt + 4 * i);
        if (!ValidColorMasks(pic.Masks, bits)) return 0;
    }
    result = brOk;
    return tableStart;
}

void ConvertMaskedRows(const TBmpPicture& pic, const std::uint8_t* pixels, std::uint8_t* out) {
    const TColorChannels channels(pic.Masks);
    const std::size_t inStride = Stride(pic.Width, pic.BitCount);
    const std::size_t outStride = pic.OutputStride();
    for (int r = 0; r < pic.Height; ++r) {
        const std::uint8_t* src = pixels + inStride * static_cast<std::size_t>(r);
        const int outRow = pic.TopDown ? pic.Height - 1 - r : r;
        std::uint8_t* dst = out + outStride * static_cast<std::size_t>(outRow);
        for (int x = 0; x < pic.Width; ++x, dst += 3) {
            const std::uint32_t v =
                pic.BitCount == 16 ? ReadLittleEndian16(src + 2 * x) : ReadLittleEndian32(src + 4 * x);
            dst[0] = channels.Blue.Get(v);
            dst[1] = channels.Green.Get(v);
            dst[2] = channels.Red.Get(v);
        }
    }
}

void CopyRows(const TBmpPicture& pic, const std::uint8_t* pixels, std::uint8_t* out) {
    const std::size_t stride = pic.OutputStride();
    if (!pic.TopDown) {
        std::memcpy(out, pixels, stride * static_cast<std::size_t>(pic.Height));
        return;
    }
    for (int r = 0; r < pic.Height; ++r)
        std::memcpy(out + stride * static_cast<std::size_t>(pic.Height - 1 - r),
                    pixels + stride * static_cast<std::size_t>(r), stride);
}

// Expands RLE8 or RLE4 data into bottom-up rows of 8 or 4 bits. Runs are
// clipped to the picture; data that ends early leaves the rest at index 0.
class TRleDecoder {
public:
    TRleDecoder(const TBmpPicture& pic, std::uint8_t* out)
        : FPic(pic),
          FOut(out),
          FStride(pic.OutputStride()),
          FFour(pic.Compression == cmRLE4) {}

    void Decode(const std::uint8_t* data, std::size_t size) {
        std::size_t pos = 0;
        while (pos + 2 <= size && FY < FPic.Height) {
            const unsigned count = data[pos], value = data[pos + 1];
            pos += 2;
            if (count > 0) {
                for (unsigned i = 0; i < count; ++i) Put(FFour ? (i & 1 ? value & 15 : value >> 4) : value);
            } else if (value == 0) {  // end of line
                FX = 0;
                ++FY;
            } else if (value == 1) {  // end of picture
                return;
            } else if (value == 2) {  // move right and up
                if (pos + 2 > size) return;
                FX += data[pos];
                FY += data[pos + 1];
                pos += 2;
            } else {  // `value` pixels stored as they are, padded to 2 bytes
                const std::size_t bytes = FFour ? (value + 1) / 2 : value;
                const std::size_t padded = (bytes + 1) & ~std::size_t{1};
                if (pos + bytes > size) return;
                for (unsigned i = 0; i < value; ++i)
                    Put(FFour ? (i & 1 ? data[pos + i / 2] & 15 : data[pos + i / 2] >> 4) : data[pos + i]);
                pos += padded;
            }
        }
    }

private:
    void Put(unsigned index) {
        if (FX < FPic.Width && FY < FPic.Height) {
            std::uint8_t* row = FOut + FStride * static_cast<std::size_t>(FY);
            if (FFour) {
                const int shift = (FX & 1) ? 0 : 4;
                row[FX >> 1] = static_cast<std::uint8_t>((row[FX >> 1] & ~(15 << shift)) | (index << shift));
            } else {
                row[FX] = static_cast<std::uint8_t>(index);
            }
        }
        ++FX;
    }

    const TBmpPicture& FPic;
    std::uint8_t* FOut;
    std::size_t FStride;
    bool FFour;
    std::int64_t FX = 0;
    std::int64_t FY = 0;
};

}  // namespace

int TBmpPicture::OutputBitCount() const { return HasMasks(Compression) ? 24 : BitCount; }

std::size_t TBmpPicture::OutputStride() const { return Stride(Width, OutputBitCount()); }

bool LooksLikeBmp(const std::uint8_t* head, std::size_t available) {
    TBmpPicture pic;
    TBmpResult result;
    return head && ReadHeaders(head, available, pic, result) != 0;
}

TBmpResult ReadBmp(const std::uint8_t* file, std::size_t size, TBmpPicture& pic) {
    pic = TBmpPicture{};
    if (!file) return brUnknownFormat;
    TBmpResult result;
    const std::size_t tableStart = ReadHeaders(file, size, pic, result);
    if (tableStart == 0) return result;

    std::size_t tableEnd = tableStart;
    if (pic.BitCount <= 8) {
        const std::size_t entry = pic.HeaderSize == CoreHeaderSize ? 3 : 4;
        const std::uint32_t full = 1u << pic.BitCount;
        const std::uint32_t used =
            pic.HeaderSize == CoreHeaderSize ? 0 : ReadLittleEndian32(file + FileHeaderSize + 32);
        const std::uint32_t count = used == 0 || used > full ? full : used;
        if (count > (size - tableStart) / entry) return brBrokenData;
        pic.ColorCount = static_cast<int>(count);
        for (std::uint32_t i = 0; i < count; ++i) std::memcpy(&pic.Colors[i * 4], file + tableStart + i * entry, 3);
        tableEnd = tableStart + count * entry;
    }

    const std::size_t offset = ReadLittleEndian32(file + 10);
    pic.PixelOffset = offset == 0 ? tableEnd : offset;
    if (pic.PixelOffset < FileHeaderSize + pic.HeaderSize || pic.PixelOffset > size) return brBrokenData;
    const bool runLength = pic.Compression == cmRLE8 || pic.Compression == cmRLE4;
    const std::size_t stored = Stride(pic.Width, pic.BitCount) * static_cast<std::size_t>(pic.Height);
    if (!runLength && size - pic.PixelOffset < stored) return brBrokenData;
    return brOk;
}

std::vector<std::uint8_t> OutputInfo(const TBmpPicture& pic) {
    std::vector<std::uint8_t> info(InfoHeaderSize + static_cast<std::size_t>(pic.ColorCount) * 4);
    std::uint8_t* h = info.data();
    WriteLittleEndian32(h, InfoHeaderSize);
    WriteLittleEndian32(h + 4, static_cast<std::uint32_t>(pic.Width));
    WriteLittleEndian32(h + 8, static_cast<std::uint32_t>(pic.Height));
    WriteLittleEndian16(h + 12, 1);
    WriteLittleEndian16(h + 14, static_cast<std::uint16_t>(pic.OutputBitCount()));
    WriteLittleEndian32(h + 16, cmRGB);
    WriteLittleEndian32(h + 20, static_cast<std::uint32_t>(pic.OutputImageSize()));
    WriteLittleEndian32(h + 24, static_cast<std::uint32_t>(pic.XPelsPerMeter));
    WriteLittleEndian32(h + 28, static_cast<std::uint32_t>(pic.YPelsPerMeter));
    WriteLittleEndian32(h + 32, static_cast<std::uint32_t>(pic.ColorCount));
    if (pic.ColorCount)
        std::memcpy(h + InfoHeaderSize, pic.Colors.data(), static_cast<std::size_t>(pic.ColorCount) * 4);
    return info;
}

void DecodePixels(const TBmpPicture& pic, const std::uint8_t* file, std::size_t size, std::uint8_t* out) {
    const std::uint8_t* pixels = file + pic.PixelOffset;
    if (pic.Compression == cmRLE8 || pic.Compression == cmRLE4) {
        TRleDecoder(pic, out).Decode(pixels, size - pic.PixelOffset);
    } else if (HasMasks(pic.Compression)) {
        ConvertMaskedRows(pic, pixels, out);
    } else {
        CopyRows(pic, pixels, out);
    }
}

}  // namespace quirn::bmp
