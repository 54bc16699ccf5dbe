// The comparison for visual testing: each pixel pair is put in a class
// (equal, differing, or agreeing because an option says so: anti-aliased,
// matched within a small shift, or ignored), and the extraction and the
// difference picture are drawn from those classes, so that both and the
// counts always say the same. Pictures are 24-bit working bitmaps of one size.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/Agree.h"
#include "extract/Extract.h"
#include "imaging/Bitmap.h"

namespace quirn {

enum TPixelClass : std::uint8_t { pcEqual, pcDiffer, pcAntiAliased, pcShifted, pcIgnored };

// A rectangle in pixels; parts outside the picture play no part.
struct TRegion {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

struct TVisualRules {
    TPixelMatch Match;
    bool AntiAliasing = false;      // anti-aliased differing pixels agree
    int Shift = 0;                  // 0 to kMaxShift: picture 2's pixels this near may match
    std::vector<TRegion> Ignore;    // pixels inside agree
    const TBitmap* Mask = nullptr;  // 24-bit, the pictures' size: non-black pixels agree
    unsigned Threads = 0;           // workers that classify bands of rows; 0: one per core

    // Whether anything beyond the per-channel tolerance is asked for.
    bool Active() const { return Match.UsesThreshold() || AntiAliasing || Shift > 0 || !Ignore.empty() || Mask; }
};

constexpr int kMaxShift = 3;

struct TPixelCounts {
    std::uint64_t Equal = 0, Differing = 0, AntiAliased = 0, Shifted = 0, Ignored = 0;
    std::uint64_t Agreeing() const { return Equal + AntiAliased + Shifted + Ignored; }
};

// One class per pixel, rows from the top.
struct TClassMap {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Classes;

    std::uint8_t* Row(int y) { return Classes.data() + static_cast<std::size_t>(y) * Width; }
    const std::uint8_t* Row(int y) const { return Classes.data() + static_cast<std::size_t>(y) * Width; }
};

// Classifies every pixel pair of two pictures of one size. An empty picture
// or pictures of two sizes raise an Exception with the window's message; a
// mask of another size one that names both sizes.
TClassMap ClassifyPixels(const TBitmap& picture1, const TBitmap& picture2, const TVisualRules& rules,
                         TPixelCounts& counts);

// Writes the extraction into picture 1's pixels: where the class agrees
// (anything but pcDiffer) picture 1's pixel stays in normal mode and the
// background is painted in reverse mode; the other way round elsewhere.
void ExtractByClass(TBitmap& picture1, const TClassMap& classes, bool reverse, TBgrPixel background);

struct TDiffColours {
    TBgrPixel Differ{0, 0, 255};         // red
    TBgrPixel AntiAliased{0, 255, 255};  // yellow
};

// The difference picture: picture 1 faded to a light grey, differing pixels
// and accepted anti-aliased pixels in their colours.
void DrawDifference(const TBitmap& picture1, const TClassMap& classes, const TDiffColours& colours, TBitmap& out);

// The marks of the difference picture alone: differing and accepted
// anti-aliased pixels in their colours, every other pixel none; to be laid
// over picture 1 (a report's page fades picture 1 beneath them). A 4-bit
// picture whose colour table holds none, Differ and AntiAliased, in that
// order.
void DrawDifferenceMarks(const TClassMap& classes, const TDiffColours& colours, TBgrPixel none, TBitmap& out);

// One row of the first step: pcEqual where the pixel pair agrees under
// match, pcDiffer elsewhere; returns how many agree. The fast version is
// vectorised and takes the colours from the thread's cache; the plain one is
// the reference it is tested against.
int MatchRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width, const TPixelMatch& match);
int MatchRowPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width,
                  const TPixelMatch& match);

}  // namespace quirn
