// Plug-ins run by a plug-in host process: with isolation the program's own
// kind goes through the plug-in host too, so the same test plug-ins show that the
// plug-in host path delivers exactly what the in-process path delivers, and that a
// plug-in that faults, loops, ends its process or overflows its stack takes
// only the plug-in host with it, with the fault message's words.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "spi/SPILib.h"
#include "spi/StartupRecord.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using namespace spitest;
using namespace std::chrono_literals;

namespace {

std::string PlugInHostFolder() { return std::string(QUIRN_BIN_DIR) + PathDelimiter(); }

TPlugInHosting Isolated(std::chrono::milliseconds pictureLimit = 60s) {
    TPlugInHosting hosting;
    hosting.Isolate = true;
    hosting.PlugInHostFolder = PlugInHostFolder();
    hosting.Limits.Info = 2s;
    hosting.Limits.Picture = pictureLimit;
    return hosting;
}

const std::vector<std::uint8_t> TwoByTwo8 = {0, 1, 0, 0, 2, 3, 0, 0};
const std::vector<std::uint32_t> FourColours = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};

struct TOutcome {
    bool Aborted = false;
    std::string Message;
    int Width = 0, Height = 0;
    std::vector<TColor> Pixels;
};

TOutcome Decode(TSpiLib32& registry, const std::vector<std::uint8_t>& image) {
    TOutcome outcome;
    TBitmap bitmap;
    try {
        registry.DecodeMemory(image.data(), image.size(), bitmap);
    } catch (const EPlugInRefusal& e) {
        outcome.Aborted = true;
        outcome.Message = e.Message();
    }
    outcome.Width = bitmap.Width();
    outcome.Height = bitmap.Height();
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) outcome.Pixels.push_back(bitmap.Pixel(x, y));
    return outcome;
}

struct TEchoCase {
    const char* what;
    std::vector<std::uint8_t> image;
};

// Every kind of output, sound or not.
std::vector<TEchoCase> EchoCases() {
    std::vector<std::uint8_t> rows24(3 * 4 * 2);
    for (std::size_t i = 0; i < rows24.size(); ++i) rows24[i] = static_cast<std::uint8_t>(i * 37);
    return {
        {"8 bits with colours", EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8)},
        {"24 bits", EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), rows24)},
        {"top-down rows", EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, -2, 8, 0, FourColours), TwoByTwo8)},
        {"no pixel handle", EchoImage(DeliverInfo, InfoHeader(3, 2, 24), {})},
        {"pixel handle that cannot be locked", EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), {})},
        {"freed pixel handle", EchoImage(DeliverInfo | DeliverBits | FreeBits, InfoHeader(3, 2, 24), rows24)},
        {"made-up pixel handle", EchoImage(DeliverInfo | MadeUpBits, InfoHeader(3, 2, 24), {})},
        {"nothing delivered", EchoImage(0, {}, {})},
        {"information handle that cannot be locked", EchoImage(DeliverInfo | DeliverBits, {}, TwoByTwo8)},
        {"short rows", EchoImage(DeliverInfo | DeliverBits, InfoHeader(3, 2, 24), std::vector<std::uint8_t>(23))},
        {"too many pixels", EchoImage(DeliverInfo, InfoHeader(65536, 65536, 1), {})},
        {"not accepted", {'N', 'O', 'P', 'E'}},
    };
}

// The refusal's words after the plug-in's file name, which may differ.
std::string Cause(const std::string& message) {
    const std::size_t at = message.find(" の GetPicture ");
    return at == std::string::npos ? message : message.substr(at);
}

// Each case gives the same bitmap, or the same refusal, through both.
void ExpectSameOutcomes(TSpiLib32& reference, TSpiLib32& registry) {
    for (const TEchoCase& c : EchoCases()) {
        SCOPED_TRACE(c.what);
        const TOutcome expected = Decode(reference, c.image);
        const TOutcome got = Decode(registry, c.image);
        EXPECT_EQ(got.Aborted, expected.Aborted);
        EXPECT_EQ(Cause(got.Message), Cause(expected.Message));
        EXPECT_EQ(got.Width, expected.Width);
        EXPECT_EQ(got.Height, expected.Height);
        EXPECT_EQ(got.Pixels, expected.Pixels);
    }
}

