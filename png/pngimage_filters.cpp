// The PNG row filters, and reversing them. The plain versions follow the
// standard byte by byte; the fast one handles the common pixel sizes with the
// distance known at compile time and a branch-free Paeth predictor, and is
// tested against the plain one.
#include <cstdlib>
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

namespace {

// Read by every UnfilterRow call; when false, rows go straight to the byte-by-byte
// UnfilterRowPlain.
bool FastFilters = true;

// The Paeth predictor without branches: same choices and tie order as
// PaethValue (left, then above, then upper-left).
inline std::uint8_t PaethFast(int a, int b, int c) {
    // pa, pb and pc are the distances of the estimate p = a + b - c from a, b and c. For example,
    // a = 10, b = 20, c = 15 gives 5, 5 and 0, so c is picked.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    // a wins only when pa is no larger than pb and no larger than pc. Otherwise b wins unless pb
    // exceeds pc.
    const int notA = (pa > pb) | (pa > pc);
    const int bOverC = pb > pc;
    const int pick = notA ? (bOverC ? c : b) : a;
    return static_cast<std::uint8_t>(pick);
}

// Reverses a filter in place for a pixel size of D bytes; prev must already hold the reconstructed
// row above. Filter 0 and unknown types leave the row unchanged.
template <int D>
void UnfilterFast(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const std::size_t n = size;
    const std::size_t d = D;
    switch (filter) {
        case 1:
            // The first D bytes have no left neighbour and so stay as they are.
            for (std::size_t i = d; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - d]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            break;
        case 3: {
            // Clamped to the row length so that a row shorter than one pixel is not overrun.
            const std::size_t head = d < n ? d : n;
            for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
            // The sum is formed in int before halving: 200 + 100 gives 150, not a wrapped byte.
            for (std::size_t i = d; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + ((prev[i] + row[i - d]) >> 1));
            break;
        }
        case 4: {
            const std::size_t head = d < n ? d : n;
            // With left and upper-left both zero, Paeth always predicts the byte above, so the
            // first pixel is done like Up.
            for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            if (n <= d) break;
            // Keep the left and upper-left pixels in registers.
            std::uint8_t a[D], c[D];
            // Each byte lane k carries its own left and upper-left chain, so channels never mix.
            for (std::size_t k = 0; k < d; ++k) {
                a[k] = row[k];
                c[k] = prev[k];
            }
            std::size_t i = d;
            for (; i + d <= n; i += d) {
                for (std::size_t k = 0; k < d; ++k) {
                    const std::uint8_t b = prev[i + k];
                    const std::uint8_t v = static_cast<std::uint8_t>(row[i + k] + PaethFast(a[k], b, c[k]));
                    row[i + k] = v;
                    a[k] = v;
                    c[k] = b;
                }
            }
            // The bytes of a final part pixel, if the size is not a multiple of D, are read back
            // from memory.
            for (; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + PaethFast(row[i - d], prev[i], prev[i - d]));
            break;
        }
        default: break;
    }
}

}  // namespace

namespace {

// The row filters of the encoder, plain: out[i] = row[i] minus the
// prediction from the byte to the left (distance before), the byte above,
// and the byte above that left one; zero where the row has none.
using TFilterRow = void (*)(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                            std::size_t distance);

void FilterNone(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t*, std::size_t size, std::size_t) {
    // Skipped for an empty row.
    if (size > 0) std::memcpy(out, row, size);
}

void FilterSub(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t*, std::size_t size, std::size_t d) {
    // Also bounded by size, so that a row shorter than one pixel is only copied.
    for (std::size_t i = 0; i < size && i < d; ++i) out[i] = row[i];
    for (std::size_t i = d; i < size; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - d]);
}

// The encoder zeroes the previous row before the first row (and each Adam7 pass), so Up then
// yields the raw bytes.
void FilterUp(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* prev, std::size_t size, std::size_t) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
}

void FilterAverage(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                   std::size_t d) {
    for (std::size_t i = 0; i < size; ++i) {
        // An unsigned sum keeps 255 + 255 = 510 intact, halving to 255.
        const unsigned left = i >= d ? row[i - d] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + prev[i]) >> 1));
    }
}

void FilterPaeth(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                 std::size_t d) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t left = i >= d ? row[i - d] : 0, upperLeft = i >= d ? prev[i - d] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - PaethValue(left, prev[i], upperLeft));
    }
}

// Indexed by the PNG filter type byte 0 to 4.
constexpr TFilterRow Filters[5] = {FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth};

}  // namespace

void FilterRow(std::uint8_t filter, std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* previous,
               std::size_t size, int distance) {
    // A type above 4 is written as None.
    Filters[filter <= 4 ? filter : 0](out, row, previous, size, static_cast<std::size_t>(distance));
}

void UnfilterRowPlain(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                      int distance) {
    const std::size_t d = static_cast<std::size_t>(distance);
    // Working forward in place means row[i - d] is already reconstructed when byte i needs it.
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t left = i >= d ? row[i - d] : 0;
        const std::uint8_t upperLeft = i >= d ? prev[i - d] : 0;
        switch (filter) {
            case 1: row[i] = static_cast<std::uint8_t>(row[i] + left); break;
            case 2: row[i] = static_cast<std::uint8_t>(row[i] + prev[i]); break;
            case 3: row[i] = static_cast<std::uint8_t>(row[i] + ((prev[i] + left) >> 1)); break;
            case 4: row[i] = static_cast<std::uint8_t>(row[i] + PaethValue(left, prev[i], upperLeft)); break;
            // Filter 0 or an unknown type returns at the first byte, leaving the row untouched.
            default: return;
        }
    }
}

void UnfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t size, int distance) {
    // Type 0 needs no work, and unknown types are left as stored.
    if (filter == 0 || filter > 4) return;
    if (FastFilters) {
        // The SSE2 path returns false for the filters and distances it does not take, which then
        // fall through to the templates below.
        if (UnfilterRowSse2(filter, row, prev, size, distance)) return;
        switch (distance) {
            case 1: UnfilterFast<1>(filter, row, prev, size); return;
            case 2: UnfilterFast<2>(filter, row, prev, size); return;
            case 3: UnfilterFast<3>(filter, row, prev, size); return;
            case 4: UnfilterFast<4>(filter, row, prev, size); return;
            case 6: UnfilterFast<6>(filter, row, prev, size); return;
            case 8: UnfilterFast<8>(filter, row, prev, size); return;
            // Other distances, and every row when the flag is off, take the plain loop.
            default: break;
        }
    }
    UnfilterRowPlain(filter, row, prev, size, distance);
}

// Changes the path for every later UnfilterRow call.
void SetFastFilters(bool enabled) { FastFilters = enabled; }

}  // namespace quirn
