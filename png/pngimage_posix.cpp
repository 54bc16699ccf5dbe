// The portable build: no device contexts, palettes or drawing; bitmaps are
// converted by copying their rows and colour tables directly, with the same
// result the GDI calls give on Windows.
#include <cstring>

#include "png/pngimage.h"

namespace quirn {

bool TPngMemoryDC::Create() { return true; }

void TPngMemoryDC::Reset() { FDC = nullptr; }

void TPNGObject::DeletePalette() { FPaletteHandle = nullptr; }

HPALETTE TPNGObject::GetPalette() {
    HeaderChunk();  // raises without a header, as on Windows
    return nullptr;
}

void TPNGObject::Draw(TCanvas&, const TRect&) {}

void TPNGObject::AssignFromBitmap(const TBitmap& bitmap, bool transparent, TColor transparentColor) {
    const int bits = bitmap.Empty() ? 32 : bitmap.BitCount();
    ClearChunks();
    auto& header = static_cast<TChunkIHDR&>(FChunks.Append(ChunkClassOf<TChunkIHDR>().Create(*this)));
    TChunkPLTE* palette = bits < 16 ? &static_cast<TChunkPLTE&>(FChunks.Append(ChunkClassOf<TChunkPLTE>().Create(*this)))
                                    : nullptr;
    TChunktRNS* trns =
        transparent ? &static_cast<TChunktRNS&>(FChunks.Append(ChunkClassOf<TChunktRNS>().Create(*this))) : nullptr;
    FChunks.Append(ChunkClassOf<TChunkIDAT>().Create(*this));
    FChunks.Append(ChunkClassOf<TChunkIEND>().Create(*this));

    header.Width = static_cast<std::uint32_t>(bitmap.Width());
    header.Height = static_cast<std::uint32_t>(bitmap.Height());
    header.ColorType = bits < 16 ? 3 : 2;
    header.BitDepth = static_cast<std::uint8_t>(bits < 16 ? bits : 8);
    header.CompressionMethod = header.FilterMethod = header.InterlaceMethod = 0;
    header.PrepareImage();
    if (header.HasImage()) {
        if (bits < 16) {
            std::memcpy(header.FDibInfo.bmiColors, bitmap.Colors().data(), sizeof(TRGBQuad) << bits);
            std::memcpy(header.FPixels, bitmap.Bits(), static_cast<std::size_t>(header.FRowStride) * header.Height);
        } else {
            for (std::uint32_t y = 0; y < header.Height; ++y) {
                std::uint8_t* out = header.Row(y);
                const std::uint8_t* in = bitmap.ScanLine(static_cast<int>(y));
                if (bits == 24) {
                    std::memcpy(out, in, static_cast<std::size_t>(header.Width) * 3);
                } else if (bits == 32) {
                    for (std::uint32_t x = 0; x < header.Width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
                } else {
                    for (std::uint32_t x = 0; x < header.Width; ++x) {
                        const auto c = static_cast<std::uint32_t>(bitmap.Pixel(static_cast<int>(x), static_cast<int>(y)));
                        out[3 * x] = BValue(c);
                        out[3 * x + 1] = GValue(c);
                        out[3 * x + 2] = RValue(c);
                    }
                }
            }
        }
    }
    if (palette) palette->FEntryCount = 1 << bits;
    if (trns) trns->SetKeyColor(static_cast<std::uint32_t>(ColorToRGB(transparentColor)));
}

void TPNGObject::AssignToBitmap(TBitmap& bitmap) const {
    const TChunkIHDR& header = HeaderChunk();
    const int bits = header.BitCount();
    const TPixelFormat format = bits == 1   ? TPixelFormat::pf1bit
                                : bits == 4 ? TPixelFormat::pf4bit
                                : bits == 8 ? TPixelFormat::pf8bit
                                            : TPixelFormat::pf24bit;
    bitmap.FreeImage();
    bitmap.SetPixelFormat(format);
    bitmap.SetColors(header.FDibInfo.bmiColors, 256);
    bitmap.SetSize(static_cast<int>(header.Width), static_cast<int>(header.Height));
    std::memcpy(bitmap.Bits(), header.FPixels, static_cast<std::size_t>(header.FRowStride) * header.Height);
    if (TransparencyMode() == TPNGTransparencyMode::trBit) {
        bitmap.SetTransparentColor(BitTransparentColor());
        bitmap.SetTransparent(true);
    }
}

}  // namespace quirn
