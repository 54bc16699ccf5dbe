/*
 * Bitmap pixels on Windows live in a DIB section whose header FillInfo builds from the bitmap's
 * size, format and colour table. Drawing, clipboard export and reading outside bitmaps all pass
 * that same header to GDI. TSectionDibImage keeps the section handle and its pixel pointer
 * together, and TBitmapCanvas selects the section into a memory DC for drawing. That canvas is
 * released, after a GdiFlush, before Handle() returns the section and before Draw reads the
 * pixels. This lets pending GDI output reach the bits and frees the section to be selected into
 * another DC.
 */
#include <windows.h>

#include <cstring>
#include <utility>

#include "imaging/Bitmap.h"
#include "imaging/ColorMasks.h"
#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"

namespace quirn {

namespace {

// A header followed by room for the largest colour table, so one buffer serves every format,
// including the three masks of BI_BITFIELDS.
struct TBitmapInfo256 {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

void FillInfo(TBitmapInfo256& info, int width, int height, TPixelFormat format,
              const std::array<TRGBQuad, 256>& colors) {
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height marks the rows bottom-up, the layout TBitmap keeps.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(BitsPerPixel(format));
    info.header.biCompression = BI_RGB;
    // Only pf16bit needs explicit masks, placed where the colour table would start; pf15bit is the
    // layout that 16-bit BI_RGB already implies.
    if (format == TPixelFormat::pf16bit) {
        info.header.biCompression = BI_BITFIELDS;
        std::memcpy(info.colors, Rgb565Masks.data(), sizeof Rgb565Masks);
    } else if (info.header.biBitCount <= 8) {
        // 2^BitCount entries: 8 bits copy 4 << 8 = 1024 bytes, all 256 of them.
        std::memcpy(info.colors, colors.data(), sizeof(RGBQUAD) << info.header.biBitCount);
    }
}

// Pixels in a DIB section, so GDI draws and reads them in place.
class TSectionDibImage final : public TDibImage {
public:
    TSectionDibImage(TGdiBitmap handle, std::uint8_t* bits) : FHandle(std::move(handle)), FBits(bits) {}
    std::uint8_t* Bits() override { return FBits; }
    HBITMAP Handle() override { return FHandle.get(); }
    // The table of a DIB section is changed through a DC with the section selected.
    void SetColorTable(const std::array<TRGBQuad, 256>& colors, int count) override {
        TMemoryDC dc(::CreateCompatibleDC(nullptr));
        TSelectObject select(dc.get(), FHandle.get());
        ::SetDIBColorTable(dc.get(), 0, static_cast<UINT>(count), reinterpret_cast<const RGBQUAD*>(colors.data()));
    }

private:
    TGdiBitmap FHandle;
    std::uint8_t* FBits;
};

}  // namespace

std::unique_ptr<TDibImage> TDibImage::Create(int width, int height, TPixelFormat format,
                                             const std::array<TRGBQuad, 256>& colors) {
    TBitmapInfo256 info;
    FillInfo(info, width, height, format, colors);
    void* bits = nullptr;
    TGdiBitmap handle(
        ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
    // Null when GDI cannot make the section; the table FillInfo wrote becomes the section's
    // palette.
    if (!handle || !bits) return nullptr;
    return std::make_unique<TSectionDibImage>(std::move(handle), static_cast<std::uint8_t*>(bits));
}

// A memory device context with the bitmap's DIB section selected.
class TBitmapCanvas final : public TCanvas {
public:
    explicit TBitmapCanvas(HBITMAP bitmap) : FDC(::CreateCompatibleDC(nullptr)), FSelect(FDC.get(), bitmap) {}
    HDC Handle() const override { return FDC.get(); }

private:
    TMemoryDC FDC;
    TSelectObject FSelect;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { ReleaseCanvas(); }

void TBitmap::ReleaseCanvas() {
    if (FCanvas) ::GdiFlush();
    FCanvas.reset();
}

HBITMAP TBitmap::Handle() {
    ReleaseCanvas();
    return FImage ? FImage->Handle() : nullptr;
}

TCanvas& TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(FImage ? FImage->Handle() : nullptr);
    return *FCanvas;
}

void TBitmap::SetHandle(HBITMAP bitmap) {
    // owned deletes the caller's handle when the method returns, on every path.
    TGdiBitmap owned(bitmap);
    if (!bitmap) {
        FreeImage();
        return;
    }
    DIBSECTION section{};
    BITMAP record{};
    int bits = 32;
    // A DIB section reports its real bit count in its own header. A device-dependent bitmap gives
    // bits per pixel times planes, e.g. 1 × 16 = 16, which PixelFormatOfBitCount turns into
    // pf32bit.
    if (::GetObjectW(bitmap, sizeof section, &section) == sizeof section) {
        record = section.dsBm;
        bits = section.dsBmih.biBitCount;
    } else {
        ::GetObjectW(bitmap, sizeof record, &record);
        bits = record.bmBitsPixel * record.bmPlanes;
    }
    const TPixelFormat format = PixelFormatOfBitCount(bits);
    const int width = record.bmWidth;
    // Top-down DIB sections report a negative height.
    const int height = record.bmHeight < 0 ? -record.bmHeight : record.bmHeight;
    Allocate(width, height, format);
    if (Empty()) return;
    TBitmapInfo256 info;
    FillInfo(info, width, height, format, FColors);
    // GetDIBits converts whatever the source holds into the format described by info. For palette
    // formats it also fills info.colors with the source's table, which is then copied into the
    // bitmap.
    TMemoryDC dc(::CreateCompatibleDC(nullptr));
    ::GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), FImage->Bits(), reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS);
    if (BitsPerPixel(format) <= 8) SetColors(reinterpret_cast<const TRGBQuad*>(info.colors), 1 << BitsPerPixel(format));
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    TBitmapInfo256 info;
    FillInfo(info, FWidth, FHeight, FPixelFormat, FColors);
    ReleaseCanvas();
    HDC dc = canvas.Handle();
    // COLORONCOLOR discards the rows and columns a stretch removes rather than combining them.
    const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
    if (Transparent()) {
        // TransparentBlt reads from a DC, so a temporary one gets the section; the canvas was
        // released above so the section is free to select.
        TMemoryDC source(::CreateCompatibleDC(dc));
        TSelectObject select(source.get(), FImage->Handle());
        ::TransparentBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), source.get(), 0, 0, FWidth, FHeight,
                         static_cast<UINT>(ColorToRGB(TransparentColor())));
    } else {
        ::StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, FWidth, FHeight, FImage->Bits(),
                        reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    }
    ::SetStretchBltMode(dc, oldMode);
}

void TBitmap::SaveToClipboardFormat(std::uint16_t& format, void*& data, HPALETTE& palette) {
    format = CF_BITMAP;
    palette = nullptr;
    data = nullptr;
    if (Empty()) return;
    TMemoryDC dc(::CreateCompatibleDC(nullptr));
    TBitmapInfo256 info;
    FillInfo(info, FWidth, FHeight, FPixelFormat, FColors);
    TWindowDC screen(nullptr);
    // A device-dependent bitmap made from the pixels in the screen's format, the form CF_BITMAP
    // carries; data stays null when the bitmap is empty.
    data = ::CreateDIBitmap(screen.get(), &info.header, CBM_INIT, FImage->Bits(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS);
}

void TBitmap::LoadFromClipboardFormat(std::uint16_t format, void* data, HPALETTE) {
    if (format != CF_BITMAP || !data) throw EInvalidGraphicOperation("サポートされていないクリップボード形式です");
    // The clipboard keeps its bitmap: copy it before taking ownership.
    HBITMAP copy = static_cast<HBITMAP>(::CopyImage(static_cast<HBITMAP>(data), IMAGE_BITMAP, 0, 0, 0));
    SetHandle(copy);
}

}  // namespace quirn
