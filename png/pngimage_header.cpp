// The header chunk: reading, checking and writing IHDR, and the image buffers
// it owns.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "png/pngimage_internal.h"

namespace quirn {

void TChunkIHDR::TFree::operator()(std::uint8_t* p) const { std::free(p); }

TChunkIHDR::TChunkIHDR(TPNGObject& owner) : TChunk(owner) {}

TChunkIHDR::~TChunkIHDR() { ReleaseImage(); }

void TChunkIHDR::SetFieldsFromContent() {
    const std::uint8_t* c = FContent.data();
    Width = ReadBigEndian32(c);
    Height = ReadBigEndian32(c + 4);
    BitDepth = static_cast<TPngBitDepth>(c[8]);
    ColorType = static_cast<TPngColorType>(c[9]);
    CompressionMethod = c[10];
    FilterMethod = c[11];
    InterlaceMethod = c[12];
}

bool TChunkIHDR::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    if (FContentSize < 13) RaisePngError<EPngInvalidIHDR>(EPngInvalidIHDRText);
    SetFieldsFromContent();
    if (Width > 65535 || Height > 65535) RaisePngError<EPNGSizeExceeds>(EPngSizeExceedsText);
    if (CompressionMethod != 0) RaisePngError<EPNGUnknownCompression>(EPngUnknownCompressionText);
    if (InterlaceMethod > 1) RaisePngError<EPNGUnknownInterlace>(EPngUnknownInterlaceText);
    // Neither the decoder nor the encoder has a row layout for these, and an
    // empty image has no rows at all: refuse them before buffers exist.
    if (Width == 0 || Height == 0 || !IsValidColorFormat(ColorType, BitDepth))
        RaisePngError<EPngInvalidIHDR>(EPngInvalidIHDRText);
    FOwnerImage->SetInterlacing(InterlaceMethod);
    PrepareImage();
    return true;
}

bool TChunkIHDR::WriteToStream(TStream& stream) {
    // The image holds 2-bit samples as 4-bit pixels and is written so.
    BitDepth = WrittenDepth(BitDepth);
    SetContentSize(13);
    std::uint8_t* c = FContent.data();
    WriteBigEndian32(c, Width);
    WriteBigEndian32(c + 4, Height);
    c[8] = BitDepth;
    c[9] = ColorType;
    c[10] = CompressionMethod;
    c[11] = FilterMethod;
    c[12] = FOwnerImage->Interlacing();
    return WriteFramed(stream);
}

