// A set as one layered picture: a Photoshop document (PSD, version 1) in
// RGB with 8 bits a channel and transparency, as Adobe's file format
// description lays it out, for paint programs to open with every layer at
// its place.
#pragma once

#include <string>
#include <vector>

#include "io/PlacedPicture.h"

namespace quirn {

// The longest side a Photoshop document (not a large document, PSB) may have.
constexpr int kLayeredFileMaxSide = 30000;

// Writes fileName as a document the size of the first of layers: that one
// as the bottom layer, shown, and as the document's merged picture; each
// other above it in turn, hidden, at its place (a layer may reach out of
// the canvas). Names are stored as Pascal text and in Unicode. Raises
// Exception before anything is written when there is no layer, a side is
// beyond kLayeredFileMaxSide, or the layers would take more than the
// format's 4 GB; a write that fails raises as ReplaceFileWith does, and an
// existing file stays as it was.
void SaveLayeredFile(const std::string& fileName, const std::vector<TPlacedPicture>& layers);

}  // namespace quirn
