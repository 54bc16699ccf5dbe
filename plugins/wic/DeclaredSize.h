// Wine's WIC decodes a whole JPEG, GIF or embedded PNG as soon as a decoder
// is made for the stream, before anyone can ask the picture's size, and
// sizes its buffers with arithmetic that overflows for huge pictures. So the
// sizes that a file declares in its headers are checked here first, by
// reading the headers alone: every size read is checked against the bytes
// there are, and the walk ends at the first thing it does not understand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn::plugin {

// False when a picture size declared in the file's headers is above what
// the plug-ins decode (the frame of a JPEG, the screen and every picture of
// a GIF, the pictures of a TIFF's first directories); true otherwise, also for formats it does not know.
bool DeclaredSizesAllowed(const std::uint8_t* data, std::size_t size);

// False when a JPEG's coded data cannot be what the file claims: fewer
// bytes than the blocks of its frame need (plugins/common/JpegBlocks.h),
// more than MaxJpegScans scans (counted by their markers, each scan's coded
// data skipped), or a sequential Huffman-coded frame whose scans end before
// their last block (plugins/common/JpegEntropy.h). Wine's decoder would
// take a long time over them, warn at most, and deliver made-up rows. True
// for anything else.
bool JpegCodedDataAllowed(const std::uint8_t* data, std::size_t size);

// How many of a GIF's bytes come before its second picture: its header,
// colour table and the first picture with its extensions. Cut there and
// closed by a trailer, the file holds the first frame alone. size when no
// second picture is found, or the file is not a GIF.
std::size_t GifFirstPictureLength(const std::uint8_t* data, std::size_t size);

}  // namespace quirn::plugin