void TChunkIHDR::SetDibFormat(int bitCount, bool usesPalette) {
    FUsesPalette = usesPalette;
    FDibInfo = TPngBitmapInfo{};
    TPngBitmapInfoHeader& h = FDibInfo.bmiHeader;
    h.biSize = 40;
    h.biWidth = static_cast<std::int32_t>(Width);
    h.biHeight = static_cast<std::int32_t>(Height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = 0;  // BI_RGB
}

void TChunkIHDR::SetColor(int index, const TRGBQuad& color) {
    if (index >= 0 && index < 256) FDibInfo.bmiColors[index] = color;
}

void TChunkIHDR::ReleaseImage() {
    FImage.reset();
    FMemoryDC.reset();
    FAlphaPlane.reset();
    FPixels = nullptr;
}

std::unique_ptr<TDibImage> TChunkIHDR::TakeImage() {
    std::unique_ptr<TDibImage> image = std::move(FImage);
    ReleaseImage();
    return image;
}

void TChunkIHDR::AdoptImage(std::unique_ptr<TDibImage> image) {
    ReleaseImage();
    FOwnerImage->DeletePalette();
    SetDibFormat(24, false);
    FRowStride = static_cast<std::int32_t>(DibRowStride(Width, 24));
    if (!image || !image->Bits() || !CreateMemoryDC()) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    FImage = std::move(image);
    FPixels = FImage->Bits();
}

// The DIB bits per pixel for the header's colour type and bit depth, with
// FDibInfo set for them; 0, FDibInfo left zero, for a format without one.
int TChunkIHDR::SelectDibFormat() {
    switch (ColorType) {
        case ctGray:
        case ctPalette:
        case ctGrayAlpha: {
            // 2-bit samples are held as 4-bit pixels, 16-bit ones as bytes.
            int bitCount = 0;
            switch (BitDepth) {
                case bd1: bitCount = 1; break;
                case bd2:
                case bd4: bitCount = 4; break;
                case bd8:
                case bd16: bitCount = 8; break;
                default: return 0;
            }
            SetDibFormat(bitCount, true);
            return bitCount;
        }
        case ctRGB:
        case ctRGBA: SetDibFormat(24, false); return 24;
        default: return 0;
    }
}

void TChunkIHDR::PrepareImage() {
    FDibInfo = TPngBitmapInfo{};
    ReleaseImage();
    FRowStride = 0;
    const int bitCount = SelectDibFormat();
    FOwnerImage->DeletePalette();
    // Without a buffer format, and for an empty image, there are no buffers:
    // every user of the pixels checks HasImage first.
    if (bitCount == 0 || Width == 0 || Height == 0) return;
    // Any size the format allows (2^31 - 1 each way) is held when memory
    // allows; a row longer than a 32-bit stride can count never is.
    const std::int64_t stride = DibRowStride(Width, bitCount);
    if (stride <= 0 || stride > std::numeric_limits<std::int32_t>::max() ||
        Height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    FRowStride = static_cast<std::int32_t>(stride);
    AllocateBuffers(bitCount);
}

// The alpha plane, the memory device context and the pixel rows, all zero.
void TChunkIHDR::AllocateBuffers(int bitCount) {
    if (ColorType == ctGrayAlpha || ColorType == ctRGBA) {
        // calloc hands out zeroed pages lazily: a huge plane costs nothing
        // until rows are written into it.
        FAlphaPlane.reset(static_cast<std::uint8_t*>(std::calloc(Width, Height)));
        if (!FAlphaPlane) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    }
    const TPixelFormat format = PixelFormatOfBitCount(bitCount);
    std::array<TRGBQuad, 256> noColors{};
    if (!CreateMemoryDC()) {
        ReleaseImage();
        RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    }
    // The platform's DIB store (a DIB section on Windows, a calloc block
    // elsewhere) comes zeroed, so it is not filled again here.
    FImage = TDibImage::Create(static_cast<int>(Width), static_cast<int>(Height), format, noColors);
    if (!FImage || !FImage->Bits()) {
        ReleaseImage();
        RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    }
    FPixels = FImage->Bits();
}

void TChunkIHDR::CopyFrom(const TChunk& source) {
    const auto* other = dynamic_cast<const TChunkIHDR*>(&source);
    if (!other) RaisePngError<EPngError>(EPngNoCompatibleChunkText);
    Width = other->Width;
    Height = other->Height;
    BitDepth = other->BitDepth;
    ColorType = other->ColorType;
    CompressionMethod = other->CompressionMethod;
    FilterMethod = other->FilterMethod;
    InterlaceMethod = other->InterlaceMethod;
    PrepareImage();
    if (FPixels && other->FPixels && FRowStride == other->FRowStride)
        std::memcpy(FPixels, other->FPixels, static_cast<std::size_t>(FRowStride) * Height);
    if (FAlphaPlane && other->FAlphaPlane)
        std::memcpy(FAlphaPlane.get(), other->FAlphaPlane.get(), static_cast<std::size_t>(Width) * Height);
    std::memcpy(FDibInfo.bmiColors, other->FDibInfo.bmiColors, sizeof FDibInfo.bmiColors);
}

// ---------------------------------------------------------------- IEND needs nothing of its own

// ---------------------------------------------------------------- PLTE

bool TChunkPLTE::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    if (FContentSize % 3 != 0 || FContentSize / 3 > 256) RaisePngError<EPNGInvalidPalette>(EPngInvalidPaletteText);
    FEntryCount = FContentSize / 3;
    TChunkIHDR* header = ImageHeader();
    if (!header) return true;  // a palette before any header has no table to fill
    const auto& gamma = FOwnerImage->GammaTable();
    for (int i = 0; i < FEntryCount; ++i)
        header->SetColor(i, {gamma[FContent[3 * i + 2]], gamma[FContent[3 * i + 1]], gamma[FContent[3 * i]], 0});
    return true;
}

bool TChunkPLTE::WriteToStream(TStream& stream) {
    SetContentSize(3 * FEntryCount);
    const TChunkIHDR* header = ImageHeader();
    const auto& inverse = FOwnerImage->InverseGamma();
    for (int i = 0; i < FEntryCount && header; ++i) {
        const TRGBQuad& entry = header->DibInfo().bmiColors[i];
        FContent[3 * i] = inverse[entry.rgbRed];
        FContent[3 * i + 1] = inverse[entry.rgbGreen];
        FContent[3 * i + 2] = inverse[entry.rgbBlue];
    }
    return WriteFramed(stream);
}

void TChunkPLTE::CopyFrom(const TChunk& source) {
    const auto* other = dynamic_cast<const TChunkPLTE*>(&source);
    if (!other) RaisePngError<EPngError>(EPngNoCompatibleChunkText);
    FEntryCount = other->FEntryCount;
}

void TChunkPLTE::SetEntryCount(std::int32_t count) { FEntryCount = std::clamp(count, 0, 256); }

std::uint32_t TChunkPLTE::EntryColor(int index) const {
    if (index < 0 || index > FEntryCount - 1) RaisePngError<EPngError>(EPngInvalidPaletteIndexText);
    const TChunkIHDR* header = ImageHeader();
    if (!header) return 0;
    const TRGBQuad& e = header->DibInfo().bmiColors[index];
    return e.rgbBlue | (static_cast<std::uint32_t>(e.rgbGreen) << 8) | (static_cast<std::uint32_t>(e.rgbRed) << 16);
}

// ---------------------------------------------------------------- tRNS

bool TChunktRNS::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    if (FContentSize > 256) RaisePngError<EPNGInvalidPalette>(EPngInvalidPaletteText);
    TakeContent();
    return true;
}

