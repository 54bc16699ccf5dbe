// quirn-extract with plug-ins that misbehave, in this process and in a
// plug-in host process: the run always ends with exit 1 and a message that
// names the plug-in and the call, never with a success; isolated, the output
// of a sound plug-in is the in-process output byte for byte. What a plug-in
// hands back, prints or starts never turns into a success, into the
// program's output, or into a pipe held open after the program has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "FileBytes.h"
#include "QuirnExtractRun.h"
#include "platform/process/Module.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using namespace spitest;
using namespace std::chrono_literals;

namespace {

// A folder with the one plug-in and two pictures it accepts.
struct TMisbehaviour {
    TempDir Dir;
    std::string PlugIn;
    explicit TMisbehaviour(const std::string& name) : PlugIn(Install(Dir, name, name + ".spi")) {
        for (const char* picture : {"a.flt", "b.flt"}) WriteBytes(Dir.Path(picture), std::string("QFLT\0\0\0\0", 8));
    }
    ProgramRun Run(std::vector<std::string> options) {
        for (const char* arg : {"--plugins", "", "a.flt", "b.flt", "out.png"}) options.push_back(arg);
        const std::size_t at = options.size() - 5;
        options[at + 1] = Folder(Dir);
        for (std::size_t i = at + 2; i < options.size(); ++i) options[i] = Dir.Path(options[i]);
        return Extract(options, Dir);
    }
};

const struct TCase {
    const char* plugin;
    const char* message;  // after "プラグイン <path> が GetPicture の実行中に"
} InProcessCases[] = {
    {"qf_picture_exit", "プログラムを終了させました。"},
    {"qf_picture_loop", "異常終了しました (応答がありません (1 秒))"},
    {"qf_picture_write", "異常終了しました (アクセス違反"},
#ifdef _WIN32
    {"qf_picture_overflow", "異常終了しました (スタックオーバーフロー"},
#endif
};

TEST(PlugInRun, InProcessMisbehaviourEndsTheRunWithExitOneAndNamesThePlugIn) {
    for (const TCase& c : InProcessCases) {
        SCOPED_TRACE(c.plugin);
        TMisbehaviour folder(c.plugin);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = folder.Run({"--plugin-timeout", "1"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(run.status, 1);
        const std::string head = "プラグイン " + folder.PlugIn + " が GetPicture の実行中に" + c.message;
        EXPECT_NE(run.err.find(head), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(folder.Dir.Path("out.png")));
    }
}

TEST(PlugInRun, IsolatedRunsSurviveEachMisbehavingPlugInWithTheFaultMessage) {
    const TCase cases[] = {
        {"qf_picture_exit", "異常終了しました (プラグインホストが終了しました (終了コード 0))"},
        {"qf_picture_loop", "異常終了しました (応答がありません (1 秒))"},
        {"qf_picture_write", "異常終了しました (アクセス違反"},
        {"qf_picture_overflow", "異常終了しました ("},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.plugin);
        TMisbehaviour folder(c.plugin);
        const ProgramRun run = folder.Run({"--isolate-plugins", "--plugin-timeout", "1"});
        EXPECT_EQ(run.status, 1);
        const std::string head = "プラグイン " + folder.PlugIn + " が GetPicture の実行中に" + c.message;
        EXPECT_NE(run.err.find(head), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("このプラグインは使用しません。"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(folder.Dir.Path("out.png")));
    }
}

TEST(PlugInRun, IsolatedDecodingWritesTheInProcessOutput) {
    TempDir dir;
    WriteBmp(dir.Path("a.bmp"), 37, 23, RGBColor(10, 20, 30), 5, RGBColor(200, 100, 0));
    WriteBmp(dir.Path("b.bmp"), 37, 23, RGBColor(10, 20, 30), 9, RGBColor(200, 100, 0));
    const std::string plugins = ExtractFilePath(Program()) + "plugins";
    ProgramRun run = Extract({"--plugins", plugins, dir.Path("a.bmp"), dir.Path("b.bmp"), dir.Path("in.png")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Extract(
        {"--isolate-plugins", "--plugins", plugins, dir.Path("a.bmp"), dir.Path("b.bmp"), dir.Path("iso.png")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir.Path("iso.png")), ReadBytes(dir.Path("in.png")));

    run = Extract({"--isolate-plugins", "--list-plugins", plugins}, dir);
    EXPECT_NE(run.out.find("*.bmp;*.dib;*.ico;*.cur\t" + std::string(ThisMachine()) + " host process\n"),
              std::string::npos)
        << run.out;
}

// A folder with the test plug-in qt_first and two pictures whose contents
// tell it what to deliver (EchoImage), the second always a sound one.
struct TEchoRun {
    TempDir Dir;
    std::string PlugIn;
    explicit TEchoRun(const std::vector<std::uint8_t>& first, std::uint32_t extra = 0)
        : PlugIn(Install(Dir, "qt_first", "qt_first.spi")) {
#ifdef _WIN32
        std::filesystem::copy_file(BuiltPlugin("qt_sleeper").replace_extension(".exe"),
                                   std::filesystem::u8path(Dir.Path("qt_sleeper.exe")));
#endif
        WriteBytes(Dir.Path("a.jpg"), std::string(first.begin(), first.end()));
        const auto sound = EchoImage(DeliverInfo | DeliverBits | extra, InfoHeader(3, 2, 24), Rows());
        WriteBytes(Dir.Path("b.jpg"), std::string(sound.begin(), sound.end()));
    }
    static std::vector<std::uint8_t> Rows() { return std::vector<std::uint8_t>(24, 0x40); }
    std::vector<std::string> Args(bool isolated, std::vector<std::string> options = {}) {
        if (isolated) options.push_back("--isolate-plugins");
        for (const std::string& arg :
             {std::string("--plugins"), Folder(Dir), Dir.Path("a.jpg"), Dir.Path("b.jpg"), Dir.Path("out.png")})
            options.push_back(arg);
        return options;
    }
};

std::string ModeName(bool isolated) { return isolated ? "isolated" : "in-process"; }

// Output that is not there, or does not agree with its header, ends the
// run with exit 1, no output, and a message naming the plug-in and the call.
TEST(PlugInRun, PlugInOutputThatIsNotThereIsARefusalNamingThePlugIn) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> image;
        const char* cause;
    } cases[] = {
        {"no pixel block", EchoImage(DeliverInfo, InfoHeader(3, 2, 24), {}), "画素ブロックがありません"},
        {"freed pixel block", EchoImage(DeliverInfo | DeliverBits | FreeBits, InfoHeader(3, 2, 24), TEchoRun::Rows()),
         "画素ブロックを参照できません"},
        {"header larger than its block", EchoImage(DeliverInfo | DeliverBits, InfoHeader(30, 2, 24), TEchoRun::Rows()),
         "画素ブロックは 24 バイトで、ヘッダーの 30 × 2 には 184 バイトが必要です"},
    };
    for (const bool isolated : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(ModeName(isolated) + ": " + c.what);
            TEchoRun folder(c.image);
            const ProgramRun run = Extract(folder.Args(isolated), folder.Dir);
            EXPECT_EQ(run.status, 1);
            const std::string message =
                "プラグイン " + folder.PlugIn + " の GetPicture は画像を返しませんでした (" + c.cause + ")。";
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            EXPECT_FALSE(Exists(folder.Dir.Path("out.png")));
        }
    }
}

// Whatever a plug-in prints stays out of standard output: it holds the
// JSON line alone. A plug-in host's printing arrives on standard error.
TEST(PlugInRun, StandardOutputHoldsOnlyTheProgramsOwnOutput) {
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(ModeName(isolated));
        TEchoRun folder(EchoImage(DeliverInfo | DeliverBits | PrintLines, InfoHeader(3, 2, 24), TEchoRun::Rows()),
                        PrintLines);
        const ProgramRun run = Extract(folder.Args(isolated, {"--stats=json"}), folder.Dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("plug-in"), std::string::npos) << run.out;
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.front(), '{');
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        if (isolated) {
            EXPECT_NE(run.err.find("plug-in text on standard output"), std::string::npos) << run.err;
        }
    }
}

