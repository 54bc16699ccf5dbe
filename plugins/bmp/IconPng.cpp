/*
 * Decodes a PNG icon entry with the PNG reader into a bitmap of three bytes per pixel, then copies
 * each pixel into a four-byte slot of the picture, leaving the fourth byte as Allocate made it. A
 * decoding exception or a failed allocation gives false.
 */
#include "plugins/bmp/IconPng.h"

#include <cstring>

#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"
#include "png/PngToBitmap.h"

namespace quirn::bmp {

bool DecodeIconPng(const TIconEntry& entry, plugin::TDecodedPicture& picture) {
    if (!entry.Png || !entry.Data) return false;
    TBitmap bitmap;
    try {
        TMemoryStream stream;
        stream.WriteBuffer(entry.Data, entry.Size);
        stream.SetPosition(0);
        DecodePngToBitmap(stream, bitmap);
    } catch (const Exception&) {
        return false;
    }
    if (!picture.Allocate(bitmap.Width(), bitmap.Height())) return false;
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y);
        std::uint8_t* dst = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x, src += 3, dst += 4) std::memcpy(dst, src, 3);
    }
    return true;
}

}  // namespace quirn::bmp
