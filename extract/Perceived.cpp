#include "extract/Perceived.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace quirn {

namespace {

// sRGB's transfer curve, undone: an 8-bit sample as linear light, 0 to 1.
const std::array<double, 256>& LinearLight() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// Lightness spaced as in CIE Lab's L* near black (Ottosson's toe).
double Toe(double l) {
    constexpr double k1 = 0.206, k2 = 0.03, k3 = (1 + k1) / (1 + k2);
    const double t = k3 * l - k1;
    return (t + std::sqrt(t * t + 4 * k2 * k3 * l)) / 2;
}

}  // namespace

TLab PixelToLab(const std::uint8_t* bgr) {
    const auto& lin = LinearLight();
    const double r = lin[bgr[2]], g = lin[bgr[1]], b = lin[bgr[0]];
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {Toe(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The chroma distance by a plain square root: the values are far from
// overflow, and std::hypot's care for it costs a fifth of the kernel's time.
double HyAbDistance(const TLab& p, const TLab& q) {
    const double da = p.A - q.A, db = p.B - q.B;
    return std::abs(p.L - q.L) + std::sqrt(da * da + db * db);
}

double PerceivedDistance(const std::uint8_t* p, const std::uint8_t* q) {
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return 0;
    return HyAbDistance(PixelToLab(p), PixelToLab(q));
}

}  // namespace quirn
