/*
 * Puts every pixel pair of two same-sized pictures in a class and draws the extraction, the
 * difference picture and its marks from the resulting TClassMap. ClassifyPixels checks the inputs,
 * then splits the rows into bands across threads. Each band first runs MatchRow, then marks
 * ignored pixels, and only the pixels still pcDiffer go through the shift and anti-aliasing tests.
 * Each worker keeps its own tally, and the tallies are summed only after every thread has joined.
 * The three drawing functions read the finished map alone, so they agree with the counts.
 */
#include "extract/Visual.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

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

// Marks the pixels of row y that a rectangle or the mask covers as ignored;
// whether there were any.
bool MarkIgnoredRow(const TVisualRules& rules, int y, std::uint8_t* row, int width) {
    bool any = false;
    for (const TRegion& r : rules.Ignore) {
        // The sum is widened to long long so that a large Y plus Height cannot overflow int. The
        // same holds for X plus Width below. X is also clamped to 0..width, so a rectangle partly
        // or wholly outside the picture marks only its inside part.
        if (y < r.Y || y >= static_cast<long long>(r.Y) + r.Height) continue;
        const long long x0 = std::max<long long>(r.X, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(r.X) + r.Width, width);
        if (x0 < x1) std::memset(row + x0, pcIgnored, static_cast<std::size_t>(x1 - x0)), any = true;
    }
    if (!rules.Mask) return any;
    // The mask was checked to be the pictures' size, so row y exists. It is read as 3 bytes a
    // pixel, and any non-zero channel counts as non-black.
    const std::uint8_t* m = rules.Mask->ScanLine(y);
    for (int x = 0; x < width; ++x, m += 3)
        if (m[0] | m[1] | m[2]) row[x] = pcIgnored, any = true;
    return any;
}

// Whether a pixel of picture 2 within the shift (other than the one at the
// same place) agrees with picture 1's pixel at (x, y).
bool MatchesShifted(const TPixelView& p1, const TPixelView& p2, int x, int y, const TVisualRules& rules) {
    TLabCache& cache = ThreadLabCache();
    const std::uint8_t* pixel = p1.At(x, y);
    const int n = rules.Shift;
    // The window is clamped to picture 2's edges. For example, with Shift 2 at (0, 0), only x and
    // y in 0..2 are visited, which is 8 neighbours once the pixel itself is skipped.
    for (int ny = std::max(y - n, 0); ny <= std::min(y + n, p2.Height - 1); ++ny)
        for (int nx = std::max(x - n, 0); nx <= std::min(x + n, p2.Width - 1); ++nx)
            if ((nx != x || ny != y) && Agree(pixel, p2.At(nx, ny), rules.Match, &cache)) return true;
    return false;
}

// What the options make of a differing pixel pair.
TPixelClass ClassifyDiffering(const TPixelView& p1, const TPixelView& p2, int x, int y, const TVisualRules& rules) {
    // The shift test comes first, so a pixel that both matches shifted and looks anti-aliased is
    // counted as pcShifted. Anti-aliasing is tried with each picture as the first argument.
    if (rules.Shift > 0 && MatchesShifted(p1, p2, x, y, rules)) return pcShifted;
    if (rules.AntiAliasing && (IsAntiAliased(p1, p2, x, y) || IsAntiAliased(p2, p1, x, y))) return pcAntiAliased;
    return pcDiffer;
}

// Adds the classes of a row to tally, eight equal pixels at a time.
void TallyRow(const std::uint8_t* row, int width, std::uint64_t tally[]) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, row + x, 8);
        // pcEqual is 0, so eight zero bytes are eight equal pixels, and the whole block is counted
        // in one addition.
        if (eight == 0) {
            tally[pcEqual] += 8;
        } else {
            // Every class value is below 5, so it indexes the five-entry tally directly.
            for (int k = 0; k < 8; ++k) ++tally[row[x + k]];
        }
    }
    for (; x < width; ++x) ++tally[row[x]];
}

// Classifies rows first to last - 1 and adds their classes to tally. Rows
// that agree exactly everywhere cost one vectorised comparison.
void ClassifyRows(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules, TClassMap& map,
                  int first, int last, std::uint64_t tally[]) {
    const TPixelView p1(picture1), p2(picture2);
    const bool options = rules.Shift > 0 || rules.AntiAliasing;
    for (int y = first; y < last; ++y) {
        std::uint8_t* row = map.Row(y);
        // MatchRow writes only pcEqual or pcDiffer into the row. The ignored marks must come after
        // it, or they would be overwritten, and they must come before the options loop so that
        // ignored pixels are never retested.
        const int agree = MatchRow(p1.At(0, y), p2.At(0, y), row, map.Width, rules.Match);
        const bool ignored = MarkIgnoredRow(rules, y, row, map.Width);
        // A row can take the fast path only if MatchRow found every pixel agreeing and nothing in
        // it was marked ignored. Otherwise the pcIgnored entries would be tallied as pcEqual.
        if (agree == map.Width && !ignored) {
            tally[pcEqual] += static_cast<std::uint64_t>(agree);
            continue;
        }
        std::uint8_t* end = row + map.Width;
        // memchr jumps straight to each pcDiffer byte. The pixels that the options do not rescue
        // stay pcDiffer.
        if (options)
            for (std::uint8_t* c = row; (c = static_cast<std::uint8_t*>(std::memchr(c, pcDiffer, end - c))); ++c)
                *c = ClassifyDiffering(p1, p2, static_cast<int>(c - row), y, rules);
        TallyRow(row, map.Width, tally);
    }
}