// Every kind of output, sound or not, gives the same bitmap (or the same
// refusal) through the plug-in host as in this process.
TEST(SpiHost, IsolatedPlugInsDeliverExactlyWhatInProcessOnesDeliver) {
    TempDir dir;
    TStringList paths;
    paths.Add(Install(dir, "qt_first", "first.spi"));
    TSpiLib32 inProcess(nullptr), isolated(nullptr);
    isolated.SetHosting(Isolated());
    isolated.RegisterPlugIns(paths);
    // The plug-in runs in the plug-in host, never here.
    EXPECT_FALSE(ModuleLoaded(paths[0]));
    inProcess.RegisterPlugIns(paths);
    ASSERT_EQ(isolated.PicPlugs().size(), 1u);
    EXPECT_EQ(isolated.PicPlugs()[0]->RunsIn(), ThisMachine());
    EXPECT_EQ(isolated.PicPlugInList().Items(), inProcess.PicPlugInList().Items());
    EXPECT_EQ(isolated.PFilter(), "*.jpg;");

    ExpectSameOutcomes(inProcess, isolated);
}

#ifdef _WIN32
// The tree of the other processor, beside this one: its plug-in host and its
// build of the test plug-in. Empty when it has not been built.
std::string OtherTree() {
    const std::string other = std::string(ThisMachine()) == "x86" ? "win64" : "win32";
    const std::string bin = PlugInHostFolder();
    const std::string tree = ExtractFilePath(bin.substr(0, bin.size() - 1));
    return ExtractFilePath(tree.substr(0, tree.size() - 1)) + other + PathDelimiter();
}

// A plug-in of the other processor (.spi from the x64 program, .sph from
// the x86 one) runs in the other plug-in host and decodes exactly as this
// processor's build of it does in this process.
TEST(SpiHost, PlugInsOfTheOtherProcessorRunInTheOtherPlugInHost) {
    const bool x86 = std::string(ThisMachine()) == "x86";
    const std::string otherMachine = x86 ? "x86_64" : "x86";
    const std::string tree = OtherTree();
    const std::string otherHost = tree + "bin" + PathDelimiter() + TSpiLib32::PlugInHostName(otherMachine);
    const std::string otherPlugIn = tree + "tests\\spi\\plugins\\qt_first.spi";
    if (!FileExists(otherHost) || !FileExists(otherPlugIn))
        GTEST_SKIP() << "the " << otherMachine << " tree is not built (" << otherHost << ")";
    TempDir dir, hosts;
    for (const std::string& program : {otherHost, PlugInHostFolder() + TSpiLib32::PlugInHostName(ThisMachine())})
        std::filesystem::copy_file(std::filesystem::u8path(program),
                                   std::filesystem::u8path(hosts.Path(ExtractFileName(program))));
    const std::string other = dir.Path(x86 ? "other.sph" : "other.spi");
    std::filesystem::copy_file(std::filesystem::u8path(otherPlugIn), std::filesystem::u8path(other));
    Install(dir, "qt_first", "own.spi");
    EXPECT_EQ(ModuleMachine(other), otherMachine);

    TSpiLib32 registry(nullptr);
    TPlugInHosting hosting;
    hosting.PlugInHostFolder = Folder(hosts);
    registry.SetHosting(hosting);
    registry.LoadPlugIns(Folder(dir));
    // A 32-bit system (or 32-bit Wine) cannot start the x64 plug-in host: its
    // plug-in is left out with the one message that says so.
    if (x86 && registry.PicPlugs().size() == 1 && registry.Faults().size() == 1 &&
        registry.Faults()[0].find("other.sph は x86_64 用です") != std::string::npos)
        GTEST_SKIP() << "this system runs no x86_64 program: " << registry.Faults()[0];
    if (!x86 && !QUIRN_RUNS_32BIT) {
        // A kernel without 32-bit support: what a user there meets is the
        // x86 plug-in left out with one message naming it, its host and the
        // cause, and this processor's plug-in working as ever.
        std::cout << "[   NOTE   ] this machine runs no 32-bit program: the x86 plug-in host must be refused\n";
        ASSERT_EQ(registry.Faults().size(), 1u);
        const std::string& fault = registry.Faults()[0];
        EXPECT_NE(fault.find("other.spi は x86 用です"), std::string::npos) << fault;
        EXPECT_NE(fault.find("プラグインホストを起動できない"), std::string::npos) << fault;
        EXPECT_NE(fault.find(TSpiLib32::PlugInHostName("x86")), std::string::npos) << fault;
        EXPECT_NE(fault.find("Windows error"), std::string::npos) << fault;
        ASSERT_EQ(registry.PicPlugs().size(), 1u);
        EXPECT_EQ(registry.PicPlugs()[0]->FileName, dir.Path("own.spi"));
        TSpiLib32 inProcess(nullptr);
        TStringList own;
        own.Add(dir.Path("own.spi"));
        inProcess.RegisterPlugIns(own);
        ExpectSameOutcomes(inProcess, registry);
        return;
    }
    ASSERT_EQ(registry.PicPlugs().size(), 2u) << (registry.Faults().empty() ? "" : registry.Faults()[0]);
    TPicPlug& first = *registry.PicPlugs()[0];
    TPicPlug& second = *registry.PicPlugs()[1];
    TPicPlug& otherPlug = first.FileName == other ? first : second;
    ASSERT_EQ(otherPlug.FileName, other);
    EXPECT_EQ(otherPlug.RunsIn(), otherMachine);

    // The other plug-in alone against this processor's build in-process.
    TSpiLib32 viaHost(nullptr), inProcess(nullptr);
    viaHost.SetHosting(hosting);
    TStringList paths;
    paths.Add(other);
    viaHost.RegisterPlugIns(paths);
    ASSERT_EQ(viaHost.PicPlugs().size(), 1u) << (viaHost.Faults().empty() ? "" : viaHost.Faults()[0]);
    TStringList own;
    own.Add(dir.Path("own.spi"));
    inProcess.RegisterPlugIns(own);
    ExpectSameOutcomes(inProcess, viaHost);
}
#endif

