/*
 * Reads a JPEG's EXIF orientation and turns decoded pixels to match it. JpegOrientation walks the
 * segments before the first scan and passes the first APP1 payload starting with the Exif
 * signature to TiffOrientation, which searches only the first directory. Any malformed or missing
 * part yields 1, which ApplyOrientation treats as leaving the picture alone.
 */
#include "plugins/common/ExifOrientation.h"

#include <cstring>
#include <utility>

#include "platform/ByteOrder.h"

namespace quirn::plugin {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

// Reads the orientation from the TIFF structure of an EXIF block.
int TiffOrientation(const std::uint8_t* tiff, std::size_t size) {
    // Eight bytes hold the byte order mark, the 42 and the first directory's offset.
    if (size < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto get16 = [&](std::size_t at) -> std::uint32_t {
        return little ? ReadLittleEndian16(tiff + at) : ReadBigEndian16(tiff + at);
    };
    auto get32 = [&](std::size_t at) { return little ? ReadLittleEndian32(tiff + at) : ReadBigEndian32(tiff + at); };
    if (get16(2) != 42) return 1;
    const std::size_t directory = get32(4);
    // size is at least 8 here, so size - 2 cannot wrap; the check leaves room for the two-byte
    // entry count.
    if (directory > size - 2) return 1;
    const std::size_t entries = get16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        // Each 12-byte entry is checked before it is read. A count claiming more entries than the
        // block holds stops at the first one that would run past it.
        if (entry > size - 12) return 1;
        if (get16(entry) != OrientationTag) continue;
        // A SHORT value sits in the first two bytes of the value field at entry + 8, so get16
        // reads it in either byte order.
        if (get16(entry + 2) != ShortType || get32(entry + 4) < 1) return 1;
        const std::uint32_t value = get16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int JpegOrientation(const std::uint8_t* jpeg, std::size_t size) {
    if (!jpeg || size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
    std::size_t pos = 2;
    // The EXIF block comes before the first scan; walk the segments up to it.
    while (pos + 4 <= size) {
        if (jpeg[pos] != 0xFF) return 1;
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 1;              // end of picture, start of scan
        // Marker 01 and the restart markers D0 to D7 stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        const std::size_t length = ReadBigEndian16(jpeg + pos + 2);
        // The length counts its own two bytes. Since pos + 4 <= size, size - pos - 2 cannot wrap,
        // and the whole segment must lie inside the data.
        if (length < 2 || length > size - pos - 2) return 1;
        const std::uint8_t* payload = jpeg + pos + 4;
        const std::size_t payloadSize = length - 2;
        if (marker == 0xE1 && payloadSize >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
            return TiffOrientation(payload + 6, payloadSize - 6);
        pos += 2 + length;
    }
    return 1;
}

void ApplyOrientation(TDecodedPicture& picture, int orientation) {
    if (orientation < 2 || orientation > 8 || picture.Pixels.empty()) return;
    const int w = picture.Width, h = picture.Height;
    // Orientations 5 to 8 exchange the sides: a 4 x 3 picture with tag 6 becomes 3 wide and 4
    // high. Its output (0, 0) comes from source (0, 2), the bottom-left corner.
    const bool swap = orientation >= 5;
    TDecodedPicture turned;
    turned.Width = swap ? h : w;
    turned.Height = swap ? w : h;
    turned.Pixels.resize(picture.Pixels.size());
    for (int y = 0; y < turned.Height; ++y) {
        std::uint8_t* out = turned.Row(y);
        for (int x = 0; x < turned.Width; ++x, out += 4) {
            int sx = x, sy = y;  // where output pixel (x, y) comes from
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4: sy = h - 1 - y; break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
            }
            std::memcpy(out, picture.Row(sy) + static_cast<std::size_t>(sx) * 4, 4);
        }
    }
    picture = std::move(turned);
}

}  // namespace quirn::plugin
