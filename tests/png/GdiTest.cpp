// Drawing and GDI conversion in the Windows builds: the codec draws into a
// memory bitmap whose pixels are then read back.
#include <gtest/gtest.h>
#include <windows.h>

#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// A 24-bit bitmap filled with one colour.
void Background(TBitmap& bitmap, int width, int height, TColor color) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, color);
}

void DrawInto(TPNGObject& png, TBitmap& bitmap, const TRect& rect) {
    png.Draw(bitmap.Canvas(), rect);
    bitmap.Handle();  // flushes GDI and lets go of the canvas
}

}  // namespace

TEST(PngGdi, OpaqueImagesAreStretchedToTheRectangle) {
    TPNGObject png;
    // Two rows of RGB at depth 8, each opening with filter byte 0: the top row is red then lime,
    // the bottom row blue then (10,20,30).
    Load(png, Png(Ihdr(2, 2, 8, 2), Bytes({0, 255, 0, 0, 0, 255, 0}) + Bytes({0, 0, 0, 255, 10, 20, 30})));
    TBitmap bitmap;
    Background(bitmap, 6, 6, clWhite);
    // The 4x4 rectangle doubles each image pixel to 2x2, so image pixel (1,0) covers x 3-4, y 1-2,
    // and (1,1) covers x 3-4, y 3-4; column and row 0 and 5 lie outside the rectangle and stay
    // white.
    DrawInto(png, bitmap, {1, 1, 5, 5});
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
    EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
    EXPECT_EQ(bitmap.Pixel(2, 2), clRed);
    EXPECT_EQ(bitmap.Pixel(3, 1), clLime);
    EXPECT_EQ(bitmap.Pixel(1, 3), clBlue);
    EXPECT_EQ(bitmap.Pixel(4, 4), RGBColor(10, 20, 30));
    EXPECT_EQ(bitmap.Pixel(5, 5), clWhite);
}

TEST(PngGdi, KeyColourShowsTheBackground) {
    TPNGObject png;
    Load(png, Png(Ihdr(2, 1, 8, 2), Bytes({0, 255, 255, 255, 10, 20, 30})));
    // Making white the key turns the image's transparency into a single-colour mode, which the
    // assert below checks.
    png.SetBitTransparentColor(clWhite);
    ASSERT_EQ(png.TransparencyMode(), TPNGTransparencyMode::trBit);
    TBitmap bitmap;
    Background(bitmap, 4, 2, clNavy);
    // Bitmap columns 0-1 come from the white image pixel and show navy; columns 2-3 come from the
    // second pixel.
    DrawInto(png, bitmap, {0, 0, 4, 2});  // stretched twice over
    EXPECT_EQ(bitmap.Pixel(0, 0), clNavy);
    EXPECT_EQ(bitmap.Pixel(1, 1), clNavy);
    EXPECT_EQ(bitmap.Pixel(2, 0), RGBColor(10, 20, 30));
    EXPECT_EQ(bitmap.Pixel(3, 1), RGBColor(10, 20, 30));
}