void TChunktRNS::SetAlphaValues(const std::uint8_t* values, std::size_t count) {
    if (count > 256) RaisePngError<EPNGInvalidPalette>(EPngInvalidPaletteText);
    SetContentSize(static_cast<std::int32_t>(count));
    if (count > 0) std::memcpy(FContent.data(), values, count);
    TakeContent();
}

void TChunktRNS::TakeContent() {
    FAlphaValues.fill(255);
    std::memcpy(FAlphaValues.data(), FContent.data(), static_cast<std::size_t>(FContentSize));
    const TChunkIHDR* header = ImageHeader();
    if (!header) return;
    FSampleDepth = header->BitDepth;
    switch (header->ColorType) {
        case ctGray:
        case ctRGB: FIsBitTransparent = true; break;
        case ctPalette: {
            int below = 0;
            for (int i = 0; i < FContentSize; ++i)
                if (FContent[i] != 255) ++below;
            FIsBitTransparent = below == 1;
            break;
        }
        default: break;
    }
}

bool TChunktRNS::WriteToStream(TStream& stream) {
    if (FContentSize <= 256) std::memcpy(FContent.data(), FAlphaValues.data(), static_cast<std::size_t>(FContentSize));
    // A grey or RGB key names samples: at the depth the pixels are written
    // with, as the pixels themselves are written.
    const TChunkIHDR* header = ImageHeader();
    const int channels = !header ? 0 : header->ColorType == ctGray ? 1 : header->ColorType == ctRGB ? 3 : 0;
    if (channels > 0 && FContentSize == 2 * channels) {
        for (int c = 0; c < channels; ++c) WriteBigEndian16(&FContent[2 * c], WrittenSample(c));
    }
    return WriteFramed(stream);
}

