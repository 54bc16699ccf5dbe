// quirn-extract with plug-ins that misbehave, in this process and in a
// plug-in host process: the run always ends with exit 1 and a message that
// names the plug-in and the call, never with a success; isolated, the output
// of a sound plug-in is the in-process output byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "FileBytes.h"
#include "QuirnExtractRun.h"
#include "platform/Module.h"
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

}  // namespace
