// The options of quirn-extract for pieces laid over a base: one base against
// many variants, each result cut to its kept box with its place, the kept set
// widened, real alpha, a background colour chosen to lose no pixel, and the
// set gathered into a layered file and an atlas.
#pragma once

#include <functional>
#include <string>

namespace quirn {

struct TPieceOptions {
    std::string Base;    // --base: picture 2 of every variant; empty: none
    std::string OutDir;  // --out-dir
    bool Crop = false;   // cut to the kept box, its corner in oFFs
    int Grow = 0;        // 0 to kMaxGrow pixels around every kept pixel
    bool Alpha = false;  // compare RGBA, write RGBA
    std::string Layers;  // --layers FILE.psd: the set as one layered file; empty: none
    std::string Atlas;   // --atlas NAME.png: the set as an atlas; empty: none

    // Whether the result goes through the kept set (KeptSet.h) rather than
    // the extraction in place.
    bool UsesKeptSet() const { return Crop || Grow > 0 || Alpha; }
};

constexpr int kMaxGrow = 64;

// Whether a colour text asks for a background that no kept pixel has.
bool IsAutoBackground(const std::string& colorText);

// Takes the option called name when it is one of these; as ParseVisualOption.
bool ParsePieceOption(const std::string& name, const std::function<std::string()>& value,
                      const std::function<void()>& noValue, TPieceOptions& options);

}  // namespace quirn
