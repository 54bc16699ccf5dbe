// The Windows builds: the image's device context and palette, conversion
// from and to GDI bitmaps, drawing with transparency, and the clipboard.
#include <windows.h>

#include <cstring>

#include "platform/Handles_win.h"
#include "png/pngimage_internal.h"

namespace quirn {

namespace {

const BITMAPINFO* Info(const TPngBitmapInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

}  // namespace

bool TChunkIHDR::CreateMemoryDC() {
    FMemoryDC.reset(::CreateCompatibleDC(nullptr));
    return static_cast<bool>(FMemoryDC);
}

HPALETTE TPNGObject::GetPalette() {
    const TChunkIHDR& header = HeaderChunk();
    if ((header.ColorType == 0 || header.ColorType == 3) && !FPalette) {
        struct {
            WORD version;
            WORD count;
            PALETTEENTRY entries[256];
        } palette{};
        palette.version = 0x300;
        palette.count = 256;
        for (int i = 0; i < 256; ++i) {
            const TRGBQuad& c = header.FDibInfo.bmiColors[i];
            palette.entries[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
        }
        FPalette.reset(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette)));
    }
    return FPalette.get();
}

void TPNGObject::AssignFromBitmapHandle(HBITMAP bitmap, bool transparent, std::uint32_t transparentRGB) {
    BITMAP record{};
    if (!bitmap || ::GetObjectA(bitmap, sizeof record, &record) == 0) record = BITMAP{};
    int bits = record.bmBitsPixel * (record.bmPlanes ? record.bmPlanes : 1);
    if (bits != 1 && bits != 4 && bits != 8 && bits < 16) bits = 32;
    TChunkIHDR& header = BeginFromBitmap(record.bmWidth, record.bmHeight, bits, transparent);
    if (header.HasImage()) {
        // GetDIBits fills the rows, and for palette bitmaps the colour table.
        TMemoryDC dc(::CreateCompatibleDC(nullptr));
        ::GetDIBits(dc.get(), bitmap, 0, header.Height, header.FPixels, reinterpret_cast<BITMAPINFO*>(&header.FDibInfo),
                    DIB_RGB_COLORS);
    }
    FinishFromBitmap(bits, transparentRGB);
}

void TPNGObject::AssignToBitmap(TBitmap& bitmap) const {
    const TChunkIHDR& header = HeaderChunk();
    HBITMAP made = nullptr;
    {
        TWindowDC screen(nullptr);
        made = ::CreateDIBitmap(screen.get(), reinterpret_cast<const BITMAPINFOHEADER*>(&header.FDibInfo.bmiHeader),
                                CBM_INIT, header.FPixels, Info(header.FDibInfo), DIB_RGB_COLORS);
    }
    if (!made) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    bitmap.SetHandle(made);
    const int bits = header.BitCount();
    const TPixelFormat format = PixelFormatOfBitCount(bits);
    bitmap.SetPixelFormat(format);
    if (bits <= 8 && !bitmap.Empty()) {
        // The device bitmap holds the colours, not the indices: going back to
        // a palette format would map them onto a default table. Keep the
        // image's own table and indices instead.
        bitmap.SetColors(header.FDibInfo.bmiColors, 256);
        std::memcpy(bitmap.Bits(), header.FPixels, static_cast<std::size_t>(header.FRowStride) * header.Height);
    }
    if (TransparencyMode() == TPNGTransparencyMode::trBit) {
        bitmap.SetTransparentColor(BitTransparentColor());
        bitmap.SetTransparent(true);
    }
}

void TPNGObject::Draw(TCanvas& canvas, const TRect& rect) {
    if (!HasHeader()) return;
    const TChunkIHDR& header = HeaderChunk();
    if (!header.HasImage()) return;
    HDC dc = canvas.Handle();
    switch (TransparencyMode()) {
        case TPNGTransparencyMode::trBit:
            DrawWithColorKey(dc, header.FPixels, header.FDibInfo,
                             static_cast<std::uint32_t>(ColorToRGB(BitTransparentColor())), rect);
            break;
        case TPNGTransparencyMode::trPartial: DrawWithAlpha(dc, rect); break;
        case TPNGTransparencyMode::trNone:
            ::StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, static_cast<int>(header.Width),
                            static_cast<int>(header.Height), header.FPixels, Info(header.FDibInfo), DIB_RGB_COLORS,
                            SRCCOPY);
            break;
    }
}