TEST(PngGdi, AlphaIsBlendedAtTheImagesOwnSize) {
    TPNGObject png;
    // Colour type 6 is RGBA: three pixels of the same colour with alpha 0, 255 and 128.
    Load(png, Png(Ihdr(3, 1, 8, 6), Bytes({0, 200, 100, 50, 0, 200, 100, 50, 255, 200, 100, 50, 128})));
    TBitmap bitmap;
    Background(bitmap, 6, 3, RGBColor(0, 0, 100));
    // The image lands at (1,1) to (3,1) in its own size, so (4,1) and the whole second row stay
    // background.
    DrawInto(png, bitmap, {1, 1, 6, 3});                    // larger than the image: no stretching
    EXPECT_EQ(bitmap.Pixel(1, 1), RGBColor(0, 0, 100));     // alpha 0
    EXPECT_EQ(bitmap.Pixel(2, 1), RGBColor(200, 100, 50));  // alpha 255: exactly the image
    // Worked for blue: (50*128 + 127*100 + 255) / 256 = 19355 / 256 = 75; red gives 25855 / 256 =
    // 100.
    const auto mix = [](int src, int dst) { return (src * 128 + (255 - 128) * dst + 255) / 256; };
    EXPECT_EQ(bitmap.Pixel(3, 1), RGBColor(mix(200, 0), mix(100, 0), mix(50, 100)));
    EXPECT_EQ(bitmap.Pixel(4, 1), RGBColor(0, 0, 100));
    EXPECT_EQ(bitmap.Pixel(1, 2), RGBColor(0, 0, 100));
    // Palette alpha from tRNS; grey with alpha from its grey samples.
    TPNGObject palette;
    // Index 0 is red with tRNS alpha 0, index 1 is green with alpha 100.
    Load(palette, Png(Ihdr(2, 1, 8, 3), Bytes({0, 0, 1}),
                      Chunk("PLTE", Bytes({255, 0, 0, 0, 255, 0})) + Chunk("tRNS", Bytes({0, 100}))));
    ASSERT_EQ(palette.TransparencyMode(), TPNGTransparencyMode::trPartial);
    Background(bitmap, 2, 1, clBlack);
    DrawInto(palette, bitmap, {0, 0, 2, 1});
    EXPECT_EQ(bitmap.Pixel(0, 0), clBlack);
    // The same rounding as mix with a black destination: 25755 / 256 = 100.
    EXPECT_EQ(bitmap.Pixel(1, 0), RGBColor(0, (255 * 100 + 255) / 256, 0));
    TPNGObject grey;
    // Grey 90 with alpha 255 must come out as the plain grey, over the black pixel left by the
    // palette draw.
    Load(grey, Png(Ihdr(1, 1, 8, 4), Bytes({0, 90, 255})));
    DrawInto(grey, bitmap, {0, 0, 1, 1});
    EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(90, 90, 90));
}

TEST(PngGdi, PaletteHandle) {
    TPNGObject png;
    // PLTE holds two entries, (1,2,3) and (4,5,6); the single pixel uses index 1.
    Load(png, Png(Ihdr(1, 1, 8, 3), Bytes({0, 1}), Chunk("PLTE", Bytes({1, 2, 3, 4, 5, 6}))));
    HPALETTE palette = png.GetPalette();
    ASSERT_NE(palette, nullptr);
    // A second call returns the same handle rather than a new palette.
    EXPECT_EQ(png.GetPalette(), palette);
    PALETTEENTRY entry{};
    ASSERT_EQ(::GetPaletteEntries(palette, 1, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 4);
    EXPECT_EQ(entry.peBlue, 6);
    png.HeaderChunk().PrepareImage();  // new buffers: the palette is gone
    EXPECT_NE(png.HeaderChunk().MemoryDC(), nullptr);
    EXPECT_NE(png.HeaderChunk().BitmapHandle(), nullptr);
    TPNGObject rgb;
    Load(rgb, Png(Ihdr(1, 1, 8, 2), Bytes({0, 1, 2, 3})));
    // An RGB image has no palette, so no handle is made.
    EXPECT_EQ(rgb.GetPalette(), nullptr);
}

TEST(PngGdi, ClipboardFormats) {
    TPNGObject png;
    Load(png, Png(Ihdr(2, 1, 8, 2), Bytes({0, 255, 255, 255, 10, 20, 30})));
    png.SetBitTransparentColor(clWhite);
    std::uint16_t format = 0;
    void* data = nullptr;
    HPALETTE palette = nullptr;
    png.SaveToClipboardFormat(format, data, palette);
    // A keyed image still goes to the clipboard as a plain bitmap.
    ASSERT_EQ(format, CF_BITMAP);
    ASSERT_NE(data, nullptr);
    TPNGObject back;
    // The caller keeps the bitmap handle and deletes it once the load has read it.
    back.LoadFromClipboardFormat(format, data, palette);
    ::DeleteObject(static_cast<HBITMAP>(data));
    EXPECT_EQ(back.Chunks().Find<TChunktRNS>(), nullptr);  // never a tRNS from the clipboard
    EXPECT_EQ(back.GetWidth(), 2);
    EXPECT_EQ(back.PixelColor(1, 0), RGBColor(10, 20, 30));
}
