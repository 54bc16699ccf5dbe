// A set as an atlas, as sprite engines load one: frames packed into sheets
// (RGBA PNG files) by stb_rect_pack, each sheet with a table in the "JSON
// hash" layout that names every frame with its box on the sheet, its place
// on the canvas it was cut from (spriteSourceSize) and that canvas's size
// (sourceSize). A frame drawn at its spriteSourceSize on the canvas puts
// its pixels back where they were. Frames are never rotated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/PictureIO.h"
#include "io/PlacedPicture.h"

namespace quirn {

constexpr int kAtlasMaxSide = 4096;  // a sheet's sides, at most
constexpr int kAtlasGap = 2;         // transparent pixels between frames

// The files of one sheet of the atlas fileName ("NAME.png"): NAME.png and
// NAME.json for sheet 0, NAME-1.png and NAME-1.json for sheet 1, and so on.
struct TAtlasSheetFiles {
    std::string Image, Table;
};
TAtlasSheetFiles AtlasSheetFiles(const std::string& fileName, std::size_t sheet);

// Packs frames (their names distinct, each placed on a canvas of
// canvasWidth × canvasHeight) into as few sheets as stb_rect_pack manages,
// the frames of each in the order given, and writes every sheet's image
// and then its table, each replaced only once whole. Returns the number of
// sheets. Raises Exception before anything is written when a frame is
// larger than a sheet or two frames share a name; a write that fails raises
// with the file's name and the system's reason.
std::size_t SaveAtlas(const std::string& fileName, const std::vector<TPlacedPicture>& frames, int canvasWidth,
                      int canvasHeight, const TCompression& compression = {});

}  // namespace quirn