void TPNGObject::DrawWithColorKey(HDC dc, const std::uint8_t* pixels, const TPngBitmapInfo& info, std::uint32_t keyRGB,
                                  const TRect& rect) const {
    const int w = rect.Width(), h = rect.Height();
    const int imageWidth = info.bmiHeader.biWidth;
    const int imageHeight = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;

    TMemoryDC imageDC(::CreateCompatibleDC(dc));
    TGdiBitmap image(::CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(&info.bmiHeader), CBM_INIT, pixels,
                                      Info(info), DIB_RGB_COLORS));
    TSelectObject selectImage(imageDC.get(), image.get());

    TMemoryDC maskDC(::CreateCompatibleDC(dc)), inverseDC(::CreateCompatibleDC(dc)), workDC(::CreateCompatibleDC(dc));
    TGdiBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr)), inverse(::CreateBitmap(w, h, 1, 1, nullptr));
    TGdiBitmap work(::CreateCompatibleBitmap(dc, w, h));
    TSelectObject selectMask(maskDC.get(), mask.get());
    TSelectObject selectInverse(inverseDC.get(), inverse.get());
    TSelectObject selectWork(workDC.get(), work.get());

    // White in the mask where the image has the key colour, black elsewhere.
    const COLORREF oldBack = ::SetBkColor(imageDC.get(), keyRGB);
    ::StretchBlt(maskDC.get(), 0, 0, w, h, imageDC.get(), 0, 0, imageWidth, imageHeight, SRCCOPY);
    ::SetBkColor(imageDC.get(), oldBack);
    ::BitBlt(inverseDC.get(), 0, 0, w, h, maskDC.get(), 0, 0, NOTSRCCOPY);
    // The background survives only where the key colour is; the image's
    // key-coloured pixels become black; then the two are combined.
    ::BitBlt(workDC.get(), 0, 0, w, h, dc, rect.Left, rect.Top, SRCCOPY);
    ::BitBlt(workDC.get(), 0, 0, w, h, maskDC.get(), 0, 0, SRCAND);
    ::StretchBlt(imageDC.get(), 0, 0, imageWidth, imageHeight, inverseDC.get(), 0, 0, w, h, SRCAND);
    ::StretchBlt(workDC.get(), 0, 0, w, h, imageDC.get(), 0, 0, imageWidth, imageHeight, SRCPAINT);
    ::BitBlt(dc, rect.Left, rect.Top, w, h, workDC.get(), 0, 0, SRCCOPY);
}

void TPNGObject::DrawWithAlpha(HDC dc, const TRect& rect) const {
    const TChunkIHDR& header = HeaderChunk();
    const int width = static_cast<int>(header.Width), height = static_cast<int>(header.Height);
    TMemoryDC memory(::CreateCompatibleDC(nullptr));
    if (!memory) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    TGdiBitmap section(::CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || !bits) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    TSelectObject select(memory.get(), section.get());
    ::StretchBlt(memory.get(), 0, 0, width, height, dc, rect.Left, rect.Top, width, height, SRCCOPY);
    ::GdiFlush();

    const auto blend = [](std::uint8_t& dst, unsigned src, unsigned a) {
        dst = static_cast<std::uint8_t>((src * a + (255 - a) * dst + 255) / 256);
    };
    const TChunktRNS* trns = FChunks.Find<TChunktRNS>();
    const TChunkPLTE* palette = FChunks.Find<TChunkPLTE>();
    const int bitCount = header.BitCount();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = static_cast<std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(y) * width * 4;
        const std::uint8_t* row = header.Row(y);
        const std::uint8_t* alpha = header.AlphaRow(y);
        for (int x = 0; x < width; ++x, out += 4) {
            unsigned r, g, b, a;
            if (header.ColorType == 6) {
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2], a = alpha[x];
            } else if (header.ColorType == 4) {
                r = g = b = row[x], a = alpha[x];
            } else {
                const int perByte = 8 / bitCount;
                const unsigned s =
                    (row[x / perByte] >> (8 - bitCount - (x % perByte) * bitCount)) & ((1u << bitCount) - 1);
                a = trns ? trns->FAlphaValues[s] : 255;
                if (!palette) RaisePngError<EPngError>(EPngInvalidPaletteIndexText);
                const std::uint32_t c = palette->EntryColor(static_cast<int>(s));
                r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            }
            blend(out[0], b, a);
            blend(out[1], g, a);
            blend(out[2], r, a);
        }
    }
    ::StretchBlt(dc, rect.Left, rect.Top, width, height, memory.get(), 0, 0, width, height, SRCCOPY);
}

void TPNGObject::SaveToClipboardFormat(std::uint16_t& format, void*& data, HPALETTE& palette) {
    TBitmap bitmap;
    bitmap.SetSize(GetWidth(), GetHeight());
    Draw(bitmap.Canvas(), TRect{0, 0, bitmap.Width(), bitmap.Height()});
    bitmap.SaveToClipboardFormat(format, data, palette);
}

void TPNGObject::LoadFromClipboardFormat(std::uint16_t format, void* data, HPALETTE palette) {
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(format, data, palette);
    AssignFromBitmapHandle(bitmap.Handle(), false, 0);
}

}  // namespace quirn
