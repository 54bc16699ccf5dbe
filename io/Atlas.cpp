/*
 * Saves frames as one or more sprite sheets, each a PNG with alpha and a JSON table. SaveAtlas
 * checks sizes and names first. PackSheets then places the frames with stb_rect_pack, packing the
 * leftovers onto new sheets until all are placed. Each sheet is drawn and described under the
 * names AtlasSheetFiles gives for its index.
 */
#include "io/Atlas.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <set>

#include "platform/JsonText.h"
#include "platform/SysUtils.h"
#include "platform/files/ReplaceFile.h"

namespace quirn {

namespace {

struct TSheetFrame {
    std::size_t Frame;  // its index among the frames
    int X, Y;           // its top-left corner on the sheet
};

struct TSheet {
    std::vector<TSheetFrame> Frames;
    int Width = 0, Height = 0;
};

// Each frame packed with the gap to its right and below it, on a sheet that
// much larger, keeps the gap to every other frame and fits the sheet.
std::vector<TSheet> PackSheets(const std::vector<TPlacedPicture>& frames) {
    std::vector<stbrp_rect> waiting;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        stbrp_rect rect{};
        rect.id = static_cast<int>(i);
        // Padding each rectangle right and below keeps frames that far apart: with a gap of 2, a
        // 10 × 8 frame is packed as 12 × 10.
        rect.w = frames[i].Picture.Width + kAtlasGap;
        rect.h = frames[i].Picture.Height + kAtlasGap;
        waiting.push_back(rect);
    }
    // One gap larger than the largest side, so a frame of kAtlasMaxSide still fits with its
    // padding.
    constexpr int kTarget = kAtlasMaxSide + kAtlasGap;
    std::vector<stbrp_node> nodes(kTarget);  // as many as the width: the packer needs no rounding
    std::vector<TSheet> sheets;
    while (!waiting.empty()) {
        stbrp_context context;
        stbrp_init_target(&context, kTarget, kTarget, nodes.data(), kTarget);
        // Rectangles left with was_packed false go to the next sheet.
        stbrp_pack_rects(&context, waiting.data(), static_cast<int>(waiting.size()));
        TSheet sheet;
        std::vector<stbrp_rect> rest;
        for (const stbrp_rect& rect : waiting) {
            if (!rect.was_packed) {
                rest.push_back(rect);
                continue;
            }
            sheet.Frames.push_back({static_cast<std::size_t>(rect.id), rect.x, rect.y});
            // Subtracting the gap drops the padding of the rightmost and lowest frames: a 12-wide
            // padded rectangle at x = 0 with a gap of 2 gives width 10.
            sheet.Width = std::max(sheet.Width, rect.x + rect.w - kAtlasGap);
            sheet.Height = std::max(sheet.Height, rect.y + rect.h - kAtlasGap);
        }
        // An empty sheet would repeat forever; CheckFrames lets each frame fit an empty sheet.
        if (sheet.Frames.empty()) throw Exception("the atlas's packer placed no frame");  // sizes are checked before
        sheets.push_back(std::move(sheet));
        waiting = std::move(rest);
    }
    return sheets;
}

void DrawSheet(const TSheet& sheet, const std::vector<TPlacedPicture>& frames, const std::string& fileName,
               const TCompression& compression) {
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(sheet.Width, sheet.Height);
    const auto width = static_cast<std::size_t>(sheet.Width);
    // Alpha is kept apart from the 24-bit picture, one byte per pixel; pixels no frame covers stay
    // 0.
    std::vector<std::uint8_t> alpha(width * static_cast<std::size_t>(sheet.Height), 0);
    for (const TSheetFrame& place : sheet.Frames) {
        const TRgbaPicture& frame = frames[place.Frame].Picture;
        for (int y = 0; y < frame.Height; ++y) {
            const std::uint8_t* rgba = frame.Row(y);
            std::uint8_t* bgr = picture.ScanLine(place.Y + y) + 3 * place.X;
            std::uint8_t* a = alpha.data() + static_cast<std::size_t>(place.Y + y) * width + place.X;
            for (int x = 0; x < frame.Width; ++x, rgba += 4, bgr += 3) {
                bgr[0] = rgba[2];
                bgr[1] = rgba[1];
                bgr[2] = rgba[0];
                a[x] = rgba[3];
            }
        }
    }
    MovePngToFile(picture, fileName, {.Compression = compression, .Alpha = &alpha});
}

std::string Box(int x, int y, int w, int h) {
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"w\":" + std::to_string(w) +
           ",\"h\":" + std::to_string(h) + "}";
}

std::string Size(int w, int h) { return "{\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) + "}"; }

std::string SheetTable(const TSheet& sheet, const std::vector<TPlacedPicture>& frames, const std::string& image,
                       int canvasWidth, int canvasHeight) {
    std::string json = "{\"frames\":{";
    for (std::size_t i = 0; i < sheet.Frames.size(); ++i) {
        const TPlacedPicture& frame = frames[sheet.Frames[i].Frame];
        const int w = frame.Picture.Width, h = frame.Picture.Height;
        // Trimmed when the picture is smaller than the canvas; spriteSourceSize then gives its
        // place on the canvas.
        const bool trimmed = w != canvasWidth || h != canvasHeight;
        json += std::string(i ? ",\n" : "\n") + JsonString(frame.Name) +
                ":{\"frame\":" + Box(sheet.Frames[i].X, sheet.Frames[i].Y, w, h) +
                ",\"rotated\":false,\"trimmed\":" + (trimmed ? "true" : "false") +
                ",\"spriteSourceSize\":" + Box(frame.X, frame.Y, w, h) +
                ",\"sourceSize\":" + Size(canvasWidth, canvasHeight) + "}";
    }
    return json + "},\n\"meta\":{\"app\":\"Quirn\",\"image\":" + JsonString(ExtractFileName(image)) +
           ",\"format\":\"RGBA8888\",\"size\":" + Size(sheet.Width, sheet.Height) + ",\"scale\":\"1\"}}\n";
}

void CheckFrames(const std::vector<TPlacedPicture>& frames) {
    std::set<std::string> names;
    for (const TPlacedPicture& frame : frames) {
        const TRgbaPicture& p = frame.Picture;
        if (p.Width < 1 || p.Height < 1 || p.Width > kAtlasMaxSide || p.Height > kAtlasMaxSide)
            throw Exception("the frame " + frame.Name + " of " + std::to_string(p.Width) + " × " +
                            std::to_string(p.Height) + " pixels does not fit an atlas sheet of " +
                            std::to_string(kAtlasMaxSide) + " × " + std::to_string(kAtlasMaxSide));
        // Names are the keys of the JSON frames object, so two equal names would collide.
        if (!names.insert(frame.Name).second) throw Exception("two frames of the atlas are named " + frame.Name);
    }
}

}  // namespace

