// TBitmap: the program's bitmap. Pixels are kept in device-independent
// layout: rows bottom-up in memory, each padded to a multiple of 4 bytes;
// ScanLine(y) gives row y counted from the top. Pixel formats:
//   pf1bit, pf4bit, pf8bit   indices into the 256-entry colour table
//                            (leftmost pixel in the high bits of a byte)
//   pf15bit                  16-bit words 0RRRRRGGGGGBBBBB
//   pf16bit                  16-bit words RRRRRGGGGGGBBBBB
//   pf24bit                  blue, green, red bytes: the working format
//   pf32bit, pfDevice        blue, green, red, unused bytes
// The bitmap owns its pixels; on Windows they live in a DIB section whose
// handle Handle() gives, so GDI can draw and read them directly. A bitmap
// with no width or no height is empty and has no pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/Graphics.h"
#include "platform/SysUtils.h"

namespace quirn {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int BitsPerPixel(TPixelFormat format);

// The format whose pixels have bitCount bits: 1, 4, 8, 24 or 32. Any other
// count (16, whose layout the count alone does not tell) gives pf32bit,
// which holds every colour such a pixel can have.
TPixelFormat PixelFormatOfBitCount(int bitCount);

// Bitmap pixel storage: a zeroed block in DIB layout. On Windows a DIB
// section (Handle() is its HBITMAP); elsewhere a heap block.
class TDibImage {
public:
    TDibImage() = default;
    virtual ~TDibImage() = default;
    // Owns its block: never copied (two copies would free it twice).
    TDibImage(const TDibImage&) = delete;
    TDibImage& operator=(const TDibImage&) = delete;
    // Null when the system cannot provide the block.
    static std::unique_ptr<TDibImage> Create(int width, int height, TPixelFormat format,
                                             const std::array<TRGBQuad, 256>& colors);
    virtual std::uint8_t* Bits() = 0;
    virtual HBITMAP Handle() = 0;
    virtual void SetColorTable(const std::array<TRGBQuad, 256>& colors, int count) = 0;
};

class TBitmapCanvas;

// Raised for a row index outside the bitmap: "スキャンライン インデックスが範囲外です".
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // A new size gives a zeroed image; format and colour table are kept.
    void SetSize(int width, int height);
    void SetWidth(int width) override { SetSize(width, FHeight); }
    void SetHeight(int height) override { SetSize(FWidth, height); }

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (colours kept as well as the new
    // format can hold them; palette formats take the nearest table entry).
    void SetPixelFormat(TPixelFormat format);
    int BitCount() const { return BitsPerPixel(FPixelFormat); }
    int RowStride() const { return FStride; }

    // Row y from the top; raises EInvalidGraphicOperation outside 0..Height-1.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    // The whole pixel block, bottom row first; null when empty.
    std::uint8_t* Bits();
    const std::uint8_t* Bits() const;

    // The colour table of the palette formats (256 entries; the first
    // 2^BitCount are used).
    const std::array<TRGBQuad, 256>& Colors() const { return FColors; }
    void SetColors(const TRGBQuad* colors, int count);

    // The colour of one pixel as $00BBGGRR; SetPixel stores the nearest
    // value the format holds.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // clDefault means the colour of the bottom-left pixel.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color) { FTransparentColor = color; }
    bool Transparent() const { return GetTransparent(); }

    // Frees the pixels; the bitmap becomes empty.
    void FreeImage();

    // Copies everything: size, format, colours, pixels, transparency.
    void Assign(const TPersistent& source) override;
    // Exchanges everything with other, without copying pixels.
    void Swap(TBitmap& other);
    // Hands the pixels over (null when empty); the bitmap becomes empty and
    // keeps its format, colour table and transparency.
    std::unique_ptr<TDibImage> TakeImage();
    // Takes image, made by TDibImage::Create for this size and format, as
    // the pixels; the colour table and transparency stay as they are.
    void AdoptImage(std::unique_ptr<TDibImage> image, int width, int height, TPixelFormat format);

#ifdef _WIN32
    // The DIB section holding the pixels (null when empty).
    HBITMAP Handle();
    // Takes the bitmap: its pixels are copied into a bitmap of this class
    // and the handle is deleted.
    void SetHandle(HBITMAP bitmap);
    // A memory device context with this bitmap selected.
    TCanvas& Canvas();
    void SaveToClipboardFormat(std::uint16_t& format, void*& data, HPALETTE& palette);
    void LoadFromClipboardFormat(std::uint16_t format, void* data, HPALETTE palette);
#endif

    // TGraphic
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override { return Empty(); }
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }
    // Reads the Windows BMP file format (every kind of device-independent
    // bitmap, keeping the pixel format where one holds the pixels as
    // stored) and writes it uncompressed.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TBitmap>(); }
    const char* ClassName() const override { return "TBitmap"; }

private:
    void Allocate(int width, int height, TPixelFormat format);
    void ReleaseCanvas();
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    std::array<TRGBQuad, 256> FColors{};
    std::unique_ptr<TDibImage> FImage;
    std::unique_ptr<TBitmapCanvas> FCanvas;
    TColor FTransparentColor = clDefault;
};

// The index of the first of count table entries nearest to rgb ($00BBGGRR).
int NearestColorIndex(const TRGBQuad* colors, int count, TColor rgb);

// The default colour table of a palette format: black and white, the 16
// VGA colours, or a 6x6x6 colour cube followed by a grey ramp.
std::array<TRGBQuad, 256> DefaultColorTable(int bitCount);

}  // namespace quirn
