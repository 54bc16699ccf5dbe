// A comparison of two loaded pictures made into what is written: the
// extraction in picture 1's pixels (or the piece cut from them), the colour
// to mark transparent, the piece's place, and the statistics. Shared by the
// single run, the pairs of a batch and the variants of a set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Stats.h"
#include "extract/Extract.h"
#include "io/PictureIO.h"
#include "imaging/Bitmap.h"

namespace quirn {

class TPictureSource;

struct TExtraction {
    TPairStats Stats{};
    TBgrPixel Background{};
    std::optional<TPngOffset> Offset{};  // --crop: the piece's top-left corner
    bool Nothing = false;                // --crop kept no pixel: no file
    std::vector<std::uint8_t> Alpha{};   // --alpha: the result's alpha plane
};

// The alpha planes of the two pictures with --alpha (LoadPictureFileWithAlpha).
struct TAlphaPlanes {
    const std::vector<std::uint8_t>& Picture1;
    const std::vector<std::uint8_t>& Picture2;
};

// The difference pictures written on the way, each when its name is not
// empty: --diff-image's picture, and a report's marks of the differing
// pixels alone on a transparent key (only when the pair differs).
struct TDifferenceFiles {
    std::string Image;
    std::string ReportMarks;
};

// Compares picture1 with picture2 (of one size) and builds the result in
// picture1's pixels. Raises an Exception with the window's message when the
// pair cannot be compared; the difference files are written on the way.
TExtraction BuildExtraction(TBitmap& picture1, const TBitmap& picture2, const TOptions& options, TPictureSource& source,
                            unsigned threads, const TDifferenceFiles& differences, const TAlphaPlanes* alpha = nullptr);

// Writes the result to output and leaves picture1 empty; writes nothing
// when there is nothing to write.
void WriteExtraction(TBitmap& picture1, const TExtraction& extraction, const std::string& output,
                     const TOptions& options, unsigned threads);

}  // namespace quirn
