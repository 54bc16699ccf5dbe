// How many pixels a picture file declares, read from its first bytes, so
// that a caller can refuse a file whose header promises too much (a few
// bytes of compressed data can promise gigabytes) before decoding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quirn {

// Bytes of the file's start that DeclaredPixels needs: a PNG signature and
// its header chunk, or a BMP file header and the fields of an information
// header.
constexpr std::size_t PictureHeadSize = 54;

// Width × height that a PNG or BMP file declares in head (its first `size`
// bytes); nothing for another format or a head too short to tell.
std::optional<std::uint64_t> DeclaredPixels(const std::uint8_t* head, std::size_t size);

}  // namespace quirn