// A plug-in that starts a program which inherits what it can holds none of
// the caller's pipes: "quirn-extract ... | cat" ends with quirn-extract.
TEST(PlugInRun, ProgramsAPlugInStartsHoldNoPipeOfTheCaller) {
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(ModeName(isolated));
        TEchoRun folder(EchoImage(DeliverInfo | DeliverBits | StartChild, InfoHeader(3, 2, 24), TEchoRun::Rows()));
        const PipedRun run = RunPiped(Program(), folder.Args(isolated, {"--stats"}));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(run.out.empty());
        EXPECT_LT(run.drainSeconds, 1.0);
    }
}

// Standard output missing at the start, or failing when written, is a
// failure with a message on standard error, never a silent success.
TEST(PlugInRun, MissingOrFailingStandardOutputEndsWithExitOne) {
    TEchoRun folder(EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), TEchoRun::Rows()));
    const struct {
        OutputKind kind;
        const char* message;
    } cases[] = {
        {OutputKind::Missing, "quirn-extract: standard output or standard error is missing or closed\n"},
        {OutputKind::ClosedPipe, "quirn-extract: cannot write to standard output: "},
#ifndef _WIN32
        {OutputKind::Full, "quirn-extract: cannot write to standard output: No space left on device"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        PipedRun run = RunPiped(Program(), folder.Args(false, {"--stats=json"}), c.kind);
        std::erase(run.err, '\r');
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A catch-all plug-in that accepts every file and delivers none hides
// neither ifbmp nor the program's own PNG reader; a file nobody delivers
// names the plug-ins that accepted it and what each answered.
TEST(PlugInRun, ACatchAllPlugInHidesNeitherOtherPlugInsNorThePngReader) {
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(ModeName(isolated));
        TempDir dir;
        const std::string catchAll = Install(dir, "qt_catchall", "catchall.spi");
        std::filesystem::copy_file(IfBmpPath(), std::filesystem::u8path(dir.Path("ifbmp.spi")));
        WriteBmp(dir.Path("a.bmp"), 5, 3, RGBColor(10, 20, 30), 2, RGBColor(200, 100, 0));
        TBitmap picture;
        PaintBitmap(picture, 5, 3, RGBColor(10, 20, 30));
        WriteBitmapPng(dir.Path("b.xyz"), picture);  // a PNG by its bytes, not by its name
        WriteBytes(dir.Path("junk.xyz"), "nothing anyone reads");
        std::vector<std::string> options;
        if (isolated) options.push_back("--isolate-plugins");
        const auto run = [&](const std::string& first, const std::string& second) {
            std::vector<std::string> args = options;
            for (const std::string& arg :
                 {std::string("--plugins"), Folder(dir), dir.Path(first), dir.Path(second), dir.Path("out.png")})
                args.push_back(arg);
            return Extract(args, dir);
        };
        ProgramRun ok = run("a.bmp", "b.xyz");
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_TRUE(Exists(dir.Path("out.png")));

        const ProgramRun refused = run("a.bmp", "junk.xyz");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(
            refused.err.find("画像 2 (" + dir.Path("junk.xyz") + "): プラグイン " + catchAll +
                             " の GetPicture は画像を返しませんでした (結果コード 3、情報ブロックがありません)。"),
            std::string::npos)
            << refused.err;
    }
}

}  // namespace
