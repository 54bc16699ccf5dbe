// The options of quirn-extract for visual testing: a perceived-colour
// threshold, anti-aliased pixels accepted, regions and a mask ignored, a
// small shift tolerated, and a difference picture beside the extraction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "extract/Visual.h"

namespace quirn {

struct TVisualOptions {
    double Threshold = -1;  // negative: not given
    bool AntiAliasing = false;
    std::vector<TRegion> Ignore;
    std::string Mask;  // a picture file; empty: none
    int Shift = 0;
    std::string DiffImage;  // a PNG file (a folder with --batch); empty: none
    std::string DiffColour = "clRed";
    std::string AntiAliasedColour = "clYellow";

    // Whether the pixels go through the classes (Visual.h) rather than the
    // plain per-channel comparison.
    bool Classified() const {
        return Threshold >= 0 || AntiAliasing || !Ignore.empty() || !Mask.empty() || Shift > 0 || !DiffImage.empty();
    }
};

// Takes the option called name when it is one of these: value() fetches
// its value, noValue() refuses one. Returns false for any other name.
// Raises EUsageError for a bad value.
bool ParseVisualOption(const std::string& name, const std::function<std::string()>& value,
                       const std::function<void()>& noValue, TVisualOptions& options);

// The rules of the comparison; the mask picture is loaded by the caller.
TVisualRules VisualRules(const TVisualOptions& options, int tolerance, const TBitmap* mask);

}  // namespace quirn
