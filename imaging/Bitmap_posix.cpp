#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/Bitmap.h"
#include "platform/HugePages.h"

namespace quirn {

namespace {

// Pixels in a zeroed heap block; calloc leaves untouched pages unmapped, so a
// large bitmap costs memory only where it is written.
class THeapDibImage final : public TDibImage {
public:
    explicit THeapDibImage(std::uint8_t* bits) : FBits(bits) {}
    std::uint8_t* Bits() override { return FBits.get(); }
    HBITMAP Handle() override { return nullptr; }
    void SetColorTable(const std::array<TRGBQuad, 256>&, int) override {}

private:
    struct TFree {
        void operator()(std::uint8_t* bits) const { std::free(bits); }
    };
    std::unique_ptr<std::uint8_t, TFree> FBits;
};

}  // namespace

std::unique_ptr<TDibImage> TDibImage::Create(int width, int height, TPixelFormat format,
                                             const std::array<TRGBQuad, 256>&) {
    const std::int64_t stride = DibRowStride(width, BitsPerPixel(format));
    auto* bits =
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(stride), static_cast<std::size_t>(height)));
    if (!bits) return nullptr;
    AdviseHugePages(bits, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    return std::make_unique<THeapDibImage>(bits);
}

// Portable canvases draw nothing.
class TBitmapCanvas {};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { ReleaseCanvas(); }

void TBitmap::ReleaseCanvas() { FCanvas.reset(); }

void TBitmap::Draw(TCanvas&, const TRect&) {}

}  // namespace quirn
