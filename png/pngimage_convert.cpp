// Conversion to and from other pictures, transparency and pixel access: the
// parts that need no GDI. Building from a bitmap and converting to one have a
// GDI version (pngimage_win.cpp) and a portable one (pngimage_posix.cpp).
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

// A PNG source has its settings and chunks copied, except when it is this same object. A bitmap
// source is converted along with its transparent flag and key colour. Any other source goes to the
// base class.
void TPNGObject::Assign(const TPersistent& source) {
    if (const auto* png = dynamic_cast<const TPNGObject*>(&source)) {
        if (png != this) AssignFromPng(*png);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
#ifdef _WIN32
        // The bitmap's handle gives GDI its pixels; Handle() only flushes
        // drawing that is still pending.
        AssignFromBitmapHandle(const_cast<TBitmap*>(bitmap)->Handle(), bitmap->Transparent(),
                               static_cast<std::uint32_t>(ColorToRGB(bitmap->TransparentColor())));
#else
        AssignFromBitmap(*bitmap, bitmap->Transparent(), bitmap->TransparentColor());
#endif
        return;
    }
    TGraphic::Assign(source);
}

// Another PNG copies from this one, and assigning to itself does nothing. A bitmap is filled only
// when there is a header and it holds an image. Every other target, and an empty picture, goes to
// the base class.
void TPNGObject::AssignTo(TPersistent& dest) const {
    if (auto* png = dynamic_cast<TPNGObject*>(&dest)) {
        if (png != this) png->AssignFromPng(*this);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest); bitmap && HasHeader() && HeaderChunk().HasImage()) {
        AssignToBitmap(*bitmap);
        return;
    }
    TGraphic::AssignTo(dest);
}

// Only a 24-bit image gives its pixel buffer to the bitmap through TakeImage and AdoptImage,
// without copying the pixels. Any other bit count, or a missing header or image, falls back to the
// copying AssignTo.
void TPNGObject::MoveToBitmap(TBitmap& bitmap) {
    auto* header = HasHeader() ? &HeaderChunk() : nullptr;
    if (!header || !header->HasImage() || header->BitCount() != 24) {
        AssignTo(bitmap);
        return;
    }
    // The bitmap can carry only one key colour. Partial transparency (alpha samples, or palette
    // entries with several levels) therefore leaves the bitmap opaque with clDefault as its key.
    const bool transparent = TransparencyMode() == TPNGTransparencyMode::trBit;
    const TColor key = transparent ? BitTransparentColor() : clDefault;
    bitmap.AdoptImage(header->TakeImage(), static_cast<int>(header->Width), static_cast<int>(header->Height),
                      TPixelFormat::pf24bit);
    bitmap.SetTransparentColor(key);
    bitmap.SetTransparent(transparent);
}

// The settings are copied before ClearChunks. Each chunk is then built through its own class with
// this image as its owner, so the new chunks belong here and not to the source.
void TPNGObject::AssignFromPng(const TPNGObject& source) {
    FInterlacing = source.FInterlacing;
    FEncoderThreads = source.FEncoderThreads;
    SetMaxIdatSize(source.FMaxIdatSize);
    FCompressionLevel = source.FCompressionLevel;
    FFilterSet = source.FFilterSet;
    ClearChunks();
    // Each chunk copies its own state; the header first, so that later
    // chunks find the copied image.
    for (std::uint32_t i = 0; i < source.FChunks.Count(); ++i) {
        const TChunk& from = *source.FChunks.ItemAt(i);
        TChunk& to = FChunks.Append(from.Class().Create(*this));
        to.SetName(from.Name());
        to.CopyFrom(from);
    }
}

// The chunks are appended in the order IHDR, PLTE, tRNS, IDAT, IEND. PLTE is added only below 16
// bits and tRNS only when transparent. With prepareImage false, no pixel buffer is set up, so the
// caller can adopt one instead.
TChunkIHDR& TPNGObject::BeginFromBitmap(int width, int height, int bits, bool transparent, bool prepareImage) {
    ClearChunks();
    auto& header = static_cast<TChunkIHDR&>(FChunks.Append(ChunkClassOf<TChunkIHDR>().Create(*this)));
    if (bits < 16) FChunks.Append(ChunkClassOf<TChunkPLTE>().Create(*this));
    if (transparent) FChunks.Append(ChunkClassOf<TChunktRNS>().Create(*this));
    FChunks.Append(ChunkClassOf<TChunkIDAT>().Create(*this));
    FChunks.Append(ChunkClassOf<TChunkIEND>().Create(*this));
    // A negative (top-down) height is stored as its size: -100 becomes 100. The widening to 64
    // bits keeps the negation of the smallest int from overflowing. A negative width becomes 0.
    header.Width = static_cast<std::uint32_t>(width < 0 ? 0 : width);
    header.Height = static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    // 1, 4 and 8 bits become a palette image of that same depth. 16 bits and above become 8-bit
    // RGB.
    header.ColorType = bits < 16 ? ctPalette : ctRGB;
    header.BitDepth = bits < 16 ? static_cast<TPngBitDepth>(bits) : bd8;
    header.CompressionMethod = header.FilterMethod = header.InterlaceMethod = 0;
    if (prepareImage) header.PrepareImage();
    return header;
}

