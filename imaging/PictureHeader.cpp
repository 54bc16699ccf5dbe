/*
 * Reads the declared pixel count from a PNG's header chunk or a BMP's information header, without
 * decoding anything.
 */
#include "imaging/PictureHeader.h"

#include <algorithm>

#include "platform/ByteOrder.h"
#include "imaging/DibLayout.h"

namespace quirn {

std::optional<std::uint64_t> DeclaredPixels(const std::uint8_t* head, std::size_t size) {
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    // PNG width and height are big-endian at 16 and 20, multiplied in 64 bits, so 65535 × 65535
    // cannot overflow.
    if (size >= 24 && std::equal(head, head + 4, kPngSignature))
        return std::uint64_t{ReadBigEndian32(head + 16)} * ReadBigEndian32(head + 20);
    if (size >= BmpFileHeaderSize && head[0] == 'B' && head[1] == 'M') {
        std::int64_t width = 0, height = 0;
        if (!ReadDibGeometry(head + BmpFileHeaderSize, size - BmpFileHeaderSize, width, height)) return std::nullopt;
        if (width < 0) width = -width;
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    return std::nullopt;
}

}  // namespace quirn
