// The host survives plug-ins that fault: in registration, in IsSupported and
// in GetPicture, by a null write, a division by zero and an illegal
// instruction. A faulting plug-in is left out, named in the message, and not
// called again; the other plug-ins go on working.
#include <gtest/gtest.h>

#include "spi/SPILib.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;
using namespace spitest;

namespace {

const std::vector<std::uint8_t> FaultImage = {'Q', 'F', 'L', 'T', 0, 0, 0, 0};

std::vector<std::uint8_t> GoodImage() {
    return EchoImage(DeliverInfo | DeliverBits, InfoHeader(1, 1, 24), {1, 2, 3, 0});
}

struct TFaultCase {
    const char* Plugin;
    const char* Entry;
    const char* Kind;
};

// Registration goes on after the fault: the good plug-in is registered, the
// faulting one is not, and one message names the file, the call and the fault.
TEST(SpiFault, FaultWhileRegisteringLeavesThePlugInOutAndSaysWhich) {
    std::vector<TFaultCase> cases = {{"qf_info_write", "GetPluginInfo", "アクセス違反"}};
#ifdef _WIN32
    cases.push_back({"qf_load_write", "DllMain", "アクセス違反"});
#endif
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.Plugin);
        TempDir dir;
        const std::string bad = Install(dir, c.Plugin, "bad.spi");
        Install(dir, "qt_first", "good.spi");
        TSpiLib32 registry(nullptr);
        registry.LoadPlugIns(Folder(dir));
        EXPECT_EQ(registry.PFilter(), "*.jpg;");
        EXPECT_EQ(registry.PicPlugInList().Items(), std::vector<std::string>{"Quirn test plug-in one"});
        // Wine's loader contains a fault in DllMain itself: the module just
        // does not load. Where it reaches the guard, it is reported.
        if (std::string(c.Entry) == "DllMain" && registry.Faults().empty()) {
            EXPECT_EQ(registry.NotLoaded(), std::vector<std::string>{bad});
        } else {
            ASSERT_EQ(registry.Faults().size(), 1u);
            const std::string start = "プラグイン " + bad + " が " + c.Entry + " の実行中に異常終了しました (" + c.Kind;
            EXPECT_EQ(registry.Faults()[0].substr(0, start.size()), start);
        }
        TBitmap bitmap;
        const auto good = GoodImage();
        registry.DecodeMemory(good.data(), good.size(), bitmap);
        EXPECT_EQ(bitmap.Width(), 1);
    }
}

// A fault while decoding ends the decode with EPlugInFault naming the file,
// the call and the kind of fault; the bitmap is untouched, the handles the
// plug-in set are left alone, and the plug-in is never asked again.
TEST(SpiFault, FaultWhileDecodingEndsTheDecodeAndThePlugInIsNotUsedAgain) {
    const TFaultCase cases[] = {
        {"qf_supported_write", "IsSupported", "アクセス違反"},
        {"qf_supported_divide", "IsSupported", "0 による除算"},
        {"qf_picture_write", "GetPicture", "アクセス違反"},
        {"qf_picture_illegal", "GetPicture", "不正な命令"},
    };
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.Plugin);
        TempDir dir;
        TStringList paths;
        const std::string bad = Install(dir, c.Plugin, "bad.spi");
        paths.Add(bad);
        paths.Add(Install(dir, "qt_first", "good.spi"));
        TSpiLib32 registry(nullptr);
        registry.RegisterPlugIns(paths);
        ASSERT_EQ(registry.PicPlugs().size(), 2u);
        EXPECT_TRUE(registry.Faults().empty());

        TBitmap bitmap;
        try {
            registry.DecodeMemory(FaultImage.data(), FaultImage.size(), bitmap);
            ADD_FAILURE() << "no fault reported";
        } catch (const EPlugInFault& e) {
            const std::string start = "プラグイン " + bad + " が " + c.Entry + " の実行中に異常終了しました (" + c.Kind;
            EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start);
            EXPECT_NE(std::string(e.what()).find("。このプラグインは使用しません。"), std::string::npos);
        }
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_FALSE(registry.PicPlugs()[0]->Usable());

        // Not asked again: the same picture now finds no plug-in at all.
        EXPECT_NO_THROW(registry.DecodeMemory(FaultImage.data(), FaultImage.size(), bitmap));
        EXPECT_EQ(bitmap.Width(), 0);
        const auto good = GoodImage();
        registry.DecodeMemory(good.data(), good.size(), bitmap);
        EXPECT_EQ(bitmap.Width(), 1);
    }
}

}  // namespace
