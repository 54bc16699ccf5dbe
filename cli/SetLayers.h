// A set gathered into one file for a paint program (--layers, a Photoshop
// document) and into an atlas for an engine (--atlas): the base, and each
// changed variant's result as it is written, with its place. The variants
// hand in their results as they finish; both files are written once, at
// the end of the set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Extraction.h"
#include "cli/Options.h"
#include "io/PlacedPicture.h"

namespace quirn {

// Every file --layers and --atlas may write: the layered file, and each
// sheet and table the atlas could need (one sheet per picture at most).
std::vector<std::string> LayerFiles(const TOptions& options);

// Why the set must not start, in one line naming the files: a layered file
// or atlas file that would replace a piece or the other, or (--atlas) a
// variant named like the base, whose frames would share a name. Empty when
// it may. Their clashes with inputs are SetRefusal's, through SetFiles.
std::string LayerRefusal(const TOptions& options, const std::vector<std::string>& pieces);

// Why a base of this size cannot be gathered (a side beyond what the
// layered file or an atlas sheet holds); empty when it can.
std::string LayerSizeRefusal(const TOptions& options, const TBitmap& base);

class TSetLayers {
public:
    // Keeps nothing unless the options ask for a layered file or an atlas.
    // base and baseAlpha (empty: opaque) are copied.
    TSetLayers(const TOptions& options, const TBitmap& base, const std::vector<std::uint8_t>& baseAlpha);

    bool Wanted() const { return FWanted; }
    // The result of variant i as it will be written (picture with its alpha
    // plane or colour key, its place): none when it is identical to the
    // base or the options want none.
    std::optional<TPlacedPicture> PieceOf(std::size_t i, const TBitmap& picture, const TExtraction& extraction) const;
    // Variant i's result, once written. Several variants may hand theirs in
    // at once: each has a slot of its own.
    void Keep(std::size_t i, TPlacedPicture piece) { FPieces[i] = std::move(piece); }

    // Writes the layered file and the atlas from what was kept, in the
    // order of the variants, and lets go of the pictures. False, after a
    // line on standard error naming the file and the cause, when one cannot
    // be written.
    bool Write();

private:
    const TOptions& FOptions;
    bool FWanted;
    TPlacedPicture FBase;
    std::vector<std::optional<TPlacedPicture>> FPieces;
};

}  // namespace quirn
