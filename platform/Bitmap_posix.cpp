#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Bitmap.h"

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

// A picture's pixels are written once from end to end, one page fault per
// 4 KiB page; asking for huge pages turns 512 of those faults into one. The
// kernel may say no, and then nothing changes.
void AdviseHugePages(std::uint8_t* bits, std::size_t size) {
    constexpr std::uintptr_t Page = 4096;
    constexpr std::size_t Worthwhile = std::size_t{4} << 20;
    if (size < Worthwhile) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(bits) + Page - 1) & ~(Page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bits) + size) & ~(Page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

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
