// quirn-extract --base with --layers and --atlas, on small sprites with
// alpha: an anti-aliased rim, a soft shadow, a glow over the transparent
// background, a noisy band (long literal stretches for PackBits), a name in
// Japanese. The Photoshop document is read by two readers no one here
// wrote, psd-tools and ImageMagick; the atlas's tables by Python's json and
// its sheets by libpng. Every layer and frame must hold the variant's piece
// at its place, and laid over the base (straight alpha, Porter-Duff over)
// give the variant back. Then the refusals, a base too large and a full disk.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "DecodedPng.h"
#include "QuirnExtractRun.h"

using namespace quirn;

namespace {

constexpr int kW = 160, kH = 48;
using Rgba = std::array<std::uint8_t, 4>;

// A picture as RGBA rows, top first, with its place on the canvas.
struct Placed {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    Rgba At(int px, int py) const {
        const std::uint8_t* p = &rgba[4 * (static_cast<std::size_t>(py) * w + px)];
        return {p[0], p[1], p[2], p[3]};
    }
};

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(v)); }

// The base: a body with a gradient, its anti-aliased rim, a soft shadow
// below it, and a transparent background.
Rgba BasePixel(int x, int y) {
    const double d = std::hypot(x - 40.0, y - 20.0);
    const Rgba body = {Byte(60 + x), Byte(50 + 3 * y), 140, 255};
    if (d <= 16) return body;
    if (d < 18) return {body[0], body[1], body[2], Byte(255 * (18 - d) / 2)};
    if (std::hypot((x - 44) / 3.0, y - 42.0) < 4) return {20, 20, 30, 100};
    return {0, 0, 0, 0};
}

// A variant: where it differs from the base, and how.
struct Variant {
    std::string name;
    std::function<std::optional<Rgba>(int, int)> change;
};

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"smile",
         [](int x, int y) -> std::optional<Rgba> {
             if (x >= 34 && x < 48 && y >= 23 && y < 27) return Rgba{210, 40, 50, 255};
             return std::nullopt;
         }},
        {"glow",  // half transparent, over the transparent background only
         [](int x, int y) -> std::optional<Rgba> {
             const double d = std::hypot(x - 40.0, y - 20.0);
             if (BasePixel(x, y)[3] == 0 && d >= 18 && d < 22) return Rgba{255, 220, 90, Byte(200 - 40 * (d - 18))};
             return std::nullopt;
         }},
        {"ノイズ band",  // opaque noise across the canvas, over the shadow too
         [](int x, int y) -> std::optional<Rgba> {
             if (y < 39 || y > 42) return std::nullopt;
             const std::uint32_t n = (static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u) >> 8;
             return Rgba{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(n >> 16), 255};
         }},
        {"same", [](int, int) -> std::optional<Rgba> { return std::nullopt; }},
        {"corners",  // a piece the size of the canvas
         [](int x, int y) -> std::optional<Rgba> {
             if ((x == 0 && y == 0) || (x == kW - 1 && y == kH - 1)) return Rgba{10, 200, 10, 255};
             return std::nullopt;
         }},
    };
    return variants;
}

Rgba VariantPixel(const Variant& v, int x, int y) { return v.change(x, y).value_or(BasePixel(x, y)); }

// Pixels as a run reads them: with --alpha as they are, without it opaque
// in their stored colours.
Rgba AsRead(Rgba p, bool alpha) { return alpha ? p : Rgba{p[0], p[1], p[2], 255}; }

void WriteSprite(const std::string& path, const std::function<Rgba(int, int)>& pixel) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba p = pixel(x, y);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    ASSERT_TRUE(WriteRgba(path, kW, kH, rgba));
}

