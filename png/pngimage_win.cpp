// The Windows builds: the image's device context and palette, conversion
// from and to GDI bitmaps, drawing with transparency, and the clipboard.
#include <windows.h>

#include <array>
#include <cstring>

#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"
#include "png/pngimage_internal.h"

namespace quirn {

namespace {

// Reinterprets the image's info record as a BITMAPINFO for GDI calls, which read a header followed
// by a colour table.
const BITMAPINFO* Info(const TPngBitmapInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

}  // namespace

// Makes a memory DC compatible with the screen (null argument) and returns false when GDI can't
// create one, leaving FMemoryDC empty.
bool TChunkIHDR::CreateMemoryDC() {
    FMemoryDC.reset(::CreateCompatibleDC(nullptr));
    return static_cast<bool>(FMemoryDC);
}

HPALETTE TPNGObject::GetPalette() {
    const TChunkIHDR& header = HeaderChunk();
    // Gray and palette images build a palette once and cache it in FPalette; other colour types
    // return whatever FPalette already holds.
    if ((header.ColorType == ctGray || header.ColorType == ctPalette) && !FPalette) {
        // Takes the place of LOGPALETTE with room for all 256 entries, since LOGPALETTE itself
        // declares a one-entry array.
        struct {
            WORD version;
            WORD count;
            PALETTEENTRY entries[256];
        } palette{};
        // 0x300 is the version number that LOGPALETTE requires.
        palette.version = 0x300;
        palette.count = 256;
        // All 256 table entries are copied whatever the image uses, each reordered into red, green
        // and blue with flags 0.
        for (int i = 0; i < 256; ++i) {
            const TRGBQuad& c = header.DibInfo().bmiColors[i];
            palette.entries[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
        }
        FPalette.reset(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette)));
    }
    return FPalette.get();
}

void TPNGObject::AssignFromBitmapHandle(HBITMAP bitmap, bool transparent, std::uint32_t transparentRGB) {
    BITMAP record{};
    // A null handle or a failed query leaves a zeroed record, so width, height and bit depth are
    // all 0.
    if (!bitmap || ::GetObjectA(bitmap, sizeof record, &record) == 0) record = BITMAP{};
    // Depth is bits per plane times planes, with 0 planes counted as 1.
    int bits = record.bmBitsPixel * (record.bmPlanes ? record.bmPlanes : 1);
    // Depths 1, 4, 8 and 16 or more are kept; anything else becomes 32, e.g. 2, or 0 from a zeroed
    // record.
    if (bits != 1 && bits != 4 && bits != 8 && bits < 16) bits = 32;
    TChunkIHDR& header = BeginFromBitmap(record.bmWidth, record.bmHeight, bits, transparent);
    // Pixels are fetched only when the header has an image, but FinishFromBitmap runs either way.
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
        // The screen DC is scoped so that it is released as soon as the bitmap is made.
        TWindowDC screen(nullptr);
        made = ::CreateDIBitmap(screen.get(), reinterpret_cast<const BITMAPINFOHEADER*>(&header.DibInfo().bmiHeader),
                                CBM_INIT, header.FPixels, Info(header.DibInfo()), DIB_RGB_COLORS);
    }
    // The error is raised before SetHandle, so a failed creation leaves the target bitmap
    // untouched.
    if (!made) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    bitmap.SetHandle(made);
    const int bits = header.BitCount();
    const TPixelFormat format = PixelFormatOfBitCount(bits);
    bitmap.SetPixelFormat(format);
    if (bits <= 8 && !bitmap.Empty()) {
        // The device bitmap holds the colours, not the indices: going back to
        // a palette format would map them onto a default table. Keep the
        // image's own table and indices instead.
        bitmap.SetColors(header.DibInfo().bmiColors, 256);
        std::memcpy(bitmap.Bits(), header.FPixels, static_cast<std::size_t>(header.RowStride()) * header.Height);
    }
    // Bit transparency carries over as the bitmap's transparent colour; the other modes set
    // nothing here.
    if (TransparencyMode() == TPNGTransparencyMode::trBit) {
        bitmap.SetTransparentColor(BitTransparentColor());
        bitmap.SetTransparent(true);
    }
}

namespace {

// Draws the DIB with the pixels of the key colour left out.
void DrawWithColorKey(HDC dc, const std::uint8_t* pixels, const TPngBitmapInfo& info, std::uint32_t keyRGB,
                      const TRect& rect) {
    // w and h are the target size, and the blits below stretch the whole image onto them.
    const int w = rect.Width(), h = rect.Height();
    const int imageWidth = info.bmiHeader.biWidth;
    // A negative biHeight marks a top-down DIB, and its magnitude is the row count.
    const int imageHeight = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;

    // Each DC, bitmap and selection is held by a scoped wrapper. Selections are declared after
    // their DC and bitmap, so they are destroyed first and deselect before the objects are freed.
    TMemoryDC imageDC(::CreateCompatibleDC(dc));
    TGdiBitmap image(::CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(&info.bmiHeader), CBM_INIT, pixels,
                                      Info(info), DIB_RGB_COLORS));
    TSelectObject selectImage(imageDC.get(), image.get());

    TMemoryDC maskDC(::CreateCompatibleDC(dc)), inverseDC(::CreateCompatibleDC(dc)), workDC(::CreateCompatibleDC(dc));
    // Two monochrome bitmaps at the target size hold the mask and its inverse.
    TGdiBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr)), inverse(::CreateBitmap(w, h, 1, 1, nullptr));
    // The work bitmap matches the device and holds the composite, so the target is painted by one
    // final copy.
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