TAtlasSheetFiles AtlasSheetFiles(const std::string& fileName, std::size_t sheet) {
    const std::string stem = ChangeFileExt(fileName, "");
    // Sheet 0 keeps the given name: "atlas.png" gives "atlas.png" and "atlas.json", then
    // "atlas-1.png" and "atlas-1.json".
    const std::string name = sheet == 0 ? stem : stem + "-" + std::to_string(sheet);
    return {name + ExtractFileExt(fileName), name + ".json"};
}

std::size_t SaveAtlas(const std::string& fileName, const std::vector<TPlacedPicture>& frames, int canvasWidth,
                      int canvasHeight, const TCompression& compression) {
    // Size and name errors are raised before any file is written.
    CheckFrames(frames);
    const std::vector<TSheet> sheets = PackSheets(frames);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const TAtlasSheetFiles files = AtlasSheetFiles(fileName, i);
        DrawSheet(sheets[i], frames, files.Image, compression);
        const std::string table = SheetTable(sheets[i], frames, files.Image, canvasWidth, canvasHeight);
        ReplaceFileWith(files.Table, [&](TStream& file) { file.WriteBuffer(table.data(), table.size()); });
    }
    // The sheet count tells the caller how many numbered file pairs exist.
    return sheets.size();
}

}  // namespace quirn