// What the piece of v must be: the pixels that differ (as read), in their
// box, transparent elsewhere; none when nothing differs.
std::optional<Placed> ExpectedPiece(const Variant& v, bool alpha) {
    int left = kW, top = kH, right = -1, bottom = -1;
    auto differs = [&](int x, int y) { return AsRead(VariantPixel(v, x, y), alpha) != AsRead(BasePixel(x, y), alpha); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (differs(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = y;
    if (right < 0) return std::nullopt;
    Placed piece{left, top, right - left + 1, bottom - top + 1, {}};
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const Rgba p = differs(x, y) ? AsRead(VariantPixel(v, x, y), alpha) : Rgba{0, 0, 0, 0};
            piece.rgba.insert(piece.rgba.end(), p.begin(), p.end());
        }
    return piece;
}

// How many pixels of got differ from want: alpha exactly, and the colour
// by at most colourSlack(alpha) levels where it shows (alpha above 0).
int Mismatches(
    const Placed& got, const Placed& want, const std::function<int(int)>& colourSlack = [](int) { return 0; }) {
    if (got.w != want.w || got.h != want.h || got.rgba.size() != want.rgba.size()) return -1;
    int wrong = 0;
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x) {
            const Rgba g = got.At(x, y), e = want.At(x, y);
            bool ok = g[3] == e[3];
            for (int c = 0; c < 3 && e[3] > 0; ++c) ok = ok && std::abs(g[c] - e[c]) <= colourSlack(e[3]);
            wrong += !ok;
        }
    return wrong;
}

// The merged picture is stored laid over white, and readers take the white
// out again: a colour comes back within half a level divided by its alpha.
int MergedSlack(int alpha) { return alpha == 255 ? 0 : 1 + static_cast<int>(127.5 / alpha); }

// Porter-Duff over with straight alpha, as engines and paint programs lay
// a piece over what is beneath it.
Rgba Over(Rgba top, Rgba under) {
    const double a = top[3] / 255.0, b = under[3] / 255.0, out = a + b * (1 - a);
    if (out == 0) return {0, 0, 0, 0};
    Rgba result{};
    for (int c = 0; c < 3; ++c) result[c] = Byte((top[c] * a + under[c] * b * (1 - a)) / out);
    result[3] = Byte(out * 255);
    return result;
}

// Lays piece over base (the whole canvas) and counts the pixels that do not
// give the variant: exactly where the variant is opaque or the base
// transparent (the piece holds the variant's pixel there), within one level
// elsewhere (a piece solved for laying over is rounded).
int NotLaidBack(const Placed& base, const Placed& piece, const Variant& v, bool alpha) {
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = x >= piece.x && x < piece.x + piece.w && y >= piece.y && y < piece.y + piece.h;
            const Rgba under = base.At(x, y);
            const Rgba laid = inside ? Over(piece.At(x - piece.x, y - piece.y), under) : under;
            const Rgba want = AsRead(VariantPixel(v, x, y), alpha);
            const int slack = want[3] == 255 || under[3] == 0 ? 0 : 1;
            bool ok = want[3] == 0 ? laid[3] == 0 : true;
            for (int c = 0; c < 4 && want[3] != 0; ++c) ok = ok && std::abs(laid[c] - want[c]) <= slack;
            wrong += !ok;
        }
    return wrong;
}

Placed ExpectedBase(bool alpha) {
    Placed base{0, 0, kW, kH, {}};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba p = AsRead(BasePixel(x, y), alpha);
            base.rgba.insert(base.rgba.end(), p.begin(), p.end());
        }
    return base;
}

std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        lines.push_back(fields);
    }
    return lines;
}

