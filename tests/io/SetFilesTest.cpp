// A set's atlas and layered file as io/ writes them, where the command line
// cannot easily reach: frames that need more than one sheet, and what the
// writers refuse before they write anything. (quirn-extract's tests read
// both files through psd-tools, ImageMagick and Python's json.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../cli/DecodedPng.h"
#include "TempDir.h"
#include "io/Atlas.h"
#include "io/LayeredFile.h"

using namespace quirn;

namespace {

TPlacedPicture Flat(const std::string& name, int w, int h, std::uint8_t shade) {
    TPlacedPicture p{name, {w, h, {}}, 3, 4};
    p.Picture.Pixels.resize(static_cast<std::size_t>(w) * h * 4, shade);
    return p;
}

std::string Text(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

}  // namespace

// Two frames that cannot share a sheet (2050 + 2 + 2050 > 4096 either way)
// and a small one that fits beside the first: two sheets, NAME.png and
// NAME-1.png, each with its table, every frame on exactly one of them.
TEST(SetFiles, FramesBeyondOneSheetGoOnTheNextWithTheirOwnTable) {
    TempDir dir;
    const std::vector<TPlacedPicture> frames = {Flat("big", 2050, 2050, 10), Flat("other", 2050, 2050, 20),
                                                Flat("small", 10, 10, 30)};
    const std::string atlas = dir.Path("atlas.png");
    ASSERT_EQ(SaveAtlas(atlas, frames, 2100, 2100, {1}), 2u);
    EXPECT_FALSE(Exists(dir.Path("atlas-2.png")));
    std::string tables;
    for (const auto& [image, table] : {std::pair{"atlas.png", "atlas.json"}, {"atlas-1.png", "atlas-1.json"}}) {
        SCOPED_TRACE(image);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> rgba = ReadRgba(dir.Path(image), w, h);
        EXPECT_LE(w, kAtlasMaxSide);
        EXPECT_LE(h, kAtlasMaxSide);
        EXPECT_GE(w, 2050);
        const std::string text = Text(dir.Path(table));
        EXPECT_NE(text.find("\"image\":\"" + std::string(image) + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"size\":{\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) + "}"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\"sourceSize\":{\"w\":2100,\"h\":2100}"), std::string::npos) << text;
        tables += text;
    }
    for (const char* name : {"\"big\":", "\"other\":", "\"small\":"}) {
        const std::size_t first = tables.find(name);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(tables.find(name, first + 1), std::string::npos) << name;
    }
    EXPECT_NE(tables.find("\"spriteSourceSize\":{\"x\":3,\"y\":4,\"w\":10,\"h\":10}"), std::string::npos);
}

// Refused before anything is written: frames larger than a sheet or of one
// name; a document side beyond 30000 pixels, or no layer at all.
TEST(SetFiles, WhatTheFormatsCannotHoldIsRefusedBeforeAnyFile) {
    TempDir dir;
    const std::string atlas = dir.Path("atlas.png"), psd = dir.Path("set.psd");
    const struct {
        std::vector<TPlacedPicture> frames;
        std::string message;
    } atlases[] = {
        {{Flat("a", 4, 4, 1), Flat("wide", kAtlasMaxSide + 1, 1, 1)},
         "the frame wide of 4097 × 1 pixels does not fit an atlas sheet of 4096 × 4096"},
        {{Flat("a", 4, 4, 1), Flat("a", 2, 2, 1)}, "two frames of the atlas are named a"},
    };
    for (const auto& c : atlases) {
        try {
            SaveAtlas(atlas, c.frames, 8, 8);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(Exists(atlas));
        EXPECT_FALSE(Exists(dir.Path("atlas.json")));
    }
    const struct {
        std::vector<TPlacedPicture> layers;
        std::string message;
    } documents[] = {
        {{Flat("base", kLayeredFileMaxSide + 1, 1, 1)},
         "the layered file " + psd +
             " cannot hold base of 30001 × 1 pixels: a Photoshop document's sides are 1 to "
             "30000 pixels"},
        {{Flat("base", 4, 4, 1), Flat("tall", 1, kLayeredFileMaxSide + 1, 1)},
         "the layered file " + psd +
             " cannot hold tall of 1 × 30001 pixels: a Photoshop document's sides are 1 to "
             "30000 pixels"},
        {{}, "the layered file " + psd + " needs a layer"},
    };
    for (const auto& c : documents) {
        try {
            SaveLayeredFile(psd, c.layers);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(Exists(psd));
    }
}
