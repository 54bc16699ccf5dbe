#include "extract/Visual.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "extract/AntiAliased.h"
#include "extract/PixelView.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

void CheckMask(const TBitmap& mask, const TBitmap& picture) {
    if (mask.Width() == picture.Width() && mask.Height() == picture.Height()) return;
    throw Exception("the mask is " + std::to_string(mask.Width()) + "x" + std::to_string(mask.Height()) +
                    ", the pictures are " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()));
}

void MarkIgnored(const TVisualRules& rules, TClassMap& map) {
    for (const TRegion& r : rules.Ignore) {
        const long long x0 = std::max<long long>(r.X, 0), y0 = std::max<long long>(r.Y, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(r.X) + r.Width, map.Width);
        const long long y1 = std::min<long long>(static_cast<long long>(r.Y) + r.Height, map.Height);
        for (long long y = y0; y < y1; ++y)
            if (x0 < x1) std::memset(map.Row(static_cast<int>(y)) + x0, pcIgnored, static_cast<std::size_t>(x1 - x0));
    }
    if (!rules.Mask) return;
    for (int y = 0; y < map.Height; ++y) {
        const std::uint8_t* m = rules.Mask->ScanLine(y);
        std::uint8_t* row = map.Row(y);
        for (int x = 0; x < map.Width; ++x, m += 3)
            if (m[0] | m[1] | m[2]) row[x] = pcIgnored;
    }
}

// Whether pixel agrees with other, as TPixelMatch::Agree decides; under a
// threshold with pixel's colour given as lab and other's from the cache.
bool AgreesWith(const std::uint8_t* pixel, const TLab& lab, const std::uint8_t* other, const TPixelMatch& match,
                TLabCache& cache) {
    if (!match.UsesThreshold()) return match.Agree(pixel, other);
    if (pixel[0] == other[0] && pixel[1] == other[1] && pixel[2] == other[2]) return true;
    return HyAbDistance(lab, cache.Of(other)) <= match.Threshold;
}

// Whether a pixel of picture 2 within the shift (other than the one at the
// same place) agrees with picture 1's pixel at (x, y).
bool MatchesShifted(const TPixelView& p1, const TPixelView& p2, int x, int y, const TVisualRules& rules) {
    thread_local TLabCache cache;
    const std::uint8_t* pixel = p1.At(x, y);
    const TLab lab = rules.Match.UsesThreshold() ? PixelToLab(pixel) : TLab{};
    const int n = rules.Shift;
    for (int ny = std::max(y - n, 0); ny <= std::min(y + n, p2.Height - 1); ++ny)
        for (int nx = std::max(x - n, 0); nx <= std::min(x + n, p2.Width - 1); ++nx)
            if ((nx != x || ny != y) && AgreesWith(pixel, lab, p2.At(nx, ny), rules.Match, cache)) return true;
    return false;
}

// What the options make of a differing pixel pair.
TPixelClass ClassifyDiffering(const TPixelView& p1, const TPixelView& p2, int x, int y, const TVisualRules& rules) {
    if (rules.Shift > 0 && MatchesShifted(p1, p2, x, y, rules)) return pcShifted;
    if (rules.AntiAliasing && (IsAntiAliased(p1, p2, x, y) || IsAntiAliased(p2, p1, x, y))) return pcAntiAliased;
    return pcDiffer;
}

// Gives each differing pixel the class the options make of it.
void ClassifyAllDiffering(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules, TClassMap& map) {
    const TPixelView p1(picture1), p2(picture2);
    for (int y = 0; y < map.Height; ++y) {
        std::uint8_t* row = map.Row(y);
        std::uint8_t* end = row + map.Width;
        for (std::uint8_t* c = row; (c = static_cast<std::uint8_t*>(std::memchr(c, pcDiffer, end - c))); ++c)
            *c = ClassifyDiffering(p1, p2, static_cast<int>(c - row), y, rules);
    }
}

