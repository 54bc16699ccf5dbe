// Whether a sequential Huffman-coded JPEG's coded data holds every block
// its frame declares. Some decoders only warn about data that ends early
// (a file cut short, with or without its end marker put back) and deliver
// made-up rows; this walk decodes the Huffman codes of every block, without
// computing a coefficient, so that such a file is refused before them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn::plugin {

// What the walk over a JPEG's scans found.
enum class TJpegScans {
    Complete,     // a sequential Huffman frame whose every block is there
    NotFollowed,  // not walked: left to the decoder (see below)
    CutShort,     // a scan meets a marker other than a restart, or the end
                  // of the file, before its last block
    BadCode,      // a scan holds a code that is in none of its tables
    ScanMissing,  // a component of the frame is in no scan by the end
};

// Walks the first frame's scans when it is baseline or extended sequential
// and Huffman-coded with its height given. Progressive, lossless,
// hierarchical and arithmetic-coded frames, a frame whose height comes
// later, and tables or headers the walk cannot read are NotFollowed. The
// work is linear in the file's size.
TJpegScans CheckJpegScans(const std::uint8_t* data, std::size_t size);

// Whether the data of the file can hold its picture, as far as the walk
// knows: false when it is cut short, holds a bad code or lacks a scan.
inline bool JpegScansComplete(const std::uint8_t* data, std::size_t size) {
    const TJpegScans found = CheckJpegScans(data, size);
    return found == TJpegScans::Complete || found == TJpegScans::NotFollowed;
}

}  // namespace quirn::plugin