ProgramRun SetReader(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {QUIRN_SOURCE_DIR "/tests/cli/set-readers.py"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/python3", all, dir.Path("reader.out"), dir.Path("reader.err"));
}

Placed ReadPlaced(const std::string& png, int x, int y) {
    Placed p{x, y, 0, 0, {}};
    p.rgba = ReadRgba(png, p.w, p.h);
    return p;
}

// A layer as a reader gave it.
struct Layer {
    std::string name;
    bool visible = false;
    Placed picture;
};

std::vector<Layer> PsdToolsLayers(const TempDir& dir, const std::string& psd, Placed& merged) {
    std::filesystem::create_directories(std::filesystem::u8path(dir.Path("psd-tools")));
    const ProgramRun run = SetReader(dir, {"psd", psd, dir.Path("psd-tools")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Layer> layers;
    for (const auto& f : Lines(run.out)) {
        if (f.size() != 6) continue;
        const std::string png = dir.Path("psd-tools/layer-" + std::to_string(layers.size()) + ".png");
        layers.push_back({f[0], f[5] == "1", ReadPlaced(png, std::stoi(f[1]), std::stoi(f[2]))});
        EXPECT_EQ(layers.back().picture.w, std::stoi(f[3]));
        EXPECT_EQ(layers.back().picture.h, std::stoi(f[4]));
    }
    merged = ReadPlaced(dir.Path("psd-tools/merged.png"), 0, 0);
    return layers;
}

// ImageMagick: the document's first image is the merged picture, then a
// layer each, with its label, page offset and (hidden ones) the compose
// method "None".
std::vector<Layer> ImageMagickLayers(const TempDir& dir, const std::string& psd, Placed& merged) {
    const ProgramRun list = RunProgram("/usr/bin/identify", {"-format", "%[label]\t%X\t%Y\t%w\t%h\t%[compose]\n", psd},
                                       dir.Path("im.out"), dir.Path("im.err"));
    EXPECT_EQ(list.status, 0) << list.err;
    const ProgramRun split =
        RunProgram("/usr/bin/convert", {psd, "+repage", dir.Path("im-%d.png")}, dir.Path("im.out"), dir.Path("im.err"));
    EXPECT_EQ(split.status, 0) << split.err;
    std::vector<Layer> layers;
    const auto lines = Lines(list.out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& f = lines[i];
        if (f.size() != 6) continue;
        Placed picture = ReadPlaced(dir.Path("im-" + std::to_string(i) + ".png"), std::stoi(f[1]), std::stoi(f[2]));
        if (i == 0) merged = std::move(picture);
        else layers.push_back({f[0], f[5] != "None", std::move(picture)});
    }
    return layers;
}

// The layers a reader gave must be the base, shown, and one hidden layer
// per changed variant with its piece; each laid over the base gives its
// variant back; the merged picture is the base.
void CheckLayers(const std::vector<Layer>& layers, const Placed& merged, bool alpha) {
    const Placed base = ExpectedBase(alpha);
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers[0].name, "base");
    EXPECT_TRUE(layers[0].visible);
    EXPECT_EQ(Mismatches(layers[0].picture, base), 0);
    EXPECT_EQ(Mismatches(merged, base, MergedSlack), 0);
    std::size_t next = 1;
    for (const Variant& v : Variants()) {
        const std::optional<Placed> piece = ExpectedPiece(v, alpha);
        if (!piece) continue;
        SCOPED_TRACE(v.name);
        ASSERT_LT(next, layers.size());
        const Layer& layer = layers[next++];
        EXPECT_EQ(layer.name, v.name);
        EXPECT_FALSE(layer.visible);
        EXPECT_EQ((std::array{layer.picture.x, layer.picture.y}), (std::array{piece->x, piece->y}));
        EXPECT_EQ(Mismatches(layer.picture, *piece), 0);
        EXPECT_EQ(NotLaidBack(layers[0].picture, layer.picture, v, alpha), 0);
    }
    EXPECT_EQ(next, layers.size());
}

// Every table's frames cut out of their sheet: the base's frame whole at
// (0, 0), each changed variant's its piece; frames 2 pixels apart at least.
void CheckAtlas(const TempDir& dir, const std::string& table, bool alpha) {
    const ProgramRun run = SetReader(dir, {"atlas", table});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (std::vector<std::string>{"atlas.png", lines[0][1], lines[0][2], "RGBA8888", "1"}));
    const Placed sheet = ReadPlaced(dir.Path("atlas.png"), 0, 0);
    EXPECT_EQ((std::array{std::to_string(sheet.w), std::to_string(sheet.h)}), (std::array{lines[0][1], lines[0][2]}));
    std::map<std::string, Placed> frames;
    std::vector<std::array<int, 4>> boxes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& f = lines[i];
        ASSERT_EQ(f.size(), 13u);
        const int fx = std::stoi(f[1]), fy = std::stoi(f[2]), w = std::stoi(f[3]), h = std::stoi(f[4]);
        EXPECT_EQ(f[5], "0");  // not rotated
        EXPECT_EQ(f[6], w == kW && h == kH ? "0" : "1");
        EXPECT_EQ((std::array{f[9], f[10], f[11], f[12]}),
                  (std::array{f[3], f[4], std::to_string(kW), std::to_string(kH)}));
        ASSERT_LE(fx + w, sheet.w);
        ASSERT_LE(fy + h, sheet.h);
        for (const auto& b : boxes)
            EXPECT_TRUE(fx >= b[0] + b[2] + 2 || b[0] >= fx + w + 2 || fy >= b[1] + b[3] + 2 || b[1] >= fy + h + 2);
        boxes.push_back({fx, fy, w, h});
        Placed frame{std::stoi(f[7]), std::stoi(f[8]), w, h, {}};
        for (int y = 0; y < h; ++y) {
            const auto row = sheet.rgba.begin() + 4 * ((fy + y) * sheet.w + fx);
            frame.rgba.insert(frame.rgba.end(), row, row + 4 * w);
        }
        frames[f[0]] = std::move(frame);
    }
    ASSERT_TRUE(frames.count("base"));
    EXPECT_EQ(Mismatches(frames["base"], ExpectedBase(alpha)), 0);
    std::size_t expected = 1;
    for (const Variant& v : Variants()) {
        const std::optional<Placed> piece = ExpectedPiece(v, alpha);
        SCOPED_TRACE(v.name);
        EXPECT_EQ(frames.count(v.name), piece ? 1u : 0u);
        if (!piece || !frames.count(v.name)) continue;
        ++expected;
        const Placed& frame = frames[v.name];
        EXPECT_EQ((std::array{frame.x, frame.y}), (std::array{piece->x, piece->y}));
        EXPECT_EQ(Mismatches(frame, *piece), 0);
        EXPECT_EQ(NotLaidBack(frames["base"], frame, v, alpha), 0);
    }
    EXPECT_EQ(frames.size(), expected);
}