void Count(const TClassMap& map, TPixelCounts& counts) {
    std::uint64_t tally[5] = {};
    for (const std::uint8_t c : map.Classes) ++tally[c];
    counts = {tally[pcEqual], tally[pcDiffer], tally[pcAntiAliased], tally[pcShifted], tally[pcIgnored]};
}

}  // namespace

TClassMap ClassifyPixels(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules,
                         TPixelCounts& counts) {
    const TCompareResult check = CheckPair(picture1, picture2);
    if (check != TCompareResult::crDone) throw Exception(CompareMessage(check));
    if (rules.Mask) CheckMask(*rules.Mask, picture1);
    TClassMap map;
    map.Width = picture1.Width();
    map.Height = picture1.Height();
    map.Classes.resize(static_cast<std::size_t>(map.Width) * static_cast<std::size_t>(map.Height));
    for (int y = 0; y < map.Height; ++y)
        MatchRow(picture1.ScanLine(y), picture2.ScanLine(y), map.Row(y), map.Width, rules.Match);
    MarkIgnored(rules, map);
    if (rules.Shift > 0 || rules.AntiAliasing) ClassifyAllDiffering(picture1, picture2, rules, map);
    Count(map, counts);
    return map;
}

void ExtractByClass(TBitmap& picture1, const TClassMap& classes, bool reverse, TBgrPixel background) {
    for (int y = 0; y < classes.Height; ++y) {
        std::uint8_t* p = picture1.ScanLine(y);
        const std::uint8_t* row = classes.Row(y);
        for (int x = 0; x < classes.Width; ++x, p += 3)
            if ((row[x] != pcDiffer) == reverse) {
                p[0] = background.Blue;
                p[1] = background.Green;
                p[2] = background.Red;
            }
    }
}

void DrawDifference(const TBitmap& picture1, const TClassMap& classes, const TDiffColours& colours, TBitmap& out) {
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(classes.Width, classes.Height);
    for (int y = 0; y < classes.Height; ++y) {
        const std::uint8_t* p = picture1.ScanLine(y);
        std::uint8_t* o = out.ScanLine(y);
        const std::uint8_t* row = classes.Row(y);
        for (int x = 0; x < classes.Width; ++x, p += 3, o += 3) {
            TBgrPixel c;
            if (row[x] == pcDiffer) {
                c = colours.Differ;
            } else if (row[x] == pcAntiAliased) {
                c = colours.AntiAliased;
            } else {
                // The luma, blended nine tenths towards white.
                const double luma = 0.29889531 * p[2] + 0.58662247 * p[1] + 0.11448223 * p[0];
                const auto grey = static_cast<std::uint8_t>(255 + (luma - 255) * 0.1 + 0.5);
                c = {grey, grey, grey};
            }
            o[0] = c.Blue;
            o[1] = c.Green;
            o[2] = c.Red;
        }
    }
}

void DrawDifferenceMarks(const TClassMap& classes, const TDiffColours& colours, TBgrPixel none, TBitmap& out) {
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(classes.Width, classes.Height);
    for (int y = 0; y < classes.Height; ++y) {
        std::uint8_t* o = out.ScanLine(y);
        const std::uint8_t* row = classes.Row(y);
        for (int x = 0; x < classes.Width; ++x, o += 3) {
            const TBgrPixel c = row[x] == pcDiffer        ? colours.Differ
                                : row[x] == pcAntiAliased ? colours.AntiAliased
                                                          : none;
            o[0] = c.Blue;
            o[1] = c.Green;
            o[2] = c.Red;
        }
    }
}

int MatchRowPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width,
                  const TPixelMatch& match) {
    int agree = 0;
    for (int x = 0; x < width; ++x, a += 3, b += 3) {
        const bool same = match.Agree(a, b);
        classes[x] = same ? pcEqual : pcDiffer;
        agree += same;
    }
    return agree;
}

}  // namespace quirn