// A picture plug-in that misbehaves in GetPicture: the decode ends with the
// fault message naming the file and the call and giving the reason; the
// plug-in host's plug-ins are out of use, the program goes on.
TEST(SpiHost, MisbehavingPlugInsTakeOnlyThePlugInHostWithThem) {
    const struct {
        const char* plugin;
        const char* reason;
    } cases[] = {
        {"qf_picture_write", "アクセス違反"},
        {"qf_picture_loop", "応答がありません (1.5 秒)"},
        {"qf_picture_exit", "プラグインホストが終了しました (終了コード 0)"},
        {"qf_picture_overflow", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        TempDir dir;
        TStringList paths;
        const std::string bad = Install(dir, c.plugin, "bad.spi");
        paths.Add(bad);
        TSpiLib32 registry(nullptr);
        registry.SetHosting(Isolated(1500ms));
        registry.RegisterPlugIns(paths);
        ASSERT_EQ(registry.PicPlugs().size(), 1u);
        const std::vector<std::uint8_t> image = {'Q', 'F', 'L', 'T', 0, 0, 0, 0};
        TBitmap bitmap;
        const auto start = std::chrono::steady_clock::now();
        try {
            registry.DecodeMemory(image.data(), image.size(), bitmap);
            ADD_FAILURE() << "no failure reported";
        } catch (const EPlugInFault& e) {
            const std::string message = e.what();
            const std::string head = "プラグイン " + bad + " が GetPicture の実行中に異常終了しました (" + c.reason;
            EXPECT_EQ(message.substr(0, head.size()), head);
            EXPECT_NE(message.find("。このプラグインは使用しません。"), std::string::npos);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_FALSE(registry.PicPlugs()[0]->Usable());
        EXPECT_NO_THROW(registry.DecodeMemory(image.data(), image.size(), bitmap)) << "asked again";
    }
}

// A plug-in that hangs while it registers is left out with one message;
// the plug-ins after it register in a new plug-in host and decode.
TEST(SpiHost, APlugInThatHangsWhileRegisteringIsLeftOut) {
    TempDir dir;
    TStringList paths;
    const std::string bad = Install(dir, "qf_info_loop", "a.spi");
    paths.Add(bad);
    paths.Add(Install(dir, "qt_first", "b.spi"));
    TSpiLib32 registry(nullptr);
    registry.SetHosting(Isolated());
    registry.RegisterPlugIns(paths);
    ASSERT_EQ(registry.Faults().size(), 1u);
    const std::string head =
        "プラグイン " + bad + " が GetPluginInfo の実行中に異常終了しました (応答がありません (2 秒)";
    EXPECT_EQ(registry.Faults()[0].substr(0, head.size()), head) << registry.Faults()[0];
    EXPECT_EQ(registry.PicPlugInList().Items(), std::vector<std::string>{"Quirn test plug-in one"});
    const TOutcome got =
        Decode(registry, EchoImage(DeliverInfo | DeliverBits, InfoHeader(2, 2, 8, 0, FourColours), TwoByTwo8));
    EXPECT_EQ(got.Width, 2);
}

// No plug-in host beside the program: its plug-ins are left out, with one
// message that names them all and says why.
TEST(SpiHost, APlugInHostThatCannotStartLeavesItsPlugInsOutWithOneMessage) {
    TempDir dir, empty;
    TStringList paths;
    paths.Add(Install(dir, "qt_first", "one.spi"));
    paths.Add(Install(dir, "qt_second", "two.spi"));
    TSpiLib32 registry(nullptr);
    TPlugInHosting hosting = Isolated();
    hosting.PlugInHostFolder = Folder(empty);
    registry.SetHosting(hosting);
    registry.RegisterPlugIns(paths);
    EXPECT_TRUE(registry.PicPlugs().empty());
    ASSERT_EQ(registry.Faults().size(), 1u);
    const std::string& message = registry.Faults()[0];
    EXPECT_NE(message.find("one.spi、two.spi"), std::string::npos) << message;
    EXPECT_NE(message.find(TSpiLib32::PlugInHostName(ThisMachine())), std::string::npos) << message;
}

// A plug-in host that announces blocks and then gives back something else:
// the blocks are read only within what was announced, a header that needs
// more than its pixel block holds is a refusal, and sizes beyond the
// protocol's bounds or an answer out of turn end the plug-in host. The
// sound case shows that the fake speaks the protocol.
TEST(SpiHost, BlocksThatDisagreeWithWhatThePlugInHostAnnouncedAreNotRead) {
    const struct {
        const char* mode;
        bool fault;           // EPlugInFault, else a refusal
        const char* because;  // in the message
    } cases[] = {
        {"short", false, "画素ブロックは 16 バイトで、ヘッダーの 3840 × 2160 には"},
        {"blank", false, "ヘッダーが不正"},
        {"huge", true, "pixel block of"},
        {"refuse", true, "blocks not given"},
    };
    TPlugInHosting hosting = Isolated(5s);
    hosting.PlugInHostFolder = std::string(QUIRN_FAKE_HOST_DIR) + PathDelimiter();
    const std::vector<std::uint8_t> image = {'F', 'A', 'K', 'E'};
    {
        TempDir dir;
        TStringList paths;
        paths.Add(Install(dir, "qt_first", "sound.spi"));
        TSpiLib32 registry(nullptr);
        registry.SetHosting(hosting);
        registry.RegisterPlugIns(paths);
        ASSERT_EQ(registry.PicPlugs().size(), 1u) << (registry.Faults().empty() ? "" : registry.Faults()[0]);
        const TOutcome got = Decode(registry, image);
        EXPECT_FALSE(got.Aborted) << got.Message;
        EXPECT_EQ(got.Pixels, std::vector<TColor>(4, 0x112233));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        TStringList paths;
        const std::string path = Install(dir, "qt_first", std::string(c.mode) + ".spi");
        paths.Add(path);
        TSpiLib32 registry(nullptr);
        registry.SetHosting(hosting);
        registry.RegisterPlugIns(paths);
        ASSERT_EQ(registry.PicPlugs().size(), 1u);
        TBitmap bitmap;
        std::string message;
        bool fault = false;
        try {
            registry.DecodeMemory(image.data(), image.size(), bitmap);
        } catch (const EPlugInFault& e) {
            fault = true;
            message = e.Message();
        } catch (const EPlugInRefusal& e) {
            message = e.Message();
        }
        EXPECT_EQ(fault, c.fault) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("GetPicture"), std::string::npos) << message;
        EXPECT_NE(message.find(c.because), std::string::npos) << message;
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(registry.PicPlugs()[0]->Usable(), !c.fault);
    }
}

}  // namespace