// Bands of rows, one per worker: each pixel's class depends on the pictures
// only, never on another pixel's class.
void ClassifyBands(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules, TClassMap& map,
                   std::uint64_t tally[]) {
    constexpr long long kPixelsPerWorker = 1 << 16;
    // The worker count is capped at one per 65536 pixels, with at least 1. For example, 1920x1080
    // is 2,073,600 pixels, which allows 31 workers, so 8 cores give 8 workers. A 200x200 picture
    // gets 1 worker.
    unsigned workers = rules.Threads ? rules.Threads : std::max(1u, std::thread::hardware_concurrency());
    const long long pixels = static_cast<long long>(map.Width) * map.Height;
    workers = static_cast<unsigned>(std::clamp<long long>(pixels / kPixelsPerWorker, 1, workers));
    std::vector<std::array<std::uint64_t, 5>> tallies(workers);
    std::vector<std::exception_ptr> errors(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        // The bands partition the rows without gaps. With a height of 1080 and 8 workers, band 0
        // is rows 0..135 and band 7 is rows 945..1080.
        const int first = static_cast<int>(static_cast<long long>(map.Height) * w / workers);
        const int last = static_cast<int>(static_cast<long long>(map.Height) * (w + 1) / workers);
        auto work = [&, w, first, last] {
            try {
                ClassifyRows(picture1, picture2, rules, map, first, last, tallies[w].data());
            } catch (...) {
                errors[w] = std::current_exception();
            }
        };
        // The last band always runs on the calling thread. A band whose thread cannot be started
        // also runs there, in order.
        if (w + 1 < workers) {
            try {
                threads.emplace_back(work);
                continue;
            } catch (const std::system_error&) {  // no thread to be had: this one does the band
            }
        }
        work();
    }
    // Every thread is joined before any error is rethrown, since destroying a joinable std::thread
    // would end the program. When several bands fail, the error of the lowest-numbered band is the
    // one rethrown.
    for (std::thread& t : threads) t.join();
    for (unsigned w = 0; w < workers; ++w) {
        if (errors[w]) std::rethrow_exception(errors[w]);
        for (int c = 0; c < 5; ++c) tally[c] += tallies[w][c];
    }
}

}  // namespace

TClassMap ClassifyPixels(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules,
                         TPixelCounts& counts) {
    // The pictures are checked before the mask, so a size mismatch between the pictures is
    // reported first.
    const TCompareResult check = CheckPair(picture1, picture2);
    if (check != TCompareResult::crDone) throw Exception(CompareMessage(check));
    if (rules.Mask) CheckMask(*rules.Mask, picture1);
    TClassMap map;
    map.Width = picture1.Width();
    map.Height = picture1.Height();
    map.Classes.resize(static_cast<std::size_t>(map.Width) * static_cast<std::size_t>(map.Height));
    std::uint64_t tally[5] = {};
    ClassifyBands(picture1, picture2, rules, map, tally);
    // The counts are filled in class order: equal, differing, anti-aliased, shifted, ignored.
    counts = {tally[pcEqual], tally[pcDiffer], tally[pcAntiAliased], tally[pcShifted], tally[pcIgnored]};
    return map;
}

void ExtractByClass(TBitmap& picture1, const TClassMap& classes, bool reverse, TBgrPixel background) {
    for (int y = 0; y < classes.Height; ++y) {
        std::uint8_t* p = picture1.ScanLine(y);
        const std::uint8_t* row = classes.Row(y);
        if (!reverse) {  // only the differing pixels change
            const std::uint8_t* end = row + classes.Width;
            for (const std::uint8_t* c = row; (c = static_cast<const std::uint8_t*>(std::memchr(c, pcDiffer, end - c)));
                 ++c) {
                std::uint8_t* q = p + 3 * (c - row);
                q[0] = background.Blue;
                q[1] = background.Green;
                q[2] = background.Red;
            }
            continue;
        }
        // In reverse mode, every pixel except pcDiffer is painted with the background, including
        // anti-aliased, shifted and ignored ones.
        for (int x = 0; x < classes.Width; ++x, p += 3)
            if (row[x] != pcDiffer) {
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
                const auto grey = static_cast<std::uint8_t>(255 + (Luma(p) - 255) * 0.1 + 0.5);
                c = {grey, grey, grey};
            }
            o[0] = c.Blue;
            o[1] = c.Green;
            o[2] = c.Red;
        }
    }
}

void DrawDifferenceMarks(const TClassMap& classes, const TDiffColours& colours, TBgrPixel none, TBitmap& out) {
    // Three colours: four bits a pixel, a sixth of the bytes to compress.
    const TRGBQuad palette[3] = {{none.Blue, none.Green, none.Red, 0},
                                 {colours.Differ.Blue, colours.Differ.Green, colours.Differ.Red, 0},
                                 {colours.AntiAliased.Blue, colours.AntiAliased.Green, colours.AntiAliased.Red, 0}};
    out.SetPixelFormat(TPixelFormat::pf4bit);
    out.SetSize(classes.Width, classes.Height);
    out.SetColors(palette, 3);
    for (int y = 0; y < classes.Height; ++y) {
        std::uint8_t* o = out.ScanLine(y);
        const std::uint8_t* row = classes.Row(y);
        // The row is cleared first because the loop only ORs nibbles into it. A width of 5 needs 3
        // bytes, and the low nibble of the last byte stays 0.
        std::memset(o, 0, (static_cast<std::size_t>(classes.Width) + 1) / 2);
        for (int x = 0; x < classes.Width; ++x) {
            const int index = row[x] == pcDiffer ? 1 : row[x] == pcAntiAliased ? 2 : 0;
            // The even pixel goes in the high nibble and the odd one in the low nibble, which is
            // the order of a 4-bit row.
            o[x / 2] = static_cast<std::uint8_t>(o[x / 2] | (index << (x % 2 == 0 ? 4 : 0)));
        }
    }
}

}  // namespace quirn
