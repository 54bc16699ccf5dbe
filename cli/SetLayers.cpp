/*
 * Checks, before a set starts, that --layers and --atlas will not overwrite pieces or each other
 * and that the base fits them. It then collects the base and each changed variant as a placed RGBA
 * picture so both files can be written at the end. TSetLayers copies the base at construction,
 * PieceOf builds a variant's picture, Keep stores it in that variant's own slot, and Write emits
 * the base followed by the kept pieces in variant order. Nothing is collected when neither file is
 * asked for.
 */
#include "cli/SetLayers.h"

#include <algorithm>
#include <cstdio>

#include "cli/OutputGuard.h"
#include "io/Atlas.h"
#include "io/LayeredFile.h"
#include "platform/Colors.h"
#include "platform/process/Console.h"

namespace quirn {

namespace {

// A layer's or a frame's name: the file's name without its folder and
// extension, as the variant's piece is named.
std::string NameOf(const std::string& file) { return ChangeFileExt(ExtractFileName(file), ""); }

// Returns nothing without --atlas. Otherwise it lists sheet numbers 0 through Files.size(), one
// sheet per picture with the base included, each giving an image and a table.
std::vector<std::string> AtlasFiles(const TOptions& options) {
    std::vector<std::string> files;
    if (options.Pieces.Atlas.empty()) return files;
    for (std::size_t sheet = 0; sheet <= options.Files.size(); ++sheet) {
        const TAtlasSheetFiles sheetFiles = AtlasSheetFiles(options.Pieces.Atlas, sheet);
        files.push_back(sheetFiles.Image);
        files.push_back(sheetFiles.Table);
    }
    return files;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

}  // namespace

std::vector<std::string> LayerFiles(const TOptions& options) {
    std::vector<std::string> files = AtlasFiles(options);
    if (!options.Pieces.Layers.empty()) files.insert(files.begin(), options.Pieces.Layers);
    return files;
}

std::string LayerRefusal(const TOptions& options, const std::vector<std::string>& pieces) {
    const std::string& layers = options.Pieces.Layers;
    // The clashing piece's position in pieces is also its variant's position in Files, because
    // SetOutputs builds one piece per variant in order.
    if (const TOutputClash clash = OutputReplacingInput(pieces, LayerFiles(options)); !clash.Output.empty()) {
        const auto piece = std::find(pieces.begin(), pieces.end(), clash.Input) - pieces.begin();
        return (clash.Output == layers ? "the layered file " : "the atlas file ") + clash.Output +
               " would replace the piece of " + options.Files[static_cast<std::size_t>(piece)];
    }
    // This is a separate test because the first one compares these outputs only with the pieces,
    // not with each other.
    if (const TOutputClash clash = OutputReplacingInput({layers}, AtlasFiles(options)); !clash.Output.empty())
        return "the atlas file " + clash.Output + " would replace the layered file " + layers;
    if (options.Pieces.Atlas.empty()) return "";
    // Frames are named by file name without folder or extension. For example, a base base/a.png
    // and a variant v/a.bmp would both become frame "a".
    const std::string base = NameOf(options.Pieces.Base);
    for (const std::string& variant : options.Files)
        if (NameOf(variant) == base)
            return "the base " + options.Pieces.Base + " and the variant " + variant + " would both be the frame " +
                   base + " of the atlas";
    return "";
}

std::string LayerSizeRefusal(const TOptions& options, const TBitmap& base) {
    const int w = base.Width(), h = base.Height();
    const std::string what = "the base " + options.Pieces.Base + " of " + SizeText(w, h) + " pixels is too large for ";
    // Either side beyond the limit is enough to refuse. When both files are asked for, the
    // layered-file limit is reported first.
    if (!options.Pieces.Layers.empty() && (w > kLayeredFileMaxSide || h > kLayeredFileMaxSide))
        return what + "--layers: a Photoshop document's sides are at most " + std::to_string(kLayeredFileMaxSide) +
               " pixels";
    if (!options.Pieces.Atlas.empty() && (w > kAtlasMaxSide || h > kAtlasMaxSide))
        return what + "--atlas: its sheets are at most " + SizeText(kAtlasMaxSide, kAtlasMaxSide) + " pixels";
    return "";
}

TSetLayers::TSetLayers(const TOptions& options, const TBitmap& base, const std::vector<std::uint8_t>& baseAlpha)
    : FOptions(options),
      FWanted(!options.Pieces.Layers.empty() || !options.Pieces.Atlas.empty()) {
    if (!FWanted) return;
    FBase.Name = NameOf(options.Pieces.Base);
    // An empty alpha plane is passed as no plane at all, which the header treats as opaque.
    FBase.Picture = RgbaOf(base, baseAlpha.empty() ? nullptr : &baseAlpha);
    FPieces.resize(options.Files.size());
}

std::optional<TPlacedPicture> TSetLayers::PieceOf(std::size_t i, const TBitmap& picture,
                                                  const TExtraction& extraction) const {
    // No frame is produced for an identical variant, for an extraction that kept nothing, or when
    // neither file is wanted.
    if (!FWanted || extraction.Nothing || extraction.Stats.Differing() == 0) return std::nullopt;
    TPlacedPicture piece;
    piece.Name = NameOf(FOptions.Files[i]);
    // With --alpha the extraction's own alpha plane is used. Otherwise the extraction's background
    // colour goes to RgbaOf as a colour key.
    if (FOptions.Pieces.Alpha) {
        piece.Picture = RgbaOf(picture, &extraction.Alpha);
    } else {
        const TBgrPixel key = extraction.Background;
        piece.Picture = RgbaOf(picture, nullptr, RGBColor(key.Red, key.Green, key.Blue));
    }
    // When the extraction has an offset, it becomes the piece's place on the canvas.
    if (extraction.Offset) piece.X = extraction.Offset->X, piece.Y = extraction.Offset->Y;
    return piece;
}

bool TSetLayers::Write() {
    std::vector<TPlacedPicture> frames;
    // The base and pieces are moved out of the object, so a second call would find them emptied.
    // The base's size becomes the atlas canvas.
    frames.push_back(std::move(FBase));
    for (std::optional<TPlacedPicture>& piece : FPieces)
        if (piece) frames.push_back(std::move(*piece));
    const TRgbaPicture& canvas = frames.front().Picture;
    try {
        if (!FOptions.Pieces.Layers.empty()) SaveLayeredFile(FOptions.Pieces.Layers, frames);
        if (!FOptions.Pieces.Atlas.empty())
            SaveAtlas(FOptions.Pieces.Atlas, frames, canvas.Width, canvas.Height, {FOptions.Level, FOptions.Smallest});
    } catch (const std::exception& e) {
        std::fprintf(StdErr(), "quirn-extract: %s\n", e.what());
        return false;
    }
    return true;
}

}  // namespace quirn
