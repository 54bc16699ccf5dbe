#include "cli/Extraction.h"

#include "cli/PairRun.h"
#include "extract/AlphaAgree.h"
#include "extract/KeptSet.h"
#include "extract/KeyColour.h"
#include "extract/Visual.h"
#include "platform/Colors.h"

namespace quirn {

namespace {

TColor ColourOf(TBgrPixel p) { return RGBColor(p.Red, p.Green, p.Blue); }

// The window's text for a comparison that cannot run; for pictures of
// different sizes, both sizes after it.
[[noreturn]] void FailToCompare(TCompareResult result, const TBitmap& src, const TBitmap& dst) {
    std::string message = CompareMessage(result);
    if (result == TCompareResult::crSizeMismatch)
        message += " (" + std::to_string(src.Width()) + " × " + std::to_string(src.Height()) + " against " +
                   std::to_string(dst.Width()) + " × " + std::to_string(dst.Height()) + ")";
    throw Exception(message);
}

// A key colour for the report's difference marks: one that neither mark has.
std::string MarksKey(const TDiffColours& colours) {
    for (const char* key : {"clBlack", "clWhite", "clFuchsia"}) {
        const TBgrPixel c = BackgroundPixel(key);
        auto same = [&](const TBgrPixel& p) { return p.Blue == c.Blue && p.Green == c.Green && p.Red == c.Red; };
        if (!same(colours.Differ) && !same(colours.AntiAliased)) return key;
    }
    return "clBlack";  // not reached: two marks cannot take three colours
}

// The difference picture of --diff-image (at the codec's own level, as
// always), and for a report (when the pair differs) its marks alone on a
// transparent key: the page fades picture 1 beneath them, and they compress
// in a fraction of the whole picture's time.
void SaveDifferences(const TBitmap& src, const TClassMap& classes, const TDiffColours& colours,
                     const TDifferenceFiles& files, bool differs, unsigned threads) {
    if (!files.Image.empty()) {
        TBitmap diff;
        DrawDifference(src, classes, colours, diff);
        MovePngToFile(diff, files.Image, {.Compression = {7}, .Threads = threads});
    }
    if (!files.ReportMarks.empty() && differs) {
        const std::string key = MarksKey(colours);
        TBitmap marks;
        DrawDifferenceMarks(classes, colours, BackgroundPixel(key), marks);
        MoveExtractionToFile(marks, key, files.ReportMarks, threads, {1, false});
    }
}

// The comparison through pixel classes (Visual.h); the difference pictures
// are drawn before picture 1's pixels change.
TClassMap Classify(const TBitmap& src, const TBitmap& dst, const TOptions& options, TPictureSource& source,
                   unsigned threads, const TDifferenceFiles& differences, TPairStats& stats) {
    const TDiffColours colours{BackgroundPixel(options.Visual.DiffColour),
                               BackgroundPixel(options.Visual.AntiAliasedColour)};
    TBitmap mask;
    if (!options.Visual.Mask.empty()) source.LoadMask(options.Visual.Mask, mask);
    TPixelCounts counts;
    TVisualRules rules = VisualRules(options.Visual, options.Tolerance, mask.Empty() ? nullptr : &mask);
    rules.Threads = threads;  // as many workers as the encoder has
    TClassMap classes = ClassifyPixels(src, dst, rules, counts);
    const bool differs =
        counts.Agreeing() < static_cast<std::uint64_t>(src.Width()) * static_cast<std::uint64_t>(src.Height());
    SaveDifferences(src, classes, colours, differences, differs, threads);
    stats.Equal = counts.Agreeing();
    stats.Classified = options.Visual.Classified();
    stats.AntiAliased = counts.AntiAliased;
    stats.Shifted = counts.Shifted;
    stats.Ignored = counts.Ignored;
    return classes;
}

// The colour painted: the one asked for (already read), or with "auto"
// clWhite unless a kept pixel has it, then one that none has.
TBgrPixel ChooseBackground(const TBitmap& src, const TKeptSet& kept, const TOptions& options, TExtraction& out) {
    TPairStats& stats = out.Stats;
    if (!IsAutoBackground(options.Background)) {
        stats.BackgroundText = options.Background;
        return out.Background;
    }
    const std::optional<TBgrPixel> free = FreeBackground(src, kept, BackgroundPixel("clWhite"));
    if (!free) throw Exception("every colour is taken by a kept pixel: no background colour is left");
    stats.BackgroundText = ColorToString(ColourOf(*free));
    stats.BackgroundChosen = true;
    return *free;
}

// The result through the kept set: widened, painted (with alpha: made
// transparent), and cut to its box.
void BuildFromKeptSet(TBitmap& src, TClassMap&& classes, const TOptions& options, const TAlphaPlanes* alpha,
                      TExtraction& out) {
    TKeptSet kept = KeptByClass(std::move(classes), options.Reverse);
    GrowKept(kept, options.Pieces.Grow);
    if (alpha) {
        out.Alpha = KeptAlpha(kept, alpha->Picture1);
        PaintUnkept(src, kept, out.Background);  // black under alpha 0
    } else {
        out.Background = ChooseBackground(src, kept, options, out);
        PaintUnkept(src, kept, out.Background);
        out.Stats.Collisions = KeyCollisions(src, out.Background, kept.Count());
    }
    if (!options.Pieces.Crop) return;
    out.Stats.Cropped = true;
    out.Stats.Crop = KeptBox(kept);
    if (out.Stats.Crop.Empty()) {
        out.Nothing = true;
        src.FreeImage();
        return;
    }
    TBitmap piece;
    CutPiece(src, out.Stats.Crop, piece);
    src.Swap(piece);
    if (alpha) out.Alpha = CutPlane(out.Alpha, kept.Width, out.Stats.Crop);
    out.Offset = TPngOffset{out.Stats.Crop.X, out.Stats.Crop.Y};
}

}  // namespace

TExtraction BuildExtraction(TBitmap& src, const TBitmap& dst, const TOptions& options, TPictureSource& source,
                            unsigned threads, const TDifferenceFiles& differences, const TAlphaPlanes* alpha) {
    const TCompareResult check = CheckPair(src, dst);
    if (check != TCompareResult::crDone) FailToCompare(check, src, dst);
    TExtraction out;
    out.Stats.Width = src.Width();
    out.Stats.Height = src.Height();
    // An invalid colour text stops the pair before anything is written.
    if (!IsAutoBackground(options.Background)) out.Background = BackgroundPixel(options.Background);
    const bool keptSet = options.Pieces.UsesKeptSet() || IsAutoBackground(options.Background);
    if (keptSet || options.Visual.Classified() || !differences.ReportMarks.empty()) {
        TClassMap classes = Classify(src, dst, options, source, threads, differences, out.Stats);
        if (alpha) out.Stats.Equal = ApplyAlpha(classes, alpha->Picture1, alpha->Picture2, options.Tolerance);
        if (keptSet) {
            BuildFromKeptSet(src, std::move(classes), options, alpha, out);
            return out;
        }
        ExtractByClass(src, classes, options.Reverse, out.Background);
    } else {
        // The extraction is built in picture 1's pixels: no third picture.
        CompareImagesInPlace(src, dst, options.Background, options.Reverse, options.Tolerance, &out.Stats.Equal);
    }
    out.Stats.BackgroundText = options.Background;
    const std::uint64_t kept = options.Reverse ? out.Stats.Differing() : out.Stats.Equal;
    out.Stats.Collisions = KeyCollisions(src, out.Background, kept);
    return out;
}

void WriteExtraction(TBitmap& src, const TExtraction& extraction, const std::string& output, const TOptions& options,
                     unsigned threads) {
    if (extraction.Nothing) return;
    const TCompression compression{options.Level, options.Smallest};
    if (options.Pieces.Alpha) {
        MovePngToFile(
            src, output,
            {.Compression = compression, .Alpha = &extraction.Alpha, .Offset = extraction.Offset, .Threads = threads});
        return;
    }
    if (!extraction.Stats.BackgroundChosen && !extraction.Offset) {
        MoveExtractionToFile(src, options.Background, output, threads, compression);
        return;
    }
    MovePngToFile(src, output,
                  {.Compression = compression,
                   .Key = ColourOf(extraction.Background),
                   .Offset = extraction.Offset,
                   .Threads = threads});
}

}  // namespace quirn