void TPNGObject::FinishFromBitmap(int bits, std::uint32_t transparentRGB) {
    // The palette gets 1 << bits entries, so a 4-bit image gets 16. The tRNS chunk, if present,
    // gets the key as an RGB value.
    if (auto* palette = FChunks.Find<TChunkPLTE>()) palette->SetEntryCount(1 << bits);
    if (auto* trns = FChunks.Find<TChunktRNS>()) trns->SetKeyColor(transparentRGB);
}

void TPNGObject::AssignFromBitmap(const TBitmap& bitmap, bool transparent, TColor transparentColor) {
    // An empty bitmap counts as 32 bits. Bit counts below 16 other than 1, 4 or 8 are also treated
    // as 32.
    int bits = bitmap.Empty() ? 32 : bitmap.BitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits < 16) bits = 32;
    TChunkIHDR& header = BeginFromBitmap(bitmap.Width(), bitmap.Height(), bits, transparent);
    if (header.HasImage()) {
        if (bits < 16) {
            // Same layout on both sides: rows bottom-up, padded to 4 bytes.
            std::memcpy(header.FDibInfo.bmiColors, bitmap.Colors().data(), sizeof(TRGBQuad) << bits);
            std::memcpy(header.FPixels, bitmap.Bits(), static_cast<std::size_t>(header.FRowStride) * header.Height);
        } else {
            for (std::uint32_t y = 0; y < header.Height; ++y) {
                std::uint8_t* out = header.Row(y);
                const std::uint8_t* in = bitmap.ScanLine(static_cast<int>(y));
                // 24-bit rows are copied as they are. For 32-bit rows, pixel x's bytes 4x to 4x+2
                // go to 3x to 3x+2, and the fourth byte is dropped. Other depths are read pixel by
                // pixel and written in blue, green, red order.
                if (bits == 24) {
                    std::memcpy(out, in, static_cast<std::size_t>(header.Width) * 3);
                } else if (bits == 32) {
                    for (std::uint32_t x = 0; x < header.Width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
                } else {
                    for (std::uint32_t x = 0; x < header.Width; ++x) {
                        const auto c =
                            static_cast<std::uint32_t>(bitmap.Pixel(static_cast<int>(x), static_cast<int>(y)));
                        out[3 * x] = BValue(c);
                        out[3 * x + 1] = GValue(c);
                        out[3 * x + 2] = RValue(c);
                    }
                }
            }
        }
    }
    FinishFromBitmap(bits, static_cast<std::uint32_t>(ColorToRGB(transparentColor)));
}

void TPNGObject::TakeFromBitmap(TBitmap& bitmap) {
    // Only a non-empty 24-bit bitmap has its buffer adopted without copying. Anything else is
    // converted through Assign.
    if (bitmap.Empty() || bitmap.PixelFormat() != TPixelFormat::pf24bit) {
        Assign(bitmap);
        return;
    }
    const bool transparent = bitmap.Transparent();
    const TColor key = bitmap.TransparentColor();
    const int width = bitmap.Width(), height = bitmap.Height();
    // prepareImage is false because the header takes the bitmap's own buffer on the next line.
    TChunkIHDR& header = BeginFromBitmap(width, height, 24, transparent, false);
    header.AdoptImage(bitmap.TakeImage());
    FinishFromBitmap(24, static_cast<std::uint32_t>(ColorToRGB(key)));
}

// Grey and RGB images with a tRNS chunk have a single key colour (trBit). A palette tRNS is trBit
// or trPartial depending on IsBitTransparent. Types with alpha are always partial. An unknown
// colour type counts as opaque.
TPNGTransparencyMode TPNGObject::TransparencyMode() const {
    const TChunkIHDR& header = HeaderChunk();
    const TChunktRNS* trns = FChunks.Find<TChunktRNS>();
    switch (header.ColorType) {
        case ctGray:
        case ctRGB: return trns ? TPNGTransparencyMode::trBit : TPNGTransparencyMode::trNone;
        case ctPalette:
            if (!trns) return TPNGTransparencyMode::trNone;
            return trns->IsBitTransparent() ? TPNGTransparencyMode::trBit : TPNGTransparencyMode::trPartial;
        case ctGrayAlpha:
        case ctRGBA: return TPNGTransparencyMode::trPartial;
        default: return TPNGTransparencyMode::trNone;
    }
}

bool TPNGObject::GetTransparent() const { return TransparencyMode() != TPNGTransparencyMode::trNone; }

TColor TPNGObject::BitTransparentColor() const {
    const TChunktRNS* trns = FChunks.Find<TChunktRNS>();
    // Without a tRNS chunk the answer is 0.
    return trns ? static_cast<TColor>(trns->KeyColor()) : 0;
}