// The sprites in dir: base.png and one file per variant; the arguments of
// a set run over them with --layers and --atlas.
std::vector<std::string> WriteSet(const TempDir& dir) {
    WriteSprite(dir.Path("base.png"), BasePixel);
    std::vector<std::string> args = {
        "--base", dir.Path("base.png"), "--out-dir",         dir.Path("out"), "--reverse",
        "--crop", "--layers",           dir.Path("set.psd"), "--atlas",       dir.Path("atlas.png")};
    for (const Variant& v : Variants()) {
        WriteSprite(dir.Path(v.name + ".png"), [&](int x, int y) { return VariantPixel(v, x, y); });
        args.push_back(dir.Path(v.name + ".png"));
    }
    return args;
}

}  // namespace

TEST(QuirnExtractLayers, TheSetOpensInIndependentReadersAndEveryLayerAndFrameLaysBack) {
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "--alpha" : "opaque");
        TempDir dir;
        std::vector<std::string> args = WriteSet(dir);
        if (alpha) args.push_back("--alpha");
        const ProgramRun run = Extract(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string psd = dir.Path("set.psd");
        Placed merged;
        {
            SCOPED_TRACE("psd-tools");
            const std::vector<Layer> layers = PsdToolsLayers(dir, psd, merged);
            CheckLayers(layers, merged, alpha);
        }
        {
            SCOPED_TRACE("ImageMagick");
            const std::vector<Layer> layers = ImageMagickLayers(dir, psd, merged);
            CheckLayers(layers, merged, alpha);
        }
        CheckAtlas(dir, dir.Path("atlas.json"), alpha);
        EXPECT_FALSE(Exists(dir.Path("atlas-1.png")));
    }
}

TEST(QuirnExtractLayers, PathsThatWouldReplaceAnInputOrAPieceAreRefusedBeforeAnyWork) {
    TempDir dir;
    WriteSprite(dir.Path("base.png"), BasePixel);
    std::filesystem::create_directories(std::filesystem::u8path(dir.Path("sub")));
    for (const char* name : {"smile.png", "a-1.png", "sub/base.png"})
        WriteSprite(dir.Path(name), [](int x, int y) { return VariantPixel(Variants()[0], x, y); });
    const std::string out = dir.Path("out");
    const std::vector<std::string> set = {"--base", dir.Path("base.png"), "--out-dir", out};
    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    } refusals[] = {
        {{"--layers", dir.Path("base.png"), dir.Path("smile.png")},
         "the output " + dir.Path("base.png") + " would replace the input " + dir.Path("base.png")},
        {{"--atlas", dir.Path("smile.png"), dir.Path("smile.png")},
         "the output " + dir.Path("smile.png") + " would replace the input " + dir.Path("smile.png")},
        {{"--layers", out + "/smile.png", dir.Path("smile.png")},
         "the layered file " + out + "/smile.png would replace the piece of " + dir.Path("smile.png")},
        // The second sheet of the atlas would be the piece of a-1.png.
        {{"--atlas", out + "/a.png", dir.Path("smile.png"), dir.Path("a-1.png")},
         "the atlas file " + out + "/a-1.png would replace the piece of " + dir.Path("a-1.png")},
        {{"--layers", dir.Path("at.json"), "--atlas", dir.Path("at.png"), dir.Path("smile.png")},
         "the atlas file " + dir.Path("at.json") + " would replace the layered file " + dir.Path("at.json")},
        {{"--atlas", dir.Path("at.png"), dir.Path("sub/base.png")},
         "the base " + dir.Path("base.png") + " and the variant " + dir.Path("sub/base.png") +
             " would both be the frame base of the atlas"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = set;
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("quirn-extract: " + r.message + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(Exists(out));
    }
    // Wrong usage: an atlas not named .png, either option without a set.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--base", dir.Path("base.png"), "--out-dir", out, "--atlas", dir.Path("at.json"), dir.Path("smile.png")},
             {"--layers", dir.Path("x.psd"), dir.Path("smile.png"), dir.Path("base.png"), dir.Path("o.png")},
             {"--atlas", dir.Path("x.png"), dir.Path("smile.png"), dir.Path("base.png"), dir.Path("o.png")}}) {
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(Exists(out));
    }
}

