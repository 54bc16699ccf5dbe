/*
 * Counts the pixels of one exact colour and picks a background that no kept pixel uses. A bit set
 * over all 2^24 colours marks each colour a kept pixel has, and FreeBackground returns the first
 * clear bit it finds among the preferred colour, then the strong list, then the whole cube.
 */
#include "extract/KeyColour.h"

#include <vector>

namespace quirn {

std::uint64_t CountColour(const TBitmap& picture, TBgrPixel colour) {
    std::uint64_t count = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* p = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3)
            count += p[0] == colour.Blue && p[1] == colour.Green && p[2] == colour.Red;
    }
    return count;
}

namespace {

// Blue goes in bits 16 to 23 and red lowest, the layout kStrong uses; PixelOfKey undoes it, so
// blue 0x12, green 0x34 and red 0x56 give key 0x123456 and back.
std::uint32_t Key(TBgrPixel c) { return static_cast<std::uint32_t>(c.Red) | c.Green << 8 | c.Blue << 16; }

TBgrPixel PixelOfKey(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
}

// One bit per colour: whether a kept pixel has it (2 MiB).
std::vector<std::uint64_t> KeptColours(const TBitmap& picture, const TKeptSet& kept) {
    std::vector<std::uint64_t> used(std::size_t{1} << 18);
    for (int y = 0; y < kept.Height; ++y) {
        const std::uint8_t* p = picture.ScanLine(y);
        const std::uint8_t* row = kept.Row(y);
        for (int x = 0; x < kept.Width; ++x, p += 3)
            if (row[x]) {
                const std::uint32_t key = Key({p[0], p[1], p[2]});
                // Key bits 6 to 23 pick one of the 2^18 words and bits 0 to 5 the bit within it:
                // key 65 sets bit 1 of word 1.
                used[key >> 6] |= std::uint64_t{1} << (key & 63);
            }
    }
    return used;
}

}  // namespace

std::optional<TBgrPixel> FreeBackground(const TBitmap& picture, const TKeptSet& kept, TBgrPixel preferred) {
    const std::vector<std::uint64_t> used = KeptColours(picture, kept);
    const auto free = [&](std::uint32_t key) { return !(used[key >> 6] >> (key & 63) & 1); };
    // $00BBGGRR: fuchsia, lime, aqua, yellow, blue, red, black, white, then
    // two colours rare in pictures.
    static constexpr std::uint32_t kStrong[] = {0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFF0000,
                                                0x0000FF, 0x000000, 0xFFFFFF, 0x7F00FE, 0x01FE7F};
    if (free(Key(preferred))) return preferred;
    for (const std::uint32_t key : kStrong)
        if (free(key)) return PixelOfKey(key);
    for (std::uint32_t word = 0; word < used.size(); ++word)
        if (used[word] != ~std::uint64_t{0})
            for (std::uint32_t bit = 0; bit < 64; ++bit)
                if (free(word * 64 + bit)) return PixelOfKey(word * 64 + bit);
    // Reached only when all 2^24 bits are set.
    return std::nullopt;
}

}  // namespace quirn