std::uint16_t TChunktRNS::Sample(int channel) const { return ReadBigEndian16(&FAlphaValues[2 * channel]); }

std::uint8_t TChunktRNS::BufferValue(int channel) const {
    const std::uint16_t s = Sample(channel);
    const TChunkIHDR* header = ImageHeader();
    if (header && header->ColorType == ctRGB) {
        const std::uint8_t v = FSampleDepth == bd16 ? static_cast<std::uint8_t>(s >> 8) : static_cast<std::uint8_t>(s);
        return FOwnerImage->GammaTable()[v];
    }
    // Grey, as the decoder places the samples: 16-bit by their high byte,
    // 2-bit ones as 4-bit pixels scaled by 5.
    switch (FSampleDepth) {
        case bd16: return static_cast<std::uint8_t>(s >> 8);
        case bd4: return static_cast<std::uint8_t>(s & 15);
        case bd2: return static_cast<std::uint8_t>((s & 3) * 5);
        case bd1: return static_cast<std::uint8_t>(s & 1);
        default: return static_cast<std::uint8_t>(s);
    }
}

std::uint16_t TChunktRNS::WrittenSample(int channel) const {
    const TChunkIHDR* header = ImageHeader();
    std::uint8_t v = BufferValue(channel);
    if (header->ColorType == ctRGB) v = FOwnerImage->InverseGamma()[v];
    // 16-bit samples are written as their 8-bit value times 256.
    return header->BitDepth == bd16 ? static_cast<std::uint16_t>(v << 8) : v;
}

void TChunktRNS::CopyFrom(const TChunk& source) {
    if (const auto* other = dynamic_cast<const TChunktRNS*>(&source)) {
        FAlphaValues = other->FAlphaValues;
        FIsBitTransparent = other->FIsBitTransparent;
        FSampleDepth = other->FSampleDepth;
    }
    TChunk::CopyFrom(source);
}

void TChunktRNS::SetKeyColor(std::uint32_t rgb) {
    FAlphaValues.fill(0);
    FIsBitTransparent = true;
    const TChunkIHDR* header = ImageHeader();
    if (!header) return;
    const std::uint8_t r = RValue(rgb), g = GValue(rgb), b = BValue(rgb);
    FSampleDepth = header->BitDepth;
    const auto& inverse = FOwnerImage->InverseGamma();
    // The sample of depth FSampleDepth that shows as the 8-bit value v.
    const auto put = [&](int channel, std::uint8_t v) {
        std::uint16_t sample = v;
        switch (FSampleDepth) {
            case bd16: sample = static_cast<std::uint16_t>(v << 8); break;
            case bd4: sample = static_cast<std::uint16_t>((v * 15 + 127) / 255); break;
            case bd2: sample = static_cast<std::uint16_t>((v * 3 + 127) / 255); break;
            case bd1: sample = v >= 128 ? 1 : 0; break;
            default: break;
        }
        WriteBigEndian16(&FAlphaValues[2 * channel], sample);
    };
    switch (header->ColorType) {
        case ctGray:
            SetContentSize(2);
            put(0, inverse[r]);  // red stands for the grey level
            break;
        case ctRGB:
            SetContentSize(6);
            put(0, inverse[r]);
            put(1, inverse[g]);
            put(2, inverse[b]);
            break;
        case ctPalette: {
            int i = 0;
            for (; i < 256; ++i) {
                const TRGBQuad& e = header->DibInfo().bmiColors[i];
                if (e.rgbRed == r && e.rgbGreen == g && e.rgbBlue == b) break;
            }
            if (i == 256) i = 0;  // no entry matches: entry 0 becomes transparent
            for (int k = 0; k < i; ++k) FAlphaValues[k] = 255;
            SetContentSize(i + 1);
            break;
        }
        default: break;
    }
}

