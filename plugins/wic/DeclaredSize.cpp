#include "plugins/wic/DeclaredSize.h"

#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "plugins/common/DecodedPicture.h"
#include "plugins/common/JpegBlocks.h"

namespace quirn::plugin {

namespace {

bool IsFrameMarker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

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

// Where the coded data of a scan that starts at pos ends: at the first
// marker that is neither a stuffed zero, a fill byte nor a restart.
std::size_t SkipCodedData(const std::uint8_t* d, std::size_t size, std::size_t pos) {
    for (; pos + 1 < size; ++pos) {
        if (d[pos] != 0xFF) continue;
        const std::uint8_t next = d[pos + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return pos;
    }
    return size;
}

// Walks a JPEG's marker segments after its start marker: calls
// segment(marker, at, length) for each (at: where its length field is;
// length: that field, checked to lie within the file) and stops when it
// returns false, at the end marker, or at anything it does not understand.
// The coded data after each scan header is skipped.
template <typename OnSegment>
void WalkJpeg(const std::uint8_t* d, std::size_t size, OnSegment segment) {
    std::size_t pos = 2;
    while (pos + 4 <= size && d[pos] == 0xFF) {
        const std::uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) return;
        const std::size_t length = ReadBigEndian16(d + pos + 2);
        if (length < 2 || length > size - pos - 2) return;
        if (!segment(marker, pos + 2, length)) return;
        pos += 2 + length;
        if (marker == 0xDA) pos = SkipCodedData(d, size, pos);
    }
}

// The first frame header's size, up to the first scan.
bool JpegAllowed(const std::uint8_t* d, std::size_t size) {
    bool allowed = true;
    WalkJpeg(d, size, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
        if (marker == 0xDA) return false;
        if (!IsFrameMarker(marker) || length < 7) return true;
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
        if (IsFrameMarker(marker) && !FrameBlocksFit(marker, d + at, length, size)) allowed = false;
        else if (marker == 0xDA && ++scans > MaxJpegScans) allowed = false;
        return allowed;
    });
    return allowed;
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
