// quirn-extract run natively, for what only the native build has: the test
// plug-ins that misbehave, the format plug-ins of the default folder and the
// version the build was given. The rest runs natively and under Wine in
// QuirnExtractRunTests, through the same runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"
#include "TempDir.h"

using namespace quirn;

namespace {

// The test plug-ins; the faulting ones ("qf_…") have a folder of their own.
std::string BuiltTestPlugin(const std::string& name) {
    const bool faulting = name.rfind("qf_", 0) == 0;
    return std::string(faulting ? QUIRN_FAULT_PLUGINS : QUIRN_TEST_PLUGINS) + "/" + name + ".spi";
}

}  // namespace

TEST(QuirnExtract, VersionIsTheProjectVersion) {
    TempDir dir;
    const ProgramRun run = Extract({"--version"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("quirn-extract ") + QUIRN_VERSION + "\n");
}

// Each failure to load says, after the window's text, which picture failed,
// its path and why; plug-in folders that are missing or hold nothing
// loadable are errors that say so.
TEST(QuirnExtract, ErrorsNameTheInputAndTheCause) {
    TempDir dir;
    const std::string a = dir.Path("a.png"), out = dir.Path("out.png");
    WritePng(a, 4, 2, clRed);
    std::string bytes = FileBytes(a);
    bytes[bytes.size() / 2] ^= 0x55;
    const std::string damaged = dir.Path("damaged.png");
    std::ofstream(damaged, std::ios::binary) << bytes;
    const std::string text = dir.Path("notes.xyz");
    std::ofstream(text) << "not a picture";
    const std::string empty = dir.Path("empty.qdb");
    std::ofstream(empty, std::ios::binary) << std::string("QDIB\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    const std::string faulting = dir.Path("faulting.qft");
    std::ofstream(faulting, std::ios::binary) << "QFLT";

    const auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = dir.Path(name);
        std::filesystem::create_directories(path);
        for (const auto& [file, content] : files) {
            if (content.empty()) std::filesystem::copy_file(BuiltTestPlugin(file), path + "/" + file + ".spi");
            else std::ofstream(path + "/" + file, std::ios::binary) << content;
        }
        return path;
    };
    const std::string textSpi = folder("text-spi", {{"x.spi", "just text"}});
    // A Windows module's headers, for the 32-bit processor.
    std::string pe =
        "MZ" + std::string(58, '\0') + std::string("\x40\0\0\0", 4) + "PE" + std::string("\0\0\x4c\x01", 4);
    pe.resize(256, '\0');
    const std::string foreign = folder("foreign", {{"old.spi", pe}});
    const std::string silent = folder("silent", {{"qt_first", ""}});
    const std::string faults = folder("faults", {{"qf_picture_write", ""}});
    const std::string bundled = ExtractFilePath(Program()) + "plugins";
    const std::string notLoaded = "比較画像が読み込まれていません。\n";

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{a, dir.Path("missing.bmp")}, notLoaded + "画像 2 (" + dir.Path("missing.bmp") + "): ファイルがありません。"},
        {{dir.Path(""), a},
         notLoaded + "画像 1 (" + dir.Path("") + "): フォルダです。画像ファイルを指定してください。"},
        {{"--plugins", bundled, a, text},
         notLoaded + "画像 2 (" + text + "): この画像を読めるプラグインがありません。"},
        {{"--plugins", dir.Path("no-such"), a, a}, "プラグインフォルダ " + dir.Path("no-such") + " がありません。"},
        {{"--plugins", textSpi, a, a}, "プラグインフォルダ " + textSpi + " のプラグインはどれも読み込めません。\n"},
        {{"--plugins", foreign, a, a},
         "プラグインフォルダ " + foreign +
             " のプラグインはどれも読み込めません。（old.spi は x86 用のモジュールです。"
             "このプログラムは x86_64 用です。）"},
        {{"--plugins", silent, empty, a},
         notLoaded + "画像 1 (" + empty + "): プラグイン " + silent +
             "/qt_first.spi の GetPicture は画像を返しませんでした (情報ブロックがありません)。\n"},
        {{damaged, a}, notLoaded + "画像 1 (" + damaged + "): This \"Portable Network Graphics\" image is not valid"},
        {{"--plugins", faults, a, faulting},
         notLoaded + "画像 2 (" + faulting + "): プラグイン " + faults +
             "/qf_picture_write.spi が GetPicture の実行中に"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(out);
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
    }
    const ProgramRun list = Extract({"--list-plugins", dir.Path("no-such")}, dir);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "プラグインフォルダ " + dir.Path("no-such") + " がありません。\n");
}