std::uint32_t TChunktRNS::KeyColor() const {
    const TChunkIHDR* header = ImageHeader();
    if (!header) return 0;
    switch (header->ColorType) {
        case ctGray: {
            // Through the grey ramp, as PixelColor reads a grey pixel.
            const int bits = FSampleDepth == bd16 ? 8 : WrittenDepth(FSampleDepth);
            const int top = bits >= 1 && bits <= 8 ? (1 << bits) - 1 : 255;
            const std::uint8_t g = FOwnerImage->GammaTable()[BufferValue(0) * 255 / top];
            return static_cast<std::uint32_t>(RGBColor(g, g, g));
        }
        case ctRGB: return static_cast<std::uint32_t>(RGBColor(BufferValue(0), BufferValue(1), BufferValue(2)));
        case ctPalette: {
            const TChunkPLTE* palette = FOwnerImage->Chunks().Find<TChunkPLTE>();
            for (int i = 0; i < FContentSize && i < 256; ++i) {
                if (FAlphaValues[i] != 0) continue;
                if (!palette) return 0;
                const std::uint32_t c = palette->EntryColor(i);
                return static_cast<std::uint32_t>(RGBColor(static_cast<std::uint8_t>(c >> 16),
                                                           static_cast<std::uint8_t>(c >> 8),
                                                           static_cast<std::uint8_t>(c)));
            }
            return 0;
        }
        default: return 0;
    }
}

// ---------------------------------------------------------------- gAMA

TChunkgAMA::TChunkgAMA(TPNGObject& owner) : TChunk(owner) { SetGammaValue(1); }

std::uint32_t TChunkgAMA::StoredValue() const {
    if (FContentSize != 4) return 1;
    return ReadBigEndian32(FContent.data());
}

std::uint32_t TChunkgAMA::GammaValue() {
    // A content of another length reads as 1, and is made to say so.
    if (FContentSize != 4) SetGammaValue(1);
    return StoredValue();
}

void TChunkgAMA::SetGammaValue(std::uint32_t value) {
    if (FContentSize != 4) SetContentSize(4);
    WriteBigEndian32(FContent.data(), value);
}

bool TChunkgAMA::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    const std::uint32_t v = GammaValue();
    if (v == 0) return true;
    // The standard puts gAMA before the palette and the image data. A late
    // one would reach only the writing side: the palette and the colours,
    // stored unmapped, would be written back through the inverse table and
    // so changed by a mere load and save. It is kept, but not applied.
    if (FOwnerImage->Chunks().Find<TChunkPLTE>() || FOwnerImage->Chunks().Find<TChunkIDAT>()) return true;
    FOwnerImage->ApplyGamma(v);
    return true;
}

void TPNGObject::ApplyGamma(std::uint32_t value) {
    const long double exponent = 1.0L / ((static_cast<long double>(value) / 100000.0L) * 2.2L);
    for (int i = 0; i < 256; ++i) {
        // nearbyint rounds halves to the even neighbour (the default mode).
        const long double shown = std::nearbyint(std::pow(static_cast<long double>(i) / 255.0L, exponent) * 255.0L);
        const auto g = static_cast<std::uint8_t>(std::clamp(shown, 0.0L, 255.0L));
        FGammaTable[i] = g;
        FInverseGamma[g] = static_cast<std::uint8_t>(i);
    }
}

void TChunkgAMA::CopyFrom(const TChunk& source) {
    const auto* other = dynamic_cast<const TChunkgAMA*>(&source);
    if (!other) RaisePngError<EPngError>(EPngNoCompatibleChunkText);
    SetGammaValue(other->StoredValue());
}

}  // namespace quirn
