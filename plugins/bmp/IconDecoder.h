// Icons (.ico) and cursors (.cur) for the ifbmp plug-in. Such a file is a
// directory of entries, each a picture of its own: a DIB without a file
// header (its information block, the colour rows, then a 1-bit AND mask
// that gives the transparency; the header's height counts both) or a whole
// PNG file. The largest entry by its pixels is the one read (the first of
// equal ones), as the Windows plug-in reads icons; its stored colours are
// delivered, the transparency is dropped.
//
// The whole directory is checked before any entry is read: an absurd count,
// an entry that overlaps the directory or reaches past the end of the file,
// or a picture that claims more than MaxDibPixels pixels refuses the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/DibLayout.h"
#include "plugins/bmp/BmpDecoder.h"

namespace quirn::bmp {

// True when the first `available` bytes begin an icon or cursor directory.
[[nodiscard]] bool LooksLikeIcon(const std::uint8_t* head, std::size_t available);

// One entry's picture, inside the file.
struct TIconEntry {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    bool Png = false;
    int Width = 0;
    int Height = 0;
    int BitCount = 0;  // as the entry's picture declares it
};

// Checks the directory of a whole file and finds its largest entry.
[[nodiscard]] TDibVerdict FindLargestIconEntry(const std::uint8_t* file, std::size_t size, TIconEntry& entry);

// A DIB entry as a picture of its colour rows (the AND mask is not read).
[[nodiscard]] TDibVerdict ReadIconDib(const TIconEntry& entry, TBmpPicture& picture);

}  // namespace quirn::bmp