TEST(QuirnExtractLayers, ABaseLargerThanTheFormatsHoldIsRefusedBeforeAnyVariant) {
    TempDir dir;
    struct Case {
        const char* option;
        const char* file;
        int width;
        std::string message;
    } cases[] = {
        {"--layers", "set.psd", 30001,
         "is too large for --layers: a Photoshop document's sides are at most 30000 pixels"},
        {"--atlas", "atlas.png", 4097, "is too large for --atlas: its sheets are at most 4096 × 4096 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TBitmap wide;
        PaintBitmap(wide, c.width, 1, RGBColor(1, 2, 3));
        WriteBitmapPng(dir.Path("base.png"), wide);
        wide.SetPixel(5, 0, RGBColor(9, 9, 9));
        WriteBitmapPng(dir.Path("v.png"), wide);
        const ProgramRun run = Extract({"--base", dir.Path("base.png"), "--out-dir", dir.Path("out"), c.option,
                                        dir.Path(c.file), "--reverse", "--crop", dir.Path("v.png")},
                                       dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("quirn-extract: the base " + dir.Path("base.png") + " of " + std::to_string(c.width) +
                               " × 1 pixels " + c.message),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(Exists(dir.Path("out")));
        EXPECT_FALSE(Exists(dir.Path(c.file)));
    }
}

#ifndef _WIN32
// A disk that takes no more (the process's file size limit): the pieces
// fit, the layered file or the atlas's sheet does not. The message names
// the file and the cause, the exit status is 1, and no part of the file
// stays, nor a temporary beside it.
TEST(QuirnExtractLayers, AFullDiskNamesTheFileAndLeavesNoHalfFile) {
    TempDir dir;
    std::uint32_t seed = 99;
    auto noise = [&seed](int, int) {
        seed = seed * 1103515245 + 12345;
        return Rgba{static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                    static_cast<std::uint8_t>(seed >> 8), 255};
    };
    WriteSprite(dir.Path("base.png"), noise);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> base = ReadRgba(dir.Path("base.png"), w, h);
    WriteSprite(dir.Path("v.png"), [&](int x, int y) {
        const std::uint8_t* p = &base[4 * (static_cast<std::size_t>(y) * kW + x)];
        return x < 3 && y < 3 ? Rgba{0, 0, 0, 255} : Rgba{p[0], p[1], p[2], p[3]};
    });
    for (const auto& [option, file] : {std::pair{"--layers", "set.psd"}, std::pair{"--atlas", "atlas.png"}}) {
        SCOPED_TRACE(option);
        const std::string out = dir.Path(std::string("out-") + (option + 2));
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);  // inherited: the program sees EFBIG
        rlimit limited = old;
        limited.rlim_cur = 8192;  // the piece is far smaller, the noisy base larger
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const ProgramRun run = Extract({"--base", dir.Path("base.png"), "--out-dir", out, "--reverse", "--crop", option,
                                        dir.Path(file), dir.Path("v.png")},
                                       dir);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldSignal);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("ファイル " + dir.Path(file) + " に書き込めません (File too large)"), std::string::npos)
            << run.err;
        EXPECT_TRUE(Exists(out + "/v.png"));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path(""))))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"base.png", "stderr.txt", "stdout.txt", "v.png"}));
    }
}
#endif
