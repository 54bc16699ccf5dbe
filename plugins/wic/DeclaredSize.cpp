#include "plugins/wic/DeclaredSize.h"

#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "plugins/common/DecodedPicture.h"
#include "plugins/common/JpegBlocks.h"
#include "plugins/common/JpegEntropy.h"
#include "plugins/common/JpegMarkers.h"

namespace quirn::plugin {

namespace {

// Whether the file's size bytes can hold the blocks that a frame header
// (its length field at f, length bytes) declares, when they are
// Huffman-coded (frame markers C0 to C7).
bool FrameBlocksFit(std::uint8_t marker, const std::uint8_t* f, std::size_t length, std::size_t size) {
    const std::size_t count = length >= 8 ? f[7] : 0;
    if (marker > 0xC7 || count == 0 || length < 8 + 3 * count) return true;
    std::vector<TJpegSampling> components;
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint8_t factors = f[8 + 3 * c + 1];
        components.push_back({factors >> 4, factors & 15});
    }
    const bool progressive = marker == 0xC2 || marker == 0xC6;
    return HuffmanDataCanHold(JpegFrameBlocks(ReadBigEndian16(f + 5), ReadBigEndian16(f + 3), components), progressive,
                              size);
}

// The first frame header's size, up to the first scan.
bool JpegAllowed(const std::uint8_t* d, std::size_t size) {
    bool allowed = true;
    WalkJpeg(d, size, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
        if (marker == 0xDA) return false;
        if (!IsJpegFrameMarker(marker) || length < 7) return true;
        allowed = SizeAllowed(ReadBigEndian16(d + at + 5), ReadBigEndian16(d + at + 3));
        return false;
    });
    return allowed;
}

// Walks a GIF's blocks after its screen descriptor and colour table: calls
// picture(at) at each picture descriptor (ten bytes there) and stops when it
// returns false, at the trailer, or at anything it does not understand.
// Returns where it stopped (at most size).
template <typename OnPicture>
std::size_t WalkGif(const std::uint8_t* d, std::size_t size, OnPicture picture) {
    std::size_t pos = 13 + ((d[10] & 0x80) ? 3u << (1 + (d[10] & 7)) : 0);
    auto skipSubBlocks = [&] {
        while (pos < size && d[pos] != 0) pos += 1 + d[pos];
        ++pos;
    };
    while (pos < size) {
        if (d[pos] == 0x21) {  // extension: label, sub-blocks
            pos += 2;
            skipSubBlocks();
        } else if (d[pos] == 0x2C) {  // picture: descriptor, colour table, code size, sub-blocks
            if (pos + 10 > size || !picture(pos)) return pos;
            const std::uint8_t flags = d[pos + 9];
            pos += 10 + ((flags & 0x80) ? 3u << (1 + (flags & 7)) : 0) + 1;
            skipSubBlocks();
        } else {
            return pos;  // the trailer, or something it does not know
        }
    }
    return size;
}

bool GifAllowed(const std::uint8_t* d, std::size_t size) {
    if (size < 13) return true;
    const std::uint32_t screenWidth = ReadLittleEndian16(d + 6), screenHeight = ReadLittleEndian16(d + 8);
    if (screenWidth && screenHeight && !SizeAllowed(screenWidth, screenHeight)) return false;
    bool allowed = true;
    WalkGif(d, size, [&](std::size_t at) {
        allowed = SizeAllowed(ReadLittleEndian16(d + at + 5), ReadLittleEndian16(d + at + 7));
        return allowed;
    });
    return allowed;
}

bool TiffAllowed(const std::uint8_t* d, std::size_t size) {
    const bool little = d[0] == 'I';
    auto get16 = [&](std::size_t at) -> std::uint32_t {
        return little ? ReadLittleEndian16(d + at) : ReadBigEndian16(d + at);
    };
    auto get32 = [&](std::size_t at) { return little ? ReadLittleEndian32(d + at) : ReadBigEndian32(d + at); };
    if (size < 8 || get16(2) != 42) return true;  // BigTIFF: left to the decoder
    std::size_t directory = get32(4);
    for (int count = 0; count < 16 && directory >= 8 && directory <= size - 2; ++count) {
        const std::size_t entries = get16(directory);
        if (entries > (size - directory - 2) / 12) return true;
        std::uint32_t width = 1, height = 1;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t e = directory + 2 + 12 * i;
            const std::uint32_t tag = get16(e), type = get16(e + 2);
            const std::uint32_t value = type == 3 ? get16(e + 8) : get32(e + 8);
            if (tag == 256) width = value;
            if (tag == 257) height = value;
        }
        if (!SizeAllowed(width, height)) return false;
        const std::size_t next = directory + 2 + 12 * entries;
        if (next > size - 4) return true;
        directory = get32(next);
    }
    return true;
}

}  // namespace

bool JpegCodedDataAllowed(const std::uint8_t* d, std::size_t size) {
    if (!d || size < 4 || d[0] != 0xFF || d[1] != 0xD8) return true;
    int scans = 0;
    bool allowed = true;
    WalkJpeg(d, size, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
        if (IsJpegFrameMarker(marker) && !FrameBlocksFit(marker, d + at, length, size)) allowed = false;
        else if (marker == 0xDA && ++scans > MaxJpegScans) allowed = false;
        return allowed;
    });
    return allowed && JpegScansComplete(d, size);
}

std::size_t GifFirstPictureLength(const std::uint8_t* d, std::size_t size) {
    if (!d || size < 13 || std::memcmp(d, "GIF8", 4) != 0) return size;
    int pictures = 0;
    const std::size_t end = WalkGif(d, size, [&](std::size_t) { return ++pictures < 2; });
    return pictures == 2 ? end : size;
}

bool DeclaredSizesAllowed(const std::uint8_t* d, std::size_t size) {
    if (!d || size < 4) return true;
    if (d[0] == 0xFF && d[1] == 0xD8) return JpegAllowed(d, size);
    if (std::memcmp(d, "GIF8", 4) == 0) return GifAllowed(d, size);
    if (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0) return TiffAllowed(d, size);
    return true;
}

}  // namespace quirn::plugin