namespace {

// A start that never got past a plug-in leaves it named in the record; the
// next start leaves that one out (without loading it) and, finishing,
// clears the record, so the start after loads every plug-in again.
TEST(StartupRecord, APlugInTheLastStartNeverGotPastIsLeftOutOnce) {
    TempDir dir;
    TStringList paths;
    paths.Add(Install(dir, "qt_first", "a.spi"));
    const std::string hanging = Install(dir, "qt_second", "b.spi");
    paths.Add(hanging);
    TStartupRecord record(dir.Path("Quirn.startup"));
    EXPECT_EQ(record.Unfinished(), "");
    {
        TSpiLib32 registry(nullptr);
        registry.OnLoading = [&](const std::string& path) {
            record.Loading(path);
            if (path == hanging) throw std::runtime_error("the start ends here");
        };
        EXPECT_THROW(registry.RegisterPlugIns(paths), std::runtime_error);
    }
    EXPECT_EQ(TStartupRecord(dir.Path("Quirn.startup")).Unfinished(), hanging);
    {
        TSpiLib32 registry(nullptr);
        registry.LeftOut.push_back(record.Unfinished());
        registry.OnLoading = [&](const std::string& path) { record.Loading(path); };
        registry.RegisterPlugIns(paths);
        record.Finished();
        EXPECT_EQ(registry.PicPlugInList().Items(), std::vector<std::string>{"Quirn test plug-in one"});
        EXPECT_FALSE(ModuleLoaded(hanging));
    }
    EXPECT_EQ(record.Unfinished(), "");
    TSpiLib32 registry(nullptr);
    registry.RegisterPlugIns(paths);
    EXPECT_EQ(registry.PicPlugs().size(), 2u);
}

}  // namespace
