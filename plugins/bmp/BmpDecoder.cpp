/*
 * Turns a BMP file held in memory into bottom-up DIB rows and a matching information block.
 * ReadBmp checks the file and records where its rows lie, and OutputInfo writes the header and
 * colour table. DecodePixels fills the rows by one of three paths: run-length expansion, mask
 * conversion to 24-bit, or a plain copy. OutputBitCount and OutputStride tie the header's sizes to
 * the rows that are written.
 */
#include "plugins/bmp/BmpDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ByteOrder.h"
#include "imaging/ColorMasks.h"

namespace quirn::bmp {

namespace {

// Each 16- or 32-bit value is split by the masks into blue, green and red bytes. A top-down file's
// row 0 lands at output row Height-1.
void ConvertMaskedRows(const TBmpPicture& pic, std::uint8_t* out) {
    const TDibFormat& f = pic.Format;
    const TColorChannels channels(f.Masks);
    const std::size_t outStride = pic.OutputStride();
    for (int r = 0; r < f.Height; ++r) {
        const std::uint8_t* src = pic.Pixels + f.RowStride * static_cast<std::size_t>(r);
        const int outRow = f.TopDown ? f.Height - 1 - r : r;
        std::uint8_t* dst = out + outStride * static_cast<std::size_t>(outRow);
        for (int x = 0; x < f.Width; ++x, dst += 3) {
            const std::uint32_t v =
                f.BitCount == 16 ? ReadLittleEndian16(src + 2 * x) : ReadLittleEndian32(src + 4 * x);
            dst[0] = channels.Blue.Get(v);
            dst[1] = channels.Green.Get(v);
            dst[2] = channels.Red.Get(v);
        }
    }
}

// A bottom-up file already has the output's layout and is copied whole; a top-down one is copied
// row by row in reverse order.
void CopyRows(const TBmpPicture& pic, std::uint8_t* out) {
    const TDibFormat& f = pic.Format;
    const std::size_t stride = f.RowStride;
    if (!f.TopDown) {
        std::memcpy(out, pic.Pixels, f.ImageSize());
        return;
    }
    for (int r = 0; r < f.Height; ++r)
        std::memcpy(out + stride * static_cast<std::size_t>(f.Height - 1 - r),
                    pic.Pixels + stride * static_cast<std::size_t>(r), stride);
}

// Run-length rows become rows of 8 or 4 bits, bottom row first.
void ExpandRunLength(const TBmpPicture& pic, std::uint8_t* out) {
    const TDibFormat& f = pic.Format;
    const std::size_t stride = pic.OutputStride();
    const bool four = f.Compression == dcRLE4;
    // RLE8 lines are copied as they come. RLE4 lines are packed two indices per byte with the even
    // pixel high, so indices 3 and 5 become 0x35; the OR relies on the zero-filled output.
    TDibRunLength rows(f, [&](int line, const std::uint8_t* indices) {
        std::uint8_t* row = out + stride * static_cast<std::size_t>(line);
        if (!four) {
            std::memcpy(row, indices, static_cast<std::size_t>(f.Width));
            return;
        }
        for (int x = 0; x < f.Width; ++x)
            row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] | (indices[x] << ((x & 1) ? 0 : 4)));
    });
    rows.Expand(pic.Pixels, pic.PixelsSize);
}

}  // namespace

int TBmpPicture::OutputBitCount() const { return Format.HasMasks() ? 24 : Format.BitCount; }

std::size_t TBmpPicture::OutputStride() const {
    return static_cast<std::size_t>(DibRowStride(Format.Width, OutputBitCount()));
}

// Only the bytes at hand are judged: no file length limits the header, and the information block
// is cut to what is available.
bool LooksLikeBmp(const std::uint8_t* head, std::size_t available) {
    std::size_t offset = 0;
    if (ReadBmpFileHeader(head, available, std::numeric_limits<std::uint64_t>::max(), offset) != dvAccepted)
        return false;
    TDibFormat format;
    return ReadDibInfo(head + BmpFileHeaderSize, std::min(offset, available) - BmpFileHeaderSize, format) == dvAccepted;
}

TDibVerdict ReadBmp(const std::uint8_t* file, std::size_t size, TBmpPicture& pic) {
    pic = TBmpPicture{};
    std::size_t offset = 0;
    if (const TDibVerdict v = ReadBmpFileHeader(file, size, size, offset); v != dvAccepted) return v;
    if (const TDibVerdict v = ReadDibInfo(file + BmpFileHeaderSize, offset - BmpFileHeaderSize, pic.Format);
        v != dvAccepted)
        return v;
    pic.Pixels = file + offset;
    pic.PixelsSize = size - offset;
    // A file whose stored rows are shorter than the format's ImageSize is broken.
    return pic.PixelsSize < pic.Format.ImageSize() ? dvBroken : dvAccepted;
}

std::vector<std::uint8_t> OutputInfo(const TBmpPicture& pic) {
    const TDibFormat& f = pic.Format;
    std::vector<std::uint8_t> info(DibInfoHeaderSize + static_cast<std::size_t>(f.ColorCount) * 4);
    std::uint8_t* h = info.data();
    TDibHeaderFields header;
    header.Width = f.Width;
    header.Height = f.Height;
    header.BitCount = pic.OutputBitCount();
    header.ImageSize = static_cast<std::uint32_t>(pic.OutputImageSize());
    header.XPelsPerMeter = f.XPelsPerMeter;
    header.YPelsPerMeter = f.YPelsPerMeter;
    header.ColorsUsed = static_cast<std::uint32_t>(f.ColorCount);
    WriteDibInfoHeader(h, header);
    for (int i = 0; i < f.ColorCount; ++i) {
        const TRGBQuad& q = f.Colors[static_cast<std::size_t>(i)];
        std::uint8_t* e = h + DibInfoHeaderSize + 4 * static_cast<std::size_t>(i);
        e[0] = q.rgbBlue;
        e[1] = q.rgbGreen;
        e[2] = q.rgbRed;
    }
    return info;
}

void DecodePixels(const TBmpPicture& pic, std::uint8_t* out) {
    if (pic.Format.RunLength()) ExpandRunLength(pic, out);
    else if (pic.Format.HasMasks()) ConvertMaskedRows(pic, out);
    else CopyRows(pic, out);
}

}  // namespace quirn::bmp