// The plug-ins beside the program are loaded when a picture first needs
// them: a folder of nothing loadable stops a run on a BMP, and a run on PNG
// files never meets it. (A folder given with --plugins is checked at once,
// above.)
TEST(QuirnExtract, TheProgramsOwnPlugInsLoadWhenAPictureNeedsThem) {
    TempDir dir;
    const std::string program = dir.Path("quirn-extract");
    std::filesystem::copy_file(Program(), program);
    std::filesystem::create_directories(dir.Path("plugins"));
    std::ofstream(dir.Path("plugins/x.spi"), std::ios::binary) << "just text";
    const std::string a = dir.Path("a.png"), b = dir.Path("b.bmp");
    WritePng(a, 4, 2, clRed);
    WriteBmp(b, 4, 2, clRed, 1, clBlue);

    const ProgramRun png = RunProgram(program, {a, a, dir.Path("png.png")}, dir.Path("out1"), dir.Path("err1"));
    EXPECT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    EXPECT_TRUE(Exists(dir.Path("png.png")));

    const ProgramRun bmp = RunProgram(program, {a, b, dir.Path("bmp.png")}, dir.Path("out2"), dir.Path("err2"));
    EXPECT_EQ(bmp.status, 1);
    EXPECT_NE(bmp.err.find("プラグインフォルダ " + dir.Path("plugins") + " のプラグインはどれも読み込めません。"),
              std::string::npos)
        << bmp.err;
    EXPECT_FALSE(Exists(dir.Path("bmp.png")));
}

#ifdef QUIRN_TEST_PICTURES
// Photos through the plug-ins of the default folder, turned as their EXIF
// orientation says: a photo against its quarter-turned copy is refused for
// its size; against itself everything matches (reverse mode: all
// background); against its mirrored copy most pixels differ.
TEST(QuirnExtract, PhotosLoadThroughTheDefaultPlugInFolder) {
    TempDir dir;
    const std::string photo = std::string(QUIRN_TEST_PICTURES) + "/jpeg-444.jpg";
    const std::string turned = std::string(QUIRN_TEST_PICTURES) + "/jpeg-exif6.jpg";
    const std::string mirrored = std::string(QUIRN_TEST_PICTURES) + "/jpeg-exif2.jpg";
    const std::string out = dir.Path("out.png");
    EXPECT_EQ(Extract({photo, turned, out}, dir).status, 1);
    auto backgroundPixels = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--background", "clLime"});
        args.push_back(out);
        EXPECT_EQ(Extract(args, dir).status, 0) << args[2];
        const Decoded d = ReadPng(out);
        EXPECT_EQ(d.width, 70);
        EXPECT_EQ(d.height, 46);
        std::size_t count = 0;
        for (std::size_t i = 0; i + 2 < d.rgb.size(); i += 3)
            count += d.rgb[i] == 0 && d.rgb[i + 1] == 255 && d.rgb[i + 2] == 0;
        return count;
    };
    EXPECT_EQ(backgroundPixels({"--reverse", photo, photo}), 70u * 46u);
    const std::size_t differing = backgroundPixels({photo, mirrored});
    EXPECT_GT(differing, 70u * 46u / 2);
}
#endif
