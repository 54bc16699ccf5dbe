// The perceived difference of two colours, as screenshot-comparison tools
// judge it today: both colours in the OKLab space (Ottosson 2020, from
// linear-light sRGB), lightness with the "toe" correction that spaces dark
// tones as the eye does, and the HyAB distance (Abasi et al. 2020): the
// absolute lightness difference plus the Euclidean distance of the two
// chroma coordinates. Black and white are 1 apart; a pair of pixels agrees
// under a threshold T when the distance is at most T, so 0 means equal.
#pragma once

#include <cstdint>

namespace quirn {

struct TLab {
    double L = 0, A = 0, B = 0;  // toe-corrected lightness, chroma coordinates
};

// The colour of a blue-green-red pixel in OKLab, lightness toe-corrected.
TLab PixelToLab(const std::uint8_t* bgr);

double HyAbDistance(const TLab& p, const TLab& q);

// The luma of the YIQ space (Kotsarenko and Ramos 2010) of a blue-green-red
// pixel, 0 to 255: the brightness that the anti-aliasing test orders pixels
// by and the difference picture fades them with.
inline double Luma(const std::uint8_t* bgr) { return 0.29889531 * bgr[2] + 0.58662247 * bgr[1] + 0.11448223 * bgr[0]; }

// The distance of two blue-green-red pixels: 0 when they are equal.
double PerceivedDistance(const std::uint8_t* p, const std::uint8_t* q);

// The OKLab colours last met, by a hash of the colour: screenshots repeat a
// few colours, and a hit saves three cube roots. The values are those of
// PixelToLab. About 160 KiB; one per thread.
class TLabCache {
public:
    const TLab& Of(const std::uint8_t* bgr) {
        const std::uint32_t key = bgr[0] | (bgr[1] << 8) | (bgr[2] << 16) | 0x1000000u;
        TEntry& e = FEntries[(key * 2654435761u) >> (32 - kBits)];
        if (e.Key != key) e = {key, PixelToLab(bgr)};
        return e.Lab;
    }

private:
    static constexpr int kBits = 12;
    struct TEntry {
        std::uint32_t Key = 0;  // colour with bit 24 set; 0: empty
        TLab Lab;
    };
    TEntry FEntries[1 << kBits];
};

}  // namespace quirn
