/*
 * Checks a pair of pictures, resolves the background colour and runs ExtractRow over every row,
 * either into a third bitmap sized to picture 1 or back into picture 1 itself, and sums the rows'
 * counts of agreeing pixels.
 */
#include "extract/Extract.h"

#include "platform/Colors.h"

namespace quirn {

const char* CompareMessage(TCompareResult result) {
    switch (result) {
        case TCompareResult::crNotLoaded: return "比較画像が読み込まれていません。";
        case TCompareResult::crSizeMismatch: return "これらの画像は処理できません。";
        // crDone is a comparison that ran, so it has no message and falls through to the empty
        // string.
        case TCompareResult::crDone: break;
    }
    return "";
}

TBgrPixel BackgroundPixel(const std::string& colorText) {
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(StringToColor(colorText)));
    return {BValue(rgb), GValue(rgb), RValue(rgb)};
}

TCompareResult CheckPair(const TBitmap& src, const TBitmap& dst) {
    // Emptiness is tested first, so an empty picture reports crNotLoaded even when the sizes also
    // differ.
    if (src.Empty() || dst.Empty()) return TCompareResult::crNotLoaded;
    if (src.Width() != dst.Width() || src.Height() != dst.Height()) return TCompareResult::crSizeMismatch;
    return TCompareResult::crDone;
}

namespace {

std::uint64_t ExtractRows(const TBitmap& src, const TBitmap& dst, TBitmap& out, bool reverse, TBgrPixel background,
                          int tolerance) {
    std::uint64_t equal = 0;
    // Each row's count fits an int, being at most the width, but their sum can pass an int's
    // range, so it is kept in 64 bits.
    for (int row = src.Height() - 1; row >= 0; --row)
        equal += static_cast<std::uint64_t>(ExtractRow(src.ScanLine(row), dst.ScanLine(row), out.ScanLine(row),
                                                       src.Width(), reverse, background, tolerance));
    return equal;
}

}  // namespace

TCompareResult CompareImages(const TBitmap& src, const TBitmap& dst, const std::string& colorText, bool reverse,
                             TBitmap& clip, int tolerance, std::uint64_t* equalPixels) {
    const TCompareResult check = CheckPair(src, dst);
    if (check != TCompareResult::crDone) return check;
    const TBgrPixel background = BackgroundPixel(colorText);
    // clip is formatted and sized only after the check and the colour text have both succeeded.
    clip.SetPixelFormat(TPixelFormat::pf24bit);
    clip.SetSize(src.Width(), src.Height());
    const std::uint64_t equal = ExtractRows(src, dst, clip, reverse, background, tolerance);
    if (equalPixels) *equalPixels = equal;
    return TCompareResult::crDone;
}

TCompareResult CompareImagesInPlace(TBitmap& picture1, const TBitmap& picture2, const std::string& colorText,
                                    bool reverse, int tolerance, std::uint64_t* equalPixels) {
    const TCompareResult check = CheckPair(picture1, picture2);
    if (check != TCompareResult::crDone) return check;
    const TBgrPixel background = BackgroundPixel(colorText);
    // Source and output are the same rows here; ExtractRow reads each pixel before it writes it.
    const std::uint64_t equal = ExtractRows(picture1, picture2, picture1, reverse, background, tolerance);
    if (equalPixels) *equalPixels = equal;
    return TCompareResult::crDone;
}

}  // namespace quirn
