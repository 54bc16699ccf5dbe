// The marker segments of a JPEG file, walked without decoding: the one walk
// that the plug-ins' header checks share. Every length read is checked
// against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteOrder.h"

namespace quirn::plugin {

// Start-of-frame markers: C0 to CF but for the table markers C4 (Huffman),
// C8 (reserved) and CC (arithmetic conditioning).
inline bool IsJpegFrameMarker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

inline bool IsJpegRestartMarker(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// Where the coded data of a scan that starts at pos ends: at the first
// marker that is neither a stuffed zero, a fill byte nor a restart.
inline std::size_t SkipJpegCodedData(const std::uint8_t* d, std::size_t size, std::size_t pos) {
    for (; pos + 1 < size; ++pos) {
        if (d[pos] != 0xFF) continue;
        const std::uint8_t next = d[pos + 1];
        if (next != 0x00 && next != 0xFF && !IsJpegRestartMarker(next)) return pos;
    }
    return size;
}

// How a walk of the segments ended.
enum class TJpegWalkEnd {
    End,      // at the end marker, or where the data ends (a segment cut short included)
    Stopped,  // the callback asked to stop
    Unknown,  // at something that is not a marker segment
};

// Walks a JPEG's marker segments after its start marker: calls
// segment(marker, at, length) for each (at: where its length field is;
// length: that field, checked to lie within the file) and stops when it
// returns false, at the end marker, or at anything it does not understand.
// The coded data after each scan header is skipped.
template <typename OnSegment>
TJpegWalkEnd WalkJpeg(const std::uint8_t* d, std::size_t size, OnSegment segment) {
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) return TJpegWalkEnd::Unknown;
        const std::uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) return TJpegWalkEnd::End;
        if (marker == 0xD8) return TJpegWalkEnd::Unknown;     // a second start: not one picture's segments
        if (IsJpegRestartMarker(marker) || marker == 0x01) {  // markers without a segment
            pos += 2;
            continue;
        }
        const std::size_t length = ReadBigEndian16(d + pos + 2);
        if (length < 2) return TJpegWalkEnd::Unknown;
        if (length > size - pos - 2) return TJpegWalkEnd::End;
        if (!segment(marker, pos + 2, length)) return TJpegWalkEnd::Stopped;
        pos += 2 + length;
        if (marker == 0xDA) pos = SkipJpegCodedData(d, size, pos);
    }
    return TJpegWalkEnd::End;
}

}  // namespace quirn::plugin
