// The oFFs chunk: a picture's offset on a page, read from and written to
// its nine content bytes (x and y as signed big-endian numbers, the unit).
#include "platform/ByteOrder.h"
#include "png/pngimage.h"

namespace quirn {

std::int32_t TChunkoFFs::OffsetX() const {
    return FContentSize == 9 ? static_cast<std::int32_t>(ReadBigEndian32(FContent.data())) : 0;
}

std::int32_t TChunkoFFs::OffsetY() const {
    return FContentSize == 9 ? static_cast<std::int32_t>(ReadBigEndian32(FContent.data() + 4)) : 0;
}

std::uint8_t TChunkoFFs::Unit() const { return FContentSize == 9 ? FContent[8] : 0; }

void TChunkoFFs::SetOffset(std::int32_t x, std::int32_t y, std::uint8_t unit) {
    SetContentSize(9);
    WriteBigEndian32(FContent.data(), static_cast<std::uint32_t>(x));
    WriteBigEndian32(FContent.data() + 4, static_cast<std::uint32_t>(y));
    FContent[8] = unit;
}

}  // namespace quirn