// The pixels of an image with alpha (or a palette with alpha values) as
// blue, green, red and alpha.
struct TAlphaPixels {
    // Holds a reference to the header and pointers to the tRNS and PLTE chunks as found at
    // construction, so the image must outlive this object.
    explicit TAlphaPixels(const TPNGObject& png)
        : Header(png.HeaderChunk()),
          Trns(png.Chunks().Find<TChunktRNS>()),
          Palette(png.Chunks().Find<TChunkPLTE>()) {}

    // RGBA and gray-alpha images keep alpha in a separate row of one byte per pixel; every other
    // colour type is read as packed palette indices.
    std::array<unsigned, 4> At(int x, int y) const {
        const std::uint8_t* row = Header.Row(y);
        const std::uint8_t* alpha = Header.AlphaRow(y);
        if (Header.ColorType == ctRGBA) return {row[3 * x], row[3 * x + 1], row[3 * x + 2], alpha[x]};
        if (Header.ColorType == ctGrayAlpha) return {row[x], row[x], row[x], alpha[x]};
        const int bitCount = Header.BitCount();
        const int perByte = 8 / bitCount;
        // Indices are packed high bits first. E.g. bitCount 2 gives perByte 4; for x = 5 that is
        // row[1] shifted right by 8 - 2 - 1*2 = 4 and masked with 3.
        const unsigned s = (row[x / perByte] >> (8 - bitCount - (x % perByte) * bitCount)) & ((1u << bitCount) - 1);
        if (!Palette) RaisePngError<EPngError>(EPngInvalidPaletteIndexText);
        const std::uint32_t c = Palette->EntryColor(static_cast<int>(s));
        // Without a tRNS chunk every entry is opaque at 255.
        return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, Trns ? Trns->AlphaValues()[s] : 255u};
    }

    const TChunkIHDR& Header;
    const TChunktRNS* Trns;
    const TChunkPLTE* Palette;
};

// Blends the image over what the device context shows at rect.
void DrawWithAlpha(const TPNGObject& png, HDC dc, const TRect& rect) {
    const TChunkIHDR& header = png.HeaderChunk();
    // The image is drawn at its own size at rect's corner, and rect's width and height are not
    // used.
    const int width = static_cast<int>(header.Width), height = static_cast<int>(header.Height);
    TMemoryDC memory(::CreateCompatibleDC(nullptr));
    if (!memory) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height makes a top-down section, so row y starts at y*width*4, and 32-bit rows
    // need no padding.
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
    // The GdiFlush above makes sure the background copy has reached bits before the loop reads it.
    const TAlphaPixels pixels(png);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = static_cast<std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const std::array<unsigned, 4> p = pixels.At(x, y);
            // Only the three colour bytes are blended, and the fourth keeps what the copy left.
            // E.g. colour 200 at alpha 128 over 100: (25600 + 12700 + 255) / 256 = 150. Alpha 255
            // returns the colour exactly, and alpha 0 keeps the background.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((p[c] * p[3] + (255 - p[3]) * out[c] + 255) / 256);
        }
    }
    ::StretchBlt(dc, rect.Left, rect.Top, width, height, memory.get(), 0, 0, width, height, SRCCOPY);
}

}  // namespace

void TPNGObject::Draw(TCanvas& canvas, const TRect& rect) {
    // Nothing is drawn without a header or without pixels.
    if (!HasHeader()) return;
    const TChunkIHDR& header = HeaderChunk();
    if (!header.HasImage()) return;
    HDC dc = canvas.Handle();
    switch (TransparencyMode()) {
        case TPNGTransparencyMode::trBit:
            // Key-colour drawing stretches the image onto all of rect.
            DrawWithColorKey(dc, header.FPixels, header.DibInfo(),
                             static_cast<std::uint32_t>(ColorToRGB(BitTransparentColor())), rect);
            break;
        // The alpha path draws at the image's own size and ignores rect's size.
        case TPNGTransparencyMode::trPartial: DrawWithAlpha(*this, dc, rect); break;
        case TPNGTransparencyMode::trNone:
            ::StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, static_cast<int>(header.Width),
                            static_cast<int>(header.Height), header.FPixels, Info(header.DibInfo()), DIB_RGB_COLORS,
                            SRCCOPY);
            break;
    }
}

void TPNGObject::SaveToClipboardFormat(std::uint16_t& format, void*& data, HPALETTE& palette) {
    // The bitmap gets the image's size and passes through Draw, so the clipboard receives the
    // drawn result composited over the new bitmap's content, not the PNG data.
    TBitmap bitmap;
    bitmap.SetSize(GetWidth(), GetHeight());
    Draw(bitmap.Canvas(), TRect{0, 0, bitmap.Width(), bitmap.Height()});
    bitmap.SaveToClipboardFormat(format, data, palette);
}

void TPNGObject::LoadFromClipboardFormat(std::uint16_t format, void* data, HPALETTE palette) {
    TBitmap bitmap;
    // Clipboard data is loaded into a bitmap first, and its handle is then converted with
    // transparency off and key colour 0.
    bitmap.LoadFromClipboardFormat(format, data, palette);
    AssignFromBitmapHandle(bitmap.Handle(), false, 0);
}

}  // namespace quirn