// Without a header nothing changes. For grey, RGB and palette images a missing tRNS chunk is
// created before the key is set. Types with alpha raise an error instead.
void TPNGObject::SetBitTransparentColor(TColor color) {
    if (!HasHeader()) return;
    switch (HeaderChunk().ColorType) {
        case ctGray:
        case ctRGB:
        case ctPalette: {
            TChunktRNS* trns = FChunks.Find<TChunktRNS>();
            if (!trns) trns = &FChunks.Add<TChunktRNS>();
            trns->SetKeyColor(static_cast<std::uint32_t>(ColorToRGB(color)));
            break;
        }
        case ctGrayAlpha:
        case ctRGBA: RaisePngError<EPNGCannotChangeTransparent>(EPngCannotChangeTransparentText);
        default: break;
    }
}

std::uint8_t* TPNGObject::RowPointer(int y) const {
    const TChunkIHDR& header = HeaderChunk();
    // Returns nullptr when the header holds no image.
    if (!header.HasImage()) return nullptr;
    return header.Row(y);
}

TColor TPNGObject::PixelColor(int x, int y) const {
    if (!HasHeader()) return 0;
    const TChunkIHDR& h = HeaderChunk();
    // Coordinates outside the image, or a missing header or image, give 0 and read nothing.
    if (!h.HasImage() || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= h.Width ||
        static_cast<std::uint32_t>(y) >= h.Height)
        return 0;
    const std::uint8_t* row = h.Row(y);
    switch (h.ColorType) {
        case ctRGB:
        case ctRGBA: {
            // RGB rows hold 3 bytes per pixel in blue, green, red order, also for RGBA, whose
            // alpha is not in this row.
            const std::uint8_t* p = row + 3 * static_cast<std::int64_t>(x);
            return RGBColor(p[2], p[1], p[0]);
        }
        case ctGray:
        case ctPalette:
        case ctGrayAlpha: {
            // Grey with alpha keeps its grey samples at 8 bits per pixel and
            // reads like an 8-bit grey image (its alpha is not part of the colour).
            const int b = h.BitCount();
            const int perByte = 8 / b;
            // Pixels fill each byte from its high bits down. With 4 bits, perByte is 2: x = 3
            // reads byte 1 with shift 0 (the low nibble), and x = 2 reads the high nibble.
            const unsigned s = (row[x / perByte] >> (8 - b - (x % perByte) * b)) & ((1u << b) - 1);
            if (h.ColorType == ctPalette) {
                // The palette's colours were mapped through the gamma table
                // when it was read: they are already what the image shows.
                const TChunkPLTE* palette = FChunks.Find<TChunkPLTE>();
                // A palette entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
                // Without a PLTE chunk the colour is black.
                const std::uint32_t c = palette ? palette->EntryColor(static_cast<int>(s)) : 0;
                return RGBColor(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                static_cast<std::uint8_t>(c));
            }
            // The sample is first stretched to 0 to 255 and then looked up in the gamma table.
            // With 4 bits, sample 5 becomes 5 * 255 / 15 = 85.
            const std::uint8_t v = FGammaTable[s * 255 / ((1u << b) - 1)];
            return RGBColor(v, v, v);
        }
        default: return 0;
    }
}

// Bounds are checked as in PixelColor. Outside the image, or without a header or image, nothing is
// written.
void TPNGObject::SetPixelColor(int x, int y, TColor color) {
    if (!HasHeader()) return;
    const TChunkIHDR& h = HeaderChunk();
    if (!h.HasImage() || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= h.Width ||
        static_cast<std::uint32_t>(y) >= h.Height)
        return;
    const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
    std::uint8_t* row = h.Row(y);
    switch (h.ColorType) {
        case ctRGB:
        case ctRGBA: {
            std::uint8_t* p = row + 3 * static_cast<std::int64_t>(x);
            p[0] = BValue(c);
            p[1] = GValue(c);
            p[2] = RValue(c);
            break;
        }
        case ctGray:
        case ctPalette:
        case ctGrayAlpha: {
            // The nearest colour-table entry the pixel's bits can hold, so a
            // far index never spills into the neighbouring pixels.
            const int b = h.BitCount();
            // Only the first 1 << b colour-table entries are searched, so the index found always
            // fits in b bits.
            const int best = NearestColorIndex(h.DibInfo().bmiColors, 1 << b, static_cast<TColor>(c));
            const int perByte = 8 / b;
            const int shift = 8 - b - (x % perByte) * b;
            std::uint8_t& byte = row[x / perByte];
            // The pixel's bits are cleared before the new index is ORed in. With b = 1 and x = 5,
            // shift is 2, and only bit 2 of byte 0 changes.
            byte = static_cast<std::uint8_t>((byte & ~(((1u << b) - 1) << shift)) |
                                             (static_cast<unsigned>(best) << shift));
            break;
        }
        default: break;
    }
}

}  // namespace quirn
